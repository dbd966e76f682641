// The few Motif library functions that the widget calls and no installed
// Motif header declares.
#pragma once

#include <Xm/Xm.h>

extern "C" {
unsigned char _XmGetAudibleWarning(Widget w);
Time _XmValidTimestamp(Widget w);
XtPointer _XmStringUngenerate(XmString string, XmStringTag tag, XmTextType tag_type,
                              XmTextType output_type);
}
