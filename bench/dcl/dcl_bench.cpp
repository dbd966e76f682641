// A diff class library merge session against vexa_kestrin -out on the same
// three large inputs: wall time, peak memory and ratios. Each side runs in
// a child process of its own so that the peaks are its own.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench_measure.h"
#include "dcl/dcl.h"

namespace {

using vexa_bench::in_child;
using vexa_bench::Measure;
using vexa_bench::write_lines;

// The library's side: session, defaults everywhere, result written.
int library_merge(const std::string &base, const std::string &mine, const std::string &theirs,
                  const std::string &result_path)
{
    DCL_SessionText session;
    PLOX_CStringArray paths;
    for (const std::string *path : {&base, &mine, &theirs})
        paths.Add(path->c_str());
    DCL_Status status;
    if (!session.create(status, paths, 1, 0, 0, "dcl_bench"))
        return 2;
    DCL_MergeObj merge(*session.get_merge_result());
    for (DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1); b;
         b = merge.traverse_merge_block(TRAVERSE_NEXT, -1)) {
        if (b->get_default_choice() < 0 || !b->set_choice(status, b->get_default_choice(), 0))
            return 3;
        b->set_resolve_state(1);
    }
    DCL_SourceFile result;
    if (!merge.get_result_source(status, &result) || !result.write(status, result_path.c_str(), 0))
        return 4;
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    // The library's side alone, for bench/qmr/run_bench.py.
    if (argc == 6 && std::string(argv[1]) == "--session")
        return library_merge(argv[2], argv[3], argv[4], argv[5]);
    int n = argc > 1 ? std::atoi(argv[1]) : 1000000;
    std::string dir = argc > 2 ? argv[2] : "/tmp/dcl_bench";
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0)
        return 1;
    // The inputs are made in a child of their own, so that neither side
    // inherits their memory.
    Measure made = in_child([&] {
        std::mt19937 rng(11);
        std::vector<std::string> base((size_t)n);
        for (int i = 0; i < n; ++i)
            base[(size_t)i] = "line " + std::to_string(i) + " text " + std::to_string(rng() % 1000000) + "\n";
        // Edits far apart, alternating between the two contributors, so that
        // every merge point has an automatic decision.
        std::vector<std::string> mine = base, theirs = base;
        for (int i = 50; i < n; i += 100) {
            auto &v = (i / 100) % 2 ? mine : theirs;
            v[(size_t)i] = (rng() % 3 == 0) ? "" : "edited " + std::to_string(i) + "\n";
        }
        if (!write_lines(dir + "/base", base) || !write_lines(dir + "/mine", mine) ||
            !write_lines(dir + "/theirs", theirs))
            return 1;
        return 0;
    });
    if (made.status != 0)
        return 1;
    std::remove((dir + "/dcl-result").c_str());
    std::remove((dir + "/cli-result").c_str());

    Measure ours =
        in_child([&] { return library_merge(dir + "/base", dir + "/mine", dir + "/theirs", dir + "/dcl-result"); });
    Measure peer = in_child([&] {
        std::string out = dir + "/cli-result", b = dir + "/base", m = dir + "/mine", t = dir + "/theirs";
        std::freopen("/dev/null", "w", stdout);
        std::string program = std::string(VEXA_BIN_DIR) + "/vexa_kestrin";
        execl(program.c_str(), program.c_str(), "-abort", "-out", out.c_str(), "-base", b.c_str(), m.c_str(), t.c_str(),
              (char *)nullptr);
        return 127;
    });
    std::string cmp = "cmp -s '" + dir + "/dcl-result' '" + dir + "/cli-result'";
    bool same = ours.status == 0 && peer.status == 0 && std::system(cmp.c_str()) == 0;
    std::printf("%d lines, 3 files: library %6.2f s %8ld KB | vexa_kestrin -out %6.2f s %8ld KB | time x%.2f memory "
                "x%.2f | results %s\n",
                n, ours.seconds, ours.peak_kb, peer.seconds, peer.peak_kb, ours.seconds / peer.seconds,
                (double)ours.peak_kb / (double)peer.peak_kb, same ? "identical" : "DIFFER");
    return same ? 0 : 1;
}
