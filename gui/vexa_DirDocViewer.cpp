/*
 * Shows one side's directory listing as a five-column Xbae matrix: an annotation strip marking
 * diff blocks, a kind icon, the name (with a link's target), a date and a user. loadDocument adds
 * the rows empty. The matrix then asks for every cell through the draw-cell callback, which reads
 * the item from the listing source and the block from the diff object by row. Matrix row r is diff
 * line r + 1, so block start positions are compared with row + 1 or reduced by 1 throughout.
 * Hovering over and clicking the annotation column show block help and move the diff focus, and a
 * find selects the matching row's name cell.
 */
#include "vexa_DirDocViewer.h"

#include "vexa_AnnotateGlyph.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "ks/pfm.h"
#include "vk/VkTestHook.h"

#include <Xbae/Matrix.h>
#include <Xm/Form.h>
#include <Xm/ScrollBar.h>

#include <X11/IntrinsicP.h>

#include <algorithm>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

// The icons are static members shared by every viewer. The constructor loads each one only while
// it is still unset, so later viewers reuse what the first one loaded.
Pixmap DirDocViewer::FileIcon = XmUNSPECIFIED_PIXMAP;
Pixmap DirDocViewer::FolderIcon = XmUNSPECIFIED_PIXMAP;
Pixmap DirDocViewer::SymlinkIcon = XmUNSPECIFIED_PIXMAP;

namespace {
const char SOURCE[] = "../vexa_DirDocViewer";

// The column order must match the label and width arrays built in the constructor and in
// loadDocument.
enum Column { ANNOTATION = 0, KIND = 1, NAME = 2, DATE = 3, USER = 4, NUM_COLUMNS = 5 };
// The item type codes as get_attrs reports them. EMPTY_ITEM rows show no date and no user, and a
// find never matches them.
enum ItemType { FILE_ITEM = 0, FOLDER_ITEM = 1, SYMLINK_ITEM = 2, EMPTY_ITEM = 3 };

// Column widths in characters; the name column's is computed per listing
// and kept within what the matrix can lay out in pixels.
const short KIND_WIDTH = 2, ANNOTATION_WIDTH = 4, DATE_WIDTH = 24, USER_WIDTH = 10;
const short MIN_NAME_WIDTH = 5, MAX_NAME_WIDTH = 1000;

const char *msg(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

bool notSelectable(int attribute)
{
    // Blocks with these attributes get no hover help and cannot be focused by a click.
    return attribute == DCL_Block::DEFAULT || attribute == DCL_Block::PADDING || attribute == DCL_Block::TRAILING;
}

// Characters the name cell of an item needs: the name, and a link's arrow
// and target.
long nameWidth(const DCL_DirItem &item)
{
    const DCL_DirEntryData &d = item.data();
    // Counts the bytes of the name and of the link, plus the arrow's length when there is a link.
    // For example, with a 3-character arrow, "lib" linking to "usr/lib" gives 3 + 7 + 3 = 13.
    // Without a link the result is just the length of the name.
    return (long)d.name.size() + (d.link.empty() ? 0 : (long)(d.link.size() + std::strlen(msg(XKM_LINK_ARROW))));
}

// Both 0 and XmUNSPECIFIED_PIXMAP count as no loaded picture.
bool isPicture(Pixmap p) { return p != 0 && p != XmUNSPECIFIED_PIXMAP; }

Pixmap iconOf(int type)
{
    switch (type) {
    case FILE_ITEM: return DirDocViewer::FileIcon;
    case FOLDER_ITEM: return DirDocViewer::FolderIcon;
    case SYMLINK_ITEM: return DirDocViewer::SymlinkIcon;
    default: return XmUNSPECIFIED_PIXMAP;
    }
}

const char *iconName(int type)
{
    switch (type) {
    case FILE_ITEM: return "file";
    case FOLDER_ITEM: return "folder";
    case SYMLINK_ITEM: return "symlink";
    default: return "";
    }
}

// The local date of a time, empty when the time is unknown (-1) or cannot
// be shown.
void formatDate(time_t t, char *out, size_t size)
{
    out[0] = '\0';
    if (t == (time_t)-1)
        return;
    struct tm local;
    // A failed conversion, or a date too long for the buffer (strftime then returns 0), also
    // leaves the text empty. localtime_r fills a local tm, not the shared static one.
    if (!localtime_r(&t, &local) || std::strftime(out, size, "%c", &local) == 0)
        out[0] = '\0';
}

// The name cell's text: a link's target follows its name.
void nameText(const PLOX_CString &name, int type, const PLOX_CString &link, PLOX_CString &out)
{
    out = name;
    if (type == SYMLINK_ITEM && !link.IsEmpty()) {
        out += msg(XKM_LINK_ARROW);
        out += link;
    }
}

// The matrix and the clip widgets that it draws its cells in.
std::vector<Widget> matrixWindows(Widget matrix)
{
    // The matrix itself comes first. Its clip children are picked out by their widget class name.
    std::vector<Widget> windows = {matrix};
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(matrix, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (std::strcmp(XtClass(children[i])->core_class.class_name, "XbaeClip") == 0)
            windows.push_back(children[i]);
    return windows;
}

// The cell under a pointer event that came to one of the matrix's windows:
// the matrix places only events on its own window, so the others are moved
// there first. False outside the cells.
bool eventCell(Widget matrix, Widget w, const XEvent *event, int *row, int *column, int *x = nullptr, int *y = nullptr)
{
    // Works on a copy, so the caller's event is left untouched.
    XEvent onMatrix = *event;
    if (w != matrix) {
        Position wx = 0, wy = 0, mx = 0, my = 0;
        // The difference between the two windows' root origins moves the point. For example, a
        // clip at root (120,40) and the matrix at (100,30) add (20,10).
        XtTranslateCoords(w, 0, 0, &wx, &wy);
        XtTranslateCoords(matrix, 0, 0, &mx, &my);
        onMatrix.xany.window = XtWindow(matrix);
        // Motion, crossing and button events keep x and y in one place.
        onMatrix.xbutton.x += wx - mx;
        onMatrix.xbutton.y += wy - my;
    }
    if (x)
        *x = onMatrix.xbutton.x;
    if (y)
        *y = onMatrix.xbutton.y;
    *row = *column = -1;
    // A negative row or column also counts as outside the cells.
    return XbaeMatrixGetEventRowColumn(matrix, &onMatrix, row, column) && *row >= 0 && *column >= 0;
}

// Refreshes a column's cell in each of the rows that are in view (the
// others are drawn when they come into view).
void refreshRows(Widget matrix, int first, int count, int column)
{
    int top = 0;
    XtVaGetValues(matrix, XmNtopRow, &top, nullptr);
    const int from = std::max(first, top);
    // One row past the visible count covers a partly shown last row. For example, with top row 10
    // and 20 visible rows, a block on rows 25 to 39 refreshes rows 25 to 30.
    const int to = std::min(first + count, top + XbaeMatrixVisibleRows(matrix) + 1);
    for (int row = from; row < to; ++row)
        XbaeMatrixRefreshCell(matrix, row, column);
}
} // namespace

DirDocViewer::DirDocViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                           RenderAttribute *attributes, int showChangeMap, int showLock)
    : DocViewer(name, parent, messageArea, attributes, showChangeMap, showLock, 0)
{
    // The array is static, so the messages are fetched only by the first viewer and the array
    // stays valid after the constructor returns.
    static String labels[NUM_COLUMNS] = {(String) "", (String) "", (String)msg(XKM_COLUMN_NAME),
                                         (String)msg(XKM_COLUMN_CREATION_DATE), (String)msg(XKM_COLUMN_USER_NAME)};
    // The name column starts at its minimum, and loadDocument widens it to fit each listing.
    short widths[NUM_COLUMNS] = {ANNOTATION_WIDTH, KIND_WIDTH, MIN_NAME_WIDTH, DATE_WIDTH, USER_WIDTH};
    // Two fixed columns keep the annotation strip and the icon in place while the rest scrolls
    // sideways. There are no rows until a document is loaded.
    m_matrix = XtVaCreateManagedWidget(
        "dir_viewer", xbaeMatrixWidgetClass, _baseWidget, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_header,
        XmNtopOffset, 2, XmNleftAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNboldLabels, True,
        XmNbuttonLabels, True, XmNfixedColumns, 2, XmNcolumns, NUM_COLUMNS, XmNcolumnWidths, widths,
        XmNallowColumnResize, True, XmNfill, True, XmNrows, 0, XmNcolumnLabels, labels, XmNgridType, XmGRID_NONE,
        XmNcellMarginHeight, 0, XmNverticalScrollBarDisplayPolicy, XmDISPLAY_STATIC,
        XmNhorizontalScrollBarDisplayPolicy, XmDISPLAY_STATIC, nullptr);
    if (m_change_map)
        XtVaSetValues(m_matrix, XmNrightAttachment, XmATTACH_WIDGET, XmNrightWidget, m_change_map, nullptr);
    else
        XtVaSetValues(m_matrix, XmNrightAttachment, XmATTACH_FORM, nullptr);

    for (auto [icon, picture] : {std::pair{&FileIcon, "file"}, {&FolderIcon, "folder"}, {&SymlinkIcon, "symlink"}})
        if (*icon == XmUNSPECIFIED_PIXMAP)
            *icon = PixmapLoader::load(m_matrix, picture);
    // The glyphs belong to the shared render attributes and are made once, against this matrix.
    if (!attributes->hasGlyphs())
        attributes->createAnnotateGlyphs(m_matrix);

    XtVaGetValues(m_matrix, XmNbackground, &m_matrix_background, nullptr);
    // m_top_shadow later colours a highlighted block's bar in drawAnnotateRegion.
    toolkitColors(m_matrix, m_matrix_background, nullptr, &m_top_shadow, nullptr);
    Widget vsb = nullptr, hsb = nullptr;
    DirDocViewer::getNavigatorWidgets(&vsb, &hsb);
    if (vsb && hsb) {
        XtVaSetValues(vsb, XmNwidth, SCROLLBAR_THICKNESS, nullptr);
        XtVaSetValues(hsb, XmNheight, SCROLLBAR_THICKNESS, nullptr);
    }

    // This must run after the matrix exists, because it hooks the pointer handlers onto the
    // matrix's clip children.
    connectMatrix(true);

    // These are starting guesses: the first draw callback corrects lineHeight to the real cell
    // height.
    m_line_dimension.lineHeight = 13;
    m_line_dimension.averageCharWidth = 10;
    if (m_change_map)
        XtVaSetValues(m_change_map, XmNtopOffset, m_line_dimension.lineHeight + SCROLLBAR_THICKNESS + 9,
                      XmNbottomOffset, 2 * SCROLLBAR_THICKNESS + 4, nullptr);
}

DirDocViewer::~DirDocViewer()
{
    // The matrix goes after this object, unless it is gone already.
    if (m_matrix)
        connectMatrix(false);
    // The shared annotation pixmap belongs to this object and is freed on the display that the
    // base holds.
    if (m_cell_pixmap)
        XFreePixmap(m_display, m_cell_pixmap);
}

void DirDocViewer::connectMatrix(bool connect)
{
    // A single routine both adds and removes the hooks, so the two sets of registrations stay
    // identical.
    auto callback = connect ? XtAddCallback : XtRemoveCallback;
    auto handler = connect ? XtAddEventHandler : XtRemoveEventHandler;
    callback(m_matrix, XmNdrawCellCallback, handleCellDrawEvents, this);
    callback(m_matrix, XmNenterCellCallback, handleCellEditEvents, this);
    callback(m_matrix, XmNresizeColumnCallback, handleColumnResizeEvents, this);
    // The matrix draws its cells in clip windows of its own: the pointer's
    // events over a cell come from them.
    for (Widget w : matrixWindows(m_matrix)) {
        handler(w, PointerMotionMask | LeaveWindowMask, False, handleColumnMotionEvents, this);
        handler(w, ButtonPressMask | ButtonReleaseMask, False, handleColumnActionEvents, this);
    }
}

void DirDocViewer::widgetDestroyed()
{
    // Cleared so that the destructor does not try to unhook from a matrix that has already been
    // destroyed.
    m_matrix = nullptr;
    DocViewer::widgetDestroyed();
}

void DirDocViewer::getNavigatorWidgets(Widget *vsb, Widget *hsb)
{
    Widget v = nullptr, h = nullptr;
    XtVaGetValues(m_matrix, XmNverticalScrollBar, &v, XmNhorizontalScrollBar, &h, nullptr);
    if (vsb)
        *vsb = v;
    if (hsb)
        *hsb = h;
}

int DirDocViewer::getTotalLines()
{
    int n = 0;
    XtVaGetValues(m_matrix, XmNrows, &n, nullptr);
    return n;
}

int DirDocViewer::getTopVisibleLine()
{
    int n = 0;
    XtVaGetValues(m_matrix, XmNtopRow, &n, nullptr);
    return n;
}

// The resource of that name only holds the size asked for at creation: the
// matrix tells the rows it shows through its function.
int DirDocViewer::getNumVisibleLines() { return XbaeMatrixVisibleRows(m_matrix); }

int DirDocViewer::getVerticalScrollUnit()
{
    // Gives scroll-bar units per row. For example, a range of 0 to 600 over 50 rows gives 12. With
    // no rows, or with a range smaller than the row count, the row height in pixels is used
    // instead, with a minimum of 1.
    const int rows = XbaeMatrixNumRows(m_matrix);
    Widget vsb = nullptr;
    getNavigatorWidgets(&vsb, nullptr);
    int minimum = 0, maximum = 0;
    if (vsb)
        XtVaGetValues(vsb, XmNminimum, &minimum, XmNmaximum, &maximum, nullptr);
    if (rows > 0 && maximum - minimum >= rows)
        return (maximum - minimum) / rows;
    return std::max<int>(1, m_line_dimension.lineHeight);
}

void DirDocViewer::redisplayDocument() { XbaeMatrixRefresh(m_matrix); }

int DirDocViewer::itemCount() const { return m_source ? m_source->get_num_items() : 0; }

DCL_Block *DirDocViewer::blockAtRow(int row, const char *what)
{
    DCL_Block *block = m_diff_obj ? m_diff_obj->get_block_by_line_pos(row + 1, 0) : nullptr;
    if (!block)
        pfm_assert_fail(what, SOURCE, __LINE__);
    return block;
}

void DirDocViewer::loadDocument(DCL_Session *session, DCL_DiffObj *document, char)
{
    // The hover, find and press rows are reset, so none of them points into the new listing.
    m_hover_row = m_found_row = m_press_row = -1;
    m_focus_line = 0;
    m_session = session;
    m_diff_obj = document;

    // The old listing is released before the rows are deleted, so any draw callback that fires
    // meanwhile finds no source and leaves its cell blank.
    m_source.reset();
    if (const int rows = XbaeMatrixNumRows(m_matrix))
        XbaeMatrixDeleteRows(m_matrix, 0, rows);

    // The session makes the source object. Ownership moves to m_source only when it is a directory
    // source; any other type is freed when source goes out of scope.
    std::unique_ptr<DCL_Source> source(session->create_source_obj());
    if (auto *listing = dynamic_cast<DCL_SourceDir *>(source.get())) {
        source.release();
        m_source.reset(listing);
    }
    PFM_ASSERT(m_source, SOURCE);
    document->get_source(m_source.get(), 0);
    const int n = m_source->get_num_items();

    // The name column is as wide as the longest entry, within MIN_NAME_WIDTH and MAX_NAME_WIDTH.
    // For example, entries of 3 and 12 characters give 12.
    long name = MIN_NAME_WIDTH;
    for (const DCL_DirItem &item : m_source->get_items())
        name = std::max(name, nameWidth(item));
    short widths[NUM_COLUMNS] = {ANNOTATION_WIDTH, KIND_WIDTH, (short)std::min<long>(name, MAX_NAME_WIDTH), DATE_WIDTH,
                                 USER_WIDTH};
    XtVaSetValues(m_matrix, XmNcolumnWidths, widths, nullptr);
    // The rows carry no text because the draw callback fills their cells. The add is skipped for
    // an empty listing.
    if (n > 0)
        XbaeMatrixAddRows(m_matrix, 0, nullptr, nullptr, nullptr, n);
    paintChangeMap(1);
}

// Only ever widens the name column, to fit the existing rows from first to first + count - 1. A
// negative first starts at row 0, and the width is capped at MAX_NAME_WIDTH.
void DirDocViewer::fitNameColumn(int first, int count)
{
    if (!m_source || !m_matrix)
        return;
    long name = XbaeMatrixGetColumnWidth(m_matrix, NAME);
    const long before = name;
    for (int row = std::max(first, 0); row < first + count && row < itemCount(); ++row)
        name = std::max(name, nameWidth(*m_source->get_item(row)));
    if (name > before)
        XbaeMatrixSetColumnWidth(m_matrix, NAME, (int)std::min<long>(name, MAX_NAME_WIDTH));
}

void DirDocViewer::handleCellDrawEvents(Widget w, XtPointer client, XtPointer call)
{
    auto *inst = static_cast<DirDocViewer *>(client);
    auto *cbs = static_cast<XbaeMatrixDrawCellCallbackStruct *>(call);
    // Every cell starts as an empty string, which is what rows beyond the listing and the early
    // returns below end up showing.
    cbs->type = XbaeString;
    cbs->string = (String) "";
    if (!inst->m_source || cbs->row < 0 || cbs->row >= inst->itemCount())
        return;
    DCL_Block *block = inst->blockAtRow(cbs->row, "block");
    const Pixel fg = inst->m_render_attribute->getRenditionFG(block);
    const DCL_DirItem *item = inst->m_source->get_item(cbs->row);
    PFM_ASSERT(item, SOURCE);
    PLOX_CString name, user, link;
    PLOX_CTime time;
    int type = EMPTY_ITEM;
    item->get_attrs(name, type, user, time, link);
    // Takes the real row height from the matrix and keeps it as the line height.
    if (cbs->height > 0 && cbs->height != inst->m_line_dimension.lineHeight)
        inst->m_line_dimension.lineHeight = (unsigned short)cbs->height;
    Display *dpy = XtDisplay(w);
    Screen *screen = XtScreen(w);

    switch (cbs->column) {
    case ANNOTATION: {
        if (cbs->width <= 0 || cbs->height <= 0)
            return;
        // A single pixmap is drawn afresh for every annotation cell. It is created at the first
        // draw and made again after the annotation column is resized.
        if (!inst->m_cell_pixmap)
            inst->m_cell_pixmap = XCreatePixmap(dpy, RootWindowOfScreen(screen), (unsigned)cbs->width,
                                                (unsigned)cbs->height, DefaultDepthOfScreen(screen));
        PFM_ASSERT(inst->m_cell_pixmap, SOURCE);
        const long row = cbs->row + 1;
        // A block counts as hovered when its first row is m_hover_row. Either focus or hover
        // highlights it.
        const bool hovered = block->get_start_pos() - 1 == inst->m_hover_row;
        const char highlight = inst->blockHasFocus(block) || hovered;
        // The block's first row gets its glyph. The rows below get a vertical bar, with a foot on
        // the block's last row.
        if (row == block->get_start_pos())
            inst->drawAnnotateCell(dpy, inst->m_cell_pixmap, ShadowGC,
                                   inst->m_render_attribute->getAnnotateGlyph(block), cbs->width, cbs->height,
                                   highlight);
        else
            inst->drawAnnotateRegion(dpy, inst->m_cell_pixmap, ShadowGC, cbs->width, cbs->height,
                                     block->get_end_pos() == row, highlight);
        cbs->type = XbaePixmap;
        cbs->pixmap = inst->m_cell_pixmap;
        cbs->mask = None;
        cbs->depth = DefaultDepthOfScreen(screen);
        break;
    }
    case KIND: {
        const Pixmap icon = iconOf(type);
        if (!isPicture(icon))
            return;
        cbs->type = XbaePixmap;
        cbs->pixmap = icon;
        cbs->mask = None;
        cbs->depth = DefaultDepthOfScreen(screen);
        break;
    }
    case NAME:
        nameText(name, type, link, inst->m_cell_text);
        cbs->string = (String)inst->m_cell_text.GetString();
        // The entry the last find selected is drawn inverse.
        if (cbs->row == inst->m_found_row && XbaeMatrixIsCellSelected(w, cbs->row, NAME)) {
            cbs->background = fg;
            cbs->foreground = inst->m_matrix_background;
        } else {
            cbs->foreground = fg;
        }
        break;
    case DATE:
        if (type == EMPTY_ITEM)
            return;
        // The text goes into members rather than locals because the string is used after this
        // callback returns.
        formatDate(time.GetTime(), inst->m_date_text, sizeof inst->m_date_text);
        cbs->string = inst->m_date_text;
        cbs->foreground = fg;
        break;
    case USER:
        if (type == EMPTY_ITEM)
            return;
        inst->m_cell_text = user;
        cbs->string = (String)inst->m_cell_text.GetString();
        cbs->foreground = fg;
        break;
    default: break;
    }
}

void DirDocViewer::drawAnnotateCell(Display *dpy, Drawable d, GC gc, AnnotateGlyph *glyph, int width, int height,
                                    char highlight)
{
    Pixel top = 0, bottom = 0, background = 0;
    XtVaGetValues(m_matrix, XmNtopShadowColor, &top, XmNbottomShadowColor, &bottom, XmNbackground, &background,
                  nullptr);
    XSetClipMask(dpy, gc, None);
    XSetForeground(dpy, gc, background);
    XFillRectangle(dpy, d, gc, 0, 0, (unsigned)width, (unsigned)height);
    if (glyph && glyph->hasPicture()) {
        // Centres the glyph. For example, a 16-pixel glyph in a 40-pixel cell starts at x = 12. A
        // glyph larger than the cell starts at 0.
        const int x = width > glyph->getWidth() ? (width - glyph->getWidth()) / 2 : 0;
        const int y = height > glyph->getHeight() ? (height - glyph->getHeight()) / 2 : 0;
        glyph->drawGlyph(gc, d, highlight, x, y);
    }
    if (highlight)
        drawShadowBorder(dpy, d, gc, top, bottom, 0, 0, (unsigned short)(width - 1), (unsigned short)(height - 1));
}

void DirDocViewer::drawAnnotateRegion(Display *dpy, Drawable d, GC gc, int width, int height, char lastRow,
                                      char highlight)
{
    Pixel background = 0, foreground = 0;
    XtVaGetValues(m_matrix, XmNbackground, &background, XmNforeground, &foreground, nullptr);
    XSetClipMask(dpy, gc, None);
    XSetForeground(dpy, gc, background);
    XFillRectangle(dpy, d, gc, 0, 0, (unsigned)width, (unsigned)height);
    // The bar sits 2 pixels left of centre. It takes the top shadow colour when highlighted and
    // the text colour otherwise.
    XSetForeground(dpy, gc, highlight ? m_top_shadow : foreground);
    const int x = width / 2 - 2;
    XDrawLine(dpy, d, gc, x, 0, x, height - 2);
    // The foot runs right from the bar on a block's last row. For example, a width of 40 draws it
    // from x 18 to 23.
    if (lastRow)
        XDrawLine(dpy, d, gc, x, height - 2, width / 2 + 3, height - 2);
}

void DirDocViewer::refreshBlockAnnotation(const DCL_Block *block)
{
    refreshRows(m_matrix, (int)block->get_start_pos() - 1, (int)block->get_num_lines(), ANNOTATION);
}

void DirDocViewer::redisplayAnnotation()
{
    if (!m_diff_obj || !m_matrix)
        return;
    // Returns when the current block starts at m_focus_line, meaning the focus has not moved.
    // Otherwise the old and the new blocks are repainted and the new start is remembered. An
    // m_focus_line of 0 means no block was focused before.
    DCL_Block *current = m_diff_obj->traverse_diff_block(TRAVERSE_CURRENT, -1);
    if (!current || (unsigned long)current->get_start_pos() == m_focus_line)
        return;
    if (m_focus_line) {
        DCL_Block *block = m_diff_obj->get_block_by_line_pos(m_focus_line, 0);
        PFM_ASSERT(block, SOURCE);
        refreshBlockAnnotation(block);
    }
    refreshBlockAnnotation(current);
    m_focus_line = (unsigned int)current->get_start_pos();
}

void DirDocViewer::leaveHover()
{
    // The hover is cleared first, so the repaint draws the old block without its highlight. A row
    // beyond the listing is not repainted.
    const int previous = m_hover_row;
    m_hover_row = -1;
    if (previous >= 0 && previous < itemCount())
        refreshBlockAnnotation(blockAtRow(previous, "last"));
    removeAnnotateHelp();
}

void DirDocViewer::handleColumnMotionEvents(Widget w, XtPointer client, XEvent *event, Boolean *)
{
    auto *inst = static_cast<DirDocViewer *>(client);
    if (event->type == LeaveNotify) {
        // Into one of the matrix's own windows is no leaving.
        if (event->xcrossing.detail != NotifyInferior)
            inst->leaveHover();
        return;
    }
    if (event->type != MotionNotify)
        return;
    int row = -1, column = -1, x = 0, y = 0;
    // Leaving the cells or the annotation column, or passing the end of the listing, ends the
    // hover.
    if (!eventCell(inst->m_matrix, w, event, &row, &column, &x, &y) || column != ANNOTATION ||
        row >= inst->itemCount()) {
        inst->leaveHover();
        return;
    }
    DCL_Block *block = inst->blockAtRow(row, "block");
    if (notSelectable(block->get_attribute())) {
        inst->leaveHover();
        return;
    }
    const int first = (int)block->get_start_pos() - 1;
    // While the pointer is still over the same block, the tip and the highlight stay as they are.
    if (first == inst->m_hover_row)
        return;
    // The tip goes 15 pixels to the right of the pointer, in the matrix's coordinates.
    const short tipX = (short)(x + 15), tipY = (short)y;
    // A focused block is drawn highlighted already, so only its help is shown (with 1 as the last
    // argument) and m_hover_row is not changed.
    if (inst->blockHasFocus(block)) {
        inst->displayAnnotateHelp(inst->m_matrix, tipX, tipY, block, 1);
        return;
    }
    inst->displayAnnotateHelp(inst->m_matrix, tipX, tipY, block, 0);
    const int previous = inst->m_hover_row;
    // The new hover row is set before the repaints, so the old block is drawn unhovered and this
    // one hovered.
    inst->m_hover_row = first;
    if (previous >= 0)
        inst->refreshBlockAnnotation(inst->blockAtRow(previous, "last"));
    inst->refreshBlockAnnotation(block);
}

void DirDocViewer::handleColumnActionEvents(Widget w, XtPointer client, XEvent *event, Boolean *)
{
    auto *inst = static_cast<DirDocViewer *>(client);
    if (event->type != ButtonPress && event->type != ButtonRelease)
        return;
    int row = -1, column = -1, first = -1;
    // first stays -1 for anything other than a selectable block in the annotation column.
    if (eventCell(inst->m_matrix, w, event, &row, &column) && column == ANNOTATION && row < inst->itemCount()) {
        DCL_Block *block = inst->blockAtRow(row, "block");
        if (!notSelectable(block->get_attribute()))
            first = (int)block->get_start_pos() - 1;
    }
    // A press elsewhere forgets the last one: only a press and a release on
    // the same block focus it.
    if (event->type == ButtonPress) {
        inst->m_press_row = first;
        return;
    }
    if (first >= 0 && first == inst->m_press_row)
        inst->setDiffRegionFocus((unsigned int)first + 1);
    inst->m_press_row = -1;
}

void DirDocViewer::handleCellEditEvents(Widget, XtPointer, XtPointer call)
{
    auto *cbs = static_cast<XbaeMatrixEnterCellCallbackStruct *>(call);
    // Refusing both the edit field and the entry keeps every cell read-only.
    cbs->map = False;
    cbs->doit = False;
}

void DirDocViewer::handleColumnResizeEvents(Widget, XtPointer client, XtPointer call)
{
    auto *inst = static_cast<DirDocViewer *>(client);
    auto *cbs = static_cast<XbaeMatrixResizeColumnCallbackStruct *>(call);
    // The annotation cells are drawn on a pixmap of their size: a new one
    // is made at the next draw.
    if (cbs->which == ANNOTATION && inst->m_cell_pixmap) {
        XFreePixmap(inst->m_display, inst->m_cell_pixmap);
        inst->m_cell_pixmap = 0;
    }
}

char DirDocViewer::findStringPattern(const char *pattern, FindDirection direction, char *)
{
    if (!m_source || !pattern)
        return 0;
    int r = -1, c = -1;
    // The search starts from the first selected cell; r and c stay at -1 when nothing is selected.
    XbaeMatrixFirstSelectedCell(m_matrix, &r, &c);
    const int n = itemCount();
    auto matches = [&](int row) {
        // A match is a case-sensitive substring of the name or of the link target.
        const DCL_DirEntryData &d = m_source->get_items()[(size_t)row].data();
        return d.type != EMPTY_ITEM &&
            (d.name.find(pattern) != std::string::npos || d.link.find(pattern) != std::string::npos);
    };
    int found = -1;
    // A forward search starts after the selected row, or at row 0 when no row is selected.
    if (direction == FIND_FORWARD) {
        for (int row = std::max(r + 1, 0); row < n && found < 0; ++row)
            if (matches(row))
                found = row;
    } else if (c > 0 && r >= 1) {
        for (int row = std::min(r - 1, n - 1); row >= 0 && found < 0; --row)
            if (matches(row))
                found = row;
    }
    if (found < 0)
        return 0;
    // Only the previous find's cell is deselected. The new cell is then selected and remembered,
    // so the name cell can be drawn inverse.
    if (m_found_row >= 0)
        XbaeMatrixDeselectCell(m_matrix, m_found_row, NAME);
    XbaeMatrixSelectCell(m_matrix, found, NAME);
    m_found_row = found;
    return 1;
}

std::string DirDocViewer::describeForTest(Widget w)
{
    // Only the matrix is described; any other widget gives an empty string.
    if (!w || w != m_matrix)
        return "";
    std::string s = "rows=" + std::to_string(getTotalLines()) + " top_row=" + std::to_string(getTopVisibleLine()) +
        " found_row=" + std::to_string(m_found_row);
    // The labels as the matrix holds them, one after another.
    std::string labels;
    for (int column = 0; column < XbaeMatrixNumColumns(w); ++column) {
        const char *label = XbaeMatrixGetColumnLabel(w, column);
        labels += std::string(column ? "|" : "") + (label ? label : "");
    }
    s += " column_labels=" + VkTestHook::escape(labels);
    // One line a row: the block's attribute code, then the cells as drawn.
    std::string cells;
    const int n = itemCount();
    for (int row = 0; row < n; ++row) {
        const DCL_Block *block = blockAtRow(row, "block");
        PLOX_CString name, user, link, shown;
        PLOX_CTime time;
        int type = EMPTY_ITEM;
        m_source->get_item(row)->get_attrs(name, type, user, time, link);
        char date[64];
        // The cells are rebuilt the way the draw callback builds them, so the text matches what is
        // shown without reading the window.
        formatDate(time.GetTime(), date, sizeof date);
        nameText(name, type, link, shown);
        const bool empty = type == EMPTY_ITEM;
        // For example, a folder row might read "attribute|folder|src|date|user", with the date and
        // user empty for an empty item.
        cells += std::to_string(block->get_attribute()) + "|" + (isPicture(iconOf(type)) ? iconName(type) : "") + "|" +
            shown.GetString() + "|" + (empty ? "" : date) + "|" + (empty ? "" : user.GetString()) + "\n";
    }
    return s + " cells=" + VkTestHook::escape(cells);
}
