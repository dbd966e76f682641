/*
 * Wraps one Motif message dialog for each manager. The dialog is built lazily and reused on every
 * post. Each post runs `prepare`, which builds the dialog, fits the message to the screen, sets
 * the title and applies the pending button labels, and then `manage`. `post` stores the callbacks
 * and returns at once. `postAndWait` instead runs a nested event loop until `finish` records an
 * answer or the dialog widget is destroyed. Answers index three slots, shared by `_callbacks`,
 * `_labels`, `_shown` and `kChild`: 0 is the second button (Cancel), 1 the first (OK), 2 the third
 * (Help). Labels and title set beforehand apply only to the next post.
 */
#include "vk/VkDialogManager.h"
#include "vk/VkApp.h"
#include "vk/VkTestHook.h"

#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

VkErrorDialog *theErrorDialog = nullptr;
VkWarningDialog *theWarningDialog = nullptr;
VkInfoDialog *theInfoDialog = nullptr;
VkQuestionDialog *theQuestionDialog = nullptr;
VkInterruptDialog *theInterruptDialog = nullptr;

namespace {
// Message-box children by answer: 0 second (Cancel), 1 first (OK), 2 third (Help).
const unsigned char kChild[3] = {XmDIALOG_CANCEL_BUTTON, XmDIALOG_OK_BUTTON, XmDIALOG_HELP_BUTTON};

// `XmStringCreateLtoR` turns each '\n' into a separator, so a fitted message shows as several
// lines. Null text becomes an empty string.
XmString makeString(const char *text)
{
    return XmStringCreateLtoR(const_cast<char *>(text ? text : ""), (char *)XmFONTLIST_DEFAULT_TAG);
}

// A message as its label can show it on the screen: each line no wider
// than `maxWidth` pixels, broken at a blank where the line has one and
// anywhere in a word too long for a line (a path, output without blanks),
// no line of the message taking more than half of `maxLines` lines and
// the whole no more than `maxLines`; where text is left out, the line
// before ends in "...".
class MessageFitter {
public:
    MessageFitter(XmRenderTable table, int maxWidth, int maxLines)
        : _table(table), _maxWidth(maxWidth), _maxLines(maxLines)
    {}
    std::string fit(const std::string &text)
    {
        std::vector<std::string> lines;
        // The condition `<=` means empty text, or text ending in '\n', still yields a final empty
        // piece. For example, "a\n" gives the pieces "a" and "".
        for (std::size_t from = 0; from <= text.size();) {
            std::size_t end = text.find('\n', from);
            if (end == std::string::npos)
                end = text.size();
            // All lines are used but text remains, so the last kept line ends in "..." and the
            // rest is dropped.
            if ((int)lines.size() == _maxLines) {
                markCut(lines.back());
                break;
            }
            // Each source line gets at most half of the lines (at least one), and never more than
            // remain. Example: maxLines 10 with 7 used gives min(3, 5) = 3.
            const int room = std::min(_maxLines - (int)lines.size(), std::max(1, _maxLines / 2));
            // `room` is at least one here, so `breakLine` has always pushed a line before
            // returning false, and `lines.back()` exists.
            if (!breakLine(text.substr(from, end - from), lines, room))
                markCut(lines.back());
            from = end + 1;
        }
        std::string out;
        for (std::size_t i = 0; i < lines.size(); ++i)
            out += (i ? "\n" : "") + lines[i];
        return out;
    }

private:
    int width(const std::string &text) const
    {
        // Width is measured in pixels with the label's render table, so it matches what the label
        // will draw.
        XmString s = makeString(text.c_str());
        int w = (int)XmStringWidth(_table, s);
        XmStringFree(s);
        return w;
    }
    // Where each character of the text starts, in the locale's encoding.
    static std::vector<std::size_t> charStarts(const std::string &text)
    {
        std::vector<std::size_t> starts;
        // This resets any shift state before walking the string.
        std::mblen(nullptr, 0);
        for (std::size_t i = 0; i < text.size();) {
            starts.push_back(i);
            int n = std::mblen(text.c_str() + i, text.size() - i);
            // An invalid byte or a null byte counts as a one-byte character, so the loop always
            // moves forward.
            i += n > 0 ? (std::size_t)n : 1;
        }
        return starts;
    }
    void markCut(std::string &line) const
    {
        std::vector<std::size_t> starts = charStarts(line);
        // Characters are dropped from the end until the line plus "..." fits. If even "..." alone
        // is too wide, the line shrinks to just "...".
        while (!starts.empty() && width(line + "...") > _maxWidth) {
            line.resize(starts.back());
            starts.pop_back();
        }
        line += "...";
    }
    // Appends the line's pieces, at most `room` of them; false when some
    // of it is left out.
    bool breakLine(std::string line, std::vector<std::string> &lines, int room)
    {
        for (int taken = 0;; ++taken) {
            if (taken == room)
                return false;
            std::vector<std::size_t> starts = charStarts(line);
            // Every character is at least a pixel wide.
            const std::size_t most = std::min(starts.size(), (std::size_t)std::max(1, _maxWidth));
            if (most == starts.size() && width(line) <= _maxWidth) {
                lines.push_back(line);
                return true;
            }
            // The most characters that fit, found by halving (at least one).
            std::size_t lo = 1, hi = most;
            while (lo < hi) {
                // Rounding mid up keeps the search moving when `hi` is `lo + 1`.
                std::size_t mid = lo + (hi - lo + 1) / 2;
                // `bytes` is the byte offset just after `mid` characters.
                std::size_t bytes = mid < starts.size() ? starts[mid] : line.size();
                if (width(line.substr(0, bytes)) <= _maxWidth)
                    lo = mid;
                else
                    hi = mid - 1;
            }
            std::size_t bytes = lo < starts.size() ? starts[lo] : line.size();
            // The search includes the position just past the fitting text, so a blank right there
            // breaks cleanly. Example: for "hello world" with 5 characters fitting, bytes is 5 and
            // the blank at 5 gives "hello", leaving "world".
            std::size_t blank = line.rfind(' ', bytes);
            // A blank at position 0 would leave an empty line, so the word is cut at a character
            // boundary instead.
            if (blank != std::string::npos && blank > 0) {
                lines.push_back(line.substr(0, blank));
                // The whole run of blanks is skipped; if only blanks remain, the piece is
                // complete.
                bytes = line.find_first_not_of(' ', blank);
                if (bytes == std::string::npos)
                    return true;
            } else {
                lines.push_back(line.substr(0, bytes));
            }
            line.erase(0, bytes);
        }
    }

    XmRenderTable _table;
    int _maxWidth;
    int _maxLines;
};

// The message of a message box, fitted to three fifths of its screen.
std::string fitToScreen(Widget box, const std::string &message)
{
    Widget label = XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL);
    XmRenderTable table = nullptr;
    if (label)
        XtVaGetValues(label, XmNrenderTable, &table, nullptr);
    // Without a render table no width can be measured, so the message is shown unchanged.
    if (!table)
        return message;
    Screen *screen = XtScreen(box);
    XmString sample = makeString("Xy");
    // The sample has a tall and a descending letter to get a full line height; the minimum of 1
    // keeps the division below from dividing by zero.
    const int lineHeight = std::max(1, (int)XmStringHeight(table, sample));
    XmStringFree(sample);
    // Example: a 1080 px high screen with 18 px lines gives 1080*3/5 = 648, and 648/18 = 36 lines.
    const int maxLines = std::max(1, HeightOfScreen(screen) * 3 / 5 / lineHeight);
    return MessageFitter(table, WidthOfScreen(screen) * 3 / 5, maxLines).fit(message);
}
} // namespace

VkDialogManager::VkDialogManager(const char *name, Kind kind) : VkComponent(name), _kind(kind) {}

VkDialogManager::~VkDialogManager()
{
    // Hiding first undoes the `allowInput` made when the dialog was posted.
    if (_posted)
        hide();
    if (_baseWidget) {
        // The dialog shell goes with its message box.
        Widget shell = XtParent(_baseWidget);
        removeDestroyHandler();
        _baseWidget = nullptr;
        XtDestroyWidget(shell);
    }
}

const char *VkDialogManager::className() { return "VkDialogManager"; }

const char *VkDialogManager::kindName() const
{
    switch (_kind) {
    case Error: return "error";
    case Warning: return "warning";
    case Information: return "information";
    case Question: return "question";
    case Working: return "working";
    case Template: return "template";
    }
    return "dialog";
}

Widget VkDialogManager::createDialog(Widget parent)
{
    Arg args[2];
    Cardinal n = 0;
    // With auto-unmanage off, every button press goes through `finish` and `hide`, which keep
    // `_posted` and the input permission in step.
    XtSetArg(args[n], XmNautoUnmanage, False);
    ++n;
    switch (_kind) {
    case Error: return XmCreateErrorDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Warning: return XmCreateWarningDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Information: return XmCreateInformationDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Question: return XmCreateQuestionDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    // Working and Template build the same widget; they differ only in the default buttons set by
    // `applyLabels`.
    case Working:
    case Template: return XmCreateWorkingDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    }
    return nullptr;
}

void VkDialogManager::setButtonLabels(const char *first, const char *second, const char *third)
{
    // The caller's first, second and third labels are moved into answer slots, and a null label
    // hides its button. Example: ("Save", "Discard", nullptr) puts "Save" on OK, "Discard" on
    // Cancel, and hides Help.
    const char *labels[3] = {second, first, third};
    for (int i = 0; i < 3; ++i) {
        _nextShown[i] = labels[i] != nullptr;
        _nextLabels[i] = labels[i] ? labels[i] : "";
    }
    // The pending labels are used by the next `applyLabels` only; later posts return to the kind's
    // defaults.
    _labelsSet = true;
}

void VkDialogManager::setTitle(const char *title) { _nextTitle = title ? title : ""; }

const std::string &VkDialogManager::buttonLabel(int answer) const
{
    // The static empty string keeps the returned reference valid for a hidden or out-of-range
    // answer.
    static const std::string none;
    return answer >= 0 && answer < 3 && _shown[answer] ? _labels[answer] : none;
}

void VkDialogManager::applyLabels()
{
    if (_labelsSet) {
        for (int i = 0; i < 3; ++i) {
            _shown[i] = _nextShown[i];
            _labels[i] = _nextLabels[i];
        }
        _labelsSet = false;
    } else {
        // Defaults of the kind.
        for (int i = 0; i < 3; ++i) {
            _shown[i] = false;
            _labels[i].clear();
        }
        // The Working kind has no default buttons, so all three stay hidden.
        if (_kind == Working)
            return;
        // Error, Warning and Information get OK only; Question and Template also get Cancel.
        _shown[1] = true;
        _labels[1] = "OK";
        if (_kind == Question || _kind == Template) {
            _shown[0] = true;
            _labels[0] = "Cancel";
        }
    }
    for (int i = 0; i < 3; ++i) {
        // A button the message box does not have is skipped.
        Widget b = XmMessageBoxGetChild(_baseWidget, kChild[i]);
        if (!b)
            continue;
        if (_shown[i]) {
            XmString s = makeString(_labels[i].c_str());
            XtVaSetValues(b, XmNlabelString, s, nullptr);
            XmStringFree(s);
            XtManageChild(b);
        } else {
            XtUnmanageChild(b);
        }
    }
}

Widget VkDialogManager::build(Widget parent)
{
    // The dialog is built once, so a `parent` passed on later posts is ignored. The destroy
    // handler clears `_baseWidget` if Xt destroys the dialog, which also ends a `postAndWait`
    // loop.
    if (!_baseWidget) {
        Widget p = parent ? parent : theApplication->baseWidget();
        _baseWidget = createDialog(p);
        installDestroyHandler();
        XtAddCallback(_baseWidget, XmNokCallback, buttonCallback, this);
        XtAddCallback(_baseWidget, XmNcancelCallback, buttonCallback, this);
        XtAddCallback(_baseWidget, XmNhelpCallback, buttonCallback, this);
        Widget shell = XtParent(_baseWidget);
        // With XmDO_NOTHING, a window manager close goes only through `wmCloseCallback` and
        // `finish`, so the manager's state stays in step.
        XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
        Atom wmDelete = XmInternAtom(XtDisplay(shell), (char *)"WM_DELETE_WINDOW", False);
        XmAddWMProtocolCallback(shell, wmDelete, wmCloseCallback, this);
    }
    return _baseWidget;
}

void VkDialogManager::prepare(const char *message, Widget parent)
{
    build(parent);
    _closedByWm = false;
    // A null message keeps the text already shown. `_message` holds the unfitted text, while the
    // label shows the fitted version.
    if (message) {
        _message = message;
        XmString s = makeString(fitToScreen(_baseWidget, _message).c_str());
        XtVaSetValues(_baseWidget, XmNmessageString, s, nullptr);
        XmStringFree(s);
    }
    // A title from `setTitle` is used once; otherwise the application name is used.
    std::string title = _nextTitle.empty() ? theApplication->name() : _nextTitle;
    _nextTitle.clear();
    XtVaSetValues(XtParent(_baseWidget), XmNtitle, title.c_str(), nullptr);
    applyLabels();
}

void VkDialogManager::manage(bool modal)
{
    XtVaSetValues(_baseWidget, XmNdialogStyle, modal ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS, nullptr);
    // Input is allowed only on the first manage, so reposting a visible dialog does not add a
    // second grant for the single `disallowInput` in `hide`.
    bool wasPosted = _posted;
    XtManageChild(_baseWidget);
    _posted = true;
    if (!wasPosted)
        theApplication->allowInput(XtParent(_baseWidget));
    if (VkTestHook *hook = VkTestHook::instance())
        hook->dialogPosted(this, modal);
}

Widget VkDialogManager::post(const char *message, XtPointer clientData, XtCallbackProc okCB, XtCallbackProc cancelCB,
                             XtCallbackProc applyCB, Widget parent)
{
    prepare(message, parent);
    _clientData = clientData;
    // The callbacks are stored by answer slot; `applyCB` belongs to the Help button.
    _callbacks[1] = okCB;
    _callbacks[0] = cancelCB;
    _callbacks[2] = applyCB;
    manage(false);
    return _baseWidget;
}

int VkDialogManager::postAndWait(const char *message, Widget parent)
{
    // Waiting again on a dialog that is already waiting is refused, and the answer is the second
    // button.
    if (_waitDepth > 0) {
        XtWarning("VkDialogManager: a dialog already waiting for an answer was posted again");
        return VK_ANSWER_SECOND;
    }
    prepare(message, parent);
    _clientData = nullptr;
    // In wait mode there are no callbacks, so `finish` only records `_answer`.
    _callbacks[0] = _callbacks[1] = _callbacks[2] = nullptr;
    _answer = -1;
    ++_waitDepth;
    manage(true);
    XtAppContext context = theApplication->appContext();
    // The loop ends when a button or a window manager close sets `_answer`, or when the dialog
    // widget is destroyed. Destruction makes the answer VK_ANSWER_SECOND.
    while (_answer < 0 && _baseWidget) {
        XEvent event;
        XtAppNextEvent(context, &event);
        theApplication->dispatchEvent(&event);
    }
    --_waitDepth;
    int answer = _answer < 0 ? VK_ANSWER_SECOND : _answer;
    if (_posted)
        hide();
    return answer;
}

void VkDialogManager::hide()
{
    if (!_baseWidget)
        return;
    XtUnmanageChild(_baseWidget);
    // Input is disallowed only if it was allowed, which pairs this with `manage`.
    if (_posted)
        theApplication->disallowInput(XtParent(_baseWidget));
    _posted = false;
}

void VkDialogManager::finish(int answer)
{
    _answer = answer;
    // The callback and client data are read first, and the callback runs after `hide`. A callback
    // that posts this dialog again is therefore not hidden straight afterwards.
    XtCallbackProc cb = answer >= 0 && answer < 3 ? _callbacks[answer] : nullptr;
    XtPointer cd = _clientData;
    Widget w = _baseWidget;
    hide();
    if (cb)
        cb(w, cd, nullptr);
}

void VkDialogManager::ok(Widget, XtPointer) { finish(VK_ANSWER_FIRST); }

void VkDialogManager::cancel(Widget, XtPointer) { finish(VK_ANSWER_SECOND); }

void VkDialogManager::apply(Widget, XtPointer) { finish(VK_ANSWER_THIRD); }

bool VkDialogManager::pressButton(int answer)
{
    // This works only for a posted dialog and for a button that is shown and managed. It fakes a
    // click by calling the button's activate callbacks, and the message box turns that into its
    // ok, cancel or help callback.
    if (!_posted || answer < 0 || answer > 2 || !_shown[answer])
        return false;
    Widget b = XmMessageBoxGetChild(_baseWidget, kChild[answer]);
    if (!b || !XtIsManaged(b))
        return false;
    XmPushButtonCallbackStruct cbs = {};
    cbs.reason = XmCR_ACTIVATE;
    cbs.click_count = 1;
    XtCallCallbacks(b, XmNactivateCallback, &cbs);
    return true;
}

void VkDialogManager::buttonCallback(Widget w, XtPointer clientData, XtPointer callData)
{
    auto *self = static_cast<VkDialogManager *>(clientData);
    auto *cbs = static_cast<XmAnyCallbackStruct *>(callData);
    // A null callData counts as OK, and Help maps to the third answer.
    switch (cbs ? cbs->reason : XmCR_OK) {
    case XmCR_CANCEL: self->cancel(w, callData); break;
    case XmCR_HELP: self->apply(w, callData); break;
    default: self->ok(w, callData); break;
    }
}

void VkDialogManager::wmCloseCallback(Widget, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VkDialogManager *>(clientData);
    // A window manager close answers the third button when it is shown, and the second otherwise.
    self->finish(self->_shown[2] ? VK_ANSWER_THIRD : VK_ANSWER_SECOND);
    self->_closedByWm = true;
}

VkInterruptDialog::VkInterruptDialog(const char *name) : VkDialogManager(name, Working) {}

Widget VkInterruptDialog::post(const char *message, XtPointer clientData, XtCallbackProc okCB, XtCallbackProc cancelCB,
                               XtCallbackProc applyCB, Widget parent)
{
    _interrupted = false;
    // The interrupt dialog shows only a Cancel button, which replaces any labels set beforehand.
    setButtonLabels(nullptr, "Cancel", nullptr);
    Widget w = VkDialogManager::post(message, clientData, okCB, cancelCB, applyCB, parent);
    if (VkTestHook *hook = VkTestHook::instance())
        hook->interruptPosted(this);
    return w;
}

bool VkInterruptDialog::wasInterrupted()
{
    // Handling pending events first lets a Cancel press made during long work be seen when the
    // work polls this method.
    theApplication->handlePendingEvents();
    return _interrupted;
}

void VkInterruptDialog::cancel(Widget w, XtPointer callData)
{
    // The flag is set before the base handling, so it is already true when the cancel callback
    // runs.
    _interrupted = true;
    VkDialogManager::cancel(w, callData);
}

Widget VkGenericDialog::createDialog(Widget parent)
{
    // All three buttons exist so that labels can show or hide them per post.
    XmString ok = XmStringCreateLocalized((char *)"OK");
    XmString cancel = XmStringCreateLocalized((char *)"Cancel");
    XmString help = XmStringCreateLocalized((char *)"Help");
    Arg args[5];
    Cardinal n = 0;
    XtSetArg(args[n], XmNautoUnmanage, False);
    ++n;
    XtSetArg(args[n], XmNdialogType, XmDIALOG_TEMPLATE);
    ++n;
    XtSetArg(args[n], XmNokLabelString, ok);
    ++n;
    XtSetArg(args[n], XmNcancelLabelString, cancel);
    ++n;
    XtSetArg(args[n], XmNhelpLabelString, help);
    ++n;
    // The widget copies the label strings when it is created, so they are freed right after.
    Widget w = XmCreateMessageDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    XmStringFree(ok);
    XmStringFree(cancel);
    XmStringFree(help);
    return w;
}
