// Search of the rendition text widget's text, in place on the string
// source's gapped buffer: occurrences that span the gap are found too.
#include <Xm/RendTextP.h>
#include <Xm/TextF.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The search string in the widget's storage units, or empty when it has no
// characters.
struct Needle {
    std::vector<char> units;
    int count = 0;
};

Needle make_needle(TW tw, char* string)
{
    Needle n;
    if (!string)
        return n;
    int bytes = int(std::strlen(string));
    int unit = tw->text.char_size;
    // At most a unit per byte; the units are those the text would store.
    n.units.resize(size_t(bytes + 1) * size_t(unit));
    n.count = _XmRendTextBytesToUnits(n.units.data(), string, bytes, bytes, unit, nullptr);
    return n;
}

bool matches_at(XmSourceData d, const Needle& n, XmTextPosition pos, int unit)
{
    for (int i = 0; i < n.count; ++i)
        if (std::memcmp(_XmRendStringSourceGetChar(d, pos + i), n.units.data() + size_t(i) * unit, size_t(unit)) != 0)
            return false;
    return true;
}

// Forwards: the first occurrence at or after start; backwards: the last at
// or before it.
Boolean find(Widget w, XmTextPosition start, char* string, XmTextPosition* position, bool forwards)
{
    TW tw = reinterpret_cast<TW>(w);
    XmSourceData d = tw->text.source->data;
    Needle n = make_needle(tw, string);
    XmTextPosition length = d->length;
    if (n.count == 0 || length == 0 || length < n.count)
        return False;
    int unit = tw->text.char_size;
    XmTextPosition last_start = length - n.count;
    XmTextPosition p = forwards ? std::max<XmTextPosition>(start, 0) : std::min(start, last_start);
    for (; forwards ? p <= last_start : p >= 0; p += forwards ? 1 : -1) {
        if (matches_at(d, n, p, unit)) {
            *position = p;
            return True;
        }
    }
    return False;
}

} // namespace

extern "C" {

Boolean _XmRendTextFindStringForwards(Widget w, XmTextPosition start, char* string, XmTextPosition* position)
{
    return find(w, start, string, position, true);
}

Boolean _XmRendTextFindStringBackwards(Widget w, XmTextPosition start, char* string, XmTextPosition* position)
{
    return find(w, start, string, position, false);
}

Boolean XmRendTextFindString(Widget w, XmTextPosition start, char* string, XmTextDirection direction,
                             XmTextPosition* position)
{
    if (XmIsTextField(w))
        return False;
    TW tw = reinterpret_cast<TW>(w);
    XmTextPosition last = tw->text.source->data->length;
    if (start < 0)
        start = 0;
    if (start > last)
        start = last;
    if (direction == XmTEXT_BACKWARD)
        return _XmRendTextFindStringBackwards(w, start, string, position);
    return _XmRendTextFindStringForwards(w, start, string, position);
}

Boolean XmRendTextFindStringWcs(Widget w, XmTextPosition start, wchar_t* wc_string, XmTextDirection direction,
                                XmTextPosition* position)
{
    if (XmIsTextField(w) || !wc_string)
        return False;
    // A character that does not convert fails the search.
    int unwritable = 0;
    char* mb = _XmRendTextWideToBytes(wc_string, -1, nullptr, &unwritable);
    Boolean found = unwritable == 0 && XmRendTextFindString(w, start, mb, direction, position);
    XtFree(mb);
    return found;
}

} // extern "C"
