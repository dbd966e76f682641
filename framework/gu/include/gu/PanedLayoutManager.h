// Components laid out side by side or one above the other, in panes the
// user can resize.
#ifndef GU_PANEDLAYOUTMANAGER_H
#define GU_PANEDLAYOUTMANAGER_H

#include "vk/VkComponent.h"

#include <vector>

class PanedLayoutManager : public VkComponent {
public:
    enum LayoutDirection { TopToBottom = 0, LeftToRight = 1 };

    PanedLayoutManager(Widget parent, LayoutDirection direction, unsigned short width, unsigned short height,
                       const char *name = "paned_layout");
    PanedLayoutManager(VkComponent *parent, LayoutDirection direction, unsigned short width, unsigned short height,
                       const char *name = "paned_layout");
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
    // Shares the space equally among the children and manages them.
    void doLayout();

private:
    void build(Widget parent, unsigned short width, unsigned short height);
    void reorder();
    LayoutDirection _direction;
    std::vector<VkComponent *> _children;
};

#endif
