#include "vexa_FileMergeController.h"
#include "vexa_DocViewer.h"
#include "vexa_RenderAttribute.h"

#include "dcl/dcl.h"
#include "ks/pfm.h"

#include <Xm/RendText.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char SOURCE[] = "../vexa_FileMergeController";

// A resolved point whose resolution removes lines: its one marker line.
bool isDeletedResolveBlock(DCL_Block *block)
{
    if (!block || !block->is_a_merge())
        return false;
    auto *merge = static_cast<DCL_MergeBlock *>(block);
    if (!merge->is_resolved())
        return false;
    int chosen[32];
    int n = merge->get_resolved_choices(chosen, 32);
    for (int i = 0; i < n; ++i) {
        const DCL_MergeChoice *c = merge->get_choice(chosen[i]);
        if (!c || !c->get_source())
            return true;
    }
    return false;
}

// A block whose only line is a marker: an open point or a deletion.
bool isMarkerBlock(DCL_Block *block)
{
    return block->get_attribute() == DCL_Block::MERGE || isDeletedResolveBlock(block);
}

long countNewlines(const char *text, long length)
{
    long n = 0;
    for (const char *p = text, *end = text + length; (p = static_cast<const char *>(std::memchr(p, '\n', end - p)));
         ++p)
        ++n;
    return n;
}

} // namespace

std::string FileMergeController::describeForTest(Widget w)
{
    if (!w || w != m_text)
        return "";
    std::string s = "merge_total=" + std::to_string(m_merge->get_total_lines()) + " merge_blocks=";
    const DCL_BlockManager *blocks = m_merge->get_block_manager();
    for (int i = 0; i < blocks->get_num_blocks(); ++i) {
        const DCL_Block *b = blocks->get_block(i);
        s += (i ? "," : "") + std::to_string(b->get_start_pos()) + ":" + std::to_string(b->get_num_lines()) + ":" +
            std::to_string(b->get_attribute());
    }
    return s;
}

FileMergeController::FileMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea,
                                         DocViewer *mergeViewer, const PLOX_CStringArray *titles)
    : MergeController(toolBar, messageArea, mergeViewer, titles), m_text(mergeViewer->getDocRendererWidget())
{
    PFM_ASSERT(XmIsRendText(m_text), SOURCE);
    XmRendTextSetEditable(m_text, True);
    XtAddCallback(m_text, XmNmodifyVerifyCallback, textEditVerifyCallback, this);
    m_editing_check = 1;
}

FileMergeController::~FileMergeController()
{
    XtRemoveCallback(m_text, XmNmodifyVerifyCallback, textEditVerifyCallback, this);
}

void FileMergeController::insertLines(unsigned int line, const DCL_Source *source, char *marker, char addNewline)
{
    std::string text;
    const char *insert = marker;
    if (source) {
        text = source->get_text();
        if (!source->ends_with_newline() && addNewline)
            text += '\n';
        insert = text.c_str();
    }
    if (m_gathered.on && insert) {
        if (gatherTo((long)line, true)) {
            const size_t length = std::strlen(insert);
            m_gathered.text.append(insert, length);
            m_gathered.lines += countNewlines(insert, (long)length);
            // An open last line would run into the pane's next line. The
            // text goes in by pieces of a bounded size: memory first
            // touched costs more than a few more replaces.
            if ((length > 0 && insert[length - 1] != '\n' &&
                 paneLineStart(m_gathered.next) < XmRendTextGetLastPos(m_text)) ||
                m_gathered.text.size() >= GatherPiece)
                putGathered();
            return;
        }
        putGathered();
    }
    XmTextPosition pos = XmRendTextLineToPos(m_text, (int)line);
    if (pos == -1 && (long)line == m_viewer->getTotalLines() + 1)
        pos = XmRendTextGetLastPos(m_text);
    if (!(pos != -1 && insert))
        pfm_assert_fail("insert_pos != -1 && text_p", SOURCE, __LINE__);
    m_editing_check = 0;
    XmRendTextInsert(m_text, pos, const_cast<char *>(insert));
    m_editing_check = 1;
}

void FileMergeController::deleteLines(unsigned int line, unsigned int count)
{
    if (m_gathered.on) {
        if (gatherTo((long)line, false)) {
            const long total = m_viewer->getTotalLines();
            const long rest = m_gathered.next <= total ? total - m_gathered.next : 0;
            m_gathered.next = (long)count <= rest ? m_gathered.next + (long)count : total + 1;
            return;
        }
        putGathered();
    }
    XmTextPosition start = XmRendTextLineToPos(m_text, (int)line);
    if (start == -1)
        pfm_assert_fail("start_pos != -1", SOURCE, __LINE__);
    XmTextPosition end = XmRendTextLineToPos(m_text, (int)(line + count));
    if (end == -1) {
        if (!((long)line + count > m_viewer->getTotalLines()))
            pfm_assert_fail("(line_pos + size) > total_lines", SOURCE, __LINE__);
        end = XmRendTextGetLastPos(m_text);
    }
    m_editing_check = 0;
    XmRendTextReplace(m_text, start, end, const_cast<char *>(""));
    m_editing_check = 1;
}

void FileMergeController::beginLineChanges()
{
    putGathered();
    m_gathered.on = true;
}

void FileMergeController::endLineChanges()
{
    putGathered();
    m_gathered.on = false;
    m_gathered.text.shrink_to_fit();
}

long FileMergeController::paneLineStart(long line)
{
    return line <= m_viewer->getTotalLines() ? XmRendTextLineToPos(m_text, (int)line) : XmRendTextGetLastPos(m_text);
}

void FileMergeController::appendPaneLines(std::string &out, long from, long to)
{
    // By pieces, so that the buffer stays small in any locale.
    const long piece = 1 << 16;
    std::vector<char> buffer;
    for (XmTextPosition at = paneLineStart(from), end = paneLineStart(to); at < end;) {
        const int chars = (int)std::min(piece, (long)(end - at));
        buffer.resize((size_t)chars * (size_t)MB_CUR_MAX + 1);
        if (XmRendTextGetSubstring(m_text, at, chars, (int)buffer.size(), buffer.data()) != XmCOPY_SUCCEEDED)
            pfm_assert_fail("copy of the pane's lines", SOURCE, __LINE__);
        out.append(buffer.data());
        at += chars;
    }
}

bool FileMergeController::gatherTo(long line, bool toEnd)
{
    Gathered &g = m_gathered;
    const long total = m_viewer->getTotalLines();
    if (line < 1)
        return false;
    if (g.start == 0) {
        g.start = g.next = std::min(line, std::max(total, 1L));
        g.lines = g.start - 1;
    }
    const long rest = g.next <= total ? total - g.next : 0;
    const long newTotal = g.lines + rest + 1;
    if (line == newTotal + 1 && toEnd) {
        appendPaneLines(g.text, g.next, total + 1);
        g.lines += rest;
        g.next = total + 1;
        return true;
    }
    const bool open = !g.text.empty() && g.text.back() != '\n';
    // Only forward, from a line start of the new text.
    if (line > newTotal || line - 1 < g.lines || open)
        return false;
    const long skip = line - 1 - g.lines;
    appendPaneLines(g.text, g.next, g.next + skip);
    g.next += skip;
    g.lines += skip;
    return true;
}

void FileMergeController::putGathered()
{
    Gathered &g = m_gathered;
    if (g.start == 0)
        return;
    const XmTextPosition from = paneLineStart(g.start);
    const XmTextPosition to = paneLineStart(g.next);
    g.start = 0;
    m_editing_check = 0;
    XmRendTextReplace(m_text, from, to, g.text.data());
    m_editing_check = 1;
    g.text.clear();
}

long FileMergeController::lineOfPosition(long position)
{
    // Line starts rise with the line: the last start at or before the
    // position, found by halving.
    long lo = 1, hi = std::max(1, m_viewer->getTotalLines());
    while (lo < hi) {
        long mid = lo + (hi - lo + 1) / 2;
        XmTextPosition start = XmRendTextLineToPos(m_text, (int)mid);
        if (start != -1 && start <= position)
            lo = mid;
        else
            hi = mid - 1;
    }
    return lo;
}

char FileMergeController::allowDeleteEditing(unsigned int line, unsigned int lineEnds)
{
    long at = line;
    long number = lineEnds;
    for (;;) {
        DCL_Block *block = m_merge->get_block_by_line_pos(at, 0);
        PFM_ASSERT(block, SOURCE);
        if (isMarkerBlock(block))
            return 0;
        if (block->get_attribute() == DCL_Block::RESOLVED_MERGE && number >= block->get_num_lines())
            return 0;
        if (at + number <= block->get_end_pos())
            return 1;
        // The deletion runs on past this block.
        long next = std::min(block->get_end_pos() + 1, m_merge->get_total_lines());
        if (m_merge->get_block_by_line_pos(next, 0) == block)
            return 1;
        number -= block->get_end_pos() - at;
        at = next;
    }
}

int FileMergeController::finalLineEndChange(long start, long end, const char *text, int length)
{
    if (end != XmRendTextGetLastPos(m_text) || (start == 0 && length <= 0))
        return 0;
    const DCL_BlockManager *blocks = m_merge->get_block_manager();
    const int n = blocks->get_num_blocks();
    const bool before = n > 0 && blocks->get_block(n - 1)->get_attribute() == DCL_Block::TRAILING;
    bool after = false;
    if (text && length > 0) {
        after = text[length - 1] == '\n';
    } else {
        // What comes last after the change is what stands before it.
        std::vector<char> last((size_t)MB_CUR_MAX + 1);
        if (XmRendTextGetSubstring(m_text, start - 1, 1, (int)last.size(), last.data()) != XmCOPY_SUCCEEDED)
            return 0;
        last.back() = '\0';
        after = std::strcmp(last.data(), "\n") == 0;
    }
    return before == after ? 0 : after ? 1 : -1;
}

bool FileMergeController::vetEdit(long start, long end, const char *text, int length, int format)
{
    const long line = lineOfPosition(start);
    DCL_Block *block = m_merge->get_block_by_line_pos(line, 0);
    PFM_ASSERT(block, SOURCE);
    if (isMarkerBlock(block))
        return false;
    // Line ends can only be counted in multibyte text: any other change
    // could move lines behind the merge object's back.
    if (format != XmFMT_8_BIT)
        return false;
    long removed = 0;
    if (end > start) {
        const long chars = end - start;
        if (chars > (long)((INT_MAX - 1) / MB_CUR_MAX))
            return false;
        std::vector<char> buffer((size_t)(chars * (long)MB_CUR_MAX + 1));
        if (XmRendTextGetSubstring(m_text, start, (int)chars, (int)buffer.size(), buffer.data()) != XmCOPY_SUCCEEDED)
            return false;
        buffer.back() = '\0';
        removed = countNewlines(buffer.data(), (long)std::strlen(buffer.data()));
        if (removed > 0 && !allowDeleteEditing((unsigned int)line, (unsigned int)removed))
            return false;
    }
    const long added = text && length > 0 ? countNewlines(text, length) : 0;
    // The merge object keeps the empty line behind a final line end as a
    // line of its own, as the pane shows it: when the change takes the
    // final line end away, or gives the last line one, that empty line
    // goes or comes, and the lines of text keep their blocks.
    const int ending = finalLineEndChange(start, end, text, length);
    if (ending < 0 && removed > 0) {
        m_merge->delete_lines(line, removed - 1, DCL_DiffObj::TERMINATE_NONE);
        m_merge->add_lines(line, added, DCL_DiffObj::TERMINATE_KEEP);
    } else if (ending < 0) {
        // Typed on the empty line: that line becomes text of its own.
        m_merge->add_lines(line, added + 1, DCL_DiffObj::TERMINATE_NONE);
    } else {
        if (removed > 0)
            m_merge->delete_lines(line, removed, DCL_DiffObj::TERMINATE_KEEP);
        if (added > 0)
            m_merge->add_lines(line, added, DCL_DiffObj::TERMINATE_KEEP);
        if (ending > 0) {
            const long last = m_merge->get_total_lines();
            m_merge->add_lines(last, 1, DCL_DiffObj::TERMINATE_NEWLINE);
            m_merge->delete_lines(last, 2, DCL_DiffObj::TERMINATE_KEEP);
        }
    }
    if (removed > 0 || added > 0 || ending != 0)
        m_viewer->redisplayAnnotation();
    clearSaved();
    const long last = line + std::max(removed, added) - 1;
    m_listener.forEach([line, last](MergeEventListener *l) { l->mergeResultsEdited(line, last); });
    return true;
}

void FileMergeController::textEditVerifyCallback(Widget, XtPointer clientData, XtPointer callData)
{
    auto *self = static_cast<FileMergeController *>(clientData);
    auto *cbs = static_cast<XmTextVerifyCallbackStruct *>(callData);
    if (!self->m_editing_check || cbs->reason != XmCR_MODIFYING_TEXT_VALUE || !cbs->doit)
        return;
    // The pane's text is not yet the merge object's while changes gather.
    if (self->m_gathered.on) {
        cbs->doit = False;
        return;
    }
    const char *text = cbs->text ? cbs->text->ptr : nullptr;
    const int length = cbs->text ? cbs->text->length : 0;
    const int format = cbs->text ? cbs->text->format : XmFMT_8_BIT;
    if (!self->vetEdit(cbs->startPos, cbs->endPos, text, length, format))
        cbs->doit = False;
    else if (text && length > 0 && format == XmFMT_8_BIT)
        // Typed or pasted text may need faces that the contributors did not.
        self->m_viewer->renderAttribute()->coverText(text, (size_t)length);
}

DCL_Source *FileMergeController::getMergeResult()
{
    std::string result;
    result.reserve((size_t)XmRendTextGetLastPos(m_text));
    // The pane's lines but the marker lines, taken from the pane piece by
    // piece: no second copy of the whole text.
    long from = 1;
    // The blocks in line order, read without moving the merge cursor.
    const DCL_BlockManager *blocks = m_merge->get_block_manager();
    for (int i = 0; i < blocks->get_num_blocks(); ++i) {
        DCL_Block *block = blocks->get_block(i);
        if (!block->is_a_merge() ||
            (static_cast<DCL_MergeBlock *>(block)->is_resolved() && !isDeletedResolveBlock(block)))
            continue;
        const long marker = block->get_start_pos();
        appendPaneLines(result, from, marker);
        from = marker + 1;
    }
    appendPaneLines(result, from, m_viewer->getTotalLines() + 1);
    auto *source = new DCL_SourceFile();
    source->set_text(std::move(result));
    return source;
}
