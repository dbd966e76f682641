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
    n.count = unit == 1 ? bytes : _XmRendTextCountCharacters(string, bytes);
    if (n.count <= 0)
        return n;
    n.units.resize(size_t(n.count + 1) * size_t(unit));
    if (unit == 1)
        std::memcpy(n.units.data(), string, size_t(bytes));
    else
        n.count = _XmRendTextBytesToCharacters(n.units.data(), string, n.count, False, unit);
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
    TW tw = reinterpret_cast<TW>(w);
    // Room for every character at the widget's widest unit and the
    // terminator; a character that does not convert fails the search.
    size_t count = std::wcslen(wc_string);
    size_t room = (count + 1) * (MB_CUR_MAX > size_t(tw->text.char_size) ? MB_CUR_MAX : size_t(tw->text.char_size));
    std::vector<char> mb(room + 1);
    std::mbstate_t st{};
    const wchar_t* src = wc_string;
    size_t got = std::wcsrtombs(mb.data(), &src, room, &st);
    if (got == size_t(-1) || src != nullptr)
        return False;
    mb[got] = '\0';
    return XmRendTextFindString(w, start, mb.data(), direction, position);
}

} // extern "C"
