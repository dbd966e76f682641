// Transfer actions of the rendition text widget: the secondary selection
// that button 2 sweeps out and its copy or move to the destination, the
// drag of the primary selection (button 2, or button 1 held inside it when
// the display gives button 1 transfers), copying the primary selection to
// the pointer or the cursor, and the clipboard. The transfers themselves
// are the selection module's (RTextSel.cpp) and RTextDrag.cpp's.
#include <Xm/RendTextP.h>
#include <Xm/Display.h>
#include <Xm/TextInP.h>
#include <Xm/TransferP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstdlib>

#include "RTextIn.h"

namespace vexa_textin {

namespace {

unsigned char btn1_transfer(Widget w)
{
    Widget display = XmGetXmDisplay(XtDisplay(w));
    unsigned char btn1 = XmOFF;
    if (display)
        XtVaGetValues(display, XmNenableBtn1Transfer, &btn1, nullptr);
    return btn1;
}

void call_action(Widget w, XEvent* event, String name)
{
    if (name && *name)
        XtCallActionProc(w, name, event, nullptr, 0);
}

bool in_primary(TW tw, XEvent* event)
{
    XmTextPosition left, right;
    if (!get_selection(tw, &left, &right))
        return false;
    XmTextPosition pos = pos_at(tw, event);
    return pos >= left && pos < right;
}

// Button 2 is up: a sweep started by its press ends, and the keyboard that
// the sweep took goes back, or the menus' accelerators and the window's
// other keys would reach this widget alone.
void end_sweep(Widget w, XEvent* event)
{
    InputData d = input_of(w);
    if (!d->Sel2Extending)
        return;
    d->Sel2Extending = False;
    XtUngrabKeyboard(w, _XmRendTextEventTime(w, event));
}

void transfer_to(Widget w, XEvent* event, XtEnum op)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    end_sweep(w, event);
    d->selectionMove = op == XmMOVE;
    d->selectionLink = op == XmLINK;
    if (d->hasSel2 && d->sel2Left < d->sel2Right) {
        XmeSecondaryTransfer(w, XmeGetEncodingAtom(w), op, _XmRendTextEventTime(w, event));
        return;
    }
    // Without a secondary selection the primary goes to the pointer.
    if (!tw->text.editable) {
        bell(tw);
        return;
    }
    XmTextPosition pos = pos_at(tw, event);
    XmePrimarySink(w, op, &pos, _XmRendTextEventTime(w, event));
}

void primary_to_cursor(Widget w, XEvent* event, XtEnum op)
{
    TW tw = tw_of(w);
    if (!editable_or_bell(tw))
        return;
    XmePrimarySink(w, op, nullptr, _XmRendTextEventTime(w, event));
}

} // namespace

ACTION(Stuff)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    if (!editable_or_bell(tw))
        return;
    // The primary selection goes in at the pointer.
    XmTextPosition pos = pos_at(tw, event);
    XmePrimarySink(w, XmCOPY, &pos, _XmRendTextEventTime(w, event));
}

ACTION(StartDrag)
{
    UNUSED_ARGS;
    _XmRendTextStartDrag(w, event);
}

ACTION(StartSecondary)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    XmTextPosition pos = pos_at(tw, event);
    d->Sel2OrigLeft = d->Sel2OrigRight = pos;
    d->Sel2Extending = True;
    d->sec_time = _XmRendTextEventTime(w, event);
    if (event && event->type == ButtonPress) {
        d->Sel2Hint.x = Position(event->xbutton.x);
        d->Sel2Hint.y = Position(event->xbutton.y);
    }
    if (XtGrabKeyboard(w, False, GrabModeAsync, GrabModeAsync, d->sec_time) != GrabSuccess)
        XmeWarning(w, (char*)"XtGrabKeyboard failed.");
}

ACTION(ProcessBDrag)
{
    TW tw = tw_of(w);
    if (in_primary(tw, event))
        StartDrag(w, event, params, num_params);
    else
        StartSecondary(w, event, params, num_params);
}

// Button 2 adjusts the selection when the display gives button 2 that role
// (first parameter), else it transfers (second parameter).
ACTION(ProcessBDragEvent)
{
    Cardinal pick = btn1_transfer(w) == XmBUTTON2_ADJUST ? 0 : 1;
    if (params && *num_params > pick)
        call_action(w, event, params[pick]);
}

ACTION(ExtendSecondary)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    InputData d = input_of(w);
    if (!d->Sel2Extending)
        return;
    if (event && event->type == MotionNotify) {
        int dx = std::abs(event->xmotion.x - d->Sel2Hint.x);
        int dy = std::abs(event->xmotion.y - d->Sel2Hint.y);
        if (!d->hasSel2 && dx <= d->threshold && dy <= d->threshold)
            return;
    }
    XmTextPosition pos = pos_at(tw, event);
    XmTextPosition from = std::min(pos, d->Sel2OrigLeft), to = std::max(pos, d->Sel2OrigRight);
    _XmRendTextSetSel2(w, from, to, _XmRendTextEventTime(w, event));
}

ACTION(ExtendSecondaryEnd)
{
    UNUSED_ARGS;
    InputData d = input_of(w);
    if (!d->Sel2Extending)
        return;
    end_sweep(w, event);
    if (!d->hasSel2 || d->sel2Left >= d->sel2Right)
        return;
    if (d->cancel) {
        d->cancel = False;
        _XmRendTextSetSel2(w, 1, 0, _XmRendTextEventTime(w, event));
        return;
    }
    XmeSecondaryTransfer(w, XmeGetEncodingAtom(w), d->selectionMove ? XmMOVE : XmCOPY, _XmRendTextEventTime(w, event));
}

ACTION(CopyTo)
{
    UNUSED_ARGS;
    transfer_to(w, event, XmCOPY);
}

ACTION(MoveTo)
{
    UNUSED_ARGS;
    transfer_to(w, event, XmMOVE);
}

ACTION(LinkTo)
{
    UNUSED_ARGS;
    transfer_to(w, event, XmLINK);
}

ACTION(CopyPrimary)
{
    UNUSED_ARGS;
    primary_to_cursor(w, event, XmCOPY);
}

ACTION(CutPrimary)
{
    UNUSED_ARGS;
    primary_to_cursor(w, event, XmMOVE);
}

ACTION(LinkPrimary)
{
    UNUSED_ARGS;
    primary_to_cursor(w, event, XmLINK);
}

ACTION(CopyClipboard)
{
    UNUSED_ARGS;
    XmRendTextCopy(w, _XmRendTextEventTime(w, event));
}

ACTION(CutClipboard)
{
    UNUSED_ARGS;
    if (!editable_or_bell(tw_of(w)))
        return;
    XmRendTextCut(w, _XmRendTextEventTime(w, event));
}

ACTION(PasteClipboard)
{
    UNUSED_ARGS;
    if (!editable_or_bell(tw_of(w)))
        return;
    XmRendTextPaste(w);
}

// Button 1: with button-1 transfer on, a press inside the primary selection
// waits for a drag (threshold or multi-click time); otherwise, and on any
// other press, the action named in the parameter runs.
ACTION(ProcessBSelect)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    String action = params && *num_params > 0 ? params[0] : nullptr;
    if (!event)
        return;
    switch (event->type) {
    case ButtonPress:
        if (btn1_transfer(w) != XmOFF && in_primary(tw, event)) {
            _XmRendTextHoldDragPress(w, event);
            return;
        }
        call_action(w, event, action);
        return;
    case MotionNotify:
        if (d->transfer_action) {
            int dx = std::abs(event->xmotion.x - d->selectionHint.x);
            int dy = std::abs(event->xmotion.y - d->selectionHint.y);
            if (dx > d->threshold || dy > d->threshold)
                _XmRendTextStartHeldDrag(w);
            return;
        }
        call_action(w, event, action);
        return;
    case ButtonRelease:
        if (d->transfer_action) {
            // A click in the selection without a drag places the cursor.
            _XmRendTextReleaseHeldPress(w);
            move_to(tw, event, pos_at(tw, event), false);
            return;
        }
        call_action(w, event, action);
        return;
    default: call_action(w, event, action);
    }
}

// With button-1 transfer on, the first parameter (a transfer action), else
// the second.
ACTION(ProcessBSelectEvent)
{
    Cardinal pick = btn1_transfer(w) != XmOFF ? 0 : 1;
    if (params && *num_params > pick)
        call_action(w, event, params[pick]);
}

} // namespace vexa_textin
