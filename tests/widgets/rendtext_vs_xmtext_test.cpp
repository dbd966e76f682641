// The same text, font and size in Motif's XmText and in XmRendText, side by
// side: line breaks, top line, metrics, scroll values and pixels agree.
#include "widget_fixture.h"

#include <Xm/BulletinB.h>

#include <clocale>
#include <functional>
#include <cstring>
#include <unistd.h>

namespace vexa::widgets_test {
namespace {

struct Pair {
    Widget motif = nullptr;
    Widget ours = nullptr;
};

class SideBySide : public XFixture {
protected:
    LineLog log;
    // Both widgets laid out top to bottom, columns right to left.
    bool vertical = false;

    Pair make(const std::string& text, const char* font, int width, int height, int tab = 8,
              unsigned char mode = XmMULTI_LINE_EDIT, XmTextPosition cursor = -1, Boolean traversal = False)
    {
        add_rendition("plain", font);
        return make_with_table(text, width, height, tab, mode, cursor, traversal);
    }

    // XmText takes `motif_table` when given, else the same table.
    Pair make_with_table(const std::string& text, int width, int height, int tab = 8,
                         unsigned char mode = XmMULTI_LINE_EDIT, XmTextPosition cursor = -1, Boolean traversal = False,
                         XmRenderTable motif_table = nullptr)
    {
        Pair p;
        Widget sw1 = scrolled_window(form, "motifSW", width, height);
        Widget sw2 = scrolled_window(form, "oursSW", width, height);
        XtVaSetValues(sw2, XmNx, 400, nullptr);
        Arg a[12];
        Cardinal n = 0;
        if (vertical) {
            XtSetArg(a[n], XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT);
            n++;
        }
        XtSetArg(a[n], XmNeditMode, mode);
        n++;
        XtSetArg(a[n], XmNvalue, text.c_str());
        n++;
        Cardinal table_arg = n;
        XtSetArg(a[n], XmNrenderTable, motif_table ? motif_table : table());
        n++;
        XtSetArg(a[n], XmNcursorPositionVisible, cursor >= 0);
        n++;
        XtSetArg(a[n], XmNcursorPosition, cursor >= 0 ? cursor : 0);
        n++;
        XtSetArg(a[n], XmNblinkRate, 0);
        n++;
        XtSetArg(a[n], XmNtraversalOn, traversal);
        n++;
        p.motif = XtCreateManagedWidget("text", xmTextWidgetClass, sw1, a, n);
        XtSetArg(a[table_arg], XmNrenderTable, table());
        XtSetArg(a[n], XmNtabSize, tab);
        n++;
        // XmText gives its bars its own shadow thickness (2).
        XtSetArg(a[n], XmNscrollBarShadowThickness, 2);
        n++;
        XtCallbackRec callbacks[] = {{answer_tag, &log}, {nullptr, nullptr}};
        XtSetArg(a[n], XmNconfigureRenditionCallback, callbacks);
        n++;
        p.ours = XtCreateManagedWidget("rtext", xmRendTextWidgetClass, sw2, a, n);
        show();
        return p;
    }

    std::vector<xtest::Pixels> shots;

    static void expect_same(const xtest::Pixels& pm, const xtest::Pixels& po, int inset)
    {
        ASSERT_EQ(pm.width, po.width);
        ASSERT_EQ(pm.height, po.height);
        int differ = 0, first_x = -1, first_y = -1;
        for (int y = inset; y < pm.height - inset; ++y)
            for (int x = inset; x < pm.width - inset; ++x)
                if (pm.at(x, y) != po.at(x, y) && differ++ == 0) {
                    first_x = x;
                    first_y = y;
                }
        EXPECT_EQ(differ, 0) << "first differing pixel at " << first_x << "," << first_y;
    }

    // Glyphs of these fonts are wider than the column width that both
    // widgets derive for top-to-bottom layout (right bearing - left
    // bearing); after a partial redraw the spill into the next column
    // differs, so both windows are exposed anew and compared drawn whole.
    void expect_same_pixels_redrawn(const Pair& p)
    {
        for (Widget w : {p.motif, p.ours})
            XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True);
        pump();
        expect_same_pixels(p, 0);
    }

    void expect_same_pixels(const Pair& p, int inset)
    {
        expect_same(xtest::read_pixels(app.display, XtWindow(p.motif), 0, 0, p.motif->core.width, p.motif->core.height),
                    xtest::read_pixels(app.display, XtWindow(p.ours), 0, 0, p.ours->core.width, p.ours->core.height),
                    inset);
    }

    // Each widget in turn takes the focus and puts its cursor at each
    // position; the cursor moves with the position and the old one is wiped.
    void expect_focused_cursor_alike(const Pair& p, std::initializer_list<XmTextPosition> positions)
    {
        XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
        pump();
        for (XmTextPosition pos : positions) {
            SCOPED_TRACE(pos);
            shots.clear();
            for (Widget w : {p.motif, p.ours}) {
                XmProcessTraversal(w, XmTRAVERSE_CURRENT);
                XtVaSetValues(w, XmNcursorPosition, pos, nullptr);
                pump();
                ASSERT_EQ(XmGetFocusWidget(w), w);
                shots.push_back(xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height));
            }
            // The border highlight belongs to the input actions; compare inside it.
            expect_same(shots[0], shots[1], 2);
        }
    }

    static Widget bar(Widget text, const char* name)
    {
        Widget sw = XtParent(text);
        return XtNameToWidget(sw, name);
    }

    struct BarState {
        int value, maximum, slider;
        bool operator==(const BarState&) const = default;
    };
    static BarState bar_state(Widget b)
    {
        BarState s{-1, -1, -1};
        if (b)
            XtVaGetValues(b, XmNvalue, &s.value, XmNmaximum, &s.maximum, XmNsliderSize, &s.slider, nullptr);
        return s;
    }
};

std::string numbered_lines(int count, int width = 3)
{
    std::string s;
    for (int i = 1; i <= count; ++i) {
        std::string n = std::to_string(i);
        s += std::string(size_t(std::max(0, width - int(n.size()))), ' ') + n + " line\n";
    }
    return s;
}

std::string long_lines(int count, int length)
{
    std::string s;
    for (int i = 0; i < count; ++i) {
        for (int k = 0; k < length; ++k)
            s += char('a' + (i + k) % 26);
        s += '\n';
    }
    return s;
}

struct Case {
    const char* name;
    std::string text;
    const char* font;
    int width, height;
    // Then: -1 leaves the view alone, else XmTextSetTopCharacter with it,
    // or with `bar_value` >= 0 a vertical scroll-bar move to that value.
    long top;
    int bar_value;
    // XmText sizes its horizontal range from the lines it measured while it
    // was still one row high, before the scrolled window laid it out; only
    // where the first line is the widest do both widgets agree on it.
    bool compare_hbar = true;
    unsigned char mode = XmMULTI_LINE_EDIT;
    // An insertion cursor shown at this position (neither widget has the
    // focus, so both draw it dimmed); none when negative.
    XmTextPosition cursor = -1;
    // A horizontal scroll-bar move to this value when not negative.
    int hbar_value = -1;
};

TEST_F(SideBySide, LineTableTopLineScrollValuesAndPixelsAgree)
{
    const std::vector<Case> cases = {
        {"empty", "", "fixed", 300, 200, -1, -1},
        {"three lines, no final newline", "alpha\nbeta\ngamma", "fixed", 300, 200, -1, -1},
        {"forty lines", numbered_lines(40), "fixed", 300, 200, -1, -1},
        {"forty lines, top in the middle", numbered_lines(40), "fixed", 300, 200, 9 * 20 + 4, -1},
        {"forty lines, top at the end", numbered_lines(40), "fixed", 300, 200, 360, -1},
        {"no final newline, top at the last line", "a\nb\nc\nd", "fixed", 300, 60, 6, -1},
        {"wide lines, larger font", long_lines(30, 70), "9x15", 320, 180, -1, -1},
        {"tabs", "a\tb\n\tc\n1234567\td\n12345678\te\n", "fixed", 300, 120, -1, -1, false},
        {"blank lines", "\n\n\nx\n\n", "6x13", 250, 100, -1, -1, false},
        {"scroll bar moved", numbered_lines(60), "fixed", 300, 200, -1, 17},
        {"scroll bar moved to the end", numbered_lines(60), "fixed", 300, 200, -1, 48},
        {"single-line mode", "one\ttwo three", "fixed", 300, 60, -1, -1, true, XmSINGLE_LINE_EDIT},
        {"cursor inside a line", "abc\ndef\n", "fixed", 300, 100, -1, -1, true, XmMULTI_LINE_EDIT, 5},
        {"cursor after a tab", "a\tb\n", "9x15", 300, 100, -1, -1, true, XmMULTI_LINE_EDIT, 2},
        {"cursor at the end", "abc\ndef", "fixed", 300, 100, -1, -1, true, XmMULTI_LINE_EDIT, 7},
        {"scrolled sideways", long_lines(30, 70), "9x15", 320, 180, -1, -1, true, XmMULTI_LINE_EDIT, -1, 50},
        {"scrolled sideways and down", long_lines(30, 70), "fixed", 320, 180, 71 * 9, -1, true, XmMULTI_LINE_EDIT, -1,
         17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        Pair p = make(c.text, c.font, c.width, c.height, 8, c.mode, c.cursor);
        if (c.top >= 0) {
            XmTextSetTopCharacter(p.motif, c.top);
            XmRendTextSetTopCharacter(p.ours, c.top);
        }
        if (c.hbar_value >= 0) {
            for (Widget t : {p.motif, p.ours}) {
                BarState b = bar_state(bar(t, "HorScrollBar"));
                XmScrollBarSetValues(bar(t, "HorScrollBar"), c.hbar_value, b.slider, 1, b.slider, True);
            }
        }
        if (c.bar_value >= 0) {
            for (Widget t : {p.motif, p.ours}) {
                BarState b = bar_state(bar(t, "VertScrollBar"));
                XmScrollBarSetValues(bar(t, "VertScrollBar"), c.bar_value, b.slider, 1, b.slider, True);
            }
        }
        pump();

        Dimension wm, hm, wo, ho;
        XtVaGetValues(p.motif, XmNwidth, &wm, XmNheight, &hm, nullptr);
        XtVaGetValues(p.ours, XmNwidth, &wo, XmNheight, &ho, nullptr);
        ASSERT_EQ(wo, wm);
        ASSERT_EQ(ho, hm);
        int total_m = 0;
        XtVaGetValues(p.motif, XmNtotalLines, &total_m, nullptr);
        EXPECT_EQ(int_resource(p.ours, XmNtotalLines), total_m);
        EXPECT_EQ(XmRendTextGetTopCharacter(p.ours), XmTextGetTopCharacter(p.motif));
        EXPECT_EQ(bar_state(bar(p.ours, "VertScrollBar")), bar_state(bar(p.motif, "VertScrollBar")));
        if (c.compare_hbar) {
            EXPECT_EQ(bar_state(bar(p.ours, "HorScrollBar")), bar_state(bar(p.motif, "HorScrollBar")));
        }

        expect_same_pixels(p, 0);
    }
}

TEST_F(SideBySide, SelectionsAreDrawnAlike)
{
    Pair p = make("first line\n\tsecond\nthird\n", "fixed", 300, 100);
    struct Range {
        XmTextPosition left, right;
    };
    for (const Range& r : {Range{2, 5}, Range{6, 14}, Range{0, 24}, Range{11, 12}}) {
        SCOPED_TRACE(r.left);
        // Only one widget owns the primary selection at a time.
        Time t = XtLastTimestampProcessed(app.display);
        XmTextSetSelection(p.motif, r.left, r.right, t);
        pump();
        xtest::Pixels pm =
            xtest::read_pixels(app.display, XtWindow(p.motif), 0, 0, p.motif->core.width, p.motif->core.height);
        XmTextSource src = XmRendTextGetSource(p.ours);
        (*src->SetSelection)(src, r.left, r.right, t);
        pump();
        xtest::Pixels po =
            xtest::read_pixels(app.display, XtWindow(p.ours), 0, 0, p.ours->core.width, p.ours->core.height);
        expect_same(pm, po, 0);
        (*src->SetSelection)(src, 1, 0, t);
        XmTextClearSelection(p.motif, t);
        pump();
    }
}

TEST_F(SideBySide, HighlightModesAreDrawnAlike)
{
    Pair p = make("first line\n\tsecond\nthird\n", "fixed", 300, 100);
    struct Range {
        XmTextPosition left, right;
        XmHighlightMode mode;
    };
    const Range ranges[] = {{2, 5, XmHIGHLIGHT_SECONDARY_SELECTED},
                            {8, 15, XmHIGHLIGHT_SELECTED},
                            {3, 20, XmHIGHLIGHT_SECONDARY_SELECTED},
                            {0, 24, XmHIGHLIGHT_NORMAL}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.left);
        XmTextSetHighlight(p.motif, r.left, r.right, r.mode);
        _XmRendTextSetHighlight(p.ours, r.left, r.right, r.mode);
        pump();
        expect_same_pixels(p, 0);
    }
}

// The cursor inside selected text is drawn in the background colour over
// the selection, whether the cursor moves into the selection or the
// selection comes over the cursor; at a selection's ends it is drawn as
// elsewhere.
TEST_F(SideBySide, CursorInSelectedTextIsDrawnAlike)
{
    Pair p = make("first line\nsecond\n", "fixed", 300, 100, 8, XmMULTI_LINE_EDIT, 0, True);
    auto highlight = [&](XmHighlightMode mode) {
        XmTextSetHighlight(p.motif, 2, 8, mode);
        _XmRendTextSetHighlight(p.ours, 2, 8, mode);
    };
    highlight(XmHIGHLIGHT_SELECTED);
    expect_focused_cursor_alike(p, {4, 2, 8, 0, 7});
    // The cursor stays at 7; the selection goes and comes back over it.
    for (XmHighlightMode mode : {XmHIGHLIGHT_NORMAL, XmHIGHLIGHT_SELECTED}) {
        SCOPED_TRACE(mode);
        highlight(mode);
        expect_focused_cursor_alike(p, {7});
    }
}

// Lines without a rendition are drawn with the widget's own context, which
// the cursor shares: a cursor drawn in the background colour inside a
// selection leaves the secondary selection's mark under a tab drawn next in
// the foreground.
TEST_F(SideBySide, CursorInSelectedTextLeavesTheNextLinesColoursAlone)
{
    log.tag = "no such rendition";
    Pair p = make("\tsecond\nfirst\n", "fixed", 300, 100, 8, XmMULTI_LINE_EDIT, 0, True);
    auto highlight = [&](XmTextPosition left, XmTextPosition right, XmHighlightMode mode) {
        XmTextSetHighlight(p.motif, left, right, mode);
        _XmRendTextSetHighlight(p.ours, left, right, mode);
    };
    highlight(8, 13, XmHIGHLIGHT_SELECTED);
    expect_focused_cursor_alike(p, {10});
    highlight(0, 4, XmHIGHLIGHT_SECONDARY_SELECTED);
    expect_focused_cursor_alike(p, {10});
}

TEST_F(SideBySide, EditsRedrawAlike)
{
    Pair p = make(numbered_lines(40), "fixed", 300, 200);
    // XmTextReplace also moves the insertion cursor, which would scroll to
    // show it; the source's replace alone does not.
    XtVaSetValues(p.motif, XmNautoShowCursorPosition, False, nullptr);
    XmTextSetTopCharacter(p.motif, 9 * 10);
    XmRendTextSetTopCharacter(p.ours, 9 * 10);
    pump();
    struct Edit {
        XmTextPosition from, to;
        const char* text;
    };
    const Edit edits[] = {
        {9 * 12 + 2, 9 * 12 + 4, "XYZ"},    // inside a shown line
        {9 * 15, 9 * 15, "new\nlines\n\n"}, // lines added in view
        {9 * 11, 9 * 20, ""},               // lines removed in view
        {0, 9 * 5, ""},                     // above the view: the view keeps its top line's text
        {9 * 30, 9 * 30 + 1, "\t"},         // below the view
    };
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.text);
        XmTextReplace(p.motif, e.from, e.to, const_cast<char*>(e.text));
        XmTextBlockRec block{const_cast<char*>(e.text), int(strlen(e.text)), XmFMT_8_BIT};
        XmTextPosition from = e.from, to = e.to;
        XmTextSource src = XmRendTextGetSource(p.ours);
        ASSERT_EQ((*src->Replace)(reinterpret_cast<XmTextWidget>(p.ours), nullptr, &from, &to, &block, False),
                  EditDone);
        pump();
        EXPECT_EQ(text_of(p.ours), text_of(p.motif));
        int total_m = 0;
        XtVaGetValues(p.motif, XmNtotalLines, &total_m, nullptr);
        EXPECT_EQ(int_resource(p.ours, XmNtotalLines), total_m);
        EXPECT_EQ(XmRendTextGetTopCharacter(p.ours), XmTextGetTopCharacter(p.motif));
        EXPECT_EQ(bar_state(bar(p.ours, "VertScrollBar")), bar_state(bar(p.motif, "VertScrollBar")));
        expect_same_pixels(p, 0);
    }
}

TEST_F(SideBySide, SelfSizingFollowsTheTextAlike)
{
    XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
    Widget m = XtVaCreateManagedWidget(
        "m", xmTextWidgetClass, form, XmNvalue, "abc\ndef", XmNeditMode, XmMULTI_LINE_EDIT, XmNrenderTable, table(),
        XmNresizeHeight, True, XmNresizeWidth, True, XmNtraversalOn, False, XmNcursorPositionVisible, False, nullptr);
    Widget o = XtVaCreateManagedWidget("o", xmRendTextWidgetClass, form, XmNx, 400, XmNvalue, "abc\ndef", XmNeditMode,
                                       XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNresizeHeight, True,
                                       XmNresizeWidth, True, XmNtraversalOn, False, XmNcursorPositionVisible, False,
                                       XmNconfigureRenditionCallback, cbs, nullptr);
    show();
    Pair p{m, o};
    struct Step {
        const char* text;
        short rows, columns;
    };
    const Step steps[] = {
        {nullptr, 0, 0},
        {"1\n2\n3\n4\n5\n6 a much longer line than the others\n7", 0, 0},
        {"x", 0, 0},
        {nullptr, 5, 30},
        {"a\tb\n\n\n\n\n\n\n\n", 0, 0},
    };
    for (const Step& st : steps) {
        SCOPED_TRACE(st.text ? st.text : "(rows and columns)");
        if (st.text) {
            XmTextSetString(m, const_cast<char*>(st.text));
            XmRendTextSetString(o, const_cast<char*>(st.text));
        }
        if (st.rows) {
            XtVaSetValues(m, XmNrows, st.rows, XmNcolumns, st.columns, nullptr);
            XtVaSetValues(o, XmNrows, st.rows, XmNcolumns, st.columns, nullptr);
        }
        pump();
        EXPECT_EQ(o->core.width, m->core.width);
        EXPECT_EQ(o->core.height, m->core.height);
        if (o->core.width == m->core.width && o->core.height == m->core.height)
            expect_same_pixels(p, 0);
    }
}

// New margins size the widget again from its rows and columns.
TEST_F(SideBySide, MarginsResizeAlike)
{
    XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
    Pair p;
    p.motif = XtVaCreateManagedWidget("m", xmTextWidgetClass, form, XmNvalue, "abc\ndef", XmNeditMode,
                                      XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNrows, 4, XmNcolumns, 12,
                                      XmNtraversalOn, False, XmNcursorPositionVisible, False, nullptr);
    p.ours =
        XtVaCreateManagedWidget("o", xmRendTextWidgetClass, form, XmNx, 400, XmNvalue, "abc\ndef", XmNeditMode,
                                XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNrows, 4, XmNcolumns, 12, XmNtraversalOn,
                                False, XmNcursorPositionVisible, False, XmNconfigureRenditionCallback, cbs, nullptr);
    show();
    struct Step {
        const char* what;
        Dimension width, height;
        Dimension resized = 0; // a size set first when not 0
    };
    for (const Step& st : {Step{"as created", 5, 5}, Step{"wider", 20, 5}, Step{"taller", 20, 12},
                           Step{"both smaller", 1, 2}, Step{"after a new size", 8, 8, 230}}) {
        SCOPED_TRACE(st.what);
        for (Widget w : {p.motif, p.ours}) {
            if (st.resized) {
                XtVaSetValues(w, XmNwidth, st.resized, XmNheight, st.resized / 2, nullptr);
                pump();
            }
            XtVaSetValues(w, XmNmarginWidth, st.width, XmNmarginHeight, st.height, nullptr);
        }
        pump();
        EXPECT_EQ(p.ours->core.width, p.motif->core.width);
        EXPECT_EQ(p.ours->core.height, p.motif->core.height);
        if (p.ours->core.width == p.motif->core.width && p.ours->core.height == p.motif->core.height)
            expect_same_pixels(p, 0);
    }
}

TEST_F(SideBySide, WordWrapBreaksLinesAlike)
{
    const char* texts[] = {
        "hello world this is a wrapping test",
        "abcdefghijklmnopqrstuvwxyz0123",
        "aa  bb   cc    dd     ee      ff",
        "short\nline two is longer than width\n\nend\n",
        "x\ty\tz\tw\tv\tu",
        "word           spaces",
    };
    auto starts = [](Widget w, XmTextPosition last) {
        std::vector<XmTextPosition> out;
        Position lasty = -1;
        for (XmTextPosition p = 0; p <= last; ++p) {
            Position x, y;
            bool ok = XmIsRendText(w) ? XmRendTextPosToXY(w, p, &x, &y) : XmTextPosToXY(w, p, &x, &y);
            if (ok && y != lasty) {
                out.push_back(p);
                lasty = y;
            }
        }
        return out;
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
        Widget m = XtVaCreateManagedWidget("m", xmTextWidgetClass, form, XmNvalue, text, XmNeditMode, XmMULTI_LINE_EDIT,
                                           XmNrenderTable, table(), XmNwordWrap, True, XmNwidth, 100, XmNheight, 150,
                                           XmNtraversalOn, False, XmNcursorPositionVisible, False, nullptr);
        Widget o = XtVaCreateManagedWidget("o", xmRendTextWidgetClass, form, XmNx, 400, XmNvalue, text, XmNeditMode,
                                           XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNwordWrap, True, XmNwidth, 100,
                                           XmNheight, 150, XmNtraversalOn, False, XmNcursorPositionVisible, False,
                                           XmNconfigureRenditionCallback, cbs, nullptr);
        show();
        Pair p{m, o};
        // As laid out, after an edit, and after a change of width.
        for (int step = 0; step < 3; ++step) {
            SCOPED_TRACE(step);
            if (step == 1) {
                XmTextReplace(m, 3, 5, const_cast<char*>("INSERTED TEXT "));
                XmTextBlockRec block{const_cast<char*>("INSERTED TEXT "), 14, XmFMT_8_BIT};
                XmTextPosition a = 3, b = 5;
                XmTextSource src = XmRendTextGetSource(o);
                (*src->Replace)(reinterpret_cast<XmTextWidget>(o), nullptr, &a, &b, &block, False);
            }
            if (step == 2) {
                XtVaSetValues(m, XmNwidth, 140, nullptr);
                XtVaSetValues(o, XmNwidth, 140, nullptr);
            }
            pump();
            int total_m = 0;
            XtVaGetValues(m, XmNtotalLines, &total_m, nullptr);
            EXPECT_EQ(int_resource(o, XmNtotalLines), total_m);
            if (step == 0 && text == texts[0]) {
                EXPECT_EQ(total_m, 3); // it does wrap
            }
            EXPECT_EQ(starts(o, XmRendTextGetLastPos(o)), starts(m, XmTextGetLastPosition(m)));
            expect_same_pixels(p, 0);
        }
        XtDestroyWidget(m);
        XtDestroyWidget(o);
    }
}

// Word wrap turned on and off after creation lays the shown text out again.
TEST_F(SideBySide, WordWrapSetLaterLaysTheTextOutAgain)
{
    const char* text = "hello world this is a wrapping test\nshort\nline three is longer than width\n";
    XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
    Pair p;
    p.motif = XtVaCreateManagedWidget("m", xmTextWidgetClass, form, XmNvalue, text, XmNeditMode, XmMULTI_LINE_EDIT,
                                      XmNrenderTable, table(), XmNwidth, 100, XmNheight, 150, XmNtraversalOn, False,
                                      XmNcursorPositionVisible, False, nullptr);
    p.ours = XtVaCreateManagedWidget("o", xmRendTextWidgetClass, form, XmNx, 400, XmNvalue, text, XmNeditMode,
                                     XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNwidth, 100, XmNheight, 150,
                                     XmNtraversalOn, False, XmNcursorPositionVisible, False,
                                     XmNconfigureRenditionCallback, cbs, nullptr);
    show();
    for (Boolean wrap : {True, False, True}) {
        SCOPED_TRACE(wrap ? "wrapped" : "unwrapped");
        for (Widget w : {p.motif, p.ours})
            XtVaSetValues(w, XmNwordWrap, wrap, nullptr);
        pump();
        int total_m = int_resource(p.motif, XmNtotalLines);
        EXPECT_EQ(int_resource(p.ours, XmNtotalLines), total_m);
        EXPECT_EQ(total_m > 4, bool(wrap)); // it does wrap, and unwraps
        for (int line = 1; line <= total_m; ++line) {
            Position xm = 0, ym = 0, xo = 0, yo = 0;
            XmTextPosition pos = XmRendTextLineToPos(p.ours, line);
            EXPECT_EQ(XmTextPosToXY(p.motif, pos, &xm, &ym), XmRendTextPosToXY(p.ours, pos, &xo, &yo)) << line;
            EXPECT_EQ(xo, xm) << line;
            EXPECT_EQ(yo, ym) << line;
        }
        expect_same_pixels(p, 0);
    }
}

TEST_F(SideBySide, FontSetsDrawAlike)
{
    use_font_set("-misc-fixed-medium-r-normal--13-*");
    Pair p = make_with_table("tab\tstop\nfont set text\n\n", 300, 100);
    EXPECT_TRUE(reinterpret_cast<XmRendTextWidget>(p.ours)->text.output->data->use_fontset);
    expect_same_pixels(p, 0);
    int total_m = 0;
    XtVaGetValues(p.motif, XmNtotalLines, &total_m, nullptr);
    EXPECT_EQ(int_resource(p.ours, XmNtotalLines), total_m);
}

TEST_F(SideBySide, MultibyteTextDrawsAlikeInUtf8)
{
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    use_font_set("-misc-fixed-medium-r-semicondensed--13-*");
    Pair p = make_with_table("h\xc3\xa9llo\tw\xc3\xb6rld\n\xe2\x9c\x93 \xce\xb1\xce\xb2\xce\xb3\n", 300, 100);
    EXPECT_TRUE(reinterpret_cast<XmRendTextWidget>(p.ours)->text.output->data->use_fontset);
    EXPECT_EQ(XmRendTextGetLastPos(p.ours), 18); // characters, not bytes
    EXPECT_EQ(XmRendTextGetLastPos(p.ours), XmTextGetLastPosition(p.motif));
    expect_same_pixels(p, 0);
    for (XmTextPosition pos : {2, 6, 12, 15}) {
        Position xm, ym, xo, yo;
        ASSERT_TRUE(XmTextPosToXY(p.motif, pos, &xm, &ym));
        ASSERT_TRUE(XmRendTextPosToXY(p.ours, pos, &xo, &yo));
        EXPECT_EQ(xo, xm) << pos;
        EXPECT_EQ(yo, ym) << pos;
    }
    setlocale(LC_ALL, "C");
}

TEST_F(SideBySide, ShowingAPositionScrollsAlike)
{
    Pair p = make(numbered_lines(30) + std::string(120, 'w') + "\n" + numbered_lines(30), "fixed", 300, 200);
    XmTextPosition long_line = XmTextPosition(numbered_lines(30).size());
    // Sideways both ways and downwards. Upwards XmText sometimes stops one
    // line higher, depending on its earlier look-ups, so that is left out.
    for (XmTextPosition pos : {long_line + 100, long_line + 3, XmTextPosition(9 * 50), long_line + 119}) {
        SCOPED_TRACE(pos);
        XmTextShowPosition(p.motif, pos);
        XmRendTextShowPosition(p.ours, pos);
        pump();
        EXPECT_EQ(XmRendTextGetTopCharacter(p.ours), XmTextGetTopCharacter(p.motif));
        EXPECT_EQ(bar_state(bar(p.ours, "VertScrollBar")), bar_state(bar(p.motif, "VertScrollBar")));
        expect_same_pixels(p, 0);
    }
}

// A cursor scrolled out of view by the scroll bars leaves nothing behind,
// not even in the margins its I-beam reaches into, and comes back whole.
TEST_F(SideBySide, CursorScrolledAwayByTheBarsLeavesNothingBehind)
{
    Pair p = make(numbered_lines(40) + std::string(90, 'w') + "\n", "fixed", 300, 200, 8, XmMULTI_LINE_EDIT, 0);
    struct Move {
        const char* bar;
        int value;
    } moves[] = {{"VertScrollBar", 5}, {"VertScrollBar", 0}, {"HorScrollBar", 40}, {"HorScrollBar", 0}};
    // At the start of a line and within one.
    for (XmTextPosition cursor : {XmTextPosition(0), XmTextPosition(13)}) {
        XmTextSetInsertionPosition(p.motif, cursor);
        XmRendTextSetInsertionPosition(p.ours, cursor);
        pump();
        for (const Move& m : moves) {
            SCOPED_TRACE(std::to_string(cursor) + " " + m.bar + " " + std::to_string(m.value));
            for (Widget t : {p.motif, p.ours}) {
                BarState b = bar_state(bar(t, m.bar));
                XmScrollBarSetValues(bar(t, m.bar), m.value, b.slider, 1, b.slider, True);
            }
            pump();
            expect_same_pixels(p, 0);
        }
    }
}

// Scrolls that do not come from a scroll bar (the program's, the wheel's,
// the keys') are reported through the moved bar's value-changed callback,
// once, with the bar's new value, as XmText reports them.
TEST_F(SideBySide, ScrollsAreReportedThroughTheScrollBarsAlike)
{
    Pair p = make(numbered_lines(30) + std::string(120, 'w') + "\n" + numbered_lines(30), "fixed", 300, 200);
    struct Report {
        std::vector<std::string> values;
        static void note(Widget bar, XtPointer client, XtPointer call)
        {
            auto* cb = static_cast<XmScrollBarCallbackStruct*>(call);
            static_cast<Report*>(client)->values.push_back(std::string(XtName(bar)) + " " + std::to_string(cb->reason) +
                                                           " " + std::to_string(cb->value));
        }
    } motif, ours;
    for (const char* name : {"VertScrollBar", "HorScrollBar"}) {
        XtAddCallback(bar(p.motif, name), XmNvalueChangedCallback, Report::note, &motif);
        XtAddCallback(bar(p.ours, name), XmNvalueChangedCallback, Report::note, &ours);
    }
    // An action run as a key would run it.
    auto action = [](Widget w, const char* name) {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = XtDisplay(w);
        e.xkey.window = XtWindow(w);
        e.xkey.time = XtLastTimestampProcessed(XtDisplay(w));
        XtCallActionProc(w, name, &e, nullptr, 0);
    };
    // XmIsText holds for both widgets.
    auto is_motif = [](Widget w) { return XtClass(w) == xmTextWidgetClass; };
    const XmTextPosition long_line = XmTextPosition(numbered_lines(30).size());
    struct Step {
        const char* what;
        const char* bar;
        std::function<void(Widget)> act;
    } steps[] = {
        {"scrolled by three lines", "VertScrollBar",
         [&](Widget w) { is_motif(w) ? XmTextScroll(w, 3) : XmRendTextScroll(w, 3); }},
        {"top character set", "VertScrollBar",
         [&](Widget w) { is_motif(w) ? XmTextSetTopCharacter(w, 9 * 12) : XmRendTextSetTopCharacter(w, 9 * 12); }},
        {"the wheel's action", "VertScrollBar", [&](Widget w) { action(w, "scroll-one-line-down"); }},
        {"next page", "VertScrollBar", [&](Widget w) { action(w, "next-page"); }},
        // How far the view goes sideways differs by a character; compared
        // are the report and the bar.
        {"a position shown sideways", "HorScrollBar",
         [&](Widget w) {
             is_motif(w) ? XmTextShowPosition(w, long_line + 100) : XmRendTextShowPosition(w, long_line + 100);
         }},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        motif.values.clear();
        ours.values.clear();
        step.act(p.motif);
        step.act(p.ours);
        pump();
        for (auto [w, r] : {std::pair{p.motif, &motif}, std::pair{p.ours, &ours}})
            EXPECT_EQ(r->values,
                      std::vector<std::string>{std::string(step.bar) + " " + std::to_string(XmCR_VALUE_CHANGED) + " " +
                                               std::to_string(bar_state(bar(w, step.bar)).value)})
                << XtName(w);
        if (std::string(step.bar) == "VertScrollBar") {
            EXPECT_EQ(ours.values, motif.values);
        }
    }
}

// Every point of the window maps to the same position: across each
// character (from its middle on), past a line's end, above the first line
// shown (the lines before it) and below the last (the end of the text).
TEST_F(SideBySide, PointsMapToTheSamePositions)
{
    struct Text {
        std::string text;
        const char* font;
        XmTextPosition top = 0;
        bool vertical = false;
    };
    const Text texts[] = {{"abc\n\tdef ghi\nlast", "fixed"},
                          {"one\ntwo\n", "fixed"},
                          {"wide lines\n\tx", "9x15"},
                          // More lines than fit, shown from the middle.
                          {numbered_lines(40), "fixed", 9 * 20},
                          {"abc\n\tdef ghi\nlast", "fixed", 0, true},
                          {numbered_lines(80), "fixed", 9 * 20, true}};
    for (const Text& t : texts) {
        SCOPED_TRACE(t.text.substr(0, 12) + (t.vertical ? " (top to bottom)" : ""));
        TearDown();
        SetUp();
        vertical = t.vertical;
        Pair p = make(t.text, t.font, 300, 150);
        XmTextSetTopCharacter(p.motif, t.top);
        XmRendTextSetTopCharacter(p.ours, t.top);
        pump();
        // Columns laid out top to bottom end at the text area's right edge;
        // right of it XmText's answers follow no rule we could find.
        XRectangle area;
        _XmRendTextGetDisplayRect(p.ours, &area);
        Position right = t.vertical ? Position(area.x + area.width) : Position(p.ours->core.width);
        int mismatches = 0;
        for (Position y = 0; y < Position(p.ours->core.height); y += 3)
            for (Position x = 0; x < right; ++x) {
                XmTextPosition m = XmTextXYToPos(p.motif, x, y);
                XmTextPosition o = XmRendTextXYToPos(p.ours, x, y);
                if (o != m && mismatches++ < 5)
                    ADD_FAILURE() << "at " << x << "," << y << ": " << o << " where XmText gives " << m;
            }
        EXPECT_EQ(mismatches, 0);
    }
}

TEST_F(SideBySide, FocusedCursorIsDrawnAlike)
{
    Pair p = make("abc\ndef\n", "fixed", 300, 100, 8, XmMULTI_LINE_EDIT, 5, True);
    expect_focused_cursor_alike(p, {5, 1, 8, 0});
}

// The insertion cursor in each of its looks as XmText draws it: the
// I-beam, the overstrike block (half the line's height wide, centred over a
// wider character or a tab) and the dotted I-beam of add mode and of a
// text without the focus; in a line of the default font, in a line whose
// own rendition is a larger bold font (XmText draws the whole text in it),
// and with a font tall enough for a thicker I-beam. Between looks and
// positions no piece of the last cursor may stay behind.
TEST_F(SideBySide, CursorLooksAlikeInEveryModeWithAndWithoutFocus)
{
    struct Look {
        const char* name;
        bool overstrike, add_mode, focused;
    };
    const Look looks[] = {
        {"normal, focused", false, false, true},
        {"normal, unfocused", false, false, false},
        {"overstrike, focused", true, false, true},
        {"overstrike, unfocused", true, false, false},
        {"add mode, focused", false, true, true},
        {"add mode, unfocused", false, true, false},
        {"overstrike in add mode, focused", true, true, true},
    };
    struct Font {
        const char* name;
        const char* ours;  // the rendition of the cursor's line
        const char* motif; // XmText's only font
    };
    const Font fonts[] = {
        {"default font", "fixed", "fixed"},
        {"line of its own in a larger bold font", "9x15bold", "9x15bold"},
        {"tall font, thick I-beam", "10x20", "10x20"},
    };
    // a, W, a tab, b, the line's end, and the second line's start.
    const XmTextPosition positions[] = {1, 2, 3, 0, 5, 6, 4};
    for (const Font& f : fonts) {
        SCOPED_TRACE(f.name);
        TearDown();
        SetUp();
        bool own_line = std::strcmp(f.ours, "fixed") != 0 && std::strcmp(f.name, "tall font, thick I-beam") != 0;
        Pair p;
        if (own_line) {
            // Our text's first line alone is bold; XmText's table holds the
            // bold font only, so that their first lines match.
            add_rendition("bold", f.ours);
            log.special = {{1, "bold"}};
            Arg a[3];
            XtSetArg(a[0], XmNfontName, f.motif);
            XtSetArg(a[1], XmNfontType, XmFONT_IS_FONT);
            XtSetArg(a[2], XmNloadModel, XmLOAD_IMMEDIATE);
            XmRendition r = XmRenditionCreate(app.shell, (char*)"plain", a, 3);
            XmRenderTable motif_table = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
            XmRenditionFree(r);
            p = make_with_table("aW\tbc\nxyz\n", 300, 100, 8, XmMULTI_LINE_EDIT, 1, True, motif_table);
            XmRenderTableFree(motif_table);
        } else {
            p = make("aW\tbc\nxyz\n", f.ours, 300, 100, 8, XmMULTI_LINE_EDIT, 1, True);
        }
        // Where the focus goes when neither text has it.
        Widget elsewhere = XtVaCreateManagedWidget("elsewhere", xmTextWidgetClass, form, XmNy, 300, XmNwidth, 60,
                                                   XmNheight, 30, XmNblinkRate, 0, nullptr);
        pump();
        XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
        pump();
        Dimension line_height = 0, margin = 0;
        XtVaGetValues(p.ours, XmNlineHeight, &line_height, XmNmarginHeight, &margin, nullptr);
        ASSERT_EQ(line_height, own_line ? 15 : (std::strcmp(f.ours, "10x20") == 0 ? 20 : 13));
        bool overstrike[2] = {false, false};
        for (const Look& look : looks) {
            for (XmTextPosition pos : positions) {
                SCOPED_TRACE(std::string(look.name) + " at " + std::to_string(pos));
                shots.clear();
                int i = 0;
                for (Widget w : {p.motif, p.ours}) {
                    // The look is set while the text has the focus; then
                    // the focus goes elsewhere for the unfocused looks.
                    // (XmText draws its cursor solid again when it moves
                    // without the focus; ours stays dimmed, see below.)
                    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
                    if (overstrike[i] != look.overstrike) {
                        XtCallActionProc(w, "toggle-overstrike", nullptr, nullptr, 0);
                        overstrike[i] = look.overstrike;
                    }
                    if (w == p.motif) {
                        XmTextSetAddMode(w, look.add_mode);
                        XmTextSetInsertionPosition(w, pos);
                    } else {
                        XmRendTextSetAddMode(w, look.add_mode);
                        XmRendTextSetInsertionPosition(w, pos);
                    }
                    if (!look.focused)
                        XmProcessTraversal(elsewhere, XmTRAVERSE_CURRENT);
                    pump();
                    shots.push_back(xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height));
                    ++i;
                }
                if (own_line && pos >= 6)
                    continue; // the plain second line is drawn in another font
                if (own_line) {
                    // The first line and the margin above it.
                    int rows = margin + 4 + line_height;
                    shots[0].height = shots[1].height = rows;
                    shots[0].data.resize(size_t(rows * shots[0].width));
                    shots[1].data.resize(size_t(rows * shots[1].width));
                }
                expect_same(shots[0], shots[1], 2);
            }
        }
    }
}

// A blinking cursor shows and hides as XmText's does: the two phases of
// each text are the two phases of the other, the off phase being the text
// without any cursor; in overstrike the block blinks the same way.
TEST_F(SideBySide, BlinkingCursorShowsAndHidesAlike)
{
    Pair p = make("aW\tbc\nxyz\n", "fixed", 300, 100, 8, XmMULTI_LINE_EDIT, 1, True);
    for (Widget w : {p.motif, p.ours})
        XtVaSetValues(w, XmNblinkRate, 60, nullptr);
    XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
    pump();
    // The distinct images of a focused text within a few blink periods.
    auto phases = [&](Widget w) {
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
        pump();
        std::vector<xtest::Pixels> seen;
        for (int round = 0; round < 1000 && seen.size() < 2; ++round) {
            xtest::pump(app.context, 20);
            usleep(5000);
            xtest::Pixels px = xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height);
            bool known = false;
            for (const xtest::Pixels& s : seen)
                known = known || s.data == px.data;
            if (!known)
                seen.push_back(px);
        }
        return seen;
    };
    for (bool overstrike : {false, true}) {
        SCOPED_TRACE(overstrike ? "overstrike" : "normal");
        if (overstrike)
            for (Widget w : {p.motif, p.ours})
                XtCallActionProc(w, "toggle-overstrike", nullptr, nullptr, 0);
        std::vector<xtest::Pixels> motif = phases(p.motif);
        std::vector<xtest::Pixels> ours = phases(p.ours);
        ASSERT_EQ(motif.size(), 2u);
        ASSERT_EQ(ours.size(), 2u);
        // The border highlight of the focused text is the same in both.
        if (motif[0].data != ours[0].data)
            std::swap(ours[0], ours[1]);
        expect_same(motif[0], ours[0], 0);
        expect_same(motif[1], ours[1], 0);
    }
}

// ---- top-to-bottom layout ----

// Line n holds n characters: the last line is the tallest column.
std::string staircase(int count)
{
    std::string s;
    for (int i = 1; i <= count; ++i)
        s += std::string(size_t(i), char('a' + i % 26)) + "\n";
    return s;
}

// Every position maps to the same point and back.
void expect_same_positions(const Pair& p)
{
    for (XmTextPosition pos = 0; pos <= XmTextGetLastPosition(p.motif); ++pos) {
        Position xm = -1, ym = -1, xo = -1, yo = -1;
        Boolean shown = XmTextPosToXY(p.motif, pos, &xm, &ym);
        ASSERT_EQ(XmRendTextPosToXY(p.ours, pos, &xo, &yo), shown) << pos;
        if (!shown)
            continue;
        EXPECT_EQ(xo, xm) << pos;
        EXPECT_EQ(yo, ym) << pos;
        EXPECT_EQ(XmRendTextXYToPos(p.ours, xo, yo), XmTextXYToPos(p.motif, xm, ym)) << pos;
    }
}

struct VerticalCase {
    const char* name;
    std::string text;
    const char* font;
    int width, height;
    long top = -1;       // XmTextSetTopCharacter with it when not negative
    int hbar_value = -1; // a horizontal bar move (the first column) when not negative
    int vbar_value = -1; // a vertical bar move (down the columns) when not negative
    // XmText's vertical range does not always follow the columns shown: after
    // a drag of the horizontal bar it keeps the range of the columns shown
    // before, and a column with tabs it measures short. Ours always spans
    // the tallest column shown.
    bool compare_vbar = true;
    // Glyphs wider than their column spill into the next one; where that
    // spill meets another column's characters XmText keeps other pixels.
    bool compare_pixels = true;
};

TEST_F(SideBySide, VerticalColumnsTopLineScrollValuesAndPixelsAgree)
{
    const std::vector<VerticalCase> cases = {
        {"empty", "", "fixed", 120, 100},
        {"short lines, tab, blank line", "ab\tc\nxy\n\nlast line here", "fixed", 120, 100},
        {"no final newline", "a\nb\nc\nd", "fixed", 120, 100},
        {"staircase, the last line tallest", staircase(12), "fixed", 120, 80},
        {"staircase, top line moved", staircase(30), "fixed", 120, 80, 45},
        {"more lines than columns", numbered_lines(60), "fixed", 200, 150},
        {"top in the middle", numbered_lines(60), "fixed", 200, 150, 9 * 20 + 4},
        {"top at the end", numbered_lines(60), "fixed", 200, 150, 9 * 59},
        {"horizontal bar moved", numbered_lines(80), "fixed", 200, 150, -1, 20},
        {"horizontal bar moved to the end", staircase(40), "fixed", 120, 80, -1, 30, -1, false},
        {"tabs down a column", "\tx\na\tb\n1234567\tc\n12345678\td\n", "fixed", 120, 200, -1, -1, -1, false},
        {"larger font, odd column width", numbered_lines(12), "9x15", 200, 180, -1, -1, -1, true, false},
        {"long columns scrolled down", std::string(40, 'q') + "\nshort\n" + std::string(30, 'z'), "6x13", 150, 160, -1,
         -1, 100, true, false},
    };
    for (const VerticalCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        vertical = true;
        Pair p = make(c.text, c.font, c.width, c.height);
        if (c.top >= 0) {
            XmTextSetTopCharacter(p.motif, c.top);
            XmRendTextSetTopCharacter(p.ours, c.top);
        }
        for (auto [name, value] : {std::pair{"HorScrollBar", c.hbar_value}, std::pair{"VertScrollBar", c.vbar_value}}) {
            if (value < 0)
                continue;
            for (Widget t : {p.motif, p.ours}) {
                BarState b = bar_state(bar(t, name));
                XmScrollBarSetValues(bar(t, name), value, b.slider, 1, b.slider, True);
            }
        }
        pump();
        ASSERT_EQ(p.ours->core.width, p.motif->core.width);
        ASSERT_EQ(p.ours->core.height, p.motif->core.height);
        EXPECT_EQ(int_resource(p.ours, XmNtotalLines), int_resource(p.motif, XmNtotalLines));
        EXPECT_EQ(XmRendTextGetTopCharacter(p.ours), XmTextGetTopCharacter(p.motif));
        EXPECT_EQ(bar_state(bar(p.ours, "HorScrollBar")), bar_state(bar(p.motif, "HorScrollBar")));
        if (c.compare_vbar) {
            EXPECT_EQ(bar_state(bar(p.ours, "VertScrollBar")), bar_state(bar(p.motif, "VertScrollBar")));
        }
        // Steps and pages too, where no bar was dragged: after a drag the
        // page step of XmText's bar is one more than it sets otherwise.
        bool dragged = c.hbar_value >= 0 || c.vbar_value >= 0;
        for (const char* name : {"HorScrollBar", "VertScrollBar"}) {
            if (dragged || (name[0] == 'V' && !c.compare_vbar))
                continue;
            int inc_m = 0, page_m = 0, inc_o = 0, page_o = 0;
            XtVaGetValues(bar(p.motif, name), XmNincrement, &inc_m, XmNpageIncrement, &page_m, nullptr);
            XtVaGetValues(bar(p.ours, name), XmNincrement, &inc_o, XmNpageIncrement, &page_o, nullptr);
            EXPECT_EQ(inc_o, inc_m) << name;
            EXPECT_EQ(page_o, page_m) << name;
        }
        expect_same_positions(p);
        if (c.compare_pixels)
            expect_same_pixels(p, 0);
    }
}

TEST_F(SideBySide, VerticalCursorIsDrawnAlikeDimmedAndFocused)
{
    vertical = true;
    Pair p = make("abc\ndef\n", "fixed", 120, 80, 8, XmMULTI_LINE_EDIT, 1);
    expect_same_pixels(p, 0); // dimmed: neither has the focus
    for (Widget w : {p.motif, p.ours})
        XtVaSetValues(w, XmNtraversalOn, True, nullptr);
    expect_focused_cursor_alike(p, {5, 0, 8, 2});
}

TEST_F(SideBySide, VerticalEditsAndHighlightsRedrawAlike)
{
    vertical = true;
    Pair p = make(staircase(30), "fixed", 140, 120);
    XtVaSetValues(p.motif, XmNautoShowCursorPosition, False, nullptr);
    XmTextSetTopCharacter(p.motif, 10);
    XmRendTextSetTopCharacter(p.ours, 10);
    pump();
    struct Edit {
        XmTextPosition from, to;
        const char* text;
    };
    const Edit edits[] = {
        {12, 13, "XYZ"},           // inside a shown column
        {20, 20, "new\ncols\n\n"}, // columns added in view
        {15, 40, ""},              // columns removed in view
        {0, 3, ""},                // before the view
    };
    XmTextSource src = XmRendTextGetSource(p.ours);
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.text);
        XmTextReplace(p.motif, e.from, e.to, const_cast<char*>(e.text));
        XmTextBlockRec block{const_cast<char*>(e.text), int(strlen(e.text)), XmFMT_8_BIT};
        XmTextPosition from = e.from, to = e.to;
        ASSERT_EQ((*src->Replace)(reinterpret_cast<XmTextWidget>(p.ours), nullptr, &from, &to, &block, False),
                  EditDone);
        pump();
        EXPECT_EQ(text_of(p.ours), text_of(p.motif));
        EXPECT_EQ(int_resource(p.ours, XmNtotalLines), int_resource(p.motif, XmNtotalLines));
        EXPECT_EQ(XmRendTextGetTopCharacter(p.ours), XmTextGetTopCharacter(p.motif));
        EXPECT_EQ(bar_state(bar(p.ours, "HorScrollBar")), bar_state(bar(p.motif, "HorScrollBar")));
        expect_same_pixels_redrawn(p);
    }
    struct Range {
        XmTextPosition left, right;
        XmHighlightMode mode;
    };
    const Range ranges[] = {
        {2, 9, XmHIGHLIGHT_SELECTED}, {4, 30, XmHIGHLIGHT_SECONDARY_SELECTED}, {0, 60, XmHIGHLIGHT_NORMAL}};
    for (const Range& r : ranges) {
        SCOPED_TRACE(r.left);
        XmTextSetHighlight(p.motif, r.left, r.right, r.mode);
        _XmRendTextSetHighlight(p.ours, r.left, r.right, r.mode);
        pump();
        expect_same_pixels_redrawn(p);
    }
}

TEST_F(SideBySide, VerticalSelfSizingFollowsColumnsAlike)
{
    XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
    Widget m = XtVaCreateManagedWidget("m", xmTextWidgetClass, form, XmNvalue, "abc\ndef", XmNeditMode,
                                       XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNresizeHeight, True,
                                       XmNresizeWidth, True, XmNtraversalOn, False, XmNcursorPositionVisible, False,
                                       XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT, nullptr);
    Widget o =
        XtVaCreateManagedWidget("o", xmRendTextWidgetClass, form, XmNx, 400, XmNvalue, "abc\ndef", XmNeditMode,
                                XmMULTI_LINE_EDIT, XmNrenderTable, table(), XmNresizeHeight, True, XmNresizeWidth, True,
                                XmNtraversalOn, False, XmNcursorPositionVisible, False, XmNconfigureRenditionCallback,
                                cbs, XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT, nullptr);
    show();
    Pair p{m, o};
    for (const char* text : {(const char*)nullptr, "1\n2\n3\n4\n5\n6 a much longer line than the others\n7", "x",
                             "a\tb\n\n\n\n\n\n\n\n"}) {
        SCOPED_TRACE(text ? text : "(as created)");
        if (text) {
            XmTextSetString(m, const_cast<char*>(text));
            XmRendTextSetString(o, const_cast<char*>(text));
        }
        pump();
        EXPECT_EQ(o->core.width, m->core.width);
        EXPECT_EQ(o->core.height, m->core.height);
        short rows_m = 0, cols_m = 0, rows_o = 0, cols_o = 0;
        XtVaGetValues(m, XmNrows, &rows_m, XmNcolumns, &cols_m, nullptr);
        XtVaGetValues(o, XmNrows, &rows_o, XmNcolumns, &cols_o, nullptr);
        EXPECT_EQ(rows_o, rows_m);
        EXPECT_EQ(cols_o, cols_m);
        if (o->core.width == m->core.width && o->core.height == m->core.height)
            expect_same_pixels(p, 0);
    }
}

TEST_F(SideBySide, VerticalWordWrapBreaksColumnsAlike)
{
    const char* texts[] = {"hello world this is a wrapping test", "short\nline two is longer than height\n\nend\n",
                           "abcdefghijklmnopqrstuvwxyz0123", "x\ty\tz\tw"};
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        XtCallbackRec cbs[] = {{answer_tag, &log}, {nullptr, nullptr}};
        Pair p;
        p.motif = XtVaCreateManagedWidget("m", xmTextWidgetClass, form, XmNvalue, text, XmNeditMode, XmMULTI_LINE_EDIT,
                                          XmNrenderTable, table(), XmNwordWrap, True, XmNwidth, 100, XmNheight, 150,
                                          XmNtraversalOn, False, XmNcursorPositionVisible, False, XmNlayoutDirection,
                                          XmTOP_TO_BOTTOM_RIGHT_TO_LEFT, nullptr);
        p.ours = XtVaCreateManagedWidget(
            "o", xmRendTextWidgetClass, form, XmNx, 400, XmNvalue, text, XmNeditMode, XmMULTI_LINE_EDIT, XmNrenderTable,
            table(), XmNwordWrap, True, XmNwidth, 100, XmNheight, 150, XmNtraversalOn, False, XmNcursorPositionVisible,
            False, XmNconfigureRenditionCallback, cbs, XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT, nullptr);
        show();
        EXPECT_GT(int_resource(p.ours, XmNtotalLines), text == texts[0] ? 1 : 0); // it does wrap
        EXPECT_EQ(int_resource(p.ours, XmNtotalLines), int_resource(p.motif, XmNtotalLines));
        expect_same_positions(p);
        expect_same_pixels(p, 0);
        XtDestroyWidget(p.motif);
        XtDestroyWidget(p.ours);
    }
}

} // namespace
} // namespace vexa::widgets_test
