/*
 * Builds and runs the merge window. The constructor copies the session's merge result into the
 * window's own merge object, loads that copy into a result viewer, creates the merge controller on
 * that viewer and registers the window as its listener, then adds the save, restart, unresolve and
 * automatic-merge menu actions. Merge events enable save and restart, and each focus change
 * enables unresolve only on a resolved point. A restart swaps in a fresh copy of the session's
 * result before releasing the old one. Saving checks completeness, picks a line termination and
 * hands the path to the controller; quitting asks first whenever work could be lost.
 */
#include "vexa_MergeMainWin.h"
#include "vexa_DiffMergeApp.h"
#include "vexa_DocViewer.h"
#include "vexa_MergeController.h"
#include "vexa_NavigateController.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/PanedLayoutManager.h"
#include "ks/pfm.h"
#include "ks/stg.h"
#include "vk/VkDialogManager.h"
#include "vk/VkMenu.h"

#include <Xm/Form.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Passed as the location to the assertion call in diffRegionGainedFocus.
const char SOURCE[] = "../vexa_MergeMainWin";

// The returned text is used in place and never freed, unlike the Imsg::sprintf results below,
// which go back through stg_free.
const char *msg(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

} // namespace

MergeMainWindow::MergeMainWindow(DiffMergeApp *app, const char *name, unsigned short width, unsigned short height)
    : VynMainWindow(app, name, width, height)
{
    DCL_Session *session = m_app->getSession();
    // The outer layout stacks the result pane and the contributors' layout from top to bottom,
    // between the window's top and bottom separators.
    m_outer = std::make_unique<PanedLayoutManager>(m_mainForm, PanedLayoutManager::TopToBottom, m_width, m_height,
                                                   "merge_layout");
    XtVaSetValues(m_outer->baseWidget(), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_topSep, XmNbottomAttachment,
                  XmATTACH_WIDGET, XmNbottomWidget, m_bottomSep, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment,
                  XmATTACH_FORM, nullptr);

    // Copy-constructed from the session's merge result; restartSession builds another copy the
    // same way and drops this one, which discards the choices made on it.
    m_merge = std::make_unique<DCL_MergeObj>(*session->get_merge_result());
    m_mergeViewer.reset(m_app->createViewer(m_merge->get_path_name(), m_outer.get(), this, m_renderAttribute, 1, 0,
                                            m_app->getHtmlMode()));
    // Has to follow the viewer's creation, because it writes into that viewer's panel header.
    showWhiteSpaceSource();
    m_mergeViewer->setPanelHeaderTooltipText(m_app->getOutputPath());
    m_mergeViewer->showLineNumber((char)m_app->getDefaultShowLineNumber());
    m_mergeViewer->loadDocument(session, m_merge.get(), 0);
    m_mergeViewer->addDocumentSelectionListener(this);
    m_mergeViewer->addNavigateListener(this);

    // The controller is created only after the document is loaded, so it starts on a viewer that
    // already shows the merge object.
    m_controller.reset(m_app->createMergeController(this, this, m_mergeViewer.get()));
    m_controller->setMergeEventListener(this);

    // The contributors' panes are built at half the window height; the outer layout decides the
    // final sizes.
    createDiffDocumentsDisplay(m_outer->baseWidget(), m_width, (unsigned short)(m_height / 2));

    m_file->addAction("save", saveResultCallback, this, 0);
    m_edit->addAction("restart", restartCallback, this, 0);
    m_edit->addAction("unresolve", unresolveCallback, this, 1);
    // Restart and unresolve stay off until there is something to undo: mergeStateChanged turns
    // restart on, and diffRegionGainedFocus decides unresolve.
    m_edit->addSeparator(nullptr, 2);
    m_edit->deactivateItem("restart");
    m_edit->deactivateItem("unresolve");
    m_tools->addAction("auto_merge_all", toolsCallback, this, 0);
    m_tools->addAction("auto_merge_to_ver", toolsCallback, this, 1);

    // With the result viewer known, the navigate controller can enable and run the previous and
    // next unresolved actions.
    m_mergeViewer->addNavigateListener(m_navigate.get());
    m_navigate->setMergeViewer(m_mergeViewer.get());

    // Added first, the result pane sits on top; a nonzero arrangement setting moves it to position
    // 1, below the contributors.
    m_outer->add(m_mergeViewer.get());
    m_outer->add(m_layout.get());
    setPaneMinimum(m_outer.get(), paneViewers());
    if (m_app->getDefaultMergePanelArrangement() != 0)
        m_outer->setPosition(m_mergeViewer.get(), 1);
    // The outer layout lays the contributors' layout out too.
    m_layout->show();
    m_outer->doLayout();
    m_outer->show();
}

MergeMainWindow::~MergeMainWindow()
{
    // The controller knows the result pane; the outer layout's widget holds
    // the contributors' layout, whose viewers go first.
    m_controller.reset();
    deletePanes();
    m_mergeViewer.reset();
    m_outer.reset();
}

// The result viewer is appended last, and only while it exists, so the list stays valid before
// construction has created it and after the destructor has reset it.
std::vector<DocViewer *> MergeMainWindow::paneViewers() const
{
    std::vector<DocViewer *> out = VynMainWindow::paneViewers();
    if (m_mergeViewer)
        out.push_back(m_mergeViewer.get());
    return out;
}

// With blanks ignored, the header names the contributor whose white space is kept, counting from
// 1. A negative favour setting shows 1, and a setting of 2 shows 3; without blank ignoring the
// header text is cleared.
void MergeMainWindow::showWhiteSpaceSource()
{
    if (!m_app->getDefaultIsIgnoreBlank()) {
        m_mergeViewer->setPanelHeaderRightText("");
        return;
    }
    int favoured = m_app->getBMergeFavorContrib() < 0 ? 0 : m_app->getBMergeFavorContrib();
    char *text = Imsg::sprintf(&_xkestrin_msg_table, XKM_WHITE_SPACE_FROM_N, favoured + 1);
    m_mergeViewer->setPanelHeaderRightText(text);
    stg_free(text);
}

void MergeMainWindow::setSensitive(VkMenu *pane, const char *item, bool on)
{
    if (on)
        pane->activateItem(item);
    else
        pane->deactivateItem(item);
}

// The Xt Dimension values are narrowed into the caller's unsigned shorts.
void MergeMainWindow::getBaseWidgetDimension(unsigned short *width, unsigned short *height)
{
    Dimension w = 0, h = 0;
    XtVaGetValues(m_outer->baseWidget(), XmNwidth, &w, XmNheight, &h, nullptr);
    *width = w;
    *height = h;
}

// With 3 contributors this gives "[1:<base label>] title", "[2] title" and "[3:<to-version label>]
// title". With a single contributor the base label wins, because the first test is checked first.
void MergeMainWindow::getPanelDisplayName(PLOX_CString *result, const PLOX_CString &title, int number)
{
    std::string name = "[" + std::to_string(number);
    if (number == 1)
        name += std::string(":") + msg(XKM_BASE);
    else if (number == m_app->getSession()->get_num_contributors())
        name += std::string(":") + msg(XKM_TO_VERSION);
    name += "] ";
    name += title.GetString();
    *result = name.c_str();
}

// Items missing from the menu are skipped rather than treated as errors.
void MergeMainWindow::setupMenuLabels()
{
    VynMainWindow::setupMenuLabels();
    struct ItemLabel {
        const char *name;
        int message;
    } items[] = {{"save", XKM_MENU_SAVE},
                 {"restart", XKM_MENU_RESTART},
                 {"unresolve", XKM_MENU_UNRESOLVE},
                 {"auto_merge_all", XKM_MENU_AUTO_MERGE_ALL},
                 {"auto_merge_to_ver", XKM_MENU_AUTO_MERGE_TO_VER}};
    for (const ItemLabel &i : items)
        if (VkMenuItem *item = menu()->findNamedItem(i.name))
            Imsg::setLabelString(item->baseWidget(), &_xkestrin_msg_table, i.message);
}

// Any choice, made or withdrawn, makes the result worth saving and the merge worth restarting.
void MergeMainWindow::mergeStateChanged(DCL_MergeBlock *, int, char)
{
    m_file->activateItem("save");
    m_edit->activateItem("restart");
}

// A hand edit enables save only; restart keeps whatever state it had.
void MergeMainWindow::mergeResultsEdited(long, long) { m_file->activateItem("save"); }

void MergeMainWindow::diffRegionGainedFocus(DocViewer *, unsigned int)
{
    // A focus change in the result pane must leave a current merge block; unresolve is offered
    // only when that block holds a resolution.
    DCL_MergeBlock *block = m_merge->traverse_merge_block(TRAVERSE_CURRENT, -1);
    if (!block)
        pfm_assert_fail("mblock", SOURCE, 262);
    setSensitive(m_edit, "unresolve", block->is_resolved() != 0);
}

void MergeMainWindow::restartSession()
{
    // The old merge object goes once the pane and the controller have the
    // new one.
    std::unique_ptr<DCL_MergeObj> old = std::move(m_merge);
    m_merge = std::make_unique<DCL_MergeObj>(*m_app->getSession()->get_merge_result());
    // Both cursors of the new object are reset, so navigation starts from the beginning rather
    // than from the old position.
    m_merge->traverse_block(TRAVERSE_RESET);
    m_merge->traverse_diff_block(TRAVERSE_RESET, -1);
    // The edit check is off while the pane reloads and the controller rebuilds its state, so the
    // reload is not vetted as a user edit.
    m_controller->setDocEditingCheck(0);
    m_mergeViewer->loadDocument(m_app->getSession(), m_merge.get(), 0);
    m_controller->restartMerge(m_merge.get());
    m_controller->setDocEditingCheck(1);
    old.reset();
    showWhiteSpaceSource();
    // After a restart, save stays available while restart and unresolve go off until the next
    // choice or focus change.
    m_file->activateItem("save");
    m_edit->deactivateItem("restart");
    m_edit->deactivateItem("unresolve");
}

void MergeMainWindow::refreshSession()
{
    // The base refreshes the session first, so the restart copies the refreshed merge result.
    VynMainWindow::refreshSession();
    restartSession();
}

void MergeMainWindow::refreshDisplay()
{
    VynMainWindow::refreshDisplay();
    m_mergeViewer->redisplayDocument();
}

void MergeMainWindow::setShowLineNumbers(char on)
{
    // The test is against the shared line-number setting; an unchanged value returns before
    // touching any pane.
    if (on == DocViewer::isShowingLineNumber())
        return;
    VynMainWindow::setShowLineNumbers(on);
    m_mergeViewer->showLineNumber(on);
}

void MergeMainWindow::setTabSize(short n)
{
    VynMainWindow::setTabSize(n);
    m_mergeViewer->recalculateTabSize();
}

void MergeMainWindow::setMergePanelArrangement(int below)
{
    VynMainWindow::setMergePanelArrangement(below);
    // Zero puts the result pane first (above), and any other value puts it second.
    m_outer->setPosition(m_mergeViewer.get(), below == 0 ? 0 : 1);
}

char MergeMainWindow::mergeCompleted() { return m_controller->isMergeCompleted(); }

char MergeMainWindow::mergeSaved() { return m_controller->isMergeSaved(); }

void MergeMainWindow::doAutoMerging(char all)
{
    // An already completed merge only gets a notice; nothing is resolved and the panes do not
    // move.
    if (mergeCompleted()) {
        theInfoDialog->postAndWait(msg(XKM_ALL_RESOLVED));
        return;
    }
    // The interrupt dialog comes with the very-busy state.
    m_app->veryBusy(msg(XKM_CANCEL_AUTO_MERGE));
    // Counted before resolving, so left = before - resolved. For example, 10 open points with 7
    // resolved leaves 3, and the text reads "7 … 3 … 2 …" when 2 conflicts were met.
    const int before = m_merge->get_total_unresolved_merges();
    int resolved = 0, conflicts = 0;
    m_controller->resolveNonconflicts(all, theInterruptDialog, &resolved, &conflicts);
    // Hidden here whether the run finished or was stopped from the dialog.
    theInterruptDialog->hide();
    m_app->notBusy();
    const int left = before - resolved;
    char counts[3][32];
    std::snprintf(counts[0], sizeof counts[0], "%d ", resolved);
    std::snprintf(counts[1], sizeof counts[1], "%d ", left);
    std::snprintf(counts[2], sizeof counts[2], "%d ", conflicts);
    std::string text = std::string(counts[0]) + msg(XKM_AUTO_RESOLVED) + "\n" + counts[1] + msg(XKM_LEFT_TO_RESOLVE) +
        " " + counts[2] + msg(XKM_CONFLICTS_DETECTED) + "\n" + msg(XKM_REVISE_CHOICE);
    theInfoDialog->postAndWait(text.c_str());
    // When every point was resolved, the panes stay where the automatic merge left them.
    if (left == 0)
        return;
    m_merge->traverse_merge_block(TRAVERSE_RESET, -1);
    DCL_MergeBlock *next =
        m_merge->any_unresolved_merges_after_cursor() ? m_merge->get_next_unresolved_merge() : nullptr;
    if (next) {
        m_mergeViewer->setDiffRegionFocusAtIndex(m_merge->get_current_diff_position());
        m_mergeViewer->navigateTo((unsigned int)next->get_start_pos(), 0);
    } else {
        m_mergeViewer->navigateTo(1, 0);
        for (int i = 0; i < numViewers(); ++i)
            viewer(i)->navigateTo(1, 0);
    }
}

int MergeMainWindow::outputStyleForSave()
{
    // An explicitly chosen style is used as is; otherwise the contributors' line ends decide the
    // style.
    if (m_outputStyle != DCL_Source::WRITE_AS_IS)
        return m_outputStyle;
    DCL_Session *session = m_app->getSession();
    bool windows = false, unix = false;
    for (int i = 0; i < session->get_num_contributors(); ++i) {
        int ends = session->get_contributor(i)->get_line_end_type();
        // A mixed contributor counts as both kinds. For example, one LF contributor plus one mixed
        // contributor sets both flags and leads to the question, while all-LF contributors give
        // WRITE_LF. Contributors with neither kind leave WRITE_AS_IS.
        windows = windows || ends == DCL_DiffObj::LINE_END_WINDOWS || ends == DCL_DiffObj::LINE_END_MIXED;
        unix = unix || ends == DCL_DiffObj::LINE_END_UNIX || ends == DCL_DiffObj::LINE_END_MIXED;
    }
    if (windows && unix) {
        theQuestionDialog->setButtonLabels(msg(XKM_UNIX_LF), msg(XKM_WINDOWS_CRLF));
        int answer = theQuestionDialog->postAndWait(msg(XKM_LINE_TERMINATION_QUESTION));
        // Closed without a choice: no save, rather than one of the two.
        if (theQuestionDialog->closedByWindowManager())
            return -1;
        return answer == VK_ANSWER_FIRST ? DCL_Source::WRITE_LF : DCL_Source::WRITE_CRLF;
    }
    if (windows)
        return DCL_Source::WRITE_CRLF;
    if (unix)
        return DCL_Source::WRITE_LF;
    return DCL_Source::WRITE_AS_IS;
}

char MergeMainWindow::doSaveResult()
{
    // Incomplete results are either confirmed by the user when the controller allows them, or
    // refused with a notice.
    if (!m_controller->isMergeCompleted()) {
        if (m_controller->allowIncompleteMerge()) {
            if (theQuestionDialog->postAndWait(msg(XKM_SAVE_UNRESOLVED)) != VK_ANSWER_FIRST)
                return 0;
        } else {
            theInfoDialog->postAndWait(msg(XKM_CANT_SAVE_UNRESOLVED));
            return 0;
        }
    }
    const int style = outputStyleForSave();
    // A line-termination question closed from the window manager cancels the save.
    if (style < 0)
        return 0;
    DCL_Status status;
    // Copied into a std::string because saveMergeResults takes a non-const char pointer.
    std::string path = m_merge->get_path_name().GetString();
    // Completeness was settled above, so incomplete results are passed as allowed.
    if (m_controller->saveMergeResults(status, path.data(), 1, style)) {
        m_file->deactivateItem("save");
        return 1;
    }
    if (status.is_ok())
        return 0; // declined: nothing written, nothing to report
    // The message shows the path, then the reason taken from the status, then the generic failure
    // text.
    std::string text = path + "\n" + statusReason(status).GetString() + "\n" + msg(XKM_CANT_SAVE);
    theErrorDialog->postAndWait(text.c_str());
    return 0;
}

// An incomplete merge needs confirmation to quit. A complete but unsaved one asks yes, no or
// cancel: cancel stays, yes saves and stays if the save fails, and no quits without saving.
void MergeMainWindow::quitWindow()
{
    if (!mergeCompleted()) {
        if (theQuestionDialog->postAndWait(msg(XKM_QUIT_UNRESOLVED)) != VK_ANSWER_FIRST)
            return;
    } else if (!mergeSaved()) {
        theQuestionDialog->setButtonLabels(msg(XKM_YES), msg(XKM_NO), msg(XKM_CANCEL));
        int answer = theQuestionDialog->postAndWait(msg(XKM_SAVE_BEFORE_QUIT));
        if (answer == VK_ANSWER_THIRD)
            return;
        if (answer == VK_ANSWER_FIRST && !doSaveResult())
            return;
    }
    VynMainWindow::quitWindow();
}

void MergeMainWindow::saveResultCallback(Widget w, XtPointer clientData, XtPointer)
{
    // Acts only for a widget named "save".
    if (std::strcmp(XtName(w), "save") == 0)
        static_cast<MergeMainWindow *>(clientData)->doSaveResult();
}

void MergeMainWindow::restartCallback(Widget, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<MergeMainWindow *>(clientData);
    if (theQuestionDialog->postAndWait(msg(XKM_RESTART_QUESTION)) == VK_ANSWER_FIRST)
        self->restartSession();
}

void MergeMainWindow::unresolveCallback(Widget, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<MergeMainWindow *>(clientData);
    // The current point is checked again here; when it is resolved, contributor -1 withdraws every
    // choice made at it.
    DCL_MergeBlock *block = self->m_merge->traverse_merge_block(TRAVERSE_CURRENT, -1);
    if (block && block->is_resolved())
        self->m_controller->doMerge(0, -1);
}

void MergeMainWindow::toolsCallback(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<MergeMainWindow *>(clientData);
    // "auto_merge_all" accepts any contributor's automatic choice, and "auto_merge_to_ver" only
    // the last contributor's.
    if (std::strcmp(XtName(w), "auto_merge_all") == 0)
        self->doAutoMerging(1);
    else if (std::strcmp(XtName(w), "auto_merge_to_ver") == 0)
        self->doAutoMerging(0);
}
