/* Assertions, exit handlers and signals. */
#ifndef KS_PFM_H
#define KS_PFM_H

#include <signal.h>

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

/* The signals that end a run: every signal that another process may send
 * whose default action ends the process (on Linux SIGHUP, SIGINT, SIGQUIT,
 * SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF,
 * SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR and the real-time
 * signals; on Windows SIGINT, SIGTERM and SIGBREAK). The faults of the
 * process itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP, SIGSYS,
 * SIGABRT) are not among them: after one, nothing of the run can be
 * trusted to clean up. Their number goes to `count`. */
const int *pfm_ending_signals(int *count);

/* Bracket clean-ups that must not be interrupted by the signals that end a
 * run. */
void pfm_inhibit(void);
void pfm_enable(void);

/* While a hold lives, a write past the file-size limit fails with EFBIG
 * instead of ending the process: SIGXFSZ is blocked on the calling thread,
 * and one raised meanwhile is taken off again at the release. Holds nest;
 * the release gives the thread its mask back. */
typedef struct pfm_xfsz_hold {
    sigset_t saved;
    int was_pending;
} pfm_xfsz_hold_t;
void pfm_hold_xfsz(pfm_xfsz_hold_t *hold);
void pfm_release_xfsz(pfm_xfsz_hold_t *hold);

#ifdef __cplusplus
}

/* The hold for one scope. */
class pfm_xfsz_guard {
public:
    pfm_xfsz_guard() { pfm_hold_xfsz(&m_hold); }
    ~pfm_xfsz_guard() { pfm_release_xfsz(&m_hold); }
    pfm_xfsz_guard(const pfm_xfsz_guard &) = delete;
    pfm_xfsz_guard &operator=(const pfm_xfsz_guard &) = delete;

private:
    pfm_xfsz_hold_t m_hold;
};
#endif
#endif
