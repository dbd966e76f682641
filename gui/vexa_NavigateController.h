// Moving all contributor panes of a window together from one difference
// region to another: the "navigate" tool bar and its menu mirror, the
// difference count and position in the tool status, and the scroll bars of
// every pane whose scroll lock is on kept in step.
#ifndef VEXA_NAVIGATECONTROLLER_H
#define VEXA_NAVIGATECONTROLLER_H

#include "vexa_NavigateListener.h"

#include "vk/VkWidgetList.h"

#include <X11/Intrinsic.h>

#include <vector>

class DCL_Block;
class DCL_DiffRegionMap;
class DocViewer;
class MessageAreaAdapter;
class ToolBarAdapter;
class VkMenu;

class NavigateController : public NavigateListener {
public:
    NavigateController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DCL_DiffRegionMap *regionMap);
    NavigateController(const NavigateController &) = delete;
    NavigateController &operator=(const NavigateController &) = delete;
    // Takes back everything it registered on the panes' scroll bars, its
    // tool buttons and menu items, which outlive it in a window.
    ~NavigateController() override;

    void registerViewer(DocViewer *viewer) override;
    void unregisterViewer(DocViewer *viewer) override;
    void syncScrollStateChanged(DocViewer *viewer, char state) override;
    void diffRegionGainedFocus(DocViewer *viewer, unsigned int line) override;
    virtual void setMergeViewer(DocViewer *viewer);
    virtual void registerVScrollBar(Widget w);
    virtual void registerHScrollBar(Widget w);
    virtual void unregisterVScrollBar(Widget w);
    virtual void unregisterHScrollBar(Widget w);

    // A new region map after the session was created again.
    void setRegionMap(DCL_DiffRegionMap *regionMap);
    void setMenuLabels();
    // Sensitivity of the seven actions, on the tool bar and in the menu.
    void setToolBarState();
    void setEnable(char enable) { m_enabled = enable; }

    // Scrolls every locked pane to the block and moves the focus there.
    void navigateTo(DCL_Block *block);
    void navigateToFirst();
    void navigateToPrevious();
    void navigateToCurrent();
    void navigateToNext();
    void navigateToLast();
    void navigateToPrevUnresolved();
    void navigateToNextUnresolved();

    int numRegisteredViewers() const { return (int)m_viewers.size(); }
    Widget getContainer() const { return m_container; }
    VkMenu *getMenu() const { return m_menu; }

    static void navigateCallback(Widget, XtPointer, XtPointer);
    static void toolTipEnterCallback(Widget, XtPointer, XtPointer);
    static void toolTipLeaveCallback(Widget, XtPointer, XtPointer);
    static void valueChangedCallback(Widget, XtPointer, XtPointer);
    static void handleButtonReleaseEvents(Widget, XtPointer, XEvent *, Boolean *);
    static void configureScrollBar(Widget w, XtPointer clientData);
    static void deconfigureScrollBar(Widget w, XtPointer clientData);

private:
    // A registered viewer with the vertical scroll bar it brought (null when
    // it had none or the bar was refused or destroyed).
    struct Registered {
        DocViewer *viewer;
        Widget vsb;
    };
    void registerScrollBar(Widget w, bool vertical);
    void unregisterScrollBar(Widget w, bool vertical);
    void step(int traverseType);
    void setActionSensitive(const char *name, bool sensitive);
    static void barDestroyed(Widget, XtPointer, XtPointer);

    DCL_DiffRegionMap *m_region_map = nullptr;
    VkWidgetList m_vscroll_bars;
    VkWidgetList m_hscroll_bars;
    // The tool buttons and menu items that run navigateCallback.
    VkWidgetList m_action_widgets;
    std::vector<Registered> m_viewers;
    char m_focus_guard = 0;
    char m_scroll_guard = 0;
    char m_enabled = 1;
    ToolBarAdapter *m_toolbar;
    MessageAreaAdapter *m_message_area;
    DocViewer *m_merge_viewer = nullptr;
    Widget m_container = nullptr;
    VkMenu *m_menu = nullptr;
};

#endif
