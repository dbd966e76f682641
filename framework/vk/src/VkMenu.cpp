/*
 * Builds Motif menus as `VkMenu` containers that own `VkMenuItem` components: push buttons,
 * toggles, separators, labels and cascading submenus. Each item creates its widget inside the
 * parent's `_pane` at a given position. `VkMenu` inserts the item into `_items` at the same index,
 * so the list follows the pane's child order. Positions out of range mean "append". `addItems`
 * walks an END-terminated description table, and `findNamedItem` searches the direct items first
 * and then the submenus. `VkSubMenu` creates a pulldown pane with a cascade button and destroys
 * the pane's shell when deleted; `VkMenuBar` uses its own widget as the pane.
 */
#include "vk/VkMenu.h"

#include <Xm/CascadeB.h>
#include <Xm/Label.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>
#include <Xm/ToggleB.h>
#include <algorithm>
#include <strings.h>
#include <string>

VkMenuItem::~VkMenuItem() = default;

const char *VkMenuItem::className() { return "VkMenuItem"; }

// Does nothing before the widget exists or after Xt has destroyed it.
void VkMenuItem::setLabel(const char *label)
{
    if (!_baseWidget)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(label ? label : ""));
    XtVaSetValues(_baseWidget, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

void VkMenuItem::activate()
{
    if (_baseWidget)
        XtSetSensitive(_baseWidget, True);
}

void VkMenuItem::deactivate()
{
    if (_baseWidget)
        XtSetSensitive(_baseWidget, False);
}

bool VkMenuItem::isSensitive() const { return _baseWidget && XtIsSensitive(_baseWidget); }

namespace {
// Creation arguments that put a new child at `position` (-1 appends).
Cardinal positionArgs(Arg *args, int position)
{
    // An empty argument list lets Motif append the child.
    if (position < 0)
        return 0;
    // The caller's array needs room for this one argument.
    XtSetArg(args[0], XmNpositionIndex, (short)position);
    return 1;
}
} // namespace

VkMenuAction::VkMenuAction(const char *name, VkMenu *parent, Widget pane, int position, XtCallbackProc cb,
                           XtPointer clientData)
    : VkMenuItem(name, parent)
{
    Arg args[1];
    // The callback is attached before the button is managed.
    _baseWidget = XmCreatePushButton(pane, const_cast<char *>(_name.c_str()), args, positionArgs(args, position));
    if (cb)
        XtAddCallback(_baseWidget, XmNactivateCallback, cb, clientData);
    XtManageChild(_baseWidget);
    installDestroyHandler();
}

VkMenuToggle::VkMenuToggle(const char *name, VkMenu *parent, Widget pane, int position, XtCallbackProc cb,
                           XtPointer clientData, bool radio)
    : VkMenuItem(name, parent)
{
    Arg args[1];
    _baseWidget = XmCreateToggleButton(pane, const_cast<char *>(_name.c_str()), args, positionArgs(args, position));
    // Radio toggles get the one-of-many indicator; exclusive selection comes from the pane's radio
    // behaviour.
    if (radio)
        XtVaSetValues(_baseWidget, XmNindicatorType, XmONE_OF_MANY, nullptr);
    if (cb)
        XtAddCallback(_baseWidget, XmNvalueChangedCallback, cb, clientData);
    XtManageChild(_baseWidget);
    installDestroyHandler();
}

bool VkMenuToggle::getState() const { return _baseWidget && XmToggleButtonGetState(_baseWidget); }

void VkMenuToggle::setVisualState(bool on)
{
    // The state changes without running the value-changed callbacks; `setStateAndNotify` passes
    // True so that they do run.
    if (_baseWidget)
        XmToggleButtonSetState(_baseWidget, on, False);
}

void VkMenuToggle::setStateAndNotify(bool on)
{
    if (_baseWidget)
        XmToggleButtonSetState(_baseWidget, on, True);
}

VkMenuSeparator::VkMenuSeparator(const char *name, VkMenu *parent, Widget pane, int position)
    : VkMenuItem(name && *name ? name : "separator", parent)
{
    Arg args[1];
    _baseWidget = XmCreateSeparator(pane, const_cast<char *>(_name.c_str()), args, positionArgs(args, position));
    XtManageChild(_baseWidget);
    installDestroyHandler();
}

VkMenuLabel::VkMenuLabel(const char *name, VkMenu *parent, Widget pane, int position) : VkMenuItem(name, parent)
{
    Arg args[1];
    _baseWidget = XmCreateLabel(pane, const_cast<char *>(_name.c_str()), args, positionArgs(args, position));
    XtManageChild(_baseWidget);
    installDestroyHandler();
}

VkMenu::~VkMenu()
{
    // The menu owns its items; deleting an item also destroys its widget through `~VkComponent`.
    for (VkMenuItem *i : _items)
        delete i;
}

// Negative positions and positions past the end become -1, which appends. Example: with 3 items, 3
// is kept (the end) and 4 becomes -1.
int VkMenu::clampPosition(int position) const { return position < 0 || position > numItems() ? -1 : position; }

void VkMenu::insertItem(VkMenuItem *item, int position)
{
    // Inserting at the same index as the widget keeps `_items` in the pane's child order.
    if (position < 0)
        _items.push_back(item);
    else
        _items.insert(_items.begin() + position, item);
}

VkMenuAction *VkMenu::addAction(const char *name, XtCallbackProc cb, XtPointer clientData, int position)
{
    position = clampPosition(position);
    auto *item = new VkMenuAction(name, this, _pane, position, cb, clientData);
    insertItem(item, position);
    return item;
}

VkMenuToggle *VkMenu::addToggle(const char *name, XtCallbackProc cb, XtPointer clientData, int state, int position)
{
    position = clampPosition(position);
    auto *item = new VkMenuToggle(name, this, _pane, position, cb, clientData, radioItems());
    // The initial state is set without notification, so `cb` does not run while the menu is being
    // built.
    item->setVisualState(state != 0);
    insertItem(item, position);
    return item;
}

VkMenuSeparator *VkMenu::addSeparator(const char *name, int position)
{
    position = clampPosition(position);
    auto *item = new VkMenuSeparator(name, this, _pane, position);
    insertItem(item, position);
    return item;
}

VkMenuLabel *VkMenu::addLabel(const char *name, int position)
{
    position = clampPosition(position);
    auto *item = new VkMenuLabel(name, this, _pane, position);
    insertItem(item, position);
    return item;
}

VkSubMenu *VkMenu::addSubmenu(const char *name, VkMenuDesc *desc, XtPointer defaultClientData, int position)
{
    position = clampPosition(position);
    // The submenu is inserted first; the described rows then go into its own pane.
    auto *sub = new VkSubMenu(name, this, _pane, position, false);
    insertItem(sub, position);
    if (desc)
        sub->addItems(desc, defaultClientData);
    return sub;
}

VkSubMenu *VkMenu::addRadioSubmenu(const char *name, VkMenuDesc *desc, XtPointer defaultClientData, int position)
{
    position = clampPosition(position);
    auto *sub = new VkSubMenu(name, this, _pane, position, true);
    insertItem(sub, position);
    if (desc)
        sub->addItems(desc, defaultClientData);
    return sub;
}

void VkMenu::addItems(VkMenuDesc *desc, XtPointer defaultClientData)
{
    // A null table adds nothing. A row without client data uses `defaultClientData`.
    for (VkMenuDesc *row = desc; row && row->menuType != END; ++row) {
        XtPointer cd = row->clientData ? row->clientData : defaultClientData;
        const char *name = row->name ? row->name : "";
        switch (row->menuType) {
        case ACTION: addAction(name, row->callback, cd); break;
        case TOGGLE: addToggle(name, row->callback, cd); break;
        case LABEL: addLabel(name); break;
        // The raw name is passed so that a null name gets the "separator" default.
        case SEPARATOR: addSeparator(row->name); break;
        case SUBMENU: addSubmenu(name, row->submenu, cd); break;
        case RADIOSUBMENU: addRadioSubmenu(name, row->submenu, cd); break;
        // Unknown row types produce a warning and are skipped.
        default: {
            std::string warning = "VkMenu: unsupported item type for \"" + std::string(name) + "\"";
            XtWarning(warning.c_str());
            break;
        }
        }
    }
}

VkMenuItem *VkMenu::findNamedItem(const char *name, int caseless, int recurse)
{
    if (!name)
        return nullptr;
    for (VkMenuItem *i : _items) {
        // Every direct item is compared before any submenu is searched, so a match at this level
        // wins over a nested one.
        bool same = caseless ? strcasecmp(i->name(), name) == 0 : std::string(i->name()) == name;
        if (same)
            return i;
    }
    if (recurse)
        for (VkMenuItem *i : _items)
            if (i->menuType() == SUBMENU || i->menuType() == RADIOSUBMENU)
                if (VkMenuItem *found = static_cast<VkMenu *>(i)->findNamedItem(name, caseless, recurse))
                    return found;
    return nullptr;
}

VkMenuItem *VkMenu::activateItem(const char *name)
{
    VkMenuItem *i = findNamedItem(name);
    if (i)
        i->activate();
    return i;
}

VkMenuItem *VkMenu::deactivateItem(const char *name)
{
    VkMenuItem *i = findNamedItem(name);
    if (i)
        i->deactivate();
    return i;
}

void VkMenu::removeItem(const char *name)
{
    // Only direct items match, compared case-sensitively; an item inside a submenu is not removed.
    VkMenuItem *i = findNamedItem(name, 0, 0);
    if (!i)
        return;
    // The item leaves `_items` before it is deleted.
    _items.erase(std::find(_items.begin(), _items.end(), i));
    delete i;
}

VkMenuItem *VkMenu::item(int index) const
{
    return index >= 0 && index < numItems() ? _items[(std::size_t)index] : nullptr;
}

VkSubMenu::VkSubMenu(const char *name, VkMenu *parent, Widget parentPane, int position, bool radio)
    : VkMenu(name, parent), _radio(radio)
{
    // Example: a submenu named "File" gets a pane named "File_pane".
    std::string paneName = _name + "_pane";
    _pane = XmCreatePulldownMenu(parentPane, const_cast<char *>(paneName.c_str()), nullptr, 0);
    // If Xt destroys the pane first, `paneDestroyed` clears `_pane`, so the destructor does not
    // destroy it again.
    XtAddCallback(_pane, XtNdestroyCallback, paneDestroyed, this);
    if (radio)
        XtVaSetValues(_pane, XmNradioBehavior, True, XmNradioAlwaysOne, True, nullptr);
    Arg args[2];
    Cardinal n = positionArgs(args, position);
    XtSetArg(args[n], XmNsubMenuId, _pane);
    ++n;
    // The cascade button opens `_pane`, and it goes at the requested position in the parent pane.
    _baseWidget = XmCreateCascadeButton(parentPane, const_cast<char *>(_name.c_str()), args, n);
    XtManageChild(_baseWidget);
    installDestroyHandler();
}

VkSubMenu::~VkSubMenu()
{
    // The items go first; then the pane with its menu shell.
    for (VkMenuItem *i : _items)
        delete i;
    _items.clear();
    // The callback is removed first so that it does not run on this object while it is being
    // destroyed. The pane's parent is the menu shell made by `XmCreatePulldownMenu`, and
    // destroying it removes the pane too.
    if (_pane) {
        XtRemoveCallback(_pane, XtNdestroyCallback, paneDestroyed, this);
        XtDestroyWidget(XtParent(_pane));
        _pane = nullptr;
    }
}

void VkSubMenu::paneDestroyed(Widget, XtPointer clientData, XtPointer)
{
    static_cast<VkSubMenu *>(clientData)->_pane = nullptr;
}

VkMenuBar::VkMenuBar(const char *name, Widget parent) : VkMenu(name, nullptr)
{
    _baseWidget = XmCreateMenuBar(parent, const_cast<char *>(_name.c_str()), nullptr, 0);
    // The menu bar is its own pane, so items go straight into it; the bar is created unmanaged.
    _pane = _baseWidget;
    installDestroyHandler();
}
