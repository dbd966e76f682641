// Base of every user-interface component: a name and a base widget.
#ifndef VK_VKCOMPONENT_H
#define VK_VKCOMPONENT_H

#include <X11/Intrinsic.h>
#include <X11/StringDefs.h>
#include <string>

class VkComponent {
public:
    explicit VkComponent(const char *name);
    virtual ~VkComponent();
    VkComponent(const VkComponent &) = delete;
    VkComponent &operator=(const VkComponent &) = delete;

    virtual const char *className();
    virtual void show();
    virtual void hide();
    virtual void realize();
    virtual bool okToQuit();
    operator Widget() const { return _baseWidget; }
    Widget baseWidget() const { return _baseWidget; }
    const char *name() const { return _name.c_str(); }
    // Called once the base widget has been destroyed (it is null by then).
    virtual void widgetDestroyed();
    // Called once, the first time the base widget is mapped.
    virtual void afterRealizeHook();

    // Adds resource lines ("*name.resource: value") to the display's
    // database unless the database already has a value for them, so that
    // widgets created afterwards pick them up. Lines are taken relative to
    // the application.
    void setDefaultResources(Widget w, const char *const *resources);

protected:
    // Watches the base widget: its destruction clears _baseWidget and calls
    // widgetDestroyed; its first map calls afterRealizeHook.
    void installDestroyHandler();
    void removeDestroyHandler();

    std::string _name;
    Widget _baseWidget = nullptr;
    // Set once afterRealizeHook has run (windows run it themselves).
    bool _realizeSeen = false;

private:
    static void destroyedCallback(Widget, XtPointer, XtPointer);
    static void mapHandler(Widget, XtPointer, XEvent *, Boolean *);
    bool _handlerInstalled = false;
};

#endif
