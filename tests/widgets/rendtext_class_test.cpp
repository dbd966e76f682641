// Class and resources of the rendition text widget; scroll bars driven in
// a scroll-source widget; postponed redisplay.
#include "widget_fixture.h"

#include <Xm/BulletinB.h>
#include <Xm/MainW.h>
#include <X11/Xresource.h>

#include <climits>
#include <string>

namespace vexa::widgets_test {
namespace {

// Fixture for the class tests: each helper builds or reads widgets under the fixture's form and
// leaves showing and event pumping to the test.
class RendTextClass : public XFixture {
protected:
    // Creates a managed multi-line text using the fixture's render table; any extra arguments are
    // appended after the three fixed ones, so the widget is created with all of them in one call.
    Widget text_in(Widget parent, const std::string& value, std::vector<Arg> extra = {})
    {
        // Sized to three so the fixed arguments can be set by index before the extras are
        // appended.
        std::vector<Arg> a(3);
        XtSetArg(a[0], XmNeditMode, XmMULTI_LINE_EDIT);
        XtSetArg(a[1], XmNvalue, value.c_str());
        XtSetArg(a[2], XmNrenderTable, table());
        a.insert(a.end(), extra.begin(), extra.end());
        return XtCreateManagedWidget("rtext", xmRendTextWidgetClass, parent, a.data(), Cardinal(a.size()));
    }
    static std::string lines(int n)
    {
        std::string s;
        for (int i = 0; i < n; ++i)
            s += "line " + std::to_string(i + 1) + "\n";
        return s;
    }
    struct Bar {
        int value, maximum, slider;
    };
    // Reads value, maximum and slider size of a scroll bar in one call.
    static Bar bar(Widget b)
    {
        // Starts at -1 so that a field the bar did not fill in shows up as a failed comparison
        // instead of a plausible zero.
        Bar r{-1, -1, -1};
        XtVaGetValues(b, XmNvalue, &r.value, XmNmaximum, &r.maximum, XmNsliderSize, &r.slider, nullptr);
        return r;
    }
};

TEST_F(RendTextClass, DefaultsOfTheResources)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    Widget w = XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNrenderTable, table(), nullptr);
    struct Case {
        const char* name;
        int want;
    };
    // Integer resources are read through the fixture's int_resource; the Dimension and Boolean
    // ones are read below into variables of their own type.
    for (const Case& c : {Case{XmNtabSize, 8}, Case{XmNtopLine, 0}, Case{XmNtotalLines, 1}, Case{XmNmaxLength, INT_MAX},
                          Case{XmNeditMode, XmSINGLE_LINE_EDIT}, Case{XmNaverageCharWidth, 6}})
        EXPECT_EQ(int_resource(w, c.name), c.want) << c.name;
    Dimension mw = 0, mh = 0, sbs = 0, lh = 0;
    Boolean editable = False, autoshow = False;
    unsigned char nav = 0;
    Widget ssw = nullptr;
    XtVaGetValues(w, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNscrollBarShadowThickness, &sbs, XmNlineHeight, &lh,
                  XmNeditable, &editable, XmNautoShowCursorPosition, &autoshow, XmNnavigationType, &nav,
                  XmNscrollSourceWidget, &ssw, nullptr);
    EXPECT_EQ(mw, 5);
    EXPECT_EQ(mh, 5);
    EXPECT_EQ(sbs, 1);
    EXPECT_EQ(lh, 13); // "fixed": ascent 11 + descent 2
    EXPECT_TRUE(editable);
    EXPECT_TRUE(autoshow);
    EXPECT_EQ(nav, XmTAB_GROUP);
    EXPECT_EQ(ssw, sw); // the parent when none is given
    Boolean bell = False;
    XtVaGetValues(w, XmNverifyBell, &bell, nullptr);
    EXPECT_TRUE(bell); // the vendor shell's audible warning is the bell
}

TEST_F(RendTextClass, WideValueAtCreationAndBack)
{
    // Created from a wide-character value, which must read back both as a multibyte string and as
    // a wide string.
    wchar_t value[] = L"wide\nvalue";
    Widget w = XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, form, XmNeditMode, XmMULTI_LINE_EDIT,
                                       XmNvalueWcs, value, XmNrenderTable, table(), nullptr);
    EXPECT_EQ(text_of(w), "wide\nvalue");
    EXPECT_EQ(int_resource(w, XmNtotalLines), 2);
    wchar_t* back = nullptr;
    XtVaGetValues(w, XmNvalueWcs, &back, nullptr);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(std::wstring(back), std::wstring(value));
    // The wide value handed back by the widget is freed here by the test.
    XtFree(reinterpret_cast<char*>(back));
    XtVaSetValues(w, XmNvalue, "replaced", nullptr);
    EXPECT_EQ(text_of(w), "replaced");
}

TEST_F(RendTextClass, ASharedSourceShowsEditsInEveryWidget)
{
    Widget a = text_in(form, "first\ntext");
    Widget b = text_in(form, "other", {Arg{XmNx, 400}});
    show();
    // Points b at a's source, so b drops its own "other" text and shows a's.
    XtVaSetValues(b, XmNsource, XmRendTextGetSource(a), nullptr);
    EXPECT_EQ(text_of(b), "first\ntext");
    EXPECT_EQ(int_resource(b, XmNtotalLines), 2);
    XmTextSource src = XmRendTextGetSource(a);
    XmTextPosition from = 5, to = 5;
    // Inserts the 5 characters "\nmore" at position 5, just after "first", turning two lines into
    // three.
    XmTextBlockRec block{const_cast<char*>("\nmore"), 5, XmFMT_8_BIT};
    // Edits through the source directly, not through either widget, so both widgets must learn of
    // the change from the source.
    ASSERT_EQ((*src->Replace)(reinterpret_cast<XmTextWidget>(a), nullptr, &from, &to, &block, False), EditDone);
    for (Widget w : {a, b}) {
        EXPECT_EQ(text_of(w), "first\nmore\ntext");
        EXPECT_EQ(int_resource(w, XmNtotalLines), 3);
    }
    // The source lives on with its last widget.
    XtDestroyWidget(a);
    pump();
    EXPECT_EQ(text_of(b), "first\nmore\ntext");
    // A null source is refused with a warning, and b keeps the text it had.
    XtVaSetValues(b, XmNsource, nullptr, nullptr);
    EXPECT_EQ(text_of(b), "first\nmore\ntext");
    bool refused = false;
    for (const std::string& m : warnings())
        refused |= m.find("Incorrect source text is ignored.") != std::string::npos;
    EXPECT_TRUE(refused);
}

TEST_F(RendTextClass, IsATextForMotifButNoSubclassOfIt)
{
    Widget w = text_in(form, "x");
    EXPECT_TRUE(XmIsText(w));
    EXPECT_FALSE(XtIsSubclass(w, xmTextWidgetClass));
    EXPECT_TRUE(XmIsRendText(w));
    // The class name is "XmText", which is why resource lines written for XmText reach this widget
    // in the next test.
    EXPECT_STREQ(XtClass(w)->core_class.class_name, "XmText");
}

TEST_F(RendTextClass, ResourceFileLinesForXmTextApply)
{
    // Scoped to a parent of its own: the database outlives the test.
    XrmDatabase db = XtDatabase(app.display);
    // Tightly bound: it matches only a text that is a direct child of a widget named resourceFile.
    XrmPutLineResource(&db, "*resourceFile.XmText.tabSize: 3");
    // Loosely bound: it matches a text at any depth below resourceFile.
    XrmPutLineResource(&db, "*resourceFile*XmText.marginWidth: 11");
    // The holder's name is what both resource lines match, so the values reach only texts created
    // inside it.
    Widget holder = XtVaCreateManagedWidget("resourceFile", xmBulletinBoardWidgetClass, form, nullptr);
    Widget w = text_in(holder, "x");
    EXPECT_EQ(int_resource(w, XmNtabSize), 3);
    Dimension mw = 0;
    XtVaGetValues(w, XmNmarginWidth, &mw, nullptr);
    EXPECT_EQ(mw, 11);
}

TEST_F(RendTextClass, ReadOnlyResourcesKeepTheirValues)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    Widget w = text_in(sw, lines(30), {Arg{XmNtopLine, 7}});
    show();
    // A top line given at creation is ignored, so the view starts at the first line.
    EXPECT_EQ(int_resource(w, XmNtopLine), 0); // creation ignores it
    EXPECT_EQ(int_resource(w, XmNtotalLines), 31);
    int in_view = int_resource(w, XmNmaxLinesInView);
    // 183 pixels less 18 for the top and bottom insets leaves 165, and 165 / 13 rounds down to 12
    // whole lines.
    EXPECT_EQ(in_view, (183 - 18) / 13);
    // Every one of these resources is read-only: each set is ignored and the checks below find the
    // computed values unchanged.
    XtVaSetValues(w, XmNtopLine, 5, XmNtotalLines, 2, XmNlineHeight, 40, XmNaverageCharWidth, 1, XmNmaxLinesInView, 99,
                  nullptr);
    pump();
    EXPECT_EQ(int_resource(w, XmNtopLine), 0);
    EXPECT_EQ(int_resource(w, XmNtotalLines), 31);
    EXPECT_EQ(XmRendTextGetTopCharacter(w), 0);
    Dimension lh = 0;
    XtVaGetValues(w, XmNlineHeight, &lh, nullptr);
    EXPECT_EQ(lh, 13);
    EXPECT_EQ(int_resource(w, XmNaverageCharWidth), 6);
    EXPECT_EQ(int_resource(w, XmNmaxLinesInView), in_view);
    // Metrics follow a resize.
    XtVaSetValues(sw, XmNheight, 200 + 13 * 4, nullptr);
    pump();
    EXPECT_EQ(int_resource(w, XmNmaxLinesInView), in_view + 4);
}

TEST_F(RendTextClass, MarginsMoveTheText)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    Widget w = text_in(sw, "X\n", {Arg{XmNtraversalOn, False}, Arg{XmNcursorPositionVisible, False}});
    show();
    Pixel fg = 0;
    XtVaGetValues(w, XmNforeground, &fg, nullptr);
    // Scans column by column from (4, 4) in the top 60 rows. It returns the leftmost column
    // holding foreground ink, with the topmost inked row in that column, or (-1, -1) if there is
    // none.
    auto first_ink = [&]() {
        xtest::Pixels p = xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, 60);
        for (int x = 4; x < p.width; ++x)
            for (int y = 4; y < p.height; ++y)
                if (p.at(x, y) == fg)
                    return std::pair{x, y};
        return std::pair{-1, -1};
    };
    auto before = first_ink();
    int lines = int_resource(w, XmNmaxLinesInView);
    XtVaSetValues(w, XmNmarginWidth, 20, XmNmarginHeight, 30, nullptr);
    pump();
    auto after = first_ink();
    // The margin width goes from 5 to 20 and the margin height from 5 to 30, so the ink moves by
    // 15 and 25 pixels.
    EXPECT_EQ(after.first - before.first, 15);
    EXPECT_EQ(after.second - before.second, 25);
    // Each side's inset is now 34: the 30-pixel margin plus the 4 further pixels outside it.
    EXPECT_EQ(int_resource(w, XmNmaxLinesInView), (int(w->core.height) - 2 * 34) / 13);
    EXPECT_LT(int_resource(w, XmNmaxLinesInView), lines);
}

TEST_F(RendTextClass, TabSizeBelowOneIsRefused)
{
    Widget w = text_in(form, "a\tb", {Arg{XmNtabSize, 4}});
    warnings().clear();
    // A tab size of 0 is rejected. The value stays 4, and exactly one warning, naming the
    // resource, is issued.
    XtVaSetValues(w, XmNtabSize, 0, nullptr);
    EXPECT_EQ(int_resource(w, XmNtabSize), 4);
    ASSERT_EQ(warnings().size(), 1u);
    EXPECT_NE(warnings()[0].find("tabSize"), std::string::npos);
}

TEST_F(RendTextClass, BarsLiveInAScrollSourceThatIsNotTheParent)
{
    Widget sw = scrolled_window(form, "gutterSW", 300, 200);
    Widget holder = XtVaCreateManagedWidget("holder", xmBulletinBoardWidgetClass, form, XmNx, 400, XmNwidth, 300,
                                            XmNheight, 200, nullptr);
    // The text sits in a bulletin board but names a separate scrolled window as its scroll source;
    // that window gets the bars and the shadow thickness of 3.
    Widget w = text_in(holder, lines(50),
                       {Arg{XmNscrollSourceWidget, XtArgVal(sw)}, Arg{XmNscrollBarShadowThickness, 3},
                        Arg{XmNheight, 200}, Arg{XmNwidth, 250}});
    show();
    Widget vbar = XtNameToWidget(sw, "VertScrollBar");
    Widget hbar = XtNameToWidget(sw, "HorScrollBar");
    ASSERT_NE(vbar, nullptr);
    ASSERT_NE(hbar, nullptr);
    // No bars are created in the text's own parent.
    EXPECT_EQ(XtNameToWidget(holder, "VertScrollBar"), nullptr);
    Widget sw_vbar = nullptr, sw_hbar = nullptr;
    XtVaGetValues(sw, XmNverticalScrollBar, &sw_vbar, XmNhorizontalScrollBar, &sw_hbar, nullptr);
    EXPECT_EQ(sw_vbar, vbar);
    EXPECT_EQ(sw_hbar, hbar);
    Dimension shadow = 0;
    XtVaGetValues(vbar, XmNshadowThickness, &shadow, nullptr);
    EXPECT_EQ(shadow, 3);
    int in_view = int_resource(w, XmNmaxLinesInView);
    Bar b = bar(vbar);
    EXPECT_EQ(b.value, 0);
    // The maximum is the line count, 50 lines plus the empty one after the last newline; the
    // slider spans the lines in view.
    EXPECT_EQ(b.maximum, 51);
    EXPECT_EQ(b.slider, in_view);

    // The bars follow the text...
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(20).size()));
    pump();
    // lines(20).size() is the start of the line with index 20, so both the bar and the top line
    // read 20.
    EXPECT_EQ(bar(vbar).value, 20);
    EXPECT_EQ(int_resource(w, XmNtopLine), 20);
    XmRendTextSetString(w, const_cast<char*>(lines(5).c_str()));
    pump();
    b = bar(vbar);
    EXPECT_EQ(b.value, 0);
    // Five lines plus the empty one make 6. When fewer lines than fit in the view remain, the
    // maximum is held at the slider size.
    EXPECT_EQ(b.maximum, std::max(6, in_view));
    // ...and the text follows the bars.
    XmRendTextSetString(w, const_cast<char*>(lines(50).c_str()));
    XmScrollBarSetValues(vbar, 33, in_view, 1, in_view, True);
    pump();
    EXPECT_EQ(int_resource(w, XmNtopLine), 33);
    EXPECT_EQ(XmRendTextGetTopCharacter(w), XmTextPosition(lines(33).size()));
}

TEST_F(RendTextClass, AScrollSourceWithoutScrollFrameGivesNoBars)
{
    // A plain bulletin board is no scroll frame: the text creates no bars, yet it still scrolls.
    Widget holder =
        XtVaCreateManagedWidget("holder", xmBulletinBoardWidgetClass, form, XmNwidth, 300, XmNheight, 200, nullptr);
    Widget w = text_in(holder, lines(50));
    show();
    EXPECT_EQ(XtNameToWidget(holder, "VertScrollBar"), nullptr);
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(10).size()));
    pump();
    EXPECT_EQ(int_resource(w, XmNtopLine), 10);
}

TEST_F(RendTextClass, ScrollSourceDestroyedFirstIsForgotten)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    // The scroll source is a sibling, so destroying it leaves the text alive, holding a pointer to
    // bars that are gone.
    Widget w = text_in(form, lines(50), {Arg{XmNscrollSourceWidget, XtArgVal(sw)}, Arg{XmNx, 400}});
    show();
    ASSERT_NE(XtNameToWidget(sw, "VertScrollBar"), nullptr);
    XtDestroyWidget(sw);
    pump();
    // Scrolling and new text must not touch the dead bars.
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(10).size()));
    XmRendTextSetString(w, const_cast<char*>(lines(80).c_str()));
    pump();
    EXPECT_EQ(int_resource(w, XmNtotalLines), 81);
    XtDestroyWidget(w);
    pump();
}

TEST_F(RendTextClass, TextDestroyedFirstLeavesWorkingBars)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    // Here the text dies first, while its scroll frame and bars stay alive.
    Widget w = text_in(form, lines(50), {Arg{XmNscrollSourceWidget, XtArgVal(sw)}, Arg{XmNx, 400}});
    show();
    Widget vbar = XtNameToWidget(sw, "VertScrollBar");
    XtDestroyWidget(w);
    pump();
    // A bar moved after the text is gone calls nobody.
    XmScrollBarSetValues(vbar, 5, 3, 1, 3, True);
    pump();
    SUCCEED();
}

TEST_F(RendTextClass, RedisplayNestsAndUpdatesBarsAtTheEnd)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    Widget w = text_in(sw, lines(50));
    show();
    Widget vbar = XtNameToWidget(sw, "VertScrollBar");
    // Disabling nests: two disables need two enables before anything is redrawn.
    XmRendTextDisableRedisplay(w);
    XmRendTextDisableRedisplay(w);
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(12).size()));
    pump();
    // While redisplay is postponed the bar does not move, even after the event pump.
    EXPECT_EQ(bar(vbar).value, 0);
    XmRendTextEnableRedisplay(w);
    pump();
    // The first enable only undoes the inner disable, so the bar still reads 0.
    EXPECT_EQ(bar(vbar).value, 0);
    XmRendTextEnableRedisplay(w);
    pump();
    // The outermost enable brings the bar up to the top line set while redisplay was postponed.
    EXPECT_EQ(bar(vbar).value, 12);
}

TEST_F(RendTextClass, EndOfPostponedRedisplayLeavesASubclassesBarsAlone)
{
    // The main window is a scrolled window by subclass only.
    Widget mw = XtVaCreateManagedWidget("main", xmMainWindowWidgetClass, form, XmNscrollingPolicy,
                                        XmAPPLICATION_DEFINED, XmNwidth, 300, XmNheight, 200, nullptr);
    Widget w = text_in(mw, lines(50));
    show();
    Widget vbar = XtNameToWidget(mw, "VertScrollBar");
    ASSERT_NE(vbar, nullptr);
    XmRendTextDisableRedisplay(w);
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(12).size()));
    XmRendTextEnableRedisplay(w);
    pump();
    EXPECT_EQ(int_resource(w, XmNtopLine), 12);
    EXPECT_EQ(bar(vbar).value, 0);
    // Outside postponed redisplay the bars follow as usual.
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(20).size()));
    pump();
    // Outside postponed redisplay, the same kind of scroll does update the bar.
    EXPECT_EQ(bar(vbar).value, 20);
}

TEST_F(RendTextClass, PositionsOutsideTheViewHaveNoVisibleLine)
{
    Widget sw = scrolled_window(form, "sw", 300, 200);
    Widget w = text_in(sw, lines(50));
    show();
    auto tw = reinterpret_cast<XmRendTextWidget>(w);
    XmRendTextSetTopCharacter(w, XmTextPosition(lines(10).size()));
    int in_view = int_resource(w, XmNmaxLinesInView);
    struct Case {
        XmTextPosition pos;
        int line;
    };
    // Line numbers count from the top of the view. Any position before the top line, or at or
    // after the first line past the view, gives RT_NOLINE; a position partway into a line maps to
    // that line.
    for (const Case& c : {Case{0, RT_NOLINE}, Case{XmTextPosition(lines(9).size()), RT_NOLINE},
                          Case{XmTextPosition(lines(10).size()), 0}, Case{XmTextPosition(lines(10).size()) + 3, 0},
                          Case{XmTextPosition(lines(10 + in_view - 1).size()), in_view - 1},
                          Case{XmTextPosition(lines(10 + in_view).size()), RT_NOLINE}})
        EXPECT_EQ(_XmRendTextPosToLine(tw, c.pos), c.line) << c.pos;
    // A text without newlines is one line, at position 0.
    XmRendTextSetString(w, const_cast<char*>("no newline here"));
    int count = 0;
    // The line table returned here is a separate allocation that the caller frees.
    XmRendTextLineTableEntry* table = _XmRendTextGetLineTable(w, &count);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(table[0], 0u);
    XtFree(reinterpret_cast<char*>(table));
}

// Line table capacity as traced by the steps: 64 at least, doubling through 128 up to 2048, then
// 3072 for 2100 lines. It shrinks again when lines are removed: 1500 gives 2048, 600 gives 1024
// and 10 gives 64.
TEST_F(RendTextClass, LineTableCapacityFollowsItsSeries)
{
    Widget w = text_in(form, "");
    auto tw = reinterpret_cast<XmRendTextWidget>(w);
    EXPECT_EQ(tw->text.table_size, 64u);
    XmTextSource src = XmRendTextGetSource(w);
    auto replace_all = [&](const std::string& text) {
        XmTextPosition a = 0, b = XmRendTextGetLastPos(w);
        XmTextBlockRec block{const_cast<char*>(text.c_str()), int(text.size()), XmFMT_8_BIT};
        ASSERT_EQ((*src->Replace)(reinterpret_cast<XmTextWidget>(w), nullptr, &a, &b, &block, False), EditDone);
    };
    struct Step {
        int lines;
        unsigned capacity;
    };
    for (const Step& st : {Step{64, 64}, Step{65, 128}, Step{1100, 2048}, Step{2100, 3072}, Step{1500, 2048},
                           Step{600, 1024}, Step{10, 64}}) {
        // A string of n - 1 newlines makes exactly n lines.
        replace_all(std::string(size_t(st.lines - 1), '\n'));
        EXPECT_EQ(int_resource(w, XmNtotalLines), st.lines);
        EXPECT_EQ(tw->text.table_size, st.capacity) << st.lines;
    }
    // A text created without multi-line edit mode, which defaults to single-line, starts with a
    // table of one entry.
    Widget single = XtVaCreateManagedWidget("single", xmRendTextWidgetClass, form, XmNvalue, "x", nullptr);
    EXPECT_EQ(reinterpret_cast<XmRendTextWidget>(single)->text.table_size, 1u);
}

TEST_F(RendTextClass, ScrolledCreationNamesTheWindowAndDestroysItWithTheText)
{
    // Creates a text inside a new scrolled window that is both its parent and its scroll source.
    Widget w = XmCreateScrolledRendText(form, const_cast<char*>("pane"), nullptr, 0);
    Widget sw = XtParent(w);
    // The window's name is the text's name with "SW" appended.
    EXPECT_STREQ(XtName(sw), "paneSW");
    EXPECT_TRUE(XtIsManaged(sw));
    // The window is managed at creation, but the text is left for the caller to manage.
    EXPECT_FALSE(XtIsManaged(w));
    Widget ssw = nullptr;
    XtVaGetValues(w, XmNscrollSourceWidget, &ssw, nullptr);
    EXPECT_EQ(ssw, sw);
    XtManageChild(w);
    show();
    ASSERT_NE(XtNameToWidget(sw, "VertScrollBar"), nullptr);
    bool gone = false;
    // Sets the flag when the scrolled window is destroyed, which proves that destroying the text
    // also takes its parent window with it.
    XtAddCallback(
        sw, XmNdestroyCallback, [](Widget, XtPointer c, XtPointer) { *static_cast<bool*>(c) = true; }, &gone);
    XtDestroyWidget(w);
    pump();
    EXPECT_TRUE(gone);
}

} // namespace
} // namespace vexa::widgets_test
