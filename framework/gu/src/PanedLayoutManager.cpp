#include "gu/PanedLayoutManager.h"

#include <Xm/PanedW.h>
#include <algorithm>

PanedLayoutManager::PanedLayoutManager(Widget parent, LayoutDirection direction, unsigned short width,
                                       unsigned short height, const char *name)
    : VkComponent(name), _direction(direction)
{
    build(parent, width, height);
}

PanedLayoutManager::PanedLayoutManager(VkComponent *parent, LayoutDirection direction, unsigned short width,
                                       unsigned short height, const char *name)
    : VkComponent(name), _direction(direction)
{
    build(parent ? parent->baseWidget() : nullptr, width, height);
}

void PanedLayoutManager::build(Widget parent, unsigned short width, unsigned short height)
{
    if (!parent)
        return;
    _baseWidget = XtVaCreateWidget(_name.c_str(), xmPanedWindowWidgetClass, parent, XmNorientation,
                                   _direction == LeftToRight ? XmHORIZONTAL : XmVERTICAL, XmNwidth, width ? width : 1,
                                   XmNheight, height ? height : 1, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    installDestroyHandler();
}

const char *PanedLayoutManager::className() { return "PanedLayoutManager"; }

bool PanedLayoutManager::add(VkComponent *component)
{
    if (!_baseWidget || !component || !component->baseWidget() || XtParent(component->baseWidget()) != _baseWidget ||
        indexOf(component) >= 0)
        return false;
    _children.push_back(component);
    return true;
}

bool PanedLayoutManager::remove(VkComponent *component)
{
    auto it = std::find(_children.begin(), _children.end(), component);
    if (it == _children.end())
        return false;
    _children.erase(it);
    return true;
}

VkComponent *PanedLayoutManager::child(int i) const
{
    return i >= 0 && i < count() ? _children[(std::size_t)i] : nullptr;
}

int PanedLayoutManager::indexOf(VkComponent *component) const
{
    auto it = std::find(_children.begin(), _children.end(), component);
    return it == _children.end() ? -1 : (int)(it - _children.begin());
}

void PanedLayoutManager::setPosition(VkComponent *component, int position)
{
    int from = indexOf(component);
    if (from < 0)
        return;
    position = std::clamp(position, 0, count() - 1);
    _children.erase(_children.begin() + from);
    _children.insert(_children.begin() + position, component);
    reorder();
}

void PanedLayoutManager::reorder()
{
    for (std::size_t i = 0; i < _children.size(); ++i)
        if (Widget w = _children[i]->baseWidget())
            XtVaSetValues(w, XmNpositionIndex, (short)i, nullptr);
}

void PanedLayoutManager::setLayout(LayoutDirection direction)
{
    _direction = direction;
    if (!_baseWidget)
        return;
    // The layout keeps its size while the panes turn.
    Dimension width = 0, height = 0;
    XtVaGetValues(_baseWidget, XmNwidth, &width, XmNheight, &height, nullptr);
    XtVaSetValues(_baseWidget, XmNorientation, direction == LeftToRight ? XmHORIZONTAL : XmVERTICAL, nullptr);
    XtVaSetValues(_baseWidget, XmNwidth, width, XmNheight, height, nullptr);
    doLayout();
}

void PanedLayoutManager::doLayout()
{
    if (!_baseWidget || _children.empty())
        return;
    Dimension width = 0, height = 0, spacing = 0;
    XtVaGetValues(_baseWidget, XmNwidth, &width, XmNheight, &height, XmNspacing, &spacing, nullptr);
    int n = count();
    // The panes share what the gaps between them leave, so that the layout
    // keeps its size.
    int room = (_direction == LeftToRight ? (int)width : (int)height) - (n - 1) * (int)spacing;
    // The children give way while the sizes are handed out again.
    std::vector<Widget> widgets;
    for (VkComponent *c : _children)
        if (c->baseWidget())
            widgets.push_back(c->baseWidget());
    XtUnmanageChildren(widgets.data(), (Cardinal)widgets.size());
    reorder();
    for (Widget w : widgets) {
        if (_direction == LeftToRight)
            XtVaSetValues(w, XmNwidth, (Dimension)std::max(1, room / n), XmNheight, height, nullptr);
        else
            XtVaSetValues(w, XmNheight, (Dimension)std::max(1, room / n), XmNwidth, width, nullptr);
    }
    XtManageChildren(widgets.data(), (Cardinal)widgets.size());
}
