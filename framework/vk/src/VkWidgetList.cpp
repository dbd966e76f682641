/*
 * Keeps an ordered list of distinct widgets that each drop out on their own when destroyed. This
 * works through a destroy callback added in add and removed in remove or when the list is
 * destroyed.
 */
#include "vk/VkWidgetList.h"

#include <algorithm>

VkWidgetList::~VkWidgetList()
{
    for (Widget w : _widgets)
        XtRemoveCallback(w, XtNdestroyCallback, destroyed, this);
}

void VkWidgetList::add(Widget w)
{
    // Null and duplicate widgets are ignored, so each widget carries at most one callback from
    // this list.
    if (!w || exists(w))
        return;
    _widgets.push_back(w);
    XtAddCallback(w, XtNdestroyCallback, destroyed, this);
}

void VkWidgetList::remove(Widget w)
{
    auto it = std::find(_widgets.begin(), _widgets.end(), w);
    if (it == _widgets.end())
        return;
    XtRemoveCallback(w, XtNdestroyCallback, destroyed, this);
    _widgets.erase(it);
}

void VkWidgetList::removeFirst()
{
    if (!_widgets.empty())
        remove(_widgets.front());
}

void VkWidgetList::removeLast()
{
    if (!_widgets.empty())
        remove(_widgets.back());
}

bool VkWidgetList::exists(Widget w) const { return std::find(_widgets.begin(), _widgets.end(), w) != _widgets.end(); }

Widget VkWidgetList::operator[](int index) const
{
    // Out-of-range indexes give null instead of failing.
    return index >= 0 && index < size() ? _widgets[(std::size_t)index] : nullptr;
}

// Only erases the entry; the widget being destroyed no longer needs its callback taken off.
void VkWidgetList::destroyed(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VkWidgetList *>(clientData);
    auto it = std::find(self->_widgets.begin(), self->_widgets.end(), w);
    if (it != self->_widgets.end())
        self->_widgets.erase(it);
}
