// UTF-8 into wide units, checked against a byte-by-byte decoder written
// here: random byte strings that mix ASCII, valid characters and every
// faulty shape, counted and converted with the count cut anywhere, into
// a separate buffer and in place as the string source expands a block.
// Before the X headers, whose macros its names would meet.
#include <gtest/gtest.h>

#include <Xm/RendTextP.h>

#include <clocale>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

struct Decoded {
    std::vector<uint32_t> units;
    size_t used = 0;
};

// Strict UTF-8 the plain way: a lead, its continuation bytes, then the
// value's range. A byte that starts no character is 0xDC00 + the byte and
// the next byte starts again; NUL ends the text.
Decoded reference(const std::string& s, size_t max_chars)
{
    Decoded d;
    size_t i = 0;
    while (i < s.size() && d.units.size() < max_chars) {
        const unsigned char c = s[i];
        if (c == 0)
            break;
        if (c < 0x80) {
            d.units.push_back(c);
            ++i;
            continue;
        }
        size_t len = 0;
        uint32_t cp = 0, least = 0;
        if (c >= 0xC0 && c <= 0xDF)
            len = 2, cp = c & 0x1F, least = 0x80;
        else if (c >= 0xE0 && c <= 0xEF)
            len = 3, cp = c & 0x0F, least = 0x800;
        else if (c >= 0xF0 && c <= 0xF7)
            len = 4, cp = c & 0x07, least = 0x10000;
        bool ok = len > 0 && i + len <= s.size();
        for (size_t j = 1; ok && j < len; ++j) {
            const unsigned char b = s[i + j];
            ok = (b & 0xC0) == 0x80;
            cp = cp << 6 | (b & 0x3F);
        }
        ok = ok && cp >= least && cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
        d.units.push_back(ok ? cp : 0xDC00 + c);
        i += ok ? len : 1;
    }
    d.used = i;
    return d;
}

std::string encode(uint32_t cp)
{
    std::string o;
    if (cp < 0x80) {
        o += char(cp);
    } else if (cp < 0x800) {
        o += char(0xC0 | cp >> 6);
        o += char(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        o += char(0xE0 | cp >> 12);
        o += char(0x80 | (cp >> 6 & 0x3F));
        o += char(0x80 | (cp & 0x3F));
    } else {
        o += char(0xF0 | cp >> 18);
        o += char(0x80 | (cp >> 12 & 0x3F));
        o += char(0x80 | (cp >> 6 & 0x3F));
        o += char(0x80 | (cp & 0x3F));
    }
    return o;
}

class Generator {
public:
    explicit Generator(uint32_t seed) : rng_(seed) {}

    // A text of about `size` bytes in which `faulty` pieces of eight may
    // hold a fault.
    std::string text(size_t size, uint32_t faulty)
    {
        std::string s;
        while (s.size() < size)
            s += pick(8) < faulty ? piece() : valid_run();
        return s;
    }

private:
    uint32_t pick(uint32_t n) { return std::uniform_int_distribution<uint32_t>(0, n - 1)(rng_); }
    uint32_t range(uint32_t lo, uint32_t hi) { return std::uniform_int_distribution<uint32_t>(lo, hi)(rng_); }
    char cont() { return char(range(0x80, 0xBF)); }

    uint32_t scalar(int bytes)
    {
        static const uint32_t edges[] = {0x80, 0x7FF, 0x800, 0xD7FF, 0xE000, 0xFFFF, 0x10000, 0x10FFFF};
        if (pick(6) == 0)
            return edges[pick(8)];
        switch (bytes) {
        case 2: return range(0x80, 0x7FF);
        case 3: {
            const uint32_t cp = range(0x800, 0xFFFF - 0x800);
            return cp >= 0xD800 ? cp + 0x800 : cp;
        }
        default: return range(0x10000, 0x10FFFF);
        }
    }

    // Characters of one length in a row, as scripts come.
    std::string valid_run()
    {
        std::string o;
        const int bytes = int(range(1, 4)), count = int(range(1, 24));
        for (int k = 0; k < count; ++k)
            o += bytes == 1 ? std::string(1, char(range(1, 0x7F))) : encode(scalar(bytes));
        return o;
    }

    std::string piece()
    {
        std::string o;
        switch (pick(14)) {
        case 0: return valid_run();
        case 1: return valid_run();
        case 2: return std::string(range(1, 40), char(range(0x20, 0x7E)));
        case 3: // overlong
            switch (pick(4)) {
            case 0: return {char(range(0xC0, 0xC1)), cont()};
            case 1: return {char(0xE0), char(range(0x80, 0x9F)), cont()};
            case 2: return {char(0xF0), char(range(0x80, 0x8F)), cont(), cont()};
            default: return {char(0xF8 + pick(8)), cont(), cont(), cont()};
            }
        case 4: return {char(0xED), char(range(0xA0, 0xBF)), cont()};         // surrogate
        case 5: return {char(0xF4), char(range(0x90, 0xBF)), cont(), cont()}; // above U+10FFFF
        case 6: return {char(range(0xF5, 0xFF)), cont(), cont()};
        case 7: { // cut short, before ASCII or another lead
            const std::string full = encode(scalar(int(range(2, 4))));
            o = full.substr(0, range(1, uint32_t(full.size()) - 1));
            return o + (pick(2) ? "a" : encode(scalar(int(range(2, 4)))));
        }
        case 8: return std::string(range(1, 4), cont()); // stray continuation bytes
        case 9: return {char(range(0x80, 0xFF))};
        case 10: return {char(range(0xC2, 0xDF)), char(range(0x80, 0xBF))}; // C1 controls and the like
        case 11: return pick(6) == 0 ? std::string(1, '\0') : "x";
        case 12: { // a valid character with one byte changed
            o = encode(scalar(int(range(2, 4))));
            o[pick(uint32_t(o.size()))] = char(pick(256));
            return o;
        }
        default: return "\n";
        }
    }

    std::mt19937 rng_;
};

class Utf8Units : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr); }
    void TearDown() override { setlocale(LC_ALL, "C"); }

    // Counting, converting into a buffer and converting in place, each
    // with at most max_chars, against the reference; `where` names the case.
    static void check(const std::string& s, size_t max_chars, const std::string& where)
    {
        SCOPED_TRACE(where);
        const Decoded want = reference(s, max_chars);
        const int n = int(want.units.size());
        int used = -1;
        ASSERT_EQ(_XmRendTextBytesToUnits(nullptr, s.data(), int(s.size()), int(max_chars), 4, &used), n);
        ASSERT_EQ(size_t(used), want.used);

        // Into a buffer: the units, and nothing written after them.
        const wchar_t guard = 0x5A5A5A5A;
        std::vector<wchar_t> out(max_chars + 8, guard);
        used = -1;
        ASSERT_EQ(_XmRendTextBytesToUnits(reinterpret_cast<char*>(out.data()), s.data(), int(s.size()), int(max_chars),
                                          4, &used),
                  n);
        ASSERT_EQ(size_t(used), want.used);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(uint32_t(out[size_t(k)]), want.units[size_t(k)]) << "unit " << k;
        for (size_t k = size_t(n); k < out.size(); ++k)
            ASSERT_EQ(out[k], guard) << "written past the units at " << k;

        // In place: the bytes that make the units at the end of their
        // extent, the units written from the start.
        std::vector<wchar_t> block(size_t(n) + 2, guard);
        char* units = reinterpret_cast<char*>(block.data());
        char* tail = units + size_t(n) * 4 - want.used;
        std::memcpy(tail, s.data(), want.used);
        ASSERT_EQ(_XmRendTextBytesToUnits(units, tail, int(want.used), n, 4, nullptr), n);
        for (int k = 0; k < n; ++k)
            ASSERT_EQ(uint32_t(block[size_t(k)]), want.units[size_t(k)]) << "in place, unit " << k;
        ASSERT_EQ(block[size_t(n)], guard);
    }
};

TEST_F(Utf8Units, RandomTextsMatchTheReference)
{
    Generator g(20261217);
    std::mt19937 rng(7);
    auto below = [&rng](size_t n) { return std::uniform_int_distribution<size_t>(0, n)(rng); };
    for (int round = 0; round < 6000; ++round) {
        // Faults everywhere, now and then, or none.
        const uint32_t faulty = round % 3 == 0 ? 8 : round % 3 == 1 ? 1 : 0;
        // Now and then a long one, for the counting of many blocks.
        const size_t size = round % 100 == 0 ? 9000 + below(12000) : below(180);
        // Faults land at every offset from the start of a block.
        const std::string s = std::string(round % 16, 'a') + g.text(size, faulty);
        const std::string where = "round " + std::to_string(round);
        check(s, s.size(), where);
        const size_t total = reference(s, s.size()).units.size();
        check(s, below(total + 1), where + ", cut");
        // A text with no NUL and valid throughout but for its end.
        std::string plain = s;
        for (char& c : plain)
            c = c == '\0' ? ' ' : c;
        check(plain, plain.size(), where + ", no NUL");
    }
}

TEST_F(Utf8Units, EveryFaultAtEveryOffsetOfABlock)
{
    const std::vector<std::string> faults = {"\xC0\xAF",     "\xC1\xBF",     "\xE0\x9F\xBF",       "\xF0\x8F\xBF\xBF",
                                             "\xED\xA0\x80", "\xED\xBF\xBF", "\xF4\x90\x80\x80",   "\xF5\x80\x80\x80",
                                             "\xFF",         "\x80",         "\xBF\xBF",           "\xE4\xB8",
                                             "\xF0\x9F\x98", "\xC3",         std::string(1, '\0'), "\xE4\xB8\xAD\xAD",
                                             "\xDF\xBF\xC2", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF",   "\xEE\x80\x80"};
    // Valid text of each width around the fault, so that it falls in any
    // byte of a block and straddles the blocks.
    const std::vector<std::string> fills = {"abcdefgh", "\xC3\xA9", "\xE4\xB8\xAD", "\xF0\x9F\x98\x80"};
    for (const std::string& fault : faults)
        for (const std::string& fill : fills)
            for (size_t offset = 0; offset < 48; ++offset) {
                std::string s;
                while (s.size() < offset)
                    s += offset - s.size() >= fill.size() ? fill : std::string(offset - s.size(), 'z');
                s += fault;
                const std::string after = s;
                for (int k = 0; k < 12; ++k)
                    s += fill;
                const std::string where = "offset " + std::to_string(offset) + " fill " + std::to_string(fill.size());
                check(s, s.size(), where);
                check(after, after.size(), where + ", at the end");
            }
}

} // namespace
