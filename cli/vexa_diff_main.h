/* Driver of the command-line program: settings of one run, the option
 * table and the option phase, callable on their own so that they can be
 * tested in-process. */
#ifndef VEXA_CLI_DIFF_MAIN_H
#define VEXA_CLI_DIFF_MAIN_H

#include "diff_report.h"
#include "ks/clp.h"

#ifdef __cplusplus
extern "C" {
#endif

enum { DIFF_MAX_PATHS = 32, DIFF_LEAF_SIZE = 256 };

/* Merge modes: 0 decide where possible, 1 ask for every change, 2 abort
 * where no automatic decision exists, 3 decide only for the last file. */
enum { DIFF_MERGE_AUTO = 0, DIFF_MERGE_ASK_ALL = 1, DIFF_MERGE_ABORT = 2, DIFF_MERGE_LAST_ONLY = 3 };

/* Settings of one run. Strings point into argv or into the parser (which
 * the record keeps alive until diff_settings_release); none are copied. */
typedef struct diff_settings {
    int result;
    diff_report_t report;
    int tiny, window;
    int quiet, status_only, headers_only;
    int directory;
    int blank_ignore;
    int merge;
    const char *paths[DIFF_MAX_PATHS];
    int path_count;
    int operand_count;
    const char *display_names[DIFF_MAX_PATHS];
    int display_name_count;
    int text_merge_mode, directory_merge_mode;
    int favoured_file;
    int columns;
    const char *base, *out, *compare_out, *result_file;
    const char *done_file, *status_file;
    /* argv index of the -columns word (-1 when it came from an -argfile
     * text) and of the -argfile word; 0 when not given. The window mode
     * splits the re-run's arguments there. */
    int columns_index, argfile_index;
    char leaf[DIFF_LEAF_SIZE];
    int operation;

    /* Owned for the life of the run. */
    clp_hdl_t *parser;      /* the parser being read */
    clp_hdl_t *argv_parser; /* the command line's, once -argfile took over */
    char *argfile_text;
} diff_settings_t;

extern const clp_flag_t flags[];

/* Initial values of a run; `argv0` gives the leaf name and the operation. */
void diff_settings_init(diff_settings_t *s, const char *argv0);
void diff_settings_release(diff_settings_t *s);

/* The option phase of a run: options, operands, display names and their
 * checks, the -compare_out redirection, the read check of every path, the
 * merge-without-base rule, the column count and the half width. Answers 0
 * when the run goes on; otherwise the run ends with *exit_status, its
 * message already printed. */
int diff_read_settings(int argc, char **argv, diff_settings_t *s, int *exit_status);

/* Half width of the side-by-side report for a column count. */
int diff_half_width(int columns);

/* Whether standard output lost something written to it: flushes it and,
 * the first time it finds an error, says so on standard error. */
int diff_output_failed(void);

/* Ends the process with status 1 when standard output is closed. */
void sigpipe_catcher(int signal_number);

int export_main(int argc, char **argv);

/* Version line of the program (-Ver, -Version; -VerAll adds the text
 * engine library's own line after it). */
void vexa_kestrin_print_verid(void);
int vexa_kestrin_sprintf_verid(char *buffer);

#ifdef __cplusplus
}
#endif
#endif
