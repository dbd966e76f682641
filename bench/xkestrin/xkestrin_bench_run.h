// Runs of vexa_xkestrin and vexa_kestrin for the graphical program's
// benchmarks: each program in a child of its own, so that the peak memory
// is its own, and the rounds of paired runs summed up as medians.
#ifndef VEXA_XKESTRIN_BENCH_RUN_H
#define VEXA_XKESTRIN_BENCH_RUN_H

#include "bench_measure.h"
#include "xtest_support.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xkbench {

using vexa_bench::in_child;
using vexa_bench::Measure;

// A program of the build, run in `dir` with its output discarded. A hook
// script drives the graphical program (its log discarded, its preferences
// kept in `dir`); `input`, when not empty, is the path of the standard
// input; `lang`, when not empty, the locale (LANG, with nothing above it).
// Runs in the child: answers only when the program cannot be started.
inline int execProgram(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                       const std::string &hookScript, const std::string &input, const std::string &lang)
{
    if (chdir(dir.c_str()) != 0 || !std::freopen("/dev/null", "w", stdout))
        return 126;
    if (!lang.empty()) {
        unsetenv("LC_ALL");
        unsetenv("LC_CTYPE");
        setenv("LANG", lang.c_str(), 1);
    }
    if (!input.empty() && !std::freopen(input.c_str(), "r", stdin))
        return 126;
    if (!hookScript.empty()) {
        std::string script = dir + "/hook.script";
        FILE *f = std::fopen(script.c_str(), "w");
        if (!f)
            return 126;
        std::fputs(hookScript.c_str(), f);
        std::fclose(f);
        setenv("VEXA_TEST_HOOK", script.c_str(), 1);
        setenv("VEXA_TEST_HOOK_LOG", "/dev/null", 1);
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
    }
    std::string path = std::string(VEXA_BIN_DIR) + "/" + program;
    std::vector<char *> argv;
    argv.push_back(const_cast<char *>(path.c_str()));
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    execv(path.c_str(), argv.data());
    return 127;
}

inline Measure runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                          const std::string &hookScript, const std::string &input = "", const std::string &lang = "")
{
    return in_child([&] { return execProgram(program, args, dir, hookScript, input, lang); });
}

// The largest resident memory of a run, sampled from /proc every
// millisecond: the memory of its own (anonymous) apart from the pages of
// the files it maps (its libraries, the C library's locale data), which
// every process that maps them shares.
struct Resident {
    long anon_kb = 0, file_kb = 0;
    int status = -1;
};

inline Resident sampleResident(const std::string &program, const std::vector<std::string> &args, const std::string &dir,
                               const std::string &hookScript, const std::string &lang)
{
    Resident r;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid == 0)
        _exit(execProgram(program, args, dir, hookScript, "", lang));
    if (pid < 0)
        return r;
    const std::string status = "/proc/" + std::to_string(pid) + "/status";
    int wstatus = 0;
    while (waitpid(pid, &wstatus, WNOHANG) == 0) {
        if (FILE *f = std::fopen(status.c_str(), "r")) {
            char line[256];
            long kb = 0;
            while (std::fgets(line, sizeof line, f)) {
                if (std::sscanf(line, "RssAnon: %ld", &kb) == 1)
                    r.anon_kb = std::max(r.anon_kb, kb);
                else if (std::sscanf(line, "RssFile: %ld", &kb) == 1)
                    r.file_kb = std::max(r.file_kb, kb);
            }
            std::fclose(f);
        }
        usleep(1000);
    }
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
    return r;
}

// On a virtual machine whose host takes back the guest's free pages, the
// first touch of such a page costs a fault in the host, many times the
// guest kernel's own zeroing; a run that needs more memory than the one
// before it would pay that for the difference alone. Touching and freeing
// `mb` MB first (in large pages and in small ones, as the programs use
// both) leaves every run the same recently freed memory. On a machine of
// its own this changes nothing: the kernel zeroes each page it hands out
// all the same.
inline void warmMemory(size_t mb)
{
    for (bool huge : {true, false})
        in_child([&] {
            const size_t length = mb << 20;
            void *p = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return 1;
#ifdef MADV_HUGEPAGE
            madvise(p, length, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
#endif
            for (size_t at = 0; at < length; at += 4096)
                static_cast<volatile char *>(p)[at] = 1;
            return 0;
        });
}

// The base file of the benchmarks: numbered lines with a random word.
inline std::vector<std::string> baseText(int lines)
{
    std::mt19937 rng(7);
    std::vector<std::string> base((size_t)lines);
    for (int i = 0; i < lines; ++i)
        base[(size_t)i] = "line " + std::to_string(i) + " of the text " + std::to_string(rng() % 100000) + "\n";
    return base;
}

// A contributor made from the base: every `period` lines the line at
// offset `change` is replaced, the one at `drop` left out, and a line is
// added before or after the one at `add`; `own` may give any line a text
// of its own first (an empty answer leaves the line to the rest).
struct Edits {
    int period, change, drop, add;
    bool addAfter;
    const char *changed, *added;
    std::function<std::string(int)> own;
};

inline std::vector<std::string> contributor(const std::vector<std::string> &base, const Edits &e)
{
    std::vector<std::string> out;
    out.reserve(base.size() + base.size() / (size_t)e.period + 1);
    for (int i = 0; i < (int)base.size(); ++i) {
        const std::string &l = base[(size_t)i];
        const int k = i % e.period;
        std::string own = e.own ? e.own(i) : std::string();
        if (!own.empty()) {
            out.push_back(own);
        } else if (k == e.change) {
            out.push_back(e.changed + std::to_string(i) + "\n");
        } else if (k == e.add) {
            if (!e.addAfter)
                out.push_back(e.added + std::to_string(i) + "\n");
            out.push_back(l);
            if (e.addAfter)
                out.push_back(e.added + std::to_string(i) + "\n");
        } else if (k != e.drop) {
            out.push_back(l);
        }
    }
    return out;
}

inline double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Runs of one side against another (the graphical program against the
// command line, or against itself in another locale), round by round: each
// round runs both once, so that a burst of load strikes the pair alike; the
// ratios and differences are the medians of the rounds' own.
struct Pairs {
    std::vector<double> seconds[2], kb[2], time, memory, extraKb;
    bool failed = false;

    void add(const Measure &first, const Measure &second, bool ok)
    {
        seconds[0].push_back(first.seconds);
        seconds[1].push_back(second.seconds);
        kb[0].push_back((double)first.peak_kb);
        kb[1].push_back((double)second.peak_kb);
        time.push_back(first.seconds / second.seconds);
        memory.push_back((double)first.peak_kb / (double)second.peak_kb);
        extraKb.push_back((double)(first.peak_kb - second.peak_kb));
        failed = failed || !ok;
    }

    // The graphical program first, the command line second.
    void print(const char *what) const
    {
        std::printf("%s: vexa_xkestrin %6.2f s %8.0f KB | vexa_kestrin %6.2f s %8.0f KB | time x%.2f memory x%.2f "
                    "(medians of %zu rounds)%s\n",
                    what, median(seconds[0]), median(kb[0]), median(seconds[1]), median(kb[1]), median(time),
                    median(memory), time.size(), failed ? " (a run failed)" : "");
        std::fflush(stdout);
    }
};

// Points DISPLAY at a server of our own and makes the work folder; the
// number of rounds is the second argument (default 1).
inline bool setUp(int argc, char **argv, const char *defaultDir, std::string *dir, int *rounds)
{
    *dir = argc > 1 ? argv[1] : defaultDir;
    *rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1;
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    if (display.empty()) {
        std::fprintf(stderr, "no X server: %s\n", error.c_str());
        return false;
    }
    setenv("DISPLAY", display.c_str(), 1);
    std::error_code ec;
    std::filesystem::create_directories(*dir, ec);
    return !ec;
}

} // namespace xkbench
#endif
