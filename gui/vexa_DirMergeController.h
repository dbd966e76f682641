// The merge controller of a directory merge. The result pane is a directory
// viewer: a choice becomes the chosen contributor's rows in its listing, an
// unresolved point or a resolution that removes the entries one marker row.
// The pane cannot be edited, and a result is written only when every merge
// point is resolved.
#ifndef VEXA_DIRMERGECONTROLLER_H
#define VEXA_DIRMERGECONTROLLER_H

#include "vexa_MergeController.h"

class DCL_SourceDir;
class DirDocViewer;

class DirMergeController : public MergeController {
public:
    DirMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DocViewer *mergeViewer,
                       const PLOX_CStringArray *titles = nullptr);
    ~DirMergeController() override;

    char allowIncompleteMerge() override { return 0; }
    // Puts the source's rows, or one marker row named by the text, before
    // the 1-based row.
    void insertLines(unsigned int line, const DCL_Source *source, char *text, char newline) override;
    void deleteLines(unsigned int line, unsigned int count) override;
    // The merged listing; when it cannot be built it is empty and marked so
    // that writing it fails with the reason.
    DCL_Source *getMergeResult() override;

private:
    DirDocViewer *resultViewer();
    DCL_SourceDir *resultListing();
};

#endif
