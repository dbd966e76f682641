/*
 * Carries out the PLOX string, array, time and file classes over std::string, the C time functions
 * and stat. Null text pointers and out-of-range positions give empty results or are ignored.
 * PLOX_CTime keeps only a time_t and converts it through Local, and so localtime_r, on every
 * component read and on Format. GetStatus fills a PLOX_CFileStatus from one stat call plus a
 * realpath lookup for the full name.
 */
#include "mcl/plox.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <sys/stat.h>

PLOX_CString::PLOX_CString(const char *text, int length)
{
    // strnlen stops the copy at a NUL inside the first length bytes: ("ab", 10) gives "ab".
    if (text && length > 0)
        m_text.assign(text, strnlen(text, (std::size_t)length));
}

PLOX_CString::PLOX_CString(char c, int repeat)
{
    if (repeat > 0)
        m_text.assign((std::size_t)repeat, c);
}

char PLOX_CString::GetAt(int i) const { return i >= 0 && i < GetLength() ? m_text[(std::size_t)i] : '\0'; }

void PLOX_CString::SetAt(int i, char c)
{
    if (i >= 0 && i < GetLength())
        m_text[(std::size_t)i] = c;
}

PLOX_CString &PLOX_CString::operator=(const char *text)
{
    m_text = text ? text : "";
    return *this;
}

PLOX_CString &PLOX_CString::operator+=(const char *text)
{
    if (text)
        m_text += text;
    return *this;
}

PLOX_CString &PLOX_CString::operator+=(const PLOX_CString &other)
{
    m_text += other.m_text;
    return *this;
}

PLOX_CString &PLOX_CString::operator+=(char c)
{
    m_text += c;
    return *this;
}

int PLOX_CString::Compare(const char *text) const { return std::strcmp(m_text.c_str(), text ? text : ""); }

int PLOX_CString::CompareNoCase(const char *text) const { return strcasecmp(m_text.c_str(), text ? text : ""); }

PLOX_CString PLOX_CString::Left(int count) const { return count <= 0 ? PLOX_CString() : Mid(0, count); }

PLOX_CString PLOX_CString::Right(int count) const
{
    if (count <= 0)
        return PLOX_CString();
    int n = std::min(count, GetLength());
    // Example: Right(3) of "hello" is Mid(2, 3), "llo"; a count past the length gives the whole
    // string.
    return Mid(GetLength() - n, n);
}

PLOX_CString PLOX_CString::Mid(int first, int count) const
{
    PLOX_CString r;
    if (first < 0)
        first = 0;
    // Keeps substr from throwing std::out_of_range when first is past the end.
    if (first >= GetLength())
        return r;
    std::size_t n = count < 0 ? std::string::npos : (std::size_t)count;
    r.m_text = m_text.substr((std::size_t)first, n);
    return r;
}

int PLOX_CString::Find(const char *pattern, int start) const
{
    // A start equal to the length is allowed; only an empty pattern can match there.
    if (!pattern || start < 0 || start > GetLength())
        return -1;
    std::size_t at = m_text.find(pattern, (std::size_t)start);
    return at == std::string::npos ? -1 : (int)at;
}

int PLOX_CString::Find(char c, int start) const
{
    if (start < 0 || start > GetLength())
        return -1;
    std::size_t at = m_text.find(c, (std::size_t)start);
    return at == std::string::npos ? -1 : (int)at;
}

int PLOX_CString::ReverseFind(char c) const
{
    std::size_t at = m_text.rfind(c);
    return at == std::string::npos ? -1 : (int)at;
}

void PLOX_CString::MakeUpper()
{
    // The unsigned char cast keeps bytes above 127 from reaching toupper as negative values.
    for (char &c : m_text)
        c = (char)std::toupper((unsigned char)c);
}

void PLOX_CString::MakeLower()
{
    for (char &c : m_text)
        c = (char)std::tolower((unsigned char)c);
}

void PLOX_CString::TrimLeft()
{
    std::size_t i = 0;
    while (i < m_text.size() && std::isspace((unsigned char)m_text[i]))
        ++i;
    m_text.erase(0, i);
}

void PLOX_CString::TrimRight()
{
    while (!m_text.empty() && std::isspace((unsigned char)m_text.back()))
        m_text.pop_back();
}

void PLOX_CString::Format(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    va_list copy;
    va_copy(copy, ap);
    // The first call, on a copy of the list, measures the text because a va_list is used up by one
    // pass; the second writes n bytes plus the NUL into the string's own terminator slot.
    int n = std::vsnprintf(nullptr, 0, fmt, copy);
    va_end(copy);
    std::string text;
    if (n > 0) {
        text.resize((std::size_t)n);
        std::vsnprintf(text.data(), (std::size_t)n + 1, fmt, ap);
    }
    va_end(ap);
    m_text = std::move(text);
}

char *PLOX_CString::GetBuffer(int minLength)
{
    // Only grows, padding with NUL bytes, so the text up to the old length is kept.
    if (minLength > GetLength())
        m_text.resize((std::size_t)minLength);
    return m_text.data();
}

void PLOX_CString::ReleaseBuffer(int newLength)
{
    // A newLength longer than the buffer is ignored.
    if (newLength < 0)
        m_text.resize(std::strlen(m_text.c_str()));
    else if ((std::size_t)newLength < m_text.size())
        m_text.resize((std::size_t)newLength);
}

PLOX_CString operator+(const PLOX_CString &a, const PLOX_CString &b)
{
    PLOX_CString r(a);
    r += b;
    return r;
}

PLOX_CString operator+(const PLOX_CString &a, const char *b)
{
    PLOX_CString r(a);
    r += b;
    return r;
}

PLOX_CString operator+(const char *a, const PLOX_CString &b)
{
    PLOX_CString r(a);
    r += b;
    return r;
}

const PLOX_CString &PLOX_CStringArray::ElementAt(int i) const
{
    static const PLOX_CString empty;
    return InRange(i) ? m_items[(std::size_t)i] : empty;
}

// Every field is widened to time_t before multiplying, so the products do not overflow int.
PLOX_CTimeSpan::PLOX_CTimeSpan(long days, int hours, int minutes, int seconds)
    : m_span((time_t)days * 86400 + (time_t)hours * 3600 + (time_t)minutes * 60 + seconds)
{}

PLOX_CTime::PLOX_CTime(int year, int month, int day, int hour, int minute, int second)
{
    struct tm t = {};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    // -1 leaves mktime to decide whether daylight saving time applies.
    t.tm_isdst = -1;
    time_t v = mktime(&t);
    m_time = v == (time_t)-1 ? 0 : v;
}

PLOX_CTime PLOX_CTime::GetCurrentTime() { return PLOX_CTime(time(nullptr)); }

struct tm PLOX_CTime::Local() const
{
    struct tm t = {};
    time_t v = m_time;
    // If localtime_r fails, the zeroed tm is returned, which reads as the year 1900.
    localtime_r(&v, &t);
    return t;
}

int PLOX_CTime::GetYear() const { return Local().tm_year + 1900; }
int PLOX_CTime::GetMonth() const { return Local().tm_mon + 1; }
int PLOX_CTime::GetDay() const { return Local().tm_mday; }
int PLOX_CTime::GetHour() const { return Local().tm_hour; }
int PLOX_CTime::GetMinute() const { return Local().tm_min; }
int PLOX_CTime::GetSecond() const { return Local().tm_sec; }
int PLOX_CTime::GetDayOfWeek() const { return Local().tm_wday + 1; }

PLOX_CString PLOX_CTime::Format(const char *fmt) const
{
    if (!fmt || !*fmt)
        return PLOX_CString();
    struct tm t = Local();
    // Grow until the text fits: strftime gives 0 both for "too small" and for
    // an empty result, so stop at a generous bound.
    for (std::size_t size = 128; size <= 65536; size *= 4) {
        std::string buf(size, '\0');
        std::size_t n = strftime(buf.data(), size, fmt, &t);
        if (n > 0)
            return PLOX_CString(buf.c_str());
    }
    return PLOX_CString();
}

bool PLOX_CFile::GetStatus(const char *path, PLOX_CFileStatus &status)
{
    struct stat st;
    // stat follows symbolic links, so a dangling link reports false.
    if (!path || !*path || stat(path, &st) != 0)
        return false;
    status.m_ctime = PLOX_CTime(st.st_ctime);
    status.m_mtime = PLOX_CTime(st.st_mtime);
    status.m_atime = PLOX_CTime(st.st_atime);
    status.m_size = (long long)st.st_size;
    status.m_attribute = (unsigned int)st.st_mode;
    char resolved[PATH_MAX];
    // A path that realpath cannot resolve is stored as given; snprintf cuts it to fit the field.
    const char *full = realpath(path, resolved) ? resolved : path;
    std::snprintf(status.m_szFullName, sizeof status.m_szFullName, "%s", full);
    return true;
}
