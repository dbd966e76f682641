// Shared set-up of the platform layer's X tests: one application on the
// binary's own Xvfb, the test hook on, and an event pump with a bound.
#pragma once

#include <gtest/gtest.h>

#include "test_support.h"
#include "xtest_support.h"

#include "vk/VkApp.h"
#include "vk/VkTestHook.h"

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

namespace guitest {

inline void tick(XtPointer flag, XtIntervalId *) { *static_cast<bool *>(flag) = true; }

// Handles events (through the application, so the busy state applies),
// timers and idle work until `done` holds; false after `ms` milliseconds.
inline bool pumpUntil(const std::function<bool()> &done, int ms = 3000)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        theApplication->handlePendingEvents();
        if (done())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        bool fired = false;
        XtIntervalId id = XtAppAddTimeOut(theApplication->appContext(), 10, tick, &fired);
        while (!fired && !done()) {
            if (XtAppPending(theApplication->appContext()) & XtIMXEvent) {
                XEvent event;
                XtAppNextEvent(theApplication->appContext(), &event);
                theApplication->dispatchEvent(&event);
            } else {
                XtAppProcessEvent(theApplication->appContext(), XtIMTimer | XtIMAlternateInput);
            }
        }
        if (!fired)
            XtRemoveTimeOut(id);
    }
}

// Handles everything due until the server and the toolkit have nothing
// more (two quiet rounds after a round trip); false when `ms` passed first.
inline bool pumpIdle(int ms = 3000)
{
    int quiet = 0;
    return pumpUntil(
        [&quiet] {
            XSync(theApplication->display(), False);
            quiet = XtAppPending(theApplication->appContext()) ? 0 : quiet + 1;
            return quiet >= 2;
        },
        ms);
}

// Lets everything settle for a while.
inline void settle(int ms = 200)
{
    pumpUntil([] { return false; }, ms);
}

// Creates the application once per test binary.
class Environment : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::string error;
        std::string display = vexa::xtest::server_display(&error);
        ASSERT_FALSE(display.empty()) << error;
        setenv("DISPLAY", display.c_str(), 1);
        setenv("VEXA_TEST_HOOK", "-", 1);
        setenv("XDG_CONFIG_HOME", vexa_test::make_temp_dir("guiplat_cfg").c_str(), 1);
        // The application takes its locale from the environment, as the
        // user's program does: the binary's own, whatever the shell says.
        setenv("LC_ALL", locale.c_str(), 1);
        static char arg0[] = "vexatest";
        static char *argv[] = {arg0, nullptr};
        static int argc = 1;
        app = makeApp(&argc, argv);
        ASSERT_NE(VkTestHook::instance(), nullptr);
    }
    std::function<VkApp *(int *, char **)> makeApp;
    std::string locale = "C";
    VkApp *app = nullptr;
};

inline const std::string &lastRecord()
{
    static const std::string none;
    const auto &r = VkTestHook::instance()->records();
    return r.empty() ? none : r.back();
}

} // namespace guitest
