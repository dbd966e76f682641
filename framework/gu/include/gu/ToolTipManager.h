// Tool tips: a short text popped up near the pointer over watched widgets.
#ifndef GU_TOOLTIPMANAGER_H
#define GU_TOOLTIPMANAGER_H

#include <X11/Intrinsic.h>
#include <map>
#include <string>

class ToolTipManager {
public:
    static ToolTipManager *getInstance();
    // Whether tips pop up over watched widgets (the explicit show works
    // regardless).
    static bool CLASS_ENABLE;
    static void setEnable(bool enable);

    // Watches a widget or gadget: entering it runs enterCb (when given) and
    // pops the text up after the delay; leaving it, pressing in it or its
    // destruction take the tip down (leaveCb runs on leaving). Registering
    // a widget again replaces its text and callbacks.
    void addManage(Widget w, const char *text, XtCallbackProc enterCb = nullptr, XtCallbackProc leaveCb = nullptr,
                   XtPointer clientData = nullptr);
    void removeManage(Widget w);
    // The text registered for the widget, or null.
    const char *getHelpMessage(Widget w) const;
    void setDelayPopupTime(unsigned long ms) { _delay = ms; }
    unsigned long delayPopupTime() const { return _delay; }

    // Pops the text up at the root position after `delayMs`.
    void show(const char *text, int rootX, int rootY, unsigned long delayMs);
    void hide();
    bool isShown() const { return _shown; }
    const std::string &shownText() const { return _text; }
    Widget tipShell() const { return _shell; }

private:
    ToolTipManager() = default;
    struct Entry {
        std::string text;
        XtCallbackProc enter;
        XtCallbackProc leave;
        XtPointer clientData;
        bool gadget;
    };
    void ensureShell(Widget ref);
    void popup();
    void cancelTimer();
    Widget watchedAt(Widget w, int x, int y) const;
    void entered(Widget w, XEvent *event);
    void left(Widget w, XEvent *event);
    static void eventHandler(Widget, XtPointer, XEvent *, Boolean *);
    static void timerProc(XtPointer, XtIntervalId *);
    static void destroyed(Widget, XtPointer, XtPointer);

    std::map<Widget, Entry> _entries;
    std::map<Widget, int> _parentsWatched; // gadget parents: number of gadgets
    Widget _shell = nullptr;
    Widget _label = nullptr;
    Widget _inside = nullptr; // watched widget under the pointer
    XtIntervalId _timer = 0;
    unsigned long _delay = 1000;
    std::string _text;
    int _x = 0, _y = 0;
    bool _shown = false;
};

#endif
