// What the real program's windows show after a person's first actions,
// under Xvfb: the navigation with nothing to navigate to, the merge
// result's last line once its line end is deleted and typed again, and
// the footer's summary of the start-up merge of directory listings.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "test_coded_dir.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

using xkrun::field;

// A label's text in a state record: the rest of the record.
std::string labelOf(const std::string &record)
{
    std::size_t at = record.find(" label=");
    return at == std::string::npos ? "<none>" : record.substr(at + 7);
}

using WindowState = xkrun::Test;

// Identical files: once the user chose to look at them, every navigation
// action is insensitive, on the tool bar and in the menu, and pressing
// them changes nothing.
TEST_F(WindowState, NothingToNavigateToLeavesNavigationInsensitive)
{
    xkrun::writeFile(dir + "/a.txt", "one\ntwo\n");
    xkrun::writeFile(dir + "/b.txt", "one\ntwo\n");
    const char *actions[] = {"to_first", "previous", "current", "next", "to_last", "prev_unresolve", "next_unresolve"};
    std::string script = "answer 0\ngeometry mainWindow\ngeometry navigate/next\nawait pressed\n";
    for (const char *a : actions)
        script += std::string("state navigate/") + a + "\nstate " + a + "\n";
    script += "state tool_status#2\nquit\n";
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"}, script);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry next = xkinput::geometryOf(running, "navigate/next");
    ASSERT_TRUE(window.ok && next.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    input.click(next);
    input.key(XK_Right, {XK_Alt_L});
    input.key(XK_End, {XK_Alt_L});
    xkrun::release(running, "pressed");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 0) << r.log;
    for (const char *a : actions) {
        // The tool button, then the menu item (the first of that name).
        for (const std::string &place : {std::string("navigate/"), std::string()}) {
            std::string record = xkrun::waitForRecord(running, "state " + place + a + " ", 1, 0);
            EXPECT_EQ(field(record, "sensitive"), "0") << record;
        }
    }
    EXPECT_EQ(labelOf(xkrun::waitForRecord(running, "state tool_status#2", 1, 0)),
              std::string("0 ") + msg(XKM_DIFFERENCES));
}

// Pixels of a window that are neither its background (its last pixel)
// nor black: the ink of coloured lines.
int colouredInk(const vexa::xtest::Pixels &p)
{
    if (p.width == 0)
        return -1;
    const unsigned long background = p.at(p.width - 1, p.height - 1);
    int n = 0;
    for (unsigned long pixel : p.data)
        n += pixel != background && pixel != 0;
    return n;
}

// The merge result ends in a resolved point of two lines. Deleting the
// final line end by keys leaves its last line numbered and in the
// point's colour, the merge object's lines in step with the pane's; the
// line end typed again restores the start; the saved text has no final
// line end.
TEST_F(WindowState, LastLineOfTheResultKeepsNumberAndColourWithoutItsLineEnd)
{
    xkrun::writeFile(dir + "/base.txt", "a\nb\nc\n");
    xkrun::writeFile(dir + "/mine.txt", "a\nb\nc\n");
    xkrun::writeFile(dir + "/theirs.txt", "a\nB\nC\n");
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                     "answer 1\ngeometry mainWindow\ngeometry merge_layout/text#1\ngeometry merge_layout/draw_area#1\n"
                     "state merge_layout/text#1\n"
                     "await drawn1\ngeometry mainWindow\nawait drawn2\ngeometry mainWindow\n"
                     "await deleted\nstate merge_layout/text#1\n"
                     "await drawn3\ngeometry mainWindow\nawait drawn4\ngeometry mainWindow\n"
                     "await shot\nawait typed\nstate merge_layout/text#1\n"
                     "await saved\nstate save\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry text = xkinput::geometryOf(running, "merge_layout/text#1");
    xkinput::Geometry gutter = xkinput::geometryOf(running, "merge_layout/draw_area#1");
    ASSERT_TRUE(window.ok && text.ok && gutter.ok) << xkrun::logOf(running);
    const std::string start = xkrun::waitForRecord(running, "state merge_layout/text#1 ");
    EXPECT_EQ(field(start, "merge_total"), "4") << start;
    EXPECT_EQ(field(start, "merge_blocks"), "1:1:0,2:2:10,4:1:9") << start;
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    // The pane as it draws itself anew (exposed, as when a window that
    // covered it goes away): the record after the gate comes once the
    // program has handled the exposure and its drawing reached the server.
    int drawn = 0;
    auto grab = [&](const xkinput::Geometry &g) {
        XClearArea(input.display(), (Window)g.window, 0, 0, 0, 0, True);
        XSync(input.display(), False);
        xkrun::release(running, "drawn" + std::to_string(++drawn));
        EXPECT_NE(xkrun::waitForRecord(running, "geometry mainWindow ", drawn + 1), "") << xkrun::logOf(running);
        return vexa::xtest::read_pixels(input.display(), (Window)g.window, 0, 0, (unsigned)g.width, (unsigned)g.height);
    };
    // The cursor to the end first, so that it is out of the lines drawn.
    input.click(text.x + text.width / 2, text.y + 30);
    input.key(XK_End, {XK_Control_L});
    const vexa::xtest::Pixels textBefore = grab(text), gutterBefore = grab(gutter);

    input.key(XK_BackSpace);
    xkrun::release(running, "deleted");
    const std::string deleted = xkrun::waitForRecord(running, "state merge_layout/text#1 ", 2);
    EXPECT_EQ(field(deleted, "merge_total"), "3") << deleted;
    EXPECT_EQ(field(deleted, "merge_blocks"), "1:1:0,2:2:10") << deleted;
    const vexa::xtest::Pixels textAfter = grab(text), gutterAfter = grab(gutter);
    input.screenshot(window.window, "merge_window_last_line_open");
    xkrun::release(running, "shot");
    // The gutter shows the same numbers and marks; the point's two lines
    // keep their colour.
    EXPECT_TRUE(gutterAfter.data == gutterBefore.data) << "the gutter changed";
    EXPECT_GE(colouredInk(textAfter), colouredInk(textBefore) * 9 / 10);
    EXPECT_GT(colouredInk(textBefore), 0);

    input.key(XK_Return);
    xkrun::release(running, "typed");
    const std::string typed = xkrun::waitForRecord(running, "state merge_layout/text#1 ", 3);
    EXPECT_EQ(field(typed, "merge_total"), "4") << typed;
    EXPECT_EQ(field(typed, "merge_blocks"), "1:1:0,2:2:10,4:1:9") << typed;
    input.key(XK_BackSpace);
    input.key(XK_s, {XK_Control_L});
    xkrun::release(running, "saved");
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state save "), "sensitive"), "0") << "not saved";
    input.key(XK_F4, {XK_Alt_L});
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), "a\nB\nC");
}

// A merge of directory listings shows the start-up merge's summary in the
// footer, as a merge of text files does, and keeps it once the summary's
// dialog is closed.
TEST_F(WindowState, StartUpMergeSummaryStaysInTheFooter)
{
    using vexa_test::Row;
    const std::vector<Row> base = {{"README", "obj:1", "0", "", "-1", "alice"},
                                   {"main.c", "obj:2", "0", "", "-1", "alice"},
                                   {"old.txt", "obj:3", "0", "", "-1", "carol"}};
    std::vector<Row> mine = base, theirs = base;
    mine[1].object = "obj:12";
    theirs.pop_back();
    xkrun::writeFile(dir + "/base.ddiff", vexa_test::listing_text("base", base));
    xkrun::writeFile(dir + "/mine.ddiff", vexa_test::listing_text("mine", mine));
    xkrun::writeFile(dir + "/theirs.ddiff", vexa_test::listing_text("theirs", theirs));
    xkrun::writeFile(dir + "/base.txt", "a\nb\nc\n");
    xkrun::writeFile(dir + "/mine.txt", "a\nB\nc\n");
    xkrun::writeFile(dir + "/theirs.txt", "a\nb\n");
    const std::string script = "answer 1\nwait 300\nstate footer/message\nquit\n";
    xkrun::Run dirs =
        xkrun::run(dir, {"-dir", "-base", "base.ddiff", "-out", "result.ddiff", "mine.ddiff", "theirs.ddiff"}, script);
    xkrun::Run texts = xkrun::run(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"}, script);
    for (const xkrun::Run *r : {&dirs, &texts}) {
        std::string record;
        for (const std::string &line : r->records())
            if (line.rfind("state footer/message", 0) == 0)
                record = line;
        EXPECT_EQ(labelOf(record), "2 resolved, 0 conflicts detected") << r->log;
    }
}

} // namespace
