// vexa_kestrin run as a program on real files: exit status, standard
// output and standard error.
#include <gtest/gtest.h>

#include "test_support.h"

#include <csignal>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using namespace vexa_test;

namespace {

// The path of the built program, resolved once when the file's statics are set up.
const std::string kProgram = program("vexa_kestrin");

// The full usage text, compared exactly wherever a row expects it.
const char kUsage[] = "Usage: kestrin [-tiny | -window] [-diff_format | -serial_format | -columns n]\n"
                      "                 [-headers_only | -quiet | -status_only]\n"
                      " diff only:      [-blank_ignore]\n"
                      " merge only:     -out merge_result [-base pathname] [-q | -qall | -abort]\n"
                      "                 [-blank_ignore] [-favor_contrib n (base=1,...)]\n"
                      "                 pathname pathname [pathname ...]\n";

// Two texts that differ only in their middle line, so comparing them finds a difference.
const char kSame[] = "one\ntwo\nthree\n";
const char kOther[] = "one\n2\nthree\n";

class CliProgram : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Open to everyone: the runs drop root's rights.
        fs::permissions(dir_.path(), fs::perms::all);
        // Every fixture file goes through write, which makes it readable to the nobody user the
        // runs switch to.
        write("same1", kSame);
        write("same2", kSame);
        write("other", kOther);
    }

    std::string path(const std::string &name) const { return dir_.path(name); }
    void write(const std::string &name, const std::string &text) const
    {
        dir_.write(name, text);
        // Mode rw-r--r--: a run as nobody can read the file but not write it.
        fs::permissions(path(name),
                        fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                            fs::perms::others_read);
    }

    // Words starting with '@' name a file of the fixture folder. The
    // program runs as nobody when the tests run as root, so that file modes
    // count.
    std::vector<std::string> command(const std::vector<std::string> &words) const
    {
        std::vector<std::string> args{kProgram};
        for (const auto &w : words)
            args.push_back(!w.empty() && w[0] == '@' ? path(w.substr(1)) : w);
        return args;
    }
    RunResult run(const std::vector<std::string> &words, const std::string &name = "") const
    {
        // Every run goes through run_program as nobody. An empty name leaves argv[0] as the
        // program's path.
        return run_program(command(words), RunOptions{.argv0 = name, .as_nobody = true});
    }

    // A new temporary directory for each test, created with the fixture.
    TempDir dir_{"cli_program"};
};

// Short runs: arguments and the name the program is invoked under, against
// the status and everything it prints.
TEST_F(CliProgram, ShortRuns)
{
    write("secret", "hidden\n");
    // Only the owner may write and nobody may read, so the run as nobody gets Permission denied.
    fs::permissions(path("secret"), fs::perms::owner_write);
    // An argument file with -quiet and two identical files, one path in single quotes.
    write("args", "-quiet '" + path("same1") + "' " + path("same2") + "\n");
    // The prefix of every error the program prints under its own name.
    const std::string error = "vexa_kestrin: error: ";

    struct Case {
        std::vector<std::string> args;
        std::string name; // argv[0]; the program's path when empty
        int status;
        std::string out, err;
    } cases[] = {
        {{"@same1", "@same2"}, "", 0, "Files are identical\n", ""},
        {{"-diff_format", "@same1", "@same2"}, "", 0, "", ""},
        {{"-quiet", "@same1", "@same2"}, "", 0, "", ""},
        {{"-status_only", "@same1", "@same2"}, "", 0, "", ""},
        {{"-status_only", "@same1", "@other"}, "", 1, "", ""},
        {{}, "", 1, kUsage, ""},
        // A version option counts only as the first argument; here it is the
        // second path.
        {{"@same1", "-VerAll"}, "", 1, "", error + "Trouble accessing file \"-VerAll\": No such file or directory\n"},
        {{"@same1", "@missing"},
         "",
         1,
         "",
         error + "Trouble accessing file \"" + path("missing") + "\": No such file or directory\n"},
        {{"@same1", "@secret"},
         "",
         1,
         "",
         error + "Trouble accessing file \"" + path("secret") + "\": Permission denied\n"},
        {{"-compare_out", "@no/such/dir/report", "@same1", "@same2"},
         "",
         1,
         "",
         error + "Unable to open file \"" + path("no/such/dir/report") + "\": No such file or directory\n"},
        {{"@same1", "@same2"},
         "/usr/local/bin/merge",
         1,
         kUsage,
         "merge: error: An output pathname must be specified to Merge.\n"},
        {{"-out", "@same2", "@same1", "@other"},
         "",
         1,
         "",
         error + "Output file already exists \"" + path("same2") + "\".\n"},
        {{"-argfile", "@args", "@missing"}, "", 0, "", ""},
    };
    for (const auto &c : cases) {
        // The trace shows argv[0] and the arguments, so a failing row can be recognised.
        std::string shown = c.name;
        for (const auto &a : c.args)
            shown += " " + a;
        SCOPED_TRACE(shown);
        RunResult r = run(c.args, c.name);
        // Status and both streams are compared exactly, so any extra output fails the row.
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
    // No run touched its inputs (nor the existing output file).
    EXPECT_EQ(read_file(path("same1")), kSame);
    EXPECT_EQ(read_file(path("same2")), kSame);
    EXPECT_EQ(read_file(path("other")), kOther);
}

TEST_F(CliProgram, VersionLine)
{
    // The expected line is the program name, 21 spaces, a version word, and then a bracketed date
    // made of a weekday, a month, a day padded to two places, a time, a zone and a year.
    const std::regex line("vexa_kestrin {21} \\S+ \\([A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] "
                          "[0-9]{2}:[0-9]{2}:[0-9]{2} \\S+ [0-9]{4}\\)\n");
    for (const char *word : {"-Version", "-vERSION", "-ver"}) {
        SCOPED_TRACE(word);
        // The version word works in any letter case and abbreviated to -ver. As the first argument
        // it ends the run with status 0 before the conflicting -tiny -window or the missing file
        // are examined.
        RunResult r = run({word, "-tiny", "-window", "no such file"});
        EXPECT_EQ(r.status, 0);
        EXPECT_TRUE(std::regex_match(r.out, line)) << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST_F(CliProgram, VersionOfEverything)
{
    RunResult r = run({"-VerAll"});
    EXPECT_EQ(r.status, 0);
    std::istringstream lines(r.out);
    std::string first, second;
    std::getline(lines, first);
    // The first line starts with the program name padded with spaces.
    EXPECT_EQ(first.rfind("vexa_kestrin                      ", 0), 0u) << r.out;
    // The engine's line follows once the engine is linked into the program.
    if (std::getline(lines, second)) {
        EXPECT_EQ(second.rfind("libzorvaqmr                       ", 0), 0u) << r.out;
    }
}

TEST_F(CliProgram, CompareOutTakesEverything)
{
    // With -compare_out the report goes to the file and both standard streams stay empty.
    RunResult r = run({"-compare_out", "@report", "@same1", "@same2"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    EXPECT_EQ(read_file(path("report")), "Files are identical\n");

    r = run({"-compare_out", "@report", "@same1", "@missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out + r.err, "");
    // The access error of the second run also lands in the report file instead of on standard
    // error.
    EXPECT_NE(read_file(path("report")).find("Trouble accessing file"), std::string::npos);
}

TEST_F(CliProgram, ResultFileRemovedOnlyOnSuccess)
{
    // The result file starts out present and empty. A comparison that finds a difference leaves
    // it; an identical one removes it.
    write("result", "");
    EXPECT_EQ(run({"-result", "@result", "@same1", "@other"}).status, 1);
    EXPECT_TRUE(fs::exists(path("result")));
    EXPECT_EQ(run({"-result", "@result", "@same1", "@same2"}).status, 0);
    EXPECT_FALSE(fs::exists(path("result")));
}

// The run inside a terminal window removes its marker files, then waits for
// ^C; only regular files of the user are removed.
TEST_F(CliProgram, MarkerFilesOfTheRunInAWindow)
{
    write("target", "keep\n");
    // done is a symbolic link to target, so it is not a regular file and must survive together
    // with the text of target.
    fs::create_symlink(path("target"), path("done"));
    write("status", "");
    Child child = start_program(command({"-RECURSIVE", "@done", "@status", "@same1", "@same2"}));
    // Waits for the prompt, so the marker files have been handled before the signal is sent.
    child.wait_for_output("Type ^C to exit", 20000);
    // SIGTERM ends the wait for ^C.
    kill(child.pid(), SIGTERM);
    RunResult r = child.finish();
    EXPECT_EQ(r.out, "Files are identical\n\nType ^C to exit ...\n");
    EXPECT_FALSE(fs::exists(path("status")));
    EXPECT_TRUE(fs::is_symlink(path("done")));
    EXPECT_EQ(read_file(path("target")), "keep\n");
    // The refusal to remove the symbolic link is reported on standard error.
    EXPECT_NE(r.err.find("Trouble removing file \"" + path("done") + "\""), std::string::npos) << r.err;
}

TEST(CliBuildDate, HonoursSourceDateEpoch)
{
    TempDir dir("cli_date");
    // Runs the build-date script through CMake's script mode with SOURCE_DATE_EPOCH fixed.
    RunResult r = run_program({CMAKE_COMMAND_PATH, "-DOUT=" + dir.path("date.h"), "-DNAME=D", "-P",
                               VEXA_SOURCE_DIR "/cmake/build_date.cmake"},
                              RunOptions{.env = {{"SOURCE_DATE_EPOCH", "86399"}}});
    ASSERT_EQ(r.status, 0) << r.err;
    // 86399 seconds is one second before the end of the epoch's first day, so the time reads
    // 23:59:59 in UTC.
    EXPECT_EQ(read_file(dir.path("date.h")), "#define D \"Thu Jan  1 23:59:59 UTC 1970\"\n");
}

} // namespace
