// How controllers reach the tool bar of their main window: its rows, the
// menu panes that mirror them, and the tool status area. The main window
// implements it.
#ifndef VEXA_TOOLBARADAPTER_H
#define VEXA_TOOLBARADAPTER_H

#include <X11/Intrinsic.h>
#include <Xm/PushB.h>
#include <Xm/ToggleB.h>

#include <cstring>

class VkMenu;

class ToolBarAdapter {
public:
    virtual ~ToolBarAdapter() = default;

    // A new tool-bar row named `name`, placed after the rows made before.
    virtual Widget getToolBarContainer(const char *name) = 0;
    // A menu pane mirroring the row: one action per child of `container`,
    // named like the child, with the callback and client data. Null when the
    // container is not one of this adapter's rows.
    virtual VkMenu *registerToolBar(Widget container, XtCallbackProc callback, void *clientData) = 0;
    // The child of the row with that widget name, or null.
    virtual Widget getToolButton(Widget container, const char *name)
    {
        if (!container || !name || !XtIsComposite(container))
            return nullptr;
        WidgetList children = nullptr;
        Cardinal count = 0;
        XtVaGetValues(container, XmNchildren, &children, XmNnumChildren, &count, nullptr);
        for (Cardinal i = 0; i < count; ++i)
            if (std::strcmp(XtName(children[i]), name) == 0)
                return children[i];
        return nullptr;
    }
    // Shows a text in the tool status area.
    virtual void displayToolStatus(const char *text) = 0;

    // A push button in the row; the callback runs on activation.
    Widget addButton(Widget container, const char *name, XtCallbackProc callback, void *clientData)
    {
        Widget b = XtVaCreateManagedWidget(name, xmPushButtonWidgetClass, container, XmNmarginWidth, 1, XmNmarginHeight,
                                           1, nullptr);
        if (callback)
            XtAddCallback(b, XmNactivateCallback, callback, clientData);
        return b;
    }
    // A toggle drawn as a button (no indicator); the callback runs when its
    // state changes.
    Widget addToggle(Widget container, const char *name, XtCallbackProc callback, void *clientData)
    {
        Widget t = XtVaCreateManagedWidget(name, xmToggleButtonWidgetClass, container, XmNindicatorOn, False,
                                           XmNshadowThickness, 1, XmNmarginWidth, 1, XmNmarginHeight, 1, nullptr);
        if (callback)
            XtAddCallback(t, XmNvalueChangedCallback, callback, clientData);
        return t;
    }
};

#endif
