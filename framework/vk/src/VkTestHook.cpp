/*
 * Drives a running Motif application from a line-based script named by VEXA_TEST_HOOK, and writes
 * what it sees as one-line records to memory and to a log file. The script is read once at
 * startup. Watch and hold lines take effect at once; every other line is queued in _commands and
 * run one at a time from an Xt work procedure, only when no X event is pending. Waits, awaits and
 * modal dialog answers block the queue through _waiting and _pending, and their timer callbacks
 * resume it through schedule(). Widgets are named by slash-separated name paths searched under the
 * application's base widget, and widgetState turns a widget into the text that watch and state
 * records show.
 */
#include "vk/VkTestHook.h"

#include "vk/VkApp.h"
#include "vk/VkDialogManager.h"
#include "vk/VkXmText.h"

#include "ks/fileutl.h"

#include <Xm/ArrowB.h>
#include <Xm/CascadeB.h>
#include <Xm/CascadeBG.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/LabelG.h>
#include <Xm/PushB.h>
#include <Xm/PushBG.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <Xm/Text.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>
#include <Xm/ToggleBG.h>
#include <X11/IntrinsicP.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

namespace {
// Set on the first instance() call, so the environment is read only once even when no hook is
// made.
bool hookChecked = false;
// The single hook, or null when the variable is unset or empty; the static callbacks reach it
// through this pointer.
VkTestHook *hookInstance = nullptr;

// Splits off the first word delimited by blanks or tabs. rest gets the remainder, with leading
// blanks and tabs and trailing blanks, tabs and carriage returns removed. For example, "  set  opt
// 1\r" gives "set" and rest "opt 1". An all-blank line gives "" and an empty rest.
std::string firstWord(const std::string &line, std::string *rest)
{
    std::size_t b = line.find_first_not_of(" \t");
    if (b == std::string::npos) {
        if (rest)
            rest->clear();
        return "";
    }
    std::size_t e = line.find_first_of(" \t", b);
    std::string word = line.substr(b, e == std::string::npos ? std::string::npos : e - b);
    if (rest) {
        std::size_t r = e == std::string::npos ? std::string::npos : line.find_first_not_of(" \t", e);
        *rest = r == std::string::npos ? "" : line.substr(r);
        while (!rest->empty() && (rest->back() == ' ' || rest->back() == '\t' || rest->back() == '\r'))
            rest->pop_back();
    }
    return word;
}

// The rendition text widget reads its resources under XmText's class name
// without being an XmText; the framework does not link it.
bool isRenditionText(Widget w) { return !XmIsText(w) && std::strcmp(XtClass(w)->core_class.class_name, "XmText") == 0; }

// Covers both the widget and the gadget form, so set, activate and widgetState treat either one as
// a toggle.
bool isToggle(Widget w) { return XmIsToggleButton(w) || XmIsToggleButtonGadget(w); }

// Walks up from w's parent and matches parts from the end backwards. Ancestors with other names
// are skipped, so "form/ok" matches an ok button at any depth below a form. A one-part path starts
// at i = -1 and always passes.
bool hasAncestors(Widget w, const std::vector<std::string> &parts)
{
    // parts[0..n-2] must appear, in order, among the ancestors of w.
    int i = (int)parts.size() - 2;
    for (Widget p = XtParent(w); p && i >= 0; p = XtParent(p))
        if (parts[(std::size_t)i] == XtName(p))
            --i;
    return i < 0;
}

// The `skip`+1-th match in creation order (children, then pop-ups).
Widget search(Widget w, const std::vector<std::string> &parts, int &skip)
{
    // skip is decremented only on a full match of name and ancestors, and the match that finds it
    // at zero is returned. So skip = 1 returns the second match.
    if (parts.back() == XtName(w) && hasAncestors(w, parts) && skip-- == 0)
        return w;
    if (XtIsComposite(w)) {
        CompositeWidget c = (CompositeWidget)w;
        for (Cardinal i = 0; i < c->composite.num_children; ++i)
            if (Widget f = search(c->composite.children[i], parts, skip))
                return f;
    }
    // Pop-up shells sit in popup_list rather than among the children, so dialogs are searched
    // there too. XtIsWidget excludes gadgets, which have no core pop-up fields.
    if (XtIsWidget(w))
        for (Cardinal i = 0; i < w->core.num_popups; ++i)
            if (Widget f = search(w->core.popup_list[i], parts, skip))
                return f;
    return nullptr;
}
} // namespace

// Reads the environment on the first call only, and builds and loads the hook when VEXA_TEST_HOOK
// is non-empty. Every later call, once theApplication exists, tries to schedule the next command,
// so calls made before the application exists only load the script.
VkTestHook *VkTestHook::instance()
{
    if (!hookChecked) {
        hookChecked = true;
        const char *script = std::getenv("VEXA_TEST_HOOK");
        if (script && *script) {
            hookInstance = new VkTestHook();
            hookInstance->load(script);
        }
    }
    if (hookInstance && theApplication)
        hookInstance->schedule();
    return hookInstance;
}

// The log goes to VEXA_TEST_HOOK_LOG when it is set, else to the script path with ".log" added.
// The script "-" means there is no script file, so without the variable nothing is logged. Each
// line of the file is passed to command() in order.
void VkTestHook::load(const char *script)
{
    std::string log;
    if (const char *l = std::getenv("VEXA_TEST_HOOK_LOG"); l && *l)
        log = l;
    else if (std::strcmp(script, "-") != 0)
        log = std::string(script) + ".log";
    if (!log.empty())
        _logFd = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (std::strcmp(script, "-") == 0)
        return;
    std::ifstream in(script);
    if (!in) {
        // The log is already open at this point, so the failure shows up in it.
        record(std::string("error cannot read script ") + script);
        return;
    }
    std::string line;
    while (std::getline(in, line))
        command(line.c_str());
}

// Ignores blank lines and lines whose first word starts with '#'. watch and hold are registered at
// once and never queued. Every other line is queued as written, unknown words included, and runOne
// reports those later.
void VkTestHook::command(const char *line)
{
    std::string rest;
    std::string word = firstWord(line ? line : "", &rest);
    if (word.empty() || word[0] == '#')
        return;
    if (word == "watch") {
        Watch watch;
        watch.path = rest;
        _watches.push_back(watch);
        return;
    }
    if (word == "hold") {
        Hold hold;
        // "hold LEAF RELEASE": LEAF is a bare file name, and RELEASE is the rest of the line, a
        // path whose existence ends the hold.
        hold.leaf = firstWord(rest, &hold.release);
        _holds.push_back(hold);
        // Installed on every hold line, so newFileOpened hears of each new file the file utilities
        // open.
        fileutl_new_set_observer(newFileOpened);
        return;
    }
    _commands.emplace_back(line);
    if (theApplication)
        schedule();
}

// Receives the temporary path and the final name of a file being written. It matches the last
// component of the final name against the holds, and the first matching hold is used up, so each
// hold stops one write. It records "writing NAME TEMP" and then blocks, checking for the release
// file every 20 ms. After 120000 / 20 = 6000 ticks, about two minutes, it records a timeout and
// returns.
void VkTestHook::newFileOpened(const char *temporary, const char *name)
{
    if (!hookInstance)
        return;
    std::string path = name;
    // For example, "/tmp/a/b.txt" gives "b.txt"; a name with no '/' is used whole.
    std::string leaf = path.substr(path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1);
    auto &holds = hookInstance->_holds;
    auto hold = std::find_if(holds.begin(), holds.end(), [&leaf](const Hold &h) { return h.leaf == leaf; });
    if (hold == holds.end())
        return;
    // Copied before the erase, which invalidates the iterator.
    const std::string release = hold->release;
    holds.erase(hold);
    hookInstance->record("writing " + path + " " + temporary);
    // Nothing of the program runs meanwhile: not even the event loop.
    const int tickMs = 20;
    for (int ticks = 0; access(release.c_str(), F_OK) != 0; ++ticks) {
        if (ticks == 120000 / tickMs) {
            hookInstance->record("hold " + leaf + " timeout");
            return;
        }
        usleep(tickMs * 1000);
    }
}

// Keeps every line in _records. When a log is open, it also writes the line with a newline
// straight away, so the log grows while the program runs; short or failed writes are ignored.
void VkTestHook::record(const std::string &line)
{
    _records.push_back(line);
    if (_logFd >= 0) {
        std::string l = line + "\n";
        ssize_t ignored = write(_logFd, l.data(), l.size());
        (void)ignored;
    }
}

// Keeps a value on a single record line: a backslash becomes two backslashes, a newline becomes
// backslash-n, and a tab becomes backslash-t.
std::string VkTestHook::escape(const std::string &text)
{
    std::string r;
    for (char c : text) {
        if (c == '\\')
            r += "\\\\";
        else if (c == '\n')
            r += "\\n";
        else if (c == '\t')
            r += "\\t";
        else
            r += c;
    }
    return r;
}

// Adds at most one work procedure at a time. It does nothing while a wait, await or dialog answer
// is outstanding, or once the queue is used up. answer and interrupt lines never run from the
// queue; they are consumed when a dialog calls dialogPosted or interruptPosted.
void VkTestHook::schedule()
{
    if (_scheduled || _waiting || _pending || _next >= _commands.size())
        return;
    std::string word = firstWord(_commands[_next], nullptr);
    if (word == "answer" || word == "interrupt")
        return; // waits for its dialog
    _scheduled = true;
    XtAppAddWorkProc(theApplication->appContext(), workProc, this);
}

// Runs when Xt is idle. After XSync, any X event already queued means the program still has input
// to handle, so returning False keeps this procedure for a later pass. Otherwise it records watch
// changes, runs one command and, on success, adds a fresh work procedure. Returning True removes
// this one.
Boolean VkTestHook::workProc(XtPointer clientData)
{
    auto *self = static_cast<VkTestHook *>(clientData);
    // Idle means the server has nothing more for us either.
    Display *dpy = theApplication->display();
    XSync(dpy, False);
    if (XtAppPending(theApplication->appContext()) & XtIMXEvent)
        return False;
    // Cleared before runOne, so the schedule() call below may add the next work procedure.
    self->_scheduled = false;
    self->checkWatches();
    if (self->runOne())
        self->schedule();
    return True;
}

// Refreshes the watches and restarts the queue, unless a work procedure is already pending.
void VkTestHook::idle()
{
    checkWatches();
    if (!_scheduled)
        schedule();
}

// Static so callers need no instance. It only refreshes watches and never runs commands.
void VkTestHook::pumped()
{
    if (hookInstance && theApplication)
        hookInstance->checkWatches();
}

// A watch whose path has no widget yet is retried on every check, so a watch may name a widget
// created later. When a widget is first found, a destroy callback is added for it. Each check then
// records only the watches whose state changed.
void VkTestHook::checkWatches()
{
    for (Watch &watch : _watches) {
        if (!watch.widget) {
            watch.widget = findWidget(watch.path.c_str());
            if (!watch.widget)
                continue;
            XtAddCallback(watch.widget, XtNdestroyCallback, watchedDestroyed, this);
        }
        recordWatch(watch);
    }
}

// Records "watch PATH STATE" only when the state text differs from the last one recorded for this
// watch.
void VkTestHook::recordWatch(Watch &watch)
{
    std::string state = widgetState(watch.widget);
    if (state == watch.last)
        return;
    watch.last = state;
    record("watch " + watch.path + " " + state);
}

void VkTestHook::watchedDestroyed(Widget w, XtPointer clientData, XtPointer)
{
    // The widget is still whole here: its last state is recorded before it
    // goes, and a widget of that name made later is watched anew.
    auto *self = static_cast<VkTestHook *>(clientData);
    // Several watches may be bound to the same widget; each one is recorded and unbound.
    for (Watch &watch : self->_watches) {
        if (watch.widget != w)
            continue;
        self->recordWatch(watch);
        // Unbinding makes checkWatches look the path up again on its next pass.
        watch.widget = nullptr;
    }
}

// Runs the command at _next. It returns true when the queue may go straight on, and false for wait
// and await, which resume through a timer. It also returns false without acting while blocked, at
// the end of the queue, or when the next line is answer or interrupt.
bool VkTestHook::runOne()
{
    if (_waiting || _pending || _next >= _commands.size())
        return false;
    std::string rest;
    std::string word = firstWord(_commands[_next], &rest);
    if (word == "answer" || word == "interrupt")
        return false;
    // Advanced before acting, so a dialog posted by the action sees the following line as the next
    // one.
    ++_next;
    // "activate NAME" or "set NAME V". The result is missing, insensitive, not-a-toggle (for set
    // on a non-toggle), or ok.
    if (word == "activate" || word == "set") {
        std::string name = firstWord(rest, nullptr);
        std::string value;
        // value is the text after the name: "opt 1" gives "1".
        firstWord(rest, &value);
        Widget w = findWidget(name.c_str());
        std::string result = !w             ? "missing"
            : !XtIsSensitive(w)             ? "insensitive"
            : word == "set" && !isToggle(w) ? "not-a-toggle"
                                            : "ok";
        // Recorded first: the action may post dialogs or end the process.
        record(word + " " + name + " " + result);
        if (result == "ok" && isToggle(w)) {
            // set turns the toggle on exactly when the value is "1", and activate flips it. The
            // True argument makes the toggle's value-changed callbacks run.
            XmToggleButtonSetState(w, word == "set" ? value == "1" : !XmToggleButtonGetState(w), True);
        } else if (result == "ok") {
            // Any other widget has its activate callbacks called directly, with a single-click
            // reason and no X event.
            XmPushButtonCallbackStruct cbs = {};
            cbs.reason = XmCR_ACTIVATE;
            cbs.click_count = 1;
            XtCallCallbacks(w, XmNactivateCallback, &cbs);
        }
    } else if (word == "state") {
        Widget w = findWidget(rest.c_str());
        record("state " + rest + (w ? " " + widgetState(w) : " missing"));
    } else if (word == "wait") {
        // "wait MS" blocks the queue until timerProc runs MS milliseconds later. Non-numeric text
        // gives 0.
        _waiting = true;
        XtAppAddTimeOut(theApplication->appContext(), (unsigned long)std::strtoul(rest.c_str(), nullptr, 10), timerProc,
                        this);
        return false;
    } else if (word == "await") {
        beginAwait(rest);
        return false;
    } else if (word == "geometry") {
        Widget w = findWidget(rest.c_str());
        if (!w || !XtIsRealized(w)) {
            record("geometry " + rest + (w ? " unrealized" : " missing"));
        } else {
            Position x = 0, y = 0;
            // Converts the widget's (0,0) to root-window coordinates.
            XtTranslateCoords(w, 0, 0, &x, &y);
            char text[160];
            std::snprintf(text, sizeof text, " window=0x%lx x=%d y=%d width=%d height=%d",
                          (unsigned long)XtWindowOfObject(w), (int)x, (int)y, (int)w->core.width, (int)w->core.height);
            record("geometry " + rest + text);
        }
    } else if (word == "item") {
        // "item NAME N": where the N-th item (from 1) of the list NAME shows.
        std::string name = firstWord(rest, nullptr);
        std::string number;
        firstWord(rest, &number);
        Widget w = findWidget(name.c_str());
        Position x = 0, y = 0;
        Dimension width = 0, height = 0;
        if (!w || !XmIsList(w) || !XtIsRealized(w)) {
            record("item " + rest + (!w ? " missing" : !XmIsList(w) ? " not-a-list" : " unrealized"));
        } else if (!XmListPosToBounds(w, std::atoi(number.c_str()), &x, &y, &width, &height)) {
            record("item " + rest + " not-shown");
        } else {
            Position rx = 0, ry = 0;
            // The item bounds are relative to the list, so they are converted to root-window
            // coordinates.
            XtTranslateCoords(w, x, y, &rx, &ry);
            char text[160];
            std::snprintf(text, sizeof text, " window=0x%lx x=%d y=%d width=%d height=%d",
                          (unsigned long)XtWindowOfObject(w), (int)rx, (int)ry, (int)width, (int)height);
            record("item " + rest + text);
        }
    } else if (word == "xerror") {
        // An identifier handed out by Xlib but never created.
        Display *dpy = theApplication->display();
        // XAllocID only reserves an ID and creates nothing, so mapping it draws an error from the
        // server. XSync waits for that error, so the error handler runs before this command
        // finishes.
        XMapWindow(dpy, XAllocID(dpy));
        XSync(dpy, False);
    } else if (word == "xerror_event") {
        // "xerror_event CODE REQUEST MINOR RESOURCE SERIAL" builds an error event from up to five
        // numbers, with missing ones left at 0. The event goes to the installed handler without
        // any server involvement.
        XErrorEvent event = {};
        unsigned long fields[5] = {0, 0, 0, 0, 0};
        std::istringstream in(rest);
        for (unsigned long &f : fields)
            in >> f;
        event.type = 0;
        event.display = theApplication->display();
        event.error_code = (unsigned char)fields[0];
        event.request_code = (unsigned char)fields[1];
        event.minor_code = (unsigned char)fields[2];
        event.resourceid = (XID)fields[3];
        event.serial = fields[4];
        // Xlib has no call that only reads the handler, so setting null returns the current
        // handler, and the next line puts it back.
        XErrorHandler handler = XSetErrorHandler(nullptr);
        XSetErrorHandler(handler);
        handler(event.display, &event);
    } else if (word == "quit") {
        theApplication->quitYourself();
    } else {
        // _next was already advanced, so the unknown line is at _next - 1.
        record("error unknown command: " + _commands[_next - 1]);
    }
    // The other process acts as soon as it has this command's record: an
    // await after it must be in force before the next event comes, or a
    // dialog that the input posts would not find the answer after it.
    if (!_waiting && !_pending && _next < _commands.size()) {
        std::string path;
        if (firstWord(_commands[_next], &path) == "await") {
            ++_next;
            beginAwait(path);
        }
    }
    return true;
}

// Blocks the queue and polls from a zero-delay timer, so the first check runs on the next pass of
// the event loop.
void VkTestHook::beginAwait(const std::string &path)
{
    _waiting = true;
    _awaitPath = path;
    _awaitTicks = 0;
    XtAppAddTimeOut(theApplication->appContext(), 0, awaitProc, this);
}

void VkTestHook::timerProc(XtPointer clientData, XtIntervalId *)
{
    auto *self = static_cast<VkTestHook *>(clientData);
    self->_waiting = false;
    self->schedule();
}

// Polls every 20 ms, up to a limit of 120000 / 20 = 6000 ticks. If the file appears, the await
// ends with no record. Otherwise the 6000th tick records a timeout, and the queue resumes either
// way.
void VkTestHook::awaitProc(XtPointer clientData, XtIntervalId *)
{
    auto *self = static_cast<VkTestHook *>(clientData);
    const int tickMs = 20;
    const int limit = 120000 / tickMs;
    if (access(self->_awaitPath.c_str(), F_OK) != 0 && ++self->_awaitTicks < limit) {
        XtAppAddTimeOut(theApplication->appContext(), tickMs, awaitProc, self);
        return;
    }
    if (self->_awaitTicks >= limit)
        self->record("await " + self->_awaitPath + " timeout");
    self->_waiting = false;
    self->schedule();
}

// Non-modal dialogs are only recorded; modal ones consume the next scripted answer.
void VkTestHook::dialogPosted(VkDialogManager *dialog, bool modal)
{
    if (!modal) {
        record(describe(dialog) + " answer=none");
        return;
    }
    takeAnswer(dialog);
}

// Builds "dialog KIND name=NAME text=TEXT buttons=A|B", with the labels of the shown buttons in
// first, second, third order. Interrupt dialogs report kind "interrupt" whatever their kindName
// says.
std::string VkTestHook::describe(VkDialogManager *dialog)
{
    std::string kind = dynamic_cast<VkInterruptDialog *>(dialog) ? "interrupt" : dialog->kindName();
    std::string buttons;
    for (int answer : {VK_ANSWER_FIRST, VK_ANSWER_SECOND, VK_ANSWER_THIRD}) {
        if (!dialog->_shown[answer])
            continue;
        if (!buttons.empty())
            buttons += '|';
        buttons += dialog->buttonLabel(answer);
    }
    return "dialog " + kind + " name=" + dialog->name() + " text=" + escape(dialog->lastMessage()) +
        " buttons=" + buttons;
}

// Consumes the next queued line if it is an answer line. "answer user" leaves the dialog to real
// input and keeps the queue going. "answer N" stores N, and no answer line stores -1. In both of
// those cases _pending blocks the queue, and answerProc acts 10 ms later from a timer rather than
// inside the posting call.
void VkTestHook::takeAnswer(VkDialogManager *dialog)
{
    std::string line = describe(dialog);
    std::string rest;
    if (_next < _commands.size() && firstWord(_commands[_next], &rest) == "answer") {
        ++_next;
        if (rest == "user") {
            // Left to real input events.
            record(line + " answer=user");
            schedule();
            return;
        }
        // Non-numeric text gives 0.
        _pendingAnswer = std::atoi(rest.c_str());
        record(line + " answer=" + std::to_string(_pendingAnswer));
    } else {
        _pendingAnswer = -1;
        record(line + " answer=unanswered");
    }
    _pending = dialog;
    XtAppAddTimeOut(theApplication->appContext(), 10, answerProc, this);
}

void VkTestHook::interruptPosted(VkDialogManager *dialog)
{
    // Acts only when the next queued line is interrupt; otherwise the dialog is left alone and
    // nothing is recorded.
    if (_next < _commands.size() && firstWord(_commands[_next], nullptr) == "interrupt") {
        ++_next;
        static_cast<VkInterruptDialog *>(dialog)->interrupt();
        record("interrupt ok");
        schedule();
    }
}

// Clears _pending first, so a button that posts another dialog can set a new one. A negative
// answer, or a number pressButton rejects, closes the dialog as the window manager would: with the
// third answer when a third button shows, else the second. If the press leaves the dialog up
// inside its wait and nothing new is pending, the same dialog takes the next answer.
void VkTestHook::answerProc(XtPointer clientData, XtIntervalId *)
{
    auto *self = static_cast<VkTestHook *>(clientData);
    VkDialogManager *dialog = self->_pending;
    int answer = self->_pendingAnswer;
    self->_pending = nullptr;
    if (dialog && dialog->isPosted()) {
        if (answer < 0 || !dialog->pressButton(answer)) {
            if (answer >= 0)
                self->record("error answer " + std::to_string(answer) + " names no button");
            // As if the window manager closed it.
            dialog->finish(dialog->_shown[VK_ANSWER_THIRD] ? VK_ANSWER_THIRD : VK_ANSWER_SECOND);
            dialog->_closedByWm = true;
        } else if (dialog->isPosted() && dialog->_waitDepth > 0 && !self->_pending) {
            // The button kept the dialog up (it refused the input): it
            // waits for the next answer.
            self->takeAnswer(dialog);
            return;
        }
    }
    self->schedule();
}

// Splits the path on '/' and drops empty parts, so leading, doubled and trailing slashes do not
// count. A last part "name#N" picks the N-th match: "ok#2" sets skip to 1 and returns the second
// "ok". An N of 0, a negative N or non-numeric text gives null.
Widget VkTestHook::findWidget(const char *path)
{
    if (!theApplication || !theApplication->baseWidget() || !path || !*path)
        return nullptr;
    std::vector<std::string> parts;
    std::stringstream ss(path);
    std::string part;
    while (std::getline(ss, part, '/'))
        if (!part.empty())
            parts.push_back(part);
    if (parts.empty())
        return nullptr;
    int skip = 0;
    std::size_t hash = parts.back().rfind('#');
    // hash > 0, so a name that starts with '#' is taken literally.
    if (hash != std::string::npos && hash > 0) {
        skip = std::atoi(parts.back().c_str() + hash + 1) - 1;
        if (skip < 0)
            return nullptr;
        parts.back().resize(hash);
    }
    return search(theApplication->baseWidget(), parts, skip);
}

// Builds space-separated key=value text. sensitive and managed always come first, then fields
// chosen by widget kind, then whatever each registered VkTestDescribed adds, in registration
// order.
std::string VkTestHook::widgetState(Widget w)
{
    std::string s =
        std::string("sensitive=") + (XtIsSensitive(w) ? "1" : "0") + " managed=" + (XtIsManaged(w) ? "1" : "0");
    if (isToggle(w))
        s += std::string(" set=") + (XmToggleButtonGetState(w) ? "1" : "0");
    if (XmIsLabel(w) || XmIsLabelGadget(w)) {
        XmString label = nullptr;
        // Getting labelString yields a copy, which is freed below.
        XtVaGetValues(w, XmNlabelString, &label, nullptr);
        s += " label=" + escape(vkXmStringText(label));
        XmStringFree(label);
    }
    if (XmIsTextField(w) || XmIsText(w)) {
        char *v = XmIsText(w) ? XmTextGetString(w) : XmTextFieldGetString(w);
        s += " value=" + escape(v ? v : "");
        XtFree(v);
    }
    if (XmIsScale(w)) {
        int value = 0;
        XmScaleGetValue(w, &value);
        s += " value=" + std::to_string(value);
    }
    if (isRenditionText(w)) {
        // Its value comes back as a copy, its first shown line 0-based, the
        // insertion cursor in characters.
        char *v = nullptr;
        int top = 0;
        XmTextPosition cursor = 0;
        XtVaGetValues(w, XmNvalue, &v, "topLine", &top, XmNcursorPosition, &cursor, nullptr);
        s += " value=" + escape(v ? v : "") + " top_line=" + std::to_string(top) + " cursor=" + std::to_string(cursor);
        XtFree(v);
    }
    if (XmIsScrollBar(w)) {
        int value = 0, slider = 0, maximum = 0;
        XtVaGetValues(w, XmNvalue, &value, XmNsliderSize, &slider, XmNmaximum, &maximum, nullptr);
        s += " value=" + std::to_string(value) + " slider=" + std::to_string(slider) +
            " maximum=" + std::to_string(maximum);
    }
    for (VkTestDescribed *object : described()) {
        std::string more = object->describeForTest(w);
        if (!more.empty())
            s += " " + more;
    }
    return s;
}

std::vector<VkTestDescribed *> &VkTestHook::described()
{
    // A function-local static, so objects registering during static initialization still find the
    // vector built.
    static std::vector<VkTestDescribed *> objects;
    return objects;
}

// Registers on construction and unregisters on destruction, so widgetState reaches only objects
// that still exist.
VkTestDescribed::VkTestDescribed() { VkTestHook::described().push_back(this); }

VkTestDescribed::~VkTestDescribed()
{
    auto &objects = VkTestHook::described();
    objects.erase(std::remove(objects.begin(), objects.end(), this), objects.end());
}
