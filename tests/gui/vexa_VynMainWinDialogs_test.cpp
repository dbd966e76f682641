// The main window's dialogs in the real program under Xvfb, used as a
// person does: Ctrl+F and typing in the find dialog, the Tools and Edit
// menus opening the options and properties dialogs, clicks and keys in
// them, what the panes show afterwards (text and pixels), what the next
// run reads back, and a pane shown through a stand-in web browser.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "test_files.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <sstream>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

using xkrun::field;

std::string screenshotPath(const char *name)
{
    std::string folder = std::string(VEXA_BINARY_DIR) + "/screenshots";
    mkdir(folder.c_str(), 0755);
    return folder + "/" + name + ".png";
}

// A screenshot of the top-level window that holds `window` (a dialog, say),
// for a person to look at.
void shootTopLevel(xkinput::Input &input, unsigned long window, const char *name)
{
    XWindowAttributes a{};
    const Window top = (Window)input.topLevelOf(window);
    if (!top || !XGetWindowAttributes(input.display(), top, &a))
        return;
    vexa::xtest::write_png(vexa::xtest::read_pixels(input.display(), top, 0, 0, (unsigned)a.width, (unsigned)a.height),
                           screenshotPath(name));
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
    shootTopLevel(input, text.window, "find_dialog");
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

namespace {

using xkinput::grabPane;
using xkinput::PanePixels;

// A run driven step by step: each step is the test's input, then the
// script's queries (widget places and states) that the next step needs;
// an "answer N" among them answers the next dialog the program posts.
// The script pauses at "await goN" until the test has acted, or, for a
// step whose input posts a modal dialog, at "answer user" (so that the
// dialog is left to real input).
class Steps {
public:
    struct Step {
        std::function<void()> act;
        std::vector<std::string> queries;
        bool postsDialog = false;
    };
    // The queries before any input.
    explicit Steps(std::vector<std::string> first) : m_first(std::move(first)) {}
    void add(std::function<void()> act, std::vector<std::string> queries, bool postsDialog = false)
    {
        m_steps.push_back({std::move(act), std::move(queries), postsDialog});
    }
    std::string script(const std::string &tail) const
    {
        std::string s;
        for (const std::string &q : m_first)
            s += q + "\n";
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            s += m_steps[i].postsDialog ? std::string("answer user\n") : "await go" + std::to_string(i + 1) + "\n";
            for (const std::string &q : m_steps[i].queries)
                s += q + "\n";
        }
        return s + tail;
    }
    // Starts the program on the script, with no gate of an earlier run
    // left in the folder.
    xkrun::Running start(const std::string &dir, const std::vector<std::string> &args, const std::string &tail) const
    {
        for (std::size_t i = 0; i <= m_steps.size(); ++i)
            std::remove((dir + "/go" + std::to_string(i)).c_str());
        std::remove((dir + "/end").c_str());
        return xkrun::start(dir, args, script(tail));
    }
    // Starts the program (as `running`, which the steps may use), runs
    // every step and lets the script end ("await end", quit) after
    // `watches`; `why` stays empty when every record came.
    xkrun::Run runAll(xkrun::Running &running, const std::string &dir, const std::vector<std::string> &args,
                      std::map<std::string, std::string> &answers, std::string *why, const std::string &watches = "")
    {
        why->clear();
        running = start(dir, args, watches + "await end\nquit\n");
        run(running, answers, why);
        xkrun::release(running, "end");
        return xkrun::finish(running);
    }
    // Runs every step: waits for the queries' records, which `answers`
    // gets by query; acts; lets the script go on. False (with the log)
    // when the records did not come.
    bool run(const xkrun::Running &running, std::map<std::string, std::string> &answers, std::string *why)
    {
        std::size_t seen = 0;
        auto collect = [&](const std::vector<std::string> &queries) {
            for (const std::string &q : queries) {
                // An answer for a dialog to come leaves no record of its own.
                if (q.rfind("answer ", 0) == 0)
                    continue;
                std::string prefix = q + " ";
                std::string record;
                for (int tries = 0; record.empty() && tries < 3000; ++tries) {
                    const bool ended = xkrun::ended(running);
                    std::vector<std::string> lines;
                    std::stringstream ss(xkrun::logOf(running));
                    for (std::string line; std::getline(ss, line);)
                        lines.push_back(line);
                    for (std::size_t i = seen; i < lines.size(); ++i)
                        if (lines[i].rfind(prefix, 0) == 0) {
                            record = lines[i];
                            seen = i + 1;
                            break;
                        }
                    if (record.empty() && ended)
                        break;
                    if (record.empty())
                        usleep(20000);
                }
                if (record.empty()) {
                    *why = "no record for \"" + q + "\":\n" + xkrun::logOf(running);
                    return false;
                }
                answers[q] = record;
            }
            return true;
        };
        if (!collect(m_first))
            return false;
        for (std::size_t i = 0; i < m_steps.size(); ++i) {
            m_steps[i].act();
            if (!m_steps[i].postsDialog)
                xkrun::release(running, "go" + std::to_string(i + 1));
            if (!collect(m_steps[i].queries))
                return false;
        }
        return true;
    }

private:
    std::vector<std::string> m_first;
    std::vector<Step> m_steps;
};

// Two files: one changed line (2), then a tab before X (3) between X
// after 8 spaces (4) and X after 14 spaces (5).
const char kOptionsA[] = "one\nabc\n\tX\n        X\n              X\n";
const char kOptionsB[] = "one\nabd\n\tX\n        X\n              X\n";
const char kOrange[] = "#ff8c00";

// What the options run changes, seen in the first pane: the changed line
// in the new colour and underlined, nothing else in it; the tab 14 wide.
void expectOptionsApplied(const PanePixels &p, Display *display, const char *when)
{
    SCOPED_TRACE(when);
    const unsigned long orange = vexa::xtest::named_pixel(display, kOrange);
    ASSERT_EQ(p.bands.size(), 5u);
    for (std::size_t i = 0; i < p.bands.size(); ++i)
        EXPECT_EQ(p.count(p.bands[i], orange) > 0, i == 1) << "line " << i + 1;
    const PanePixels::Band &changed = p.bands[1];
    // An underline runs along the whole line; no glyph stroke does.
    EXPECT_GE(p.longestRun(changed, orange), (changed.right - changed.left + 1) * 9 / 10);
    EXPECT_EQ(p.bands[2].left, p.bands[4].left);
    EXPECT_NE(p.bands[2].left, p.bands[3].left);
}

} // namespace

// Tools "options" through the menu bar: the changed lines' colour (typed
// into the colour chooser), their underline and the tab size (chosen in
// its drop-down list) changed by clicks and keys. Cancel leaves the pane's
// pixels as they were; OK shows the colour, the underline and the tab in
// the pane; quitting saves them and the next run starts with them.
TEST_F(Dialogs, OptionsChangeThePanesCancelKeepsThemTheNextRunReadsThemBack)
{
    xkrun::writeFile(dir + "/a.txt", kOptionsA);
    xkrun::writeFile(dir + "/b.txt", kOptionsB);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    std::map<std::string, std::string> at;
    auto g = [&at](const std::string &query) { return xkinput::parseGeometry(at[query]); };
    std::vector<PanePixels> grabs;
    auto grab = [&] { grabs.push_back(grabPane(input.display(), g("geometry text#1"))); };

    Steps steps({"geometry mainWindow", "geometry menuBar/tools", "geometry text#1"});
    // One use of the dialog, ending with the button named.
    auto useDialog = [&](const char *button) {
        steps.add(
            [&] {
                grab();
                input.focus(input.topLevelOf(g("geometry mainWindow").window));
                input.click(g("geometry menuBar/tools"));
            },
            {"geometry options"});
        steps.add([&] { input.click(g("geometry options")); }, {"geometry Format"});
        // The dialog shows the page it was left on: the format page first.
        steps.add(
            [&] {
                input.focus(input.topLevelOf(g("geometry Format").window));
                input.click(g("geometry Format"));
            },
            {"geometry under", "geometry color_button"});
        steps.add([&] { input.click(g("geometry under")); }, {"state under"});
        steps.add([&] { input.click(g("geometry color_button")); },
                  {"geometry color_text", "geometry color_chooser/OK"}, true);
        steps.add(
            [&] {
                input.focus(input.topLevelOf(g("geometry color_text").window));
                input.click(g("geometry color_text"));
                input.key(XK_End);
                for (int i = 0; i < 24; ++i)
                    input.key(XK_BackSpace);
                input.type(kOrange);
                input.click(g("geometry color_chooser/OK"));
            },
            {"geometry Display"});
        steps.add([&] { input.click(g("geometry Display")); }, {"geometry tab/tabs"});
        steps.add(
            [&] {
                xkinput::Geometry tabs = g("geometry tab/tabs");
                input.click(tabs.x + tabs.width - 8, tabs.centerY()); // its arrow
            },
            {"item tab/tabs/List 9"});
        steps.add([&] { input.click(g("item tab/tabs/List 9")); },
                  {"state tab/tabs/Text", std::string("geometry options/") + button});
        steps.add(
            [&, button] {
                xkinput::Geometry press = g(std::string("geometry options/") + button);
                shootTopLevel(input, press.window, "options_dialog");
                input.click(press);
            },
            {"state text#1", "state footer/message"});
    };
    useDialog("Cancel");
    useDialog("OK");
    steps.add(
        [&] {
            grab();
            // The compare window as the options left it, for a person to see.
            xkinput::Geometry w = g("geometry mainWindow");
            vexa::xtest::write_png(vexa::xtest::read_pixels(input.display(), (Window)w.window, 0, 0, (unsigned)w.width,
                                                            (unsigned)w.height),
                                   screenshotPath("options_applied_window"));
        },
        {});
    xkrun::Running running;
    std::string why;
    xkrun::Run r = steps.runAll(running, dir, {"a.txt", "b.txt"}, at, &why);
    ASSERT_TRUE(why.empty()) << why;
    EXPECT_EQ(r.status, 1) << r.log;
    ASSERT_EQ(grabs.size(), 3u);

    // The dialog took the input.
    for (const std::string &line : recordsStarting(r, "state under "))
        EXPECT_EQ(field(line, "set"), "1") << line;
    for (const std::string &line : recordsStarting(r, "state tab/tabs/Text "))
        EXPECT_EQ(field(line, "value"), "14") << line;

    // Before: red changed line, no orange; the tab as wide as 8 spaces.
    const PanePixels &before = grabs[0], &canceled = grabs[1], &applied = grabs[2];
    ASSERT_EQ(before.bands.size(), 5u) << "five lines of ink";
    const unsigned long orange = vexa::xtest::named_pixel(input.display(), kOrange);
    for (const PanePixels::Band &b : before.bands)
        EXPECT_EQ(before.count(b, orange), 0);
    EXPECT_EQ(before.bands[2].left, before.bands[3].left);
    EXPECT_NE(before.bands[2].left, before.bands[4].left);
    const unsigned long red = vexa::xtest::named_pixel(input.display(), "red3");
    EXPECT_GT(before.count(before.bands[1], red), 0);
    EXPECT_LT(before.longestRun(before.bands[1], red), (before.bands[1].right - before.bands[1].left + 1) / 2);

    // Cancel: the same pixels (the first line holds the insertion cursor,
    // which blinks while the pane has the focus).
    EXPECT_TRUE(canceled.sameBelow(before, before.bands[0].bottom + 1));
    std::vector<std::string> messages = recordsStarting(r, "state footer/message ");
    ASSERT_EQ(messages.size(), 2u) << r.log;
    EXPECT_NE(messages[0].find(std::string("label=") + msg(XKM_CANCELED)), std::string::npos) << messages[0];

    expectOptionsApplied(applied, input.display(), "after OK");

    // The next run starts with what was saved.
    Steps next({"geometry text#1"});
    next.add(grab, {});
    xkrun::Running again;
    next.runAll(again, dir, {"a.txt", "b.txt"}, at, &why);
    ASSERT_TRUE(why.empty()) << why;
    ASSERT_EQ(grabs.size(), 4u);
    expectOptionsApplied(grabs[3], input.display(), "next run");
}

namespace {

// A rendition text's value in a record, as the hook escaped it.
std::string escapedValue(const std::string &record)
{
    std::size_t at = record.find(" value=");
    if (at == std::string::npos)
        return "<none>";
    at += 7;
    return record.substr(at, record.find(" top_line=", at) - at);
}

// The value the watched widget shows once it is `want`, or the last one it
// showed when that does not come within `ms` milliseconds.
std::string watchedValue(const xkrun::Running &r, const std::string &path, const std::string &want, int ms = 20000)
{
    const std::string escaped = VkTestHook::escape(want);
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string last = "<never shown>";
    for (;;) {
        std::stringstream ss(xkrun::logOf(r));
        for (std::string line; std::getline(ss, line);)
            if (line.rfind("watch " + path + " ", 0) == 0)
                last = escapedValue(line);
        if (last == escaped || std::chrono::steady_clock::now() > end || xkrun::ended(r))
            return last;
        usleep(20000);
    }
}

} // namespace

// Edit "properties" in the merge window, by clicks: turning "ignore white
// space" on (and agreeing to start again) makes the session again, so the
// line that both contributors changed only in white space is no longer
// open and takes the base's wording; choosing the third contributor makes
// it again with that one's wording; "Window-Style <CR><LF>" is what the
// next save writes.
TEST_F(Dialogs, PropertiesInTheMergeWindowRemakeTheSessionAndSetTheLineEnds)
{
    xkrun::writeFile(dir + "/base.txt", "a\nb c\nd\n");
    xkrun::writeFile(dir + "/mine.txt", "a\nb  c\nd\n");
    xkrun::writeFile(dir + "/theirs.txt", "a\nb\tc\nd\n");
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    std::map<std::string, std::string> at;
    auto g = [&at](const std::string &query) { return xkinput::parseGeometry(at[query]); };
    xkrun::Running running;
    std::vector<std::string> shown; // the result pane before each use and at the end
    auto resultShows = [&](const std::string &want) { shown.push_back(watchedValue(running, "text#1", want)); };

    struct Inside {
        std::function<void()> act;
        std::vector<std::string> queries;
    };
    Steps steps({"geometry mainWindow", "geometry menuBar/edit"});
    // One use of the dialog: the result pane is awaited first, then the
    // dialog opened through the Edit menu, the steps inside it taken, and
    // OK pressed; `after` is what the program asks then.
    auto useDialog = [&](const std::string &resultBefore, std::vector<Inside> inside, std::vector<std::string> after) {
        steps.add(
            [&, resultBefore] {
                resultShows(resultBefore);
                input.focus(input.topLevelOf(g("geometry mainWindow").window));
                input.click(g("geometry menuBar/edit"));
            },
            {"geometry properties"});
        steps.add([&] { input.click(g("geometry properties")); },
                  {"geometry Properties_form", "geometry ignore", "geometry contrib", "geometry cr_lf",
                   "geometry Properties/OK"},
                  true);
        inside.front().act = [&, first = inside.front().act] {
            input.focus(input.topLevelOf(g("geometry Properties_form").window));
            first();
        };
        for (const Inside &step : inside)
            steps.add(step.act, step.queries);
        steps.add([&] { input.click(g("geometry Properties/OK")); }, after);
    };

    const std::string openPoint = std::string("a\n") + msg(XKM_MERGE_NEEDED_MARKER) + "\nd\n";
    useDialog(openPoint,
              {{[&] {
                    shootTopLevel(input, g("geometry Properties_form").window, "properties_merge_dialog");
                    input.click(g("geometry ignore"));
                },
                {"state ignore", "state contrib"}}},
              {"answer 1"});
    useDialog("a\nb c\nd\n",
              {{[&] {
                    xkinput::Geometry combo = g("geometry contrib");
                    input.click(combo.x + combo.width - 8, combo.centerY()); // its arrow
                },
                {"item contrib/List 3"}},
               {[&] { input.click(g("item contrib/List 3")); }, {"state contrib"}}},
              {"answer 1"});
    useDialog("a\nb\tc\nd\n", {{[&] { input.click(g("geometry cr_lf")); }, {"state cr_lf"}}}, {});
    steps.add(
        [&] {
            resultShows("a\nb\tc\nd\n");
            input.focus(input.topLevelOf(g("geometry mainWindow").window));
            input.key(XK_s, {XK_Control_L});
        },
        {"state save"});
    std::string why;
    xkrun::Run r = steps.runAll(running, dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"}, at,
                                &why, "watch text#1\n");
    ASSERT_TRUE(why.empty()) << why;
    EXPECT_EQ(r.status, 0) << r.log;

    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[0], VkTestHook::escape(openPoint));
    EXPECT_EQ(shown[1], VkTestHook::escape("a\nb c\nd\n")) << r.log;
    EXPECT_EQ(shown[2], VkTestHook::escape("a\nb\tc\nd\n")) << r.log;
    EXPECT_EQ(shown[3], VkTestHook::escape("a\nb\tc\nd\n")) << r.log;
    // The dialog took the clicks; starting again was asked twice.
    EXPECT_EQ(field(at["state ignore"], "set"), "1") << at["state ignore"];
    EXPECT_EQ(field(at["state cr_lf"], "set"), "1") << at["state cr_lf"];
    const std::vector<std::string> questions = recordsStarting(r, "dialog question ");
    ASSERT_EQ(questions.size(), 2u) << r.log;
    for (const std::string &q : questions)
        EXPECT_EQ(q.rfind(std::string("dialog question name=Question text=") +
                              VkTestHook::escape(msg(XKM_IGNORE_RESTART_QUESTION)),
                          0),
                  0u)
            << q;
    EXPECT_NE(at["state save"].find("sensitive=0"), std::string::npos) << at["state save"];
    EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), "a\r\nb\tc\r\nd\r\n");
}

namespace {

// A file URL as a browser must get it: every byte but the unreserved ones
// and the slashes percent-encoded.
std::string fileUrl(const std::string &path)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path)
        if (std::isalnum(c) || std::strchr("-._~/", c))
            url += (char)c;
        else
            url += {'%', hex[c >> 4], hex[c & 15]};
    return url;
}

} // namespace

// -html: the first pane's HTML button, clicked, writes the pane's text to
// a private file beside the document (whose name holds blanks and shell
// syntax) and starts the browser named by $BROWSER on it; the stand-in
// browser records the one argument it gets, a safe file URL; what it
// writes to its standard output comes up in the information dialog, what
// it writes to its standard error in the error dialog after it. The file is
// gone when the program has ended.
TEST_F(Dialogs, HtmlButtonShowsThePaneThroughTheBrowserAndCleansUp)
{
    const std::string document = "a b;$(touch pwned).txt";
    xkrun::writeFile(dir + "/" + document, "one\ntwo\n");
    xkrun::writeFile(dir + "/b.txt", "one\n2\n");
    const std::string standin = dir + "/standin", record = dir + "/record";
    xkrun::writeFile(standin,
                     "#!/bin/sh\n"
                     "{ printf 'argc %d\\n' $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                     "> \"$STANDIN_RECORD\"\n"
                     "printf 'browser says hello\\n'; printf 'browser warns\\n' >&2\n");
    chmod(standin.c_str(), 0755);
    setenv("BROWSER", standin.c_str(), 1);
    setenv("STANDIN_RECORD", record.c_str(), 1);
    xkrun::Running running = xkrun::start(dir, {"-html", document, "b.txt"},
                                          "geometry mainWindow\ngeometry render_html#1\nstate text#1\n"
                                          "answer user\ngeometry Information/OK\n"
                                          "answer user\ngeometry Error/OK\nawait end\nquit\n");
    unsetenv("BROWSER");
    unsetenv("STANDIN_RECORD");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry button = xkinput::geometryOf(running, "render_html#1");
    const std::string pane = escapedValue(xkrun::waitForRecord(running, "state text#1 "));
    ASSERT_TRUE(window.ok && button.ok) << xkrun::logOf(running);
    const std::vector<std::string> before = vexa_test::list_dir(dir);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    vexa::xtest::write_png(vexa::xtest::read_pixels(input.display(), (Window)window.window, 0, 0,
                                                    (unsigned)window.width, (unsigned)window.height),
                           screenshotPath("html_mode_window"));
    input.click(button);

    xkinput::Geometry info = xkinput::geometryOf(running, "Information/OK");
    ASSERT_TRUE(info.ok) << xkrun::logOf(running);
    shootTopLevel(input, info.window, "html_browser_output_dialog");
    // The new file beside the document, while the program runs.
    std::vector<std::string> made;
    for (const std::string &name : vexa_test::list_dir(dir))
        if (!std::binary_search(before.begin(), before.end(), name) && name != "record")
            made.push_back(name);
    ASSERT_EQ(made.size(), 1u) << ::testing::PrintToString(made);
    const std::string tmpFile = dir + "/" + made[0];
    struct stat st = {};
    ASSERT_EQ(lstat(tmpFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(VkTestHook::escape(xkrun::readFile(tmpFile)), pane);
    input.focus(input.topLevelOf(info.window));
    input.click(info);
    xkinput::Geometry ok = xkinput::geometryOf(running, "Error/OK");
    ASSERT_TRUE(ok.ok) << xkrun::logOf(running);
    shootTopLevel(input, ok.window, "html_browser_error_dialog");
    input.focus(input.topLevelOf(ok.window));
    input.click(ok);
    xkrun::release(running, "end");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;

    std::vector<std::string> dialogs = recordsStarting(r, "dialog error ");
    for (const std::string &d : recordsStarting(r, "dialog information "))
        dialogs.push_back(d);
    ASSERT_EQ(dialogs.size(), 2u) << r.log;
    EXPECT_EQ(dialogs[0], "dialog error name=Error text=browser warns\\n buttons=OK answer=user");
    EXPECT_EQ(dialogs[1], "dialog information name=Information text=browser says hello\\n buttons=OK answer=user");
    EXPECT_LT(r.log.find("dialog information "), r.log.find("dialog error ")) << r.log;
    EXPECT_EQ(xkrun::readFile(record), "argc 1\n" + fileUrl(tmpFile) + "\n");
    EXPECT_FALSE(xkrun::fileExists(tmpFile));
    EXPECT_FALSE(xkrun::fileExists(dir + "/pwned"));
}
