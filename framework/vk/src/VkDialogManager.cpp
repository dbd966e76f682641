#include "vk/VkDialogManager.h"
#include "vk/VkApp.h"
#include "vk/VkTestHook.h"

#include <Xm/MessageB.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>

VkErrorDialog *theErrorDialog = nullptr;
VkWarningDialog *theWarningDialog = nullptr;
VkInfoDialog *theInfoDialog = nullptr;
VkQuestionDialog *theQuestionDialog = nullptr;
VkInterruptDialog *theInterruptDialog = nullptr;

namespace {
// Message-box children by answer: 0 second (Cancel), 1 first (OK), 2 third (Help).
const unsigned char kChild[3] = {XmDIALOG_CANCEL_BUTTON, XmDIALOG_OK_BUTTON, XmDIALOG_HELP_BUTTON};

XmString makeString(const char *text)
{
    return XmStringCreateLtoR(const_cast<char *>(text ? text : ""), (char *)XmFONTLIST_DEFAULT_TAG);
}
} // namespace

VkDialogManager::VkDialogManager(const char *name, Kind kind) : VkComponent(name), _kind(kind) {}

VkDialogManager::~VkDialogManager()
{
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
    XtSetArg(args[n], XmNautoUnmanage, False);
    ++n;
    switch (_kind) {
    case Error: return XmCreateErrorDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Warning: return XmCreateWarningDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Information: return XmCreateInformationDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Question: return XmCreateQuestionDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    case Working:
    case Template: return XmCreateWorkingDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    }
    return nullptr;
}

void VkDialogManager::setButtonLabels(const char *first, const char *second, const char *third)
{
    const char *labels[3] = {second, first, third};
    for (int i = 0; i < 3; ++i) {
        _nextShown[i] = labels[i] != nullptr;
        _nextLabels[i] = labels[i] ? labels[i] : "";
    }
    _labelsSet = true;
}

void VkDialogManager::setTitle(const char *title) { _nextTitle = title ? title : ""; }

const std::string &VkDialogManager::buttonLabel(int answer) const
{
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
        if (_kind == Working)
            return;
        _shown[1] = true;
        _labels[1] = "OK";
        if (_kind == Question || _kind == Template) {
            _shown[0] = true;
            _labels[0] = "Cancel";
        }
    }
    for (int i = 0; i < 3; ++i) {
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
    if (!_baseWidget) {
        Widget p = parent ? parent : theApplication->baseWidget();
        _baseWidget = createDialog(p);
        installDestroyHandler();
        XtAddCallback(_baseWidget, XmNokCallback, buttonCallback, this);
        XtAddCallback(_baseWidget, XmNcancelCallback, buttonCallback, this);
        XtAddCallback(_baseWidget, XmNhelpCallback, buttonCallback, this);
        Widget shell = XtParent(_baseWidget);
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
    if (message) {
        _message = message;
        XmString s = makeString(message);
        XtVaSetValues(_baseWidget, XmNmessageString, s, nullptr);
        XmStringFree(s);
    }
    std::string title = _nextTitle.empty() ? theApplication->name() : _nextTitle;
    _nextTitle.clear();
    XtVaSetValues(XtParent(_baseWidget), XmNtitle, title.c_str(), nullptr);
    applyLabels();
}

void VkDialogManager::manage(bool modal)
{
    XtVaSetValues(_baseWidget, XmNdialogStyle, modal ? XmDIALOG_FULL_APPLICATION_MODAL : XmDIALOG_MODELESS, nullptr);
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
    _callbacks[1] = okCB;
    _callbacks[0] = cancelCB;
    _callbacks[2] = applyCB;
    manage(false);
    return _baseWidget;
}

int VkDialogManager::postAndWait(const char *message, Widget parent)
{
    if (_waitDepth > 0) {
        XtWarning("VkDialogManager: a dialog already waiting for an answer was posted again");
        return VK_ANSWER_SECOND;
    }
    prepare(message, parent);
    _clientData = nullptr;
    _callbacks[0] = _callbacks[1] = _callbacks[2] = nullptr;
    _answer = -1;
    ++_waitDepth;
    manage(true);
    XtAppContext context = theApplication->appContext();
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
    if (_posted)
        theApplication->disallowInput(XtParent(_baseWidget));
    _posted = false;
}

void VkDialogManager::finish(int answer)
{
    _answer = answer;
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
    switch (cbs ? cbs->reason : XmCR_OK) {
    case XmCR_CANCEL: self->cancel(w, callData); break;
    case XmCR_HELP: self->apply(w, callData); break;
    default: self->ok(w, callData); break;
    }
}

void VkDialogManager::wmCloseCallback(Widget, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<VkDialogManager *>(clientData);
    self->finish(self->_shown[2] ? VK_ANSWER_THIRD : VK_ANSWER_SECOND);
    self->_closedByWm = true;
}

VkInterruptDialog::VkInterruptDialog(const char *name) : VkDialogManager(name, Working) {}

Widget VkInterruptDialog::post(const char *message, XtPointer clientData, XtCallbackProc okCB, XtCallbackProc cancelCB,
                               XtCallbackProc applyCB, Widget parent)
{
    _interrupted = false;
    setButtonLabels(nullptr, "Cancel", nullptr);
    Widget w = VkDialogManager::post(message, clientData, okCB, cancelCB, applyCB, parent);
    if (VkTestHook *hook = VkTestHook::instance())
        hook->interruptPosted(this);
    return w;
}

bool VkInterruptDialog::wasInterrupted()
{
    theApplication->handlePendingEvents();
    return _interrupted;
}

void VkInterruptDialog::cancel(Widget w, XtPointer callData)
{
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
    Widget w = XmCreateMessageDialog(parent, const_cast<char *>(_name.c_str()), args, n);
    XmStringFree(ok);
    XmStringFree(cancel);
    XmStringFree(help);
    return w;
}
