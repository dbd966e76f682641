// In-process tests of the application object. The object is built once per
// process and a command-line error or quitAndExit ends the process, so each
// case runs in a child of the test: the child builds the application with
// its own arguments and configuration folder and hands back a text of what
// it saw, its exit status and its standard error.
// Include <gtest/gtest.h> before this header.
#pragma once

#include "xkestrin_run.h"

#include "dcl/dcl.h"
#include "ks/imsg.h"
#include "vexa_DiffMergeApp.h"
#include "vexa_VynMainWin.h"
#include "vk/VkApp.h"
#include "vk/VkComponent.h"
#include "vk/VkTestHook.h"

#include <X11/Shell.h>
#include <Xm/Form.h>

#include <functional>
#include <string>
#include <vector>

namespace appchild {

struct Result {
    int status = -1;  // exit status, -1 when the child did not exit
    std::string text; // what the body returned (empty if it never did)
    std::string err;  // standard error
};

// Runs `body` in a child with XDG_CONFIG_HOME = `configDir`, the program's
// message name, the C locale and the test hook on (no script: a modal
// dialog is recorded and closed). The body's text is written before the
// child exits with 0.
inline Result inChild(const std::string &configDir, const std::function<std::string()> &body)
{
    Result r;
    std::string textPath = configDir + "/child_text", errPath = configDir + "/child_err";
    unlink(textPath.c_str());
    pid_t pid = fork();
    if (pid == 0) {
        setenv("XDG_CONFIG_HOME", configDir.c_str(), 1);
        setenv("VEXA_TEST_HOOK", "-", 1);
        unsetenv("VEXA_TEST_HOOK_LOG");
        xkrun::useLocale("C");
        if (!freopen(errPath.c_str(), "w", stderr))
            _exit(126);
        imsg_set_app_name("xkestrin"); // as the program's main does
        alarm(120);
        std::string text = body();
        xkrun::writeFile(textPath, text);
        std::fflush(nullptr);
        _exit(0);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    r.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : -1;
    r.text = xkrun::readFile(textPath);
    r.err = xkrun::readFile(errPath);
    return r;
}

struct Args;

// Runs `body` in a child, in the folder `dir` (also its configuration
// folder), on an application of class App built from `args`.
template <class App>
Result withApp(const std::string &dir, const std::vector<std::string> &args,
               const std::function<std::string(App &)> &body);

// A stable argv for an application's constructor: argv[0] then the
// arguments. The strings live as long as the object.
struct Args {
    explicit Args(std::vector<std::string> words, const char *program = "vexa_xkestrin") : store(std::move(words))
    {
        store.insert(store.begin(), program);
        for (std::string &s : store)
            ptrs.push_back(s.data());
        ptrs.push_back(nullptr);
        argc = (int)store.size();
    }
    std::vector<std::string> store;
    std::vector<char *> ptrs;
    int argc = 0;
    char **argv() { return ptrs.data(); }
};

template <class App>
Result withApp(const std::string &dir, const std::vector<std::string> &args,
               const std::function<std::string(App &)> &body)
{
    return inChild(dir, [&] {
        if (chdir(dir.c_str()) != 0)
            return std::string("no folder");
        Args a(args);
        auto *app = new App("xkestrin", &a.argc, a.argv(), nullptr, 0);
        return body(*app);
    });
}

// Makes the session and the main window, uses them as a person starts to
// (the window shown, a step to the next difference, the find and
// properties dialogs opened), then deletes the application and with it
// everything it owns. The text says how far it came.
inline std::string useWindowThenDelete(DiffMergeApp *app)
{
    DCL_Status status;
    app->createSession(status);
    VynMainWindow *window = app->getMainWindow();
    if (!status.is_ok() || !window)
        return "no window";
    window->show();
    app->handlePendingEvents();
    for (const char *item : {"navigate/next", "edit/find", "edit/properties"})
        if (Widget w = VkTestHook::findWidget(item))
            XtCallCallbacks(w, XmNactivateCallback, nullptr);
    app->handlePendingEvents();
    delete app;
    return "deleted";
}

// A form in a top-level shell of its own, for a pane's viewer.
struct PaneParent : VkComponent {
    PaneParent() : VkComponent("parent")
    {
        Widget shell = XtVaCreatePopupShell("panes", topLevelShellWidgetClass, theApplication->baseWidget(), nullptr);
        _baseWidget = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    }
};

} // namespace appchild
