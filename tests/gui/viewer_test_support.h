// Shared set-up of the in-process tests of the viewers, render attributes
// and navigation: the application on the binary's own Xvfb, a top-level
// window to put panes in, sessions over real files, real pointer input
// through XTest and pixels read back.
#pragma once

#include "gui_test_support.h"

#include "vexa_MessageAreaAdapter.h"
#include "vexa_ToolBarAdapter.h"
#include "vexa_ToolBarRows.h"

#include "test_coded_dir.h"

#include "dcl/dcl.h"
#include "gu/UserPreferenceManager.h"
#include "vk/VkApp.h"
#include "vk/VkComponent.h"
#include "vk/VkMenu.h"
#include "vk/VkWindow.h"

#include <X11/Shell.h>
#include <X11/extensions/XTest.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/Xm.h>

#include <cstdio>
#include <functional>
#include <sstream>
#include <fstream>
#include <memory>
#include <string>
#include <sys/stat.h>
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

// The message area of a window, recorded.
class Messages : public MessageAreaAdapter {
public:
    void displayMessage(const char *text) override { messages.emplace_back(text ? text : ""); }
    void displayStatistics(const char *) override {}
    std::string last() const { return messages.empty() ? "" : messages.back(); }
    std::vector<std::string> messages;
};

// A window with the main window's tool bar and a pane area, standing in
// for the main window's side of the adapters.
class ToolWindow : public VkWindow, public ToolBarAdapter, public MessageAreaAdapter {
public:
    explicit ToolWindow(int width = 960, int height = 560) : VkWindow("toolwin")
    {
        XtVaSetValues(shellWidget(), XmNwidth, width, XmNheight, height, XmNx, 0, XmNy, 0, nullptr);
        form = XtVaCreateWidget("main_form", xmFormWidgetClass, mainWindowWidget(), nullptr);
        rows = std::make_unique<ToolBarRows>(this, form);
        toolbar = rows->toolBar();
        panes = XtVaCreateManagedWidget("panes", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, toolbar, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                        XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
        area.set(panes);
        addView(form);
    }
    Widget getToolBarContainer(const char *name) override { return rows->addRow(name); }
    VkMenu *registerToolBar(Widget container, XtCallbackProc callback, void *clientData) override
    {
        return rows->mirror(container, callback, clientData);
    }
    void displayToolStatus(const char *text) override { status.emplace_back(text); }
    void displayMessage(const char *text) override { messages.emplace_back(text ? text : ""); }
    void displayStatistics(const char *) override {}

    // The pane area as a component the viewers are built in.
    struct Area : VkComponent {
        Area() : VkComponent("panes") {}
        void set(Widget w) { _baseWidget = w; }
        ~Area() override { _baseWidget = nullptr; }
    } area;
    std::unique_ptr<ToolBarRows> rows;
    Widget form = nullptr, toolbar = nullptr, panes = nullptr;
    std::vector<std::string> status, messages;
};

// Lines "line 1" and on, each ended by a newline.
inline std::string numbered(int n, int from = 1)
{
    std::string s;
    for (int i = from; i < from + n; ++i)
        s += "line " + std::to_string(i) + "\n";
    return s;
}

// Files in a private directory, removed with it.
class Files {
public:
    std::string write(const std::string &name, const std::string &text) { return temp.write(name, text); }
    vexa_test::TempDir temp{"guiview"};
    const std::string dir = temp.path();
};

// Three coded directory files: base; mine (renames notes.txt to
// CHANGES.txt, removes old.txt, links latest elsewhere); theirs (renames
// notes.txt to NEWS.txt, a new object under main.c, a new folder tests).
// Compared with a base, they make five merge points: the rename (a
// conflict), the link, main.c, old.txt and tests.
struct ThreeListings {
    static constexpr const char *T1 = "1765843200"; // Tue Dec 16 00:00:00 2025 UTC
    static constexpr const char *T2 = "1765929600"; // Wed Dec 17 00:00:00 2025 UTC
    ThreeListings()
    {
        using Entry = vexa_test::Row;
        std::vector<Entry> base = {
            {"README", "obj:1", "0", "", T1, "alice"},
            {"archive", "obj:8", "1", "", T1, "alice"},
            {"latest", "obj:2", "2", "release-1.0", T1, "bob"},
            {"main.c", "obj:3", "0", "", T1, "alice"},
            {"notes.txt", "obj:4", "0", "", T1, ""},
            {"old.txt", "obj:5", "0", "", "-1", "carol"},
            {"src", "obj:6", "1", "", T1, "alice"},
            {"dangling", "obj:7", "2", "", "", "dave"},
        };
        std::vector<Entry> mine = base;
        mine[2] = {"latest", "obj:12", "2", "release-1.1", T2, "bob"};
        mine[4] = {"CHANGES.txt", "obj:4", "0", "", T1, ""};
        mine.erase(mine.begin() + 5);
        std::vector<Entry> theirs = base;
        theirs[3] = {"main.c", "obj:23", "0", "", T2, "erin"};
        theirs[4] = {"NEWS.txt", "obj:4", "0", "", T1, ""};
        theirs.push_back({"tests", "obj:24", "1", "", T2, "erin"});
        paths = {files.write("base.ddiff", vexa_test::listing_text("release 1.0", base)),
                 files.write("mine.ddiff", vexa_test::listing_text("mine", mine)),
                 files.write("theirs.ddiff", vexa_test::listing_text("theirs", theirs))};
    }
    std::string path(const char *leaf) const { return files.dir + "/" + leaf; }
    Files files;
    std::vector<std::string> paths;
};

// A session over the files (text files, or coded directory files with
// DCL_SessionDir).
template <class Session = DCL_SessionText>
std::unique_ptr<Session> compare(const std::vector<std::string> &paths, int merge = 0)
{
    auto session = std::make_unique<Session>();
    PLOX_CStringArray array;
    for (const std::string &p : paths)
        array.Add(p.c_str());
    DCL_Status status;
    if (!session->create(status, array, merge, 0, 0, "xkestrin"))
        ADD_FAILURE() << "session: " << (const char *)status.get_message();
    return session;
}

// Three files of 60 lines. Regions (every document 63 lines):
//   1 line 5:      base changed (2), b changed (2), c unchanged (1)
//   2 lines 11-12: base padding (8), b padding (8), c inserted (3)
//   3 lines 22-23: base deleted (4), b padding (8), c unchanged (1)
//   4 line 32:     base changed (2), b unchanged (1), c changed (2)
//   5 line 42:     base changed (2), b changed (2), c unchanged (1)
// with common lines (0) between them and the trailing empty line (9).
struct ThreeFiles {
    ThreeFiles()
    {
        std::vector<std::string> a, b, c;
        for (int i = 1; i <= 60; ++i)
            a.push_back("line " + std::to_string(i));
        b = a;
        b[4] = "changed five";
        b.erase(b.begin() + 19, b.begin() + 21);
        b[37] = "changed forty";
        c = a;
        c.insert(c.begin() + 10, {"inserted one", "inserted two"});
        c[31] = "changed thirty";
        auto join = [](const std::vector<std::string> &v) {
            std::string s;
            for (const auto &l : v)
                s += l + "\n";
            return s;
        };
        paths = {files.write("a.txt", join(a)), files.write("b.txt", join(b)), files.write("c.txt", join(c))};
        session = compare(paths);
    }
    Files files;
    std::vector<std::string> paths;
    std::unique_ptr<DCL_SessionText> session;
};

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

// Writes the window as a PNG for a person to look at, as
// <build>/screenshots/<name>.png.
inline void screenshot(Widget w, const std::string &name)
{
    std::string dir = std::string(VEXA_BINARY_DIR) + "/screenshots";
    mkdir(dir.c_str(), 0755);
    if (!vexa::xtest::write_png(shot(w), dir + "/" + name + ".png"))
        std::fprintf(stderr, "screenshot %s failed\n", name.c_str());
}

// Everything written to standard error while `run` runs.
inline std::string stderrOf(const std::function<void()> &run)
{
    std::fflush(stderr);
    char path[] = "/tmp/guiview_err_XXXXXX";
    int fd = mkstemp(path);
    int saved = dup(2);
    dup2(fd, 2);
    run();
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    close(fd);
    unlink(path);
    return text.str();
}

// The body of each test binary's main: one application on its own Xvfb,
// in the locale named.
inline int runAll(int argc, char **argv, const char *locale = "C")
{
    ::testing::InitGoogleTest(&argc, argv);
    auto *env = new guitest::Environment();
    env->locale = locale;
    env->makeApp = [](int *argc, char **argv) { return new VkApp("vexatest", argc, argv); };
    ::testing::AddGlobalTestEnvironment(env);
    return RUN_ALL_TESTS();
}

} // namespace viewertest
