// The Motif library functions that the widget calls and no installed Motif
// header declares: every such declaration of the widget's files lives here.
#pragma once

#include <Xm/Xm.h>
#include <Xm/XmP.h>
#include <Xm/Transfer.h>

extern "C" {
unsigned char _XmGetAudibleWarning(Widget w);
Time _XmValidTimestamp(Widget w);
XtPointer _XmStringUngenerate(XmString string, XmStringTag tag, XmTextType tag_type, XmTextType output_type);
Pixmap _XmGetInsensitiveStippleBitmap(Widget w);
// Primitive's actions, bound by the widget's translations.
void _XmPrimitiveHelp(Widget w, XEvent* event, String* params, Cardinal* num_params);
void _XmPrimitiveEnter(Widget w, XEvent* event, String* params, Cardinal* num_params);
void _XmPrimitiveLeave(Widget w, XEvent* event, String* params, Cardinal* num_params);
void _XmPrimitiveFocusIn(Widget w, XEvent* event, String* params, Cardinal* num_params);
void _XmPrimitiveFocusOut(Widget w, XEvent* event, String* params, Cardinal* num_params);
void _XmPrimitiveUnmap(Widget w, XEvent* event, String* params, Cardinal* num_params);
// Keyboard traversal, focus and the destination widget.
void _XmSetDestination(Display* display, Widget w);
Boolean _XmParentProcess(Widget w, XmParentProcessData data);
unsigned char _XmGetFocusPolicy(Widget w);
// Uniform transfer model.
void _XmConvertComplete(Widget w, XtPointer value, unsigned long size, int format, Atom type,
                        XmConvertCallbackStruct* cs);
Boolean _XmConvertHandler(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value, unsigned long* length,
                          int* format);
}
