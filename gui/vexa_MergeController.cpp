/*
 * Drives the resolution of a merge from the Merge toolbar row: one toggle per contributor plus an
 * advance toggle, whose callbacks reach doMerge for the current merge block. Choosing or
 * withdrawing acts on every block of the point, tells the merge listeners first, and keeps the
 * merge object's line counts in step with the result pane through insertLines, deleteLines and the
 * line-change hooks. diffRegionGainedFocus sets the toggles from the focused block's choices.
 * resolveNonconflicts applies default choices in a batch that holds the pane's drawing until the
 * end. saveMergeResults writes the source that getMergeResult builds, asking first before it
 * overwrites a file.
 */
#include "vexa_MergeController.h"
#include "vexa_DocViewer.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_ToolBarAdapter.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "gu/ToolTipManager.h"
#include "ks/fileutl.h"
#include "ks/pfm.h"
#include "vk/VkDialogManager.h"

#include <Xm/RendText.h>
#include <Xm/ToggleB.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// Shared by every controller; each constructor resets it from its viewer's mode, so the last one
// built decides the text for all.
const char *MergeController::DeleteResolutionMarker = nullptr;

namespace {

// Toggles on one line of the Merge row: beside the navigation row they end
// well inside the main window's default width.
const int kTogglesPerLine = 17;

const char *msg(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// A null choice or a null source counts as a deletion just like the two deleted attributes;
// selectPart then inserts the delete marker instead of text.
bool isDeletedChoice(const DCL_MergeChoice *choice)
{
    return !choice || !choice->get_source() || choice->get_attribute() == DCL_Block::DELETED ||
        choice->get_attribute() == DCL_Block::DELETED_MOVED;
}

// The merge object ends with the empty line behind a final line end.
bool hasTrailingLine(DCL_MergeObj *merge)
{
    DCL_BlockManager *blocks = merge->get_block_manager();
    int n = blocks->get_num_blocks();
    return n > 0 && blocks->get_block(n - 1)->get_attribute() == DCL_Block::TRAILING;
}

// The block is the last one with lines of its own.
bool endsResult(DCL_MergeObj *merge, const DCL_Block *block)
{
    // The trailing empty line is left out: with 100 lines and a trailing one, the total is 99, and
    // a block whose end position reaches 99 ends the result.
    long total = merge->get_total_lines() - (hasTrailingLine(merge) ? 1 : 0);
    return block->get_end_pos() >= total;
}

} // namespace

MergeController::MergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DocViewer *mergeViewer,
                                 const PLOX_CStringArray *titles)
    : m_toolbar(toolBar), m_message_area(messageArea), m_viewer(mergeViewer)
{
    // HTML mode picks the HTML form of both markers; the unresolved marker gets a line end so that
    // it fills a line of its own.
    const bool html = mergeViewer->inHTMLMode();
    DeleteResolutionMarker = msg(html ? XKM_HTML_LINES_DELETED_MARKER : XKM_LINES_DELETED_MARKER);
    m_unresolved_marker = msg(html ? XKM_HTML_MERGE_NEEDED_MARKER : XKM_MERGE_NEEDED_MARKER);
    m_unresolved_marker += "\n";
    m_merge = static_cast<DCL_MergeObj *>(mergeViewer->getDocument());
    mergeViewer->addNavigateListener(this);

    m_container = m_toolbar->getToolBarContainer("Merge");
    m_advance_toggle = m_toolbar->addToggle(m_container, "merge_advance", resolveAndAdvanceCallback, this);
    m_own_toggles.add(m_advance_toggle);
    ToolTipManager::getInstance()->addManage(m_advance_toggle, msg(XKM_TIP_MERGE_ADVANCE), toolTipEnterCallback,
                                             toolTipLeaveCallback, this);
    Pixmap pixmap = PixmapLoader::load(m_container, "merge_advance");
    // Only a loaded pixmap replaces the label, and only then is the toggle's initial state set
    // from m_advance.
    if (pixmap && pixmap != XmUNSPECIFIED_PIXMAP)
        XtVaSetValues(m_advance_toggle, XmNlabelPixmap, pixmap, XmNlabelType, XmPIXMAP, XmNset, m_advance, nullptr);

    DCL_Session *session = mergeViewer->getSession();
    m_num_contributors = session ? session->get_num_contributors() : 0;
    for (int i = 0; i < m_num_contributors; ++i) {
        Widget toggle = m_toolbar->addToggle(m_container, "contributor", resolveActionCallback, this);
        m_own_toggles.add(toggle);
        PLOX_CString title;
        // The session is non-null inside the loop, because m_num_contributors is 0 without one.
        if (titles && i < titles->GetSize())
            title = titles->GetAt(i);
        else
            title = session->get_contributor(i)->get_path_name();
        std::string tip = std::string(msg(XKM_TIP_ACCEPT_CHANGE)) + ": " + (const char *)title;
        ToolTipManager::getInstance()->addManage(toggle, tip.c_str(), toolTipEnterCallback, toolTipLeaveCallback, this);
        char label[32];
        std::snprintf(label, sizeof label, " %d ", i + 1);
        XmString s = XmStringCreateLocalized(label);
        // userData carries the contributor index back to resolveActionCallback; the toggles stay
        // insensitive until a focus update enables them.
        XtVaSetValues(toggle, XmNlabelString, s, XmNuserData, (XtPointer)(long)i, XmNsensitive, False, nullptr);
        XmStringFree(s);
        m_toggles.Add(toggle);
    }
    // Many contributors wrap onto further lines of the row, so that every
    // toggle stays on a window of the usual width.
    const int entries = m_num_contributors + 1;
    // For example, 20 contributors make 21 entries, and (21 + 16) / 17 gives 2 lines.
    XtVaSetValues(m_container, XmNnumColumns, (short)((entries + kTogglesPerLine - 1) / kTogglesPerLine), nullptr);
    // At least one slot, so that data() is usable even with no contributors; diffRegionGainedFocus
    // fills it up to m_num_contributors entries.
    m_resolved_choices.assign((size_t)(m_num_contributors > 0 ? m_num_contributors : 1), 0);
}

MergeController::~MergeController()
{
    // Each toggle is detached with the callback it was given, so a toggle that outlives the
    // controller no longer calls into it.
    for (int i = 0; i < m_own_toggles.size(); ++i) {
        Widget t = m_own_toggles[i];
        XtRemoveCallback(t, XmNvalueChangedCallback,
                         t == m_advance_toggle ? resolveAndAdvanceCallback : resolveActionCallback, this);
        ToolTipManager::getInstance()->removeManage(t);
    }
}

Widget MergeController::getContributorToggle(int i) const
{
    return i >= 0 && i < m_toggles.GetSize() ? static_cast<Widget>(m_toggles.GetAt(i)) : nullptr;
}

void MergeController::setToggle(int i, bool on, bool sensitive)
{
    Widget t = getContributorToggle(i);
    if (!t)
        return;
    XtSetSensitive(t, sensitive);
    // With notify False, setting the state does not fire resolveActionCallback and so does not
    // start another doMerge.
    XmToggleButtonSetState(t, on, False);
}

void MergeController::doMerge(char select, int contributor)
{
    DCL_MergeBlock *block = m_merge->traverse_merge_block(TRAVERSE_CURRENT, -1);
    // With no current block there is nothing to merge: the toggle just pressed is set back off.
    if (!block) {
        if (Widget t = getContributorToggle(contributor))
            XmToggleButtonSetState(t, False, False);
        return;
    }
    int position = m_merge->get_current_diff_position();
    if (select) {
        // The contributor must be one of the block's; otherwise the assertion fails.
        if (!(contributor >= 0 && contributor < block->get_num_contributors()))
            pfm_assert_fail("which_contrib >= 0 && which_contrib < mblock->get_num_contributors()",
                            "../vexa_MergeController", __LINE__);
        this->select(block, contributor, &position);
    } else {
        withdraw(block, &position);
    }
    // Read again because select may have moved the cursor to the next unresolved point.
    block = m_merge->traverse_merge_block(TRAVERSE_CURRENT, -1);
    // In a batch only the last block and position are kept; resolveNonconflicts focuses on them
    // and shows them once.
    if (m_batch) {
        // The cursor moves as the focus would move it; the panes hear of it
        // once at the end.
        m_merge->traverse_diff_block(TRAVERSE_TO_INDEX, position - 1);
        m_batch_block = block;
        m_batch_position = position;
        return;
    }
    m_viewer->setDiffRegionFocusAtIndex(position);
    showBlock(block);
}

void MergeController::showBlock(DCL_MergeBlock *block)
{
    // Repaints the change map and the text, then scrolls to the block's first line.
    m_viewer->paintChangeMap(1);
    m_viewer->redisplayDocument();
    if (block)
        m_viewer->navigateTo((unsigned int)block->get_start_pos(), 0);
}

void MergeController::select(DCL_MergeBlock *block, int k, int *position)
{
    // A choice that one part refuses is refused for the whole point: the
    // block keeps its state, and the focus update below puts the toggles
    // back to its real choices.
    const std::vector<DCL_MergeBlock *> parts = m_merge->get_point_blocks(block);
    DCL_Status status;
    for (DCL_MergeBlock *part : parts) {
        if (!part->can_choose(status, k)) {
            displayMergeError(status);
            return;
        }
    }
    // Listeners hear of the choice before any part changes: the contributor, and 1 for a
    // selection.
    m_listener.forEach([block, k](MergeEventListener *l) { l->mergeStateChanged(block, k, 1); });
    for (DCL_MergeBlock *part : parts)
        selectPart(part, k);
    *position = m_merge->get_current_diff_position();
    // With advance on, the cursor jumps to the next unresolved point and the position follows it.
    if (m_advance && m_merge->any_unresolved_merges_after_cursor()) {
        m_merge->get_next_unresolved_merge();
        *position = m_merge->get_current_diff_position();
    }
    clearSaved();
}

void MergeController::selectPart(DCL_MergeBlock *block, int k)
{
    const DCL_MergeChoice *choice = block->get_choice(k);
    const bool wasResolved = block->is_resolved() != 0;
    // The text chosen last ends the result without a line end.
    bool openLine = false;
    // The block already ends the result and its last chosen text has no final line end; the new
    // choice goes after it, so a line end is inserted first to close that line.
    if (wasResolved && endsResult(m_merge, block)) {
        std::vector<int> chosen((size_t)block->get_num_contributors());
        int n = block->get_resolved_choices(chosen.data(), (int)chosen.size());
        const DCL_MergeChoice *last = n > 0 ? block->get_choice(chosen[(size_t)n - 1]) : nullptr;
        openLine = last && !isDeletedChoice(last) && !last->get_source()->ends_with_newline();
    }
    DCL_Status status;
    block->set_choice(status, k, 0);
    block->set_resolve_state(1);
    const long start = block->get_start_pos();
    const bool deleted = isDeletedChoice(choice);
    const DCL_Source *source = deleted ? nullptr : choice->get_source();
    char *marker = deleted ? const_cast<char *>(DeleteResolutionMarker) : nullptr;
    long insertAt = start;
    long added = 0;
    // A resolved block keeps its text and the new choice goes after it; for example, adding a
    // deletion to 3 resolved lines inserts the marker at start + 3 and adds 1 line. An unresolved
    // block's lines are removed first; for example, 1 marker line replaced by a 3-line choice
    // inserts 3 lines at start and adds 2.
    if (wasResolved) {
        insertAt = start + block->get_num_lines();
        added = deleted ? 1 : choice->get_num_lines();
    } else {
        deleteLines((unsigned int)start, (unsigned int)block->get_num_lines());
        added = deleted ? 0 : choice->get_num_lines() - block->get_num_lines();
    }
    // A chosen text without a final line end gets one where lines follow
    // it, whether or not the line count changes, and so does the text
    // chosen before when this one comes after it; at the end of the result
    // its last line stays open.
    auto tellNewline = [&](long line) {
        char text[64];
        std::snprintf(text, sizeof text, " %ld", line);
        std::string info = std::string(msg(XKM_NO_FINAL_NEWLINE)) + text;
        theInfoDialog->postAndWait(info.c_str());
    };
    if (openLine) {
        tellNewline(block->get_end_pos());
        insertLines((unsigned int)insertAt, nullptr, const_cast<char *>("\n"), 0);
    }
    char newlineAdded = 0;
    int style = DCL_DiffObj::TERMINATE_NEWLINE;
    // A text that runs to the end of its file with no final line end gets one when lines follow
    // the block, and the user is told; at the very end, TERMINATE_NONE leaves the last line open.
    if (source && source->runs_to_end_of_file() && !source->ends_with_newline()) {
        if (!endsResult(m_merge, block)) {
            tellNewline(block->get_end_pos() + added);
            newlineAdded = 1;
        } else {
            style = DCL_DiffObj::TERMINATE_NONE;
        }
    }
    // Called even with 0 lines added when the end stays open, so that the merge object records the
    // open final line.
    if (added != 0 || style == DCL_DiffObj::TERMINATE_NONE)
        m_merge->add_lines(start, added, style);
    insertLines((unsigned int)insertAt, source, marker, newlineAdded);
}

void MergeController::withdraw(DCL_MergeBlock *block, int *position)
{
    // Only a resolved point can be withdrawn; listeners then hear -1 and 0.
    if (!block->is_resolved())
        return;
    m_listener.forEach([block](MergeEventListener *l) { l->mergeStateChanged(block, -1, 0); });
    for (DCL_MergeBlock *part : m_merge->get_point_blocks(block))
        withdrawPart(part);
    *position = m_merge->get_current_diff_position();
    clearSaved();
}

void MergeController::withdrawPart(DCL_MergeBlock *block)
{
    if (!block->is_resolved())
        return;
    const long start = block->get_start_pos();
    const long n = block->get_num_lines();
    // The block ends the result and no trailing line exists, so its text had no final line end,
    // which the marker line will add.
    const bool restoreTrailing = !hasTrailingLine(m_merge) && endsResult(m_merge, block);
    block->set_resolve_state(0);
    // The block's n lines in the pane become one unresolved marker line.
    deleteLines((unsigned int)start, (unsigned int)n);
    insertLines((unsigned int)start, nullptr, const_cast<char *>(unresolvedMarker()), 0);
    if (restoreTrailing) {
        // The marker ends with a line end where the withdrawn text had none.
        m_merge->delete_lines(start, n, DCL_DiffObj::TERMINATE_KEEP);
        m_merge->add_lines(start, 1, DCL_DiffObj::TERMINATE_NEWLINE);
    } else if (n != 1) {
        m_merge->delete_lines(start, n - 1, DCL_DiffObj::TERMINATE_KEEP);
    }
}

void MergeController::displayMergeError(DCL_Status &status)
{
    // Known codes get fixed messages; any other code is shown only for a failed status with a
    // non-empty message, so an ok status shows nothing.
    int message = -1;
    switch (status.get_code()) {
    case DCL_Status::ON_DELETED: message = XKM_ON_DELETED_RESOLUTION; break;
    case DCL_Status::IDENTICAL_CHOICE: message = XKM_IDENTICAL_CHOICE; break;
    case DCL_Status::ONE_RESOLUTION: message = XKM_ONE_RESOLUTION; break;
    default: break;
    }
    if (message >= 0)
        theInfoDialog->postAndWait(msg(message));
    else if (!status.is_ok() && !status.get_message().IsEmpty())
        theInfoDialog->postAndWait(status.get_message());
}

void MergeController::diffRegionGainedFocus(DocViewer *, unsigned int)
{
    DCL_MergeBlock *block = m_merge->traverse_merge_block(TRAVERSE_CURRENT, -1);
    if (!block)
        pfm_assert_fail("mblock", "../vexa_MergeController", __LINE__);
    int chosen = 0;
    // The block's choices are copied into m_resolved_choices; toggle i is on when i is among them.
    // For example, choices {2, 0} turn on toggles 0 and 2, and every toggle is made sensitive.
    if (block->get_num_resolved_choices() > 0)
        chosen = block->get_resolved_choices(m_resolved_choices.data(), m_num_contributors);
    for (int i = 0; i < m_toggles.GetSize(); ++i) {
        bool on = false;
        for (int j = 0; j < chosen && !on; ++j)
            on = m_resolved_choices[j] == i;
        setToggle(i, on, true);
    }
}

void MergeController::resolveNonconflicts(char all, VkInterruptDialog *dialog, int *resolvedOut, int *conflictsOut)
{
    int resolved = 0, conflicts = 0;
    if (resolvedOut)
        *resolvedOut = 0;
    if (conflictsOut)
        *conflictsOut = 0;
    // Advance is saved and turned off so that select does not move the cursor while the loop walks
    // the blocks; it is put back afterwards.
    const char advance = m_advance;
    m_advance = 0;
    // Each point would repaint the change map and the text and scroll:
    // thousands of points draw once instead.
    m_batch = 1;
    m_batch_block = nullptr;
    // The pane's text is laid out and drawn once, after the last point.
    m_batch_position = 0;
    Widget pane = m_viewer->getDocRendererWidget();
    const bool holdPane = pane && XmIsRendText(pane);
    // Redrawing of a rendition-text pane is held from here until all line changes are in.
    if (holdPane)
        XmRendTextDisableRedisplay(pane);
    // The begin/end pair brackets every change, so the line changes can be gathered and applied
    // together.
    beginLineChanges();
    const int last = m_num_contributors - 1;
    for (DCL_MergeBlock *block = m_merge->traverse_merge_block(TRAVERSE_FIRST, -1); block;
         block = m_merge->traverse_merge_block(TRAVERSE_NEXT, -1)) {
        // Conflicts are counted and skipped, and so are resolved points; an interrupt is checked
        // only before a point is resolved.
        if (block->has_conflict()) {
            ++conflicts;
            continue;
        }
        if (block->is_resolved())
            continue;
        if (dialog && dialog->wasInterrupted())
            break;
        int choice = block->get_default_choice();
        // With all set, any default choice applies; otherwise only a default of the last
        // contributor does. For example, with 3 contributors, only a default of 2.
        if (choice != -1 && (all || choice == last)) {
            if (Widget t = getContributorToggle(choice))
                XmToggleButtonSetState(t, True, False);
            // Every part of the point is resolved with it.
            resolved += (int)m_merge->get_point_blocks(block).size();
            doMerge(1, choice);
        }
    }
    endLineChanges();
    m_advance = advance;
    m_batch = 0;
    if (holdPane)
        XmRendTextEnableRedisplay(pane);
    // The position stays 0 when no point was merged, so nothing is refocused.
    if (m_batch_position > 0) {
        m_viewer->setDiffRegionFocusAtIndex(m_batch_position);
        showBlock(m_batch_block);
    }
    char text[96];
    std::snprintf(text, sizeof text, "%d resolved, %d conflicts detected", resolved, conflicts);
    m_message_area->displayMessage(text);
    if (resolvedOut)
        *resolvedOut = resolved;
    if (conflictsOut)
        *conflictsOut = conflicts;
}

char MergeController::isMergeCompleted()
{
    DCL_MergeBlock *block = m_merge->traverse_merge_block(TRAVERSE_CURRENT, -1);
    // The current block is checked on its own, then every point before and after the cursor.
    if (block && !block->is_resolved())
        return 0;
    return !m_merge->any_unresolved_merges_before_cursor() && !m_merge->any_unresolved_merges_after_cursor();
}

void MergeController::restartMerge(DCL_MergeObj *merge)
{
    m_merge = merge;
    clearSaved();
    for (int i = 0; i < m_toggles.GetSize(); ++i)
        setToggle(i, false, false);
}

int MergeController::saveMergeResults(DCL_Status &status, char *path, char incompleteAllowed, int style)
{
    m_save_declined = 0;
    // An incomplete merge that may not be saved returns 0 without writing and leaves the status
    // untouched.
    if (!isMergeCompleted() && !(incompleteAllowed && allowIncompleteMerge()))
        return 0;
    std::unique_ptr<DCL_Source> source;
    int replace = 0;
    for (;;) {
        // A name taken by anything (a dangling link too) is asked about; a
        // folder or a device is not offered: the write refuses it.
        fileutl_status_t name, target;
        const bool taken = fileutl_stat(path, 0, &name) == 0;
        // The second stat follows the name; when it fails, for example on a dangling link, the
        // name still counts as regular and the user is asked about it.
        const bool regular = fileutl_stat(path, 1, &target) != 0 || target.type == FILEUTL_TYPE_REGULAR;
        if (taken && regular && !replace) {
            std::string question = std::string(path) + msg(XKM_OVERWRITE_QUESTION);
            if (theQuestionDialog->postAndWait(question.c_str()) != VK_ANSWER_FIRST) {
                // A declined overwrite is a cancelled save: nothing written,
                // the merge stays unsaved, nothing to report.
                m_save_declined = 1;
                status.clear();
                return 0;
            }
            replace = 1;
        }
        // The result is built once and reused if the write is retried.
        if (!source)
            source.reset(getMergeResult());
        source->write(status, path, style, replace);
        // Another file took the name while the result was written: the
        // question is asked about that one.
        if (status.get_code() != DCL_Status::EXISTS)
            break;
        // After EXISTS, the loop asks again about the new file before it replaces it.
        replace = 0;
    }
    if (status.is_ok())
        m_saved = 1;
    return status.is_ok() ? 1 : 0;
}

void MergeController::resolveAndAdvanceCallback(Widget w, XtPointer clientData, XtPointer)
{
    // The advance flag simply follows the toggle; select reads it.
    static_cast<MergeController *>(clientData)->m_advance = XmToggleButtonGetState(w) ? 1 : 0;
}

void MergeController::resolveActionCallback(Widget w, XtPointer clientData, XtPointer)
{
    XtPointer data = nullptr;
    XtVaGetValues(w, XmNuserData, &data, nullptr);
    // A toggle turned on selects its contributor, and one turned off withdraws the point.
    static_cast<MergeController *>(clientData)->doMerge(XmToggleButtonGetState(w) ? 1 : 0, (int)(long)data);
}

void MergeController::toolTipEnterCallback(Widget w, XtPointer clientData, XtPointer)
{
    auto *self = static_cast<MergeController *>(clientData);
    // The manager keeps the text: nothing to free.
    if (const char *text = ToolTipManager::getInstance()->getHelpMessage(w))
        self->m_message_area->displayMessage(text);
}

void MergeController::toolTipLeaveCallback(Widget, XtPointer clientData, XtPointer)
{
    static_cast<MergeController *>(clientData)->m_message_area->displayMessage("");
}
