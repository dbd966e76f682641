// The application for text files.
#ifndef VEXA_DIFFMERGEFILEAPP_H
#define VEXA_DIFFMERGEFILEAPP_H

#include "vexa_DiffMergeApp.h"

class DiffMergeFileApp : public DiffMergeApp {
public:
    // Starts the toolkit, then reads the saved preferences and the command
    // line (a command-line error ends the process here).
    DiffMergeFileApp(const char *name, int *argc, char **argv, XrmOptionDescRec *options, int numOptions);
    ~DiffMergeFileApp() override;

    const char *className() override;
    void createSession(DCL_Status &status) override;
    const char *getOperatorTypeName() override;
    DocViewer *createViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                            RenderAttribute *renderAttribute, int showChangeMap, int showLock, int htmlMode) override;
    MergeController *createMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                           DocViewer *mergeViewer) override;
    bool needShowCarriageReturnOption() override;
    int isFileOperation() override { return 1; }
    void setDefaultIsIgnoreBlank(int value) override;

    // The "ignore_blank" toggle changed: the session is made again with
    // the new setting (in a merge only after the user agreed).
    static void ignoreBlankToggled(Widget w, XtPointer clientData, XtPointer callData);
    Widget getIgnoreToggle() const { return m_ignoreToggle; }

protected:
    // The "ignore_blank" tool-bar row of the new main window.
    void mainWindowCreated() override;

private:
    // The "ignore_blank" tool-bar toggle; null until the main window exists.
    Widget m_ignoreToggle = nullptr;
    void registerIgnoreToolTip();
};

#endif
