// Time and peak memory of work done in a child process of its own, so that
// each side of a comparison is charged only its own memory.
#ifndef VEXA_BENCH_MEASURE_H
#define VEXA_BENCH_MEASURE_H

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace vexa_bench {

struct Measure {
    double seconds = 0;
    long peak_kb = 0;
    int status = -1;
};

// `work` runs in the child; its answer is the child's exit status.
inline Measure in_child(const std::function<int()> &work)
{
    auto start = std::chrono::steady_clock::now();
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    Measure m;
    m.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    m.peak_kb = usage.ru_maxrss;
    m.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return m;
}

inline bool write_lines(const std::string &path, const std::vector<std::string> &lines)
{
    FILE *f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    for (const auto &l : lines)
        std::fputs(l.c_str(), f);
    return std::fclose(f) == 0;
}

} // namespace vexa_bench
#endif
