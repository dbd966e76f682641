// The viewer of a text document: the text in a rendition text widget whose
// every line takes the rendition of its block, beside a gutter with each
// block's glyph and bracket, a raised frame around the focused block and,
// optionally, the contributor's own line numbers. Pointing at a block in the
// gutter shows its help; clicking it focuses the block's region.
#ifndef VEXA_FILEDOCVIEWER_H
#define VEXA_FILEDOCVIEWER_H

#include "vexa_DocViewer.h"

class FileDocViewer : public DocViewer {
public:
    FileDocViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea, RenderAttribute *attributes,
                  int showChangeMap, int showLock, int htmlMode);
    ~FileDocViewer() override;
    const char *className() override { return "FileDocViewer"; }
    void afterRealizeHook() override;
    void widgetDestroyed() override;

    void updateViewPort() override;
    Widget getDocRendererWidget() override { return m_text; }
    void getNavigatorWidgets(Widget *vsb, Widget *hsb) override;
    int getTotalLines() override;
    int getTopVisibleLine() override;
    int getNumVisibleLines() override;
    char findStringPattern(const char *text, FindDirection direction, char *noMore) override;
    void redisplayAnnotation() override;
    void redisplayDocument() override;
    void loadDocument(DCL_Session *session, DCL_DiffObj *document, char showCRs) override;
    void recalculateTabSize() override;
    void showLineNumber(char on) override;
    void lostPrimarySelection() override;
    bool editable() override;
    void cutToClipboard() override;
    void copyToClipboard() override;
    void pasteFromClipboard() override;
    char getSelection(PLOX_CString &text) override;
    bool getFrameSize(unsigned short *width, unsigned short *height) override;

    Widget getGutter() const { return m_draw_area; }
    unsigned short getGlyphX() const { return m_glyph_x; }

    // Widths of the gutter: computes the glyph column and moves the text.
    void configureViewArea();
    // Sizes the gutter and the text to the view.
    void doResize();
    // Draws glyphs, the focus frame and line numbers in a band of the gutter.
    void annotateDocument(const XRectangle &area);
    // The block under a gutter position, or null; `selectable` is cleared
    // for blocks that cannot take the focus.
    const DCL_Block *intersectDiffArea(int x, int y, char *selectable);

private:
    // Where the glyphs stand in the gutter, after the line numbers.
    unsigned short glyphX();
    // The gutter's width for the document's line count and the glyphs.
    unsigned short gutterWidth();
    // The text's line height and character width, into m_line_dimension.
    void readLineDimension();
    void paintLineNumber(long first, long stop, int x, int y, long focusFirst, long focusLast);
    void clearRegionBorder(unsigned int line);
    void setClipArea(GC gc, XRectangle *rect);
    void drawRaisedFrame(const DCL_Block *block, const XRectangle &clip);
    static void createDrawAreaGC(Widget w, Pixel background, bool tiny);

    static void handleTextConfigureEvents(Widget, XtPointer, XtPointer);
    static void handleTextAreaEvents(Widget, XtPointer, XtPointer);
    static void handleResizeEvents(Widget, XtPointer, XEvent *, Boolean *);
    static void handleDrawAreaExposeEvents(Widget, XtPointer, XtPointer);
    static void handleDrawAreaInputEvents(Widget, XtPointer, XtPointer);
    static void handleDrawAreaMotionEvents(Widget, XtPointer, XEvent *, Boolean *);
    static void handleVScrollEvents(Widget, XtPointer, XtPointer);
    // Stops watching the text's scrolling (the widgets are going).
    void stopFollowing();
    static void handleChangeHook(Widget, XtPointer, XtPointer);
    static void checkTopLine(XtPointer, XtIntervalId *);

    Widget m_scroller = nullptr;
    Widget m_view = nullptr;
    Widget m_text = nullptr;
    Widget m_draw_area = nullptr;
    unsigned short m_margin_width = 2;
    unsigned short m_margin_height = 2;
    char m_in_resize = 0;
    unsigned short m_glyph_x = 0;
    Pixel m_top_shadow = 0;
    Pixel m_bottom_shadow = 0;
    unsigned int m_hover_line = 0;
    unsigned int m_press_line = 0;
    // The text's first line when the gutter was last drawn.
    long m_annotated_top = -1;
    XtIntervalId m_top_check = 0;
    Display *m_hook_display = nullptr;

    static GC DrawGC;
    static GC HighlightGC;
    static XFontStruct *LineNoFont;
};

#endif
