/* Text-delta engine (libzorvaqmr): compares two to 32 text files against the
 * first, streams their differences as records and merges them.
 *
 * Calling order: qmr_create_session, qmr_set_operation_context, optionally
 * qmr_set_ignore_blanks, qmr_compare; when the files differ,
 * qmr_init_diff_stream and qmr_get_next_diff until done (optionally through
 * a merge: qmr_merge_init_report, optionally qmr_merge_set_show,
 * qmr_merge_queue_diff, qmr_merge_term);
 * finally qmr_destroy_session.
 *
 * Functions that can fail return 0 on success and 1 on failure, after
 * printing their own message from text_file_delta_mgrs. */
#ifndef VEXA_QMR_H
#define VEXA_QMR_H

#include "ks/imsg.h"
#include "vexa/ks_codeset.h"

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define QMR_EXPORT __declspec(dllexport)
#else
#define QMR_EXPORT __attribute__((visibility("default")))
#endif

/* Files per session: file 0 is the base, 1 to 31 are contributors. */
#define QMR_MAX_FILES 32
/* Line buffer limit: a line holds at most QMR_LINE_LIMIT - 2 bytes,
 * its newline included. */
#define QMR_LINE_LIMIT 8000

typedef struct qmr_session qmr_session_t;
typedef struct qmr_file qmr_file_t;
typedef struct qmr_merge_report qmr_merge_report_t;

/* Kinds of difference records. */
enum { QMR_UNCHANGED = 0, QMR_CHANGE = 1, QMR_INSERT = 2, QMR_DELETE = 3, QMR_MOVED_INSERT = 4, QMR_MOVED_DELETE = 5 };

/* One difference of one contributor against the base. Line numbers are
 * absolute and 1-based. Inserts (2, 4) name the base line after which the
 * lines come (0: before the first); deletions (3, 5) name the contributor
 * line after which the base lines are missing. The moved range is set for
 * types 4 and 5 (where the lines stand in the other file) and 0 for 2
 * and 3. */
typedef struct qmr_diff {
    int type;
    int base_first;
    int base_last;
    int contrib_first;
    int contrib_last;
    int moved_first;
    int moved_last;
    int contrib;
} qmr_diff_t;

/* Merge modes. */
enum {
    QMR_MERGE_AUTO = 0,       /* decide automatically where possible, ask otherwise */
    QMR_MERGE_ASK_ALL = 1,    /* ask for every change */
    QMR_MERGE_AUTO_ABORT = 2, /* decide automatically where possible, abort otherwise */
    QMR_MERGE_AUTO_LAST = 3   /* automatic only for the last file's candidate */
};

/* Answers of an ask procedure (as imsg_prompt_yes_no). */
enum { QMR_ANSWER_ABORT = 1, QMR_ANSWER_YES = 4, QMR_ANSWER_NO = 8 };

/* Ask whether to apply `record`; answers 1 abort, 4 yes, anything else no.
 * `default_answer` is 4 or 8. */
typedef int (*qmr_ask_proc_t)(qmr_session_t *session, const qmr_diff_t *record, int default_answer);
/* Write the base's lines of the record's region (base_lines 1) or the
 * contributor's lines (0); `automatic` is 1 for a decision taken without a
 * question. 0, or 1 on failure. */
typedef int (*qmr_output_proc_t)(qmr_merge_report_t *merge, qmr_session_t *session, const qmr_diff_t *record,
                                 int base_lines, int automatic);

/* Sessions and input files. */
QMR_EXPORT int qmr_create_session(int count, char **paths, qmr_session_t **session);
QMR_EXPORT int qmr_destroy_session(qmr_session_t *session);
QMR_EXPORT void qmr_set_ignore_blanks(qmr_session_t *session);
QMR_EXPORT void qmr_set_operation_context(qmr_session_t *session, int value, const char *name);
QMR_EXPORT int qmr_is_same_as_base(qmr_session_t *session, int file, int *same);
/* Index of the file whose reading failed qmr_compare (not a text file, or
 * a read error), or -1. */
QMR_EXPORT int qmr_get_failed_file(qmr_session_t *session);
/* Byte counts of the file's common prefix and suffix (64-bit: files may
 * exceed 4 GiB). */
QMR_EXPORT int qmr_get_unchanged_bytes(qmr_session_t *session, int file, unsigned long long *prefix_bytes,
                                       unsigned long long *suffix_bytes);
/* Next whole line of the file into its line buffer; *eof 1 at the end. */
QMR_EXPORT int qmr_read_long_line(qmr_file_t *file, int *eof);

/* Comparison: prefix, suffix, line table and line maps. */
QMR_EXPORT int qmr_compare(qmr_session_t *session, int *identical);
QMR_EXPORT int qmr_engine_enter(qmr_session_t *session, int *identical);
QMR_EXPORT int qmr_engine_match(qmr_session_t *session, int a, int b, int **map_a, int *count_a, int **map_b,
                                int *count_b);

/* Difference stream. */
QMR_EXPORT int qmr_init_diff_stream(qmr_session_t *session, int *prefix_lines, int *suffix_lines);
QMR_EXPORT int qmr_get_next_diff(qmr_session_t *session, int *done, qmr_diff_t *record);

/* Line texts, owned by the session. While conversion is on every text lies
 * in one buffer that the next call overwrites. */
QMR_EXPORT const char *qmr_get_line_text(qmr_session_t *session, int file, int line);
QMR_EXPORT char *qmr_convert_codeset(_ks_codeset_language_t *handle, ks_codeset_t from, ks_codeset_t to,
                                     const char *source, int source_length, char **buffer, int *buffer_size,
                                     int *output_length);
QMR_EXPORT int qmr_get_codeset_info(qmr_session_t *session, ks_codeset_t *text_codeset, ks_codeset_t *locale_codeset);

/* Text merge. */
QMR_EXPORT qmr_merge_report_t *qmr_merge_init_report(qmr_session_t *session, const char *output_path, int mode,
                                                     qmr_ask_proc_t ask, qmr_output_proc_t output, int base_index);
QMR_EXPORT void qmr_merge_change_mq(qmr_merge_report_t *merge, int mode);
QMR_EXPORT int qmr_merge_queue_diff(qmr_merge_report_t *merge, const qmr_diff_t *record);
/* Shows each queued record just before the decisions it belongs with: the
 * records of a group after the decision of the group before it, every record
 * of a merge point before its questions (those of a part at another place,
 * the other half of a move, too). A group may wait for later records before
 * it is decided, so a caller that shows records as it queues them would show
 * them ahead of earlier decisions. A nonzero answer fails the merge. */
typedef int (*qmr_show_proc_t)(void *data, const qmr_diff_t *record);
QMR_EXPORT int qmr_merge_set_show(qmr_merge_report_t *merge, qmr_show_proc_t show, void *data);
QMR_EXPORT int qmr_merge_term(qmr_merge_report_t *merge, int failed);

/* Message table of the engine (application "qmr", 53 texts). */
QMR_EXPORT extern const _imsg_message_table_t text_file_delta_mgrs;
QMR_EXPORT const _imsg_message_table_t *_qmr_text_file_delta_msg_table_adr(void);

/* Version line of the library. */
QMR_EXPORT void libzorvaqmr_print_verid(void);
QMR_EXPORT int libzorvaqmr_sprintf_verid(char *buffer);

#ifdef __cplusplus
}
#endif
#endif
