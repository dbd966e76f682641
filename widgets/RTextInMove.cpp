// Cursor motion and scrolling actions of the rendition text widget: moves by
// character, word, paragraph, line, page and to the text's ends (extending
// the primary selection when asked to), the arrow keys' actions, and
// scrolling and redrawing the view.
#include <Xm/RendTextP.h>
#include <Xm/TextInP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "MotifPrivate.h"
#include "RTextIn.h"

namespace vexa_textin {

wchar_t char_at(TW tw, XmTextPosition pos)
{
    // pos must lie inside the text; there is no range check here.
    const char* p = _XmRendStringSourceGetChar(tw->text.source->data, pos);
    // char_size picks the width of a stored character: one unsigned byte, an unsigned short, or
    // otherwise a wchar_t.
    switch (tw->text.char_size) {
    case 1: return wchar_t(static_cast<unsigned char>(*p));
    case 2: return wchar_t(*reinterpret_cast<const unsigned short*>(p));
    default: return *reinterpret_cast<const wchar_t*>(p);
    }
}

bool is_space(TW tw, XmTextPosition pos)
{
    wchar_t c = char_at(tw, pos);
    // Space, tab and newline always count. Other white space counts only when char_size is above
    // 1, so in single-byte text every other byte is a word character.
    return c == L' ' || c == L'\t' || c == L'\n' || (tw->text.char_size > 1 && std::iswspace(wint_t(c)));
}

void move_cursor(TW tw, XmTextPosition pos, XEvent* event)
{
    Widget w = w_of(tw);
    _XmRendTextSetCursorPosition(w, pos);
    // The cursor is read back rather than using pos, so the destination follows wherever the
    // cursor actually landed.
    _XmRendTextSetDestinationSelection(w, cursor(tw), False, _XmRendTextEventTime(w, event));
}

// Moves the cursor to pos, extending the primary selection from its anchor
// when asked to.
void move_to(TW tw, XEvent* event, XmTextPosition pos, bool extend)
{
    Widget w = w_of(tw);
    InputData d = input_of(w);
    Time time = _XmRendTextEventTime(w, event);
    if (extend) {
        // From a selection's end, the other end is the anchor; a move past
        // that end keeps the whole selection and grows it from there.
        XmTextPosition left, right;
        // The anchor resets to the cursor when there is no selection or the cursor sits at neither
        // end of it.
        if (!get_selection(tw, &left, &right) || (cursor(tw) != left && cursor(tw) != right)) {
            d->anchor = cursor(tw);
        } else if (pos < left) {
            d->anchor = right;
        } else if (pos > right) {
            // Example: for a selection from 4 to 9 with the cursor at 4, moving to 12 sets the
            // anchor to 4 and the selection grows to run from 4 to 12.
            d->anchor = left;
        } else if (cursor(tw) == left) {
            // Example: for a selection from 4 to 9 with the cursor at 4, moving to 6 keeps the
            // anchor at 9, so the selection shrinks to run from 6 to 9.
            d->anchor = right;
        } else {
            d->anchor = left;
        }
        XmTextPosition a = d->anchor;
        set_selection(tw, std::min(a, pos), std::max(a, pos), time);
    } else if (!tw->text.add_mode) {
        XmTextPosition left, right;
        if (get_selection(tw, &left, &right))
            set_selection(tw, pos, pos, time);
    }
    // The cursor moves last, because the checks above compare against where it was.
    move_cursor(tw, pos, event);
}

// Index into tw->text.line_table. Callers use it with line_start and line_end, which do not check
// its range.
int line_of(TW tw, XmTextPosition pos) { return int(_XmRendTextGetTableIndex(tw, pos)); }

XmTextPosition line_start(TW tw, int index) { return RT_LT_POS(tw->text.line_table[index]); }

XmTextPosition line_end(TW tw, int index)
{
    if (index + 1 < tw->text.total_lines) {
        XmTextPosition next = line_start(tw, index + 1);
        // A real line ends before its newline; a wrapped one at the break.
        if (!(tw->text.line_table[index + 1] & RT_LT_VIRTUAL))
            return next - 1;
        return next;
    }
    return last(tw);
}

// The start of the next word: past the rest of this word and the white
// space after it.
XmTextPosition next_word_start(TW tw, XmTextPosition pos)
{
    // Example: in "ab  cd", starting from 0 gives 4. From the text's end, the result is that same
    // end.
    XmTextPosition end = last(tw);
    while (pos < end && !is_space(tw, pos))
        ++pos;
    while (pos < end && is_space(tw, pos))
        ++pos;
    return pos;
}

// Skips the white space before pos, then the word. Example: in "ab  cd", starting from 6 gives 4
// and starting from 4 gives 0.
XmTextPosition prev_word_start(TW tw, XmTextPosition pos)
{
    while (pos > 0 && is_space(tw, pos - 1))
        --pos;
    while (pos > 0 && !is_space(tw, pos - 1))
        --pos;
    return pos;
}

namespace {

// The position on line `index` nearest to the x coordinate.
XmTextPosition pos_on_line(TW tw, int index, Position x)
{
    XmTextPosition start = line_start(tw, index);
    XmTextPosition end = line_end(tw, index);
    Position lx = 0, ly = 0;
    if (!tw->text.output->PosToXY(tw, start, &lx, &ly)) {
        // Not visible: measure from the line's start at the first visible row.
        return start;
    }
    // The point is looked up at the line's own y and then clamped. A point to the right of a short
    // line lands at that line's end rather than on the next line.
    XmTextPosition p = tw->text.output->XYToPos(tw, x, ly);
    return std::clamp(p, start, end);
}

Position preferred_x(TW tw)
{
    Position x = 0, y = 0;
    // The result of PosToXY is not checked here.
    tw->text.output->PosToXY(tw, cursor(tw), &x, &y);
    return x;
}

// Steps the cursor `delta` lines from where it is (no column is kept
// across short lines); past the first or last line lies the text's start
// or end.
void move_lines(TW tw, XEvent* event, int delta, bool extend)
{
    Position x = 0, y = 0;
    // Only an upward move stops with a warning when the cursor's position cannot be found.
    if (!tw->text.output->PosToXY(tw, cursor(tw), &x, &y) && delta < 0) {
        XmeWarning(w_of(tw), (char*)"Cannot find position while attempting to move to previous line.");
        return;
    }
    int target = line_of(tw, cursor(tw)) + delta;
    if (target < 0 || target >= tw->text.total_lines) {
        move_to(tw, event, target < 0 ? 0 : last(tw), extend);
        return;
    }
    // Bring the target line into view before measuring on it.
    int top = tw->text.top_line;
    int rows = _XmRendTextNumLines(tw);
    // The scroll offset makes the target the top row when it lies above the view, or the bottom
    // row when it lies below. Example: with top 10 and 5 rows, target 16 scrolls by 2.
    if (target < top)
        XmRendTextScroll(w_of(tw), target - top);
    else if (rows > 0 && target >= top + rows)
        XmRendTextScroll(w_of(tw), target - (top + rows - 1));
    move_to(tw, event, pos_on_line(tw, target, x), extend);
}

void page(TW tw, XEvent* event, int dir, bool extend)
{
    if (tw->text.edit_mode == XmSINGLE_LINE_EDIT)
        return;
    // A page is one row less than the rows shown, so one line of context stays visible, and it is
    // at least 1. Example: 10 rows shown make a page of 9.
    int rows = std::max(1, _XmRendTextNumLines(tw) - 1);
    // x is taken before the scroll, as the column the move aims for.
    Position x = preferred_x(tw);
    int line = line_of(tw, cursor(tw));
    int target = std::clamp(line + dir * rows, 0, tw->text.total_lines - 1);
    // The view scrolls first; the target is then clamped into the rows shown after the scroll and
    // into the text.
    XmRendTextScroll(w_of(tw), dir * rows);
    int top = tw->text.top_line;
    int shown = _XmRendTextNumLines(tw);
    if (target < top)
        target = top;
    if (shown > 0 && target >= top + shown)
        target = top + shown - 1;
    target = std::clamp(target, 0, tw->text.total_lines - 1);
    move_to(tw, event, pos_on_line(tw, target, x), extend);
}

void page_sideways(TW tw, int dir)
{
    XmRendTextOutputData d = tw->text.output->data;
    // The text area's width is the core width less both margins, and at least 1 pixel. Example:
    // width 200 with margins of 5 and 5 shifts by 190.
    int width = int(w_of(tw)->core.width) - d->leftmargin - d->rightmargin;
    _XmRendTextChangeHOffset(tw, dir * std::max(width, 1));
}

// A one-element parameter list that lets the shifted-arrow actions run the motion actions with
// extend.
String extend_param[] = {(char*)"extend"};

} // namespace

ACTION(ForwardChar)
{
    TW tw = tw_of(w);
    // At the end of the text only the extending form goes on, to last(tw), so the selection logic
    // in move_to still runs.
    if (cursor(tw) >= last(tw) && !has_param(params, num_params, "extend"))
        return;
    move_to(tw, event, std::min(cursor(tw) + 1, last(tw)), has_param(params, num_params, "extend"));
}

ACTION(BackwardChar)
{
    TW tw = tw_of(w);
    if (cursor(tw) <= 0 && !has_param(params, num_params, "extend"))
        return;
    move_to(tw, event, std::max<XmTextPosition>(cursor(tw) - 1, 0), has_param(params, num_params, "extend"));
}

ACTION(ForwardWord)
{
    TW tw = tw_of(w);
    move_to(tw, event, next_word_start(tw, cursor(tw)), has_param(params, num_params, "extend"));
}

ACTION(BackwardWord)
{
    TW tw = tw_of(w);
    move_to(tw, event, prev_word_start(tw, cursor(tw)), has_param(params, num_params, "extend"));
}

ACTION(ForwardParagraph)
{
    TW tw = tw_of(w);
    if (tw->text.edit_mode == XmSINGLE_LINE_EDIT)
        return;
    XmTextPosition pos = scan(tw, cursor(tw), XmSELECT_PARAGRAPH, XmsdRight, 1, True);
    move_to(tw, event, pos, has_param(params, num_params, "extend"));
}

ACTION(BackwardParagraph)
{
    TW tw = tw_of(w);
    if (tw->text.edit_mode == XmSINGLE_LINE_EDIT)
        return;
    XmTextPosition pos = cursor(tw);
    // Step back over the blank lines before the paragraph first.
    while (pos > 0 && is_space(tw, pos - 1))
        --pos;
    pos = scan(tw, pos, XmSELECT_PARAGRAPH, XmsdLeft, 1, False);
    move_to(tw, event, pos, has_param(params, num_params, "extend"));
}

ACTION(BeginningOfLine)
{
    TW tw = tw_of(w);
    move_to(tw, event, line_start(tw, line_of(tw, cursor(tw))), has_param(params, num_params, "extend"));
}

ACTION(EndOfLine)
{
    TW tw = tw_of(w);
    move_to(tw, event, line_end(tw, line_of(tw, cursor(tw))), has_param(params, num_params, "extend"));
}

ACTION(NextLine)
{
    TW tw = tw_of(w);
    if (tw->text.edit_mode == XmSINGLE_LINE_EDIT)
        return;
    move_lines(tw, event, 1, has_param(params, num_params, "extend"));
}

ACTION(PreviousLine)
{
    TW tw = tw_of(w);
    if (tw->text.edit_mode == XmSINGLE_LINE_EDIT)
        return;
    move_lines(tw, event, -1, has_param(params, num_params, "extend"));
}

ACTION(NextPage) { page(tw_of(w), event, 1, has_param(params, num_params, "extend")); }

ACTION(PreviousPage) { page(tw_of(w), event, -1, has_param(params, num_params, "extend")); }

ACTION(PageLeft)
{
    UNUSED_ARGS;
    page_sideways(tw_of(w), -1);
}

ACTION(PageRight)
{
    UNUSED_ARGS;
    page_sideways(tw_of(w), 1);
}

ACTION(BeginningOfFile) { move_to(tw_of(w), event, 0, has_param(params, num_params, "extend")); }

ACTION(EndOfFile)
{
    TW tw = tw_of(w);
    move_to(tw, event, last(tw), has_param(params, num_params, "extend"));
}

ACTION(MoveDestination)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    // The button click sets the cursor directly, without changing the primary selection the way
    // move_to does.
    XmTextPosition pos = pos_at(tw, event);
    _XmRendTextSetCursorPosition(w, pos);
    // The click takes the keyboard focus too, as a plain click does.
    if (_XmGetFocusPolicy(w) == XmEXPLICIT && XmGetFocusWidget(w) != w)
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);
    // The destination is set after any traversal, at the cursor's final position.
    _XmRendTextSetDestinationSelection(w, cursor(tw), False, _XmRendTextEventTime(w, event));
}

ACTION(ScrollOneLineUp)
{
    UNUSED_ARGS;
    XmRendTextScroll(w, 1);
}

ACTION(ScrollOneLineDown)
{
    UNUSED_ARGS;
    XmRendTextScroll(w, -1);
}

ACTION(ScrollCursorVertically)
{
    UNUSED_ARGS;
    TW tw = tw_of(w);
    int line = line_of(tw, cursor(tw));
    int rows = _XmRendTextNumLines(tw);
    int want;
    if (params && *num_params > 0)
        want = std::atoi(params[0]) * (rows - 1) / 100;
    else if (event && (event->type == ButtonPress || event->type == ButtonRelease)) {
        // A button event puts the cursor's line on the row under the pointer. Without a button
        // event or a parameter, the line goes to the top.
        want = event->xbutton.y / std::max<int>(1, tw->text.output->data->lineheight);
    } else {
        want = 0;
    }
    XmRendTextScroll(w, line - tw->text.top_line - want);
}

ACTION(RedrawDisplay)
{
    UNUSED_ARGS;
    _XmRendTextRedisplayAll(tw_of(w));
}

ACTION(ProcessUp)
{
    // A single-line widget moves focus instead of moving the cursor.
    if (tw_of(w)->text.edit_mode == XmSINGLE_LINE_EDIT)
        TraverseUp(w, event, params, num_params);
    else
        PreviousLine(w, event, params, num_params);
}

ACTION(ProcessDown)
{
    if (tw_of(w)->text.edit_mode == XmSINGLE_LINE_EDIT)
        TraverseDown(w, event, params, num_params);
    else
        NextLine(w, event, params, num_params);
}

ACTION(ProcessShiftUp)
{
    UNUSED_ARGS;
    // The count for extend_param; the action's own params are passed only to the traversal.
    Cardinal one = 1;
    if (tw_of(w)->text.edit_mode == XmSINGLE_LINE_EDIT)
        TraverseUp(w, event, params, num_params);
    else
        PreviousLine(w, event, extend_param, &one);
}

ACTION(ProcessShiftDown)
{
    UNUSED_ARGS;
    Cardinal one = 1;
    if (tw_of(w)->text.edit_mode == XmSINGLE_LINE_EDIT)
        TraverseDown(w, event, params, num_params);
    else
        NextLine(w, event, extend_param, &one);
}

ACTION(ProcessHome)
{
    // Here the single-line case moves the cursor and the multi-line case traverses, the reverse of
    // ProcessUp and ProcessDown.
    if (tw_of(w)->text.edit_mode == XmSINGLE_LINE_EDIT)
        BeginningOfLine(w, event, params, num_params);
    else
        TraverseHome(w, event, params, num_params);
}

ACTION(MovePageUp) { PreviousPage(w, event, params, num_params); }

ACTION(MovePageDown) { NextPage(w, event, params, num_params); }

ACTION(ProcessLeft) { BackwardChar(w, event, params, num_params); }

ACTION(ProcessRight) { ForwardChar(w, event, params, num_params); }

ACTION(ProcessShiftLeft)
{
    UNUSED_ARGS;
    Cardinal one = 1;
    // Shift-left always extends the selection, in single-line widgets too.
    BackwardChar(w, event, extend_param, &one);
}

ACTION(ProcessShiftRight)
{
    UNUSED_ARGS;
    Cardinal one = 1;
    ForwardChar(w, event, extend_param, &one);
}

} // namespace vexa_textin
