// Exit handlers, assertions, signals, dates and the shared message table.
#include "test_support.h"
#include "ks/ks.h"
#include "tbs/tbs.h"

#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/resource.h>
#include <cstdlib>
#include <ctime>
#include <set>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vexa_test;

namespace {

// Most checks run in a child process through run_function, which hands back the child's exit
// status and its captured stdout and stderr. Signal masks, rlimits, TZ and the app name therefore
// never touch the test runner itself, and a death by signal shows as status 128 plus the signal
// number. The checks cover exit handlers registered with pfm_on_exit after ks_system_init, the
// internal-check failure message, signal catching and nested inhibit/enable holds, and the hold
// that turns the file-size-limit signal into an EFBIG write failure. They also cover short dates
// in the local zone and shared messages printed from tbs_shared_msg_table.
void say_a() { fputs("a", stdout); }
void say_b() { fputs("b", stdout); }
void exit_again() { pfm_exit(5); }

TEST(Pfm, ExitRunsHandlersLastFirstAndFlushes)
{
    RunResult r = run_function([]() -> int {
        ks_system_init();
        pfm_on_exit(say_a);
        pfm_on_exit(say_b);
        fputs("out ", stdout);
        // Handlers run last registered first, so say_b prints before say_a. The expected "out ba"
        // also shows that text still buffered in stdout is written out after them.
        pfm_exit(3);
    });
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.out, "out ba");
}

TEST(Pfm, AReturnFromMainRunsTheHandlersToo)
{
    RunResult r = run_function([]() -> int {
        ks_system_init();
        ks_system_init(); // a second call changes nothing
        pfm_on_exit(say_a);
        exit(0); // what returning from main does
    });
    EXPECT_EQ(r.status, 0);
    // The handler ran although plain exit ended the process, and it ran only once despite the
    // doubled init.
    EXPECT_EQ(r.out, "a");
}

TEST(Pfm, ExitFromAHandlerEndsAtOnce)
{
    RunResult r = run_function([]() -> int {
        ks_system_init();
        pfm_on_exit(say_a);
        pfm_on_exit(exit_again);
        pfm_exit(1);
    });
    EXPECT_EQ(r.status, 5);
    // The output is empty because say_a, registered first and so due to run last, never ran once
    // exit_again had ended the process with 5.
    EXPECT_EQ(r.out, "");
}

TEST(Pfm, AssertionNamesTheCheckAndEndsWithOne)
{
    RunResult r = run_function([]() -> int {
        imsg_set_app_name("diff");
        // A true check passes silently. The direct pfm_assert_fail call then shows the format: app
        // name, quoted expression, source and line, with exit status 1.
        PFM_ASSERT(1 + 1 == 2, "../vexa_diff_main");
        pfm_assert_fail("tmp_center_width < sizeof center_str", "../vexa_diff_main", 943);
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "diff: error: internal check failed: \"tmp_center_width < sizeof center_str\", "
              "source ../vexa_diff_main, line 943\n");
}

// This is written only from the handler, hence volatile sig_atomic_t; the child reads it after
// raise returns.
volatile sig_atomic_t caught = 0;
void catcher(int signal) { caught = signal; }

TEST(Pfm, SignalsAreCaughtAndHeldBackWhileInhibited)
{
    RunResult handled = run_function([] {
        if (pfm_signal(SIGUSR1, catcher) != 0)
            return 2;
        raise(SIGUSR1);
        // Status 2 means the handler could not be installed, and 3 that it had not run by the time
        // raise returned.
        return caught == SIGUSR1 ? 0 : 3;
    });
    EXPECT_EQ(handled.status, 0);

    RunResult held = run_function([] {
        pfm_inhibit();
        pfm_inhibit();
        raise(SIGTERM);
        fputs("survived ", stdout);
        // The inner enable leaves the hold in place, so the process lives to print "still ". The
        // explicit flush keeps that text when the next enable lets SIGTERM end the process.
        pfm_enable();
        fputs("still ", stdout);
        fflush(stdout);
        pfm_enable(); // the outermost enable lets the signal through
        fputs("never", stdout);
        return 0;
    });
    EXPECT_EQ(held.status, 128 + SIGTERM);
    EXPECT_EQ(held.out, "survived still ");

    // Every signal that ends a run waits alike.
    int count = 0;
    // The list is read in the test process and captured by value into the child's lambda.
    const int *ending = pfm_ending_signals(&count);
    RunResult all = run_function([ending, count] {
        pfm_inhibit();
        for (int i = 0; i < count; ++i)
            raise(ending[i]);
        sigset_t pending;
        sigpending(&pending);
        // Every raised ending signal must still sit in the pending set; status 10 + i names the
        // first one that does not.
        for (int i = 0; i < count; ++i)
            if (sigismember(&pending, ending[i]) != 1)
                return 10 + i;
        return 0;
    });
    EXPECT_EQ(all.status, 0);
}

// The signals that end a run are those that another process may send and
// whose default action ends the process (signal(7)); the faults of the
// process itself and the signals whose default does not end it are not.
TEST(Pfm, EndingSignalsAreThoseWhoseDefaultEndsTheProcess)
{
    std::set<int> expected = {SIGHUP,  SIGINT,  SIGQUIT,   SIGPIPE, SIGALRM, SIGTERM,   SIGUSR1, SIGUSR2,
                              SIGPOLL, SIGPROF, SIGVTALRM, SIGXCPU, SIGXFSZ, SIGSTKFLT, SIGPWR};
    // The real-time signals are added as a range, since SIGRTMIN and SIGRTMAX are only known at
    // run time.
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig)
        expected.insert(sig);
    int count = 0;
    const int *ending = pfm_ending_signals(&count);
    const std::set<int> listed(ending, ending + count);
    // A duplicate collapses in the set, so a set smaller than count reveals it.
    EXPECT_EQ(listed.size(), (size_t)count) << "a signal listed twice";
    EXPECT_EQ(listed, expected);
}

// Under a hold, a write past the file-size limit fails with EFBIG and the
// process goes on; afterwards the mask is as before and no signal is left
// pending. Without a hold the limit ends the process.
TEST(Pfm, HeldSizeLimitFailsTheWriteInstead)
{
    const std::string dir = make_temp_dir();
    auto writer = [&dir](bool held) {
        return [held, path = dir + (held ? "/held" : "/bare")] {
            // Soft and hard limits of 1024 bytes cut the first 4096-byte write to 1024, and the
            // second write, starting at the limit, meets SIGXFSZ or EFBIG.
            struct rlimit limit = {1024, 1024};
            setrlimit(RLIMIT_FSIZE, &limit);
            int fd = open(path.c_str(), O_WRONLY | O_CREAT, 0600);
            sigset_t before, after, pending;
            sigprocmask(SIG_SETMASK, nullptr, &before);
            pfm_xfsz_hold_t outer, inner;
            if (held) {
                // There are two nested holds, released in reverse order; the mask afterwards must
                // match the one saved in before.
                pfm_hold_xfsz(&outer);
                pfm_hold_xfsz(&inner);
            }
            const std::string bytes(4096, 'x');
            ssize_t n = write(fd, bytes.data(), bytes.size());
            ssize_t m = write(fd, bytes.data(), bytes.size());
            // errno is saved before any later call can overwrite it.
            int err = errno;
            if (held) {
                pfm_release_xfsz(&inner);
                pfm_release_xfsz(&outer);
            }
            sigprocmask(SIG_SETMASK, nullptr, &after);
            sigpending(&pending);
            // This prints both write results, the second one's error text, whether the SIGXFSZ
            // mask bit matches its earlier state, and whether a SIGXFSZ is left pending.
            std::printf("%zd %zd %s %s %s", n, m, std::strerror(err),
                        sigismember(&after, SIGXFSZ) == sigismember(&before, SIGXFSZ) ? "kept" : "changed",
                        sigismember(&pending, SIGXFSZ) ? "pending" : "clear");
            return 0;
        };
    };
    RunResult held = run_function(writer(true));
    EXPECT_EQ(held.status, 0);
    EXPECT_EQ(held.out, "1024 -1 File too large kept clear");
    // Without a hold, the second write's SIGXFSZ ends the child, so only its status is checked.
    RunResult bare = run_function(writer(false));
    EXPECT_EQ(bare.status, 128 + SIGXFSZ);
    remove_tree(dir);
}

TEST(Date, ShortDateTimeInLocalTime)
{
    RunResult r = run_function([] {
        setenv("TZ", "UTC", 1);
        tzset();
        // The expected lines below include the epoch, 29 February and a last second of a year,
        // covering the day, month, two-digit year and time fields.
        const time_t times[] = {0, 1797424161, 951782400, 1009843199};
        for (time_t t : times)
            printf("%s\n", date_fmt_token_short_date_time(t));
        setenv("TZ", "UTC-2", 1); // two hours east
        tzset();
        // The same instant 0 now reads 02:00:00, so the function formats in local time and follows
        // TZ after tzset.
        printf("%s\n", date_fmt_token_short_date_time(0));
        return 0;
    });
    EXPECT_EQ(r.out,
              "01-Jan-70.00:00:00\n16-Dec-26.12:29:21\n29-Feb-00.00:00:00\n31-Dec-01.23:59:59\n"
              "01-Jan-70.02:00:00\n");
}

TEST(Tbs, SharedMessagesUnderAGroupName)
{
    struct Case {
        int index;
        const char *app; // null: none set, the group names the program
        std::string err;
    } cases[] = {
        {TBS_MSG_CANNOT_OPEN, nullptr, "diff: error: Unable to open file \"x.txt\": No such file or directory\n"},
        {TBS_MSG_CANNOT_REMOVE, "merge", "merge: error: Unable to remove file \"x.txt\": No such file or directory\n"},
        {TBS_MSG_SYSCALL_FAILED, nullptr, "diff: error: System call x.txt failed: No such file or directory\n"},
        {TBS_MSG_OUT_OF_MEMORY, nullptr, "diff: error: Out of memory.\n"},
        {TBS_MSG_TOO_MANY_NAMES, nullptr, "diff: error: Too many names were given.\n"},
        {TBS_MSG_NO_TEMPORARY, nullptr, "diff: error: Unable to create a temporary file: x.txt\n"},
    };
    for (const auto &c : cases) {
        RunResult r = run_function([&] {
            if (c.app)
                imsg_set_app_name(c.app);
            // Each call passes a file name and an error text; messages that need fewer arguments
            // leave the rest unused, as the out-of-memory line shows. With no app name set, "diff"
            // names the program, while "merge" overrides it.
            return imsg_print_shared(IMSG_ERROR, "diff", &tbs_shared_msg_table, c.index, "x.txt", tbs_strerror(ENOENT));
        });
        EXPECT_EQ(r.status, 0) << c.index;
        EXPECT_EQ(r.err, c.err) << c.index;
    }
    // Index 5 is taken as an empty slot and printing it returns 1.
    RunResult unused = run_function([] { return imsg_print_shared(IMSG_ERROR, "diff", &tbs_shared_msg_table, 5); });
    EXPECT_EQ(unused.status, 1) << "an empty slot is refused";
    // The table has room for at least 128 messages.
    EXPECT_GE(IMSG_TABLE_COUNT(&tbs_shared_msg_table), 128);
}

} // namespace
