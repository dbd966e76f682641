/* Helper threads: how many a piece of work gets, and the threads themselves.
 * Every thread the engine and the libraries start is started here, with
 * every signal blocked: signals stay with the program's own threads. */
#ifndef KS_THR_H
#define KS_THR_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The threads, the caller's own included, that `bytes` bytes of work use:
 * one per `part` bytes, at most `most`, and at most the threads at hand.
 * At hand are VEXA_THREADS when it is a number of at least 1 (at most 64),
 * else the processors this process may run on when there are three or more,
 * else one: on two, a helper takes the core that the caller would have had.
 * At least 1, so below two parts no thread starts. */
int thr_count(unsigned long long bytes, unsigned long long part, int most);

/* Runs job(arg, k) for every k from 0 to parts - 1, parts - 1 of them on
 * threads of their own and the last on the caller's; a part whose thread
 * cannot be had runs on the caller's too. Returns when all have ended. */
void thr_run_parts(int parts, void (*job)(void *arg, int part), void *arg);

/* One helper thread that runs the jobs handed to it one after the other. */
typedef struct thr_helper thr_helper_t;
/* Null when no thread can be had. */
thr_helper_t *thr_helper_start(void);
/* Hands job(arg) to the helper once it is done with the one before. */
void thr_helper_run(thr_helper_t *helper, void (*job)(void *arg), void *arg);
/* Returns once the helper is done with its job. */
void thr_helper_wait(thr_helper_t *helper);
/* Waits for the job, ends the thread, sets *helper to null; takes null. */
void thr_helper_stop(thr_helper_t **helper);

#ifdef __cplusplus
}

#include <functional>
#include <type_traits>
#include <utility>

namespace ks {

// thr_run_parts over a callable taking the part's index.
template <class Job> void run_parts(int parts, Job &&job)
{
    using Callable = std::remove_reference_t<Job>;
    thr_run_parts(
        parts, [](void *arg, int part) { (*static_cast<Callable *>(arg))(part); }, &job);
}

// A helper thread for the life of the object when `wanted` and one can be
// had; without one, run() does its job at once on the caller's thread.
class helper {
public:
    explicit helper(bool wanted) : helper_(wanted ? thr_helper_start() : nullptr) {}
    ~helper() { thr_helper_stop(&helper_); }
    helper(const helper &) = delete;
    helper &operator=(const helper &) = delete;

    void run(std::function<void()> job)
    {
        wait();
        job_ = std::move(job);
        if (helper_)
            thr_helper_run(
                helper_, [](void *job) { (*static_cast<std::function<void()> *>(job))(); }, &job_);
        else
            job_();
    }
    void wait()
    {
        if (helper_)
            thr_helper_wait(helper_);
    }

private:
    thr_helper_t *helper_;
    std::function<void()> job_;
};

} // namespace ks
#endif
#endif
