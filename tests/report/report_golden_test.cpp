// vexa_kestrin's three report formats on real files, against outputs
// written by hand from the formatter's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using namespace vexa_test;

namespace {

// Cases run with this as the working directory, so the bare fixture names in their arguments
// resolve here and appear bare in the printed file list.
const std::string kFixtures = std::string(VEXA_SOURCE_DIR) + "/tests/fixtures/report";

std::string dashes(int n) { return std::string((size_t)n, '-'); }
std::string blanks(int n) { return std::string((size_t)n, ' '); }

// A parallel header at half width 38 for labels of the given widths.
std::string p_header(const std::string &left, const std::string &right, int half = 38)
{
    // Centres a label in dashes, with the smaller half of the padding in front: "[changed 3-5]" is
    // 13 wide, so pad = 38 - 13 = 25, giving 12 dashes, the label, then 13 dashes. A label wider
    // than the half gets pad 0 and is cut to the half by substr.
    auto half_of = [half](const std::string &label) {
        int pad = half - (int)label.size();
        if (pad < 0)
            pad = 0;
        return (dashes(pad / 2) + label + dashes(pad - pad / 2)).substr(0, (size_t)half);
    };
    // The two halves are joined by "-|-", so a header line is 2 * half + 3 columns wide before its
    // newline.
    return half_of(left) + "-|-" + half_of(right) + "\n";
}

std::string file_list(const std::vector<std::string> &names)
{
    // File 1 is marked "<<<" and every later file ">>>", numbered from 2. The list must not be
    // empty, because names[0] is read unchecked.
    std::string s = "********************************\n<<< file 1: " + names[0] + "\n";
    for (size_t i = 1; i < names.size(); ++i)
        s += ">>> file " + std::to_string(i + 1) + ": " + names[i] + "\n";
    return s + "********************************\n";
}

// One golden case: the name printed on failure, the command-line arguments without the program
// path, and the exact standard output expected.
struct Case {
    const char *name;
    std::vector<std::string> args; // options and files, relative to the fixtures
    std::string expected;
};

TEST(ReportGolden, FormatsMatchHandWrittenOutput)
{
    const std::vector<std::string> change = {"change_old.txt", "change_new.txt"};
    const std::vector<std::string> moved = {"moved_old.txt", "moved_new.txt"};
    const std::vector<std::string> three = {"three_base.txt", "three_same.txt", "three_insert.txt"};
    const std::vector<std::string> crlf = {"crlf_old.txt", "crlf_new.txt"};

    // The diff format writes ranges as "3,5" and the serial format as "3-5". In parallel rows each
    // left cell is padded to 38 columns ("l3" + 36 blanks), followed by " |" and then " " plus the
    // right text. Once the left side runs out, its cell is 38 blanks and the separator becomes
    // "-|". A last row ending in "|-" marks the end of the right side.
    const Case cases[] = {
        {"two files, diff format, change 3-5 into 3-6",
         {"-diff_format", "change_old.txt", "change_new.txt"},
         "3,5c3,6\n< l3\n< l4\n< l5\n---\n> n3\n> n4\n> n5\n> n6\n"},
        {"two files, serial format",
         {"-serial_format", "change_old.txt", "change_new.txt"},
         file_list(change) + "-----[3-5 changed to 3-6]-----\n< l3\n< l4\n< l5\n---\n> n3\n> n4\n> n5\n> n6\n"},
        {"two files, parallel format: 3 base rows against 4",
         {"change_old.txt", "change_new.txt"},
         file_list(change) + p_header("[changed 3-5]", "[changed to 3-6]") + "l3" + blanks(36) + " |" + " n3\n" + "l4" +
             blanks(36) + " |" + " n4\n" + "l5" + blanks(36) + " |" + " n5\n" + blanks(38) + "-|" + " n6\n" +
             blanks(38) + " |" + "-\n"},
        {"headers only",
         {"-serial_format", "-headers_only", "change_old.txt", "change_new.txt"},
         file_list(change) + "-----[3-5 changed to 3-6]-----\n"},
        {"quiet leaves out the file list only",
         {"-serial_format", "-quiet", "change_old.txt", "change_new.txt"},
         "-----[3-5 changed to 3-6]-----\n< l3\n< l4\n< l5\n---\n> n3\n> n4\n> n5\n> n6\n"},
        {"three files, serial: insert after 7 at 8 of file 3",
         {"-serial_format", "three_base.txt", "three_same.txt", "three_insert.txt"},
         file_list(three) + "-----[after 7 file 1 inserted 8 file 3]-----\n> new\n"},
        {"three files, diff format carries annotations",
         {"-diff_format", "three_base.txt", "three_same.txt", "three_insert.txt"},
         "7a8 file 3\n> new\n"},
        {"three files, parallel",
         {"three_base.txt", "three_same.txt", "three_insert.txt"},
         file_list(three) + p_header("[after 7 file 1]", "[inserted 8 file 3]") + blanks(38) + "-|" + " new\n" +
             blanks(38) + " |" + "-\n"},
        {"moved line, diff format", {"-diff_format", "moved_old.txt", "moved_new.txt"}, "2d1\n< X\n4a4\n> X\n"},
        {"moved line, serial format",
         {"-serial_format", "moved_old.txt", "moved_new.txt"},
         file_list(moved) + "-----[deleted/moved 2 after 1 (now at 4)]-----\n< X\n" +
             "-----[after 4 inserted/moved 4 (was at 2)]-----\n> X\n"},
        {"moved line, parallel format",
         {"moved_old.txt", "moved_new.txt"},
         file_list(moved) + p_header("[deleted/moved 2]", "[after 1 now 4]") + "X" + blanks(37) + " |" + "-\n" +
             blanks(38) + "-|" + " \n" + p_header("[after 4 was 2]", "[inserted/moved 4]") + blanks(38) + "-|" +
             " X\n" + blanks(38) + " |" + "-\n"},
        {"carriage returns, tabs and a last line without end, diff format",
         {"-diff_format", "crlf_old.txt", "crlf_new.txt"},
         "2,3c2,3\n< k2\r\n< k3\tend\n---\n> K2\r\n> k3\tEND\n4a5\n> last without end"},
        {"carriage returns, tabs and a last line without end, parallel",
         {"crlf_old.txt", "crlf_new.txt"},
         file_list(crlf) + p_header("[changed 2-3]", "[changed to 2-3]") + "k2" + blanks(36) + " |" + " K2\n" +
             "k3      end" + blanks(27) + " |" + " k3      END\n" + blanks(38) + "-|" + "-\n" +
             p_header("[after 4]", "[inserted 5]") + blanks(38) + "-|" + " last without end\n" + blanks(38) + " |" +
             "-\n"},
        {"half width above 110 pads the left column to its full width",
         {"-columns", "250", "three_base.txt", "three_insert.txt"},
         file_list({"three_base.txt", "three_insert.txt"}) + p_header("[after 7]", "[inserted 8]", 122) + blanks(122) +
             "-|" + " new\n" + blanks(122) + " |" + "-\n"},
    };
    // The program path goes in front of each case's arguments. Every case here reports
    // differences, so each must exit with status 1 and write nothing to standard error.
    for (const auto &c : cases) {
        std::vector<std::string> args = {program("vexa_kestrin")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        RunOptions options;
        options.cwd = kFixtures;
        RunResult r = run_program(args, options);
        // Standard error is streamed with the case name so a failing status shows the program's
        // own message.
        EXPECT_EQ(r.status, 1) << c.name << "\n" << r.err;
        EXPECT_EQ(r.out, c.expected) << c.name;
        EXPECT_EQ(r.err, "") << c.name;
    }
}

TEST(ReportGolden, IdenticalFilesAndStatusOnly)
{
    RunOptions options;
    options.cwd = kFixtures;
    // The same two files give "Files are identical" and status 0 in the default format, while
    // -diff_format prints nothing for them.
    RunResult same = run_program({program("vexa_kestrin"), "three_base.txt", "three_same.txt"}, options);
    EXPECT_EQ(same.status, 0);
    EXPECT_EQ(same.out, "Files are identical\n");
    RunResult quiet =
        run_program({program("vexa_kestrin"), "-diff_format", "three_base.txt", "three_same.txt"}, options);
    EXPECT_EQ(quiet.status, 0);
    EXPECT_EQ(quiet.out, "");
    // -status_only still reports the difference through exit status 1 but prints no report.
    RunResult status =
        run_program({program("vexa_kestrin"), "-status_only", "change_old.txt", "change_new.txt"}, options);
    EXPECT_EQ(status.status, 1);
    EXPECT_EQ(status.out, "");
    // Three files through the engine: no report, no merge (an existing
    // output is then no error and stays as it was).
    RunResult three_status = run_program(
        {program("vexa_kestrin"), "-status_only", "three_base.txt", "three_same.txt", "three_insert.txt"}, options);
    EXPECT_EQ(three_status.status, 1);
    EXPECT_EQ(three_status.out + three_status.err, "");
    // An output file that already exists before the -status_only merge run must keep its content
    // "kept\n" after the run.
    std::string dir = scratch_dir("report-status-merge");
    write_file(dir + "/out", "kept\n");
    RunResult merge_status = run_program({program("vexa_kestrin"), "-status_only", "-out", dir + "/out", "-base",
                                          "three_base.txt", "three_same.txt", "three_insert.txt"},
                                         options);
    EXPECT_EQ(merge_status.status, 1) << merge_status.err;
    EXPECT_EQ(read_file(dir + "/out"), "kept\n");
    // Three files, all the same: the engine says so.
    RunResult three =
        run_program({program("vexa_kestrin"), "three_base.txt", "three_same.txt", "three_same.txt"}, options);
    EXPECT_EQ(three.status, 0);
    EXPECT_EQ(three.out, "Files are identical\n");
}

TEST(ReportGolden, BlanksIgnoredMakeFilesIdentical)
{
    // The two files differ only in runs of spaces and trailing blanks, which -blank_ignore must
    // treat as equal. Full paths are used, so no working directory is set.
    std::string dir = scratch_dir("report-blanks");
    write_file(dir + "/a.txt", "one two\nthree\n");
    write_file(dir + "/b.txt", "one   two\nthree  \n");
    RunResult r = run_program({program("vexa_kestrin"), "-blank_ignore", dir + "/a.txt", dir + "/b.txt"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Files are identical\n");
}

TEST(ReportGolden, ClosedOutputPipeEndsWithOne)
{
    // A large report into a pipe that is closed at once: status 1, no hang.
    std::string dir = scratch_dir("report-pipe");
    // 200000 lines that all differ make a report far larger than a pipe buffer, so the program is
    // still writing when head has closed the pipe.
    std::string a, b;
    for (int i = 0; i < 200000; ++i) {
        a += "line " + std::to_string(i) + "\n";
        b += "LINE " + std::to_string(i) + "\n";
    }
    write_file(dir + "/a.txt", a);
    write_file(dir + "/b.txt", b);
    // Paths are single-quoted for the shell. PIPESTATUS[0] is the program's status, not head's.
    // Expecting "1" rather than 141 (bash's 128 + SIGPIPE) means the program must end by itself
    // instead of being killed by SIGPIPE, which run_program resets to default in the child.
    std::string cmd = "'" + program("vexa_kestrin") + "' '" + dir + "/a.txt' '" + dir +
        "/b.txt' | head -c 10 >/dev/null; echo ${PIPESTATUS[0]}";
    RunResult r = run_program({"/bin/bash", "-c", cmd});
    EXPECT_EQ(r.out, "1\n");
}

} // namespace
