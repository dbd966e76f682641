// The small window shown while the first comparison runs, before any main
// window exists: the program's symbol and information text, one line of
// status and a progress scale from 0 to 100 %.
#ifndef VEXA_VYNSTARTUPDIALOG_H
#define VEXA_VYNSTARTUPDIALOG_H

#include "mcl/plox.h"
#include "vk/VkDialogManager.h"

class VkextApp;

class VynStartupDialog : public VkGenericDialog {
public:
    // `name` is also the dialog's title; `app` may be null.
    VynStartupDialog(const char *name, VkextApp *app);
    ~VynStartupDialog() override;
    const char *className() override;

    // Posts the dialog under its title; the arguments are not used.
    Widget post(const char *message = nullptr, XtPointer clientData = nullptr, XtCallbackProc okCB = nullptr,
                XtCallbackProc cancelCB = nullptr, XtCallbackProc applyCB = nullptr, Widget parent = nullptr) override;
    void setMessage(const char *text);
    // The scale shows the percentage, held to 0..100.
    void setProgress(int percent);

protected:
    Widget createDialog(Widget parent) override;

private:
    VkextApp *m_app;
    Widget m_progress = nullptr;
    Widget m_message = nullptr;
    PLOX_CString m_title;
};

#endif
