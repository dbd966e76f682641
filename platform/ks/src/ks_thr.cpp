// Helper threads and the rule for how many a piece of work gets.
#include "ks/thr.h"

#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <functional>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#if !defined(_WIN32)
#include <csignal>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>
#endif

namespace {

const int kMostThreads = 64;

int threads_at_hand()
{
    // Only a whole decimal value of at least 1 counts: "8" gives 8, "100" gives 64, and "4x" or
    // "0" fall back to the processor count.
    if (const char *wanted = getenv("VEXA_THREADS")) {
        char *end = nullptr;
        long n = strtol(wanted, &end, 10);
        if (end != wanted && *end == '\0' && n >= 1)
            return n > kMostThreads ? kMostThreads : static_cast<int>(n);
    }
    int processors = 1;
#if defined(_WIN32)
    unsigned n = std::thread::hardware_concurrency();
    processors = n > 0 ? static_cast<int>(n) : 1;
#else
    cpu_set_t set;
    long online;
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        processors = CPU_COUNT(&set);
    else if ((online = sysconf(_SC_NPROCESSORS_ONLN)) > 0)
        processors = static_cast<int>(online);
#endif
    // One or two processors give a single thread, the caller's own.
    if (processors < 3)
        return 1;
    return processors > kMostThreads ? kMostThreads : processors;
}

// A thread running `body`, started with every signal blocked. Throws
// std::system_error when none can be had.
std::thread launch(std::function<void()> body)
{
#if defined(_WIN32)
    return std::thread(std::move(body));
#else
    sigset_t all, saved;
    sigfillset(&all);
    // The new thread inherits this all-blocked mask; the caller's own mask is put back on both the
    // returning and the throwing path.
    pthread_sigmask(SIG_SETMASK, &all, &saved);
    try {
        std::thread thread(std::move(body));
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        return thread;
    } catch (...) {
        pthread_sigmask(SIG_SETMASK, &saved, nullptr);
        throw;
    }
#endif
}

} // namespace

// One worker that runs one job at a time; fields other than thread are read and written under
// mutex, and a non-null job means the worker is busy.
struct thr_helper {
    void serve()
    {
        std::unique_lock<std::mutex> lock(mutex);
        for (;;) {
            // Returns only when quit is set with no job pending, so a job handed over before quit
            // still runs.
            changed.wait(lock, [this] { return job || quit; });
            if (!job)
                return;
            // Unlocked while the job runs so that callers can take the mutex and block in wait.
            lock.unlock();
            job(arg);
            lock.lock();
            job = nullptr;
            changed.notify_all();
        }
    }
    void wait(std::unique_lock<std::mutex> &lock)
    {
        changed.wait(lock, [this] { return !job; });
    }

    std::thread thread;
    std::mutex mutex;
    std::condition_variable changed;
    void (*job)(void *) = nullptr; // set while a job is to run or running
    void *arg = nullptr;
    bool quit = false;
};

extern "C" {

// Example: 10 MiB in 1 MiB parts, with 8 threads at hand and most 16, gives 8; a part of 0, a part
// larger than bytes, or most below 1 gives 1.
int thr_count(unsigned long long bytes, unsigned long long part, int most)
{
    unsigned long long parts = part ? bytes / part : 0;
    int threads = threads_at_hand();
    if (most < threads)
        threads = most;
    if (parts < static_cast<unsigned long long>(threads))
        threads = static_cast<int>(parts);
    return threads < 1 ? 1 : threads;
}

// Each index below parts-1 gets its own thread when one can be started; the last part and any
// refused one run on the caller's thread, and every thread is joined before return, so the calls
// share arg and may overlap.
void thr_run_parts(int parts, void (*job)(void *arg, int part), void *arg)
{
    std::vector<std::thread> threads;
    try {
        threads.reserve(parts > 1 ? static_cast<size_t>(parts - 1) : 0);
    } catch (const std::exception &) {
        // Every part on the caller's thread.
    }
    for (int k = 0; k < parts; k++) {
        // Staying within capacity keeps push_back from reallocating, so it cannot throw while
        // holding a started thread; after a failed reserve the capacity is 0 and every part runs
        // here.
        if (k + 1 < parts && threads.size() < threads.capacity()) {
            try {
                threads.push_back(launch([job, arg, k] { job(arg, k); }));
                continue;
            } catch (const std::exception &) {
                // No thread to be had: the part runs here.
            }
        }
        job(arg, k);
    }
    for (std::thread &t : threads)
        t.join();
}

thr_helper_t *thr_helper_start(void)
{
    auto *helper = new (std::nothrow) thr_helper;
    if (!helper)
        return nullptr;
    try {
        helper->thread = launch([helper] { helper->serve(); });
    } catch (const std::exception &) {
        delete helper;
        return nullptr;
    }
    return helper;
}

// Waits for the previous job to finish, then hands over this one and returns without waiting for
// it.
void thr_helper_run(thr_helper_t *helper, void (*job)(void *arg), void *arg)
{
    {
        std::unique_lock<std::mutex> lock(helper->mutex);
        helper->wait(lock);
        helper->job = job;
        helper->arg = arg;
    }
    helper->changed.notify_all();
}

void thr_helper_wait(thr_helper_t *helper)
{
    std::unique_lock<std::mutex> lock(helper->mutex);
    helper->wait(lock);
}

// Waits out the running job before setting quit, so no job is dropped; the caller's pointer is
// nulled, and a null one is left alone.
void thr_helper_stop(thr_helper_t **helper)
{
    thr_helper_t *h = *helper;
    if (!h)
        return;
    {
        std::unique_lock<std::mutex> lock(h->mutex);
        h->wait(lock);
        h->quit = true;
    }
    h->changed.notify_all();
    h->thread.join();
    delete h;
    *helper = nullptr;
}

} // extern "C"
