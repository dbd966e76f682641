// The main window's dialogs in the real program under Xvfb, used as a
// person does: Ctrl+F and typing in the find dialog, the Tools and Edit
// menus opening the options and properties dialogs, clicks and keys in
// them, what the panes show afterwards (text and pixels), what the next
// run reads back, and a pane shown through a stand-in web browser.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <dirent.h>
#include <functional>
#include <map>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

// The part of a record after "NAME=" up to the next blank.
std::string field(const std::string &record, const std::string &name)
{
    std::size_t at = record.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return record.substr(at, record.find(' ', at) - at);
}

std::vector<std::string> recordsStarting(const xkrun::Run &r, const std::string &prefix)
{
    std::vector<std::string> out;
    for (const std::string &line : r.records())
        if (line.rfind(prefix, 0) == 0)
            out.push_back(line);
    return out;
}

class Dialogs : public xkrun::Test {
protected:
    // One step of a run: the test acts, then lets the script go on to the
    // records of that step; answers the first record of the step.
    std::string step(const xkrun::Running &running, const std::function<void()> &act, const std::string &recordPrefix)
    {
        ++m_step;
        act();
        xkrun::release(running, "go" + std::to_string(m_step));
        ++m_seen[recordPrefix];
        return xkrun::waitForRecord(running, recordPrefix, m_seen[recordPrefix]);
    }
    int m_step = 0;
    std::map<std::string, int> m_seen;
};

// Ctrl+F opens the find dialog on the first pane; the text typed is found
// forward through adjacent occurrences to the end ("No more occurrences"),
// then backward to the first; a text that does not occur is named in the
// message. The search does not wrap around. The messages' dialogs are
// closed by the hook.
TEST_F(Dialogs, FindForwardBackwardAndItsMessages)
{
    xkrun::writeFile(dir + "/a.txt", "one\nabab\nthree ab\n");
    xkrun::writeFile(dir + "/b.txt", "one\nabab\nfour\n");
    std::string script = "geometry mainWindow\nawait go1\ngeometry text_field\ngeometry backward\n";
    for (int i = 2; i <= 11; ++i)
        script += "await go" + std::to_string(i) + "\nstate text#1\n";
    script += "await end\nquit\n";
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"}, script);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    ASSERT_TRUE(window.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));

    step(
        running, [&] { input.key(XK_f, {XK_Control_L}); }, "geometry text_field");
    xkinput::Geometry text = xkinput::geometryOf(running, "text_field");
    xkinput::Geometry backward = xkinput::geometryOf(running, "backward");
    ASSERT_TRUE(text.ok && backward.ok) << xkrun::logOf(running);
    input.focus(input.topLevelOf(text.window));
    input.click(text);

    // "one\n" is 0-3, "abab" 4-7, "three ab" from 9.
    struct Find {
        std::function<void()> act;
        std::string selection;
    } finds[] = {
        {[&] { input.type("ab\n"); }, "4-6"},
        {[&] { input.key(XK_Return); }, "6-8"},
        {[&] { input.key(XK_Return); }, "15-17"},
        {[&] { input.key(XK_Return); }, "15-17"}, // no more
        {[&] { input.click(backward); }, "15-17"},
        // Backward starts at the cursor, which is after the last match.
        {[&] { input.key(XK_Return); }, "15-17"},
        {[&] { input.key(XK_Return); }, "6-8"},
        {[&] { input.key(XK_Return); }, "4-6"},
        {[&] { input.key(XK_Return); }, "4-6"}, // no more
        {[&] {
             // Back from the direction toggles to the text field (a click
             // there could make a double click that selects the word).
             input.key(XK_Tab, {XK_Shift_L});
             input.key(XK_End);
             input.key(XK_BackSpace);
             input.key(XK_BackSpace);
             input.type("zz\n");
         },
         "4-6"}, // not found
    };
    for (const Find &f : finds) {
        std::string record = step(running, f.act, "state text#1 ");
        EXPECT_EQ(field(record, "selection"), f.selection) << "step " << m_step << ": " << record;
    }
    xkrun::release(running, "end");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    std::vector<std::string> dialogs = recordsStarting(r, "dialog information ");
    const std::string noMore = std::string("dialog information name=Information text=") + msg(XKM_NO_MORE_OCCURRENCES);
    ASSERT_EQ(dialogs.size(), 3u) << r.log;
    EXPECT_EQ(dialogs[0].rfind(noMore, 0), 0u) << dialogs[0];
    EXPECT_EQ(dialogs[1].rfind(noMore, 0), 0u) << dialogs[1];
    EXPECT_EQ(
        dialogs[2].rfind(std::string("dialog information name=Information text=") + msg(XKM_CANT_FIND) + " \"zz\"", 0),
        0u)
        << dialogs[2];
}

// Edit "properties" in a comparison: the line termination is for merges
// only; turning "ignore white space" on and pressing Return (OK) makes the
// session again at once, and "Save as preference" keeps it for the next run.
TEST_F(Dialogs, PropertiesIgnoreWhiteSpaceMakesTheSessionAgain)
{
    xkrun::writeFile(dir + "/a.txt", "one\ntwo\nthree\n");
    xkrun::writeFile(dir + "/b.txt", "one  \ntwo\nthree\n");
    xkrun::Running running =
        xkrun::start(dir, {"a.txt", "b.txt"},
                     "watch tool_status#2\ngeometry mainWindow\ngeometry menuBar/edit\n"
                     "await go1\ngeometry properties\n"
                     "answer user\n"
                     "geometry Properties_form\ngeometry ignore\ngeometry persit\nstate Output Line Termination\n"
                     "await go2\nstate ignore\n"
                     "await go3\nstate persit\n"
                     "await done\nquit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry edit = xkinput::geometryOf(running, "menuBar/edit");
    ASSERT_TRUE(window.ok && edit.ok) << xkrun::logOf(running);
    EXPECT_EQ(field(xkrun::waitForRecord(running, "watch tool_status#2"), "label"), "1");
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));

    step(
        running, [&] { input.click(edit); }, "geometry properties");
    xkinput::Geometry item = xkinput::geometryOf(running, "properties");
    ASSERT_TRUE(item.ok) << xkrun::logOf(running);
    input.click(item);
    xkinput::Geometry form = xkinput::geometryOf(running, "Properties_form");
    xkinput::Geometry ignore = xkinput::geometryOf(running, "ignore");
    xkinput::Geometry persist = xkinput::geometryOf(running, "persit");
    ASSERT_TRUE(form.ok && ignore.ok && persist.ok) << xkrun::logOf(running);
    EXPECT_NE(xkrun::waitForRecord(running, "state Output Line Termination").find("sensitive=0"), std::string::npos);
    // (The toggles are gadgets: the form has their window.)
    input.focus(input.topLevelOf(form.window));
    EXPECT_EQ(field(step(
                        running, [&] { input.click(ignore); }, "state ignore"),
                    "set"),
              "1");
    EXPECT_EQ(field(step(
                        running, [&] { input.click(persist); }, "state persit"),
                    "set"),
              "1");
    // The count of differences changes when the new session is shown.
    input.key(XK_Return);
    std::string status = xkrun::waitForRecord(running, "watch tool_status#2", 2);
    EXPECT_EQ(field(status, "label"), "0") << xkrun::logOf(running);
    xkrun::release(running, "done");
    xkrun::Run r = xkrun::finish(running);
    // Now identical.
    EXPECT_EQ(r.status, 0) << r.log;
    EXPECT_NE(r.log.find("dialog template name=Properties text= buttons=OK|Cancel|Help answer=user"), std::string::npos)
        << r.log;

    // The next run ignores white space from the start.
    xkrun::Run next = xkrun::run(dir, {"a.txt", "b.txt"}, "state tool_status#2\nquit\n");
    std::vector<std::string> statuses = recordsStarting(next, "state tool_status#2");
    ASSERT_EQ(statuses.size(), 1u) << next.log;
    EXPECT_EQ(field(statuses[0], "label"), "0") << next.log;
}

} // namespace
