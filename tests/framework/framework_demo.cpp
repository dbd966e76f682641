// A small program built only on the framework over Motif, driven by tests through
// the test hook: menus, a question dialog, a toggle saved as a preference.
#include "gu/UserPreferenceManager.h"
#include "vk/VkDialogManager.h"
#include "vk/VkWindow.h"
#include "vkext/Vkext.h"

#include <Xm/Form.h>
#include <Xm/ToggleB.h>
#include <cstdio>

namespace {

class DemoWindow : public VkWindow {
public:
    DemoWindow() : VkWindow("demo")
    {
        // Callbacks find the window in their client data, filled in here.
        for (VkMenuDesc *table : {fileMenu, editMenu})
            for (VkMenuDesc *row = table; row->menuType != END; ++row)
                row->clientData = this;
        addMenuPane("file", fileMenu);
        VkSubMenu *edit = addMenuPane("edit", editMenu);
        // "undo" starts inactive, which the callback relies on, since it has no branch for it.
        edit->deactivateItem("undo");
        Widget form = XtVaCreateWidget("main_form", xmFormWidgetClass, mainWindowWidget(), XmNwidth, 200, XmNheight,
                                       100, nullptr);
        _flag = XtVaCreateManagedWidget("flag", xmToggleButtonWidgetClass, form, nullptr);
        // The loaded value is printed so a test driving the program can read it from stdout.
        int saved = 0;
        UserPreferenceManager::getInstance(theApplication)->getBooleanResource("demo_flag", saved);
        // False keeps XmToggleButtonSetState from calling value-changed callbacks while the state
        // is being restored.
        XmToggleButtonSetState(_flag, saved != 0, False);
        std::printf("flag %d\n", saved);
        addView(form);
    }

private:
    // Chooses the action by the menu item's widget name. On exit, stdout is flushed before
    // quitting so that the printed answers reach the test.
    static void menuCallback(Widget w, XtPointer clientData, XtPointer)
    {
        auto *self = static_cast<DemoWindow *>(clientData);
        std::string name = XtName(w);
        if (name == "save") {
            theQuestionDialog->setButtonLabels("Yes", "No", "Cancel");
            // The returned button number is printed for the test, which answers the dialog through
            // the hook.
            std::printf("answer %d\n", theQuestionDialog->postAndWait("Save changes?"));
        } else if (name == "exit") {
            UserPreferenceManager *prefs = UserPreferenceManager::getInstance(theApplication);
            prefs->putBooleanResource("demo_flag", XmToggleButtonGetState(self->_flag));
            prefs->save();
            std::fflush(stdout);
            theApplication->quitYourself();
        }
    }
    static VkMenuDesc fileMenu[];
    static VkMenuDesc editMenu[];
    Widget _flag;
};

DemoWindow *theWindow = nullptr;

// Each table ends with an END row, which the constructor's loop depends on to stop.
VkMenuDesc DemoWindow::fileMenu[] = {
    {ACTION, "save", menuCallback, nullptr, nullptr, nullptr},
    {SEPARATOR, nullptr, nullptr, nullptr, nullptr, nullptr},
    {ACTION, "exit", menuCallback, nullptr, nullptr, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};
VkMenuDesc DemoWindow::editMenu[] = {
    {ACTION, "undo", menuCallback, nullptr, nullptr, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

} // namespace

int main(int argc, char **argv)
{
    // The application object must exist before the window, since the window's constructor reads
    // preferences through theApplication.
    VkextApp app("framework_demo", &argc, argv, "Framework Demo");
    theWindow = new DemoWindow();
    theWindow->show();
    app.run();
    return 0;
}
