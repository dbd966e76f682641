// Class module of the rendition text widget: class record, resources,
// class methods, the visible lines, highlights and redisplay. The line
// table has a module of its own (RTextLine.cpp); drawing and metrics belong
// to the output object (RTextOut.cpp).
#include <Xm/RendTextP.h>
#include <Xm/AccTextT.h>
#include <Xm/BaseClassP.h>
#include <Xm/DisplayP.h>
#include <Xm/RepType.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextF.h>
#include <Xm/TraitP.h>
#include <Xm/TransltnsP.h>
#include <Xm/XmP.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>

#include "MotifPrivate.h"
#include "ks/stg.h"

namespace {

// ---- null source ----

XmSourceDataRec null_data;
// Placeholder source that the XmNsource resource defaults to. ClassInitialize links it to
// null_data and fills in its function slots. Code elsewhere compares a source with its address to
// tell whether a widget has a real source yet.
XmTextSourceRec null_source;

// The null source's callbacks do nothing and report an empty text: no lines, end position 0 from
// reads and scans, and no selection.
void NullAddWidget(XmTextSource, XmTextWidget) {}
int NullCountLines(XmTextSource, XmTextPosition, unsigned long) { return 0; }
void NullRemoveWidget(XmTextSource, XmTextWidget) {}
// Hands back a zero-length block whose pointer refers to a static one-byte buffer, so a caller
// that reads block->ptr gets readable memory and not a null pointer.
XmTextPosition NullRead(XmTextSource, XmTextPosition, XmTextPosition, XmTextBlock block)
{
    static char empty[1] = "";
    block->ptr = empty;
    block->length = 0;
    block->format = XmFMT_8_BIT;
    return 0;
}
// Every replace on the null source fails with EditError, so edits made before a real source is
// attached are refused.
XmTextStatus NullReplace(XmTextWidget, XEvent*, XmTextPosition*, XmTextPosition*, XmTextBlock, Boolean)
{
    return EditError;
}
// Any scan answers 0, so a last_position computed through the null source stays 0.
XmTextPosition NullScan(XmTextSource, XmTextPosition, XmTextScanType, XmTextScanDirection, int, Boolean) { return 0; }
Boolean NullGetSelection(XmTextSource, XmTextPosition*, XmTextPosition*) { return False; }
void NullSetSelection(XmTextSource, XmTextPosition, XmTextPosition, Time) {}

// ---- resources ----

#define Off(field) XtOffsetOf(XmRendTextRec, field)

// Each Xt resource entry gives a name, a type, a size, an offset into the widget record and a
// default. The source defaults to the null source and the value to an empty string. maxLength
// defaults to INT_MAX. verifyBell defaults to RT_DYNAMIC_BOOL, which Initialize resolves from the
// audible-warning setting. topLine and totalLines are listed but SetValues restores their old
// values.
XtResource resources[] = {
    {(char*)XmNsource, (char*)XmCSource, (char*)XmRPointer, sizeof(XtPointer), Off(text.source), (char*)XmRImmediate,
     (XtPointer)&null_source},
    {(char*)XmNactivateCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.activate_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNfocusCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList), Off(text.focus_callback),
     (char*)XmRCallback, nullptr},
    {(char*)XmNlosingFocusCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.losing_focus_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNvalueChangedCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.value_changed_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNdestinationCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.destination_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNmodifyVerifyCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.modify_verify_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNmodifyVerifyCallbackWcs, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.wcs_modify_verify_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNmotionVerifyCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.motion_verify_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNgainPrimaryCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.gain_primary_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNlosePrimaryCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.lose_primary_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNconfigureRenditionCallback, (char*)XmCCallback, (char*)XmRCallback, sizeof(XtCallbackList),
     Off(text.configure_rendition_callback), (char*)XmRCallback, nullptr},
    {(char*)XmNvalue, (char*)XmCValue, (char*)XmRString, sizeof(String), Off(text.value), (char*)XmRString,
     (XtPointer) ""},
    {(char*)XmNvalueWcs, (char*)XmCValueWcs, (char*)XmRValueWcs, sizeof(wchar_t*), Off(text.wc_value), (char*)XmRString,
     nullptr},
    {(char*)XmNmaxLength, (char*)XmCMaxLength, (char*)XmRInt, sizeof(int), Off(text.max_length), (char*)XmRImmediate,
     (XtPointer)INT_MAX},
    {(char*)XmNmarginHeight, (char*)XmCMarginHeight, (char*)XmRVerticalDimension, sizeof(Dimension),
     Off(text.margin_height), (char*)XmRImmediate, (XtPointer)5},
    {(char*)XmNmarginWidth, (char*)XmCMarginWidth, (char*)XmRHorizontalDimension, sizeof(Dimension),
     Off(text.margin_width), (char*)XmRImmediate, (XtPointer)5},
    {(char*)XmNoutputCreate, (char*)XmCOutputCreate, (char*)XmRFunction, sizeof(XtPointer), Off(text.output_create),
     (char*)XmRFunction, nullptr},
    {(char*)XmNinputCreate, (char*)XmCInputCreate, (char*)XmRFunction, sizeof(XtPointer), Off(text.input_create),
     (char*)XmRFunction, nullptr},
    {(char*)XmNtopCharacter, (char*)XmCTopCharacter, (char*)XmRTextPosition, sizeof(XmTextPosition),
     Off(text.top_character), (char*)XmRImmediate, (XtPointer)0},
    {(char*)XmNcursorPosition, (char*)XmCCursorPosition, (char*)XmRTextPosition, sizeof(XmTextPosition),
     Off(text.cursor_position), (char*)XmRImmediate, (XtPointer)0},
    {(char*)XmNeditMode, (char*)XmCEditMode, (char*)XmREditMode, sizeof(int), Off(text.edit_mode), (char*)XmRImmediate,
     (XtPointer)XmSINGLE_LINE_EDIT},
    {(char*)XmNautoShowCursorPosition, (char*)XmCAutoShowCursorPosition, (char*)XmRBoolean, sizeof(Boolean),
     Off(text.auto_show_cursor_position), (char*)XmRImmediate, (XtPointer)True},
    {(char*)XmNeditable, (char*)XmCEditable, (char*)XmRBoolean, sizeof(Boolean), Off(text.editable),
     (char*)XmRImmediate, (XtPointer)True},
    {(char*)XmNverifyBell, (char*)XmCVerifyBell, (char*)XmRBoolean, sizeof(Boolean), Off(text.verify_bell),
     (char*)XmRImmediate, (XtPointer)RT_DYNAMIC_BOOL},
    {(char*)XmNnavigationType, (char*)XmCNavigationType, (char*)XmRNavigationType, sizeof(unsigned char),
     Off(primitive.navigation_type), (char*)XmRImmediate, (XtPointer)XmTAB_GROUP},
    {(char*)XmNtotalLines, (char*)XmCTotalLines, (char*)XmRInt, sizeof(int), Off(text.total_lines), (char*)XmRImmediate,
     (XtPointer)1},
    {(char*)XmNtabSize, (char*)XmCTabSize, (char*)XmRInt, sizeof(int), Off(text.tab_columns), (char*)XmRImmediate,
     (XtPointer)8},
    {(char*)XmNscrollSourceWidget, (char*)XmCWidget, (char*)XmRWidget, sizeof(Widget), Off(text.scroll_source_widget),
     (char*)XmRImmediate, nullptr},
    {(char*)XmNtopLine, (char*)XmCtopLine, (char*)XmRInt, sizeof(int), Off(text.top_line), (char*)XmRImmediate,
     (XtPointer)0},
};

// Margins are stored in pixels and converted to and from the widget's unit type whenever they are
// set or read.
XmSyntheticResource syn_resources[] = {
    {(char*)XmNmarginWidth, sizeof(Dimension), Off(text.margin_width), XmeFromHorizontalPixels, XmeToHorizontalPixels},
    {(char*)XmNmarginHeight, sizeof(Dimension), Off(text.margin_height), XmeFromVerticalPixels, XmeToVerticalPixels},
};

#undef Off

// Declared ahead because ClassInitialize refers to GetSecResData before its definition, and the
// class record at the end of the file names them all.
void ClassInitialize();
void ClassPartInitialize(WidgetClass wc);
void Initialize(Widget req, Widget nw, ArgList args, Cardinal* nargs);
void InitializeHook(Widget w, ArgList args, Cardinal* nargs);
void Realize(Widget w, XtValueMask* mask, XSetWindowAttributes* attrs);
void Destroy(Widget w);
void Resize(Widget w);
void DoExpose(Widget w, XEvent* event, Region region);
Boolean SetValues(Widget old, Widget req, Widget nw, ArgList args, Cardinal* nargs);
void GetValuesHook(Widget w, ArgList args, Cardinal* nargs);
XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry* intended, XtWidgetGeometry* reply);
Cardinal GetSecResData(WidgetClass wc, XmSecondaryResourceData** data);

// Base-class extension. record_type and getSecResData are left empty here; ClassInitialize fills
// them in so that Motif asks the widget for the secondary resources of its input and output
// objects.
XmBaseClassExtRec textBaseClassExtRec = {nullptr,
                                         NULLQUARK,
                                         XmBaseClassExtVersion,
                                         sizeof(XmBaseClassExtRec),
                                         XmInheritInitializePrehook,
                                         XmInheritSetValuesPrehook,
                                         XmInheritInitializePosthook,
                                         XmInheritSetValuesPosthook,
                                         XmInheritClass,
                                         XmInheritSecObjectCreate,
                                         (XmGetSecResDataFunc) nullptr,
                                         {0},
                                         XmInheritGetValuesPrehook,
                                         XmInheritGetValuesPosthook,
                                         XmInheritClassPartInitPrehook,
                                         XmInheritClassPartInitPosthook,
                                         nullptr,
                                         nullptr,
                                         0,
                                         False,
                                         XmInheritWidgetNavigable,
                                         XmInheritFocusChange,
                                         nullptr};

// Primitive extension giving the widget's baseline, display-rectangle and margins procedures.
// ClassPartInitialize lets a subclass that asks to inherit these take its superclass's procedures
// instead.
XmPrimitiveClassExtRec _XmRendTextPrimClassExtRec = {nullptr,
                                                     NULLQUARK,
                                                     XmPrimitiveClassExtVersion,
                                                     sizeof(XmPrimitiveClassExtRec),
                                                     _XmRendTextGetBaselines,
                                                     _XmRendTextGetDisplayRect,
                                                     _XmRendTextMarginsProc};

// ---- access-textual trait ----

XtPointer TextGetValue(Widget w, int format)
{
    // For XmString, the multibyte text is read, turned into a localized XmString, and its
    // temporary buffer is freed. The wide-character format and any other format return the
    // matching getter's buffer directly.
    switch (format) {
    case XmFORMAT_XmSTRING: {
        char* s = XmRendTextGetString(w);
        XmString xs = XmStringCreateLocalized(s);
        XtFree(s);
        return xs;
    }
    case XmFORMAT_WCS: return XmRendTextGetStringWcs(w);
    default: return XmRendTextGetString(w);
    }
}

void TextSetValue(Widget w, XtPointer value, int format)
{
    // An XmString is turned back into multibyte text before it is set, and that temporary text is
    // freed afterwards. The wide-character format and any other format go straight to the matching
    // setter.
    switch (format) {
    case XmFORMAT_XmSTRING: {
        char* s = static_cast<char*>(
            _XmStringUngenerate(static_cast<XmString>(value), nullptr, XmMULTIBYTE_TEXT, XmMULTIBYTE_TEXT));
        XmRendTextSetString(w, s);
        XtFree(s);
        break;
    }
    case XmFORMAT_WCS: XmRendTextSetStringWcs(w, static_cast<wchar_t*>(value)); break;
    default: XmRendTextSetString(w, static_cast<char*>(value)); break;
    }
}

// Multibyte is the format the widget reports as its preferred one.
int TextPreferredValue(Widget) { return XmFORMAT_MBYTE; }

// ClassInitialize installs this record on the widget class as its access-textual trait.
XmAccessTextualTraitRec TextCS = {0, TextGetValue, TextSetValue, TextPreferredValue};

// Destroying the text destroys its scrolled window.
void destroy_parent(Widget w, XtPointer, XtPointer)
{
    // The parent is destroyed only when it is not already being destroyed. Destroying the scrolled
    // window also destroys this child, and the check keeps that path from destroying the parent a
    // second time.
    if (XtParent(w) && !XtParent(w)->core.being_destroyed)
        XtDestroyWidget(XtParent(w));
}

// ---- cut buffers ----

XContext cut_buffer_context = 0;

// Runs once per screen. A context entry keyed by the screen records that the cut buffers have been
// set up, and the Motif display's destroy callback removes that entry again. Appending zero bytes
// to each of the eight cut-buffer properties on the root window creates any that are missing and
// leaves existing contents as they are.
void create_cut_buffers(Widget w)
{
    Display* dpy = XtDisplay(w);
    Screen* screen = XtScreen(w);
    // One context is created lazily and shared by every widget and screen.
    if (cut_buffer_context == 0)
        cut_buffer_context = XUniqueContext();
    XPointer found = nullptr;
    // XFindContext returns 0 when an entry exists, which means this screen has already been set
    // up.
    if (XFindContext(dpy, reinterpret_cast<XID>(screen), cut_buffer_context, &found) == 0)
        return;
    XSaveContext(dpy, reinterpret_cast<XID>(screen), cut_buffer_context, reinterpret_cast<XPointer>(screen));
    Widget xm_display = XmGetXmDisplay(dpy);
    if (xm_display)
        XtAddCallback(xm_display, XmNdestroyCallback, _XmRendTextFreeContextData, reinterpret_cast<XtPointer>(screen));
    static const Atom buffers[8] = {XA_CUT_BUFFER0, XA_CUT_BUFFER1, XA_CUT_BUFFER2, XA_CUT_BUFFER3,
                                    XA_CUT_BUFFER4, XA_CUT_BUFFER5, XA_CUT_BUFFER6, XA_CUT_BUFFER7};
    unsigned char nothing = 0;
    // PropModeAppend with a length of 0 creates the property if it is absent and adds nothing to
    // it otherwise.
    for (Atom a : buffers)
        XChangeProperty(dpy, RootWindowOfScreen(screen), a, XA_STRING, 8, PropModeAppend, &nothing, 0);
}

// ---- highlights ----

XmHighlightMode mode_at(TW tw, XmTextPosition pos)
{
    // The highlight list holds mode transitions sorted by position. The mode at pos is the mode of
    // the last entry at or before pos. For example, with {0 NORMAL, 5 SELECTED, 9 NORMAL}, pos 7
    // gives SELECTED and pos 9 gives NORMAL.
    XmRendTextHighlightData& h = tw->text.highlight;
    XmHighlightMode mode = XmHIGHLIGHT_NORMAL;
    for (Cardinal i = 0; i < h.number && h.list[i].position <= pos; ++i)
        mode = h.list[i].mode;
    return mode;
}

// Records a range to repaint. It is merged into the first stored range it overlaps or touches
// (inclusive ends); otherwise it is appended. For example, with [10,20] stored, adding [18,30]
// widens the entry to [10,30], while adding [40,50] appends a new entry. A widened range is not
// merged with later entries; needs_draw tests every entry, so overlaps do no harm.
void add_redraw(TW tw, XmTextPosition from, XmTextPosition to)
{
    XmRendTextRanges& r = tw->text.repaint;
    // Ranges may arrive in either order; the swap keeps from at or below to for the overlap tests.
    if (from > to)
        std::swap(from, to);
    for (Cardinal i = 0; i < r.number; ++i) {
        if (from <= r.range[i].to && to >= r.range[i].from) {
            r.range[i].from = std::min(r.range[i].from, from);
            r.range[i].to = std::max(r.range[i].to, to);
            return;
        }
    }
    // Capacity starts at 8 and doubles whenever the list is full.
    if (r.number == r.maximum) {
        r.maximum = r.maximum ? r.maximum * 2 : 8;
        r.range = reinterpret_cast<XmRendTextRangeRec*>(
            XtRealloc(reinterpret_cast<char*>(r.range), Cardinal(r.maximum * sizeof(XmRendTextRangeRec))));
    }
    r.range[r.number].from = from;
    r.range[r.number].to = to;
    r.number++;
}

// True when [from, to] shares at least one position with any recorded repaint range, with both
// ends inclusive.
bool needs_draw(TW tw, XmTextPosition from, XmTextPosition to)
{
    XmRendTextRanges& r = tw->text.repaint;
    for (Cardinal i = 0; i < r.number; ++i)
        if (from <= r.range[i].to && to >= r.range[i].from)
            return true;
    return false;
}

// ---- visible lines and redisplay ----

void RefigureLines(TW tw)
{
    // Guards against re-entry, because the output's MeasureLine and the size check at the end can
    // call back into the widget.
    if (tw->text.in_refigure_lines)
        return;
    tw->text.in_refigure_lines = True;
    // fit is the number of lines the output says fit in the window. It is at least 1, and it is
    // also 1 before the output object exists.
    int fit = tw->text.output ? tw->text.output->data->number_lines : 1;
    if (fit < 1)
        fit = 1;
    // The top is moved to the start of the line that contains top_character, so top_character
    // always sits at a line start.
    int top = int(_XmRendTextGetTableIndex(tw, tw->text.top_character));
    tw->text.top_line = top;
    tw->text.top_character = RT_LT_POS(tw->text.line_table[top]);
    // Only lines that exist are shown. For example, fit 10, total_lines 25 and top 20 give 5
    // lines; at least one entry is always kept.
    int count = std::min(fit, tw->text.total_lines - top);
    if (count < 1)
        count = 1;
    // The line array holds count+1 entries. The extra entry holds the start of the line after the
    // last visible one, and DisplayText and _XmRendTextPosToLine use it as that line's end. New
    // entries get a null extra so the later XtFree calls have nothing to release.
    if (Cardinal(count + 1) > tw->text.maximum_lines) {
        tw->text.line = reinterpret_cast<XmRendTextLine>(
            XtRealloc(reinterpret_cast<char*>(tw->text.line), Cardinal(sizeof(XmRendTextLineRec) * size_t(count + 1))));
        for (Cardinal i = tw->text.maximum_lines; i < Cardinal(count + 1); ++i)
            tw->text.line[i].extra = nullptr;
        tw->text.maximum_lines = Cardinal(count + 1);
    }
    for (int i = 0; i <= count; ++i) {
        XmRendTextLine l = &tw->text.line[i];
        int idx = top + i;
        // Entries past the end of the table start at last_position+1 and are flagged past_end.
        l->start = idx < tw->text.total_lines ? RT_LT_POS(tw->text.line_table[idx]) : tw->text.last_position + 1;
        l->changed = True;
        l->changed_position = l->start;
        l->past_end = idx >= tw->text.total_lines;
        // Only visible lines are measured. Each line's previous extra data is freed before
        // MeasureLine stores a new one.
        if (i < count && tw->text.output && tw->text.output->MeasureLine) {
            XmTextPosition next;
            XtFree(reinterpret_cast<char*>(l->extra));
            l->extra = nullptr;
            tw->text.output->MeasureLine(tw, i, l->start, &next, &l->extra);
        }
    }
    tw->text.number_lines = Cardinal(count);
    // bottom is the last position before the next line starts, or last_position when the view
    // reaches the end. For example, with top 0, count 3 and line starts 0, 10, 22, 30, bottom is
    // 29.
    XmTextPosition bottom =
        count < tw->text.total_lines - top ? RT_LT_POS(tw->text.line_table[top + count]) - 1 : tw->text.last_position;
    tw->text.bottom_position = bottom;
    tw->text.needs_refigure_lines = False;
    tw->text.in_refigure_lines = False;
    // A text that sizes itself asks for its new size once its lines are known.
    if (tw->text.output && !tw->text.in_resize && !tw->text.in_expose && !tw->text.in_setvalues) {
        tw->text.in_resize = True;
        _XmRendTextCheckNewSize(tw);
        tw->text.in_resize = False;
    }
}

// Draws each visible line from its start up to the next line's start, clipped to last_position.
// Unless everything is asked for, a line that meets no repaint range is skipped. A line is drawn
// in pieces split at highlight transitions strictly inside it. For example, line [10,30) with
// transitions at 15 and 22 is drawn as [10,15), [15,22) and [22,30), each in the mode in force at
// its start.
void DisplayText(TW tw, bool everything)
{
    XmRendTextOutput out = tw->text.output;
    for (Cardinal i = 0; i < tw->text.number_lines; ++i) {
        XmTextPosition start = tw->text.line[i].start;
        XmTextPosition end = tw->text.line[i + 1].start; // start of the next line
        if (end > tw->text.last_position)
            end = tw->text.last_position;
        // std::max keeps the tested range ordered when end was clipped below start.
        if (!everything && !needs_draw(tw, start, std::max(start, end)))
            continue;
        // Split the line where the highlight mode changes.
        XmTextPosition p = start;
        // The do-while calls Draw at least once, so even an empty line is drawn.
        do {
            XmHighlightMode mode = mode_at(tw, p);
            XmTextPosition q = end;
            XmRendTextHighlightData& h = tw->text.highlight;
            // The list is sorted, so the first transition found inside (p, q) is the nearest one.
            for (Cardinal k = 0; k < h.number; ++k)
                if (h.list[k].position > p && h.list[k].position < q) {
                    q = h.list[k].position;
                    break;
                }
            out->Draw(tw, int(i), p, q, mode);
            p = q;
        } while (p < end);
    }
}

// Draws what is pending. While redisplay is disabled, or before the output exists, it only sets
// needs_redisplay for _XmRendTextEnableRedisplay to act on later. Drawing needs a realized window
// and never runs re-entrantly. The repaint list and the change flags are cleared at the end even
// when nothing was drawn.
void Redisplay(TW tw)
{
    Widget w = reinterpret_cast<Widget>(tw);
    if (tw->core.being_destroyed)
        return;
    if (tw->text.disable_depth > 0 || !tw->text.output) {
        tw->text.needs_redisplay = True;
        return;
    }
    // Refiguring can move every line start, so it forces a full repaint.
    bool full = tw->text.needs_refigure_lines;
    if (tw->text.needs_refigure_lines)
        RefigureLines(tw);
    if (XtIsRealized(w) && !tw->text.in_redisplay) {
        tw->text.in_redisplay = True;
        XmRendTextOutputData data = tw->text.output->data;
        bool everything = full || tw->text.highlight_changed;
        // The cursor goes before the view is drawn anew: the pixels saved
        // under it are those on the screen until then.
        if (everything)
            _XmRendTextClearCursor(tw);
        // Lines below the text (columns left of it) are cleared as one block.
        int bottom = int(tw->core.height) - data->bottommargin;
        if (everything && _XmRendTextVertical(tw)) {
            int left_of = int(tw->core.width) - data->rightmargin - int(tw->text.number_lines) * int(data->linewidth);
            if (left_of > data->leftmargin)
                XClearArea(XtDisplay(w), XtWindow(w), data->leftmargin, data->topmargin,
                           unsigned(left_of - data->leftmargin), unsigned(std::max(1, bottom - data->topmargin)),
                           False);
        }
        // In horizontal layout the free area is the strip between the last line and the bottom
        // margin.
        int used = int(tw->text.number_lines) * data->lineheight;
        int below = data->topmargin + used;
        if (everything && !_XmRendTextVertical(tw) && below < bottom)
            XClearArea(XtDisplay(w), XtWindow(w), data->leftmargin, below,
                       unsigned(std::max(1, int(tw->core.width) - data->leftmargin - data->rightmargin)),
                       unsigned(bottom - below), False);
        DisplayText(tw, everything);
        tw->text.in_redisplay = False;
        // The cursor is painted last, over the freshly drawn text, after the re-entry flag is
        // cleared.
        _XmRendTextPaintCursor(tw);
    }
    tw->text.repaint.number = 0;
    tw->text.highlight_changed = False;
    tw->text.needs_redisplay = False;
}

// Scroll bars are updated only when the output exists and the scroll source is a scrolled window.
void update_scroll_bars(TW tw)
{
    if (!tw->text.output)
        return;
    if (!_XmRendTextSourceIsScrolledWindow(tw))
        return;
    _XmRendTextChangeVSB(tw);
    _XmRendTextRedisplayHBar(tw);
}

// ---- class methods ----

void ClassInitialize()
{
    // The null source's callbacks are linked here, before any widget can take it as its default
    // source.
    null_source.data = &null_data;
    null_data.source = &null_source;
    null_source.AddWidget = NullAddWidget;
    null_source.CountLines = NullCountLines;
    null_source.RemoveWidget = NullRemoveWidget;
    null_source.ReadSource = NullRead;
    null_source.Replace = NullReplace;
    null_source.Scan = NullScan;
    null_source.GetSelection = NullGetSelection;
    null_source.SetSelection = NullSetSelection;
    // The class takes its action table from the shared text action table, in place of the empty
    // entries in the class record.
    xmRendTextClassRec.core_class.actions = _XmdefaultRendTextActionsTable;
    xmRendTextClassRec.core_class.num_actions = _XmdefaultRendTextActionsTableSize;
    textBaseClassExtRec.record_type = XmQmotif;
    textBaseClassExtRec.getSecResData = GetSecResData;
    // The transfer trait and the access-textual trait are installed once, on the class.
    _XmRendTextInstallTransferTrait();
    XmeTraitSet(reinterpret_cast<XtPointer>(xmRendTextWidgetClass), XmQTaccessTextual,
                reinterpret_cast<XtPointer>(&TextCS));
}

// For a subclass whose primitive extension asks to inherit the baseline or display-rectangle
// procedure, the superclass's procedure is copied in. Every class, this one included, then gets
// the text translations and the XmTEXT_BIT fast-subclass flag.
void ClassPartInitialize(WidgetClass wc)
{
    auto* c = reinterpret_cast<XmRendTextClassRec*>(wc);
    auto* ext = reinterpret_cast<XmPrimitiveClassExt>(c->primitive_class.extension);
    auto* super = reinterpret_cast<XmRendTextClassRec*>(wc->core_class.superclass);
    if (ext && wc != xmRendTextWidgetClass && super) {
        auto* sext = reinterpret_cast<XmPrimitiveClassExt>(super->primitive_class.extension);
        if (sext && ext->widget_baseline == XmInheritBaselineProc)
            ext->widget_baseline = sext->widget_baseline;
        if (sext && ext->widget_display_rect == XmInheritDisplayRectProc)
            ext->widget_display_rect = sext->widget_display_rect;
    }
    // The key bindings are the text widget's own.
    std::string bindings =
        std::string(_XmTextIn_XmTextEventBindings1) + _XmTextIn_XmTextEventBindings2 + _XmTextIn_XmTextEventBindings3;
    wc->core_class.tm_table = reinterpret_cast<String>(XtParseTranslationTable(bindings.c_str()));
    _XmFastSubclassInit(wc, XmTEXT_BIT);
}

// Makes sure the create procedures and the scroll source are set, checks the edit mode and tab
// size, resolves the verify bell, sets up cut buffers, and resets all runtime state. No source,
// line table or output exists yet; InitializeHook builds them.
void Initialize(Widget req, Widget nw, ArgList, Cardinal*)
{
    TW tw = tw_of(nw);
    // The primitive class gives an unsized widget a token size; the output
    // object sizes it from rows and columns instead.
    if (req->core.width == 0)
        nw->core.width = 0;
    if (req->core.height == 0)
        nw->core.height = 0;
    if (!tw->text.output_create)
        tw->text.output_create = _XmRendTextOutputCreate;
    if (!tw->text.input_create)
        tw->text.input_create = _XmRendTextInputCreate;
    // Without an explicit scroll source, the parent is used, so scroll-bar code checks the
    // parent's class.
    if (!tw->text.scroll_source_widget)
        tw->text.scroll_source_widget = XtParent(nw);
    tw->text.top_line = 0;
    tw->text.total_lines = 1;
    // An invalid edit mode falls back to single-line editing; XmRepTypeValidValue also issues the
    // warning.
    if (!XmRepTypeValidValue(XmRepTypeGetId((char*)XmREditMode), (unsigned char)tw->text.edit_mode, nw))
        tw->text.edit_mode = XmSINGLE_LINE_EDIT;
    if (tw->text.tab_columns < 1) {
        XmeWarning(nw, (char*)"tabSize must be at least 1; 8 is used.");
        tw->text.tab_columns = 8;
    }
    // The RT_DYNAMIC_BOOL default means the bell follows the audible-warning setting.
    if (tw->text.verify_bell == (Boolean)RT_DYNAMIC_BOOL)
        tw->text.verify_bell = _XmGetAudibleWarning(nw) == XmBELL;
    create_cut_buffers(nw);

    tw->text.char_size = char(_XmRendTextCharSizeForLocale());
    tw->text.cursor_position_x = 0;
    tw->text.add_mode = False;
    tw->text.traversed = False;
    tw->text.in_redisplay = tw->text.in_refigure_lines = False;
    tw->text.needs_redisplay = tw->text.needs_refigure_lines = True;
    tw->text.in_setvalues = tw->text.in_resize = tw->text.in_expose = False;
    tw->text.highlight_changed = False;
    tw->text.pendingoff = True;
    tw->text.on_or_off = 0;
    tw->text.output = nullptr;
    tw->text.input = nullptr;
    tw->text.first_position = 0;
    tw->text.last_position = 0;
    tw->text.forget_past = 0;
    // force_display starts at -1, where other fields start at 0.
    tw->text.force_display = -1;
    tw->text.new_top = 0;
    tw->text.last_top_char = 0;
    tw->text.dest_position = 0;
    tw->text.disable_depth = 0;
    tw->text.pending_scroll = 0;
    tw->text.vsbar_scrolling = 0;
    tw->text.hsbar_scrolling = 0;
    tw->text.number_lines = 0;
    tw->text.maximum_lines = 0;
    tw->text.line = nullptr;
    tw->text.repaint = XmRendTextRanges{0, 0, nullptr};
    // Both highlight lists start with one entry, {0, NORMAL}, and room for 4. The rule that a list
    // begins at position 0 is what mode_at relies on.
    tw->text.highlight.number = tw->text.old_highlight.number = 1;
    tw->text.highlight.maximum = tw->text.old_highlight.maximum = 4;
    tw->text.highlight.list = reinterpret_cast<XmRendTextHighlightRec*>(XtMalloc(4 * sizeof(XmRendTextHighlightRec)));
    tw->text.old_highlight.list =
        reinterpret_cast<XmRendTextHighlightRec*>(XtMalloc(4 * sizeof(XmRendTextHighlightRec)));
    tw->text.highlight.list[0] = tw->text.old_highlight.list[0] = XmRendTextHighlightRec{0, XmHIGHLIGHT_NORMAL};
    tw->text.inner_widget = nw;
    tw->text.line_table = nullptr;
    tw->text.table_size = 0;
    tw->text.table_index = 0;
    // XtCalloc zeroes the record, so over_str is null until something sets it, and Destroy can
    // free it either way.
    tw->text.onthespot = reinterpret_cast<XmRendTextOnTheSpot>(XtCalloc(1, sizeof(XmRendTextOnTheSpotRec)));
    tw->text.tm_table = nullptr;
}

// Creates the source from the value or wide value when none was given, builds the line table,
// creates the output and then the input, attaches to the source, and shows the text from a valid
// top line and cursor position.
void InitializeHook(Widget w, ArgList args, Cardinal* nargs)
{
    TW tw = tw_of(w);
    if (tw->text.source == &null_source || tw->text.source == nullptr) {
        // The wide value is passed as bytes, and the flag True tells the source it is wide text.
        if (tw->text.wc_value)
            tw->text.source = _XmRendStringSourceCreate(reinterpret_cast<char*>(tw->text.wc_value), True);
        else
            tw->text.source = _XmRendStringSourceCreate(tw->text.value, False);
    }
    // The value pointers are cleared so the widget keeps no pointer to the caller's strings;
    // XmNvalue is answered through GetValuesHook.
    tw->text.value = nullptr;
    tw->text.wc_value = nullptr;
    // A select-all scan to the right from position 0 gives the position just past the text, which
    // becomes last_position.
    tw->text.last_position = (*tw->text.source->Scan)(tw->text.source, 0, XmSELECT_ALL, XmsdRight, 1, True);

    // The line table starts with room for 1 line in single-line mode and 64 otherwise.
    _XmRendTextInitializeLineTable(tw, tw->text.edit_mode == XmSINGLE_LINE_EDIT ? 1 : 64);
    tw->text.output_create(w, args, *nargs);
    if (tw->text.input_create)
        tw->text.input_create(w, args, *nargs);
    (*tw->text.source->AddWidget)(tw->text.source, reinterpret_cast<XmTextWidget>(tw));

    _XmRendTextSetEditable(w, tw->text.editable);
    _XmRendStringSourceSetMaxLength(tw->text.source, tw->text.max_length);

    // Line table of the whole text.
    XmTextBlockRec all{nullptr, 0, XmFMT_8_BIT};
    // Replacing nothing at position 0 with an empty block makes the line table be computed for the
    // whole current text.
    _XmRendTextUpdateLineTable(w, 0, 0, &all, False);

    // Both the cursor and the top are clamped into [0, last_position], and the top is moved to the
    // start of its line.
    if (tw->text.cursor_position < 0)
        tw->text.cursor_position = 0;
    if (tw->text.cursor_position > tw->text.last_position)
        tw->text.cursor_position = tw->text.last_position;
    XmTextPosition top = tw->text.top_character;
    if (top < 0 || top > tw->text.last_position)
        top = 0;
    tw->text.top_character = RT_LT_POS(tw->text.line_table[_XmRendTextGetTableIndex(tw, top)]);
    tw->text.new_top = tw->text.top_character;
    tw->text.needs_refigure_lines = True;
    RefigureLines(tw);
    tw->text.top_line = int(_XmRendTextGetTableIndex(tw, tw->text.top_character));
    update_scroll_bars(tw);
}

// The output object creates the window. The lines are marked for refiguring because the realized
// size may differ from the size used before. The input method is registered only when the widget
// is editable.
void Realize(Widget w, XtValueMask* mask, XSetWindowAttributes* attrs)
{
    TW tw = tw_of(w);
    tw->text.output->realize(w, mask, attrs);
    tw->text.needs_refigure_lines = True;
    if (tw->text.editable)
        _XmRendTextRegisterIM(tw);
}

// The input method is unregistered first, then the widget leaves its source, then the input and
// output objects are destroyed, and only then are the widget's own arrays freed.
void Destroy(Widget w)
{
    TW tw = tw_of(w);
    _XmRendTextUnregisterIM(tw); // while the source is still ours
    if (tw->text.source && tw->text.source != &null_source)
        (*tw->text.source->RemoveWidget)(tw->text.source, reinterpret_cast<XmTextWidget>(tw));
    if (tw->text.input && tw->text.input->destroy)
        tw->text.input->destroy(w);
    if (tw->text.output && tw->text.output->destroy)
        tw->text.output->destroy(w);
    // Every allocated line entry is freed, including unused ones, whose extra was set to null when
    // the array grew.
    for (Cardinal i = 0; i < tw->text.maximum_lines; ++i)
        XtFree(reinterpret_cast<char*>(tw->text.line[i].extra));
    XtFree(reinterpret_cast<char*>(tw->text.line));
    XtFree(reinterpret_cast<char*>(tw->text.repaint.range));
    XtFree(reinterpret_cast<char*>(tw->text.highlight.list));
    XtFree(reinterpret_cast<char*>(tw->text.old_highlight.list));
    XtFree(reinterpret_cast<char*>(tw->text.line_table));
    if (tw->text.onthespot)
        XtFree(tw->text.onthespot->over_str);
    XtFree(reinterpret_cast<char*>(tw->text.onthespot));
}

// in_resize keeps RefigureLines from asking for a new size while the output handles the resize.
void Resize(Widget w)
{
    TW tw = tw_of(w);
    tw->text.in_resize = True;
    if (tw->text.output && tw->text.output->resize)
        tw->text.output->resize(w, True);
    tw->text.in_resize = False;
}

// in_expose likewise keeps the size check out of expose handling.
void DoExpose(Widget w, XEvent* event, Region region)
{
    TW tw = tw_of(w);
    tw->text.in_expose = True;
    if (tw->text.output && tw->text.output->expose)
        tw->text.output->expose(w, event, region);
    tw->text.in_expose = False;
}

// Applies changed resources through the same setters the widget uses elsewhere, so clamping,
// callbacks and line tables stay consistent. Any change that needs a new view sets redisplay,
// which refigures, draws and updates the scroll bars once at the end.
Boolean SetValues(Widget old, Widget, Widget nw, ArgList args, Cardinal* nargs)
{
    TW ot = tw_of(old);
    TW tw = tw_of(nw);
    Boolean redisplay = False;
    tw->text.in_setvalues = True;

    // Read-only in effect: the widget keeps its own values.
    tw->text.top_line = ot->text.top_line;
    tw->text.total_lines = ot->text.total_lines;
    if (tw->text.scroll_source_widget != ot->text.scroll_source_widget) {
        XmeWarning(nw, (char*)"scrollSourceWidget can only be set at creation.");
        tw->text.scroll_source_widget = ot->text.scroll_source_widget;
    }
    if (tw->text.tab_columns < 1) {
        XmeWarning(nw, (char*)"tabSize must be at least 1; the value is not changed.");
        tw->text.tab_columns = ot->text.tab_columns;
    }
    if (tw->text.edit_mode != ot->text.edit_mode &&
        !XmRepTypeValidValue(XmRepTypeGetId((char*)XmREditMode), (unsigned char)tw->text.edit_mode, nw))
        tw->text.edit_mode = ot->text.edit_mode;
    // A null source is refused with a warning. Otherwise the widget's source field holds the old
    // source while RemoveWidget runs and the new one while AddWidget runs, so each call sees the
    // source it concerns.
    if (tw->text.source != ot->text.source) {
        if (tw->text.source == nullptr) {
            XmeWarning(nw, (char*)"Incorrect source text is ignored.");
            tw->text.source = ot->text.source;
        } else {
            XmTextSource ns = tw->text.source;
            tw->text.source = ot->text.source;
            (*ot->text.source->RemoveWidget)(ot->text.source, reinterpret_cast<XmTextWidget>(tw));
            tw->text.source = ns;
            (*ns->AddWidget)(ns, reinterpret_cast<XmTextWidget>(tw));
            tw->text.last_position = (*ns->Scan)(ns, 0, XmSELECT_ALL, XmsdRight, 1, True);
            // A new source gets a fresh line table built from its whole text, and the view and the
            // cursor go back to position 0.
            _XmRendTextInitializeLineTable(tw, 64);
            XmTextBlockRec all{nullptr, 0, XmFMT_8_BIT};
            _XmRendTextUpdateLineTable(nw, 0, 0, &all, False);
            tw->text.top_character = 0;
            tw->text.cursor_position = 0;
            tw->text.needs_refigure_lines = True;
            redisplay = True;
        }
    }
    if (tw->text.editable != ot->text.editable)
        _XmRendTextSetEditable(nw, tw->text.editable);
    if (tw->text.max_length != ot->text.max_length)
        _XmRendStringSourceSetMaxLength(tw->text.source, tw->text.max_length);
    // When both values are given, the multibyte value wins. A wide value with characters the
    // locale cannot write is dropped entirely.
    if (tw->text.value || tw->text.wc_value) {
        // Values given to XtSetValues are not kept by the widget.
        char* mb = tw->text.value;
        char* conv = nullptr;
        if (!mb && tw->text.wc_value) {
            int unwritable = 0;
            conv = _XmRendTextWideToBytes(tw->text.wc_value, -1, nullptr, &unwritable);
            if (unwritable > 0) {
                XtFree(conv);
                conv = nullptr;
            }
            mb = conv;
        }
        tw->text.value = nullptr;
        tw->text.wc_value = nullptr;
        if (mb)
            _XmRendTextSetString(nw, mb);
        XtFree(conv);
        redisplay = True;
    }
    // The old position is put back first so that the setter clamps the new one, fires the
    // motion-verify callbacks with the real old position, and can refuse the move.
    if (tw->text.cursor_position != ot->text.cursor_position) {
        XmTextPosition p = tw->text.cursor_position;
        tw->text.cursor_position = ot->text.cursor_position;
        _XmRendTextSetCursorPosition(nw, p);
    }
    // When the output grows in height and is not scrolled vertically in a scrolled window, the top
    // is forced to 0. XmRendTextSetTopCharacter applies the same rule.
    if (tw->text.top_character != ot->text.top_character) {
        XmTextPosition p = tw->text.top_character;
        tw->text.top_character = ot->text.top_character;
        XmRendTextOutputData d = tw->text.output->data;
        if (d->resizeheight && !(d->scrollvertical && _XmRendTextSourceIsScrolledWindow(tw)))
            p = 0;
        _XmRendTextSetTopCharacter(nw, p);
    }
    if (tw->text.margin_width != ot->text.margin_width || tw->text.margin_height != ot->text.margin_height)
        redisplay = True;
    // The output and input objects get old in both the old and the request slots.
    if (tw->text.output && tw->text.output->SetValues && tw->text.output->SetValues(old, old, nw, args, nargs))
        redisplay = True;
    if (tw->text.input && tw->text.input->SetValues)
        tw->text.input->SetValues(old, old, nw, args, nargs);
    if (redisplay) {
        tw->text.needs_refigure_lines = True;
        Redisplay(tw);
        update_scroll_bars(tw);
    }
    tw->text.in_setvalues = False;
    // True asks Xt to generate an expose, which is only useful when a window exists.
    return redisplay && XtIsRealized(nw);
}

// The value and the wide value are read fresh from the source, since the widget keeps no copy.
// Then the output and input objects answer their own resources.
void GetValuesHook(Widget w, ArgList args, Cardinal* nargs)
{
    TW tw = tw_of(w);
    for (Cardinal i = 0; i < *nargs; ++i) {
        if (std::strcmp(args[i].name, XmNvalue) == 0)
            *reinterpret_cast<char**>(args[i].value) = _XmRendStringSourceGetValue(tw->text.source, False);
        else if (std::strcmp(args[i].name, XmNvalueWcs) == 0)
            *reinterpret_cast<wchar_t**>(args[i].value) =
                reinterpret_cast<wchar_t*>(_XmRendStringSourceGetValue(tw->text.source, True));
    }
    if (tw->text.output && tw->text.output->GetValues)
        tw->text.output->GetValues(w, args, *nargs);
    if (tw->text.input && tw->text.input->GetValues)
        tw->text.input->GetValues(w, args, *nargs);
}

// The reply starts at 0 by 0 so that only the output's preferred size counts;
// XmeReplyToQueryGeometry then compares it with the intended geometry.
XtGeometryResult QueryGeometry(Widget w, XtWidgetGeometry* intended, XtWidgetGeometry* reply)
{
    TW tw = tw_of(w);
    // The preferred size comes from rows and columns, whatever the current size.
    reply->width = 0;
    reply->height = 0;
    tw->text.output->GetPreferredSize(w, &reply->width, &reply->height);
    return XmeReplyToQueryGeometry(w, intended, reply);
}

// Returns two entries, the input's and then the output's, in one XtMalloc block that is handed to
// the caller.
Cardinal GetSecResData(WidgetClass, XmSecondaryResourceData** data)
{
    auto* list = reinterpret_cast<XmSecondaryResourceData*>(XtMalloc(2 * sizeof(XmSecondaryResourceData)));
    Cardinal n = 0;
    _XmRendTextInputGetSecResData(&list[n++]);
    _XmRendTextOutputGetSecResData(&list[n++]);
    *data = list;
    return n;
}

// Replaces the whole text and shows it from its start. With a size, value
// is an XtMalloc block of that many bytes that the source may keep as its
// buffer; whether it did.
bool set_string(Widget w, char* value, int size)
{
    TW tw = tw_of(w);
    // pendingoff is set before anything else, including the null-source return.
    tw->text.pendingoff = True;
    // With the null source nothing is set, and false tells XmRendTextSetStringBuffer to free the
    // buffer itself.
    if (tw->text.source == &null_source)
        return false;
    bool kept = false;
    if (size > 0 && value)
        kept = _XmRendStringSourceSetValueBuffer(tw, value, size);
    else
        _XmRendStringSourceSetValue(tw, value ? value : (char*)"");
    tw->text.top_character = 0;
    tw->text.new_top = 0;
    tw->text.top_line = 0;
    tw->text.needs_refigure_lines = True;
    XmRendTextOutput out = tw->text.output;
    // The cursor is turned off (1) at its old position before the text changes and turned on (0)
    // at position 0 afterwards.
    if (out && out->DrawInsertionPoint)
        out->DrawInsertionPoint(tw, tw->text.cursor_position, 1);
    tw->text.cursor_position = 0;
    // Both scroll offsets go back to 0 so the new text is shown from its start.
    if (out && out->data)
        out->data->hoffset = out->data->voffset = 0;
    Redisplay(tw);
    update_scroll_bars(tw);
    if (out && out->DrawInsertionPoint)
        out->DrawInsertionPoint(tw, 0, 0);
    return kept;
}

} // namespace

extern "C" {

// A Primitive subclass whose class name is "XmText", so resource specifications for XmText apply
// to it. The actions are filled in by ClassInitialize and the translations by ClassPartInitialize.
// Expose events are compressed to the maximum.
XmRendTextClassRec xmRendTextClassRec = {
    {
        /* superclass */ reinterpret_cast<WidgetClass>(&xmPrimitiveClassRec),
        /* class_name */ (char*)"XmText",
        /* widget_size */ sizeof(XmRendTextRec),
        /* class_initialize */ ClassInitialize,
        /* class_part_initialize */ ClassPartInitialize,
        /* class_inited */ False,
        /* initialize */ Initialize,
        /* initialize_hook */ InitializeHook,
        /* realize */ Realize,
        /* actions */ nullptr,
        /* num_actions */ 0,
        /* resources */ resources,
        /* num_resources */ XtNumber(resources),
        /* xrm_class */ NULLQUARK,
        /* compress_motion */ True,
        /* compress_exposure */ XtExposeCompressMaximal,
        /* compress_enterleave */ True,
        /* visible_interest */ False,
        /* destroy */ Destroy,
        /* resize */ Resize,
        /* expose */ DoExpose,
        /* set_values */ SetValues,
        /* set_values_hook */ nullptr,
        /* set_values_almost */ XtInheritSetValuesAlmost,
        /* get_values_hook */ GetValuesHook,
        /* accept_focus */ nullptr,
        /* version */ XtVersion,
        /* callback_private */ nullptr,
        /* tm_table */ nullptr,
        /* query_geometry */ QueryGeometry,
        /* display_accelerator */ nullptr,
        /* extension */ reinterpret_cast<XtPointer>(&textBaseClassExtRec),
    },
    {
        /* border_highlight */ XmInheritBorderHighlight,
        /* border_unhighlight */ XmInheritBorderUnhighlight,
        /* translations */ nullptr,
        /* arm_and_activate */ nullptr,
        /* syn_resources */ syn_resources,
        /* num_syn_resources */ XtNumber(syn_resources),
        /* extension */ reinterpret_cast<XtPointer>(&_XmRendTextPrimClassExtRec),
    },
    {nullptr},
};

WidgetClass xmRendTextWidgetClass = reinterpret_cast<WidgetClass>(&xmRendTextClassRec);

// True until a real source replaces the placeholder.
Boolean _XmRendTextHasNullSource(XmRendTextWidget tw) { return tw->text.source == &null_source; }

// XmIsScrolledWindow also accepts subclasses of the scrolled window.
Boolean _XmRendTextSourceIsScrolledWindow(XmRendTextWidget tw)
{
    Widget s = tw->text.scroll_source_widget;
    return s && XmIsScrolledWindow(s);
}

// Matches the scrolled-window class only, not its subclasses; _XmRendTextEnableRedisplay updates
// scroll bars only in that case.
Boolean _XmRendTextSourceIsExactlyScrolledWindow(XmRendTextWidget tw)
{
    Widget s = tw->text.scroll_source_widget;
    return s && XtClass(s) == xmScrolledWindowWidgetClass;
}

// Removes the per-screen record when the Motif display is destroyed, so a later display sets up
// the cut buffers again.
void _XmRendTextFreeContextData(Widget w, XtPointer clientData, XtPointer)
{
    if (cut_buffer_context)
        XDeleteContext(XtDisplay(w), reinterpret_cast<XID>(clientData), cut_buffer_context);
}

// Gives [left, right) the mode, and right resumes the mode that held there before. For example, {0
// N} with [5,10] SELECTED becomes {0 N, 5 S, 10 N}. Applying [7,12] SECONDARY next drops the entry
// at 10, inserts 7 and then 12 with the earlier mode N, and gives {0 N, 5 S, 7 SEC, 12 N}.
void _XmRendTextSetHighlight(Widget w, XmTextPosition left, XmTextPosition right, XmHighlightMode mode)
{
    TW tw = tw_of(w);
    if (left > right)
        std::swap(left, right);
    if (left < 0)
        left = 0;
    XmRendTextHighlightData& h = tw->text.highlight;
    XmHighlightMode after = mode_at(tw, right);
    // Drop transitions inside [left, right], then add the two new ones.
    Cardinal k = 0;
    for (Cardinal i = 0; i < h.number; ++i)
        if (h.list[i].position < left || h.list[i].position > right)
            h.list[k++] = h.list[i];
    h.number = k;
    // When full, the list grows to twice its capacity plus 2. Each entry is inserted before the
    // first entry at or after pos, which keeps the list sorted.
    auto insert = [&](XmTextPosition pos, XmHighlightMode m) {
        if (h.number + 1 > h.maximum) {
            h.maximum = h.maximum * 2 + 2;
            h.list = reinterpret_cast<XmRendTextHighlightRec*>(
                XtRealloc(reinterpret_cast<char*>(h.list), Cardinal(h.maximum * sizeof(XmRendTextHighlightRec))));
        }
        Cardinal at = 0;
        while (at < h.number && h.list[at].position < pos)
            ++at;
        std::memmove(h.list + at + 1, h.list + at, (h.number - at) * sizeof(XmRendTextHighlightRec));
        h.list[at] = XmRendTextHighlightRec{pos, m};
        h.number++;
    };
    insert(left, mode);
    insert(right, after);
    // Merge runs of the same mode; the list always starts at position 0.
    k = 0;
    // Adjacent entries with the same mode are merged into the first one, which removes transitions
    // that change nothing.
    for (Cardinal i = 0; i < h.number; ++i) {
        if (k > 0 && h.list[k - 1].mode == h.list[i].mode)
            continue;
        h.list[k++] = h.list[i];
    }
    h.number = k;
    // Restores the leading {0, NORMAL} entry if the list no longer starts at position 0.
    if (h.number == 0 || h.list[0].position != 0)
        insert(0, XmHIGHLIGHT_NORMAL);
    if (tw->text.output)
        _XmRendTextMovingCursorPosition(tw, tw->text.cursor_position);
    // Only the changed span is queued for repaint; drawing happens now unless redisplay is
    // disabled.
    add_redraw(tw, left, right);
    tw->text.highlight_changed = True;
    tw->text.needs_redisplay = True;
    if (tw->text.disable_depth == 0)
        Redisplay(tw);
}

// Updates the widget after the source replaced [position, topos] with text whose length differs by
// delta. Top and highlight positions past topos shift by delta, and those inside the replaced span
// move to position. For example, replacing [10,20] with 4 characters gives delta -6, so 30 becomes
// 24 and 15 becomes 10.
void _XmRendTextInvalidate(XmRendTextWidget tw, XmTextPosition position, XmTextPosition topos, long delta)
{
    tw->text.last_position = (*tw->text.source->Scan)(tw->text.source, 0, XmSELECT_ALL, XmsdRight, 1, True);
    if (tw->text.top_character > topos)
        tw->text.top_character += delta;
    else if (tw->text.top_character > position)
        tw->text.top_character = position;
    // The top is kept within the new end of the text.
    if (tw->text.top_character > tw->text.last_position)
        tw->text.top_character = tw->text.last_position;
    // The cursor moves with the text once the line table is up to date.
    XmRendTextHighlightData& h = tw->text.highlight;
    for (Cardinal i = 0; i < h.number; ++i) {
        if (h.list[i].position > topos)
            h.list[i].position += delta;
        else if (h.list[i].position > position)
            h.list[i].position = position;
    }
    // Everything from the edit onward is queued, since later lines can move.
    add_redraw(tw, position, LONG_MAX / 2); // later lines may move
    tw->text.needs_refigure_lines = True;
    tw->text.needs_redisplay = True;
    if (tw->text.output && tw->text.output->Invalidate)
        tw->text.output->Invalidate(tw, position, topos, delta);
    if (tw->text.input && tw->text.input->Invalidate)
        tw->text.input->Invalidate(tw, position, topos, delta);
}

// Queues [left, right] for drawing, and draws at once unless redisplay is disabled.
void _XmRendTextMarkRedraw(XmRendTextWidget tw, XmTextPosition left, XmTextPosition right)
{
    add_redraw(tw, left, right);
    tw->text.needs_redisplay = True;
    if (tw->text.disable_depth == 0)
        Redisplay(tw);
}

// The cursor goes off while redisplay waits: text changed under it would
// otherwise be drawn over a cursor whose saved pixels it no longer holds.
// Enabling turns it on again.
void _XmRendTextDisableRedisplay(XmRendTextWidget tw, Boolean)
{
    // Calls nest: each one raises the depth, and only returning to 0 lets redisplay run.
    tw->text.disable_depth++;
    if (tw->text.output && tw->text.output->DrawInsertionPoint)
        tw->text.output->DrawInsertionPoint(tw, tw->text.cursor_position, 1);
}

// Lowers the depth. While other disables remain, it only turns the cursor back on. At depth 0 it
// draws what is pending and, when the scroll source is exactly a scrolled window, updates the
// scroll bars. A bar the user is dragging is not reset. Vertical layout swaps which bar follows
// the lines.
void _XmRendTextEnableRedisplay(XmRendTextWidget tw)
{
    // Each enabling turns on what its disabling turned off, and no more.
    bool was_disabled = tw->text.disable_depth > 0;
    if (was_disabled)
        tw->text.disable_depth--;
    if (tw->text.disable_depth != 0) {
        if (tw->text.output && tw->text.output->DrawInsertionPoint)
            tw->text.output->DrawInsertionPoint(tw, tw->text.cursor_position, 0);
        return;
    }
    if (tw->text.needs_redisplay || tw->text.needs_refigure_lines)
        Redisplay(tw);
    if (tw->text.output && _XmRendTextSourceIsExactlyScrolledWindow(tw)) {
        XmRendTextOutputData d = tw->text.output->data;
        if (_XmRendTextVertical(tw)) {
            if (d->scrollvertical)
                _XmRendTextRedisplayVBar(tw);
            if (d->scrollhorizontal && !tw->text.hsbar_scrolling)
                _XmRendTextChangeHSB(tw);
        } else {
            if (d->scrollvertical && !tw->text.vsbar_scrolling)
                _XmRendTextChangeVSB(tw);
            if (d->scrollhorizontal)
                _XmRendTextRedisplayHBar(tw);
        }
    }
    if (was_disabled && tw->text.output && tw->text.output->DrawInsertionPoint)
        tw->text.output->DrawInsertionPoint(tw, tw->text.cursor_position, 0);
}

// Refigures first if needed, so the count matches the current top and size.
int _XmRendTextNumLines(XmRendTextWidget tw)
{
    if (tw->text.needs_refigure_lines)
        RefigureLines(tw);
    return int(tw->text.number_lines);
}

// Visible lines are answered from the line array, and any other line from the line table relative
// to top_line. For example, line -2 with top_line 5 reads table entry 3. A line past the end, or
// below the table's start, gives last_position and no extra data.
void _XmRendTextLineInfo(XmRendTextWidget tw, int line, XmTextPosition* startpos, XmRendTextLineExtra* extra)
{
    if (tw->text.needs_refigure_lines)
        RefigureLines(tw);
    if (line >= 0 && Cardinal(line) < tw->text.number_lines) {
        if (startpos)
            *startpos = tw->text.line[line].start;
        if (extra)
            *extra = tw->text.line[line].extra;
        return;
    }
    unsigned int idx = unsigned(tw->text.top_line + line);
    if (startpos)
        *startpos = idx < unsigned(tw->text.total_lines) ? RT_LT_POS(tw->text.line_table[idx]) : tw->text.last_position;
    if (extra)
        *extra = nullptr;
}

int _XmRendTextPosToLine(XmRendTextWidget tw, XmTextPosition position)
{
    if (tw->text.needs_refigure_lines)
        RefigureLines(tw);
    if (position < tw->text.top_character || position > tw->text.bottom_position)
        return RT_NOLINE;
    for (Cardinal i = 0; i < tw->text.number_lines; ++i) {
        XmTextPosition next = tw->text.line[i + 1].start;
        if (position >= tw->text.line[i].start && (position < next || i + 1 == tw->text.number_lines))
            return int(i);
    }
    return RT_NOLINE;
}

XmTextPosition _XmRendTextFindScroll(XmRendTextWidget tw, XmTextPosition start, int delta)
{
    int idx = int(_XmRendTextGetTableIndex(tw, start)) + delta;
    idx = std::clamp(idx, 0, tw->text.total_lines - 1);
    return RT_LT_POS(tw->text.line_table[idx]);
}

// Clamps the position, moves it to its line's start, and redraws now or later depending on the
// disable depth.
void _XmRendTextSetTopCharacter(Widget w, XmTextPosition top_character)
{
    TW tw = tw_of(w);
    if (top_character < 0)
        top_character = 0;
    if (top_character > tw->text.last_position)
        top_character = tw->text.last_position;
    unsigned int idx = _XmRendTextGetTableIndex(tw, top_character);
    // The empty line after a final newline never becomes the top line.
    if (idx > 0 && idx + 1 == unsigned(tw->text.total_lines) &&
        RT_LT_POS(tw->text.line_table[idx]) == tw->text.last_position)
        --idx;
    XmTextPosition start = RT_LT_POS(tw->text.line_table[idx]);
    // Nothing is done when the top does not change and no refigure is pending.
    if (start == tw->text.top_character && !tw->text.needs_refigure_lines)
        return;
    tw->text.top_character = start;
    tw->text.new_top = start;
    tw->text.top_line = int(idx);
    tw->text.needs_refigure_lines = True;
    if (tw->text.disable_depth == 0) {
        Redisplay(tw);
        update_scroll_bars(tw);
    } else {
        tw->text.needs_redisplay = True;
    }
}

// Clamps the position and lets the motion-verify callbacks refuse the move, with the bell if
// verifyBell is set, or change the new position, which is clamped again. The cursor is turned off
// at the old spot, moved, optionally scrolled into view, turned on at the new spot, and the
// input-method spot is updated.
void _XmRendTextSetCursorPosition(Widget w, XmTextPosition position)
{
    TW tw = tw_of(w);
    if (position < 0)
        position = 0;
    if (position > tw->text.last_position)
        position = tw->text.last_position;
    if (position == tw->text.cursor_position)
        return;
    if (tw->text.motion_verify_callback) {
        XmTextVerifyCallbackStruct cb{};
        cb.reason = XmCR_MOVING_INSERT_CURSOR;
        cb.doit = True;
        cb.currInsert = tw->text.cursor_position;
        cb.newInsert = position;
        cb.startPos = cb.endPos = 0;
        XtCallCallbackList(w, tw->text.motion_verify_callback, &cb);
        if (!cb.doit) {
            if (tw->text.verify_bell)
                XBell(XtDisplay(w), 0);
            return;
        }
        position = std::clamp<XmTextPosition>(cb.newInsert, 0, tw->text.last_position);
    }
    XmRendTextOutput out = tw->text.output;
    if (out && out->DrawInsertionPoint)
        out->DrawInsertionPoint(tw, tw->text.cursor_position, 1);
    tw->text.cursor_position = position;
    _XmRendTextMovingCursorPosition(tw, position);
    if (tw->text.auto_show_cursor_position)
        _XmRendTextShowPosition(w, position);
    if (out && out->DrawInsertionPoint)
        out->DrawInsertionPoint(tw, position, 0);
    _XmRendTextSetSpotLocation(tw);
}

// A negative position means the current cursor position.
void _XmRendTextShowPosition(Widget w, XmTextPosition position)
{
    TW tw = tw_of(w);
    if (position < 0)
        position = tw->text.cursor_position;
    if (tw->text.output && tw->text.output->MakePositionVisible)
        tw->text.output->MakePositionVisible(tw, position);
}

void _XmRendTextSetString(Widget w, char* value) { set_string(w, value, 0); }

// The flag is stored on the widget and passed to any real source. The input method follows it, but
// registering needs a window.
void _XmRendTextSetEditable(Widget w, Boolean editable)
{
    TW tw = tw_of(w);
    tw->text.editable = editable;
    if (tw->text.source && tw->text.source != &null_source)
        _XmRendStringSourceSetEditable(tw->text.source, editable);
    // An editable widget takes input-method text once it has a window.
    if (editable && XtIsRealized(w))
        _XmRendTextRegisterIM(tw);
    else if (!editable)
        _XmRendTextUnregisterIM(tw);
}

// Redisplay entry for the output object (expose and resize).
void _XmRendTextRedisplayAll(XmRendTextWidget tw)
{
    tw->text.needs_refigure_lines = True;
    add_redraw(tw, 0, LONG_MAX / 2);
    Redisplay(tw);
}

// ---- public functions used by the class and its tests ----

Widget XmCreateRendText(Widget parent, char* name, ArgList args, Cardinal argc)
{
    return XtCreateWidget(name, xmRendTextWidgetClass, parent, args, argc);
}

// The scrolled window is named after the text with "SW" added and is created managed. It gets the
// caller's arguments plus four of its own, while the text gets the caller's arguments only and is
// returned unmanaged. The destroy callback makes destroying the text also destroy the scrolled
// window.
Widget XmCreateScrolledRendText(Widget parent, char* name, ArgList args, Cardinal argc)
{
    std::string swname = name ? std::string(name) + "SW" : std::string("SW");
    ArgList all = reinterpret_cast<ArgList>(XtMalloc(Cardinal(sizeof(Arg) * (argc + 4))));
    for (Cardinal i = 0; i < argc; ++i)
        all[i] = args[i];
    XtSetArg(all[argc], XmNscrollingPolicy, XmAPPLICATION_DEFINED);
    XtSetArg(all[argc + 1], XmNvisualPolicy, XmVARIABLE);
    XtSetArg(all[argc + 2], XmNscrollBarDisplayPolicy, XmSTATIC);
    XtSetArg(all[argc + 3], XmNshadowThickness, 0);
    Widget sw = XtCreateManagedWidget(swname.c_str(), xmScrolledWindowWidgetClass, parent, all, argc + 4);
    XtFree(reinterpret_cast<char*>(all));
    Widget text = XtCreateWidget(name, xmRendTextWidgetClass, sw, args, argc);
    XtAddCallback(text, XmNdestroyCallback, destroy_parent, nullptr);
    return text;
}

// A text field given to the string functions is served through its
// access-textual trait.
static XmAccessTextualTrait field_trait(Widget w)
{
    if (!XmIsTextField(w))
        return nullptr;
    return reinterpret_cast<XmAccessTextualTrait>(XmeTraitGet(XtClass(w), XmQTaccessTextual));
}

char* XmRendTextGetString(Widget w)
{
    if (XmAccessTextualTrait t = field_trait(w))
        return static_cast<char*>(t->getValue(w, XmFORMAT_MBYTE));
    // The text is read fresh from the source each time.
    return _XmRendStringSourceGetValue(tw_of(w)->text.source, False);
}

wchar_t* XmRendTextGetStringWcs(Widget w)
{
    if (XmAccessTextualTrait t = field_trait(w))
        return static_cast<wchar_t*>(t->getValue(w, XmFORMAT_WCS));
    return reinterpret_cast<wchar_t*>(_XmRendStringSourceGetValue(tw_of(w)->text.source, True));
}

void XmRendTextSetString(Widget w, char* value)
{
    if (XmAccessTextualTrait t = field_trait(w)) {
        t->setValue(w, value, XmFORMAT_MBYTE);
        return;
    }
    _XmRendTextSetString(w, value);
}

char* XmRendTextAllocBuffer(int size)
{
    // Room for the text in the locale's units: the widget turns the bytes
    // into units where they lie. Only what is written is backed by memory.
    const size_t room = std::min<size_t>(size_t(size) * size_t(_XmRendTextCharSizeForLocale()), UINT_MAX);
    char* block = XtMalloc(Cardinal(room));
    stg_advise_huge(block, room);
    return block;
}

// Takes ownership of value in every case. A text field copies it and the buffer is freed.
// Otherwise the buffer is freed unless the source kept it as its own.
void XmRendTextSetStringBuffer(Widget w, char* value, int size)
{
    if (field_trait(w)) {
        XmRendTextSetString(w, value);
        XtFree(value);
        return;
    }
    if (!set_string(w, value, size))
        XtFree(value);
}

void XmRendTextSetStringWcs(Widget w, wchar_t* value)
{
    if (XmAccessTextualTrait t = field_trait(w)) {
        t->setValue(w, value, XmFORMAT_WCS);
        return;
    }
    // A character that the locale cannot write leaves the text empty.
    int unwritable = 0;
    // The converted bytes are freed once the setter returns.
    char* mb = _XmRendTextWideToBytes(value, -1, nullptr, &unwritable);
    if (unwritable > 0)
        mb[0] = '\0';
    _XmRendTextSetString(w, mb);
    XtFree(mb);
}

XmTextPosition XmRendTextGetLastPos(Widget w) { return tw_of(w)->text.last_position; }

XmTextSource XmRendTextGetSource(Widget w) { return tw_of(w)->text.source; }

void XmRendTextSetEditable(Widget w, Boolean editable)
{
    if (XmIsTextField(w))
        XmTextFieldSetEditable(w, editable);
    else
        _XmRendTextSetEditable(w, editable);
}

void XmRendTextDisableRedisplay(Widget w) { _XmRendTextDisableRedisplay(tw_of(w), False); }

void XmRendTextEnableRedisplay(Widget w) { _XmRendTextEnableRedisplay(tw_of(w)); }

XmTextPosition XmRendTextGetTopCharacter(Widget w)
{
    // Refigures first, so the answer reflects any pending change to the text or the view.
    TW tw = tw_of(w);
    if (tw->text.needs_refigure_lines)
        RefigureLines(tw);
    return tw->text.top_character;
}

void XmRendTextSetTopCharacter(Widget w, XmTextPosition top)
{
    TW tw = tw_of(w);
    // The top is forced to 0 when the output grows in height and is not scrolled vertically in a
    // scrolled window, the same rule SetValues applies.
    XmRendTextOutputData d = tw->text.output->data;
    if (d->resizeheight && !(d->scrollvertical && _XmRendTextSourceIsScrolledWindow(tw)))
        top = 0;
    _XmRendTextSetTopCharacter(w, top);
}

// A text field answers through its own function; otherwise the output object converts the
// position.
Boolean XmRendTextPosToXY(Widget w, XmTextPosition position, Position* x, Position* y)
{
    if (XmIsTextField(w))
        return XmTextFieldPosToXY(w, position, x, y);
    TW tw = tw_of(w);
    return tw->text.output->PosToXY(tw, position, x, y);
}

XmTextPosition XmRendTextXYToPos(Widget w, Position x, Position y)
{
    if (XmIsTextField(w))
        return XmTextFieldXYToPos(w, x, y);
    TW tw = tw_of(w);
    return tw->text.output->XYToPos(tw, x, y);
}

void XmRendTextShowPosition(Widget w, XmTextPosition position)
{
    if (XmIsTextField(w))
        XmTextFieldShowPosition(w, position);
    else
        _XmRendTextShowPosition(w, position);
}

} // extern "C"
