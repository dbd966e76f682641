/* Message printing, prompts, logs and trace control. */
#ifndef KS_IMSG_H
#define KS_IMSG_H

#include <stdarg.h>
#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* Severities. Severity 0 goes to standard output, the others to standard
 * error. Warnings, errors and traces start with "<app>: warning: ",
 * "<app>: error: " or "<app>: trace: " on their first line, where <app> is
 * the name given to imsg_set_app_name, else the table's application name
 * (the group name for imsg_print_shared); continuations (7) carry none.
 * Standard output is flushed before every message to standard error. */
enum {
    IMSG_OUTPUT = 0,   /* plain output, standard output */
    IMSG_WARNING = 4,  /* standard error, prefixed */
    IMSG_ERROR = 6,    /* standard error, prefixed */
    IMSG_CONTINUE = 7, /* continuation of an error, standard error, no prefix */
    IMSG_TRACE = 8     /* trace, standard error, prefixed */
};

/* A static message table. The message count lives in the high 16 bits of
 * count_word; numbers[i] is the catalogue number of texts[i]. */
typedef struct _imsg_message_table {
    const char *group;
    const char *app_name;
    unsigned int count_word;
    const char *const *texts;
    const int *numbers;
} _imsg_message_table_t;

#define IMSG_TABLE_COUNT_WORD(n) ((unsigned int)(n) << 16)
#define IMSG_TABLE_COUNT(t) ((int)((t)->count_word >> 16))

/* Bold markup inside message texts (and prompt questions): terminal bold
 * when the stream is a terminal, removed otherwise. Markup inside printf
 * arguments is data and is printed as it is. */
#define IMSG_BOLD_ON "\001\0011B"
#define IMSG_BOLD_OFF "\001\0010B"

/* Prompt answers, also usable as bits of the allowed-answer set. */
enum { IMSG_ANSWER_ABORT = 1, IMSG_ANSWER_YES = 4, IMSG_ANSWER_NO = 8 };

void imsg_set_app_name(const char *name);
const char *imsg_get_app_name(void);

/* Print message `index` (0-based) of `table` with printf-style arguments.
 * With index -1, `table` is the format itself (a const char *).
 * Returns 0, or 1 when the table or index is invalid. */
int imsg_print(int severity, const void *table, int index, ...);
int imsg_vprint(int severity, const void *table, int index, va_list args);

/* Format into `buffer` (no bold markup handling); returns the length. */
int imsg_sprintf(char *buffer, const void *table, int index, ...);
/* Bounded variant used where the caller knows its buffer size. */
int imsg_snprintf(char *buffer, size_t size, const void *table, int index, ...);

/* Print from a shared (tool services) table under a group name. */
int imsg_print_shared(int severity, const char *group, const _imsg_message_table_t *table, int index, ...);

/* Text of a system error number. */
const char *imsg_strerror(int err);

/* Ask a yes/no question: the question goes to standard output (flushed),
 * the answer is one line of standard input: "y"/"yes" 4, "n"/"no" 8,
 * "a"/"abort" 1 (case and blanks ignored), an empty line the default.
 * `allowed` is a bit set of the answers 1, 4, 8; `default_answer` is 4 or
 * 8. End of input or a read error answers 1; other answers ask again. */
int imsg_prompt_yes_no(int flags, const char *question, int allowed, int default_answer);

/* Messages follow streams that were reopened (freopen, dup2). */
int imsg_redirect_output(int a, int b, int c, int d);

/* Expand tabs of `text` into `buffer` (size bytes), stopping at `width`
 * columns. Reports columns and bytes written; answers 1 when the text fit
 * whole and 0 when it was cut. */
int imsg_detabify(const char *text, int width, int size, char *buffer, int *columns, int *bytes);
/* Display width of a text in columns. */
int imsg_strwidth(const char *text);

/* Logs and traces, set from the environment:
 *   KS_VERBOSITY  the desired verbosity, a decimal number (0 when unset);
 *   KS_TRACE      traced modules, separated by commas or blanks, each
 *                 "module" (any level) or "module:level" (levels up to it);
 *                 "all" stands for every module;
 *   KS_LOG        a file to which every message printed while a log is
 *                 open (imsg_start_log .. imsg_end_log) is appended. */
int imsg_start_log(const char *module, int flag);
void imsg_end_log(void);
int imsg_get_desired_verbosity(void);
int imsg_should_trace(const char *module, int level);

#ifdef __cplusplus
}
#endif
#endif
