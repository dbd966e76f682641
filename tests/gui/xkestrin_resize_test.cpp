// The panes of the real program's windows under Xvfb when the window is
// resized as a window manager resizes it: every change of size is shared
// among the panes in the proportions they had, a pane keeps a few lines
// and columns while the window allows it, no pane is lost at a tiny size,
// and the size saved at the end is the size the window had.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include <cstdio>
#include <cstdlib>
#include <map>
#include <sys/stat.h>

namespace {

// One run of the program whose widgets' places are read back after each
// step the test takes; `prelude` answers what the start-up asks.
class Probe {
public:
    Probe(const std::string &dir, const std::vector<std::string> &args, const std::vector<std::string> &names,
          int steps, const std::string &prelude = "", const char *lang = "C")
        : m_names(names)
    {
        std::string script = prelude + "geometry mainWindow\n";
        for (int step = 0; step <= steps; ++step) {
            script += "await step" + std::to_string(step) + "\n";
            for (const std::string &n : names)
                script += "geometry " + n + "\n";
        }
        m_running = xkrun::start(dir, args, script + "await done\nquit\n", "vexa_xkestrin", lang);
        m_window = xkinput::geometryOf(m_running, "mainWindow");
        if (m_window.ok && m_input.ok())
            m_shell = m_input.topLevelOf(m_window.window);
    }
    bool ok() const { return m_shell != 0; }
    xkinput::Input &input() { return m_input; }
    xkrun::Running &running() { return m_running; }
    unsigned long shell() const { return m_shell; }

    // Lets the program report where the widgets are now.
    std::map<std::string, xkinput::Geometry> places()
    {
        xkrun::release(m_running, "step" + std::to_string(m_step));
        ++m_step;
        std::map<std::string, xkinput::Geometry> out;
        for (const std::string &n : m_names)
            out[n] = xkinput::parseGeometry(xkrun::waitForRecord(m_running, "geometry " + n + " ", m_step));
        return out;
    }
    // Lets the program quit.
    xkrun::Run finish()
    {
        xkrun::release(m_running, "done");
        return xkrun::finish(m_running);
    }
    // The window manager gives the window a new size.
    std::map<std::string, xkinput::Geometry> resized(int width, int height)
    {
        m_input.resize(m_shell, width, height);
        return places();
    }

private:
    std::vector<std::string> m_names;
    xkrun::Running m_running;
    xkinput::Geometry m_window;
    xkinput::Input m_input;
    unsigned long m_shell = 0;
    int m_step = 0;
};

class Resize : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        writeThreeContributors();
    }
};

// Widths of the three contributor panes (their headers).
std::vector<int> widths(std::map<std::string, xkinput::Geometry> &g)
{
    return {g["paned_layout/header#1"].width, g["paned_layout/header#2"].width, g["paned_layout/header#3"].width};
}

// Each width within a pixel of the expected one.
void expectNear(const std::vector<int> &got, const std::vector<int> &expected, const std::string &when)
{
    ASSERT_EQ(got.size(), expected.size());
    for (std::size_t i = 0; i < got.size(); ++i)
        EXPECT_LE(std::abs(got[i] - expected[i]), 1) << when << ": pane " << i + 1 << " is " << got[i];
}

// Three panes side by side share a larger, a much smaller and the first
// size again equally, and each of them stays in the window.
TEST_F(Resize, ComparePanesShareEveryNewWidth)
{
    const std::vector<std::string> names = {"paned_layout", "paned_layout/header#1", "paned_layout/header#2",
                                            "paned_layout/header#3"};
    Probe probe(dir, {"a.txt", "b.txt", "c.txt"}, names, 3);
    ASSERT_TRUE(probe.ok()) << xkrun::logOf(probe.running());
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(probe.input().display(), probe.shell(), &attrs));

    auto first = probe.places();
    std::vector<int> start = widths(first);
    expectNear(start, {start[0], start[0], start[0]}, "at the start");

    auto larger = probe.resized(attrs.width + 400, attrs.height + 200);
    expectNear(widths(larger), {start[0] + 133, start[0] + 133, start[0] + 133}, "400 pixels wider");

    auto small = probe.resized(300, 200);
    std::vector<int> w = widths(small);
    expectNear(w, {w[0], w[0], w[0]}, "at 300 by 200");
    EXPECT_GE(w[0], 80);
    const xkinput::Geometry &layout = small["paned_layout"];
    const xkinput::Geometry &last = small["paned_layout/header#3"];
    EXPECT_LE(last.x + last.width, layout.x + layout.width) << "the last pane leaves the window";
    probe.input().screenshot(probe.shell(), "compare_window_300x200");

    auto again = probe.resized(attrs.width, attrs.height);
    expectNear(widths(again), start, "back at the first size");
    xkrun::Run r = probe.finish();
    EXPECT_EQ(r.status, 1) << r.log;
}

// The window tells the window manager how small it may get: at that size
// every pane shows ten columns and three lines of its text, in C and under
// C.UTF-8 alike, in the compare window and the merge window.
TEST_F(Resize, SmallestWindowShowsSomeOfEveryPane)
{
    struct Case {
        std::vector<std::string> args;
        std::string prelude;
        int panes;
    };
    // The start-up merge's summary is closed first.
    const Case cases[] = {{{"a.txt", "b.txt", "c.txt"}, "", 3},
                          {{"-base", "a.txt", "-out", "out.txt", "b.txt", "c.txt"}, "answer 1\n", 4}};
    for (const Case &c : cases)
        for (const char *lang : {"C", "C.UTF-8"}) {
            SCOPED_TRACE(std::string(lang) + (c.panes == 4 ? " merge" : " compare"));
            std::vector<std::string> names;
            for (int i = 1; i <= c.panes; ++i)
                names.push_back("text#" + std::to_string(i));
            // A folder per run: the files that let a run go on stay behind.
            const std::string own = dir + "/" + lang + std::to_string(c.panes);
            mkdir(own.c_str(), 0755);
            for (const char *f : {"a.txt", "b.txt", "c.txt"})
                xkrun::writeFile(own + "/" + f, xkrun::readFile(dir + "/" + f));
            Probe probe(own, c.args, names, 0, c.prelude, lang);
            ASSERT_TRUE(probe.ok()) << xkrun::logOf(probe.running());
            XSizeHints hints{};
            long supplied = 0;
            ASSERT_TRUE(XGetWMNormalHints(probe.input().display(), probe.shell(), &hints, &supplied));
            ASSERT_TRUE(hints.flags & PMinSize);
            EXPECT_LT(hints.min_width, 700);
            EXPECT_LT(hints.min_height, 400);
            // Six-pixel cells and 13-pixel rows inside margins of 3 and 2.
            for (auto &[name, g] : probe.resized(hints.min_width, hints.min_height)) {
                EXPECT_GE(g.width, 10 * 6 + 2 * 3) << name;
                EXPECT_GE(g.height, 3 * 13 + 2 * 2) << name;
            }
            probe.input().screenshot(probe.shell(),
                                     std::string("smallest_") + (c.panes == 4 ? "merge" : "compare") + "_window_" +
                                         (std::string(lang) == "C" ? "c" : "utf8"));
            xkrun::Run r = probe.finish();
            EXPECT_EQ(r.status, 1) << r.log;
        }
}

// The merge result pane and the contributor panes below it: a taller
// window is shared between them, a sash the user drags sets new
// proportions, shrinking keeps the small pane a few lines tall, and after
// a tiny size the result pane comes back with its share.
TEST_F(Resize, MergePanesKeepTheirShareAndTheirMinimum)
{
    const std::vector<std::string> names = {"merge_layout", "paned_layout", "merge_layout/text#1",
                                            "merge_layout/Sash#5"};
    // The start-up merge's summary is closed first.
    Probe probe(dir, {"-base", "a.txt", "-out", "out.txt", "b.txt", "c.txt"}, names, 6, "answer 1\n");
    ASSERT_TRUE(probe.ok()) << xkrun::logOf(probe.running());
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(probe.input().display(), probe.shell(), &attrs));
    // The result pane's height: from the layout's top to the contributors'.
    auto resultHeight = [](std::map<std::string, xkinput::Geometry> &g) {
        return g["paned_layout"].y - g["merge_layout"].y - 8;
    };

    auto first = probe.places();
    const int result = resultHeight(first), contributors = first["paned_layout"].height;
    EXPECT_LE(std::abs(result - contributors), 1);

    auto taller = probe.resized(attrs.width, attrs.height + 200);
    EXPECT_LE(std::abs(resultHeight(taller) - (result + 100)), 1);
    EXPECT_LE(std::abs(taller["paned_layout"].height - (contributors + 100)), 1);

    // Back to the first size, and the sash between the two dragged up
    // until the result pane is a quarter of the room.
    auto back = probe.resized(attrs.width, attrs.height);
    const xkinput::Geometry &sash = back["merge_layout/Sash#5"];
    ASSERT_TRUE(sash.ok);
    ASSERT_GT(sash.y, back["merge_layout"].y + result - 20) << "not the sash between the panes";
    ASSERT_LT(sash.y, back["paned_layout"].y);
    const int drag = result / 2;
    probe.input().drag(sash.centerX(), sash.centerY(), sash.centerX(), sash.centerY() - drag);
    auto dragged = probe.places();
    const int small = resultHeight(dragged);
    EXPECT_LE(std::abs(small - (result - drag)), 2);

    // Half the height would leave the small pane less than three lines of
    // text; it keeps them and the contributors give the room.
    auto lower = probe.resized(attrs.width, attrs.height - (result + contributors) / 2);
    const int lineHeight = 13;
    EXPECT_GE(lower["merge_layout/text#1"].height, 3 * lineHeight);
    EXPECT_GT(resultHeight(lower), small / 2 + 10);
    probe.input().screenshot(probe.shell(), "merge_window_lower");

    // Tiny, then the dragged size again: the result pane has its share.
    probe.resized(120, 90);
    auto restored = probe.resized(attrs.width, attrs.height);
    EXPECT_LE(std::abs(resultHeight(restored) - small), 1);
    EXPECT_LE(std::abs(restored["paned_layout"].height - dragged["paned_layout"].height), 1);
    probe.input().screenshot(probe.shell(), "merge_window_restored");
    xkrun::Run r = probe.finish();
    EXPECT_EQ(r.status, 1) << r.log;
}

// The size a merge saves is the size its window opened with: three runs
// in a row open, save and open again at 850 by 620, as a compare does.
TEST_F(Resize, SavedSizeIsTheSizeTheWindowHad)
{
    for (const bool merge : {true, false}) {
        std::vector<std::string> args = {"a.txt", "b.txt", "c.txt"};
        if (merge)
            args = {"-base", "a.txt", "-out", "out.txt", "b.txt", "c.txt"};
        const std::string layout = merge ? "merge_layout" : "paned_layout";
        std::remove((dir + "/vexa/xkestrin.prefs").c_str());
        for (int run = 1; run <= 3; ++run) {
            // Quitting a merge asks to save first; No quits.
            xkrun::Run r = xkrun::run(dir, args, "geometry " + layout + "\nactivate exit\nanswer 0\n");
            xkinput::Geometry g;
            for (const std::string &line : r.records())
                if (line.rfind("geometry ", 0) == 0)
                    g = xkinput::parseGeometry(line);
            ASSERT_TRUE(g.ok) << r.log;
            EXPECT_EQ(g.width, 850) << layout << " run " << run;
            EXPECT_EQ(g.height, 620) << layout << " run " << run;
            EXPECT_NE(prefs().find("*dimensions: 850 620\n"), std::string::npos) << layout << " run " << run << "\n"
                                                                                 << prefs();
        }
    }
}

} // namespace
