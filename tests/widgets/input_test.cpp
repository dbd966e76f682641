// Input actions, public editing functions and search of XmRendText. Editing
// cases run the same actions on Motif's XmText beside it: both must reach
// the text, cursor and selection written down for each case.
#include "widget_fixture.h"

#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <clocale>
#include <climits>
#include <cstring>
#include <cwchar>
#include <unistd.h>

namespace vexa::widgets_test {
namespace {

// One action call: the action's name as XtCallActionProc takes it and the string parameters it
// gets, e.g. {"forward-character", {"extend"}} extends the selection by one character.
struct Step {
    const char* action;
    std::vector<const char*> params;
};

// One editing case, run alike on both widgets: the start text and cursor, the steps in order, and
// the text, cursor and selection both must end with. Members left out of a case's braces keep
// their defaults, so a case that stops at want_cursor expects no selection in an editable text
// with pending delete on.
struct EditCase {
    const char* name;
    const char* text;
    XmTextPosition cursor;
    std::vector<Step> steps;
    const char* want_text;
    XmTextPosition want_cursor;
    XmTextPosition want_left = -1; // -1: no selection
    XmTextPosition want_right = -1;
    // Goes to XmNeditable when the widgets are made; false lets the read-only cases check that
    // edits are refused and moves still work.
    bool editable = true;
    // Set through XmNpendingDelete on each widget just before its steps; false lets typing land
    // beside a selection instead of replacing it.
    bool pending_delete = true;
};

// Helpers that work on either widget class, choosing the XmText or the XmRendText function by
// XmIsRendText, so every case can run unchanged on both.
class Input : public XFixture {
protected:
    // Makes a managed child of the form with the same arguments for either class, so in a pair
    // only the class and the x position differ; the tests put XmText at 0 and XmRendText at 400 so
    // both are on screen at once.
    Widget make(WidgetClass cls, const char* name, const char* text, XmTextPosition cursor, bool editable, int x)
    {
        // Ten slots with nine filled below: one more argument still fits, but a second would need
        // a bigger array; n counts the filled ones for XtCreateManagedWidget.
        Arg a[10];
        Cardinal n = 0;
        XtSetArg(a[n], XmNeditMode, XmMULTI_LINE_EDIT);
        n++;
        XtSetArg(a[n], XmNvalue, text);
        n++;
        XtSetArg(a[n], XmNrenderTable, table());
        n++;
        XtSetArg(a[n], XmNcursorPosition, cursor);
        n++;
        XtSetArg(a[n], XmNeditable, editable);
        n++;
        // A blink rate of 0 keeps the cursor from blinking, as in the cursor tests.
        XtSetArg(a[n], XmNblinkRate, 0);
        n++;
        XtSetArg(a[n], XmNx, x);
        n++;
        XtSetArg(a[n], XmNcolumns, 30);
        n++;
        XtSetArg(a[n], XmNrows, 6);
        n++;
        return XtCreateManagedWidget(name, cls, form, a, n);
    }

    // A KeyPress for actions called by hand, whose handlers read the event's display, window and
    // time; every other field starts at zero.
    XEvent key_event(Widget w)
    {
        XEvent e{};
        e.xkey.type = KeyPress;
        e.xkey.display = XtDisplay(w);
        e.xkey.window = XtWindow(w);
        // The display's last processed timestamp gives actions that use the event's time a server
        // time instead of zero.
        e.xkey.time = XtLastTimestampProcessed(XtDisplay(w));
        return e;
    }

    // The insertion position through whichever API matches the widget's class.
    static XmTextPosition cursor_of(Widget w)
    {
        return XmIsRendText(w) ? XmRendTextGetInsertionPosition(w) : XmTextGetInsertionPosition(w);
    }

    // Moves the pointer over the character at pos, after `delay` ms.
    void pointer_to(Widget w, XmTextPosition pos, unsigned long delay)
    {
        // PosToXY writes nothing when it fails, so the zeros keep the pointer at the widget's
        // corner in that case.
        Position x = 0, y = 0, rx = 0, ry = 0;
        if (XmIsRendText(w))
            XmRendTextPosToXY(w, pos, &x, &y);
        else
            XmTextPosToXY(w, pos, &x, &y);
        // The y from PosToXY is the line's baseline: three pixels up and one right puts the
        // pointer inside the glyph of pos, and XtTranslateCoords turns widget coordinates into
        // root coordinates for XTest.
        XtTranslateCoords(w, Position(x + 1), Position(y - 3), &rx, &ry);
        // Screen -1 means the current screen; the delay in milliseconds is waited out before the
        // motion, which the click tests use to keep clicks out of a multi-click series.
        XTestFakeMotionEvent(app.display, -1, rx, ry, delay);
    }

    // True only for a selection that covers something; l and r are filled by the class's own get
    // function.
    static bool selection_of(Widget w, XmTextPosition* l, XmTextPosition* r)
    {
        Boolean has = XmIsRendText(w) ? XmRendTextGetSelectionPosition(w, l, r) : XmTextGetSelectionPosition(w, l, r);
        // A selection reported with equal ends counts as none, so both widgets are judged by the
        // same rule.
        return has && *l < *r;
    }
};

// Each case is checked against its written answer rather than only against XmText, so a shared
// fault of both widgets also fails. Example, "extend then delete": "abcdef" at 1, two extends
// select 1..3 ("bc"), and delete-previous-character with pending delete removes the selection,
// leaving "adef" with the cursor at 1 and nothing selected.
TEST_F(Input, EditingCasesAgreeWithXmText)
{
    // clang-format off
    const std::vector<EditCase> cases = {
        {"insert at cursor", "abc", 1, {{"insert-string", {"XY"}}}, "aXYbc", 3},
        {"delete previous", "abc", 2, {{"delete-previous-character", {}}}, "ac", 1},
        {"delete next", "abc", 0, {{"delete-next-character", {}}}, "bc", 0},
        {"end of line", "ab\ncd", 0, {{"end-of-line", {}}, {"insert-string", {"!"}}}, "ab!\ncd", 3},
        {"beginning of line", "ab\ncd", 4, {{"beginning-of-line", {}}}, "ab\ncd", 3},
        {"next line keeps the column", "abcd\nef\nghij", 3, {{"next-line", {}}}, "abcd\nef\nghij", 7},
        {"previous line", "abcd\nef\nghij", 9, {{"previous-line", {}}}, "abcd\nef\nghij", 6},
        {"file ends", "ab\ncd", 1, {{"end-of-file", {}}}, "ab\ncd", 5},
        {"file start", "ab\ncd", 4, {{"beginning-of-file", {}}}, "ab\ncd", 0},
        {"select all and type over", "abc", 0, {{"select-all", {}}, {"insert-string", {"X"}}}, "X", 1},
        {"extend twice", "abcdef", 1,
         {{"forward-character", {"extend"}}, {"forward-character", {"extend"}}}, "abcdef", 3, 1, 3},
        {"extend then delete", "abcdef", 1,
         {{"forward-character", {"extend"}}, {"forward-character", {"extend"}},
          {"delete-previous-character", {}}},
         "adef", 1},
        {"forward word", "one two three", 0, {{"forward-word", {}}}, "one two three", 4},
        {"forward word from a space", "one  two", 3, {{"forward-word", {}}}, "one  two", 5},
        {"forward word at the end", "one two", 5, {{"forward-word", {}}}, "one two", 7},
        {"delete next word", "one two three", 4, {{"delete-next-word", {}}}, "one three", 4},
        {"backward word", "one two three", 13, {{"backward-word", {}}}, "one two three", 8},
        {"delete previous word", "one two", 7, {{"delete-previous-word", {}}}, "one ", 4},
        {"delete to start of line", "abc\ndef", 6, {{"delete-to-start-of-line", {}}}, "abc\nf", 4},
        {"kill and unkill", "abc\ndef", 1,
         {{"kill-to-end-of-line", {}}, {"end-of-file", {}}, {"unkill", {}}}, "a\ndefbc", 7},
        {"newline", "ab", 1, {{"newline", {}}}, "a\nb", 2},
        {"newline and backup", "ab", 1, {{"newline-and-backup", {}}}, "a\nb", 1},
        {"newline and indent", "  ab", 4, {{"newline-and-indent", {}}}, "  ab\n  ", 7},
        // Overstrike is for typed characters only.
        {"overstrike leaves insert-string", "abcd", 1, {{"toggle-overstrike", {}}, {"insert-string", {"X"}}},
         "aXbcd", 2},
        {"select all", "abc", 1, {{"select-all", {}}}, "abc", 1, 0, 3},
        {"deselect", "abc", 1, {{"select-all", {}}, {"deselect-all", {}}}, "abc", 1},
        {"quick actions do nothing", "abc", 1,
         {{"quick-cut-set", {}}, {"quick-copy-set", {}}, {"do-quick-action", {}}}, "abc", 1},
        {"read-only text refuses", "abc", 1,
         {{"insert-string", {"X"}}, {"delete-previous-character", {}}}, "abc", 1, -1, -1, false},
        {"read-only text still moves", "abc", 1, {{"forward-character", {}}}, "abc", 2, -1, -1, false},
        // Lines are stepped from where the cursor is, not from a column
        // remembered across short lines; past the first or last line lies
        // the text's start or end.
        {"next line twice across a short line", "abcd\nef\nghij", 3, {{"next-line", {}}, {"next-line", {}}},
         "abcd\nef\nghij", 10},
        {"next line twice across an empty line", "abcd\n\nghij", 3, {{"next-line", {}}, {"next-line", {}}},
         "abcd\n\nghij", 6},
        {"previous line twice across a short line", "abcd\nef\nghij", 11,
         {{"previous-line", {}}, {"previous-line", {}}}, "abcd\nef\nghij", 2},
        {"previous line twice across an empty line", "abcd\n\nghij", 9,
         {{"previous-line", {}}, {"previous-line", {}}}, "abcd\n\nghij", 0},
        {"previous line on the first line", "abcd\nef", 2, {{"previous-line", {}}}, "abcd\nef", 0},
        {"next line on the last line", "abcd\nef", 6, {{"next-line", {}}}, "abcd\nef", 7},
        {"next line on the last line, extending", "abcd\nef", 6, {{"next-line", {"extend"}}}, "abcd\nef", 7, 6, 7},
        // Each string goes in where the cursor was.
        {"insert-string with several strings", "xyz", 1, {{"insert-string", {"A", "B", "C"}}}, "xCBAyz", 2},
        {"insert-string with several, then one", "xyz", 1,
         {{"insert-string", {"AB", "CD"}}, {"insert-string", {"E"}}}, "xCDEAByz", 4},
        // A key selection extended past its other end keeps that end.
        {"key selection extended to the file's start", "abcdef", 3,
         {{"forward-character", {"extend"}}, {"forward-character", {"extend"}}, {"beginning-of-file", {"extend"}}},
         "abcdef", 0, 0, 5},
        {"key selection extended to the file's end", "abcdef", 3,
         {{"backward-character", {"extend"}}, {"end-of-file", {"extend"}}}, "abcdef", 6, 2, 6},
        {"key selection extended to the line's start", "ab cd\nefgh ij", 9,
         {{"forward-character", {"extend"}}, {"backward-word", {"extend"}}}, "ab cd\nefgh ij", 6, 6, 10},
        {"key selection extended to the file's start, then back", "abcdef", 3,
         {{"forward-character", {"extend"}}, {"beginning-of-file", {"extend"}}, {"forward-character", {"extend"}}},
         "abcdef", 1, 1, 4},
        // Without pending delete, typing moves the selection only when it
        // goes in at or before the selection's left end.
        {"typing at a selection's right end", "abcdef", 1,
         {{"forward-character", {"extend"}}, {"forward-character", {"extend"}}, {"forward-character", {"extend"}},
          {"insert-string", {"X"}}},
         "abcdXef", 5, 1, 4, true, false},
        {"typing inside a selection", "abcdef", 1,
         {{"forward-character", {"extend"}}, {"forward-character", {"extend"}}, {"forward-character", {"extend"}},
          {"toggle-add-mode", {}}, {"backward-character", {}}, {"insert-string", {"X"}}},
         "abcXdef", 4, 1, 4, true, false},
        {"typing at a selection's left end", "abcdef", 4,
         {{"backward-character", {"extend"}}, {"backward-character", {"extend"}}, {"insert-string", {"X"}}},
         "abXcdef", 3, 3, 5, true, false},
    };
    // clang-format on
    for (const EditCase& c : cases) {
        // Names the case in every failure message below, together with the widget's class from the
        // inner trace.
        SCOPED_TRACE(c.name);
        // Both widgets are made fresh for each case from the same text and cursor, so no state
        // carries over between cases.
        Widget motif = make(xmTextWidgetClass, "motif", c.text, c.cursor, c.editable, 0);
        Widget ours = make(xmRendTextWidgetClass, "ours", c.text, c.cursor, c.editable, 400);
        show();
        // XmText runs first, then XmRendText, each through all the steps, with both widgets alive
        // in the form the whole time.
        for (Widget w : {motif, ours}) {
            SCOPED_TRACE(XmIsRendText(w) ? "XmRendText" : "XmText");
            // Set before the steps because some steps select and then type; the same value goes to
            // both widgets.
            XtVaSetValues(w, XmNpendingDelete, c.pending_delete, nullptr);
            for (const Step& s : c.steps) {
                // A new event per step picks up the latest processed timestamp.
                XEvent e = key_event(w);
                // XtCallActionProc takes non-const String parameters, hence the casts; a step with
                // no parameters passes a count of 0.
                std::vector<String> params;
                for (const char* p : s.params)
                    params.push_back(const_cast<char*>(p));
                XtCallActionProc(w, s.action, &e, params.data(), Cardinal(params.size()));
                pump();
            }
            EXPECT_EQ(text_of(w), c.want_text);
            EXPECT_EQ(cursor_of(w), c.want_cursor);
            XmTextPosition l = -1, r = -1;
            bool has = selection_of(w, &l, &r);
            // A negative want_left means the case expects no selection; l and r are printed so a
            // stray one shows its bounds.
            if (c.want_left < 0) {
                EXPECT_FALSE(has) << l << "," << r;
            } else {
                EXPECT_TRUE(has);
                EXPECT_EQ(l, c.want_left);
                EXPECT_EQ(r, c.want_right);
            }
        }
        // The pair is destroyed and events pumped before the next case makes widgets of the same
        // names.
        XtDestroyWidget(motif);
        XtDestroyWidget(ours);
        pump();
    }
}

// Real clicks through the server: one places the cursor, a second within
// the multi-click time selects the word, a third the line.
TEST_F(Input, ClicksStepThroughScanTypes)
{
    // "one two three\n" is 14 characters: "two" spans 4..7 and the first line with its newline
    // 0..14.
    Widget motif = make(xmTextWidgetClass, "motif", "one two three\nfour", 0, true, 0);
    Widget ours = make(xmRendTextWidgetClass, "ours", "one two three\nfour", 0, true, 400);
    show();
    for (Widget w : {motif, ours}) {
        SCOPED_TRACE(XmIsRendText(w) ? "XmRendText" : "XmText");
        // The pointer rests over position 5, the second character of "two", for all the clicks
        // below.
        pointer_to(w, 5, 0);
        struct Want {
            bool has;
            XmTextPosition left, right, cursor;
        };
        // Per click: the first places the cursor at 5 with nothing selected; the second selects
        // "two" (4..7) with the cursor at its start; the third selects the whole first line with
        // its newline (0..14), cursor at 0.
        const Want wants[] = {{false, 0, 0, 5}, {true, 4, 7, 4}, {true, 0, 14, 0}};
        for (const Want& want : wants) {
            // Press and release with no delay, so each click follows the last within the
            // multi-click time.
            XTestFakeButtonEvent(app.display, 1, True, 0);
            XTestFakeButtonEvent(app.display, 1, False, 0);
            XSync(app.display, False);
            pump();
            XmTextPosition l = -1, r = -1;
            bool has = selection_of(w, &l, &r);
            EXPECT_EQ(has, want.has);
            // Bounds are compared only when both sides have a selection; a missing one already
            // failed above.
            if (want.has && has) {
                EXPECT_EQ(l, want.left);
                EXPECT_EQ(r, want.right);
            }
            EXPECT_EQ(cursor_of(w), want.cursor);
        }
        // A pause ends the series: the next click places the cursor again.
        XTestFakeButtonEvent(app.display, 1, True, 1000);
        XTestFakeButtonEvent(app.display, 1, False, 0);
        XSync(app.display, False);
        pump();
        // selection_of fills l and r through the class's get function.
        XmTextPosition l, r;
        EXPECT_FALSE(selection_of(w, &l, &r));
        // The pointer never moved, so the single click lands on 5 again.
        EXPECT_EQ(cursor_of(w), 5);
    }
}

// Shift with button 1 extends from the cursor; control with button 1 moves
// the destination and the focus and leaves the selection.
TEST_F(Input, ModifiedClicks)
{
    // Positions used below: 2 lies in "one", 9 in "three", 11 further into "three".
    Widget motif = make(xmTextWidgetClass, "motif", "one two three", 0, true, 0);
    Widget ours = make(xmRendTextWidgetClass, "ours", "one two three", 0, true, 400);
    show();
    for (Widget w : {motif, ours}) {
        SCOPED_TRACE(XmIsRendText(w) ? "XmRendText" : "XmText");
        // Moves the pointer after delay ms, then clicks button 1 with the modifier held around the
        // press and release; a modifier of 0, or a keysym with no keycode, gives a plain click.
        auto click_at = [&](XmTextPosition pos, KeySym modifier, unsigned long delay) {
            pointer_to(w, pos, delay);
            KeyCode k = modifier ? XKeysymToKeycode(app.display, modifier) : 0;
            if (k)
                XTestFakeKeyEvent(app.display, k, True, 0);
            XTestFakeButtonEvent(app.display, 1, True, 0);
            XTestFakeButtonEvent(app.display, 1, False, 0);
            if (k)
                XTestFakeKeyEvent(app.display, k, False, 0);
            XSync(app.display, False);
            pump();
        };
        // The 600 ms delays are meant to keep each click out of the previous one's multi-click
        // series.
        click_at(2, 0, 600);
        // Shift-click at 9 extends from the cursor at 2: selection 2..9, cursor 9.
        click_at(9, XK_Shift_L, 600);
        XmTextPosition l = -1, r = -1;
        ASSERT_TRUE(selection_of(w, &l, &r));
        EXPECT_EQ(l, 2);
        EXPECT_EQ(r, 9);
        EXPECT_EQ(cursor_of(w), 9);
        // The focus goes to the other widget first, so the control click below has to take it
        // back.
        XmProcessTraversal(w == motif ? ours : motif, XmTRAVERSE_CURRENT);
        pump();
        // The control click moves the cursor to 11 but leaves the selection 2..9 as it was.
        click_at(11, XK_Control_L, 600);
        ASSERT_TRUE(selection_of(w, &l, &r));
        EXPECT_EQ(l, 2);
        EXPECT_EQ(r, 9);
        // It also takes the focus from the other widget.
        EXPECT_EQ(cursor_of(w), 11);
        // XmGetFocusWidget gives the widget holding the keyboard focus in w's hierarchy.
        EXPECT_EQ(XmGetFocusWidget(w), w);
    }
}

// The keycode the server maps to a keysym; 0 when none is mapped.
KeyCode keycode(Display* d, KeySym sym) { return XKeysymToKeycode(d, sym); }

// Presses and releases each key in turn through XTest; capital letters, whose keysyms are the
// codes 'A'..'Z', are typed with Shift held.
void type_keys(Display* d, const std::vector<KeySym>& keys)
{
    for (KeySym k : keys) {
        bool shift = k >= 'A' && k <= 'Z';
        if (shift)
            XTestFakeKeyEvent(d, keycode(d, XK_Shift_L), True, 0);
        XTestFakeKeyEvent(d, keycode(d, k), True, 0);
        XTestFakeKeyEvent(d, keycode(d, k), False, 0);
        if (shift)
            XTestFakeKeyEvent(d, keycode(d, XK_Shift_L), False, 0);
    }
    // The sync makes the server take every fake event before the caller pumps the widget's events.
    XSync(d, False);
}

// Keys go through the server, the translations and the input method.
TEST_F(Input, TypingIntoFocusedWidget)
{
    // An empty text with the cursor at 0; the keys below build "Hi there", a newline, then an x
    // taken back by BackSpace, then y: "Hi there\ny" with the cursor at 10. Two Lefts bring it to
    // 8, before the newline, where z goes in, moving the cursor to 9.
    Widget ours = make(xmRendTextWidgetClass, "ours", "", 0, true, 0);
    show();
    // The server sends key events to the window with input focus, so the shell's window takes it
    // first; XmProcessTraversal then gives the text Motif's focus within the shell.
    XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
    XmProcessTraversal(ours, XmTRAVERSE_CURRENT);
    pump();
    type_keys(app.display,
              {XK_H, XK_i, XK_space, XK_t, XK_h, XK_e, XK_r, XK_e, XK_Return, XK_x, XK_BackSpace, XK_y, XK_Left,
               XK_Left, XK_z});
    pump();
    EXPECT_EQ(text_of(ours), "Hi therez\ny");
    EXPECT_EQ(XmRendTextGetInsertionPosition(ours), 9);
}

// The selection array is always the widget's own copy; a count of 0 or less
// means the four default scan types.
TEST_F(Input, SelectionArrayIsPrivate)
{
    // A count of 0 asks for the defaults.
    Widget w = XtVaCreateManagedWidget("ours", xmRendTextWidgetClass, form, XmNselectionArrayCount, 0, nullptr);
    XmTextScanType* got = nullptr;
    int count = -1;
    XtVaGetValues(w, XmNselectionArray, &got, XmNselectionArrayCount, &count, nullptr);
    ASSERT_EQ(count, 4);
    const XmTextScanType defaults[] = {XmSELECT_POSITION, XmSELECT_WORD, XmSELECT_LINE, XmSELECT_ALL};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(got[i], defaults[i]);

    // Allocated with XtMalloc and, after the set, filled with junk and freed: the values read
    // afterwards can only be right if the widget kept its own copy.
    auto* mine = reinterpret_cast<XmTextScanType*>(XtMalloc(2 * sizeof(XmTextScanType)));
    mine[0] = XmSELECT_POSITION;
    mine[1] = XmSELECT_LINE;
    XtVaSetValues(w, XmNselectionArray, mine, XmNselectionArrayCount, 2, nullptr);
    XtVaGetValues(w, XmNselectionArray, &got, XmNselectionArrayCount, &count, nullptr);
    // The pointer handed back differs from the one passed in.
    EXPECT_NE(got, mine);
    std::memset(mine, 0x5a, 2 * sizeof(XmTextScanType));
    XtFree(reinterpret_cast<char*>(mine));
    ASSERT_EQ(count, 2);
    EXPECT_EQ(got[0], XmSELECT_POSITION);
    EXPECT_EQ(got[1], XmSELECT_LINE);
    Boolean pending = False;
    int threshold = 0;
    // With nothing set, pending delete is on and the select threshold is 5 pixels.
    XtVaGetValues(w, XmNpendingDelete, &pending, XmNselectThreshold, &threshold, nullptr);
    EXPECT_TRUE(pending);
    EXPECT_EQ(threshold, 5);
}

// Laid out top to bottom, the widget takes the vertical key bindings: the
// up arrow moves back one character.
TEST_F(Input, VerticalBindings)
{
    // A vertical layout, with the cursor at 2 in "abcd".
    Widget w = XtVaCreateManagedWidget("ours", xmRendTextWidgetClass, form, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                       "abcd", XmNcursorPosition, 2, XmNlayoutDirection, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT,
                                       XmNrenderTable, table(), nullptr);
    show();
    XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
    XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    pump();
    // One Up arrow through the server and the translations: the cursor goes from 2 to 1.
    type_keys(app.display, {XK_Up});
    pump();
    EXPECT_EQ(XmRendTextGetInsertionPosition(w), 1);
}

// A drag selection held below the text scrolls it and takes the lines that
// come into view, in both widgets.
TEST_F(Input, DragBelowTheTextScrolls)
{
    // Thirty lines, far more than a 60-pixel-high window shows.
    std::string text;
    for (int i = 0; i < 30; ++i)
        text += "line " + std::to_string(i) + "\n";
    Widget sw1 = scrolled_window(form, "sw1", 200, 60);
    Widget sw2 = scrolled_window(form, "sw2", 200, 60);
    // The second scrolled window sits at x 400, clear of the first.
    XtVaSetValues(sw2, XmNx, 400, nullptr);
    Widget motif = XtVaCreateManagedWidget("motif", xmTextWidgetClass, sw1, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                           text.c_str(), XmNrenderTable, table(), nullptr);
    Widget ours = XtVaCreateManagedWidget("ours", xmRendTextWidgetClass, sw2, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                          text.c_str(), XmNrenderTable, table(), nullptr);
    show();
    for (Widget w : {motif, ours}) {
        SCOPED_TRACE(XmIsRendText(w) ? "XmRendText" : "XmText");
        Position rx = 0, ry = 0;
        // Widget coordinates (10, 8) lie in the first line; the press there anchors the drag at
        // the text's start.
        XtTranslateCoords(w, 10, 8, &rx, &ry);
        XTestFakeMotionEvent(app.display, -1, rx, ry, 0);
        XTestFakeButtonEvent(app.display, 1, True, 0);
        // A small move first starts the drag, then the pointer goes 150 pixels down, below the
        // 60-pixel window, and is held there.
        XTestFakeMotionEvent(app.display, -1, rx + 20, ry + 5, 50);
        XTestFakeMotionEvent(app.display, -1, rx + 20, ry + 150, 50);
        XSync(app.display, False);
        // Twelve rounds of 100 ms with events pumped give the widget time to scroll while the
        // pointer stays below it.
        for (int i = 0; i < 12; ++i) {
            usleep(100 * 1000);
            pump();
        }
        XTestFakeButtonEvent(app.display, 1, False, 0);
        XSync(app.display, False);
        pump();
        XmTextPosition top = XmIsRendText(w) ? XmRendTextGetTopCharacter(w) : XmTextGetTopCharacter(w);
        XmTextPosition l = -1, r = -1;
        ASSERT_TRUE(selection_of(w, &l, &r));
        // The anchor stays at 0, the view has scrolled, and the selection reaches past the new top
        // line.
        EXPECT_EQ(l, 0);
        EXPECT_GT(top, 0);
        EXPECT_GT(r, top);
    }
}

// A keysym with the modifiers held around it; mods of 3 hold both Shift and Control.
struct Key {
    KeySym sym;
    unsigned mods = 0; // 1 shift, 2 control
};

// No expected values: what XmText ends with is the answer.
struct TypedCase {
    const char* name;
    const char* text;
    XmTextPosition cursor;
    std::vector<Key> keys;
};

// Modifiers go down in the order Shift, Control and come up in reverse, wrapped around one press
// and release of the key.
void press(Display* d, const Key& k)
{
    KeyCode shift = XKeysymToKeycode(d, XK_Shift_L), ctrl = XKeysymToKeycode(d, XK_Control_L);
    if (k.mods & 1)
        XTestFakeKeyEvent(d, shift, True, 0);
    if (k.mods & 2)
        XTestFakeKeyEvent(d, ctrl, True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k.sym), True, 0);
    XTestFakeKeyEvent(d, XKeysymToKeycode(d, k.sym), False, 0);
    if (k.mods & 2)
        XTestFakeKeyEvent(d, ctrl, False, 0);
    if (k.mods & 1)
        XTestFakeKeyEvent(d, shift, False, 0);
}

// The same keys typed into XmText and into XmRendText leave the same text,
// cursor and selection.
TEST_F(Input, TypedKeysAgreeWithXmText)
{
    // Example, "shift arrows select": from 2 in "abcdef", Shift-Right twice then Shift-Left once;
    // whatever XmText ends with, selection included, XmRendText must match.
    const std::vector<TypedCase> cases = {
        {"shift arrows select", "abcdef", 2, {{XK_Right, 1}, {XK_Right, 1}, {XK_Left, 1}}},
        {"shift arrows then type over", "abcdef", 4, {{XK_Left, 1}, {XK_Left, 1}, {XK_z}}},
        {"tab inserts", "ab", 1, {{XK_Tab}}},
        {"home and end", "ab\ncd", 4, {{XK_Home}, {XK_x}, {XK_End}, {XK_y}}},
        {"up and down", "abcd\nef\nghij", 3, {{XK_Down}, {XK_Down}, {XK_Up}, {XK_q}}},
        {"shift down", "abcd\nef\nghij", 1, {{XK_Down, 1}}},
        {"control arrows by words", "one two three", 0, {{XK_Right, 2}, {XK_Right, 2}, {XK_Left, 2}, {XK_w}}},
        {"control home and end", "ab\ncd", 2, {{XK_End, 2}, {XK_e}, {XK_Home, 2}, {XK_s}}},
        {"delete and backspace", "abcdef", 3, {{XK_Delete}, {XK_BackSpace}, {XK_BackSpace}}},
        {"return", "ab", 1, {{XK_Return}}},
        {"control space anchors, shift control space extends",
         "abcdef",
         1,
         {{XK_space, 2}, {XK_Right}, {XK_Right}, {XK_space, 3}}},
        {"overstrike by insert key", "abcd", 1, {{XK_Insert}, {XK_x}, {XK_y}}},
        {"down across a short line", "abcd\nef\nghij", 3, {{XK_Down}, {XK_Down}, {XK_q}}},
        {"shift arrows, then shift control home", "abcdef", 3, {{XK_Right, 1}, {XK_Right, 1}, {XK_Home, 3}}},
        {"shift arrows left, then shift control end", "abcdef", 3, {{XK_Left, 1}, {XK_End, 3}}},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.name);
        Widget motif = make(xmTextWidgetClass, "motif", c.text, c.cursor, true, 0);
        Widget ours = make(xmRendTextWidgetClass, "ours", c.text, c.cursor, true, 400);
        // Traversal on for XmText too, so XmProcessTraversal below can give it the focus.
        XtVaSetValues(motif, XmNtraversalOn, True, nullptr);
        show();
        // Server focus to the shell; each widget then gets Motif's focus in turn before its keys.
        XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
        // Read each right after its keys: the other one takes PRIMARY away.
        struct State {
            std::string text;
            XmTextPosition cursor = -1, left = -1, right = -1;
            bool has = false;
        } got[2];
        int i = 0;
        for (Widget w : {motif, ours}) {
            // The focused widget receives the keys that follow; the first widget's state has
            // already been read by then.
            XmProcessTraversal(w, XmTRAVERSE_CURRENT);
            pump();
            for (const Key& k : c.keys)
                press(app.display, k);
            XSync(app.display, False);
            pump();
            State& st = got[i++];
            st.text = text_of(w);
            st.cursor = cursor_of(w);
            st.has = selection_of(w, &st.left, &st.right);
        }
        // got[1] is XmRendText and got[0] is XmText, following the loop's order.
        EXPECT_EQ(got[1].text, got[0].text);
        EXPECT_EQ(got[1].cursor, got[0].cursor);
        EXPECT_EQ(got[1].has, got[0].has);
        // Bounds are compared only when both have a selection; a mismatch in has already failed.
        if (got[0].has && got[1].has) {
            EXPECT_EQ(got[1].left, got[0].left);
            EXPECT_EQ(got[1].right, got[0].right);
        }
        // Destroyed before the next case makes a pair under the same names.
        XtDestroyWidget(motif);
        XtDestroyWidget(ours);
        pump();
    }
}

// Given a text field, the functions with a text-field counterpart do the
// field's work; the search gives False.
TEST_F(Input, TextFieldForwarding)
{
    // A text field, not a text widget: each XmRendText call below has to act on the field itself.
    Widget f = XtVaCreateManagedWidget("field", xmTextFieldWidgetClass, form, XmNvalue, "start", nullptr);
    show();
    // The field's "start" is replaced wholly.
    XmRendTextSetString(f, (char*)"hello world");
    char* got = XmRendTextGetString(f);
    EXPECT_STREQ(got, "hello world");
    XtFree(got);
    // "hello world" becomes "HELLO world", then "!" at 11 makes 12 characters.
    XmRendTextReplace(f, 0, 5, (char*)"HELLO");
    XmRendTextInsert(f, 11, (char*)"!");
    EXPECT_EQ(XmRendTextGetLastPosition(f), 12);
    XmRendTextSetInsertionPosition(f, 3);
    EXPECT_EQ(XmRendTextGetInsertionPosition(f), 3);
    EXPECT_EQ(XmRendTextGetCursorPosition(f), 3);
    // 6..11 is "world" in "HELLO world!".
    XmRendTextSetSelection(f, 6, 11, XtLastTimestampProcessed(app.display));
    got = XmRendTextGetSelection(f);
    EXPECT_STREQ(got, "world");
    XtFree(got);
    XmRendTextSetMaxLength(f, 40);
    EXPECT_EQ(XmRendTextGetMaxLength(f), 40);
    XmRendTextSetEditable(f, False);
    EXPECT_FALSE(XmRendTextGetEditable(f));
    // The search fails on a field and leaves pos untouched, so -3 stands.
    XmTextPosition pos = -3;
    EXPECT_FALSE(XmRendTextFindString(f, 0, (char*)"world", XmTEXT_FORWARD, &pos));
    EXPECT_EQ(pos, -3);
    Position x = 0, y = 0;
    EXPECT_TRUE(XmRendTextPosToXY(f, 6, &x, &y));
    // The result must match the field's own function for the same point.
    EXPECT_EQ(XmRendTextXYToPos(f, x, y), XmTextFieldXYToPos(f, x, y));
    EXPECT_EQ(XmRendTextGetBaseline(f), XmTextFieldGetBaseline(f));
    // Six bytes: five characters and the terminator.
    char buf[6];
    EXPECT_EQ(XmRendTextGetSubstring(f, 0, 5, sizeof buf, buf), XmCOPY_SUCCEEDED);
    EXPECT_STREQ(buf, "HELLO");
    // Read back through the field's own API, so the edits are proved to be in the field.
    got = XmTextFieldGetString(f);
    EXPECT_STREQ(got, "HELLO world!");
    XtFree(got);
}

// A null source is refused with Motif's warning and changes nothing; a
// source shared from another widget takes the top and cursor given.
TEST_F(Input, SetSource)
{
    // "first\nsecond\nthird": "second" starts at 6.
    Widget a = make(xmRendTextWidgetClass, "a", "first\nsecond\nthird", 2, true, 0);
    Widget b = make(xmRendTextWidgetClass, "b", "other", 0, true, 400);
    show();
    // warnings() is the fixture's record of the warnings issued; the last one is Motif's text for
    // a refused source.
    XmRendTextSetSource(b, nullptr, 0, 0);
    ASSERT_FALSE(warnings().empty());
    EXPECT_EQ(warnings().back(), "Incorrect source text is ignored.");
    EXPECT_EQ(text_of(b), "other");
    // Top character 6 (the start of "second") and cursor 9 given with the shared source.
    XmRendTextSetSource(b, XmRendTextGetSource(a), 6, 9);
    EXPECT_EQ(text_of(b), "first\nsecond\nthird");
    EXPECT_EQ(XmRendTextGetInsertionPosition(b), 9);
    EXPECT_EQ(XmRendTextGetTopCharacter(b), 6);
    // An edit through one widget shows in the other.
    XmRendTextInsert(a, 0, (char*)">");
    EXPECT_EQ(text_of(b), ">first\nsecond\nthird");
}

// An edit through one widget moves the cursor of every widget of the source
// that lies after the change, through the motion verification (which may
// keep it where it was), in XmText and XmRendText alike.
struct MotionLog {
    // The count of motion verifications and the positions of the last one; refuse makes the
    // handler say no.
    int calls = 0;
    XmTextPosition from = -1, to = -1;
    bool refuse = false;
};

// Records each motion verification; with refuse set it clears doit, which keeps the widget's
// cursor where it was.
void log_motion(Widget, XtPointer client, XtPointer call)
{
    auto* log = static_cast<MotionLog*>(client);
    auto* cb = static_cast<XmTextVerifyCallbackStruct*>(call);
    ++log->calls;
    log->from = cb->currInsert;
    log->to = cb->newInsert;
    if (log->refuse)
        cb->doit = False;
}

TEST_F(Input, EditsMoveTheCursorsOfASharedSource)
{
    // ma holds "hello world" with the cursor at 8; mb starts empty and gets ma's source below.
    Widget ma = make(xmTextWidgetClass, "ma", "hello world", 8, true, 0);
    Widget mb = make(xmTextWidgetClass, "mb", "", 0, true, 200);
    Widget oa = make(xmRendTextWidgetClass, "oa", "hello world", 8, true, 400);
    Widget ob = make(xmRendTextWidgetClass, "ob", "", 0, true, 600);
    show();
    // mb shares ma's source with top 0 and cursor 3; ob gets the same from oa.
    XmTextSetSource(mb, XmTextGetSource(ma), 0, 3);
    XmRendTextSetSource(ob, XmRendTextGetSource(oa), 0, 3);
    struct Got {
        XmTextPosition a, b;
        MotionLog log_a, log_b;
    } got[2];
    int i = 0;
    // First the XmText pair, then the XmRendText pair; i keeps their results apart.
    for (auto [a, b] : {std::pair{ma, mb}, std::pair{oa, ob}}) {
        Got& g = got[i++];
        XtAddCallback(a, XmNmotionVerifyCallback, log_motion, &g.log_a);
        XtAddCallback(b, XmNmotionVerifyCallback, log_motion, &g.log_b);
        // Only the second widget's verification refuses, so its motion, if any is asked for,
        // should not happen.
        g.log_b.refuse = true;
        // Three characters at 1 lie before both cursors, at 8 and 3.
        if (XmIsRendText(a))
            XmRendTextInsert(a, 1, (char*)"xyz");
        else
            XmTextInsert(a, 1, (char*)"xyz");
        g.a = cursor_of(a);
        g.b = cursor_of(b);
    }
    // The editing widget's cursor moves with the text: 8 + 3 = 11.
    EXPECT_EQ(got[0].a, 11);
    EXPECT_EQ(got[1].a, got[0].a);
    EXPECT_EQ(got[1].b, got[0].b);
    // Pointers to members step through both logs of each pair, comparing calls and positions
    // widget by widget.
    for (auto log : {&Got::log_a, &Got::log_b}) {
        EXPECT_EQ((got[1].*log).calls, (got[0].*log).calls);
        EXPECT_EQ((got[1].*log).from, (got[0].*log).from);
        EXPECT_EQ((got[1].*log).to, (got[0].*log).to);
    }
}

// Scrolling by no lines redraws the widget.
TEST_F(Input, ScrollByNothingRedraws)
{
    // A short text whose drawing covers the inner area read below.
    Widget w = make(xmRendTextWidgetClass, "ours", "some text\nmore", 0, true, 0);
    show();
    auto shot = [&] {
        // The text area inside the shadow and highlight, which the text draws.
        return xtest::read_pixels(app.display, XtWindow(w), 4, 4, w->core.width - 8u, w->core.height - 8u).data;
    };
    // The drawn text, taken before the window is cleared.
    auto before = shot();
    // XClearWindow paints the background without generating exposures, so nothing but the scroll
    // below can bring the text back.
    XClearWindow(app.display, XtWindow(w));
    XSync(app.display, False);
    // Clearing must change the pixels, or the final equality would prove nothing.
    ASSERT_NE(shot(), before);
    XmRendTextScroll(w, 0);
    // The sync makes the server finish the drawing before the pixels are read.
    XSync(app.display, False);
    EXPECT_EQ(shot(), before);
}

// Alt and button 2 dragged over text that is not selected make it the secondary
// selection; on release it is copied to the widget holding the destination
// cursor. The same gesture between two XmText widgets gives the same text.
TEST_F(Input, SecondarySelectionCopiesToTheDestination)
{
    // In "abc def", "def" spans 4..7; "XY" gets the destination at 1.
    Widget ma = make(xmTextWidgetClass, "ma", "abc def", 0, true, 0);
    Widget mb = make(xmTextWidgetClass, "mb", "XY", 0, true, 200);
    Widget oa = make(xmRendTextWidgetClass, "oa", "abc def", 0, true, 400);
    Widget ob = make(xmRendTextWidgetClass, "ob", "XY", 0, true, 600);
    // Ten columns for every widget of the test.
    for (Widget w : {ma, mb, oa, ob})
        XtVaSetValues(w, XmNcolumns, 10, nullptr);
    show();
    XSetInputFocus(app.display, XtWindow(app.shell), RevertToParent, CurrentTime);
    for (auto [from, to] : {std::pair{ma, mb}, std::pair{oa, ob}}) {
        SCOPED_TRACE(XmIsRendText(from) ? "XmRendText" : "XmText");
        // The destination: a click in the receiving widget.
        pointer_to(to, 1, 0);
        XTestFakeButtonEvent(app.display, 1, True, 0);
        XTestFakeButtonEvent(app.display, 1, False, 0);
        XSync(app.display, False);
        pump();
        // Alt with button 2 motion makes the secondary selection.
        KeyCode alt = XKeysymToKeycode(app.display, XK_Alt_L);
        // The secondary selection starts at 4, the "d"; the 400 ms delay keeps this apart from the
        // destination click.
        pointer_to(from, 4, 400);
        XTestFakeKeyEvent(app.display, alt, True, 0);
        XTestFakeButtonEvent(app.display, 2, True, 0);
        XSync(app.display, False);
        pump();
        // Moving over 5, 6 and 7 extends the secondary selection over "def".
        for (XmTextPosition p : {5, 6, 7}) {
            pointer_to(from, p, 30);
            XSync(app.display, False);
            pump();
        }
        XTestFakeButtonEvent(app.display, 2, False, 0);
        XTestFakeKeyEvent(app.display, alt, False, 0);
        XSync(app.display, False);
        // The copy goes through selection requests, so events are pumped for a while before the
        // texts are read.
        for (int i = 0; i < 5; ++i) {
            usleep(50 * 1000);
            pump();
        }
        // The source text keeps its characters; "def" goes into "XY" at the destination 1, giving
        // "XdefY".
        EXPECT_EQ(text_of(from), "abc def");
        EXPECT_EQ(text_of(to),
                  "Xdef"
                  "Y");
    }
}

// Counts modify verifications.
struct Veto {
    int calls = 0;
};

// Refuses any insertion containing 'x'; deletions, with no text or an empty one, pass. Every call
// is counted.
void refuse_x(Widget, XtPointer client, XtPointer call)
{
    auto* v = static_cast<Veto*>(client);
    auto* cb = static_cast<XmTextVerifyCallbackStruct*>(call);
    ++v->calls;
    if (cb->text && cb->text->length > 0 && std::memchr(cb->text->ptr, 'x', size_t(cb->text->length)))
        cb->doit = False;
}

TEST_F(Input, ModifyVerifyRefusesEdits)
{
    // The cursor starts at the end of "abc".
    Widget ours = make(xmRendTextWidgetClass, "ours", "abc", 3, true, 0);
    Veto veto;
    XtAddCallback(ours, XmNmodifyVerifyCallback, refuse_x, &veto);
    show();
    XEvent e = key_event(ours);
    String ok[] = {(char*)"d"}, bad[] = {(char*)"x"};
    // The same action with two strings: the one with 'x' is refused, the other goes in at the
    // cursor.
    XtCallActionProc(ours, "insert-string", &e, bad, 1);
    EXPECT_EQ(text_of(ours), "abc");
    XtCallActionProc(ours, "insert-string", &e, ok, 1);
    EXPECT_EQ(text_of(ours), "abcd");
    // The replace functions go through the same verification, editable or not.
    XmRendTextSetEditable(ours, False);
    XmRendTextInsert(ours, 0, (char*)"x");
    EXPECT_EQ(text_of(ours), "abcd");
    XmRendTextInsert(ours, 0, (char*)"0");
    EXPECT_EQ(text_of(ours), "0abcd");
    EXPECT_FALSE(XmRendTextGetEditable(ours));
    // Four verifications: the two insert-string actions and the two XmRendTextInsert calls.
    EXPECT_EQ(veto.calls, 4);
}

// Handlers of both verify lists, on XmText and XmRendText alike: a typed
// insertion refused, its text replaced (longer than maxLength or not), its
// range widened and the cursor sent elsewhere.
struct VerifyCase {
    const char* name;
    bool wide;                  // modifyVerifyCallbackWcs, else modifyVerifyCallback
    bool doit = true;           // false: the handler refuses
    const char* text = nullptr; // the handler's text in place of the typed one
    XmTextPosition start = -1;  // the handler's start of the range
    XmTextPosition insert = -1; // the handler's cursor position
    // Set as XmNmaxLength on both widgets before the typing; 100 leaves room for every case that
    // does not test the limit.
    int max_length = 100;
};

// Changes the verify struct as the case says, using the narrow or the wide struct by the list it
// is on; fields the case leaves at -1 or null keep their values.
void verify_handler(Widget, XtPointer client, XtPointer call)
{
    auto* c = static_cast<const VerifyCase*>(client);
    if (c->wide) {
        auto* cb = static_cast<XmTextVerifyCallbackStructWcs*>(call);
        cb->doit = c->doit;
        if (c->text) {
            // Static storage keeps the replacement text in place after the handler returns, when
            // the widget goes on to read it.
            static wchar_t wide[32];
            // mbstowcs converts in the current locale; every case's text is plain ASCII.
            std::mbstowcs(wide, c->text, 32);
            static XmTextBlockRecWcs block;
            block.wcsptr = wide;
            block.length = int(std::wcslen(wide));
            cb->text = &block;
        }
        if (c->start >= 0)
            cb->startPos = c->start;
        if (c->insert >= 0)
            cb->newInsert = c->insert;
        return;
    }
    auto* cb = static_cast<XmTextVerifyCallbackStruct*>(call);
    cb->doit = c->doit;
    if (c->text) {
        static XmTextBlockRec block;
        block.ptr = const_cast<char*>(c->text);
        block.length = int(std::strlen(c->text));
        block.format = XmFMT_8_BIT;
        cb->text = &block;
    }
    if (c->start >= 0)
        cb->startPos = c->start;
    if (c->insert >= 0)
        cb->newInsert = c->insert;
}

TEST_F(Input, VerifyHandlersAgreeWithXmText)
{
    // The typed text is "XY" at 3 in "abcdef". A start of 0 widens the empty range at 3 to 0..3;
    // "much longer" (11) with maxLength 10 cannot fit even alone, while "ab" with maxLength 8
    // gives 6 + 2 = 8, exactly the limit.
    const VerifyCase cases[] = {
        {"refused", false, false},
        {"refused, wide", true, false},
        {"text replaced", false, true, "longer"},
        {"text replaced, wide", true, true, "longer"},
        {"range widened", false, true, nullptr, 0},
        {"range widened, wide", true, true, nullptr, 0},
        {"cursor sent to the start", false, true, nullptr, -1, 0},
        {"cursor sent past the end, wide", true, true, nullptr, -1, 50},
        {"replaced text too long", false, true, "much longer", -1, -1, 10},
        {"replaced text too long, wide", true, true, "much longer", -1, -1, 10},
        {"replaced text within maxLength", false, true, "ab", -1, -1, 8},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        Widget motif = make(xmTextWidgetClass, "motif", "abcdef", 3, true, 0);
        Widget ours = make(xmRendTextWidgetClass, "ours", "abcdef", 3, true, 400);
        show();
        for (Widget w : {motif, ours}) {
            SCOPED_TRACE(XmIsRendText(w) ? "XmRendText" : "XmText");
            // maxLength and the handler are set on each widget before its typing, on the narrow or
            // the wide list as the case says.
            XtVaSetValues(w, XmNmaxLength, c.max_length, nullptr);
            XtAddCallback(w, c.wide ? XmNmodifyVerifyCallbackWcs : XmNmodifyVerifyCallback, verify_handler,
                          const_cast<VerifyCase*>(&c));
            XEvent e = key_event(w);
            String typed[] = {(char*)"XY"};
            // One typed insertion of "XY" at the cursor, which the handler then alters.
            XtCallActionProc(w, "insert-string", &e, typed, 1);
            pump();
        }
        EXPECT_EQ(text_of(ours), text_of(motif));
        EXPECT_EQ(cursor_of(ours), cursor_of(motif));
        XtDestroyWidget(motif);
        XtDestroyWidget(ours);
        pump();
    }
}

// Public edits made alike on XmText and XmRendText, in C.UTF-8: the same
// text and cursor. An edit of an empty range goes through the insert
// function, any other through replace.
struct PublicEdit {
    // An edit of from..to replaced by insert, with the cursor where the case puts it first.
    const char* name;
    const char* text;
    XmTextPosition cursor;
    XmTextPosition from, to;
    const char* insert;
};

TEST_F(Input, PublicEditsAgreeWithXmText)
{
    // Every case runs in C.UTF-8; the locale is set back to "C" afterwards.
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // Example, "replace before the cursor": replacing 0..5 of "hello world" with "HI" removes five
    // characters and adds two, so a cursor at 8 should move to 5 in both widgets.
    const PublicEdit cases[] = {
        // Edits before the cursor shift it by the change.
        {"replace before the cursor", "hello world", 8, 0, 5, "HI"},
        {"insert before the cursor", "hello world", 8, 2, 2, "xyz"},
        {"lines inserted before the cursor", "one\ntwo\nthree\n", 9, 4, 4, "new\nlines\n"},
        {"delete before the cursor", "hello world", 8, 0, 6, ""},
        {"replace around the cursor", "hello world", 8, 6, 10, "W"},
        {"longer text around the cursor", "hello world", 8, 6, 10, "WXYZWXYZ"},
        {"shorter text around the cursor", "hello world", 9, 6, 10, "AB"},
        {"replace starting at the cursor", "hello world", 6, 6, 8, "X"},
        {"delete from before the cursor to the end", "hello world", 11, 0, 5, ""},
        {"replace ending at the cursor", "hello world", 8, 6, 8, "WOR"},
        {"insert after the cursor", "hello world", 3, 6, 6, "big "},
        {"insert at the cursor", "hello world", 5, 5, 5, ","},
    };
    for (const PublicEdit& c : cases) {
        SCOPED_TRACE(c.name);
        Widget motif = make(xmTextWidgetClass, "motif", c.text, c.cursor, true, 0);
        Widget ours = make(xmRendTextWidgetClass, "ours", c.text, c.cursor, true, 400);
        show();
        char* insert = const_cast<char*>(c.insert);
        // An empty range goes through insert, any other through replace, the same function family
        // on each side.
        if (c.from == c.to) {
            XmTextInsert(motif, c.from, insert);
            XmRendTextInsert(ours, c.from, insert);
        } else {
            XmTextReplace(motif, c.from, c.to, insert);
            XmRendTextReplace(ours, c.from, c.to, insert);
        }
        pump();
        EXPECT_EQ(text_of(ours), text_of(motif));
        EXPECT_EQ(cursor_of(ours), cursor_of(motif));
        XtDestroyWidget(motif);
        XtDestroyWidget(ours);
        pump();
    }
    setlocale(LC_ALL, "C");
}

// Substrings copied alike from XmText and XmRendText, in C.UTF-8: the same
// answer and, unless the copy failed, the same text. The buffer must hold
// the bytes (the wide characters) and a terminator.
struct SubstringCase {
    // A copy of count characters from start into a buffer of size bytes, or of size wide
    // characters when wide is set.
    const char* name;
    const char* text;
    XmTextPosition start;
    int count;
    int size; // of the buffer, in bytes or wide characters
    bool wide = false;
};

// What a buffer holds up to its terminator, or all of it without one.
template <typename Char> std::basic_string<Char> held(const std::vector<Char>& buffer)
{
    // Up to the first terminator, or the whole buffer when none was written.
    auto end = std::find(buffer.begin(), buffer.end(), Char(0));
    return std::basic_string<Char>(buffer.begin(), end);
}

TEST_F(Input, SubstringsAgreeWithXmText)
{
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    // "One byte short": five characters into five bytes leaves no room for the terminator. The
    // two-byte second character makes "h\xc3\xa9llo" five characters in six bytes, so the narrow
    // copy needs seven bytes and the wide one six characters.
    const SubstringCase cases[] = {
        {"fits its buffer", "hello world", 0, 5, 6},
        {"of multibyte characters", "h\xc3\xa9llo", 0, 5, 7},
        {"one byte short", "hello world", 0, 5, 5},
        {"past the end", "hello", 9, 3, 16},
        {"running over the end", "hello", 3, 5, 16},
        {"wide, fits its buffer", "h\xc3\xa9llo", 0, 5, 6, true},
        {"wide, one character short", "h\xc3\xa9llo", 0, 5, 5, true},
        {"cut at the end without room", "hello world", 8, 5, 3},
        {"from a negative start", "hello", -1, 2, 16},
        {"no characters asked for", "hello", 9, 0, 1},
    };
    for (const SubstringCase& c : cases) {
        SCOPED_TRACE(c.name);
        Widget motif = make(xmTextWidgetClass, "motif", c.text, 0, true, 0);
        Widget ours = make(xmRendTextWidgetClass, "ours", c.text, 0, true, 400);
        show();
        // The buffers start full of a character that no answer holds.
        std::vector<char> bm(size_t(c.size), '#'), bo(size_t(c.size), '#');
        // Both buffer kinds exist in each case; only the one the case uses is written, the other
        // stays '#' in both and compares equal.
        std::vector<wchar_t> wm(size_t(c.size), L'#'), wo(size_t(c.size), L'#');
        int got_m = c.wide ? XmTextGetSubstringWcs(motif, c.start, c.count, c.size, wm.data())
                           : XmTextGetSubstring(motif, c.start, c.count, c.size, bm.data());
        int got_o = c.wide ? XmRendTextGetSubstringWcs(ours, c.start, c.count, c.size, wo.data())
                           : XmRendTextGetSubstring(ours, c.start, c.count, c.size, bo.data());
        EXPECT_EQ(got_o, got_m);
        // After a failed copy the buffers' contents are not compared, only the answer.
        if (got_m != XmCOPY_FAILED) {
            EXPECT_EQ(held(bo), held(bm));
            EXPECT_EQ(held(wo), held(wm));
        }
        XtDestroyWidget(motif);
        XtDestroyWidget(ours);
        pump();
    }
    setlocale(LC_ALL, "C");
}

// The source's replace moves a selection of 3..6 in "abcdefghij" as
// XmText's does: removed text takes the bounds with it, and inserted text
// moves the selection only when it goes in at or before its left end.
TEST_F(Input, SourceReplacesMoveTheSelectionAsInXmText)
{
    // An edit of from..to replaced by text, done straight through the source.
    struct Edit {
        XmTextPosition from, to;
        const char* text;
    };
    // Example: with 3..6 selected, removing 0..2 takes both bounds two left, to 1..4, and "XY"
    // inserted at 3, the left end, moves the selection two right, to 5..8.
    const Edit edits[] = {{0, 2, ""}, {3, 3, "XY"}, {4, 4, "XY"},     {6, 6, "XY"},   {7, 7, "XY"}, {2, 4, ""},
                          {5, 8, ""}, {4, 5, ""},   {4, 5, "LONGER"}, {2, 4, "QQQQ"}, {5, 7, "Z"},  {1, 3, "W"}};
    for (const Edit& e : edits) {
        SCOPED_TRACE(std::to_string(e.from) + ".." + std::to_string(e.to) + " '" + e.text + "'");
        Widget motif = make(xmTextWidgetClass, "motif", "abcdefghij", 0, true, 0);
        Widget ours = make(xmRendTextWidgetClass, "ours", "abcdefghij", 0, true, 400);
        show();
        XmTextPosition got[2][2];
        int i = 0;
        for (Widget w : {motif, ours}) {
            // The source's functions are reached through the record each widget hands back.
            XmTextSource src = XmIsRendText(w) ? XmRendTextGetSource(w) : XmTextGetSource(w);
            (*src->SetSelection)(src, 3, 6, XtLastTimestampProcessed(app.display));
            XmTextBlockRec block{const_cast<char*>(e.text), int(std::strlen(e.text)), XmFMT_8_BIT};
            // Copies, because Replace takes the range by pointer.
            XmTextPosition from = e.from, to = e.to;
            // No event is passed; the edit must be done for the selection to be compared.
            ASSERT_EQ((*src->Replace)(reinterpret_cast<XmTextWidget>(w), nullptr, &from, &to, &block, False), EditDone);
            ASSERT_TRUE((*src->GetSelection)(src, &got[i][0], &got[i][1]));
            ++i;
        }
        EXPECT_EQ(got[1][0], got[0][0]);
        EXPECT_EQ(got[1][1], got[0][1]);
        XtDestroyWidget(motif);
        XtDestroyWidget(ours);
        pump();
    }
}

// Replace changes a read-only text, ignores maxLength, keeps the cursor
// after an insertion made at it, and deselects a selection it cuts into.
TEST_F(Input, ReplaceAndSelectionFunctions)
{
    // Read-only "hello world" with the cursor at 5.
    Widget ours = make(xmRendTextWidgetClass, "ours", "hello world", 5, false, 0);
    show();
    // A maximum below the text's length, which the insert below ignores.
    XmRendTextSetMaxLength(ours, 3);
    EXPECT_EQ(XmRendTextGetMaxLength(ours), 3);
    // "," at the cursor: "hello, world", and the cursor moves past it to 6.
    XmRendTextInsert(ours, 5, (char*)",");
    EXPECT_EQ(text_of(ours), "hello, world");
    EXPECT_EQ(XmRendTextGetInsertionPosition(ours), 6);
    EXPECT_EQ(XmRendTextGetLastPosition(ours), 12);

    Time t = XtLastTimestampProcessed(app.display);
    // 7..12 is "world" in "hello, world".
    XmRendTextSetSelection(ours, 7, 12, t);
    char* sel = XmRendTextGetSelection(ours);
    ASSERT_NE(sel, nullptr);
    EXPECT_STREQ(sel, "world");
    XtFree(sel);
    // Setting the selection puts the cursor at its right end.
    EXPECT_EQ(XmRendTextGetCursorPosition(ours), 12);
    // Replacing 0..8 ("hello, w") with "J" cuts into the selection 7..12, leaving "Jorld" and no
    // selection.
    XmRendTextReplace(ours, 0, 8, (char*)"J");
    XmTextPosition l, r;
    EXPECT_FALSE(XmRendTextGetSelectionPosition(ours, &l, &r) && l < r);
    EXPECT_EQ(text_of(ours), "Jorld");
    EXPECT_EQ(XmRendTextGetSelection(ours), nullptr);

    // Made editable first, as the remove below needs.
    XmRendTextSetEditable(ours, True);
    // 1..3 is "or" in "Jorld"; removing it leaves "Jld", and a second remove finds nothing
    // selected.
    XmRendTextSetSelection(ours, 1, 3, t);
    EXPECT_TRUE(XmRendTextRemove(ours));
    EXPECT_EQ(text_of(ours), "Jld");
    EXPECT_FALSE(XmRendTextRemove(ours));

    // "Jld": two characters from 1 fit; five from 1 find only two and report truncation; three
    // into a three-byte buffer leave no room for the terminator, so the copy fails.
    char buf[8];
    EXPECT_EQ(XmRendTextGetSubstring(ours, 1, 2, sizeof buf, buf), XmCOPY_SUCCEEDED);
    EXPECT_STREQ(buf, "ld");
    EXPECT_EQ(XmRendTextGetSubstring(ours, 1, 5, sizeof buf, buf), XmCOPY_TRUNCATED);
    EXPECT_STREQ(buf, "ld");
    EXPECT_EQ(XmRendTextGetSubstring(ours, 0, 3, 3, buf), XmCOPY_FAILED);
    wchar_t wbuf[8];
    // Eight wide characters hold "Jld" and its terminator.
    EXPECT_EQ(XmRendTextGetSubstringWcs(ours, 0, 3, 8, wbuf), XmCOPY_SUCCEEDED);
    EXPECT_EQ(std::wstring(wbuf), L"Jld");
}

// A text, whether it wraps, and the expected start of each line.
struct LineCase {
    const char* text;
    bool wrap;
    std::vector<XmTextPosition> starts;
};

TEST_F(Input, LineToPosOverTexts)
{
    // A trailing newline adds an empty last line, so "ab\ncd\n" starts lines at 0, 3 and 6.
    // Wrapped at ten columns, "aaaa bbbb " fills the first line, "cccc dddd" the second, then come
    // the empty line at 20 and "ee" at 21.
    const std::vector<LineCase> cases = {
        {"", false, {0}},
        {"ab\ncd\n", false, {0, 3, 6}},
        {"\n\n", false, {0, 1, 2}},
        {"one\n\nthree", false, {0, 4, 5}},
        // Ten columns: the long line wraps after each run of words that fits.
        {"aaaa bbbb cccc dddd\n\nee", true, {0, 10, 20, 21}},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.text);
        Widget sw = scrolled_window(form, "sw", 200, 200);
        Widget w = XtVaCreateManagedWidget("ours", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                           c.text, XmNrenderTable, table(), XmNcolumns, 10, XmNwordWrap, c.wrap,
                                           XmNscrollHorizontal, !c.wrap, nullptr);
        show();
        // XmNtotalLines counts display lines, wrapped ones included.
        int total = int_resource(w, XmNtotalLines);
        ASSERT_EQ(total, int(c.starts.size()));
        // Lines are numbered from 1.
        for (int line = 1; line <= total; ++line)
            EXPECT_EQ(XmRendTextLineToPos(w, line), c.starts[size_t(line - 1)]) << "line " << line;
        for (int bad : {0, -1, total + 1, INT_MIN, INT_MAX})
            EXPECT_EQ(XmRendTextLineToPos(w, bad), -1);
        // The texts are ASCII, so the last position equals the byte length.
        EXPECT_EQ(XmRendTextGetLastPos(w), XmTextPosition(std::strlen(c.text)));
        EXPECT_EQ(XmRendTextPosToLine(w, 3), 1);
        XtDestroyWidget(sw);
        pump();
    }
}

// A search from start in a direction, and where it should find the string.
struct FindCase {
    XmTextPosition start;
    const char* string;
    XmTextDirection dir;
    bool found;
    XmTextPosition at;
};

// Searches run in a given locale against a text whose source gap has been moved into it.
class Find : public XFixture {
protected:
    // Saves the locale, makes the widget, moves the gap to gap_at, checks every case with both the
    // narrow and the wide search, then destroys the widget and puts the locale back.
    void run(const char* locale, const char* text, const std::vector<FindCase>& cases, XmTextPosition gap_at)
    {
        // The string setlocale returns may be overwritten by later calls, so it is copied at once.
        const char* old = std::setlocale(LC_ALL, nullptr);
        std::string saved = old ? old : "C";
        ASSERT_NE(std::setlocale(LC_ALL, locale), nullptr);
        Widget w = XtVaCreateManagedWidget("ours", xmRendTextWidgetClass, form, XmNeditMode, XmMULTI_LINE_EDIT,
                                           XmNvalue, text, nullptr);
        // Move the source's gap into the text: an edit there and its undo.
        XmRendTextInsert(w, gap_at, (char*)"#");
        XmRendTextReplace(w, gap_at, gap_at + 1, (char*)"");
        for (const FindCase& c : cases) {
            SCOPED_TRACE(std::string(locale) + " '" + c.string + "' from " + std::to_string(c.start));
            // -77 is not a position, so an unchanged pos proves a failed search left it alone.
            XmTextPosition pos = -77;
            EXPECT_EQ(bool(XmRendTextFindString(w, c.start, const_cast<char*>(c.string), c.dir, &pos)), c.found);
            EXPECT_EQ(pos, c.found ? c.at : -77);
            // The wide form agrees.
            wchar_t wide[64];
            // mbstowcs converts in the locale just set and gives size_t(-1) on a sequence it
            // cannot convert.
            size_t n = std::mbstowcs(wide, c.string, 64);
            ASSERT_NE(n, size_t(-1));
            pos = -77;
            EXPECT_EQ(bool(XmRendTextFindStringWcs(w, c.start, wide, c.dir, &pos)), c.found);
            EXPECT_EQ(pos, c.found ? c.at : -77);
        }
        XtDestroyWidget(w);
        std::setlocale(LC_ALL, saved.c_str());
    }
};

// In "abcabc\nxabc", "abc" starts at 0, 3 and 8 and the newline is at 6, so "c\nx" starts at 5;
// forward from 9 there is no whole "abc" left.
TEST_F(Find, PlainLocale)
{
    // The gap lies inside the first "abc"'s neighbourhood at 2.
    run("C", "abcabc\nxabc",
        {
            {0, "abc", XmTEXT_FORWARD, true, 0},
            {1, "abc", XmTEXT_FORWARD, true, 3},
            {3, "abc", XmTEXT_FORWARD, true, 3},    // at an occurrence: that one
            {5, "abc", XmTEXT_BACKWARD, true, 3},   // inside one: its start
            {100, "abc", XmTEXT_BACKWARD, true, 8}, // beyond the end: clamped
            {-5, "cab", XmTEXT_FORWARD, true, 2},   // spans the gap
            {9, "abc", XmTEXT_FORWARD, false, 0},
            {0, "c\nx", XmTEXT_FORWARD, true, 5},
            {0, "abcabc\nxabcz", XmTEXT_FORWARD, false, 0}, // longer than the text
            {0, "", XmTEXT_FORWARD, false, 0},
        },
        3);
}

// Positions count characters, not bytes: "w" is byte 7 but position 6, and the text's last
// character pair starts at 12.
TEST_F(Find, Utf8Locale)
{
    run("C.UTF-8", "h\xc3\xa9llo w\xc3\xb6rld h\xc3\xa9",
        {
            {0, "w\xc3\xb6r", XmTEXT_FORWARD, true, 6},
            {0, "h\xc3\xa9", XmTEXT_FORWARD, true, 0},
            {1, "h\xc3\xa9", XmTEXT_FORWARD, true, 12},
            {13, "h\xc3\xa9", XmTEXT_BACKWARD, true, 12},
            {11, "h\xc3\xa9", XmTEXT_BACKWARD, true, 0},
            {0, "\xc3\xb6rld h", XmTEXT_FORWARD, true, 7}, // spans the gap at 9
            {0, "wor", XmTEXT_FORWARD, false, 0},
        },
        9);
}

TEST_F(Input, ScrollAndCreateScrolled)
{
    // The text is made inside a scrolled window of its own.
    Widget w = XmCreateScrolledRendText(form, (char*)"text", nullptr, 0);
    XtVaSetValues(w, XmNeditMode, XmMULTI_LINE_EDIT, XmNrows, 3, XmNvalue, "1\n2\n3\n4\n5\n6", nullptr);
    XtManageChild(w);
    Widget sw = XtParent(w);
    // The scrolled window's name is the text's name followed by "SW".
    EXPECT_STREQ(XtName(sw), "textSW");
    EXPECT_TRUE(XtIsManaged(sw));
    show();
    XmRendTextScroll(w, 2);
    EXPECT_EQ(XmRendTextGetTopCharacter(w), 4);
    XmRendTextScroll(w, -1);
    EXPECT_EQ(XmRendTextGetTopCharacter(w), 2);
    XmRendTextScroll(w, 0);
    bool gone = false;
    // The scrolled window's destroy callback notes that it went too.
    XtAddCallback(
        sw, XmNdestroyCallback, [](Widget, XtPointer c, XtPointer) { *static_cast<bool*>(c) = true; }, &gone);
    // Destroying the text alone must take its scrolled window with it.
    XtDestroyWidget(w);
    pump();
    EXPECT_TRUE(gone);
}

} // namespace
} // namespace vexa::widgets_test
