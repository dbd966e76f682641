// The graphical program's start-up against the command-line program on the
// same files: vexa_xkestrin from its start until the compare window is
// shown and idle (its test hook quits it at the first idle moment), and
// vexa_kestrin printing its side-by-side report.
#include "xkestrin_bench_run.h"

namespace {

using vexa_bench::in_child;
using vexa_bench::Measure;

// A base text and contributors with changes, insertions and deletions
// spread over the whole file.
bool makeFiles(const std::string &dir, int lines)
{
    std::vector<std::string> base = xkbench::baseText(lines);
    std::vector<std::string> mine = xkbench::contributor(base, {97, 10, 40, 70, true, "changed ", "inserted ", {}});
    std::vector<std::string> theirs = xkbench::contributor(base, {89, 20, -1, 50, false, "other ", "added ", {}});
    return vexa_bench::write_lines(dir + "/base", base) && vexa_bench::write_lines(dir + "/mine", mine) &&
        vexa_bench::write_lines(dir + "/theirs", theirs);
}

} // namespace

int main(int argc, char **argv)
{
    std::string dir;
    int rounds = 1;
    if (!xkbench::setUp(argc, argv, "/tmp/xkestrin_bench", &dir, &rounds))
        return 1;
    int worst = 0;
    for (int lines : {100000, 1000000}) {
        Measure made = in_child([&] { return makeFiles(dir, lines) ? 0 : 1; });
        if (made.status != 0)
            return 1;
        for (int files : {2, 3}) {
            std::vector<std::string> paths = {"base", "mine"};
            if (files == 3)
                paths.push_back("theirs");
            xkbench::Pairs pairs;
            for (int round = 0; round < rounds; ++round) {
                Measure cli = xkbench::runProgram("vexa_kestrin", paths, dir, "");
                Measure gui = xkbench::runProgram("vexa_xkestrin", paths, dir, "quit\n");
                // Both end with 1: the files differ.
                pairs.add(gui, cli, cli.status == 1 && gui.status == 1);
            }
            char what[64];
            std::snprintf(what, sizeof what, "%7d lines, %d files", lines, files);
            pairs.print(what);
            if (pairs.failed)
                worst = 1;
        }
    }
    return worst;
}
