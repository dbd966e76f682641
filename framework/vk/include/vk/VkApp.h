// The application: toolkit start-up, the event loop and the busy state.
#ifndef VK_VKAPP_H
#define VK_VKAPP_H

#include "vk/VkComponent.h"

#include <X11/Xlib.h>
#include <string>
#include <vector>

class VkSimpleWindow;

class VkApp : public VkComponent {
public:
    // Opens the display (a failure prints a message and exits with 1),
    // creates the application shell and strips the toolkit's options from
    // argc and argv. `appClassName` is the instance name; the class name is
    // the same text with its first letter in upper case.
    VkApp(const char *appClassName, int *argc, char **argv, XrmOptionDescRec *options = nullptr, int numOptions = 0);
    ~VkApp() override;

    const char *className() override;
    const char *applicationClassName() const { return _className.c_str(); }
    XtAppContext appContext() const { return _appContext; }
    Display *display() const { return _display; }

    // The display's input method, left closed until a widget that takes
    // typed text needs it: whoever makes such a widget (a dialog with a text
    // field, an editable text) calls this first.
    static void openInputMethod(Widget w);

    // Runs the event loop until terminate.
    virtual void run();
    // Ends the process with the status (exit handlers run).
    [[noreturn]] virtual void terminate(int status = 0);
    // Handles the events, timers and inputs that are due, without waiting.
    virtual void handlePendingEvents();
    // Asks every window okToQuit; when all agree, terminates with 0.
    virtual void quitYourself();
    // Events that no widget takes.
    virtual void handleRawEvent(XEvent *event);

    virtual void raise();
    virtual void lower();
    virtual void iconify();
    virtual void open();

    virtual void busyCursor();
    virtual void normalCursor();
    // Nested busy state: a watch cursor on every window and user input
    // (keys, buttons, pointer motion) discarded, except in dialogs posted
    // for the user meanwhile. A message is shown in a working dialog.
    virtual void busy(const char *message = nullptr, Widget parent = nullptr);
    virtual void veryBusy(const char *message = nullptr, Widget parent = nullptr);
    virtual void notBusy();
    // Updates the busy message and keeps the display alive.
    virtual void progressing(const char *message = nullptr);
    int busyLevel() const { return _busyLevel; }

    void setVersionString(const char *text) { _versionString = text ? text : ""; }
    const char *versionString() const { return _versionString.c_str(); }

    // Windows register themselves.
    void registerWindow(VkSimpleWindow *window);
    void unregisterWindow(VkSimpleWindow *window);
    const std::vector<VkSimpleWindow *> &windows() const { return _windows; }

    // Dispatches one event through the toolkit, dropping user input while
    // busy. Returns false when the event was dropped.
    bool dispatchEvent(XEvent *event);
    // Shells whose input passes while busy (dialogs up for the user).
    void allowInput(Widget shell);
    void disallowInput(Widget shell);
    // Whether a user input event is dropped now.
    bool inputDiscarded(const XEvent *event) const;

private:
    void setCursorOnShells(bool busy);
    XtAppContext _appContext = nullptr;
    Display *_display = nullptr;
    std::string _className;
    std::string _versionString;
    std::vector<VkSimpleWindow *> _windows;
    std::vector<Widget> _inputShells;
    int _busyLevel = 0;
    Cursor _busyCursor = 0;
};

// The one application of the process; null before it is constructed.
extern VkApp *theApplication;

#endif
