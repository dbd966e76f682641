// Resolving the merge points of a merge result: the "Merge" tool bar with a
// toggle per contributor and a resolve-and-advance toggle, choices applied
// to the merge object and to the result pane, markers in place of open or
// deleted resolutions, the automatic merge, and saving the result. The text
// and directory subclasses own the result pane's editing.
#ifndef VEXA_MERGECONTROLLER_H
#define VEXA_MERGECONTROLLER_H

#include "vexa_MergeEventListener.h"
#include "vexa_NavigateListener.h"

#include "mcl/plox.h"
#include "vk/VkWidgetList.h"

#include <X11/Intrinsic.h>

#include <vector>

class DCL_MergeBlock;
class DCL_MergeObj;
class DCL_Source;
class DCL_Status;
class DocViewer;
class MessageAreaAdapter;
class ToolBarAdapter;
class VkInterruptDialog;

class MergeController : public NavigateListener {
public:
    // The merge viewer shows the merge object that the controller resolves.
    // The contributor toggles' tool tips name each contributor by its title
    // (by index, as the command line gave them) or, without one, its path.
    MergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DocViewer *mergeViewer,
                    const PLOX_CStringArray *titles = nullptr);
    MergeController(const MergeController &) = delete;
    MergeController &operator=(const MergeController &) = delete;

    void diffRegionGainedFocus(DocViewer *viewer, unsigned int line) override;
    // Takes back its callbacks and tool tips from the toggles, which are
    // the window's tool bar's and outlive it.
    ~MergeController() override;
    // Vetting of the user's edits off while the result pane is reloaded.
    virtual void setDocEditingCheck(char) {}
    // Whether a result with open merge points may be saved.
    virtual char allowIncompleteMerge() = 0;
    // Writes the result to the path with the line termination (0 as the
    // contributors have it, 1 LF, 2 CR LF). 1 when written; 0 when nothing
    // was written: it may not be saved, the write failed, or the user
    // declined to overwrite an existing file (lastSaveDeclined tells this
    // case apart, which leaves the merge unsaved like a cancelled save).
    virtual int saveMergeResults(DCL_Status &status, char *path, char incompleteAllowed, int style);
    // Inserts before the 1-based line of the result pane the source's text
    // or, without a source, the marker; `addNewline` ends a source's last
    // line when it lacks a line end.
    virtual void insertLines(unsigned int line, const DCL_Source *source, char *marker, char addNewline) = 0;
    virtual void deleteLines(unsigned int line, unsigned int count) = 0;
    // Around a run of line changes in rising line order: the result pane
    // may take them all at its end.
    virtual void beginLineChanges() {}
    virtual void endLineChanges() {}
    // A new source with the result to write; the caller deletes it.
    virtual DCL_Source *getMergeResult() = 0;

    // The one listener, told until it goes.
    void setMergeEventListener(MergeEventListener *listener) { m_listener.set(listener); }
    // Applies (select true) or withdraws the 0-based contributor's choice at
    // the current merge point; contributor -1 withdraws every choice.
    void doMerge(char select, int contributor);
    void showBlock(DCL_MergeBlock *block);
    // Resolves the open points that have an automatic choice: any
    // contributor's when `all`, else only the last contributor's. The
    // dialog (may be null) can stop it; the counters (may be null) receive
    // the points resolved and the conflicts met.
    void resolveNonconflicts(char all, VkInterruptDialog *dialog, int *resolved, int *conflicts);
    char isMergeCompleted();
    char isMergeSaved() const { return m_saved; }
    // Whether the last saveMergeResults ended because the user declined to
    // overwrite the file.
    char lastSaveDeclined() const { return m_save_declined; }
    void restartMerge(DCL_MergeObj *merge);
    void displayMergeError(DCL_Status &status);

    DCL_MergeObj *getMergeObj() const { return m_merge; }
    DocViewer *getMergeViewer() const { return m_viewer; }
    Widget getToolBarContainer() const { return m_container; }
    Widget getAdvanceToggle() const { return m_advance_toggle; }
    Widget getContributorToggle(int i) const;
    int numContributorToggles() const { return m_toggles.GetSize(); }
    char isAdvanceMode() const { return m_advance; }

    // The text put in place of a resolution that removes lines.
    static const char *DeleteResolutionMarker;

    static void resolveAndAdvanceCallback(Widget, XtPointer, XtPointer);
    static void resolveActionCallback(Widget, XtPointer, XtPointer);
    static void toolTipEnterCallback(Widget, XtPointer, XtPointer);
    static void toolTipLeaveCallback(Widget, XtPointer, XtPointer);

protected:
    // The marker line of an open merge point, newline included.
    const char *unresolvedMarker() const { return m_unresolved_marker.GetString(); }
    // A result change: the saved flag goes.
    void clearSaved() { m_saved = 0; }
    ListenerList<MergeEventListener> m_listener;
    ToolBarAdapter *m_toolbar;
    MessageAreaAdapter *m_message_area;
    DocViewer *m_viewer;
    char m_advance = 0;
    // While the automatic merge runs, the pane is drawn and the focus
    // announced once at its end, for the point resolved last.
    char m_batch = 0;
    DCL_MergeBlock *m_batch_block = nullptr;
    int m_batch_position = 0;
    DCL_MergeObj *m_merge;
    PLOX_CPtrArray m_toggles;
    std::vector<int> m_resolved_choices;
    int m_num_contributors = 0;
    char m_saved = 0;

private:
    void setToggle(int i, bool on, bool sensitive);
    // A merge point's parts (the two halves of a move) are chosen and
    // withdrawn together.
    void select(DCL_MergeBlock *block, int contributor, int *position);
    void selectPart(DCL_MergeBlock *block, int contributor);
    void withdraw(DCL_MergeBlock *block, int *position);
    void withdrawPart(DCL_MergeBlock *block);

    Widget m_container = nullptr;
    Widget m_advance_toggle = nullptr;
    // The advance toggle and the contributor toggles, while they exist.
    VkWidgetList m_own_toggles;
    PLOX_CString m_unresolved_marker;
    char m_save_declined = 0;
};

#endif
