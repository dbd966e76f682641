/* Rendition text widget: a multi-line text widget that draws every line in
 * a rendition chosen by the application, with a tab size of its own and
 * scroll bars that live in a separate scroll-source widget. */
#ifndef VEXA_XM_RENDTEXT_H
#define VEXA_XM_RENDTEXT_H

#include <Xm/Xm.h>
#include <Xm/Text.h>

#ifdef __cplusplus
extern "C" {
#endif

extern WidgetClass xmRendTextWidgetClass;

typedef struct _XmRendTextClassRec *XmRendTextWidgetClass;
typedef struct _XmRendTextRec *XmRendTextWidget;

#define XmIsRendText(w) XtIsSubclass((w), xmRendTextWidgetClass)

/* Resources of the widget's own. */
#define XmNconfigureRenditionCallback ((char *)"configureRenditionCallback")
#define XmNtabSize ((char *)"tabSize")
#define XmCTabSize ((char *)"TabSize")
#define XmNscrollSourceWidget ((char *)"scrollSourceWidget")
#define XmNtopLine ((char *)"topLine")
#define XmCtopLine ((char *)"topLine")
/* Output resources of the widget's own. */
#define XmNscrollBarShadowThickness ((char *)"scrollBarShadowThickness")
#define XmCscrollBarShadowThickness ((char *)"scrollBarShadowThickness")
#define XmNaverageCharWidth ((char *)"averageCharWidth")
#define XmCaverageCharWidth ((char *)"averageCharWidth")
#define XmNlineHeight ((char *)"lineHeight")
#define XmClineHeight ((char *)"lineHeight")
#define XmNmaxLinesInView ((char *)"maxLinesInView")
#define XmCmaxLinesInView ((char *)"maxLinesInView")

/* Call data of configureRenditionCallback. The handler sets *found to True
 * and stores in *tag the tag of the rendition for line `line` (1-based,
 * absolute); the tag must outlive the call. */
typedef struct {
    int reason;
    XEvent *event;
    Boolean *found;
    int line;
    XmStringTag *tag;
} XmRendTextRenditionCallbackStruct;

Widget XmCreateRendText(Widget parent, char *name, ArgList args, Cardinal argc);
Widget XmCreateScrolledRendText(Widget parent, char *name, ArgList args, Cardinal argc);

/* Whole-text access; returned strings are new copies freed with XtFree. */
char *XmRendTextGetString(Widget w);
wchar_t *XmRendTextGetStringWcs(Widget w);
void XmRendTextSetString(Widget w, char *value);
/* As XmRendTextSetString, but value is an XtMalloc block of size bytes that
 * the widget owns from now on: it becomes the widget's buffer when it has
 * room for the text and one more character in the widget's units, else it
 * is copied and freed. */
void XmRendTextSetStringBuffer(Widget w, char *value, int size);
/* A block of size bytes for XmRendTextSetStringBuffer, set up for a large
 * text and with room for it in the widget's units; freed with XtFree. */
char *XmRendTextAllocBuffer(int size);
/* A new copy (freed with XtFree) of a text of the locale as the widget
 * draws it: each byte that is no character of the locale becomes one
 * visible character of its own, so that a name shows every byte it has. */
char *XmRendTextShownString(const char *text);
void XmRendTextSetStringWcs(Widget w, wchar_t *value);
XmTextPosition XmRendTextGetLastPos(Widget w);
XmTextSource XmRendTextGetSource(Widget w);
void XmRendTextSetEditable(Widget w, Boolean editable);
/* An application that keeps the display's input method closed until a
 * widget that takes typed text needs it names here what opens it: an
 * editable widget calls it before it registers with the input method. */
void XmRendTextSetInputMethodOpener(void (*open)(Widget w));
void XmRendTextDisableRedisplay(Widget w);
void XmRendTextEnableRedisplay(Widget w);
XmTextPosition XmRendTextGetTopCharacter(Widget w);
void XmRendTextSetTopCharacter(Widget w, XmTextPosition top);
Boolean XmRendTextPosToXY(Widget w, XmTextPosition position, Position *x, Position *y);
XmTextPosition XmRendTextXYToPos(Widget w, Position x, Position y);
void XmRendTextShowPosition(Widget w, XmTextPosition position);

/* Counterparts of the text widget's functions; a text field given to one
 * that has a text-field counterpart is handled as a text field. */
XmTextPosition XmRendTextLineToPos(Widget w, int line);
int XmRendTextPosToLine(Widget w, XmTextPosition position);
XmTextPosition XmRendTextGetCursorPosition(Widget w);
XmTextPosition XmRendTextGetLastPosition(Widget w);
void XmRendTextSetSource(Widget w, XmTextSource source, XmTextPosition top, XmTextPosition cursor);
void XmRendTextScroll(Widget w, int lines);
void XmRendTextReplace(Widget w, XmTextPosition from, XmTextPosition to, char *value);
void XmRendTextReplaceWcs(Widget w, XmTextPosition from, XmTextPosition to, wchar_t *value);
void XmRendTextInsert(Widget w, XmTextPosition position, char *value);
void XmRendTextInsertWcs(Widget w, XmTextPosition position, wchar_t *value);
void XmRendTextSetAddMode(Widget w, Boolean state);
Boolean XmRendTextGetAddMode(Widget w);
Boolean XmRendTextGetEditable(Widget w);
int XmRendTextGetMaxLength(Widget w);
void XmRendTextSetMaxLength(Widget w, int max_length);
XmTextPosition XmRendTextGetInsertionPosition(Widget w);
void XmRendTextSetInsertionPosition(Widget w, XmTextPosition position);
Boolean XmRendTextRemove(Widget w);
Boolean XmRendTextCopy(Widget w, Time time);
Boolean XmRendTextCopyLink(Widget w, Time time);
Boolean XmRendTextCut(Widget w, Time time);
Boolean XmRendTextPaste(Widget w);
Boolean XmRendTextPasteLink(Widget w);
char *XmRendTextGetSelection(Widget w);
wchar_t *XmRendTextGetSelectionWcs(Widget w);
void XmRendTextSetSelection(Widget w, XmTextPosition first, XmTextPosition last, Time time);
void XmRendTextClearSelection(Widget w, Time time);
Boolean XmRendTextGetSelectionPosition(Widget w, XmTextPosition *left, XmTextPosition *right);
int XmRendTextGetBaseline(Widget w);
int XmRendTextGetCenterline(Widget w);
void XmRendTextSetHighlight(Widget w, XmTextPosition left, XmTextPosition right, XmHighlightMode mode);
int XmRendTextGetSubstring(Widget w, XmTextPosition start, int num_chars, int buf_size, char *buffer);
int XmRendTextGetSubstringWcs(Widget w, XmTextPosition start, int num_chars, int buf_size, wchar_t *buffer);
Boolean XmRendTextFindString(Widget w, XmTextPosition start, char *string, XmTextDirection direction,
                             XmTextPosition *position);
Boolean XmRendTextFindStringWcs(Widget w, XmTextPosition start, wchar_t *string, XmTextDirection direction,
                                XmTextPosition *position);

#ifdef __cplusplus
}
#endif

#endif
