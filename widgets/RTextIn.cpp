// Input object of the rendition text widget: input resources, the input
// part's operations and the action table bound by the text widget's default
// translations. The actions live by job in RTextInMove.cpp (cursor motion
// and scrolling), RTextInEdit.cpp (editing), RTextInSelect.cpp (primary
// selection), RTextInTransfer.cpp (secondary selection, drags, primary and
// clipboard transfers) and RTextInFocus.cpp (focus, traversal and
// activation); the secondary selection and drag and drop (RTextDrag.cpp) and
// the destination (RTextDest.cpp) have modules of their own.
#include <Xm/RendTextP.h>
#include <Xm/TransltnsP.h>
#include <Xm/TextInP.h>
#include <Xm/XmIm.h>
#include <Xm/XmP.h>
#include <X11/Xatom.h>

#include <climits>
#include <cstring>
#include <initializer_list>

#include "MotifPrivate.h"
#include "RTextIn.h"

using namespace vexa_textin;

namespace {

// Default scan types; copy_sarray also falls back on this array when the resource gives none.
XmTextScanType sarray[] = {XmSELECT_POSITION, XmSELECT_WORD, XmSELECT_LINE, XmSELECT_ALL};

// Offsets are into InputDataRec, so Xt reads and writes these resources in the input data, not in
// the widget record.
#define IOff(f) XtOffsetOf(InputDataRec, f)
// Immediate defaults: the array above with its count of 4, pending delete on, and a select
// threshold of 5.
XtResource input_resources[] = {
    {(char*)XmNselectionArray, (char*)XmCSelectionArray, (char*)XmRPointer, sizeof(XtPointer), IOff(sarray),
     XmRImmediate, (XtPointer)sarray},
    {(char*)XmNselectionArrayCount, (char*)XmCSelectionArrayCount, (char*)XmRInt, sizeof(int), IOff(sarraycount),
     XmRImmediate, (XtPointer)4},
    {(char*)XmNpendingDelete, (char*)XmCPendingDelete, (char*)XmRBoolean, sizeof(Boolean), IOff(pendingdelete),
     XmRImmediate, (XtPointer)True},
    {(char*)XmNselectThreshold, (char*)XmCSelectThreshold, (char*)XmRInt, sizeof(int), IOff(threshold), XmRImmediate,
     (XtPointer)5},
};
#undef IOff

// Replaces d->sarray by a private XtMalloc copy of sarraycount entries, so InputSetValues and
// InputDestroy can free whatever array the input data holds. A null array or a count of zero or
// less falls back to the four default entries.
void copy_sarray(InputData d)
{
    if (!d->sarray)
        d->sarray = sarray;
    if (d->sarraycount <= 0)
        d->sarraycount = 4;
    auto* copy = reinterpret_cast<XmTextScanType*>(XtMalloc(Cardinal(sizeof(XmTextScanType) * size_t(d->sarraycount))));
    std::memcpy(copy, d->sarray, sizeof(XmTextScanType) * size_t(d->sarraycount));
    d->sarray = copy;
}

// ---- input part operations ----

void Invalidate(XmRendTextWidget tw, XmTextPosition start, XmTextPosition, long delta)
{
    // Shifts the original selection ends after an edit at start by delta; a delta of LONG_MAX
    // leaves them. The left end moves only when strictly after start, the right end also when at
    // start. Example: ends 10 and 15, three characters inserted at 10: left stays 10, right
    // becomes 18.
    InputData d = input_of(w_of(tw));
    if (!d || delta == LONG_MAX)
        return;
    if (d->origLeft > start)
        d->origLeft += delta;
    if (d->origRight >= start)
        d->origRight += delta;
}

void InputGetValues(Widget w, ArgList args, Cardinal n)
{
    InputData d = input_of(w);
    if (d)
        XtGetSubvalues(d, input_resources, XtNumber(input_resources), args, n);
}

void InputSetValues(Widget, Widget, Widget nw, ArgList args, Cardinal* n)
{
    InputData d = input_of(nw);
    if (!d)
        return;
    XmTextScanType* before = d->sarray;
    // Xt stores the new values straight into the input data, so a new array pointer is caller
    // storage until copied.
    XtSetSubvalues(d, input_resources, XtNumber(input_resources), args, *n);
    // Only a changed pointer is copied. The old array, a copy owned by the widget, is freed after
    // the new copy is made.
    if (d->sarray != before) {
        copy_sarray(d);
        XtFree(reinterpret_cast<char*>(before));
    }
}

void InputDestroy(Widget w)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    Display* dpy = XtDisplay(w);
    Time time = XtLastTimestampProcessed(dpy);
    // The destination is cleared only when this widget holds it.
    if (XmGetDestination(dpy) == w)
        _XmSetDestination(dpy, nullptr);
    Atom dest = XInternAtom(dpy, "_MOTIF_DESTINATION", False);
    // An unrealized widget has no window and owns no selection, so nothing is disowned for it.
    for (Atom a : {dest, Atom(XA_PRIMARY), Atom(XA_SECONDARY)})
        if (XtWindow(w) && XGetSelectionOwner(dpy, a) == XtWindow(w))
            XtDisownSelection(w, a, time);
    _XmRendTextReleaseHeldPress(w);
    if (d->select_id)
        XtRemoveTimeOut(d->select_id);
    // The array is freed before the data that points to it, and the data before the input record.
    // The input pointer is then cleared.
    XtFree(reinterpret_cast<char*>(d->sarray));
    XtFree(reinterpret_cast<char*>(d));
    XtFree(reinterpret_cast<char*>(tw->text.input));
    tw->text.input = nullptr;
    XmImUnregister(w);
}

// ---- action table ----

ACTION(VoidAction) { UNUSED_ARGS; }

// Action names for the translations, each bound to its function; the three quick-action names map
// to VoidAction, which does nothing.
XtActionsRec actions_table[] = {
    {(char*)"self-insert", SelfInsert},
    {(char*)"insert-string", InsertString},
    {(char*)"grab-focus", GrabFocus},
    {(char*)"set-insertion-point", SetInsertionPoint},
    {(char*)"forward-character", ForwardChar},
    {(char*)"backward-character", BackwardChar},
    {(char*)"forward-word", ForwardWord},
    {(char*)"backward-word", BackwardWord},
    {(char*)"forward-paragraph", ForwardParagraph},
    {(char*)"backward-paragraph", BackwardParagraph},
    {(char*)"beginning-of-line", BeginningOfLine},
    {(char*)"end-of-line", EndOfLine},
    {(char*)"next-line", NextLine},
    {(char*)"previous-line", PreviousLine},
    {(char*)"next-page", NextPage},
    {(char*)"previous-page", PreviousPage},
    {(char*)"page-left", PageLeft},
    {(char*)"page-right", PageRight},
    {(char*)"beginning-of-file", BeginningOfFile},
    {(char*)"end-of-file", EndOfFile},
    {(char*)"move-destination", MoveDestination},
    {(char*)"scroll-one-line-up", ScrollOneLineUp},
    {(char*)"scroll-one-line-down", ScrollOneLineDown},
    {(char*)"scroll-cursor-vertically", ScrollCursorVertically},
    {(char*)"delete-selection", DeleteSelection},
    {(char*)"delete-next-character", DeleteForwardChar},
    {(char*)"delete-previous-character", DeleteBackwardChar},
    {(char*)"delete-next-word", DeleteForwardWord},
    {(char*)"delete-previous-word", DeleteBackwardWord},
    {(char*)"delete-to-end-of-line", DeleteToEndOfLine},
    {(char*)"delete-to-start-of-line", DeleteToStartOfLine},
    {(char*)"kill-selection", KillSelection},
    {(char*)"kill-next-character", KillForwardChar},
    {(char*)"kill-previous-character", KillBackwardChar},
    {(char*)"kill-next-word", KillForwardWord},
    {(char*)"kill-previous-word", KillBackwardWord},
    {(char*)"kill-to-end-of-line", KillToEndOfLine},
    {(char*)"kill-to-start-of-line", KillToStartOfLine},
    {(char*)"unkill", Unkill},
    {(char*)"stuff", Stuff},
    {(char*)"newline-and-indent", InsertNewLineAndIndent},
    {(char*)"newline-and-backup", InsertNewLineAndBackup},
    {(char*)"newline", InsertNewLine},
    {(char*)"select-all", SelectAll},
    {(char*)"deselect-all", DeselectAll},
    {(char*)"select-start", StartPrimary},
    {(char*)"quick-cut-set", VoidAction},
    {(char*)"quick-copy-set", VoidAction},
    {(char*)"do-quick-action", VoidAction},
    {(char*)"key-select", KeySelection},
    {(char*)"set-anchor", SetAnchor},
    {(char*)"select-adjust", DoSelection},
    {(char*)"select-end", DoSelection},
    {(char*)"extend-start", ExtendStart},
    {(char*)"extend-adjust", ExtendAdjust},
    {(char*)"extend-end", ExtendEnd},
    {(char*)"set-selection-hint", SetSelectionHint},
    {(char*)"process-bdrag", ProcessBDrag},
    {(char*)"process-bdrag-event", ProcessBDragEvent},
    {(char*)"process-bselect", ProcessBSelect},
    {(char*)"process-bselect-event", ProcessBSelectEvent},
    {(char*)"secondary-start", StartSecondary},
    {(char*)"secondary-drag", StartDrag},
    {(char*)"secondary-adjust", ExtendSecondary},
    {(char*)"secondary-notify", ExtendSecondaryEnd},
    {(char*)"clear-selection", ClearSelection},
    {(char*)"copy-to", CopyTo},
    {(char*)"link-to", LinkTo},
    {(char*)"move-to", MoveTo},
    {(char*)"copy-primary", CopyPrimary},
    {(char*)"cut-primary", CutPrimary},
    {(char*)"link-primary", LinkPrimary},
    {(char*)"copy-clipboard", CopyClipboard},
    {(char*)"cut-clipboard", CutClipboard},
    {(char*)"paste-clipboard", PasteClipboard},
    {(char*)"beep", Beep},
    {(char*)"redraw-display", RedrawDisplay},
    {(char*)"activate", Activate},
    {(char*)"toggle-overstrike", ToggleOverstrike},
    {(char*)"toggle-add-mode", ToggleAddMode},
    {(char*)"Help", _XmPrimitiveHelp},
    {(char*)"enter", _XmPrimitiveEnter},
    {(char*)"leave", TextLeave},
    {(char*)"focusIn", TextFocusIn},
    {(char*)"focusOut", TextFocusOut},
    {(char*)"unmap", _XmPrimitiveUnmap},
    {(char*)"process-cancel", ProcessCancel},
    {(char*)"process-return", ProcessReturn},
    {(char*)"process-tab", ProcessTab},
    {(char*)"process-up", ProcessUp},
    {(char*)"process-down", ProcessDown},
    {(char*)"process-shift-up", ProcessShiftUp},
    {(char*)"process-shift-down", ProcessShiftDown},
    {(char*)"process-home", ProcessHome},
    {(char*)"traverse-next", TraverseDown},
    {(char*)"traverse-prev", TraverseUp},
    {(char*)"traverse-home", TraverseHome},
    {(char*)"next-tab-group", TraverseNextTabGroup},
    {(char*)"prev-tab-group", TraversePrevTabGroup},
    {(char*)"page-up", MovePageUp},
    {(char*)"page-down", MovePageDown},
    {(char*)"process-left", ProcessLeft},
    {(char*)"process-right", ProcessRight},
    {(char*)"process-shift-left", ProcessShiftLeft},
    {(char*)"process-shift-right", ProcessShiftRight},
};

// The base for the secondary resources is the input data, matching the offsets of input_resources.
XtPointer InputBaseProc(Widget w, XtPointer)
{
    InputData d = input_of(w);
    return d;
}

} // namespace

namespace vexa_textin {

XmTextPosition pos_at(TW tw, XEvent* event)
{
    // Only button and motion events carry a usable pointer position; a missing event or any other
    // type gives the cursor position.
    if (!event)
        return cursor(tw);
    Position x = 0, y = 0;
    switch (event->type) {
    case ButtonPress:
    case ButtonRelease:
        x = Position(event->xbutton.x);
        y = Position(event->xbutton.y);
        break;
    case MotionNotify:
        x = Position(event->xmotion.x);
        y = Position(event->xmotion.y);
        break;
    case KeyPress:
    case KeyRelease: return cursor(tw);
    default: return cursor(tw);
    }
    return tw->text.output->XYToPos(tw, x, y);
}

} // namespace vexa_textin

extern "C" {

// The table and its size are exported for the widget class.
XtActionsRec* _XmdefaultRendTextActionsTable = actions_table;
Cardinal _XmdefaultRendTextActionsTableSize = XtNumber(actions_table);

// The event's own timestamp for key, button, motion and crossing events; a null event or any other
// type gives the display's last processed timestamp.
Time _XmRendTextEventTime(Widget w, XEvent* e)
{
    if (e) {
        switch (e->type) {
        case KeyPress:
        case KeyRelease: return e->xkey.time;
        case ButtonPress:
        case ButtonRelease: return e->xbutton.time;
        case MotionNotify: return e->xmotion.time;
        case EnterNotify:
        case LeaveNotify: return e->xcrossing.time;
        default: break;
        }
    }
    return XtLastTimestampProcessed(XtDisplay(w));
}

void _XmRendTextInputCreate(Widget w, ArgList args, Cardinal num_args)
{
    TW tw = tw_of(w);
    // The input record and its data are zero-filled, so the press timeout id and the original
    // selection ends start at zero.
    auto* input = reinterpret_cast<XmRendTextInput>(XtCalloc(1, sizeof(XmRendTextInputRec)));
    auto* d = reinterpret_cast<InputData>(XtCalloc(1, sizeof(InputDataRec)));
    tw->text.input = input;
    input->data = d;
    // Resources are fetched before copy_sarray, which reads the array and count they set.
    XtGetSubresources(w, d, nullptr, nullptr, input_resources, XtNumber(input_resources), args, num_args);
    d->widget = reinterpret_cast<XmTextWidget>(w);
    copy_sarray(d);
    // The first scan type comes from the private copy, which holds at least one entry.
    d->stype = d->sarray[0];
    d->extendDir = XmsdRight;
    input->Invalidate = Invalidate;
    input->GetValues = InputGetValues;
    input->SetValues = InputSetValues;
    input->destroy = InputDestroy;
    // An editable widget is switched off and back on, so that XmRendTextSetEditable's change to
    // editable runs now that the input record exists.
    if (tw->text.editable) {
        XmRendTextSetEditable(w, False);
        XmRendTextSetEditable(w, True);
    }
    // A widget laid out top to bottom takes the vertical key bindings.
    if (XmDirectionMatch(XmPrim_layout_direction(reinterpret_cast<XmPrimitiveWidget>(w)),
                         XmTOP_TO_BOTTOM_RIGHT_TO_LEFT))
        XtOverrideTranslations(w, XtParseTranslationTable(_XmTextIn_XmTextVEventBindings));
    _XmRendTextRegisterDropSite(w);
}

void _XmRendTextInputGetSecResData(XmSecondaryResourceData* data)
{
    // The caller gets a new record and a copy of the resource list; base_proc points the resources
    // at the input data.
    auto* rec = reinterpret_cast<XmSecondaryResourceData>(XtCalloc(1, sizeof(XmSecondaryResourceDataRec)));
    auto* res = reinterpret_cast<XtResourceList>(XtMalloc(sizeof(input_resources)));
    std::memcpy(res, input_resources, sizeof(input_resources));
    rec->resources = res;
    rec->num_resources = XtNumber(input_resources);
    rec->name = nullptr;
    rec->res_class = nullptr;
    rec->client_data = nullptr;
    rec->base_proc = InputBaseProc;
    *data = rec;
}

Boolean _XmRendTextNeedsPendingDeleteDis(Widget w, XmTextPosition* left, XmTextPosition* right, int check_add_mode)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    // With no selection, both ends are set to the cursor and the answer is False.
    if (!(*src(tw)->GetSelection)(src(tw), left, right)) {
        *left = *right = cursor(tw);
        return False;
    }
    // When check_add_mode is set and add mode is off, any non-empty selection counts, wherever the
    // cursor is.
    if (check_add_mode && !tw->text.add_mode)
        return *left != *right;
    // Otherwise pending delete must be on, and the cursor must lie within the selection, ends
    // included. Example: selection [4,9), cursor 9 gives True; cursor 10 gives False.
    return d && d->pendingdelete && *left != *right && *left <= cursor(tw) && *right >= cursor(tw);
}

} // extern "C"
