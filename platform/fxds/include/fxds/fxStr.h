// Growable byte string with the small set of operations the program uses.
#ifndef FXDS_FXSTR_H
#define FXDS_FXSTR_H

#include <cstddef>
#include <string>

// Wraps std::string so that null texts read as empty and out-of-range indexes and offsets give
// empty or clipped results instead of exceptions or undefined access.
class fxStr {
public:
    fxStr() = default;
    fxStr(const char *text); // null reads as empty
    fxStr(const char *text, std::size_t length);
    fxStr(const fxStr &) = default;
    fxStr(fxStr &&) noexcept = default;
    fxStr &operator=(const fxStr &) = default;
    fxStr &operator=(fxStr &&) noexcept = default;
    fxStr &operator=(const char *text);

    std::size_t length() const { return m_text.size(); }
    bool isEmpty() const { return m_text.empty(); }
    const char *getString() const { return m_text.c_str(); }
    // The pointer stays valid only until the string is next changed or destroyed.
    operator const char *() const { return m_text.c_str(); }
    // An index at or past the end answers '\0'. For "ab", [1] gives 'b' and [5] gives '\0'.
    char operator[](std::size_t i) const { return i < m_text.size() ? m_text[i] : '\0'; }

    fxStr &append(const char *text);
    fxStr &append(char c);
    fxStr &operator+=(const char *text) { return append(text); }
    fxStr &operator+=(const fxStr &other)
    {
        m_text += other.m_text;
        return *this;
    }
    fxStr &operator+=(char c) { return append(c); }

    // Index of the first occurrence at or after `start`, or length() when absent.
    std::size_t find(std::size_t start, const char *pattern) const;
    // Characters [start, start + count), clipped to the string.
    fxStr extract(std::size_t start, std::size_t count) const;
    void remove(std::size_t start, std::size_t count);
    void insert(const char *text, std::size_t position);
    // Growing pads with '\0' bytes, and shrinking cuts off the tail.
    void resize(std::size_t length) { m_text.resize(length); }
    void lowercase();
    void uppercase();
    // Printf-style construction.
    static fxStr format(const char *fmt, ...) __attribute__((format(printf, 1, 2)));

    friend bool operator==(const fxStr &a, const fxStr &b) { return a.m_text == b.m_text; }
    // A null pointer compares equal to an empty string, to match how the constructors treat null.
    friend bool operator==(const fxStr &a, const char *b) { return a.m_text == (b ? b : ""); }
    // Plain std::string lexicographic order, so it is case-sensitive and can serve as a key order
    // for sorted containers.
    friend bool operator<(const fxStr &a, const fxStr &b) { return a.m_text < b.m_text; }
    friend fxStr operator+(const fxStr &a, const fxStr &b)
    {
        fxStr r(a);
        r += b;
        return r;
    }
    friend fxStr operator+(const fxStr &a, const char *b)
    {
        fxStr r(a);
        r += b;
        return r;
    }

private:
    std::string m_text;
};

#endif
