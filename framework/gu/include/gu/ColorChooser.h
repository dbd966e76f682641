// A modal dialog that picks a colour by name or as #RRGGBB.
#ifndef GU_COLORCHOOSER_H
#define GU_COLORCHOOSER_H

#include "vk/VkDialogManager.h"
#include "mcl/plox.h"

class VkApp;

class ColorChooser : public VkGenericDialog {
public:
    static ColorChooser *getInstance(VkApp *app = nullptr);
    // The colour shown when the dialog is next posted.
    void setCurrentColor(const char *name);
    // The chosen colour after OK: its name and pixel (allocated through the
    // preference manager's cache). False when the text names no colour.
    bool getColor(PLOX_CString &name, Pixel &pixel);
    const char *currentColor() const { return _current.c_str(); }
    // OK with a text that names no colour is refused with an error dialog
    // and the chooser stays up.
    void ok(Widget w, XtPointer callData) override;
    int postAndWait(const char *message = nullptr, Widget parent = nullptr) override;
    // The colour names offered in the list.
    static const char *const *colorNames(int *count);

protected:
    Widget createDialog(Widget parent) override;

private:
    explicit ColorChooser(VkApp *app);
    static void listSelected(Widget, XtPointer, XtPointer);
    std::string enteredText() const;
    VkApp *_app;
    Widget _list = nullptr;
    Widget _text = nullptr;
    Widget _swatch = nullptr;
    std::string _current;
};

#endif
