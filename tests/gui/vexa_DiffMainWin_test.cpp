// The compare window of the real program under Xvfb: its panes, menus,
// tool bars and status areas, and real input: clicks on the navigation
// tool bar, keyboard accelerators, a selection copied to the clipboard and
// read back by another client, and resizing with the size saved.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <functional>
#include <set>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

std::string state(const std::string &name, const std::string &rest) { return "state " + name + " " + rest; }

// Records of the log that begin with "state ", in order.
std::vector<std::string> states(const xkrun::Run &r)
{
    std::vector<std::string> out;
    for (const std::string &line : r.records())
        if (line.rfind("state ", 0) == 0)
            out.push_back(line);
    return out;
}

class CompareWindow : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        writeThreeContributors();
    }
    // Two files of 150 lines, long enough to scroll, that differ on every
    // 40th line; their names.
    std::vector<std::string> longFiles()
    {
        std::string a, b;
        for (int i = 1; i <= 150; ++i) {
            a += "line " + std::to_string(i) + "\n";
            b += (i % 40 == 0 ? "changed " : "line ") + std::to_string(i) + "\n";
        }
        xkrun::writeFile(dir + "/long_a.txt", a);
        xkrun::writeFile(dir + "/long_b.txt", b);
        return {"long_a.txt", "long_b.txt"};
    }
};

// Three contributors: one pane each, titled "[n] " and the path or the
// "-fname" title; the menus, tool bars and status areas as they start.
TEST_F(CompareWindow, ShowsAPanePerContributorWithMenusToolBarsAndStatus)
{
    const std::vector<std::string> names = {"header_label#1", "header_label#2",
                                            "header_label#3", "file",
                                            "edit",           "view",
                                            "navigate",       "tools",
                                            "exit",           "cut",
                                            "copy",           "paste",
                                            "find",           "properties",
                                            "lock_all",       "options",
                                            "to_first",       "prev_unresolve",
                                            "previous",       "current",
                                            "next",           "next_unresolve",
                                            "to_last",        "navigate/to_first",
                                            "navigate/next",  "ignore_blank/ignore_blank",
                                            "message",        "tool_status#1",
                                            "tool_status#2",  "work_status",
                                            "change_map#1",   "change_map#2",
                                            "lock#3"};
    std::string script;
    for (const std::string &n : names)
        script += "state " + n + "\n";
    script += "geometry mainWindow\ngeometry change_map#1\nawait shot\nquit\n";
    xkrun::Running running = xkrun::start(dir, {"-fname", "Mine", "a.txt", "b.txt", "c.txt"}, script);

    // A picture of the window, for people to look at.
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry map = xkinput::geometryOf(running, "change_map#1");
    ASSERT_TRUE(window.ok && map.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    Window shell = input.topLevelOf(window.window);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(input.display(), shell, &attrs));
    vexa::xtest::Pixels picture = vexa::xtest::read_pixels(input.display(), shell, 0, 0, attrs.width, attrs.height);
    EXPECT_TRUE(vexa::xtest::write_png(picture, VEXA_BINARY_DIR "/xkestrin_compare_window.png"));
    // The change map of the second pane marks its differences in colours
    // of their own beside the white of the strip and its border.
    std::set<unsigned long> colours;
    for (int y = map.y - attrs.y; y < map.y - attrs.y + map.height; ++y)
        for (int x = map.x - attrs.x; x < map.x - attrs.x + map.width; ++x)
            colours.insert(picture.at(x, y));
    EXPECT_GE(colours.size(), 4u);
    xkrun::release(running, "shot");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1); // the files differ

    const std::string labels[] = {
        "sensitive=1 managed=1 value=[1] Mine",
        "sensitive=1 managed=1 value=[2] b.txt",
        "sensitive=1 managed=1 value=[3] c.txt",
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_FILE),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_EDIT),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_VIEW),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_NAVIGATE),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_TOOLS),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_EXIT),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_CUT),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_COPY),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_PASTE),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_FIND),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_PROPERTIES),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_LOCK_ALL),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_OPTIONS),
        // The navigation menu and its row: no region has the focus yet.
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_TO_FIRST),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_PREV_UNRESOLVED),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_PREVIOUS),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_CURRENT),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_NEXT),
        std::string("sensitive=0 managed=1 label=") + msg(XKM_MENU_NEXT_UNRESOLVED),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_MENU_TO_LAST),
        "sensitive=1 managed=1 label=to_first",
        "sensitive=1 managed=1 label=next",
        "sensitive=1 managed=1 set=0 label=ignore_blank",
        "sensitive=1 managed=1 label=",
        "sensitive=1 managed=1 label= ",
        std::string("sensitive=1 managed=1 label=5 ") + msg(XKM_DIFFERENCES),
        std::string("sensitive=1 managed=1 label=") + msg(XKM_TOTAL_LINES) + " 9",
        "sensitive=1 managed=1",
        "sensitive=1 managed=1",
        "sensitive=1 managed=1 set=1 label=lock",
    };
    std::vector<std::string> got = states(r);
    ASSERT_EQ(got.size(), names.size()) << r.log;
    for (std::size_t i = 0; i < names.size(); ++i)
        EXPECT_EQ(got[i], state(names[i], labels[i]));
}

// Clicks on the navigation tool bar and keyboard accelerators move the
// focus between the differences; the lock toggle of a pane and Ctrl+L.
TEST_F(CompareWindow, ToolBarClicksAndAcceleratorsNavigate)
{
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt", "c.txt"},
                                          "geometry mainWindow\n"
                                          "geometry navigate/next\n"
                                          "geometry navigate/to_last\n"
                                          "geometry lock#2\n"
                                          "await go1\nstate tool_status#2\n"
                                          "await go2\nstate tool_status#2\n"
                                          "await go3\nstate tool_status#2\n"
                                          "await go4\nstate tool_status#2\n"
                                          "await go5\nstate lock#2\n"
                                          "await go6\nstate lock#2\n"
                                          "await go7\nstate tool_status#2\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry next = xkinput::geometryOf(running, "navigate/next");
    xkinput::Geometry last = xkinput::geometryOf(running, "navigate/to_last");
    xkinput::Geometry lock = xkinput::geometryOf(running, "lock#2");
    ASSERT_TRUE(window.ok && next.ok && last.ok && lock.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));

    struct Step {
        std::function<void()> act;
        std::string expected;
    } steps[] = {
        {[&] { input.click(next); }, "label=Difference 1 of 5"},
        {[&] { input.click(last); }, "label=Difference 5 of 5"},
        {[&] { input.key(XK_Left, {XK_Alt_L}); }, "label=Difference 4 of 5"},
        {[&] { input.key(XK_Home, {XK_Alt_L}); }, "label=Difference 1 of 5"},
        {[&] { input.click(lock); }, "set=0"},
        {[&] { input.key(XK_l, {XK_Control_L}); }, "set=1"},
        {[&] { input.key(XK_Right, {XK_Alt_L}); }, "label=Difference 2 of 5"},
    };
    int n = 0;
    for (const Step &step : steps) {
        ++n;
        step.act();
        xkrun::release(running, "go" + std::to_string(n));
        std::string record = xkrun::waitForRecord(running, "state ", n);
        EXPECT_NE(record.find(step.expected), std::string::npos) << "step " << n << ": " << record;
    }
    // Alt+F4 is File "exit".
    input.key(XK_F4, {XK_Alt_L});
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(prefs().find("text_file_op*dimensions: "), std::string::npos) << prefs();
}

// Text selected in a read-only pane with the pointer can be copied through
// the Edit menu: another client reads it from the clipboard. Cut and paste
// stay insensitive in panes that take no text.
TEST_F(CompareWindow, SelectedTextIsCopiedToTheClipboard)
{
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"},
                                          "geometry mainWindow\n"
                                          "geometry text#2\n"
                                          "geometry menuBar/edit\n"
                                          "await selected\nstate copy\nstate cut\nstate paste\n"
                                          "await posted\ngeometry copy\n"
                                          "await copied\nstate edit\n"
                                          "await done\nquit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry text = xkinput::geometryOf(running, "text#2");
    xkinput::Geometry edit = xkinput::geometryOf(running, "menuBar/edit");
    ASSERT_TRUE(window.ok && text.ok && edit.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));

    // Along the first row ("one"), from its start to past its end.
    input.drag(text.x + 4, text.y + 7, text.x + text.width - 8, text.y + 7);
    xkrun::release(running, "selected");
    EXPECT_EQ(xkrun::waitForRecord(running, "state paste"),
              std::string("state paste sensitive=0 managed=1 label=") + msg(XKM_MENU_PASTE));
    std::string log = xkrun::logOf(running);
    EXPECT_NE(log.find(std::string("state copy sensitive=1 managed=1 label=") + msg(XKM_MENU_COPY)), std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("state cut sensitive=0 managed=1 label=") + msg(XKM_MENU_CUT)), std::string::npos)
        << log;

    input.click(edit);
    xkrun::release(running, "posted");
    xkinput::Geometry copy = xkinput::geometryOf(running, "copy");
    ASSERT_TRUE(copy.ok) << xkrun::logOf(running);
    input.click(copy);
    xkrun::release(running, "copied");
    ASSERT_NE(xkrun::waitForRecord(running, "state edit"), "");
    EXPECT_EQ(input.selectionText("CLIPBOARD"), "one");
    xkrun::release(running, "done");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
}

// A window made larger by the window manager gives the panes the room, and
// the new pane-area size is what the next run starts with.
TEST_F(CompareWindow, ResizedWindowMovesThePanesAndItsSizeIsSaved)
{
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"},
                                          "geometry mainWindow\ngeometry paned_layout\ngeometry text#2\n"
                                          "await resized\ngeometry paned_layout\ngeometry text#2\n"
                                          "activate exit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry before = xkinput::geometryOf(running, "paned_layout");
    xkinput::Geometry textBefore = xkinput::geometryOf(running, "text#2");
    ASSERT_TRUE(window.ok && before.ok && textBefore.ok) << xkrun::logOf(running);
    EXPECT_EQ(before.width, 850);
    EXPECT_EQ(before.height, 620);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    Window shell = input.topLevelOf(window.window);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(input.display(), shell, &attrs));
    input.resize(shell, attrs.width + 100, attrs.height - 60);
    xkrun::release(running, "resized");
    xkinput::Geometry after = xkinput::parseGeometry(xkrun::waitForRecord(running, "geometry paned_layout", 2));
    xkinput::Geometry textAfter = xkinput::parseGeometry(xkrun::waitForRecord(running, "geometry text#2", 2));
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(after.width, before.width + 100);
    EXPECT_EQ(after.height, before.height - 60);
    EXPECT_GT(textAfter.width, textBefore.width);
    EXPECT_EQ(textAfter.height, textBefore.height - 60);
    EXPECT_NE(prefs().find("text_file_op*dimensions: " + std::to_string(after.width) + " " +
                           std::to_string(after.height) + "\n"),
              std::string::npos)
        << prefs();

    // The next run starts with that size.
    xkrun::Run again = xkrun::run(dir, {"a.txt", "b.txt"}, "geometry paned_layout\nquit\n");
    EXPECT_NE(again.log.find(" width=" + std::to_string(after.width) + " height=" + std::to_string(after.height)),
              std::string::npos)
        << again.log;
}

// The first shown line of a pane, from a "state text#N" record.
int topLine(const std::string &record)
{
    std::size_t at = record.find(" top_line=");
    return at == std::string::npos ? -1 : std::atoi(record.c_str() + at + 10);
}

// Locked panes stay together however one of them scrolls: the mouse wheel
// over a pane, or Page Down, Down and Up in the pane that has the focus.
TEST_F(CompareWindow, LockedPanesScrollTogetherWithTheWheelAndTheKeys)
{
    const int steps = 6;
    std::string script = "geometry mainWindow\ngeometry text#1\ngeometry text#2\n";
    for (int n = 1; n <= steps; ++n)
        script += "await go" + std::to_string(n) + "\nstate text#1\nstate text#2\n";
    script += "await shot\nquit\n";
    xkrun::Running running = xkrun::start(dir, longFiles(), script);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry one = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry two = xkinput::geometryOf(running, "text#2");
    ASSERT_TRUE(window.ok && one.ok && two.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    auto keys = [&](KeySym sym, int times) {
        for (int i = 0; i < times; ++i)
            input.key(sym);
    };
    struct Step {
        const char *what;
        std::function<void()> act;
    } script_steps[steps] = {
        {"wheel down over pane 1", [&] { input.wheel(one.centerX(), one.centerY(), true); }},
        {"wheel down over pane 2", [&] { input.wheel(two.centerX(), two.centerY(), true); }},
        {"Page Down in pane 2",
         [&] {
             input.click(two.x + 10, two.y + 10);
             input.key(XK_Next);
         }},
        {"Down in pane 2", [&] { keys(XK_Down, 80); }},
        {"Up in pane 2", [&] { keys(XK_Up, 100); }},
        {"wheel up over pane 1", [&] { input.wheel(one.centerX(), one.centerY(), false); }},
    };
    int previous = 0;
    for (int n = 1; n <= steps; ++n) {
        const Step &step = script_steps[n - 1];
        step.act();
        xkrun::release(running, "go" + std::to_string(n));
        int top1 = topLine(xkrun::waitForRecord(running, "state text#1", n));
        int top2 = topLine(xkrun::waitForRecord(running, "state text#2", n));
        EXPECT_NE(top1, previous) << step.what << " scrolls";
        EXPECT_EQ(top2, top1) << step.what;
        previous = top1;
    }
    input.screenshot(window.window, "compare_locked_panes_scrolled");
    xkrun::release(running, "shot");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
}

// A pane scrolled from outside, by a locked neighbour or by its own scroll
// bar, keeps no piece of its text cursor: the cursor left at the start of
// the first line reaches into the pane's left margin, which must be blank
// again once that line is scrolled away.
TEST_F(CompareWindow, PaneScrolledFromOutsideKeepsNoPieceOfTheCursor)
{
    xkrun::Running running =
        xkrun::start(dir, longFiles(),
                     "geometry mainWindow\ngeometry text#1\ngeometry text#2\ngeometry scroller/VertScrollBar#2\n"
                     "await go1\nstate text#2\nawait go2\nstate text#2\nawait go3\nstate text#2\n"
                     "await go4\nstate text#2\nawait done\nquit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry one = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry two = xkinput::geometryOf(running, "text#2");
    xkinput::Geometry bar = xkinput::geometryOf(running, "scroller/VertScrollBar#2");
    ASSERT_TRUE(window.ok && one.ok && two.ok && bar.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    // Pixels of the pane's left margin (the text starts 3 pixels in) that
    // differ from its background.
    auto marked = [&] {
        vexa::xtest::Pixels p = vexa::xtest::read_pixels(input.display(), two.window, 0, 0, two.width, two.height);
        int count = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = 0; x < 3; ++x)
                count += p.at(x, y) != p.at(0, 0);
        return count;
    };
    struct Step {
        const char *what;
        std::function<void()> act;
        bool cursorShown;
    } steps[] = {
        // The cursor at the start of pane 2, the focus back in pane 1: pane
        // 2 shows its cursor dimmed, without blinking.
        {"cursor placed",
         [&] {
             input.click(two.x + 2, two.y + 6);
             input.click(one.x + 2, one.y + 6);
         },
         true},
        {"wheel over the locked neighbour",
         [&] {
             input.moveTo(one.centerX(), one.centerY());
             input.press(5);
             input.releaseButton(5);
         },
         false},
        {"back again",
         [&] {
             input.press(4);
             input.releaseButton(4);
         },
         true},
        {"the pane's own scroll bar", [&] { input.click(bar.centerX(), bar.y + bar.height - 5); }, false},
    };
    int n = 0;
    for (const Step &step : steps) {
        ++n;
        step.act();
        xkrun::release(running, "go" + std::to_string(n));
        ASSERT_NE(xkrun::waitForRecord(running, "state text#2", n), "") << step.what;
        if (step.cursorShown)
            EXPECT_GT(marked(), 0) << step.what;
        else
            EXPECT_EQ(marked(), 0) << step.what;
    }
    input.screenshot(two.window, "compare_pane_scrolled_from_outside");
    xkrun::release(running, "done");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
}

// A middle-button click in a pane, even one that pastes nothing, leaves the
// menus' keys working: Alt+F4 still ends the run.
TEST_F(CompareWindow, AcceleratorsWorkAfterAMiddleClickInAPane)
{
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"},
                                          "geometry mainWindow\ngeometry text#2\n"
                                          "await clicked\nstate text#2\nawait late\nquit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry text = xkinput::geometryOf(running, "text#2");
    ASSERT_TRUE(window.ok && text.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    input.click(text.x + 20, text.y + 20, 2);
    xkrun::release(running, "clicked");
    ASSERT_NE(xkrun::waitForRecord(running, "state text#2"), "");
    input.key(XK_F4, {XK_Alt_L});
    const bool ended = xkrun::endsWithin(running, 5000);
    EXPECT_TRUE(ended) << "Alt+F4 after a middle click";
    xkrun::release(running, "late");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
}

// A saved size is kept within the screen (1024 by 768 here): at least 200
// by 200, at most 10 pixels narrower and 130 lower than the screen.
TEST_F(CompareWindow, SavedSizeIsClampedToTheScreen)
{
    struct Case {
        const char *saved;
        int minWidth, width, height;
    } cases[] = {
        {"100 100", 200, 0, 200},
        {"5000 5000", 0, 1014, 638},
        {"700 300", 0, 700, 300},
    };
    for (const Case &c : cases) {
        mkdir((dir + "/vexa").c_str(), 0700);
        xkrun::writeFile(dir + "/vexa/xkestrin.prefs", std::string("text_file_op*dimensions: ") + c.saved + "\n");
        xkrun::Run r = xkrun::run(dir, {"a.txt", "b.txt"}, "geometry paned_layout\nquit\n");
        xkinput::Geometry g = xkinput::parseGeometry(r.records().at(1));
        ASSERT_TRUE(g.ok) << r.log;
        if (c.width)
            EXPECT_EQ(g.width, c.width) << c.saved;
        else
            EXPECT_GE(g.width, c.minWidth) << c.saved; // the tool bar may want more
        EXPECT_EQ(g.height, c.height) << c.saved;
    }
}

} // namespace
