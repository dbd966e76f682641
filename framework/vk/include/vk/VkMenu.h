// Menus built from description tables or item by item.
#ifndef VK_VKMENU_H
#define VK_VKMENU_H

#include "vk/VkComponent.h"

#include <vector>

enum VkMenuItemType {
    END = 0,
    ACTION = 1,
    CONFIRMFIRSTACTION = 2, // not supported: skipped with a warning
    TOGGLE = 3,
    LABEL = 4,
    SEPARATOR = 5,
    SUBMENU = 6,
    RADIOSUBMENU = 7
};

struct VkMenuDesc {
    int menuType; // a VkMenuItemType
    const char *name;
    XtCallbackProc callback;
    VkMenuDesc *submenu;
    XtPointer clientData;
    XtCallbackProc undoCallback; // kept, not used
};

class VkMenu;

class VkMenuItem : public VkComponent {
public:
    ~VkMenuItem() override;
    const char *className() override;
    virtual int menuType() const = 0;
    void setLabel(const char *label);
    void activate();   // sensitive
    void deactivate(); // insensitive
    bool isSensitive() const;
    VkMenu *parentMenu() const { return _parent; }

protected:
    VkMenuItem(const char *name, VkMenu *parent) : VkComponent(name), _parent(parent) {}
    VkMenu *_parent;
};

class VkMenuAction : public VkMenuItem {
public:
    VkMenuAction(const char *name, VkMenu *parent, Widget pane, int position, XtCallbackProc cb, XtPointer clientData);
    int menuType() const override { return ACTION; }
};

class VkMenuToggle : public VkMenuItem {
public:
    VkMenuToggle(const char *name, VkMenu *parent, Widget pane, int position, XtCallbackProc cb, XtPointer clientData,
                 bool radio);
    int menuType() const override { return TOGGLE; }
    bool getState() const;
    void setVisualState(bool on); // no callbacks
    void setStateAndNotify(bool on);
};

class VkMenuSeparator : public VkMenuItem {
public:
    VkMenuSeparator(const char *name, VkMenu *parent, Widget pane, int position);
    int menuType() const override { return SEPARATOR; }
};

class VkMenuLabel : public VkMenuItem {
public:
    VkMenuLabel(const char *name, VkMenu *parent, Widget pane, int position);
    int menuType() const override { return LABEL; }
};

class VkSubMenu;

// A container of items. Positions count from 0; -1 appends.
class VkMenu : public VkMenuItem {
public:
    ~VkMenu() override;
    VkMenuAction *addAction(const char *name, XtCallbackProc cb = nullptr, XtPointer clientData = nullptr,
                            int position = -1);
    VkMenuToggle *addToggle(const char *name, XtCallbackProc cb = nullptr, XtPointer clientData = nullptr,
                            int state = 0, int position = -1);
    VkMenuSeparator *addSeparator(const char *name = nullptr, int position = -1);
    VkMenuLabel *addLabel(const char *name, int position = -1);
    VkSubMenu *addSubmenu(const char *name, VkMenuDesc *desc = nullptr, XtPointer defaultClientData = nullptr,
                          int position = -1);
    VkSubMenu *addRadioSubmenu(const char *name, VkMenuDesc *desc = nullptr, XtPointer defaultClientData = nullptr,
                               int position = -1);
    // Adds the rows of a table up to its END row. A row without client data
    // gets `defaultClientData`.
    void addItems(VkMenuDesc *desc, XtPointer defaultClientData = nullptr);

    // The item named so (widget names), in this menu and, with `recurse`, in
    // its submenus; null when none.
    VkMenuItem *findNamedItem(const char *name, int caseless = 0, int recurse = 1);
    VkMenuItem *activateItem(const char *name);
    VkMenuItem *deactivateItem(const char *name);
    void removeItem(const char *name);
    int numItems() const { return (int)_items.size(); }
    VkMenuItem *item(int index) const;
    // The widget that holds the items.
    Widget pane() const { return _pane; }

protected:
    VkMenu(const char *name, VkMenu *parent) : VkMenuItem(name, parent) {}
    virtual bool radioItems() const { return false; }
    void insertItem(VkMenuItem *item, int position);
    int clampPosition(int position) const;
    Widget _pane = nullptr;
    std::vector<VkMenuItem *> _items;
};

// A cascade button with its pull-down pane; the base widget is the button.
class VkSubMenu : public VkMenu {
public:
    VkSubMenu(const char *name, VkMenu *parent, Widget parentPane, int position, bool radio);
    ~VkSubMenu() override;
    int menuType() const override { return _radio ? RADIOSUBMENU : SUBMENU; }

protected:
    bool radioItems() const override { return _radio; }

private:
    static void paneDestroyed(Widget, XtPointer, XtPointer);
    bool _radio;
};

class VkMenuBar : public VkMenu {
public:
    VkMenuBar(const char *name, Widget parent);
    int menuType() const override { return SUBMENU; }
};

#endif
