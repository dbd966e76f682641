/*
 * Keeps locked panes in step and drives movement between differences. The constructor builds one
 * tool-bar button per action-table entry and finds the matching menu items; both kinds of widget
 * reach navigateCallback, which runs the method paired with the widget's name. Steps through the
 * region map move every registered viewer and the merge viewer. diffRegionGainedFocus spreads a
 * focus change from one pane to the rest and refreshes the status text and which actions are
 * enabled. The registered viewers' scroll bars are tied through valueChangedCallback, which copies
 * one bar's value into each other bar's own range, while guard flags cut off the nested calls this
 * sets off.
 */
#include "vexa_NavigateController.h"

#include "vexa_DocViewer.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_ToolBarAdapter.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "gu/ToolTipManager.h"
#include "ks/pfm.h"
#include "ks/stg.h"
#include "vk/VkMenu.h"

#include <Xm/Label.h>
#include <Xm/ScrollBar.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {
// Passed as the location to the assertion in diffRegionGainedFocus.
const char SOURCE[] = "../vexa_NavigateController";

// The name serves as both the button's and the menu item's widget name, which navigateCallback
// dispatches on; tip and label are message indexes.
struct Action {
    const char *name;
    int tip;
    int label;
};
// In tool-bar order.
const Action actions[] = {
    {"to_first", XKM_TIP_TO_FIRST, XKM_MENU_TO_FIRST},
    {"prev_unresolve", XKM_TIP_PREV_UNRESOLVED, XKM_MENU_PREV_UNRESOLVED},
    {"previous", XKM_TIP_PREVIOUS, XKM_MENU_PREVIOUS},
    {"current", XKM_TIP_CURRENT, XKM_MENU_CURRENT},
    {"next", XKM_TIP_NEXT, XKM_MENU_NEXT},
    {"next_unresolve", XKM_TIP_NEXT_UNRESOLVED, XKM_MENU_NEXT_UNRESOLVED},
    {"to_last", XKM_TIP_TO_LAST, XKM_MENU_TO_LAST},
};
// Seven entries; the tool-tip array is sized by this count, so both stay in step with the table.
const int n_actions = (int)(sizeof actions / sizeof actions[0]);

// Tool tips, fetched once per process.
const char *toolTips[n_actions];
// The namespace-scope array starts zeroed, so a null first entry means nothing has been fetched
// yet; one pass then fills every entry.
void initToolTipText()
{
    if (toolTips[0])
        return;
    for (int i = 0; i < n_actions; ++i)
        toolTips[i] = Imsg::getString(&_xkestrin_msg_table, actions[i].tip);
}

// Every scroll-bar callback list, so arrows, paging, jumps to either end, value changes and
// dragging all reach valueChangedCallback.
const char *const scrollCallbacks[] = {XmNdecrementCallback,     XmNincrementCallback, XmNpageDecrementCallback,
                                       XmNpageIncrementCallback, XmNtoBottomCallback,  XmNtoTopCallback,
                                       XmNvalueChangedCallback,  XmNdragCallback};

// Null when there is no merge viewer or its document is not a merge object; the unresolved-point
// actions then do nothing.
DCL_MergeObj *mergeObjectOf(DocViewer *viewer)
{
    return viewer ? dynamic_cast<DCL_MergeObj *>(viewer->getDocument()) : nullptr;
}
} // namespace

NavigateController::NavigateController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                       DCL_DiffRegionMap *regionMap)
    : m_toolbar(toolBar), m_message_area(messageArea)
{
    initToolTipText();
    m_container = m_toolbar->getToolBarContainer("navigate");
    for (int i = 0; i < n_actions; ++i) {
        // Each button is remembered so the destructor can take back its callback and tool tip.
        Widget button = m_toolbar->addButton(m_container, actions[i].name, navigateCallback, this);
        m_action_widgets.add(button);
        Pixmap pixmap = PixmapLoader::load(button, actions[i].name);
        Pixmap insensitive = PixmapLoader::load(button, (std::string(actions[i].name) + "_ins").c_str());
        ToolTipManager::getInstance()->addManage(button, toolTips[i], toolTipEnterCallback, toolTipLeaveCallback, this);
        // When no pixmap is found the button keeps its text label; the insensitive pixmap is set
        // only together with the normal one.
        if (pixmap != XmUNSPECIFIED_PIXMAP)
            XtVaSetValues(button, XmNlabelType, XmPIXMAP, XmNlabelInsensitivePixmap, insensitive, XmNlabelPixmap,
                          pixmap, nullptr);
    }
    // The menu may be absent; when present, its items are remembered alongside the buttons, so
    // they get the same cleanup.
    m_menu = m_toolbar->registerToolBar(m_container, navigateCallback, this);
    if (m_menu)
        for (const Action &a : actions)
            if (VkMenuItem *item = m_menu->findNamedItem(a.name, 0, 1))
                m_action_widgets.add(item->baseWidget());
    setRegionMap(regionMap);
}

NavigateController::~NavigateController()
{
    // The destroy callbacks go first, while the recorded bars are still in the viewer list.
    for (const Registered &r : m_viewers)
        if (r.vsb)
            XtRemoveCallback(r.vsb, XmNdestroyCallback, barDestroyed, this);
    // Each unregister removes the bar at index 0, so the loop walks the list until index 0 holds
    // no widget.
    while (Widget w = m_vscroll_bars[0])
        unregisterScrollBar(w, true);
    while (Widget w = m_hscroll_bars[0])
        unregisterScrollBar(w, false);
    // The lists forget destroyed widgets: what they hold still exists.
    for (int i = 0; i < m_action_widgets.size(); ++i) {
        XtRemoveCallback(m_action_widgets[i], XmNactivateCallback, navigateCallback, this);
        ToolTipManager::getInstance()->removeManage(m_action_widgets[i]);
    }
}

void NavigateController::setRegionMap(DCL_DiffRegionMap *regionMap)
{
    m_region_map = regionMap;
    // A null map shows 0 differences. The unresolved actions are switched off here and only
    // re-enabled by setToolBarState, which needs both a map and a merge viewer.
    const int count = m_region_map ? m_region_map->get_num_diff_regions() : 0;
    std::string status = std::to_string(count) + " " + Imsg::getString(&_xkestrin_msg_table, XKM_DIFFERENCES);
    m_toolbar->displayToolStatus(status.c_str());
    for (const char *name : {"next_unresolve", "prev_unresolve"})
        setActionSensitive(name, false);
    setToolBarState();
}

void NavigateController::setActionSensitive(const char *name, bool sensitive)
{
    if (Widget button = m_toolbar->getToolButton(m_container, name))
        XtSetSensitive(button, sensitive);
    if (m_menu) {
        if (sensitive)
            m_menu->activateItem(name);
        else
            m_menu->deactivateItem(name);
    }
}

void NavigateController::setToolBarState()
{
    if (!m_region_map)
        return;
    // Positions are 1-based, with 0 meaning no current region. With n = 5, p = 1 disables previous
    // and enables next, and p = 5 does the reverse. First and last come from the block manager
    // rather than from p.
    const int n = m_region_map->get_num_diff_regions();
    const int p = m_region_map->get_current_diff_position();
    if (n > 0) {
        const DCL_BlockManager *manager = m_region_map->get_block_manager();
        setActionSensitive("current", p != 0);
        setActionSensitive("to_first", !manager->is_first_diff());
        setActionSensitive("previous", p > 1);
        setActionSensitive("to_last", !manager->is_last_diff());
        setActionSensitive("next", p < n);
    } else {
        // With no difference there is nowhere to go.
        for (const char *name : {"current", "to_first", "previous", "to_last", "next"})
            setActionSensitive(name, false);
    }
    if (DCL_MergeObj *merge = mergeObjectOf(m_merge_viewer)) {
        setActionSensitive("next_unresolve", merge->any_unresolved_merges_after_cursor());
        setActionSensitive("prev_unresolve", merge->any_unresolved_merges_before_cursor());
    }
}

void NavigateController::setMenuLabels()
{
    if (!m_menu)
        return;
    Imsg::setLabelString(m_menu->baseWidget(), &_xkestrin_msg_table, XKM_MENU_NAVIGATE);
    for (const Action &a : actions)
        if (VkMenuItem *item = m_menu->findNamedItem(a.name, 0, 1))
            Imsg::setLabelString(item->baseWidget(), &_xkestrin_msg_table, a.label);
}

void NavigateController::setMergeViewer(DocViewer *viewer)
{
    m_merge_viewer = viewer;
    setToolBarState();
}

void NavigateController::step(int traverseType)
{
    if (!m_region_map)
        return;
    // A traversal that yields no block leaves every pane where it is.
    if (DCL_Block *block = m_region_map->traverse_diff_block(traverseType, -1))
        navigateTo(block);
}

void NavigateController::navigateToFirst() { step(TRAVERSE_FIRST); }
void NavigateController::navigateToPrevious() { step(TRAVERSE_PREVIOUS); }
void NavigateController::navigateToCurrent() { step(TRAVERSE_CURRENT); }
void NavigateController::navigateToNext() { step(TRAVERSE_NEXT); }
void NavigateController::navigateToLast() { step(TRAVERSE_LAST); }

void NavigateController::navigateToPrevUnresolved()
{
    if (DCL_MergeObj *merge = mergeObjectOf(m_merge_viewer))
        if (DCL_Block *block = merge->get_prev_unresolved_merge()) {
            // Only the merge viewer is focused and scrolled here, at the unresolved block's first
            // line.
            m_merge_viewer->setDiffRegionFocus((unsigned int)block->get_start_pos());
            m_merge_viewer->navigateTo((unsigned int)block->get_start_pos(), 0);
        }
}

void NavigateController::navigateToNextUnresolved()
{
    if (DCL_MergeObj *merge = mergeObjectOf(m_merge_viewer))
        if (DCL_Block *block = merge->get_next_unresolved_merge()) {
            m_merge_viewer->setDiffRegionFocus((unsigned int)block->get_start_pos());
            m_merge_viewer->navigateTo((unsigned int)block->get_start_pos(), 0);
        }
}

void NavigateController::navigateTo(DCL_Block *block)
{
    // With no pane locked there is nothing to scroll: the focus still moves.
    long bottom = 0;
    if (!m_viewers.empty()) {
        DocViewer *first = m_viewers.front().viewer;
        bottom = (long)first->getTopVisibleLine() + first->getNumVisibleLines();
    }
    // When disabled the method returns before anything moves, even though bottom has already been
    // computed.
    if (!m_enabled)
        return;
    const long start = block->get_start_pos();
    const bool force = start <= bottom && block->get_end_pos() > bottom;
    const unsigned int target = (unsigned int)(force ? start - 1 : start);
    // Copied: a pane may unlock (and leave the list) while it scrolls.
    std::vector<Registered> viewers = m_viewers;
    for (const Registered &r : viewers)
        r.viewer->navigateTo(target, force);
    // A null reporter makes diffRegionGainedFocus set the merge viewer's focus from the region
    // index, and the merge viewer then scrolls to that focus line.
    diffRegionGainedFocus(nullptr, (unsigned int)start);
    if (m_merge_viewer)
        m_merge_viewer->navigateTo(m_merge_viewer->getDiffRegionFocusLinePos(), 0);
    // Viewports are refreshed only after every pane has scrolled.
    for (const Registered &r : viewers)
        r.viewer->updateViewPort();
    if (m_merge_viewer)
        m_merge_viewer->updateViewPort();
}

void NavigateController::diffRegionGainedFocus(DocViewer *reporter, unsigned int line)
{
    // m_focus_guard makes any call that arrives while one is running return at once, so the focus
    // is spread once per change.
    if (!m_enabled || m_focus_guard || !m_region_map)
        return;
    m_focus_guard = 1;
    bool scroll = false;
    if (reporter && reporter == m_merge_viewer) {
        // The merge result's lines differ from the contributors': the region
        // index is what they share.
        const int index = m_merge_viewer->getCurrentDiffRegionIndex();
        // The merge viewer's index is 1-based while the traversal index is 0-based: region 3 is
        // fetched with 2. The line then becomes that block's start in contributor terms.
        DCL_Block *block = m_region_map->traverse_diff_block(TRAVERSE_TO_INDEX, index - 1);
        PFM_ASSERT(block, SOURCE);
        line = (unsigned int)block->get_start_pos();
        scroll = true;
    }
    // Looking up the block at the line makes it current, which gives the position read next; 0
    // there means no region at that line.
    m_region_map->get_block_by_line_pos((long)line, 1);
    const int position = m_region_map->get_current_diff_position();
    if (m_merge_viewer && !reporter && position > 0)
        m_merge_viewer->setDiffRegionFocusAtIndex(position);
    // The reporting pane already has the focus, so it is skipped; the others are only scrolled
    // when the merge viewer reported.
    std::vector<Registered> viewers = m_viewers;
    for (const Registered &r : viewers) {
        if (r.viewer == reporter)
            continue;
        r.viewer->setDiffRegionFocus(line);
        if (scroll)
            r.viewer->navigateTo(line, 0);
    }
    // When formatting yields no text, the status is left as it was.
    if (char *status = Imsg::sprintf(&_xkestrin_msg_table, XKM_DIFFERENCE_N_OF_M, position,
                                     m_region_map->get_num_diff_regions())) {
        m_toolbar->displayToolStatus(status);
        stg_free(status);
    }
    setToolBarState();
    m_focus_guard = 0;
}

void NavigateController::registerViewer(DocViewer *viewer)
{
    // Null viewers and repeat registrations are ignored.
    if (!viewer)
        return;
    for (const Registered &r : m_viewers)
        if (r.viewer == viewer)
            return;
    Widget vsb = nullptr, hsb = nullptr;
    viewer->getNavigatorWidgets(&vsb, &hsb);
    registerVScrollBar(vsb);
    registerHScrollBar(hsb);
    // The viewer keeps its own bar only when the bar was taken.
    m_viewers.push_back({viewer, vsb && m_vscroll_bars.exists(vsb) ? vsb : nullptr});
    if (Widget kept = m_viewers.back().vsb)
        XtAddCallback(kept, XmNdestroyCallback, barDestroyed, this);
}

void NavigateController::unregisterViewer(DocViewer *viewer)
{
    // Unknown viewers are ignored.
    auto it =
        std::find_if(m_viewers.begin(), m_viewers.end(), [viewer](const Registered &r) { return r.viewer == viewer; });
    if (it == m_viewers.end())
        return;
    // The destroy callback is removed before the entry goes, so it never finds a stale entry.
    if (it->vsb)
        XtRemoveCallback(it->vsb, XmNdestroyCallback, barDestroyed, this);
    m_viewers.erase(it);
    Widget vsb = nullptr, hsb = nullptr;
    viewer->getNavigatorWidgets(&vsb, &hsb);
    unregisterVScrollBar(vsb);
    unregisterHScrollBar(hsb);
}

void NavigateController::barDestroyed(Widget w, XtPointer client, XtPointer)
{
    auto *self = static_cast<NavigateController *>(client);
    // The viewer stays registered; only its bar is forgotten, so later updates never touch the
    // destroyed widget.
    for (Registered &r : self->m_viewers)
        if (r.vsb == w)
            r.vsb = nullptr;
}

void NavigateController::syncScrollStateChanged(DocViewer *viewer, char state)
{
    if (state)
        registerViewer(viewer);
    else
        unregisterViewer(viewer);
}

void NavigateController::registerVScrollBar(Widget w) { registerScrollBar(w, true); }

void NavigateController::registerHScrollBar(Widget w) { registerScrollBar(w, false); }

void NavigateController::unregisterVScrollBar(Widget w) { unregisterScrollBar(w, true); }

void NavigateController::unregisterHScrollBar(Widget w) { unregisterScrollBar(w, false); }

// Null widgets, widgets that are not scroll bars, bars of the wrong orientation and bars already
// listed are refused, the first three with an Xt warning.
void NavigateController::registerScrollBar(Widget w, bool vertical)
{
    if (!w || !XmIsScrollBar(w)) {
        XtWarning("Attempting to register a non-scrollbar widget");
        return;
    }
    unsigned char orientation = XmVERTICAL;
    XtVaGetValues(w, XmNorientation, &orientation, nullptr);
    if (orientation != (vertical ? XmVERTICAL : XmHORIZONTAL)) {
        XtWarning(vertical ? "Attempting to register a non-vertical scrollbar"
                           : "Attempting to register a non-horizontal scrollbar");
        return;
    }
    VkWidgetList &list = vertical ? m_vscroll_bars : m_hscroll_bars;
    if (list.exists(w))
        return;
    int value = 0;
    // The first listed bar gives the shared position, or 0 when none is listed. With range 0–500,
    // slider 50 and others at 480, the new bar goes to 450.
    for (int i = 0; i < list.size(); ++i)
        if (list[i]) {
            XtVaGetValues(list[i], XmNvalue, &value, nullptr);
            break;
        }
    // The new pane joins where the others are, as far as its own range goes.
    int minimum = 0, maximum = 0, slider = 0;
    XtVaGetValues(w, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    value = std::max(minimum, std::min(value, maximum - slider));
    // The bar is set before it joins the list and gets its callbacks, so this move does not spread
    // to the other bars.
    XmScrollBarSetValues(w, value, 0, 0, 0, True);
    list.add(w);
    configureScrollBar(w, this);
    // Only vertical bars get the button-release handler that refreshes the other panes' viewports.
    if (vertical)
        XtAddEventHandler(w, ButtonReleaseMask, False, handleButtonReleaseEvents, this);
}

void NavigateController::unregisterScrollBar(Widget w, bool vertical)
{
    VkWidgetList &list = vertical ? m_vscroll_bars : m_hscroll_bars;
    // Null and unlisted bars are ignored.
    if (!w || !list.exists(w))
        return;
    list.remove(w);
    deconfigureScrollBar(w, this);
    if (vertical)
        XtRemoveEventHandler(w, ButtonReleaseMask, False, handleButtonReleaseEvents, this);
}

void NavigateController::configureScrollBar(Widget w, XtPointer clientData)
{
    for (const char *list : scrollCallbacks)
        XtAddCallback(w, list, valueChangedCallback, clientData);
}

void NavigateController::deconfigureScrollBar(Widget w, XtPointer clientData)
{
    for (const char *list : scrollCallbacks)
        XtRemoveCallback(w, list, valueChangedCallback, clientData);
}

void NavigateController::valueChangedCallback(Widget w, XtPointer client, XtPointer call)
{
    auto *self = static_cast<NavigateController *>(client);
    // Moving the others runs this again for each of them: those nested calls
    // must not move the bars back (a shorter pane would pull the longer one).
    if (!self->m_enabled || self->m_scroll_guard)
        return;
    unsigned char orientation = XmVERTICAL;
    XtVaGetValues(w, XmNorientation, &orientation, nullptr);
    VkWidgetList &list = orientation == XmVERTICAL ? self->m_vscroll_bars : self->m_hscroll_bars;
    // Each other bar is clamped into its own range: a value of 300 on a bar with maximum 250 and
    // slider 50 becomes 200.
    const int value = static_cast<XmScrollBarCallbackStruct *>(call)->value;
    self->m_scroll_guard = 1;
    for (int i = 0; i < list.size(); ++i) {
        Widget bar = list[i];
        if (!bar || bar == w)
            continue;
        int minimum = 0, maximum = 0, slider = 0;
        XtVaGetValues(bar, XmNminimum, &minimum, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
        XmScrollBarSetValues(bar, std::min(std::max(value, minimum), maximum - slider), 0, 0, 0, True);
    }
    self->m_scroll_guard = 0;
}

void NavigateController::handleButtonReleaseEvents(Widget w, XtPointer client, XEvent *, Boolean *)
{
    auto *self = static_cast<NavigateController *>(client);
    // After a vertical bar is released, every other pane with a recorded bar redraws its viewport;
    // the list is copied in case an update changes it.
    std::vector<Registered> viewers = self->m_viewers;
    for (const Registered &r : viewers)
        if (r.vsb && r.vsb != w)
            r.viewer->updateViewPort();
}

void NavigateController::navigateCallback(Widget w, XtPointer client, XtPointer)
{
    // Buttons and menu items share this callback; the widget's name picks the method, and unknown
    // names do nothing.
    auto *self = static_cast<NavigateController *>(client);
    if (!self->m_enabled)
        return;
    const char *name = XtName(w);
    struct {
        const char *name;
        void (NavigateController::*run)();
    } const table[] = {{"to_first", &NavigateController::navigateToFirst},
                       {"previous", &NavigateController::navigateToPrevious},
                       {"current", &NavigateController::navigateToCurrent},
                       {"next", &NavigateController::navigateToNext},
                       {"to_last", &NavigateController::navigateToLast},
                       {"prev_unresolve", &NavigateController::navigateToPrevUnresolved},
                       {"next_unresolve", &NavigateController::navigateToNextUnresolved}};
    for (const auto &entry : table)
        if (std::strcmp(name, entry.name) == 0) {
            (self->*entry.run)();
            return;
        }
}

void NavigateController::toolTipEnterCallback(Widget w, XtPointer client, XtPointer)
{
    auto *self = static_cast<NavigateController *>(client);
    // The manager keeps the text: nothing to free.
    if (const char *text = ToolTipManager::getInstance()->getHelpMessage(w))
        if (self->m_message_area)
            self->m_message_area->displayMessage(text);
}

void NavigateController::toolTipLeaveCallback(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<NavigateController *>(client);
    // Leaving a button clears the message area the enter callback filled.
    if (self->m_message_area)
        self->m_message_area->displayMessage("");
}
