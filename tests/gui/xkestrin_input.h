// Real input for a running vexa_xkestrin: pointer and key events through
// the XTest extension of the test binary's Xvfb, the clipboard read as a
// second client does, and windows resized as a window manager would.
// Include <gtest/gtest.h> before this header.
#pragma once

#include "xkestrin_run.h"

#include <X11/Xatom.h>
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace xkinput {

// A "geometry NAME window=0x.. x=.. y=.. width=.. height=.." record.
struct Geometry {
    bool ok = false;
    unsigned long window = 0;
    int x = 0, y = 0, width = 0, height = 0;
    int centerX() const { return x + width / 2; }
    int centerY() const { return y + height / 2; }
};

inline Geometry parseGeometry(const std::string &record)
{
    Geometry g;
    std::size_t at = record.find(" window=");
    if (at == std::string::npos)
        return g;
    g.ok = std::sscanf(record.c_str() + at, " window=%lx x=%d y=%d width=%d height=%d", &g.window, &g.x, &g.y, &g.width,
                       &g.height) == 5;
    return g;
}

// Asks the running program where a widget is: the script must hold
// "geometry NAME" at this point. Empty when it never said.
inline Geometry geometryOf(const xkrun::Running &r, const std::string &name)
{
    return parseGeometry(xkrun::waitForRecord(r, "geometry " + name + " "));
}

class Input {
public:
    Input() : m_display(XOpenDisplay(nullptr)) {}
    ~Input()
    {
        if (m_display)
            XCloseDisplay(m_display);
    }
    Input(const Input &) = delete;
    Input &operator=(const Input &) = delete;

    Display *display() const { return m_display; }
    bool ok() const
    {
        int event = 0, error = 0, major = 0, minor = 0;
        return m_display && XTestQueryExtension(m_display, &event, &error, &major, &minor);
    }

    void moveTo(int x, int y)
    {
        XTestFakeMotionEvent(m_display, 0, x, y, CurrentTime);
        XSync(m_display, False);
    }
    void press(unsigned button = 1)
    {
        XTestFakeButtonEvent(m_display, button, True, CurrentTime);
        XSync(m_display, False);
    }
    void releaseButton(unsigned button = 1)
    {
        XTestFakeButtonEvent(m_display, button, False, CurrentTime);
        XSync(m_display, False);
    }
    void click(int x, int y, unsigned button = 1)
    {
        moveTo(x, y);
        press(button);
        releaseButton(button);
    }
    void click(const Geometry &g) { click(g.centerX(), g.centerY()); }
    // One notch of the mouse wheel over a point: button 5 down, 4 up.
    void wheel(int x, int y, bool down) { click(x, y, down ? 5 : 4); }
    // A button (the first unless told) down at the first point, moved in
    // steps to the second, up.
    void drag(int x1, int y1, int x2, int y2, unsigned button = 1)
    {
        moveTo(x1, y1);
        press(button);
        for (int i = 1; i <= 8; ++i)
            moveTo(x1 + (x2 - x1) * i / 8, y1 + (y2 - y1) * i / 8);
        releaseButton(button);
    }

    // A key with modifiers held (keysyms such as XK_Alt_L, XK_Control_L);
    // Shift is added when the keysym needs it.
    void key(KeySym sym, std::initializer_list<KeySym> modifiers = {})
    {
        KeyCode code = XKeysymToKeycode(m_display, sym);
        bool shift = code && XkbKeycodeToKeysym(m_display, code, 0, 0) != sym &&
            XkbKeycodeToKeysym(m_display, code, 0, 1) == sym;
        for (KeySym m : modifiers)
            fakeKey(m, true);
        if (shift)
            fakeKey(XK_Shift_L, true);
        XTestFakeKeyEvent(m_display, code, True, CurrentTime);
        XTestFakeKeyEvent(m_display, code, False, CurrentTime);
        if (shift)
            fakeKey(XK_Shift_L, false);
        for (auto m = modifiers.end(); m != modifiers.begin();)
            fakeKey(*--m, false);
        XSync(m_display, False);
    }
    // Types printable ASCII text and newlines.
    void type(const std::string &text)
    {
        for (char c : text)
            key(c == '\n' ? XK_Return : (KeySym)(unsigned char)c);
    }

    // A key whose keysym the keyboard may lack (a Latin-1 letter, say): a
    // key without keysyms is given it for good, as xdotool does (given back
    // at once, the program could see the press after the change back).
    void keysym(KeySym sym)
    {
        if (!XKeysymToKeycode(m_display, sym)) {
            int min = 0, max = 0, per = 0;
            XDisplayKeycodes(m_display, &min, &max);
            KeySym *map = XGetKeyboardMapping(m_display, (KeyCode)min, max - min + 1, &per);
            int spare = 0;
            for (int k = max; k >= min && !spare; --k) {
                bool empty = true;
                for (int j = 0; j < per; ++j)
                    empty = empty && map[(k - min) * per + j] == NoSymbol;
                spare = empty ? k : 0;
            }
            XFree(map);
            if (!spare)
                return;
            KeySym both[2] = {sym, sym};
            XChangeKeyboardMapping(m_display, spare, 2, both, 1);
            XSync(m_display, False);
        }
        key(sym);
    }

    // Keyboard focus to a window, as a window manager gives it.
    void focus(unsigned long window)
    {
        XSetInputFocus(m_display, (Window)window, RevertToPointerRoot, CurrentTime);
        XSync(m_display, False);
    }
    // A new size for a top-level window, as a window manager sets it.
    void resize(unsigned long window, int width, int height)
    {
        XResizeWindow(m_display, (Window)window, (unsigned)width, (unsigned)height);
        XSync(m_display, False);
    }
    // The window manager's close request to a top-level window.
    void closeWindow(unsigned long window)
    {
        XEvent e{};
        e.xclient.type = ClientMessage;
        e.xclient.window = (Window)window;
        e.xclient.message_type = XInternAtom(m_display, "WM_PROTOCOLS", False);
        e.xclient.format = 32;
        e.xclient.data.l[0] = (long)XInternAtom(m_display, "WM_DELETE_WINDOW", False);
        e.xclient.data.l[1] = CurrentTime;
        XSendEvent(m_display, (Window)window, False, NoEventMask, &e);
        XSync(m_display, False);
    }
    // The top-level window (a child of the root) that holds a window.
    unsigned long topLevelOf(unsigned long window)
    {
        Window w = (Window)window, root = 0, parent = 0, *children = nullptr;
        unsigned n = 0;
        for (;;) {
            if (!XQueryTree(m_display, w, &root, &parent, &children, &n))
                return 0;
            if (children)
                XFree(children);
            if (parent == root)
                return w;
            w = parent;
        }
    }

    // The text a selection holds (CLIPBOARD by default), converted to the
    // target (STRING by default, or the locale's encoding such as "UTF-8")
    // as another client would ask for it;
    // "<none>" when no owner answered within 5 s.
    std::string selectionText(const char *selection = "CLIPBOARD", const char *target = "STRING")
    {
        Window w = XCreateSimpleWindow(m_display, DefaultRootWindow(m_display), 0, 0, 1, 1, 0, 0, 0);
        Atom sel = XInternAtom(m_display, selection, False);
        Atom prop = XInternAtom(m_display, "VEXA_TEST_SELECTION", False);
        XConvertSelection(m_display, sel, XInternAtom(m_display, target, False), prop, w, CurrentTime);
        XFlush(m_display);
        std::string text = "<none>";
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < end) {
            XEvent e;
            if (!XCheckTypedWindowEvent(m_display, w, SelectionNotify, &e)) {
                usleep(10000);
                continue;
            }
            if (e.xselection.property == None)
                break;
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, after = 0;
            unsigned char *data = nullptr;
            if (XGetWindowProperty(m_display, w, prop, 0, 1 << 20, True, AnyPropertyType, &type, &format, &items,
                                   &after, &data) == Success &&
                data) {
                text.assign(reinterpret_cast<char *>(data), items);
                XFree(data);
            }
            break;
        }
        XDestroyWindow(m_display, w);
        XSync(m_display, False);
        return text;
    }

    // Writes the top-level window that holds a window as
    // <build>/screenshots/<name>.png, for people to look at.
    bool screenshot(unsigned long window, const std::string &name)
    {
        Window shell = (Window)topLevelOf(window);
        XWindowAttributes attrs;
        if (!shell || !XGetWindowAttributes(m_display, shell, &attrs))
            return false;
        mkdir(VEXA_BINARY_DIR "/screenshots", 0755);
        return vexa::xtest::write_png(vexa::xtest::read_pixels(m_display, shell, 0, 0, attrs.width, attrs.height),
                                      VEXA_BINARY_DIR "/screenshots/" + name + ".png");
    }

private:
    void fakeKey(KeySym sym, bool down)
    {
        XTestFakeKeyEvent(m_display, XKeysymToKeycode(m_display, sym), down, CurrentTime);
    }
    Display *m_display;
};

// A pane's pixels, and the bands of rows that hold its lines: a band is a
// run of rows with any pixel other than the background (the empty area at
// the bottom of the pane). A margin at the edges keeps the widget's
// shadow and highlight out.
struct PanePixels {
    vexa::xtest::Pixels px;
    unsigned long background = 0;
    struct Band {
        int top = 0, bottom = 0, left = 0, right = 0;
    };
    std::vector<Band> bands;
    static const int kMargin = 4;

    bool ink(int x, int y) const { return px.at(x, y) != background; }
    // Pixels of exactly this value inside a band.
    int count(const Band &b, unsigned long pixel) const
    {
        int n = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = kMargin; x < px.width - kMargin; ++x)
                n += px.at(x, y) == pixel;
        return n;
    }
    // The longest run of pixels of this value along one row of a band.
    int longestRun(const Band &b, unsigned long pixel) const
    {
        int best = 0;
        for (int y = b.top; y <= b.bottom; ++y)
            for (int x = kMargin, run = 0; x < px.width - kMargin; ++x) {
                run = px.at(x, y) == pixel ? run + 1 : 0;
                best = std::max(best, run);
            }
        return best;
    }
    // Whether the rows from `from` down are the same in both.
    bool sameBelow(const PanePixels &o, int from) const
    {
        if (px.width != o.px.width || px.height != o.px.height)
            return false;
        for (int y = from; y < px.height; ++y)
            for (int x = 0; x < px.width; ++x)
                if (px.at(x, y) != o.px.at(x, y))
                    return false;
        return true;
    }
};

// A pane's pixels as read, with their bands.
inline PanePixels panePixels(const vexa::xtest::Pixels &pixels)
{
    PanePixels p;
    p.px = pixels;
    if (p.px.width < 4 * PanePixels::kMargin || p.px.height < 4 * PanePixels::kMargin)
        return p;
    const int m = PanePixels::kMargin;
    p.background = p.px.at(p.px.width / 2, p.px.height - m - 1);
    bool inBand = false;
    for (int y = m; y < p.px.height - m; ++y) {
        int left = -1, right = -1;
        for (int x = m; x < p.px.width - m; ++x)
            if (p.ink(x, y)) {
                if (left < 0)
                    left = x;
                right = x;
            }
        if (left < 0) {
            inBand = false;
            continue;
        }
        if (!inBand)
            p.bands.push_back({y, y, left, right});
        PanePixels::Band &b = p.bands.back();
        b.bottom = y;
        b.left = std::min(b.left, left);
        b.right = std::max(b.right, right);
        inBand = true;
    }
    return p;
}

inline PanePixels grabPane(Display *display, const Geometry &g)
{
    return panePixels(vexa::xtest::read_pixels(display, (Window)g.window, 0, 0, (unsigned)g.width, (unsigned)g.height));
}

} // namespace xkinput
