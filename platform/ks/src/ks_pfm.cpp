// Assertions, exit handlers, signals and the start-up call.
#include "ks/ks.h"
#include "ks_internal.h"

#include <csignal>
#include <cstdlib>
#include <ctime>
#ifndef _WIN32
#include <pthread.h>
#endif
#include <unistd.h>
#include <vector>

namespace {

struct ProcessState {
    std::vector<pfm_exit_handler_t> handlers;
    bool exiting = false;
    bool initialised = false;
    int inhibit_depth = 0;
    sigset_t saved_mask;
};

ProcessState &process()
{
    static ProcessState s;
    return s;
}

// Runs the handlers once, last registered first; a handler that ends the
// process itself or registers more is tolerated.
void run_exit_handlers()
{
    ProcessState &s = process();
    if (s.exiting)
        return;
    s.exiting = true;
    while (!s.handlers.empty()) {
        pfm_exit_handler_t h = s.handlers.back();
        s.handlers.pop_back();
        h();
    }
}

struct EndingSignals {
    int list[64];
    int count = 0;
    void add(int signal_number)
    {
        if (count < (int)(sizeof list / sizeof list[0]))
            list[count++] = signal_number;
    }
};

EndingSignals make_ending_signals()
{
    EndingSignals s;
#ifdef _WIN32
    for (int sig : {SIGINT, SIGTERM, SIGBREAK})
        s.add(sig);
#else
    for (int sig : {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGALRM, SIGTERM, SIGUSR1, SIGUSR2, SIGPOLL, SIGPROF, SIGVTALRM,
                    SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR})
        s.add(sig);
    // The real-time signals that the C library leaves to programs.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        s.add(sig);
#endif
    return s;
}

} // namespace

extern "C" {

const int *pfm_ending_signals(int *count)
{
    static const EndingSignals s = make_ending_signals();
    if (count)
        *count = s.count;
    return s.list;
}

void ks_system_init(void)
{
    ProcessState &s = process();
    if (s.initialised)
        return;
    s.initialised = true;
    // A plain return from main runs the handlers too.
    atexit(run_exit_handlers);
}

void pfm_assert_fail(const char *expression, const char *source, int line)
{
    ks_internal::error("internal check failed: \"%s\", source %s, line %d\n", expression ? expression : "",
                       source ? source : "?", line);
    pfm_exit(1);
}

void pfm_exit(int status)
{
    if (process().exiting) {
        // Called again from a handler: end at once.
        fflush(stdout);
        fflush(stderr);
        _exit(status);
    }
    run_exit_handlers();
    exit(status);
}

int pfm_on_exit(pfm_exit_handler_t handler)
{
    if (!handler)
        return 1;
    process().handlers.push_back(handler);
    return 0;
}

int pfm_signal(int signal_number, pfm_signal_handler_t handler)
{
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(signal_number, &action, nullptr) == 0 ? 0 : 1;
}

// The signals that could end the process in the middle of a clean-up are
// held back until the outermost pfm_enable.
void pfm_inhibit(void)
{
    ProcessState &s = process();
    if (s.inhibit_depth++ > 0)
        return;
    sigset_t block;
    sigemptyset(&block);
    int count = 0;
    const int *ending = pfm_ending_signals(&count);
    for (int i = 0; i < count; ++i)
        sigaddset(&block, ending[i]);
    sigprocmask(SIG_BLOCK, &block, &s.saved_mask);
}

void pfm_enable(void)
{
    ProcessState &s = process();
    if (s.inhibit_depth == 0)
        return;
    if (--s.inhibit_depth == 0)
        sigprocmask(SIG_SETMASK, &s.saved_mask, nullptr);
}

#ifdef _WIN32
// Windows has no file-size signal: nothing to hold.
void pfm_hold_xfsz(pfm_xfsz_hold_t *hold) { hold->was_pending = 0; }
void pfm_release_xfsz(pfm_xfsz_hold_t *) {}
#else
void pfm_hold_xfsz(pfm_xfsz_hold_t *hold)
{
    sigset_t xfsz, pending;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz, &hold->saved);
    hold->was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

void pfm_release_xfsz(pfm_xfsz_hold_t *hold)
{
    sigset_t xfsz, pending;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    // Only a signal that came during this hold is ours to take off.
    if (!hold->was_pending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
        const struct timespec now = {0, 0};
        sigtimedwait(&xfsz, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &hold->saved, nullptr);
}
#endif

} // extern "C"
