/*
 * Implements fxStr over std::string. Each entry point treats a null text as empty or as a no-op,
 * and clamps offsets, so a start past the end yields an empty result rather than an exception.
 * format measures its output with one vsnprintf pass and writes it with a second.
 */
#include "fxds/fxStr.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>

fxStr::fxStr(const char *text) : m_text(text ? text : "") {}

fxStr::fxStr(const char *text, std::size_t length)
{
    // strnlen stops at the first NUL within length, so ("ab\0cd", 5) keeps only "ab".
    if (text)
        m_text.assign(text, strnlen(text, length));
}

fxStr &fxStr::operator=(const char *text)
{
    m_text = text ? text : "";
    return *this;
}

fxStr &fxStr::append(const char *text)
{
    if (text)
        m_text += text;
    return *this;
}

fxStr &fxStr::append(char c)
{
    m_text += c;
    return *this;
}

std::size_t fxStr::find(std::size_t start, const char *pattern) const
{
    // A start equal to length() is still searched, so an empty pattern found there answers
    // length().
    if (!pattern || start > m_text.size())
        return m_text.size();
    std::size_t at = m_text.find(pattern, start);
    return at == std::string::npos ? m_text.size() : at;
}

fxStr fxStr::extract(std::size_t start, std::size_t count) const
{
    fxStr r;
    // This guard stops substr from throwing, and substr clips an overlong count, so extract(1, 99)
    // of "abc" gives "bc".
    if (start < m_text.size())
        r.m_text = m_text.substr(start, count);
    return r;
}

void fxStr::remove(std::size_t start, std::size_t count)
{
    if (start < m_text.size())
        m_text.erase(start, count);
}

void fxStr::insert(const char *text, std::size_t position)
{
    if (text)
        m_text.insert(position < m_text.size() ? position : m_text.size(), text);
}

void fxStr::lowercase()
{
    // The unsigned char cast keeps negative chars out of tolower's undefined range.
    for (char &c : m_text)
        c = (char)std::tolower((unsigned char)c);
}

void fxStr::uppercase()
{
    for (char &c : m_text)
        c = (char)std::toupper((unsigned char)c);
}

fxStr fxStr::format(const char *fmt, ...)
{
    fxStr r;
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    // The measuring pass consumes its va_list, so the writing pass needs the untouched original.
    va_copy(copy, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    if (n > 0) {
        r.m_text.resize((std::size_t)n);
        // The n + 1 counts the terminator, which lands in the string's own terminating slot. For
        // "%d" of 42, n is 2 and the buffer size is 3.
        std::vsnprintf(r.m_text.data(), (std::size_t)n + 1, fmt, ap);
    }
    va_end(ap);
    return r;
}
