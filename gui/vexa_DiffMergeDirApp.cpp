/*
 * Supplies the directory-listing pieces that the shared diff/merge application asks for: a
 * directory session, a directory viewer for each pane and a directory merge controller. The
 * constructor reads the saved preferences before it parses the command line, so values from the
 * command line are read last.
 */
#include "vexa_DiffMergeDirApp.h"
#include "vexa_DclPvt.h"
#include "vexa_DirDocViewer.h"
#include "vexa_DirMergeController.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"

#include <memory>

DiffMergeDirApp::DiffMergeDirApp(const char *name, int *argc, char **argv, XrmOptionDescRec *options, int numOptions)
    : DiffMergeApp(name, argc, argv, options, numOptions)
{
    getUserSavedPreferences();
    parseCmdLineArgs(argc, argv);
}

DiffMergeDirApp::~DiffMergeDirApp() = default;

const char *DiffMergeDirApp::className() { return "directory_op"; }

const char *DiffMergeDirApp::getOperatorTypeName()
{
    return Imsg::getString(&_xkestrin_msg_table, XKM_DIRECTORIES_IDENTICAL);
}

void DiffMergeDirApp::createSession(DCL_Status &status)
{
    auto session = std::make_unique<DCL_SessionDirPvt>(this);
    session->set_merge_needed_marker(Imsg::getString(&_xkestrin_msg_table, XKM_MERGE_NEEDED_MARKER));
    session->set_progress_text(Imsg::getString(&_xkestrin_msg_table, XKM_COMPARING));
    // The 0 stands where the text-file session passes the ignore-blank setting, so listings are
    // always compared with that setting off.
    session->create(status, m_contributorNames, m_mergeOperation, 0, m_compatibility, m_programName);
    // On failure the unique_ptr frees the half-made session and status carries the error; only a
    // created session is handed to the base.
    if (!status.is_ok())
        return;
    adoptSession(std::move(session), "../vexa_DiffMergeDirApp");
}

// The directory viewer has no HTML mode.
DocViewer *DiffMergeDirApp::createViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                                         RenderAttribute *renderAttribute, int showChangeMap, int showLock, int)
{
    DocViewer *viewer = new DirDocViewer(name, parent, messageArea, renderAttribute, showChangeMap, showLock);
    viewer->showLineNumber(m_showLineNumbers != 0);
    return viewer;
}

MergeController *DiffMergeDirApp::createMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                                        DocViewer *mergeViewer)
{
    // The controller is given the address of m_titles, not a copy of it.
    return new DirMergeController(toolBar, messageArea, mergeViewer, &m_titles);
}
