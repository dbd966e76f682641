/* Directory engine: coded directory files, directory comparison and its
 * difference stream, and the directory merge. Plain C interface. */
#ifndef VEXA_DDIFF_H
#define VEXA_DDIFF_H

#include "ks/imsg.h"
#include "ks/stg.h"

#if defined(_WIN32)
#define DDIFF_EXPORT __declspec(dllexport)
#else
#define DDIFF_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Entry kinds. */
enum { DDIFF_KIND_FILE = 0, DDIFF_KIND_DIRECTORY = 1, DDIFF_KIND_LINK = 2 };

/* Difference record types. */
enum {
    DDIFF_UNCHANGED = 0, /* same name, equal object */
    DDIFF_RENAME = 1,    /* another name with an equal object */
    DDIFF_ADDED = 2,     /* only in directory k */
    DDIFF_REMOVED = 3,   /* base entry has no entry of its name in directory k */
    DDIFF_CHANGED = 4    /* same name, other object */
};

/* Merge modes and ask answers. */
enum { DDIFF_MERGE_AUTO = 0, DDIFF_MERGE_ASK_ALL = 1, DDIFF_MERGE_ABORT = 2 };
enum { DDIFF_ANSWER_ABORT = 1, DDIFF_ANSWER_YES = 4, DDIFF_ANSWER_NO = 8 };

/* One directory entry. Its texts live in the pool of whoever read it. */
typedef struct ddiff_entry {
    char *name;
    char *object;    /* equal object texts denote the same object */
    int kind;        /* DDIFF_KIND_* */
    char *link_text; /* null when none */
    int dir_index;   /* 0-based index of the listing; -1 straight from the reader */
    int paired;      /* already reported as a partner by the stream */
    int time;        /* seconds since 1970, -1 when unknown */
    char *attribute; /* "" when none */
} ddiff_entry_t;

/* One directory difference record. */
typedef struct ddiff_diff {
    int type;               /* DDIFF_UNCHANGED ... DDIFF_CHANGED */
    ddiff_entry_t *entry_0; /* entry of the first listing; null when added */
    ddiff_entry_t *entry_k; /* entry of listing k; null when removed */
    int k;                  /* the other listing's 0-based index, 1 to n - 1 */
} ddiff_diff_t;

typedef struct ddiff_coded_file ddiff_coded_file_t;
typedef struct ddiff_session ddiff_session_t;
typedef struct ddiff_merge_report ddiff_merge_report_t;

/* Answers DDIFF_ANSWER_ABORT, _YES or _NO; default_answer is _YES or _NO.
 * The merge passes a null context. */
typedef int (*ddiff_ask_proc_t)(void *context, const ddiff_diff_t *record, int default_answer);
/* Reports an applied decision: base_kept 1 when the first listing's entry
 * was kept (the record is then a copy of the group's first record with
 * type 0), automatic 1 when no question was asked. Nonzero fails the merge. */
typedef int (*ddiff_output_proc_t)(ddiff_merge_report_t *merge, void *context, const ddiff_diff_t *record,
                                   int base_kept, int automatic);

/* Messages of the directory engine, application "ddiff". */
DDIFF_EXPORT extern const _imsg_message_table_t directory_mgrs;

/* Coded directory files.
 * write 0: open `path` for reading, check the header, read the title into
 *          *title (allocated in pool).
 * write 1: create `path` (never over an existing file or through a symbolic
 *          link) and write the header and the coded *title.
 * 0 on success; 1 after a message, and *file must not be used. */
DDIFF_EXPORT int ddiff_open_coded_file(const char *path, stg_area_t *pool, int write, char **title,
                                       ddiff_coded_file_t **file);
/* The next entry (allocated in pool) with *status 0; null with *status 1 for
 * a malformed or unreadable file (message printed), 2 at the end. */
DDIFF_EXPORT ddiff_entry_t *ddiff_read_coded_file(ddiff_coded_file_t *file, stg_area_t *pool, int *status);
/* 0, or 1 after a message (also for a text that cannot be read back). */
DDIFF_EXPORT int ddiff_write_coded_file(ddiff_coded_file_t *file, const ddiff_entry_t *entry);
/* Closes the stream; 0, or 1 after a message when buffered output could not
 * be written. */
DDIFF_EXPORT int ddiff_close_coded_file(ddiff_coded_file_t *file);

/* Directory sessions over 2 or more coded files, the first being the base.
 * *session is set as soon as it exists: destroy it also after a failure. */
DDIFF_EXPORT int ddiff_create_session(int n, char **paths, char ***titles, ddiff_session_t **session);
DDIFF_EXPORT int ddiff_destroy_session(ddiff_session_t *session);
/* Sorts the entries; *identical 1 when every listing holds the same names
 * with equal objects. */
DDIFF_EXPORT int ddiff_compare(ddiff_session_t *session, int *identical);
/* Must follow ddiff_compare. */
DDIFF_EXPORT int ddiff_init_diff_stream(ddiff_session_t *session);
/* Fills *record, or sets *done 1 at the end. 1 after a message. */
DDIFF_EXPORT int ddiff_get_next_diff(ddiff_session_t *session, int *done, ddiff_diff_t *record);

/* Directory merge into a new coded file at output_path; null after a
 * message. */
DDIFF_EXPORT ddiff_merge_report_t *ddiff_merge_init_report(ddiff_session_t *session, const char *output_path, int mode,
                                                           ddiff_ask_proc_t ask, ddiff_output_proc_t output);
DDIFF_EXPORT int ddiff_merge_change_mq(ddiff_merge_report_t *merge, int mode);
/* 0, or 1 when deciding the previous group failed or was aborted. */
DDIFF_EXPORT int ddiff_merge_queue_diff(ddiff_merge_report_t *merge, const ddiff_diff_t *record);
/* Ends the merge; failed nonzero removes the output. Releases the state. */
DDIFF_EXPORT int ddiff_merge_term(ddiff_merge_report_t *merge, int failed);

#ifdef __cplusplus
}
#endif
#endif
