/* Assertions, exit handlers and signals. */
#ifndef KS_PFM_H
#define KS_PFM_H

#ifdef __cplusplus
extern "C" {
#endif

/* Prints the failed expression with its source and line, then ends the
 * process with status 1. Does not return. */
#ifdef __cplusplus
[[noreturn]]
#else
_Noreturn
#endif
void pfm_assert_fail(const char *expression, const char *source, int line);

#define PFM_ASSERT(expr, source) ((expr) ? (void)0 : pfm_assert_fail(#expr, (source), __LINE__))

/* Runs the exit handlers (last registered first), flushes the standard
 * streams and ends the process with `status`. */
#ifdef __cplusplus
[[noreturn]]
#else
_Noreturn
#endif
void pfm_exit(int status);

typedef void (*pfm_exit_handler_t)(void);
int pfm_on_exit(pfm_exit_handler_t handler);

typedef void (*pfm_signal_handler_t)(int);
/* Installs a handler (sigaction, restarting system calls); 0 on success. */
int pfm_signal(int signal_number, pfm_signal_handler_t handler);

/* Bracket clean-ups that must not be interrupted by asynchronous signals. */
void pfm_inhibit(void);
void pfm_enable(void);

#ifdef __cplusplus
}
#endif
#endif
