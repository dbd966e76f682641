// String utilities.
#include "ks/stg.h"
#include "ks/strutl.h"
#include "ks_internal.h"

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Bytes looked at per step while lines are skipped: few enough that the
// last step's line-by-line search stays short.
const size_t skip_step = 1024;

} // namespace

namespace ks_internal {

// White space is skipped on both sides before each byte comparison, so "a b" equals "ab" and "
// ab\n". Other bytes must match exactly, case included, and the ranges are equal only if both run
// out together.
bool equal_ignoring_white(const char *a, size_t a_length, const char *b, size_t b_length)
{
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a_length && strutl_is_white(static_cast<unsigned char>(a[i])))
            i++;
        while (j < b_length && strutl_is_white(static_cast<unsigned char>(b[j])))
            j++;
        if (i == a_length || j == b_length)
            return i == a_length && j == b_length;
        if (a[i] != b[j])
            return false;
        i++;
        j++;
    }
}

} // namespace ks_internal

extern "C" {

// A fixed set of six bytes, the same whatever the locale.
int strutl_is_white(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

int strutl_stricoll(const char *a, const char *b)
{
    // A null sorts before any text, and two nulls are equal.
    if (!a || !b)
        return a == b ? 0 : (a ? 1 : -1);
    return strcasecmp(a, b);
}

int strutl_cmp_ignore_whitespace(const char *a, const char *b)
{
    // Answers only 0 for equal or 1 for different, never an order; a null and a text differ.
    if (!a || !b)
        return a == b ? 0 : 1;
    return ks_internal::equal_ignoring_white(a, strlen(a), b, strlen(b)) ? 0 : 1;
}

int strutl_strtol(const char *text, int base, long *value)
{
    // The whole text must be the number: no blanks around it, no trailing
    // characters, no overflow.
    if (!text || !*text || strutl_is_white(static_cast<unsigned char>(*text)))
        return 1;
    char *end = nullptr;
    // strtol sets errno only on failure, so it is cleared first; a stale ERANGE would otherwise
    // reject a valid number.
    errno = 0;
    long v = strtol(text, &end, base);
    if (errno != 0 || end == text || *end != '\0')
        return 1;
    if (value)
        *value = v;
    return 0;
}

// Null pieces are skipped. The result comes from stg_malloc and is freed with stg_free; with count
// 0 it is an empty string.
char *strutl_concat_heap(int count, ...)
{
    std::string joined;
    va_list args;
    va_start(args, count);
    for (int i = 0; i < count; i++) {
        const char *piece = va_arg(args, const char *);
        if (piece)
            joined += piece;
    }
    va_end(args);
    auto *out = static_cast<char *>(stg_malloc(joined.size() + 1));
    if (out)
        memcpy(out, joined.c_str(), joined.size() + 1);
    return out;
}

char *strutl_read(int, const char *path, int, int, int)
{
    // Prints nothing: callers decide what a failure means to them.
    if (!path)
        return nullptr;
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    struct stat st {};
    if (fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
        // If fstat fails, st stays zeroed, so S_ISDIR is false and fstat's errno is kept. The code
        // saves errno before close and restores it afterwards.
        int err = S_ISDIR(st.st_mode) ? EISDIR : errno;
        close(fd);
        errno = err;
        return nullptr;
    }
    // Read straight into the heap text, sized by the file when it tells.
    size_t capacity = S_ISREG(st.st_mode) && st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;
    size_t length = 0;
    auto *text = static_cast<char *>(stg_malloc(capacity));
    while (text) {
        // One byte always stays free for the terminating null. When only that byte is left, the
        // buffer doubles before the next read.
        if (length + 1 == capacity) {
            auto *larger = static_cast<char *>(stg_realloc(text, capacity * 2));
            if (!larger) {
                stg_free(text);
                text = nullptr;
                errno = ENOMEM;
                break;
            }
            text = larger;
            capacity *= 2;
        }
        ssize_t n = read(fd, text + length, capacity - 1 - length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            int err = errno;
            stg_free(text);
            text = nullptr;
            errno = err;
            break;
        }
        if (n == 0) {
            text[length] = '\0';
            break;
        }
        length += static_cast<size_t>(n);
    }
    // errno is taken before close so that close cannot change the cause reported to the caller.
    int err = text ? 0 : (errno ? errno : ENOMEM);
    close(fd);
    if (!text)
        errno = err;
    return text;
}

// flags bit 1: ignore case.
int strutl_find_str(const char *text, int flags, const char *pattern, int *position)
{
    if (!text || !pattern)
        return 0;
    const char *hit = (flags & 1) ? strcasestr(text, pattern) : strstr(text, pattern);
    if (!hit)
        return 0;
    if (position)
        *position = static_cast<int>(hit - text);
    return 1;
}

int strutl_find_char(const char *text, int character, int *position)
{
    if (!text)
        return 0;
    const char *hit = strchr(text, character);
    // For '\0', strchr finds the terminator itself, which is answered as not found.
    if (!hit || (character == '\0'))
        return 0;
    if (position)
        *position = static_cast<int>(hit - text);
    return 1;
}

size_t strutl_count_char(const char *data, size_t size, int character)
{
    size_t n = 0, i = 0;
#if defined(__SSE2__)
    // Sixteen byte counters, emptied before any can wrap.
    const __m128i wanted = _mm_set1_epi8(static_cast<char>(character));
    // A match makes cmpeq give -1 in that lane, and subtracting it adds one. Capping a round at
    // 255 blocks keeps each byte lane at 255 or below. _mm_sad_epu8 against zero sums each half's
    // eight lanes into words 0 and 4. Example: 40 bytes make 2 blocks here and leave 8 for the
    // byte loop.
    while (size - i >= 16) {
        size_t steps = (size - i) / 16;
        if (steps > 255)
            steps = 255;
        __m128i counters = _mm_setzero_si128();
        for (size_t k = 0; k < steps; k++, i += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(data + i));
            counters = _mm_sub_epi8(counters, _mm_cmpeq_epi8(bytes, wanted));
        }
        __m128i sums = _mm_sad_epu8(counters, _mm_setzero_si128());
        n += static_cast<size_t>(_mm_cvtsi128_si32(sums)) + static_cast<size_t>(_mm_extract_epi16(sums, 4));
    }
#endif
    for (char c = static_cast<char>(character); i < size; i++)
        n += data[i] == c;
    return n;
}

// Answers the offset just after the count-th newline, or size if there are fewer, and sets found
// to the newlines passed. Example: newlines at 10 and 20 in 30 bytes with count 3: the line loop
// moves to 11, then 21, finds no more, and answers 30 with found 2.
size_t strutl_skip_lines(const char *data, size_t size, size_t count, size_t *found)
{
    size_t at = 0, passed = 0;
    // Whole steps while the line sought lies beyond them, then line by line.
    while (count - passed > 0 && size - at > skip_step) {
        size_t here = strutl_count_char(data + at, skip_step, '\n');
        if (here >= count - passed)
            break;
        passed += here;
        at += skip_step;
    }
    // With count 0, neither loop runs and the answer is offset 0.
    for (; passed < count && at < size; passed++) {
        const void *nl = memchr(data + at, '\n', size - at);
        if (!nl) {
            at = size;
            break;
        }
        at = static_cast<size_t>(static_cast<const char *>(nl) - data) + 1;
    }
    if (found)
        *found = passed;
    return at;
}

} // extern "C"
