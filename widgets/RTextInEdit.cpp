// Editing actions of the rendition text widget: typing and inserted
// strings (over a pending-delete selection, or in overstrike), deleting by
// character, word, line part or selection, the kill actions that keep what
// they delete in the cut buffer and unkill that brings it back, new lines,
// and the bell.
#include <Xm/RendTextP.h>
#include <Xm/TextInP.h>
#include <Xm/XmIm.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "RTextIn.h"

namespace vexa_textin {

// Replaces [from, to) with text after the modify verification; the cursor
// ends after the new text. False (with the bell) when refused.
bool edit(TW tw, XEvent* event, XmTextPosition from, XmTextPosition to, const char* text, int length)
{
    Widget w = w_of(tw);
    // The caller's bytes are wrapped as an 8-bit block; the verification can hand back a different
    // newblock, and that is what gets stored. free_block tells whether that newblock must be freed
    // afterwards.
    XmTextBlockRec block{const_cast<char*>(text), length, XmFMT_8_BIT}, newblock;
    Boolean free_block = False;
    // new_cursor starts at the current cursor. The verification can change it, together with from
    // and to, so a callback can move the replaced range and the final cursor.
    XmTextPosition new_cursor = cursor(tw);
    if (!_XmRendTextModifyVerify(tw, event, &from, &to, &new_cursor, &block, &newblock, &free_block)) {
        // The verification rings the bell itself for a callback's refusal.
        if (!XtHasCallbacks(w, XmNmodifyVerifyCallback) && !XtHasCallbacks(w, XmNmodifyVerifyCallbackWcs))
            bell(tw);
        return false;
    }
    // Replace is given the range and the block as the verification left them, not the caller's
    // originals.
    XmTextStatus st = (*src(tw)->Replace)(reinterpret_cast<XmTextWidget>(tw), event, &from, &to, &newblock, False);
    if (free_block)
        XtFree(newblock.ptr);
    // Any status other than EditDone counts as a refusal: the bell rings, the cursor stays where
    // it is and no value-changed notice is sent.
    if (st != EditDone) {
        bell(tw);
        return false;
    }
    // The cursor is placed before the value-changed notice, so listeners see it at its final
    // position.
    move_cursor(tw, new_cursor, event);
    _XmRendTextValueChanged(tw, event);
    return true;
}

// Guard that every editing action runs before it touches the text. A read-only widget only gets
// the bell, and that rings only when verify_bell is set.
bool editable_or_bell(TW tw)
{
    if (!tw->text.editable) {
        bell(tw);
        return false;
    }
    return true;
}

void insert_text(TW tw, XEvent* event, const char* text, int length, bool typed)
{
    // An empty or negative length does nothing at all, not even the verification.
    if (length <= 0)
        return;
    Widget w = w_of(tw);
    InputData d = input_of(w);
    XmTextPosition left, right;
    // With a pending-delete selection, the selection is replaced and overstrike does not apply. On
    // success the selection collapses to the new cursor, so the inserted text is not left
    // selected.
    if (_XmRendTextNeedsPendingDeleteDis(w, &left, &right, False)) {
        if (edit(tw, event, left, right, text, length))
            set_selection(tw, cursor(tw), cursor(tw), _XmRendTextEventTime(w, event));
        return;
    }
    // A plain insertion is an empty range at the cursor.
    XmTextPosition from = cursor(tw), to = from;
    if (typed && d->overstrike) {
        // Overstrike replaces as many characters as it inserts, up to the line end.
        int n = _XmRendTextCountCharacters(const_cast<char*>(text), length);
        // Overstrike stops at the end of the line that the source's line scan reports. Example:
        // from 3 with eol 6, three typed characters give to 6; five typed characters also give to
        // 6, so the last two are inserted rather than overwritten.
        XmTextPosition eol = scan(tw, from, XmSELECT_LINE, XmsdRight, 1, False);
        // n counts characters rather than bytes, so a multibyte character overwrites a single
        // position.
        to = std::min(from + n, eol);
    }
    // The result is ignored; a refusal has already rung the bell inside edit.
    edit(tw, event, from, to, text, length);
}

namespace {

// Deletes the range between from and to, in either order. With kill, the deleted text is first
// saved in the X cut buffers.
void delete_range(TW tw, XEvent* event, XmTextPosition from, XmTextPosition to, bool kill)
{
    // An empty range does nothing: no verification and no bell.
    if (from == to)
        return;
    // The swap lets callers pass ranges they computed backwards.
    if (from > to)
        std::swap(from, to);
    Widget w = w_of(tw);
    if (kill) {
        char* text = _XmRendStringSourceGetString(tw, from, to, False);
        if (text) {
            // The ring is rotated by one before the text is stored in buffer 0. Earlier kills move
            // on to the next buffers, and Unkill, which reads buffer 0, gets the latest one.
            XRotateBuffers(XtDisplay(w), 1);
            XStoreBuffer(XtDisplay(w), text, int(std::strlen(text)), 0);
            XtFree(text);
        }
    }
    // The deletion is an empty replacement. On success the selection collapses to the cursor.
    if (edit(tw, event, from, to, nullptr, 0))
        set_selection(tw, cursor(tw), cursor(tw), _XmRendTextEventTime(w, event));
}

// The pending-delete test of the delete actions: a selection that an
// insertion would replace is what they delete.
bool delete_selection_first(TW tw, XEvent* event, bool kill)
{
    XmTextPosition left, right;
    // Returns true whenever a pending-delete selection was found, even if its deletion was
    // refused, so the caller then deletes nothing else.
    if (_XmRendTextNeedsPendingDeleteDis(w_of(tw), &left, &right, True)) {
        delete_range(tw, event, left, right, kill);
        return true;
    }
    return false;
}

// A positive dir deletes forward, a negative one backward. At the text's start or end the action
// does nothing and rings no bell.
void delete_char(TW tw, XEvent* event, int dir, bool kill)
{
    if (!editable_or_bell(tw))
        return;
    if (delete_selection_first(tw, event, kill))
        return;
    XmTextPosition c = cursor(tw);
    if (dir > 0 && c < last(tw))
        delete_range(tw, event, c, c + 1, kill);
    else if (dir < 0 && c > 0)
        delete_range(tw, event, c - 1, c, kill);
}

// Forward deletion takes the word and the white space after it. Example: in "foo bar" with the
// cursor at 0, positions 0 to 4 ("foo ") go.
void delete_word(TW tw, XEvent* event, int dir, bool kill)
{
    if (!editable_or_bell(tw))
        return;
    if (delete_selection_first(tw, event, kill))
        return;
    XmTextPosition c = cursor(tw);
    if (dir > 0)
        delete_range(tw, event, c, next_word_start(tw, c), kill);
    else
        delete_range(tw, event, prev_word_start(tw, c), c, kill);
}

// Unlike the character and word deletions, this does not check for a pending-delete selection
// first.
void delete_line_part(TW tw, XEvent* event, int dir, bool kill)
{
    if (!editable_or_bell(tw))
        return;
    XmTextPosition c = cursor(tw);
    int line = line_of(tw, c);
    if (dir > 0) {
        XmTextPosition end = line_end(tw, line);
        // At the line's end the newline itself goes.
        if (end == c && c < last(tw))
            end = c + 1;
        delete_range(tw, event, c, end, kill);
    } else {
        // Backward deletion runs to the line-table start, which for a wrapped line is the wrap
        // point rather than the previous newline.
        delete_range(tw, event, line_start(tw, line), c, kill);
    }
}

// Deletes only a non-empty primary selection, whether or not it is pending-delete. Without one,
// nothing happens.
void delete_sel(TW tw, XEvent* event, bool kill)
{
    if (!editable_or_bell(tw))
        return;
    XmTextPosition left, right;
    if (get_selection(tw, &left, &right))
        delete_range(tw, event, left, right, kill);
}

// indent repeats the current line's leading spaces and tabs after the newline. backup leaves the
// cursor in front of what was inserted.
void newline(TW tw, XEvent* event, bool indent, bool backup)
{
    if (!editable_or_bell(tw))
        return;
    std::string text = "\n";
    if (indent) {
        XmTextPosition start = line_start(tw, line_of(tw, cursor(tw)));
        XmTextPosition p = start;
        // The scan stops at the cursor, so only the indentation before the cursor is copied.
        // Example: in "\t  x" with the cursor after "x", the copied text is "\t  ".
        while (p < cursor(tw) && (char_at(tw, p) == L' ' || char_at(tw, p) == L'\t'))
            ++p;
        if (p > start) {
            char* lead = _XmRendStringSourceGetString(tw, start, p, False);
            if (lead) {
                text += lead;
                XtFree(lead);
            }
        }
    }
    XmTextPosition before = cursor(tw);
    // This is not typed input, so overstrike never swallows the next character; a pending-delete
    // selection is still replaced.
    insert_text(tw, event, text.data(), int(text.size()));
    // The cursor goes back only if it moved forward, which skips an insertion that was refused.
    if (backup && cursor(tw) > before)
        move_cursor(tw, before, event);
}

} // namespace

ACTION(SelfInsert)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    // Only key presses insert; any other event, or none, is ignored without a bell.
    if (!event || (event->type != KeyPress))
        return;
    char buf[256];
    KeySym keysym = 0;
    int status = 0;
    // The key is looked up through the input method into a 256-byte buffer. Only results that
    // carry characters go on, so keys with a keysym alone, such as arrows, insert nothing.
    int n = XmImMbLookupString(w, &event->xkey, buf, int(sizeof buf), &keysym, &status);
    if (n <= 0 || (status != XLookupChars && status != XLookupBoth))
        return;
    // The editable check comes after the lookup, so keys without characters never ring on a
    // read-only widget.
    if (!editable_or_bell(tw))
        return;
    // Passed as typed, so overstrike mode applies here.
    insert_text(tw, event, buf, n, true);
}

ACTION(InsertString)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    if (!editable_or_bell(tw))
        return;
    // Every string goes in where the first one did, so the last comes first.
    XmTextPosition at = -1;
    // Example: the params "a" and "b" with the cursor at 5 put "a" at 5 and then "b" at 5, giving
    // "ba".
    for (Cardinal i = 0; params && i < *num_params; ++i) {
        int length = int(std::strlen(params[i]));
        if (at >= 0) {
            // The later strings go through edit directly, with no pending-delete or overstrike
            // handling.
            edit(tw, event, at, at, params[i], length);
            continue;
        }
        XmTextPosition left, right;
        // at is the left end of a pending-delete selection, because replacing it puts the first
        // string there; otherwise it is the cursor.
        at = _XmRendTextNeedsPendingDeleteDis(w, &left, &right, False) ? left : cursor(tw);
        insert_text(tw, event, params[i], length);
    }
}

ACTION(DeleteForwardChar)
{
    UNUSED_ARGS;
    delete_char(tw_of(w), event, 1, false);
}

ACTION(DeleteBackwardChar)
{
    UNUSED_ARGS;
    delete_char(tw_of(w), event, -1, false);
}

ACTION(DeleteForwardWord)
{
    UNUSED_ARGS;
    delete_word(tw_of(w), event, 1, false);
}

ACTION(DeleteBackwardWord)
{
    UNUSED_ARGS;
    delete_word(tw_of(w), event, -1, false);
}

ACTION(DeleteToEndOfLine)
{
    UNUSED_ARGS;
    delete_line_part(tw_of(w), event, 1, false);
}

ACTION(DeleteToStartOfLine)
{
    UNUSED_ARGS;
    delete_line_part(tw_of(w), event, -1, false);
}

ACTION(KillForwardChar)
{
    UNUSED_ARGS;
    delete_char(tw_of(w), event, 1, true);
}

ACTION(KillBackwardChar)
{
    UNUSED_ARGS;
    delete_char(tw_of(w), event, -1, true);
}

ACTION(KillForwardWord)
{
    UNUSED_ARGS;
    delete_word(tw_of(w), event, 1, true);
}

ACTION(KillBackwardWord)
{
    UNUSED_ARGS;
    delete_word(tw_of(w), event, -1, true);
}

ACTION(KillToEndOfLine)
{
    UNUSED_ARGS;
    delete_line_part(tw_of(w), event, 1, true);
}

ACTION(KillToStartOfLine)
{
    UNUSED_ARGS;
    delete_line_part(tw_of(w), event, -1, true);
}

ACTION(DeleteSelection)
{
    UNUSED_ARGS;
    delete_sel(tw_of(w), event, false);
}

ACTION(KillSelection)
{
    UNUSED_ARGS;
    delete_sel(tw_of(w), event, true);
}

ACTION(Unkill)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    if (!editable_or_bell(tw))
        return;
    int n = 0;
    // Reads cut buffer 0, where the kill actions store their text.
    char* text = XFetchBuffer(XtDisplay(w), &n, 0);
    // An empty buffer inserts nothing. Xlib allocated the buffer, so it is released with XFree.
    if (text && n > 0)
        insert_text(tw, event, text, n);
    if (text)
        XFree(text);
}

ACTION(InsertNewLine)
{
    UNUSED_ARGS;
    newline(tw_of(w), event, false, false);
}

ACTION(InsertNewLineAndIndent)
{
    UNUSED_ARGS;
    newline(tw_of(w), event, true, false);
}

ACTION(InsertNewLineAndBackup)
{
    UNUSED_ARGS;
    newline(tw_of(w), event, false, true);
}

ACTION(ClearSelection)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    if (!editable_or_bell(tw))
        return;
    XmTextPosition left, right;
    if (!get_selection(tw, &left, &right))
        return;
    // Selected characters become spaces, newlines stay.
    char* text = _XmRendStringSourceGetString(tw, left, right, False);
    if (!text)
        return;
    // Bytes are replaced up to the terminating NUL; newline bytes are skipped.
    for (char* p = text; *p; ++p)
        if (*p != '\n')
            *p = ' ';
    // edit leaves the cursor after the replacement, so the cursor is saved here and restored
    // afterwards. Example: a selection from 2 to 5 with the cursor at 2 ends with the cursor back
    // at 2.
    XmTextPosition c = cursor(tw);
    edit(tw, event, left, right, text, int(std::strlen(text)));
    XtFree(text);
    move_cursor(tw, c, event);
}

ACTION(Beep)
{
    UNUSED_ARGS;
    // Rings whatever verify_bell says, unlike bell().
    XBell(XtDisplay(w), 0);
}

ACTION(ToggleOverstrike)
{
    UNUSED_ARGS;
    InputData d = input_of(w);
    // Only typed input in insert_text reads this flag.
    d->overstrike = !d->overstrike;
    TW tw = tw_of(w);
    // The insertion point is drawn with flag 1 and then with flag 0 so that its look follows the
    // new mode. Nothing is drawn when the output has no such routine.
    if (tw->text.output->DrawInsertionPoint) {
        tw->text.output->DrawInsertionPoint(tw, cursor(tw), 1);
        tw->text.output->DrawInsertionPoint(tw, cursor(tw), 0);
    }
}

} // namespace vexa_textin
