/* Tool services for the graphical program: version-extended path names and
 * a web browser started on a file and watched until it ends. */
#ifndef TBS_GUI_H
#define TBS_GUI_H

#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Longest marker text, NUL included. */
#define TBS_VERSION_MARKER_SIZE 256

/* Copies the version-extended path marker into `marker` (at least
 * TBS_VERSION_MARKER_SIZE bytes). The marker is "@~" unless the environment
 * variable VEXA_VERSION_MARKER gives another; an empty or over-long value
 * means that no marker is available. Answers 0, or 1 when none is available
 * (`marker` then holds the empty text). `flags` and `reserved` must be 0. */
int tbs_version_ext_pname(char *marker, int flags, int reserved);

/* Nonzero when `path` carries a version-extended suffix: the marker occurs
 * after at least one byte of name. `*index` then receives the byte offset at
 * which the suffix (the marker) begins. */
int tbs_pname_contains_version_suffix_at_index(const char *path, int *index);

/* A browser started by tbs_web_display_url. */
typedef struct tbs_subprocess {
    pid_t pid;     /* 0 once reaped */
    int stdout_fd; /* read ends of the child's output pipes, -1 when closed */
    int stderr_fd;
    int exit_status; /* wait status once ended */
} tbs_subprocess_t;

/* Starts a web browser on the file `path` (made absolute against the current
 * directory) given as a file:// URL with its path percent-encoded. The
 * program is the BROWSER environment variable, taken as one program name
 * searched on PATH, else xdg-open; it gets an argument vector, never a shell.
 * Its standard input is /dev/null; its standard output and error are pipes
 * whose read ends (close-on-exec) land in `proc`, and `*stdout_fd` and
 * `*stderr_fd` point at them. Answers 0 when started, else 1 with errno set. */
int tbs_web_display_url(const char *path, tbs_subprocess_t *proc, int **stdout_fd, int **stderr_fd);

/* Answers 1 when the browser has ended (it is reaped and its pipe read ends
 * are closed), 0 while it runs. Never blocks. */
int tbs_web_check_subprocess(tbs_subprocess_t *proc, int **stdout_fd, int **stderr_fd);

/* The URL tbs_web_display_url passes for `path`, as a new heap text (free
 * with free()), or null with errno set. */
char *tbs_web_file_url(const char *path);

#ifdef __cplusplus
}
#endif
#endif
