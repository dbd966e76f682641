// The find dialog: searches one chosen pane for a string, forward or
// backward from the pane's current place, and says when nothing is found.
// It is posted without blocking the main window and kept for the process.
#ifndef VEXA_FINDDIALOG_H
#define VEXA_FINDDIALOG_H

#include "vk/VkDialogManager.h"
#include "vk/VkTestHook.h"

#include <vector>

class DocViewer;

class FindDialog : public VkGenericDialog, public VkTestDescribed {
public:
    // The viewers of the panes that can be searched, in the order shown;
    // the array is copied, the viewers stay the caller's.
    FindDialog(const char *name, DocViewer **viewers, int count);
    ~FindDialog() override;
    const char *className() override { return "FindDialog"; }

    // Posts the dialog for a viewer (null: the first) with a search text
    // (null: the field keeps its text).
    void doFind(const DocViewer *viewer, const char *text);
    // The Find button: one search; the dialog stays up.
    void ok(Widget w, XtPointer callData) override;
    // What a find selected, for the test hook: a text pane's selection as
    // "selection=LEFT-RIGHT" (character positions).
    std::string describeForTest(Widget w) override;

    Widget textField() const { return m_text_field; }
    Widget forwardToggle() const { return m_forward; }
    Widget viewerCombo() const { return m_viewer; }

protected:
    Widget createDialog(Widget parent) override;

private:
    // The viewer chosen in the combo box, or null.
    DocViewer *selectedViewer() const;

    std::vector<DocViewer *> m_viewers;
    Widget m_text_field = nullptr;
    Widget m_forward = nullptr;
    Widget m_viewer = nullptr;
};

#endif
