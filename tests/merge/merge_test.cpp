// The text merge through vexa_kestrin -out on real files: automatic
// decisions, questions answered through a pipe and on a pseudo-terminal,
// aborts, and what is left on disk afterwards.
#include <gtest/gtest.h>

#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vexa_test;

namespace {

// Lines "b1" to "b9", with some replaced, removed or added.
std::string base_text() { return "b1\nb2\nb3\nb4\nb5\nb6\nb7\nb8\nb9\n"; }

// Swaps one base line and its line end for `with`, which must carry its own line ends. For
// example, ("b5", "C5\n") changes the line, ("b5", "") deletes it, and ("b5", "ins\nb5\n") inserts
// "ins" before it. `line` must be one of b1 to b9: otherwise find gives npos and
// std::string::replace throws std::out_of_range.
std::string replaced(const std::string &line, const std::string &with)
{
    std::string text = base_text();
    size_t at = text.find(line + "\n");
    return text.replace(at, line.size() + 1, with);
}

size_t count_of(const std::string &text, const std::string &what)
{
    size_t n = 0;
    // Each search restarts one character past the last match, so overlapping matches are counted
    // too: count_of("aaa", "aa") is 2.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        ++n;
    return n;
}

// Merges base, mine and theirs in `dir` into dir/result, in the diff format,
// with `answers` on standard input.
RunResult merge_three(const std::string &dir, const std::vector<std::string> &files, const std::string &answers)
{
    // files holds base, mine and theirs in that order and needs at least three entries. Since the
    // base is given with -base, it is file 1 in the program's messages, mine is file 2 and theirs
    // is file 3.
    write_file(dir + "/base", files[0]);
    write_file(dir + "/mine", files[1]);
    write_file(dir + "/theirs", files[2]);
    RunOptions options;
    // Each line of `answers` answers one question. Input that ends before a question counts as an
    // abort, as the table test below expects.
    options.input = answers;
    return run_program({program("vexa_kestrin"), "-diff_format", "-out", dir + "/result", "-base", dir + "/base",
                        dir + "/mine", dir + "/theirs"},
                       options);
}

struct Case {
    const char *name;
    std::vector<std::string> contributors; // after the base
    std::vector<std::string> options;      // merge options besides -out and -base
    std::string answers;                   // standard input
    // Expected exit status: 0 when the merge is written, 1 when it is aborted, whether by -abort,
    // by an "a" answer or by input ending.
    int status;
    std::string result;                // expected result file; "-" when none is left
    std::vector<std::string> said;     // texts that must appear in the output
    std::vector<std::string> not_said; // texts that must not appear
};

// Each row runs vexa_kestrin on the shared base b1 to b9 plus the row's contributors. It checks
// the exit status, the result file (or that none exists) and the phrases that must or must not be
// printed.
TEST(Merge, DecisionsByFilesChangesAndMode)
{
    const std::string b = base_text();
    const std::string c5 = replaced("b5", "C5\n");
    const std::string d5 = replaced("b5", "D5\n");
    const std::string del5 = replaced("b5", "");
    const std::string ins = replaced("b5", "ins\nb5\n");
    const std::string q_change3 = "Do you want the CHANGE made in file 3? ";
    const std::string q_change2 = "Do you want the CHANGE made in file 2? ";
    const std::string automatic3 = "*** Automatic: Applying CHANGE from file 3 [line 5]\n";

    // clang-format off
    const Case cases[] = {
        {"two files: every change is asked", {c5}, {}, "y\n", 0, c5,
         {q_change2, "Applying CHANGE from file 2 [line 5]"}, {"Automatic"}},
        {"two files: declined keeps the base", {c5}, {}, "n\n", 0, b,
         {"Keeping ORIGINAL text from file 1 (BASE) [line 5]"}, {"Applying"}},
        {"three files, only file 3 changed: automatic", {b, c5}, {}, "", 0, c5, {automatic3}, {"Do you want"}},
        {"three files, only file 3 changed: automatic with -q", {b, c5}, {"-q"}, "", 0, c5,
         {automatic3}, {"Do you want"}},
        {"three files, only file 3 changed: asked with -qall", {b, c5}, {"-qall"}, "y\n", 0, c5,
         {q_change3}, {"Automatic"}},
        {"three files, only file 3 changed: -abort still decides", {b, c5}, {"-abort"}, "", 0, c5, {automatic3}, {}},
        {"four files, only file 2 changed: automatic", {c5, b, b}, {}, "", 0, c5,
         {"*** Automatic: Applying CHANGE from file 2 [line 5]"}, {"Do you want"}},
        {"four files, only file 2 changed: asked with -q", {c5, b, b}, {"-q"}, "n\n", 0, b,
         {q_change2, "Keeping ORIGINAL text from file 1 (BASE) [line 5]"}, {"Automatic"}},
        {"same change twice: applied once, automatically", {c5, c5}, {}, "", 0, c5,
         {automatic3}, {"Do you want"}},
        {"different changes: asked, first accepted, second offered with no", {c5, d5}, {}, "y\n\n", 0, c5,
         {q_change2, q_change3, "Applying CHANGE from file 2 [line 5]"}, {"Automatic"}},
        {"different changes: second accepted", {c5, d5}, {}, "n\ny\n", 0, d5,
         {"Applying CHANGE from file 3 [line 5]"}, {"Keeping"}},
        {"different changes: all declined keeps the base", {c5, d5}, {}, "n\nn\n", 0, b,
         {"Keeping ORIGINAL text from file 1 (BASE) [line 5]"}, {"Applying"}},
        {"different changes with -abort", {c5, d5}, {"-abort"}, "", 1, "-",
         {"*** No Automatic Decision Possible\n"}, {"Do you want"}},
        {"user aborts", {c5, d5}, {}, "a\n", 1, "-", {q_change2}, {}},
        {"end of input at a question aborts", {c5, d5}, {}, "", 1, "-", {q_change2}, {}},
        {"change accepted, deletion of the same group not offered", {c5, del5}, {}, "y\n", 0, c5,
         {q_change2}, {"DELETION made in file 3"}},
        {"deletion by one contributor: automatic", {b, del5}, {}, "", 0, del5,
         {"*** Automatic: Applying DELETION from file 3 [deleting base line 5]"}, {}},
        {"insert directly before a changed line is asked", {ins, c5}, {}, "y\n", 0,
         replaced("b5", "ins\nC5\n"), {"Do you want the INSERTION made in file 2? ", automatic3}, {}},
        {"insert before a changed line declined", {ins, c5}, {}, "n\n", 0, c5,
         {"Do you want the INSERTION made in file 2? "}, {"Applying INSERT"}},
        {"inserts by one contributor: automatic", {b, ins}, {}, "", 0, ins,
         {"*** Automatic: Applying INSERT from file 3 [line 5]"}, {"Do you want"}},
        {"separate changes of both contributors", {replaced("b2", "X2\n"), replaced("b8", "Y8\n")}, {}, "", 0,
         "b1\nX2\nb3\nb4\nb5\nb6\nb7\nY8\nb9\n", {}, {"Do you want"}},
    };
    // clang-format on

    for (const auto &c : cases) {
        std::string dir = scratch_dir("merge-table");
        // The base always comes first as file 1. The contributors follow as c1, c2 and so on,
        // which the messages call file 2, file 3 and so on.
        std::vector<std::string> args = {program("vexa_kestrin"), "-diff_format", "-out",
                                         dir + "/result",         "-base",        dir + "/base"};
        write_file(dir + "/base", b);
        // With one contributor only two files are merged, and the rows expect every change to be
        // asked then. With two or three contributors, a change made by just one of them is decided
        // automatically.
        for (size_t i = 0; i < c.contributors.size(); ++i) {
            std::string path = dir + "/c" + std::to_string(i + 1);
            write_file(path, c.contributors[i]);
            args.push_back(path);
        }
        // Options go right after the program name. {"-abort"} therefore gives "vexa_kestrin -abort
        // -diff_format -out ...".
        args.insert(args.begin() + 1, c.options.begin(), c.options.end());
        RunOptions options;
        options.input = c.answers;
        RunResult r = run_program(args, options);
        // Both streams are searched together, because the abort texts go to standard error while
        // the records and questions go to standard output.
        const std::string said = r.out + r.err;
        EXPECT_EQ(r.status, c.status) << c.name << "\n" << said;
        // "-" stands for an aborted merge, which must leave no result file behind.
        if (c.result == "-")
            EXPECT_FALSE(exists(dir + "/result")) << c.name;
        else
            EXPECT_EQ(read_file(dir + "/result"), c.result) << c.name << "\n" << said;
        for (const auto &s : c.said)
            EXPECT_NE(said.find(s), std::string::npos) << c.name << ": missing \"" << s << "\"\n" << said;
        for (const auto &s : c.not_said)
            EXPECT_EQ(said.find(s), std::string::npos) << c.name << ": unexpected \"" << s << "\"\n" << said;
    }
}

// An edit of one contributor that the report shows in two records, split
// at the other contributor's boundary, is asked about whole: the side
// answered for keeps its own lines of the region, and nothing of it is
// applied without a question.
TEST(Merge, EditSplitByTheOtherSideIsAskedWhole)
{
    const std::vector<std::string> split = {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"};
    const std::vector<std::string> paired = {"l4\nl5\nl6\nl7\nl8\n", "l4\nM-l5\nl6\nM-l7\nl8\n", "l4\nl5\nT-l7\nl8\n"};
    struct {
        const char *name;
        const std::vector<std::string> &files; // base, mine, theirs
        std::string answers;
        std::string result;
        // The "Applying" line that must show the chosen side's edit over the whole joined region.
        std::string applied;
    } cases[] = {
        {"mine chosen", split, "y\nn\n", "a\nMINE-b\nc\nd\n", "Applying CHANGE from file 2 [lines 2-3]"},
        {"theirs chosen", split, "n\ny\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n", "Applying CHANGE from file 3 [lines 2-3]"},
        {"mine chosen where theirs paired its line with mine's kept one", paired, "y\nn\n", "l4\nM-l5\nl6\nM-l7\nl8\n",
         "Applying CHANGE from file 2 [lines 3-4]"},
    };
    for (const auto &c : cases) {
        std::string dir = scratch_dir("merge-split");
        RunResult r = merge_three(dir, c.files, c.answers);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.out << r.err;
        EXPECT_EQ(read_file(dir + "/result"), c.result) << c.name << "\n" << r.out;
        // Exactly two questions means one question per contributor for the whole region, not one
        // per split record. The check below shows that the split-off deletion of "c" is never
        // taken automatically.
        EXPECT_EQ(count_of(r.out, "Do you want the CHANGE made in file "), 2u) << c.name << "\n" << r.out;
        EXPECT_NE(r.out.find(c.applied), std::string::npos) << c.name << "\n" << r.out;
        EXPECT_EQ(r.out.find("Automatic: Applying DELETION"), std::string::npos) << c.name << "\n" << r.out;
    }
}

TEST(Merge, EachDecisionFollowsTheRecordsItDecides)
{
    // Mine deletes line 1 and theirs line 2: mine's deletion may still go
    // on when line 2's record comes, so its group is decided late. Its
    // decision must still come before line 2's record. A joined region
    // shows all its records before its questions.
    struct {
        // Every run must exit 0, because each case either decides automatically or is fully
        // answered.
        const char *name;
        std::vector<std::string> files; // base, mine, theirs
        std::string answers;
        // The whole standard output, byte for byte. Records, decisions and the "============"
        // separators must come in exactly this order.
        std::string out;
        // The "automatic" case deletes both base lines, so the expected result is empty.
        std::string result;
    } cases[] = {
        {"automatic",
         {"a\nb\n", "b\n", "a\n"},
         "",
         "1d0 file 2\n< a\n"
         "*** Automatic: Applying DELETION from file 2 [deleting base line 1]\n============\n============\n"
         "2d1 file 3\n< b\n"
         "*** Automatic: Applying DELETION from file 3 [deleting base line 2]\n============\n============\n",
         ""},
        {"joined",
         {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"},
         "y\nn\n",
         "2c2 file 2\n< b\n---\n> MINE-b\n2c2,3 file 3\n< b\n---\n> THEIRS-b\n> THEIRS-c\n3d3 file 3\n< c\n"
         "Do you want the CHANGE made in file 2? Applying CHANGE from file 2 [lines 2-3]\n"
         "Do you want the CHANGE made in file 3? ============\n============\n",
         "a\nMINE-b\nc\nd\n"},
        // Mine deletes both lines, theirs the first: the same deletion of
        // the first line does not make the edits agree.
        {"one deletion inside another",
         {"a\nb\n", "", "b\n"},
         "n\ny\n",
         "1d0 file 2\n< a\n1d0 file 3\n< a\n2d0 file 2\n< b\n"
         "Do you want the DELETION made in file 2? Do you want the CHANGE made in file 3? "
         "Applying CHANGE from file 3 [line 1]\n============\n============\n",
         "b\n"},
    };
    for (const auto &c : cases) {
        std::string dir = scratch_dir("merge-order");
        RunResult r = merge_three(dir, c.files, c.answers);
        EXPECT_EQ(r.status, 0) << c.name << "\n" << r.err;
        // Comparing all of stdout fixes the order. Each decision must follow the records it
        // decides and come before the next group's records.
        EXPECT_EQ(r.out, c.out) << c.name;
        EXPECT_EQ(read_file(dir + "/result"), c.result) << c.name;
    }
}

// The shapes of overlapping edits that a merge used to settle without a
// question, and a last line without its line end, through the program
// with every pattern of answers: each gives the side answered for (both
// sides, one after the other, for two yeses), and -abort gives up.
TEST(Merge, OverlappingEditsEveryAnswer)
{
    // Ten base lines, b0 to b9. The shapes below edit overlapping parts of them.
    const std::string base = "b0\nb1\nb2\nb3\nb4\nb5\nb6\nb7\nb8\nb9\n";
    // Turns every LF into CR LF, so each line of the file differs from the base only in its line
    // end.
    auto crlf = [](const std::string &t) {
        std::string r;
        for (char ch : t)
            r += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
        return r;
    };
    std::string changed = base, deleted = base, cut = base;
    // Mine rewrites b3 and b4, and theirs deletes b4 alone. The edits overlap on b4 but differ in
    // their extent.
    changed.replace(changed.find("b3\nb4\n"), 6, "A-b3\nA-b4\n");
    deleted.replace(deleted.find("b4\n"), 3, "");
    // cut drops b4 and b5. Against crlf(base), which changes every line, the whole file becomes
    // one conflict region.
    cut.replace(cut.find("b4\nb5\n"), 6, "");
    // In the move case, mine moves the 20-line block m1-m20 from after k1-k25 to before it. Theirs
    // leaves the block in place but changes m1.
    std::string moved = "head\n", block, kept;
    for (int i = 1; i <= 20; ++i)
        block += "m" + std::to_string(i) + "\n";
    for (int i = 1; i <= 25; ++i)
        kept += "k" + std::to_string(i) + "\n";
    const std::string move_base = "head\n" + kept + block + "tail\n";
    const std::string move_mine = "head\n" + block + kept + "tail\n";
    std::string move_theirs = move_base;
    move_theirs.replace(move_theirs.find("m1\n"), 3, "M1-theirs\n");
    struct Case {
        const char *name;
        std::vector<std::string> files; // base, mine, theirs
        // With two yeses, mine's region text comes first and theirs' follows. For the first case
        // that gives A-b3, A-b4, then theirs' b3 with b4 gone.
        std::string both;               // the result of two yeses
        // Set only for the move, where accepting mine's move answers the whole region, so no
        // second question is asked.
        bool one_taken = false;         // a yes ends the questions
    } cases[] = {
        {"two lines changed, the second deleted",
         {base, changed, deleted},
         "b0\nb1\nb2\nA-b3\nA-b4\nb3\nb5\nb6\nb7\nb8\nb9\n"},
        {"every line end rewritten, two lines deleted",
         {base, crlf(base), cut},
         crlf(base) + "b0\nb1\nb2\nb3\nb6\nb7\nb8\nb9\n"},
        {"last lines without line ends", {"a\nb\n", "a\nb\nmine", "a\nb\ntheirs"}, "a\nb\nmine\ntheirs"},
        // A move is one decision, taken or not, and one side is taken:
        // the block never stands twice.
        {"a moved block changed by the other", {move_base, move_mine, move_theirs}, move_mine, true},
    };
    // The four answer pairs cover every pattern. A yes to file 2 alone gives mine, a yes to file 3
    // alone gives theirs, two noes keep the base and two yeses give `both`.
    for (const Case &c : cases) {
        const struct {
            const char *answers;
            std::string result;
        } patterns[] = {
            {"y\nn\n", c.files[1]},
            {"n\ny\n", c.files[2]},
            {"n\nn\n", c.files[0]},
            {"y\ny\n", c.both},
        };
        for (const auto &p : patterns) {
            SCOPED_TRACE(std::string(c.name) + ", answers " + p.answers);
            std::string dir = scratch_dir("merge-overlap");
            RunResult r = merge_three(dir, c.files, p.answers);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(read_file(dir + "/result"), p.result) << r.out;
            // A yes to the move ends the questions, giving one question. Every other case and
            // answer sees one question per side, two in all.
            EXPECT_EQ(count_of(r.out, "Do you want"), c.one_taken && p.answers[0] == 'y' ? 1u : 2u) << r.out;
            // None of these shapes may be settled without a question.
            EXPECT_EQ(r.out.find("*** Automatic"), std::string::npos) << r.out;
        }
        std::string dir = scratch_dir("merge-overlap");
        write_file(dir + "/base", c.files[0]);
        write_file(dir + "/mine", c.files[1]);
        write_file(dir + "/theirs", c.files[2]);
        // The same inputs with -abort and no answers. Every shape needs a question, so the run
        // must give up with status 1 and leave no result file.
        RunResult r = run_program({program("vexa_kestrin"), "-abort", "-out", dir + "/result", "-base", dir + "/base",
                                   dir + "/mine", dir + "/theirs"});
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_NE(r.out.find("*** No Automatic Decision Possible\n"), std::string::npos) << c.name << r.out;
        EXPECT_FALSE(exists(dir + "/result")) << c.name;
    }
}

TEST(Merge, AbortMessagesGoToStandardError)
{
    std::string dir = scratch_dir("merge-abort");
    write_file(dir + "/base", base_text());
    write_file(dir + "/a", replaced("b5", "C5\n"));
    write_file(dir + "/b", replaced("b5", "D5\n"));
    RunResult r = run_program({program("vexa_kestrin"), "-abort", "-diff_format", "-out", dir + "/result", "-base",
                               dir + "/base", dir + "/a", dir + "/b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(count_of(r.err, "*** Aborting...\n"), 1u) << r.err;
    EXPECT_FALSE(exists(dir + "/result"));
}

// Without -base, a and b count as contributors alongside c. Even though only c differs, its change
// is asked about, and the notice about the missing base goes to standard error.
TEST(Merge, WithoutBaseEveryChangeIsAsked)
{
    std::string dir = scratch_dir("merge-nobase");
    write_file(dir + "/a", base_text());
    write_file(dir + "/b", base_text());
    write_file(dir + "/c", replaced("b5", "C5\n"));
    RunResult r = run_program(
        {program("vexa_kestrin"), "-diff_format", "-out", dir + "/result", dir + "/a", dir + "/b", dir + "/c"},
        RunOptions{.input = "y\n"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("No base file specified: no automatic decisions will be made.\n"), std::string::npos);
    EXPECT_NE(r.out.find("Do you want the CHANGE made in file 3? "), std::string::npos);
    EXPECT_EQ(read_file(dir + "/result"), replaced("b5", "C5\n"));
}

// Both the base and a are empty, and b adds two lines. The merge must exit 0 with nothing on
// standard error and take b's lines.
TEST(Merge, EmptyBaseMergesWithoutEndOfFileError)
{
    std::string dir = scratch_dir("merge-empty");
    write_file(dir + "/base", "");
    write_file(dir + "/a", "");
    write_file(dir + "/b", "new 1\nnew 2\n");
    RunResult r = run_program({program("vexa_kestrin"), "-diff_format", "-out", dir + "/result", "-base", dir + "/base",
                               dir + "/a", dir + "/b"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir + "/result"), "new 1\nnew 2\n");
}

TEST(Merge, CommonSuffixAndPrefixAreCopied)
{
    // Files long enough for a common suffix: the merge copies both ends from
    // the base file around the decided middle; lines longer than any read
    // buffer come out whole, in LF and in CR LF.
    std::string head, tail;
    // 100 distinct head lines and 100 distinct tail lines make a long common prefix and suffix
    // around the single changed middle line.
    for (int i = 0; i < 100; ++i) {
        head += "head line " + std::to_string(i) + "\n";
        tail += "tail line " + std::to_string(i) + "\n";
    }
    // The second pair mixes LF and CR LF ends within one file. Its long lines are 1023 to 3000
    // characters.
    const std::pair<std::string, std::string> ends[] = {
        {head, tail},
        {"h1\n" + std::string(3000, 'h') + "\n" + std::string(2047, 'H') + "\r\nh4\n",
         "t1\n" + std::string(1023, 't') + "\r\n" + std::string(3000, 'T') + "\n"},
    };
    for (const auto &[first, last] : ends) {
        std::string dir = scratch_dir("merge-ends");
        write_file(dir + "/base", first + "middle\n" + last);
        write_file(dir + "/a", first + "middle\n" + last);
        write_file(dir + "/b", first + "MIDDLE\n" + last);
        RunResult r = run_program({program("vexa_kestrin"), "-diff_format", "-out", dir + "/result", "-base",
                                   dir + "/base", dir + "/a", dir + "/b"});
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        // Only b changed the middle, so the result is the base's ends with b's "MIDDLE".
        EXPECT_EQ(read_file(dir + "/result"), first + "MIDDLE\n" + last);
    }
}

TEST(Merge, FavouredContributorGivesTheUnchangedWording)
{
    std::string dir = scratch_dir("merge-favour");
    // With -blank_ignore, the first line's variants ("one  two", "one two", "one    two") differ
    // only in blanks. Only "last" to "LAST" in b counts as a change.
    write_file(dir + "/base", "one  two\nkeep\nlast\n");
    write_file(dir + "/a", "one two\nkeep\nlast\n");
    write_file(dir + "/b", "one    two\nkeep\nLAST\n");
    // -favor_contrib 2 names a, which is file 2 after the base. Its spacing "one two" is written
    // for the line that compares equal, while b's LAST is applied.
    RunResult r = run_program({program("vexa_kestrin"), "-diff_format", "-blank_ignore", "-favor_contrib", "2", "-out",
                               dir + "/result", "-base", dir + "/base", dir + "/a", dir + "/b"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir + "/result"), "one two\nkeep\nLAST\n");
}

TEST(Merge, FavouredContributorsDeclinedChangeIsNotWritten)
{
    // File 2 is favoured and its change is declined: the base's own line is
    // written, not the declined change.
    std::string dir = scratch_dir("merge-favour-declined");
    write_file(dir + "/base", base_text());
    write_file(dir + "/a", replaced("b5", "C5\n"));
    write_file(dir + "/b", replaced("b5", "D5\n"));
    RunResult r = run_program({program("vexa_kestrin"), "-diff_format", "-blank_ignore", "-favor_contrib", "2", "-out",
                               dir + "/result", "-base", dir + "/base", dir + "/a", dir + "/b"},
                              RunOptions{.input = "n\nn\n"});
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_EQ(read_file(dir + "/result"), base_text());
}

TEST(Merge, ExistingOutputIsNeverTouched)
{
    std::string dir = scratch_dir("merge-existing");
    write_file(dir + "/base", base_text());
    write_file(dir + "/a", base_text());
    write_file(dir + "/b", replaced("b5", "C5\n"));
    write_file(dir + "/result", "precious\n");
    // The first run has different inputs, so it takes the merge path. The second run has identical
    // inputs, so it takes the copy path. Each must exit 1, report the existing file and leave
    // "precious" unchanged.
    for (bool different : {true, false}) {
        // Once with different files (the merge path), once identical (the copy path).
        std::string other = different ? dir + "/b" : dir + "/a";
        RunResult r =
            run_program({program("vexa_kestrin"), "-out", dir + "/result", "-base", dir + "/base", dir + "/a", other});
        EXPECT_EQ(r.status, 1);
        EXPECT_NE(r.err.find("Output file already exists \"" + dir + "/result\".\n"), std::string::npos) << r.err;
        EXPECT_EQ(read_file(dir + "/result"), "precious\n");
    }
}

TEST(Merge, IdenticalInputsCopyTheFirstFile)
{
    std::string dir = scratch_dir("merge-identical");
    write_file(dir + "/a", base_text());
    write_file(dir + "/b", base_text());
    // There is no base and nothing differs, so no question is asked and the result is a's text.
    RunResult r = run_program({program("vexa_kestrin"), "-out", dir + "/result", dir + "/a", dir + "/b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(read_file(dir + "/result"), base_text());
}

std::string big_merge_inputs(const std::string &dir)
{
    std::string base, changed;
    for (int i = 0; i < 20000; ++i) {
        base += "line " + std::to_string(i) + "\n";
        changed += (i == 10000 ? "CHANGED " : "line ") + std::to_string(i) + "\n";
    }
    write_file(dir + "/base", base);
    write_file(dir + "/a", base);
    // a equals the base, so the single change in b is applied automatically.
    write_file(dir + "/b", changed);
    return changed;
}

TEST(Merge, FileSizeLimitFailsAndLeavesNoFile)
{
    // A large result fails while the common prefix is copied; a small one
    // only when the result is flushed at the end.
    std::string dir = scratch_dir("merge-fsize");
    big_merge_inputs(dir);
    write_file(dir + "/small-base", base_text());
    write_file(dir + "/small-b", replaced("b5", "C5\n"));
    struct {
        std::vector<std::string> inputs;
        long limit;
    } cases[] = {{{"base", "a", "b"}, 4096}, {{"small-base", "small-base", "small-b"}, 10}};
    for (const auto &c : cases) {
        RunOptions options;
        options.file_size_limit = c.limit;
        RunResult r = run_program({program("vexa_kestrin"), "-diff_format", "-out", dir + "/result", "-base",
                                   dir + "/" + c.inputs[0], dir + "/" + c.inputs[1], dir + "/" + c.inputs[2]},
                                  options);
        EXPECT_EQ(r.status, 1) << c.limit << "\n" << r.out << r.err;
        // The error must name the output file with the system's "File too large" text.
        EXPECT_NE(r.err.find("\"" + dir + "/result\": File too large"), std::string::npos) << r.err;
        EXPECT_FALSE(exists(dir + "/result")) << c.limit;
    }
}

TEST(Merge, ClosedOutputPipeDoesNotStopTheMerge)
{
    std::string dir = scratch_dir("merge-pipe");
    std::string base, expected;
    for (int i = 0; i < 20000; ++i) {
        base += "line " + std::to_string(i) + "\n";
        // Every tenth line (5, 15, 25 and so on) changes, giving 2000 automatic decisions, each
        // printed with its record.
        expected += (i % 10 == 5 ? "CHANGED " : "line ") + std::to_string(i) + "\n";
    }
    write_file(dir + "/base", base);
    write_file(dir + "/a", base);
    write_file(dir + "/b", expected);
    // Thousands of decisions and records are printed, far more than a pipe
    // holds; the reader goes away at once.
    std::string cmd = "'" + program("vexa_kestrin") + "' -serial_format -out '" + dir + "/result' -base '" + dir +
        "/base' '" + dir + "/a' '" + dir + "/b' 2>/dev/null | head -c 1 >/dev/null; echo ${PIPESTATUS[0]}";
    // bash is needed for PIPESTATUS. Its first entry is the merge's exit status after head has
    // read one byte and closed the pipe. The merge must still exit 0 and write the whole result.
    RunResult r = run_program({"/bin/bash", "-c", cmd});
    EXPECT_EQ(r.out, "0\n");
    EXPECT_TRUE(read_file(dir + "/result") == expected) << "the result is not the whole merge";
}

TEST(Merge, FullDiskFailsAndLeavesNoFile)
{
    std::string dir = scratch_dir("merge-full");
    big_merge_inputs(dir);
    std::string full = dir + "/full";
    // unshare -m gives the script its own mount namespace for a 16k tmpfs. Exit code 77 marks a
    // failed mount, and the 208,890-byte result cannot fit in it.
    std::string script = "mkdir -p '" + full + "' && mount -t tmpfs -o size=16k tmpfs '" + full + "' || exit 77; '" +
        program("vexa_kestrin") + "' -diff_format -out '" + full + "/result' -base '" + dir + "/base' '" + dir +
        "/a' '" + dir + "/b' >/dev/null; rc=$?; echo \"status $rc\"; ls -A '" + full + "'";
    RunResult r = run_program({"/usr/bin/unshare", "-m", "/bin/sh", "-c", script});
    // Status 1 with no output means unshare itself could not run the script. Both cases skip
    // rather than fail.
    if (r.status == 77 || (r.status == 1 && r.out.empty()))
        GTEST_SKIP() << "cannot mount a small file system here: " << r.err;
    // Output of exactly "status 1\n" also shows that ls -A listed nothing, so no partial result
    // was left in the full file system.
    EXPECT_EQ(r.out, "status 1\n") << r.err;
    EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
}

// Two variants of one base whose edits lie on distinct lines, well apart:
// the automatic merge must equal GNU diff3 -m byte for byte.
TEST(Merge, SeparatedEditsEqualGnuDiff3)
{
    std::string dir = scratch_dir("merge-diff3");
    for (unsigned seed = 1; seed <= 12; ++seed) {
        std::mt19937 rng(seed);
        // Each seed makes a base of 200 to 599 numbered lines.
        const int n = 200 + (int)(rng() % 400);
        std::vector<std::string> base;
        for (int i = 0; i < n; ++i)
            base.push_back("base line " + std::to_string(i) + "\n");
        std::string a, b, o;
        for (const auto &l : base)
            o += l;
        // Edits every 8 to 20 lines, alternating between the variants.
        std::vector<std::string> va, vb;
        int who = 0, edit = 0;
        for (int i = 0; i < n;) {
            // 8 to 20 unchanged lines go to both variants before each edit, so any two edits are
            // at least 8 base lines apart.
            int gap = 8 + (int)(rng() % 13);
            for (int k = 0; k < gap && i < n; ++k, ++i) {
                va.push_back(base[(size_t)i]);
                vb.push_back(base[(size_t)i]);
            }
            // The loop stops unless at least two base lines remain, so a one- or two-line change
            // or deletion never reads past the base.
            if (i >= n - 2)
                break;
            // `mine` is the variant making this edit and `other` keeps the base there. who flips
            // after each edit, so a and b take turns.
            auto &mine = who ? vb : va;
            auto &other = who ? va : vb;
            std::string tag = std::string(who ? "B" : "A") + std::to_string(edit++);
            switch (rng() % 3) {
            case 0: // change one or two lines
                for (int k = 0, len = 1 + (int)(rng() % 2); k < len; ++k, ++i) {
                    mine.push_back(tag + " changed " + std::to_string(k) + "\n");
                    other.push_back(base[(size_t)i]);
                }
                break;
            case 1: // delete one or two lines
                // A deletion copies the base lines into the other variant only, and advances i
                // past them.
                for (int k = 0, len = 1 + (int)(rng() % 2); k < len; ++k, ++i)
                    other.push_back(base[(size_t)i]);
                break;
            default: // insert up to three lines
                // An insertion adds new lines to one variant without consuming base lines, so i
                // stays put.
                for (int k = 0, len = 1 + (int)(rng() % 3); k < len; ++k)
                    mine.push_back(tag + " inserted " + std::to_string(k) + "\n");
            }
            who ^= 1;
        }
        for (const auto &l : va)
            a += l;
        for (const auto &l : vb)
            b += l;
        write_file(dir + "/base", o);
        write_file(dir + "/a", a);
        write_file(dir + "/b", b);
        // All seeds share one directory, and vexa_kestrin refuses an existing output file, so the
        // previous seed's result must go first.
        std::remove((dir + "/result").c_str());
        RunResult merged = run_program({program("vexa_kestrin"), "-diff_format", "-out", dir + "/result", "-base",
                                        dir + "/base", dir + "/a", dir + "/b"});
        ASSERT_EQ(merged.status, 0) << "seed " << seed << "\n" << merged.out << merged.err;
        EXPECT_EQ(merged.out.find("Do you want"), std::string::npos) << "seed " << seed;
        // diff3 -m takes mine, older, yours. Status 0 means it found no conflicts, so both tools
        // merged the same edits automatically.
        RunResult reference = run_program({"/usr/bin/diff3", "-m", dir + "/a", dir + "/base", dir + "/b"});
        ASSERT_EQ(reference.status, 0) << "seed " << seed << ": the variants conflict for diff3";
        EXPECT_EQ(read_file(dir + "/result"), reference.out) << "seed " << seed;
    }
}

// Reads the pseudo-terminal until `what` shows up or the child closes it.
bool read_until(int master, std::string &seen, const std::string &what)
{
    // Output is gathered into `seen` across calls, and the whole buffer is searched each time. The
    // 30-second deadline stops a hung child from stalling the test.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen.find(what) == std::string::npos) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        struct pollfd p = {master, POLLIN, 0};
        // A poll timeout or error just retries until the deadline.
        if (poll(&p, 1, 1000) <= 0)
            continue;
        char buffer[4096];
        ssize_t n = read(master, buffer, sizeof buffer);
        // A read of 0 or less means the child's side of the terminal is gone or the read failed.
        // In that case `what` can no longer arrive.
        if (n <= 0)
            return false;
        seen.append(buffer, (size_t)n);
    }
    return true;
}

TEST(Merge, QuestionAnsweredOnATerminal)
{
    std::string dir = scratch_dir("merge-pty");
    write_file(dir + "/base", base_text());
    write_file(dir + "/a", replaced("b5", "C5\n"));
    write_file(dir + "/b", replaced("b5", "D5\n"));
    std::string prog = program("vexa_kestrin");
    std::string out = dir + "/result", base = dir + "/base", a = dir + "/a", b = dir + "/b";
    int master = -1;
    // forkpty runs the child with the pseudo-terminal as its standard input, output and error, so
    // the program sees a terminal rather than a pipe.
    pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        execl(prog.c_str(), prog.c_str(), "-diff_format", "-out", out.c_str(), "-base", base.c_str(), a.c_str(),
              b.c_str(), (char *)nullptr);
        // _exit is used if exec fails, so the forked copy of the test process neither runs its
        // exit handlers nor flushes duplicated stdio buffers.
        _exit(127);
    }
    std::string seen;
    // On a terminal the bold markup turns into terminal bold; the question
    // itself carries none.
    ASSERT_TRUE(read_until(master, seen, "Do you want the CHANGE made in file 2? ")) << seen;
    // Declines file 2's C5. The later yes to file 3 makes D5 the result.
    ASSERT_EQ(write(master, "n\n", 2), 2);
    ASSERT_TRUE(read_until(master, seen, "Do you want the CHANGE made in file 3? ")) << seen;
    ASSERT_EQ(write(master, "y\n", 2), 2);
    // The marker never appears, so reading goes on until the child closes the terminal or the
    // deadline passes. This drains all remaining output before waiting.
    read_until(master, seen, "\x04never"); // to the end of output
    int status = 0;
    waitpid(pid, &status, 0);
    close(master);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << seen;
    // The "Applying" line shows CHANGE in terminal bold, ESC [1m, ended by ESC [0m.
    EXPECT_NE(seen.find("\033[1mCHANGE\033[0m from file 3"), std::string::npos) << seen;
    EXPECT_EQ(read_file(out), replaced("b5", "D5\n"));
}

} // namespace
