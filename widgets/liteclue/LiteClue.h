/* XcgLiteClue: a pop-up help (tool tip) shell that watches any number of
 * widgets and shows a widget's help text just below it when the pointer
 * rests on it. Written on the X Toolkit Intrinsics and Xlib only. */
#ifndef VEXA_LITECLUE_H
#define VEXA_LITECLUE_H

#include <X11/Intrinsic.h>

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xcgLiteClueWidgetClass;
typedef struct _LiteClueClassRec *XcgLiteClueWidgetClass;
typedef struct _LiteClueRec *XcgLiteClueWidget;

/* Resources besides the shell's: XtNforeground, XtNfontSet and these two,
 * both in milliseconds. */
#define XgcNwaitPeriod "waitPeriod"
#define XgcCWaitPeriod "WaitPeriod"
#define XgcNcancelWaitPeriod "cancelWaitPeriod"
#define XgcCCancelWaitPeriod "cancelWaitPeriod"

/* Callback names for XcgLiteClueAddCallback. */
#define XgcNenterNotifyCallback "enterNotifyCallback"
#define XgcNleaveNotifyCallback "leaveNotifyCallback"
#define XgcNprePostCallback "prePostCallback"

enum { XgcLiteClueEnterNotifyReason = 0, XgcLiteClueLeaveNotifyReason = 1, XgcLiteClueprePostReason = 2 };

/* Call data of the enter and leave callbacks. */
typedef struct {
    int reason;
    XEvent *event;
} XgcAnyCallbackStruct, *XgcAnyCallbackPtr;

/* Call data of the pre-post callback. Setting *doit to False suppresses the
 * help; setting *modified to True makes the help show *override_text (when
 * not NULL) at the location left in *popup_x_loc and *popup_y_loc, which
 * come preset to the root coordinates of the watched widget's bottom-left
 * corner. */
typedef struct {
    int reason;
    XEvent *event;
    Boolean *doit;
    Boolean *modified;
    char **override_text;
    Position *popup_x_loc;
    Position *popup_y_loc;
} XgcLiteClueprePostCallbackStruct, *XgcLiteClueprePostPtr;

/* Watches `watched` with a help text, or replaces the text of a watched
 * widget (a NULL text keeps the old one). A size of 0 means the text's
 * length; at most the text's length is copied. `option` is not used. */
void XcgLiteClueAddWidget(Widget w, Widget watched, const char *text, int size, int option);
/* `name` is "enterNotifyCallback", "leaveNotifyCallback" or
 * "prePostCallback"; a second call for a name replaces the first. */
void XcgLiteClueAddCallback(Widget w, Widget watched, const char *name, XtCallbackProc proc, XtPointer closure);
/* A copy of the help text made with strdup (free it with free), or NULL. */
char *XcgLiteClueGetHelpString(Widget w, Widget watched);
/* Shows `text` at once with its corner 4 pixels right of and below (x, y),
 * in root coordinates. A size of 0 means the text's length. */
void XcgLiteCluePopup(Widget w, Position x, Position y, const char *text, Dimension size);
void XcgLiteCluePopdown(Widget w);
void XcgLiteClueDeleteWidget(Widget w, Widget watched);
/* A NULL watched widget sets every watched widget's flag. */
void XcgLiteClueSetSensitive(Widget w, Widget watched, Boolean sensitive);
/* A NULL watched widget gives the first watched widget's flag. */
Boolean XcgLiteClueGetSensitive(Widget w, Widget watched);
/* For the application's event loop: hands enter and leave events of
 * insensitive watched widgets (which the toolkit does not dispatch) to the
 * tooltip. True when the event was used. */
Boolean XcgLiteClueDispatchEvent(Widget w, XEvent *event);

#ifdef __cplusplus
}
#endif
#endif
