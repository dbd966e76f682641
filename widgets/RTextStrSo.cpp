// String source of the rendition text widget: one gap buffer of characters
// shared by every widget that shows it, with the primary-selection
// bookkeeping, the verify and value-changed callbacks, the editable flag and
// the maximum length.
#include <Xm/RendTextP.h>
#include <Xm/XmP.h>
#include <Xm/TransferP.h>

#include "MotifPrivate.h"
#include "ks/stg.h"

#include <malloc.h>

#include <climits>
#include <cstdint>
#include <clocale>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <cwctype>
#include <string>
#include <algorithm>

namespace {

using Data = XmSourceData;

TW widget_at(Data d, int i) { return reinterpret_cast<TW>(d->widgets[i]); }

int unit_size_of(Data d)
{
    // The first widget's size rules conversions once one is attached.
    if (d->numwidgets > 0)
        return widget_at(d, 0)->text.char_size;
    return _XmRendTextCharSizeForLocale();
}

// The next size of the growth series 64, 128, ..., 1024, 2048, 3072, ...
// that exceeds `needed`.
int grown_size(int size, int needed)
{
    while (needed >= size)
        size = size <= 1023 ? size * 2 : size + 1024;
    return size;
}

// Units of the text after the gap.
int after_gap_units(Data d, int unit) { return int((d->ptr + size_t(d->maxlength) * unit - d->gap_end) / unit); }

char* unit_ptr(Data d, XmTextPosition pos, int unit)
{
    int before = int((d->gap_start - d->ptr) / unit);
    if (pos < before)
        return d->ptr + size_t(pos) * unit;
    return d->gap_end + size_t(pos - before) * unit;
}

unsigned long unit_value(const char* p, int unit)
{
    switch (unit) {
    case 1: return (unsigned char)*p;
    case 2: return *reinterpret_cast<const unsigned short*>(p);
    default: return (unsigned long)*reinterpret_cast<const wchar_t*>(p);
    }
}

bool is_newline(Data d, const char* p, int unit) { return std::memcmp(p, d->PSWC_NWLN, size_t(unit)) == 0; }

bool is_space_unit(const char* p, int unit)
{
    unsigned long c = unit_value(p, unit);
    if (unit == 4)
        return iswspace(wint_t(c));
    return c == ' ' || c == '\t' || c == '\n';
}

void call_gain_primary(TW tw)
{
    XmAnyCallbackStruct cb;
    cb.reason = XmCR_GAIN_PRIMARY;
    cb.event = nullptr;
    XtCallCallbackList(reinterpret_cast<Widget>(tw), tw->text.gain_primary_callback, &cb);
}

bool is_composing(TW tw) { return tw->text.onthespot && tw->text.onthespot->under_preedit; }

void draw_cursor(TW tw, int on_off)
{
    if (tw->text.output && tw->text.output->DrawInsertionPoint)
        tw->text.output->DrawInsertionPoint(tw, tw->text.cursor_position, on_off);
}

// The units of from..to as they lie in the buffer: at most two runs, the
// text before the gap and the text after it.
template <class F> void for_each_run(Data d, XmTextPosition from, XmTextPosition to, int unit, F f)
{
    XmTextPosition before = (d->gap_start - d->ptr) / unit;
    for (XmTextPosition p = from; p < to;) {
        XmTextPosition stop = p < before ? std::min(to, before) : to;
        f(unit_ptr(d, p, unit), int(stop - p));
        p = stop;
    }
}

// A new copy of the characters from..to, multibyte (as read, or as shown)
// or wide, NUL-terminated.
char* copy_range(Data d, XmTextPosition from, XmTextPosition to, bool want_wchar, bool shown = false)
{
    int unit = unit_size_of(d);
    _XmRendTextValidate(&from, &to, d->length);
    int count = int(to - from);
    if (want_wchar && unit == 4) {
        auto* out = reinterpret_cast<wchar_t*>(XtMalloc(Cardinal(sizeof(wchar_t) * size_t(count + 1))));
        size_t at = 0;
        for_each_run(d, from, to, unit, [&](const char* run, int n) {
            std::memcpy(out + at, run, sizeof(wchar_t) * size_t(n));
            at += size_t(n);
        });
        out[count] = 0;
        return reinterpret_cast<char*>(out);
    }
    // Straight from the buffer into room for the widest form; the room
    // beyond the text is never touched and is given back.
    const size_t room = size_t(count) * size_t(_XmRendTextUnitBytes(unit)) + 1;
    char* out = XtMalloc(Cardinal(room));
    size_t used = 0;
    for_each_run(d, from, to, unit, [&](const char* run, int n) {
        used += size_t(_XmRendTextUnitsToBytes(out + used, run, n, unit, shown, nullptr));
    });
    out[used] = '\0';
    if (want_wchar) {
        wchar_t* wide = _XmRendTextBytesToWide(out, int(used), nullptr);
        XtFree(out);
        return reinterpret_cast<char*>(wide);
    }
    if (room - used > 4096)
        out = XtRealloc(out, Cardinal(used + 1));
    return out;
}

// Modify-verify call data, multibyte or wide.
template <class CB>
void fill_verify(CB& cb, XEvent* event, XmTextPosition cursor, XmTextPosition start, XmTextPosition end)
{
    cb.reason = XmCR_MODIFYING_TEXT_VALUE;
    cb.event = event;
    cb.doit = True;
    cb.currInsert = cb.newInsert = cursor;
    cb.startPos = start;
    cb.endPos = end;
}

// A block handed to one replace of the whole text, which keeps it when it
// can instead of copying a whole file's text once more, and says so. It
// goes with the call: a callback run by the replace may hand another text
// a block of its own.
struct Offer {
    char* block = nullptr;
    int size = 0;
    bool taken = false;
};

// The block that a replace is putting in and its characters, for the line
// tables, which would otherwise count them once more (and, in a block that
// became the buffer, could not).
struct Counted {
    XmTextBlock block = nullptr;
    int characters = 0;
};
Counted counted;

// The room that a block has for units of a size; it may be larger than
// what was asked for (XmRendTextAllocBuffer asks for room for units).
int unit_room(char* block, int unit)
{
    return int(std::min<size_t>(malloc_usable_size(block) / size_t(unit), INT_MAX));
}

// The block's first `bytes` bytes turned into `chars` units in place: the
// bytes move to end where the units end, and the units are written from the
// start, never overtaking the bytes still to be read, as no character
// takes more bytes than a unit has. No memory beyond the units is touched.
void expand_in_place(char* block, int bytes, int chars, int unit)
{
    char* tail = block + size_t(chars) * size_t(unit) - size_t(bytes);
    std::memmove(tail, block, size_t(bytes));
    _XmRendTextBytesToUnits(block, tail, bytes, chars, unit, nullptr);
}

// ---- the eight operations ----

void AddWidget(XmTextSource source, XmTextWidget xw)
{
    Data d = source->data;
    TW tw = reinterpret_cast<TW>(xw);
    d->widgets = reinterpret_cast<XmTextWidget*>(
        XtRealloc(reinterpret_cast<char*>(d->widgets), Cardinal(sizeof(XmTextWidget) * size_t(d->numwidgets + 1))));
    d->widgets[d->numwidgets++] = xw;
    if (d->numwidgets == 1) {
        _XmRendTextSetHighlight(reinterpret_cast<Widget>(tw), 0, tw->text.last_position, XmHIGHLIGHT_NORMAL);
    } else {
        TW first = widget_at(d, 0);
        XmRendTextHighlightData* from = &first->text.highlight;
        XmRendTextHighlightData* to = &tw->text.highlight;
        if (to->maximum < from->number) {
            to->maximum = from->number;
            to->list = reinterpret_cast<XmRendTextHighlightRec*>(
                XtRealloc(reinterpret_cast<char*>(to->list), Cardinal(to->maximum * sizeof(XmRendTextHighlightRec))));
        }
        to->number = from->number;
        std::memcpy(to->list, from->list, from->number * sizeof(XmRendTextHighlightRec));
    }
    if (d->numwidgets == 1 && d->hasselection) {
        Time t = _XmValidTimestamp(reinterpret_cast<Widget>(tw));
        if (XmePrimarySource(reinterpret_cast<Widget>(tw), t)) {
            d->prim_time = t;
            call_gain_primary(tw);
        } else {
            d->hasselection = False;
            d->left = d->right = 0;
        }
    }
}

int CountLines(XmTextSource source, XmTextPosition start, unsigned long length)
{
    Data d = source->data;
    int unit = unit_size_of(d);
    if (start < 0)
        start = 0;
    if (start > d->length)
        return 0;
    if (length > (unsigned long)(d->length - start))
        length = (unsigned long)(d->length - start);
    int count = 0;
    for (XmTextPosition p = start; p < start + XmTextPosition(length); ++p)
        if (is_newline(d, unit_ptr(d, p, unit), unit))
            ++count;
    return count;
}

void SetSelection(XmTextSource source, XmTextPosition left, XmTextPosition right, Time time);

void RemoveWidget(XmTextSource source, XmTextWidget xw)
{
    Data d = source->data;
    for (int i = 0; i < d->numwidgets; ++i) {
        if (d->widgets[i] != xw)
            continue;
        XmTextPosition old_left = d->left, old_right = d->right;
        bool had = d->hasselection;
        if (had)
            (*source->SetSelection)(source, 1, -999, d->prim_time);
        d->numwidgets--;
        d->widgets[i] = d->widgets[d->numwidgets];
        if (i == 0 && had && d->numwidgets > 0) {
            // The selection moves to the new first widget.
            TW first = widget_at(d, 0);
            Time t = _XmValidTimestamp(reinterpret_cast<Widget>(first));
            d->take_selection = True;
            d->hasselection = False;
            (*source->SetSelection)(source, old_left, old_right, t);
        }
        if (d->numwidgets == 0)
            _XmRendStringSourceDestroy(source);
        return;
    }
}

XmTextPosition ReadSource(XmTextSource source, XmTextPosition position, XmTextPosition last_position, XmTextBlock block)
{
    Data d = source->data;
    int unit = unit_size_of(d);
    block->format = XmFMT_8_BIT;
    if (last_position > d->length)
        last_position = d->length;
    if (position < 0)
        position = 0;
    int before = int((d->gap_start - d->ptr) / unit);
    if (position >= last_position) {
        block->ptr = nullptr;
        block->length = 0;
        return position;
    }
    XmTextPosition stop = position < before ? std::min<XmTextPosition>(last_position, before) : last_position;
    int count = int(stop - position);
    char* start = unit_ptr(d, position, unit);
    if (unit == 1) {
        block->ptr = start;
        block->length = count;
    } else {
        int need = (count + 1) * unit;
        if (d->value == nullptr || d->old_length < need) {
            d->value = XtRealloc(d->value, Cardinal(need));
            d->old_length = need;
        }
        // The form that is drawn: each unit one character of the locale.
        block->length = _XmRendTextUnitsToBytes(d->value, start, count, unit, True, nullptr);
        block->ptr = d->value;
    }
    return stop;
}

XmTextStatus replace_text(XmTextWidget initiator, XmTextPosition* start, XmTextPosition* end, XmTextBlock block,
                          Offer* offer)
{
    TW tw = reinterpret_cast<TW>(initiator);
    XmTextSource source = tw->text.source;
    Data d = source->data;
    int unit = unit_size_of(d);

    if (*start == *end && (block == nullptr || block->length == 0))
        return EditReject;
    _XmRendTextValidate(start, end, d->length);
    int inserted = 0, bytes = 0;
    if (block && block->length > 0)
        inserted = _XmRendTextBytesToUnits(nullptr, block->ptr, block->length, block->length, unit, &bytes);
    int delta = inserted - int(*end - *start);
    if (!d->editable)
        return EditError;
    if (delta >= 1 && d->length + delta > d->maxallowed && !is_composing(tw))
        return EditError;

    draw_cursor(tw, 1 /* off */);
    _XmRendStringSourceSetGappedBuffer(d, *start);
    for (int i = 0; i < d->numwidgets; ++i) {
        TW w = widget_at(d, i);
        _XmRendTextDisableRedisplay(w, True);
        if (d->hasselection && d->left < d->right)
            _XmRendTextSetHighlight(reinterpret_cast<Widget>(w), d->left, d->right, XmHIGHLIGHT_NORMAL);
    }

    // The offered block becomes the buffer when it has room for the text,
    // its end and one more character: in wider units too, turned into units
    // where it lies, which spares a second block of the text's size.
    const bool offered =
        offer && offer->block && block && block->ptr == offer->block && *start == 0 && *end == d->length;
    const bool adopt = offered &&
        (unit == 1 ? inserted + 2 <= offer->size
                   : _XmRendTextLongestCharacter() <= unit && unit_room(offer->block, unit) >= inserted + 2);
    if (adopt) {
        XtFree(d->ptr);
        d->maxlength = offer->size;
        if (unit > 1) {
            d->maxlength = unit_room(offer->block, unit);
            expand_in_place(offer->block, bytes, inserted, unit);
            // The bytes are units now; the line table takes the count.
            block->ptr = nullptr;
        }
        d->ptr = offer->block;
        d->gap_start = d->ptr;
        d->gap_end = d->ptr + (size_t(d->maxlength) - 1 - size_t(d->length)) * unit;
        offer->taken = true;
    } else if (d->length + delta >= d->maxlength) {
        int after = after_gap_units(d, unit);
        int new_size = grown_size(d->maxlength, d->length + delta);
        size_t gap_off = size_t(d->gap_start - d->ptr);
        char* nb = XtRealloc(d->ptr, Cardinal(size_t(new_size) * unit));
        stg_advise_huge(nb, size_t(new_size) * unit);
        // Move the text after the gap to the end of the new block.
        char* old_after = nb + size_t(d->maxlength) * unit - size_t(after) * unit;
        char* new_after = nb + size_t(new_size) * unit - size_t(after) * unit;
        std::memmove(new_after, old_after, size_t(after) * unit);
        d->ptr = nb;
        d->gap_start = nb + gap_off;
        d->gap_end = new_after;
        d->maxlength = new_size;
    }

    int removed = int(*end - *start);
    d->length += delta;
    // A selection bound inside the removed range collapses onto its start;
    // one at or after the end moves back with the text. The inserted text
    // moves the selection only when it goes in at or before its left end.
    for (XmTextPosition* b : {&d->left, &d->right}) {
        if (*b >= *end)
            *b -= removed;
        else if (*b > *start)
            *b = *start;
    }
    if (inserted > 0 && d->left >= *start) {
        d->left += inserted;
        d->right += inserted;
    }
    d->gap_end += size_t(removed) * unit;
    if (!adopt && inserted > 0)
        _XmRendTextBytesToUnits(d->gap_start, block->ptr, block->length, inserted, unit, nullptr);
    d->gap_start += size_t(inserted) * unit;

    // The line tables take the count of the inserted characters from here;
    // a replace that a callback makes meanwhile has its own.
    const Counted outer = counted;
    counted = Counted{block, inserted};
    for (int i = 0; i < d->numwidgets; ++i) {
        TW w = widget_at(d, i);
        _XmRendTextInvalidate(w, *start, *end, delta);
        _XmRendTextUpdateLineTable(reinterpret_cast<Widget>(w), *start, *end, block, True);
        if (d->hasselection && d->left < d->right)
            _XmRendTextSetHighlight(reinterpret_cast<Widget>(w), d->left, d->right, XmHIGHLIGHT_SELECTED);
        _XmRendTextEnableRedisplay(w);
    }
    counted = outer;
    draw_cursor(tw, 0 /* on */);

    // Give memory back once the text has shrunk enough.
    if (d->maxlength != 64 &&
        (d->length <= d->maxlength / 2 || (d->maxlength > 1024 && d->length <= d->maxlength - 1024))) {
        _XmRendStringSourceSetGappedBuffer(d, d->length);
        int new_size = grown_size(64, d->length);
        d->ptr = XtRealloc(d->ptr, Cardinal(size_t(new_size) * unit));
        d->maxlength = new_size;
        d->gap_start = d->ptr + size_t(d->length) * unit;
        d->gap_end = d->ptr + size_t(new_size - 1) * unit;
    }
    return EditDone;
}

XmTextStatus Replace(XmTextWidget initiator, XEvent*, XmTextPosition* start, XmTextPosition* end, XmTextBlock block,
                     Boolean)
{
    return replace_text(initiator, start, end, block, nullptr);
}

XmTextPosition Scan(XmTextSource source, XmTextPosition pos, XmTextScanType type, XmTextScanDirection dir, int count,
                    Boolean include)
{
    Data d = source->data;
    int unit = unit_size_of(d);
    XmTextPosition len = d->length;
    if (pos < 0)
        pos = 0;
    if (pos > len)
        pos = len;
    if (count < 0)
        count = len + 1; // "as far as possible"
    auto ch = [&](XmTextPosition p) { return unit_ptr(d, p, unit); };
    auto nl = [&](XmTextPosition p) { return is_newline(d, ch(p), unit); };
    auto sp = [&](XmTextPosition p) { return is_space_unit(ch(p), unit); };
    switch (type) {
    case XmSELECT_POSITION: pos = dir == XmsdLeft ? pos - count : pos + count; break;
    case XmSELECT_WHITESPACE:
    case XmSELECT_WORD:
        for (int i = 0; i < count; ++i) {
            if (dir == XmsdRight) {
                while (pos < len && !sp(pos))
                    ++pos;
                if (include)
                    while (pos < len && sp(pos))
                        ++pos;
            } else {
                if (include)
                    while (pos > 0 && sp(pos - 1))
                        --pos;
                while (pos > 0 && !sp(pos - 1))
                    --pos;
            }
        }
        break;
    case XmSELECT_LINE:
        for (int i = 0; i < count; ++i) {
            if (dir == XmsdRight) {
                while (pos < len && !nl(pos))
                    ++pos;
                if (include && pos < len)
                    ++pos;
            } else {
                if (i > 0 && pos > 0)
                    --pos; // step over the newline before
                while (pos > 0 && !nl(pos - 1))
                    --pos;
            }
        }
        break;
    case XmSELECT_PARAGRAPH:
        // A paragraph ends at a blank line (two newlines with only white
        // space between them).
        for (int i = 0; i < count; ++i) {
            if (dir == XmsdRight) {
                while (pos < len) {
                    if (nl(pos)) {
                        XmTextPosition q = pos + 1;
                        while (q < len && sp(q) && !nl(q))
                            ++q;
                        if (q >= len || nl(q)) {
                            if (include) {
                                while (q < len && sp(q))
                                    ++q;
                                pos = q;
                            }
                            break;
                        }
                    }
                    ++pos;
                }
            } else {
                while (pos > 0) {
                    if (nl(pos - 1)) {
                        XmTextPosition q = pos - 1;
                        while (q > 0 && sp(q - 1) && !nl(q - 1))
                            --q;
                        if (q == 0 || nl(q - 1))
                            break;
                    }
                    --pos;
                }
                if (include)
                    while (pos > 0 && sp(pos - 1))
                        --pos;
            }
        }
        break;
    case XmSELECT_ALL:
    default: pos = dir == XmsdLeft ? 0 : len; break;
    }
    if (pos < 0)
        pos = 0;
    if (pos > len)
        pos = len;
    return pos;
}

Boolean GetSelection(XmTextSource source, XmTextPosition* left, XmTextPosition* right)
{
    Data d = source->data;
    if (d->hasselection && d->left <= d->right && d->left >= 0) {
        *left = d->left;
        *right = d->right;
        return True;
    }
    *left = *right = 0;
    d->hasselection = False;
    d->take_selection = True;
    return False;
}

void SetSelection(XmTextSource source, XmTextPosition left, XmTextPosition right, Time time)
{
    Data d = source->data;
    if (d->numwidgets == 0)
        return;
    TW first = widget_at(d, 0);
    Widget fw = reinterpret_cast<Widget>(first);
    if (!XtIsRealized(fw))
        return;
    if (right < left && !d->hasselection)
        return;
    if (left < 0)
        left = right = 0;
    if (time == 0)
        time = _XmValidTimestamp(fw);

    for (int i = 0; i < d->numwidgets; ++i) {
        TW w = widget_at(d, i);
        draw_cursor(w, 1);
        _XmRendTextDisableRedisplay(w, False);
        if (d->hasselection && d->left < d->right)
            _XmRendTextSetHighlight(reinterpret_cast<Widget>(w), d->left, d->right, XmHIGHLIGHT_NORMAL);
    }
    XmTextPosition prev_left = d->left, prev_right = d->right;
    d->left = left;
    d->right = right;
    if (right < left) {
        if (right != -999 && d->hasselection)
            XtDisownSelection(fw, XA_PRIMARY, time);
        if (right != -999) {
            d->hasselection = False;
            d->take_selection = True;
        }
    } else if (left < right) {
        if (d->take_selection || prev_left >= prev_right) {
            if (XmePrimarySource(fw, time)) {
                d->prim_time = time;
                d->hasselection = True;
                d->take_selection = False;
                call_gain_primary(first);
            } else {
                d->hasselection = False;
                d->left = d->right = 0;
            }
        }
    }
    if (right <= left)
        first->text.add_mode = False;
    for (int i = 0; i < d->numwidgets; ++i) {
        TW w = widget_at(d, i);
        if (d->hasselection && d->left < d->right)
            _XmRendTextSetHighlight(reinterpret_cast<Widget>(w), d->left, d->right, XmHIGHLIGHT_SELECTED);
        _XmRendTextEnableRedisplay(w);
        draw_cursor(w, 0);
    }
}

// Replaces the whole text by value, verified; the offered block, when
// there is one, may become the buffer.
void set_value(XmRendTextWidget tw, char* value, Offer* offer)
{
    XmTextSource source = tw->text.source;
    Data d = source->data;
    Widget w = reinterpret_cast<Widget>(tw);
    (*source->SetSelection)(source, 1, 0, XtLastTimestampProcessed(XtDisplay(w)));
    Boolean editable = d->editable;
    int maxallowed = d->maxallowed;
    d->editable = True;
    d->maxallowed = INT_MAX;
    _XmRendTextSetHighlight(w, 0, tw->text.last_position, XmHIGHLIGHT_NORMAL);

    XmTextBlockRec block, newblock;
    block.ptr = value;
    block.length = value ? int(std::strlen(value)) : 0;
    block.format = XmFMT_8_BIT;
    XmTextPosition start = 0, end = d->length;
    Boolean freeBlock = False;
    if (_XmRendTextModifyVerify(tw, nullptr, &start, &end, nullptr, &block, &newblock, &freeBlock)) {
        XmTextWidget xw = reinterpret_cast<XmTextWidget>(tw);
        XmTextStatus status = source->Replace == Replace
            ? replace_text(xw, &start, &end, &newblock, offer)
            : (*source->Replace)(xw, nullptr, &start, &end, &newblock, False);
        if (status == EditDone)
            _XmRendTextValueChanged(tw, nullptr);
        if (freeBlock && newblock.ptr)
            XtFree(newblock.ptr);
    }
    d->editable = editable;
    d->maxallowed = maxallowed;
}

} // namespace

extern "C" {

int _XmRendTextCharSizeForLocale(void)
{
    size_t m = MB_CUR_MAX;
    if (m <= 1)
        return 1;
    if (m == 2)
        return 2;
    return int(sizeof(wchar_t));
}

void _XmRendTextValidate(XmTextPosition* start, XmTextPosition* end, int maxsize)
{
    if (*start < 0)
        *start = 0;
    if (*start > maxsize)
        *start = maxsize;
    if (*end < 0)
        *end = 0;
    if (*end > maxsize)
        *end = maxsize;
    if (*start > *end) {
        XmTextPosition t = *start;
        *start = *end;
        *end = t;
    }
}

XmTextSource _XmRendStringSourceCreate(char* value, Boolean is_wchar)
{
    auto* source = reinterpret_cast<XmTextSource>(XtMalloc(sizeof(XmTextSourceRec)));
    auto* d = reinterpret_cast<Data>(XtMalloc(sizeof(XmSourceDataRec)));
    std::memset(d, 0, sizeof(*d));
    source->data = d;
    source->AddWidget = AddWidget;
    source->CountLines = CountLines;
    source->RemoveWidget = RemoveWidget;
    source->ReadSource = ReadSource;
    source->Replace = Replace;
    source->Scan = Scan;
    source->GetSelection = GetSelection;
    source->SetSelection = SetSelection;

    int unit = _XmRendTextCharSizeForLocale();
    // A wide value in wide units is stored as it is; otherwise the value
    // goes in as the multibyte text it stands for.
    const wchar_t* wide = value && is_wchar ? reinterpret_cast<const wchar_t*>(value) : nullptr;
    char* mb = wide && unit != 4 ? _XmRendTextWideToBytes(wide, -1, nullptr, nullptr) : wide ? nullptr : value;
    int bytes = mb ? int(std::strlen(mb)) : 0;
    int length =
        wide && unit == 4 ? int(std::wcslen(wide)) : _XmRendTextBytesToUnits(nullptr, mb, bytes, bytes, unit, nullptr);
    d->maxlength = grown_size(64, length + 1);
    d->ptr = XtMalloc(Cardinal(size_t(d->maxlength) * unit));
    stg_advise_huge(d->ptr, size_t(d->maxlength) * unit);
    if (wide && unit == 4)
        std::memcpy(d->ptr, wide, sizeof(wchar_t) * size_t(length));
    else
        _XmRendTextBytesToUnits(d->ptr, mb, bytes, length, unit, nullptr);
    if (mb && mb != value)
        XtFree(mb);
    d->source = source;
    d->length = length;
    d->PSWC_NWLN = XtMalloc(Cardinal(unit + 1));
    _XmRendTextBytesToUnits(d->PSWC_NWLN, "\n", 1, 1, unit, nullptr);
    d->widgets = reinterpret_cast<XmTextWidget*>(XtMalloc(sizeof(XmTextWidget)));
    d->numwidgets = 0;
    d->hasselection = False;
    d->take_selection = True;
    d->editable = True;
    d->maxallowed = INT_MAX;
    d->gap_start = d->ptr + size_t(length) * unit;
    d->gap_end = d->ptr + size_t(d->maxlength - 1) * unit;
    return source;
}

void _XmRendStringSourceDestroy(XmTextSource source)
{
    Data d = source->data;
    XtFree(d->ptr);
    XtFree(d->value);
    XtFree(reinterpret_cast<char*>(d->widgets));
    XtFree(d->PSWC_NWLN);
    XtFree(reinterpret_cast<char*>(d));
    XtFree(reinterpret_cast<char*>(source));
}

void _XmRendStringSourceSetGappedBuffer(XmSourceData d, XmTextPosition position)
{
    int unit = unit_size_of(d);
    int before = int((d->gap_start - d->ptr) / unit);
    if (position < 0)
        position = 0;
    if (position > d->length)
        position = d->length;
    if (position == before)
        return;
    if (position < before) {
        size_t n = size_t(before - position) * unit;
        d->gap_start -= n;
        d->gap_end -= n;
        std::memmove(d->gap_end, d->gap_start, n);
    } else {
        size_t n = size_t(position - before) * unit;
        std::memmove(d->gap_start, d->gap_end, n);
        d->gap_start += n;
        d->gap_end += n;
    }
}

char* _XmRendStringSourceGetChar(XmSourceData d, XmTextPosition position)
{
    static char empty[sizeof(wchar_t)] = {0};
    if (position < 0 || position >= d->length)
        return empty;
    return unit_ptr(d, position, unit_size_of(d));
}

void _XmRendStringSourceReadString(XmTextSource source, int position, XmTextBlock block)
{
    Data d = source->data;
    int unit = unit_size_of(d);
    int before = int((d->gap_start - d->ptr) / unit);
    block->format = XmFMT_8_BIT;
    if (position < 0)
        position = 0;
    if (position >= d->length) {
        block->ptr = nullptr;
        block->length = 0;
        return;
    }
    block->ptr = unit_ptr(d, position, unit);
    block->length = position < before ? before - position : d->length - position;
    block->length *= unit; // bytes of units
}

char* _XmRendStringSourceGetString(XmRendTextWidget tw, XmTextPosition from, XmTextPosition to, Boolean want_wchar)
{
    return copy_range(tw->text.source->data, from, to, want_wchar);
}

char* _XmRendStringSourceGetShownString(XmRendTextWidget tw, XmTextPosition from, XmTextPosition to)
{
    return copy_range(tw->text.source->data, from, to, false, true);
}

char* _XmRendStringSourceGetValue(XmTextSource source, Boolean want_wchar)
{
    return copy_range(source->data, 0, source->data->length, want_wchar);
}

void _XmRendStringSourceSetValue(XmRendTextWidget tw, char* value) { set_value(tw, value, nullptr); }

Boolean _XmRendStringSourceSetValueBuffer(XmRendTextWidget tw, char* value, int size)
{
    Offer offer{value, size, false};
    set_value(tw, value, &offer);
    return offer.taken;
}

int _XmRendStringSourceBlockCharacters(XmTextBlock block)
{
    if (!block || block->length <= 0)
        return 0;
    if (block == counted.block)
        return counted.characters;
    return _XmRendTextCountCharacters(block->ptr, block->length);
}

Boolean _XmRendStringSourceHasSelection(XmTextSource source) { return source->data->hasselection; }
Boolean _XmRendStringSourceGetEditable(XmTextSource source) { return source->data->editable; }
void _XmRendStringSourceSetEditable(XmTextSource source, Boolean editable) { source->data->editable = editable; }
int _XmRendStringSourceGetMaxLength(XmTextSource source) { return source->data->maxallowed; }
void _XmRendStringSourceSetMaxLength(XmTextSource source, int max) { source->data->maxallowed = max; }

char* _XmRendStringSourceGetPending(XmRendTextWidget tw)
{
    Data d = tw->text.source->data;
    char* flags = XtMalloc(Cardinal(d->numwidgets > 0 ? d->numwidgets : 1));
    for (int i = 0; i < d->numwidgets; ++i)
        flags[i] = char(widget_at(d, i)->text.pendingoff);
    return flags;
}

void _XmRendStringSourceSetPending(XmRendTextWidget tw, XtPointer pending)
{
    Data d = tw->text.source->data;
    // Small integers (0 or 1) set every widget; anything else is an array.
    if (reinterpret_cast<uintptr_t>(pending) <= 1) {
        for (int i = 0; i < d->numwidgets; ++i)
            widget_at(d, i)->text.pendingoff = Boolean(reinterpret_cast<uintptr_t>(pending));
        return;
    }
    const char* flags = static_cast<const char*>(pending);
    for (int i = 0; i < d->numwidgets; ++i)
        widget_at(d, i)->text.pendingoff = Boolean(flags[i]);
}

void _XmRendTextValueChanged(XmRendTextWidget tw, XEvent* event)
{
    XmAnyCallbackStruct cb;
    cb.reason = XmCR_VALUE_CHANGED;
    cb.event = event;
    if (tw->text.value_changed_callback)
        XtCallCallbackList(reinterpret_cast<Widget>(tw), tw->text.value_changed_callback, &cb);
}

} // extern "C"

namespace {

int characters_of(const XmTextBlockRec& block)
{
    return block.length > 0 ? _XmRendTextCountCharacters(block.ptr, block.length) : 0;
}

// A change on its way through the modify-verify handlers, which may move
// its range, replace its text and ask for another cursor position.
struct Verification {
    TW tw;
    XEvent* event;
    XmTextPosition* start;
    XmTextPosition* end;
    XmTextBlock text; // the text to insert; a heap copy while *owned
    Boolean* owned;
    XmTextPosition cursor; // the cursor before the change
    XmTextPosition new_insert;
    int inserted; // characters of the text; -1 until counted

    Data data() const { return tw->text.source->data; }
    // Counted only when asked for: a whole file's text set unverified is
    // counted by the replace alone.
    int characters()
    {
        if (inserted < 0)
            inserted = characters_of(*text);
        return inserted;
    }
    int delta() { return characters() - int(*end - *start); }
    // The change would make the text longer than the maximum length.
    bool too_long() { return delta() >= 1 && data()->length + delta() > data()->maxallowed; }
    void drop_text()
    {
        if (*owned)
            XtFree(text->ptr);
        *owned = False;
    }
    void refuse()
    {
        if (tw->text.verify_bell)
            XBell(XtDisplay(w_of(tw)), 0);
    }
    // The range the handlers returned, clamped to the text.
    void take_range(XmTextPosition start_pos, XmTextPosition end_pos, XmTextPosition insert)
    {
        *start = start_pos;
        *end = end_pos;
        _XmRendTextValidate(start, end, data()->length);
        new_insert = insert;
    }
};

// A NUL-terminated heap copy of a block's text; none for an empty block.
XmTextBlockRec heap_copy(const XmTextBlockRec& block)
{
    XmTextBlockRec copy = block;
    copy.ptr = nullptr;
    if (block.length > 0 && block.ptr) {
        copy.ptr = XtMalloc(Cardinal(block.length + 1));
        std::memcpy(copy.ptr, block.ptr, size_t(block.length));
        copy.ptr[block.length] = '\0';
    } else {
        copy.length = 0;
    }
    return copy;
}

// modifyVerifyCallback with a heap copy of the text; false when a handler
// refuses the change or the changed text would be too long.
bool verify_multibyte(Verification& v)
{
    Widget w = w_of(v.tw);
    XmTextBlockRec copy = heap_copy(*v.text);
    XmTextVerifyCallbackStruct cb;
    fill_verify(cb, v.event, v.cursor, *v.start, *v.end);
    cb.text = &copy;
    XtCallCallbackList(w, v.tw->text.modify_verify_callback, &cb);
    if (!cb.doit) {
        XtFree(copy.ptr);
        v.refuse();
        return false;
    }
    v.take_range(cb.startPos, cb.endPos, cb.newInsert);
    if (cb.text != &copy) {
        // The handler supplied a block of its own: take a copy of it.
        XtFree(copy.ptr);
        copy = heap_copy(*cb.text);
    }
    *v.text = copy;
    *v.owned = copy.ptr != nullptr;
    v.inserted = characters_of(copy);
    if (v.too_long() && !is_composing(v.tw)) {
        v.drop_text();
        return false;
    }
    return true;
}

// modifyVerifyCallbackWcs with the text in wide characters, turned back to
// multibyte afterwards; false when a handler refuses the change or the
// changed text would be too long.
bool verify_wide(Verification& v)
{
    Widget w = w_of(v.tw);
    XmTextBlockRecWcs wblock;
    wblock.wcsptr = _XmRendTextBytesToWide(v.text->ptr, std::max(v.text->length, 0), &wblock.length);
    XmTextVerifyCallbackStructWcs cb;
    fill_verify(cb, v.event, v.cursor, *v.start, *v.end);
    cb.text = &wblock;
    XtCallCallbackList(w, v.tw->text.wcs_modify_verify_callback, &cb);
    if (!cb.doit) {
        XtFree(reinterpret_cast<char*>(wblock.wcsptr));
        v.drop_text();
        v.refuse();
        return false;
    }
    v.take_range(cb.startPos, cb.endPos, cb.newInsert);
    int bytes = 0;
    char* mb = _XmRendTextWideToBytes(cb.text->wcsptr, std::max(cb.text->length, 0), &bytes, nullptr);
    XtFree(reinterpret_cast<char*>(wblock.wcsptr));
    v.drop_text();
    v.text->ptr = mb;
    v.text->length = bytes;
    v.text->format = XmFMT_8_BIT;
    *v.owned = True;
    v.inserted = _XmRendTextCountCharacters(mb, bytes);
    if (v.too_long() && !is_composing(v.tw)) {
        v.drop_text();
        return false;
    }
    return true;
}

// Where the cursor goes: after the inserted text, unless a handler asked
// for another place (kept within the changed text).
XmTextPosition cursor_after(Verification& v)
{
    if (v.new_insert == v.cursor)
        return *v.start + v.characters();
    XmTextPosition len = v.data()->length + v.delta();
    return std::clamp<XmTextPosition>(v.new_insert, 0, len);
}

} // namespace

extern "C" {

Boolean _XmRendTextModifyVerify(XmRendTextWidget tw, XEvent* event, XmTextPosition* start, XmTextPosition* end,
                                XmTextPosition* cursorPos, XmTextBlock block, XmTextBlock newblock, Boolean* freeBlock)
{
    Widget w = w_of(tw);
    *freeBlock = False;
    if (*start == *end && (!block || block->length == 0))
        return False;
    _XmRendTextValidate(start, end, tw->text.source->data->length);
    *newblock = *block;
    Verification v{tw, event, start, end, newblock, freeBlock, tw->text.cursor_position, tw->text.cursor_position, -1};
    bool has_mb = XtHasCallbacks(w, XmNmodifyVerifyCallback) == XtCallbackHasSome;
    bool has_wc = XtHasCallbacks(w, XmNmodifyVerifyCallbackWcs) == XtCallbackHasSome;
    // Unverified, the change goes in whole; a text that is not editable
    // refuses what its handlers would be asked about.
    if (!has_mb && !has_wc) {
        if (cursorPos)
            *cursorPos = *start + v.characters();
        return True;
    }
    if (!v.data()->editable) {
        if (cursorPos)
            *cursorPos = *start + v.characters();
        return False;
    }
    if (v.too_long())
        return False;
    if (has_mb && !verify_multibyte(v))
        return False;
    if (has_wc && !verify_wide(v))
        return False;
    if (cursorPos)
        *cursorPos = cursor_after(v);
    return True;
}

} // extern "C"
