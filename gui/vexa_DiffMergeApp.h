// The single application object of the graphical program: the command
// line, the saved display preferences, the comparison session, the main
// window and the startup dialog. Every way out of the process goes through
// quitAndExit. The text and directory variants supply the factories.
#ifndef VEXA_DIFFMERGEAPP_H
#define VEXA_DIFFMERGEAPP_H

#include "gu/PanedLayoutManager.h"
#include "mcl/plox.h"
#include "vkext/Vkext.h"

#include <memory>

class DCL_Session;
class DCL_Status;
class DocViewer;
class MergeController;
class MergeMainWindow;
class MessageAreaAdapter;
class RenderAttribute;
class ToolBarAdapter;
class UserPreferenceManager;
class VynMainWindow;
class VynStartupDialog;

class DiffMergeApp : public VkextApp {
public:
    ~DiffMergeApp() override;

    // The framework's own ways out (quitYourself after a window closed by
    // the window manager, a scripted quit) end the run through quitAndExit,
    // which decides the status.
    [[noreturn]] void terminate(int status = 0) override;

    // Creates a new session over the contributors; on success it becomes
    // the application's session (the first one also builds the main
    // window). The status tells a failure; the old session then stays.
    virtual void createSession(DCL_Status &status) = 0;
    // "Files are identical. " or "Directories are identical. "
    virtual const char *getOperatorTypeName() = 0;
    virtual DocViewer *createViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                                    RenderAttribute *renderAttribute, int showChangeMap, int showLock,
                                    int htmlMode) = 0;
    virtual MergeController *createMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                                   DocViewer *mergeViewer) = 0;
    virtual bool needShowCarriageReturnOption() { return false; }
    virtual int isFileOperation() = 0;
    virtual void setDefaultIsIgnoreBlank(int value) { m_ignoreBlank = value; }
    virtual void setPersistIgnoreBlank(int value) { m_persistIgnoreBlank = value; }
    virtual void createMainWindow();
    virtual void getUserSavedPreferences();
    virtual void parseCmdLineArgs(int *argc, char **argv);

    // Saves the preferences when a main window exists and ends the process
    // with the run's exit status.
    [[noreturn]] void quitAndExit();
    // The status the run ends with now: 0 for identical contributors when
    // comparing or for a merge completed and saved, else 1.
    int exitStatus() const;
    // Writes every preference key of the application and the render
    // attributes, and saves the file.
    void savePreferences();
    void deleteStartupDialog();

    // In a merge, asks whether the session may be restarted for a change
    // of ignoring white space (the merges done so far are lost).
    bool askSessionRestart();
    // Creates the session again with ignoring white space on or off and
    // the favoured contributor, inside the busy state; the main window then
    // shows it and the old session goes. A failure is shown and the old
    // settings stay, with the session. Answers whether it succeeded.
    bool recreateSession(int ignoreBlank, int favoured);

    VynMainWindow *getMainWindow() const { return m_mainWindow.get(); }
    // The main window of a merge, null in a compare.
    MergeMainWindow *getMergeWindow() const { return m_mergeWindow; }
    VynStartupDialog *getStartupDialog() const { return m_startupDialog.get(); }
    DCL_Session *getSession() const { return m_session.get(); }
    UserPreferenceManager *getPreferenceManager() const { return m_preferenceManager; }
    PLOX_CStringArray *getContributorNames() { return &m_contributorNames; }
    const PLOX_CString &getOutputPath() const { return m_outputPath; }
    const PLOX_CString &getProgramName() const { return m_programName; }
    unsigned short getPaneAreaWidth() const { return m_paneWidth; }
    unsigned short getPaneAreaHeight() const { return m_paneHeight; }
    // True with the "-fname" title of contributor `which` when one was given.
    bool getContributorTitle(int which, PLOX_CString &title) const;

    PanedLayoutManager::LayoutDirection getDefaultLayoutOrientation() const { return m_layout; }
    void setDefaultLayoutOrientation(PanedLayoutManager::LayoutDirection d) { m_layout = d; }
    int getDefaultMergePanelArrangement() const { return m_mergePanelArrangement; }
    void setDefaultMergePanelArrangement(int below) { m_mergePanelArrangement = below; }
    int getCompatibility() const { return m_compatibility; }
    int getDefaultQueryStyle() const { return m_queryStyle; }
    int getUseSmallestFont() const { return m_useSmallestFont; }
    int getDefaultIsIgnoreBlank() const { return m_ignoreBlank; }
    int getPersistIgnoreBlank() const { return m_persistIgnoreBlank; }
    int isMergeOperation() const { return m_mergeOperation; }
    int getDefaultShowLineNumber() const { return m_showLineNumbers; }
    void setDefaultShowLineNumber(int on) { m_showLineNumbers = on; }
    int getDefaultShowTooltips() const { return m_showTooltips; }
    void setDefaultShowTooltips(int on) { m_showTooltips = on; }
    int getDefaultShowCR() const { return m_showCR; }
    void setDefaultShowCR(int on) { m_showCR = on; }
    int getHtmlMode() const { return m_htmlMode; }
    int getBMergeFavorContrib() const { return m_favorContrib; }
    void setBMergeFavorContrib(int which) { m_favorContrib = which; }

    // The display name of a contributor path: its leaf, keeping a
    // version-extended suffix whole.
    static void truncatedDisplayName(const char *path, PLOX_CString &name);
    // The X toolkit warning handler.
    static void xtErrorRedirect(char *message);
    // While nonzero, every X toolkit warning is dropped.
    static int m_surpress_warnings;
    // "Corvane Diff Merge Tool (VEXA version)"
    static const char *bannerText();

protected:
    // Only the variants construct; they then read the saved preferences and
    // the command line, in that order, so that options override them.
    DiffMergeApp(const char *name, int *argc, char **argv, XrmOptionDescRec *options, int numOptions);

    // Installs a session the library has created: it becomes the current
    // one, the merge result gets the output path, and the first session
    // builds the main window. The session it replaces is kept until
    // releasePreviousSession, so that windows can switch to the new one
    // first. `source` names the caller in an internal check.
    void adoptSession(std::unique_ptr<DCL_Session> session, const char *source);
    void releasePreviousSession();
    // Shows a start-up text in the startup dialog while it exists.
    void showStartupMessage(int message);
    // Builds what the variant adds to a new main window.
    virtual void mainWindowCreated() {}

    std::unique_ptr<VynMainWindow> m_mainWindow;
    MergeMainWindow *m_mergeWindow = nullptr; // the main window, in a merge
    std::unique_ptr<VynStartupDialog> m_startupDialog;
    std::unique_ptr<DCL_Session> m_session;
    UserPreferenceManager *m_preferenceManager = nullptr;
    unsigned short m_paneWidth = 850;
    unsigned short m_paneHeight = 620;
    PLOX_CString m_outputPath;
    PLOX_CStringArray m_contributorNames;
    PLOX_CStringArray m_titles;
    PLOX_CString m_programName;
    PanedLayoutManager::LayoutDirection m_layout = PanedLayoutManager::LeftToRight;
    int m_mergePanelArrangement = 0;
    int m_compatibility = 0;
    int m_queryStyle = 0;
    int m_useSmallestFont = 0;
    int m_ignoreBlank = 0;
    int m_persistIgnoreBlank = 0;
    int m_mergeOperation = 0;
    int m_showLineNumbers = 1;
    int m_showTooltips = 1;
    int m_showCR = 0;
    int m_htmlMode = 0;
    int m_favorContrib = -1;

private:
    UserPreferenceManager *preferences();
    void mergeApplicationDefaults();
    void disableLabelDrags();
    // The per-mode key "<className>*<key>".
    std::string modeKey(const char *key);
    std::unique_ptr<DCL_Session> m_previousSession;
};

// Shows a failed status in the shared error dialog and waits: the path, a
// newline and the message (worded from the code when the library gave
// none). Does nothing for a status that is ok.
void displayErrorStatus(DCL_Status &status);
// The reason a failed status gives: its message, else the text of its code.
PLOX_CString statusReason(const DCL_Status &status);

#endif
