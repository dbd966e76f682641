// The destination of the rendition text widget: the _MOTIF_DESTINATION
// selection that marks where secondary transfers go, and the per-screen
// destination records, freed with the display.
#include <Xm/RendTextP.h>
#include <Xm/TextInP.h>
#include <Xm/XmP.h>

#include <cstdint>

#include "MotifPrivate.h"

namespace {

// ---- per-screen destination data ----

XContext dest_context = 0;

struct DestData {
    Widget widget;
    XmTextPosition position;
};

// The display goes away: so do its screens' destination records.
void FreeDestData(Widget w, XtPointer client, XtPointer)
{
    auto* ctx = static_cast<XmTextContextDataRec*>(client);
    XID key = XID(reinterpret_cast<uintptr_t>(ctx->screen));
    XPointer found = nullptr;
    if (XFindContext(XtDisplay(w), key, ctx->context, &found) == 0) {
        XDeleteContext(XtDisplay(w), key, ctx->context);
        XtFree(found);
    }
    XtFree(reinterpret_cast<char*>(ctx));
}

DestData* dest_data(Widget w)
{
    Display* dpy = XtDisplay(w);
    Screen* screen = XtScreen(w);
    if (dest_context == 0)
        dest_context = XUniqueContext();
    XPointer found = nullptr;
    if (XFindContext(dpy, XID(reinterpret_cast<uintptr_t>(screen)), dest_context, &found) == 0)
        return reinterpret_cast<DestData*>(found);
    auto* d = reinterpret_cast<DestData*>(XtCalloc(1, sizeof(DestData)));
    XSaveContext(dpy, XID(reinterpret_cast<uintptr_t>(screen)), dest_context, reinterpret_cast<XPointer>(d));
    auto* ctx = reinterpret_cast<XmTextContextDataRec*>(XtMalloc(sizeof(XmTextContextDataRec)));
    ctx->screen = screen;
    ctx->context = dest_context;
    ctx->type = _XM_IS_DEST_CTX;
    Widget xm_display = XmGetXmDisplay(dpy);
    if (xm_display)
        XtAddCallback(xm_display, XmNdestroyCallback, FreeDestData, ctx);
    return d;
}

} // namespace

extern "C" {

Boolean _XmRendTextHasDestination(Widget w)
{
    InputData d = input_of(w);
    return d && d->has_destination;
}

Boolean _XmRendTextSetDestinationSelection(Widget w, XmTextPosition position, Boolean disown, Time time)
{
    TW tw = tw_of(w);
    InputData d = input_of(w);
    if (!XtWindow(w) || !d)
        return False;
    Display* dpy = XtDisplay(w);
    Atom dest = XInternAtom(dpy, "_MOTIF_DESTINATION", False);
    if (time == 0)
        time = _XmValidTimestamp(w);
    if (disown) {
        if (d->has_destination) {
            XtDisownSelection(w, dest, time);
            d->has_destination = False;
            if (XmGetDestination(dpy) == w)
                _XmSetDestination(dpy, nullptr);
        }
        return True;
    }
    tw->text.dest_position = position;
    DestData* dd = dest_data(w);
    dd->widget = w;
    dd->position = position;
    if (!d->has_destination) {
        // Owned through the transfer model, which hands INSERT_SELECTION
        // (a secondary insert) to the widget's destination procedure.
        if (!XtOwnSelection(w, dest, time, _XmConvertHandler, _XmRendTextLoseSelection, nullptr))
            return False;
        d->has_destination = True;
        d->dest_time = time;
    }
    _XmSetDestination(dpy, w);
    return True;
}

} // extern "C"
