/*
 * A file pane: a scrolled window holds a bulletin-board view with a drawing-area gutter on the
 * left (change glyphs, block frames, line numbers) and a rendition text widget on the right
 * showing the document. The text asks, per line, for a rendition tag, which comes from the block
 * that holds that line. The gutter is repainted from the text's top line whenever that may have
 * moved: scroll-bar callbacks, a change hook on the scroll bar's set-values, exposes and resizes.
 * Layout always runs configureViewArea (size and place the gutter) before doResize (fit both into
 * the view). Pointer motion frames the hovered block, and a click on a selectable block gives it
 * the focus.
 */
#include "vexa_FileDocViewer.h"

#include "vexa_AnnotateGlyph.h"
#include "vexa_DocumentSelectionListener.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_RenderAttribute.h"

#include "dcl/dcl.h"
#include "ks/pfm.h"

#include <Xm/BulletinB.h>
#include <Xm/DrawingA.h>
#include <Xm/Form.h>
#include <Xm/RendText.h>
#include <Xm/ScrollBar.h>
#include <Xm/ScrolledW.h>

#include <X11/IntrinsicP.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// Shared by every viewer and created once by createDrawAreaGC, from whichever realized viewer or
// drawing needs them first. Nothing here frees them.
GC FileDocViewer::DrawGC = nullptr;
GC FileDocViewer::HighlightGC = nullptr;
XFontStruct *FileDocViewer::LineNoFont = nullptr;

namespace {
// The source name that every PFM_ASSERT in this file reports.
const char SOURCE[] = "../vexa_FileDocViewer";

// The vertical scroll bar's lists the gutter follows.
const char *const vscrollCallbacks[] = {XmNdecrementCallback,     XmNincrementCallback,   XmNpageDecrementCallback,
                                        XmNpageIncrementCallback, XmNtoBottomCallback,    XmNtoTopCallback,
                                        XmNdragCallback,          XmNvalueChangedCallback};

// Heights and coordinates of the frames travel as 16-bit values; blocks of
// any length are cut to what can be drawn.
unsigned short clampExtent(long v) { return (unsigned short)std::clamp<long>(v, 0, 32767); }
// Fits a value into the signed 16-bit range of X coordinates. For example, a block starting 3000
// lines above the top, with 15-pixel lines, gives -45000, which is clamped to -32768 and stays off
// the window.
int clampCoord(long v) { return (int)std::clamp<long>(v, -32768, 32767); }

// Counts decimal digits, at least one, so 0 and negative values give 1. For example, 12345 gives
// 5.
int digits(long n)
{
    int d = 1;
    for (; n >= 10; n /= 10)
        ++d;
    return d;
}

// Spare bytes behind a loaded text, so that typing into the merge result
// does not move the whole buffer at once.
const int TYPING_ROOM = 64;

// Default text, padding and trailing blocks are not diff regions: hovering over them shows help,
// but they never take the focus or a hover frame.
bool notSelectable(int attribute)
{
    return attribute == DCL_Block::DEFAULT || attribute == DCL_Block::PADDING || attribute == DCL_Block::TRAILING;
}
} // namespace

// Builds the widget tree. The gutter and the text are created unmanaged and are managed only in
// afterRealizeHook, once sizes can be set.
FileDocViewer::FileDocViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                             RenderAttribute *attributes, int showChangeMap, int showLock, int htmlMode)
    : DocViewer(name, parent, messageArea, attributes, showChangeMap, showLock, htmlMode)
{
    // With application-defined scrolling the text drives the scroll bars itself
    // (XmNscrollSourceWidget below); the view is never panned as a whole.
    m_scroller = XtVaCreateManagedWidget("scroller", xmScrolledWindowWidgetClass, _baseWidget, XmNscrollingPolicy,
                                         XmAPPLICATION_DEFINED, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                         m_header, XmNtopOffset, 2, XmNleftAttachment, XmATTACH_FORM,
                                         XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // The right edge stops at the change map when there is one, otherwise at the form.
    if (m_change_map)
        XtVaSetValues(m_scroller, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, m_change_map, nullptr);
    else
        XtVaSetValues(m_scroller, XmNrightAttachment, XmATTACH_FORM, nullptr);

    // With XmRESIZE_NONE and no overlap allowed, the children's sizes and places are set only by
    // configureViewArea and doResize.
    m_view = XtVaCreateManagedWidget("view", xmBulletinBoardWidgetClass, m_scroller, XmNallowOverlap, False,
                                     XmNshadowThickness, 1, XmNshadowType, XmSHADOW_IN, XmNmarginWidth, 2,
                                     XmNmarginHeight, 2, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    XtVaSetValues(m_scroller, XmNworkWindow, m_view, nullptr);
    // Each ConfigureNotify of the view reaches handleResizeEvents, which refits the gutter and the
    // text.
    XtAddEventHandler(m_view, StructureNotifyMask, False, handleResizeEvents, this);

    // Placed at 1,1 inside the view's one-pixel shadow.
    m_draw_area =
        XtVaCreateWidget("draw_area", xmDrawingAreaWidgetClass, m_view, XmNx, 1, XmNy, 1, XmNmarginWidth,
                         m_margin_width, XmNmarginHeight, m_margin_height, XmNresizePolicy, XmRESIZE_NONE, nullptr);
    XtAddCallback(m_draw_area, XmNexposeCallback, handleDrawAreaExposeEvents, this);
    XtAddCallback(m_draw_area, XmNinputCallback, handleDrawAreaInputEvents, this);
    XtAddEventHandler(m_draw_area, PointerMotionMask | LeaveWindowMask, False, handleDrawAreaMotionEvents, this);

    // The rendition callback comes with the creation: the widget measures
    // lines while it is created, and every line it measures needs a tag.
    XtCallbackRec renditionCallback[] = {{handleTextConfigureEvents, this}, {nullptr, nullptr}};
    // The text is created read-only; editable() reads the widget's current state instead. The tab
    // size uses the same N_SPACE_PER_TAB as recalculateTabSize.
    m_text = XtVaCreateWidget("text", xmRendTextWidgetClass, m_view, XmNeditMode, XmMULTI_LINE_EDIT, XmNeditable, False,
                              XmNmarginWidth, m_margin_width + 1, XmNmarginHeight, m_margin_height, XmNrows, 10,
                              XmNcolumns, 10, XmNrenderTable, attributes->m_render_table, XmNtabSize,
                              (int)N_SPACE_PER_TAB, XmNscrollSourceWidget, m_scroller, XmNshadowThickness, 0,
                              XmNscrollBarShadowThickness, 1, XmNhighlightThickness, 0, XmNhighlightOnEnter, False,
                              XmNy, 1, XmNconfigureRenditionCallback, renditionCallback, nullptr);
    attributes->addRenderTableUser(m_text);
    // Line height and character width feed the gutter's width and every row computed below, so
    // they must be read before any layout.
    readLineDimension();
    // New fonts (faces that a text needs, the options' styles) may change
    // the lines' height and the digits' width: the gutter follows.
    attributes->addTableListener(this, [this] {
        // Layout is redone only once the text is managed; before that, afterRealizeHook lays
        // everything out anyway.
        readLineDimension();
        if (m_text && XtIsManaged(m_text)) {
            configureViewArea();
            doResize();
            redisplayAnnotation();
        }
    });

    // Selection changes and insertion-cursor moves become selection-listener events through
    // handleTextAreaEvents.
    XtAddCallback(m_text, XmNgainPrimaryCallback, handleTextAreaEvents, this);
    XtAddCallback(m_text, XmNlosePrimaryCallback, handleTextAreaEvents, this);
    XtAddCallback(m_text, XmNmotionVerifyCallback, handleTextAreaEvents, this);
    // The text also scrolls by itself (page keys, the pointer dragging a
    // selection) and then sets its scroll bar without callbacks: the
    // display's change hook sees that, and the gutter follows.
    m_hook_display = XtDisplay(m_text);
    // The hook is on the whole display, so every set-values of every widget passes through
    // handleChangeHook, which filters them. stopFollowing removes it again.
    XtAddCallback(XtHooksOfDisplay(m_hook_display), XtNchangeHook, handleChangeHook, this);

    Pixel background = 0;
    XtVaGetValues(m_text, XmNbackground, &background, nullptr);
    // The shadow colours are kept for the frames drawn around blocks in the gutter.
    toolkitColors(m_text, background, nullptr, &m_top_shadow, &m_bottom_shadow);

    // The glyphs belong to the shared attributes and are created only by the first viewer that
    // finds them missing.
    if (!attributes->hasGlyphs())
        attributes->createAnnotateGlyphs(m_text);

    // The gutter, the view and the change map take the text's background, so the pane reads as one
    // surface.
    XtVaSetValues(m_draw_area, XmNbackground, background, nullptr);
    XtVaSetValues(m_view, XmNbackground, background, nullptr);
    if (m_change_map)
        XtVaSetValues(m_change_map, XmNbackground, background, nullptr);

    Widget vsb = nullptr, hsb = nullptr;
    FileDocViewer::getNavigatorWidgets(&vsb, &hsb);
    if (vsb && hsb) {
        XtVaSetValues(vsb, XmNwidth, SCROLLBAR_THICKNESS, nullptr);
        XtVaSetValues(hsb, XmNheight, SCROLLBAR_THICKNESS, nullptr);
    }
    // Every scroll-bar callback list gets the handler, so any kind of scroll repaints the gutter.
    if (vsb)
        for (const char *list : vscrollCallbacks)
            XtAddCallback(vsb, list, handleVScrollEvents, this);
}

void FileDocViewer::readLineDimension()
{
    // Read into the resources' own types, then kept as the 16-bit pair.
    Dimension lineHeight = 0;
    int averageCharWidth = 0;
    XtVaGetValues(m_text, XmNlineHeight, &lineHeight, XmNaverageCharWidth, &averageCharWidth, nullptr);
    m_line_dimension.lineHeight = lineHeight;
    // Clamped to 0..65535 to fit the unsigned short it is stored in. For example, a negative width
    // is stored as 0.
    m_line_dimension.averageCharWidth = (unsigned short)std::clamp(averageCharWidth, 0, 65535);
}

FileDocViewer::~FileDocViewer()
{
    // Removed first, so a later table change cannot call the listener that captured this object.
    m_render_attribute->removeTableListener(this);
    // Drops the pending top-line check and the display hook, both of which carry this object as
    // client data.
    stopFollowing();
    // The base destroys the widgets after this object is gone: the text
    // must not call back into it meanwhile (losing the selection, measuring
    // lines for the cursor).
    if (m_text) {
        XtRemoveCallback(m_text, XmNconfigureRenditionCallback, handleTextConfigureEvents, this);
        for (const char *list : {XmNgainPrimaryCallback, XmNlosePrimaryCallback, XmNmotionVerifyCallback})
            XtRemoveCallback(m_text, list, handleTextAreaEvents, this);
    }
    if (m_view)
        XtRemoveEventHandler(m_view, StructureNotifyMask, False, handleResizeEvents, this);
    if (m_draw_area) {
        XtRemoveCallback(m_draw_area, XmNexposeCallback, handleDrawAreaExposeEvents, this);
        XtRemoveCallback(m_draw_area, XmNinputCallback, handleDrawAreaInputEvents, this);
        XtRemoveEventHandler(m_draw_area, PointerMotionMask | LeaveWindowMask, False, handleDrawAreaMotionEvents, this);
    }
    Widget vsb = nullptr;
    // Asked only while the scroller still exists; widgetDestroyed nulls it once the widgets are
    // gone.
    if (m_scroller)
        FileDocViewer::getNavigatorWidgets(&vsb, nullptr);
    if (vsb)
        for (const char *list : vscrollCallbacks)
            XtRemoveCallback(vsb, list, handleVScrollEvents, this);
}

// The widgets are already destroyed: the pointers are nulled so that the destructor detaches
// nothing from them.
void FileDocViewer::widgetDestroyed()
{
    stopFollowing();
    m_scroller = m_view = m_text = m_draw_area = nullptr;
    DocViewer::widgetDestroyed();
}

// Both fields are reset, so a second call (from widgetDestroyed, then from the destructor) does
// nothing.
void FileDocViewer::stopFollowing()
{
    if (m_top_check)
        XtRemoveTimeOut(m_top_check);
    m_top_check = 0;
    if (m_hook_display)
        XtRemoveCallback(XtHooksOfDisplay(m_hook_display), XtNchangeHook, handleChangeHook, this);
    m_hook_display = nullptr;
}

void FileDocViewer::afterRealizeHook()
{
    // This first pass gives the widgets sizes from the view before the gutter's width is known.
    doResize();
    // The first viewer to be realized creates the shared GCs from its text's background.
    if (!DrawGC) {
        Pixel background = 0;
        XtVaGetValues(m_text, XmNbackground, &background, nullptr);
        createDrawAreaGC(m_draw_area, background, m_render_attribute->isTiny());
    }
    configureViewArea();
    doResize();
    // Managed only now, after both widgets have sizes and places.
    XtManageChild(m_text);
    XtManageChild(m_draw_area);
    // Managing lets the view keep its margins around the two: lay out again
    // from where they are now.
    configureViewArea();
    doResize();
}

// Loads the line-number font through a chain of fallbacks and asserts if none loads. The two GCs
// differ only in foreground: DrawGC uses the toolkit foreground, and HighlightGC uses the
// top-shadow colour for focused lines.
void FileDocViewer::createDrawAreaGC(Widget w, Pixel background, bool tiny)
{
    Display *dpy = XtDisplay(w);
    LineNoFont = XLoadQueryFont(dpy, "-dt-interface user-medium-r-normal-xs*-*-*-*-*-*-*-*-*");
    // Tiny rows are as high as the small face: numbers in "fixed" would
    // overlap each other.
    if (!LineNoFont && tiny)
        LineNoFont = XLoadQueryFont(dpy, RenderAttribute::getSmallFontName());
    if (!LineNoFont)
        LineNoFont = XLoadQueryFont(dpy, "fixed");
    PFM_ASSERT(FileDocViewer::LineNoFont, SOURCE);
    Screen *screen = XtScreen(w);
    Pixel fg = 0, top = 0;
    toolkitColors(w, background, &fg, &top, nullptr);
    XGCValues values = {};
    values.function = GXcopy;
    values.foreground = fg;
    values.background = background;
    values.font = LineNoFont->fid;
    // On the root window: the gutter may not be realized yet; same depth.
    Drawable d = XtWindow(w) ? XtWindow(w) : RootWindowOfScreen(screen);
    const unsigned long mask = GCFunction | GCForeground | GCBackground | GCFont;
    DrawGC = XCreateGC(dpy, d, mask, &values);
    values.foreground = top;
    HighlightGC = XCreateGC(dpy, d, mask, &values);
}

// Either out pointer may be null, in which case that scroll bar is not returned.
void FileDocViewer::getNavigatorWidgets(Widget *vsb, Widget *hsb)
{
    Widget v = nullptr, h = nullptr;
    XtVaGetValues(m_scroller, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, nullptr);
    if (vsb)
        *vsb = v;
    if (hsb)
        *hsb = h;
}

// Each getter reads one text resource and yields 0 if the widget leaves it unset.
int FileDocViewer::getTotalLines()
{
    int n = 0;
    XtVaGetValues(m_text, XmNtotalLines, &n, nullptr);
    return n;
}

int FileDocViewer::getTopVisibleLine()
{
    int n = 0;
    XtVaGetValues(m_text, XmNtopLine, &n, nullptr);
    return n;
}

int FileDocViewer::getNumVisibleLines()
{
    int n = 0;
    XtVaGetValues(m_text, XmNmaxLinesInView, &n, nullptr);
    return n;
}

void FileDocViewer::updateViewPort() { XmRendTextScroll(m_text, 0); }

void FileDocViewer::recalculateTabSize() { XtVaSetValues(m_text, XmNtabSize, (int)N_SPACE_PER_TAB, nullptr); }

// Repaints the whole gutter, from its current size, as one exposed rectangle.
void FileDocViewer::redisplayAnnotation()
{
    Dimension width = 0, height = 0;
    XtVaGetValues(m_draw_area, XmNwidth, &width, XmNheight, &height, nullptr);
    XRectangle all = {0, 0, width, height};
    annotateDocument(all);
}

void FileDocViewer::redisplayDocument()
{
    // The whole window exposed: the widget redraws every line it shows.
    if (XtWindow(m_text))
        XClearArea(XtDisplay(m_text), XtWindow(m_text), 0, 0, 0, 0, True);
}

// Showing or hiding numbers changes the gutter's width, so layout is redone, but only once the
// text is managed and a document is loaded.
void FileDocViewer::showLineNumber(char on)
{
    DocViewer::showLineNumber(on);
    if (XtIsManaged(m_text) && m_diff_obj) {
        configureViewArea();
        doResize();
    }
}

void FileDocViewer::lostPrimarySelection()
{
    // Selection calls need a server time: the last timestamp the display processed is used.
    XmRendTextClearSelection(m_text, XtLastTimestampProcessed(XtDisplay(m_text)));
}

bool FileDocViewer::editable() { return XmRendTextGetEditable(m_text); }

void FileDocViewer::cutToClipboard()
{
    // On a read-only text a cut is silently ignored; a cut that fails on an editable text rings
    // the bell.
    if (editable() && !XmRendTextCut(m_text, XtLastTimestampProcessed(XtDisplay(m_text))))
        XBell(XtDisplay(m_text), 0);
}

void FileDocViewer::copyToClipboard()
{
    if (!XmRendTextCopy(m_text, XtLastTimestampProcessed(XtDisplay(m_text))))
        XBell(XtDisplay(m_text), 0);
}

void FileDocViewer::pasteFromClipboard()
{
    if (!XmRendTextPaste(m_text))
        XBell(XtDisplay(m_text), 0);
}

// Copies the selection into the caller's string and frees the widget's copy. Returns 0, leaving
// the string as it was, when nothing is selected.
char FileDocViewer::getSelection(PLOX_CString &text)
{
    char *s = XmRendTextGetSelection(m_text);
    if (!s)
        return 0;
    text = s;
    XtFree(s);
    return 1;
}

// again is true when the pattern is already the selection, that is, when a previous find hit it.
// On a miss, noMore reports this. For example, in "abab" with the insertion at 0, forward "ab"
// selects 0..2 and moves the insertion to 2, then selects 2..4; the third find fails and reports
// noMore.
char FileDocViewer::findStringPattern(const char *pattern, FindDirection direction, char *noMore)
{
    PLOX_CString selected;
    const char again = getSelection(selected) && std::strcmp(selected, pattern) == 0;
    // Forward finds a match at or after the insertion position, backward one
    // that starts before it. A hit leaves the insertion position right after
    // the found text (forward) or at its start (backward), so the next find
    // in the same direction takes the adjacent occurrence and never the same
    // one again, also at the start of the text.
    const XmTextPosition from = XmRendTextGetInsertionPosition(m_text);
    const bool backward = direction == FIND_BACKWARD;
    XmTextPosition at = 0;
    // Backward from position 0 cannot match, so the search is skipped and the find counts as a
    // miss.
    if ((!backward || from > 0) &&
        XmRendTextFindString(m_text, backward ? from - 1 : from, (char *)pattern,
                             backward ? XmTEXT_BACKWARD : XmTEXT_FORWARD, &at)) {
        // Positions count characters, not bytes.
        const size_t chars = std::mbstowcs(nullptr, pattern, 0);
        // mbstowcs gives (size_t)-1 for an invalid multibyte pattern, and then the byte length is
        // used instead.
        const XmTextPosition length = (XmTextPosition)(chars == (size_t)-1 ? std::strlen(pattern) : chars);
        XmRendTextSetSelection(m_text, at, at + length, 0);
        XmRendTextShowPosition(m_text, at);
        XmRendTextSetInsertionPosition(m_text, backward ? at : at + length);
        return 1;
    }
    if (noMore)
        *noMore = again;
    return 0;
}

// Shows a document in one of two ways: as a copy with carriage returns replaced, or copied by the
// library straight into the widget's buffer.
void FileDocViewer::loadDocument(DCL_Session *session, DCL_DiffObj *document, char showCRs)
{
    m_session = session;
    m_diff_obj = document;
    // Each '\r' becomes the substitute text. For example, with the substitute "^M", "a\r\n" is
    // shown as "a^M\n".
    if (showCRs && document->uses_crlf()) {
        // The source object is owned for this call only and is deleted on return.
        std::unique_ptr<DCL_Source> source(session->create_source_obj());
        document->get_source(source.get(), 0);
        const char *text = source->get_text();
        // The library's text stays as it is: the substitute goes into a copy.
        const std::string substitute = getCRSubstitute();
        std::string shown;
        shown.reserve(std::strlen(text));
        for (const char *p = text; *p; ++p) {
            if (*p == '\r')
                shown += substitute;
            else
                shown += *p;
        }
        // The shown text, not the original, goes to coverText, so the substitute's characters are
        // covered too.
        m_render_attribute->coverText(shown.data(), shown.size());
        XmRendTextSetString(m_text, shown.data());
    } else {
        // Written straight into a block that the widget keeps as its buffer:
        // a whole file's text is copied once, not twice.
        char *block = nullptr;
        int size = 0;
        // copy_text calls the allocator with the byte count it needs, and a null result refuses
        // the copy. A negative length means no text was copied.
        const long length = document->copy_text([&](size_t bytes) -> char * {
            // The size plus TYPING_ROOM must still fit in an int. For example, INT_MAX - 10 bytes
            // is refused.
            if (bytes > (size_t)(INT_MAX - TYPING_ROOM))
                return nullptr;
            size = (int)bytes + TYPING_ROOM;
            return block = XmRendTextAllocBuffer(size);
        });
        if (length < 0) {
            // The block may still be null here; the pane is left empty instead of showing a
            // partial text.
            XtFree(block);
            XmRendTextSetString(m_text, const_cast<char *>(""));
        } else {
            // The text goes in while the server scales the faces it needs.
            const bool newFaces = m_render_attribute->readyFacesFor(block, (size_t)length);
            XmRendTextSetStringBuffer(m_text, block, size);
            if (newFaces)
                m_render_attribute->installReadyFaces();
        }
    }
    // A new line count may need a wider line-number column.
    if (XtIsManaged(m_text)) {
        configureViewArea();
        doResize();
    }
    // After every load the change map and the gutter are painted again.
    paintChangeMap(1);
    redisplayAnnotation();
}

// The x of the glyph column: 9 without numbers. With numbers it is 5 plus at least four digits'
// width. For example, 12345 lines at a 7-pixel width give 5 + 5*7 = 40, and 200 lines give 5 + 4*7
// = 33.
unsigned short FileDocViewer::glyphX()
{
    if (!SHOW_LINE_NUMBERS)
        return 9;
    return (unsigned short)(5 + std::max(4, digits(getTotalLines())) * m_line_dimension.averageCharWidth);
}

// The glyph column's x plus the widest glyph (6 more without numbers), both draw-area margins and
// 4. For example, 33 + 16 + 2*2 + 4 = 57.
unsigned short FileDocViewer::gutterWidth()
{
    unsigned short g = m_render_attribute->getMaxGlyphSize();
    if (!SHOW_LINE_NUMBERS)
        g = (unsigned short)(g + 6);
    Dimension margin = 0;
    XtVaGetValues(m_draw_area, XmNmarginWidth, &margin, nullptr);
    return (unsigned short)(glyphX() + g + 2 * margin + 4);
}

// Yields the pixels that the frame adds around the text's lines: the base widget's size beyond the
// view, the view's margins and the gutter's offset, the gutter, the 2-pixel gap, and the text's
// margins. False while the base is not larger than the view.
bool FileDocViewer::getFrameSize(unsigned short *width, unsigned short *height)
{
    // As doResize lays the view out: the gutter and the text side by side
    // inside the view's margins, the text's own margins around its lines.
    Dimension bw = 0, bh = 0, vw = 0, vh = 0, vmw = 0, vmh = 0, tmw = 0, tmh = 0;
    Position gx = 0;
    XtVaGetValues(_baseWidget, XmNwidth, &bw, XmNheight, &bh, nullptr);
    XtVaGetValues(m_view, XmNwidth, &vw, XmNheight, &vh, XmNmarginWidth, &vmw, XmNmarginHeight, &vmh, nullptr);
    XtVaGetValues(m_draw_area, XmNx, &gx, nullptr);
    XtVaGetValues(m_text, XmNmarginWidth, &tmw, XmNmarginHeight, &tmh, nullptr);
    if (bw <= vw || bh <= vh)
        return false;
    // The view keeps its children inside its margins once they are managed.
    gx = std::max<Position>(gx, (Position)vmw);
    *width = (unsigned short)(bw - vw + 2 * (gx + vmw) + gutterWidth() + 2 + 2 * tmw);
    *height = (unsigned short)(bh - vh + 2 * vmh + 2 * tmh);
    return true;
}

// Sets the glyph column, sizes the gutter to gutterWidth while keeping its height (at least 1),
// and moves the text to just right of it.
void FileDocViewer::configureViewArea()
{
    m_glyph_x = glyphX();
    const Dimension width = gutterWidth();
    Dimension height = 0;
    XtVaGetValues(m_draw_area, XmNheight, &height, nullptr);
    Position x = 0;
    XtVaGetValues(m_draw_area, XmNx, &x, nullptr);
    // Laid out here, not negotiated: the view lets no child overlap another,
    // and a wider gutter would overlap the text until it has moved.
    XtResizeWidget(m_draw_area, width, std::max<Dimension>(height, 1), m_draw_area->core.border_width);
    // The text goes 2 pixels past the gutter's right edge. For example, a gutter at x 2 and 57
    // wide puts the text at x 61.
    XtMoveWidget(m_text, (Position)(width + x + 2), 1);
}

void FileDocViewer::doResize()
{
    // m_in_resize keeps handleResizeEvents from re-entering on ConfigureNotify events that this
    // call itself causes.
    m_in_resize = 1;
    Dimension vw = 0, vh = 0, vmw = 0, vmh = 0, gw = 0, gb = 0;
    Position gx = 0;
    XtVaGetValues(m_view, XmNwidth, &vw, XmNheight, &vh, XmNmarginWidth, &vmw, XmNmarginHeight, &vmh, nullptr);
    XtVaGetValues(m_draw_area, XmNwidth, &gw, XmNborderWidth, &gb, XmNx, &gx, nullptr);
    const long height = std::max<long>(1, (long)vh - 2 * vmh);
    // Both take the view's inside height, at least 1; the text takes what the gutter and gap
    // leave. For example, a 600x400 view with 2-pixel margins, gutter at x 2 and 57 wide gives a
    // height of 396 and a width of 600 - 8 - 59 = 533.
    const long width = std::max<long>(1, (long)vw - 2 * ((long)gx + vmw) - ((long)gw + 2));
    XtResizeWidget(m_draw_area, gw, (Dimension)height, gb);
    XtResizeWidget(m_text, (Dimension)width, (Dimension)height, gb);
    // Clearing with exposures set sends the gutter an Expose, which repaints it through
    // handleDrawAreaExposeEvents.
    if (XtWindow(m_draw_area))
        XClearArea(XtDisplay(m_draw_area), XtWindow(m_draw_area), 0, 0, 0, 0, True);
    m_in_resize = 0;
}

// Clips the GC to the draw area inside its margins and returns that rectangle. For example, 57x396
// with 2-pixel margins gives 53x392 at 2,2.
void FileDocViewer::setClipArea(GC gc, XRectangle *rect)
{
    Display *dpy = XtDisplay(m_draw_area);
    XSetClipMask(dpy, gc, None);
    Dimension mw = 0, mh = 0, w = 0, h = 0;
    XtVaGetValues(m_draw_area, XmNmarginWidth, &mw, XmNmarginHeight, &mh, XmNwidth, &w, XmNheight, &h, nullptr);
    rect->x = (short)mw;
    rect->y = (short)mh;
    rect->width = (unsigned short)std::max(0, (int)w - 2 * mw);
    rect->height = (unsigned short)std::max(0, (int)h - 2 * mh);
    XSetClipRectangles(dpy, gc, 0, 0, rect, 1, Unsorted);
}

// Repaints the gutter rows that the area covers: it fills the background, walks the blocks drawing
// each glyph and the focused block's frame, then draws the line numbers. Row 0 shows line top + 1.
void FileDocViewer::annotateDocument(const XRectangle &area)
{
    if (!XtWindow(m_draw_area) || !m_diff_obj)
        return;
    // Drawing may come before afterRealizeHook has created the shared GCs.
    if (!DrawGC) {
        Pixel background = 0;
        XtVaGetValues(m_text, XmNbackground, &background, nullptr);
        createDrawAreaGC(m_draw_area, background, m_render_attribute->isTiny());
    }
    Display *dpy = XtDisplay(m_draw_area);
    Window gutter = XtWindow(m_draw_area);
    Pixel background = 0, foreground = 0;
    Dimension marginHeight = 0;
    XtVaGetValues(m_draw_area, XmNbackground, &background, XmNforeground, &foreground, XmNmarginHeight, &marginHeight,
                  nullptr);
    const long top = getTopVisibleLine();
    const long visible = getNumVisibleLines();
    const long h = m_line_dimension.lineHeight;
    // A zero line height would divide by zero below.
    if (h <= 0)
        return;
    // Recorded so that checkTopLine can tell whether a scroll has moved the top line since this
    // painting.
    m_annotated_top = top;
    long ry = area.y;
    if (ry >= marginHeight)
        ry -= marginHeight;
    // For example, area.y 32 with a 2-pixel margin and 15-pixel lines gives row 2, so the first
    // line painted is top + 3.
    const long row = ry / h;
    const long first = top + row + 1;
    const long total = m_diff_obj->get_total_lines();
    if (first > total)
        return;
    // Read at each drawing: an edit of the merge result may have given its
    // last line a line end or taken it away.
    const DCL_BlockManager *blocks = m_diff_obj->get_block_manager();
    const int n = blocks->get_num_blocks();
    // With a trailing last block, or no blocks, line total gets no row of its own and is not
    // painted.
    const bool omitLastLine = n == 0 || blocks->get_block(n - 1)->get_attribute() == DCL_Block::TRAILING;

    XRectangle clip;
    setClipArea(DrawGC, &clip);
    XSetForeground(dpy, DrawGC, background);
    XFillRectangle(dpy, gutter, DrawGC, clip.x, area.y, clip.width, area.height);
    XSetForeground(dpy, DrawGC, foreground);

    const long rows = std::min<long>(clip.height, area.height) / h;
    const long stop = std::min(total + (omitLastLine ? 0 : 1), top + std::min(visible, row + rows) + 1);
    long y = h * row + clip.y;
    long focusFirst = 0, focusLast = 0;
    bool focusDrawn = false;
    // Each step covers one block, from l to its end; l then jumps past the block. A block scrolled
    // partly above l counts only its remaining lines: block 95..110 with l 103 gives skip 8 and
    // shown 8.
    for (long l = first; l < stop;) {
        const DCL_Block *block = m_diff_obj->get_block_by_line_pos(l, 0);
        PFM_ASSERT(block != NULL, SOURCE);
        const long skip = block->get_start_pos() < l ? l - block->get_start_pos() : 0;
        const long shown = block->get_num_lines() - skip;
        GC gc = DrawGC;
        char highlight = 0;
        // A focused block gets its frame and highlighted glyph. Its line range is kept so that its
        // line numbers are drawn highlighted too.
        if (blockHasFocus(block)) {
            gc = HighlightGC;
            highlight = 1;
            XSetClipRectangles(dpy, ShadowGC, 0, 0, &clip, 1, Unsorted);
            XSetClipRectangles(dpy, HighlightGC, 0, 0, &clip, 1, Unsorted);
            focusFirst = block->get_start_pos();
            focusLast = block->get_end_pos();
            drawShadowBorder(dpy, gutter, ShadowGC, m_top_shadow, m_bottom_shadow, clip.x, clampCoord(y),
                             (unsigned short)std::max(0, clip.width - 4), clampExtent(shown * h));
            focusDrawn = true;
        }
        if (AnnotateGlyph *glyph = m_render_attribute->getAnnotateGlyph(block))
            glyph->drawAnnotation(gc, gutter, block, highlight, l, (unsigned short)h, m_glyph_x, clampCoord(y + 2));
        l = block->get_end_pos() + 1;
        y += shown * h;
    }
    if (SHOW_LINE_NUMBERS)
        paintLineNumber(first, stop, clip.x + 2, clampCoord(h * row + clip.y + LineNoFont->max_bounds.ascent + 2),
                        focusFirst, focusLast);
    // The GCs are shared, so the clip given here is taken off again.
    if (focusDrawn) {
        XSetClipMask(dpy, HighlightGC, None);
        XSetClipMask(dpy, ShadowGC, None);
    }
}

// Draws one number per line, with consecutive baselines a line height apart. Lines whose number is
// -2 or -3 get none; -1 is asserted never to come.
void FileDocViewer::paintLineNumber(long first, long stop, int x, int y, long focusFirst, long focusLast)
{
    Display *dpy = XtDisplay(m_draw_area);
    const long h = m_line_dimension.lineHeight;
    long baseline = y;
    for (long l = first; l < stop; ++l, baseline += h) {
        const long number = m_diff_obj->get_line_number(l);
        PFM_ASSERT(number != -1, SOURCE);
        if (number == -2 || number == -3)
            continue;
        const std::string text = std::to_string(number);
        // Lines inside the focused block's range use the highlight colour.
        GC gc = l >= focusFirst && l <= focusLast ? HighlightGC : DrawGC;
        XDrawString(dpy, XtWindow(m_draw_area), gc, x, clampCoord(baseline), text.c_str(), (int)text.size());
    }
}

// Maps a gutter point to the block at that line. Outside the span from the margin to the glyph
// column's right edge, null is returned. selectable is 1 unless the block is one that cannot take
// the focus.
const DCL_Block *FileDocViewer::intersectDiffArea(int x, int y, char *selectable)
{
    *selectable = 1;
    if (!m_diff_obj)
        return nullptr;
    Dimension margin = 0;
    XtVaGetValues(m_draw_area, XmNmarginWidth, &margin, nullptr);
    if (x < margin || x > m_glyph_x + m_render_attribute->getMaxGlyphSize())
        return nullptr;
    const long h = m_line_dimension.lineHeight;
    if (h <= 0)
        return nullptr;
    const long line = getTopVisibleLine() + ((long)y - m_margin_height) / h + 1;
    if (line > m_diff_obj->get_total_lines() || line < 1)
        return nullptr;
    const DCL_Block *block = m_diff_obj->get_block_by_line_pos(line, 0);
    PFM_ASSERT(block != NULL, SOURCE);
    if (notSelectable(block->get_attribute()))
        *selectable = 0;
    return block;
}

// Frames the whole block from its first line, relative to the top. A start above the top gives a
// negative y, which is clamped.
void FileDocViewer::drawRaisedFrame(const DCL_Block *block, const XRectangle &clip)
{
    Display *dpy = XtDisplay(m_draw_area);
    const long h = m_line_dimension.lineHeight;
    const long y = clip.y + (block->get_start_pos() - getTopVisibleLine() - 1) * h;
    XSetClipRectangles(dpy, ShadowGC, 0, 0, const_cast<XRectangle *>(&clip), 1, Unsorted);
    drawShadowBorder(dpy, XtWindow(m_draw_area), ShadowGC, m_top_shadow, m_bottom_shadow, clip.x, clampCoord(y),
                     (unsigned short)std::max(0, clip.width - 4), clampExtent(h * block->get_num_lines()));
}

// Takes away a hover frame: it clears the message area, draws the frame's rectangle in the
// background colour and redraws the glyph plain. A focused block keeps its frame.
void FileDocViewer::clearRegionBorder(unsigned int line)
{
    PFM_ASSERT(line, SOURCE);
    const DCL_Block *block = m_diff_obj->get_block_by_line_pos(line, 0);
    PFM_ASSERT(block, SOURCE);
    if (m_message_area)
        m_message_area->displayMessage("");
    if (blockHasFocus(block))
        return;
    Display *dpy = XtDisplay(m_draw_area);
    XRectangle clip;
    setClipArea(DrawGC, &clip);
    Pixel background = 0;
    XtVaGetValues(m_draw_area, XmNbackground, &background, nullptr);
    XSetForeground(dpy, DrawGC, background);
    const long h = m_line_dimension.lineHeight;
    const long y = clip.y + ((long)line - getTopVisibleLine() - 1) * h;
    XDrawRectangle(dpy, XtWindow(m_draw_area), DrawGC, clip.x, clampCoord(y),
                   (unsigned short)std::max(0, clip.width - 4), clampExtent(h * block->get_num_lines()));
    if (AnnotateGlyph *glyph = m_render_attribute->getAnnotateGlyph(block))
        glyph->drawGlyph(DrawGC, XtWindow(m_draw_area), 0, m_glyph_x, clampCoord(y + 2));
    // A focused neighbour shared the erased edge: its frame comes back.
    if (const DCL_Block *focused = m_diff_obj->traverse_diff_block(TRAVERSE_CURRENT, -1))
        if (focused->get_start_pos() == block->get_end_pos() + 1 ||
            focused->get_end_pos() == block->get_start_pos() - 1)
            drawRaisedFrame(focused, clip);
}

// Gives the text each line's rendition tag from the block holding that line. Without a document,
// or past the last line, the default block's tag is given.
void FileDocViewer::handleTextConfigureEvents(Widget, XtPointer client, XtPointer call)
{
    auto *self = static_cast<FileDocViewer *>(client);
    auto *cbs = static_cast<XmRendTextRenditionCallbackStruct *>(call);
    const char *tag = nullptr;
    // The unsigned comparison also sends negative line numbers to the default tag. For example, -1
    // becomes the largest value.
    if (self->m_diff_obj && (unsigned long)cbs->line <= (unsigned long)self->m_diff_obj->get_total_lines()) {
        const DCL_Block *block = self->m_diff_obj->get_block_by_line_pos(cbs->line, 0);
        PFM_ASSERT(block, SOURCE);
        tag = self->m_render_attribute->getRenditionTag(block);
    } else {
        tag = DCL_Block::get_attribute_name(DCL_Block::DEFAULT);
    }
    *cbs->tag = (XmStringTag)tag;
    *cbs->found = True;
}

void FileDocViewer::handleTextAreaEvents(Widget, XtPointer client, XtPointer call)
{
    auto *self = static_cast<FileDocViewer *>(client);
    switch (static_cast<XmAnyCallbackStruct *>(call)->reason) {
    case XmCR_GAIN_PRIMARY: self->notifyDocumentSelection(DocumentSelectionListener::SELECTION_MADE); break;
    case XmCR_LOSE_PRIMARY: self->notifyDocumentSelection(DocumentSelectionListener::SELECTION_LOST); break;
    case XmCR_MOVING_INSERT_CURSOR:
    // Both cursor moves and focus make this viewer the paste target; PASTE_TARGET_LOST is never
    // raised here.
    case XmCR_FOCUS: self->notifyDocumentSelection(DocumentSelectionListener::PASTE_TARGET); break;
    default: break;
    }
}

void FileDocViewer::handleResizeEvents(Widget, XtPointer client, XEvent *event, Boolean *)
{
    auto *self = static_cast<FileDocViewer *>(client);
    // Only ConfigureNotify counts, and none of those that doResize causes itself.
    if (event->type == ConfigureNotify && !self->m_in_resize)
        self->doResize();
}

void FileDocViewer::handleDrawAreaExposeEvents(Widget, XtPointer client, XtPointer call)
{
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
    // Only real Expose events repaint; a call without an event is ignored.
    if (cbs->event && cbs->event->type == Expose)
        static_cast<FileDocViewer *>(client)->redisplayAnnotation();
}

void FileDocViewer::handleChangeHook(Widget, XtPointer client, XtPointer call)
{
    auto *self = static_cast<FileDocViewer *>(client);
    auto *change = static_cast<XtChangeHookDataRec *>(call);
    // Only set-values on this viewer's own vertical scroll bar pass, and at most one check is
    // pending at a time.
    if (std::strcmp(change->type, XtHsetValues) != 0 || self->m_top_check)
        return;
    Widget vsb = nullptr;
    self->getNavigatorWidgets(&vsb, nullptr);
    if (change->widget != vsb)
        return;
    // Looked at once the text has finished scrolling.
    self->m_top_check = XtAppAddTimeOut(XtWidgetToApplicationContext(self->m_text), 0, checkTopLine, self);
}

// Repaints only if the top line differs from the one the gutter was last painted for.
void FileDocViewer::checkTopLine(XtPointer client, XtIntervalId *)
{
    auto *self = static_cast<FileDocViewer *>(client);
    self->m_top_check = 0;
    if (XtWindow(self->m_draw_area) && self->getTopVisibleLine() != self->m_annotated_top)
        self->redisplayAnnotation();
}

// Any scroll-bar callback repaints the gutter once it is realized.
void FileDocViewer::handleVScrollEvents(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<FileDocViewer *>(client);
    if (XtWindow(self->m_draw_area))
        self->redisplayAnnotation();
}

// A click is a press and a release on the same selectable block. The press records the block's
// first line (0 off any selectable block), and the release compares it. For example, press and
// release on the block starting at 103 focus 103; a release elsewhere does nothing.
void FileDocViewer::handleDrawAreaInputEvents(Widget, XtPointer client, XtPointer call)
{
    auto *self = static_cast<FileDocViewer *>(client);
    auto *cbs = static_cast<XmDrawingAreaCallbackStruct *>(call);
    if (cbs->reason != XmCR_INPUT || !cbs->event)
        return;
    const XEvent *event = cbs->event;
    if (event->type != ButtonPress && event->type != ButtonRelease)
        return;
    char selectable = 0;
    const DCL_Block *block = self->intersectDiffArea(event->xbutton.x, event->xbutton.y, &selectable);
    const unsigned int start = block && selectable ? (unsigned int)block->get_start_pos() : 0;
    if (event->type == ButtonPress) {
        self->m_press_line = start;
        return;
    }
    if (start && start == self->m_press_line)
        self->setDiffRegionFocus(start);
    self->m_press_line = 0;
}

// Tracks the hovered block. Leaving the gutter acts like pointing at no block. A selectable,
// unfocused block gets a raised frame and a highlighted glyph; a focused or non-selectable block
// only gets help.
void FileDocViewer::handleDrawAreaMotionEvents(Widget w, XtPointer client, XEvent *event, Boolean *)
{
    auto *self = static_cast<FileDocViewer *>(client);
    const DCL_Block *block = nullptr;
    char selectable = 0;
    int pointerY = 0;
    if (event->type == MotionNotify) {
        pointerY = event->xmotion.y;
        block = self->intersectDiffArea(event->xmotion.x, pointerY, &selectable);
    } else if (event->type != LeaveNotify) {
        return;
    }
    if (!block) {
        if (self->m_hover_line)
            self->clearRegionBorder(self->m_hover_line);
        self->m_hover_line = 0;
        self->removeAnnotateHelp();
        return;
    }
    const unsigned int start = (unsigned int)block->get_start_pos();
    // Still the same block: nothing is redrawn and the help stays.
    if (start == self->m_hover_line)
        return;
    if (self->m_hover_line)
        self->clearRegionBorder(self->m_hover_line);
    Dimension gutterWidth = 0;
    XtVaGetValues(w, XmNwidth, &gutterWidth, nullptr);
    // The help tip is placed at the gutter's right edge, at the pointer's height.
    const short tipX = (short)(gutterWidth - 2);
    if (!selectable) {
        self->displayAnnotateHelp(w, tipX, (short)pointerY, block, 1);
        // A non-selectable block leaves no hover line, since it drew no frame to take away.
        self->m_hover_line = 0;
    } else if (self->blockHasFocus(block)) {
        self->displayAnnotateHelp(w, tipX, (short)pointerY, block, 1);
    } else {
        XRectangle clip;
        self->setClipArea(ShadowGC, &clip);
        Display *dpy = XtDisplay(w);
        const long h = self->m_line_dimension.lineHeight;
        const long y = clip.y + ((long)start - self->getTopVisibleLine() - 1) * h;
        drawShadowBorder(dpy, XtWindow(w), ShadowGC, self->m_top_shadow, self->m_bottom_shadow, clip.x, clampCoord(y),
                         (unsigned short)std::max(0, clip.width - 4), clampExtent(h * block->get_num_lines()));
        if (AnnotateGlyph *glyph = self->m_render_attribute->getAnnotateGlyph(block))
            glyph->drawGlyph(ShadowGC, XtWindow(w), 1, self->m_glyph_x, clampCoord(y + 2));
        self->displayAnnotateHelp(w, tipX, (short)pointerY, block, 0);
        self->m_hover_line = start;
    }
}
