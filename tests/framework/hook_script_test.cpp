// A program built on the framework over Motif, run as its own process and driven
// by a hook script; its log, output and saved preferences are checked.
#include <gtest/gtest.h>

#include "test_support.h"
#include "xtest_support.h"

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

struct DemoRun {
    int status = -1;
    std::string out;
    std::string log;
};

// Runs the demo with the script; a run that outlives 60 s is killed. The
// status is the exit status, or 128 + the signal that ended it.
DemoRun runDemo(const std::string &dir, const std::string &script)
{
    DemoRun r;
    std::string scriptPath = dir + "/script";
    std::ofstream(scriptPath) << script;
    vexa_test::RunResult run =
        vexa_test::run_program({vexa_test::program("framework_demo")},
                               {.env = {{"VEXA_TEST_HOOK", scriptPath}, {"XDG_CONFIG_HOME", dir}},
                                .unset_env = {"VEXA_TEST_HOOK_LOG"},
                                .timeout_seconds = 60});
    r.status = run.status;
    r.out = run.out;
    r.log = vexa_test::read_file(scriptPath + ".log");
    return r;
}

} // namespace

TEST(HookScript, DrivesAProgramAndItsPreferencesOutliveIt)
{
    std::string error;
    std::string display = vexa::xtest::server_display(&error);
    ASSERT_FALSE(display.empty()) << error;
    setenv("DISPLAY", display.c_str(), 1);
    vexa_test::TempDir temp("hook_script");
    const std::string &dir = temp.path();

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
    EXPECT_EQ(first.status, 0);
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
    EXPECT_LT(second.status, 128) << "ended by a signal";
    EXPECT_EQ(second.out, "flag 1\n");
    EXPECT_EQ(second.log, "state flag sensitive=1 managed=1 set=1 label=flag\nactivate exit ok\n");
}
