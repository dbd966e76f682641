// A labelled column of toggles; the radio box allows one at a time.
#ifndef VK_VKCHECKBOX_H
#define VK_VKCHECKBOX_H

#include "vk/VkComponent.h"

#include <vector>

class VkCheckBox : public VkComponent {
public:
    VkCheckBox(const char *name, Widget parent);
    ~VkCheckBox() override;
    const char *className() override;

    void setLabel(const char *label);
    // Appends a toggle; the callback runs from valueChanged.
    Widget addItem(const char *name, bool set = false, XtCallbackProc cb = nullptr, XtPointer clientData = nullptr);
    int numItems() const { return (int)_items.size(); }
    Widget item(int index) const;
    int indexOf(Widget w) const;
    bool getValue(int index) const;
    // Sets a toggle; with notify its valueChanged runs.
    void setValue(int index, bool set, bool notify = false);
    void setLabelString(int index, const char *label);
    Widget labelWidget() const { return _label; }
    Widget itemsWidget() const { return _rc; }

    // A toggle changed: runs that item's callback. Returns whether it ran.
    virtual bool valueChanged(Widget w, XtPointer callData);

protected:
    VkCheckBox(const char *name, Widget parent, bool radio);

private:
    struct Item {
        Widget widget;
        XtCallbackProc cb;
        XtPointer clientData;
    };
    static void toggled(Widget, XtPointer, XtPointer);
    Widget _label = nullptr;
    Widget _rc = nullptr;
    std::vector<Item> _items;
};

class VkRadioBox : public VkCheckBox {
public:
    VkRadioBox(const char *name, Widget parent);
    const char *className() override;
    // Reports only the toggle that became set, not the one released.
    bool valueChanged(Widget w, XtPointer callData) override;
};

#endif
