// The text cursor of the real program under Xvfb, driven by real clicks,
// keys, the wheel and a scroll-bar drag, in C and in C.UTF-8: after each
// step a pane holds exactly one cursor image. The pane's pixels are held
// against the same pane drawn anew from scratch (an exposure of the whole
// window): they must equal one of the phases of the redrawn pane's
// blinking cursor, so a piece of an old cursor anywhere fails, and the
// cursor where it now stands is allowed in either phase. The merge
// result pane's three cursors (normal, overstrike, add mode) are written
// as pictures.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include <functional>
#include <sys/stat.h>

namespace {

class CursorImages : public xkrun::Test, public ::testing::WithParamInterface<const char *> {
protected:
    // A script that answers the start-up summary when asked, says where the
    // pane and the named widgets are, then holds `checks` pairs of gates:
    // one after the step's input, one after the pane was exposed anew.
    static std::string script(const std::string &pane, int checks, const std::vector<std::string> &geometries,
                              bool summary)
    {
        std::string s = summary ? "answer 1\n" : "";
        s += "geometry mainWindow\ngeometry " + pane + "\n";
        for (const std::string &g : geometries)
            s += "geometry " + g + "\n";
        for (int n = 1; n <= checks; ++n)
            s += "await s" + std::to_string(n) + "\nstate " + pane + "\nawait c" + std::to_string(n) + "\nstate " +
                pane + "\n";
        return s + "await end\n";
    }

    struct Session {
        xkrun::Running &running;
        xkinput::Input &input;
        xkinput::Geometry pane;
        std::string paneName;
        int checks = 0;
        // The phases of the last check's redrawn pane.
        std::vector<vexa::xtest::Pixels> phases;
    };

    static vexa::xtest::Pixels grab(Session &s)
    {
        return vexa::xtest::read_pixels(s.input.display(), (Window)s.pane.window, 0, 0, (unsigned)s.pane.width,
                                        (unsigned)s.pane.height);
    }

    static void writePicture(const vexa::xtest::Pixels &p, const std::string &name)
    {
        mkdir(VEXA_BINARY_DIR "/screenshots", 0755);
        vexa::xtest::write_png(p, VEXA_BINARY_DIR "/screenshots/" + name + ".png");
    }

    // The step's input is handled: the pane as it stands must be one phase
    // of the pane drawn anew.
    static void expectOneCursor(Session &s, const std::string &what)
    {
        SCOPED_TRACE(what);
        const int n = ++s.checks;
        xkrun::release(s.running, "s" + std::to_string(n));
        ASSERT_NE(xkrun::waitForRecord(s.running, "state " + s.paneName, 2 * n - 1), "");
        const vexa::xtest::Pixels before = grab(s);
        XClearArea(s.input.display(), (Window)s.pane.window, 0, 0, 0, 0, True);
        XSync(s.input.display(), False);
        xkrun::release(s.running, "c" + std::to_string(n));
        ASSERT_NE(xkrun::waitForRecord(s.running, "state " + s.paneName, 2 * n), "");
        s.phases.clear();
        bool matched = false;
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(8);
        // Until the redrawn pane shows `before`, and both blink phases were
        // seen (a cursor without the focus shows one only: two blink
        // periods after the match end the wait).
        while (std::chrono::steady_clock::now() < end && !(matched && s.phases.size() >= 2)) {
            vexa::xtest::Pixels now = grab(s);
            bool known = false;
            for (const vexa::xtest::Pixels &p : s.phases)
                known = known || p.data == now.data;
            if (!known)
                s.phases.push_back(now);
            if (!matched && now.data == before.data) {
                matched = true;
                end = std::min(end, std::chrono::steady_clock::now() + std::chrono::milliseconds(1200));
            }
            usleep(20000);
        }
        // The phases differ only where the cursor stands: one box at most a
        // cursor wide and a line high.
        if (s.phases.size() == 2) {
            int left = INT32_MAX, right = -1, top = INT32_MAX, bottom = -1;
            for (int y = 0; y < s.phases[0].height; ++y)
                for (int x = 0; x < s.phases[0].width; ++x)
                    if (s.phases[0].at(x, y) != s.phases[1].at(x, y)) {
                        left = std::min(left, x);
                        right = std::max(right, x);
                        top = std::min(top, y);
                        bottom = std::max(bottom, y);
                    }
            EXPECT_LE(right - left + 1, 12) << "blink phases differ beyond one cursor";
            EXPECT_LE(bottom - top + 1, 24) << "blink phases differ beyond one cursor";
        }
        EXPECT_LE(s.phases.size(), 2u) << "the redrawn pane keeps changing";
        if (!matched) {
            int differ = 0, fx = -1, fy = -1;
            const vexa::xtest::Pixels &anew = s.phases.front();
            for (int y = 0; y < before.height; ++y)
                for (int x = 0; x < before.width; ++x)
                    if (before.at(x, y) != anew.at(x, y) && differ++ == 0) {
                        fx = x;
                        fy = y;
                    }
            std::string name = "xkestrin_cursor_stale_" + std::to_string(n);
            writePicture(before, name);
            writePicture(anew, name + "_anew");
            ADD_FAILURE() << "the pane is not as drawn anew: " << differ << " pixels differ, the first at " << fx << ","
                          << fy << " (screenshots/" << name << ".png)";
        }
    }

    // The phase with the cursor in it: the one with more ink.
    static const vexa::xtest::Pixels &cursorPhase(const Session &s)
    {
        auto ink = [](const vexa::xtest::Pixels &p) {
            int count = 0;
            for (unsigned long v : p.data)
                count += v != p.data.front();
            return count;
        };
        const vexa::xtest::Pixels *best = &s.phases.front();
        for (const vexa::xtest::Pixels &p : s.phases)
            if (ink(p) > ink(*best))
                best = &p;
        return *best;
    }

    // SIGTERM ends the program at once; it reports nothing on the way.
    static void end(xkrun::Running &running)
    {
        xkrun::release(running, "end");
        kill(running.pid, SIGTERM);
        xkrun::Run r = xkrun::finish(running);
        EXPECT_NE(r.status, 86) << r.err;
        EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
    }
};

// A compare window of two long files: clicks into a pane, the focus taken
// elsewhere, the wheel over the locked neighbour and back, and a drag of
// the pane's own scroll bar.
TEST_P(CursorImages, ComparePaneAfterClicksScrollsAndADrag)
{
    std::string a, b;
    for (int i = 1; i <= 150; ++i) {
        a += "line " + std::to_string(i) + "\n";
        b += (i % 40 == 0 ? "changed " : "line ") + std::to_string(i) + "\n";
    }
    xkrun::writeFile(dir + "/long_a.txt", a);
    xkrun::writeFile(dir + "/long_b.txt", b);
    xkrun::Running running =
        xkrun::start(dir, {"long_a.txt", "long_b.txt"},
                     script("text#2", 7, {"text#1", "scroller/VertScrollBar#2"}, false), "vexa_xkestrin", GetParam());
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry one = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry two = xkinput::geometryOf(running, "text#2");
    xkinput::Geometry bar = xkinput::geometryOf(running, "scroller/VertScrollBar#2");
    ASSERT_TRUE(window.ok && one.ok && two.ok && bar.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    Session s{running, input, two, "text#2", 0, {}};

    input.click(two.x + 2, two.y + 6); // the start of the first line
    expectOneCursor(s, "a click at the start");
    input.click(two.x + 30, two.y + 60);
    expectOneCursor(s, "a second click elsewhere");
    input.click(one.x + 20, one.y + 20);
    expectOneCursor(s, "the focus in the other pane");
    input.wheel(one.centerX(), one.centerY(), true);
    expectOneCursor(s, "scrolled by the locked neighbour");
    input.wheel(one.centerX(), one.centerY(), false);
    expectOneCursor(s, "scrolled back by the locked neighbour");
    input.click(two.x + 40, two.y + 30);
    expectOneCursor(s, "a click back in the pane");
    // The slider is at the top: dragged to the middle of the bar.
    input.drag(bar.centerX(), bar.y + 20, bar.centerX(), bar.y + bar.height / 2);
    expectOneCursor(s, "the scroll bar dragged");
    end(running);
}

// The merge result pane: clicks, typing, BackSpace, Ctrl+End, and the
// cursor's three looks, each written as a picture.
TEST_P(CursorImages, MergeResultPaneAfterEditsAndInEachLook)
{
    std::string base;
    for (int i = 1; i <= 30; ++i)
        base += "line " + std::to_string(i) + " of base\n";
    auto with = [&](int line, const std::string &text) {
        std::string out;
        for (int i = 1; i <= 30; ++i)
            out += (i == line ? text : "line " + std::to_string(i) + " of base") + "\n";
        return out;
    };
    xkrun::writeFile(dir + "/base.txt", base);
    xkrun::writeFile(dir + "/mine.txt", with(9, "mine nine"));
    xkrun::writeFile(dir + "/theirs.txt", with(3, "theirs three"));
    xkrun::Running running = xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"},
                                          script("text#1", 9, {}, true), "vexa_xkestrin", GetParam());
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry pane = xkinput::geometryOf(running, "text#1");
    ASSERT_TRUE(window.ok && pane.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    Session s{running, input, pane, "text#1", 0, {}};
    const std::string locale = std::string(GetParam()) == "C" ? "c" : "utf8";

    input.click(pane.x + 30, pane.y + 25);
    expectOneCursor(s, "a click");
    input.click(pane.x + 60, pane.y + 70);
    expectOneCursor(s, "a second click elsewhere");
    input.type("abc");
    expectOneCursor(s, "typing");
    input.key(XK_BackSpace);
    expectOneCursor(s, "BackSpace");
    input.key(XK_End, {XK_Control_L});
    expectOneCursor(s, "Ctrl+End");

    // The first line's "n": the cursor in each look over it.
    input.key(XK_Home, {XK_Control_L});
    input.key(XK_Right);
    input.key(XK_Right);
    expectOneCursor(s, "the cursor at the first line's third character");
    const vexa::xtest::Pixels normal = cursorPhase(s);
    writePicture(normal, "xkestrin_cursor_normal_" + locale);
    input.key(XK_Insert);
    expectOneCursor(s, "overstrike");
    const vexa::xtest::Pixels overstrike = cursorPhase(s);
    writePicture(overstrike, "xkestrin_cursor_overstrike_" + locale);
    input.key(XK_Insert);
    input.key(XK_F8, {XK_Shift_L});
    expectOneCursor(s, "add mode");
    const vexa::xtest::Pixels addMode = cursorPhase(s);
    writePicture(addMode, "xkestrin_cursor_add_mode_" + locale);
    EXPECT_NE(normal.data, overstrike.data);
    EXPECT_NE(normal.data, addMode.data);
    EXPECT_NE(overstrike.data, addMode.data);
    input.key(XK_F8, {XK_Shift_L});
    input.key(XK_Down);
    expectOneCursor(s, "add mode off, a line down");
    end(running);
}

INSTANTIATE_TEST_SUITE_P(Locales, CursorImages, ::testing::Values("C", "C.UTF-8"),
                         [](const ::testing::TestParamInfo<const char *> &info) {
                             return std::string(info.param) == "C" ? std::string("C") : std::string("CUtf8");
                         });

} // namespace
