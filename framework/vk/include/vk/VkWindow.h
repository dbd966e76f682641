// Top-level windows: a shell with a main-window widget, views and menus.
#ifndef VK_VKWINDOW_H
#define VK_VKWINDOW_H

#include "vk/VkComponent.h"
#include "vk/VkMenu.h"

class VkSimpleWindow : public VkComponent {
public:
    VkSimpleWindow(const char *name, ArgList args = nullptr, Cardinal argCount = 0);
    ~VkSimpleWindow() override;
    const char *className() override;

    // Realizes the window on first use (afterRealizeHook follows), then
    // maps it.
    void show() override;
    void hide() override;
    void realize() override;
    virtual void raise();
    virtual void iconify();
    bool isVisible() const { return _visible; }

    Widget shellWidget() const { return _shell; }
    Widget mainWindowWidget() const { return _baseWidget; }
    void addView(Widget view);
    void addView(VkComponent *view);
    Widget viewWidget() const { return _view; }
    void setTitle(const char *title);
    void setIconName(const char *name);

    // The window manager asked to close the window. By default the window
    // is hidden and, when no window is left visible, the application quits.
    virtual void handleWmDeleteMessage();

private:
    static void wmDeleteCallback(Widget, XtPointer, XtPointer);
    Widget _shell = nullptr;
    Widget _view = nullptr;
    bool _visible = false;
    bool _hooked = false;
};

class VkWindow : public VkSimpleWindow {
public:
    VkWindow(const char *name, ArgList args = nullptr, Cardinal argCount = 0);
    ~VkWindow() override;
    const char *className() override;
    VkMenuBar *menu() const { return _menuBar; }
    // Appends a pane to the menu bar, with the rows of `desc` when given.
    VkSubMenu *addMenuPane(const char *name, VkMenuDesc *desc = nullptr);
    VkSubMenu *addRadioMenuPane(const char *name, VkMenuDesc *desc = nullptr);

private:
    VkMenuBar *_menuBar = nullptr;
};

#endif
