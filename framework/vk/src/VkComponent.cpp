/*
 * Base class for components that own one base widget under a name. A subclass creates
 * `_baseWidget` and then calls `installDestroyHandler`. If Xt destroys the widget from outside,
 * the destroy callback clears `_baseWidget`, and `show`, `hide`, `realize` and the destructor then
 * do nothing. A StructureNotify handler runs `afterRealizeHook` once, on the first map.
 * `setDefaultResources` merges fallback resources under the application name without overriding
 * resources that are already set.
 */
#include "vk/VkComponent.h"
#include "vk/VkApp.h"

#include <X11/Xresource.h>
#include <cstring>

// A null name becomes an empty string.
VkComponent::VkComponent(const char *name) : _name(name ? name : "") {}

VkComponent::~VkComponent()
{
    if (_baseWidget) {
        Widget w = _baseWidget;
        // The handlers are detached before the destroy, so `destroyedCallback` never calls back
        // into an object that is being destroyed.
        removeDestroyHandler();
        _baseWidget = nullptr;
        XtDestroyWidget(w);
    }
}

const char *VkComponent::className() { return "VkComponent"; }

void VkComponent::show()
{
    if (_baseWidget)
        XtManageChild(_baseWidget);
}

void VkComponent::hide()
{
    if (_baseWidget)
        XtUnmanageChild(_baseWidget);
}

void VkComponent::realize()
{
    if (_baseWidget && !XtIsRealized(_baseWidget))
        XtRealizeWidget(_baseWidget);
}

bool VkComponent::okToQuit() { return true; }

void VkComponent::widgetDestroyed() {}

void VkComponent::afterRealizeHook() {}

void VkComponent::installDestroyHandler()
{
    // Calling this twice installs nothing extra, and it does nothing before the base widget
    // exists.
    if (!_baseWidget || _handlerInstalled)
        return;
    XtAddCallback(_baseWidget, XtNdestroyCallback, destroyedCallback, this);
    // Event handlers need a real widget window; for an object that is not a widget, only the
    // destroy callback is added.
    if (XtIsWidget(_baseWidget))
        XtAddEventHandler(_baseWidget, StructureNotifyMask, False, mapHandler, this);
    _handlerInstalled = true;
}

void VkComponent::removeDestroyHandler()
{
    if (!_baseWidget || !_handlerInstalled)
        return;
    XtRemoveCallback(_baseWidget, XtNdestroyCallback, destroyedCallback, this);
    if (XtIsWidget(_baseWidget))
        XtRemoveEventHandler(_baseWidget, StructureNotifyMask, False, mapHandler, this);
    _handlerInstalled = false;
}

void VkComponent::destroyedCallback(Widget, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VkComponent *>(clientData);
    self->_baseWidget = nullptr;
    self->_handlerInstalled = false;
    self->widgetDestroyed();
}

void VkComponent::mapHandler(Widget, XtPointer clientData, XEvent *event, Boolean *)
{
    auto *self = static_cast<VkComponent *>(clientData);
    // StructureNotifyMask also delivers configure and unmap events, so only MapNotify counts.
    // `_realizeSeen` is never reset, so remapping does not run the hook again.
    if (event->type == MapNotify && !self->_realizeSeen) {
        self->_realizeSeen = true;
        self->afterRealizeHook();
    }
}

void VkComponent::setDefaultResources(Widget w, const char *const *resources)
{
    if (!w || !resources)
        return;
    Display *dpy = XtDisplay(w);
    String appName = nullptr, appClass = nullptr;
    XtGetApplicationNameAndClass(dpy, &appName, &appClass);
    XrmDatabase extra = nullptr;
    for (const char *const *line = resources; *line; ++line) {
        // Each line is scoped under the application name, with '*' inserted when it has no
        // binding. For example, with app name "app", "foo: 1" becomes "app*foo: 1" and ".bar: 2"
        // becomes "app.bar: 2".
        std::string resource_line = appName ? appName : "";
        if (**line != '*' && **line != '.')
            resource_line += '*';
        resource_line += *line;
        XrmPutLineResource(&extra, resource_line.c_str());
    }
    // An empty list, whose first entry is null, leaves no database to merge.
    if (!extra)
        return;
    // Without override: what the user or the defaults file set wins.
    XrmDatabase db = XtDatabase(dpy);
    XrmCombineDatabase(extra, &db, False);
}
