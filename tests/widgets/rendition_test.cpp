// Per-line renditions: the lines asked for, colours, underline and
// strike-through rows, selection drawing, warnings, shared contexts, tab
// stops and metrics over several fonts, all read back in pixels.
#include "widget_fixture.h"

#include "RTextRend.h"

#include <algorithm>
#include <set>

namespace vexa::widgets_test {
namespace {

// "fixed" in a widget with the default margin, shadow and highlight.
constexpr int kLeft = 9, kTop = 9, kLine = 13, kAscent = 11, kDescent = 2;
int baseline(int line) { return kTop + line * kLine + kAscent; }

class Renditions : public XFixture {
protected:
    LineLog log;
    Widget w = nullptr;
    Pixel fg = 0, bg = 0;

    Widget make(const std::string& text, int width = 300, int height = 200, bool handler = true, int tab = 8)
    {
        Widget sw = scrolled_window(form, "sw", width, height);
        XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
        Arg a[8];
        Cardinal n = 0;
        XtSetArg(a[n], XmNeditMode, XmMULTI_LINE_EDIT);
        n++;
        XtSetArg(a[n], XmNvalue, text.c_str());
        n++;
        XtSetArg(a[n], XmNrenderTable, table());
        n++;
        XtSetArg(a[n], XmNcursorPositionVisible, False);
        n++;
        XtSetArg(a[n], XmNtraversalOn, False);
        n++;
        XtSetArg(a[n], XmNtabSize, tab);
        n++;
        if (handler) {
            XtSetArg(a[n], XmNconfigureRenditionCallback, cbs);
            n++;
        }
        w = XtCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, a, n);
        show();
        XtVaGetValues(w, XmNforeground, &fg, XmNbackground, &bg, nullptr);
        return w;
    }
    xtest::Pixels shot() { return xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height); }
    static int count(const xtest::Pixels& p, Pixel c, int y0, int y1, int x0 = 0, int x1 = -1)
    {
        if (x1 < 0)
            x1 = p.width;
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(y1, p.height); ++y)
            for (int x = x0; x < x1; ++x)
                n += p.at(x, y) == c;
        return n;
    }
    // Columns [x0, x1) of row y all of colour c.
    static bool solid(const xtest::Pixels& p, Pixel c, int y, int x0, int x1)
    {
        for (int x = x0; x < x1; ++x)
            if (p.at(x, y) != c)
                return false;
        return true;
    }
    static int first_column(const xtest::Pixels& p, Pixel c, int line)
    {
        for (int x = kLeft; x < p.width; ++x)
            for (int y = kTop + line * kLine; y < kTop + (line + 1) * kLine; ++y)
                if (p.at(x, y) == c)
                    return x;
        return -1;
    }
};

std::string lines(int n, const char* word = "line")
{
    std::string s;
    for (int i = 1; i <= n; ++i)
        s += std::string(word) + " " + std::to_string(i) + "\n";
    return s;
}

TEST_F(Renditions, LinesAskedForAreExactlyTheLinesShown)
{
    make(lines(40));
    int in_view = int_resource(w, XmNmaxLinesInView);
    ASSERT_EQ(in_view, 12);
    log.lines.clear();
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(10).size()));
    pump();
    std::set<int> asked(log.lines.begin(), log.lines.end());
    std::set<int> shown;
    for (int i = 11; i <= 22; ++i)
        shown.insert(i);
    EXPECT_EQ(asked, shown);
    // Mapping a position asks for that position's line only.
    log.lines.clear();
    Position x, y;
    ASSERT_TRUE(XmRendTextPosToXY(w, XmTextPosition(lines(14).size()) + 2, &x, &y));
    EXPECT_EQ(log.lines, std::vector<int>{15});
    EXPECT_EQ(x, kLeft + 2 * 6);
    EXPECT_EQ(y, baseline(4));
    log.lines.clear();
    EXPECT_EQ(XmRendTextXYToPos(w, Position(kLeft + 3 * 6 + 1), Position(baseline(1))),
              XmTextPosition(lines(11).size()) + 3);
    EXPECT_EQ(log.lines, std::vector<int>{12});
}

TEST_F(Renditions, EachLineTakesItsRenditionsColour)
{
    add_rendition("red", "fixed", "red");
    log.special = {{2, "red"}};
    make(lines(5));
    Pixel red = pixel("red");
    xtest::Pixels p = shot();
    for (int line = 0; line < 5; ++line) {
        int reds = count(p, red, kTop + line * kLine, kTop + (line + 1) * kLine);
        int fgs = count(p, fg, kTop + line * kLine, kTop + (line + 1) * kLine, kLeft, p.width - kLeft);
        if (line == 1) {
            EXPECT_GT(reds, 20);
            EXPECT_EQ(fgs, 0);
        } else {
            EXPECT_EQ(reds, 0) << line;
            EXPECT_GT(fgs, 20) << line; // no foreground of its own: the widget's
        }
    }
}

TEST_F(Renditions, UnderlineRunsUnderTheWholeRunAlsoWhenScrolled)
{
    add_rendition("under", "fixed", nullptr, XmSINGLE_LINE);
    log.special = {{5, "under"}};
    std::string text = lines(4) + "a b c d e f\n" + std::string(80, 'x') + "\n";
    make(text);
    xtest::Pixels p = shot();
    int run = 11 * 6; // "a b c d e f"
    EXPECT_TRUE(solid(p, fg, baseline(4), kLeft, kLeft + run));
    EXPECT_EQ(p.at(kLeft + run, baseline(4)), bg);                 // ends at the run's last column
    EXPECT_FALSE(solid(p, fg, baseline(3), kLeft, kLeft + 6 * 6)); // "line 4" is not underlined

    // Scrolled 40 pixels to the left, the underline still spans the run.
    Widget hbar = XtNameToWidget(XtParent(w), "HorScrollBar");
    ASSERT_NE(hbar, nullptr);
    int slider = 0;
    XtVaGetValues(hbar, XmNsliderSize, &slider, nullptr);
    XmScrollBarSetValues(hbar, 40, slider, 6, slider, True);
    pump();
    p = shot();
    EXPECT_TRUE(solid(p, fg, baseline(4), kLeft, kLeft + run - 40));
    EXPECT_EQ(p.at(kLeft + run - 40, baseline(4)), bg);
}

TEST_F(Renditions, StrikeThroughLiesFiveRowsAboveTheBaseline)
{
    add_rendition("strike", "fixed", nullptr, XmAS_IS, XmSINGLE_LINE);
    log.special = {{3, "strike"}};
    make("a b c\na b c\na b c\n");
    xtest::Pixels p = shot();
    int run = 5 * 6;
    int row = baseline(2) + kDescent - kLine / 2 - 1;
    ASSERT_EQ(row, baseline(2) - 5);
    EXPECT_TRUE(solid(p, fg, row, kLeft, kLeft + run));
    EXPECT_FALSE(solid(p, fg, baseline(1) - 5, kLeft, kLeft + run));
    EXPECT_FALSE(solid(p, fg, baseline(2), kLeft, kLeft + run)); // no underline with it
}

TEST_F(Renditions, SelectedUnderlinedRunIsDrawnInTheBackgroundColour)
{
    add_rendition("under", "fixed", nullptr, XmSINGLE_LINE);
    log.tag = "under";
    make("abcdef\nxyz\n");
    XmTextSource src = XmRendTextGetSource(w);
    (*src->SetSelection)(src, 1, 4, XtLastTimestampProcessed(app.display));
    pump();
    xtest::Pixels p = shot();
    // "bcd" sits on a foreground rectangle; its underline is background.
    int x0 = kLeft + 6, x1 = kLeft + 4 * 6;
    EXPECT_TRUE(solid(p, bg, baseline(0), x0, x1 - 1));
    EXPECT_EQ(p.at(x0, kTop), fg);
    EXPECT_GT(count(p, fg, kTop, kTop + kLine, x0, x1), count(p, bg, kTop, kTop + kLine, x0, x1));
    // Unselected neighbours keep a foreground underline.
    EXPECT_TRUE(solid(p, fg, baseline(0), kLeft, x0));
}

TEST_F(Renditions, WithoutAHandlerEachMissingTagWarnsOnce)
{
    make("one\ntwo\nthree\n", 300, 200, false);
    pump();
    XmRendTextSetTopCharacter(w, 4);
    XmRendTextSetTopCharacter(w, 0);
    pump();
    auto n = [](const std::string& s) { return std::count(warnings().begin(), warnings().end(), s); };
    EXPECT_EQ(n("rendition is null for tag () at line (0)!!\n"), 1);
    EXPECT_EQ(n("RenderTextWidget:DrawString - rendition not found, using default\n"), 1);
    EXPECT_EQ(n("RenderTextWidget:DrawStringStyle - rendition not found, using default\n"), 1);
    // Drawn in the default font and colours all the same.
    xtest::Pixels p = shot();
    EXPECT_GT(count(p, fg, kTop, kTop + 3 * kLine, kLeft, p.width - kLeft), 60);
}

TEST_F(Renditions, AnUnknownTagWarnsWithItsNameAndLine)
{
    log.special = {{2, "nosuch"}};
    make("one\ntwo\nthree\n");
    auto n = [](const std::string& s) { return std::count(warnings().begin(), warnings().end(), s); };
    EXPECT_EQ(n("rendition is null for tag (nosuch) at line (1)!!\n"), 1);
}

TEST_F(Renditions, CopiesOfOneTableShareOneContextPerRendition)
{
    add_rendition("red", "fixed", "red");
    add_rendition("blue", "6x13", "blue");
    size_t before = vexa_rend::gc_count();
    log.special = {{1, "red"}, {2, "blue"}};
    make("a\nb\nc\n");
    Widget first = w;
    EXPECT_EQ(vexa_rend::gc_count(), before + 3);
    XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
    Widget second = XtVaCreateManagedWidget("second", xmRendTextWidgetClass, form, XmNx, 400, XmNwidth, 300, XmNheight,
                                            100, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue, "a\nb\nc\n", XmNrenderTable,
                                            table(), XmNconfigureRenditionCallback, cbs, XmNtraversalOn, False,
                                            XmNcursorPositionVisible, False, nullptr);
    pump();
    EXPECT_EQ(vexa_rend::gc_count(), before + 3);
    XtDestroyWidget(first);
    pump();
    EXPECT_EQ(vexa_rend::gc_count(), before + 3);
    w = second;
    XClearArea(app.display, XtWindow(second), 0, 0, 0, 0, True);
    pump();
    xtest::Pixels p = shot();
    EXPECT_GT(count(p, pixel("red"), kTop, kTop + kLine), 0);
    EXPECT_GT(count(p, pixel("blue"), kTop + kLine, kTop + 2 * kLine), 0);
    XtDestroyWidget(second);
    pump();
    EXPECT_EQ(vexa_rend::gc_count(), before);
}

// A text being destroyed asks for no renditions: whoever answers may be
// gone already (a viewer dies before its widgets), and nothing is drawn.
TEST_F(Renditions, DestroyedTextAsksNoRenditions)
{
    make(lines(5));
    XtVaSetValues(w, XmNcursorPositionVisible, True, nullptr);
    XmRendTextSetSelection(w, 0, 4, XtLastTimestampProcessed(app.display));
    pump();
    log.lines.clear();
    XtDestroyWidget(w);
    w = nullptr;
    EXPECT_EQ(log.lines, std::vector<int>{});
}

TEST_F(Renditions, TabStopsAreTabSizeColumnsApart)
{
    make("\tX\n    X\n        X\n", 300, 200, true, 4);
    xtest::Pixels p = shot();
    int tab = first_column(p, fg, 0);
    EXPECT_EQ(tab, first_column(p, fg, 1)); // 4 columns of 6 pixels
    EXPECT_GE(tab, kLeft + 24);
    XtVaSetValues(w, XmNtabSize, 8, nullptr);
    pump();
    p = shot();
    EXPECT_EQ(first_column(p, fg, 0), first_column(p, fg, 2)); // redrawn 48 pixels in
    EXPECT_EQ(first_column(p, fg, 0) - tab, 24);
}

TEST_F(Renditions, MetricsCoverEveryFontOfTheTable)
{
    add_rendition("big", "9x15"); // ascent 12, descent 3, 9 wide
    log.special = {{2, "big"}};
    make("\tA\n\tB\n", 300, 200, true, 4);
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_EQ(lh, 15);
    EXPECT_EQ(int_resource(w, XmNaverageCharWidth), 9);
    // Tabs use the widest average width: 4 x 9 pixels, in either font.
    xtest::Pixels p = shot();
    auto first = [&](int y0, int y1) {
        for (int x = kLeft; x < p.width; ++x)
            for (int y = y0; y < y1; ++y)
                if (p.at(x, y) == fg)
                    return x;
        return -1;
    };
    EXPECT_GE(first(kTop, kTop + 15), kLeft + 36);
    EXPECT_LT(first(kTop, kTop + 15), kLeft + 36 + 6);
    EXPECT_GE(first(kTop + 15, kTop + 30), kLeft + 36);
    EXPECT_LT(first(kTop + 15, kTop + 30), kLeft + 36 + 9);
}

// A table of one rendition; without a font name the rendition has no font
// (Motif substitutes a font for names it cannot load).
XmRenderTable one_rendition_table(Widget w, const char* tag, const char* font, XmFontType type)
{
    Arg a[3];
    XtSetArg(a[0], XmNfontType, type);
    XtSetArg(a[1], XmNloadModel, XmLOAD_IMMEDIATE);
    XtSetArg(a[2], XmNfontName, font);
    XmRendition r = XmRenditionCreate(w, const_cast<char*>(tag), a, font ? 3 : 2);
    XmRenderTable t = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
    return t;
}

bool has_warning(const std::string& part)
{
    for (const std::string& w : warnings())
        if (w.find(part) != std::string::npos)
            return true;
    return false;
}

TEST_F(Renditions, ATableWithoutUsableFontFallsBackAtCreation)
{
    XmRenderTable bad = one_rendition_table(app.shell, "plain", nullptr, XmFONT_IS_FONT);
    warnings().clear();
    Widget sw = scrolled_window(form, "sw", 300, 200);
    w = XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                "still shown\n", XmNrenderTable, bad, nullptr);
    show();
    XmRenderTableFree(bad);
    EXPECT_TRUE(has_warning("XmFontListGetNextFont failed."));
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_GT(lh, 0);
    XtVaGetValues(w, XmNforeground, &fg, nullptr);
    EXPECT_GT(count(shot(), fg, kTop, kTop + lh, kLeft, 200), 20);
}

TEST_F(Renditions, ASetTableWithoutUsableFontKeepsTheOldOne)
{
    make("text\n");
    XmRenderTable bad = one_rendition_table(app.shell, "plain", nullptr, XmFONT_IS_FONT);
    warnings().clear();
    XtVaSetValues(w, XmNrenderTable, bad, nullptr);
    XmRenderTableFree(bad);
    pump();
    EXPECT_TRUE(has_warning("the old one is kept"));
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_EQ(lh, kLine);
    // The kept table still draws, with its own contexts.
    log.lines.clear();
    XClearArea(app.display, XtWindow(w), 0, 0, 0, 0, True);
    pump();
    EXPECT_GT(count(shot(), fg, kTop, kTop + kLine, kLeft, 200), 10);
    EXPECT_FALSE(has_warning("NO GC"));
}

TEST_F(Renditions, ANewTableReplacesMetricsAndContexts)
{
    make("text\n");
    size_t before = vexa_rend::gc_count();
    XmRenderTable big = one_rendition_table(app.shell, "plain", "9x15", XmFONT_IS_FONT);
    XtVaSetValues(w, XmNrenderTable, big, nullptr);
    XmRenderTableFree(big);
    pump();
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_EQ(lh, 15);
    EXPECT_EQ(vexa_rend::gc_count(), before); // the old rendition's context went, the new came
    EXPECT_GT(count(shot(), fg, kTop, kTop + 15, kLeft, 200), 10);
}

TEST_F(Renditions, AClientSideFontRenditionIsDrawnInTheDefaultFont)
{
    XmRenderTable t = one_rendition_table(app.shell, "xft", "DejaVu Sans Mono-10", XmFONT_IS_XFT);
    XmRendition r = XmRenderTableGetRendition(t, const_cast<char*>("xft"));
    table_ = XmRenderTableAddRenditions(table_, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
    XmRenderTableFree(t);
    log.special = {{2, "xft"}};
    make("one\ntwo\nthree\n");
    EXPECT_TRUE(has_warning("Xft"));
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_EQ(lh, kLine); // core fonts only
    xtest::Pixels p = shot();
    EXPECT_GT(count(p, fg, kTop + kLine, kTop + 2 * kLine, kLeft, 200), 10);
}

// In a UTF-8 locale a font set's line keeps its characters on a grid of
// digit cells: an ideograph takes two (not its own 14 pixels), a combining
// mark none, drawn over the letter before it. The ASCII tail of a line of
// ideographs lies where that of a line of digits lies, pixel for pixel,
// and positions map to the cells both ways.
TEST_F(Renditions, FontSetTextKeepsToDigitCellsInUtf8)
{
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    struct Restore {
        ~Restore() { setlocale(LC_ALL, "C"); }
    } restore;
    // The alphabets' 13-pixel face and the 14-pixel Japanese face.
    use_font_set("-misc-fixed-medium-r-semicondensed--13-*,-misc-fixed-medium-r-normal--14-*");
    const char* wide = "\xe6\x97\xa5\xe6\x9c\xac"
                       "xye\xcc\x81z"; // two ideographs, "xy", e and a combining acute, "z"
    make(std::string(wide) + "\n0123xyez\n");
    const int cell = int_resource(w, XmNaverageCharWidth);
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_EQ(cell, 6) << "the digits' width, not the ideographs'";
    EXPECT_EQ(lh, 14) << "the tallest face of the set";

    // Positions: the ideographs, x, y, e, the mark, z and the line's end.
    const int cells[] = {0, 2, 4, 5, 6, 7, 7, 8};
    for (int pos = 0; pos < 8; ++pos) {
        Position x = 0, y = 0;
        ASSERT_TRUE(XmRendTextPosToXY(w, pos, &x, &y)) << pos;
        EXPECT_EQ(x, kLeft + cells[pos] * cell) << pos;
    }
    // A click left of a cell's middle is before its character, right of it
    // after it, and after the mark that goes with the "e".
    struct Click {
        int x;
        XmTextPosition pos;
    };
    for (const Click& c :
         {Click{kLeft + 5, 0}, Click{kLeft + 7, 1}, Click{kLeft + 12 + 4, 1}, Click{kLeft + 6 * cell + 2, 4},
          Click{kLeft + 6 * cell + 4, 6}, Click{kLeft + 7 * cell + 1, 6}})
        EXPECT_EQ(XmRendTextXYToPos(w, Position(c.x), Position(kTop + 3)), c.pos) << c.x;

    // Rows are 14 pixels: the tails "xy" and "z" match the digit line's.
    xtest::Pixels p = shot();
    auto ink_differs = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int dy = 0; dy < int(lh); ++dy)
                n += (p.at(x, kTop + dy) == fg) != (p.at(x, kTop + int(lh) + dy) == fg);
        return n;
    };
    EXPECT_EQ(ink_differs(kLeft + 4 * cell, kLeft + 6 * cell), 0) << "xy";
    EXPECT_EQ(ink_differs(kLeft + 7 * cell, kLeft + 8 * cell), 0) << "z";
    // The mark adds ink to the "e" only, above it.
    EXPECT_GT(ink_differs(kLeft + 6 * cell, kLeft + 7 * cell), 0);
    for (int x = kLeft + 6 * cell; x < kLeft + 7 * cell; ++x)
        for (int dy = 5; dy < int(lh); ++dy)
            EXPECT_EQ(p.at(x, kTop + dy) == fg, p.at(x, kTop + int(lh) + dy) == fg) << x << "," << dy;
    // The ideographs keep to their four cells, a pixel either side at most.
    EXPECT_EQ(count(p, fg, kTop, kTop + int(lh), 0, kLeft - 1), 0);
    EXPECT_GT(count(p, fg, kTop, kTop + int(lh), kLeft, kLeft + 4 * cell), 20);
}

} // namespace
} // namespace vexa::widgets_test
