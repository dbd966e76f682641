// Focus, traversal and activation actions of the rendition text widget:
// focus in and out (with their callbacks and the input method's focus),
// activate, moving between widgets and tab groups, and the return, tab and
// cancel keys, which a single-line widget gives to the traversal or its
// parent and a multi-line one keeps for the text (cancel first ends a
// secondary sweep in progress).
#include <Xm/RendTextP.h>
#include <Xm/TextInP.h>
#include <Xm/XmIm.h>
#include <Xm/XmP.h>

#include "MotifPrivate.h"
#include "RTextIn.h"

namespace vexa_textin {

ACTION(Activate)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    XmAnyCallbackStruct cb{XmCR_ACTIVATE, event};
    if (tw->text.activate_callback)
        XtCallCallbackList(w, tw->text.activate_callback, &cb);
    XmParentInputActionRec p{XmINPUT_ACTION, event, XmPARENT_ACTIVATE, params, num_params};
    _XmParentProcess(XtParent(w), reinterpret_cast<XmParentProcessData>(&p));
}

ACTION(TextFocusIn)
{
    TW tw = tw_of(w);
    if (event && event->xfocus.send_event) {
        XmAnyCallbackStruct cb{XmCR_FOCUS, event};
        if (tw->text.focus_callback)
            XtCallCallbackList(w, tw->text.focus_callback, &cb);
        if (tw->text.editable) {
            Position x = 0, y = 0;
            tw->text.output->PosToXY(tw, cursor(tw), &x, &y);
            XPoint spot{x, y};
            Arg a[1];
            XtSetArg(a[0], XmNspotLocation, &spot);
            XmImSetFocusValues(w, a, 1);
        }
    }
    _XmPrimitiveFocusIn(w, event, params, num_params);
}

ACTION(TextFocusOut)
{
    TW tw = tw_of(w);
    if (event && event->xfocus.send_event) {
        if (tw->text.editable)
            XmImUnsetFocus(w);
        XmTextVerifyCallbackStruct cb{};
        cb.reason = XmCR_LOSING_FOCUS;
        cb.event = event;
        cb.doit = True;
        cb.currInsert = cb.newInsert = cursor(tw);
        if (tw->text.losing_focus_callback)
            XtCallCallbackList(w, tw->text.losing_focus_callback, &cb);
    }
    _XmPrimitiveFocusOut(w, event, params, num_params);
}

ACTION(TextLeave) { _XmPrimitiveLeave(w, event, params, num_params); }

ACTION(ProcessCancel)
{
    InputData d = input_of(w);
    if (d->Sel2Extending) {
        d->cancel = True;
        _XmRendTextSetSel2(w, 1, 0, _XmRendTextEventTime(w, event));
        XtUngrabKeyboard(w, _XmRendTextEventTime(w, event));
        d->Sel2Extending = False;
        return;
    }
    XmParentInputActionRec p{XmINPUT_ACTION, event, XmPARENT_CANCEL, params, num_params};
    _XmParentProcess(XtParent(w), reinterpret_cast<XmParentProcessData>(&p));
}

ACTION(ProcessReturn)
{
    if (tw_of(w)->text.edit_mode == XmSINGLE_LINE_EDIT)
        Activate(w, event, params, num_params);
    else
        InsertNewLine(w, event, params, num_params);
}

ACTION(TraverseNextTabGroup)
{
    UNUSED_ARGS;
    XmProcessTraversal(w, XmTRAVERSE_NEXT_TAB_GROUP);
}

ACTION(TraversePrevTabGroup)
{
    UNUSED_ARGS;
    XmProcessTraversal(w, XmTRAVERSE_PREV_TAB_GROUP);
}

ACTION(TraverseDown)
{
    UNUSED_ARGS;
    XmProcessTraversal(w, XmTRAVERSE_NEXT);
}

ACTION(TraverseUp)
{
    UNUSED_ARGS;
    XmProcessTraversal(w, XmTRAVERSE_PREV);
}

ACTION(TraverseHome)
{
    UNUSED_ARGS;
    XmProcessTraversal(w, XmTRAVERSE_HOME);
}

ACTION(ProcessTab)
{
    TW tw = tw_of(w);
    if (tw->text.edit_mode == XmSINGLE_LINE_EDIT) {
        TraverseNextTabGroup(w, event, params, num_params);
        return;
    }
    if (!editable_or_bell(tw))
        return;
    insert_text(tw, event, "\t", 1);
}

} // namespace vexa_textin
