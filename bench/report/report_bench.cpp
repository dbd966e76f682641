// vexa_kestrin's diff report and three-way merge against GNU diff and
// diff3 -m on the same large inputs: wall time, peak memory and ratios.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "bench_measure.h"

namespace {

using vexa_bench::Measure;
using vexa_bench::write_lines;

// Runs `args` with standard output into `out_path`.
Measure run(const std::vector<std::string> &args, const std::string &out_path)
{
    return vexa_bench::in_child([&] {
        int fd = open(out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0)
            return 126;
        dup2(fd, 1);
        close(fd);
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execvp(argv[0], argv.data());
        return 127;
    });
}

// Best time and largest peak memory of a few runs: the machine may be
// shared, and a single run can be slowed by others.
Measure best_of(const std::vector<std::string> &args, const std::string &out_path, int runs,
                const std::string &remove_before = "")
{
    Measure best;
    for (int i = 0; i < runs; ++i) {
        if (!remove_before.empty())
            std::remove(remove_before.c_str());
        Measure m = run(args, out_path);
        if (i == 0 || m.seconds < best.seconds)
            best.seconds = m.seconds;
        if (m.peak_kb > best.peak_kb)
            best.peak_kb = m.peak_kb;
        best.status = m.status;
    }
    return best;
}

bool same_files(const std::string &a, const std::string &b)
{
    return run({"cmp", "-s", a, b}, "/dev/null").status == 0;
}

void compare(const char *what, const Measure &ours, const char *peer_name, const Measure &peer)
{
    std::printf("%-34s vexa_kestrin %6.2f s %8ld KB | %-6s %6.2f s %8ld KB | time x%.2f memory x%.2f\n", what,
                ours.seconds, ours.peak_kb, peer_name, peer.seconds, peer.peak_kb, ours.seconds / peer.seconds,
                (double)ours.peak_kb / (double)peer.peak_kb);
}

int make_inputs(int n, const std::string &dir)
{
    std::mt19937 rng(7);
    std::vector<std::string> base((size_t)n);
    for (int i = 0; i < n; ++i)
        base[(size_t)i] =
            "line " + std::to_string(i) + " of the benchmark text " + std::to_string(rng() % 1000000) + "\n";

    // Two-way: one changed line in a thousand (the engine's work), and every
    // other line changed (the report's work).
    std::vector<std::string> sparse = base, dense = base;
    for (int i = 0; i < n; i += 1000)
        sparse[(size_t)i] = "changed " + std::to_string(i) + "\n";
    for (int i = 0; i < n; i += 2)
        dense[(size_t)i] = "other " + std::to_string(i) + "\n";
    // Three-way: the variants edit lines 1000 apart, never the same region.
    std::vector<std::string> mine = base, theirs = base;
    for (int i = 500; i < n; i += 2000)
        mine[(size_t)i] = "mine changed " + std::to_string(i) + "\n";
    for (int i = 1500; i < n; i += 2000)
        theirs[(size_t)i] = "theirs changed " + std::to_string(i) + "\n";
    if (!write_lines(dir + "/base", base) || !write_lines(dir + "/sparse", sparse) ||
        !write_lines(dir + "/dense", dense) || !write_lines(dir + "/mine", mine) ||
        !write_lines(dir + "/theirs", theirs)) {
        std::perror(dir.c_str());
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    const int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string dir = argc > 2 ? argv[2] : "/tmp/vexa-report-bench";
    const int runs = argc > 3 ? std::atoi(argv[3]) : 3;
    const std::string prog = std::string(VEXA_BIN_DIR) + "/vexa_kestrin";
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0)
        return 1;

    // The inputs are made in a child of their own, so that this process
    // stays small: a forked child's peak memory starts from its parent's.
    pid_t maker = fork();
    if (maker == 0)
        _exit(make_inputs(n, dir));
    int made = 1;
    waitpid(maker, &made, 0);
    if (!WIFEXITED(made) || WEXITSTATUS(made) != 0)
        return 1;
    std::printf("%d lines per file, best of %d runs\n", n, runs);

    for (const char *variant : {"sparse", "dense"}) {
        const std::string other = dir + "/" + variant;
        Measure ours = best_of({prog, "-diff_format", dir + "/base", other}, dir + "/ours.out", runs);
        Measure peer = best_of({"diff", dir + "/base", other}, dir + "/peer.out", runs);
        std::string what = std::string("diff format, ") + variant;
        compare(what.c_str(), ours, "diff", peer);
        if (ours.status != 1 || !same_files(dir + "/ours.out", dir + "/peer.out"))
            std::printf("  outputs differ (status %d)\n", ours.status);
    }

    Measure ours =
        best_of({prog, "-diff_format", "-out", dir + "/merged", "-base", dir + "/base", dir + "/mine", dir + "/theirs"},
                "/dev/null", runs, dir + "/merged");
    Measure peer = best_of({"diff3", "-m", dir + "/mine", dir + "/base", dir + "/theirs"}, dir + "/peer.out", runs);
    compare("three-way merge", ours, "diff3", peer);
    if (ours.status != 0 || !same_files(dir + "/merged", dir + "/peer.out"))
        std::printf("  results differ (status %d)\n", ours.status);
    return 0;
}
