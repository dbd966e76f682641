/*
 * Builds a titled group of toggle buttons: a Form holds a label above a vertical RowColumn, and
 * each added toggle gets a record in `_items` holding its widget, callback and client data. Every
 * toggle reports through the static `toggled` trampoline, which calls the virtual `valueChanged`;
 * that finds the item's index by widget and calls its stored callback. With `radio` set, the
 * RowColumn keeps exactly one toggle set. `VkRadioBox` then drops the "unset" change that the
 * previously chosen toggle reports, so only the newly chosen item's callback runs.
 */
#include "vk/VkCheckBox.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/RowColumn.h>
#include <Xm/ToggleB.h>

VkCheckBox::VkCheckBox(const char *name, Widget parent) : VkCheckBox(name, parent, false) {}

VkCheckBox::VkCheckBox(const char *name, Widget parent, bool radio) : VkComponent(name)
{
    // The Form is created unmanaged, so `show()` manages it. `installDestroyHandler` must follow
    // this assignment, because it does nothing while `_baseWidget` is null.
    _baseWidget = XtVaCreateWidget(_name.c_str(), xmFormWidgetClass, parent, nullptr);
    installDestroyHandler();
    _label = XtVaCreateManagedWidget("label", xmLabelWidgetClass, _baseWidget, XmNtopAttachment, XmATTACH_FORM,
                                     XmNleftAttachment, XmATTACH_FORM, XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    // The items fill the Form below the label. `radioAlwaysOne` stops the user from clearing the
    // last set toggle in radio mode.
    _rc = XtVaCreateManagedWidget("items", xmRowColumnWidgetClass, _baseWidget, XmNtopAttachment, XmATTACH_WIDGET,
                                  XmNtopWidget, _label, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                                  XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNorientation, XmVERTICAL,
                                  XmNradioBehavior, radio ? True : False, XmNradioAlwaysOne, radio ? True : False,
                                  nullptr);
    // The group's title starts as the component name until `setLabel` replaces it.
    setLabel(_name.c_str());
}

VkCheckBox::~VkCheckBox() = default;

const char *VkCheckBox::className() { return "VkCheckBox"; }

void VkCheckBox::setLabel(const char *label)
{
    XmString s = XmStringCreateLocalized(const_cast<char *>(label ? label : ""));
    XtVaSetValues(_label, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

Widget VkCheckBox::addItem(const char *name, bool set, XtCallbackProc cb, XtPointer clientData)
{
    Widget w = XtVaCreateManagedWidget(name ? name : "", xmToggleButtonWidgetClass, _rc, XmNset, set ? XmSET : XmUNSET,
                                       nullptr);
    // Every toggle shares one callback with `this` as client data; the `_items` record is what
    // lets `valueChanged` reach the callback of this particular item.
    XtAddCallback(w, XmNvalueChangedCallback, toggled, this);
    _items.push_back({w, cb, clientData});
    return w;
}

Widget VkCheckBox::item(int index) const
{
    // Out-of-range indices yield null, which the getters and setters below treat as "do nothing".
    return index >= 0 && index < numItems() ? _items[(std::size_t)index].widget : nullptr;
}

int VkCheckBox::indexOf(Widget w) const
{
    // Linear search; an item's index is the order in which it was added.
    for (std::size_t i = 0; i < _items.size(); ++i)
        if (_items[i].widget == w)
            return (int)i;
    return -1;
}

bool VkCheckBox::getValue(int index) const
{
    Widget w = item(index);
    // An index that is out of range reads as false.
    return w && XmToggleButtonGetState(w);
}

void VkCheckBox::setValue(int index, bool set, bool notify)
{
    // With `notify` true, Motif runs the value-changed callback, so the item's own callback runs
    // through `toggled`.
    if (Widget w = item(index))
        XmToggleButtonSetState(w, set, notify);
}

void VkCheckBox::setLabelString(int index, const char *label)
{
    Widget w = item(index);
    if (!w)
        return;
    XmString s = XmStringCreateLocalized(const_cast<char *>(label ? label : ""));
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

bool VkCheckBox::valueChanged(Widget w, XtPointer callData)
{
    int i = indexOf(w);
    // Returns false when the widget is not one of the items or when the item has no callback.
    if (i < 0 || !_items[(std::size_t)i].cb)
        return false;
    _items[(std::size_t)i].cb(w, _items[(std::size_t)i].clientData, callData);
    return true;
}

void VkCheckBox::toggled(Widget w, XtPointer clientData, XtPointer callData)
{
    static_cast<VkCheckBox *>(clientData)->valueChanged(w, callData);
}

VkRadioBox::VkRadioBox(const char *name, Widget parent) : VkCheckBox(name, parent, true) {}

const char *VkRadioBox::className() { return "VkRadioBox"; }

bool VkRadioBox::valueChanged(Widget w, XtPointer callData)
{
    auto *cbs = static_cast<XmToggleButtonCallbackStruct *>(callData);
    // Choosing a toggle in radio mode also unsets the previous one, which reports its own change.
    // Ignoring the unset report means only the chosen item's callback runs. A null callData still
    // passes through.
    if (cbs && cbs->set == XmUNSET)
        return false;
    return VkCheckBox::valueChanged(w, callData);
}
