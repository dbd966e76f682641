/* Command-line parser over an option table. */
#ifndef KS_CLP_H
#define KS_CLP_H

#ifdef __cplusplus
extern "C" {
#endif

/* A row of an option table. In a keyword the bracketed part is an optional
 * tail: "-t[iny]" accepts "-t" to "-tiny", "-q[]" only "-q". Rows named
 * "Start Mutual Exclusion" and "End Mutual Exclusion" (code -1) bracket a
 * group of which at most one option may be given. The table ends with
 * {0, -1, 0}. */
typedef struct clp_flag {
    const char *keyword;
    int code;
    int repeatable;
} clp_flag_t;

#define CLP_START_EXCLUSION "Start Mutual Exclusion"
#define CLP_END_EXCLUSION "End Mutual Exclusion"

typedef struct clp_hdl clp_hdl_t;

enum { CLP_OK = 0, CLP_ERROR = 1, CLP_NONE = 2 };
/* Code given for a word that the parser refused (it printed why). */
#define CLP_CODE_REFUSED (-2)

clp_hdl_t *clp_create_hdl_using_argv(int count, char **args, const clp_flag_t *table, int flags);
/* Arguments split from a text as a shell would split words (blanks, single
 * and double quotes, backslash), with no expansion of any kind. */
clp_hdl_t *clp_create_hdl_using_string(const char *text, const clp_flag_t *table, int flags);
/* The next option: CLP_OK with its code; CLP_NONE when the options are
 * over; CLP_ERROR with *code CLP_CODE_REFUSED after printing why. */
int clp_get_next_flag_value(clp_hdl_t *parser, int flags, int *code);
/* The next argument (an option's value or an operand); CLP_NONE when none. */
int clp_get_next_arg(clp_hdl_t *parser, char **text);
void clp_destroy_hdl(clp_hdl_t **parser);
/* Makes `parser` remember the options that `previous` (over the same table)
 * already read, so that exclusion groups and repeats are checked across
 * both, as when an argument file continues a command line. 0, or 1 when
 * the tables differ. */
int clp_inherit_options(clp_hdl_t *parser, const clp_hdl_t *previous);

#ifdef __cplusplus
}
#endif
#endif
