/* The command-line program's report record: owned by the driver, read by
 * the report formatters. */
#ifndef VEXA_CLI_DIFF_REPORT_H
#define VEXA_CLI_DIFF_REPORT_H

#ifdef __cplusplus
extern "C" {
#endif

enum { DIFF_FORMAT_DIFF = 0, DIFF_FORMAT_SERIAL = 1, DIFF_FORMAT_PARALLEL = 2 };

typedef struct diff_report {
    int format;       /* DIFF_FORMAT_*; any other value prints as parallel */
    int headers_only; /* 1: headers only, no bodies */
    int two_files;    /* 1: exactly two files, headers carry no annotations */
    int half_width;   /* columns of each side of the parallel format, 38 to 127 */
} diff_report_t;

struct qmr_session;
struct qmr_diff;

/* Prints one text difference record (header, then the body unless headers
 * only); always answers 0. */
int diff_report_diff(struct qmr_session *session, const struct qmr_diff *record, const diff_report_t *report);

/* Writes a line range ("%d", else "%d,%d" in the diff format and "%d-%d"
 * otherwise) into `buffer` of at least 32 bytes. */
void format_range(const diff_report_t *report, char *buffer, int first, int last);

/* One side-by-side header line; a null label counts as empty. */
void print_p_header(const diff_report_t *report, const char *left_label, const char *right_label);

/* One side-by-side row; a null text is an empty column. The end flags mark
 * the row after a side's last line. */
void print_p_line(const diff_report_t *report, const char *left_text, const char *right_text, int left_end,
                  int right_end);

#ifdef __cplusplus
}
#endif
#endif
