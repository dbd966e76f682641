// Shared set-up of the in-process tests of the viewers, render attributes
// and navigation: the application on the binary's own Xvfb, a top-level
// window to put panes in, sessions over real files, real pointer input
// through XTest and pixels read back.
#pragma once

#include "gui_test_support.h"

#include "dcl/dcl.h"
#include "gu/UserPreferenceManager.h"
#include "vk/VkApp.h"
#include "vk/VkComponent.h"

#include <X11/Shell.h>
#include <X11/extensions/XTest.h>
#include <Xm/Form.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace viewertest {

// A top-level window holding a form; panes are created in the form.
class Host : public VkComponent {
public:
    Host(const char *name, int width, int height) : VkComponent(name)
    {
        _shell = XtVaCreatePopupShell(name, topLevelShellWidgetClass, theApplication->baseWidget(), XmNwidth, width,
                                      XmNheight, height, XmNx, 0, XmNy, 0, nullptr);
        _baseWidget = XtVaCreateManagedWidget("host_form", xmFormWidgetClass, _shell, nullptr);
    }
    ~Host() override
    {
        // The form goes with its shell.
        _baseWidget = nullptr;
        XtDestroyWidget(_shell);
    }
    // Attaches the component's widget to all four sides of the form.
    void fill(Widget w)
    {
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                      XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    }
    void popup()
    {
        XtPopup(_shell, XtGrabNone);
        guitest::pumpIdle();
    }
    Widget shell() const { return _shell; }

private:
    Widget _shell;
};

// Files in a private directory, removed with it.
class Files {
public:
    Files()
    {
        char tmpl[] = "/tmp/guiview_XXXXXX";
        dir = mkdtemp(tmpl) ? tmpl : "";
    }
    ~Files()
    {
        std::string cmd = "rm -rf '" + dir + "'";
        if (!dir.empty() && std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", dir.c_str());
    }
    std::string write(const std::string &name, const std::string &text)
    {
        std::string path = dir + "/" + name;
        std::ofstream(path, std::ios::binary) << text;
        return path;
    }
    std::string dir;
};

inline std::unique_ptr<DCL_SessionText> compare(const std::vector<std::string> &paths, int merge = 0)
{
    auto session = std::make_unique<DCL_SessionText>();
    PLOX_CStringArray array;
    for (const std::string &p : paths)
        array.Add(p.c_str());
    DCL_Status status;
    if (!session->create(status, array, merge, 0, 0, "xkestrin"))
        ADD_FAILURE() << "session: " << (const char *)status.get_message();
    return session;
}

inline Display *display() { return theApplication->display(); }

// The pointer moved to (x, y) of the widget and, when button > 0, a click
// (press and release) there, all through XTest as a user's input.
inline void pointerTo(Widget w, int x, int y)
{
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, (Position)x, (Position)y, &rx, &ry);
    XTestFakeMotionEvent(display(), DefaultScreen(display()), rx, ry, 0);
    XSync(display(), False);
    guitest::pumpIdle();
}

inline void press(unsigned button = 1)
{
    XTestFakeButtonEvent(display(), button, True, 0);
    XSync(display(), False);
    guitest::pumpIdle();
}

inline void release(unsigned button = 1)
{
    XTestFakeButtonEvent(display(), button, False, 0);
    XSync(display(), False);
    guitest::pumpIdle();
}

inline void click(Widget w, int x, int y, unsigned button = 1)
{
    pointerTo(w, x, y);
    press(button);
    release(button);
}

inline vexa::xtest::Pixels shot(Widget w)
{
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    return vexa::xtest::read_pixels(display(), XtWindow(w), 0, 0, width, height);
}

inline Pixel named(const char *name) { return vexa::xtest::named_pixel(display(), name); }

// Pixels of colour c in the rectangle [x0, x1) x [y0, y1).
inline int count(const vexa::xtest::Pixels &p, Pixel c, int x0, int y0, int x1, int y1)
{
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(y1, p.height); ++y)
        for (int x = std::max(0, x0); x < std::min(x1, p.width); ++x)
            n += p.at(x, y) == c;
    return n;
}

// Writes the window as a PNG for a person to look at.
inline void screenshot(Widget w, const std::string &path)
{
    if (!vexa::xtest::write_png(shot(w), path))
        std::fprintf(stderr, "screenshot %s failed\n", path.c_str());
}

// The body of each test binary's main: one application on its own Xvfb.
inline int runAll(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto *env = new guitest::Environment();
    env->makeApp = [](int *argc, char **argv) { return new VkApp("vexatest", argc, argv); };
    ::testing::AddGlobalTestEnvironment(env);
    return RUN_ALL_TESTS();
}

} // namespace viewertest
