// The viewer of a directory listing: one entry per row of a table with the
// annotation column (a block's glyph on its first row, a bracket down the
// rest), the entry's kind icon, its name (a link's target behind it), its
// date and its user. Rows hold no data: every cell is drawn on demand from
// the item source, in the colour of the block that holds the row. Pointing
// at the annotation column shows a block's help; clicking it focuses the
// block.
#ifndef VEXA_DIRDOCVIEWER_H
#define VEXA_DIRDOCVIEWER_H

#include "vexa_DocViewer.h"

#include "vk/VkTestHook.h"

#include <memory>

class AnnotateGlyph;
class DCL_SourceDir;

class DirDocViewer : public DocViewer, public VkTestDescribed {
public:
    DirDocViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea, RenderAttribute *attributes,
                 int showChangeMap, int showLock);
    ~DirDocViewer() override;
    const char *className() override { return "DirDocViewer"; }
    void widgetDestroyed() override;

    Widget getDocRendererWidget() override { return m_matrix; }
    // The test hook's view of the matrix: its rows, column labels and cells.
    std::string describeForTest(Widget w) override;
    void getNavigatorWidgets(Widget *vsb, Widget *hsb) override;
    int getTotalLines() override;
    int getTopVisibleLine() override;
    int getNumVisibleLines() override;
    // The matrix scrolls by pixels: one row is its height.
    int getVerticalScrollUnit() override;
    char findStringPattern(const char *text, FindDirection direction, char *noMore) override;
    void redisplayAnnotation() override;
    void redisplayDocument() override;
    void loadDocument(DCL_Session *session, DCL_DiffObj *document, char showCRs) override;

    // The rows shown, one item per row; the merge controller edits it.
    DCL_SourceDir *getDocumentSource() { return m_source.get(); }
    // Widens the name column, when needed, to hold the names of rows that
    // came after loading.
    void fitNameColumn(int first, int count);

    // An annotation cell: the glyph centred, with a raised frame when
    // highlighted.
    void drawAnnotateCell(Display *dpy, Drawable d, GC gc, AnnotateGlyph *glyph, int width, int height, char highlight);
    // A bracket cell: a vertical line, with a foot on the block's last row.
    void drawAnnotateRegion(Display *dpy, Drawable d, GC gc, int width, int height, char lastRow, char highlight);

    // What the cells are drawn with, for the checks of tests.
    Pixmap getCellPixmap() const { return m_cell_pixmap; }
    int getHoverRow() const { return m_hover_row; }
    int getFoundRow() const { return m_found_row; }

    static Pixmap FileIcon;
    static Pixmap FolderIcon;
    static Pixmap SymlinkIcon;

    static void handleCellDrawEvents(Widget, XtPointer, XtPointer);
    static void handleCellEditEvents(Widget, XtPointer, XtPointer);
    static void handleColumnResizeEvents(Widget, XtPointer, XtPointer);
    static void handleColumnMotionEvents(Widget, XtPointer, XEvent *, Boolean *);
    static void handleColumnActionEvents(Widget, XtPointer, XEvent *, Boolean *);

private:
    // Adds the matrix's callbacks and its windows' event handlers, or takes
    // them back.
    void connectMatrix(bool connect);
    int itemCount() const;
    // Refreshes the annotation cells of the block's rows that are in view.
    void refreshBlockAnnotation(const DCL_Block *block);
    // Leaves the hovered block, if any, and removes the help.
    void leaveHover();
    // The block at a 0-based row, which must exist.
    DCL_Block *blockAtRow(int row, const char *what);

    std::unique_ptr<DCL_SourceDir> m_source;
    Widget m_matrix = nullptr;
    char m_date_text[64] = {};
    PLOX_CString m_cell_text;
    Pixmap m_cell_pixmap = 0;
    Pixel m_top_shadow = 0;
    Pixel m_matrix_background = 0;
    unsigned int m_focus_line = 0;
    int m_hover_row = -1;
    int m_press_row = -1;
    int m_found_row = -1;
};

#endif
