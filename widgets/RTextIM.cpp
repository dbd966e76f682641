// Input-method support of the rendition text widget: the on-the-spot
// pre-edit text is kept in the text itself, between the pre-edit start and
// end, and drawn with the highlight modes that the input method's feedback
// asks for.
#include <Xm/RendTextP.h>
#include <Xm/XmIm.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// What opens the display's input method for an application that keeps it
// closed until a widget needs it.
void (*open_input_method)(Widget) = nullptr;

// Reverse is tested first, so a segment that is both reversed and underlined shows as selected.
// Underline alone gives the secondary-selection look, highlight gives the selected look, and any
// other feedback gives normal.
XmHighlightMode _XimFeedbackToXmHighlightMode(XIMFeedback fb)
{
    if (fb & XIMReverse)
        return XmHIGHLIGHT_SELECTED;
    if (fb & XIMUnderline)
        return XmHIGHLIGHT_SECONDARY_SELECTED;
    if (fb & XIMHighlight)
        return XmHIGHLIGHT_SELECTED;
    return XmHIGHLIGHT_NORMAL;
}

// Multibyte form of the input method's text.
std::string preedit_text(const XIMText* text)
{
    // Null text or zero length gives an empty string.
    if (!text || text->length == 0)
        return {};
    // Multibyte text is copied as given; a null string gives an empty result.
    if (!text->encoding_is_wchar)
        return text->string.multi_byte ? text->string.multi_byte : "";
    if (!text->string.wide_char)
        return {};
    int bytes = 0;
    // Exactly text->length wide characters are converted, not up to a terminator, so the string is
    // built from the byte count returned.
    char* mb = _XmRendTextWideToBytes(text->string.wide_char, text->length, &bytes, nullptr);
    std::string out(mb, size_t(bytes));
    XtFree(mb);
    return out;
}

// Replaces [start, end) by the pre-edit text through the modify-verify
// callbacks and the source; keeps the pre-edit end in step.
bool PreeditVerifyReplace(TW tw, XmTextPosition start, XmTextPosition end, const std::string& text)
{
    XmTextBlockRec block{const_cast<char*>(text.c_str()), int(text.size()), XmFMT_8_BIT};
    XmTextBlockRec newblock;
    Boolean free_block = False;
    XmTextPosition new_cursor = start;
    // The flag is raised only while the verify callbacks run, so code reached from them sees the
    // change as a pre-edit edit.
    tw->text.onthespot->under_verify_preedit = True;
    bool ok = _XmRendTextModifyVerify(tw, nullptr, &start, &end, &new_cursor, &block, &newblock, &free_block);
    tw->text.onthespot->under_verify_preedit = False;
    if (!ok)
        return false;
    XmTextSource src = tw->text.source;
    // The source gets copies, so start and end keep their verified values for the adjustment of
    // the pre-edit end.
    XmTextPosition s = start, e = end;
    XmTextStatus st = (*src->Replace)(reinterpret_cast<XmTextWidget>(tw), nullptr, &s, &e, &newblock, False);
    // The inserted characters are counted before a block allocated by the verify step is freed.
    int inserted = newblock.length > 0 ? _XmRendTextCountCharacters(newblock.ptr, newblock.length) : 0;
    if (free_block && newblock.ptr)
        XtFree(newblock.ptr);
    if (st != EditDone)
        return false;
    // Example: pre-edit [5,8), replacing [6,7) with three characters: end += 3 - 1, giving 10.
    tw->text.onthespot->end += inserted - (end - start);
    _XmRendTextValueChanged(tw, nullptr);
    return true;
}

// Highlights of the pre-edit text from the input method's feedback.
void PreeditSetRendition(TW tw, XmTextPosition from, const XIMText* text)
{
    if (!text || !text->feedback)
        return;
    // Runs of equal feedback each take one highlight call. Example: feedback {reverse, reverse,
    // underline} from 10 gives [10,12) selected and [12,13) secondary selected.
    for (unsigned short i = 0; i < text->length;) {
        XIMFeedback fb = text->feedback[i];
        unsigned short j = i;
        while (j < text->length && text->feedback[j] == fb)
            ++j;
        _XmRendTextSetHighlight(w_of(tw), from + i, from + j, _XimFeedbackToXmHighlightMode(fb));
        i = j;
    }
}

int PreeditStart(XIC, XPointer client, XPointer)
{
    TW tw = reinterpret_cast<TW>(client);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    // A widget that is not editable returns 0 and starts no pre-edit; under_preedit stays off, so
    // the other callbacks do nothing.
    if (!tw->text.editable)
        return 0;
    ots->start = ots->end = ots->cursor = tw->text.cursor_position;
    ots->over_len = 0;
    ots->under_preedit = True;
    return -1; // no limit on the pre-edit length
}

void PreeditDone(XIC, XPointer client, XPointer)
{
    TW tw = reinterpret_cast<TW>(client);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    if (!ots->under_preedit)
        return;
    // The pre-edit text stays in the text; only its highlight is removed.
    _XmRendTextSetHighlight(w_of(tw), ots->start, ots->end, XmHIGHLIGHT_NORMAL);
    ots->under_preedit = False;
}

void PreeditDraw(XIC, XPointer client, XPointer call)
{
    TW tw = reinterpret_cast<TW>(client);
    auto* data = reinterpret_cast<XIMPreeditDrawCallbackStruct*>(call);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    if (!ots->under_preedit || !data)
        return;
    // Changes are relative to the pre-edit start and clamped to its end. Example: start 5, end 8,
    // chg_first 2, chg_length 4 gives from 7 and to 8.
    XmTextPosition from = std::min(ots->start + data->chg_first, ots->end);
    XmTextPosition to = std::min(from + data->chg_length, ots->end);
    std::string text = preedit_text(data->text);
    // Redisplay is held while the old highlight goes, the text changes and the new highlight is
    // set, so they show as one update.
    _XmRendTextDisableRedisplay(tw, False);
    _XmRendTextSetHighlight(w_of(tw), ots->start, ots->end, XmHIGHLIGHT_NORMAL);
    // A call that deletes nothing and brings no text only moves the caret.
    if ((to > from || !text.empty()) && PreeditVerifyReplace(tw, from, to, text))
        PreeditSetRendition(tw, from, data->text);
    _XmRendTextEnableRedisplay(tw);
    // The caret is relative to the pre-edit start; the position is clamped to the pre-edit by the
    // function called.
    _XmRendTextPreeditSetCursorPosition(w_of(tw), ots->start + data->caret);
}

void PreeditCaret(XIC, XPointer client, XPointer call)
{
    TW tw = reinterpret_cast<TW>(client);
    auto* data = reinterpret_cast<XIMPreeditCaretCallbackStruct*>(call);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    if (!ots->under_preedit || !data)
        return;
    // Motion starts from the pre-edit cursor; a result outside the pre-edit is clamped when set.
    XmTextPosition pos = ots->cursor;
    switch (data->direction) {
    case XIMForwardChar: pos += 1; break;
    case XIMBackwardChar: pos -= 1; break;
    case XIMAbsolutePosition: pos = ots->start + data->position; break;
    case XIMLineStart: pos = ots->start; break;
    case XIMLineEnd: pos = ots->end; break;
    default: break;
    }
    _XmRendTextPreeditSetCursorPosition(w_of(tw), pos);
    // The caret actually reached is reported back, relative to the start. Example: start 5, end 8,
    // cursor 8, forward: 9 is clamped to 8, and position becomes 3.
    data->position = int(ots->cursor - ots->start);
}

} // namespace

extern "C" {

// The opener is used only by later registrations, and only for a widget not yet registered.
void XmRendTextSetInputMethodOpener(void (*open)(Widget w)) { open_input_method = open; }

void _XmRendTextRegisterIM(XmRendTextWidget tw)
{
    Widget w = w_of(tw);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    // Each widget registers once; registered is set at the end and cleared by
    // _XmRendTextUnregisterIM.
    if (!ots || ots->registered)
        return;
    // The start callback returns the pre-edit length limit, as Xlib's
    // callback type for it does; the record's member type has no result.
    auto proc = [](auto f) { return reinterpret_cast<XIMProc>(reinterpret_cast<void (*)()>(f)); };
    auto client = reinterpret_cast<XPointer>(tw);
    // The callback records live in the on-the-spot record, and their addresses are what
    // XmImSetValues receives.
    ots->callbacks[0] = XIMCallback{client, proc(PreeditStart)};
    ots->callbacks[1] = XIMCallback{client, proc(PreeditDone)};
    ots->callbacks[2] = XIMCallback{client, proc(PreeditDraw)};
    ots->callbacks[3] = XIMCallback{client, proc(PreeditCaret)};
    if (open_input_method)
        open_input_method(w);
    XmImRegister(w, 0);
    Arg a[4];
    XtSetArg(a[0], XmNpreeditStartCallback, &ots->callbacks[0]);
    XtSetArg(a[1], XmNpreeditDoneCallback, &ots->callbacks[1]);
    XtSetArg(a[2], XmNpreeditDrawCallback, &ots->callbacks[2]);
    XtSetArg(a[3], XmNpreeditCaretCallback, &ots->callbacks[3]);
    XmImSetValues(w, a, 4);
    // registered is set before the spot location is sent, because _XmRendTextSetSpotLocation does
    // nothing for an unregistered widget.
    ots->registered = True;
    _XmRendTextSetSpotLocation(tw);
}

void _XmRendTextUnregisterIM(XmRendTextWidget tw)
{
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    if (!ots || !ots->registered)
        return;
    // A pre-edit in progress is ended, and its highlight removed, before the input method lets go
    // of the widget.
    _XmRendTextResetIC(w_of(tw));
    XmImUnregister(w_of(tw));
    ots->registered = False;
}

void _XmRendTextSetSpotLocation(XmRendTextWidget tw)
{
    if (!tw->text.onthespot || !tw->text.onthespot->registered || !tw->text.output)
        return;
    XPoint spot;
    Position x, y;
    // The spot is the cursor's pixel position; nothing is sent when the output object cannot place
    // the cursor.
    if (!tw->text.output->PosToXY(tw, tw->text.cursor_position, &x, &y))
        return;
    spot.x = x;
    spot.y = y;
    Arg a[1];
    XtSetArg(a[0], XmNspotLocation, &spot);
    XmImSetValues(w_of(tw), a, 1);
}

void _XmRendTextResetIC(Widget w)
{
    TW tw = reinterpret_cast<TW>(w);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    if (!ots || !ots->under_preedit)
        return;
    // The pre-edit text stays as typed; the input method forgets it.
    char* rest = nullptr;
    // The input method's remaining text is freed unused.
    XmImMbResetIC(w, &rest);
    XtFree(rest);
    _XmRendTextSetHighlight(w, ots->start, ots->end, XmHIGHLIGHT_NORMAL);
    ots->under_preedit = False;
}

void _XmRendTextPreeditSetCursorPosition(Widget w, XmTextPosition position)
{
    TW tw = reinterpret_cast<TW>(w);
    XmRendTextOnTheSpot ots = tw->text.onthespot;
    // The position is kept inside the pre-edit; std::clamp needs start no greater than end.
    position = std::clamp(position, ots->start, ots->end);
    XmRendTextOutput out = tw->text.output;
    // The old insertion point is erased before the cursor field changes, and the new one is drawn
    // after.
    if (out && out->DrawInsertionPoint)
        out->DrawInsertionPoint(tw, tw->text.cursor_position, 1);
    tw->text.cursor_position = position;
    _XmRendTextMovingCursorPosition(tw, position);
    ots->cursor = position;
    if (out && out->DrawInsertionPoint)
        out->DrawInsertionPoint(tw, position, 0);
    _XmRendTextSetSpotLocation(tw);
}

} // extern "C"
