// The support library itself: what a child wrote and how it ended come back
// whole, however the child ends; temporary folders go with their object.
#include <gtest/gtest.h>

#include "test_support.h"

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

using namespace vexa_test;

namespace {

const std::string kShell = "/bin/sh";

TEST(TestRun, StatusOutputAndErrorApart)
{
    RunResult r = run_program({kShell, "-c", "printf 'a\\0b'; printf err >&2; exit 3"});
    EXPECT_EQ(r.status, 3);
    // The shell's printf turns \0 into a real NUL byte, so the child writes the three bytes a,
    // NUL, b; the expected string is built with length 3 so the NUL is compared instead of ending
    // the literal.
    EXPECT_EQ(r.out, std::string("a\0b", 3));
    EXPECT_EQ(r.err, "err");
}

// More input and output than a pipe holds, both at once, must not block.
TEST(TestRun, LargeInputAndOutputTogether)
{
    // 200000 lines of "line N\n" come to about 2 MB, far more than a pipe buffers, so run_program
    // must feed input and drain output in turns; writing all input first would leave cat stuck on
    // a full output pipe.
    std::string input;
    for (int i = 0; i < 200000; ++i)
        input += "line " + std::to_string(i) + "\n";
    RunResult r = run_program({"/bin/cat"}, RunOptions{.input = input});
    EXPECT_EQ(r.status, 0);
    // EXPECT_TRUE on == rather than EXPECT_EQ, so a failure prints only the two sizes, not
    // megabytes of text.
    EXPECT_TRUE(r.out == input) << r.out.size() << " of " << input.size() << " bytes";
}

// Input held open: the child reads on until the test closes it.
TEST(TestRun, InputHeldOpenUntilClosed)
{
    Child cat =
        start_program({"/bin/cat"}, RunOptions{.input = "first\n", .input_held_open = true, .timeout_seconds = 60});
    EXPECT_TRUE(cat.wait_for_output("first\n", 30000));
    // Without input held open, cat would see end of input after "first\n" and exit inside these
    // 300 ms.
    EXPECT_FALSE(cat.wait_for_exit(300)) << "the input ended before it was closed";
    cat.close_input();
    RunResult r = cat.finish();
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "first\n");
}

TEST(TestRun, OptionsReachTheChild)
{
    TempDir dir;
    // Set in the test's own environment so the child would inherit it; the ${...:-unset} fallback
    // prints "unset" only if unset_env removed it.
    setenv("VEXA_TEST_GONE", "x", 1);
    // $0 shows argv0, and test -t 1 makes the exit status 0 only when standard output is a
    // terminal, so the status checks out_on_terminal.
    RunResult r = run_program({kShell, "-c", "echo \"$0 $PWD $VEXA_TEST_SET ${VEXA_TEST_GONE:-unset}\"; test -t 1"},
                              RunOptions{.cwd = dir.path(),
                                         .argv0 = "named",
                                         .env = {{"VEXA_TEST_SET", "set"}},
                                         .unset_env = {"VEXA_TEST_GONE"},
                                         .out_on_terminal = true});
    unsetenv("VEXA_TEST_GONE");
    EXPECT_EQ(r.status, 0) << "standard output is not a terminal";
    EXPECT_EQ(r.out, "named " + dir.path() + " set unset\n");
}

TEST(TestRun, SignalsAndMissingPrograms)
{
    // The shell kills itself, so the status is 128 plus the signal number, not an exit code.
    EXPECT_EQ(run_program({kShell, "-c", "kill -TERM $$"}).status, 128 + SIGTERM);
    EXPECT_EQ(run_program({"/nonexistent/program"}).status, 127);
}

// A child that outlives its bound is killed with what it spawned, and what
// it wrote before is kept.
TEST(TestRun, TimeoutEndsTheWholeGroup)
{
    auto start = std::chrono::steady_clock::now();
    // The background sleep keeps standard output open; killing only the shell would leave reading
    // blocked for 60 s, so finishing well under 30 s shows the whole group died.
    RunResult r = run_program({kShell, "-c", "echo started; sleep 60 & sleep 60"}, RunOptions{.timeout_seconds = 1});
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(r.status, 128 + SIGKILL);
    EXPECT_EQ(r.out, "started\n");
}

TEST(TestRun, WaitForOutputOfARunningChild)
{
    // exec makes sleep the process itself, so the SIGTERM sent to pid() reaches the sleep
    // directly.
    Child child = start_program({kShell, "-c", "echo ready; exec sleep 60"});
    EXPECT_TRUE(child.wait_for_output("ready", 20000));
    EXPECT_FALSE(child.wait_for_output("never", 50));
    kill(child.pid(), SIGTERM);
    RunResult r = child.finish();
    EXPECT_EQ(r.status, 128 + SIGTERM);
    EXPECT_EQ(r.out, "ready\n");
}

TEST(TestRun, FunctionInAChild)
{
    RunResult r = run_function(
        [] {
            std::string got;
            // Reads to end of file, which only comes because the input is not held open.
            for (int c; (c = getchar()) != EOF;) // to the end: the input must end
                got += (char)c;
            printf("got %s", got.c_str());
            fprintf(stderr, "note\n");
            // The return value becomes the exit status, and printf's buffered output still reaches
            // out.
            return 4;
        },
        RunOptions{.input = "hello\n"});
    EXPECT_EQ(r.status, 4);
    EXPECT_EQ(r.out, "got hello\n");
    EXPECT_EQ(r.err, "note\n");
}

TEST(TestFiles, TempDirGoesWithItsContents)
{
    std::string kept;
    {
        TempDir dir("support_test");
        kept = dir.path();
        // The content mixes a NUL and CR LF, five bytes, so writing and reading must not stop at
        // NUL or translate line ends.
        std::string file = dir.write("sub", std::string("x\0\r\ny", 5));
        EXPECT_EQ(file, kept + "/sub");
        EXPECT_EQ(read_file(file), std::string("x\0\r\ny", 5));
        ASSERT_EQ(symlink("nowhere", dir.path("link").c_str()), 0);
        EXPECT_TRUE(exists(dir.path("link"))) << "a dangling link is there";
    }
    EXPECT_FALSE(exists(kept));
    // read_file gives an empty string for a file that no longer exists.
    EXPECT_EQ(read_file(kept + "/sub"), "");
}

TEST(TestCodedDir, ListingText)
{
    // Each field is written as length:text plus a space, so "t i" becomes "3:t i "; entry fills
    // the four other fields with 0, empty, -1 and empty.
    EXPECT_EQ(listing_text("t i", {entry("a b", "o1"), Row{"l", "o2", "2", "x:y", "0", "rw"}}),
              "DDIFF_Format: 1\n3:t i \n"
              "3:a b 2:o1 1:0 0: 2:-1 0: \n"
              "1:l 2:o2 1:2 3:x:y 1:0 2:rw \n");
}

} // namespace
