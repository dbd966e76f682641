// vexa_kestrin's window mode run for real: standard output on a
// pseudo-terminal, Debian's xterm on a private Xvfb, the marker files in a
// private temporary directory. Each run in a window takes at least five
// seconds (the first look at the done file), so these stay few.
#include <gtest/gtest.h>

#include "test_support.h"
#include "xtest_support.h"

#include <signal.h>
#include <sys/resource.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int status = -1;
    std::string terminal; // what reached the pseudo-terminal
    std::string err;
};

// Runs the program with standard output on a new pseudo-terminal (or on a
// pipe when `on_terminal` is false) and `env` added to the environment (a
// value of "-" removes the variable); a run still going after
// `signal_after_ms` is sent `signal_number`.
Outcome run(const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env,
            bool on_terminal = true, int signal_after_ms = 0, int signal_number = SIGTERM)
{
    vexa_test::RunOptions options{.out_on_terminal = on_terminal, .timeout_seconds = 120};
    for (const auto &[name, value] : env) {
        if (value == "-")
            options.unset_env.push_back(name);
        else
            options.env.emplace_back(name, value);
    }
    vexa_test::Child child = vexa_test::start_program(args, options);
    if (signal_after_ms > 0 && !child.wait_for_exit(signal_after_ms))
        kill(child.pid(), signal_number);
    vexa_test::RunResult r = child.finish();
    return {r.status, r.out, r.err};
}

const char kNoX[] = "Output device is a file or does not support X-windows.\n";

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        dir_ = vexa_test::make_temp_dir("window_run");
        fs::create_directories(dir_ / "tmp");
        std::ofstream(dir_ / "a") << "one\ntwo\n";
        std::ofstream(dir_ / "same") << "one\ntwo\n";
        std::ofstream(dir_ / "b") << "one\nthree\n";
    }
    void TearDown() override { vexa_test::remove_tree(dir_); }

    std::string path(const char *name) const { return (dir_ / name).string(); }
    std::string program() const { return vexa_test::program("vexa_kestrin"); }

    // Needs the display: skipped with its reason when there is none.
    std::string display()
    {
        std::string error;
        std::string name = vexa::xtest::server_display(&error);
        if (name.empty())
            ADD_FAILURE() << error;
        return name;
    }

    std::vector<std::pair<std::string, std::string>> env(const std::string &display)
    {
        return {{"DISPLAY", display}, {"TMPDIR", path("tmp")}};
    }

    bool markers_left() const { return !fs::is_empty(dir_ / "tmp"); }

    fs::path dir_;
};

TEST_F(WindowRun, IdenticalFilesEndWithZeroAndNoMarkers)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    Outcome r = run({program(), "-window", path("a"), path("same")}, env(d));
    EXPECT_EQ(r.status, 0) << r.err << r.terminal;
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(markers_left());
}

TEST_F(WindowRun, DifferentFilesEndWithOne)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    Outcome r = run({program(), "-tiny", path("a"), path("b")}, env(d));
    EXPECT_EQ(r.status, 1) << r.err << r.terminal;
    EXPECT_FALSE(markers_left());
}

// The run in the window reads the same -argfile and the user's -columns
// makes way for the inserted one: were either refused there, the status
// file would stay and the answer be 1.
TEST_F(WindowRun, OperandsFromArgfileReachTheWindow)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    std::ofstream(dir_ / "args") << path("a") << " " << path("same") << "\n";
    Outcome r = run({program(), "-window", "-columns", "100", "-argfile", path("args")}, env(d));
    EXPECT_EQ(r.status, 0) << r.err << r.terminal;
    EXPECT_FALSE(markers_left());
}

// An outer run ended while it waits, by any signal whose default ends it,
// takes its marker files with it and ends by that signal.
TEST_F(WindowRun, InterruptedRunRemovesItsMarkers)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    // SIGQUIT dumps no core here.
    struct rlimit none = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &none), 0);
    for (int signal_number : {SIGTERM, SIGQUIT, SIGUSR1, SIGALRM}) {
        Outcome r = run({program(), "-window", path("a"), path("b")}, env(d), true, 1500, signal_number);
        EXPECT_EQ(r.status, 128 + signal_number) << strsignal(signal_number) << r.err;
        EXPECT_FALSE(markers_left()) << strsignal(signal_number);
    }
}

TEST_F(WindowRun, NoDisplayOrRedirectedOutputRefused)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    Outcome no_display = run({program(), "-window", path("a"), path("b")}, {{"DISPLAY", "-"}, {"TMPDIR", path("tmp")}});
    EXPECT_EQ(no_display.status, 1);
    EXPECT_EQ(no_display.err, std::string("vexa_kestrin: error: ") + kNoX);

    Outcome redirected = run({program(), "-window", path("a"), path("b")}, env(d), false);
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.err, std::string("vexa_kestrin: error: ") + kNoX);
    EXPECT_EQ(redirected.terminal, "");
    EXPECT_FALSE(markers_left());
}

} // namespace
