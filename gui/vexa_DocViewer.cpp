/*
 * Builds a document pane's frame in a Motif form and holds the behaviour that its text and table
 * subclasses share. The constructor lays the header out from the right edge leftwards (lock
 * toggle, HTML button, right-hand label, then the read-only title field filling the rest) and puts
 * the change-map strip down the right side; the destructor takes its callbacks back, and
 * widgetDestroyed nulls the widget pointers once the widgets are gone. Focus moves go through the
 * loaded diff object's block traversal and end by telling the navigate listeners. The change map
 * is painted into a pixmap kept per viewer and copied to the window on each expose; a resize drops
 * the pixmap so that the next paint makes one of the new size. The two GCs are static, shared by
 * every viewer and made by the first viewer that needs them.
 */
#include "vexa_DocViewer.h"

#include "vexa_DocumentSelectionListener.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_NavigateListener.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "gu/ToolTipManager.h"
#include "ks/pfm.h"

#include <Xm/DrawingA.h>
#include <Xm/RendText.h>
#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <string>

char DocViewer::SHOW_LINE_NUMBERS = 1;
unsigned short DocViewer::SCROLLBAR_THICKNESS = 13;
// Starts empty; getCRSubstitute fills it with the default on first use.
std::string DocViewer::CR_SUBSTITUTE;
short DocViewer::N_SPACE_PER_TAB = 8;
GC DocViewer::MapGC = nullptr;
GC DocViewer::ShadowGC = nullptr;

namespace {
const char SOURCE[] = "../vexa_DocViewer";
// Width of the change-map strip in pixels, also the right offset of the rightmost header widget so
// that the header buttons stop above the strip.
const int CHANGE_MAP_WIDTH = 10;
} // namespace

DocViewer::DocViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                     RenderAttribute *attributes, int showChangeMap, int showLock, int htmlMode)
    : VkComponent(name), m_message_area(messageArea), m_render_attribute(attributes)
{
    _baseWidget = XtVaCreateWidget(name, xmFormWidgetClass, parent->baseWidget(), XmNhorizontalSpacing, 1, nullptr);
    installDestroyHandler();
    // Kept so that the destructor can free the map pixmap after the widgets have gone.
    m_display = XtDisplay(_baseWidget);

    m_header = XtVaCreateManagedWidget("header", xmFormWidgetClass, _baseWidget, XmNmarginHeight, 0, XmNmarginWidth, 0,
                                       XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_NONE, nullptr);
    // Right offset of whichever header widget is rightmost; 0 when there is no change map.
    const int r = showChangeMap ? CHANGE_MAP_WIDTH : 0;

    if (showLock) {
        // The toggle starts set, so scroll lock is on by default.
        m_lock = XtVaCreateManagedWidget(
            "lock", xmToggleButtonWidgetClass, m_header, XmNalignment, XmALIGNMENT_BEGINNING, XmNmarginWidth, 0,
            XmNmarginHeight, 0, XmNshadowThickness, 1, XmNset, True, XmNindicatorOn, False, XmNtopAttachment,
            XmATTACH_FORM, XmNtopOffset, 2, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, r, XmNbottomAttachment,
            XmATTACH_FORM, XmNleftAttachment, XmATTACH_NONE, nullptr);
        ToolTipManager::getInstance()->addManage(m_lock, Imsg::getString(&_xkestrin_msg_table, XKM_TIP_LOCK_SCROLL));
        Pixmap unlock = PixmapLoader::load(m_header, "unlock");
        Pixmap lock = PixmapLoader::load(m_header, "lock");
        // Pixmap labels only when both images load; otherwise it keeps a text label, which
        // handleSyncScrollToggle switches between "lock" and "unlock".
        if (unlock != XmUNSPECIFIED_PIXMAP && lock != XmUNSPECIFIED_PIXMAP)
            XtVaSetValues(m_lock, XmNlabelType, XmPIXMAP, XmNlabelPixmap, unlock, XmNselectPixmap, lock, nullptr);
        XtAddCallback(m_lock, XmNvalueChangedCallback, handleSyncScrollToggle, this);
    }

    if (htmlMode) {
        m_html_button = XtVaCreateManagedWidget(
            "render_html", xmPushButtonWidgetClass, m_header, XmNalignment, XmALIGNMENT_BEGINNING, XmNmarginWidth, 0,
            XmNmarginHeight, 0, XmNshadowThickness, 1, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 2,
            XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_NONE, nullptr);
        // Sits just left of the lock toggle, or takes the right edge itself when there is none.
        if (m_lock)
            XtVaSetValues(m_html_button, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, m_lock, XmNrightOffset, 0,
                          nullptr);
        else
            XtVaSetValues(m_html_button, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, r, nullptr);
        ToolTipManager::getInstance()->addManage(m_html_button,
                                                 Imsg::getString(&_xkestrin_msg_table, XKM_TIP_RENDER_HTML));
        Pixmap html = PixmapLoader::load(m_header, "render_html");
        if (html != XmUNSPECIFIED_PIXMAP)
            XtVaSetValues(m_html_button, XmNlabelType, XmPIXMAP, XmNlabelPixmap, html, nullptr);
        XtAddCallback(m_html_button, XmNactivateCallback, handleRenderHTML, this);
    }

    XmString empty = XmStringCreateLocalized((char *)"");
    m_right_header_label =
        XtVaCreateManagedWidget("right_header_label", xmLabelWidgetClass, m_header, XmNlabelString, empty, XmNalignment,
                                XmALIGNMENT_END, XmNmarginWidth, 1, XmNmarginHeight, 1, XmNtopAttachment, XmATTACH_FORM,
                                XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_NONE, nullptr);
    XmStringFree(empty);
    // The label attaches to its nearest right-hand neighbour: the HTML button, else the lock
    // toggle, else the form edge with the change-map offset.
    if (Widget right = m_html_button ? m_html_button : m_lock)
        XtVaSetValues(m_right_header_label, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, right, XmNrightOffset,
                      0, nullptr);
    else
        XtVaSetValues(m_right_header_label, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, r, nullptr);

    // The title sits between the form's left edge and the right-hand label, and shows the name
    // through shownText so that bytes outside the locale still appear.
    m_header_label = XtVaCreateManagedWidget(
        "header_label", xmTextFieldWidgetClass, m_header, XmNvalue, shownText(name).c_str(), XmNmarginWidth, 0,
        XmNmarginHeight, 0, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment,
        XmATTACH_FORM, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, m_right_header_label, XmNeditable, False,
        XmNshadowThickness, 0, XmNcursorPositionVisible, False, XmNhighlightThickness, 0, nullptr);

    if (showChangeMap) {
        Pixel white = WhitePixelOfScreen(XtScreen(_baseWidget));
        m_change_map = XtVaCreateManagedWidget(
            "change_map", xmDrawingAreaWidgetClass, _baseWidget, XmNwidth, CHANGE_MAP_WIDTH, XmNbackground, white,
            XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_header, XmNtopOffset, SCROLLBAR_THICKNESS,
            XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 2 * SCROLLBAR_THICKNESS + 2, XmNrightAttachment,
            XmATTACH_FORM, XmNleftAttachment, XmATTACH_NONE, nullptr);
        XtAddCallback(m_change_map, XmNexposeCallback, handleMapExposeEvents, this);
        // StructureNotifyMask brings the ConfigureNotify events that handleMapResizeEvents
        // repaints on.
        XtAddEventHandler(m_change_map, StructureNotifyMask, False, handleMapResizeEvents, this);
    }

    // Made from the first viewer's background, so its top-shadow colour is the one every viewer
    // then uses.
    if (!ShadowGC)
        allocateShadowGC(_baseWidget);
}

DocViewer::~DocViewer()
{
    // The widgets go after this object (those destroyed already are null).
    if (m_lock)
        XtRemoveCallback(m_lock, XmNvalueChangedCallback, handleSyncScrollToggle, this);
    if (m_html_button)
        XtRemoveCallback(m_html_button, XmNactivateCallback, handleRenderHTML, this);
    if (m_change_map) {
        XtRemoveCallback(m_change_map, XmNexposeCallback, handleMapExposeEvents, this);
        XtRemoveEventHandler(m_change_map, StructureNotifyMask, False, handleMapResizeEvents, this);
    }
    // Freed through the display saved at construction, since the map widget may already be
    // destroyed.
    if (m_map_pixmap)
        XFreePixmap(m_display, m_map_pixmap);
}

void DocViewer::widgetDestroyed()
{
    m_header = m_change_map = m_lock = m_html_button = m_header_label = m_right_header_label = nullptr;
}

void DocViewer::setSyncScrollLockMode(char state)
{
    // Compared as truth values, since any nonzero state means set; the final True makes the
    // toggle's valueChanged callback run, which is what tells the listeners.
    if (m_lock && (bool)XmToggleButtonGetState(m_lock) != (bool)state)
        XmToggleButtonSetState(m_lock, state ? True : False, True);
}

void DocViewer::setPanelHeaderRightText(const char *text)
{
    // A null text clears the label.
    XmString s = XmStringCreateLocalized((char *)(text ? text : ""));
    XtVaSetValues(m_right_header_label, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void DocViewer::setPanelHeaderTooltipText(const char *text)
{
    ToolTipManager::getInstance()->addManage(m_header_label, shownText(text).c_str());
}

int DocViewer::navigateTo(unsigned int line, char force)
{
    // Before the pane is realised nothing is scrolled and 0 is returned.
    if (!_baseWidget || !XtWindow(_baseWidget))
        return 0;
    Widget vsb = nullptr, hsb = nullptr;
    getNavigatorWidgets(&vsb, &hsb);
    // Every subclass must hand back a vertical bar here.
    PFM_ASSERT(vsb, SOURCE);
    int slider = 0, value = 0, maximum = 0, minimum = 0, increment = 0, page = 0;
    XtVaGetValues(vsb, XmNsliderSize, &slider, XmNvalue, &value, XmNmaximum, &maximum, XmNminimum, &minimum,
                  XmNincrement, &increment, XmNpageIncrement, &page, nullptr);
    // Worked out in lines, whatever the bar counts.
    const long unit = std::max(1, getVerticalScrollUnit());
    // v is the top line and s the number of lines visible; e.g. a pixel bar with rows of 20, value
    // 400 and slider 300 gives v = 20 and s = 15.
    const long v = value / unit, s = slider / unit;
    // Lines of context left above the target: none when forced, 5 when more than 8 lines show,
    // else 2.
    const long context = force ? 0 : s > 8 ? 5 : 2;
    // The end of the range need not fall on a whole line: the last line is
    // shown whole.
    long target = std::max<long>((long)line - context, 0) * unit;
    target = std::max<long>(target, minimum);
    target = std::min<long>(target, (long)maximum - slider);
    // Already at the target: nothing moves.
    if (target == value)
        return 0;
    int moved = 0;
    // The last visible row counts as outside: its line is brought up too.
    const long l = (long)line - 1;
    if (force || l < v || l >= v + s - 1) {
        // The final True notifies the bar's callbacks, so the view follows the new value.
        XmScrollBarSetValues(vsb, (int)target, slider, increment, page, True);
        // The distance is in bar units, pixels for a pixel-counting bar.
        moved = (int)(target - value);
    }
    if (moved)
        updateViewPort();
    return moved;
}

void DocViewer::setDiffRegionFocus(unsigned int line)
{
    if (!m_diff_obj)
        return;
    // Listeners get the block's start line rather than the line given; when no block holds the
    // line the annotation is still redrawn but nobody is told.
    DCL_Block *block = m_diff_obj->get_block_by_line_pos((long)line, 1);
    redisplayAnnotation();
    if (block)
        notifyRegionGainedFocus((unsigned int)block->get_start_pos());
}

void DocViewer::setDiffRegionFocusAtIndex(int index)
{
    if (!m_diff_obj)
        return;
    // The index is 1-based here and 0-based for the traversal; a missing index is an assertion
    // failure.
    DCL_Block *block = m_diff_obj->traverse_diff_block(TRAVERSE_TO_INDEX, index - 1);
    PFM_ASSERT(block, SOURCE);
    setDiffRegionFocus((unsigned int)block->get_start_pos());
}

unsigned int DocViewer::getDiffRegionFocusLinePos()
{
    // A current position of 0 means no region has focus.
    if (!m_diff_obj || m_diff_obj->get_current_diff_position() == 0)
        return 0;
    DCL_Block *block = m_diff_obj->traverse_diff_block(TRAVERSE_CURRENT, -1);
    PFM_ASSERT(block, SOURCE);
    return (unsigned int)block->get_start_pos();
}

int DocViewer::getCurrentDiffRegionIndex() { return m_diff_obj ? m_diff_obj->get_current_diff_position() : 0; }

void DocViewer::notifyRegionGainedFocus(unsigned int line)
{
    m_navigate_listeners.forEach([this, line](NavigateListener *l) { l->diffRegionGainedFocus(this, line); });
}

void DocViewer::notifyDocumentSelection(int event)
{
    m_selection_listener.forEach([this, event](DocumentSelectionListener *l) { l->documentSelected(this, event); });
}

char DocViewer::blockHasFocus(const DCL_Block *block)
{
    // True only when the block is the traversal's current block; null block or no document gives
    // false.
    return m_diff_obj && block && m_diff_obj->traverse_diff_block(TRAVERSE_CURRENT, -1) == block;
}

void DocViewer::displayAnnotateHelp(Widget w, short x, short y, const DCL_Block *block, char focused)
{
    if (!block)
        return;
    const char *name = block->get_display_name();
    // Set even without a message area, so that removeAnnotateHelp still hides the tool tip.
    m_help_shown = true;
    if (m_message_area) {
        if (focused) {
            m_message_area->displayMessage(name);
        } else {
            // An unfocused block adds the click-to-select hint to its name.
            std::string text = std::string(name) + " - " + Imsg::getString(&_xkestrin_msg_table, XKM_CLICK_TO_SELECT);
            m_message_area->displayMessage(text.c_str());
        }
    }
    Position rx = 0, ry = 0;
    // The tool tip is placed in root coordinates.
    XtTranslateCoords(w, x, y, &rx, &ry);
    std::string tip = name;
    // A resolved merge block's tip lists its chosen contributors 1-based, at most 32; e.g. choices
    // 0 and 2 give the resolved-with text followed by "[1,3]".
    if (block->get_attribute() == DCL_Block::RESOLVED_MERGE && block->is_a_merge()) {
        auto *merge = static_cast<const DCL_MergeBlock *>(block);
        if (merge->is_resolved()) {
            int choices[32];
            int n = merge->get_resolved_choices(choices, 32);
            tip = std::string(Imsg::getString(&_xkestrin_msg_table, XKM_RESOLVED_WITH)) + "[";
            for (int i = 0; i < n; ++i)
                tip += (i ? "," : "") + std::to_string(choices[i] + 1);
            tip += "]";
        }
    }
    // Tool tips turned off in the options are off here too.
    if (ToolTipManager::CLASS_ENABLE)
        ToolTipManager::getInstance()->show(tip.c_str(), rx, ry, 1000);
}

void DocViewer::removeAnnotateHelp()
{
    if (!m_help_shown)
        return;
    m_help_shown = false;
    if (m_message_area)
        m_message_area->displayMessage("");
    ToolTipManager::getInstance()->hide();
}

std::string DocViewer::crSubstituteText(char c)
{
    // Wide characters are code points here, so a Latin-1 code is its own.
    const wchar_t wc = (wchar_t)(unsigned char)c;
    // In a single-byte locale, or for an ASCII code, the byte is its own character.
    if (MB_CUR_MAX == 1 || wc < 0x80)
        return std::string(1, c);
    char buffer[MB_LEN_MAX];
    std::mbstate_t state{};
    // A fresh shift state each time; e.g. the not sign comes out as two bytes in a UTF-8 locale.
    const size_t n = std::wcrtomb(buffer, wc, &state);
    // Not in the locale's character set: the plain marker instead.
    return n == (size_t)-1 ? std::string("+") : std::string(buffer, n);
}

const std::string &DocViewer::getCRSubstitute()
{
    // The default in the locale of the first use, once the program has
    // taken its locale.
    if (CR_SUBSTITUTE.empty())
        CR_SUBSTITUTE = defaultCRSubstitute();
    return CR_SUBSTITUTE;
}

std::string DocViewer::crSubstituteFromText(const char *text)
{
    if (!text || !*text || *text == '\n' || *text == '\r')
        return "";
    std::mbstate_t state{};
    // The first character's length over the whole text: an invalid (-1) or cut-short (-2) sequence
    // falls back to one byte, as would 0; e.g. a two-byte UTF-8 letter gives two bytes.
    const size_t n = std::mbrlen(text, std::strlen(text), &state);
    return std::string(text, n == (size_t)-1 || n == (size_t)-2 || n == 0 ? 1 : n);
}

std::string DocViewer::shownText(const char *text)
{
    // The returned string is allocated and freed with XtFree once copied; null is treated as
    // empty.
    char *shown = XmRendTextShownString(text ? text : "");
    std::string s(shown);
    XtFree(shown);
    return s;
}

void DocViewer::toolkitColors(Widget w, Pixel background, Pixel *foreground, Pixel *topShadow, Pixel *bottomShadow)
{
    Screen *screen = XtScreen(w);
    Pixel fg = 0, top = 0, bottom = 0, select = 0;
    // The select colour is computed but not passed on; each output pointer may be null.
    XmGetColors(screen, DefaultColormapOfScreen(screen), background, &fg, &top, &bottom, &select);
    if (foreground)
        *foreground = fg;
    if (topShadow)
        *topShadow = top;
    if (bottomShadow)
        *bottomShadow = bottom;
}

void DocViewer::allocateShadowGC(Widget w)
{
    Pixel background = 0, top = 0;
    XtVaGetValues(w, XmNbackground, &background, nullptr);
    toolkitColors(w, background, nullptr, &top, nullptr);
    XGCValues values = {};
    values.function = GXcopy;
    values.foreground = top;
    values.background = background;
    Screen *screen = XtScreen(w);
    // Made on the root window so that it serves any drawable of the screen's default depth; only
    // function and colours are set.
    ShadowGC = XCreateGC(DisplayOfScreen(screen), RootWindowOfScreen(screen), GCFunction | GCForeground | GCBackground,
                         &values);
}

void DocViewer::drawShadowBorder(Display *dpy, Drawable d, GC gc, Pixel first, Pixel second, int x, int y,
                                 unsigned short width, unsigned short height)
{
    const int w = width, h = height;
    // The first colour draws the top and left edges, the second the bottom and right; each line
    // runs to x + width or y + height inclusive.
    XSetForeground(dpy, gc, first);
    XDrawLine(dpy, d, gc, x, y, x + w, y);
    XDrawLine(dpy, d, gc, x, y, x, y + h);
    XSetForeground(dpy, gc, second);
    XDrawLine(dpy, d, gc, x, y + h, x + w, y + h);
    XDrawLine(dpy, d, gc, x + w, y, x + w, y + h);
}

void DocViewer::paintChangeMap(char clear)
{
    if (!_baseWidget || !XtWindow(_baseWidget) || !m_change_map || !m_diff_obj)
        return;
    Dimension width = 0, height = 0;
    Pixel background = 0, topShadow = 0, bottomShadow = 0;
    XtVaGetValues(m_change_map, XmNwidth, &width, XmNheight, &height, XmNbackground, &background, nullptr);
    // A strip under 2 pixels wide has no room inside its border.
    if (width < 2)
        return;
    XtVaGetValues(_baseWidget, XmNtopShadowColor, &topShadow, XmNbottomShadowColor, &bottomShadow, nullptr);
    Display *dpy = XtDisplay(m_change_map);
    Window window = XtWindow(m_change_map);
    // Made once for the current size; the resize handler frees it so the next paint remakes it.
    if (!m_map_pixmap)
        m_map_pixmap = XCreatePixmap(dpy, window, width, height, DefaultDepthOfScreen(XtScreen(m_change_map)));
    if (!MapGC) {
        XGCValues values = {};
        values.function = GXcopy;
        values.background = background;
        MapGC = XCreateGC(dpy, window, GCFunction | GCBackground, &values);
    }
    // The GC is shared, so its clip is reset before each use.
    XSetClipMask(dpy, MapGC, None);
    XSetForeground(dpy, MapGC, background);
    XFillRectangle(dpy, m_map_pixmap, MapGC, 0, 0, width, height);

    const double h = getLineDimensions().lineHeight;
    const double total = (double)(unsigned long)m_diff_obj->get_total_lines();
    if (h > 0 && total > 0) {
        const double scale = (double)(height - 2) / (h * total);
        // The block walk moves the document's current position, so it is saved here and put back
        // after.
        const int saved = m_diff_obj->get_current_diff_position();
        for (DCL_Block *b = m_diff_obj->traverse_diff_block(TRAVERSE_FIRST, -1); b;
             b = m_diff_obj->traverse_diff_block(TRAVERSE_NEXT, -1)) {
            int a = b->get_attribute();
            // Only changed kinds of block get a mark.
            if (a == DCL_Block::DEFAULT || a == DCL_Block::UNCHANGED || a == DCL_Block::PADDING)
                continue;
            // The mark takes the foreground of the block's rendition; a block with no tag or
            // rendition is warned about and skipped.
            const char *tag = m_render_attribute->getRenditionTag(b);
            if (!tag) {
                XtWarning("no rendition tag for change map rendering\n");
                continue;
            }
            XmRendition r = XmRenderTableGetRendition(m_render_attribute->m_render_table, (XmStringTag)tag);
            if (!r) {
                XtWarning("no rendition for change map rendering\n");
                continue;
            }
            Pixel fg = 0;
            Arg arg;
            XtSetArg(arg, XmNrenditionForeground, &fg);
            XmRenditionRetrieve(r, &arg, 1);
            // The rendition fetched from the table is freed once its colour is read.
            XmRenditionFree(r);
            XSetForeground(dpy, MapGC, fg);
            const long y = (long)(h * (double)(b->get_start_pos() - 1) * scale) + 1;
            const long rh = std::max<long>(1, (long)(h * (double)b->get_num_lines() * scale));
            // Both values are capped at 32767, the largest 16-bit signed coordinate the X protocol
            // carries.
            XFillRectangle(dpy, m_map_pixmap, MapGC, 1, (int)std::min<long>(y, 32767), width - 2,
                           (unsigned)std::min<long>(rh, 32767));
        }
        // Back to the region focused before the walk, or to none.
        if (saved > 0)
            m_diff_obj->traverse_diff_block(TRAVERSE_TO_INDEX, saved - 1);
        else
            m_diff_obj->traverse_diff_block(TRAVERSE_RESET, -1);
    }
    XSetClipMask(dpy, ShadowGC, None);
    // The bottom-shadow colour on the top and left edges gives the strip a sunken frame.
    drawShadowBorder(dpy, m_map_pixmap, ShadowGC, bottomShadow, topShadow, 0, 0, width - 1, height - 1);
    if (clear)
        XClearArea(dpy, window, 0, 0, 0, 0, True);
}

void DocViewer::handleMapExposeEvents(Widget w, XtPointer client, XtPointer)
{
    auto *self = static_cast<DocViewer *>(client);
    // The first expose paints the map; with no document or no window there is still no pixmap and
    // nothing is copied.
    if (!self->m_map_pixmap)
        self->paintChangeMap(0);
    if (!self->m_map_pixmap || !MapGC)
        return;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    XCopyArea(XtDisplay(w), self->m_map_pixmap, XtWindow(w), MapGC, 0, 0, width, height, 0, 0);
}

void DocViewer::handleMapResizeEvents(Widget, XtPointer client, XEvent *event, Boolean *)
{
    auto *self = static_cast<DocViewer *>(client);
    // Only a ConfigureNotify with a non-empty document repaints; otherwise the old pixmap stays.
    if (event->type != ConfigureNotify || !self->m_diff_obj || self->m_diff_obj->get_total_lines() == 0)
        return;
    if (self->m_map_pixmap)
        XFreePixmap(self->m_display, self->m_map_pixmap);
    self->m_map_pixmap = 0;
    self->paintChangeMap(1);
}

void DocViewer::handleSyncScrollToggle(Widget w, XtPointer client, XtPointer)
{
    auto *self = static_cast<DocViewer *>(client);
    const char state = XmToggleButtonGetState(w) ? 1 : 0;
    unsigned char type = XmSTRING;
    XtVaGetValues(w, XmNlabelType, &type, nullptr);
    // With pixmap labels the toggle shows its state by image; otherwise its text is switched here.
    if (type != XmPIXMAP) {
        XmString label = XmStringCreateLocalized((char *)(state ? "lock" : "unlock"));
        XtVaSetValues(w, XmNlabelString, label, nullptr);
        XmStringFree(label);
    }
    // Every navigate listener hears the new state, whether the user or setSyncScrollLockMode
    // changed it.
    self->m_navigate_listeners.forEach([self, state](NavigateListener *l) { l->syncScrollStateChanged(self, state); });
}
