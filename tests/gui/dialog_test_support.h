// Driving the program's dialogs as a user does, in-process: real pointer
// clicks and key presses through XTest, also while a dialog runs its own
// modal loop (a script of steps run from a timer inside that loop).
#pragma once

#include "viewer_test_support.h"

#include "vk/VkTestHook.h"

#include <X11/XKBlib.h>
#include <X11/keysym.h>
#include <Xm/ComboBox.h>
#include <Xm/List.h>

#include <chrono>
#include <functional>

namespace dialogtest {

inline Display *display() { return theApplication->display(); }

// The widget named `path` (see VkTestHook::findWidget); fails the test when
// there is none.
inline Widget find(const char *path)
{
    Widget w = VkTestHook::findWidget(path);
    EXPECT_NE(w, nullptr) << "no widget " << path;
    return w;
}

// Sends a click at (x, y) of the widget (its centre when negative) without
// waiting for it to be handled.
inline void sendClick(Widget w, int x = -1, int y = -1)
{
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    Position rx = 0, ry = 0;
    XtTranslateCoords(w, (Position)(x < 0 ? width / 2 : x), (Position)(y < 0 ? height / 2 : y), &rx, &ry);
    Display *d = display();
    XTestFakeMotionEvent(d, DefaultScreen(d), rx, ry, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
}

// Sends one key, with shift when the keysym sits at the shifted level.
inline void sendKey(KeySym sym, bool control = false)
{
    Display *d = display();
    KeyCode code = XKeysymToKeycode(d, sym);
    if (!code)
        return;
    bool shift = XkbKeycodeToKeysym(d, code, 0, 0) != sym;
    KeyCode shiftCode = XKeysymToKeycode(d, XK_Shift_L), controlCode = XKeysymToKeycode(d, XK_Control_L);
    if (control)
        XTestFakeKeyEvent(d, controlCode, True, 0);
    if (shift)
        XTestFakeKeyEvent(d, shiftCode, True, 0);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    if (shift)
        XTestFakeKeyEvent(d, shiftCode, False, 0);
    if (control)
        XTestFakeKeyEvent(d, controlCode, False, 0);
    XFlush(d);
}

// Types printable ASCII text.
inline void sendText(const char *text)
{
    for (const char *p = text; *p; ++p)
        sendKey(*p == ' ' ? XK_space : (KeySym)(unsigned char)*p);
}

// The same, each followed by handling everything it caused.
inline void click(Widget w, int x = -1, int y = -1)
{
    sendClick(w, x, y);
    guitest::pumpIdle();
}
inline void type(const char *text)
{
    sendText(text);
    guitest::pumpIdle();
}
inline void key(KeySym sym, bool control = false)
{
    sendKey(sym, control);
    guitest::pumpIdle();
}

// Whether the widget's window is on the screen.
inline bool viewable(Widget w)
{
    if (!w || !XtIsRealized(w))
        return false;
    XWindowAttributes a;
    return XGetWindowAttributes(display(), XtWindow(w), &a) && a.map_state == IsViewable;
}

// The centre of a list item, in the list's coordinates; false when the
// item is not shown.
inline bool itemCentre(Widget list, int position, int *x, int *y)
{
    Position ix = 0, iy = 0;
    Dimension iw = 0, ih = 0;
    if (!XmListPosToBounds(list, position, &ix, &iy, &iw, &ih))
        return false;
    *x = ix + iw / 2;
    *y = iy + ih / 2;
    return true;
}

// Runs steps one after another from inside whatever event loop is running
// (a dialog's modal loop included): each step runs once the display has
// nothing pending, and a step that answers false is tried again later.
// When the whole script outlives its time, `onTimeout` runs (to end the
// loop) and the script counts as failed.
class Script {
public:
    using Step = std::function<bool()>;
    Script &then(std::function<void()> action)
    {
        _steps.push_back([action] {
            action();
            return true;
        });
        return *this;
    }
    Script &until(Step condition)
    {
        _steps.push_back(std::move(condition));
        return *this;
    }
    void start(std::function<void()> onTimeout, int ms = 20000)
    {
        _onTimeout = std::move(onTimeout);
        _deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        arm();
    }
    bool finished() const { return _next >= _steps.size(); }
    bool timedOut() const { return _timedOut; }
    std::size_t stepsDone() const { return _next; }

private:
    void arm() { XtAppAddTimeOut(theApplication->appContext(), 30, tick, this); }
    static void tick(XtPointer client, XtIntervalId *)
    {
        auto *self = static_cast<Script *>(client);
        if (self->finished())
            return;
        if (std::chrono::steady_clock::now() > self->_deadline) {
            self->_timedOut = true;
            if (self->_onTimeout)
                self->_onTimeout();
            return;
        }
        XSync(display(), False);
        if (!(XtAppPending(theApplication->appContext()) & XtIMXEvent) && self->_steps[self->_next]())
            ++self->_next;
        if (!self->finished())
            self->arm();
    }
    std::vector<Step> _steps;
    std::size_t _next = 0;
    std::function<void()> _onTimeout;
    std::chrono::steady_clock::time_point _deadline;
    bool _timedOut = false;
};

// Script steps that choose an item of a drop-down combo box as a user
// does: the arrow opens the list, the item is scrolled into view and
// clicked. The combo box is looked up when the steps run.
inline void chooseInCombo(Script &script, std::function<Widget()> comboOf, int position)
{
    script.then([comboOf] {
        Widget combo = comboOf();
        Dimension width = 0, height = 0;
        XtVaGetValues(combo, XmNwidth, &width, XmNheight, &height, nullptr);
        sendClick(combo, width - 8, height / 2);
    });
    script.until([comboOf, position] {
        Widget list = nullptr;
        XtVaGetValues(comboOf(), XmNlist, &list, nullptr);
        if (!list || !viewable(list))
            return false;
        int top = 0, visible = 0;
        XtVaGetValues(list, XmNtopItemPosition, &top, XmNvisibleItemCount, &visible, nullptr);
        if (position < top || position >= top + visible) {
            XmListSetBottomPos(list, position);
            return false;
        }
        int x = 0, y = 0;
        if (!itemCentre(list, position, &x, &y))
            return false;
        sendClick(list, x, y);
        return true;
    });
}
inline void chooseInCombo(Script &script, Widget combo, int position)
{
    chooseInCombo(
        script, [combo] { return combo; }, position);
}

// Pixels of a widget that have exactly this colour.
inline int pixelsOf(Widget w, Pixel colour)
{
    vexa::xtest::Pixels p = viewertest::shot(w);
    return viewertest::count(p, colour, 0, 0, p.width, p.height);
}

} // namespace dialogtest
