// Internal interface of the input object: the helpers its action modules
// share and the actions that its table (RTextIn.cpp) binds to their names.
#pragma once

#include <Xm/RendTextP.h>
#include <Xm/TextInP.h>

#include <cstring>

namespace vexa_textin {

// ---- the widget's text, cursor and primary selection ----

inline XmTextSource src(TW tw) { return tw->text.source; }
inline XmTextPosition cursor(TW tw) { return tw->text.cursor_position; }
inline XmTextPosition last(TW tw) { return tw->text.last_position; }

inline XmTextPosition scan(TW tw, XmTextPosition pos, XmTextScanType type, XmTextScanDirection dir, int count,
                           Boolean include)
{
    return (*src(tw)->Scan)(src(tw), pos, type, dir, count, include);
}

inline void bell(TW tw)
{
    if (tw->text.verify_bell)
        XBell(XtDisplay(w_of(tw)), 0);
}

// A non-empty primary selection, and its bounds.
inline bool get_selection(TW tw, XmTextPosition* left, XmTextPosition* right)
{
    return (*src(tw)->GetSelection)(src(tw), left, right) && *left < *right;
}

inline void set_selection(TW tw, XmTextPosition left, XmTextPosition right, Time time)
{
    (*src(tw)->SetSelection)(src(tw), left, right, time);
}

// Whether an action was given the parameter `word`.
inline bool has_param(String* params, Cardinal* n, const char* word)
{
    for (Cardinal i = 0; params && n && i < *n; ++i)
        if (params[i] && std::strcmp(params[i], word) == 0)
            return true;
    return false;
}

// The text position under a button or motion event; the cursor for others
// (RTextIn.cpp).
XmTextPosition pos_at(TW tw, XEvent* event);

// ---- cursor motion (RTextInMove.cpp) ----

wchar_t char_at(TW tw, XmTextPosition pos);
bool is_space(TW tw, XmTextPosition pos);
// Places the cursor and the destination at pos.
void move_cursor(TW tw, XmTextPosition pos, XEvent* event);
void move_to(TW tw, XEvent* event, XmTextPosition pos, bool extend);
// Index in the line table of the line holding pos, and that line's bounds.
int line_of(TW tw, XmTextPosition pos);
XmTextPosition line_start(TW tw, int index);
XmTextPosition line_end(TW tw, int index);
XmTextPosition next_word_start(TW tw, XmTextPosition pos);
XmTextPosition prev_word_start(TW tw, XmTextPosition pos);

// ---- editing (RTextInEdit.cpp) ----

bool edit(TW tw, XEvent* event, XmTextPosition from, XmTextPosition to, const char* text, int length);
bool editable_or_bell(TW tw);
// Inserts at the cursor, or over a pending-delete selection; typed text
// overwrites in overstrike mode.
void insert_text(TW tw, XEvent* event, const char* text, int length, bool typed = false);

// ---- actions ----

#define ACTION(name) void name(Widget w, XEvent* event, String* params, Cardinal* num_params)
#define UNUSED_ARGS (void)w, (void)event, (void)params, (void)num_params

// Cursor motion and scrolling (RTextInMove.cpp).
ACTION(ForwardChar);
ACTION(BackwardChar);
ACTION(ForwardWord);
ACTION(BackwardWord);
ACTION(ForwardParagraph);
ACTION(BackwardParagraph);
ACTION(BeginningOfLine);
ACTION(EndOfLine);
ACTION(NextLine);
ACTION(PreviousLine);
ACTION(NextPage);
ACTION(PreviousPage);
ACTION(PageLeft);
ACTION(PageRight);
ACTION(BeginningOfFile);
ACTION(EndOfFile);
ACTION(MoveDestination);
ACTION(ScrollOneLineUp);
ACTION(ScrollOneLineDown);
ACTION(ScrollCursorVertically);
ACTION(RedrawDisplay);
ACTION(ProcessUp);
ACTION(ProcessDown);
ACTION(ProcessShiftUp);
ACTION(ProcessShiftDown);
ACTION(ProcessHome);
ACTION(MovePageUp);
ACTION(MovePageDown);
ACTION(ProcessLeft);
ACTION(ProcessRight);
ACTION(ProcessShiftLeft);
ACTION(ProcessShiftRight);

// Editing (RTextInEdit.cpp).
ACTION(SelfInsert);
ACTION(InsertString);
ACTION(DeleteSelection);
ACTION(DeleteForwardChar);
ACTION(DeleteBackwardChar);
ACTION(DeleteForwardWord);
ACTION(DeleteBackwardWord);
ACTION(DeleteToEndOfLine);
ACTION(DeleteToStartOfLine);
ACTION(KillSelection);
ACTION(KillForwardChar);
ACTION(KillBackwardChar);
ACTION(KillForwardWord);
ACTION(KillBackwardWord);
ACTION(KillToEndOfLine);
ACTION(KillToStartOfLine);
ACTION(Unkill);
ACTION(InsertNewLineAndIndent);
ACTION(InsertNewLineAndBackup);
ACTION(InsertNewLine);
ACTION(ClearSelection);
ACTION(Beep);
ACTION(ToggleOverstrike);

// Selection (RTextInSelect.cpp).
ACTION(SelectAll);
ACTION(DeselectAll);
ACTION(StartPrimary);
ACTION(GrabFocus);
ACTION(SetInsertionPoint);
ACTION(KeySelection);
ACTION(SetAnchor);
ACTION(DoSelection);
ACTION(ExtendStart);
ACTION(ExtendAdjust);
ACTION(ExtendEnd);
ACTION(SetSelectionHint);
ACTION(ToggleAddMode);

// Transfers: secondary selection, drag, primary and clipboard
// (RTextInTransfer.cpp).
ACTION(Stuff);
ACTION(ProcessBDrag);
ACTION(ProcessBDragEvent);
ACTION(ProcessBSelect);
ACTION(ProcessBSelectEvent);
ACTION(StartSecondary);
ACTION(StartDrag);
ACTION(ExtendSecondary);
ACTION(ExtendSecondaryEnd);
ACTION(CopyTo);
ACTION(LinkTo);
ACTION(MoveTo);
ACTION(CopyPrimary);
ACTION(CutPrimary);
ACTION(LinkPrimary);
ACTION(CopyClipboard);
ACTION(CutClipboard);
ACTION(PasteClipboard);

// Focus, traversal and activation (RTextInFocus.cpp).
ACTION(Activate);
ACTION(TextLeave);
ACTION(TextFocusIn);
ACTION(TextFocusOut);
ACTION(ProcessCancel);
ACTION(ProcessReturn);
ACTION(ProcessTab);
ACTION(TraverseDown);
ACTION(TraverseUp);
ACTION(TraverseHome);
ACTION(TraverseNextTabGroup);
ACTION(TraversePrevTabGroup);

} // namespace vexa_textin
