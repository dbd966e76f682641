// Secondary selection and drag and drop of the rendition text widget: the
// SECONDARY selection that button 2 sweeps out, the drag of the primary
// selection (at once, or from a button-1 press held inside it) and the
// widget's drop site. The actions that drive them are the input module's.
#include <Xm/RendTextP.h>
#include <Xm/DragDrop.h>
#include <Xm/TextInP.h>
#include <Xm/TransferP.h>
#include <Xm/XmP.h>
#include <X11/Xatom.h>

#include "MotifPrivate.h"

namespace {

// ---- drag of the primary selection ----

void free_transfer_action(InputData d)
{
    // Returns at once when no press is saved, so both the release and the start of a held drag can
    // call this without checking first.
    if (!d->transfer_action)
        return;
    XtFree(reinterpret_cast<char*>(d->transfer_action->event));
    XtFree(reinterpret_cast<char*>(d->transfer_action));
    // Cleared so that the next held press allocates a fresh record instead of reusing freed
    // memory.
    d->transfer_action = nullptr;
}

// The press was held for the multi-click time: the drag starts.
void DragTimer(XtPointer closure, XtIntervalId*)
{
    Widget w = static_cast<Widget>(closure);
    // The timeout has already fired, so its id is cleared before _XmRendTextStartHeldDrag runs;
    // otherwise that function would try to remove a timer that no longer exists.
    input_of(w)->drag_id = 0;
    _XmRendTextStartHeldDrag(w);
}

} // namespace

extern "C" {

void _XmRendTextStartDrag(Widget w, XEvent* event)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    d->drag_id = 0;
    XmTextPosition left, right;
    XmTextSource source = tw->text.source;
    // A drag starts only from a nonempty primary selection; with no selection, or one where left
    // equals right, the press does nothing here.
    if (!(*source->GetSelection)(source, &left, &right) || left >= right)
        return;
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNcursorBackground, w->core.background_pixel);
    n++;
    XtSetArg(args[n], XmNcursorForeground, reinterpret_cast<XmPrimitiveWidget>(w)->primitive.foreground);
    n++;
    XtSetArg(args[n], XmNsourceCursorIcon, XmeGetTextualDragIcon(w));
    n++;
    // A widget that is not editable offers only a copy, so a drop can never take its text away.
    XtSetArg(args[n], XmNdragOperations, tw->text.editable ? (XmDROP_MOVE | XmDROP_COPY) : XmDROP_COPY);
    n++;
    XmeDragSource(w, nullptr, event, args, n);
}

void _XmRendTextHoldDragPress(Widget w, XEvent* event)
{
    InputData d = input_of(w);
    // One record is kept across presses; each new press only overwrites the saved event.
    if (!d->transfer_action) {
        d->transfer_action = reinterpret_cast<_XmTextActionRec*>(XtCalloc(1, sizeof(_XmTextActionRec)));
        d->transfer_action->event = reinterpret_cast<XEvent*>(XtMalloc(sizeof(XEvent)));
    }
    *d->transfer_action->event = *event;
    d->selectionHint.x = event->xbutton.x;
    d->selectionHint.y = event->xbutton.y;
    d->sel_start = False;
    // A second press before the first one's timer fires restarts the wait, so only the latest
    // press can turn into a drag.
    if (d->drag_id)
        XtRemoveTimeOut(d->drag_id);
    d->drag_id = XtAppAddTimeOut(XtWidgetToApplicationContext(w), (unsigned long)XtGetMultiClickTime(XtDisplay(w)),
                                 DragTimer, w);
}

void _XmRendTextStartHeldDrag(Widget w)
{
    InputData d = input_of(w);
    if (d->drag_id)
        XtRemoveTimeOut(d->drag_id);
    d->drag_id = 0;
    if (!d->transfer_action)
        return;
    // Copied to the stack first, because free_transfer_action frees the saved event along with its
    // record.
    XEvent press_event = *d->transfer_action->event;
    free_transfer_action(d);
    _XmRendTextStartDrag(w, &press_event);
}

void _XmRendTextReleaseHeldPress(Widget w)
{
    InputData d = input_of(w);
    if (d->drag_id)
        XtRemoveTimeOut(d->drag_id);
    d->drag_id = 0;
    free_transfer_action(d);
}

// ---- secondary selection ----

Boolean _XmRendTextSetSel2(Widget w, XmTextPosition left, XmTextPosition right, Time time)
{
    InputData d = input_of(w);
    if (!d)
        return False;
    Display* dpy = XtDisplay(w);
    // The old secondary range loses its highlight before anything else, whatever the new range
    // turns out to be.
    if (d->hasSel2 && d->sel2Left < d->sel2Right)
        _XmRendTextSetHighlight(w, d->sel2Left, d->sel2Right, XmHIGHLIGHT_NORMAL);
    // A reversed range clears the stored range. A right end of -999 keeps ownership of SECONDARY,
    // while any other reversed pair also gives it up.
    if (right < left) {
        if (right != -999 && d->hasSel2) {
            XtDisownSelection(w, XA_SECONDARY, time ? time : XtLastTimestampProcessed(dpy));
            d->hasSel2 = False;
        }
        d->sel2Left = d->sel2Right = 0;
        return True;
    }
    // SECONDARY is claimed only once; later calls just move the range. If the claim fails, nothing
    // is stored.
    if (!d->hasSel2) {
        if (!XmeSecondarySource(w, time ? time : _XmValidTimestamp(w)))
            return False;
        d->hasSel2 = True;
    }
    d->sel2Left = left;
    d->sel2Right = right;
    // An empty range is still owned but is not highlighted, and _XmRendTextGetSel2 reports it as
    // no selection.
    if (left < right)
        _XmRendTextSetHighlight(w, left, right, XmHIGHLIGHT_SECONDARY_SELECTED);
    return True;
}

Boolean _XmRendTextGetSel2(Widget w, XmTextPosition* left, XmTextPosition* right)
{
    InputData d = input_of(w);
    if (!d || !d->hasSel2 || d->sel2Left >= d->sel2Right)
        return False;
    *left = d->sel2Left;
    *right = d->sel2Right;
    return True;
}

void _XmRendTextHandleSecondaryFinished(Widget w, XEvent* event)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    if (!d)
        return;
    XmTextPosition left, right;
    if (!_XmRendTextGetSel2(w, &left, &right))
        return;
    Time time = _XmRendTextEventTime(w, event);
    // (1, 0) is a reversed range other than -999, so this call drops the highlight and gives up
    // SECONDARY. The range was already copied into left and right.
    _XmRendTextSetSel2(w, 1, 0, time);
    if (d->selectionMove) {
        XmTextPosition c = tw->text.cursor_position;
        // The empty block makes the replace delete the range left to right, once the modify-verify
        // step allows it.
        XmTextBlockRec block{nullptr, 0, XmFMT_8_BIT}, newblock;
        Boolean free_block = False;
        XmTextPosition nc = c;
        if (_XmRendTextModifyVerify(tw, event, &left, &right, &nc, &block, &newblock, &free_block)) {
            (*tw->text.source->Replace)(reinterpret_cast<XmTextWidget>(tw), event, &left, &right, &newblock, False);
            // The verify step may hand back a block of its own, which must be freed here.
            if (free_block)
                XtFree(newblock.ptr);
            _XmRendTextValueChanged(tw, event);
        } else if (tw->text.verify_bell) {
            XBell(XtDisplay(w), 0);
        }
        d->selectionMove = False;
    }
    // If the display's destination is a rendition text widget, it takes _MOTIF_DESTINATION again
    // at its own cursor.
    Widget dest = XmGetDestination(XtDisplay(w));
    if (dest && XmIsRendText(dest))
        _XmRendTextSetDestinationSelection(dest, tw_of(dest)->text.cursor_position, False, time);
}

} // extern "C"

namespace {

// ---- drop site ----

void import_targets(Widget w, Atom targets[4])
{
    Display* dpy = XtDisplay(w);
    // The same four targets serve both as the registered import list and as the compatibility
    // check in DragProcCallback, and both pass the count 4.
    targets[0] = XmeGetEncodingAtom(w);
    targets[1] = XInternAtom(dpy, "COMPOUND_TEXT", False);
    targets[2] = XA_STRING;
    targets[3] = XInternAtom(dpy, "TEXT", False);
}

void DragProcCallback(Widget w, XtPointer, XtPointer call)
{
    auto* cb = static_cast<XmDragProcCallbackStruct*>(call);
    Atom targets[4];
    import_targets(w, targets);
    Atom* exports = nullptr;
    Cardinal num_exports = 0;
    XtVaGetValues(cb->dragContext, XmNexportTargets, &exports, XmNnumExportTargets, &num_exports, nullptr);
    switch (cb->reason) {
    case XmCR_DROP_SITE_ENTER_MESSAGE:
        // On entering, the site is valid only if the drag exports at least one of the four import
        // targets.
        cb->dropSiteStatus = XmTargetsAreCompatible(XtDisplay(w), exports, num_exports, targets, 4)
            ? XmVALID_DROP_SITE
            : XmINVALID_DROP_SITE;
        break;
    case XmCR_DROP_SITE_LEAVE_MESSAGE:
    case XmCR_DROP_SITE_MOTION_MESSAGE:
    // These reasons leave the status as it came in the callback structure.
    case XmCR_OPERATION_CHANGED: break;
    default: cb->dropSiteStatus = XmINVALID_DROP_SITE; break;
    }
    // Even a compatible drag is refused unless its operation is a move or a copy; a link, for
    // example, makes the site invalid.
    if (cb->dropSiteStatus == XmVALID_DROP_SITE && cb->operation != XmDROP_MOVE && cb->operation != XmDROP_COPY)
        cb->dropSiteStatus = XmINVALID_DROP_SITE;
}

} // namespace

extern "C" void _XmRendTextRegisterDropSite(Widget w)
{
    Atom targets[4];
    import_targets(w, targets);
    Arg args[3];
    XtSetArg(args[0], XmNimportTargets, targets);
    XtSetArg(args[1], XmNnumImportTargets, 4);
    XtSetArg(args[2], XmNdragProc, DragProcCallback);
    XmeDropSink(w, args, 3);
}
