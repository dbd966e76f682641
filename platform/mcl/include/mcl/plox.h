// Collection classes: strings, arrays, times and file status.
#ifndef MCL_PLOX_H
#define MCL_PLOX_H

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

// Text held in a std::string; a null const char * is taken as an empty string by the constructor,
// assignment, appending and comparisons.
class PLOX_CString {
public:
    PLOX_CString() = default;
    PLOX_CString(const char *text) : m_text(text ? text : "") {}
    // Copies up to length bytes, stopping early at a NUL; a null text or a length of 0 or less
    // gives an empty string.
    PLOX_CString(const char *text, int length);
    // A repeat of 0 or less gives an empty string.
    PLOX_CString(char c, int repeat = 1);

    int GetLength() const { return (int)m_text.size(); }
    bool IsEmpty() const { return m_text.empty(); }
    void Empty() { m_text.clear(); }
    // The pointer stays valid only until the string is next changed.
    operator const char *() const { return m_text.c_str(); }
    const char *GetString() const { return m_text.c_str(); }

    // Out-of-range positions read as NUL and are not written.
    char GetAt(int i) const;
    void SetAt(int i, char c);
    char operator[](int i) const { return GetAt(i); }

    PLOX_CString &operator=(const char *text);
    PLOX_CString &operator+=(const char *text);
    PLOX_CString &operator+=(const PLOX_CString &other);
    PLOX_CString &operator+=(char c);

    int Compare(const char *text) const;
    int CompareNoCase(const char *text) const;

    PLOX_CString Left(int count) const;
    PLOX_CString Right(int count) const;
    // A negative first counts as 0 and a negative count runs to the end: Mid(2, 3) of "abcdef" is
    // "cde".
    PLOX_CString Mid(int first, int count = -1) const;
    // Index of the first match at or after `start`, or -1.
    int Find(const char *pattern, int start = 0) const;
    int Find(char c, int start = 0) const;
    int ReverseFind(char c) const;
    void MakeUpper();
    void MakeLower();
    void TrimLeft();
    void TrimRight();

    // Argument 2 is the format because the hidden this is argument 1; text that cannot be
    // formatted leaves the string empty.
    void Format(const char *fmt, ...) __attribute__((format(printf, 2, 3)));

    // Writable buffer of at least minLength bytes; ReleaseBuffer takes the
    // text up to its NUL (or newLength bytes).
    char *GetBuffer(int minLength);
    void ReleaseBuffer(int newLength = -1);

    friend bool operator==(const PLOX_CString &a, const PLOX_CString &b) { return a.m_text == b.m_text; }
    friend bool operator==(const PLOX_CString &a, const char *b) { return a.m_text == (b ? b : ""); }
    friend bool operator!=(const PLOX_CString &a, const PLOX_CString &b) { return !(a == b); }
    friend bool operator!=(const PLOX_CString &a, const char *b) { return !(a == b); }
    friend bool operator<(const PLOX_CString &a, const PLOX_CString &b) { return a.m_text < b.m_text; }
    friend PLOX_CString operator+(const PLOX_CString &a, const PLOX_CString &b);
    friend PLOX_CString operator+(const PLOX_CString &a, const char *b);
    friend PLOX_CString operator+(const char *a, const PLOX_CString &b);

private:
    std::string m_text;
};

// Arrays indexed from 0; GetUpperBound is GetSize() - 1. Access out of range
// reads as an empty value and writes grow the array (SetAtGrow) or are ignored.
template <class T> class PLOX_CArrayBase {
public:
    int GetSize() const { return (int)m_items.size(); }
    int GetCount() const { return GetSize(); }
    int GetUpperBound() const { return GetSize() - 1; }
    bool IsEmpty() const { return m_items.empty(); }
    // A negative size empties the array; growth fills the new slots with T().
    void SetSize(int size) { m_items.resize(size < 0 ? 0 : (std::size_t)size); }
    // Returns a copy; out of range gives T(), which is nullptr for PLOX_CPtrArray.
    T GetAt(int i) const { return InRange(i) ? m_items[(std::size_t)i] : T(); }
    void SetAt(int i, const T &v)
    {
        if (InRange(i))
            m_items[(std::size_t)i] = v;
    }
    // Example: SetAtGrow(5, v) on a size-2 array makes it size 6, with slots 2 to 4 holding T().
    void SetAtGrow(int i, const T &v)
    {
        if (i < 0)
            return;
        if (i >= GetSize())
            SetSize(i + 1);
        m_items[(std::size_t)i] = v;
    }
    T operator[](int i) const { return GetAt(i); }
    int Add(const T &v)
    {
        m_items.push_back(v);
        return GetUpperBound();
    }
    // An index past the end first pads with T(): InsertAt(4, v) on size 2 gives size 5 with v at
    // index 4.
    void InsertAt(int i, const T &v, int count = 1)
    {
        if (i < 0 || count <= 0)
            return;
        if (i > GetSize())
            SetSize(i);
        m_items.insert(m_items.begin() + i, (std::size_t)count, v);
    }
    // A count that runs past the end is clipped: RemoveAt(3, 10) on size 5 drops elements 3 and 4.
    void RemoveAt(int i, int count = 1)
    {
        if (!InRange(i) || count <= 0)
            return;
        std::size_t end = std::min(m_items.size(), (std::size_t)i + (std::size_t)count);
        m_items.erase(m_items.begin() + i, m_items.begin() + (long)end);
    }
    void RemoveAll() { m_items.clear(); }
    void Copy(const PLOX_CArrayBase &other) { m_items = other.m_items; }
    // Returns the index at which the appended elements start, which is the old size.
    int Append(const PLOX_CArrayBase &other)
    {
        int first = GetSize();
        m_items.insert(m_items.end(), other.m_items.begin(), other.m_items.end());
        return first;
    }
    // Invalidated by any change of size.
    T *GetData() { return m_items.data(); }

protected:
    bool InRange(int i) const { return i >= 0 && i < GetSize(); }
    std::vector<T> m_items;
};

// A string array whose Add also takes a const char *, a null one adding an empty string.
class PLOX_CStringArray : public PLOX_CArrayBase<PLOX_CString> {
public:
    int Add(const char *text) { return PLOX_CArrayBase::Add(PLOX_CString(text)); }
    int Add(const PLOX_CString &text) { return PLOX_CArrayBase::Add(text); }
    // Reference to an element; out of range gives a shared empty string.
    const PLOX_CString &ElementAt(int i) const;
};

class PLOX_CPtrArray : public PLOX_CArrayBase<void *> {};

class PLOX_CTimeSpan {
public:
    PLOX_CTimeSpan() = default;
    explicit PLOX_CTimeSpan(time_t seconds) : m_span(seconds) {}
    // Example: (1, 2, 3, 4) is 86400 + 7200 + 180 + 4 = 93784 seconds; fields are not
    // range-checked, so (0, 25, 0, 0) is one day and one hour.
    PLOX_CTimeSpan(long days, int hours, int minutes, int seconds);
    time_t GetTotalSeconds() const { return m_span; }
    long GetTotalMinutes() const { return (long)(m_span / 60); }
    long GetTotalHours() const { return (long)(m_span / 3600); }
    long GetDays() const { return (long)(m_span / 86400); }
    // Components of the span: 93784 seconds give 1 day, 2 hours, 3 minutes and 4 seconds, while
    // GetTotalHours gives 26.
    int GetHours() const { return (int)(m_span / 3600 % 24); }
    int GetMinutes() const { return (int)(m_span / 60 % 60); }
    int GetSeconds() const { return (int)(m_span % 60); }
    friend bool operator==(const PLOX_CTimeSpan &a, const PLOX_CTimeSpan &b) { return a.m_span == b.m_span; }
    friend bool operator<(const PLOX_CTimeSpan &a, const PLOX_CTimeSpan &b) { return a.m_span < b.m_span; }

private:
    time_t m_span = 0;
};

// A point in time as a time_t count of seconds; each component getter converts it to local time
// afresh.
class PLOX_CTime {
public:
    PLOX_CTime() = default;
    PLOX_CTime(time_t t) : m_time(t) {}
    // Local time; an invalid date gives time 0.
    PLOX_CTime(int year, int month, int day, int hour, int minute, int second);
    static PLOX_CTime GetCurrentTime();
    time_t GetTime() const { return m_time; }
    int GetYear() const;
    int GetMonth() const;
    int GetDay() const;
    int GetHour() const;
    int GetMinute() const;
    int GetSecond() const;
    int GetDayOfWeek() const; // 1 = Sunday
    // strftime over local time; an empty result for an empty format.
    PLOX_CString Format(const char *fmt) const;
    PLOX_CTimeSpan operator-(const PLOX_CTime &other) const { return PLOX_CTimeSpan(m_time - other.m_time); }
    PLOX_CTime operator+(const PLOX_CTimeSpan &span) const { return PLOX_CTime(m_time + span.GetTotalSeconds()); }
    friend bool operator==(const PLOX_CTime &a, const PLOX_CTime &b) { return a.m_time == b.m_time; }
    friend bool operator<(const PLOX_CTime &a, const PLOX_CTime &b) { return a.m_time < b.m_time; }

private:
    struct tm Local() const;
    time_t m_time = 0;
};

// Filled by PLOX_CFile::GetStatus; the three times are the stat change, modification and access
// times.
struct PLOX_CFileStatus {
    PLOX_CTime m_ctime;
    PLOX_CTime m_mtime;
    PLOX_CTime m_atime;
    long long m_size = 0;
    unsigned int m_attribute = 0; // mode bits
    // NUL-terminated; a longer path is cut to 4095 bytes.
    char m_szFullName[4096] = {0};
};

class PLOX_CFile {
public:
    // True when the path exists (following links); fills the status.
    static bool GetStatus(const char *path, PLOX_CFileStatus &status);
};

#endif
