// Owners of compound strings and compound-string tables.
#ifndef GU_XMSTRINGOBJ_H
#define GU_XMSTRINGOBJ_H

#include "mcl/plox.h"

#include <Xm/Xm.h>
#include <string>

class XmStringObj {
public:
    XmStringObj() = default;
    explicit XmStringObj(const char *text); // newlines become separators
    // Takes ownership of `s`.
    static XmStringObj adopt(XmString s);
    XmStringObj(const XmStringObj &other);
    XmStringObj &operator=(const XmStringObj &other);
    XmStringObj(XmStringObj &&other) noexcept;
    XmStringObj &operator=(XmStringObj &&other) noexcept;
    ~XmStringObj();

    operator XmString() const { return _s; }
    XmString get() const { return _s; }
    // The text, with separators as newlines.
    std::string text() const;
    // Hands the string over; the caller frees it.
    XmString release();

private:
    XmString _s = nullptr;
};

class XmStringTableObj {
public:
    XmStringTableObj() = default;
    explicit XmStringTableObj(const PLOX_CStringArray &texts);
    XmStringTableObj(const char *const *texts, int count);
    XmStringTableObj(const XmStringTableObj &) = delete;
    XmStringTableObj &operator=(const XmStringTableObj &) = delete;
    ~XmStringTableObj();

    void add(const char *text);
    int count() const { return _count; }
    operator XmStringTable() const { return _table; }
    XmString operator[](int i) const { return i >= 0 && i < _count ? _table[i] : nullptr; }

private:
    XmStringTable _table = nullptr;
    int _count = 0;
};

#endif
