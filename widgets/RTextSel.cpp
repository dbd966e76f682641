// Selections and data transfer of the rendition text widget: the transfer
// trait's convert procedure (the widget as a source of PRIMARY, CLIPBOARD,
// SECONDARY, _MOTIF_DESTINATION and _MOTIF_DROP) and its destination
// procedure (pastes, secondary inserts and drops into the widget).
//
// Every paste and drop carries its own record through its transfer, found
// again by the transfer id in the done procedures, so transfers that overlap
// in time each insert at their own position.
#include <Xm/RendTextP.h>
#include <Xm/DragC.h>
#include <Xm/DropTrans.h>
#include <Xm/TextInP.h>
#include <Xm/TraitP.h>
#include <Xm/TransferP.h>
#include <Xm/TransferT.h>
#include <Xm/XmP.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <unordered_map>

#include "MotifPrivate.h"

namespace {

// Creates the atom if the server lacks it, since only_if_exists is False, so each name used here
// yields a real atom.
Atom atom(Widget w, const char* name) { return XInternAtom(XtDisplay(w), name, False); }

// With no input data this answers false, so a missing input object counts as holding no
// destination.
bool has_destination(Widget w)
{
    InputData d = input_of(w);
    return d && d->has_destination;
}

// Without input data pending delete counts as off, so nothing is replaced on a paste.
bool pending_delete(Widget w)
{
    InputData d = input_of(w);
    return d && d->pendingdelete;
}

// Does nothing when the widget has no input data.
void set_anchor(Widget w, XmTextPosition position)
{
    if (InputData d = input_of(w))
        d->anchor = position;
}

void set_destination(Widget w, XmTextPosition position, Time time)
{
    _XmRendTextSetDestinationSelection(w, position, False, time);
}

// The primary selection's bounds; false when it is absent or empty.
bool primary_range(Widget w, XmTextPosition* left, XmTextPosition* right)
{
    // An empty range counts as no selection, so no caller replaces or deletes an empty span.
    XmTextSource source = tw_of(w)->text.source;
    return (*source->GetSelection)(source, left, right) && *left < *right;
}

// Used wherever a transfer carries no time of its own.
Time last_time(Widget w) { return XtLastTimestampProcessed(XtDisplay(w)); }

// Locale text of a transferred value: COMPOUND_TEXT and STRING go through a
// text property, the locale's encoding is taken as it is. False when the
// value cannot be converted.
bool to_locale_text(Widget w, Atom type, XtPointer value, unsigned long length, std::string* out)
{
    // Cleared first, so a failed conversion never leaves earlier text in out.
    out->clear();
    // Any other type, the locale's encoding included, is copied byte for byte; a null or empty
    // value gives an empty string and still succeeds.
    if (type != atom(w, "COMPOUND_TEXT") && type != XA_STRING) {
        if (value && length)
            out->assign(static_cast<const char*>(value), length);
        return true;
    }
    // Wraps the received bytes as an 8-bit property without copying them, so Xlib converts from
    // the property's encoding into the locale's.
    XTextProperty prop;
    prop.value = static_cast<unsigned char*>(value);
    prop.encoding = type;
    prop.format = 8;
    prop.nitems = length;
    char** list = nullptr;
    int count = 0;
    // Only negative statuses fail; a positive count of unconvertible characters still yields a
    // list and is accepted.
    int status = XmbTextPropertyToTextList(XtDisplay(w), &prop, &list, &count);
    if (status < Success || !list)
        return false;
    // The strings of the list are joined with nothing between them; items "ab" and "cd" give
    // "abcd".
    for (int i = 0; i < count; ++i)
        out->append(list[i]);
    // The list is Xlib's and is freed once its text has been copied.
    XFreeStringList(list);
    return true;
}

// The locale text as a text property of the given style; false when it
// cannot be made.
bool to_property(Widget w, char* text, XICCEncodingStyle style, XtPointer* value, unsigned long* length)
{
    XTextProperty prop;
    prop.value = nullptr;
    // One string is converted; only a negative status fails, so a positive count of unconvertible
    // characters is accepted.
    int status = XmbTextListToTextProperty(XtDisplay(w), &text, 1, style, &prop);
    if (status < Success)
        return false;
    *value = XtMalloc(Cardinal(prop.nitems + 1));
    std::memcpy(*value, prop.value, prop.nitems);
    static_cast<char*>(*value)[prop.nitems] = '\0';
    *length = prop.nitems;
    // Xlib's buffer is released once it has been copied.
    XFree(prop.value);
    return true;
}

// Replaces left..right by `text` after the modify verification. Returns the
// characters inserted, or -1 when the edit was refused; *cursor gets the
// position the verification gives the cursor.
int verified_replace(Widget w, XEvent* event, XmTextPosition left, XmTextPosition right, const std::string& text,
                     XmTextPosition* cursor, XmTextPosition* start)
{
    TW tw = tw_of(w);
    XmTextBlockRec block, newblock;
    // The block points into text's storage, so text must outlive both the verification and the
    // replace.
    block.ptr = const_cast<char*>(text.c_str());
    block.length = int(text.size());
    block.format = XmFMT_8_BIT;
    Boolean free_block = False;
    // left, right and cursor go by address, so the range replaced and the start reported can
    // differ from what the caller gave; a refusal returns -1 before anything changes.
    if (!_XmRendTextModifyVerify(tw, event, &left, &right, cursor, &block, &newblock, &free_block))
        return -1;
    int inserted = -1;
    // Only EditDone counts; any other result leaves inserted at -1, which callers treat as a
    // refusal.
    if ((*tw->text.source->Replace)(reinterpret_cast<XmTextWidget>(tw), event, &left, &right, &newblock, False) ==
        EditDone)
        inserted = newblock.length > 0 ? _XmRendTextCountCharacters(newblock.ptr, newblock.length) : 0;
    // Freed only when the verification handed back a block it allocated.
    if (free_block)
        XtFree(newblock.ptr);
    // The range's start after verification, which is where the new text begins.
    if (start)
        *start = left;
    return inserted;
}

// Cursor and destination after text went in.
void follow_insert(Widget w, XEvent* event, XmTextPosition cursor, Time time)
{
    // set_destination reads the cursor back from the widget, so it takes whatever position the
    // cursor setter settled on; value-changed callbacks run last.
    _XmRendTextSetCursorPosition(w, cursor);
    set_destination(w, tw_of(w)->text.cursor_position, time);
    _XmRendTextValueChanged(tw_of(w), event);
}

// The beep action: rings when verifyBell is on.
void beep(Widget w)
{
    if (tw_of(w)->text.verify_bell)
        XBell(XtDisplay(w), 0);
}

// ---- Records of transfers in flight ----

// One paste of PRIMARY or CLIPBOARD.
struct PasteRecord {
    // Where the text goes; after the insert, where it actually began.
    XmTextPosition position = 0;
    // The target asked for, switched to STRING when DoStuff retries.
    Atom target = None;
    Time time = 0;
    // Characters inserted, which SetPrimarySelection selects; stays 0 until an insert succeeds.
    int num_chars = 0;
    bool has_location = false; // a position given with the paste
};

// One drop.
struct DropRecord {
    Widget widget = nullptr;
    // Position under the pointer, then the start of the inserted text, then shifted left after a
    // move's deletion when needed.
    XmTextPosition insert_pos = 0;
    // With 0 here the NULL reply after a move selects nothing.
    int num_chars = 0;
    Time timestamp = 0;
    // True for XmDROP_MOVE: once the text is in, DELETE is asked of the source.
    bool move = false;
    // The dragged range when the drag started in the receiving widget: a
    // move deletes it after the insertion, which shifts what came after it.
    XmTextPosition own_left = 0, own_right = 0;
    bool own = false;
};

// Paste records keyed by transfer id, from the destination callback until a done procedure takes
// them; a function-local static exists before first use.
std::unordered_map<XtPointer, PasteRecord*>& pastes()
{
    static std::unordered_map<XtPointer, PasteRecord*> map;
    return map;
}

// Drop records keyed by transfer id, made in HandleDrop and freed by DropDestroyCB.
std::unordered_map<XtPointer, DropRecord*>& drops()
{
    static std::unordered_map<XtPointer, DropRecord*> map;
    return map;
}

// Hands the record and its ownership to the caller; null when none, so a done procedure for a
// transfer without a record deletes nothing.
template <typename T> T* take(std::unordered_map<XtPointer, T*>& map, XtPointer id)
{
    auto it = map.find(id);
    if (it == map.end())
        return nullptr;
    T* rec = it->second;
    map.erase(it);
    return rec;
}

// The secondary insert in progress (one at a time: the destination holds
// the secondary owner's request until it is answered).
struct {
    // Set once the insert has finished either way, including when no targets or no value arrived.
    Boolean done_status = False;
    Boolean success_status = False;
    // Reset to XmDEST_SELECT for each request; XmPRIM_SELECT would make InsertSelection replace
    // the primary selection instead of inserting at the cursor.
    XmSelectType select_type = XmDEST_SELECT;
    // Points into the destination callback's event; null when that event is not a
    // SelectionRequest.
    XSelectionRequestEvent* event = nullptr;
} insert_select;

// One context id for the process, made on first call; keyed by the root window, it holds one drop
// receiver per screen.
XContext drop_context()
{
    static XContext context = XUniqueContext();
    return context;
}

// All widgets on one screen share this key.
XID screen_key(Widget w) { return RootWindowOfScreen(XtScreen(w)); }

// ---- Target choice ----

struct Offered {
    bool text = false, ct = false, locale = false, string = false;
};

// The whole list is scanned, so order of offer does not matter; a null list with count 0 offers
// nothing.
Offered offered(Widget w, const Atom* targets, unsigned long count)
{
    Offered o;
    Atom TEXT = atom(w, "TEXT"), CT = atom(w, "COMPOUND_TEXT"), enc = XmeGetEncodingAtom(w);
    for (unsigned long i = 0; i < count; ++i) {
        if (targets[i] == TEXT)
            o.text = true;
        if (targets[i] == CT)
            o.ct = true;
        if (targets[i] == enc)
            o.locale = true;
        if (targets[i] == XA_STRING)
            o.string = true;
    }
    return o;
}

// Paste and secondary insert: TEXT when both it and the locale's encoding
// are offered, then COMPOUND_TEXT, the locale's encoding, STRING.
Atom paste_target(Widget w, const Offered& o)
{
    // An owner offering TEXT, STRING and the encoding gets TEXT; one offering only TEXT and STRING
    // gets STRING, since TEXT without the encoding is passed over.
    if (o.text && o.locale)
        return atom(w, "TEXT");
    if (o.ct)
        return atom(w, "COMPOUND_TEXT");
    if (o.locale)
        return XmeGetEncodingAtom(w);
    // STRING is asked for even when nothing was offered.
    return XA_STRING;
}

// ---- Paste of PRIMARY and CLIPBOARD ----

void DoStuff(Widget w, XtPointer closure, XtPointer call);

void HandleTargets(Widget w, XtPointer closure, XtPointer call)
{
    auto* ds = static_cast<XmSelectionCallbackStruct*>(call);
    auto* rec = static_cast<PasteRecord*>(closure);
    TW tw = tw_of(w);
    // A TARGETS reply is an array of atoms; a null value counts as none.
    Offered o = offered(w, static_cast<Atom*>(ds->value), ds->value ? ds->length : 0);
    // Freed before the next request, so the reply is not held across the transfer.
    XtFree(static_cast<char*>(ds->value));
    ds->value = nullptr;

    bool primary = ds->selection == XA_PRIMARY;
    // A given position counts only for PRIMARY; CLIPBOARD always goes to the cursor.
    XmTextPosition position = tw->text.cursor_position;
    if (primary && rec->has_location)
        position = rec->position;
    XmTextPosition left, right;
    // Strictly inside: with a selection 4..9 a paste at 6 stops here, at 4 or 9 it goes on; the
    // record stays in pastes() for the done procedure to free.
    if (primary && primary_range(w, &left, &right) && position > left && position < right)
        return; // pasting a selection into itself
    rec->position = position;
    rec->target = paste_target(w, o);
    // Reset, so a refused insert leaves nothing for SetPrimarySelection to select.
    rec->num_chars = 0;
    // The record rides along as closure; DoStuff reads and updates it.
    XmTransferValue(ds->transfer_id, rec->target, DoStuff, rec, rec->time);
}

void DoStuff(Widget w, XtPointer closure, XtPointer call)
{
    auto* ds = static_cast<XmSelectionCallbackStruct*>(call);
    auto* rec = static_cast<PasteRecord*>(closure);
    TW tw = tw_of(w);
    // Under explicit focus policy a widget without focus asks for it before the text goes in.
    if (tw->text.output && !tw->text.output->data->hasfocus && _XmGetFocusPolicy(w) == XmEXPLICIT)
        XmProcessTraversal(w, XmTRAVERSE_CURRENT);

    std::string text;
    // A missing, empty or unconvertible value all end as empty text.
    if (!ds->value || ds->length == 0 || !to_locale_text(w, ds->type, ds->value, ds->length, &text))
        text.clear();
    XtFree(static_cast<char*>(ds->value));
    ds->value = nullptr;
    // Empty text inserts nothing; only PRIMARY asked as TEXT retries, once, as STRING, and the
    // retry's target is no longer TEXT, so it cannot loop.
    if (text.empty()) {
        // Some owners answer TEXT with nothing but do serve STRING.
        if (ds->selection == XA_PRIMARY && ds->target == atom(w, "TEXT")) {
            rec->target = XA_STRING;
            XmTransferValue(ds->transfer_id, XA_STRING, DoStuff, rec, rec->time);
        }
        return;
    }

    XmTextPosition left = rec->position, right = rec->position;
    XmTextPosition sl, sr;
    // Pending delete replaces the primary selection only for CLIPBOARD, and only when the paste
    // position lies in it or at either end.
    if (ds->selection == atom(w, "CLIPBOARD") && pending_delete(w) && primary_range(w, &sl, &sr) &&
        sl <= rec->position && rec->position <= sr) {
        left = sl;
        right = sr;
    }
    XmTextPosition cursor = left, start = left;
    int inserted = verified_replace(w, ds->event, left, right, text, &cursor, &start);
    // A refused or failed edit beeps and leaves num_chars at 0, so nothing is selected afterwards.
    if (inserted < 0) {
        beep(w);
        return;
    }
    // start rather than left, since the verification may have moved the range.
    rec->position = start;
    rec->num_chars = inserted;
    follow_insert(w, ds->event, cursor, rec->time);
}

// Done procedure of a PRIMARY move: the inserted text becomes the primary
// selection.
void SetPrimarySelection(Widget w, XtEnum, XmTransferDoneCallbackStruct* ts)
{
    // Taking the record out makes this done procedure its owner.
    PasteRecord* rec = take(pastes(), ts->transfer_id);
    if (!rec)
        return;
    // Selects just the inserted characters: position 10 with 5 characters selects 10..15, anchors
    // at 10 and puts the cursor at 15.
    if (rec->num_chars > 0) {
        XmTextSource source = tw_of(w)->text.source;
        // A zero transfer time falls back to the last processed timestamp.
        Time t = rec->time ? rec->time : last_time(w);
        (*source->SetSelection)(source, rec->position, rec->position + rec->num_chars, t);
        set_anchor(w, rec->position);
        _XmRendTextSetCursorPosition(w, rec->position + rec->num_chars);
    }
    delete rec;
}

// Every other transfer only frees its record; deleting the null returned when no record exists
// does nothing.
void CleanPrimarySelection(Widget, XtEnum, XmTransferDoneCallbackStruct* ts) { delete take(pastes(), ts->transfer_id); }

// ---- Secondary insert ----

void TextSecondaryWrapper(Widget w, XtPointer closure, XtPointer call);

void HandleInsertTargets(Widget w, XtPointer closure, XmSelectionCallbackStruct* ds)
{
    unsigned long count = ds->value ? ds->length : 0;
    Offered o = offered(w, static_cast<Atom*>(ds->value), count);
    XtFree(static_cast<char*>(ds->value));
    ds->value = nullptr;
    // No targets ends the insert as done, unsuccessful, without asking for data.
    if (count == 0) {
        insert_select.done_status = True;
        return;
    }
    // The closure passes on unchanged; the wrapper dispatches on the reply's target.
    XmTransferValue(ds->transfer_id, paste_target(w, o), TextSecondaryWrapper, closure, last_time(w));
}

void InsertSelection(Widget w, XtPointer, XmSelectionCallbackStruct* ds)
{
    TW tw = tw_of(w);
    // No value: done, with success left False as the destination callback reset it.
    if (!ds->value) {
        insert_select.done_status = True;
        return;
    }
    // Each later exit frees the value and records the result; XmTransferDone is called only on
    // failure.
    auto finish = [&](bool success) {
        XtFree(static_cast<char*>(ds->value));
        ds->value = nullptr;
        insert_select.done_status = True;
        insert_select.success_status = success;
        if (!success)
            XmTransferDone(ds->transfer_id, XmTRANSFER_DONE_FAIL);
    };
    // An empty value, or one starting with a NUL byte, is refused.
    if (ds->length == 0 || static_cast<char*>(ds->value)[0] == '\0') {
        finish(false);
        return;
    }
    XmTextPosition left, right;
    // XmPRIM_SELECT replaces the primary selection and rings when there is none; otherwise the
    // text goes at the cursor, replacing the selection under pending delete when the cursor lies
    // in it or at either end.
    if (insert_select.select_type == XmPRIM_SELECT) {
        if (!primary_range(w, &left, &right)) {
            XBell(XtDisplay(w), 0);
            finish(false);
            return;
        }
    } else {
        left = right = tw->text.cursor_position;
        XmTextPosition sl, sr;
        if (pending_delete(w) && primary_range(w, &sl, &sr) && sl <= left && left <= sr) {
            left = sl;
            right = sr;
        }
    }
    std::string text;
    if (!to_locale_text(w, ds->type, ds->value, ds->length, &text)) {
        finish(false);
        return;
    }
    XmTextPosition cursor = left;
    // No start is needed here: the verified cursor is used directly.
    int inserted = verified_replace(w, ds->event, left, right, text, &cursor, nullptr);
    if (inserted < 0) {
        if (tw->text.verify_bell)
            XBell(XtDisplay(w), 0);
        finish(false);
        return;
    }
    follow_insert(w, ds->event, cursor, last_time(w));
    finish(true);
}

// Both replies of a secondary insert arrive here: TARGETS when it was asked, then the data.
void TextSecondaryWrapper(Widget w, XtPointer closure, XtPointer call)
{
    auto* ds = static_cast<XmSelectionCallbackStruct*>(call);
    if (ds->target == atom(w, "TARGETS"))
        HandleInsertTargets(w, closure, ds);
    else
        InsertSelection(w, closure, ds);
}

// ---- Drop ----

void DropTransferProc(Widget w, XtPointer closure, XtPointer call)
{
    auto* ds = static_cast<XmSelectionCallbackStruct*>(call);
    auto* rec = static_cast<DropRecord*>(closure);
    TW tw = tw_of(w);
    Atom CT = atom(w, "COMPOUND_TEXT"), enc = XmeGetEncodingAtom(w);

    // The NULL reply answers the DELETE asked after a move's insert.
    if (ds->type == atom(w, "NULL")) {
        // The source has deleted the moved text.
        XtFree(static_cast<char*>(ds->value));
        ds->value = nullptr;
        if (rec->num_chars > 0) {
            // A dragged range from this widget lying before the insert shifted the new text left
            // by its length when deleted: own 2..5 and insert at 10 give 7.
            if (rec->own && rec->own_right <= rec->insert_pos)
                rec->insert_pos -= rec->own_right - rec->own_left;
            XmTextSource source = tw->text.source;
            (*source->SetSelection)(source, rec->insert_pos, rec->insert_pos + rec->num_chars,
                                    rec->timestamp ? rec->timestamp : last_time(w));
            _XmRendTextSetCursorPosition(w, rec->insert_pos + rec->num_chars);
        }
        return;
    }
    // A reply of any other type, TEXT included, fails the transfer.
    if (ds->type != CT && ds->type != XA_STRING && ds->type != enc) {
        XtFree(static_cast<char*>(ds->value));
        ds->value = nullptr;
        XmTransferDone(ds->transfer_id, XmTRANSFER_DONE_FAIL);
        return;
    }
    std::string text;
    bool ok = to_locale_text(w, ds->type, ds->value, ds->value ? ds->length : 0, &text);
    XtFree(static_cast<char*>(ds->value));
    ds->value = nullptr;
    // A failed conversion inserts nothing.
    if (!ok)
        return;

    XmTextPosition left = rec->insert_pos, right = rec->insert_pos, sl, sr;
    bool has_sel = primary_range(w, &sl, &sr);
    // Strictly inside, so a drop at a selection's end goes beside it rather than over it.
    if (pending_delete(w) && has_sel && sl < rec->insert_pos && rec->insert_pos < sr) {
        left = sl;
        right = sr;
    }
    XmTextSource source = tw->text.source;
    int max_length = _XmRendStringSourceGetMaxLength(source);
    // For a move with a primary selection the maximum length is lifted to INT_MAX for this replace
    // only and restored right after, whatever the result.
    bool lift = rec->move && has_sel;
    if (lift)
        _XmRendStringSourceSetMaxLength(source, INT_MAX);
    XmTextPosition cursor = left, start = left;
    int inserted = verified_replace(w, ds->event, left, right, text, &cursor, &start);
    if (lift)
        _XmRendStringSourceSetMaxLength(source, max_length);
    if (inserted < 0) {
        if (tw->text.verify_bell)
            XBell(XtDisplay(w), 0);
        return;
    }
    // The dragged range shifts only when the insert lands before it, by characters inserted minus
    // positions replaced: own 10..14 with 3 characters over a 1-position range at 5 becomes
    // 12..16.
    if (rec->own && start < rec->own_left) {
        // The dragged text moved right by what went in before it.
        rec->own_left += inserted - (right - left);
        rec->own_right += inserted - (right - left);
    }
    // From here insert_pos and num_chars describe the new text, which the NULL reply selects.
    rec->insert_pos = start;
    rec->num_chars = inserted;
    follow_insert(w, ds->event, cursor, rec->timestamp);
    // The source's NULL reply to DELETE comes back into this procedure.
    if (rec->move)
        XmTransferValue(ds->transfer_id, atom(w, "DELETE"), DropTransferProc, rec, rec->timestamp);
}

// Runs when the drop's transfer ends: forgets the screen's drop receiver and frees the record.
void DropDestroyCB(Widget w, XtEnum, XmTransferDoneCallbackStruct* ts)
{
    XDeleteContext(XtDisplay(w), screen_key(w), drop_context());
    delete take(drops(), ts->transfer_id);
}

void HandleDrop(Widget w, XmDropProcCallbackStruct* cb, XmDestinationCallbackStruct* ds)
{
    TW tw = tw_of(w);
    Widget source_widget = nullptr;
    Atom* exports = nullptr;
    Cardinal num_exports = 0;
    XtVaGetValues(cb->dragContext, XmNsourceWidget, &source_widget, XmNexportTargets, &exports, XmNnumExportTargets,
                  &num_exports, nullptr);
    // Falls back to the cursor when the output cannot map the drop point.
    XmTextPosition position = tw->text.cursor_position;
    if (tw->text.output && tw->text.output->XYToPos)
        position = (*tw->text.output->XYToPos)(tw, cb->x, cb->y);

    XmTextPosition left, right;
    // own only when the drag began here and a primary selection exists; its bounds feed the move's
    // shift arithmetic.
    bool own = source_widget == w && primary_range(w, &left, &right);
    bool move = cb->operation == XmDROP_MOVE;
    bool ok = true;
    // Moving a selection onto itself, ends included, fails: with 4..9 a move to 4, 6 or 9 is
    // refused.
    if (move && own && position >= left && position <= right)
        ok = false;

    Atom target = None;
    // Drops prefer the locale's encoding and take TEXT last, unlike pastes.
    if (ok) {
        Offered o = offered(w, exports, num_exports);
        if (o.locale)
            target = XmeGetEncodingAtom(w);
        else if (o.ct)
            target = atom(w, "COMPOUND_TEXT");
        else if (o.string)
            target = XA_STRING;
        else if (o.text)
            target = atom(w, "TEXT");
        else
            ok = false;
    }
    // Only move and copy make a record; any other operation fails like an unusable offer.
    if (ok && (cb->operation == XmDROP_MOVE || cb->operation == XmDROP_COPY)) {
        auto* rec = new DropRecord;
        rec->widget = w;
        rec->insert_pos = position;
        rec->timestamp = ds->time;
        rec->move = move;
        if (own) {
            rec->own = true;
            rec->own_left = left;
            rec->own_right = right;
        }
        // Stored before the value is asked for, so DropTransferProc and DropDestroyCB find it.
        drops()[ds->transfer_id] = rec;
        XmeTransferAddDoneProc(ds->transfer_id, DropDestroyCB);
        XmTransferValue(ds->transfer_id, target, DropTransferProc, rec, ds->time);
    } else {
        XmTransferDone(ds->transfer_id, XmTRANSFER_DONE_FAIL);
    }
    // Saved even for a failed drop; DELETE's conversion reads it to tell whether the drop stayed
    // in this widget.
    XSaveContext(XtDisplay(w), screen_key(w), drop_context(), reinterpret_cast<XPointer>(w));
}

// ---- The trait's procedures ----

void TextConvertCallback(Widget w, XtPointer, XtPointer call)
{
    auto* cs = static_cast<XmConvertCallbackStruct*>(call);
    Atom CLIPBOARD = atom(w, "CLIPBOARD"), TARGETS = atom(w, "TARGETS");
    Atom CLIP_TARGETS = atom(w, "_MOTIF_CLIPBOARD_TARGETS");
    Atom EXPORT_TARGETS = atom(w, "_MOTIF_EXPORT_TARGETS"), DELETE = atom(w, "DELETE");

    // Loss notices are handled, not converted.
    if (cs->target == atom(w, "_MOTIF_LOSE_SELECTION")) {
        _XmRendTextLoseSelection(w, &cs->selection);
        cs->status = XmCONVERT_DONE;
        return;
    }
    // DELETE on SECONDARY finishes a secondary move through the input code rather than deleting
    // here.
    if (cs->target == DELETE && cs->selection == XA_SECONDARY) {
        _XmRendTextHandleSecondaryFinished(w, cs->event);
        cs->status = XmCONVERT_DONE;
        return;
    }
    // For a clipboard link the target lists are not answered: the callback returns with status and
    // value untouched.
    if (cs->selection == CLIPBOARD && cs->parm == reinterpret_cast<XtPointer>(XmLINK) &&
        (cs->target == TARGETS || cs->target == CLIP_TARGETS))
        return;

    XtPointer value = nullptr;
    Atom type = None;
    unsigned long length = 0;
    int format = 8;
    // A failed conversion becomes an empty value of type INTEGER.
    if (!_XmRendTextConvert(w, &cs->selection, &cs->target, &type, &value, &length, &format, nullptr, cs->event)) {
        value = nullptr;
        type = XA_INTEGER;
        length = 0;
        format = 8;
    }
    // DELETE's result goes back as it is, without the completion step.
    if (cs->target == DELETE) {
        cs->value = value;
        cs->type = type;
        cs->length = length;
        cs->format = format;
        cs->status = XmCONVERT_DONE;
        return;
    }
    // These lists offer only text types, replacing whatever the conversion produced.
    if (cs->target == EXPORT_TARGETS || cs->target == CLIP_TARGETS) {
        XtFree(static_cast<char*>(value));
        Atom enc = XmeGetEncodingAtom(w);
        // Room for four: three fixed atoms, plus the encoding when it is not STRING.
        Atom* list = reinterpret_cast<Atom*>(XtMalloc(4 * sizeof(Atom)));
        int n = 0;
        list[n++] = atom(w, "COMPOUND_TEXT");
        list[n++] = atom(w, "TEXT");
        list[n++] = XA_STRING;
        if (enc != XA_STRING)
            list[n++] = enc;
        value = list;
        type = XA_ATOM;
        length = unsigned(n);
        format = 32;
    }
    // Every other target is completed with the value as converted.
    _XmConvertComplete(w, value, length, format, type, cs);
}

void TextDestinationCallback(Widget w, XtPointer, XtPointer call)
{
    auto* ds = static_cast<XmDestinationCallbackStruct*>(call);
    Atom CLIPBOARD = atom(w, "CLIPBOARD");

    // Insensitive widgets and link operations fail at once, before any done procedure is added.
    if (!XtIsSensitive(w)) {
        XmTransferDone(ds->transfer_id, XmTRANSFER_DONE_FAIL);
        return;
    }
    if (ds->operation == XmLINK) {
        XmTransferDone(ds->transfer_id, XmTRANSFER_DONE_FAIL);
        return;
    }
    // Each accepted transfer gets one done procedure: a PRIMARY move selects what went in, all
    // others only free the paste record if there is one.
    XmeTransferAddDoneProc(ds->transfer_id,
                           ds->selection == XA_PRIMARY && ds->operation == XmMOVE ? SetPrimarySelection
                                                                                  : CleanPrimarySelection);

    // A help drop starts no transfer here.
    if (ds->selection == atom(w, "_MOTIF_DROP")) {
        auto* cb = static_cast<XmDropProcCallbackStruct*>(ds->destination_data);
        if (cb && cb->dropAction != XmDROP_HELP)
            HandleDrop(w, cb, ds);
        return;
    }
    if (ds->selection == XA_SECONDARY) {
        // The shared state is reset per request; one secondary insert runs at a time.
        insert_select.done_status = False;
        insert_select.success_status = False;
        insert_select.select_type = XmDEST_SELECT;
        insert_select.event =
            ds->event && ds->event->type == SelectionRequest ? &ds->event->xselectionrequest : nullptr;
        // The transfer model hands the target asked of us in the location
        // data.
        Atom requested = Atom(reinterpret_cast<uintptr_t>(ds->location_data));
        Atom enc = XmeGetEncodingAtom(w);
        // When the requested target is the locale's encoding it is fetched directly; otherwise the
        // owner's TARGETS are asked first.
        XmTransferValue(ds->transfer_id, requested == enc ? enc : atom(w, "TARGETS"), TextSecondaryWrapper, nullptr,
                        ds->time);
        return;
    }
    if (ds->selection == XA_PRIMARY || ds->selection == CLIPBOARD) {
        auto* rec = new PasteRecord;
        rec->time = ds->time;
        // The input actions pass where the text goes (the position under
        // the pointer), valid only for this call.
        if (ds->selection == XA_PRIMARY && ds->location_data) {
            rec->position = *static_cast<XmTextPosition*>(ds->location_data);
            rec->has_location = true;
        }
        // A stale record under the same id is freed before the new one takes its place.
        delete take(pastes(), ds->transfer_id);
        pastes()[ds->transfer_id] = rec;
        // The paste opens by asking for TARGETS; HandleTargets picks the data target.
        XmTransferValue(ds->transfer_id, atom(w, "TARGETS"), HandleTargets, rec, ds->time);
    }
}

// Version 0, with no destination pre-hook procedure.
XmTransferTraitRec TextTransfer = {0, TextConvertCallback, TextDestinationCallback, nullptr};

} // namespace

extern "C" {

Boolean _XmRendTextConvert(Widget w, Atom* selection, Atom* target, Atom* type, XtPointer* value, unsigned long* length,
                           int* format, Widget drag_context, XEvent* event)
{
    (void)drag_context;
    TW tw = tw_of(w);
    XmTextSource source = tw->text.source;
    Atom CLIPBOARD = atom(w, "CLIPBOARD"), DEST = atom(w, "_MOTIF_DESTINATION");
    Atom DROP = atom(w, "_MOTIF_DROP"), TEXT = atom(w, "TEXT"), CT = atom(w, "COMPOUND_TEXT");
    Atom enc = XmeGetEncodingAtom(w);
    InputData data = input_of(w);

    // Only these five selections convert; any other returns False.
    bool is_primary = *selection == XA_PRIMARY, is_clipboard = *selection == CLIPBOARD;
    bool is_dest = *selection == DEST, is_secondary = *selection == XA_SECONDARY;
    bool is_drop = *selection == DROP;
    if (!is_primary && !is_clipboard && !is_dest && !is_secondary && !is_drop)
        return False;

    XmTextPosition left = 0, right = 0;
    bool has_selection = false;
    // SECONDARY uses the input's secondary range, the destination has none, and the rest use the
    // primary selection.
    if (is_secondary) {
        has_selection = data && data->hasSel2 && data->sel2Left < data->sel2Right;
        if (has_selection) {
            left = data->sel2Left;
            right = data->sel2Right;
        }
    } else if (!is_dest) {
        has_selection = primary_range(w, &left, &right);
    }

    if (*target == atom(w, "TARGETS")) {
        int count = 0;
        // Seven slots beyond the standard targets are asked for; the most added below is six, for
        // PRIMARY or CLIPBOARD with a distinct encoding.
        Atom* targets = XmeStandardTargets(w, 7, &count);
        if (enc != XA_STRING)
            targets[count++] = enc;
        if (is_primary || is_clipboard || is_dest)
            targets[count++] = atom(w, "INSERT_SELECTION");
        if (is_primary || is_clipboard || is_secondary || is_drop) {
            targets[count++] = CT;
            targets[count++] = TEXT;
            targets[count++] = XA_STRING;
        }
        if (is_primary || is_clipboard || is_drop)
            targets[count++] = atom(w, "DELETE");
        *type = XA_ATOM;
        *value = targets;
        *length = unsigned(count);
        *format = 32;
        return True;
    }
    if (*target == atom(w, "TIMESTAMP")) {
        // Format 32 is an array of long on the client side.
        long* stamp = reinterpret_cast<long*>(XtMalloc(sizeof(long)));
        Time t = 0;
        // The destination reports its own time, SECONDARY and drops the input's secondary time,
        // PRIMARY and CLIPBOARD the source's primary time; no input data gives 0.
        if (is_dest)
            t = data ? data->dest_time : 0;
        else if (is_secondary || is_drop)
            t = data ? data->sec_time : 0;
        else
            t = source->data->prim_time;
        *stamp = long(t);
        *type = XA_INTEGER;
        *value = stamp;
        *length = 1;
        *format = 32;
        return True;
    }
    bool text_target = *target == XA_STRING || *target == TEXT || *target == enc || *target == CT;
    if (text_target) {
        // The destination never yields text, nor does an empty selection.
        if (is_dest || !has_selection)
            return False;
        // The locale's encoding gets the text's bytes as they are; STRING
        // and COMPOUND_TEXT its characters, a stray byte as its Latin-1
        // letter where the locale shows it so (which gives the byte back in
        // STRING) or as a mark.
        const bool property = *target == XA_STRING || *target == CT;
        // STRING and COMPOUND_TEXT take the shown string, the locale's encoding the raw one.
        char* text = property ? _XmRendStringSourceGetShownString(tw, left, right)
                              : _XmRendStringSourceGetString(tw, left, right, False);
        if (!text)
            return False;
        bool ok = true;
        if (property) {
            ok = to_property(w, text, *target == CT ? XCompoundTextStyle : XStringStyle, value, length);
            *type = *target;
            // The string is freed once copied into the property value.
            XtFree(text);
        } else {
            *value = text;
            *length = std::strlen(text);
            *type = enc;
        }
        *format = 8;
        // A failed property conversion returns False even though *type is already set.
        return ok ? True : False;
    }
    // Succeeds with an empty value for every selection but SECONDARY.
    if (*target == atom(w, "INSERT_SELECTION")) {
        if (is_secondary)
            return False;
        *value = nullptr;
        *length = 0;
        *format = 8;
        *type = None;
        return True;
    }
    if (*target == atom(w, "DELETE")) {
        if (!is_primary && !is_clipboard && !is_drop)
            return False;
        XmTextPosition cursor = left;
        // Deleting is a verified replace by nothing; with no selection nothing is deleted and no
        // value-changed callbacks run.
        int deleted = has_selection ? verified_replace(w, event, left, right, std::string(), &cursor, nullptr) : -1;
        if (deleted >= 0) {
            bool other_window =
                event && event->type == SelectionRequest && event->xselectionrequest.requestor != XtWindow(w);
            bool other_receiver = is_drop && _XmRendTextGetDropReciever(w) != w;
            // The cursor moves to the gap when the data left through the clipboard, another window
            // or another drop receiver: deleting 3..8 for another window puts it at 3.
            if (is_clipboard || other_window || other_receiver)
                _XmRendTextSetCursorPosition(w, left);
            _XmRendTextValueChanged(tw, event);
        }
        // Deleted or not, the selection collapses to the cursor, and the anchor follows unless the
        // widget holds the destination.
        if (!has_destination(w))
            set_anchor(w, tw->text.cursor_position);
        (*source->SetSelection)(source, tw->text.cursor_position, tw->text.cursor_position, last_time(w));
        *type = atom(w, "NULL");
        *value = nullptr;
        *length = 0;
        *format = 8;
        return True;
    }
    // Any other target fails.
    return False;
}

void _XmRendTextLoseSelection(Widget w, Atom* selection)
{
    TW tw = tw_of(w);
    XmTextSource source = tw->text.source;
    InputData data = input_of(w);
    // Acts only while the source still has a selection, so lose-primary callbacks do not run for
    // an absent one.
    if (*selection == XA_PRIMARY && _XmRendStringSourceHasSelection(source)) {
        (*source->SetSelection)(source, 1, -999, last_time(w));
        XmAnyCallbackStruct cb;
        cb.reason = XmCR_LOSE_PRIMARY;
        cb.event = nullptr;
        XtCallCallbackList(w, tw->text.lose_primary_callback, &cb);
    } else if (*selection == atom(w, "_MOTIF_DESTINATION")) {
        if (data) {
            // The insertion point is drawn once before and once after has_destination is cleared,
            // so its display reflects the change.
            XmRendTextOutput out = tw->text.output;
            if (out && out->DrawInsertionPoint)
                (*out->DrawInsertionPoint)(tw, tw->text.cursor_position, 1);
            data->has_destination = False;
            if (out && out->DrawInsertionPoint)
                (*out->DrawInsertionPoint)(tw, tw->text.cursor_position, 0);
        }
    } else if (*selection == XA_SECONDARY && data && data->hasSel2) {
        // Clears the secondary range only when one is held.
        _XmRendTextSetSel2(w, 1, -999, last_time(w));
    }
}

// Null when no drop receiver is recorded for this screen, as after DropDestroyCB ran.
Widget _XmRendTextGetDropReciever(Widget w)
{
    XPointer found = nullptr;
    if (XFindContext(XtDisplay(w), screen_key(w), drop_context(), &found) != 0)
        return nullptr;
    return reinterpret_cast<Widget>(found);
}

// The trait is looked up on the class, so this must run before any of its widgets takes part in a
// transfer.
void _XmRendTextInstallTransferTrait(void)
{
    XmeTraitSet(reinterpret_cast<XtPointer>(xmRendTextWidgetClass), XmQTtransfer,
                reinterpret_cast<XtPointer>(&TextTransfer));
}

} // extern "C"
