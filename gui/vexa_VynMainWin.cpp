/*
 * Implements a diff/merge main window: a form holding a tool bar, separators, a footer of four
 * status labels, and a paned area with one document viewer per session contributor. The
 * constructor builds the widgets and the file, edit, view and tools menus. Once realized, the
 * window labels the menus and sets its minimum size from the panes. Menu callbacks dispatch on the
 * item's widget name. Selection events from the viewers enable or disable the edit commands.
 * Results from the options and properties dialogs update the viewers and the application's
 * defaults, and can recreate the session.
 */
#include "vexa_VynMainWin.h"

#include "vexa_DiffMergeApp.h"
#include "vexa_DocViewer.h"
#include "vexa_FindDialog.h"
#include "vexa_NavigateController.h"
#include "vexa_OptionsDialog.h"
#include "vexa_PropertiesDialog.h"
#include "vexa_RenderAttribute.h"
#include "vexa_ToolBarRows.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/PanedLayoutManager.h"
#include "gu/PixmapLoader.h"
#include "gu/ToolTipManager.h"
#include "gu/UserPreferenceManager.h"
#include "vk/VkApp.h"

#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/LabelG.h>
#include <Xm/Separator.h>

#include <cstdio>
#include <cstring>
#include <string>

// Static item layouts for the panes. Callbacks and client data stay null here; menuTable fills
// them in for each window.
const VkMenuDesc File_Menu[] = {
    {SEPARATOR, "separator", nullptr, nullptr, nullptr, nullptr},
    {ACTION, "exit", nullptr, nullptr, nullptr, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const VkMenuDesc Edit_Menu[] = {
    {ACTION, "cut", nullptr, nullptr, nullptr, nullptr},
    {ACTION, "copy", nullptr, nullptr, nullptr, nullptr},
    {ACTION, "paste", nullptr, nullptr, nullptr, nullptr},
    {SEPARATOR, "separator", nullptr, nullptr, nullptr, nullptr},
    {ACTION, "find", nullptr, nullptr, nullptr, nullptr},
    {SEPARATOR, "separator", nullptr, nullptr, nullptr, nullptr},
    {ACTION, "properties", nullptr, nullptr, nullptr, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const VkMenuDesc View_Menu[] = {
    {ACTION, "lock_all", nullptr, nullptr, nullptr, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

const VkMenuDesc Tools_Menu[] = {
    {ACTION, "options", nullptr, nullptr, nullptr, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

namespace {

// Looks up the localized text for a message index in the application's message table.
const char *msg(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// Mnemonics of the menus and accelerators of the commands, under what the
// user's resources say. An accelerator is grabbed on the first key that
// carries its keysym, with exactly its modifiers: "<" and ">" are named by
// the keys they are typed with on a US keyboard, Shift with comma and
// period (by name, "<" would be the extra key of 105-key keyboards, and
// ">" would want Shift left out).
const char *const accel_resources[] = {
    "*file*mnemonic: F",
    "*edit*mnemonic: E",
    "*view*mnemonic: V",
    "*tools*mnemonic: T",
    "*exit.accelerator:\tAlt<Key>F4",
    "*exit.acceleratorText:\tAlt+F4",
    "*save.accelerator:\tCtrl<Key>S",
    "*save.acceleratorText:\tCtrl+S",
    "*find.accelerator:\tCtrl<Key>F",
    "*find.acceleratorText:\tCtrl+F",
    "*lock_all.accelerator:\tCtrl<Key>L",
    "*lock_all.acceleratorText:\tCtrl+L",
    "*navigate.mnemonic: N",
    "*to_first.accelerator:\tAlt<Key>Home",
    "*to_first.acceleratorText:\tAlt+Home",
    "*to_last.accelerator:\tAlt<Key>End",
    "*to_last.acceleratorText:\tAlt+End",
    "*previous.accelerator:\tAlt<Key>Left",
    "*previous.acceleratorText:\tAlt+Left Arrow",
    "*next.accelerator:\tAlt<Key>Right",
    "*next.acceleratorText:\tAlt+Right Arrow",
    "*prev_unresolve.accelerator:\tAlt Shift<Key>comma",
    "*prev_unresolve.acceleratorText:\tAlt+<",
    "*next_unresolve.accelerator:\tAlt Shift<Key>period",
    "*next_unresolve.acceleratorText:\tAlt+>",
    nullptr,
};

// The smallest pane area, and what the screen keeps free around it.
const unsigned short kMinPaneSize = 200;
const unsigned short kScreenMarginWidth = 10;
const unsigned short kScreenMarginHeight = 130;

// What a pane keeps of its text when the window shrinks, and what the
// header, gutter, scroll bars and change map take beside it.
const int kMinPaneLines = 3;
const int kMinPaneColumns = 10;
const int kPaneFrameHeight = 50;
const int kPaneFrameWidth = 90;

// A window's own copy of a menu's rows, with its callback and client data.
std::vector<VkMenuDesc> menuTable(const VkMenuDesc *rows, XtCallbackProc callback, XtPointer clientData)
{
    // Rows are copied up to and including END, whose copy is returned unchanged. Separators and
    // submenus get the client data but no callback. For example, Edit_Menu yields eight entries,
    // and the five actions among them get the callback.
    std::vector<VkMenuDesc> table;
    for (const VkMenuDesc *row = rows;; ++row) {
        table.push_back(*row);
        if (row->menuType == END)
            return table;
        // Every copied row except END carries this window, so a shared static callback can find
        // its window.
        table.back().clientData = clientData;
        if (row->menuType != SEPARATOR && row->menuType != SUBMENU)
            table.back().callback = callback;
    }
}

} // namespace

VynMainWindow::VynMainWindow(DiffMergeApp *app, const char *name, unsigned short width, unsigned short height)
    : VkWindow(name), m_app(app), m_width(width), m_height(height)
{
    m_mainForm = XtVaCreateManagedWidget("main_form", xmFormWidgetClass, mainWindowWidget(), nullptr);
    // Accelerators and mnemonics are defaults under the main form, so the user's own resources
    // still override them.
    setDefaultResources(m_mainForm, accel_resources);

    // The pane area fits the first screen, and is never too small to use.
    Screen *screen = ScreenOfDisplay(XtDisplay(m_mainForm), 0);
    const unsigned short screenWidth = (unsigned short)WidthOfScreen(screen);
    const unsigned short screenHeight = (unsigned short)HeightOfScreen(screen);
    // Each side is clamped to at least 200 and at most the screen size less the margin. For
    // example, 150 becomes 200, and 1400 on a 1280-wide screen becomes 1270.
    if (m_width < kMinPaneSize)
        m_width = kMinPaneSize;
    else if (m_width > (unsigned short)(screenWidth - kScreenMarginWidth))
        m_width = (unsigned short)(screenWidth - kScreenMarginWidth);
    if (m_height < kMinPaneSize)
        m_height = kMinPaneSize;
    else if (m_height > (unsigned short)(screenHeight - kScreenMarginHeight))
        m_height = (unsigned short)(screenHeight - kScreenMarginHeight);

    // The tool bar is attached to the top of the main form, and the top separator sits just below
    // it.
    m_toolBarRows = std::make_unique<ToolBarRows>(this, m_mainForm);
    m_toolBar = m_toolBarRows->toolBar();
    m_topSep = XtVaCreateManagedWidget("top_sep", xmSeparatorWidgetClass, m_mainForm, XmNtopAttachment, XmATTACH_WIDGET,
                                       XmNtopWidget, m_toolBar, XmNbottomAttachment, XmATTACH_NONE, XmNleftAttachment,
                                       XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
    // The footer is pinned to the bottom, and the bottom separator sits directly above it.
    m_footer = XtVaCreateManagedWidget("footer", xmFormWidgetClass, m_mainForm, XmNtopAttachment, XmATTACH_NONE,
                                       XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                       XmNrightAttachment, XmATTACH_FORM, nullptr);
    m_bottomSep =
        XtVaCreateManagedWidget("bottom_sep", xmSeparatorWidgetClass, m_mainForm, XmNtopAttachment, XmATTACH_NONE,
                                XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, m_footer, XmNleftAttachment,
                                XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);

    // Four status areas: the message, the extra status, the tool status and
    // the statistics, at 55, 70 and 85 percent of the width.
    struct Area {
        Dimension shadow;
        int left;  // position, or -1 for the form
        int right; // position, or -1 for the form
        const char *label;
        Widget *widget;
    } areas[] = {
        {0, -1, 55, "message", &m_message},
        {1, 55, 70, "tool_status", &m_extraStatus},
        {1, 70, 85, "tool_status", &m_toolStatus},
        {1, 85, -1, "work_status", &m_workStatus},
    };
    // One empty label string is shared by all four labels and released after the loop.
    XmString empty = XmStringCreateLocalized((char *)"");
    for (const Area &a : areas) {
        // Frames sit 2 pixels inside the footer's top and bottom. A left edge gets a 2-pixel
        // offset and a right position gets none, so neighbours are 2 pixels apart.
        Widget frame =
            XtVaCreateManagedWidget("frame", xmFrameWidgetClass, m_footer, XmNshadowType, XmSHADOW_IN,
                                    XmNshadowThickness, a.shadow, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 2,
                                    XmNbottomAttachment, XmATTACH_FORM, XmNbottomOffset, 2, nullptr);
        // A negative position attaches that side to the footer's edge instead of a percentage
        // position.
        if (a.left < 0)
            XtVaSetValues(frame, XmNleftAttachment, XmATTACH_FORM, XmNleftOffset, 2, nullptr);
        else
            XtVaSetValues(frame, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, a.left, XmNleftOffset, 2,
                          nullptr);
        if (a.right < 0)
            XtVaSetValues(frame, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 2, nullptr);
        else
            XtVaSetValues(frame, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, a.right, nullptr);
        *a.widget = XtVaCreateManagedWidget(a.label, xmLabelGadgetClass, frame, XmNalignment, XmALIGNMENT_BEGINNING,
                                            XmNlabelString, empty, nullptr);
    }
    XmStringFree(empty);

    // createMenus builds the menu tables, including m_toolsMenu, which the tools pane below
    // depends on.
    createMenus();

    UserPreferenceManager::getInstance(theApplication)->setWidget(baseWidget());
    m_renderAttribute = RenderAttribute::getInstance(theApplication, (char)m_app->getUseSmallestFont());
    // The navigation controller gets this window twice, as two interfaces, and takes the session's
    // region map.
    m_navigate = std::make_unique<NavigateController>(this, this, m_app->getSession()->get_region_map());

    // Tools is added after the navigation controller is built, so it follows any pane added during
    // that construction.
    m_tools = addMenuPane("tools", m_toolsMenu.data());

    // The main form becomes the window's view only after all its children exist.
    addView(m_mainForm);

    Pixmap icon = PixmapLoader::load(baseWidget(), "xkestrin");
    // The icon pixmap is set only when it loaded; the icon name is always set.
    if (icon != XmUNSPECIFIED_PIXMAP)
        XtVaSetValues(shellWidget(), XmNiconPixmap, icon, nullptr);
    XtVaSetValues(shellWidget(), XmNiconName, msg(XKM_APP_NAME), nullptr);
}

VynMainWindow::~VynMainWindow()
{
    // Panes and dialogs go first, while the menus they may refer to still exist.
    deletePanes();
    // The menus' items carry this window: they go with it.
    for (const char *pane : {"file", "edit", "view", "tools"})
        menu()->removeItem(pane);
    // Clearing the pane pointers keeps later code from using panes just removed.
    m_file = m_edit = m_view = m_tools = nullptr;
}

void VynMainWindow::deletePanes()
{
    // Dialogs and the navigation controller go before the viewers they work with.
    m_findDialog.reset();
    m_propertiesDialog.reset();
    m_optionsDialog.reset();
    m_navigate.reset();
    // These raw pointers point into m_viewers and must be cleared before the viewers are
    // destroyed.
    m_selectionViewer = m_pasteTarget = nullptr;
    m_viewers.clear();
    // The layout goes last because every viewer was created with it and added to it.
    m_layout.reset();
}

void VynMainWindow::afterRealizeHook()
{
    // Both steps run after realization, since setting the minimum size reads actual widget sizes.
    setupMenuLabels();
    fitMinimumSize();
}

void VynMainWindow::handleWmDeleteMessage() { quitWindow(); }

void VynMainWindow::initializeMenuDesc()
{
    // Each table gets its own callback and this window as client data, and it is stored so the
    // menus can keep pointing into it.
    m_fileMenu = menuTable(File_Menu, FileMenusCallback, this);
    m_editMenu = menuTable(Edit_Menu, EditMenusCallback, this);
    m_viewMenu = menuTable(View_Menu, ViewMenusCallback, this);
    m_toolsMenu = menuTable(Tools_Menu, ToolsMenusCallback, this);
}

void VynMainWindow::createMenus()
{
    initializeMenuDesc();
    m_file = addMenuPane("file", m_fileMenu.data());
    m_edit = addMenuPane("edit", m_editMenu.data());
    m_view = addMenuPane("view", m_viewMenu.data());
    // Clipboard commands start disabled until a selection or paste target is reported.
    for (const char *item : {"copy", "cut", "paste"})
        m_edit->deactivateItem(item);
}

void VynMainWindow::setupMenuLabels()
{
    struct PaneLabel {
        VkMenu *pane;
        int message;
    } panes[] = {{m_file, XKM_MENU_FILE}, {m_edit, XKM_MENU_EDIT}, {m_view, XKM_MENU_VIEW}, {m_tools, XKM_MENU_TOOLS}};
    // Panes not yet created are skipped.
    for (const PaneLabel &p : panes)
        if (p.pane)
            Imsg::setLabelString(p.pane->baseWidget(), &_xkestrin_msg_table, p.message);
    struct ItemLabel {
        const char *name;
        int message;
    } items[] = {{"exit", XKM_MENU_EXIT},         {"cut", XKM_MENU_CUT},        {"copy", XKM_MENU_COPY},
                 {"paste", XKM_MENU_PASTE},       {"find", XKM_MENU_FIND},      {"properties", XKM_MENU_PROPERTIES},
                 {"lock_all", XKM_MENU_LOCK_ALL}, {"options", XKM_MENU_OPTIONS}};
    // Items are looked up by name across the whole menu bar; names not found are left as they are.
    for (const ItemLabel &i : items)
        if (VkMenuItem *item = menu()->findNamedItem(i.name))
            Imsg::setLabelString(item->baseWidget(), &_xkestrin_msg_table, i.message);
    // The navigation controller labels its own items, so it must exist by now.
    m_navigate->setMenuLabels();
}

Widget VynMainWindow::getToolBarContainer(const char *name) { return m_toolBarRows->addRow(name); }

VkMenu *VynMainWindow::registerToolBar(Widget container, XtCallbackProc callback, void *clientData)
{
    return m_toolBarRows->mirror(container, callback, clientData);
}

void VynMainWindow::setLabel(Widget label, const char *text)
{
    // A null label or text leaves the label unchanged.
    if (!text || !label)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(text));
    XtVaSetValues(label, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void VynMainWindow::displayMessage(const char *text) { setLabel(m_message, text); }

void VynMainWindow::displayExtraStatus(const char *text) { setLabel(m_extraStatus, text); }

void VynMainWindow::displayToolStatus(const char *text) { setLabel(m_toolStatus, text); }

void VynMainWindow::displayStatistics(const char *text) { setLabel(m_workStatus, text); }

void VynMainWindow::createDiffDocumentsDisplay(Widget parent, unsigned short width, unsigned short height)
{
    // The layout starts with the application's default orientation and the given size.
    m_layout = std::make_unique<PanedLayoutManager>(parent, m_app->getDefaultLayoutOrientation(), width, height);
    DCL_Session *session = m_app->getSession();
    for (int i = 0; i < session->get_num_contributors(); ++i) {
        DCL_DiffObj *document = session->get_contributor(i);
        PLOX_CString title;
        // When the application has no title for contributor i, the document's path name is used.
        if (!m_app->getContributorTitle(i, title))
            title = document->get_path_name();
        PLOX_CString paneName;
        // Pane names are numbered from 1, so contributor 0 is shown as pane 1.
        getPanelDisplayName(&paneName, title, i + 1);
        // The flag i > 0 marks every contributor after the first.
        std::unique_ptr<DocViewer> v(
            m_app->createViewer(paneName, m_layout.get(), this, m_renderAttribute, i > 0, 1, m_app->getHtmlMode()));
        v->setPanelHeaderTooltipText(title);
        v->showLineNumber((char)m_app->getDefaultShowLineNumber());
        v->loadDocument(session, document, (char)m_app->getDefaultShowCR());
        // Each viewer reports navigation to the controller and selection to this window. The
        // window keeps ownership, and the layout gets a raw pointer.
        v->addNavigateListener(m_navigate.get());
        v->addDocumentSelectionListener(this);
        m_navigate->registerViewer(v.get());
        m_layout->add(v.get());
        m_viewers.push_back(std::move(v));
    }
    // The pane minimum is set once all viewers are loaded, then the footer shows line totals and
    // the ignore-blank state.
    setPaneMinimum(m_layout.get(), VynMainWindow::paneViewers());
    showStatistics();
    showExtraStatus();
}

void VynMainWindow::setPaneMinimum(PanedLayoutManager *layout, const std::vector<DocViewer *> &viewers) const
{
    if (!layout || viewers.empty())
        return;
    // The widest frame of the panes once they have sizes (a gutter for
    // longer line numbers, a change map), else an estimate.
    int frameWidth = 0, frameHeight = 0, charWidth = 0, lineHeight = 0;
    for (DocViewer *v : viewers) {
        // The defaults stand as the estimate when getFrameSize leaves w and h unchanged.
        unsigned short w = kPaneFrameWidth, h = kPaneFrameHeight;
        v->getFrameSize(&w, &h);
        LineDimension line = v->getLineDimensions();
        // Taking the maximum over all viewers makes the minimum fit the largest pane.
        frameWidth = std::max<int>(frameWidth, w);
        frameHeight = std::max<int>(frameHeight, h);
        charWidth = std::max<int>(charWidth, line.averageCharWidth);
        lineHeight = std::max<int>(lineHeight, line.lineHeight);
    }
    // For example, an 8-pixel char width and a 90-pixel frame give 10*8+90 = 170, and a 15-pixel
    // line and a 50-pixel frame give 3*15+50 = 95.
    layout->setPaneMinimum((unsigned short)(kMinPaneColumns * charWidth + frameWidth),
                           (unsigned short)(kMinPaneLines * lineHeight + frameHeight));
}

std::vector<DocViewer *> VynMainWindow::paneViewers() const
{
    std::vector<DocViewer *> out;
    for (const auto &v : m_viewers)
        out.push_back(v.get());
    return out;
}

void VynMainWindow::fitMinimumSize()
{
    // Nothing is done until a pane area with a widget exists.
    PanedLayoutManager *area = paneArea();
    if (!area || !area->baseWidget())
        return;
    const std::vector<DocViewer *> viewers = paneViewers();
    setPaneMinimum(m_layout.get(), viewers);
    // When the pane area is not the layout itself, it gets the same minimum, so both constrain the
    // window.
    if (area != m_layout.get())
        setPaneMinimum(area, viewers);
    unsigned short minWidth = 0, minHeight = 0;
    area->minimumSize(&minWidth, &minHeight);
    Widget shell = shellWidget();
    if (!shell)
        return;
    // What the window holds beside the panes stays as it is.
    Dimension sw = 0, sh = 0, aw = 0, ah = 0;
    XtVaGetValues(shell, XmNwidth, &sw, XmNheight, &sh, nullptr);
    XtVaGetValues(area->baseWidget(), XmNwidth, &aw, XmNheight, &ah, nullptr);
    // For example, a shell of 800x600 holding an area of 780x500 with minimum 340x190 gets a
    // minimum of 360x290. Clamping to 1 keeps the value positive.
    const int width = std::max(1, (int)sw - (int)aw + minWidth);
    const int height = std::max(1, (int)sh - (int)ah + minHeight);
    XtVaSetValues(shell, XmNminWidth, width, XmNminHeight, height, nullptr);
}

int VynMainWindow::numViewers() const { return (int)m_viewers.size(); }

DocViewer *VynMainWindow::viewer(int i) const
{
    // An index out of range gives null instead of failing.
    return i >= 0 && i < numViewers() ? m_viewers[(size_t)i].get() : nullptr;
}

void VynMainWindow::showStatistics()
{
    if (m_viewers.empty())
        return;
    char text[64];
    // The total comes from the last viewer. snprintf cuts the text at 63 characters.
    std::snprintf(text, sizeof text, "%s %d", msg(XKM_TOTAL_LINES), m_viewers.back()->getTotalLines());
    displayStatistics(text);
}

void VynMainWindow::showExtraStatus()
{
    // A single space is shown when blanks are not ignored.
    displayExtraStatus(m_app->getDefaultIsIgnoreBlank() ? msg(XKM_IGNORE_WHITE_SPACE) : " ");
}

void VynMainWindow::reloadContributorPanes()
{
    DCL_Session *session = m_app->getSession();
    // Viewer i is reloaded with contributor i of the current session, using the current
    // carriage-return setting.
    for (int i = 0; i < numViewers(); ++i)
        m_viewers[(size_t)i]->loadDocument(session, session->get_contributor(i), (char)m_app->getDefaultShowCR());
    showStatistics();
}

void VynMainWindow::refreshSession()
{
    // Navigation is disabled while the region map is replaced and the panes reload, then enabled
    // again.
    m_navigate->setEnable(0);
    m_navigate->setRegionMap(m_app->getSession()->get_region_map());
    reloadContributorPanes();
    m_navigate->setEnable(1);
    showExtraStatus();
}

void VynMainWindow::refreshDisplay()
{
    for (const auto &v : m_viewers)
        v->redisplayDocument();
}

void VynMainWindow::setShowLineNumbers(char on)
{
    // The check uses the setting shared by all viewers, so an unchanged value skips the loop and
    // the saved preference.
    if (on == DocViewer::isShowingLineNumber())
        return;
    for (const auto &v : m_viewers)
        v->showLineNumber(on);
    m_app->setDefaultShowLineNumber(on);
}

// The panes show the text again with or without carriage returns; the
// session and, in a merge, the merge with its resolutions stay.
void VynMainWindow::setShowCRs(char on)
{
    // The preference is set first because the reload reads it back.
    m_app->setDefaultShowCR(on);
    reloadContributorPanes();
}

void VynMainWindow::setTabSize(short n)
{
    // The class-wide tab width is set before each viewer recalculates from it.
    DocViewer::setSpacePerTab(n);
    for (const auto &v : m_viewers)
        v->recalculateTabSize();
}

void VynMainWindow::setDiffPanelLayout(int topToBottom)
{
    // Any nonzero value selects top-to-bottom; zero selects left-to-right.
    PanedLayoutManager::LayoutDirection d =
        topToBottom ? PanedLayoutManager::TopToBottom : PanedLayoutManager::LeftToRight;
    m_layout->setLayout(d);
    m_app->setDefaultLayoutOrientation(d);
}

void VynMainWindow::setMergePanelArrangement(int below) { m_app->setDefaultMergePanelArrangement(below); }

void VynMainWindow::setItemSensitive(VkMenu *pane, const char *name, bool sensitive)
{
    // A missing pane makes this a no-op.
    if (!pane)
        return;
    if (sensitive)
        pane->activateItem(name);
    else
        pane->deactivateItem(name);
}

void VynMainWindow::documentSelected(DocViewer *v, int event)
{
    switch (event) {
    case SELECTION_MADE: {
        // Only one viewer owns the selection; a new owner makes the previous one drop its primary
        // selection.
        if (m_selectionViewer && m_selectionViewer != v)
            m_selectionViewer->lostPrimarySelection();
        m_selectionViewer = v;
        PLOX_CString text;
        // Copy needs a non-empty selection, and cut also needs an editable viewer.
        const bool selected = v->getSelection(text) != 0;
        setItemSensitive(m_edit, "copy", selected);
        setItemSensitive(m_edit, "cut", selected && v->editable());
        break;
    }
    case SELECTION_LOST:
        // A loss reported by a viewer that is not the current owner is ignored.
        if (m_selectionViewer == v) {
            m_selectionViewer = nullptr;
            setItemSensitive(m_edit, "copy", false);
            setItemSensitive(m_edit, "cut", false);
        }
        break;
    case PASTE_TARGET:
        m_pasteTarget = v;
        // Choosing a paste target in another viewer drops that viewer's selection through the
        // SELECTION_LOST path, which disables copy and cut.
        if (m_selectionViewer && m_selectionViewer != v)
            documentSelected(m_selectionViewer, SELECTION_LOST);
        // Only a pane that takes text can be pasted into.
        setItemSensitive(m_edit, "paste", v->editable());
        break;
    case PASTE_TARGET_LOST:
        m_pasteTarget = nullptr;
        setItemSensitive(m_edit, "paste", false);
        break;
    default: break;
    }
}

// The current size of the base widget is stored in m_width and m_height.
void VynMainWindow::updatePaneAreaSize() { getBaseWidgetDimension(&m_width, &m_height); }

void VynMainWindow::quitWindow()
{
    // The size is recorded before the application quits.
    updatePaneAreaSize();
    m_app->quitAndExit();
}

void VynMainWindow::FileMenusCallback(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VynMainWindow *>(clientData);
    // Items are told apart by widget name, which is the name given in the menu table.
    if (std::strcmp(XtName(w), "exit") == 0)
        self->quitWindow();
}

void VynMainWindow::EditMenusCallback(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VynMainWindow *>(clientData);
    const char *name = XtName(w);
    if (std::strcmp(name, "cut") == 0) {
        if (self->m_selectionViewer)
            self->m_selectionViewer->cutToClipboard();
    } else if (std::strcmp(name, "copy") == 0) {
        if (self->m_selectionViewer)
            self->m_selectionViewer->copyToClipboard();
    } else if (std::strcmp(name, "paste") == 0) {
        // Paste acts only on an editable target.
        if (self->m_pasteTarget && self->m_pasteTarget->editable())
            self->m_pasteTarget->pasteFromClipboard();
        // After a paste, any selection is dropped, both in its viewer and in the menu state.
        if (DocViewer *v = self->m_selectionViewer) {
            v->lostPrimarySelection();
            self->documentSelected(v, SELECTION_LOST);
        }
    } else if (std::strcmp(name, "find") == 0) {
        self->doFind();
    } else if (std::strcmp(name, "properties") == 0) {
        self->doProperties();
    }
}

void VynMainWindow::ViewMenusCallback(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VynMainWindow *>(clientData);
    // lock_all turns on synchronized scrolling in every viewer.
    if (std::strcmp(XtName(w), "lock_all") == 0)
        for (const auto &v : self->m_viewers)
            v->setSyncScrollLockMode(1);
}

void VynMainWindow::ToolsMenusCallback(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VynMainWindow *>(clientData);
    if (std::strcmp(XtName(w), "options") == 0)
        self->doOptions();
}

void VynMainWindow::optionsCanceled() { displayMessage(msg(XKM_CANCELED)); }

void VynMainWindow::applyDisplayOptions(const DisplayOptions &o, XmRenderTable styles, bool stylesChanged,
                                        bool colorsChanged)
{
    // Every option is applied between busy and notBusy.
    m_app->busy();
    // Tooltips are toggled only when the requested state differs from the current class-wide
    // state.
    if ((o.showToolTips != 0) != ToolTipManager::CLASS_ENABLE)
        ToolTipManager::setEnable(o.showToolTips != 0);
    setMergePanelArrangement(o.mergeBelow);
    setDiffPanelLayout(o.topToBottom);
    setShowLineNumbers((char)o.showLineNumbers);
    m_app->setDefaultShowTooltips(o.showToolTips);
    if (o.spacesPerTab != DocViewer::getSpacePerTab())
        setTabSize(o.spacesPerTab);
    // A change in carriage-return display or its substitute sets the substitute first, so the
    // reload in setShowCRs uses it.
    if ((o.showCRs != 0) != (m_app->getDefaultShowCR() != 0) || o.crSubstitute != DocViewer::getCRSubstitute()) {
        DocViewer::setCRSubstitute(o.crSubstitute);
        setShowCRs((char)o.showCRs);
    }
    // Styles are applied only when something changed and a render table was given. The change map
    // is repainted only when colours changed.
    if ((stylesChanged || colorsChanged) && styles) {
        m_renderAttribute->setRenderingAttributes(styles);
        if (colorsChanged)
            for (const auto &v : m_viewers)
                v->paintChangeMap(1);
        refreshDisplay();
    }
    m_app->notBusy();
}

void VynMainWindow::contributorLabels(PLOX_CStringArray &labels)
{
    // The list is rebuilt from scratch, one label per contributor, numbered from 1.
    labels.RemoveAll();
    PLOX_CStringArray *names = m_app->getContributorNames();
    for (int i = 0; i < names->GetSize(); ++i) {
        PLOX_CString leaf, label;
        DiffMergeApp::truncatedDisplayName(names->GetAt(i), leaf);
        getPanelDisplayName(&label, leaf, i + 1);
        labels.Add(DocViewer::shownText(label).c_str());
    }
}

void VynMainWindow::applyProperties(int outputStyle, int ignoreBlank, int persistIgnore, int favoured)
{
    const bool merge = m_app->isMergeOperation() != 0;
    // The output style applies only to a merge.
    if (merge)
        setMergeOutputStyle(outputStyle);
    const bool ignoreChanged = (ignoreBlank != 0) != (m_app->getDefaultIsIgnoreBlank() != 0);
    // The dialog lists no favoured contributor as the first one.
    const int current = m_app->getBMergeFavorContrib() < 0 ? 0 : m_app->getBMergeFavorContrib();
    // The favoured contributor counts only for a file merge. For example, a stored -1 and a chosen
    // 0 count as unchanged.
    const bool favouredChanged = merge && m_app->isFileOperation() && favoured != current;
    if (ignoreChanged || favouredChanged) {
        // A merge is restarted only if the user agrees. Declining returns early, so the
        // persist-ignore setting is not saved either.
        if (merge && !m_app->askSessionRestart())
            return;
        // Outside a file merge, the session keeps its current favoured contributor.
        m_app->recreateSession(ignoreBlank,
                               merge && m_app->isFileOperation() ? favoured : m_app->getBMergeFavorContrib());
    }
    m_app->setPersistIgnoreBlank(persistIgnore);
}
