// Line table of the rendition text widget: the start of every line of the
// whole text (wrapped continuations flagged), kept up to date after each
// replace and laid out again when lines wrap anew; sized in the series 64,
// 128, ... 1024, then by 1024.
#include <Xm/RendTextP.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <vector>

#include "ks/stg.h"

namespace {

unsigned int next_series_capacity(unsigned int count)
{
    unsigned int size = 64;
    while (size <= count)
        size = size < 1024 ? size * 2 : size + 1024;
    return size;
}

void ensure_table_capacity(TW tw, unsigned int needed)
{
    unsigned int cap = tw->text.table_size;
    if (needed <= cap)
        return;
    while (cap < needed)
        cap = cap < 1024 ? cap * 2 : cap + 1024;
    tw->text.line_table = reinterpret_cast<XmRendTextLineTableEntry*>(
        XtRealloc(reinterpret_cast<char*>(tw->text.line_table), Cardinal(cap * sizeof(XmRendTextLineTableEntry))));
    stg_advise_huge(tw->text.line_table, cap * sizeof(XmRendTextLineTableEntry));
    tw->text.table_size = cap;
}

void maybe_shrink_table(TW tw)
{
    unsigned int count = unsigned(tw->text.total_lines);
    unsigned int cap = tw->text.table_size;
    if (cap <= 64)
        return;
    if (count <= cap / 2 || (cap > 1024 && cap - count >= 1024)) {
        unsigned int ncap = next_series_capacity(count);
        if (ncap >= cap)
            return;
        tw->text.line_table = reinterpret_cast<XmRendTextLineTableEntry*>(
            XtRealloc(reinterpret_cast<char*>(tw->text.line_table), Cardinal(ncap * sizeof(XmRendTextLineTableEntry))));
        tw->text.table_size = ncap;
    }
}

// Positions just after each newline in [from, to) of the source.
template <class F> void for_each_newline(TW tw, XmTextPosition from, XmTextPosition to, F f)
{
    XmSourceData d = tw->text.source->data;
    if (_XmRendTextHasNullSource(tw))
        return;
    int unit = tw->text.char_size;
    XmTextPosition p = from;
    while (p < to) {
        XmTextBlockRec block;
        _XmRendStringSourceReadString(tw->text.source, int(p), &block);
        int units = block.length / unit;
        if (units <= 0)
            break;
        if (p + units > to)
            units = int(to - p);
        if (unit == 1) {
            // Whole files go through here: memchr, not a call per byte.
            const char* start = block.ptr;
            const char* end = start + units;
            for (const char* q = start; (q = static_cast<const char*>(std::memchr(q, '\n', size_t(end - q))));)
                f(p + (++q - start));
        } else if (unit == int(sizeof(wchar_t))) {
            // Wide characters (a multibyte locale): wmemchr likewise.
            const auto* start = reinterpret_cast<const wchar_t*>(block.ptr);
            const auto* end = start + units;
            const wchar_t nl = *reinterpret_cast<const wchar_t*>(d->PSWC_NWLN);
            for (const wchar_t* q = start; (q = std::wmemchr(q, nl, size_t(end - q)));)
                f(p + (++q - start));
        } else {
            for (int i = 0; i < units; ++i)
                if (std::memcmp(block.ptr + size_t(i) * unit, d->PSWC_NWLN, size_t(unit)) == 0)
                    f(p + i + 1);
        }
        p += units;
    }
}

// Makes room for `added` entries at `first` in place of those in
// [first, gone_end), shifting the entries after them by `delta` positions;
// the entry at `first` itself is left as it was.
XmRendTextLineTableEntry* open_gap(TW tw, unsigned int first, unsigned int gone_end, unsigned int added, long delta)
{
    unsigned int n = unsigned(tw->text.total_lines);
    unsigned int new_n = n - (gone_end - first) + added;
    ensure_table_capacity(tw, new_n);
    XmRendTextLineTableEntry* t = tw->text.line_table;
    std::memmove(t + first + added, t + gone_end, (n - gone_end) * sizeof(*t));
    for (unsigned int k = first + added; k < new_n; ++k)
        t[k] = XmRendTextLineTableEntry(RT_LT_POS(t[k]) + delta) | (t[k] & RT_LT_VIRTUAL);
    return t;
}

bool wraps(TW tw) { return tw->text.output && _XmRendTextShouldWordWrap(tw); }

// Line-table entries of the text from the real-line start `from` up to the
// real-line start `to` (exclusive; -1 for the end of the text), wrapped
// continuations flagged.
void wrapped_entries(TW tw, XmTextPosition from, XmTextPosition to, std::vector<XmRendTextLineTableEntry>& out)
{
    XmTextSource src = tw->text.source;
    XmTextPosition last = tw->text.last_position;
    XmTextPosition p = from;
    for (;;) {
        out.push_back(XmRendTextLineTableEntry(p));
        XmTextPosition line_end = (*src->Scan)(src, p, XmSELECT_LINE, XmsdRight, 1, False);
        for (XmTextPosition q = p;;) {
            XmTextPosition b = _XmRendTextWrapBreak(tw, q, line_end);
            if (b >= line_end)
                break;
            out.push_back(XmRendTextLineTableEntry(b) | RT_LT_VIRTUAL);
            q = b;
        }
        if (line_end >= last)
            break;
        p = line_end + 1;
        if (to >= 0 && p >= to)
            break;
    }
}

void set_table(TW tw, const std::vector<XmRendTextLineTableEntry>& entries)
{
    ensure_table_capacity(tw, unsigned(entries.size()));
    std::memcpy(tw->text.line_table, entries.data(), entries.size() * sizeof(XmRendTextLineTableEntry));
    tw->text.total_lines = int(entries.size());
    tw->text.table_index = 0;
    maybe_shrink_table(tw);
}

// A cursor after the start of a change moves with the text: by the change
// when it lay at or after its end; inside the replaced range it stays,
// within the new text. It moves as every cursor move does, so the motion
// verification may keep it where it was; then it only stays within the
// text.
void move_cursor_with_text(TW tw, XmTextPosition start, XmTextPosition end, int inserted)
{
    XmTextPosition cursor = tw->text.cursor_position;
    if (cursor > start) {
        XmTextPosition moved = cursor >= end ? cursor + inserted - (end - start) : std::min(cursor, start + inserted);
        _XmRendTextSetCursorPosition(w_of(tw), moved);
    }
    if (tw->text.cursor_position > tw->text.last_position)
        tw->text.cursor_position = tw->text.last_position;
}

} // namespace

extern "C" {

void _XmRendTextInitializeLineTable(XmRendTextWidget tw, unsigned int size)
{
    // A new source replaces the table the widget had.
    XtFree(reinterpret_cast<char*>(tw->text.line_table));
    tw->text.line_table =
        reinterpret_cast<XmRendTextLineTableEntry*>(XtMalloc(Cardinal(size * sizeof(XmRendTextLineTableEntry))));
    tw->text.table_size = size;
    tw->text.line_table[0] = 0;
    tw->text.total_lines = 1;
    tw->text.table_index = 0;
}

unsigned int _XmRendTextGetTableIndex(XmRendTextWidget tw, XmTextPosition pos)
{
    unsigned int n = unsigned(tw->text.total_lines);
    if (n <= 1)
        return 0;
    XmRendTextLineTableEntry* t = tw->text.line_table;
    unsigned int i = tw->text.table_index < n ? tw->text.table_index : n - 1;
    // Near the last lookup first (the common case), else a binary search.
    if (RT_LT_POS(t[i]) <= pos && (i + 1 >= n || RT_LT_POS(t[i + 1]) > pos))
        return i;
    unsigned int lo = 0, hi = n - 1;
    while (lo < hi) {
        unsigned int mid = (lo + hi + 1) / 2;
        if (RT_LT_POS(t[mid]) <= pos)
            lo = mid;
        else
            hi = mid - 1;
    }
    tw->text.table_index = lo;
    return lo;
}

void _XmRendTextRealignLineTable(XmRendTextWidget tw)
{
    if (wraps(tw)) {
        std::vector<XmRendTextLineTableEntry> entries;
        wrapped_entries(tw, 0, -1, entries);
        set_table(tw, entries);
    } else {
        // Counted first, then written in place: one table, sized once.
        unsigned int count = 1;
        for_each_newline(tw, 0, tw->text.last_position, [&](XmTextPosition) { ++count; });
        ensure_table_capacity(tw, count);
        XmRendTextLineTableEntry* out = tw->text.line_table;
        *out++ = 0;
        for_each_newline(tw, 0, tw->text.last_position,
                         [&](XmTextPosition p) { *out++ = XmRendTextLineTableEntry(p); });
        tw->text.total_lines = int(count);
        tw->text.table_index = 0;
        maybe_shrink_table(tw);
    }
    unsigned int top = _XmRendTextGetTableIndex(tw, tw->text.top_character);
    tw->text.top_line = int(top);
    tw->text.top_character = RT_LT_POS(tw->text.line_table[top]);
    tw->text.needs_refigure_lines = True;
}

void _XmRendTextUpdateLineTable(Widget w, XmTextPosition start, XmTextPosition end, XmTextBlock block, Boolean)
{
    TW tw = tw_of(w);
    bool whole = start == 0 && end == 0 && block && block->length == 0 && block->ptr == nullptr;
    if (!whole && start == end && (!block || block->length == 0))
        return;
    if (whole) {
        _XmRendTextRealignLineTable(tw);
        return;
    }
    int inserted = _XmRendStringSourceBlockCharacters(block);
    long delta = inserted - long(end - start);
    XmRendTextLineTableEntry* t = tw->text.line_table;
    unsigned int n = unsigned(tw->text.total_lines);
    unsigned int first = _XmRendTextGetTableIndex(tw, start);
    unsigned int gone_end;
    unsigned int added;
    if (wraps(tw)) {
        // Whole real lines around the change are laid out again.
        while (first > 0 && (t[first] & RT_LT_VIRTUAL))
            --first;
        gone_end = _XmRendTextGetTableIndex(tw, end) + 1;
        while (gone_end < n && (t[gone_end] & RT_LT_VIRTUAL))
            ++gone_end;
        XmTextPosition next_real = gone_end < n ? RT_LT_POS(t[gone_end]) + delta : -1;
        // The entries start with the one at `first` itself.
        std::vector<XmRendTextLineTableEntry> entries;
        wrapped_entries(tw, RT_LT_POS(t[first]), next_real, entries);
        added = unsigned(entries.size());
        t = open_gap(tw, first, gone_end, added, delta);
        std::copy(entries.begin(), entries.end(), t + first);
    } else {
        // Lines that started inside the replaced range go; the entry at
        // `first` stays. The new line starts are counted before they are
        // written, so a whole file inserted at once sizes the table once.
        gone_end = first + 1;
        while (gone_end < n && RT_LT_POS(t[gone_end]) <= end)
            ++gone_end;
        added = 1;
        for_each_newline(tw, start, start + inserted, [&](XmTextPosition) { ++added; });
        t = open_gap(tw, first, gone_end, added, delta);
        XmRendTextLineTableEntry* out = t + first + 1;
        for_each_newline(tw, start, start + inserted, [&](XmTextPosition p) { *out++ = XmRendTextLineTableEntry(p); });
    }
    unsigned int removed = gone_end - first;
    tw->text.total_lines = int(n - removed + added);
    tw->text.table_index = first;
    if (removed > added)
        maybe_shrink_table(tw);
    if (tw->text.top_line >= tw->text.total_lines)
        tw->text.top_line = tw->text.total_lines - 1;
    move_cursor_with_text(tw, start, end, inserted);
}

int _XmRendTextGetTotalLines(Widget w) { return tw_of(w)->text.total_lines; }

XmRendTextLineTableEntry* _XmRendTextGetLineTable(Widget w, int* total_lines)
{
    TW tw = tw_of(w);
    *total_lines = tw->text.total_lines;
    size_t bytes = sizeof(XmRendTextLineTableEntry) * size_t(tw->text.total_lines);
    auto* copy = reinterpret_cast<XmRendTextLineTableEntry*>(XtMalloc(Cardinal(bytes)));
    std::memcpy(copy, tw->text.line_table, bytes);
    return copy;
}

} // extern "C"
