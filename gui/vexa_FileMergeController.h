// The merge controller of a text merge: the result pane is one editable
// rendition text holding the merge object's lines, a marker line at every
// open point and at every resolution that removes lines. Choices are
// written into that text; the user's edits are vetted so that marker lines
// stay whole and the merge object's line counts follow the text; the
// result to save is the text without the marker lines.
#ifndef VEXA_FILEMERGECONTROLLER_H
#define VEXA_FILEMERGECONTROLLER_H

#include "vexa_MergeController.h"

#include <string>

class DCL_Block;

class FileMergeController : public MergeController {
public:
    FileMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DocViewer *mergeViewer);
    ~FileMergeController() override;

    void setDocEditingCheck(char on) override { m_editing_check = on; }
    char allowIncompleteMerge() override { return 1; }
    void insertLines(unsigned int line, const DCL_Source *source, char *marker, char addNewline) override;
    void deleteLines(unsigned int line, unsigned int count) override;
    DCL_Source *getMergeResult() override;

    // Whether removing `lineEnds` line ends from the 1-based line on leaves
    // every marker line and every resolved point's last line in place.
    char allowDeleteEditing(unsigned int line, unsigned int lineEnds);

    static void textEditVerifyCallback(Widget, XtPointer, XtPointer);
    static std::string describeResult(Widget w);

private:
    // The 1-based line of the pane that holds a text position.
    long lineOfPosition(long position);
    // The vetting of one change; false refuses it.
    bool vetEdit(long start, long end, const char *text, int length, int format);

    Widget m_text;
    char m_editing_check = 0;
};

#endif
