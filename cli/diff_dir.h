/* The directory half of the command-line program: the report of directory
 * difference records, the merge's questions and decision reports, and the
 * engine phase of a -directory run. */
#ifndef VEXA_CLI_DIFF_DIR_H
#define VEXA_CLI_DIFF_DIR_H

#include "diff_report.h"
#include "vexa/ddiff.h"
#include "vexa_diff_main.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Prints one directory difference record in the report's format (header,
 * then the body unless headers only); the session is not read. Always 0. */
int diff_report_ddiff(ddiff_session_t *session, const ddiff_diff_t *record, const diff_report_t *report);

/* The display line of one entry, ending in a line end, on the heap (free
 * with stg_free); null after a message. */
char *format_entry(const ddiff_entry_t *entry);

/* The merge's question for one change, asked on the terminal: 1 abort,
 * 4 yes, 8 no. Records of no change answer 4 without asking. */
int diff_ask_proc(void *context, const ddiff_diff_t *record, int default_answer);

/* Prints one applied decision; 0, or 1 for a record of unknown type. */
int diff_output_proc(ddiff_merge_report_t *merge, void *context, const ddiff_diff_t *record, int base_kept,
                     int automatic);

/* Runs the directory engine over the coded files of `s` and leaves the
 * outcome in s->result (0 identical or merge done, 1 differences or
 * failure), which it also answers. Every failure has printed its message. */
int diff_run_dir(diff_settings_t *s);

#ifdef __cplusplus
}
#endif
#endif
