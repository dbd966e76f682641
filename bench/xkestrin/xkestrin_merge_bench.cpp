// The merge window against the command line's merge on the same files:
// vexa_xkestrin opens a three-way merge, merges what it can decide at
// start, resolves the one conflict for "mine" and saves; vexa_kestrin
// merges the same files, deciding alike and answering its questions about
// the conflict the same way. The two results must be equal.
#include "test_files.h"
#include "xkestrin_bench_run.h"

namespace {

using vexa_bench::in_child;
using vexa_bench::Measure;

// Changes of "mine" and "theirs" that never touch each other's lines,
// which a merge decides by itself, and one line both changed.
bool makeFiles(const std::string &dir, int lines)
{
    std::vector<std::string> base = xkbench::baseText(lines);
    const int conflict = lines / 2 + 30;
    // Every hundredth line from the sixtieth on both sides change alike.
    auto own = [conflict](const char *side) {
        return [conflict, side](int i) {
            if (i == conflict)
                return side + std::to_string(i) + "\n";
            return i % 100 == 60 ? "both " + std::to_string(i) + "\n" : std::string();
        };
    };
    std::vector<std::string> mine =
        xkbench::contributor(base, {1000, 110, 340, 570, true, "changed ", "inserted ", own("mine's ")});
    std::vector<std::string> theirs =
        xkbench::contributor(base, {1000, 220, 450, 780, false, "other ", "added ", own("theirs' ")});
    return vexa_bench::write_lines(dir + "/base", base) && vexa_bench::write_lines(dir + "/mine", mine) &&
        vexa_bench::write_lines(dir + "/theirs", theirs) &&
        // The command line asks about mine's change first, then theirs'.
        vexa_bench::write_lines(dir + "/answers", {"y\n", "n\n"});
}

} // namespace

int main(int argc, char **argv)
{
    std::string dir;
    int rounds = 1;
    if (!xkbench::setUp(argc, argv, "/tmp/xkestrin_merge_bench", &dir, &rounds))
        return 1;
    const int lines = 1000000;
    Measure made = in_child([&] { return makeFiles(dir, lines) ? 0 : 1; });
    if (made.status != 0)
        return 1;
    // Accept the start-up merge's summary, go to the open point, take
    // mine's lines, save and leave.
    const std::string script = "answer 1\n"
                               "activate navigate/next_unresolve\n"
                               "set Merge/contributor#2 1\n"
                               "activate save\n"
                               "activate exit\n";
    xkbench::Pairs pairs;
    bool equal = true;
    for (int round = 0; round < rounds; ++round) {
        std::remove((dir + "/cli_result").c_str());
        std::remove((dir + "/gui_result").c_str());
        Measure cli = xkbench::runProgram("vexa_kestrin", {"-out", "cli_result", "-base", "base", "mine", "theirs"},
                                          dir, "", dir + "/answers");
        Measure gui = xkbench::runProgram("vexa_xkestrin", {"-base", "base", "-out", "gui_result", "mine", "theirs"},
                                          dir, script);
        const std::string saved = vexa_test::read_file(dir + "/gui_result");
        const bool same = !saved.empty() && saved == vexa_test::read_file(dir + "/cli_result");
        if (!same)
            std::fprintf(stderr, "round %d: the saved result differs from the command line's\n", round + 1);
        equal = equal && same;
        // A completed, saved merge ends both with 0.
        pairs.add(gui, cli, cli.status == 0 && gui.status == 0 && same);
    }
    pairs.print("1000000 lines, three-way merge");
    return pairs.failed || !equal ? 1 : 0;
}
