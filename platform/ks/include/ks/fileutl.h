/* File utilities. */
#ifndef KS_FILEUTL_H
#define KS_FILEUTL_H

#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { FILEUTL_TYPE_REGULAR = 1, FILEUTL_TYPE_DIRECTORY = 2, FILEUTL_TYPE_LINK = 3, FILEUTL_TYPE_OTHER = 4 };

typedef struct fileutl_status {
    int type;                /* FILEUTL_TYPE_* */
    unsigned long long size; /* whole size */
    unsigned int size_low;   /* low and high 32-bit words of size */
    unsigned int size_high;
    mode_t mode;
    uid_t uid;
    time_t mtime;
} fileutl_status_t;

/* 0 when the path exists (the record is filled); -1 with errno set.
 * flag 1 follows symbolic links, 0 describes a link itself. */
int fileutl_stat(const char *path, int flag, fileutl_status_t *status);
/* 0 when a file of this size can be handled; else prints a message and 1. */
int fileutl_chk_large_file_overflow(unsigned int low, unsigned int high, const char *path);
/* Split `path` into directory and leaf, each truncated to its size. */
int fileutl_strip_leaf(const char *path, int dir_size, char *dir, int leaf_size, char *leaf);
/* Absolute path name of `path` into `out`; negative on failure. */
int fileutl_abspn(const char *path, char *out, int size);
/* A new temporary file created exclusively with mode 0600 in `dir` (null:
 * $TMPDIR, else /tmp), its name built from `leaf` when given ("a.html"
 * gives "a.XXXXXX.html"); its path goes to `path` and the open stream
 * ("w+") is returned, or null with errno set. */
FILE *fileutl_tmpfile_ext(const char *dir, int flags, const char *leaf, char *path, int size);
/* Copy `source` to `destination` (created or truncated); 0 on success,
 * -4 for every failure, with errno set. Links at the destination are not
 * followed, a file is never copied onto itself, and a destination that
 * this call created is removed again when the copy fails. `n` is unused. */
int fileutl_cp(const char *source, const char *destination, int n);
/* Compare two files byte for byte; 0 when the comparison ran, *same set;
 * 1 after an error message naming the file that cannot be read. */
int fileutl_cmp(const char *a, const char *b, int flags, int *same);

/* A new file that takes its name only once it is whole. It is written to a
 * temporary file beside `path` (created exclusively, with the mode that a
 * creation with 0666 would give); fileutl_new_commit gives it the name
 * `path`, never replacing a file of that name, and fileutl_new_discard
 * removes it. Until one of them, a signal that ends the run removes the
 * temporary file before it ends the process (see fileutl_remove_on_signal).
 * Writes past the file-size limit are the caller's to hold (pfm_hold_xfsz). */
typedef struct fileutl_new {
    FILE *stream;    /* "wb"; the caller may close it and set it null */
    char *path;      /* the name the file takes */
    char *temp_path; /* where it is written meanwhile */
    mode_t mode;     /* the mode it has (and takes) */
    int flags;
} fileutl_new_t;
/* Null with errno set; EEXIST when `path` exists already. */
fileutl_new_t *fileutl_new_open(const char *path);
/* With FILEUTL_NEW_REPLACE a file of that name may exist: the commit
 * replaces it (the name itself, also when it is a symbolic link), and the
 * new file takes the mode of the regular file it replaces. A folder is
 * refused with EISDIR. */
enum { FILEUTL_NEW_REPLACE = 1 };
fileutl_new_t *fileutl_new_open_ext(const char *path, int flags);
/* Closes the stream and gives the file its name: 0, or -1 with errno set
 * (a lost write, or EEXIST when a file of that name came meanwhile) and
 * the temporary file removed. The record is freed either way. */
int fileutl_new_commit(fileutl_new_t *file);
/* Closes the stream and removes the temporary file: 0, or -1 with errno
 * set when it could not be removed. The record is freed either way. */
int fileutl_new_discard(fileutl_new_t *file);
/* For tests that act while a new file is written: called, when set, each
 * time a new file is opened, with its temporary path and its name. */
typedef void (*fileutl_new_observer_t)(const char *temp_path, const char *path);
void fileutl_new_set_observer(fileutl_new_observer_t observer);

/* Files (and folders, once empty) that the signals that end a run
 * (pfm_ending_signals) remove before they end the process as they would
 * have; only a signal left to its default action is taken (one that is
 * ignored or caught stays so), and only while a path is on the list. With
 * `made` (the file's stat), the path is
 * removed only while it still names that file; a path registered again
 * takes the new identity. 0, or -1 with errno set.
 * Registrations come from one thread at a time; the signal handler takes
 * no lock and allocates nothing. */
int fileutl_remove_on_signal(const char *path, const struct stat *made);
/* Takes a path off that list again. */
void fileutl_keep_on_signal(const char *path);

/* Reading a stream backwards, one whole line at a time. */
typedef struct fileutl_bw fileutl_bw_t;
fileutl_bw_t *fileutl_bw_start(FILE *stream, int flag);
/* The previous line (with its line end) into `buffer`; null at the start
 * of the stream (then *at_start is 1 and the buffer empty) or on failure
 * (errno set, *at_start untouched). A line longer than size - 1 bytes is
 * left unread and answers null with errno EOVERFLOW. */
char *fileutl_bw_fgets(char *buffer, int size, fileutl_bw_t *reader, int *unused, int *at_start);
void fileutl_bw_stop(fileutl_bw_t *reader);

#ifdef __cplusplus
}
#endif
#endif
