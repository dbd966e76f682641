// Whole-program runs of vexa_xkestrin on the test binary's own Xvfb: the
// program is started with arguments and a test-hook script, in a private
// configuration folder, and its status, output and hook log come back.
// Include <gtest/gtest.h> before this header.
#pragma once

#include "xtest_support.h"

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace xkrun {

inline std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void writeFile(const std::string &path, const std::string &text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// A fresh folder under /tmp for one test.
inline std::string tempDir(const char *stem)
{
    std::string dir = std::string("/tmp/") + stem + "_XXXXXX";
    if (!mkdtemp(dir.data()))
        return "";
    return dir;
}

// Points DISPLAY at the test binary's Xvfb; empty, with the reason, when
// none can be started.
inline std::string useTestDisplay()
{
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    if (display.empty())
        return error.empty() ? "no X server" : error;
    setenv("DISPLAY", display.c_str(), 1);
    return "";
}

// A test with the binary's Xvfb as DISPLAY and a fresh folder of its own.
class Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string problem = useTestDisplay();
        ASSERT_TRUE(problem.empty()) << problem;
        dir = tempDir("xk_test");
        ASSERT_FALSE(dir.empty());
    }
    std::string dir;
};

struct Run {
    int status = -1;    // exit status, or -1 when it did not exit
    std::string out;    // standard output
    std::string err;    // standard error
    std::string log;    // the hook's records
    double seconds = 0; // wall time of the run
    std::vector<std::string> records() const
    {
        std::vector<std::string> lines;
        std::stringstream ss(log);
        std::string line;
        while (std::getline(ss, line))
            lines.push_back(line);
        return lines;
    }
};

// Runs the program in `dir` (its configuration folder, script, log and
// output files live there) with the arguments and the hook script; argv[0]
// is `name`. A run that outlives 120 s is killed.
inline Run run(const std::string &dir, const std::vector<std::string> &args, const std::string &script,
               const char *name = "vexa_xkestrin")
{
    Run r;
    std::string scriptPath = dir + "/script";
    writeFile(scriptPath, script);
    std::string outPath = dir + "/out", errPath = dir + "/err";
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid == 0) {
        setenv("VEXA_TEST_HOOK", scriptPath.c_str(), 1);
        unsetenv("VEXA_TEST_HOOK_LOG");
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        if (chdir(dir.c_str()) != 0 || !freopen(outPath.c_str(), "w", stdout) || !freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        std::vector<char *> argv;
        argv.push_back(const_cast<char *>(name));
        for (const std::string &a : args)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        alarm(120);
        execv(VEXA_BIN_DIR "/vexa_xkestrin", argv.data());
        _exit(127);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.out = readFile(outPath);
    r.err = readFile(errPath);
    r.log = readFile(scriptPath + ".log");
    return r;
}

} // namespace xkrun
