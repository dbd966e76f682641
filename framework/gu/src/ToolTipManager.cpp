/*
 * Shows a delayed tooltip popup for registered widgets and gadgets, and passes enter and leave
 * events to callbacks kept per entry. addManage records an Entry per widget and installs an event
 * handler. A windowed widget gets the handler itself; a gadget has no window, so its parent gets
 * one shared handler, counted in _parentsWatched, that hit-tests the gadgets under the pointer.
 * Events go through eventHandler to entered and left, which call show and hide; show either pops
 * up at once or arms an Xt timer whose timerProc calls popup. _inside, _timer and _shown describe
 * the single current tip, and a destroy callback drops the entries of widgets that go away.
 */
#include "gu/ToolTipManager.h"

#include "vk/VkApp.h"

#include <Xm/Label.h>
#include <X11/IntrinsicP.h>
#include <X11/Shell.h>

// Global switch shared by every caller; entered checks it only after running the enter callback,
// so callbacks still fire while tips are off.
bool ToolTipManager::CLASS_ENABLE = true;

namespace {
ToolTipManager *instance = nullptr;
const EventMask kWidgetEvents = EnterWindowMask | LeaveWindowMask | ButtonPressMask | KeyPressMask;
// Gadget parents also need PointerMotionMask, because moving between gadgets inside one parent
// window produces no crossing events.
const EventMask kParentEvents = EnterWindowMask | LeaveWindowMask | PointerMotionMask | ButtonPressMask;
} // namespace

ToolTipManager *ToolTipManager::getInstance()
{
    if (!instance)
        instance = new ToolTipManager();
    return instance;
}

void ToolTipManager::setEnable(bool enable)
{
    CLASS_ENABLE = enable;
    if (!enable && instance)
        instance->hide();
}

void ToolTipManager::addManage(Widget w, const char *text, XtCallbackProc enterCb, XtCallbackProc leaveCb,
                               XtPointer clientData)
{
    if (!w)
        return;
    bool gadget = !XtIsWidget(w);
    auto it = _entries.find(w);
    if (it == _entries.end()) {
        if (gadget) {
            Widget parent = XtParent(w);
            // Only the first gadget of a parent installs the handler; later ones just raise the
            // count that removeManage and destroyed lower.
            if (_parentsWatched[parent]++ == 0)
                XtAddEventHandler(parent, kParentEvents, False, eventHandler, this);
        } else {
            XtAddEventHandler(w, kWidgetEvents, False, eventHandler, this);
        }
        XtAddCallback(w, XtNdestroyCallback, destroyed, this);
    }
    // Registering an already watched widget again only replaces its entry, with no second handler
    // or destroy callback.
    _entries[w] = Entry{text ? text : "", enterCb, leaveCb, clientData, gadget};
    // If this widget's tip is on screen, it is redrawn at once with the new text, with no delay.
    if (_inside == w && _shown)
        show(text, _x, _y, 0);
}

void ToolTipManager::removeManage(Widget w)
{
    auto it = _entries.find(w);
    if (it == _entries.end())
        return;
    if (it->second.gadget) {
        Widget parent = XtParent(w);
        // The parent's handler is removed only when its last watched gadget goes.
        if (--_parentsWatched[parent] == 0) {
            XtRemoveEventHandler(parent, kParentEvents, False, eventHandler, this);
            _parentsWatched.erase(parent);
        }
    } else {
        XtRemoveEventHandler(w, kWidgetEvents, False, eventHandler, this);
    }
    XtRemoveCallback(w, XtNdestroyCallback, destroyed, this);
    _entries.erase(it);
    if (_inside == w) {
        _inside = nullptr;
        hide();
    }
}

const char *ToolTipManager::getHelpMessage(Widget w) const
{
    auto it = _entries.find(w);
    return it == _entries.end() ? nullptr : it->second.text.c_str();
}

void ToolTipManager::ensureShell(Widget ref)
{
    if (_shell)
        return;
    // The shell hangs from the topmost ancestor of the application's base widget, or of the
    // entered widget when there is no application.
    Widget parent = theApplication ? theApplication->baseWidget() : ref;
    while (parent && XtParent(parent))
        parent = XtParent(parent);
    if (!parent)
        return;
    // The shell takes the size of each text its label is given.
    _shell = XtVaCreatePopupShell("tooltip", overrideShellWidgetClass, parent, XmNborderWidth, 1, XmNallowShellResize,
                                  True, nullptr);
    _label = XtVaCreateManagedWidget("tip", xmLabelWidgetClass, _shell, XmNmarginWidth, 4, XmNmarginHeight, 2,
                                     XtVaTypedArg, XmNbackground, XmRString, "#FFFFE0", 8, nullptr);
}

void ToolTipManager::cancelTimer()
{
    if (_timer) {
        XtRemoveTimeOut(_timer);
        _timer = 0;
    }
}

void ToolTipManager::popup()
{
    ensureShell(_inside);
    if (!_shell)
        return;
    XmString s = XmStringCreateLtoR(const_cast<char *>(_text.c_str()), (char *)XmFONTLIST_DEFAULT_TAG);
    XtVaSetValues(_label, XmNlabelString, s, nullptr);
    XmStringFree(s);
    Dimension width = 0, height = 0;
    // Read after the new text is set, so the size is that of this text.
    XtVaGetValues(_label, XmNwidth, &width, XmNheight, &height, nullptr);
    // Below and right of the pointer, kept on the screen.
    Screen *screen = XtScreen(_shell);
    // Example: on a 1920 by 1080 screen with an 80 by 20 label and the pointer at (1900, 1070), x
    // = 1912 would run off and becomes 1838, and y = 1088 would too, so the tip goes above the
    // pointer at 1044.
    int x = _x + 12, y = _y + 18;
    if (x + (int)width + 2 > WidthOfScreen(screen))
        x = WidthOfScreen(screen) - (int)width - 2;
    if (y + (int)height + 2 > HeightOfScreen(screen))
        y = _y - (int)height - 6;
    XtVaSetValues(_shell, XmNx, x < 0 ? 0 : x, XmNy, y < 0 ? 0 : y, nullptr);
    XtPopup(_shell, XtGrabNone);
    XRaiseWindow(XtDisplay(_shell), XtWindow(_shell));
    _shown = true;
}

void ToolTipManager::show(const char *text, int rootX, int rootY, unsigned long delayMs)
{
    cancelTimer();
    _text = text ? text : "";
    _x = rootX;
    _y = rootY;
    // A timer needs the application context, so without an application the tip shows at once.
    if (delayMs == 0 || !theApplication)
        popup();
    else
        _timer = XtAppAddTimeOut(theApplication->appContext(), delayMs, timerProc, this);
}

void ToolTipManager::hide()
{
    cancelTimer();
    if (_shell && _shown)
        XtPopdown(_shell);
    // Cleared even when nothing was up, so later calls see no tip.
    _shown = false;
}

Widget ToolTipManager::watchedAt(Widget parent, int x, int y) const
{
    for (const auto &[w, e] : _entries) {
        // Only managed gadgets of this parent count; x and y are relative to the parent's window,
        // as the gadget's own position is.
        if (!e.gadget || XtParent(w) != parent || !XtIsManaged(w))
            continue;
        Position gx = 0, gy = 0;
        Dimension gw = 0, gh = 0;
        XtVaGetValues(w, XmNx, &gx, XmNy, &gy, XmNwidth, &gw, XmNheight, &gh, nullptr);
        if (x >= gx && y >= gy && x < gx + (int)gw && y < gy + (int)gh)
            return w;
    }
    return nullptr;
}

void ToolTipManager::entered(Widget w, XEvent *event)
{
    auto it = _entries.find(w);
    if (it == _entries.end())
        return;
    _inside = w;
    // A copy, because the enter callback may add or remove entries and so invalidate the iterator.
    Entry e = it->second;
    if (e.enter)
        e.enter(w, e.clientData, event);
    if (!CLASS_ENABLE || e.text.empty())
        return;
    int rx = event->type == MotionNotify ? event->xmotion.x_root : event->xcrossing.x_root;
    int ry = event->type == MotionNotify ? event->xmotion.y_root : event->xcrossing.y_root;
    show(e.text.c_str(), rx, ry, _delay);
}

void ToolTipManager::left(Widget w, XEvent *event)
{
    // Acts only for the widget the pointer is recorded as inside; a stale LeaveNotify is ignored.
    if (_inside != w)
        return;
    _inside = nullptr;
    hide();
    auto it = _entries.find(w);
    if (it != _entries.end() && it->second.leave)
        it->second.leave(w, it->second.clientData, event);
}

void ToolTipManager::eventHandler(Widget w, XtPointer clientData, XEvent *event, Boolean *)
{
    auto *self = static_cast<ToolTipManager *>(clientData);
    auto it = self->_entries.find(w);
    // A windowed widget gets its own crossings; a button or key press in it hides the tip.
    if (it != self->_entries.end() && !it->second.gadget) {
        if (event->type == EnterNotify)
            self->entered(w, event);
        else if (event->type == LeaveNotify)
            self->left(w, event);
        else
            self->hide();
        return;
    }
    // A parent of watched gadgets.
    if (event->type == ButtonPress) {
        self->hide();
        return;
    }
    Widget now = nullptr;
    // LeaveNotify leaves now null, so leaving the parent counts as leaving whatever gadget was
    // current.
    if (event->type == MotionNotify)
        now = self->watchedAt(w, event->xmotion.x, event->xmotion.y);
    else if (event->type == EnterNotify)
        now = self->watchedAt(w, event->xcrossing.x, event->xcrossing.y);
    Widget before = self->_inside;
    // _inside counts here only if it is still watched and a child of this parent, so a widget
    // elsewhere is not sent a leave.
    if (before && (self->_entries.count(before) == 0 || XtParent(before) != w))
        before = nullptr;
    if (now == before)
        return;
    if (before)
        self->left(before, event);
    if (now)
        self->entered(now, event);
}

void ToolTipManager::timerProc(XtPointer clientData, XtIntervalId *)
{
    auto *self = static_cast<ToolTipManager *>(clientData);
    // Cleared first: this timeout has fired and must not be removed again by cancelTimer.
    self->_timer = 0;
    self->popup();
}

void ToolTipManager::destroyed(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<ToolTipManager *>(clientData);
    auto it = self->_entries.find(w);
    if (it == self->_entries.end())
        return;
    if (it->second.gadget) {
        Widget parent = XtParent(w);
        if (--self->_parentsWatched[parent] == 0) {
            // When the parent is itself being destroyed its handlers go with it, so the removal is
            // done only for a parent still alive.
            if (!parent->core.being_destroyed)
                XtRemoveEventHandler(parent, kParentEvents, False, eventHandler, self);
            self->_parentsWatched.erase(parent);
        }
    }
    self->_entries.erase(it);
    if (self->_inside == w) {
        self->_inside = nullptr;
        self->hide();
    }
}
