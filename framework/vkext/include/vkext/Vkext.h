// Extension of the application framework: application information and the
// about dialog, help pages by identifier, and a generic dialog with help.
#ifndef VKEXT_VKEXT_H
#define VKEXT_VKEXT_H

#include "vk/VkApp.h"
#include "vk/VkDialogManager.h"

#include <string>

// A help base: an identifier naming a page under the help root.
class VkextHelp {
public:
    VkextHelp() = default;
    virtual ~VkextHelp();
    void setHelpID(const char *id) { _helpID = id ? id : ""; }
    const char *getHelpID() const { return _helpID.c_str(); }
    // The page's path under the help root; empty when no root or no id.
    std::string helpPath() const;
    // Shows the page in a web browser, or explains in the error dialog why
    // it cannot.
    virtual void displayHelp();
    // Callback; the client data is the VkextHelp (convert to it first).
    static void helpActivated(Widget, XtPointer clientData, XtPointer);

private:
    std::string _helpID;
};

class VkextApp : public VkApp {
public:
    VkextApp(const char *name, int *argc, char **argv, const char *title, XrmOptionDescRec *options = nullptr,
             int numOptions = 0);
    ~VkextApp() override;
    const char *className() override;
    const char *applicationTitle() const { return _title.c_str(); }
    // The text of the about dialog and the startup dialog: the version
    // string when one is set, else the title, then any extra text.
    const char *getAppInfoString();
    void setAppInfoExtra(const char *text) { _extra = text ? text : ""; }
    // Builds the about dialog once; showAboutDialog posts it.
    void createAboutDialog();
    void showAboutDialog();
    VkDialogManager *aboutDialog() const { return _about; }

private:
    std::string _title;
    std::string _extra;
    std::string _info;
    VkDialogManager *_about = nullptr;
    Pixmap _symbol = 2; // XmUNSPECIFIED_PIXMAP until loaded
};

class VkextGenericDialog : public VkGenericDialog, public VkextHelp {
public:
    explicit VkextGenericDialog(const char *name) : VkGenericDialog(name) {}
    // Posts modally with OK and Cancel (and Help when a help id is set);
    // answers 1 for OK and 0 otherwise. Help shows the page and keeps the
    // dialog up.
    virtual int ask(Widget parent = nullptr, const char *text = nullptr);
    void apply(Widget w, XtPointer callData) override;
};

#endif
