/* Terminal-window mode: the program re-runs itself in an xterm of its own
 * with "-RECURSIVE done status" and waits for the marker files. */
#ifndef VEXA_CLI_DIFF_WINDOW_H
#define VEXA_CLI_DIFF_WINDOW_H

#include "vexa_diff_main.h"

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Runs the comparison in a terminal window and answers 0 when the run in
 * the window ended with status 0, else 1 (after its message). The last
 * `operand_count` arguments are the operands; `merge` is not read. */
int run_in_xterm(int argc, char **argv, int merge, const char *leaf, int operand_count, int tiny, int columns);

/* The driver's window step: the argument split of a run whose operands or
 * -columns came from an -argfile text, then run_in_xterm. */
int diff_run_window(const diff_settings_t *s, int argc, char **argv);

/* What the window's argument vector is built from. */
typedef struct diff_xterm_request {
    const char *terminal; /* the terminal program's path */
    int argc;
    char **argv;
    const char *leaf;
    int operand_count; /* the last operand_count arguments are the operands */
    int argfile_index; /* argv index of the -argfile word, 0 when none */
    int columns_index; /* argv index of the user's -columns word, 0 when
                             none, -1 when it came from an -argfile text */
    int tiny;
    int columns;
    int offset; /* window position offset, 1 to 64 */
    const char *done_file, *status_file;
} diff_xterm_request_t;

/* Text that the vector points into besides the request's strings. */
typedef struct diff_xterm_text {
    char geometry[64];
    char columns[16];
} diff_xterm_text_t;

/* Fills `vector` (room for argc + 19 entries) and ends it with a null
 * entry; answers the number of entries before the null, or -1 when the
 * room is short. The inserted "-col n -RECURSIVE done status" go in front
 * of the operands, or in front of the -argfile word when there is one; a
 * user's own "-columns n" is left out (the inserted one carries the same
 * count), and one in an -argfile text means no "-col n" is inserted. */
int diff_xterm_build_argv(const diff_xterm_request_t *request, diff_xterm_text_t *text, const char **vector, int room);

/* The terminal program: the first of the two fixed places that exists,
 * else diff_find_in_path. 0 with the path in `out`; -1 when none. */
int diff_find_terminal(const char *name, const char *search_path, char *out, size_t size);

/* `name` looked up along `search_path` (a PATH value), relative and empty
 * entries skipped: only an executable regular file counts. 0 with its path
 * in `out`; -1 when none was found or it does not fit. */
int diff_find_in_path(const char *name, const char *search_path, char *out, size_t size);

#ifdef __cplusplus
}
#endif
#endif
