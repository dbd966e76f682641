// Helper threads: how many a piece of work gets, and the threads themselves.
#include "test_support.h"
#include "ks/thr.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <set>
#include <thread>
#include <vector>

using vexa_test::ScopedEnv;

namespace {

const unsigned long long MiB = 1 << 20;

// Whether every signal but the ones no thread can block is blocked here.
bool signals_blocked()
{
    sigset_t mask;
    pthread_sigmask(SIG_SETMASK, nullptr, &mask);
    return sigismember(&mask, SIGINT) == 1 && sigismember(&mask, SIGTERM) == 1 && sigismember(&mask, SIGPIPE) == 1;
}

TEST(Thr, CountFollowsVexaThreadsThePartsAndTheBound)
{
    const struct {
        const char *threads;
        unsigned long long bytes, part;
        int most, want;
    } cases[] = {
        {"4", 10 * MiB, MiB, 4, 4},    {"4", 3 * MiB + 5, MiB, 4, 3}, // a thread per whole part
        {"4", 2 * MiB - 1, MiB, 4, 1},                                // under two parts no thread starts
        {"4", 0, MiB, 4, 1},           {"4", 10 * MiB, 0, 4, 1},           {"2", 10 * MiB, MiB, 4, 2},
        {"1", 10 * MiB, MiB, 4, 1},    {"3", 10 * MiB, MiB, 2, 2}, // the caller's bound
        {"4", 10 * MiB, MiB, 0, 1},    {"1000", 1000 * MiB, MiB, 100, 64},
    };
    for (const auto &c : cases) {
        ScopedEnv env("VEXA_THREADS", c.threads);
        EXPECT_EQ(thr_count(c.bytes, c.part, c.most), c.want) << c.threads << " " << c.bytes << " " << c.most;
    }
}

// Without a usable VEXA_THREADS the processors this process may run on
// decide, and two or fewer get no helper.
TEST(Thr, CountFollowsTheProcessorsWithoutVexaThreads)
{
    cpu_set_t saved;
    ASSERT_EQ(sched_getaffinity(0, sizeof saved, &saved), 0);
    std::vector<int> cpus;
    for (int i = 0; i < CPU_SETSIZE; i++)
        if (CPU_ISSET(i, &saved))
            cpus.push_back(i);
    for (const char *value : {static_cast<const char *>(nullptr), "", "0", "-3", "x", "4x"}) {
        ScopedEnv env("VEXA_THREADS", value);
        for (size_t n = 1; n <= cpus.size() && n <= 4; n++) {
            cpu_set_t set;
            CPU_ZERO(&set);
            for (size_t k = 0; k < n; k++)
                CPU_SET(cpus[k], &set);
            ASSERT_EQ(sched_setaffinity(0, sizeof set, &set), 0);
            EXPECT_EQ(thr_count(100 * MiB, MiB, 8), n >= 3 ? static_cast<int>(n) : 1)
                << n << " processors, VEXA_THREADS " << (value ? value : "unset");
        }
    }
    ASSERT_EQ(sched_setaffinity(0, sizeof saved, &saved), 0);
}

// Every part runs once, side by side: all but the last on threads of their
// own with the signals blocked, the last on the caller's.
TEST(Thr, PartsRunOnceEachSideBySide)
{
    for (int parts : {0, 1, 2, 5}) {
        struct Seen {
            std::thread::id thread;
            bool blocked = false;
            bool met = false;
            int runs = 0;
        };
        std::vector<Seen> seen(static_cast<size_t>(parts));
        std::atomic<int> started{0};
        ks::run_parts(parts, [&](int k) {
            Seen &s = seen[static_cast<size_t>(k)];
            s.runs++;
            s.thread = std::this_thread::get_id();
            s.blocked = signals_blocked();
            // Each part waits for all the others to start: one after the
            // other, they would never meet.
            started++;
            auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (started < parts && std::chrono::steady_clock::now() < until)
                std::this_thread::yield();
            s.met = started == parts;
        });
        std::set<std::thread::id> threads;
        for (int k = 0; k < parts; k++) {
            const Seen &s = seen[static_cast<size_t>(k)];
            SCOPED_TRACE(std::to_string(k) + " of " + std::to_string(parts));
            EXPECT_EQ(s.runs, 1);
            EXPECT_TRUE(s.met);
            EXPECT_EQ(s.thread == std::this_thread::get_id(), k + 1 == parts);
            EXPECT_EQ(s.blocked, k + 1 < parts);
            threads.insert(s.thread);
        }
        EXPECT_EQ(threads.size(), static_cast<size_t>(parts));
    }
}

struct Turns {
    std::vector<int> order;
    std::vector<std::thread::id> threads;
    bool blocked = true;
};
struct Turn {
    Turns *turns;
    int index;
};

void take_turn(void *arg)
{
    auto *turn = static_cast<Turn *>(arg);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    turn->turns->order.push_back(turn->index);
    turn->turns->threads.push_back(std::this_thread::get_id());
    turn->turns->blocked = turn->turns->blocked && signals_blocked();
}

// A helper runs its jobs one after the other on one thread of its own,
// with the signals blocked: handing it a job waits for the one before, and
// stopping it waits for the last.
TEST(Thr, HelperRunsItsJobsInTurn)
{
    Turns turns;
    Turn jobs[] = {{&turns, 0}, {&turns, 1}, {&turns, 2}, {&turns, 3}};
    thr_helper_t *helper = thr_helper_start();
    ASSERT_NE(helper, nullptr);
    for (Turn &job : jobs)
        thr_helper_run(helper, take_turn, &job);
    thr_helper_stop(&helper);
    EXPECT_EQ(helper, nullptr);
    EXPECT_EQ(turns.order, (std::vector<int>{0, 1, 2, 3}));
    ASSERT_EQ(turns.threads.size(), 4u);
    EXPECT_NE(turns.threads[0], std::this_thread::get_id());
    EXPECT_EQ(std::set<std::thread::id>(turns.threads.begin(), turns.threads.end()).size(), 1u);
    EXPECT_TRUE(turns.blocked);
    thr_helper_stop(&helper); // null: nothing

    // Not wanted: a job runs at once, on the caller's thread.
    ks::helper none(false);
    std::thread::id ran;
    none.run([&] { ran = std::this_thread::get_id(); });
    EXPECT_EQ(ran, std::this_thread::get_id());
}

} // namespace
