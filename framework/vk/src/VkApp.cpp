#include "vk/VkApp.h"
#include "vk/VkDialogManager.h"
#include "vk/VkTestHook.h"
#include "vk/VkWindow.h"

#include "ks/pfm.h"

#include <Xm/DisplayP.h>
#include <Xm/Xm.h>
#include <X11/Shell.h>
#include <X11/cursorfont.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

VkApp *theApplication = nullptr;

namespace {
// The dialog that shows the busy message.
VkDialogManager *busyDialog = nullptr;

// Motif's shells open the display's input method when they are realized,
// and in a UTF-8 locale opening it reads the locale's whole compose table,
// for a window that may take no typed text at all. Until a widget that
// takes typed text asks for it (VkApp::openInputMethod), the display holds
// a record of an input method that could not be had, which is what Motif
// keeps when there is none: zeroed, it names no input method, no styles
// and no input contexts.
XtPointer deferredInputMethod = nullptr;
const Cardinal kInputMethodRecord = 256; // more than Motif's record needs

void deferInputMethod(Display *display)
{
    auto xm = reinterpret_cast<XmDisplay>(XmGetXmDisplay(display));
    if (!xm || xm->display.xmim_info)
        return;
    deferredInputMethod = XtCalloc(1, kInputMethodRecord);
    xm->display.xmim_info = deferredInputMethod;
}

Widget shellOf(Widget w)
{
    while (w && !XtIsShell(w))
        w = XtParent(w);
    return w;
}

// The value of the toolkit's -display option ("-d" to "-display", as the
// toolkit takes unique abbreviations), the last one given; empty when none.
std::string displayOption(int argc, char **argv)
{
    std::string value;
    for (int i = 1; argv && i + 1 < argc; ++i) {
        const std::string word = argv[i];
        if (word.size() >= 2 && std::string("-display").compare(0, word.size(), word) == 0)
            value = argv[++i];
    }
    return value;
}

bool isUserInput(int type)
{
    return type == KeyPress || type == KeyRelease || type == ButtonPress || type == ButtonRelease ||
        type == MotionNotify;
}
} // namespace

VkApp::VkApp(const char *appClassName, int *argc, char **argv, XrmOptionDescRec *options, int numOptions)
    : VkComponent(appClassName)
{
    _className = _name;
    if (!_className.empty())
        _className[0] = (char)std::toupper((unsigned char)_className[0]);
    theApplication = this;

    // The user's locale (LANG, LC_*) before the display is opened, as Xt
    // programs take it: text and input then follow the user's encoding.
    XtSetLanguageProc(nullptr, nullptr, nullptr);
    XtToolkitInitialize();
    _appContext = XtCreateApplicationContext();
    int dummyArgc = 0;
    int *argcp = argc ? argc : &dummyArgc;
    // The display asked for on the command line, read before the toolkit
    // takes its options out: the one to name when it cannot be opened.
    const std::string asked = displayOption(*argcp, argv);
    _display = XtOpenDisplay(_appContext, nullptr, _name.c_str(), _className.c_str(), options,
                             (Cardinal)(numOptions > 0 ? numOptions : 0), argcp, argv);
    if (!_display) {
        const char *where = XDisplayName(asked.empty() ? nullptr : asked.c_str());
        std::fprintf(stderr, "%s: cannot open display \"%s\"\n", _name.c_str(), where ? where : "");
        std::exit(1);
    }
    // The application shell is never shown; it parents the windows and
    // dialogs, and is realized so that transient dialogs have an owner.
    _baseWidget = XtVaAppCreateShell(_name.c_str(), _className.c_str(), applicationShellWidgetClass, _display,
                                     XmNmappedWhenManaged, False, XmNwidth, 1, XmNheight, 1, nullptr);
    deferInputMethod(_display);
    XtRealizeWidget(_baseWidget);
    installDestroyHandler();

    theErrorDialog = new VkErrorDialog();
    theWarningDialog = new VkWarningDialog();
    theInfoDialog = new VkInfoDialog();
    theQuestionDialog = new VkQuestionDialog();
    theInterruptDialog = new VkInterruptDialog();
    busyDialog = new VkDialogManager("Busy", VkDialogManager::Working);
    busyDialog->setButtonLabels(nullptr, nullptr, nullptr);

    VkTestHook::instance();
}

VkApp::~VkApp()
{
    if (theApplication == this)
        theApplication = nullptr;
}

const char *VkApp::className() { return "VkApp"; }

void VkApp::openInputMethod(Widget w)
{
    if (!deferredInputMethod || !w)
        return;
    auto xm = reinterpret_cast<XmDisplay>(XmGetXmDisplay(XtDisplay(w)));
    if (xm && xm->display.xmim_info == deferredInputMethod) {
        // The next widget that registers opens the real one.
        xm->display.xmim_info = nullptr;
        XtFree(static_cast<char *>(deferredInputMethod));
    }
    deferredInputMethod = nullptr;
}

void VkApp::run()
{
    for (;;) {
        XEvent event;
        XtAppNextEvent(_appContext, &event);
        dispatchEvent(&event);
        VkTestHook::pumped();
    }
}

void VkApp::terminate(int status)
{
    if (_display)
        XFlush(_display);
    pfm_exit(status);
}

void VkApp::handlePendingEvents()
{
    if (!_display)
        return;
    XFlush(_display);
    // Bounded, so that a timer that keeps re-arming itself cannot hold us.
    for (int guard = 0; guard < 100000; ++guard) {
        XtInputMask mask = XtAppPending(_appContext);
        if (!mask)
            break;
        if (mask & XtIMXEvent) {
            XEvent event;
            XtAppNextEvent(_appContext, &event);
            dispatchEvent(&event);
        } else {
            XtAppProcessEvent(_appContext, mask & ~XtIMXEvent);
        }
    }
    VkTestHook::pumped();
}

void VkApp::quitYourself()
{
    for (VkSimpleWindow *w : _windows)
        if (!w->okToQuit())
            return;
    terminate(0);
}

void VkApp::handleRawEvent(XEvent *) {}

void VkApp::raise()
{
    for (VkSimpleWindow *w : _windows)
        w->raise();
}

void VkApp::lower()
{
    for (VkSimpleWindow *w : _windows)
        if (w->shellWidget() && XtIsRealized(w->shellWidget()))
            XLowerWindow(_display, XtWindow(w->shellWidget()));
}

void VkApp::iconify()
{
    for (VkSimpleWindow *w : _windows)
        w->iconify();
}

void VkApp::open()
{
    for (VkSimpleWindow *w : _windows)
        w->show();
}

void VkApp::setCursorOnShells(bool busy)
{
    if (busy && !_busyCursor)
        _busyCursor = XCreateFontCursor(_display, XC_watch);
    for (VkSimpleWindow *w : _windows) {
        Widget shell = w->shellWidget();
        if (!shell || !XtIsRealized(shell))
            continue;
        if (busy)
            XDefineCursor(_display, XtWindow(shell), _busyCursor);
        else
            XUndefineCursor(_display, XtWindow(shell));
    }
    XFlush(_display);
}

void VkApp::busyCursor() { setCursorOnShells(true); }

void VkApp::normalCursor() { setCursorOnShells(false); }

void VkApp::busy(const char *message, Widget parent)
{
    if (_busyLevel++ == 0)
        busyCursor();
    if (message && *message)
        busyDialog->post(message, nullptr, nullptr, nullptr, nullptr, parent);
}

void VkApp::veryBusy(const char *message, Widget parent)
{
    if (_busyLevel++ == 0)
        busyCursor();
    if (message && *message)
        theInterruptDialog->post(message, nullptr, nullptr, nullptr, nullptr, parent);
}

void VkApp::notBusy()
{
    if (_busyLevel == 0)
        return;
    if (_busyLevel == 1) {
        // Input that reached the server while busy was meant for a screen
        // the user could not use: drop what is still queued, keep the rest.
        XSync(_display, False);
        std::vector<XEvent> kept;
        XEvent event;
        const long mask = KeyPressMask | KeyReleaseMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask;
        while (XCheckMaskEvent(_display, mask, &event))
            if (!inputDiscarded(&event))
                kept.push_back(event);
        for (auto it = kept.rbegin(); it != kept.rend(); ++it)
            XPutBackEvent(_display, &*it);
    }
    if (--_busyLevel == 0) {
        normalCursor();
        if (busyDialog->isPosted())
            busyDialog->hide();
    }
}

void VkApp::progressing(const char *message)
{
    if (message && *message && busyDialog->isPosted())
        busyDialog->post(message);
    handlePendingEvents();
}

void VkApp::registerWindow(VkSimpleWindow *window)
{
    if (std::find(_windows.begin(), _windows.end(), window) == _windows.end())
        _windows.push_back(window);
}

void VkApp::unregisterWindow(VkSimpleWindow *window)
{
    _windows.erase(std::remove(_windows.begin(), _windows.end(), window), _windows.end());
}

void VkApp::allowInput(Widget shell)
{
    if (shell)
        _inputShells.push_back(shell);
}

void VkApp::disallowInput(Widget shell)
{
    auto it = std::find(_inputShells.rbegin(), _inputShells.rend(), shell);
    if (it != _inputShells.rend())
        _inputShells.erase(std::next(it).base());
}

bool VkApp::inputDiscarded(const XEvent *event) const
{
    if (_busyLevel == 0 || !isUserInput(event->type))
        return false;
    Widget shell = shellOf(XtWindowToWidget(_display, event->xany.window));
    return !shell || std::find(_inputShells.begin(), _inputShells.end(), shell) == _inputShells.end();
}

namespace {
// Another client's request for the clipboard is answered by the toolkit's
// clipboard code, which loses a block on every request. Its functions carry
// no names a leak checker could match, so the request goes through a frame
// of its own (neither inlined nor left by a tail call) that the sanitizer
// run's suppressions name.
__attribute__((noinline, optimize("no-optimize-sibling-calls"))) Boolean dispatchClipboardRequest(XEvent *event)
{
    return XtDispatchEvent(event);
}
} // namespace

bool VkApp::dispatchEvent(XEvent *event)
{
    if (inputDiscarded(event))
        return false;
    bool clipboard = event->type == SelectionRequest &&
        event->xselectionrequest.selection == XInternAtom(event->xany.display, "CLIPBOARD", False);
    if (!(clipboard ? dispatchClipboardRequest(event) : XtDispatchEvent(event)))
        handleRawEvent(event);
    return true;
}
