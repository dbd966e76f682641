// Ordered list of widgets that forgets a widget when it is destroyed.
#ifndef VK_VKWIDGETLIST_H
#define VK_VKWIDGETLIST_H

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <vector>

class VkWidgetList {
public:
    VkWidgetList() = default;
    ~VkWidgetList();
    VkWidgetList(const VkWidgetList &) = delete;
    VkWidgetList &operator=(const VkWidgetList &) = delete;

    void add(Widget w); // a null widget or one already listed is ignored
    void remove(Widget w);
    void removeFirst();
    void removeLast();
    bool exists(Widget w) const;
    int size() const { return (int)_widgets.size(); }
    // Null for an index out of range.
    Widget operator[](int index) const;

private:
    static void destroyed(Widget, XtPointer, XtPointer);
    std::vector<Widget> _widgets;
};

#endif
