// vexa_kestrin's window mode run for real: standard output on a
// pseudo-terminal, Debian's xterm on a private Xvfb, the marker files in a
// private temporary directory. Each run in a window takes at least five
// seconds (the first look at the done file), so these stay few.
#include <gtest/gtest.h>

#include "xtest_support.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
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

// Runs the program with standard output on a new pseudo-terminal (or on
// `out_file` when given), standard error on a pipe and `env` added to the
// environment (a value of "-" removes the variable).
Outcome run(const std::vector<std::string> &args, const std::vector<std::pair<std::string, std::string>> &env,
            const std::string &out_file = "", int signal_after_ms = 0)
{
    Outcome result;
    int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return result;
    std::string slave = ptsname(master);
    int err[2];
    if (pipe(err) != 0)
        return result;
    pid_t pid = fork();
    if (pid == 0) {
        setsid();
        int fd =
            out_file.empty() ? open(slave.c_str(), O_RDWR) : open(out_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null = open("/dev/null", O_RDONLY);
        dup2(null, 0);
        dup2(fd, 1);
        dup2(err[1], 2);
        close(master);
        close(err[0]);
        for (const auto &[name, value] : env) {
            if (value == "-")
                unsetenv(name.c_str());
            else
                setenv(name.c_str(), value.c_str(), 1);
        }
        std::vector<char *> argv;
        for (const auto &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(err[1]);
    // Whatever is left holding the pipe (the xterm), reads never wait.
    fcntl(err[0], F_SETFL, O_NONBLOCK);
    auto started = std::chrono::steady_clock::now();
    auto deadline = started + std::chrono::seconds(120);
    bool signalled = false;
    bool err_open = true;
    int status = 0;
    bool ended = false;
    while (!ended) {
        pollfd fds[2] = {{master, POLLIN, 0}, {err_open ? err[0] : -1, POLLIN, 0}};
        poll(fds, 2, 100);
        char buffer[4096];
        if (fds[0].revents & POLLIN) {
            ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0)
                result.terminal.append(buffer, static_cast<size_t>(n));
        }
        if (fds[1].revents & (POLLIN | POLLHUP)) {
            ssize_t n = read(err[0], buffer, sizeof buffer);
            if (n > 0)
                result.err.append(buffer, static_cast<size_t>(n));
            else
                err_open = false;
        }
        if (signal_after_ms > 0 && !signalled &&
            std::chrono::steady_clock::now() > started + std::chrono::milliseconds(signal_after_ms)) {
            kill(pid, SIGTERM);
            signalled = true;
        }
        if (waitpid(pid, &status, WNOHANG) == pid)
            ended = true;
        else if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ended = true;
        }
    }
    char buffer[4096];
    ssize_t n;
    while (err_open && (n = read(err[0], buffer, sizeof buffer)) > 0)
        result.err.append(buffer, static_cast<size_t>(n));
    close(err[0]);
    close(master);
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
}

const char kNoX[] = "Output device is a file or does not support X-windows.\n";

class WindowRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/window_run_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir_ = tmpl;
        fs::create_directories(dir_ / "tmp");
        std::ofstream(dir_ / "a") << "one\ntwo\n";
        std::ofstream(dir_ / "same") << "one\ntwo\n";
        std::ofstream(dir_ / "b") << "one\nthree\n";
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string path(const char *name) const { return (dir_ / name).string(); }
    std::string program() const { return std::string(VEXA_BIN_DIR) + "/vexa_kestrin"; }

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

// An outer run ended while it waits takes its marker files with it.
TEST_F(WindowRun, InterruptedRunRemovesItsMarkers)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    Outcome r = run({program(), "-window", path("a"), path("b")}, env(d), "", 1500);
    EXPECT_EQ(r.status, 128 + SIGTERM) << r.err;
    EXPECT_FALSE(markers_left());
}

TEST_F(WindowRun, NoDisplayOrRedirectedOutputRefused)
{
    std::string d = display();
    ASSERT_FALSE(d.empty());
    Outcome no_display = run({program(), "-window", path("a"), path("b")}, {{"DISPLAY", "-"}, {"TMPDIR", path("tmp")}});
    EXPECT_EQ(no_display.status, 1);
    EXPECT_EQ(no_display.err, std::string("vexa_kestrin: error: ") + kNoX);

    Outcome redirected = run({program(), "-window", path("a"), path("b")}, env(d), path("out"));
    EXPECT_EQ(redirected.status, 1);
    EXPECT_EQ(redirected.err, std::string("vexa_kestrin: error: ") + kNoX);
    std::ifstream in(path("out"));
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "");
    EXPECT_FALSE(markers_left());
}

} // namespace
