#include "vexa_DirMergeController.h"

#include "vexa_DirDocViewer.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "ks/pfm.h"

#include <Xbae/Matrix.h>

#include <string>

namespace {
const char SOURCE[] = "../vexa_DirMergeController";

// A marker row: shown without an icon, date or user, never written. The
// unresolved marker comes with a line end, which a row has no room for.
DCL_DirItem markerItem(const char *text)
{
    std::string name(text);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\r'))
        name.pop_back();
    DCL_DirItem item;
    item.set_empty();
    item.set_attrs(name.c_str(), 3, "", PLOX_CTime(), "");
    return item;
}
} // namespace

DirMergeController::DirMergeController(ToolBarAdapter *toolBar, MessageAreaAdapter *messageArea, DocViewer *mergeViewer,
                                       const PLOX_CStringArray *titles)
    : MergeController(toolBar, messageArea, mergeViewer, titles)
{
    DeleteResolutionMarker = Imsg::getString(&_xkestrin_msg_table, XKM_ITEM_REMOVED_MARKER);
}

DirMergeController::~DirMergeController() = default;

DirDocViewer *DirMergeController::resultViewer() { return static_cast<DirDocViewer *>(getMergeViewer()); }

DCL_SourceDir *DirMergeController::resultListing() { return resultViewer()->getDocumentSource(); }

void DirMergeController::insertLines(unsigned int line, const DCL_Source *source, char *text, char)
{
    if (!source && !text)
        return;
    auto *rows = dynamic_cast<const DCL_SourceDir *>(source);
    const int count = source ? (int)source->get_num_lines() : 1;
    DCL_SourceDir *listing = resultListing();
    if (line < 1 || !listing || (source && !rows))
        pfm_assert_fail("line_pos >= 1", SOURCE, __LINE__);
    for (int i = 0; i < count; ++i)
        listing->add_item_at((int)line - 1 + i, rows ? *rows->get_item(i) : markerItem(text));
    XbaeMatrixAddRows(resultViewer()->getDocRendererWidget(), (int)line - 1, nullptr, nullptr, nullptr, count);
    resultViewer()->fitNameColumn((int)line - 1, count);
}

void DirMergeController::deleteLines(unsigned int line, unsigned int count)
{
    DCL_SourceDir *listing = resultListing();
    if (line < 1 || !listing || (long)line + (long)count - 1 > listing->get_num_lines())
        pfm_assert_fail("line_pos >= 1 && (line_pos + size - 1) <= source->get_num_lines(remainder)", SOURCE, __LINE__);
    if (count == 0)
        return;
    // Last first, so the indexes still to go stay where they were.
    for (int i = (int)line + (int)count - 2; i >= (int)line - 1; --i)
        listing->delete_item(i);
    XbaeMatrixDeleteRows(resultViewer()->getDocRendererWidget(), (int)line - 1, (int)count);
}

DCL_Source *DirMergeController::getMergeResult()
{
    auto *result = new DCL_SourceDir;
    DCL_Status status;
    // A failed build leaves the listing empty and marked: its write refuses
    // with the reason, so no empty listing replaces the output.
    if (!getMergeObj()->get_result_source(status, result))
        result->clear();
    return result;
}
