// Top-to-bottom layout, where XmRendText goes beyond XmText: per-line
// renditions, tab size, metrics resources and offsets of columns. Layout and
// drawing are compared with XmText in rendtext_vs_xmtext_test.cpp.
#include "widget_fixture.h"

#include <algorithm>

namespace vexa::widgets_test {
namespace {

// "fixed" (ascent 11, descent 2, bearings 2 and 6) in a widget with the
// default margin, shadow and highlight: columns 4 pixels wide from the
// right edge of the text area, cells 13 pixels tall from the top margin.
constexpr int kMargin = 9, kColumn = 4, kCell = 13;

class Columns : public XFixture {
protected:
    LineLog log;
    Widget w = nullptr;

    Widget make(const std::string& text, int width = 120, int height = 100, int tab = 8)
    {
        Widget sw = scrolled_window(form, "sw", width, height);
        XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
        w = XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                    text.c_str(), XmNrenderTable, table(), XmNcursorPositionVisible, False,
                                    XmNtraversalOn, False, XmNtabSize, tab, XmNconfigureRenditionCallback, cbs,
                                    XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT, nullptr);
        show();
        return w;
    }
    int right() { return int(w->core.width) - kMargin; }
    Position y_of(XmTextPosition pos)
    {
        Position x = -1, y = -1;
        EXPECT_TRUE(XmRendTextPosToXY(w, pos, &x, &y)) << pos;
        return y;
    }
    Position x_of(XmTextPosition pos)
    {
        Position x = -1, y = -1;
        EXPECT_TRUE(XmRendTextPosToXY(w, pos, &x, &y)) << pos;
        return x;
    }
    xtest::Pixels shot() { return xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height); }
    static int count(const xtest::Pixels& p, Pixel c, int x0, int x1)
    {
        int n = 0;
        for (int y = 0; y < p.height; ++y)
            for (int x = std::max(0, x0); x < std::min(x1, p.width); ++x)
                n += p.at(x, y) == c;
        return n;
    }
};

TEST_F(Columns, MetricsCountColumnsAcrossTheWidth)
{
    make("a\nb\n", 120, 100);
    int inner = int(w->core.width) - 2 * kMargin;
    EXPECT_EQ(int_resource(w, XmNaverageCharWidth), kColumn);
    EXPECT_EQ(int(XmRendTextWidget(w)->text.output->data->lineheight), kCell);
    EXPECT_EQ(int_resource(w, XmNmaxLinesInView), inner / kColumn);
    // A second, larger font widens the columns to its bearings (9x15: 4 to 9).
    TearDown();
    SetUp();
    add_rendition("big", "9x15");
    make("a\nb\n", 120, 100);
    EXPECT_EQ(int_resource(w, XmNaverageCharWidth), 5);
    EXPECT_EQ(int(XmRendTextWidget(w)->text.output->data->lineheight), 15);
    EXPECT_EQ(int_resource(w, XmNmaxLinesInView), (int(w->core.width) - 2 * kMargin) / 5);
}

TEST_F(Columns, CharactersRunDownColumnsPlacedRightToLeft)
{
    make("ab\ncd\n\nxyz");
    struct Case {
        XmTextPosition pos;
        int column, cell;
    };
    for (Case c : {Case{0, 0, 0}, Case{1, 0, 1}, Case{2, 0, 2}, Case{3, 1, 0}, Case{5, 1, 2}, Case{6, 2, 0},
                   Case{7, 3, 0}, Case{9, 3, 2}, Case{10, 3, 3}}) {
        SCOPED_TRACE(c.pos);
        EXPECT_EQ(x_of(c.pos), right() - c.column * kColumn - kColumn / 2);
        EXPECT_EQ(y_of(c.pos), kMargin + c.cell * kCell);
        EXPECT_EQ(XmRendTextXYToPos(w, x_of(c.pos), y_of(c.pos)), c.pos);
    }
}

TEST_F(Columns, TabStopsAreTabSizeCellsApart)
{
    // Positions 1, 6 and 13: after a tab at the top, after two cells and
    // after four cells.
    make("\tx\nab\ty\nabcd\tz\n", 120, 300, 4);
    EXPECT_EQ(y_of(1) - kMargin, 4 * kCell);
    EXPECT_EQ(y_of(6) - kMargin, 4 * kCell);
    EXPECT_EQ(y_of(13) - kMargin, 8 * kCell);
    XtVaSetValues(w, XmNtabSize, 2, nullptr);
    pump();
    EXPECT_EQ(y_of(1) - kMargin, 2 * kCell);
    EXPECT_EQ(y_of(6) - kMargin, 4 * kCell);
    EXPECT_EQ(y_of(13) - kMargin, 6 * kCell);
}

TEST_F(Columns, RenditionsAreAskedForTheColumnsShownAndColourThem)
{
    add_rendition("red", "fixed", "red");
    std::string text;
    for (int i = 0; i < 40; ++i)
        text += "line\n";
    make(text);
    log.special = {{13, "red"}};
    XmRendTextSetTopCharacter(w, 5 * 10); // line 11 (1-based) in the first column
    log.lines.clear();
    XClearArea(app.display, XtWindow(w), 0, 0, 0, 0, True);
    pump();
    std::vector<int> asked(log.lines.begin(), log.lines.end());
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    std::vector<int> shown;
    for (int i = 11; i < 11 + int_resource(w, XmNmaxLinesInView); ++i)
        shown.push_back(i);
    EXPECT_EQ(asked, shown);
    // Line 13 is the third column: red there and nowhere else.
    xtest::Pixels p = shot();
    Pixel red = pixel("red");
    int left = right() - 3 * kColumn;
    EXPECT_GT(count(p, red, left, left + kColumn), 0);
    EXPECT_EQ(count(p, red, 0, left - 2) + count(p, red, left + kColumn + 2, p.width), 0);
}

TEST_F(Columns, ColumnsCarryNoStyleLines)
{
    add_rendition("under", "fixed", nullptr, XmSINGLE_LINE, XmSINGLE_LINE);
    make("abc\ndef\n");
    xtest::Pixels plain = shot();
    log.tag = "under";
    XClearArea(app.display, XtWindow(w), 0, 0, 0, 0, True);
    pump();
    xtest::Pixels styled = shot();
    int differ = 0;
    for (int y = 0; y < plain.height; ++y)
        for (int x = 0; x < plain.width; ++x)
            differ += plain.at(x, y) != styled.at(x, y);
    EXPECT_EQ(differ, 0);
}

TEST_F(Columns, OffsetsScrollDownColumnsAndAcrossLines)
{
    std::string text = std::string(30, 'q') + "\n";
    for (int i = 0; i < 40; ++i)
        text += "ab\n";
    make(text, 120, 100);
    auto* tw = reinterpret_cast<XmRendTextWidget>(w);
    Widget vbar = XtNameToWidget(XtParent(w), "VertScrollBar");
    Widget hbar = XtNameToWidget(XtParent(w), "HorScrollBar");
    // Down the columns in pixels, up to the tallest column shown.
    _XmRendTextChangeVOffset(tw, 2 * kCell);
    pump();
    EXPECT_EQ(y_of(2), kMargin);
    int value = -1;
    XtVaGetValues(vbar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 2 * kCell);
    _XmRendTextChangeVOffset(tw, 1000);
    pump();
    int inner = int(w->core.height) - 2 * kMargin;
    EXPECT_EQ(tw->text.output->data->voffset, 30 * kCell - inner);
    // Across the columns in whole lines.
    _XmRendTextChangeHOffset(tw, 3 * kColumn);
    pump();
    EXPECT_EQ(XmRendTextGetTopCharacter(w), 31 + 2 * 3);
    XtVaGetValues(hbar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 3);
    // Showing a position scrolls it into view both ways.
    XmRendTextShowPosition(w, 0);
    pump();
    EXPECT_EQ(XmRendTextGetTopCharacter(w), 0);
    EXPECT_EQ(y_of(0), kMargin);
    XmRendTextShowPosition(w, 29);
    pump();
    Position y = y_of(29);
    EXPECT_GE(y, kMargin);
    EXPECT_LE(y + kCell, kMargin + inner);
}

TEST_F(Columns, FontSetCharactersTakeCellsOfTheLogicalHeight)
{
    // Xlib's output method has no vertical orientation, so a font set's
    // escapement would stack its 13-pixel glyphs 8 pixels apart; each
    // character takes a cell of the set's logical height instead.
    use_font_set("-misc-fixed-medium-r-normal--13-*");
    make("abc\nd");
    auto* d = reinterpret_cast<XmRendTextWidget>(w)->text.output->data;
    ASSERT_TRUE(d->use_fontset);
    int cell = XExtentsOfFontSet(static_cast<XFontSet>(d->font))->max_logical_extent.height;
    ASSERT_EQ(cell, kCell);
    for (XmTextPosition pos : {0, 1, 2, 3})
        EXPECT_EQ(y_of(pos), kMargin + pos * cell) << pos;
    EXPECT_EQ(y_of(4), kMargin);
    EXPECT_EQ(x_of(0) - x_of(4), int(d->linewidth));
}

TEST_F(Columns, EndOfPostponedRedisplayMovesTheBarThatCountsLines)
{
    std::string text;
    for (int i = 0; i < 60; ++i)
        text += "ab\n";
    make(text);
    Widget hbar = XtNameToWidget(XtParent(w), "HorScrollBar");
    XmRendTextDisableRedisplay(w);
    XmRendTextDisableRedisplay(w);
    XmRendTextSetTopCharacter(w, 3 * 10);
    pump();
    int value = -1;
    XtVaGetValues(hbar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 0);
    XmRendTextEnableRedisplay(w);
    XtVaGetValues(hbar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 0);
    XmRendTextEnableRedisplay(w);
    XtVaGetValues(hbar, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, 10);
    EXPECT_EQ(XmRendTextGetTopCharacter(w), 30);
}

} // namespace
} // namespace vexa::widgets_test
