// The main window of a merge: the merge result pane above or below the
// contributor panes, the window's own copy of the session's merge result,
// the merge controller, and the merge commands (save, restart, undo a
// resolution, the automatic merges). It asks before losing work, chooses
// the saved result's line termination and keeps its menus in step with
// the merge. Completed and saved, the run ends with status 0.
#ifndef VEXA_MERGEMAINWIN_H
#define VEXA_MERGEMAINWIN_H

#include "vexa_MergeEventListener.h"
#include "vexa_NavigateListener.h"
#include "vexa_VynMainWin.h"

class DCL_MergeObj;
class MergeController;

class MergeMainWindow : public VynMainWindow, public MergeEventListener, public NavigateListener {
public:
    MergeMainWindow(DiffMergeApp *app, const char *name, unsigned short width, unsigned short height);
    ~MergeMainWindow() override;
    const char *className() override { return "MergeMainWindow"; }

    void refreshSession() override;
    void refreshDisplay() override;
    void setShowLineNumbers(char on) override;
    void setTabSize(short n) override;
    void setMergePanelArrangement(int below) override;
    void setMergeOutputStyle(int style) override { m_outputStyle = style; }
    void getBaseWidgetDimension(unsigned short *width, unsigned short *height) override;
    void getPanelDisplayName(PLOX_CString *result, const PLOX_CString &title, int number) override;
    void setupMenuLabels() override;
    void quitWindow() override;

    void mergeStateChanged(DCL_MergeBlock *block, int contributor, char select) override;
    void mergeResultsEdited(long firstLine, long lastLine) override;
    void diffRegionGainedFocus(DocViewer *viewer, unsigned int line) override;

    // Starts the merge again from the session's merge result.
    void restartSession();
    // Resolves the open points with an automatic choice: any contributor's
    // when `all`, else only the "To Version" (last) contributor's.
    void doAutoMerging(char all);
    // True when the result was written.
    char doSaveResult();
    char mergeCompleted();
    char mergeSaved();

    DocViewer *getMergeViewer() const { return m_mergeViewer.get(); }
    MergeController *getMergeController() const { return m_controller.get(); }
    DCL_MergeObj *getMergeObj() const { return m_merge.get(); }
    PanedLayoutManager *getOuterLayout() const { return m_outer.get(); }
    int getMergeOutputStyle() const { return m_outputStyle; }

    static void saveResultCallback(Widget, XtPointer, XtPointer);
    static void restartCallback(Widget, XtPointer, XtPointer);
    static void unresolveCallback(Widget, XtPointer, XtPointer);
    static void toolsCallback(Widget, XtPointer, XtPointer);

protected:
    PanedLayoutManager *paneArea() const override { return m_outer.get(); }
    std::vector<DocViewer *> paneViewers() const override;

private:
    // The line termination of the next save: the chosen output style, else
    // the contributors' own, asked when they differ; -1 when the question
    // was closed without an answer.
    int outputStyleForSave();
    void showWhiteSpaceSource();
    void setSensitive(VkMenu *pane, const char *item, bool on);

    std::unique_ptr<PanedLayoutManager> m_outer;
    std::unique_ptr<DocViewer> m_mergeViewer;
    std::unique_ptr<MergeController> m_controller;
    std::unique_ptr<DCL_MergeObj> m_merge;
    int m_outputStyle = 0;
};

#endif
