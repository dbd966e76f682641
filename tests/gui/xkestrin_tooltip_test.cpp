// Tool tips of the real program under Xvfb, brought up by the pointer
// resting on a tool button, a pane title and a block in the gutter: each
// tip's box fits its own text, and with tool tips turned off none comes.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "xkestrin_msg.h"

#include <X11/Xutil.h>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

class ToolTips : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        xkrun::writeFile(dir + "/a.txt", "one\ntwo\nthree\n");
        xkrun::writeFile(dir + "/b.txt", "one\n2\nthree\n");
    }
};

bool viewable(Display *display, unsigned long window)
{
    XWindowAttributes attrs{};
    return XGetWindowAttributes(display, (Window)window, &attrs) && attrs.map_state == IsViewable;
}

// Columns of background at the right of the tip's text: none means the
// text is cut, many that the box is wider than its text.
int blankColumnsAtRight(Display *display, const xkinput::Geometry &tip)
{
    vexa::xtest::Pixels p = vexa::xtest::read_pixels(display, (Window)tip.window, 0, 0, tip.width, tip.height);
    if (p.width == 0)
        return -1;
    const unsigned long background = p.at(p.width / 2, 1);
    for (int x = p.width - 1; x >= 0; --x)
        for (int y = 2; y < p.height - 2; ++y)
            if (p.at(x, y) != background)
                return p.width - 1 - x;
    return p.width;
}

// The pointer rests on a tool button with a long tip, on a pane title with
// a short one, and on a button with a long one again: each box ends a few
// pixels after its text, and the short one is much narrower.
TEST_F(ToolTips, EachTipFitsItsText)
{
    const char *places[] = {"navigate/next", "header_label#1", "navigate/to_first"};
    // The tip's label is watched: each new text is recorded once its box
    // is up.
    std::string script = "watch tooltip/tip\ngeometry mainWindow\n";
    for (const char *p : places)
        script += std::string("geometry ") + p + "\n";
    for (int i = 1; i <= 3; ++i)
        script += "await tip" + std::to_string(i) + "\ngeometry tooltip/tip\n";
    script += "await done\nquit\n";
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"}, script);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    std::vector<int> widths;
    int n = 0;
    for (const char *p : places) {
        ++n;
        xkinput::Geometry g = xkinput::geometryOf(running, p);
        ASSERT_TRUE(g.ok) << xkrun::logOf(running);
        // A title is longer than its text: its start is where the text is.
        input.moveTo(std::string(p).rfind("header", 0) == 0 ? g.x + 10 : g.centerX(), g.centerY());
        ASSERT_NE(xkrun::waitForRecord(running, "watch tooltip/tip ", n), "") << xkrun::logOf(running);
        xkrun::release(running, "tip" + std::to_string(n));
        xkinput::Geometry tip = xkinput::parseGeometry(xkrun::waitForRecord(running, "geometry tooltip/tip ", n));
        ASSERT_TRUE(tip.ok) << xkrun::logOf(running);
        int blank = blankColumnsAtRight(input.display(), tip);
        EXPECT_GE(blank, 2) << p << ": the text is cut";
        EXPECT_LE(blank, 10) << p << ": the box is wider than its text";
        widths.push_back(tip.width);
        if (n == 3)
            input.screenshot(tip.window, "tooltip_to_first");
    }
    EXPECT_LT(widths[1] * 2, widths[0]);
    EXPECT_LT(widths[1] * 2, widths[2]);
    EXPECT_NE(widths[0], widths[2]);
    xkrun::release(running, "done");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
}

// With tool tips turned off, pointing at a changed block in the gutter
// names it in the message area and pops no tip up.
TEST_F(ToolTips, TurnedOffTheyStayOffOverTheGutter)
{
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    for (const bool enabled : {true, false}) {
        mkdir((dir + "/vexa").c_str(), 0700);
        xkrun::writeFile(dir + "/vexa/xkestrin.prefs",
                         std::string("enable_tooltips_showing: ") + (enabled ? "true" : "false") + "\n");
        const std::string run = enabled ? "on" : "off";
        const std::string script = "watch tooltip/tip\ngeometry mainWindow\ngeometry draw_area#2\nawait hover_" + run +
            "\nstate message\ngeometry tooltip\nawait done_" + run + "\nquit\n";
        xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"}, script);
        xkinput::Geometry gutter = xkinput::geometryOf(running, "draw_area#2");
        ASSERT_TRUE(gutter.ok) << xkrun::logOf(running);
        // Once the gutter shows, from outside the window into its second
        // line, the changed one, 13 pixels a line below its margin of 2.
        input.moveTo(1000, 760);
        for (int i = 0; i < 100 && !viewable(input.display(), gutter.window); ++i)
            usleep(20 * 1000);
        input.moveTo(gutter.x + gutter.width / 2, gutter.y + 2 + 13 + 6);
        if (enabled)
            ASSERT_NE(xkrun::waitForRecord(running, "watch tooltip/tip "), "") << xkrun::logOf(running);
        else
            usleep(1600 * 1000); // the tip's delay is a second: none by then is none at all
        xkrun::release(running, "hover_" + run);
        EXPECT_EQ(xkrun::waitForRecord(running, "state message"),
                  std::string("state message sensitive=1 managed=1 label=") + msg(XKM_BLOCK_CHANGED) + " - " +
                      msg(XKM_CLICK_TO_SELECT));
        std::string record = xkrun::waitForRecord(running, "geometry tooltip");
        xkinput::Geometry tip = xkinput::parseGeometry(record);
        const bool shown = tip.ok && viewable(input.display(), tip.window);
        EXPECT_EQ(shown, enabled) << record;
        if (shown)
            input.screenshot(tip.window, "tooltip_gutter");
        xkrun::release(running, "done_" + run);
        xkrun::Run r = xkrun::finish(running);
        EXPECT_EQ(r.status, 1) << r.log;
    }
}

} // namespace
