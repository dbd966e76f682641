// The pane that shows one contributor (or the merge result): a header with
// the pane title, an optional scroll-lock toggle and HTML button and a
// right-hand text, the document below (text or table, in the subclasses),
// and an optional change map on the right that shows where the differences
// lie in the whole document. The base holds the loaded document, moves the
// diff-region focus, scrolls lines into view and tells its listeners.
#ifndef VEXA_DOCVIEWER_H
#define VEXA_DOCVIEWER_H

#include "vexa_DocumentSelectionListener.h"
#include "vexa_NavigateListener.h"

#include "mcl/plox.h"
#include "vk/VkComponent.h"

#include <X11/Intrinsic.h>

#include <string>
#include <vector>

class DCL_Block;
class DCL_DiffObj;
class DCL_Session;
class MessageAreaAdapter;
class RenderAttribute;

// Line height and average character width in pixels.
struct LineDimension {
    unsigned short lineHeight = 0;
    unsigned short averageCharWidth = 0;
};

class DocViewer : public VkComponent {
public:
    enum FindDirection { FIND_FORWARD = 0, FIND_BACKWARD = 1 };

    DocViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea, RenderAttribute *attributes,
              int showChangeMap, int showLock, int htmlMode);
    ~DocViewer() override;
    void widgetDestroyed() override;

    virtual void updateViewPort() {}
    // The widget that shows the document.
    virtual Widget getDocRendererWidget() = 0;
    virtual void getNavigatorWidgets(Widget *vsb, Widget *hsb) = 0;
    virtual int getTotalLines() = 0;
    // 0-based first visible line.
    virtual int getTopVisibleLine() = 0;
    virtual int getNumVisibleLines() = 0;
    // Finds and selects the next match; `noMore` reports that no further
    // match exists in that direction.
    virtual char findStringPattern(const char *text, FindDirection direction, char *noMore) = 0;
    // Glyphs, focus frame and line numbers.
    virtual void redisplayAnnotation() = 0;
    virtual void redisplayDocument() = 0;
    virtual void loadDocument(DCL_Session *session, DCL_DiffObj *document, char showCRs) = 0;
    virtual void recalculateTabSize() {}
    RenderAttribute *renderAttribute() const { return m_render_attribute; }
    // What the pane takes beside its text area (header, gutter, scroll
    // bars, change map), once its widgets have sizes; false when unknown.
    virtual bool getFrameSize(unsigned short *, unsigned short *) { return false; }
    virtual LineDimension getLineDimensions() { return m_line_dimension; }
    // Vertical scroll-bar units per line: 1 where the bar counts lines, the
    // row height where it counts pixels.
    virtual int getVerticalScrollUnit() { return 1; }
    virtual void showLineNumber(char on) { SHOW_LINE_NUMBERS = on; }
    virtual void lostPrimarySelection() {}
    virtual bool editable() { return false; }
    virtual bool inHTMLMode() { return m_html_button != nullptr; }
    virtual void cutToClipboard() {}
    virtual void copyToClipboard() {}
    virtual void pasteFromClipboard() {}
    virtual char getSelection(PLOX_CString &) { return 0; }

    // A listener is told until it goes (or the viewer does); it is on the
    // list once, however often it is added.
    void addNavigateListener(NavigateListener *listener) { m_navigate_listeners.add(listener); }
    // The one selection listener, in place of any before it.
    void addDocumentSelectionListener(DocumentSelectionListener *listener) { m_selection_listener.set(listener); }
    // Sets the lock toggle (its handler tells the listeners) when it differs.
    void setSyncScrollLockMode(char state);
    void setPanelHeaderRightText(const char *text);
    void setPanelHeaderTooltipText(const char *text);

    // Scrolls the 1-based line into view (exactly to the top when forced);
    // answers how far the vertical scroll bar moved.
    int navigateTo(unsigned int line, char force);
    // Makes the block at the line the focused region and tells the listeners.
    void setDiffRegionFocus(unsigned int line);
    // The same for the 1-based region index.
    void setDiffRegionFocusAtIndex(int index);
    // Start line of the focused region, 0 for none.
    unsigned int getDiffRegionFocusLinePos();
    // 1-based position of the focused region, 0 for none.
    int getCurrentDiffRegionIndex();
    void notifyRegionGainedFocus(unsigned int line);
    void notifyDocumentSelection(int event);
    char blockHasFocus(const DCL_Block *block);

    // Hover help for a block: its name in the message area and a tool tip.
    // Removing it leaves the message area alone when no help is shown,
    // so that pointer motion does not wipe other messages.
    void displayAnnotateHelp(Widget w, short x, short y, const DCL_Block *block, char focused);
    void removeAnnotateHelp();

    void paintChangeMap(char clear);
    void updateChangeMap() { paintChangeMap(1); }

    DCL_DiffObj *getDocument() const { return m_diff_obj; }
    DCL_Session *getSession() const { return m_session; }
    Widget getLockToggle() const { return m_lock; }
    Widget getChangeMap() const { return m_change_map; }
    Widget getHeaderLabel() const { return m_header_label; }

    static char isShowingLineNumber() { return SHOW_LINE_NUMBERS; }
    // The carriage-return substitute: the bytes of one character of the
    // locale (or one byte), the not sign until another is set.
    static void setCRSubstitute(const std::string &c) { CR_SUBSTITUTE = c; }
    static const std::string &getCRSubstitute();
    // The not sign in the locale: the substitute until another is set.
    static std::string defaultCRSubstitute() { return crSubstituteText((char)0xAC); }
    static void setSpacePerTab(short n) { N_SPACE_PER_TAB = n; }
    static short getSpacePerTab() { return N_SPACE_PER_TAB; }

    // A Latin-1 code as a character of the locale ("+" when the locale has
    // none such), and the substitute that a text starts with: its first
    // character (a byte that is none stands for itself), empty for an empty
    // text or a line end, which would split the shown lines.
    static std::string crSubstituteText(char c);
    static std::string crSubstituteFromText(const char *text);
    // A text's displayable form: each byte that is no character of the
    // locale shown as a character of its own (a name shows all its bytes).
    static std::string shownText(const char *text);

    static void allocateShadowGC(Widget w);
    // The toolkit's foreground and shadow colours for a background.
    static void toolkitColors(Widget w, Pixel background, Pixel *foreground, Pixel *topShadow, Pixel *bottomShadow);
    static void drawShadowBorder(Display *dpy, Drawable d, GC gc, Pixel first, Pixel second, int x, int y,
                                 unsigned short width, unsigned short height);

    static char SHOW_LINE_NUMBERS;
    static unsigned short SCROLLBAR_THICKNESS;
    static std::string CR_SUBSTITUTE;
    static short N_SPACE_PER_TAB;
    static GC MapGC;
    static GC ShadowGC;
    // The temporary HTML files of this run, removed at exit.
    static PLOX_CStringArray &htmlTmpFiles;

    // The HTML button: the pane's text into a temporary file beside the
    // document and a web browser started on it.
    static void handleRenderHTML(Widget, XtPointer, XtPointer);
    // The browser's output pipes and its end.
    static void handleWebInput(XtPointer, int *, XtInputId *);
    static void checkWebSubprocess(XtPointer, XtIntervalId *);
    // Exit handler: removes the temporary HTML files this run made.
    static void rmTmpHTMLFiles(int, void *);

protected:
    static void handleMapExposeEvents(Widget, XtPointer, XtPointer);
    static void handleMapResizeEvents(Widget, XtPointer, XEvent *, Boolean *);
    static void handleSyncScrollToggle(Widget, XtPointer, XtPointer);

    DCL_Session *m_session = nullptr;
    DCL_DiffObj *m_diff_obj = nullptr;
    Widget m_header = nullptr;
    Widget m_change_map = nullptr;
    Widget m_lock = nullptr;
    Widget m_html_button = nullptr;
    Widget m_header_label = nullptr;
    Widget m_right_header_label = nullptr;
    MessageAreaAdapter *m_message_area;
    RenderAttribute *m_render_attribute;
    ListenerList<NavigateListener> m_navigate_listeners;
    ListenerList<DocumentSelectionListener> m_selection_listener;
    LineDimension m_line_dimension;
    bool m_help_shown = false;
    Pixmap m_map_pixmap = 0;
    Display *m_display = nullptr;
};

#endif
