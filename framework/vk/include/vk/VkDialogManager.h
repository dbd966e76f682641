// Dialogs: the shared error, warning, information and question dialogs,
// the interrupt dialog and the base of application-defined dialogs.
#ifndef VK_VKDIALOGMANAGER_H
#define VK_VKDIALOGMANAGER_H

#include "vk/VkComponent.h"

#include <string>

// Answers of postAndWait: the first button (OK, Yes), the second (Cancel,
// No) and a third.
enum { VK_ANSWER_SECOND = 0, VK_ANSWER_FIRST = 1, VK_ANSWER_THIRD = 2 };

class VkDialogManager : public VkComponent {
public:
    enum Kind { Error, Warning, Information, Question, Working, Template };

    VkDialogManager(const char *name, Kind kind);
    ~VkDialogManager() override;
    const char *className() override;
    Kind kind() const { return _kind; }
    const char *kindName() const;

    // Posts without waiting. The callbacks run with `clientData` after the
    // dialog's own handling of the button. A null parent means the
    // application.
    virtual Widget post(const char *message = nullptr, XtPointer clientData = nullptr, XtCallbackProc okCB = nullptr,
                        XtCallbackProc cancelCB = nullptr, XtCallbackProc applyCB = nullptr, Widget parent = nullptr);
    // Posts modally and runs the event loop until a button is pressed:
    // answers 1 for the first button, 0 for the second, 2 for a third. The
    // window manager's close answers 2 when a third button is shown, else 0.
    virtual int postAndWait(const char *message = nullptr, Widget parent = nullptr);
    // Builds the dialog's widgets now, under `parent` (null: the
    // application), rather than at the first post; does nothing once they
    // exist. Answers the dialog widget.
    Widget build(Widget parent = nullptr);
    // Labels for the next post only; a null label leaves that button out.
    void setButtonLabels(const char *first, const char *second = nullptr, const char *third = nullptr);
    // Title for the next post only; the default is the application's name.
    void setTitle(const char *title);
    void hide() override;
    void unpost() { hide(); }
    bool isPosted() const { return _posted; }
    // Whether the last post ended through the window manager's close
    // rather than a button.
    bool closedByWindowManager() const { return _closedByWm; }
    const std::string &lastMessage() const { return _message; }

    // The dialog's buttons. The defaults record the answer and unpost;
    // subclasses that replace them call the base to end a modal post.
    virtual void ok(Widget w, XtPointer callData);
    virtual void cancel(Widget w, XtPointer callData);
    virtual void apply(Widget w, XtPointer callData);

    // Presses a button as the user would (1 first, 0 second, 2 third);
    // false when that button is not shown.
    bool pressButton(int answer);
    // Button labels of the current post (empty when left out).
    const std::string &buttonLabel(int answer) const;

protected:
    // Builds the dialog under `parent`; the result is a message box whose
    // OK, Cancel and Help children are the three buttons.
    virtual Widget createDialog(Widget parent);
    void finish(int answer);
    std::string _message;

private:
    friend class VkTestHook;
    void prepare(const char *message, Widget parent);
    void manage(bool modal);
    void applyLabels();
    static void buttonCallback(Widget, XtPointer, XtPointer);
    static void wmCloseCallback(Widget, XtPointer, XtPointer);

    Kind _kind;
    bool _posted = false;
    int _answer = -1;
    bool _closedByWm = false;
    int _waitDepth = 0;
    bool _labelsSet = false;
    std::string _labels[3]; // indexed by answer: 0 second, 1 first, 2 third
    bool _shown[3] = {false, false, false};
    std::string _nextLabels[3];
    bool _nextShown[3] = {false, false, false};
    std::string _nextTitle;
    XtPointer _clientData = nullptr;
    XtCallbackProc _callbacks[3] = {nullptr, nullptr, nullptr};
};

class VkErrorDialog : public VkDialogManager {
public:
    explicit VkErrorDialog(const char *name = "Error") : VkDialogManager(name, Error) {}
};
class VkWarningDialog : public VkDialogManager {
public:
    explicit VkWarningDialog(const char *name = "Warning") : VkDialogManager(name, Warning) {}
};
class VkInfoDialog : public VkDialogManager {
public:
    explicit VkInfoDialog(const char *name = "Information") : VkDialogManager(name, Information) {}
};
class VkQuestionDialog : public VkDialogManager {
public:
    explicit VkQuestionDialog(const char *name = "Question") : VkDialogManager(name, Question) {}
};

// A modeless dialog with a Cancel button, for long work in the very-busy
// state; wasInterrupted keeps the display alive.
class VkInterruptDialog : public VkDialogManager {
public:
    explicit VkInterruptDialog(const char *name = "Interrupt");
    Widget post(const char *message = nullptr, XtPointer clientData = nullptr, XtCallbackProc okCB = nullptr,
                XtCallbackProc cancelCB = nullptr, XtCallbackProc applyCB = nullptr, Widget parent = nullptr) override;
    // Handles pending events; true once the user pressed Cancel.
    bool wasInterrupted();
    void cancel(Widget w, XtPointer callData) override;
    void interrupt() { _interrupted = true; }

private:
    bool _interrupted = false;
};

// Base of application-defined dialogs: a template message box whose
// buttons (OK, Cancel, Help by default) the subclass labels.
class VkGenericDialog : public VkDialogManager {
public:
    explicit VkGenericDialog(const char *name) : VkDialogManager(name, Template) {}

protected:
    Widget createDialog(Widget parent) override;
};

// The shared dialogs, created with the application.
extern VkErrorDialog *theErrorDialog;
extern VkWarningDialog *theWarningDialog;
extern VkInfoDialog *theInfoDialog;
extern VkQuestionDialog *theQuestionDialog;
extern VkInterruptDialog *theInterruptDialog;

#endif
