// The few Motif library functions that the widget calls and no installed
// Motif header declares.
#pragma once

#include <Xm/Xm.h>
#include <Xm/Transfer.h>

extern "C" {
unsigned char _XmGetAudibleWarning(Widget w);
Time _XmValidTimestamp(Widget w);
XtPointer _XmStringUngenerate(XmString string, XmStringTag tag, XmTextType tag_type, XmTextType output_type);
// Uniform transfer model.
void _XmConvertComplete(Widget w, XtPointer value, unsigned long size, int format, Atom type,
                        XmConvertCallbackStruct* cs);
unsigned char _XmGetFocusPolicy(Widget w);
Boolean _XmConvertHandler(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value, unsigned long* length,
                          int* format);
}
