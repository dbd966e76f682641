// The rendition text widget's one pair of text conversions: the locale's
// multibyte text to the string source's units and back. Every byte that
// comes in goes out again as it was: a byte that is no character of the
// locale (or part of a sequence that would not come back the same) is kept
// as a unit that no character of the locale takes, the byte itself in
// 2-byte units and 0xDC00 + the byte in wide characters (no locale's
// multibyte conversion yields a surrogate). Drawing asks for the shown
// form, in which every unit is one character that the fonts can draw.
#include <Xm/RendTextP.h>

#include "ks/utf8.h"

#include <langinfo.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <climits>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

// What the conversions need to know of the locale's codeset, taken again
// whenever the locale changes.
struct Facts {
    std::string codeset;
    size_t mb_max = 0;
    bool utf8 = false;
    // Every byte from 1 to 0x7F is a character alone (`bytes`), and its
    // wide value is the byte (`ascii`).
    bool bytes = false;
    bool ascii = false;
    // The byte alone is a whole character.
    bool single[256] = {};
};

const Facts& facts()
{
    static Facts f;
    const char* codeset = nl_langinfo(CODESET);
    const size_t mb_max = MB_CUR_MAX;
    if (mb_max == f.mb_max && codeset && f.codeset == codeset)
        return f;
    f.codeset = codeset ? codeset : "";
    f.mb_max = mb_max;
    f.utf8 = f.codeset == "UTF-8";
    f.bytes = f.ascii = true;
    for (int b = 1; b < 256; ++b) {
        const char c = char(b);
        std::mbstate_t st{};
        wchar_t wc = 0;
        const size_t k = std::mbrtowc(&wc, &c, 1, &st);
        f.single[b] = k == 1;
        if (b < 0x80 && k != 1)
            f.bytes = false;
        if (b < 0x80 && (k != 1 || wc != wchar_t(b)))
            f.ascii = false;
    }
    return f;
}

constexpr uint32_t kEscape = 0xDC00;

bool is_escape(uint32_t u) { return (u & ~0xFFu) == kEscape; }

// Of the eight bytes at p, how many come before the first that is not
// ASCII or is NUL.
int ascii_prefix(const unsigned char* p)
{
    uint64_t v;
    std::memcpy(&v, p, 8);
    const uint64_t high = 0x8080808080808080ull;
    // The lowest byte flagged is exact: a borrow only runs upwards.
    const uint64_t stop = ((v - 0x0101010101010101ull) & ~v & high) | (v & high);
    if (stop == 0)
        return 8;
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    return __builtin_ctzll(stop) / 8;
#else
    int n = 0;
    while (n < 8 && p[n] && p[n] < 0x80)
        ++n;
    return n;
#endif
}

bool ascii8(const unsigned char* p) { return ascii_prefix(p) == 8; }

using ks::utf8_decode;

char* utf8_encode(char* o, uint32_t cp)
{
    if (cp < 0x80) {
        *o++ = char(cp);
    } else if (cp < 0x800) {
        *o++ = char(0xC0 | (cp >> 6));
        *o++ = char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *o++ = char(0xE0 | (cp >> 12));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    } else {
        *o++ = char(0xF0 | (cp >> 18));
        *o++ = char(0x80 | ((cp >> 12) & 0x3F));
        *o++ = char(0x80 | ((cp >> 6) & 0x3F));
        *o++ = char(0x80 | (cp & 0x3F));
    }
    return o;
}

// Where a unit goes: `out` units of `unit` bytes, or nowhere when only
// counting. A unit is written only after the bytes it stands for were
// read, so the bytes may lie further on in the same block (see
// _XmRendTextLongestCharacter).
struct Sink {
    char* out;
    int unit;
    size_t n = 0;
    void put(uint32_t u)
    {
        if (out) {
            switch (unit) {
            case 1: out[n] = char(u); break;
            case 2: reinterpret_cast<uint16_t*>(out)[n] = uint16_t(u); break;
            default: reinterpret_cast<wchar_t*>(out)[n] = wchar_t(u); break;
            }
        }
        ++n;
    }
};

// The escape of a byte in the given unit size.
uint32_t escape_of(unsigned char b, int unit) { return unit == 4 ? kEscape + b : b; }

// Of the sixteen bytes at p, how many come before the first that is not
// ASCII or is NUL; with SSE2 the run itself is widened into wide
// characters at out when all sixteen are (Write).
template <bool Write> size_t ascii_run16(wchar_t* out, const unsigned char* p)
{
#if defined(__SSE2__) && __SIZEOF_WCHAR_T__ == 4
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i zero = _mm_setzero_si128();
    const unsigned stop = unsigned(_mm_movemask_epi8(v)) | unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(v, zero)));
    if (stop != 0)
        return size_t(__builtin_ctz(stop));
    if (Write) {
        const __m128i lo = _mm_unpacklo_epi8(v, zero), hi = _mm_unpackhi_epi8(v, zero);
        auto* o = reinterpret_cast<__m128i*>(out);
        _mm_storeu_si128(o, _mm_unpacklo_epi16(lo, zero));
        _mm_storeu_si128(o + 1, _mm_unpackhi_epi16(lo, zero));
        _mm_storeu_si128(o + 2, _mm_unpacklo_epi16(hi, zero));
        _mm_storeu_si128(o + 3, _mm_unpackhi_epi16(hi, zero));
    }
    return 16;
#else
    const int a = ascii_prefix(p);
    const size_t run = a < 8 ? size_t(a) : 8 + size_t(ascii_prefix(p + 8));
    if (Write && run == 16)
        for (size_t k = 0; k < 16; ++k)
            out[k] = wchar_t(p[k]);
    return run;
#endif
}

#if defined(__SSE2__)
// Of the whole sixteen-byte blocks at in (which starts a character), the
// longest prefix that is whole characters of strict UTF-8 without NUL, and
// in `conts` the count of its continuation bytes: it holds prefix - conts
// characters. `clean` tells whether the blocks ran out before a fault.
size_t utf8_valid_prefix(const unsigned char* in, size_t bytes, size_t* conts, bool* clean)
{
    const __m128i zero = _mm_setzero_si128();
    auto set = [](int b) { return _mm_set1_epi8(char(b)); };
    __m128i prev = zero, acc = zero, total = zero;
    size_t s = 0;
    int pending = 0;
    bool ascii = true;
    *clean = true;
    for (; bytes - s >= 16; s += 16) {
        const __m128i cur = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + s));
        // ASCII after ASCII needs no more than to have no NUL.
        const bool high = _mm_movemask_epi8(cur) != 0;
        if (!high && ascii) {
            if (_mm_movemask_epi8(_mm_cmpeq_epi8(cur, zero)) != 0) {
                *clean = false;
                break;
            }
            prev = cur;
            continue;
        }
        ascii = !high;
        // The one, two and three bytes before each byte.
        const __m128i p1 = _mm_or_si128(_mm_slli_si128(cur, 1), _mm_srli_si128(prev, 15));
        const __m128i p2 = _mm_or_si128(_mm_slli_si128(cur, 2), _mm_srli_si128(prev, 14));
        const __m128i p3 = _mm_or_si128(_mm_slli_si128(cur, 3), _mm_srli_si128(prev, 13));
        // A continuation byte stands where, and only where, a lead before
        // it asks for one.
        const __m128i cont = _mm_cmplt_epi8(cur, set(0xC0));
        const __m128i asked = _mm_or_si128(_mm_or_si128(_mm_subs_epu8(p1, set(0xBF)), _mm_subs_epu8(p2, set(0xDF))),
                                           _mm_subs_epu8(p3, set(0xEF)));
        __m128i bad = _mm_cmpeq_epi8(cont, _mm_cmpeq_epi8(asked, zero));
        // No NUL, no byte that starts nothing (C0, C1, F5 to FF).
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(cur, zero));
        bad = _mm_or_si128(bad, _mm_subs_epu8(cur, set(0xF4)));
        bad = _mm_or_si128(bad, _mm_cmpeq_epi8(_mm_and_si128(cur, set(0xFE)), set(0xC0)));
        // The second byte's range: no overlong form (after E0 and F0), no
        // surrogate (ED), nothing above U+10FFFF (F4).
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(p1, set(0xE0)), _mm_cmplt_epi8(cur, set(0xA0))));
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(p1, set(0xED)), _mm_cmpgt_epi8(cur, set(0x9F))));
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(p1, set(0xF0)), _mm_cmplt_epi8(cur, set(0x90))));
        bad = _mm_or_si128(bad, _mm_and_si128(_mm_cmpeq_epi8(p1, set(0xF4)), _mm_cmpgt_epi8(cur, set(0x8F))));
        if (_mm_movemask_epi8(_mm_cmpeq_epi8(bad, zero)) != 0xFFFF) {
            *clean = false;
            break;
        }
        // Counted bytewise, added up before a lane can overflow.
        acc = _mm_sub_epi8(acc, cont);
        if (++pending == 255) {
            total = _mm_add_epi64(total, _mm_sad_epu8(acc, zero));
            acc = zero;
            pending = 0;
        }
        prev = cur;
    }
    total = _mm_add_epi64(total, _mm_sad_epu8(acc, zero));
    size_t n = size_t(_mm_cvtsi128_si64(total)) + size_t(_mm_cvtsi128_si64(_mm_unpackhi_epi64(total, total)));
    // A character that the last block leaves unfinished is not part of it.
    for (size_t k = 1; k <= 3 && k <= s; ++k) {
        if ((in[s - k] & 0xC0) != 0x80) {
            if (in[s - k] >= (k == 1 ? 0xC0 : k == 2 ? 0xE0 : 0xF0)) {
                n -= k - 1;
                s -= k;
            }
            break;
        }
    }
    *conts = n;
    return s;
}
#endif

// Strict UTF-8 into wide characters (or only counted) from in up to the
// first character that starts at or after `stop`: runs of ASCII sixteen
// bytes at a time and no library call. Each unit is written after its
// bytes were read: a run shorter than sixteen is written unit by unit,
// since in one block the units behind it may still be unread bytes.
template <bool Write>
size_t utf8_stretch(wchar_t* out, const unsigned char* in, size_t bytes, size_t stop, size_t max_chars, size_t& n)
{
    size_t i = 0;
    while (i < stop && n < max_chars) {
        if (bytes - i >= 16 && max_chars - n >= 16) {
            const size_t run = ascii_run16<Write>(Write ? out + n : nullptr, in + i);
            if (Write && run < 16)
                for (size_t k = 0; k < run; ++k)
                    out[n + k] = wchar_t(in[i + k]);
            i += run;
            n += run;
            if (run == 16)
                continue;
        }
        if (i >= stop || n >= max_chars)
            break;
        uint32_t cp = in[i];
        if (cp == 0)
            break;
        if (cp < 0x80) {
            if (Write)
                out[n] = wchar_t(cp);
            ++i;
            ++n;
            continue;
        }
        // Characters of more than one byte come in runs: stay with them.
        do {
            int k = utf8_decode(in + i, bytes - i, &cp);
            if (k == 0) {
                cp = kEscape + in[i];
                k = 1;
            }
            if (Write)
                out[n] = wchar_t(cp);
            i += size_t(k);
            ++n;
        } while (i < stop && n < max_chars && in[i] >= 0x80);
    }
    return i;
}

// The common case of a UTF-8 locale. Counting finds stretches of valid
// text a block at a time and counts their characters from their
// continuation bytes; what is not valid goes character by character.
template <bool Write>
size_t utf8_to_wide(wchar_t* out, const unsigned char* in, size_t bytes, size_t max_chars, size_t* chars)
{
    size_t i = 0, n = 0;
#if defined(__SSE2__)
    while (!Write && i < bytes && n < max_chars) {
        // No more bytes than characters may still come, which the prefix
        // cannot then overrun.
        const size_t ahead = std::min(bytes - i, max_chars - n);
        if (ahead >= 16) {
            size_t conts = 0;
            bool clean = true;
            const size_t valid = utf8_valid_prefix(in + i, ahead, &conts, &clean);
            i += valid;
            n += valid - conts;
            if (clean)
                continue;
        }
        // Past a fault, or near the end, for a while character by character.
        const size_t step =
            utf8_stretch<false>(nullptr, in + i, bytes - i, std::min<size_t>(bytes - i, 64), max_chars, n);
        i += step;
        if (step == 0)
            break; // NUL
    }
#endif
    i += utf8_stretch<Write>(out, in + i, bytes - i, bytes - i, max_chars, n);
    *chars = n;
    return i;
}

size_t bytes_to_units(Sink& s, const unsigned char* in, size_t bytes, size_t max_chars, const Facts& f)
{
    if (f.utf8 && s.unit == 4) {
        auto* out = reinterpret_cast<wchar_t*>(s.out);
        return s.out ? utf8_to_wide<true>(out, in, bytes, max_chars, &s.n)
                     : utf8_to_wide<false>(out, in, bytes, max_chars, &s.n);
    }
    const int unit = s.unit;
    // Where a byte below 0x80 is its own unit: runs of them go eight at a time.
    const bool fast = unit == 4 ? f.ascii : f.bytes;
    size_t i = 0;
    std::mbstate_t st{};
    while (i < bytes && s.n < max_chars && in[i]) {
        if (fast && in[i] < 0x80) {
            while (bytes - i >= 8 && max_chars - s.n >= 8 && ascii8(in + i)) {
                unsigned char run[8];
                std::memcpy(run, in + i, 8);
                for (unsigned char b : run)
                    s.put(b);
                i += 8;
            }
            if (i < bytes && s.n < max_chars && in[i] && in[i] < 0x80)
                s.put(in[i++]);
            continue;
        }
        const size_t left = bytes - i;
        if (unit == 2) {
            const size_t k = std::mbrlen(reinterpret_cast<const char*>(in + i), std::min<size_t>(left, 2), &st);
            if (k == 2) {
                s.put(uint32_t(in[i]) << 8 | in[i + 1]);
                i += 2;
            } else {
                // A character of one byte, or a byte that is none: both
                // are the byte's own value, which no two-byte character has.
                if (k != 1)
                    st = std::mbstate_t{};
                s.put(in[i++]);
            }
            continue;
        }
        wchar_t wc = 0;
        const size_t k = std::mbrtowc(&wc, reinterpret_cast<const char*>(in + i), std::min(left, f.mb_max), &st);
        if (k == size_t(-1) || k == size_t(-2) || k == 0) {
            st = std::mbstate_t{};
            s.put(escape_of(in[i++], unit));
            continue;
        }
        // Some codesets read two byte sequences as one character; those
        // that would not be written back the same stay bytes.
        char back[MB_LEN_MAX];
        std::mbstate_t wst{};
        const size_t n = std::wcrtomb(back, wc, &wst);
        if (n == k && std::memcmp(back, in + i, k) == 0) {
            s.put(uint32_t(wc));
        } else {
            unsigned char seq[MB_LEN_MAX];
            std::memcpy(seq, in + i, k);
            for (size_t j = 0; j < k && s.n < max_chars; ++j)
                s.put(escape_of(seq[j], unit));
        }
        i += k;
    }
    return i;
}

// The shown form of a stray byte in a UTF-8 locale: its Latin-1 letter,
// else the replacement character.
char* shown_utf8_byte(char* o, unsigned char b)
{
    if ((b >= 0xA1 && b != 0xAD) || (b > 0 && b < 0x80))
        return utf8_encode(o, b);
    return utf8_encode(o, 0xFFFD);
}

// Sixteen units at p, all ASCII and none zero.
bool ascii_units16(const wchar_t* p)
{
    uint32_t any = 0, below = 0;
    for (int k = 0; k < 16; ++k) {
        any |= uint32_t(p[k]);
        below |= uint32_t(p[k]) - 1u;
    }
    return any < 0x80 && below < 0x80;
}

char* wide_to_bytes(char* o, const wchar_t* in, size_t n, bool shown, const Facts& f, int* unwritable)
{
    std::mbstate_t st{};
    // Runs of ASCII go sixteen at a time; where a run was found short, the
    // next sixteen units go one by one.
    size_t one_by_one = 0;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t u = uint32_t(in[i]);
        if (f.ascii && u - 1u < 0x7F) {
            if (i >= one_by_one && n - i >= 16) {
                if (ascii_units16(in + i)) {
                    char run[16];
                    for (int k = 0; k < 16; ++k)
                        run[k] = char(in[i + k]);
                    std::memcpy(o, run, 16);
                    o += 16;
                    i += 15;
                    continue;
                }
                one_by_one = i + 16;
            }
            *o++ = char(u);
            continue;
        }
        if (u == 0)
            break;
        if (is_escape(u) && u != kEscape) {
            const unsigned char b = u & 0xFF;
            if (!shown)
                *o++ = char(b);
            else if (f.utf8)
                o = shown_utf8_byte(o, b);
            else
                *o++ = '?';
            continue;
        }
        if (f.utf8) {
            if (u <= 0x10FFFF && (u < 0xD800 || u > 0xDFFF)) {
                o = utf8_encode(o, u);
                continue;
            }
        } else {
            const size_t k = std::wcrtomb(o, in[i], &st);
            if (k != size_t(-1)) {
                o += k;
                continue;
            }
            st = std::mbstate_t{};
        }
        // A wide character that the locale cannot write.
        if (unwritable)
            ++*unwritable;
        o = shown && f.utf8 ? utf8_encode(o, 0xFFFD) : (*o++ = '?', o);
    }
    return o;
}

} // namespace

extern "C" {

int _XmRendTextBytesToUnits(char* units, const char* bytes, int num_bytes, int max_chars, int unit_size,
                            int* bytes_used)
{
    if (bytes_used)
        *bytes_used = 0;
    if (!bytes || num_bytes <= 0 || max_chars <= 0)
        return 0;
    Sink s{units, unit_size};
    const auto* in = reinterpret_cast<const unsigned char*>(bytes);
    size_t used;
    if (unit_size == 1) {
        // Bytes are their own units.
        used = size_t(std::min(num_bytes, max_chars));
        if (units)
            std::memmove(units, bytes, used);
        s.n = used;
    } else {
        used = bytes_to_units(s, in, size_t(num_bytes), size_t(max_chars), facts());
    }
    if (bytes_used)
        *bytes_used = int(used);
    return int(s.n);
}

int _XmRendTextUnitsToBytes(char* bytes, const char* units, int num_units, int unit_size, Boolean shown,
                            int* unwritable)
{
    if (unwritable)
        *unwritable = 0;
    char* o = bytes;
    if (units && num_units > 0) {
        const size_t n = size_t(num_units);
        if (unit_size == 1) {
            std::memmove(o, units, n);
            o += n;
        } else if (unit_size == 2) {
            const Facts& f = facts();
            const auto* in = reinterpret_cast<const uint16_t*>(units);
            for (size_t i = 0; i < n && in[i]; ++i) {
                const uint16_t u = in[i];
                if (u > 0xFF) {
                    *o++ = char(u >> 8);
                    *o++ = char(u & 0xFF);
                } else {
                    *o++ = shown && !f.single[u] ? '?' : char(u);
                }
            }
        } else {
            o = wide_to_bytes(o, reinterpret_cast<const wchar_t*>(units), n, shown, facts(), unwritable);
        }
    }
    *o = '\0';
    return int(o - bytes);
}

int _XmRendTextUnitBytes(int unit_size)
{
    const int mb = int(MB_CUR_MAX);
    return std::max(mb, unit_size);
}

int _XmRendTextLongestCharacter(void)
{
    // Strict UTF-8 has no character longer than four bytes.
    const Facts& f = facts();
    return f.utf8 ? 4 : int(f.mb_max);
}

int _XmRendTextCountCharacters(char* str, int num_count_bytes)
{
    if (!str || num_count_bytes <= 0)
        return 0;
    return _XmRendTextBytesToUnits(nullptr, str, num_count_bytes, num_count_bytes, _XmRendTextCharSizeForLocale(),
                                   nullptr);
}

int _XmRendTextBytesToCharacters(char* characters, char* bytes, int num_chars, Boolean add_null_terminator,
                                 int max_char_size)
{
    int stored = 0;
    if (num_chars > 0 && bytes) {
        // Motif's form knows no byte count: the text runs to its NUL, and
        // no character is longer than the largest of the locale.
        const size_t room = size_t(num_chars) * std::max<size_t>(MB_CUR_MAX, 1);
        const int length = int(strnlen(bytes, std::min<size_t>(room, size_t(INT32_MAX))));
        stored = _XmRendTextBytesToUnits(characters, bytes, length, num_chars, max_char_size, nullptr);
    }
    if (add_null_terminator && characters)
        std::memset(characters + size_t(stored) * max_char_size, 0, size_t(max_char_size));
    return stored;
}

int _XmRendTextCharactersToBytes(char* bytes, char* characters, int num_chars, int max_char_size)
{
    if (!bytes)
        return 0;
    return _XmRendTextUnitsToBytes(bytes, characters, num_chars, max_char_size, False, nullptr);
}

char* _XmRendTextWideToBytes(const wchar_t* wide, int count, int* length, int* unwritable)
{
    const size_t n = !wide ? 0 : count < 0 ? std::wcslen(wide) : size_t(count);
    char* out = XtMalloc(Cardinal(n * size_t(_XmRendTextUnitBytes(4)) + 1));
    const int bytes = _XmRendTextUnitsToBytes(out, reinterpret_cast<const char*>(wide), int(n), 4, False, unwritable);
    if (length)
        *length = bytes;
    return out;
}

wchar_t* _XmRendTextBytesToWide(const char* bytes, int length, int* count)
{
    const int n = !bytes ? 0 : length < 0 ? int(std::strlen(bytes)) : length;
    auto* out = reinterpret_cast<wchar_t*>(XtMalloc(Cardinal(sizeof(wchar_t) * (size_t(n) + 1))));
    const int chars = _XmRendTextBytesToUnits(reinterpret_cast<char*>(out), bytes, n, n, 4, nullptr);
    out[chars] = 0;
    if (count)
        *count = chars;
    return out;
}

char* XmRendTextShownString(const char* text)
{
    const int n = text ? int(std::strlen(text)) : 0;
    const int unit = _XmRendTextCharSizeForLocale();
    if (unit == 1) {
        char* copy = XtMalloc(Cardinal(n + 1));
        std::memcpy(copy, text ? text : "", size_t(n) + 1);
        return copy;
    }
    char* units = XtMalloc(Cardinal(size_t(n + 1) * unit));
    const int chars = _XmRendTextBytesToUnits(units, text, n, n, unit, nullptr);
    char* out = XtMalloc(Cardinal(size_t(chars) * size_t(_XmRendTextUnitBytes(unit)) + 1));
    _XmRendTextUnitsToBytes(out, units, chars, unit, True, nullptr);
    XtFree(units);
    return out;
}

} // extern "C"
