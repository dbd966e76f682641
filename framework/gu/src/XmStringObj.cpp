/*
 * Owns Motif compound strings so each is freed by its owner. XmStringObj holds one XmString in _s:
 * copies duplicate it with XmStringCopy, moves hand it over and null the source, adopt takes
 * ownership of a string made elsewhere, and release gives it back to the caller. XmStringTableObj
 * grows an Xt-allocated array of strings made by the same create, and frees every string and then
 * the array.
 */
#include "gu/XmStringObj.h"

#include "vk/VkXmText.h"

#include <utility>

namespace {
XmString create(const char *text)
{
    return XmStringCreateLtoR(const_cast<char *>(text ? text : ""), (char *)XmFONTLIST_DEFAULT_TAG);
}
} // namespace

XmStringObj::XmStringObj(const char *text) : _s(create(text)) {}

XmStringObj XmStringObj::adopt(XmString s)
{
    XmStringObj o;
    o._s = s;
    return o;
}

XmStringObj::XmStringObj(const XmStringObj &other) : _s(other._s ? XmStringCopy(other._s) : nullptr) {}

XmStringObj &XmStringObj::operator=(const XmStringObj &other)
{
    if (this != &other) {
        // The copy is made before the old string is freed.
        XmString copy = other._s ? XmStringCopy(other._s) : nullptr;
        if (_s)
            XmStringFree(_s);
        _s = copy;
    }
    return *this;
}

XmStringObj::XmStringObj(XmStringObj &&other) noexcept : _s(std::exchange(other._s, nullptr)) {}

XmStringObj &XmStringObj::operator=(XmStringObj &&other) noexcept
{
    if (this != &other) {
        if (_s)
            XmStringFree(_s);
        _s = std::exchange(other._s, nullptr);
    }
    return *this;
}

XmStringObj::~XmStringObj()
{
    if (_s)
        XmStringFree(_s);
}

std::string XmStringObj::text() const { return vkXmStringText(_s); }

// Afterwards the object holds null and its destructor frees nothing.
XmString XmStringObj::release() { return std::exchange(_s, nullptr); }

XmStringTableObj::XmStringTableObj(const PLOX_CStringArray &texts)
{
    for (int i = 0; i < texts.GetSize(); ++i)
        add(texts.ElementAt(i));
}

XmStringTableObj::XmStringTableObj(const char *const *texts, int count)
{
    for (int i = 0; texts && i < count; ++i)
        add(texts[i]);
}

XmStringTableObj::~XmStringTableObj()
{
    for (int i = 0; i < _count; ++i)
        XmStringFree(_table[i]);
    XtFree((char *)_table);
}

void XmStringTableObj::add(const char *text)
{
    // Grows by one slot per add; XtRealloc of a null table allocates a fresh one.
    _table = (XmStringTable)XtRealloc((char *)_table, (Cardinal)(sizeof(XmString) * (std::size_t)(_count + 1)));
    _table[_count++] = create(text);
}
