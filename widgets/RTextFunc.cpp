// Public functions of the rendition text widget that the class module does
// not carry: editing, selections, the clipboard, substrings and positions.
// Functions that have a text-field counterpart hand a text field to it.
#include <Xm/RendTextP.h>
#include <Xm/TextF.h>
#include <Xm/TransferP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "MotifPrivate.h"

namespace {

// Erases the insertion point by having the output object draw it at the current cursor with flag
// 1. It is skipped when there is no output object or it has no drawing function. Edits call this
// first and call cursor_on last, so the cursor stays hidden while text and positions change.
void cursor_off(TW tw)
{
    if (tw->text.output && tw->text.output->DrawInsertionPoint)
        tw->text.output->DrawInsertionPoint(tw, tw->text.cursor_position, 1);
}

// Redraws the insertion point with flag 0 at whatever cursor_position holds at call time, so a
// cursor moved since cursor_off is drawn at its new place.
void cursor_on(TW tw)
{
    if (tw->text.output && tw->text.output->DrawInsertionPoint)
        tw->text.output->DrawInsertionPoint(tw, tw->text.cursor_position, 0);
}

// Wide text to a new multibyte block; False when a character does not
// convert in the locale.
bool wide_to_mb(const wchar_t* in, char** out, int* length)
{
    *out = nullptr;
    *length = 0;
    // A null input is not a failure: the caller gets no block and zero length, and a replace then
    // becomes a plain deletion.
    if (!in)
        return true;
    int unwritable = 0;
    *out = _XmRendTextWideToBytes(in, -1, length, &unwritable);
    // On success the caller owns *out and must free it with XtFree.
    if (unwritable == 0)
        return true;
    // A partly converted block is freed here, so a failed conversion leaves the caller with no
    // block and zero length.
    XtFree(*out);
    *out = nullptr;
    *length = 0;
    return false;
}

// True when the primitive's layout direction matches top-to-bottom, right-to-left; the baseline
// and centerline functions below swap their answers on it.
bool top_to_bottom(Widget w)
{
    return XmDirectionMatch(XmPrim_layout_direction(reinterpret_cast<XmPrimitiveWidget>(w)),
                            XmTOP_TO_BOTTOM_RIGHT_TO_LEFT);
}

// The first entry of the output object's baselines, 0 when it gives none.
int first_baseline(Widget w)
{
    // The list is freed on every path, whether or not a baseline was read from it.
    Dimension* baselines = nullptr;
    int count = 0;
    int result = 0;
    if (_XmRendTextGetBaselines(w, &baselines, &count) && count > 0)
        result = baselines[0];
    XtFree(reinterpret_cast<char*>(baselines));
    return result;
}

// True only when the source reports a selection and it is not empty; copy, link and cut start no
// transfer otherwise.
bool has_primary(Widget w)
{
    XmTextPosition left, right;
    XmTextSource source = tw_of(w)->text.source;
    return (*source->GetSelection)(source, &left, &right) && left != right;
}

} // namespace

extern "C" {

// ---- module-internal ----

void _XmRendTextReplace(Widget w, XmTextPosition from, XmTextPosition to, char* value, Boolean is_wchar)
{
    TW tw = tw_of(w);
    XmTextSource source = tw->text.source;
    // The insertion point stays hidden for the whole edit and is redrawn at the end, after the
    // cursor and destination may have moved.
    cursor_off(tw);

    XmTextPosition left = 0, right = 0;
    if ((*source->GetSelection)(source, &left, &right)) {
        // A selection that the replaced range cuts into, or that covers it, collapses to the
        // cursor. Example: selection [2,5) and replace [4,8): right 5 lies inside, so it
        // collapses. Selection [0,10) and insert at [4,4): the range lies within, so it collapses
        // too. Selection [0,3) and replace [5,8): neither test holds, so it stays.
        bool end_inside = (left > from && left < to) || (right > from && right < to);
        bool range_within = left <= from && right >= to;
        if (end_inside || (range_within && left < right))
            (*source->SetSelection)(source, tw->text.cursor_position, tw->text.cursor_position,
                                    XtLastTimestampProcessed(XtDisplay(w)));
    }

    // The block starts empty, so a null value or a failed wide conversion deletes [from, to)
    // without inserting anything.
    XmTextBlockRec block{nullptr, 0, XmFMT_8_BIT};
    char* converted = nullptr;
    if (is_wchar) {
        if (wide_to_mb(reinterpret_cast<wchar_t*>(value), &converted, &block.length))
            block.ptr = converted;
    } else if (value) {
        block.ptr = value;
        block.length = int(std::strlen(value));
    }

    // The editable flag and maximum length are saved and relaxed so the replace is not refused by
    // them. They are restored below whether or not the verify step or the source accepted the
    // edit.
    Boolean editable = _XmRendStringSourceGetEditable(source);
    int max_length = _XmRendStringSourceGetMaxLength(source);
    _XmRendStringSourceSetEditable(source, True);
    _XmRendStringSourceSetMaxLength(source, INT_MAX);

    // newblock is the text the modify-verify callbacks settle on; free_block says whether it was
    // allocated for them and must be freed here.
    XmTextBlockRec newblock;
    Boolean free_block = False;
    // The cursor before the edit; the check after Replace compares the verified range against it
    // to spot an insertion at the cursor.
    XmTextPosition cursor = tw->text.cursor_position;
    XmTextPosition new_cursor = cursor;
    // The verify step may change from, to, the cursor and the text. When it refuses, nothing is
    // replaced, but the saved settings are still restored below.
    if (_XmRendTextModifyVerify(tw, nullptr, &from, &to, &new_cursor, &block, &newblock, &free_block)) {
        if ((*source->Replace)(reinterpret_cast<XmTextWidget>(tw), nullptr, &from, &to, &newblock, False) == EditDone) {
            // An insertion at the cursor leaves the cursor after it.
            if (from == to && from == cursor && newblock.length > 0)
                _XmRendTextSetCursorPosition(w, from + _XmRendTextCountCharacters(newblock.ptr, newblock.length));
            // Value-changed callbacks run only when the source reports EditDone.
            _XmRendTextValueChanged(tw, nullptr);
        }
        if (free_block)
            XtFree(newblock.ptr);
    }
    // The converted block is freed only after Replace, because the block handed to the verify step
    // points into it.
    XtFree(converted);

    _XmRendStringSourceSetEditable(source, editable);
    _XmRendStringSourceSetMaxLength(source, max_length);
    // A widget holding the destination moves it to the cursor as the edit left it.
    if (_XmRendTextHasDestination(w))
        _XmRendTextSetDestinationSelection(w, tw->text.cursor_position, False, XtLastTimestampProcessed(XtDisplay(w)));
    cursor_on(tw);
}

// Copies up to num_chars characters from start into buffer, as bytes or as wide characters.
// buf_size counts elements of that kind, terminator included. The result is XmCOPY_FAILED for a
// null buffer or one too small, XmCOPY_TRUNCATED when the range is cut short by the end of the
// text, and XmCOPY_SUCCEEDED otherwise.
int _XmRendTextGetSubstring(Widget w, XmTextPosition start, int num_chars, int buf_size, char* buffer,
                            Boolean want_wchar)
{
    TW tw = tw_of(w);
    if (!buffer)
        return XmCOPY_FAILED;
    // A terminator is written only when the buffer has room for at least one element.
    auto terminate_empty = [&] {
        if (buf_size <= 0)
            return;
        if (want_wchar)
            reinterpret_cast<wchar_t*>(buffer)[0] = 0;
        else
            buffer[0] = '\0';
    };
    // Nothing asked for is all there; a start outside the text gives what
    // is there, nothing, cut short.
    if (num_chars <= 0) {
        terminate_empty();
        return XmCOPY_SUCCEEDED;
    }
    XmTextPosition last = tw->text.last_position;
    if (start < 0 || start >= last) {
        terminate_empty();
        return XmCOPY_TRUNCATED;
    }
    int status = XmCOPY_SUCCEEDED;
    // Example: last position 10, start 8, num_chars 5: end 13 is cut to 10, two characters are
    // copied, and the status is TRUNCATED.
    XmTextPosition end = start + num_chars;
    if (end > last) {
        end = last;
        status = XmCOPY_TRUNCATED;
    }
    // The buffer takes the text's bytes (wide characters) and a terminator.
    char* text = _XmRendStringSourceGetString(tw, start, end, want_wchar);
    // The size is in bytes and includes the terminator, for either kind of text.
    size_t size =
        want_wchar ? (std::wcslen(reinterpret_cast<wchar_t*>(text)) + 1) * sizeof(wchar_t) : std::strlen(text) + 1;
    // The room is converted from elements to bytes, and a negative buf_size counts as none.
    // Example with 4-byte wchar_t: buf_size 3 gives 12 bytes, and "ab" needs (2+1)*4 = 12, so it
    // fits exactly.
    size_t room = size_t(std::max(buf_size, 0)) * (want_wchar ? sizeof(wchar_t) : 1);
    // When the text does not fit, nothing is copied and FAILED replaces any TRUNCATED status.
    if (size > room)
        status = XmCOPY_FAILED;
    else
        std::memcpy(buffer, text, size);
    XtFree(text);
    return status;
}

// ---- the widget's own ----

XmTextPosition XmRendTextLineToPos(Widget w, int line)
{
    // Lines count from 1, so line n reads entry n-1 of the line table; -1 means no such line.
    TW tw = tw_of(w);
    // Checked against the bounds before subtracting: no overflow for INT_MIN.
    if (line < 1 || line > tw->text.total_lines)
        return -1;
    return RT_LT_POS(tw->text.line_table[line - 1]);
}

int XmRendTextPosToLine(Widget, XmTextPosition) { return 1; }

// For this widget the insertion position is the cursor position itself.
XmTextPosition XmRendTextGetInsertionPosition(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetInsertionPosition(w);
    return tw_of(w)->text.cursor_position;
}

XmTextPosition XmRendTextGetCursorPosition(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetCursorPosition(w);
    return XmRendTextGetInsertionPosition(w);
}

// ---- counterparts of the text widget's functions ----

XmTextPosition XmRendTextGetLastPosition(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetLastPosition(w);
    // The last position is what a whole-text scan to the right from 0 returns, with the end
    // position included.
    XmTextSource source = tw_of(w)->text.source;
    return (*source->Scan)(source, 0, XmSELECT_ALL, XmsdRight, 1, True);
}

void XmRendTextSetSource(Widget w, XmTextSource source, XmTextPosition top, XmTextPosition cursor)
{
    TW tw = tw_of(w);
    // Any pre-edit in progress is ended before the source changes.
    _XmRendTextResetIC(w);
    cursor_off(tw);
    // A null source is refused with a warning, and the insertion point is redrawn so the display
    // is left as it was.
    if (!source) {
        XmeWarning(w, (char*)"Incorrect source text is ignored.");
        cursor_on(tw);
        return;
    }
    // Only a different source is set through the resource; for the same source only the positions
    // below change.
    if (source != tw->text.source)
        XtVaSetValues(w, XmNsource, source, nullptr);
    // top and cursor are clamped to [0, last_position], read after the source was set. Example:
    // last 20, cursor 25 becomes 20, and top -3 becomes 0.
    XmTextPosition last = tw->text.last_position;
    if (cursor < 0)
        cursor = 0;
    if (cursor > last)
        cursor = last;
    if (top < 0)
        top = 0;
    if (top > last)
        top = last;
    // The cursor field is set directly, then reported through _XmRendTextMovingCursorPosition once
    // the top character is in place.
    tw->text.cursor_position = cursor;
    _XmRendTextSetTopCharacter(w, top);
    _XmRendTextMovingCursorPosition(tw, cursor);
    cursor_on(tw);
}

void XmRendTextScroll(Widget w, int n)
{
    TW tw = tw_of(w);
    // Zero lines means only redisplay: at once when redisplay is enabled (disable_depth 0),
    // otherwise marked as needed.
    if (n == 0) {
        if (tw->text.disable_depth == 0)
            _XmRendTextRedisplayAll(tw);
        else
            tw->text.needs_redisplay = True;
        return;
    }
    // The new top character is derived from the current one and n by _XmRendTextFindScroll.
    XmTextPosition top = XmRendTextGetTopCharacter(w);
    _XmRendTextSetTopCharacter(w, _XmRendTextFindScroll(tw, top, n));
}

void XmRendTextReplace(Widget w, XmTextPosition from, XmTextPosition to, char* value)
{
    if (XmIsTextField(w)) {
        XmTextFieldReplace(w, from, to, value);
        return;
    }
    // Multibyte text goes to the shared replace with is_wchar False; the wide form below passes
    // the wide string under a char pointer with is_wchar True.
    _XmRendTextReplace(w, from, to, value, False);
}

void XmRendTextReplaceWcs(Widget w, XmTextPosition from, XmTextPosition to, wchar_t* value)
{
    if (XmIsTextField(w)) {
        XmTextFieldReplaceWcs(w, from, to, value);
        return;
    }
    _XmRendTextReplace(w, from, to, reinterpret_cast<char*>(value), True);
}

void XmRendTextInsert(Widget w, XmTextPosition position, char* value)
{
    // An insertion is a replace of the empty range at position, so the selection, cursor and
    // destination rules of _XmRendTextReplace apply.
    XmRendTextReplace(w, position, position, value);
}

void XmRendTextInsertWcs(Widget w, XmTextPosition position, wchar_t* value)
{
    XmRendTextReplaceWcs(w, position, position, value);
}

void XmRendTextSetAddMode(Widget w, Boolean state)
{
    if (XmIsTextField(w)) {
        XmTextFieldSetAddMode(w, state);
        return;
    }
    TW tw = tw_of(w);
    // Nothing is redrawn when the mode does not change. Otherwise the insertion point is erased
    // with the old mode and redrawn with the new one.
    if (tw->text.add_mode == state)
        return;
    cursor_off(tw);
    tw->text.add_mode = state;
    cursor_on(tw);
}

Boolean XmRendTextGetAddMode(Widget w)
{
    // The text field keeps its add mode private; its cursor shows it only.
    if (XmIsTextField(w))
        return False;
    return tw_of(w)->text.add_mode;
}

Boolean XmRendTextGetEditable(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetEditable(w);
    return tw_of(w)->text.editable;
}

int XmRendTextGetMaxLength(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetMaxLength(w);
    // The maximum length is read from the source, not from the widget's own field.
    return _XmRendStringSourceGetMaxLength(tw_of(w)->text.source);
}

void XmRendTextSetMaxLength(Widget w, int max_length)
{
    if (XmIsTextField(w)) {
        XmTextFieldSetMaxLength(w, max_length);
        return;
    }
    TW tw = tw_of(w);
    // The widget field and the source's limit are set together; _XmRendTextReplace relaxes only
    // the source's limit, for the length of one call.
    tw->text.max_length = max_length;
    _XmRendStringSourceSetMaxLength(tw->text.source, max_length);
}

void XmRendTextSetInsertionPosition(Widget w, XmTextPosition position)
{
    if (XmIsTextField(w)) {
        XmTextFieldSetInsertionPosition(w, position);
        return;
    }
    TW tw = tw_of(w);
    // A pending pre-edit is ended first. The destination then follows the cursor as
    // _XmRendTextSetCursorPosition left it, which may differ from position.
    _XmRendTextResetIC(w);
    _XmRendTextSetCursorPosition(w, position);
    _XmRendTextSetDestinationSelection(w, tw->text.cursor_position, False, XtLastTimestampProcessed(XtDisplay(w)));
}

Boolean XmRendTextRemove(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldRemove(w);
    TW tw = tw_of(w);
    XmTextSource source = tw->text.source;
    XmTextPosition left, right;
    // False when the widget is not editable, there is no non-empty selection, the verify step
    // refuses, or the source does not finish the edit.
    if (!tw->text.editable)
        return False;
    if (!(*source->GetSelection)(source, &left, &right) || left == right)
        return False;
    // An empty block over [left, right) makes the replace a deletion of the selection.
    XmTextBlockRec block{nullptr, 0, XmFMT_8_BIT}, newblock;
    Boolean free_block = False;
    // The proposed cursor is the start of the deleted range; the verify step may move it.
    XmTextPosition cursor = left;
    if (!_XmRendTextModifyVerify(tw, nullptr, &left, &right, &cursor, &block, &newblock, &free_block))
        return False;
    bool done =
        (*source->Replace)(reinterpret_cast<XmTextWidget>(tw), nullptr, &left, &right, &newblock, False) == EditDone;
    if (free_block)
        XtFree(newblock.ptr);
    if (!done)
        return False;
    // Only after a finished edit does the cursor move to the verified position and the selection
    // collapse there.
    _XmRendTextSetCursorPosition(w, cursor);
    (*source->SetSelection)(source, cursor, cursor, XtLastTimestampProcessed(XtDisplay(w)));
    _XmRendTextValueChanged(tw, nullptr);
    return True;
}

Boolean XmRendTextCopy(Widget w, Time time)
{
    if (!has_primary(w))
        return False;
    // The timestamp is handed to the clipboard transfer unchanged.
    return XmeClipboardSource(w, XmCOPY, time);
}

Boolean XmRendTextCopyLink(Widget w, Time time)
{
    if (!has_primary(w))
        return False;
    return XmeClipboardSource(w, XmLINK, time);
}

Boolean XmRendTextCut(Widget w, Time time)
{
    // Cutting also needs an editable widget, since it removes the selection.
    if (!tw_of(w)->text.editable || !has_primary(w))
        return False;
    return XmeClipboardSource(w, XmMOVE, time);
}

// The answer is the clipboard's; a text that is not editable refuses the
// insertion when the value arrives.
Boolean XmRendTextPaste(Widget w) { return XmeClipboardSink(w, XmCOPY, nullptr); }

Boolean XmRendTextPasteLink(Widget w) { return XmeClipboardSink(w, XmLINK, nullptr); }

char* XmRendTextGetSelection(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetSelection(w);
    TW tw = tw_of(w);
    XmTextPosition left, right;
    if (!(*tw->text.source->GetSelection)(tw->text.source, &left, &right) || left == right)
        return nullptr;
    // The string is allocated for the caller, who frees it with XtFree, as _XmRendTextGetSubstring
    // does with the same function's result; no non-empty selection gives null.
    return _XmRendStringSourceGetString(tw, left, right, False);
}

wchar_t* XmRendTextGetSelectionWcs(Widget w)
{
    if (XmIsTextField(w))
        return XmTextFieldGetSelectionWcs(w);
    TW tw = tw_of(w);
    XmTextPosition left, right;
    if (!(*tw->text.source->GetSelection)(tw->text.source, &left, &right) || left == right)
        return nullptr;
    return reinterpret_cast<wchar_t*>(_XmRendStringSourceGetString(tw, left, right, True));
}

void XmRendTextSetSelection(Widget w, XmTextPosition first, XmTextPosition last, Time time)
{
    if (XmIsTextField(w)) {
        XmTextFieldSetSelection(w, first, last, time);
        return;
    }
    TW tw = tw_of(w);
    _XmRendTextResetIC(w);
    // A range starting before 0 or ending past the last position is ignored without a change.
    if (first < 0 || last > tw->text.last_position)
        return;
    (*tw->text.source->SetSelection)(tw->text.source, first, last, time);
    tw->text.pendingoff = False;
    // The cursor goes to the selection's last position, and the destination follows it with the
    // same timestamp.
    _XmRendTextSetCursorPosition(w, last);
    _XmRendTextSetDestinationSelection(w, tw->text.cursor_position, False, time);
}

void XmRendTextClearSelection(Widget w, Time time)
{
    if (XmIsTextField(w)) {
        XmTextFieldClearSelection(w, time);
        return;
    }
    TW tw = tw_of(w);
    (*tw->text.source->SetSelection)(tw->text.source, 1, 0, time);
}

Boolean XmRendTextGetSelectionPosition(Widget w, XmTextPosition* left, XmTextPosition* right)
{
    if (XmIsTextField(w))
        return XmTextFieldGetSelectionPosition(w, left, right);
    TW tw = tw_of(w);
    return (*tw->text.source->GetSelection)(tw->text.source, left, right);
}

int XmRendTextGetBaseline(Widget w)
{
    if (XmIsTextField(w)) {
        if (top_to_bottom(w))
            return 0;
        return XmTextFieldGetBaseline(w);
    }
    // In top-to-bottom layout the baseline is 0 for both kinds of widget; otherwise it is the text
    // field's own or the first baseline.
    return top_to_bottom(w) ? 0 : first_baseline(w);
}

// The centerline mirrors the baseline: the first baseline in top-to-bottom layout, 0 otherwise.
int XmRendTextGetCenterline(Widget w) { return top_to_bottom(w) ? first_baseline(w) : 0; }

void XmRendTextSetHighlight(Widget w, XmTextPosition left, XmTextPosition right, XmHighlightMode mode)
{
    if (XmIsTextField(w)) {
        XmTextFieldSetHighlight(w, left, right, mode);
        return;
    }
    _XmRendTextSetHighlight(w, left, right, mode);
}

int XmRendTextGetSubstring(Widget w, XmTextPosition start, int num_chars, int buf_size, char* buffer)
{
    if (XmIsTextField(w))
        return XmTextFieldGetSubstring(w, start, num_chars, buf_size, buffer);
    // buf_size counts bytes here; in the wide form it counts wchar_t elements.
    return _XmRendTextGetSubstring(w, start, num_chars, buf_size, buffer, False);
}

int XmRendTextGetSubstringWcs(Widget w, XmTextPosition start, int num_chars, int buf_size, wchar_t* buffer)
{
    if (XmIsTextField(w))
        return XmTextFieldGetSubstringWcs(w, start, num_chars, buf_size, buffer);
    return _XmRendTextGetSubstring(w, start, num_chars, buf_size, reinterpret_cast<char*>(buffer), True);
}

} // extern "C"
