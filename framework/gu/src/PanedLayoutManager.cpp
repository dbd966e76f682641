#include "gu/PanedLayoutManager.h"

#include <Xm/PanedW.h>
#include <Xm/PanedWP.h>
#include <algorithm>
#include <climits>
#include <cmath>

// The layout's widget is a paned window that, when it is resized, shares
// the room in the proportions its panes had instead of giving all of the
// difference to the last pane.
namespace {

struct LayoutPart {
    PanedLayoutManager *owner;
};

struct LayoutRec {
    CorePart core;
    CompositePart composite;
    ConstraintPart constraint;
    XmManagerPart manager;
    XmPanedWindowPart paned_window;
    LayoutPart layout;
};

void layoutResize(Widget w);

XmPanedWindowClassRec layoutClassRec = {
    {
        (WidgetClass)&xmPanedWindowClassRec, // superclass
        (String) "XmPanedWindow",            // class name: the resources stay those of a paned window
        sizeof(LayoutRec),                   // widget size
        nullptr,                             // class initialize
        nullptr,                             // class part initialize
        False,                               // class inited
        nullptr,                             // initialize
        nullptr,                             // initialize hook
        XtInheritRealize,
        nullptr, // actions
        0,
        nullptr, // resources
        0,
        NULLQUARK,
        True, // compress motion
        XtExposeCompressMaximal,
        True,    // compress enter/leave
        False,   // visible interest
        nullptr, // destroy
        layoutResize,
        XtInheritExpose,
        nullptr, // set values
        nullptr, // set values hook
        XtInheritSetValuesAlmost,
        nullptr, // get values hook
        nullptr, // accept focus
        XtVersion,
        nullptr, // callback offsets
        XtInheritTranslations,
        XtInheritQueryGeometry,
        XtInheritDisplayAccelerator,
        nullptr, // extension
    },
    {
        XtInheritGeometryManager,
        XtInheritChangeManaged,
        XtInheritInsertChild,
        XtInheritDeleteChild,
        nullptr,
    },
    {
        nullptr, // constraint resources
        0,
        sizeof(XmPanedWindowConstraintRec),
        nullptr,
        nullptr,
        nullptr,
        nullptr,
    },
    {
        XtInheritTranslations,
        nullptr, // synthetic resources
        0,
        nullptr, // synthetic constraint resources
        0,
        XmInheritParentProcess,
        nullptr,
    },
    {nullptr},
};

PanedLayoutManager *&ownerOf(Widget w) { return reinterpret_cast<LayoutRec *>(w)->layout.owner; }

XmPanedWindowConstraintPart &paneOf(Widget pane)
{
    return reinterpret_cast<XmPanedWindowConstraintPtr>(pane->core.constraints)->panedw;
}

// Sizes for the panes that add up to `room`: in proportion to the weights
// while every pane keeps at least `minimum`, equal shares when the room is
// too small for that.
std::vector<int> share(int room, const std::vector<double> &weights, int minimum)
{
    const int n = (int)weights.size();
    std::vector<int> sizes((std::size_t)n, 1);
    if (n == 0 || room < n)
        return sizes;
    std::vector<bool> atMinimum((std::size_t)n, false);
    if (room < n * minimum) {
        for (int i = 0; i < n; ++i)
            sizes[(std::size_t)i] = room / n + (i < room % n ? 1 : 0);
        return sizes;
    }
    // Panes whose share falls below the minimum get the minimum; the rest
    // share what is left, until no further pane falls below.
    int free = room;
    double total = 0;
    for (bool changed = true; changed;) {
        changed = false;
        free = room;
        total = 0;
        for (int i = 0; i < n; ++i) {
            if (atMinimum[(std::size_t)i])
                free -= minimum;
            else
                total += weights[(std::size_t)i];
        }
        for (int i = 0; i < n && total > 0; ++i)
            if (!atMinimum[(std::size_t)i] && free * weights[(std::size_t)i] / total < minimum) {
                atMinimum[(std::size_t)i] = true;
                changed = true;
            }
    }
    // Rounded along the running sum, so that the sizes add up exactly.
    double sum = 0;
    int given = 0;
    for (int i = 0; i < n; ++i) {
        if (atMinimum[(std::size_t)i] || total <= 0) {
            sizes[(std::size_t)i] = total <= 0 ? free / n : minimum;
            continue;
        }
        sum += free * weights[(std::size_t)i] / total;
        int upTo = (int)std::lround(sum);
        sizes[(std::size_t)i] = std::max(1, upTo - given);
        given = upTo;
    }
    return sizes;
}

} // namespace

void panedLayoutResized(Widget w, bool before)
{
    PanedLayoutManager *owner = ownerOf(w);
    if (!owner)
        return;
    if (before)
        owner->shareRoom();
    else
        owner->noteSizes();
}

namespace {

void layoutResize(Widget w)
{
    panedLayoutResized(w, true);
    xmPanedWindowClassRec.core_class.resize(w);
    panedLayoutResized(w, false);
}

} // namespace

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

PanedLayoutManager::~PanedLayoutManager()
{
    if (_baseWidget)
        ownerOf(_baseWidget) = nullptr;
}

void PanedLayoutManager::build(Widget parent, unsigned short width, unsigned short height)
{
    if (!parent)
        return;
    _baseWidget = XtVaCreateWidget(_name.c_str(), (WidgetClass)&layoutClassRec, parent, XmNorientation,
                                   _direction == LeftToRight ? XmHORIZONTAL : XmVERTICAL, XmNwidth, width ? width : 1,
                                   XmNheight, height ? height : 1, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    ownerOf(_baseWidget) = this;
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
    for (VkComponent *c : _children) {
        Widget w = c->baseWidget();
        if (!w)
            continue;
        if (_direction == LeftToRight)
            XtVaSetValues(w, XmNwidth, (Dimension)std::max(1, room / n), XmNheight, height, nullptr);
        else
            XtVaSetValues(w, XmNheight, (Dimension)std::max(1, room / n), XmNwidth, width, nullptr);
        // A layout within would otherwise ask for the size its panes had.
        if (auto *inner = dynamic_cast<PanedLayoutManager *>(c))
            inner->doLayout();
    }
    // Equal panes from now on, until the user drags a sash.
    _weights.clear();
    _sizes.clear();
    XtManageChildren(widgets.data(), (Cardinal)widgets.size());
}

void PanedLayoutManager::setPaneMinimum(unsigned short width, unsigned short height)
{
    _minWidth = std::max<unsigned short>(1, width);
    _minHeight = std::max<unsigned short>(1, height);
}

void PanedLayoutManager::minimumSize(unsigned short *width, unsigned short *height) const
{
    long along = 0, across = 0;
    const bool horizontal = _direction == LeftToRight;
    for (VkComponent *c : _children) {
        unsigned short w = _minWidth, h = _minHeight;
        if (auto *inner = dynamic_cast<PanedLayoutManager *>(c))
            inner->minimumSize(&w, &h);
        const Dimension border = c->baseWidget() ? c->baseWidget()->core.border_width : 0;
        along += (horizontal ? w : h) + 2 * border;
        across = std::max<long>(across, (horizontal ? h : w) + 2 * border);
    }
    if (_baseWidget) {
        const XmPanedWindowPart &part = reinterpret_cast<XmPanedWindowWidget>(_baseWidget)->paned_window;
        if (!_children.empty())
            along += (long)(_children.size() - 1) * part.spacing;
        along += 2 * (horizontal ? part.margin_width : part.margin_height);
        across += 2 * (horizontal ? part.margin_height : part.margin_width);
    }
    *width = (unsigned short)std::min<long>(horizontal ? along : across, USHRT_MAX);
    *height = (unsigned short)std::min<long>(horizontal ? across : along, USHRT_MAX);
}

void PanedLayoutManager::shareRoom()
{
    auto *pw = reinterpret_cast<XmPanedWindowWidget>(_baseWidget);
    const XmPanedWindowPart &part = pw->paned_window;
    const int n = part.pane_count;
    if (n <= 0)
        return;
    const bool horizontal = part.orientation == XmHORIZONTAL;
    int room = horizontal ? (int)pw->core.width - 2 * (int)part.margin_width
                          : (int)pw->core.height - 2 * (int)part.margin_height;
    room -= (n - 1) * (int)part.spacing;
    // Sizes other than those the panes were given come from the user's
    // sashes (or new panes): they are the proportions to keep.
    bool moved = false;
    for (int i = 0; i < n; ++i) {
        Widget pane = part.managed_children[i];
        room -= 2 * (int)pane->core.border_width;
        auto it = _sizes.find(pane);
        if (it == _sizes.end() || it->second != (horizontal ? pane->core.width : pane->core.height))
            moved = true;
    }
    std::vector<double> weights;
    for (int i = 0; i < n; ++i) {
        Widget pane = part.managed_children[i];
        if (moved)
            _weights[pane] = std::max(1, (int)(horizontal ? pane->core.width : pane->core.height));
        weights.push_back(_weights[pane]);
    }
    const int minimum = horizontal ? _minWidth : _minHeight;
    std::vector<int> sizes = share(room, weights, minimum);
    for (int i = 0; i < n; ++i) {
        XmPanedWindowConstraintPart &c = paneOf(part.managed_children[i]);
        c.dheight = sizes[(std::size_t)i];
        // A sash may not take a pane below the minimum either, unless the
        // room is too small for it.
        c.min = (Dimension)std::min(minimum, sizes[(std::size_t)i]);
        c.max = std::max(c.max, (Dimension)sizes[(std::size_t)i]);
    }
}

void PanedLayoutManager::noteSizes()
{
    auto *pw = reinterpret_cast<XmPanedWindowWidget>(_baseWidget);
    const XmPanedWindowPart &part = pw->paned_window;
    _sizes.clear();
    for (int i = 0; i < part.pane_count; ++i) {
        Widget pane = part.managed_children[i];
        _sizes[pane] = part.orientation == XmHORIZONTAL ? pane->core.width : pane->core.height;
    }
}
