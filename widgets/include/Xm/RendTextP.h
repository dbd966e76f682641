/* Private records of the rendition text widget: class and instance records,
 * line table, output and input records. For the widget's own modules and
 * for code that extends the widget (input object, selections). */
#ifndef VEXA_XM_RENDTEXTP_H
#define VEXA_XM_RENDTEXTP_H

#include <Xm/RendText.h>
#include <Xm/PrimitiveP.h>
#include <Xm/TextStrSoP.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One line-table entry: start position in the low 31 bits, the top bit set
 * for the continuation of a wrapped line. */
typedef unsigned int XmRendTextLineTableEntry;
#define RT_LT_POS(e) ((XmTextPosition)((e)&0x7fffffffu))
#define RT_LT_VIRTUAL 0x80000000u

#define RT_NOLINE 30000
/* Boolean resource default decided at creation. */
#define RT_DYNAMIC_BOOL 255

typedef struct {
    Dimension width;
    Boolean wrappedbychar;
} XmRendTextLineExtraRec, *XmRendTextLineExtra;

/* One visible line. */
typedef struct {
    XmTextPosition start;
    Boolean changed;
    XmTextPosition changed_position;
    Boolean past_end;
    XmRendTextLineExtra extra;
} XmRendTextLineRec, *XmRendTextLine;

typedef struct {
    XmTextPosition from, to;
} XmRendTextRangeRec;

typedef struct {
    Cardinal number;
    Cardinal maximum;
    XmRendTextRangeRec *range;
} XmRendTextRanges;

typedef struct {
    XmTextPosition position;
    XmHighlightMode mode;
} XmRendTextHighlightRec;

typedef struct {
    Cardinal number;
    Cardinal maximum;
    XmRendTextHighlightRec *list;
} XmRendTextHighlightData;

/* On-the-spot pre-edit state. */
typedef struct {
    XmTextPosition start;
    XmTextPosition end;
    XmTextPosition cursor;
    XmTextPosition over_len;
    XmTextPosition over_maxlen;
    char *over_str;
    int under_preedit;
    Boolean under_verify_preedit;
    Boolean verify_commit;
    int pad;
    /* The widget's own: the four pre-edit callbacks handed to the input
     * method (start, done, draw, caret), kept for the widget's life. */
    XIMCallback callbacks[4];
    Boolean registered;
} XmRendTextOnTheSpotRec, *XmRendTextOnTheSpot;

typedef struct _XmRendTextOutputRec *XmRendTextOutput;
typedef struct _XmRendTextInputRec *XmRendTextInput;

typedef void (*XmRendTextOutputCreateProc)(Widget, ArgList, Cardinal);
typedef void (*XmRendTextInputCreateProc)(Widget, ArgList, Cardinal);

typedef struct _XmRendTextPart {
    XmTextSource source;
    XtCallbackList activate_callback;
    XtCallbackList focus_callback;
    XtCallbackList losing_focus_callback;
    XtCallbackList value_changed_callback;
    XtCallbackList modify_verify_callback;
    XtCallbackList wcs_modify_verify_callback;
    XtCallbackList motion_verify_callback;
    XtCallbackList gain_primary_callback;
    XtCallbackList lose_primary_callback;
    XtCallbackList configure_rendition_callback;
    char *value;
    wchar_t *wc_value;
    Dimension margin_height;
    Dimension margin_width;
    Position cursor_position_x;
    XmRendTextOutputCreateProc output_create;
    XmRendTextInputCreateProc input_create;
    XmTextPosition top_character;
    XmTextPosition bottom_position;
    XmTextPosition cursor_position;
    int max_length;
    int edit_mode;
    Boolean auto_show_cursor_position;
    Boolean editable;
    Boolean verify_bell;
    Boolean add_mode;
    Boolean traversed;
    Boolean in_redisplay;
    Boolean needs_redisplay;
    Boolean in_refigure_lines;
    Boolean needs_refigure_lines;
    Boolean in_setvalues;
    Boolean in_resize;
    Boolean in_expose;
    Boolean highlight_changed;
    Boolean pendingoff;
    char char_size;
    int on_or_off;
    XmRendTextOutput output;
    XmRendTextInput input;
    XmTextPosition first_position;
    XmTextPosition last_position;
    XmTextPosition forget_past;
    XmTextPosition force_display;
    XmTextPosition new_top;
    XmTextPosition last_top_char;
    XmTextPosition dest_position;
    int disable_depth;
    int pending_scroll;
    int total_lines;
    int top_line;
    int vsbar_scrolling;
    Cardinal number_lines;  /* visible lines */
    Cardinal maximum_lines; /* records allocated in `line` */
    XmRendTextLine line;
    XmRendTextRanges repaint;
    XmRendTextHighlightData highlight;
    XmRendTextHighlightData old_highlight;
    Widget inner_widget;
    XmRendTextLineTableEntry *line_table;
    unsigned int table_size;  /* capacity */
    unsigned int table_index; /* last entry looked up */
    XtCallbackList destination_callback;
    int hsbar_scrolling;
    XmRendTextOnTheSpot onthespot;
    XtTranslations tm_table;
    int tab_columns;
    Widget scroll_source_widget;
} XmRendTextPart;

typedef struct _XmRendTextRec {
    CorePart core;
    XmPrimitivePart primitive;
    XmRendTextPart text;
} XmRendTextRec;

typedef struct {
    XtPointer extension;
} XmRendTextClassPart;

typedef struct _XmRendTextClassRec {
    CoreClassPart core_class;
    XmPrimitiveClassPart primitive_class;
    XmRendTextClassPart text_class;
} XmRendTextClassRec;

extern XmRendTextClassRec xmRendTextClassRec;

/* Output data; `scrollbar_shadow_thickness` is the widget's addition. */
typedef struct _XmRendTextOutputDataRec {
    XmFontList fontlist;
    unsigned int blinkrate;
    Boolean wordwrap;
    Boolean cursor_position_visible;
    Boolean autoshowinsertpoint;
    Boolean hasfocus;
    Boolean has_rect;
    Boolean handlingexposures;
    Boolean exposevscroll;
    Boolean exposehscroll;
    Boolean resizewidth, resizeheight;
    Boolean scrollvertical, scrollhorizontal;
    Boolean scrollleftside, scrolltopside;
    Boolean ignorevbar;
    Boolean ignorehbar;
    short int cursor_on;
    Boolean refresh_ibeam_off;
    Boolean suspend_hoffset;
    Boolean use_fontset;
    Boolean have_inverted_image_gc;
    int blinkstate; /* 0 on, 1 off */
    Position insertx, inserty;
    int number_lines; /* lines that fit in the window */
    int leftmargin, rightmargin;
    int topmargin, bottommargin;
    int scrollwidth;
    int vsliderSize;
    int hoffset;
    int averagecharwidth;
    int tabwidth;
    short columns, rows;
    Dimension lineheight;
    Dimension minwidth, minheight;
    Dimension prevW, prevH;
    Dimension cursorwidth, cursorheight;
    Dimension font_ascent;
    Dimension font_descent;
    XtIntervalId timerid;
    Pixmap cursor;
    Pixmap add_mode_cursor;
    Pixmap ibeam_off;
    Pixmap stipple_tile;
    GC gc, imagegc;
    Widget vbar, hbar;
    XtPointer font; /* XFontStruct* or XFontSet, per use_fontset */
    GC save_gc;
    short columns_set, rows_set;
    XmRenderTable rendertable;
    GC cursor_gc;
    int scrollheight;
    int voffset;
    int tabheight;
    Dimension linewidth;
    Boolean suspend_voffset;
    /* Widget's own from here. */
    int average_char_width_res; /* resource slots, filled from the metrics */
    Dimension line_height_res;
    int max_lines_in_view_res;
    Dimension scrollbar_shadow_thickness;
} XmRendTextOutputDataRec, *XmRendTextOutputData;

typedef XmTextPosition (*XmRendTextXYToPosProc)(XmRendTextWidget, Position, Position);
typedef Boolean (*XmRendTextPosToXYProc)(XmRendTextWidget, XmTextPosition, Position *, Position *);
typedef Boolean (*XmRendTextMeasureLineProc)(XmRendTextWidget, int, XmTextPosition, XmTextPosition *,
                                             XmRendTextLineExtra *);
typedef void (*XmRendTextDrawProc)(XmRendTextWidget, int, XmTextPosition, XmTextPosition, XmHighlightMode);
typedef void (*XmRendTextDrawInsertionPointProc)(XmRendTextWidget, XmTextPosition, int);
typedef void (*XmRendTextMakePositionVisibleProc)(XmRendTextWidget, XmTextPosition);
typedef Boolean (*XmRendTextMoveLinesProc)(XmRendTextWidget, int, int, int);
typedef void (*XmRendTextOutputInvalidateProc)(XmRendTextWidget, XmTextPosition, XmTextPosition, long);
typedef void (*XmRendTextGetPreferredSizeProc)(Widget, Dimension *, Dimension *);
typedef void (*XmRendTextOutputGetValuesProc)(Widget, ArgList, Cardinal);
typedef Boolean (*XmRendTextOutputSetValuesProc)(Widget, Widget, Widget, ArgList, Cardinal *);
typedef void (*XmRendTextOutputRealizeProc)(Widget, XtValueMask *, XSetWindowAttributes *);
typedef void (*XmRendTextResizeProc)(Widget, Boolean);

typedef struct _XmRendTextOutputRec {
    XmRendTextOutputData data;
    XmRendTextXYToPosProc XYToPos;
    XmRendTextPosToXYProc PosToXY;
    XmRendTextMeasureLineProc MeasureLine;
    XmRendTextDrawProc Draw;
    XmRendTextDrawInsertionPointProc DrawInsertionPoint;
    XmRendTextMakePositionVisibleProc MakePositionVisible;
    XmRendTextMoveLinesProc MoveLines;
    XmRendTextOutputInvalidateProc Invalidate;
    XmRendTextGetPreferredSizeProc GetPreferredSize;
    XmRendTextOutputGetValuesProc GetValues;
    XmRendTextOutputSetValuesProc SetValues;
    XmRendTextOutputRealizeProc realize;
    XtWidgetProc destroy;
    XmRendTextResizeProc resize;
    XtExposeProc expose;
} XmRendTextOutputRec;

/* Input record, filled by the input object (its own module). */
typedef struct _XmRendTextInputRec {
    XtPointer data;
    void (*Invalidate)(XmRendTextWidget, XmTextPosition, XmTextPosition, long);
    void (*GetValues)(Widget, ArgList, Cardinal);
    void (*SetValues)(Widget, Widget, Widget, ArgList, Cardinal *);
    XtWidgetProc destroy;
    void (*GetSecResData)(XmSecondaryResourceData *);
} XmRendTextInputRec;

/* Field access. */
#define RT_Source(w) (((XmRendTextWidget)(w))->text.source)
#define RT_Output(w) (((XmRendTextWidget)(w))->text.output)
#define RT_OutData(w) (((XmRendTextWidget)(w))->text.output->data)

/* ---- String source ---- */
XmTextSource _XmRendStringSourceCreate(char *value, Boolean is_wchar);
void _XmRendStringSourceDestroy(XmTextSource source);
char *_XmRendStringSourceGetValue(XmTextSource source, Boolean want_wchar);
void _XmRendStringSourceSetValue(XmRendTextWidget tw, char *value);
char *_XmRendStringSourceGetString(XmRendTextWidget tw, XmTextPosition from, XmTextPosition to, Boolean want_wchar);
/* As _XmRendStringSourceGetString, multibyte, in the form that is drawn
 * (see _XmRendTextUnitsToBytes). */
char *_XmRendStringSourceGetShownString(XmRendTextWidget tw, XmTextPosition from, XmTextPosition to);
char *_XmRendStringSourceGetChar(XmSourceData data, XmTextPosition position);
void _XmRendStringSourceReadString(XmTextSource source, int position, XmTextBlock block);
void _XmRendStringSourceSetGappedBuffer(XmSourceData data, XmTextPosition position);
/* As _XmRendStringSourceSetValue, with `value` an XtMalloc block of `size`
 * bytes that the source may keep as its buffer instead of copying it; True
 * when it did (the block is then the source's). */
Boolean _XmRendStringSourceSetValueBuffer(XmRendTextWidget tw, char *value, int size);
/* Characters of a block: those of the block that a replace is putting in
 * are counted once, by the replace. */
int _XmRendStringSourceBlockCharacters(XmTextBlock block);
Boolean _XmRendStringSourceHasSelection(XmTextSource source);
Boolean _XmRendStringSourceGetEditable(XmTextSource source);
void _XmRendStringSourceSetEditable(XmTextSource source, Boolean editable);
int _XmRendStringSourceGetMaxLength(XmTextSource source);
void _XmRendStringSourceSetMaxLength(XmTextSource source, int max);
char *_XmRendStringSourceGetPending(XmRendTextWidget tw);
void _XmRendStringSourceSetPending(XmRendTextWidget tw, XtPointer pending);
Boolean _XmRendTextModifyVerify(XmRendTextWidget tw, XEvent *event, XmTextPosition *start, XmTextPosition *end,
                                XmTextPosition *cursorPos, XmTextBlock block, XmTextBlock newblock, Boolean *freeBlock);
void _XmRendTextValueChanged(XmRendTextWidget tw, XEvent *event);
void _XmRendTextValidate(XmTextPosition *start, XmTextPosition *end, int maxsize);
int _XmRendTextBytesToCharacters(char *characters, char *bytes, int num_chars, Boolean add_null_terminator,
                                 int max_char_size);
int _XmRendTextCharactersToBytes(char *bytes, char *characters, int num_chars, int max_char_size);
/* Unit size of the current locale: 1, 2 or 4. */
int _XmRendTextCharSizeForLocale(void);

/* ---- Text conversions (RTextConv): the only place where text changes
 * form. Units are 1, 2 or 4 bytes (`unit_size`); 4-byte units are wide
 * characters. Every byte read comes back as it was: a byte that is no
 * character of the locale becomes a unit that no character takes (the
 * byte's own value in 2-byte units, 0xDC00 + the byte in wide characters).
 * ---- */
/* Converts the `num_bytes` bytes at `bytes` (up to a NUL) into at most
 * `max_chars` units at `units` (NULL: counts only); see
 * _XmRendTextLongestCharacter for units and bytes in one block. Returns the characters; *bytes_used (when
 * given) gets the bytes they took. */
int _XmRendTextBytesToUnits(char *units, const char *bytes, int num_bytes, int max_chars, int unit_size,
                            int *bytes_used);
/* Writes `num_units` units (up to a zero unit) as bytes at `bytes`, which has
 * room for num_units x _XmRendTextUnitBytes(unit_size) + 1, and ends them
 * with a NUL. Not `shown`: the bytes that were read (a wide character that
 * the locale cannot write gives "?"). `shown`: every unit becomes one
 * character that the locale's fonts draw, a stray byte its Latin-1 letter
 * in UTF-8 and otherwise a mark. Returns the bytes written; *unwritable
 * (when given) gets the count of wide characters that the locale cannot
 * write. */
int _XmRendTextUnitsToBytes(char *bytes, const char *units, int num_units, int unit_size, Boolean shown,
                            int *unwritable);
/* The most bytes that one unit of that size gives. */
int _XmRendTextUnitBytes(int unit_size);
/* The most bytes that _XmRendTextBytesToUnits reads for one unit. Units
 * may be written into the block that holds the bytes, at its start, while
 * the bytes lie at its end, when this is at most the unit size. */
int _XmRendTextLongestCharacter(void);
/* Wide characters as bytes (count < 0: up to the zero), a new XtMalloc'd
 * NUL-terminated block; *length gets its bytes, *unwritable as above. */
char *_XmRendTextWideToBytes(const wchar_t *wide, int count, int *length, int *unwritable);
/* Bytes (length < 0: up to the NUL) as a new XtMalloc'd zero-terminated
 * block of wide characters; *count gets their number. */
wchar_t *_XmRendTextBytesToWide(const char *bytes, int length, int *count);

/* ---- Line table (RTextLine) ---- */
/* A new table of `size` entries' room holding the first line only (a new
 * widget, a new source). */
void _XmRendTextInitializeLineTable(XmRendTextWidget tw, unsigned int size);
void _XmRendTextUpdateLineTable(Widget w, XmTextPosition start, XmTextPosition end, XmTextBlock block, Boolean update);
/* Rebuilds the whole line table, wrapped lines included, keeping the top line's text in view. */
void _XmRendTextRealignLineTable(XmRendTextWidget tw);
int _XmRendTextGetTotalLines(Widget w);
XmRendTextLineTableEntry *_XmRendTextGetLineTable(Widget w, int *total_lines);
unsigned int _XmRendTextGetTableIndex(XmRendTextWidget tw, XmTextPosition pos);

/* ---- Class module (RText): visible lines, highlights and redisplay ---- */
int _XmRendTextCountCharacters(char *str, int num_count_bytes);
void _XmRendTextSetHighlight(Widget w, XmTextPosition left, XmTextPosition right, XmHighlightMode mode);
void _XmRendTextInvalidate(XmRendTextWidget tw, XmTextPosition position, XmTextPosition topos, long delta);
void _XmRendTextDisableRedisplay(XmRendTextWidget tw, Boolean losesbackingstore);
void _XmRendTextEnableRedisplay(XmRendTextWidget tw);
int _XmRendTextNumLines(XmRendTextWidget tw);
void _XmRendTextLineInfo(XmRendTextWidget tw, int line, XmTextPosition *startpos, XmRendTextLineExtra *extra);
int _XmRendTextPosToLine(XmRendTextWidget tw, XmTextPosition position);
void _XmRendTextMarkRedraw(XmRendTextWidget tw, XmTextPosition left, XmTextPosition right);
void _XmRendTextSetTopCharacter(Widget w, XmTextPosition top_character);
void _XmRendTextSetCursorPosition(Widget w, XmTextPosition position);
void _XmRendTextShowPosition(Widget w, XmTextPosition position);
void _XmRendTextSetString(Widget w, char *value);
void _XmRendTextSetEditable(Widget w, Boolean editable);
/* Input-method support: registration with the pre-edit callbacks, the spot
 * location, and ending or moving within the pre-edit text. */
void _XmRendTextRegisterIM(XmRendTextWidget tw);
void _XmRendTextUnregisterIM(XmRendTextWidget tw);
void _XmRendTextSetSpotLocation(XmRendTextWidget tw);
void _XmRendTextResetIC(Widget w);
void _XmRendTextPreeditSetCursorPosition(Widget w, XmTextPosition position);
XmTextPosition _XmRendTextFindScroll(XmRendTextWidget tw, XmTextPosition start, int delta);
/* Redraw every visible line (exposure, resize, metric changes). */
void _XmRendTextRedisplayAll(XmRendTextWidget tw);
/* The widget has the null source (no text of its own yet). */
Boolean _XmRendTextHasNullSource(XmRendTextWidget tw);
/* Scroll-source tests. */
Boolean _XmRendTextSourceIsScrolledWindow(XmRendTextWidget tw);
Boolean _XmRendTextSourceIsExactlyScrolledWindow(XmRendTextWidget tw);

/* ---- Output object (RTextOut) ---- */
void _XmRendTextOutputCreate(Widget w, ArgList args, Cardinal num_args);
void _XmRendTextOutputGetSecResData(XmSecondaryResourceData *data);
/* With resizeWidth or resizeHeight, asks the parent for the size the text wants. */
void _XmRendTextCheckNewSize(XmRendTextWidget tw);
/* Paints the insertion cursor when it is to be seen, else takes it off
 * (after lines were redrawn). */
void _XmRendTextPaintCursor(XmRendTextWidget tw);
/* Takes a painted insertion cursor off, putting back the pixels saved under
 * it, before the whole view is drawn again (the view may have moved under
 * it). */
void _XmRendTextClearCursor(XmRendTextWidget tw);
/* Extent of the longest visible line along it (across a row, down a
 * column), in pixels. */
int _XmRendTextLongestVisibleLine(XmRendTextWidget tw);
/* True in top-to-bottom layout: lines are columns placed right to left. */
Boolean _XmRendTextVertical(XmRendTextWidget tw);
int _XmRendTextGetNumberLines(XmRendTextWidget tw);
void _XmRendTextMovingCursorPosition(XmRendTextWidget tw, XmTextPosition position);
Boolean _XmRendTextShouldWordWrap(XmRendTextWidget tw);
XmTextPosition _XmRendTextFindLineEnd(XmRendTextWidget tw, XmTextPosition position, XmRendTextLineExtra *extra);
/* Where a wrapped line that starts at `start` breaks, before the real line's
 * end `end` (returned when the rest fits). */
XmTextPosition _XmRendTextWrapBreak(XmRendTextWidget tw, XmTextPosition start, XmTextPosition end);
Boolean _XmRendTextGetDisplayRect(Widget w, XRectangle *display_rect);
Boolean _XmRendTextGetBaselines(Widget w, Dimension **baselines, int *line_count);
void _XmRendTextMarginsProc(Widget w, XmBaselineMargins *margins_rec);
void _XmRendTextFreeContextData(Widget w, XtPointer clientData, XtPointer callData);
void _XmRendTextChangeHOffset(XmRendTextWidget tw, int length);
void _XmRendTextChangeVOffset(XmRendTextWidget tw, int length);
void _XmRendTextChangeBlinkBehavior(XmRendTextWidget tw, Boolean newvalue);
/* The insertion cursor's pattern placed for the cursor at `position` (as a
 * pre-edit moves it); with `clip_mask_reset` its context's clip goes too. */
void _XmRendTextResetClipOrigin(XmRendTextWidget tw, XmTextPosition position, Boolean clip_mask_reset);
/* The normal, cursor-save and inverse contexts brought up to date with the
 * widget's colours and text area. */
void _XmRendTextAdjustGC(XmRendTextWidget tw);
/* The cursor's context set for the cursor's look: the I-beam stencil, the
 * add-mode one (add mode, or no focus), or a block that inverts the text
 * under it (overstrike). */
void _XmRendTextToggleCursorGC(Widget widget);
/* The shadow around the text area, and the focus highlight when shown. */
void _XmRendTextDrawShadow(XmRendTextWidget tw);

/* ---- Scroll bars (RTextScroll) ---- */
/* The scroll bars in the scroll-source widget: made with the output object;
 * released when it goes, left to the scroll-source widget but no longer
 * calling the text. */
void _XmRendTextCreateScrollBars(XmRendTextWidget tw);
void _XmRendTextReleaseScrollBars(XmRendTextWidget tw);
Boolean _XmRendTextScrollable(XmRendTextWidget tw);
void _XmRendTextRedisplayHBar(XmRendTextWidget tw);
void _XmRendTextRedisplayVBar(XmRendTextWidget tw);
void _XmRendTextChangeHSB(XmRendTextWidget tw);
void _XmRendTextChangeVSB(XmRendTextWidget tw);

/* ---- Per-line renditions ---- */
XmRendition GetRenditionAtLine(Widget w, int line);
void FreeRendition(XmRendition rendition);
void LoadRenderTableGCs(Widget w, XmRenderTable table);
void FreeRenderTableGCs(Widget w, XmRenderTable table);
void ValidateGC(Display *display, XmRendition rendition, Boolean font_is_fontset);
void DrawString(Widget w, XmHighlightMode mode, XmRendition rendition, int x, int y, char *text, int length,
                Boolean stipple);
void DrawStringStyle(Widget w, XmHighlightMode mode, XmRendition rendition, int x, int y, int width, Boolean stipple);

/* The input object's creation, secondary resources and action table, which
 * the class installs (RTextIn). */
extern void _XmRendTextInputCreate(Widget w, ArgList args, Cardinal num_args);
extern void _XmRendTextInputGetSecResData(XmSecondaryResourceData *data);
extern XtActionsRec *_XmdefaultRendTextActionsTable;
extern Cardinal _XmdefaultRendTextActionsTableSize;

/* ---- Selection module (RTextSel.cpp): selections and data transfer ----
 * Transfers are started with Motif's Xme sources and sinks (XmePrimarySink,
 * XmeClipboardSink, ...); Motif then calls the transfer trait installed here.
 * The location data given to XmePrimarySink is the XmTextPosition where the
 * text goes (see the input block below). The module reads the input data
 * record as XmText's (Xm/TextInP.h: pendingdelete, anchor, has_destination,
 * dest_time, sec_time, hasSel2, sel2Left, sel2Right) and calls the
 * destination module's
 * _XmRendTextSetDestinationSelection and the secondary-selection module's
 * _XmRendTextSetSel2 and _XmRendTextHandleSecondaryFinished (below). */
Boolean _XmRendTextConvert(Widget w, Atom *selection, Atom *target, Atom *type, XtPointer *value, unsigned long *length,
                           int *format, Widget drag_context, XEvent *event);
/* The widget lost PRIMARY, _MOTIF_DESTINATION or SECONDARY. */
void _XmRendTextLoseSelection(Widget w, Atom *selection);
/* The widget receiving the drop in progress on w's screen, or NULL. */
Widget _XmRendTextGetDropReciever(Widget w);
void _XmRendTextInstallTransferTrait(void);

/* ---- Input object (RTextIn) ----
 * The input data record is XmText's (Xm/TextInP.h). Primary transfers pass
 * XmePrimarySink a pointer to the XmTextPosition where the text goes (the
 * pointer's place, or none for the cursor); it is valid only for the call,
 * so the destination procedure copies it. */
Boolean _XmRendTextNeedsPendingDeleteDis(Widget w, XmTextPosition *left, XmTextPosition *right, int check_add_mode);
/* The time of a key, button, motion or crossing event; else the display's
 * last processed time. */
Time _XmRendTextEventTime(Widget w, XEvent *event);

/* ---- Destination (RTextDest) ---- */
Boolean _XmRendTextHasDestination(Widget w);
Boolean _XmRendTextSetDestinationSelection(Widget w, XmTextPosition position, Boolean disown, Time time);

/* ---- Secondary selection and drag and drop (RTextDrag) ---- */
Boolean _XmRendTextSetSel2(Widget w, XmTextPosition left, XmTextPosition right, Time time);
Boolean _XmRendTextGetSel2(Widget w, XmTextPosition *left, XmTextPosition *right);
void _XmRendTextHandleSecondaryFinished(Widget w, XEvent *event);
/* Drag and drop of the primary selection: a drag started at once, or from a
 * button-1 press held inside the selection until the pointer moves past the
 * threshold or the multi-click time passes; releasing the press forgets it. */
void _XmRendTextStartDrag(Widget w, XEvent *event);
void _XmRendTextHoldDragPress(Widget w, XEvent *event);
void _XmRendTextStartHeldDrag(Widget w);
void _XmRendTextReleaseHeldPress(Widget w);
/* The widget's drop site, for the four text targets. */
void _XmRendTextRegisterDropSite(Widget w);

/* ---- Public-function helpers (RTextFunc, RTextFind) ---- */
void _XmRendTextReplace(Widget w, XmTextPosition from, XmTextPosition to, char *value, Boolean is_wchar);
int _XmRendTextGetSubstring(Widget w, XmTextPosition start, int num_chars, int buf_size, char *buffer,
                            Boolean want_wchar);
Boolean _XmRendTextFindStringForwards(Widget w, XmTextPosition start, char *string, XmTextPosition *position);
Boolean _XmRendTextFindStringBackwards(Widget w, XmTextPosition start, char *string, XmTextPosition *position);

#ifdef __cplusplus
}

/* Short names that the widget's own modules use for its records. */
using TW = XmRendTextWidget;
inline TW tw_of(Widget w) { return reinterpret_cast<TW>(w); }
inline Widget w_of(TW tw) { return reinterpret_cast<Widget>(tw); }
/* The input data record, XmText's (Xm/TextInP.h); null until the input
 * object exists and after it is destroyed. */
inline struct _InputDataRec *input_of(Widget w)
{
    TW tw = tw_of(w);
    return tw->text.input ? static_cast<struct _InputDataRec *>(tw->text.input->data) : nullptr;
}
#endif

#endif
