// The merge window of the real program under Xvfb, driven by real clicks
// and typing: the start-up automatic merge and its summary, stepping to
// the open point, choosing and withdrawing contributors, the
// deleted-resolution marker, edits of the result pane vetted against the
// markers with the merge object's lines in step, saving and quitting; and
// saved results that equal the command-line program's over a table of
// merges.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "test_run.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <map>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

std::string lines(int n, const std::map<int, std::string> &changed)
{
    std::string s;
    for (int i = 1; i <= n; ++i) {
        auto it = changed.find(i);
        if (it == changed.end())
            s += "l" + std::to_string(i) + "\n";
        else if (!it->second.empty())
            s += it->second + "\n";
    }
    return s;
}

// The record's text value (rendition text), unescaped.
std::string valueOf(const std::string &record)
{
    size_t at = record.find(" value=");
    if (at == std::string::npos)
        return "<none>";
    size_t end = record.find(" top_line=", at);
    std::string v = record.substr(at + 7, end == std::string::npos ? std::string::npos : end - at - 7);
    std::string out;
    for (size_t i = 0; i < v.size(); ++i) {
        if (v[i] == '\\' && i + 1 < v.size()) {
            ++i;
            out += v[i] == 'n' ? '\n' : v[i] == 't' ? '\t' : v[i];
        } else {
            out += v[i];
        }
    }
    return out;
}

std::string field(const std::string &record, const std::string &name)
{
    size_t at = record.find(" " + name + "=");
    if (at == std::string::npos)
        return "";
    at += name.size() + 2;
    return record.substr(at, record.find(' ', at) - at);
}

class MergeWindow : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        // Points: 1 line 3 mine's, 2 line 5 theirs', 3 line 7 mine's
        // deletion, 4 line 9 a conflict.
        xkrun::writeFile(dir + "/base.txt", lines(10, {}));
        xkrun::writeFile(dir + "/mine.txt", lines(10, {{3, "mine3"}, {7, ""}, {9, "mine9"}}));
        xkrun::writeFile(dir + "/theirs.txt", lines(10, {{5, "theirs5"}, {9, "theirs9"}}));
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
                                          "await quit1\nanswer 2\n"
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
              lines(10,
                    {{3, "mine3"},
                     {5, "theirs5"},
                     {7, deleted.substr(0, deleted.size() - 1)},
                     {9, marker.substr(0, marker.size() - 1)}}));

    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    int n = 1;
    auto step = [&](const std::string &gate) {
        xkrun::release(running, gate);
        return xkrun::waitForRecord(running, "state text#1", ++n);
    };
    input.click(next);
    std::string r = step("nav");
    EXPECT_NE(xkrun::waitForRecord(running, "state unresolve"), "");
    input.click(theirs);
    r = step("theirs");
    EXPECT_EQ(valueOf(r),
              lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted.substr(0, deleted.size() - 1)}, {9, "theirs9"}}));
    input.click(mine);
    r = step("mine");
    EXPECT_EQ(
        valueOf(r),
        lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted.substr(0, deleted.size() - 1)}, {9, "theirs9\nmine9"}}));
    EXPECT_EQ(field(r, "merge_total"), "12") << r;
    input.click(theirs); // withdraws the point
    r = step("withdrawn");
    EXPECT_EQ(valueOf(r), valueOf(first));
    input.click(mine);
    r = step("chosen");
    const std::string resolved =
        lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, deleted.substr(0, deleted.size() - 1)}, {9, "mine9"}});
    EXPECT_EQ(valueOf(r), resolved);

    // Typing into the deleted-resolution marker (line 7) is refused.
    input.click(text.x + 30, text.y + 5);
    input.key(XK_Home, {XK_Control_L});
    for (int i = 1; i < 7; ++i)
        input.key(XK_Down);
    input.type("xx");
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

    // Quitting unsaved asks; Cancel stays.
    input.key(XK_F4, {XK_Alt_L});
    xkrun::release(running, "quit1");
    std::string question = xkrun::waitForRecord(running, "dialog question");
    EXPECT_EQ(question,
              std::string("dialog question name=Question text=") + msg(XKM_SAVE_BEFORE_QUIT) +
                  " buttons=" + msg(XKM_YES) + "|" + msg(XKM_NO) + "|" + msg(XKM_CANCEL) + " answer=2");
    input.key(XK_s, {XK_Control_L});
    r = step("saved");
    EXPECT_NE(xkrun::waitForRecord(running, "state save", 2).find("sensitive=0"), std::string::npos);
    input.key(XK_F4, {XK_Alt_L});
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 0) << run.log;
    EXPECT_EQ(xkrun::readFile(dir + "/result.txt"),
              "l1\nnew\n" + lines(10, {{1, ""}, {3, "mine3"}, {5, "theirs5"}, {7, ""}, {9, "mine9"}}));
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

// A completed and saved merge writes the bytes that vexa_kestrin -out
// writes given the same choices: automatic decisions, conflicts answered
// either way, a deletion, a last line without line end, CR LF files, and
// two contributors without a base.
TEST_F(MergeWindow, SavedResultEqualsTheCommandLinesMerge)
{
    auto crlf = [](const std::string &t) {
        std::string r;
        for (char c : t)
            r += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return r;
    };
    auto open = [](const std::string &t) { return t.substr(0, t.size() - 1); };
    const std::string base = lines(10, {});
    struct Case {
        const char *name;
        std::vector<std::string> texts; // base (when three), mine, theirs
        std::string gui;                // script between the start and the save
        std::string answers;            // the command line's answers
    } cases[] = {
        {"both sides change", {base, lines(10, {{3, "m3"}}), lines(10, {{6, "t6"}})}, "answer 1\n", ""},
        {"a deletion", {base, lines(10, {{4, ""}}), lines(10, {{8, "t8"}})}, "answer 1\n", ""},
        {"no final line end", {base, lines(10, {{2, "m2"}}), open(lines(10, {{10, "t10"}}))}, "answer 1\n", ""},
        {"CR LF", {crlf(base), crlf(lines(10, {{3, "m3"}})), crlf(lines(10, {{6, "t6"}}))}, "answer 1\n", ""},
        {"conflict to mine",
         {base, lines(10, {{5, "m5"}}), lines(10, {{5, "t5"}})},
         "answer 1\nactivate navigate/next_unresolve\nset Merge/contributor#2 1\n",
         "y\nn\n"},
        {"conflict to theirs",
         {base, lines(10, {{5, "m5"}}), lines(10, {{5, "t5"}})},
         "answer 1\nactivate navigate/next_unresolve\nset Merge/contributor#3 1\n",
         "n\ny\n"},
        {"two files",
         {lines(10, {{5, "m5"}}), lines(10, {{5, "t5"}})},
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
