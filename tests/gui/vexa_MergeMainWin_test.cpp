// The merge window of the real program under Xvfb, driven by real clicks
// and typing: the start-up automatic merge and its summary, stepping
// through the points, choosing and withdrawing contributors, the
// deleted-resolution marker, edits of the result pane vetted against the
// markers with the merge object's lines in step, the Edit and Tools merge
// commands, the line-termination and overwrite questions of a save, the
// questions on quitting, and the carriage-return display; and saved
// results that equal the command-line program's over a table of merges.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "test_files.h"
#include "test_run.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <algorithm>
#include <map>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

using xkrun::field;
using xkrun::valueOf;

std::string crlf(const std::string &text)
{
    std::string r;
    for (char c : text)
        r += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return r;
}

// The question dialog's buttons by answer, whatever their labels: the
// first is the message box's OK button, the second its Cancel button, the
// third its Help button.
const char FIRST[] = "Question/OK";
const char SECOND[] = "Question/Cancel";
const char THIRD[] = "Question/Help";

// Clicks the widget of the nth "geometry NAME" record once it came.
bool clickWhenShown(xkinput::Input &input, const xkrun::Running &running, const std::string &name, int nth = 1)
{
    xkinput::Geometry g = xkinput::parseGeometry(xkrun::waitForRecord(running, "geometry " + name + " ", nth));
    if (g.ok)
        input.click(g);
    return g.ok;
}

// The running program's main window as a top-level window, given the
// keyboard focus as a window manager gives it; 0 when it never said where
// it is.
unsigned long focusMainWindow(xkinput::Input &input, const xkrun::Running &running)
{
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    if (!window.ok || !input.ok())
        return 0;
    const unsigned long top = input.topLevelOf(window.window);
    input.focus(top);
    return top;
}

std::string yesNoCancel() { return std::string(msg(XKM_YES)) + "|" + msg(XKM_NO) + "|" + msg(XKM_CANCEL); }

std::string question(int text, const std::string &buttons)
{
    return std::string("dialog question name=Question text=") + VkTestHook::escape(msg(text)) + " buttons=" + buttons +
        " answer=user";
}

class MergeWindow : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        // Points: 1 line 3 mine's, 2 line 5 theirs', 3 line 7 mine's
        // deletion, 4 line 9 a conflict.
        xkrun::writeFile(dir + "/base.txt", vexa_test::numbered_lines(10, {}));
        xkrun::writeFile(dir + "/mine.txt", vexa_test::numbered_lines(10, {{3, "mine3"}, {7, ""}, {9, "mine9"}}));
        xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{5, "theirs5"}, {9, "theirs9"}}));
    }

    // The files' merge with mine's line 9 chosen and "new" typed as a line
    // of its own after the first.
    static std::string mineChosenNewTyped()
    {
        return "l1\nnew\n" +
            vexa_test::numbered_lines(10, {{1, ""}, {3, "mine3"}, {5, "theirs5"}, {7, ""}, {9, "mine9"}});
    }

    // Alt+F4 once the merge is saved: the run ends with 0 and the result
    // file holds `expected`.
    void quitSaved(xkinput::Input &input, xkrun::Running &running, const std::string &expected)
    {
        input.key(XK_F4, {XK_Alt_L});
        xkrun::Run run = xkrun::finish(running);
        EXPECT_EQ(run.status, 0) << run.log;
        EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), expected);
    }
};

// Start-up merges what it can decide and says so; the conflict is reached
// with the tool bar, resolved by clicking contributors, and the result
// pane takes typing only outside the markers. Quitting unsaved asks;
// Cancel stays; the saved result ends the run with 0.
TEST_F(MergeWindow, ClicksAndTypingResolveEditAndSave)
{
    const std::string summary = std::string("3 ") + msg(XKM_AUTO_RESOLVED) + "\n1 " + msg(XKM_LEFT_TO_RESOLVE) + " 1 " +
        msg(XKM_CONFLICTS_DETECTED) + "\n" + msg(XKM_REVISE_CHOICE);
    xkrun::Running running = xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                                          "answer 1\n"
                                          "state header_label#1\nstate header_label#2\nstate header_label#4\n"
                                          "state save\nstate restart\nstate unresolve\nstate text#1\n"
                                          "geometry mainWindow\ngeometry text#1\n"
                                          "geometry navigate/next_unresolve\n"
                                          "geometry Merge/contributor#2\ngeometry Merge/contributor#3\n"
                                          "await nav\nstate text#1\nstate unresolve\n"
                                          "await theirs\nstate text#1\n"
                                          "await mine\nstate text#1\n"
                                          "await withdrawn\nstate text#1\n"
                                          "await chosen\nstate text#1\n"
                                          "await marker\nstate text#1\n"
                                          "await typed\nstate text#1\n"
                                          "await erased\nstate text#1\n"
                                          "await quit1\nanswer 2\nstate save\n"
                                          "await saved\nstate text#1\nstate save\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry text = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry next = xkinput::geometryOf(running, "navigate/next_unresolve");
    xkinput::Geometry mine = xkinput::geometryOf(running, "Merge/contributor#2");
    xkinput::Geometry theirs = xkinput::geometryOf(running, "Merge/contributor#3");
    ASSERT_TRUE(window.ok && text.ok && next.ok && mine.ok && theirs.ok) << xkrun::logOf(running);
    std::string log = xkrun::logOf(running);
    EXPECT_NE(
        log.find("dialog information name=Information text=" + VkTestHook::escape(summary) + " buttons=OK answer=1"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find("state header_label#1 sensitive=1 managed=1 value=result.txt"), std::string::npos) << log;
    EXPECT_NE(
        log.find(std::string("state header_label#2 sensitive=1 managed=1 value=[1:") + msg(XKM_BASE) + "] base.txt"),
        std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("state header_label#4 sensitive=1 managed=1 value=[3:") + msg(XKM_TO_VERSION) +
                       "] theirs.txt"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("state save sensitive=1 managed=1 label=") + msg(XKM_MENU_SAVE)), std::string::npos)
        << log;
    EXPECT_NE(log.find(std::string("state restart sensitive=1")), std::string::npos) << log;
    const std::string marker = std::string(msg(XKM_MERGE_NEEDED_MARKER)) + "\n";
    const std::string deleted = msg(XKM_LINES_DELETED_MARKER);
    std::string first = xkrun::waitForRecord(running, "state text#1");
    EXPECT_EQ(valueOf(first),
              vexa_test::numbered_lines(10,
                                        {{3, "mine3"},
                                         {5, "theirs5"},
                                         {7, deleted.substr(0, deleted.size() - 1)},
                                         {9, marker.substr(0, marker.size() - 1)}}));

    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    EXPECT_TRUE(input.screenshot(window.window, "xkestrin_merge_window"));
    int n = 1;
    auto step = [&](const std::string &gate) {
        xkrun::release(running, gate);
        return xkrun::waitForRecord(running, "state text#1", ++n);
    };
    input.click(next);
    std::string r = step("nav");
    EXPECT_NE(xkrun::waitForRecord(running, "state unresolve", 2), "");
    input.click(theirs);
    r = step("theirs");
    EXPECT_EQ(valueOf(r),
              vexa_test::numbered_lines(
                  10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted.substr(0, deleted.size() - 1)}, {9, "theirs9"}}));
    input.click(mine);
    r = step("mine");
    EXPECT_EQ(
        valueOf(r),
        vexa_test::numbered_lines(
            10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted.substr(0, deleted.size() - 1)}, {9, "theirs9\nmine9"}}));
    EXPECT_EQ(field(r, "merge_total"), "12") << r;
    input.click(theirs); // withdraws the point
    r = step("withdrawn");
    EXPECT_EQ(valueOf(r), valueOf(first));
    input.click(mine);
    r = step("chosen");
    const std::string resolved = vexa_test::numbered_lines(
        10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted.substr(0, deleted.size() - 1)}, {9, "mine9"}});
    EXPECT_EQ(valueOf(r), resolved);

    // Typing into the deleted-resolution marker (line 7) is refused.
    input.click(text.x + 30, text.y + 5);
    input.key(XK_Home, {XK_Control_L});
    for (int i = 1; i < 7; ++i)
        input.key(XK_Down);
    input.type("xx");
    // Nor can line 8 be joined to the marker.
    input.key(XK_Down);
    input.key(XK_BackSpace);
    r = step("marker");
    EXPECT_EQ(valueOf(r), resolved);
    // A new line after line 1 is taken, and the merge object grows with it.
    input.key(XK_Home, {XK_Control_L});
    input.key(XK_End);
    input.type("\nnew");
    r = step("typed");
    EXPECT_EQ(valueOf(r), "l1\nnew\n" + resolved.substr(3));
    EXPECT_EQ(field(r, "merge_total"), "12") << r;
    EXPECT_EQ(field(r, "merge_blocks").substr(0, 4), "1:3:") << r;
    // Taken out again, the merge object shrinks with it; typed once more.
    for (int i = 0; i < 4; ++i)
        input.key(XK_BackSpace);
    r = step("erased");
    EXPECT_EQ(valueOf(r), resolved);
    EXPECT_EQ(field(r, "merge_total"), "11") << r;
    EXPECT_EQ(field(r, "merge_blocks").substr(0, 4), "1:2:") << r;
    input.type("\nnew");

    // Quitting unsaved asks; Cancel stays.
    input.key(XK_F4, {XK_Alt_L});
    xkrun::release(running, "quit1");
    std::string question = xkrun::waitForRecord(running, "dialog question");
    EXPECT_EQ(question,
              std::string("dialog question name=Question text=") + msg(XKM_SAVE_BEFORE_QUIT) +
                  " buttons=" + msg(XKM_YES) + "|" + msg(XKM_NO) + "|" + msg(XKM_CANCEL) + " answer=2");
    // The question is answered a moment after it is shown: keys typed
    // before would go to it. Once it is gone, the window has the keyboard.
    EXPECT_NE(xkrun::waitForRecord(running, "state save", 2).find("sensitive=1"), std::string::npos);
    input.focus(input.topLevelOf(window.window));
    input.key(XK_s, {XK_Control_L});
    r = step("saved");
    EXPECT_NE(xkrun::waitForRecord(running, "state save", 3).find("sensitive=0"), std::string::npos);
    quitSaved(input, running, mineChosenNewTyped());
}

// One contributor's edit that the comparison splits at the other's
// boundary is one merge point, one marker line for the whole region: a
// click on mine's or theirs' toggle there puts that side's lines of the
// region into the result, and so they are saved.
TEST_F(MergeWindow, SplitEditIsChosenWholeByAClick)
{
    const std::string marker = msg(XKM_MERGE_NEEDED_MARKER);
    const std::vector<std::string> split = {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"};
    const std::vector<std::string> paired = {"l4\nl5\nl6\nl7\nl8\n", "l4\nM-l5\nl6\nM-l7\nl8\n", "l4\nl5\nT-l7\nl8\n"};
    struct Case {
        const char *name;
        const std::vector<std::string> &files; // base, mine, theirs
        std::string before;                    // the pane before the choice
        const char *toggle;
        std::string result;
    } cases[] = {
        {"mine chosen", split, "a\n" + marker + "\nd\n", "Merge/contributor#2", "a\nMINE-b\nc\nd\n"},
        {"theirs chosen", split, "a\n" + marker + "\nd\n", "Merge/contributor#3", "a\nTHEIRS-b\nTHEIRS-c\nd\n"},
        {"mine chosen where theirs paired its line with mine's kept one", paired, "l4\nM-l5\n" + marker + "\nl8\n",
         "Merge/contributor#2", "l4\nM-l5\nl6\nM-l7\nl8\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xkrun::writeFile(dir + "/base.txt", c.files[0]);
        xkrun::writeFile(dir + "/mine.txt", c.files[1]);
        xkrun::writeFile(dir + "/theirs.txt", c.files[2]);
        for (const char *gate : {"result.txt", "last", "chosen", "saved"})
            std::remove((dir + "/" + gate).c_str());
        xkrun::Running running =
            xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                         "answer 1\ngeometry mainWindow\n"
                         "await last\nstate text#1\ngeometry " +
                             std::string(c.toggle) +
                             "\n"
                             "await chosen\nstate text#1\nawait saved\nstate save\n");
        xkinput::Input input;
        const unsigned long top = focusMainWindow(input, running);
        ASSERT_NE(top, 0u) << xkrun::logOf(running);
        // To the last merge point, the conflict.
        input.key(XK_End, {XK_Alt_L});
        xkrun::release(running, "last");
        EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1")), c.before);
        if (&c == &cases[0]) {
            EXPECT_TRUE(input.screenshot(top, "xkestrin_merge_split_edit"));
        }
        ASSERT_TRUE(clickWhenShown(input, running, c.toggle)) << xkrun::logOf(running);
        xkrun::release(running, "chosen");
        EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1", 2)), c.result);
        input.focus(top);
        input.key(XK_s, {XK_Control_L});
        xkrun::release(running, "saved");
        EXPECT_NE(xkrun::waitForRecord(running, "state save").find("sensitive=0"), std::string::npos)
            << xkrun::logOf(running);
        quitSaved(input, running, c.result);
    }
}

// Overlapping edits that a merge used to settle without a question, a
// moved block that the other side changed, and two last lines without line
// ends: at the merge point a click on a contributor (two for both sides)
// resolves it whole, every part of a moved block with it, and the saved
// bytes are vexa_kestrin's given the same answers.
TEST_F(MergeWindow, OverlappingEditsChosenByClicksSaveTheCommandLinesBytes)
{
    auto crlfOf = [](const std::string &t) { return crlf(t); };
    const std::string base = vexa_test::numbered_lines(10, {});
    std::string block, kept;
    for (int i = 1; i <= 20; ++i)
        block += "m" + std::to_string(i) + "\n";
    for (int i = 1; i <= 25; ++i)
        kept += "k" + std::to_string(i) + "\n";
    std::string movedTheirs = "head\n" + kept + block + "tail\n";
    movedTheirs.replace(movedTheirs.find("m1\n"), 3, "M1-theirs\n");
    struct Click {
        std::vector<int> toggles;  // contributors clicked in turn, 1 the base
        std::string answers;       // the command line's
        int termination = -1;      // the line-termination answer, -1 none asked
        bool lineEndAdded = false; // the second click adds the first's line end
    };
    const Click mine = {{2}, "y\nn\n"}, theirs = {{3}, "n\ny\n"}, none = {{1}, "n\nn\n"}, both = {{2, 3}, "y\ny\n"};
    struct Case {
        const char *name;
        std::vector<std::string> files; // base, mine, theirs
        std::vector<Click> clicks;
        const char *shot = nullptr; // a screenshot before the first click
    } cases[] = {
        {"two lines changed, the second deleted",
         {base, vexa_test::numbered_lines(10, {{4, "A-l4"}, {5, "A-l5"}}), vexa_test::numbered_lines(10, {{5, ""}})},
         {mine, theirs, none, both},
         "xkestrin_merge_overlap"},
        {"every line end rewritten, two lines deleted",
         {base, crlfOf(base), vexa_test::numbered_lines(10, {{5, ""}, {6, ""}})},
         {{{2}, "y\nn\n", 0}, {{3}, "n\ny\n", 1}, {{1}, "n\nn\n", 1}}},
        {"last lines without line ends",
         {"a\nb\n", "a\nb\nmine", "a\nb\ntheirs"},
         {mine, theirs, none, {{2, 3}, "y\ny\n", -1, true}}},
        {"a moved block changed by the other",
         {"head\n" + kept + block + "tail\n", "head\n" + block + kept + "tail\n", movedTheirs},
         {{{2}, "y\n", -1}, theirs, none},
         "xkestrin_merge_moved_block"},
    };
    for (const Case &c : cases) {
        for (const Click &click : c.clicks) {
            SCOPED_TRACE(std::string(c.name) + ", answers " + click.answers);
            xkrun::writeFile(dir + "/b", c.files[0]);
            xkrun::writeFile(dir + "/m", c.files[1]);
            xkrun::writeFile(dir + "/t", c.files[2]);
            std::remove((dir + "/gui.txt").c_str());
            std::remove((dir + "/cli.txt").c_str());
            std::string script = "answer 1\ngeometry mainWindow\ngeometry navigate/next_unresolve\n";
            for (int t : click.toggles)
                script += "geometry Merge/contributor#" + std::to_string(t) + "\n";
            script += "await at\nstate text#1\n";
            for (size_t i = 0; i < click.toggles.size(); ++i) {
                std::remove((dir + "/c" + std::to_string(i)).c_str());
                // A text chosen after one without its last line end: the
                // information that a line end is added.
                script += "await c" + std::to_string(i) + "\n" + (i > 0 && click.lineEndAdded ? "answer 1\n" : "") +
                    "state text#1\n";
            }
            for (const char *gate : {"at", "save", "saved"})
                std::remove((dir + "/" + gate).c_str());
            script += "await save\n";
            if (click.termination >= 0)
                script += "answer " + std::to_string(click.termination) + "\n";
            script += "await saved\nstate save\n";
            xkrun::Running running = xkrun::start(dir, {"-base", "b", "-out", "gui.txt", "m", "t"}, script);
            xkinput::Input input;
            const unsigned long top = focusMainWindow(input, running);
            ASSERT_NE(top, 0u) << xkrun::logOf(running);
            ASSERT_TRUE(clickWhenShown(input, running, "navigate/next_unresolve")) << xkrun::logOf(running);
            xkrun::release(running, "at");
            int n = 1;
            EXPECT_NE(xkrun::waitForRecord(running, "state text#1", n), "") << xkrun::logOf(running);
            if (c.shot && &click == &c.clicks[0]) {
                EXPECT_TRUE(input.screenshot(top, c.shot));
            }
            for (size_t i = 0; i < click.toggles.size(); ++i) {
                ASSERT_TRUE(clickWhenShown(input, running, "Merge/contributor#" + std::to_string(click.toggles[i])))
                    << xkrun::logOf(running);
                xkrun::release(running, "c" + std::to_string(i));
                EXPECT_NE(xkrun::waitForRecord(running, "state text#1", ++n), "") << xkrun::logOf(running);
            }
            input.focus(top);
            input.key(XK_s, {XK_Control_L});
            xkrun::release(running, "save");
            xkrun::release(running, "saved");
            EXPECT_NE(xkrun::waitForRecord(running, "state save").find("sensitive=0"), std::string::npos)
                << xkrun::logOf(running);
            input.key(XK_F4, {XK_Alt_L});
            xkrun::Run run = xkrun::finish(running);
            EXPECT_EQ(run.status, 0) << run.log;
            vexa_test::RunOptions options;
            options.input = click.answers;
            options.cwd = dir;
            vexa_test::RunResult r = vexa_test::run_program(
                {VEXA_BIN_DIR "/vexa_kestrin", "-out", dir + "/cli.txt", "-base", dir + "/b", dir + "/m", dir + "/t"},
                options);
            EXPECT_EQ(r.status, 0) << r.out << r.err;
            EXPECT_EQ(xkrun::readFile(dir + "/gui.txt"), xkrun::readFile(dir + "/cli.txt")) << run.log;
            if (click.lineEndAdded) {
                EXPECT_NE(run.log.find(std::string("dialog information name=Information text=") +
                                       VkTestHook::escape(msg(XKM_NO_FINAL_NEWLINE)) + " 3 buttons=OK answer=1"),
                          std::string::npos)
                    << run.log;
            }
        }
    }
}

// The navigation tool bar and its keys step through the merge points; the
// footer counts them, the Merge toggles show each point's choice and
// "unresolve" is offered only at a resolved one.
TEST_F(MergeWindow, NavigationStepsThroughThePoints)
{
    struct Step {
        const char *action; // a navigation button, or none for the key
        KeySym key;
        int at;     // the point reached
        int chosen; // its chosen contributor, 0 none
    } steps[] = {
        {"to_first", 0, 1, 2},    {"next", 0, 2, 3},        {nullptr, XK_Right, 3, 2}, {"to_last", 0, 4, 0},
        {"previous", 0, 3, 2},    {nullptr, XK_Left, 2, 3}, {nullptr, XK_Home, 1, 2},  {"next_unresolve", 0, 4, 0},
        {nullptr, XK_Home, 1, 2}, {nullptr, XK_End, 4, 0},
    };
    std::string script = "answer 1\ngeometry mainWindow\n";
    for (const Step &s : steps)
        if (s.action)
            script += std::string("geometry navigate/") + s.action + "\n";
    for (size_t i = 0; i < std::size(steps); ++i) {
        std::remove((dir + "/s" + std::to_string(i)).c_str());
        script += "await s" + std::to_string(i) +
            "\nstate tool_status#2\nstate Merge/contributor#1\nstate Merge/contributor#2\nstate "
            "Merge/contributor#3\nstate unresolve\n";
    }
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"}, script + "quit\n");
    xkinput::Input input;
    ASSERT_TRUE(focusMainWindow(input, running)) << xkrun::logOf(running);
    for (size_t i = 0; i < std::size(steps); ++i) {
        const Step &s = steps[i];
        SCOPED_TRACE(s.action ? s.action : XKeysymToString(s.key));
        if (s.action) {
            xkinput::Geometry button = xkinput::geometryOf(running, std::string("navigate/") + s.action);
            ASSERT_TRUE(button.ok) << xkrun::logOf(running);
            input.click(button);
        } else {
            input.key(s.key, {XK_Alt_L});
        }
        xkrun::release(running, "s" + std::to_string(i));
        const int n = (int)i + 1;
        char footer[64];
        std::snprintf(footer, sizeof footer, msg(XKM_DIFFERENCE_N_OF_M), s.at, 4);
        std::string status = xkrun::waitForRecord(running, "state tool_status#2", n);
        EXPECT_EQ(status.substr(status.find(" label=") + 7), footer) << xkrun::logOf(running);
        for (int k = 1; k <= 3; ++k)
            EXPECT_EQ(field(xkrun::waitForRecord(running, "state Merge/contributor#" + std::to_string(k), n), "set"),
                      k == s.chosen ? "1" : "0")
                << k;
        EXPECT_EQ(field(xkrun::waitForRecord(running, "state unresolve", n), "sensitive"), s.chosen ? "1" : "0");
    }
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.log;
}

// The keys the Navigate menu shows for the unresolved points, Alt+> and
// Alt+<, work as they are typed on a US keyboard: Alt with Shift and the
// period or the comma key.
TEST_F(MergeWindow, UnresolvedPointsByTheirKeysAsTyped)
{
    // Two conflicts, lines 3 and 7: both stay open, the first has the focus.
    xkrun::writeFile(dir + "/mine.txt", vexa_test::numbered_lines(10, {{3, "mine3"}, {7, "mine7"}}));
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{3, "theirs3"}, {7, "theirs7"}}));
    struct Step {
        KeySym key;
        int at; // the point reached
    } steps[] = {{0, 1}, {XK_period, 2}, {XK_comma, 1}, {XK_period, 2}};
    std::string script = "answer 1\ngeometry mainWindow\n";
    for (size_t i = 0; i < std::size(steps); ++i)
        script += "await s" + std::to_string(i) + "\nstate tool_status#2\n";
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"}, script + "quit\n");
    xkinput::Input input;
    ASSERT_TRUE(focusMainWindow(input, running)) << xkrun::logOf(running);
    for (size_t i = 0; i < std::size(steps); ++i) {
        SCOPED_TRACE(i);
        if (steps[i].key)
            input.key(steps[i].key, {XK_Alt_L, XK_Shift_L});
        xkrun::release(running, "s" + std::to_string(i));
        char footer[64];
        std::snprintf(footer, sizeof footer, msg(XKM_DIFFERENCE_N_OF_M), steps[i].at, 2);
        std::string status = xkrun::waitForRecord(running, "state tool_status#2", (int)i + 1);
        EXPECT_EQ(status.substr(status.find(" label=") + 7), footer) << xkrun::logOf(running);
    }
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.log;
}

// The merge commands of the Edit and Tools menus, chosen by clicks: undoing
// a resolution puts the marker back, the automatic merge takes it again and
// sums up, and restarting (after its question) goes back to the merge as
// it was before any decision.
TEST_F(MergeWindow, MenuCommandsByClicks)
{
    const std::string marker = msg(XKM_MERGE_NEEDED_MARKER);
    std::string deleted = msg(XKM_LINES_DELETED_MARKER);
    deleted.pop_back(); // its line end
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                     "answer 1\ngeometry mainWindow\ngeometry menuBar/edit\ngeometry menuBar/tools\n"
                     "await edit1\ngeometry unresolve\n"
                     "await undone\nstate text#1\nstate Merge/contributor#2\nstate unresolve\n"
                     "await tools\ngeometry auto_merge_all\n"
                     "answer user\ngeometry Information/OK\n"
                     "await merged\nstate text#1\n"
                     "await edit2\ngeometry restart\n"
                     "answer user\ngeometry Question/OK\n"
                     "await restarted\nstate text#1\nstate restart\nstate save\nquit\n");
    xkinput::Input input;
    ASSERT_TRUE(focusMainWindow(input, running)) << xkrun::logOf(running);
    xkinput::Geometry edit = xkinput::geometryOf(running, "menuBar/edit");
    xkinput::Geometry tools = xkinput::geometryOf(running, "menuBar/tools");
    ASSERT_TRUE(edit.ok && tools.ok) << xkrun::logOf(running);
    // Opens a menu and clicks its item once the menu is up.
    auto choose = [&](const xkinput::Geometry &menu, const char *gate, const char *item) {
        input.click(menu);
        xkrun::release(running, gate);
        return clickWhenShown(input, running, item);
    };

    // The first point, mine's change, is undone.
    input.key(XK_Home, {XK_Alt_L});
    ASSERT_TRUE(choose(edit, "edit1", "unresolve")) << xkrun::logOf(running);
    xkrun::release(running, "undone");
    EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1")),
              vexa_test::numbered_lines(10, {{3, marker}, {5, "theirs5"}, {7, deleted}, {9, marker}}));
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state Merge/contributor#2"), "set"), "0");
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state unresolve"), "sensitive"), "0");

    ASSERT_TRUE(choose(tools, "tools", "auto_merge_all")) << xkrun::logOf(running);
    ASSERT_TRUE(clickWhenShown(input, running, "Information/OK")) << xkrun::logOf(running);
    xkrun::release(running, "merged");
    const std::string summary = std::string("1 ") + msg(XKM_AUTO_RESOLVED) + "\n1 " + msg(XKM_LEFT_TO_RESOLVE) + " 1 " +
        msg(XKM_CONFLICTS_DETECTED) + "\n" + msg(XKM_REVISE_CHOICE);
    EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1", 2)),
              vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted}, {9, marker}}));
    EXPECT_NE(xkrun::logOf(running).find("dialog information name=Information text=" + VkTestHook::escape(summary) +
                                         " buttons=OK answer=user"),
              std::string::npos)
        << xkrun::logOf(running);

    ASSERT_TRUE(choose(edit, "edit2", "restart")) << xkrun::logOf(running);
    ASSERT_TRUE(clickWhenShown(input, running, FIRST)) << xkrun::logOf(running);
    xkrun::release(running, "restarted");
    EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1", 3)),
              vexa_test::numbered_lines(10, {{3, marker}, {5, marker}, {7, marker}, {9, marker}}));
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state restart"), "sensitive"), "0");
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state save"), "sensitive"), "1");
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_NE(run.log.find(question(XKM_RESTART_QUESTION, "OK|Cancel")), std::string::npos) << run.log;
}

// A middle-button click in a pane, even one that pastes nothing, leaves the
// menus' keys working: Ctrl+S saves after one in the result pane, Alt+F4
// ends the run after one in a contributor's pane.
TEST_F(MergeWindow, AcceleratorsWorkAfterAMiddleClickInAPane)
{
    // Nothing in conflict: the start-up merge completes it.
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{5, "theirs5"}}));
    std::string deleted = msg(XKM_LINES_DELETED_MARKER);
    deleted.pop_back(); // its line end
    const std::string shown = vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted}, {9, "mine9"}});
    const std::string merged = vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, ""}, {9, "mine9"}});
    xkrun::Running running = xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                                          "answer 1\ngeometry mainWindow\ngeometry text#1\ngeometry text#2\n"
                                          "await clicked\nstate text#1\nawait saved\nstate save\n"
                                          "await clicked2\nstate text#2\nawait late\nquit\n");
    xkinput::Input input;
    ASSERT_TRUE(focusMainWindow(input, running)) << xkrun::logOf(running);
    xkinput::Geometry result = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry mine = xkinput::geometryOf(running, "text#2");
    ASSERT_TRUE(result.ok && mine.ok) << xkrun::logOf(running);
    input.click(result.x + 20, result.y + 20, 2);
    xkrun::release(running, "clicked");
    EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1")), shown);
    input.key(XK_s, {XK_Control_L});
    xkrun::release(running, "saved");
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state save"), "sensitive"), "0");
    EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), merged);

    input.click(mine.x + 20, mine.y + 20, 2);
    xkrun::release(running, "clicked2");
    ASSERT_NE(xkrun::waitForRecord(running, "state text#2"), "");
    input.key(XK_F4, {XK_Alt_L});
    const bool ended = xkrun::endsWithin(running, 5000);
    EXPECT_TRUE(ended) << "Alt+F4 after a middle click";
    xkrun::release(running, "late");
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, ended ? 0 : 1) << run.log;
}

// Ctrl+F with text selected in the result pane, which the find dialog's
// list of panes lacks: the dialog comes up with that text, and nothing
// reaches standard error.
TEST_F(MergeWindow, FindWithTextSelectedInTheResultPane)
{
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{5, "theirs5"}}));
    xkrun::Running running = xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                                          "answer 1\ngeometry mainWindow\ngeometry text#1\nwatch Find\n"
                                          "await found\nstate Find/text_field\nquit\nanswer 0\n");
    xkinput::Input input;
    ASSERT_TRUE(focusMainWindow(input, running)) << xkrun::logOf(running);
    xkinput::Geometry result = xkinput::geometryOf(running, "text#1");
    ASSERT_TRUE(result.ok) << xkrun::logOf(running);
    // Over the first line, "l1", from its start to past its end.
    input.drag(result.x + 4, result.y + 8, result.x + 60, result.y + 8);
    input.key(XK_f, {XK_Control_L});
    EXPECT_EQ(field(xkrun::waitForRecord(running, "watch Find "), "managed"), "1") << xkrun::logOf(running);
    xkrun::release(running, "found");
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state Find/text_field"), "value"), "l1");
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.log;
    EXPECT_EQ(run.err, "");
}

// Mine's last line has no line end and theirs adds a line behind it: the
// automatic merge takes mine's line, says that a line end is added and
// adds it; theirs' line, clicked in, follows on a line of its own, and so
// it is saved.
TEST_F(MergeWindow, ChosenLastLineWithoutLineEndGetsOne)
{
    xkrun::writeFile(dir + "/mine.txt", vexa_test::numbered_lines(9, {}) + "mine10");
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {}) + "theirs11\n");
    std::remove((dir + "/result.txt").c_str());
    xkrun::Running running = xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                                          "answer user\ngeometry Information/OK\n"
                                          "answer user\ngeometry Information/OK\n"
                                          "await summary\ngeometry mainWindow\ngeometry Merge/contributor#3\n"
                                          "await chosen\nstate text#1\nawait saved\nstate save\n");
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    ASSERT_TRUE(clickWhenShown(input, running, "Information/OK")) << xkrun::logOf(running);
    ASSERT_TRUE(clickWhenShown(input, running, "Information/OK", 2)) << xkrun::logOf(running);
    xkrun::release(running, "summary");
    EXPECT_NE(xkrun::logOf(running).find(std::string("dialog information name=Information text=") +
                                         VkTestHook::escape(msg(XKM_NO_FINAL_NEWLINE)) + " 10 buttons=OK answer=user"),
              std::string::npos)
        << xkrun::logOf(running);
    const unsigned long top = focusMainWindow(input, running);
    ASSERT_NE(top, 0u) << xkrun::logOf(running);
    ASSERT_TRUE(clickWhenShown(input, running, "Merge/contributor#3")) << xkrun::logOf(running);
    xkrun::release(running, "chosen");
    const std::string merged = vexa_test::numbered_lines(9, {}) + "mine10\ntheirs11\n";
    EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1")), merged);
    input.focus(top);
    input.key(XK_s, {XK_Control_L});
    // Keys pressed while the program is busy saving are dropped: the next
    // waits for the save.
    xkrun::release(running, "saved");
    EXPECT_NE(xkrun::waitForRecord(running, "state save").find("sensitive=0"), std::string::npos);
    quitSaved(input, running, merged);
}

// Carriage returns shown or not, switched in the options by clicks: the
// panes show the text again, while the merge goes on as it was, with its
// choice and the text typed.
TEST_F(MergeWindow, CarriageReturnDisplayKeepsTheMerge)
{
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{5, "theirs5\r"}, {9, "theirs9"}}));
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                     "answer 1\ngeometry mainWindow\ngeometry text#1\ngeometry navigate/next_unresolve\n"
                     "geometry Merge/contributor#2\ngeometry menuBar/tools\n"
                     "await edited\nstate text#1\nstate text#4\n"
                     "await tools\ngeometry options\n"
                     "await opened\ngeometry Display\ngeometry options/OK\n"
                     "await display\ngeometry cr\n"
                     "await applied\nstate text#1\nstate text#4\n"
                     "answer user\ngeometry Question/OK\nawait saved\nstate save\n");
    xkinput::Input input;
    const unsigned long top = focusMainWindow(input, running);
    ASSERT_NE(top, 0u) << xkrun::logOf(running);
    xkinput::Geometry text = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry tools = xkinput::geometryOf(running, "menuBar/tools");
    ASSERT_TRUE(text.ok && tools.ok) << xkrun::logOf(running);
    ASSERT_TRUE(clickWhenShown(input, running, "navigate/next_unresolve"));
    ASSERT_TRUE(clickWhenShown(input, running, "Merge/contributor#2"));
    input.click(text.x + 30, text.y + 5);
    input.key(XK_Home, {XK_Control_L});
    input.key(XK_End);
    input.type("\nnew");
    xkrun::release(running, "edited");
    const std::string merged = xkrun::waitForRecord(running, "state text#1");
    const std::string theirs = xkrun::waitForRecord(running, "state text#4");
    EXPECT_EQ(valueOf(merged).substr(0, 7), "l1\nnew\n") << merged;

    // Tools, Options, the Display page, the carriage-return toggle, OK.
    input.click(tools);
    xkrun::release(running, "tools");
    ASSERT_TRUE(clickWhenShown(input, running, "options")) << xkrun::logOf(running);
    xkrun::release(running, "opened");
    // Both places are taken before the page changes.
    xkinput::Geometry ok = xkinput::geometryOf(running, "options/OK");
    ASSERT_TRUE(ok.ok) << xkrun::logOf(running);
    ASSERT_TRUE(clickWhenShown(input, running, "Display")) << xkrun::logOf(running);
    xkrun::release(running, "display");
    ASSERT_TRUE(clickWhenShown(input, running, "cr")) << xkrun::logOf(running);
    input.click(ok);
    xkrun::release(running, "applied");
    EXPECT_NE(valueOf(xkrun::waitForRecord(running, "state text#4", 2)), valueOf(theirs)) << theirs;
    std::string after = xkrun::waitForRecord(running, "state text#1", 2);
    EXPECT_EQ(valueOf(after), valueOf(merged));
    EXPECT_EQ(field(after, "merge_total"), field(merged, "merge_total"));
    EXPECT_EQ(field(after, "merge_blocks"), field(merged, "merge_blocks"));

    input.focus(top);
    input.key(XK_s, {XK_Control_L});
    // Theirs' line 5 ends in CR LF: saved with LF.
    ASSERT_TRUE(clickWhenShown(input, running, FIRST)) << xkrun::logOf(running);
    xkrun::release(running, "saved");
    EXPECT_NE(xkrun::waitForRecord(running, "state save").find("sensitive=0"), std::string::npos);
    input.focus(top);
    quitSaved(input, running, mineChosenNewTyped());
}

// Edits by keys that join or replace lines: the result pane and the merge
// object agree on the lines after every edit taken, and an edit that would
// swallow a whole resolved point or reach into a marker is refused.
TEST_F(MergeWindow, LineEndEditsByKeys)
{
    // Lines 3-5 mine's (one point), 8 theirs', 10 open.
    xkrun::writeFile(dir + "/mine.txt", vexa_test::numbered_lines(10, {{3, "m3"}, {4, "m4"}, {5, "m5"}, {10, "m10"}}));
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{8, "t8"}, {10, "t10"}}));
    const std::string marker = msg(XKM_MERGE_NEEDED_MARKER);
    const std::string start = vexa_test::numbered_lines(10, {{3, "m3"}, {4, "m4"}, {5, "m5"}, {8, "t8"}, {10, marker}});
    struct Case {
        const char *name;
        int line;             // where the caret starts
        int selectedLineEnds; // lines selected downwards from there
        const char *typed;    // replaces them; none: BackSpace
        std::string result;
    } cases[] = {
        {"a whole resolved point", 3, 3, nullptr, start},
        {"two of its three lines", 3, 2, nullptr,
         vexa_test::numbered_lines(10, {{3, ""}, {4, ""}, {5, "m5"}, {8, "t8"}, {10, marker}})},
        {"two common lines made one", 1, 2, "\n",
         "\n" +
             vexa_test::numbered_lines(10,
                                       {{1, ""}, {2, ""}, {3, "m3"}, {4, "m4"}, {5, "m5"}, {8, "t8"}, {10, marker}})},
        {"into the open point", 9, 2, nullptr, start},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/edited").c_str());
        xkrun::Running running =
            xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                         "answer 1\ngeometry mainWindow\ngeometry text#1\nstate text#1\n"
                         "await edited\nstate text#1\nquit\n");
        xkinput::Input input;
        ASSERT_NE(focusMainWindow(input, running), 0u) << xkrun::logOf(running);
        xkinput::Geometry text = xkinput::geometryOf(running, "text#1");
        ASSERT_TRUE(text.ok) << xkrun::logOf(running);
        EXPECT_EQ(valueOf(xkrun::waitForRecord(running, "state text#1")), start);
        input.click(text.x + 30, text.y + 5);
        input.key(XK_Home, {XK_Control_L});
        for (int i = 1; i < c.line; ++i)
            input.key(XK_Down);
        for (int i = 0; i < c.selectedLineEnds; ++i)
            input.key(XK_Down, {XK_Shift_L});
        if (c.typed)
            input.type(c.typed);
        else
            input.key(XK_BackSpace);
        xkrun::release(running, "edited");
        std::string r = xkrun::waitForRecord(running, "state text#1", 2);
        EXPECT_EQ(valueOf(r), c.result);
        // The pane's lines and the empty one behind the last line end.
        EXPECT_EQ(field(r, "merge_total"), std::to_string(std::count(c.result.begin(), c.result.end(), '\n') + 1)) << r;
        xkrun::finish(running);
    }
}

// Quitting with open points asks whether to quit anyway: No stays, Yes
// ends the run with 1. A completed merge left unsaved: No ends with 1.
TEST_F(MergeWindow, QuittingAsksBeforeLosingWork)
{
    xkrun::Run open = xkrun::run(dir, {"-out", "result.txt", "base.txt", "mine.txt", "theirs.txt"},
                                 "activate exit\nanswer 0\nstate save\nactivate exit\nanswer 1\n");
    EXPECT_EQ(open.status, 1) << open.log;
    const std::string asked =
        std::string("dialog question name=Question text=") + msg(XKM_QUIT_UNRESOLVED) + " buttons=OK|Cancel";
    EXPECT_NE(open.log.find(asked + " answer=0"), std::string::npos) << open.log;
    EXPECT_NE(open.log.find(asked + " answer=1"), std::string::npos) << open.log;
    EXPECT_FALSE(xkrun::fileExists(dir + "/result.txt"));

    // Two contributors and no base: every point is the user's. Accepting
    // all automatic decisions takes nothing; choosing by the menu and the
    // toggles completes it; No at the question ends with 1, unsaved.
    xkrun::Run unsaved = xkrun::run(dir, {"-out", "result.txt", "mine.txt", "theirs.txt"},
                                    "activate navigate/to_first\nset Merge/contributor#2 1\n"
                                    "activate navigate/next\nset Merge/contributor#2 1\n"
                                    "activate navigate/next\nset Merge/contributor#1 1\n"
                                    "activate navigate/next\nset Merge/contributor#1 1\n"
                                    "activate exit\nanswer 0\n");
    EXPECT_EQ(unsaved.status, 1) << unsaved.log;
    EXPECT_NE(unsaved.log.find(std::string("text=") + msg(XKM_SAVE_BEFORE_QUIT)), std::string::npos) << unsaved.log;
    EXPECT_FALSE(xkrun::fileExists(dir + "/result.txt"));
}

// Quitting is asked about by clicks: Cancel keeps the program and its
// window; quitting over open points, or a completed merge without saving,
// exits 1 and writes nothing; Yes saves first and exits 0.
TEST_F(MergeWindow, QuitQuestionsAnsweredByClicks)
{
    const std::string completed =
        vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, ""}, {9, "theirs9"}});
    struct Case {
        const char *name;
        bool open;          // the conflict at line 9 is left open
        const char *cancel; // the button labelled Cancel
        const char *last;   // the button that ends the run
        int status;
    } cases[] = {
        {"open points, OK", true, SECOND, FIRST, 1},
        {"unsaved, No", false, THIRD, SECOND, 1},
        {"unsaved, Yes", false, THIRD, FIRST, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        xkrun::writeFile(dir + "/mine.txt",
                         vexa_test::numbered_lines(10, {{3, "mine3"}, {7, ""}, {9, c.open ? "mine9" : "l9"}}));
        std::remove((dir + "/result.txt").c_str());
        std::remove((dir + "/stayed").c_str());
        xkrun::Running running =
            xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                         "answer 1\ngeometry mainWindow\n"
                         "answer user\ngeometry " +
                             std::string(c.cancel) +
                             "\n"
                             "await stayed\nstate mainWindow\n"
                             "answer user\ngeometry " +
                             c.last + "\n");
        xkinput::Input input;
        const unsigned long top = focusMainWindow(input, running);
        ASSERT_NE(top, 0u) << xkrun::logOf(running);
        input.key(XK_F4, {XK_Alt_L});
        ASSERT_TRUE(clickWhenShown(input, running, c.cancel)) << xkrun::logOf(running);
        xkrun::release(running, "stayed");
        ASSERT_NE(xkrun::waitForRecord(running, "state mainWindow").find("managed=1"), std::string::npos)
            << xkrun::logOf(running);
        XWindowAttributes attributes;
        EXPECT_TRUE(XGetWindowAttributes(input.display(), top, &attributes) && attributes.map_state == IsViewable);
        input.focus(top);
        input.key(XK_F4, {XK_Alt_L});
        ASSERT_TRUE(clickWhenShown(input, running, c.last)) << xkrun::logOf(running);
        xkrun::Run run = xkrun::finish(running);
        EXPECT_EQ(run.status, c.status) << run.log;
        // Asked twice, the same question each time.
        std::string asked =
            c.open ? question(XKM_QUIT_UNRESOLVED, "OK|Cancel") : question(XKM_SAVE_BEFORE_QUIT, yesNoCancel());
        size_t at = run.log.find(asked);
        EXPECT_NE(at, std::string::npos) << run.log;
        EXPECT_NE(run.log.find(asked, at + 1), std::string::npos) << run.log;
        if (c.status == 0) {
            EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), completed);
        } else {
            EXPECT_FALSE(xkrun::fileExists(dir + "/result.txt"));
        }
    }
}

// Thirty-two contributors: the Merge row wraps, so that every contributor's
// toggle lies within the main window's default width, and the last one
// takes a click.
TEST_F(MergeWindow, ThirtyTwoContributorsTogglesStayOnTheWindow)
{
    std::vector<std::string> args = {"-out", "result.txt"};
    for (int i = 1; i <= 32; ++i) {
        xkrun::writeFile(dir + "/f" + std::to_string(i), vexa_test::numbered_lines(4, {{2, "x" + std::to_string(i)}}));
        args.push_back("f" + std::to_string(i));
    }
    xkrun::Running running = xkrun::start(dir, args,
                                          "activate navigate/next_unresolve\ngeometry mainWindow\n"
                                          "geometry Merge/contributor#19\ngeometry Merge/contributor#32\n"
                                          "await clicked\nstate Merge/contributor#32\nquit\nanswer 1\n");
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    const unsigned long top = focusMainWindow(input, running);
    ASSERT_NE(top, 0u) << xkrun::logOf(running);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    for (const char *name : {"Merge/contributor#19", "Merge/contributor#32"}) {
        xkinput::Geometry toggle = xkinput::geometryOf(running, name);
        ASSERT_TRUE(toggle.ok) << xkrun::logOf(running);
        EXPECT_LE(toggle.x + toggle.width, window.x + 850) << name;
    }
    input.screenshot(window.window, "merge_window_32_contributors");
    input.click(xkinput::geometryOf(running, "Merge/contributor#32"));
    xkrun::release(running, "clicked");
    EXPECT_EQ(field(xkrun::waitForRecord(running, "state Merge/contributor#32"), "set"), "1") << xkrun::logOf(running);
    xkrun::finish(running);
}

// Contributors that differ in line ends: saving asks which ends to write,
// and the answer clicked sets every line end of the file. Closing the
// question through the window manager saves nothing, and so does declining
// to overwrite an earlier result: saving stays on offer and quitting asks
// again.
TEST_F(MergeWindow, SavingAsksForTheLineTermination)
{
    // Theirs took its changed line over with CR LF; nothing is left open.
    xkrun::writeFile(dir + "/mine.txt", vexa_test::numbered_lines(10, {{3, "mine3"}, {7, ""}}));
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{5, "theirs5\r"}}));
    const std::string merged = vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, ""}});
    struct Case {
        const char *name;
        const char *button; // none: closed by the window manager
        const char *before; // the output file's bytes before, or none
        std::string after;  // and after; empty: no file
    } cases[] = {
        {"LF", FIRST, nullptr, merged},
        {"CR LF", SECOND, nullptr, crlf(merged)},
        {"closed", nullptr, nullptr, ""},
        {"not overwritten", FIRST, "old\n", "old\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::remove((dir + "/result.txt").c_str());
        if (c.before)
            xkrun::writeFile(dir + "/result.txt", c.before);
        std::remove((dir + "/summary").c_str());
        std::remove((dir + "/chosen").c_str());
        const bool saved = c.button && !c.before;
        // Each question's second button is its Cancel button.
        int cancels = 1;
        std::string script = "answer user\ngeometry Information/OK\n"
                             "await summary\ngeometry mainWindow\n"
                             "answer user\ngeometry Question/OK\ngeometry Question/Cancel\n";
        if (c.before) {
            script += "answer user\ngeometry Question/Cancel\n";
            ++cancels;
        }
        script += "await chosen\nstate save\nanswer user\ngeometry Question/Cancel\n";
        xkrun::Running running =
            xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"}, script);
        xkinput::Input input;
        ASSERT_TRUE(input.ok());
        // The start-up summary, closed by its button.
        ASSERT_TRUE(clickWhenShown(input, running, "Information/OK")) << xkrun::logOf(running);
        // The window is asked for once the click was handled: the focus the
        // dialog took is back by then.
        xkrun::release(running, "summary");
        const unsigned long top = focusMainWindow(input, running);
        ASSERT_NE(top, 0u) << xkrun::logOf(running);
        input.key(XK_s, {XK_Control_L});
        xkinput::Geometry first = xkinput::geometryOf(running, FIRST);
        xkinput::Geometry second = xkinput::geometryOf(running, SECOND);
        ASSERT_TRUE(first.ok && second.ok) << xkrun::logOf(running);
        EXPECT_NE(xkrun::logOf(running).find(question(XKM_LINE_TERMINATION_QUESTION,
                                                      std::string(msg(XKM_UNIX_LF)) + "|" + msg(XKM_WINDOWS_CRLF))),
                  std::string::npos)
            << xkrun::logOf(running);
        if (!c.button) {
            // For the pictures: the question over the merge window.
            Window root = DefaultRootWindow(input.display());
            XWindowAttributes a;
            XGetWindowAttributes(input.display(), root, &a);
            vexa::xtest::write_png(vexa::xtest::read_pixels(input.display(), root, 0, 0, a.width, a.height),
                                   VEXA_BINARY_DIR "/xkestrin_merge_line_termination.png");
            input.closeWindow(input.topLevelOf(first.window));
        } else {
            input.click(c.button == FIRST ? first : second);
        }
        if (c.before) {
            ASSERT_TRUE(clickWhenShown(input, running, SECOND, 2)) << xkrun::logOf(running);
            EXPECT_NE(xkrun::logOf(running).find(VkTestHook::escape(msg(XKM_OVERWRITE_QUESTION)) +
                                                 " buttons=OK|Cancel answer=user"),
                      std::string::npos)
                << xkrun::logOf(running);
        }
        xkrun::release(running, "chosen");
        std::string save = xkrun::waitForRecord(running, "state save");
        EXPECT_NE(save.find(saved ? "sensitive=0" : "sensitive=1"), std::string::npos) << save;
        input.focus(top);
        input.key(XK_F4, {XK_Alt_L});
        // Unsaved, quitting asks again; No ends the run.
        if (!saved) {
            ASSERT_TRUE(clickWhenShown(input, running, SECOND, cancels + 1)) << xkrun::logOf(running);
        }
        xkrun::Run run = xkrun::finish(running);
        EXPECT_EQ(run.status, saved ? 0 : 1) << run.log;
        if (c.after.empty()) {
            EXPECT_FALSE(xkrun::fileExists(dir + "/result.txt"));
        } else {
            EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), c.after);
        }
        EXPECT_EQ(run.log.find(question(XKM_SAVE_BEFORE_QUIT, yesNoCancel())) != std::string::npos, !saved) << run.log;
    }
}

// A completed and saved merge writes the bytes that vexa_kestrin -out
// writes given the same choices: automatic decisions, conflicts answered
// either way, a deletion, a last line without line end, CR LF files, and
// two contributors without a base.
TEST_F(MergeWindow, SavedResultEqualsTheCommandLinesMerge)
{
    auto open = [](const std::string &t) { return t.substr(0, t.size() - 1); };
    const std::string base = vexa_test::numbered_lines(10, {});
    // Thousands of points over more than a megabyte of result: the pane
    // takes the start-up merge in several pieces. Theirs' last line, open,
    // is the last change.
    const int many = 100000;
    std::map<int, std::string> mine, theirs;
    const std::string words = " changed on this side, long enough to make the text grow";
    for (int i = 1; i < many; ++i) {
        if (i % 20 == 2)
            mine[i] = "m" + std::to_string(i) + words;
        else if (i % 20 == 6)
            mine[i] = "";
        else if (i % 20 == 12)
            theirs[i] = "t" + std::to_string(i) + words;
        else if (i % 20 == 16)
            theirs[i] = "l" + std::to_string(i) + "\nadded " + std::to_string(i);
    }
    theirs[many] = "last of theirs";
    struct Case {
        const char *name;
        std::vector<std::string> texts; // base (when three), mine, theirs
        std::string gui;                // script between the start and the save
        std::string answers;            // the command line's answers
    } cases[] = {
        {"both sides change",
         {base, vexa_test::numbered_lines(10, {{3, "m3"}}), vexa_test::numbered_lines(10, {{6, "t6"}})},
         "answer 1\n",
         ""},
        {"a deletion",
         {base, vexa_test::numbered_lines(10, {{4, ""}}), vexa_test::numbered_lines(10, {{8, "t8"}})},
         "answer 1\n",
         ""},
        {"no final line end",
         {base, vexa_test::numbered_lines(10, {{2, "m2"}}), open(vexa_test::numbered_lines(10, {{10, "t10"}}))},
         "answer 1\n",
         ""},
        {"CR LF",
         {crlf(base), crlf(vexa_test::numbered_lines(10, {{3, "m3"}})),
          crlf(vexa_test::numbered_lines(10, {{6, "t6"}}))},
         "answer 1\n",
         ""},
        {"conflict to mine",
         {base, vexa_test::numbered_lines(10, {{5, "m5"}}), vexa_test::numbered_lines(10, {{5, "t5"}})},
         "answer 1\nactivate navigate/next_unresolve\nset Merge/contributor#2 1\n",
         "y\nn\n"},
        {"conflict to theirs",
         {base, vexa_test::numbered_lines(10, {{5, "m5"}}), vexa_test::numbered_lines(10, {{5, "t5"}})},
         "answer 1\nactivate navigate/next_unresolve\nset Merge/contributor#3 1\n",
         "n\ny\n"},
        {"many points",
         {vexa_test::numbered_lines(many, {}), vexa_test::numbered_lines(many, mine),
          vexa_test::numbered_lines(many, theirs, false)},
         "answer 1\n",
         ""},
        {"two files",
         {vexa_test::numbered_lines(10, {{5, "m5"}}), vexa_test::numbered_lines(10, {{5, "t5"}})},
         "activate navigate/next_unresolve\nset Merge/contributor#2 1\n",
         "y\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::string> names =
            c.texts.size() == 3 ? std::vector<std::string>{"b", "m", "t"} : std::vector<std::string>{"m", "t"};
        for (size_t i = 0; i < names.size(); ++i)
            xkrun::writeFile(dir + "/" + names[i], c.texts[i]);
        std::remove((dir + "/gui.txt").c_str());
        std::remove((dir + "/cli.txt").c_str());
        std::vector<std::string> args = {"-out", "gui.txt"};
        std::vector<std::string> cli = {VEXA_BIN_DIR "/vexa_kestrin", "-out", dir + "/cli.txt"};
        if (names.size() == 3) {
            args.insert(args.end(), {"-base", "b"});
            cli.insert(cli.end(), {"-base", dir + "/b"});
        }
        args.insert(args.end(), {"m", "t"});
        cli.insert(cli.end(), {dir + "/m", dir + "/t"});
        xkrun::Run g = xkrun::run(dir, args, c.gui + "activate save\nactivate exit\n");
        EXPECT_EQ(g.status, 0) << g.log;
        vexa_test::RunOptions options;
        options.input = c.answers;
        options.cwd = dir;
        vexa_test::RunResult r = vexa_test::run_program(cli, options);
        EXPECT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_EQ(xkrun::readFile(dir + "/gui.txt"), xkrun::readFile(dir + "/cli.txt"));
        EXPECT_FALSE(xkrun::readFile(dir + "/gui.txt").empty());
    }
}

} // namespace
