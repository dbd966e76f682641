// The insertion cursor of the rendition text widget on its own: stencils
// from Motif's pixmap cache under the widget's names, the pixels under the
// cursor saved and put back so that after any edit, move, scroll or change
// of look the window holds exactly one cursor, and the output object's
// cursor and context functions.
#include "widget_fixture.h"

#include <Xm/XmP.h>

#include <functional>
#include <string>

namespace vexa::widgets_test {
namespace {

class Cursor : public XFixture {
protected:
    // A focused text of `lines` numbered lines in a scrolled window, the
    // cursor steady (no blinking).
    Widget focused_text(int lines, const char* font = "fixed")
    {
        if (std::string(font) != "fixed")
            add_rendition("plain", font);
        std::string value;
        for (int i = 1; i <= lines; ++i)
            value += "line " + std::to_string(i) + "\tend\n";
        Widget sw = scrolled_window(form, "sw", 300, 150);
        Widget w = XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                           value.c_str(), XmNrenderTable, table(), XmNblinkRate, 0,
                                           XmNconfigureRenditionCallback, callbacks, XmNcursorPosition, 2, nullptr);
        show();
        XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
        pump();
        return w;
    }
    xtest::Pixels shot(Widget w)
    {
        return xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height);
    }
    // The window as it is, and as it is drawn anew from scratch.
    void expect_as_drawn_anew(Widget w, const std::string& what)
    {
        xtest::Pixels now = shot(w);
        XClearArea(app.display, XtWindow(w), 0, 0, 0, 0, True);
        pump();
        xtest::Pixels anew = shot(w);
        int differ = 0, first_x = -1, first_y = -1;
        for (int y = 0; y < now.height; ++y)
            for (int x = 0; x < now.width; ++x)
                if (now.at(x, y) != anew.at(x, y) && differ++ == 0) {
                    first_x = x;
                    first_y = y;
                }
        EXPECT_EQ(differ, 0) << what << ": first stale pixel at " << first_x << "," << first_y;
    }
    static std::string pixmap_name(Widget w, Pixmap p, unsigned* width = nullptr, unsigned* height = nullptr)
    {
        char* name = nullptr;
        int depth = 0, hx = 0, hy = 0;
        Pixel fg = 0, bg = 0;
        unsigned pw = 0, ph = 0;
        if (!XmeGetPixmapData(XtScreen(w), p, &name, &depth, &fg, &bg, &hx, &hy, &pw, &ph) || !name)
            return "<not cached>";
        if (width)
            *width = pw;
        if (height)
            *height = ph;
        return name;
    }
    // Whether the server still knows the pixmap.
    bool pixmap_exists(Pixmap p)
    {
        static bool failed;
        failed = false;
        XSync(app.display, False);
        auto old = XSetErrorHandler([](Display*, XErrorEvent*) {
            failed = true;
            return 0;
        });
        Window root;
        int x, y;
        unsigned width, height, border, depth;
        XGetGeometry(app.display, p, &root, &x, &y, &width, &height, &border, &depth);
        XSync(app.display, False);
        XSetErrorHandler(old);
        return !failed;
    }
    LineLog log;
    XtCallbackRec callbacks[2] = {{answer_tag, &log}, {nullptr, nullptr}};
};

// Every change that moves, edits, scrolls or redraws the text leaves the
// window as a redraw from scratch leaves it: one cursor, where it stands.
TEST_F(Cursor, WindowHoldsOneCursorAfterEveryChange)
{
    Widget w = focused_text(40);
    Widget vbar = XtNameToWidget(XtParent(w), "VertScrollBar");
    ASSERT_NE(vbar, nullptr);
    Widget elsewhere =
        XtVaCreateManagedWidget("elsewhere", xmTextWidgetClass, form, XmNy, 400, XmNwidth, 60, XmNheight, 30, nullptr);
    pump();
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    pump();
    auto set_bar = [&](int value) {
        int slider = 0;
        XtVaGetValues(vbar, XmNsliderSize, &slider, nullptr);
        XmScrollBarSetValues(vbar, value, slider, 1, slider, True);
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"a move within the line", [&] { XmRendTextSetInsertionPosition(w, 4); }},
        {"a move to another line", [&] { XmRendTextSetInsertionPosition(w, 40); }},
        {"typing at the cursor", [&] { XmRendTextInsert(w, XmRendTextGetInsertionPosition(w), (char*)"xyz"); }},
        {"an edit before the cursor", [&] { XmRendTextReplace(w, 0, 2, (char*)"L"); }},
        {"a character taken away before the cursor",
         [&] {
             XmTextPosition c = XmRendTextGetInsertionPosition(w);
             XmRendTextReplace(w, c - 1, c, (char*)"");
         }},
        {"the end of the text", [&] { XmRendTextSetInsertionPosition(w, XmRendTextGetLastPosition(w)); }},
        {"scrolled by the top character", [&] { XmRendTextSetTopCharacter(w, 0); }},
        {"the scroll bar moved", [&] { set_bar(7); }},
        {"the scroll bar moved back", [&] { set_bar(0); }},
        {"overstrike", [&] { XtCallActionProc(w, "toggle-overstrike", nullptr, nullptr, 0); }},
        {"overstrike moved onto a tab", [&] { XmRendTextSetInsertionPosition(w, 6); }},
        {"a selection over the cursor", [&] { XmRendTextSetSelection(w, 3, 9, CurrentTime); }},
        {"the selection gone", [&] { XmRendTextClearSelection(w, CurrentTime); }},
        {"overstrike off, add mode on",
         [&] {
             XtCallActionProc(w, "toggle-overstrike", nullptr, nullptr, 0);
             XmRendTextSetAddMode(w, True);
         }},
        {"the focus elsewhere", [&] { XmProcessTraversal(elsewhere, XmTRAVERSE_CURRENT); }},
        {"moved without the focus", [&] { XmRendTextSetInsertionPosition(w, 1); }},
        {"the focus back", [&] { XmProcessTraversal(w, XmTRAVERSE_CURRENT); }},
        {"redisplay held over two edits",
         [&] {
             XmRendTextDisableRedisplay(w);
             XmRendTextInsert(w, 0, (char*)"a\nb\n");
             XmRendTextSetInsertionPosition(w, 3);
             XmRendTextEnableRedisplay(w);
             XmRendTextSetInsertionPosition(w, 30);
         }},
        {"narrower", [&] { XtVaSetValues(XtParent(w), XmNwidth, 200, nullptr); }},
        {"the cursor hidden", [&] { XtVaSetValues(w, XmNcursorPositionVisible, False, nullptr); }},
        {"the cursor shown again", [&] { XtVaSetValues(w, XmNcursorPositionVisible, True, nullptr); }},
    };
    expect_as_drawn_anew(w, "at the start");
    for (const Step& step : steps) {
        step.act();
        pump();
        expect_as_drawn_anew(w, step.what);
    }
}

// A text without the focus shows its cursor dimmed wherever the cursor
// goes (XmText draws it solid again once it moves).
TEST_F(Cursor, CursorMovedWithoutTheFocusStaysDimmed)
{
    Widget w = focused_text(3);
    Widget elsewhere =
        XtVaCreateManagedWidget("elsewhere", xmTextWidgetClass, form, XmNy, 400, XmNwidth, 60, XmNheight, 30, nullptr);
    pump();
    XmRendTextSetInsertionPosition(w, 3);
    XmProcessTraversal(elsewhere, XmTRAVERSE_CURRENT);
    pump();
    xtest::Pixels dimmed = shot(w);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    XmRendTextSetInsertionPosition(w, 1);
    XmProcessTraversal(elsewhere, XmTRAVERSE_CURRENT);
    pump();
    XmRendTextSetInsertionPosition(w, 3);
    pump();
    EXPECT_TRUE(shot(w).data == dimmed.data);
}

// The I-beam and add-mode stencils come from Motif's pixmap cache under
// names of the cursor's height and line width, shared by every text of
// that height, and are given back when the last such text goes.
TEST_F(Cursor, StencilsAreCachedUnderTheirNamesAndShared)
{
    Widget a = focused_text(3);
    Widget b = XtVaCreateManagedWidget("second", xmRendTextWidgetClass, form, XmNy, 300, XmNrenderTable, table(),
                                       XmNvalue, "x", nullptr);
    pump();
    XmRendTextOutputData da = RT_OutData(a), db = RT_OutData(b);
    ASSERT_NE(da->cursor, Pixmap(0));
    unsigned width = 0, height = 0;
    EXPECT_EQ(pixmap_name(a, da->cursor, &width, &height), "_XmRendText_13_1");
    EXPECT_EQ(width, 5u);
    EXPECT_EQ(height, 13u);
    EXPECT_EQ(pixmap_name(a, da->add_mode_cursor), "_XmRendText_AddMode_13_1");
    EXPECT_EQ(db->cursor, da->cursor);
    EXPECT_EQ(db->add_mode_cursor, da->add_mode_cursor);
    EXPECT_NE(da->ibeam_off, Pixmap(0));
    Pixmap stencil = da->cursor;
    XtDestroyWidget(XtParent(a));
    pump();
    EXPECT_EQ(pixmap_name(b, stencil), "_XmRendText_13_1") << "still held by the second text";
    XtDestroyWidget(b);
    pump();
    EXPECT_FALSE(pixmap_exists(stencil)) << "freed with the last text";

    // From a height of 20 the I-beam's lines are two pixels thick.
    Widget tall = focused_text(2, "10x20");
    XmRendTextOutputData dt = RT_OutData(tall);
    EXPECT_EQ(pixmap_name(tall, dt->cursor, &width, &height), "_XmRendText_20_2");
    EXPECT_EQ(width, 6u);
    EXPECT_EQ(height, 20u);
    EXPECT_EQ(pixmap_name(tall, dt->add_mode_cursor), "_XmRendText_AddMode_20_2");
}

// The cursor's and the text's contexts, through the output object's
// module functions.
TEST_F(Cursor, ContextFunctionsSetWhatTheCursorAndTheTextDrawWith)
{
    Widget w = focused_text(3);
    TW tw = tw_of(w);
    XmRendTextOutputData d = RT_OutData(w);
    Display* dpy = app.display;
    auto values = [&](GC gc, unsigned long mask) {
        XGCValues v{};
        XGetGCValues(dpy, gc, mask, &v);
        return v;
    };
    // The I-beam copies the stencil in the foreground; overstrike turns the
    // colours over.
    _XmRendTextToggleCursorGC(w);
    XGCValues v = values(d->cursor_gc, GCFunction | GCForeground | GCFillStyle);
    EXPECT_EQ(v.function, GXcopy);
    EXPECT_EQ(v.foreground, tw->primitive.foreground);
    EXPECT_EQ(v.fill_style, FillStippled);
    XtCallActionProc(w, "toggle-overstrike", nullptr, nullptr, 0);
    _XmRendTextToggleCursorGC(w);
    v = values(d->cursor_gc, GCFunction | GCForeground | GCFillStyle);
    EXPECT_EQ(v.function, GXxor);
    EXPECT_EQ(v.foreground, tw->primitive.foreground ^ tw->core.background_pixel);
    EXPECT_EQ(v.fill_style, FillSolid);
    XtCallActionProc(w, "toggle-overstrike", nullptr, nullptr, 0);

    // The stencil's corner: three pixels left of the position, at the top
    // of its line.
    Position x = 0, y = 0;
    ASSERT_TRUE(XmRendTextPosToXY(w, 8, &x, &y));
    _XmRendTextResetClipOrigin(tw, 8, True);
    v = values(d->cursor_gc, GCTileStipXOrigin | GCTileStipYOrigin);
    EXPECT_EQ(v.ts_x_origin, x - 3);
    EXPECT_EQ(v.ts_y_origin, y - d->font_ascent);

    // The normal context back in the text's colours.
    XSetForeground(dpy, d->gc, tw->core.background_pixel);
    _XmRendTextAdjustGC(tw);
    EXPECT_EQ(values(d->gc, GCForeground).foreground, tw->primitive.foreground);

    // The shadow drawn again after the window was cleared.
    XtVaSetValues(w, XmNshadowThickness, 2, nullptr);
    pump();
    XClearWindow(dpy, XtWindow(w));
    int edge = tw->primitive.highlight_thickness;
    Pixel before = shot(w).at(edge, edge);
    _XmRendTextDrawShadow(tw);
    XSync(dpy, False);
    Pixel after = shot(w).at(edge, edge);
    EXPECT_EQ(before, w->core.background_pixel);
    EXPECT_EQ(after, tw->primitive.bottom_shadow_color);
}

} // namespace
} // namespace vexa::widgets_test
