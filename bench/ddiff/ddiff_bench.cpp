// Directory engine on large listings: writes two coded files of N entries
// (default a million) that differ in a few percent of them, then times
// reading, comparing, streaming and merging, with the peak memory.
// Then times vexa_kestrin's directory report of the same pair in each
// format. Usage: ddiff_bench [entries]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "vexa/ddiff.h"

namespace {

using Clock = std::chrono::steady_clock;

// Seconds from t to now, on the monotonic clock, so that clock adjustments cannot bend a timing.
double since(Clock::time_point t) { return std::chrono::duration<double>(Clock::now() - t).count(); }

// Peak resident size of this process so far. On Linux, ru_maxrss is in kilobytes, hence the
// division to megabytes.
long peak_mb()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss / 1024;
}

// Listing 0 holds every i; listing 1 changes every 50th object, drops every
// 70th, renames every 90th and adds one name per 100.
void write_listing(const std::string &path, int which, int n)
{
    stg_area_t *pool = stg_create_area(1024);
    char *title = const_cast<char *>(which ? "changed" : "base");
    ddiff_coded_file_t *f = nullptr;
    if (ddiff_open_coded_file(path.c_str(), pool, 1, &title, &f))
        std::exit(1);
    char name[64], object[64];
    for (int i = 0; i < n; ++i) {
        // The four cases use residues 1 to 4 of moduli that are all multiples of 10, so no entry
        // falls in two of them: entry 71 is dropped, 92 renamed, 53 changed, and 104 gains an
        // added entry.
        if (which && i % 70 == 1)
            continue;
        std::snprintf(name, sizeof name, "src/module%04d/file%07d.c", i / 1000, i);
        if (which && i % 90 == 2)
            std::snprintf(name, sizeof name, "src/module%04d/renamed%07d.c", i / 1000, i);
        // i times the constant wraps in unsigned arithmetic and prints as eight hex digits. Only
        // changed entries get -v2, so renamed entries keep their object.
        std::snprintf(object, sizeof object, "%08x%s", i * 2654435761u, which && i % 50 == 3 ? "-v2" : "");
        ddiff_entry_t e{};
        e.name = name;
        e.object = object;
        e.time = 1700000000 + i;
        e.attribute = const_cast<char *>("rw-r--r--");
        if (ddiff_write_coded_file(f, &e))
            std::exit(1);
        // e.name still points at the name buffer. Rewriting the buffer gives the added entry its
        // own name, while it shares entry i's object, time and attribute.
        if (which && i % 100 == 4) {
            std::snprintf(name, sizeof name, "src/module%04d/added%07d.c", i / 1000, i);
            if (ddiff_write_coded_file(f, &e))
                std::exit(1);
        }
    }
    if (ddiff_close_coded_file(f))
        std::exit(1);
    stg_delete_area(&pool);
}

#ifdef VEXA_BIN_DIR
// Times `vexa_kestrin -directory <format> a b` with its report thrown away:
// wall time and the child's own peak memory.
void time_program_report(const char *format, const std::string &a, const std::string &b)
{
    std::string prog = std::string(VEXA_BIN_DIR) + "/vexa_kestrin";
    auto t = Clock::now();
    pid_t pid = fork();
    // The timer starts before fork, so the figure includes fork, exec and start-up. In the child,
    // status 126 means /dev/null could not be opened and 127 means execl failed, since execl
    // returns only on failure.
    if (pid == 0) {
        int null = open("/dev/null", O_WRONLY);
        if (null < 0)
            _exit(126);
        dup2(null, 1);
        close(null);
        execl(prog.c_str(), prog.c_str(), "-directory", format, a.c_str(), b.c_str(), static_cast<char *>(nullptr));
        _exit(127);
    }
    int status = 0;
    rusage u{};
    // wait4 fills u with that one child's resources, so the peak is the program's own. A death by
    // signal prints as 128 plus the signal's number.
    wait4(pid, &status, 0, &u);
    std::printf("vexa_kestrin %-16s %.2f s  peak %ld MB  status %d\n", format, since(t), u.ru_maxrss / 1024,
                WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}
#endif

// Answers every merge question with its default, so the merge runs without input.
int ask(void *, const ddiff_diff_t *, int default_answer) { return default_answer; }

int quiet(ddiff_merge_report_t *, void *, const ddiff_diff_t *, int, int) { return 0; }

} // namespace

int main(int argc, char **argv)
{
    int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    // mkdtemp rewrites the Xs in place, so tmpl then names the new directory, which is removed at
    // the end.
    char tmpl[] = "/tmp/ddiff-bench-XXXXXX";
    if (!mkdtemp(tmpl))
        return 1;
    std::string dir = tmpl, a = dir + "/a", b = dir + "/b", out = dir + "/merged";

    auto t = Clock::now();
    write_listing(a, 0, n);
    write_listing(b, 1, n);
    std::printf("entries per listing    %d\n", n);
    std::printf("write both listings    %.2f s  (%.0f MB each)\n", since(t), std::filesystem::file_size(a) / 1048576.0);

    t = Clock::now();
    char *paths[] = {a.data(), b.data()};
    char **titles = nullptr;
    ddiff_session_t *s = nullptr;
    if (ddiff_create_session(2, paths, &titles, &s))
        return 1;
    std::printf("read both listings     %.2f s\n", since(t));

    t = Clock::now();
    int identical = 0;
    ddiff_compare(s, &identical);
    std::printf("compare (sort)         %.2f s  identical %d\n", since(t), identical);

    t = Clock::now();
    ddiff_init_diff_stream(s);
    // Indexed by d.type, which must run 0 to 4 in the order the printf below names them:
    // unchanged, rename, added, removed, changed.
    long counts[5] = {};
    for (;;) {
        int done = 0;
        ddiff_diff_t d;
        if (ddiff_get_next_diff(s, &done, &d))
            return 1;
        if (done)
            break;
        counts[d.type]++;
    }
    std::printf("stream                 %.2f s  unchanged %ld rename %ld added %ld removed %ld changed %ld\n", since(t),
                counts[0], counts[1], counts[2], counts[3], counts[4]);

    t = Clock::now();
    // The counting pass consumed the stream, so it is set up again and the merge sees every
    // difference from the first one.
    ddiff_init_diff_stream(s);
    ddiff_merge_report_t *m = ddiff_merge_init_report(s, out.c_str(), 0, ask, quiet);
    // Stays 1 unless the stream reaches its end. An error from reading or queueing a difference
    // leaves 1, which ddiff_merge_term receives; its answer becomes the exit status.
    int result = 1;
    for (;;) {
        int done = 0;
        ddiff_diff_t d;
        if (ddiff_get_next_diff(s, &done, &d))
            break;
        if (done) {
            result = 0;
            break;
        }
        if (ddiff_merge_queue_diff(m, &d))
            break;
    }
    result = ddiff_merge_term(m, result);
    std::printf("stream and merge       %.2f s  result %d\n", since(t), result);
    ddiff_destroy_session(s);
    std::printf("peak memory            %ld MB\n", peak_mb());
#ifdef VEXA_BIN_DIR
    // The whole program, report included, in each format.
    for (const char *format : {"-diff_format", "-serial_format", "-parallel_format"})
        time_program_report(format, a, b);
#endif
    std::filesystem::remove_all(dir);
    return result;
}
