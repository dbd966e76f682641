// The merge controller of a text merge: the result pane is one editable
// rendition text holding the merge object's lines, a marker line at every
// open point and at every resolution that removes lines. Choices are
// written into that text; the user's edits are vetted so that marker lines
// stay whole and the merge object's line counts follow the text; the
// result to save is the text without the marker lines.
#ifndef VEXA_FILEMERGECONTROLLER_H
#define VEXA_FILEMERGECONTROLLER_H

#include "vexa_MergeController.h"

#include "vk/VkTestHook.h"

#include <string>

class DCL_Block;

class FileMergeController : public MergeController, public VkTestDescribed {
public:
    FileMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DocViewer *mergeViewer,
                        const PLOX_CStringArray *titles = nullptr);
    ~FileMergeController() override;

    void setDocEditingCheck(char on) override { m_editing_check = on; }
    char allowIncompleteMerge() override { return 1; }
    void insertLines(unsigned int line, const DCL_Source *source, char *marker, char addNewline) override;
    void deleteLines(unsigned int line, unsigned int count) override;
    void beginLineChanges() override;
    void endLineChanges() override;
    DCL_Source *getMergeResult() override;

    // Whether removing `lineEnds` line ends from the 1-based line on leaves
    // every marker line and every resolved point's last line in place.
    char allowDeleteEditing(unsigned int line, unsigned int lineEnds);

    static void textEditVerifyCallback(Widget, XtPointer, XtPointer);
    // The test hook's view of the result pane: the merge object's line
    // total and blocks (start, lines, attribute).
    std::string describeForTest(Widget w) override;

private:
    // The 1-based line of the pane that holds a text position.
    long lineOfPosition(long position);
    // The vetting of one change; false refuses it.
    bool vetEdit(long start, long end, const char *text, int length, int format);
    // How a change of [start, end) to the text changes its final line
    // end: -1 the text no longer ends in one, 1 it comes to end in one, 0
    // neither.
    int finalLineEndChange(long start, long end, const char *text, int length);

    // The line changes gathered between beginLineChanges and
    // endLineChanges, which go into the pane a megabyte at a time: every
    // replace of the pane costs in proportion to its whole text, and an
    // automatic merge makes two at each of thousands of points. The new
    // text of the pane lines [start, next) is `text`; the pane itself is
    // untouched until the gathered text goes in.
    static const size_t GatherPiece = 1 << 20;
    struct Gathered {
        bool on = false;
        long start = 0; // 0: nothing gathered yet
        long next = 0;
        long lines = 0; // line ends in the new text before the end of `text`
        std::string text;
    };
    // Starts or extends the gathered stretch so that it ends where the new
    // text's line `line` starts or, with `toEnd`, where the text ends when
    // `line` is one past its last line; false when it cannot reach there.
    bool gatherTo(long line, bool toEnd);
    // Appends the pane's text of its lines [from, to), to = total + 1 for
    // the end.
    void appendPaneLines(std::string &out, long from, long to);
    long paneLineStart(long line);
    // Puts the gathered text into the pane.
    void putGathered();

    Widget m_text;
    char m_editing_check = 0;
    Gathered m_gathered;
};

#endif
