// Components laid out side by side or one above the other, in panes the
// user can resize.
#ifndef GU_PANEDLAYOUTMANAGER_H
#define GU_PANEDLAYOUTMANAGER_H

#include "vk/VkComponent.h"

#include <map>
#include <vector>

class PanedLayoutManager : public VkComponent {
public:
    enum LayoutDirection { TopToBottom = 0, LeftToRight = 1 };

    PanedLayoutManager(Widget parent, LayoutDirection direction, unsigned short width, unsigned short height,
                       const char *name = "paned_layout");
    PanedLayoutManager(VkComponent *parent, LayoutDirection direction, unsigned short width, unsigned short height,
                       const char *name = "paned_layout");
    ~PanedLayoutManager() override;
    const char *className() override;

    // Appends a component whose base widget is a child of this layout's
    // base widget; others are refused (false).
    bool add(VkComponent *component);
    bool remove(VkComponent *component);
    int count() const { return (int)_children.size(); }
    VkComponent *child(int i) const;
    int indexOf(VkComponent *component) const;
    // Moves a component to the 0-based position.
    void setPosition(VkComponent *component, int position);
    LayoutDirection getLayout() const { return _direction; }
    void setLayout(LayoutDirection direction);
    // Shares the space equally among the children and manages them; a
    // child that is a layout itself shares its new size among its own.
    void doLayout();
    // The size below which no pane is made while the room allows it: the
    // width counts when the panes stand side by side, the height when they
    // stand one above the other.
    void setPaneMinimum(unsigned short width, unsigned short height);
    // The smallest size at which every pane keeps that minimum both ways
    // (a pane that is a layout itself: that layout's smallest size).
    void minimumSize(unsigned short *width, unsigned short *height) const;

private:
    friend void panedLayoutResized(Widget, bool);
    void build(Widget parent, unsigned short width, unsigned short height);
    void reorder();
    // Before the layout's widget lays its panes out at a new size: the
    // room is shared in the proportions the panes had.
    void shareRoom();
    // After it: the sizes the panes got, to tell them from sizes the user
    // gives by dragging a sash.
    void noteSizes();
    LayoutDirection _direction;
    std::vector<VkComponent *> _children;
    unsigned short _minWidth = 1, _minHeight = 1;
    std::map<Widget, double> _weights;
    std::map<Widget, int> _sizes;
};

#endif
