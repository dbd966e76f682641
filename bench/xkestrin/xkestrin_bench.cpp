// The graphical program's start-up against the command-line program on the
// same files: vexa_xkestrin from its start until the compare window is
// shown and idle (its test hook quits it at the first idle moment), and
// vexa_kestrin printing its side-by-side report. Each runs in a child of
// its own, so that the peak memory is its own.
#include "bench_measure.h"
#include "xtest_support.h"

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using vexa_bench::in_child;
using vexa_bench::Measure;

// A base text and contributors with changes, insertions and deletions
// spread over the whole file.
bool makeFiles(const std::string &dir, int lines)
{
    std::mt19937 rng(7);
    std::vector<std::string> base((size_t)lines);
    for (int i = 0; i < lines; ++i)
        base[(size_t)i] = "line " + std::to_string(i) + " of the text " + std::to_string(rng() % 100000) + "\n";
    std::vector<std::string> mine, theirs;
    mine.reserve(base.size() + base.size() / 100);
    theirs.reserve(base.size() + base.size() / 100);
    for (int i = 0; i < lines; ++i) {
        const std::string &l = base[(size_t)i];
        switch (i % 97) {
        case 10: mine.push_back("changed " + std::to_string(i) + "\n"); break;
        case 40: break; // deleted
        case 70:
            mine.push_back(l);
            mine.push_back("inserted " + std::to_string(i) + "\n");
            break;
        default: mine.push_back(l);
        }
        switch (i % 89) {
        case 20: theirs.push_back("other " + std::to_string(i) + "\n"); break;
        case 50:
            theirs.push_back("added " + std::to_string(i) + "\n");
            theirs.push_back(l);
            break;
        default: theirs.push_back(l);
        }
    }
    return vexa_bench::write_lines(dir + "/base", base) && vexa_bench::write_lines(dir + "/mine", mine) &&
        vexa_bench::write_lines(dir + "/theirs", theirs);
}

Measure runProgram(const std::string &program, const std::vector<std::string> &args, const std::string &dir, bool hook)
{
    return in_child([&] {
        if (!std::freopen("/dev/null", "w", stdout))
            return 126;
        if (hook) {
            std::string script = dir + "/quit.script";
            FILE *f = std::fopen(script.c_str(), "w");
            if (!f)
                return 126;
            std::fputs("quit\n", f);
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
    });
}

} // namespace

int main(int argc, char **argv)
{
    std::string dir = argc > 1 ? argv[1] : "/tmp/xkestrin_bench";
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    if (display.empty()) {
        std::fprintf(stderr, "no X server: %s\n", error.c_str());
        return 1;
    }
    setenv("DISPLAY", display.c_str(), 1);
    if (std::system(("mkdir -p '" + dir + "'").c_str()) != 0)
        return 1;
    int worst = 0;
    for (int lines : {100000, 1000000}) {
        Measure made = in_child([&] { return makeFiles(dir, lines) ? 0 : 1; });
        if (made.status != 0)
            return 1;
        for (int files : {2, 3}) {
            std::vector<std::string> paths = {dir + "/base", dir + "/mine"};
            if (files == 3)
                paths.push_back(dir + "/theirs");
            Measure cli = runProgram("vexa_kestrin", paths, dir, false);
            Measure gui = runProgram("vexa_xkestrin", paths, dir, true);
            // Both end with 1: the files differ.
            bool ok = cli.status == 1 && gui.status == 1;
            double t = gui.seconds / cli.seconds, m = (double)gui.peak_kb / (double)cli.peak_kb;
            std::printf("%7d lines, %d files: vexa_xkestrin %6.2f s %8ld KB | vexa_kestrin %6.2f s %8ld KB | "
                        "time x%.2f memory x%.2f%s\n",
                        lines, files, gui.seconds, gui.peak_kb, cli.seconds, cli.peak_kb, t, m,
                        ok ? "" : " (a run failed)");
            std::fflush(stdout);
            if (!ok)
                worst = 1;
        }
    }
    return worst;
}
