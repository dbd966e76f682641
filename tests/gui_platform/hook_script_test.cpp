// A program built on the platform layer, run as its own process and driven
// by a hook script; its log, output and saved preferences are checked.
#include <gtest/gtest.h>

#include "xtest_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Reads the whole file into a string; a file that cannot be opened gives an empty string.
std::string readFile(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// `status` keeps the raw wait status from waitpid, so the test decodes it with WIFEXITED and
// WEXITSTATUS.
struct DemoRun {
    int status = -1;
    std::string out;
    std::string log;
};

// Runs the demo with the script; a run that outlives 60 s is killed.
DemoRun runDemo(const std::string &dir, const std::string &script)
{
    DemoRun r;
    std::string scriptPath = dir + "/script";
    std::ofstream(scriptPath) << script;
    std::string outPath = dir + "/out";
    pid_t pid = fork();
    if (pid == 0) {
        // The hook reads commands from the script and writes its records to the script's path with
        // ".log" appended, which is where the parent reads them.
        setenv("VEXA_TEST_HOOK", scriptPath.c_str(), 1);
        unsetenv("VEXA_TEST_HOOK_LOG");
        // Pointing XDG_CONFIG_HOME at `dir` keeps the saved preferences in the test's own folder,
        // so a second run in the same folder reads back what the first one saved.
        setenv("XDG_CONFIG_HOME", dir.c_str(), 1);
        // Exit codes 126 (standard output not redirected) and 127 (exec failed) show up as the
        // run's status.
        if (!freopen(outPath.c_str(), "w", stdout))
            _exit(126);
        // The alarm survives execl, and the default action of SIGALRM ends a program that hangs.
        alarm(60);
        execl(VEXA_BIN_DIR "/platform_demo", "platform_demo", nullptr);
        _exit(127);
    }
    // Blocks until the demo ends, so the out and log files are complete when they are read.
    waitpid(pid, &r.status, 0);
    r.out = readFile(outPath);
    r.log = readFile(scriptPath + ".log");
    return r;
}

} // namespace

TEST(HookScript, DrivesAProgramAndItsPreferencesOutliveIt)
{
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    ASSERT_FALSE(display.empty()) << error;
    setenv("DISPLAY", display.c_str(), 1);
    // One folder for both runs; it is never removed.
    char dir[] = "/tmp/hook_script_XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);

    DemoRun first = runDemo(dir,
                            "# a comment and a blank line are skipped\n"
                            "\n"
                            "state undo\n"
                            "activate undo\n"
                            "activate save\n"
                            "answer 0\n"
                            "activate save\n"
                            "answer 2\n"
                            "activate save\n"
                            "answer 1\n"
                            "set flag 1\n"
                            "state flag\n"
                            "bogus command\n"
                            "activate exit\n");
    ASSERT_TRUE(WIFEXITED(first.status)) << "status " << first.status;
    EXPECT_EQ(WEXITSTATUS(first.status), 0);
    // The first line is the flag's value as the demo starts, followed by one line per dialog
    // answer, in script order.
    EXPECT_EQ(first.out, "flag 0\nanswer 0\nanswer 2\nanswer 1\n");
    EXPECT_EQ(first.log,
              "state undo sensitive=0 managed=1 label=undo\n"
              "activate undo insensitive\n"
              "activate save ok\n"
              "dialog question name=Question text=Save changes? buttons=Yes|No|Cancel answer=0\n"
              "activate save ok\n"
              "dialog question name=Question text=Save changes? buttons=Yes|No|Cancel answer=2\n"
              "activate save ok\n"
              "dialog question name=Question text=Save changes? buttons=Yes|No|Cancel answer=1\n"
              "set flag ok\n"
              "state flag sensitive=1 managed=1 set=1 label=flag\n"
              "error unknown command: bogus command\n"
              "activate exit ok\n");

    // A new process reads the saved toggle back.
    DemoRun second = runDemo(dir, "state flag\nactivate exit\n");
    // Only the saved toggle connects the two runs: "flag 1" shows that "set flag 1" from the first
    // run was stored.
    ASSERT_TRUE(WIFEXITED(second.status));
    EXPECT_EQ(second.out, "flag 1\n");
    EXPECT_EQ(second.log, "state flag sensitive=1 managed=1 set=1 label=flag\nactivate exit ok\n");
}
