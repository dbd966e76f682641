// The frame shared by the compare and the merge window: tool-bar rows
// across the top, the contributor panes in a paned layout, a footer with
// four status areas and the File, Edit, View, Navigate and Tools menus. It
// hosts the navigation controller, is the tool bar, message area and
// selection listener of its viewers and controllers, applies the display
// settings, and ends the run through the application's quitAndExit.
#ifndef VEXA_VYNMAINWIN_H
#define VEXA_VYNMAINWIN_H

#include "vexa_DocumentSelectionListener.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_ToolBarAdapter.h"

#include "mcl/plox.h"
#include "vk/VkMenu.h"
#include "vk/VkWindow.h"

#include <memory>
#include <string>
#include <vector>

class DiffMergeApp;
class DocViewer;
class FindDialog;
class NavigateController;
class OptionsDialog;
class PanedLayoutManager;
class PropertiesDialog;
class RenderAttribute;
class ToolBarRows;

// The menus' rows. Each window builds its own tables from them, with its
// callbacks and itself as client data.
extern const VkMenuDesc File_Menu[];
extern const VkMenuDesc Edit_Menu[];
extern const VkMenuDesc View_Menu[];
extern const VkMenuDesc Tools_Menu[];

// What the options dialog hands back to the window.
struct DisplayOptions {
    int topToBottom = 0;      // contributor panes one above the other
    int mergeBelow = 0;       // merge result pane below the contributors
    int showCRs = 0;          // carriage returns shown
    int showLineNumbers = 1;  // line numbers shown
    int showToolTips = 1;     // tool tips pop up
    std::string crSubstitute; // character shown for a carriage return
    short spacesPerTab = 8;
};

class VynMainWindow : public VkWindow,
                      public ToolBarAdapter,
                      public MessageAreaAdapter,
                      public DocumentSelectionListener {
public:
    // Builds the frame; the subclass then creates the panes. `width` and
    // `height` are the saved pane-area size, clamped to the screen.
    VynMainWindow(DiffMergeApp *app, const char *name, unsigned short width, unsigned short height);
    ~VynMainWindow() override;
    const char *className() override { return "VynMainWindow"; }
    void afterRealizeHook() override;
    void handleWmDeleteMessage() override;

    // After a new session: the panes and the navigation show it.
    virtual void refreshSession();
    virtual void refreshDisplay();
    virtual void setShowLineNumbers(char on);
    virtual void setShowCRs(char on);
    virtual void setTabSize(short n);
    virtual void setMergePanelArrangement(int below);
    virtual void setMergeOutputStyle(int) {}
    // 0 left to right, 1 top to bottom.
    virtual void setDiffPanelLayout(int topToBottom);
    virtual void getBaseWidgetDimension(unsigned short *width, unsigned short *height) = 0;
    virtual void getPanelDisplayName(PLOX_CString *result, const PLOX_CString &title, int number) = 0;
    virtual void displayExtraStatus(const char *text);
    virtual void setupMenuLabels();
    // File "exit" and the window manager's close.
    virtual void quitWindow();

    Widget getToolBarContainer(const char *name) override;
    VkMenu *registerToolBar(Widget container, XtCallbackProc callback, void *clientData) override;
    void displayToolStatus(const char *text) override;
    void displayMessage(const char *text) override;
    void displayStatistics(const char *text) override;
    void documentSelected(DocViewer *viewer, int event) override;

    // The contributor layout with one viewer per contributor.
    void createDiffDocumentsDisplay(Widget parent, unsigned short width, unsigned short height);

    // The clamped pane-area size, as last read back.
    unsigned short getWindowWidth() const { return m_width; }
    unsigned short getWindowHeight() const { return m_height; }
    // Reads the pane-area size back from the widgets.
    void updatePaneAreaSize();

    NavigateController *getNavigateController() const { return m_navigate.get(); }
    PanedLayoutManager *getContributorLayout() const { return m_layout.get(); }
    int numViewers() const;
    DocViewer *viewer(int i) const;
    VkMenu *filePane() const { return m_file; }
    VkMenu *editPane() const { return m_edit; }
    VkMenu *viewPane() const { return m_view; }
    VkMenu *toolsPane() const { return m_tools; }
    Widget mainForm() const { return m_mainForm; }
    Widget topSeparator() const { return m_topSep; }
    Widget bottomSeparator() const { return m_bottomSep; }
    DocViewer *selectionViewer() const { return m_selectionViewer; }
    DocViewer *pasteTarget() const { return m_pasteTarget; }

    // The settings that the options dialog returns, applied as one change
    // inside the busy state; a cancelled dialog shows "Canceled".
    void applyDisplayOptions(const DisplayOptions &options, XmRenderTable styles, bool stylesChanged,
                             bool colorsChanged);
    void optionsCanceled();
    // What the properties dialog returns: the output line termination (in
    // a merge), whether to ignore white space and keep that setting, and
    // the favoured contributor of an ignore-white-space merge (0-based, -1
    // none). A change of ignore white space or of the favoured contributor
    // asks first in a merge and re-creates the session.
    void applyProperties(int outputStyle, int ignoreBlank, int persistIgnore, int favoured);
    // The contributor labels the properties dialog lists.
    void contributorLabels(PLOX_CStringArray &labels);

    static void FileMenusCallback(Widget, XtPointer, XtPointer);
    static void EditMenusCallback(Widget, XtPointer, XtPointer);
    static void ViewMenusCallback(Widget, XtPointer, XtPointer);
    static void ToolsMenusCallback(Widget, XtPointer, XtPointer);

protected:
    // The dialogs of the Edit "find" and "properties" and the Tools
    // "options" commands (vexa_VynMainWinDialogs).
    virtual void doFind();
    virtual void doProperties();
    virtual void doOptions();
    // This window's menu tables from the menus' rows, then the "file",
    // "edit" and "view" panes from them (called while the window is built).
    void initializeMenuDesc();
    void createMenus();
    // The contributor viewers load the current session again.
    void reloadContributorPanes();
    // Deletes the dialogs, the navigation controller, the contributor
    // viewers and their layout, each before what it knows. A window whose
    // own widgets hold the layout calls it before it deletes them.
    void deletePanes();
    void showExtraStatus();
    void showStatistics();
    // Every pane of the layout keeps room for a few lines and columns of
    // the viewers' text while the window allows it.
    void setPaneMinimum(PanedLayoutManager *layout, const std::vector<DocViewer *> &viewers) const;
    // The layout that holds every pane, and the viewers in it.
    virtual PanedLayoutManager *paneArea() const { return m_layout.get(); }
    virtual std::vector<DocViewer *> paneViewers() const;
    // The window's smallest size: every pane keeps its few lines and
    // columns (the window manager keeps the window from getting smaller).
    void fitMinimumSize();

    VkMenu *m_file = nullptr;
    VkMenu *m_edit = nullptr;
    VkMenu *m_view = nullptr;
    VkMenu *m_tools = nullptr;
    std::unique_ptr<OptionsDialog> m_optionsDialog;
    std::unique_ptr<FindDialog> m_findDialog;
    std::unique_ptr<PropertiesDialog> m_propertiesDialog;
    Widget m_mainForm = nullptr;
    Widget m_toolBar = nullptr;
    Widget m_topSep = nullptr;
    Widget m_bottomSep = nullptr;
    Widget m_footer = nullptr;
    Widget m_message = nullptr;
    Widget m_toolStatus = nullptr;
    Widget m_extraStatus = nullptr;
    Widget m_workStatus = nullptr;
    DiffMergeApp *m_app;
    std::unique_ptr<NavigateController> m_navigate;
    RenderAttribute *m_renderAttribute = nullptr;
    std::unique_ptr<PanedLayoutManager> m_layout;
    std::unique_ptr<ToolBarRows> m_toolBarRows;
    DocViewer *m_selectionViewer = nullptr;
    DocViewer *m_pasteTarget = nullptr;
    unsigned short m_width;
    unsigned short m_height;

private:
    void setItemSensitive(VkMenu *pane, const char *name, bool sensitive);
    static void setLabel(Widget label, const char *text);
    std::vector<std::unique_ptr<DocViewer>> m_viewers;
    std::vector<VkMenuDesc> m_fileMenu, m_editMenu, m_viewMenu, m_toolsMenu;
};

#endif
