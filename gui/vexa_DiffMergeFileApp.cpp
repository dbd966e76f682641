/*
 * Supplies the text-file pieces that the shared diff/merge application asks for: a text session, a
 * file viewer that can run in HTML mode, a file merge controller and an ignore-blank toggle on the
 * main window's tool bar. The toggle mirrors m_ignoreBlank. mainWindowCreated builds it and sets
 * it to the current value. setDefaultIsIgnoreBlank and a refused restart set it by code without
 * firing its callback. A change by the user reaches ignoreBlankToggled, which rebuilds the session
 * with the new value.
 */
#include "vexa_DiffMergeFileApp.h"
#include "vexa_DclPvt.h"
#include "vexa_FileDocViewer.h"
#include "vexa_FileMergeController.h"
#include "vexa_VynMainWin.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "gu/ToolTipManager.h"

#include <Xm/ToggleB.h>
#include <memory>

DiffMergeFileApp::DiffMergeFileApp(const char *name, int *argc, char **argv, XrmOptionDescRec *options, int numOptions)
    : DiffMergeApp(name, argc, argv, options, numOptions)
{
    getUserSavedPreferences();
    parseCmdLineArgs(argc, argv);
}

// The callback's client data is this object, so if it were left in place, a change during the
// base's teardown of the window could call into a destroyed app.
DiffMergeFileApp::~DiffMergeFileApp()
{
    // The toggle is the main window's, which the base deletes after this.
    if (m_ignoreToggle)
        XtRemoveCallback(m_ignoreToggle, XmNvalueChangedCallback, ignoreBlankToggled, this);
}

const char *DiffMergeFileApp::className() { return "text_file_op"; }

const char *DiffMergeFileApp::getOperatorTypeName()
{
    return Imsg::getString(&_xkestrin_msg_table, XKM_FILES_IDENTICAL);
}

void DiffMergeFileApp::createSession(DCL_Status &status)
{
    // The HTML viewer mode has its own marker text, and a newline is added so the marker ends a
    // line of its own.
    PLOX_CString marker =
        Imsg::getString(&_xkestrin_msg_table, m_htmlMode ? XKM_HTML_MERGE_NEEDED_MARKER : XKM_MERGE_NEEDED_MARKER);
    marker += "\n";
    // A favoured contributor is passed only in a merge with blanks ignored and a contributor set.
    // A value of -1 and every other case give 0. For example, a merge with ignore on and
    // m_favorContrib 2 gives 2, and the same with ignore off gives 0.
    int favoured = m_mergeOperation && m_ignoreBlank && m_favorContrib != -1 ? m_favorContrib : 0;
    auto session = std::make_unique<DCL_SessionTextPvt>(this, favoured);
    session->set_merge_needed_marker(marker);
    session->set_progress_text(Imsg::getString(&_xkestrin_msg_table, XKM_COMPARING));
    session->create(status, m_contributorNames, m_mergeOperation, m_ignoreBlank, m_compatibility, m_programName);
    // On failure the session is freed here and status holds the error; only a created session
    // reaches adoptSession.
    if (!status.is_ok())
        return;
    adoptSession(std::move(session), "../vexa_DiffMergeFileApp");
}

DocViewer *DiffMergeFileApp::createViewer(const char *name, VkComponent *parent, MessageAreaAdapter *messageArea,
                                          RenderAttribute *renderAttribute, int showChangeMap, int showLock,
                                          int htmlMode)
{
    DocViewer *viewer =
        new FileDocViewer(name, parent, messageArea, renderAttribute, showChangeMap, showLock, htmlMode);
    viewer->showLineNumber(m_showLineNumbers != 0);
    return viewer;
}

MergeController *DiffMergeFileApp::createMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                                         DocViewer *mergeViewer)
{
    return new FileMergeController(toolBar, messageArea, mergeViewer, &m_titles);
}

// True as soon as one contributor of the current session uses CRLF line ends. False with no
// session or when none does.
bool DiffMergeFileApp::needShowCarriageReturnOption()
{
    if (!m_session)
        return false;
    for (int i = 0; i < m_session->get_num_contributors(); ++i)
        if (m_session->get_contributor(i)->uses_crlf())
            return true;
    return false;
}

void DiffMergeFileApp::setDefaultIsIgnoreBlank(int value)
{
    // The base records the value first. Before the main window exists there is no toggle to
    // update, so nothing more is done.
    DiffMergeApp::setDefaultIsIgnoreBlank(value);
    if (!m_ignoreToggle)
        return;
    // Passing False as the notify argument keeps ignoreBlankToggled from running, so setting the
    // default never restarts the session. The tip is then re-registered so that it names the new
    // state.
    XmToggleButtonSetState(m_ignoreToggle, value != 0, False);
    registerIgnoreToolTip();
}

void DiffMergeFileApp::registerIgnoreToolTip()
{
    PLOX_CString tip = Imsg::getString(&_xkestrin_msg_table, XKM_IGNORE_WHITE_SPACE_TIP);
    tip += Imsg::getString(&_xkestrin_msg_table, m_ignoreBlank ? XKM_TIP_ON : XKM_TIP_OFF);
    ToolTipManager::getInstance()->addManage(m_ignoreToggle, tip);
}

void DiffMergeFileApp::mainWindowCreated()
{
    // The row, the toggle and both pixmaps are looked up by the name "ignore_blank". The picture
    // label replaces the text only when the plain pixmap loads.
    Widget row = m_mainWindow->getToolBarContainer("ignore_blank");
    m_ignoreToggle = m_mainWindow->addToggle(row, "ignore_blank", ignoreBlankToggled, this);
    registerIgnoreToolTip();
    Pixmap label = PixmapLoader::load(row, "ignore_blank");
    Pixmap select = PixmapLoader::load(row, "ignore_blank.sel");
    if (label != XmUNSPECIFIED_PIXMAP)
        XtVaSetValues(m_ignoreToggle, XmNlabelPixmap, label, XmNselectPixmap, select, XmNlabelType, XmPIXMAP, nullptr);
    // Shows the value that came from the preferences and the command line, without firing the
    // callback.
    XmToggleButtonSetState(m_ignoreToggle, m_ignoreBlank != 0, False);
}

void DiffMergeFileApp::ignoreBlankToggled(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<DiffMergeFileApp *>(clientData);
    // The state is reduced to 0 or 1 and compared with m_ignoreBlank taken as a boolean, so a
    // state equal to the current setting does nothing.
    const int value = XmToggleButtonGetState(w) ? 1 : 0;
    if (value == (self->m_ignoreBlank != 0))
        return;
    // When the restart is declined, the toggle is put back without notify, so this handler is not
    // run again for the undo.
    if (!self->askSessionRestart()) {
        XmToggleButtonSetState(w, self->m_ignoreBlank != 0, False);
        return;
    }
    // Unlike createSession, a merge with no favoured contributor (-1) is given 0 here. Outside a
    // merge, -1 goes on to recreateSession unchanged.
    int favoured = self->m_favorContrib;
    if (self->m_mergeOperation && favoured == -1)
        favoured = 0;
    self->recreateSession(value, favoured);
}
