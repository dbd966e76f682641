// Display widths and tab expansion of message and report texts.
#include "ks/imsg.h"
#include "ks_internal.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

namespace {
const int kTabStop = 8;
}

namespace ks_internal {

// Bytes below 0x80 are judged without the locale, and in a single-byte locale every other byte
// takes one column. A fresh mbstate_t per call decodes each character on its own, with no state
// carried between calls.
int char_width(const char *text, size_t length, int &bytes)
{
    auto c = static_cast<unsigned char>(*text);
    bytes = 1;
    if (c < 0x80)
        return (c < 0x20 || c == 0x7f) ? 0 : 1; // control characters do not advance
    if (MB_CUR_MAX == 1)
        return 1;
    mbstate_t mb{};
    wchar_t wc = 0;
    size_t n = mbrtowc(&wc, text, length, &mb);
    // A return of 0 means the null wide character was decoded; like the error cases, it counts as
    // one byte of one column so that callers still advance.
    if (n == static_cast<size_t>(-1) || n == static_cast<size_t>(-2) || n == 0)
        return 1; // a byte that does not decode takes one column
    bytes = static_cast<int>(n);
    int w = wcwidth(wc);
    // wcwidth answers -1 for a non-printable wide character, which then takes one column like a
    // byte that does not decode.
    return w < 0 ? 1 : w;
}

} // namespace ks_internal

extern "C" {

// Copies text with tabs turned into spaces and stops at the first character that would pass width
// columns or fill the buffer. It answers 1 when everything fit and reports the columns and bytes
// written. Example: "ab\tc" with width 6: ab takes columns 0 and 1, the tab's next stop 8 is cut
// to 6, four spaces are written, fit becomes 0 and c is never copied.
int imsg_detabify(const char *text, int width, int size, char *buffer, int *columns, int *bytes)
{
    int col = 0;
    int out = 0;
    int fit = 1;
    // One byte is kept for the terminating null; with size 0 or less nothing is written, not even
    // the null.
    const int room = size > 0 ? size - 1 : 0;
    size_t left = text ? strlen(text) : 0;
    const char *p = text;
    while (left > 0) {
        if (*p == '\t') {
            int next = (col / kTabStop + 1) * kTabStop;
            if (next > width) {
                next = width;
                fit = 0;
            }
            while (col < next && out < room) {
                buffer[out++] = ' ';
                col++;
            }
            if (col < next)
                fit = 0;
            if (!fit)
                break;
            p++;
            left--;
            continue;
        }
        int n = 1;
        int w = ks_internal::char_width(p, left, n);
        // A multibyte character is copied whole or not at all, so the buffer never ends inside a
        // sequence.
        if (col + w > width || out + n > room) {
            fit = 0;
            break;
        }
        memcpy(buffer + out, p, static_cast<size_t>(n));
        out += n;
        col += w;
        p += n;
        left -= static_cast<size_t>(n);
    }
    if (size > 0)
        buffer[out] = '\0';
    if (columns)
        *columns = col;
    if (bytes)
        *bytes = out;
    return fit;
}

// Tabs jump to the next multiple of kTabStop: a tab at column 3 moves to 8, one at column 8 to 16.
int imsg_strwidth(const char *text)
{
    if (!text)
        return 0;
    long col = 0;
    size_t left = strlen(text);
    for (const char *p = text; left > 0;) {
        int n = 1;
        if (*p == '\t')
            col = (col / kTabStop + 1) * kTabStop;
        else
            col += ks_internal::char_width(p, left, n);
        p += n;
        left -= static_cast<size_t>(n);
    }
    // The sum is kept in a long so that a very long text gives INT_MAX instead of wrapping.
    return col > INT_MAX ? INT_MAX : static_cast<int>(col);
}

} // extern "C"
