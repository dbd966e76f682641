// Selection actions of the rendition text widget: the primary selection
// that button 1 sweeps out by position, word, line or all (successive
// clicks), extends with shift, and follows past the text area by
// scrolling; and the keyboard's anchor, key-select, select-all and add mode.
#include <Xm/RendTextP.h>
#include <Xm/TextInP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstdlib>

#include "MotifPrivate.h"
#include "RTextIn.h"

namespace vexa_textin {

namespace {

// Bounds of the unit of scan type `type` around pos.
void unit_bounds(TW tw, XmTextPosition pos, XmTextScanType type, XmTextPosition* left, XmTextPosition* right)
{
    // Any scan type not listed here, XmSELECT_ALL among them, covers the whole text from 0 to
    // last(tw); XmSELECT_POSITION gives an empty range at pos.
    switch (type) {
    case XmSELECT_POSITION: *left = *right = pos; break;
    // Whitespace units are bounded exactly as words are.
    case XmSELECT_WORD:
    case XmSELECT_WHITESPACE:
        *left = scan(tw, pos, XmSELECT_WORD, XmsdLeft, 1, False);
        *right = scan(tw, pos, XmSELECT_WORD, XmsdRight, 1, False);
        break;
    case XmSELECT_LINE:
        *left = scan(tw, pos, XmSELECT_LINE, XmsdLeft, 1, False);
        *right = scan(tw, pos, XmSELECT_LINE, XmsdRight, 1, True);
        break;
    case XmSELECT_PARAGRAPH:
        *left = scan(tw, pos, XmSELECT_PARAGRAPH, XmsdLeft, 1, False);
        *right = scan(tw, pos, XmSELECT_PARAGRAPH, XmsdRight, 1, True);
        break;
    default:
        *left = 0;
        *right = last(tw);
        break;
    }
}

// Button-1 selection: start, drag and end.
void start_selection(TW tw, XEvent* event)
{
    Widget w = w_of(tw);
    InputData d = input_of(w);
    Time time = _XmRendTextEventTime(w, event);
    XmTextPosition pos = pos_at(tw, event);
    int multi = XtGetMultiClickTime(XtDisplay(w));
    // A press repeats only when an earlier press time is recorded and this one is later by less
    // than the multi-click time; e.g. with 200 ms, presses at 1000 and 1150 repeat, while 1000 and
    // 1200 start over.
    bool repeat = d->lasttime && time > d->lasttime && time - d->lasttime < Time(multi);
    if (repeat) {
        // Finds the current type in sarray and takes the next one, wrapping; e.g. with position,
        // word, line, all, a fifth quick click is back at position. If stype is not in the array,
        // i ends at sarraycount and the index becomes 1 (for a count above 1).
        int i = 0;
        while (i < d->sarraycount && d->sarray[i] != d->stype)
            ++i;
        d->stype = d->sarray[(i + 1) % d->sarraycount];
    } else {
        d->stype = d->sarray[0];
    }
    d->lasttime = time;
    // The press point is the hint that adjust_selection measures the drag threshold from.
    if (event && (event->type == ButtonPress || event->type == ButtonRelease)) {
        d->selectionHint.x = event->xbutton.x;
        d->selectionHint.y = event->xbutton.y;
    }
    XmTextPosition left, right;
    unit_bounds(tw, pos, d->stype, &left, &right);
    // origLeft and origRight keep the first unit, so a later drag can grow the selection from it
    // but never cut into it; the anchor is the unit's left end.
    d->origLeft = left;
    d->origRight = right;
    d->anchor = left;
    d->extending = False;
    d->sel_start = True;
    d->extendDir = XmsdRight;
    set_selection(tw, left, right, time);
    // A position click puts the cursor at the pointer; a larger unit puts it at the unit's left
    // end, and the destination follows the cursor.
    _XmRendTextSetCursorPosition(w, d->stype == XmSELECT_POSITION ? pos : left);
    _XmRendTextSetDestinationSelection(w, cursor(tw), False, time);
}

// Extends the selection being made to the unit around pos.
void extend_to(TW tw, XmTextPosition pos, Time time)
{
    InputData d = input_of(w_of(tw));
    XmTextPosition left, right;
    unit_bounds(tw, pos, d->stype, &left, &right);
    // The selection is the union of the original unit and the unit at pos; e.g. original word
    // [10,15) dragged into word [30,36) gives [10,36) with the cursor at 36, and dragged to word
    // [2,6) gives [2,15) with the cursor at 2.
    XmTextPosition from = std::min(left, d->origLeft);
    XmTextPosition to = std::max(right, d->origRight);
    bool leftwards = pos < d->origLeft;
    set_selection(tw, from, to, time);
    _XmRendTextSetCursorPosition(w_of(tw), leftwards ? from : to);
}

// The scroll bar's delays govern auto-scrolling; without one, 200 and 100 ms.
unsigned long scroll_delay(TW tw, bool initial)
{
    XmRendTextOutputData o = tw->text.output->data;
    // The vertical bar's delays are preferred over the horizontal bar's; the result is at least 1
    // ms even if the resource holds zero or less.
    Widget bar = o->vbar ? o->vbar : o->hbar;
    int delay = initial ? 200 : 100;
    if (bar)
        XtVaGetValues(bar, initial ? XmNinitialDelay : XmNrepeatDelay, &delay, nullptr);
    return (unsigned long)std::max(delay, 1);
}

// True when the point lies in a margin or beyond the window; the right and bottom limits are
// exclusive.
bool outside_text(TW tw, int x, int y)
{
    XmRendTextOutputData o = tw->text.output->data;
    Widget w = w_of(tw);
    return y < o->topmargin || y >= int(w->core.height) - o->bottommargin || x < o->leftmargin ||
        x >= int(w->core.width) - o->rightmargin;
}

// While a drag selection is held outside the text area, the text scrolls
// towards the pointer and the selection follows.
void BrowseScroll(XtPointer closure, XtIntervalId*)
{
    Widget w = static_cast<Widget>(closure);
    TW tw = tw_of(w);
    InputData d = input_of(w);
    // The timer has already fired, so its id is cleared before anything else and
    // stop_browse_scroll will not remove it again.
    d->select_id = 0;
    // Once the drag has ended or the pointer is back inside, no new timeout is added and the
    // scrolling stops.
    if (!d->extending)
        return;
    XmRendTextOutputData o = tw->text.output->data;
    int x = d->select_pos_x, y = d->select_pos_y;
    if (!outside_text(tw, x, y))
        return;
    // These are inclusive bounds of the text area; the pointer is clamped to them below, so the
    // selection follows to the visible edge nearest the pointer.
    int top = o->topmargin, bottom = int(w->core.height) - o->bottommargin - 1;
    int left = o->leftmargin, right = int(w->core.width) - o->rightmargin - 1;
    // Each tick scrolls one line vertically and one average character width horizontally.
    if (y < top)
        XmRendTextScroll(w, -1);
    else if (y > bottom)
        XmRendTextScroll(w, 1);
    if (x < left)
        _XmRendTextChangeHOffset(tw, -o->averagecharwidth);
    else if (x > right)
        _XmRendTextChangeHOffset(tw, o->averagecharwidth);
    XmTextPosition pos =
        tw->text.output->XYToPos(tw, Position(std::clamp(x, left, right)), Position(std::clamp(y, top, bottom)));
    extend_to(tw, pos, XtLastTimestampProcessed(XtDisplay(w)));
    // Later ticks use the repeat delay; only the first used the initial delay.
    d->select_id = XtAppAddTimeOut(XtWidgetToApplicationContext(w), scroll_delay(tw, false), BrowseScroll, w);
}

void stop_browse_scroll(InputData d)
{
    // Zeroing the id lets adjust_selection arm a fresh timer when the pointer leaves again.
    if (d->select_id)
        XtRemoveTimeOut(d->select_id);
    d->select_id = 0;
}

void adjust_selection(TW tw, XEvent* event)
{
    Widget w = w_of(tw);
    InputData d = input_of(w);
    // Only a selection started by button 1 or an extend in progress is adjusted.
    if (!d->sel_start && !d->extending)
        return;
    if (event && event->type == MotionNotify) {
        // Before extending begins, motion within threshold pixels of the hint in both x and y is
        // ignored; e.g. threshold 5 and hint (100,40): motion to (104,43) is ignored, (106,40)
        // starts the extend.
        if (!d->extending) {
            int dx = std::abs(event->xmotion.x - d->selectionHint.x);
            int dy = std::abs(event->xmotion.y - d->selectionHint.y);
            if (dx <= d->threshold && dy <= d->threshold)
                return;
        }
        d->select_pos_x = Position(event->xmotion.x);
        d->select_pos_y = Position(event->xmotion.y);
        // Outside the text the timer is armed once with the initial delay; inside it is cancelled,
        // so BrowseScroll runs only while the pointer is out.
        if (outside_text(tw, event->xmotion.x, event->xmotion.y)) {
            if (!d->select_id)
                d->select_id =
                    XtAppAddTimeOut(XtWidgetToApplicationContext(w), scroll_delay(tw, true), BrowseScroll, w);
        } else {
            stop_browse_scroll(d);
        }
    }
    // Non-motion events, such as the release, also extend to their own position.
    d->extending = True;
    extend_to(tw, pos_at(tw, event), _XmRendTextEventTime(w, event));
}

} // namespace

ACTION(SelectAll)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    // An anchor of 0 makes a later KeySelection run from the start of the text.
    d->anchor = 0;
    set_selection(tw, 0, last(tw), _XmRendTextEventTime(w, event));
}

ACTION(DeselectAll)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    set_selection(tw, cursor(tw), cursor(tw), _XmRendTextEventTime(w, event));
}

ACTION(StartPrimary)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    // Under an explicit focus policy the widget takes keyboard focus before the selection starts.
    if (_XmGetFocusPolicy(w) == XmEXPLICIT)
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    start_selection(tw, event);
}

ACTION(GrabFocus) { StartPrimary(w, event, params, num_params); }

ACTION(SetInsertionPoint)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    move_cursor(tw, pos_at(tw, event), event);
}

ACTION(DoSelection)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    // A release ends the scroll timer, makes a last extend if dragging, and clears both flags, so
    // motion without a new press is then ignored.
    if (event && event->type == MotionNotify) {
        adjust_selection(tw, event);
        return;
    }
    if (event && event->type == ButtonRelease) {
        stop_browse_scroll(d);
        if (d->extending)
            adjust_selection(tw, event);
        d->extending = False;
        d->sel_start = False;
    }
}

ACTION(SetAnchor)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    d->anchor = cursor(tw);
    _XmRendTextSetDestinationSelection(w, cursor(tw), False, _XmRendTextEventTime(w, event));
    // In add mode the existing selection stays; only the anchor and destination move.
    if (!tw->text.add_mode)
        set_selection(tw, cursor(tw), cursor(tw), _XmRendTextEventTime(w, event));
}

// With a direction, moves the cursor one character extending the selection;
// without, selects from the anchor to the cursor.
ACTION(KeySelection)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    // A direction moves one character, clamped to 0 and last(tw); without one the range is
    // ordered, e.g. anchor 20 and cursor 8 select [8,20).
    if (has_param(params, num_params, "right")) {
        move_to(tw, event, std::min(cursor(tw) + 1, last(tw)), true);
        return;
    }
    if (has_param(params, num_params, "left")) {
        move_to(tw, event, std::max<XmTextPosition>(cursor(tw) - 1, 0), true);
        return;
    }
    XmTextPosition a = d->anchor, pos = cursor(tw);
    set_selection(tw, std::min(a, pos), std::max(a, pos), _XmRendTextEventTime(w, event));
}

ACTION(ExtendStart)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    XmTextPosition left, right;
    XmTextPosition pos = pos_at(tw, event);
    // Without a selection the extend starts from the cursor; an anchor outside the selection is
    // moved to its left end.
    if (!get_selection(tw, &left, &right)) {
        left = right = d->anchor = cursor(tw);
    } else if (d->anchor < left || d->anchor > right) {
        d->anchor = left;
    }
    // Extend from the end that stays put.
    d->origLeft = d->origRight = pos <= d->anchor ? right : left;
    // Outside the selection the side of pos decides alone; e.g. selection [10,20), anchor 10: pos
    // 15 keeps 10 and extends right, pos 5 keeps 20 and the cursor goes to the new left end.
    if (pos <= left)
        d->origLeft = d->origRight = right;
    else if (pos >= right)
        d->origLeft = d->origRight = left;
    if (event && event->type == ButtonPress) {
        d->selectionHint.x = event->xbutton.x;
        d->selectionHint.y = event->xbutton.y;
    }
    // stype is left from the last start_selection, so a word selection also extends by words.
    d->extending = True;
    d->sel_start = False;
    XmTextPosition ul, ur;
    unit_bounds(tw, pos, d->stype, &ul, &ur);
    XmTextPosition from = std::min(ul, d->origLeft), to = std::max(ur, d->origRight);
    set_selection(tw, from, to, _XmRendTextEventTime(w, event));
    _XmRendTextSetCursorPosition(w, pos < d->origLeft ? from : to);
}

ACTION(ExtendAdjust)
{
    UNUSED_ARGS;
    adjust_selection(tw_of(w), event);
}

ACTION(ExtendEnd)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    // sel_start is left untouched here; only the extend ends.
    stop_browse_scroll(d);
    if (d->extending)
        adjust_selection(tw, event);
    d->extending = False;
    _XmRendTextSetDestinationSelection(w, cursor(tw), False, _XmRendTextEventTime(w, event));
}

ACTION(SetSelectionHint)
{
    UNUSED_ARGS;
    InputData d = input_of(w);
    // Only button events carry coordinates in xbutton.
    if (event && (event->type == ButtonPress || event->type == ButtonRelease)) {
        d->selectionHint.x = event->xbutton.x;
        d->selectionHint.y = event->xbutton.y;
    }
}

ACTION(ToggleAddMode)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    XmRendTextSetAddMode(w, !tw->text.add_mode);
    // When add mode is now on and nothing is selected, the anchor moves to the cursor so key
    // selection starts there.
    if (tw->text.add_mode) {
        XmTextPosition left, right;
        if (!get_selection(tw, &left, &right))
            input_of(w)->anchor = cursor(tw);
    }
}

} // namespace vexa_textin
