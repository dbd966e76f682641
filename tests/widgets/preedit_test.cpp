// On-the-spot pre-edit: the input method's callbacks put their text into
// the widget, highlighted by feedback, with the cursor inside it.
#include "widget_fixture.h"

#include <cstring>
#include <memory>

namespace vexa::widgets_test {
namespace {

class Preedit : public XFixture {
protected:
    Widget w = nullptr;
    XmRendTextOnTheSpot ots = nullptr;

    void make(Boolean editable, const char* text = "abc")
    {
        Widget sw = scrolled_window(form, "sw", 300, 100);
        LineLog* log = new LineLog; // lives as long as the widget
        logs_.reset(log);
        XtCallbackRec cbs[] = {{answer_tag, log}, {nullptr, nullptr}};
        w = XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue, text,
                                    XmNrenderTable, table(), XmNeditable, editable, XmNcursorPositionVisible, False,
                                    XmNtraversalOn, False, XmNconfigureRenditionCallback, cbs, nullptr);
        show();
        ots = reinterpret_cast<XmRendTextWidget>(w)->text.onthespot;
    }
    // Calls the input method's first on-the-spot callback, which begins composing; it is reached
    // through a generic function-pointer cast because it returns an int, and by the XIM convention
    // -1 means the pre-edit has no length limit.
    int start()
    {
        auto f = reinterpret_cast<int (*)(XIC, XPointer, XPointer)>(
            reinterpret_cast<void (*)()>(ots->callbacks[0].callback));
        return f(nullptr, ots->callbacks[0].client_data, nullptr);
    }
    // Calls the widget's on-the-spot callback by index; the tests use 1 to end composing, 2 to
    // draw pre-edit text and 3 to move its caret.
    void call(int which, XPointer data)
    {
        ots->callbacks[which].callback(nullptr, ots->callbacks[which].client_data, data);
    }
    // Replaces length characters at offset first of the pre-edit with text, one feedback per
    // character, and puts the caret at offset caret inside the pre-edit.
    void draw(int first, int length, const char* text, std::vector<XIMFeedback> fb, int caret)
    {
        XIMText t{};
        t.length = (unsigned short)std::strlen(text);
        t.feedback = fb.data();
        t.encoding_is_wchar = False;
        t.string.multi_byte = const_cast<char*>(text);
        // An empty text is passed as a null XIMText, which XIM uses for a pure deletion.
        XIMPreeditDrawCallbackStruct d{caret, first, length, t.length ? &t : nullptr};
        call(2, reinterpret_cast<XPointer>(&d));
    }
    XmTextPosition cursor()
    {
        // Stays -1 if the resource cannot be read.
        XmTextPosition p = -1;
        XtVaGetValues(w, XmNcursorPosition, &p, nullptr);
        return p;
    }
    std::unique_ptr<LineLog> logs_;
};

TEST_F(Preedit, OnlyAnEditableWidgetRegisters)
{
    make(False);
    EXPECT_FALSE(ots->registered);
    XtVaSetValues(w, XmNeditable, True, nullptr);
    EXPECT_TRUE(ots->registered);
    XtVaSetValues(w, XmNeditable, False, nullptr);
    EXPECT_FALSE(ots->registered);
}

TEST_F(Preedit, TextComesAndGoesWithTheInputMethod)
{
    make(True);
    ASSERT_TRUE(ots->registered);
    XtVaSetValues(w, XmNcursorPosition, 1, nullptr);
    EXPECT_EQ(start(), -1);
    EXPECT_TRUE(ots->under_preedit);

    // With the cursor at 1, "xy" goes between "a" and "bc", and the caret at pre-edit offset 2
    // puts the cursor at 1 + 2 = 3.
    draw(0, 0, "xy", {XIMUnderline, XIMReverse}, 2);
    pump();
    EXPECT_EQ(text_of(w), "axybc");
    EXPECT_EQ(cursor(), 3);
    // "x" is underlined as a secondary selection, "y" drawn selected.
    Pixel fg = 0, bg = 0;
    XtVaGetValues(w, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    xtest::Pixels p = xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height);
    // With six-pixel "fixed" cells, "x" spans columns left+6 to left+11 and "y" starts at left+12;
    // the last underline column is not checked.
    const int left = 9, top = 9, baseline = 20;
    for (int x = left + 6; x < left + 12 - 1; ++x)
        EXPECT_EQ(p.at(x, baseline), fg) << x;
    EXPECT_EQ(p.at(left + 12, top), fg); // selected: foreground box
    EXPECT_EQ(p.at(left + 18, top), bg); // "b" is plain

    // The input method replaces its text; the limit does not apply while composing.
    XtVaSetValues(w, XmNmaxLength, 5, nullptr);
    // Replaces both pre-edit characters with "Z": "a" + "Z" + "bc", cursor 1 + 1 = 2; the next
    // draw makes six characters despite the limit of five.
    draw(0, 2, "Z", {XIMUnderline}, 1);
    EXPECT_EQ(text_of(w), "aZbc");
    EXPECT_EQ(cursor(), 2);
    draw(1, 0, "QR", {XIMUnderline, XIMUnderline}, 3);
    EXPECT_EQ(text_of(w), "aZQRbc");
    // Pre-edit now spans positions 1 to 4 with the cursor at 4; a backward step gives 3, and a
    // line start goes to the pre-edit's start, position 1.
    XIMPreeditCaretCallbackStruct caret{0, XIMBackwardChar, XIMIsPrimary};
    call(3, reinterpret_cast<XPointer>(&caret));
    EXPECT_EQ(cursor(), 3);
    caret.direction = XIMLineStart;
    call(3, reinterpret_cast<XPointer>(&caret));
    EXPECT_EQ(cursor(), 1);
    EXPECT_EQ(caret.position, 0);

    call(1, nullptr);
    EXPECT_FALSE(ots->under_preedit);
    // Committed: the limit is back.
    XmTextPosition a = 0, b = 0;
    // The text already has six characters against a limit of five, so inserting "!" at 0 is
    // refused.
    XmTextBlockRec block{const_cast<char*>("!"), 1, XmFMT_8_BIT};
    XmTextSource src = XmRendTextGetSource(w);
    EXPECT_EQ((*src->Replace)(reinterpret_cast<XmTextWidget>(w), nullptr, &a, &b, &block, False), EditError);
}

// The input method's caret inside its reverse-video text is drawn in the
// background colour, as the cursor is inside selected text; moved out of
// it, in the foreground again.
TEST_F(Preedit, CaretInsideReversedTextIsDrawnInTheBackground)
{
    make(True);
    XtVaSetValues(w, XmNcursorPositionVisible, True, XmNblinkRate, 0, XmNtraversalOn, True, nullptr);
    // The shell must hold the focus before traversal can give the widget keyboard focus, without
    // which the I-beam cursor is not drawn.
    XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
    pump();
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    XtVaSetValues(w, XmNcursorPosition, 1, nullptr);
    pump();
    ASSERT_EQ(XmGetFocusWidget(w), w);
    ASSERT_EQ(start(), -1);
    Pixel fg = 0, bg = 0;
    XtVaGetValues(w, XmNforeground, &fg, XmNbackground, &bg, nullptr);
    // The I-beam's stem, one pixel left of the character boundary, between
    // its bars; "fixed" has six-pixel cells.
    auto stem_is = [&](int boundary, Pixel colour) {
        xtest::Pixels p = xtest::read_pixels(app.display, XtWindow(w), 0, 0, w->core.width, w->core.height);
        const int left = 9, top = 9, height = 13;
        for (int y = top + 1; y < top + height - 1; ++y)
            EXPECT_EQ(p.at(left + 6 * boundary - 1, y), colour) << y;
    };
    struct Step {
        int caret;
        bool inside;
    } steps[] = {{2, true}, {0, false}, {1, true}, {3, false}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.caret);
        // Replacing end - start characters swaps out the whole previous pre-edit (none on the
        // first step), so it always stays at positions 1 to 4.
        draw(0, ots->end - ots->start, "xyz", {XIMReverse, XIMReverse, XIMReverse}, s.caret);
        pump();
        ASSERT_EQ(text_of(w), "axyzbc");
        ASSERT_EQ(cursor(), 1 + s.caret);
        stem_is(1 + s.caret, s.inside ? bg : fg);
    }
}

// Vetoes every modification it is called for.
void refuse(Widget, XtPointer, XtPointer call) { static_cast<XmTextVerifyCallbackStruct*>(call)->doit = False; }

TEST_F(Preedit, ModifyVerifyStillHasTheLastWord)
{
    make(True);
    XtAddCallback(w, XmNmodifyVerifyCallback, refuse, nullptr);
    start();
    draw(0, 0, "xy", {XIMUnderline, XIMUnderline}, 2);
    EXPECT_EQ(text_of(w), "abc");
    // Nothing was inserted, so the cursor stays where make left it.
    EXPECT_EQ(cursor(), 0);
}

} // namespace
} // namespace vexa::widgets_test
