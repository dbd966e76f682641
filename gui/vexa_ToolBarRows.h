// The tool bar of a window: rows side by side in one form across the top,
// a separator before each row but the first, and for a row the menu pane
// that mirrors its buttons in the window's menu bar. The main windows
// implement their tool-bar adapter with it.
#ifndef VEXA_TOOLBARROWS_H
#define VEXA_TOOLBARROWS_H

#include "vk/VkWidgetList.h"

#include <X11/Intrinsic.h>

class VkMenu;
class VkWindow;

class ToolBarRows {
public:
    // The "toolbar" form, attached to the top and the sides of `form`.
    ToolBarRows(VkWindow *window, Widget form);
    ToolBarRows(const ToolBarRows &) = delete;
    ToolBarRows &operator=(const ToolBarRows &) = delete;

    Widget toolBar() const { return m_toolBar; }
    // A new row named `name`, after the rows made before.
    Widget addRow(const char *name);
    // A menu pane named like the row with an action per child of it, named
    // like the child, with the callback and client data. Null, with a
    // warning, for a container that is not a row of this tool bar.
    VkMenu *mirror(Widget container, XtCallbackProc callback, void *clientData);

private:
    VkWindow *m_window;
    Widget m_toolBar;
    VkWidgetList m_rows;
};

#endif
