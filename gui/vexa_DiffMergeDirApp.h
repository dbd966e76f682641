// The application for directory listings (coded directory files).
#ifndef VEXA_DIFFMERGEDIRAPP_H
#define VEXA_DIFFMERGEDIRAPP_H

#include "vexa_DiffMergeApp.h"

class DiffMergeDirApp : public DiffMergeApp {
public:
    // Starts the toolkit, then reads the saved preferences and the command
    // line (a command-line error ends the process here).
    DiffMergeDirApp(const char *name, int *argc, char **argv, XrmOptionDescRec *options, int numOptions);
    ~DiffMergeDirApp() override;

    const char *className() override;
    void createSession(DCL_Status &status) override;
    const char *getOperatorTypeName() override;
    DocViewer *createViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                            RenderAttribute *renderAttribute, int showChangeMap, int showLock, int htmlMode) override;
    MergeController *createMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                           DocViewer *mergeViewer) override;
    int isFileOperation() override { return 0; }
};

#endif
