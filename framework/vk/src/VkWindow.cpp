/*
 * Builds top-level windows as Motif main windows inside pop-up shells of the application's base
 * widget. Each window registers with the application when built and unregisters when destroyed. A
 * window-manager close request goes to handleWmDeleteMessage, which hides the window and quits the
 * application once no registered window is visible. VkWindow adds a menu bar made by VkMenuBar and
 * laid out by the main window.
 */
#include "vk/VkWindow.h"
#include "vk/VkApp.h"

#include <Xm/MainW.h>
#include <Xm/Protocols.h>
#include <Xm/RowColumn.h>
#include <X11/Shell.h>

VkSimpleWindow::VkSimpleWindow(const char *name, ArgList args, Cardinal argCount) : VkComponent(name)
{
    Widget parent = theApplication->baseWidget();
    _shell = XtCreatePopupShell(_name.c_str(), topLevelShellWidgetClass, parent, args, argCount);
    // XmDO_NOTHING stops Motif from acting on a close request by itself, so only the
    // WM_DELETE_WINDOW callback below handles it.
    XtVaSetValues(_shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    Atom wmDelete = XmInternAtom(XtDisplay(_shell), (char *)"WM_DELETE_WINDOW", False);
    XmAddWMProtocolCallback(_shell, wmDelete, wmDeleteCallback, this);
    _baseWidget = XmCreateMainWindow(_shell, (char *)"mainWindow", nullptr, 0);
    XtManageChild(_baseWidget);
    installDestroyHandler();
    _realizeSeen = true; // realize() runs the hook once the shell exists
    theApplication->registerWindow(this);
}

VkSimpleWindow::~VkSimpleWindow()
{
    if (theApplication)
        theApplication->unregisterWindow(this);
    // The handler is removed and the base widget cleared before the shell is destroyed, which
    // takes the main window with it.
    removeDestroyHandler();
    _baseWidget = nullptr;
    if (_shell)
        XtDestroyWidget(_shell);
}

const char *VkSimpleWindow::className() { return "VkSimpleWindow"; }

void VkSimpleWindow::realize()
{
    // Realizes the shell only once, and afterRealizeHook runs only on that first realization,
    // guarded by _hooked.
    if (!XtIsRealized(_shell)) {
        XtRealizeWidget(_shell);
        if (!_hooked) {
            _hooked = true;
            afterRealizeHook();
        }
    }
}

void VkSimpleWindow::show()
{
    realize();
    XtPopup(_shell, XtGrabNone);
    _visible = true;
    // A window shown while the application is busy gets the busy cursor as well.
    if (theApplication->busyLevel() > 0)
        theApplication->busyCursor();
}

void VkSimpleWindow::hide()
{
    XtPopdown(_shell);
    _visible = false;
}

void VkSimpleWindow::raise()
{
    if (XtIsRealized(_shell))
        XRaiseWindow(XtDisplay(_shell), XtWindow(_shell));
}

void VkSimpleWindow::iconify()
{
    if (XtIsRealized(_shell))
        XIconifyWindow(XtDisplay(_shell), XtWindow(_shell), XScreenNumberOfScreen(XtScreen(_shell)));
}

void VkSimpleWindow::addView(Widget view)
{
    _view = view;
    if (view) {
        XtVaSetValues(_baseWidget, XmNworkWindow, view, nullptr);
        XtManageChild(view);
    }
}

void VkSimpleWindow::addView(VkComponent *view) { addView(view ? view->baseWidget() : nullptr); }

void VkSimpleWindow::setTitle(const char *title) { XtVaSetValues(_shell, XmNtitle, title ? title : "", nullptr); }

void VkSimpleWindow::setIconName(const char *name) { XtVaSetValues(_shell, XmNiconName, name ? name : "", nullptr); }

void VkSimpleWindow::handleWmDeleteMessage()
{
    // Hidden first, so this window no longer counts as visible in the scan below.
    hide();
    for (VkSimpleWindow *w : theApplication->windows())
        if (w->isVisible())
            return;
    theApplication->quitYourself();
}

void VkSimpleWindow::wmDeleteCallback(Widget, XtPointer clientData, XtPointer)
{
    static_cast<VkSimpleWindow *>(clientData)->handleWmDeleteMessage();
}

VkWindow::VkWindow(const char *name, ArgList args, Cardinal argCount) : VkSimpleWindow(name, args, argCount)
{
    _menuBar = new VkMenuBar("menuBar", mainWindowWidget());
    // As the main window's XmNmenuBar, the bar is laid out at the top by the main window.
    XtVaSetValues(mainWindowWidget(), XmNmenuBar, _menuBar->baseWidget(), nullptr);
}

VkWindow::~VkWindow() { delete _menuBar; }

const char *VkWindow::className() { return "VkWindow"; }

VkSubMenu *VkWindow::addMenuPane(const char *name, VkMenuDesc *desc)
{
    VkSubMenu *pane = _menuBar->addSubmenu(name, desc);
    // Managing an already managed bar has no effect, so every pane added may call this.
    XtManageChild(_menuBar->baseWidget());
    return pane;
}

VkSubMenu *VkWindow::addRadioMenuPane(const char *name, VkMenuDesc *desc)
{
    VkSubMenu *pane = _menuBar->addRadioSubmenu(name, desc);
    XtManageChild(_menuBar->baseWidget());
    return pane;
}
