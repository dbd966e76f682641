// The user's language and the X server's fonts, in the real program under
// Xvfb with real keys and clicks. Under LANG=C.UTF-8 a UTF-8 file shows its
// characters, one cell each where the font says so, in the panes and in
// their headers; the cursor, a selection and a find land on whole
// characters. On a stock server a plain start says nothing on standard
// error, changed lines are bold, -tiny draws smaller, and the options
// dialog warns about no font.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include <cmath>
#include <functional>
#include <map>

namespace {

const char kUtf8[] = "C.UTF-8";

// The bands of a pane that hold lines of text: bands closer than three
// rows are one line (an accent above its letter), and the insertion
// cursor's band (a few pixels wide, at the left margin) is left out.
std::vector<xkinput::PanePixels::Band> textBands(const xkinput::PanePixels &p)
{
    std::vector<xkinput::PanePixels::Band> out;
    for (const auto &b : p.bands) {
        if (b.right - b.left < 10)
            continue;
        if (out.empty() || b.top - out.back().bottom > 3) {
            out.push_back(b);
            continue;
        }
        out.back().bottom = b.bottom;
        out.back().left = std::min(out.back().left, b.left);
        out.back().right = std::max(out.back().right, b.right);
    }
    return out;
}

// Pixels of a band other than the background.
int inkOf(const xkinput::PanePixels &p, const xkinput::PanePixels::Band &b)
{
    int n = 0;
    for (int y = b.top; y <= b.bottom; ++y)
        for (int x = b.left; x <= b.right; ++x)
            n += p.ink(x, y);
    return n;
}

// The rightmost column with ink in a widget's window, -1 when none.
int rightmostInk(Display *display, const xkinput::Geometry &g)
{
    xkinput::PanePixels p = xkinput::grabPane(display, g);
    int right = -1;
    for (const auto &b : p.bands)
        right = std::max(right, b.right);
    return right;
}

class Locale : public xkrun::Test {
protected:
    // Lets the script's "await goN" go on once the test has acted, and
    // answers the next record that begins with `prefix` ("" waits for none).
    std::string step(const xkrun::Running &running, const std::function<void()> &act, const std::string &prefix)
    {
        act();
        xkrun::release(running, "go" + std::to_string(++m_step));
        return prefix.empty() ? "" : xkrun::waitForRecord(running, prefix, ++m_seen[prefix]);
    }
    // A merge of base.txt, mine.txt and theirs.txt in C.UTF-8, its start-up
    // summary closed; the script goes on with `rest`.
    xkrun::Running startMerge(const std::string &rest)
    {
        return xkrun::start(dir, {"-base", "base.txt", "-out", "out.txt", "mine.txt", "theirs.txt"},
                            "answer 1\ngeometry mainWindow\ngeometry merge_layout/text#1\n" + rest, "vexa_xkestrin",
                            kUtf8);
    }
    // The result pane of that merge, once its window is up and has the focus.
    xkinput::Geometry focusedResult(const xkrun::Running &running, xkinput::Input &input)
    {
        xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
        xkinput::Geometry pane = xkinput::geometryOf(running, "merge_layout/text#1");
        pane.ok = pane.ok && window.ok;
        if (pane.ok)
            input.focus(input.topLevelOf(window.window));
        return pane;
    }
    // Ctrl+F, as the script's next step, and the find dialog's field, whose
    // window then has the focus.
    xkinput::Geometry openFind(const xkrun::Running &running, xkinput::Input &input)
    {
        step(
            running, [&] { input.key(XK_f, {XK_Control_L}); }, "geometry text_field");
        xkinput::Geometry field = xkinput::geometryOf(running, "text_field");
        if (field.ok)
            input.focus(input.topLevelOf(field.window));
        return field;
    }
    int m_step = 0;
    std::map<std::string, int> m_seen;
};

const char kEs[] = "eeeeeeeeeeeeeeeeeeee";
const char kEAcutes[] = "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9"
                        "\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9\xc3\xa9";
const char kNihongo[] = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // three ideographs
const char kHangul[] = "\xed\x95\x9c\xea\xb5\xad\xec\x96\xb4";  // three Hangul syllables
const char kHello[] = "h\xc3\xa9llo w\xc3\xb6rld \xe2\x80\x94 \xc3\xb1 ";
const char kNandu[] = "\xc3\xb1"
                      "and\xc3\xba.txt"; // as many letters as "nandu.txt"

// Twenty "é" are drawn as wide as twenty "e", six ideographs in six wide
// cells (not as eighteen bytes), six Hangul syllables as wide (not as the
// Latin letters of their twelve code bytes), and a file name with two
// accented letters as wide a header as one without.
TEST_F(Locale, Utf8FileShowsItsCharactersInTheUsersLocale)
{
    const std::string text = std::string("\n") + kEs + "\n\n" + kEAcutes + "\n\n" + kNihongo + kNihongo + "\n\n" +
        kHangul + kHangul + "\n\n" + kHello + kNihongo + "\n";
    xkrun::writeFile(dir + "/" + kNandu, text);
    xkrun::writeFile(dir + "/nandu.txt", text + kHello + "\xe5\xa4\x89\xe6\x9b\xb4\n");
    xkrun::Running running =
        xkrun::start(dir, {kNandu, "nandu.txt"},
                     "geometry mainWindow\ngeometry text#1\ngeometry header_label#1\ngeometry header_label#2\n"
                     "await shot\nquit\n",
                     "vexa_xkestrin", kUtf8);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry pane = xkinput::geometryOf(running, "text#1");
    xkinput::Geometry header1 = xkinput::geometryOf(running, "header_label#1");
    xkinput::Geometry header2 = xkinput::geometryOf(running, "header_label#2");
    ASSERT_TRUE(window.ok && pane.ok && header1.ok && header2.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    xkinput::PanePixels p = xkinput::grabPane(input.display(), pane);
    const int headerRight1 = rightmostInk(input.display(), header1);
    const int headerRight2 = rightmostInk(input.display(), header2);
    input.screenshot(window.window, "utf8_compare_window");
    xkrun::release(running, "shot");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(r.err, "");

    std::vector<xkinput::PanePixels::Band> bands = textBands(p);
    ASSERT_EQ(bands.size(), 5u) << "five lines of ink";
    const auto &es = bands[0], &acutes = bands[1], &ideographs = bands[2], &hangul = bands[3];
    EXPECT_EQ(acutes.left, es.left);
    EXPECT_EQ(acutes.right, es.right) << "twenty e span " << es.right - es.left + 1 << " pixels";
    // Each ideograph in a cell of its own font, 12 to 16 pixels wide, and
    // each syllable in one about as wide and as tall.
    const int wide = ideographs.right - ideographs.left + 1;
    EXPECT_GE(wide, 6 * 12 - 2);
    EXPECT_LE(wide, 6 * 16);
    // (Latin letters, their code bytes drawn, would be a Latin line's height.)
    EXPECT_NEAR(hangul.right - hangul.left + 1, wide, 8);
    EXPECT_GE(hangul.bottom - hangul.top, ideographs.bottom - ideographs.top - 2);
    EXPECT_GT(headerRight1, 0);
    EXPECT_EQ(headerRight1, headerRight2);
}

// In a pane: a click before "héllo" and two presses of the right arrow put
// the cursor after "é"; Shift and three more take "llo"; a double click on
// the ideographs selects them whole; a find of "end" selects its three
// characters, and the highlight is drawn over them.
TEST_F(Locale, CursorSelectionAndFindLandOnWholeCharacters)
{
    // After the empty first line, character 1 is "h", 2 "é", 8 "ö", 13 to
    // 15 the ideographs, 17 "e"; twenty "e" below give the width of a cell.
    // The line is a changed one: drawn in red, not in the highlight's black.
    const std::string line = std::string("h\xc3\xa9llo w\xc3\xb6rld ") + kNihongo + " end";
    xkrun::writeFile(dir + "/a.txt", "\n" + line + "\n\n" + kEs + "\n");
    xkrun::writeFile(dir + "/b.txt", "\n" + line + " more\n\n" + kEs + "\n");
    std::string script = "geometry mainWindow\ngeometry text#1\n"
                         "await go1\nstate text#1\n"
                         "await go2\nstate text#1\n"
                         "await go3\nstate text#1\n"
                         "await go4\ngeometry text_field\n"
                         "await go5\nstate text#1\n"
                         "await end\nquit\n";
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"}, script, "vexa_xkestrin", kUtf8);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry pane = xkinput::geometryOf(running, "text#1");
    ASSERT_TRUE(window.ok && pane.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    std::vector<xkinput::PanePixels::Band> bands = textBands(xkinput::grabPane(input.display(), pane));
    ASSERT_EQ(bands.size(), 2u);
    const xkinput::PanePixels::Band shown = bands[0];
    const int y = pane.y + (shown.top + shown.bottom) / 2;
    const int cell = (int)std::lround((bands[1].right - bands[1].left + 1) / 20.0);

    std::string record = step(
        running,
        [&] {
            input.click(pane.x + shown.left, y);
            input.key(XK_Right);
            input.key(XK_Right);
        },
        "state text#1 ");
    EXPECT_EQ(xkrun::field(record, "cursor"), "3") << record;

    record = step(
        running,
        [&] {
            for (int i = 0; i < 3; ++i)
                input.key(XK_Right, {XK_Shift_L});
        },
        "state text#1 ");
    EXPECT_EQ(xkrun::field(record, "cursor"), "6") << record;
    EXPECT_EQ(input.selectionText("PRIMARY", "UTF-8"), "llo");

    // Into the middle ideograph: twelve cells before them, four after; the
    // first click at the start is long enough ago not to count.
    usleep(600 * 1000);
    record = step(
        running,
        [&] {
            const int x = pane.x + (shown.left + 12 * cell + shown.right - 4 * cell) / 2;
            input.click(x, y);
            usleep(50 * 1000); // a later time stamp: the toolkit counts it as the second
            input.click(x, y);
        },
        "state text#1 ");
    EXPECT_EQ(input.selectionText("PRIMARY", "UTF-8"), kNihongo) << record;

    xkinput::Geometry field = openFind(running, input);
    ASSERT_TRUE(field.ok) << xkrun::logOf(running);
    record = step(
        running,
        [&] {
            // The field starts with the selection: it goes first.
            input.click(field);
            input.key(XK_End);
            for (int i = 0; i < 3; ++i)
                input.key(XK_BackSpace);
            input.type("end\n");
        },
        "state text#1 ");
    EXPECT_EQ(xkrun::field(record, "selection"), "17-20") << record;
    // From the ideographs on, the highlight (black, in runs of rows; a
    // dotted cursor has none) lies over the last word.
    xkinput::PanePixels found = xkinput::grabPane(input.display(), pane);
    const unsigned long black = vexa::xtest::named_pixel(input.display(), "black");
    int left = found.px.width, right = -1;
    for (int x = shown.left + 12 * cell; x < found.px.width - xkinput::PanePixels::kMargin; ++x)
        for (int yy = shown.top, run = 0; yy <= shown.bottom; ++yy) {
            run = found.px.at(x, yy) == black ? run + 1 : 0;
            if (run == 3) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    EXPECT_GE(left, shown.right - 3 * cell - cell / 2) << "highlight from " << left << " to " << right;
    EXPECT_LE(left, shown.right - 3 * cell + cell / 2);
    EXPECT_GE(right, shown.right);

    xkrun::release(running, "end");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(r.err, "");
}

// A merge of ASCII files under C.UTF-8 draws as C does; a letter typed into
// the result that ASCII lacks is one character of one cell, drawn as such
// (not the Latin letters of its two bytes), and the rows keep their height.
TEST_F(Locale, LetterTypedIntoAnAsciiMergeIsOneCell)
{
    // Empty lines between keep the lines' ink apart.
    xkrun::writeFile(dir + "/base.txt", "alpha\n\nbeta\n\ngamma\n");
    xkrun::writeFile(dir + "/mine.txt", "alpha\n\nbeta 2\n\ngamma\n");
    xkrun::writeFile(dir + "/theirs.txt", "alpha\n\nbeta\n\ngamma 3\n");
    xkrun::Running running = startMerge("await go1\nstate merge_layout/text#1\nawait end\nquit\n");
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    xkinput::Geometry pane = focusedResult(running, input);
    ASSERT_TRUE(pane.ok) << xkrun::logOf(running);
    const std::vector<xkinput::PanePixels::Band> before = textBands(xkinput::grabPane(input.display(), pane));
    ASSERT_EQ(before.size(), 3u);
    const std::string record = step(
        running,
        [&] {
            input.click(pane.x + before[0].right + 20, pane.y + (before[0].top + before[0].bottom) / 2);
            input.key(XK_End);
            input.keysym(XK_eacute);
            input.key(XK_x);
            input.key(XK_Home); // the cursor out of the way, where it was
        },
        "state merge_layout/text#1 ");
    EXPECT_EQ(xkrun::valueOf(record).substr(0, 9), "alpha\xc3\xa9x\n") << record;
    const std::vector<xkinput::PanePixels::Band> after = textBands(xkinput::grabPane(input.display(), pane));
    ASSERT_EQ(after.size(), 3u);
    EXPECT_EQ(after[0].right, before[0].right + 2 * 6) << "two cells of six pixels";
    for (size_t i = 1; i < 3; ++i)
        EXPECT_EQ(after[i].top, before[i].top) << "line " << i + 1 << " where it was";
    xkrun::release(running, "end");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.err, "");
}

// The input method opens only for a widget that takes typed text, and then
// composes as it did when every window opened it: a dead key and a letter
// give one accented letter in the merge result and in the find dialog's
// field (the input method's compose table; without it each key would go in
// alone, or the dead key not at all).
TEST_F(Locale, DeadKeysComposeInTheMergeResultAndTheFindField)
{
    xkrun::writeFile(dir + "/base.txt", "alpha\nbeta\n");
    xkrun::writeFile(dir + "/mine.txt", "alpha\nbeta 2\n");
    xkrun::writeFile(dir + "/theirs.txt", "alpha 3\nbeta\n");
    xkrun::Running running = startMerge("await go1\nstate merge_layout/text#1\nwatch Find\nawait go2\n"
                                        "geometry text_field\nawait go3\nstate Find/text_field\nawait end\n"
                                        "quit\nanswer 0\n");
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    xkinput::Geometry pane = focusedResult(running, input);
    ASSERT_TRUE(pane.ok) << xkrun::logOf(running);
    std::string record = step(
        running,
        [&] {
            input.click(pane.x + 4, pane.y + 8);
            input.key(XK_Home);
            input.keysym(XK_dead_acute);
            input.key(XK_e);
        },
        "state merge_layout/text#1 ");
    EXPECT_EQ(xkrun::valueOf(record).substr(0, 7),
              "\xc3\xa9"
              "alpha")
        << record;

    xkinput::Geometry field = openFind(running, input);
    ASSERT_TRUE(field.ok) << xkrun::logOf(running);
    record = step(
        running,
        [&] {
            // Nothing was selected: the field starts empty.
            input.click(field);
            input.keysym(XK_dead_grave);
            input.key(XK_a);
        },
        "state Find/text_field");
    EXPECT_EQ(xkrun::field(record, "value"), "\xc3\xa0") << record;
    xkrun::release(running, "end");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.err, "");
}

class StockServer : public Locale {
protected:
    void SetUp() override
    {
        Locale::SetUp();
        std::string error;
        std::string display = vexa::xtest::stock_server_display(&error);
        ASSERT_FALSE(display.empty()) << error;
        setenv("DISPLAY", display.c_str(), 1);
    }
};

// A window's panes as a person sees them: each contributor's text and
// gutter, where they are and their pixels.
struct Look {
    std::vector<xkinput::Geometry> texts, gutters;
    std::vector<vexa::xtest::Pixels> textPixels, gutterPixels;
    xkrun::Run run;
};

Look look(const std::string &dir, const std::vector<std::string> &args, int panes, const char *lang,
          const std::string &shot = "")
{
    std::string script;
    for (int i = 1; i <= panes; ++i)
        script += "geometry text#" + std::to_string(i) + "\ngeometry draw_area#" + std::to_string(i) + "\n";
    // Each run awaits a file of its own: the folder keeps those of the runs before.
    static int runs = 0;
    const std::string go = "look" + std::to_string(++runs);
    xkrun::Running running = xkrun::start(dir, args, script + "await " + go + "\nquit\n", "vexa_xkestrin", lang);
    Look l;
    xkinput::Input input;
    // The pointer off the window: no pane takes the focus from it, and no
    // gutter draws a frame under it.
    input.moveTo(1020, 760);
    for (int i = 1; i <= panes; ++i) {
        l.texts.push_back(xkinput::geometryOf(running, "text#" + std::to_string(i)));
        l.gutters.push_back(xkinput::geometryOf(running, "draw_area#" + std::to_string(i)));
        for (auto [g, px] : {std::pair{&l.texts.back(), &l.textPixels}, std::pair{&l.gutters.back(), &l.gutterPixels}})
            px->push_back(g->ok ? vexa::xtest::read_pixels(input.display(), (Window)g->window, 0, 0, (unsigned)g->width,
                                                           (unsigned)g->height)
                                : vexa::xtest::Pixels{});
    }
    if (!shot.empty() && !l.texts.empty() && l.texts[0].ok)
        input.screenshot(l.texts[0].window, shot);
    xkrun::release(running, go);
    l.run = xkrun::finish(running);
    return l;
}

// Pixels that differ between two reads of a window; the insertion cursor's
// box at the start of the text (which blinks where a pane has the focus)
// is left out.
int differingPixels(const vexa::xtest::Pixels &a, const vexa::xtest::Pixels &b, bool text)
{
    if (a.width != b.width || a.height != b.height)
        return -1;
    int n = 0;
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            n += !(text && x < 8 && y < 18) && a.at(x, y) != b.at(x, y);
    return n;
}

// Text that the C locale shows is shown alike under C.UTF-8: rows as high
// as the base font's (8 pixels with -tiny), the gutter as wide, its digits
// in the base font's cells (a 100,000-line window's text starts where it
// does in C), the same pixels in every pane and gutter.
TEST_F(StockServer, TextThatCShowsLooksAsInC)
{
    writeThreeContributors();
    xkrun::writeFile(dir + "/tabs.txt", "one\ttab\ntwo\t\ttabs\nthree, four; five! (six) [seven] {eight} ~nine~\n");
    std::string big[3];
    for (int i = 0; i < 100000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of three\n";
        big[0] += line;
        big[1] += i % 997 == 5 ? "changed " + std::to_string(i) + "\n" : line;
        if (i % 1009 != 7)
            big[2] += line;
    }
    for (int i = 0; i < 3; ++i)
        xkrun::writeFile(dir + "/big" + std::to_string(i + 1), big[i]);
    struct Case {
        std::vector<std::string> args;
        int panes;
    };
    for (const Case &c : {Case{{"a.txt", "tabs.txt"}, 2}, Case{{"-tiny", "a.txt", "b.txt", "c.txt"}, 3},
                          Case{{"big1", "big2", "big3"}, 3}}) {
        SCOPED_TRACE(c.args[0] + " ...");
        Look inC = look(dir, c.args, c.panes, "C");
        Look inUtf8 = look(dir, c.args, c.panes, kUtf8);
        EXPECT_EQ(inC.run.err, "");
        EXPECT_EQ(inUtf8.run.err, "");
        for (int i = 0; i < c.panes; ++i) {
            SCOPED_TRACE("pane " + std::to_string(i + 1));
            const xkinput::Geometry &tc = inC.texts[(size_t)i], &tu = inUtf8.texts[(size_t)i];
            const xkinput::Geometry &gc = inC.gutters[(size_t)i], &gu = inUtf8.gutters[(size_t)i];
            ASSERT_TRUE(tc.ok && tu.ok && gc.ok && gu.ok) << inUtf8.run.log;
            EXPECT_EQ(tu.x, tc.x) << "where the text starts";
            EXPECT_EQ(tu.width, tc.width);
            EXPECT_EQ(gu.width, gc.width) << "the gutter";
            EXPECT_EQ(differingPixels(inC.textPixels[(size_t)i], inUtf8.textPixels[(size_t)i], true), 0);
            EXPECT_EQ(differingPixels(inC.gutterPixels[(size_t)i], inUtf8.gutterPixels[(size_t)i], false), 0);
        }
    }
}

// Ink of the columns [x0, x1] of a band, cut to the rows that hold any.
std::vector<std::string> inkOf(const xkinput::PanePixels &p, const xkinput::PanePixels::Band &b, int x0, int x1)
{
    std::vector<std::string> rows;
    for (int y = b.top; y <= b.bottom; ++y) {
        std::string row;
        for (int x = x0; x <= x1; ++x)
            row += p.ink(x, y) ? '#' : '.';
        rows.push_back(row);
    }
    while (!rows.empty() && rows.back().find('#') == std::string::npos)
        rows.pop_back();
    while (!rows.empty() && rows.front().find('#') == std::string::npos)
        rows.erase(rows.begin());
    return rows;
}

// Under C.UTF-8 a character that the locale makes two columns wide takes
// two cells of the base font, and a combining mark goes over its letter:
// text after ideographs, Hangul and a decomposed "e" with its accent lies
// where it lies in C after as many Latin letters, pixel for pixel, and the
// decomposed letter looks as C's precomposed one.
TEST_F(Locale, WideCharactersAndMarksKeepTheColumnGrid)
{
    const std::string tail = "|tail 1234";
    // Empty lines between keep the lines' ink apart.
    const std::string utf8 = std::string(kNihongo) + tail + "\n\n" + kHangul + " \xe4\xb8\xad\xe6\x96\x87" + tail +
        "\n\n" + "cafe\xcc\x81 au lait" + tail + "\n\n" + "plain line" + tail + "\n";
    const std::string latin1 = "XXXXXX" + tail + "\n\n" + "XXXXXX XXXX" + tail + "\n\n" + "caf\xe9 au lait" + tail +
        "\n\n" + "plain line" + tail + "\n";
    // The second file has one more line: the files differ, and the first
    // one's lines are all unchanged.
    xkrun::writeFile(dir + "/u.txt", utf8);
    xkrun::writeFile(dir + "/u2.txt", utf8 + "more\n");
    xkrun::writeFile(dir + "/c.txt", latin1);
    xkrun::writeFile(dir + "/c2.txt", latin1 + "more\n");
    Look inC = look(dir, {"c.txt", "c2.txt"}, 1, "C");
    Look inUtf8 = look(dir, {"u.txt", "u2.txt"}, 1, kUtf8, "utf8_wide_characters_and_marks");
    ASSERT_TRUE(inC.texts[0].ok && inUtf8.texts[0].ok) << inUtf8.run.log;
    EXPECT_EQ(inUtf8.run.err, "");
    const xkinput::PanePixels c = xkinput::panePixels(inC.textPixels[0]), u = xkinput::panePixels(inUtf8.textPixels[0]);
    const std::vector<xkinput::PanePixels::Band> bc = textBands(c), bu = textBands(u);
    ASSERT_EQ(bc.size(), 4u);
    ASSERT_EQ(bu.size(), 4u);
    // Cells of the base font (6 pixels) from the text's left margin (3): the
    // lines' tails start after 6, 11, 12 and 10 cells; an ideograph's glyph
    // is 14 pixels wide and reaches a pixel into the cells beside its two.
    const int cell = 6, margin = 3, tailCells = (int)tail.size();
    const int before[] = {6, 11, 12, 10};
    for (size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        EXPECT_EQ(bu[i].right, bc[i].right) << "where the line ends";
        const int x0 = margin + before[i] * cell + 1, x1 = margin + (before[i] + tailCells) * cell - 1;
        EXPECT_EQ(inkOf(u, bu[i], x0, x1), inkOf(c, bc[i], x0, x1));
    }
    // "cafe" and its acute: the letters before and after the "e" as in C,
    // the "e" itself too, and the accent above it, inside its cell.
    const xkinput::PanePixels::Band &lu = bu[2], &lc = bc[2];
    const int e0 = margin + 3 * cell, e1 = e0 + cell - 1;
    EXPECT_EQ(inkOf(u, lu, margin, e0 - 1), inkOf(c, lc, margin, e0 - 1));
    EXPECT_EQ(inkOf(u, lu, e1 + 1, lu.right), inkOf(c, lc, e1 + 1, lc.right));
    std::vector<std::string> eu = inkOf(u, lu, e0, e1), ec = inkOf(c, lc, e0, e1);
    ASSERT_GE(eu.size(), 9u);
    ASSERT_GE(ec.size(), 9u);
    const std::vector<std::string> bodyU(eu.end() - 6, eu.end()), bodyC(ec.end() - 6, ec.end());
    EXPECT_EQ(bodyU, bodyC) << "the letter";
    EXPECT_NE(std::string(eu.front()).find('#'), std::string::npos) << "the accent";
}

// Runs of rows with ink in the first columns of a gutter (where the line
// numbers are, left of the glyphs).
int numberBands(Display *display, const xkinput::Geometry &gutter)
{
    vexa::xtest::Pixels px =
        vexa::xtest::read_pixels(display, (Window)gutter.window, 0, 0, (unsigned)gutter.width, (unsigned)gutter.height);
    const unsigned long background = px.at(px.width - 3, px.height - 3);
    int bands = 0;
    bool inBand = false;
    for (int y = 2; y < px.height - 2; ++y) {
        bool ink = false;
        for (int x = 2; x < 16 && x < px.width; ++x)
            ink = ink || px.at(x, y) != background;
        bands += ink && !inBand;
        inBand = ink;
    }
    return bands;
}

// A plain start prints nothing on standard error, in either locale; the
// changed line is drawn bold (more ink than the same letters unchanged),
// and -tiny draws the letters narrower, and line numbers that do not run
// into each other.
TEST_F(StockServer, PlainStartIsQuietChangedLinesBoldAndTinySmaller)
{
    // Letters without ascenders or descenders keep the lines' ink apart.
    xkrun::writeFile(dir + "/a.txt", "acemnorsuvwxz\nacemnorsuvwxz\n");
    xkrun::writeFile(dir + "/b.txt", "acemnorsuvwxz\nacemnorsuvwxz \n");
    for (const char *lang : {"C", kUtf8}) {
        SCOPED_TRACE(lang);
        std::map<bool, xkinput::PanePixels> panes;
        for (bool tiny : {false, true}) {
            std::vector<std::string> args = {"a.txt", "b.txt"};
            if (tiny)
                args.insert(args.begin(), "-tiny");
            const std::string shot = std::string("shot_") + lang + (tiny ? "_tiny" : "");
            xkrun::Running running = xkrun::start(
                dir, args, "geometry mainWindow\ngeometry text#2\ngeometry draw_area#2\nawait " + shot + "\nquit\n",
                "vexa_xkestrin", lang);
            xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
            xkinput::Geometry pane = xkinput::geometryOf(running, "text#2");
            xkinput::Geometry gutter = xkinput::geometryOf(running, "draw_area#2");
            ASSERT_TRUE(window.ok && pane.ok && gutter.ok) << xkrun::logOf(running);
            xkinput::Input input;
            ASSERT_TRUE(input.ok());
            panes[tiny] = xkinput::grabPane(input.display(), pane);
            EXPECT_EQ(numberBands(input.display(), gutter), 2) << (tiny ? "-tiny" : "plain");
            input.screenshot(window.window,
                             std::string("stock_server_") + (tiny ? "tiny_" : "") +
                                 (std::string(lang) == "C" ? "c" : "utf8"));
            xkrun::release(running, shot);
            xkrun::Run r = xkrun::finish(running);
            EXPECT_EQ(r.status, 1) << r.log;
            EXPECT_EQ(r.err, "") << (tiny ? "-tiny" : "plain");
        }
        const xkinput::PanePixels &normal = panes[false], &tiny = panes[true];
        std::vector<xkinput::PanePixels::Band> lines = textBands(normal), small = textBands(tiny);
        ASSERT_EQ(lines.size(), 2u);
        ASSERT_GE(small.size(), 1u);
        EXPECT_GT(inkOf(normal, lines[1]), inkOf(normal, lines[0]) * 5 / 4) << "bold";
        EXPECT_LT(small[0].right - small[0].left, lines[0].right - lines[0].left) << "tiny";
    }
}

// Tools "options", a click on "bold" (a font name the server lacks) and
// back, then Cancel: nothing on standard error.
TEST_F(StockServer, OptionsDialogWarnsAboutNoFont)
{
    xkrun::writeFile(dir + "/a.txt", "one\ntwo\n");
    xkrun::writeFile(dir + "/b.txt", "one\n2\n");
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"},
                                          "geometry mainWindow\ngeometry menuBar/tools\n"
                                          "await go1\ngeometry options\n"
                                          "await go2\ngeometry Format\n"
                                          "await go3\ngeometry bold\n"
                                          "await go4\nstate bold\n"
                                          "await go5\nstate bold\ngeometry options/Cancel\n"
                                          "await go6\nquit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry tools = xkinput::geometryOf(running, "menuBar/tools");
    ASSERT_TRUE(window.ok && tools.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    auto at = [&](const std::string &name) { return xkinput::geometryOf(running, name); };
    step(
        running, [&] { input.click(tools); }, "geometry options");
    step(
        running, [&] { input.click(at("options")); }, "geometry Format");
    input.focus(input.topLevelOf(at("Format").window));
    step(
        running, [&] { input.click(at("Format")); }, "geometry bold");
    EXPECT_EQ(xkrun::field(step(
                               running, [&] { input.click(at("bold")); }, "state bold"),
                           "set"),
              "0");
    EXPECT_EQ(xkrun::field(step(
                               running, [&] { input.click(at("bold")); }, "state bold"),
                           "set"),
              "1");
    step(
        running, [&] { input.click(at("options/Cancel")); }, "");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(r.err, "");
}

} // namespace
