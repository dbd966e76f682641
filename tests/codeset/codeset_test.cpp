// Codeset detection, conversion, locale probe and export of the codeset
// functions. Multi-byte fixtures come from nkf (tests/codeset/fixtures).
#include "test_support.h"
#include "vexa/ks_codeset.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace {

using vexa_test::ScopedEnv;

std::string fixture(const char *name)
{
    // Reads the fixture whole and in binary mode, so its bytes pass unchanged. A missing file
    // fails the test and yields an empty string.
    const std::string path = std::string(VEXA_SOURCE_DIR) + "/tests/codeset/fixtures/" + name;
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ks_codeset_t detect(const std::string &text)
{
    // Passes the string's bytes and its length. c_str keeps a NUL after them, which the last-byte
    // test relies on.
    return ks_codeset_detect_codeset(text.c_str(), static_cast<int>(text.size()));
}

/* Places `text` so that the byte after it is the last readable byte before a
 * page that faults on any access. */
class GuardedBuffer {
public:
    GuardedBuffer()
    {
        page_ = static_cast<size_t>(sysconf(_SC_PAGESIZE));
        // Two pages are mapped. The first stays writable and the second is made inaccessible, so
        // any read past the end of the first page faults.
        void *p = mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        // Without the mapping no guarded test can run, so the process stops.
        if (p == MAP_FAILED)
            std::abort();
        base_ = static_cast<char *>(p);
        mprotect(base_ + page_, page_, PROT_NONE);
    }
    ~GuardedBuffer() { munmap(base_, 2 * page_); }
    // `text` plus its one readable trailing byte.
    const char *place(const std::string &text, char after)
    {
        // The start is chosen so that the text and its trailing byte end on the last byte of the
        // readable page. The text must be shorter than a page.
        char *start = base_ + page_ - text.size() - 1;
        std::memcpy(start, text.data(), text.size());
        start[text.size()] = after;
        return start;
    }

private:
    // The system page size, read once in the constructor.
    size_t page_;
    char *base_;
};

struct DetectCase {
    const char *what;
    std::string bytes;
    ks_codeset_t expected;
};

TEST(CodesetDetect, Patterns)
{
    // Each row names the detection case it reaches, and its bytes are chosen to end in that case's
    // codeset.
    const DetectCase cases[] = {
        {"empty", "", KS_CODESET_ASCII},
        {"plain ASCII with controls", "int main() {\treturn 0;}\r\n", KS_CODESET_ASCII},
        {"ESC without dollar is passed over", "a\x1b(Bb", KS_CODESET_ASCII},
        {"DEL 0x80 0xA0 0xFF count for nothing", "\x7f\x80\xa0\xff", KS_CODESET_ASCII},
        {"case 1: Shift_JIS pairs only", "\x82\xa0\x8a\xbf\xe0\x40\xef\xfc", KS_CODESET_SJIS},
        {"0x8F is a Shift_JIS lead", "\x8f\x40", KS_CODESET_SJIS},
        {"case 2: EUC-JP with half-width kana", "\x8e\xb1\xa4\xa2\xb4\xc1", KS_CODESET_EUCJP},
        {"case 2: 0xF0-0xFD lead with 0xE0-0xFD trail", "\xf0\xe0", KS_CODESET_EUCJP},
        {"case 3: Shift_JIS with half-width kana", "\x82\xa0\xb1\xb2", KS_CODESET_SJIS},
        {"case 5: 0xA1-0xDF pairs only", "\xa4\xa2\xb4\xc1", KS_CODESET_EUCJP},
        {"case 5: lone kana before a space", "\xb1 \xb2\r", KS_CODESET_SJIS},
        {"case 5: trail 0xE0-0xFE is EUC only", "\xb1\xe0\xb1 ", KS_CODESET_EUCJP},
        {"case 5: 0xFE lead", "\xfe\xa1", KS_CODESET_EUCJP},
        {"case 6: ISO-2022-JP kanji escape", "ab\x1b$B0!\x1b(Bcd", KS_CODESET_ISO2022JP},
        {"case 6: ESC $ @ and ESC $ K count too", "\x1b$@..\x1b(B.x\x1b$K..\x1b(B.y", KS_CODESET_ISO2022JP},
        {"ESC $ with another final byte counts nothing", "\x1b$A0!\x1b(Bcd", KS_CODESET_ASCII},
        {"case 9: more Shift_JIS than EUC-JP", "\x82\xa0\x82\xa2\xa4\xe0", KS_CODESET_SJIS},
        {"case 10: more EUC-JP than Shift_JIS", "\xa4\xe0\xa4\xe0\x82\xa0", KS_CODESET_EUCJP},
        {"case 11: more kanji escapes than pairs", "\x1b$B\x1b(B...\x1b$B\x1b(B...\x82\xa0", KS_CODESET_ISO2022JP},
        {"case 12: as much Shift_JIS as EUC-JP", "\x82\xa0\xa4\xe0", KS_CODESET_UNKNOWN},
        {"the three bytes after the closing ESC are passed over", "\x1b$B\x1b(B\xa4\xa2xx", KS_CODESET_ISO2022JP},
    };
    // The row's label identifies the failing case.
    for (const auto &c : cases)
        EXPECT_EQ(detect(c.bytes), c.expected) << c.what;
}

TEST(CodesetDetect, LastByteLooksAtTheTerminator)
{
    // A kana byte at the end pairs with the terminating NUL: half-width kana.
    EXPECT_EQ(detect("abc\xb1"), KS_CODESET_SJIS);
    // A lead byte at the end pairs with whatever byte follows the length.
    const char text[] = "\x82\xa0";
    // Length 1 covers only the first byte. The second byte is read as the byte after the text, and
    // the pair it forms decides the result.
    EXPECT_EQ(ks_codeset_detect_codeset(text, 1), KS_CODESET_SJIS);
}

TEST(CodesetDetect, NullOrNegativeLengthIsEmpty)
{
    // A null text with length 5 and a negative length are both treated as empty input, which
    // detects as ASCII.
    EXPECT_EQ(ks_codeset_detect_codeset(nullptr, 5), KS_CODESET_ASCII);
    EXPECT_EQ(ks_codeset_detect_codeset("\x82\xa0", -3), KS_CODESET_ASCII);
}

TEST(CodesetDetect, FixturesFromAnIndependentConverter)
{
    EXPECT_EQ(detect(fixture("japanese.eucjp")), KS_CODESET_EUCJP);
    EXPECT_EQ(detect(fixture("japanese.sjis")), KS_CODESET_SJIS);
    EXPECT_EQ(detect(fixture("japanese.jis")), KS_CODESET_ISO2022JP);
    // Only the first seven bytes of the UTF-8 fixture are passed, and they detect as ASCII.
    EXPECT_EQ(detect(fixture("japanese.utf8").substr(0, 7)), KS_CODESET_ASCII);
}

TEST(CodesetDetect, NeverReadsPastTheByteAfterTheText)
{
    GuardedBuffer guard;
    // The escape's third byte and the search for the next ESC lie beyond the
    // one readable byte: looking there faults.
    const char *t = guard.place("a\x1b", '$');
    // Length 2 leaves '$' as the one readable byte after the text, so the escape cannot complete
    // and nothing counts.
    EXPECT_EQ(ks_codeset_detect_codeset(t, 2), KS_CODESET_ASCII);
    t = guard.place("\x1b$B0!", '\0');
    // A complete five-byte kanji escape followed by NUL counts as ISO-2022-JP without any read
    // beyond the NUL.
    EXPECT_EQ(ks_codeset_detect_codeset(t, 5), KS_CODESET_ISO2022JP);
    t = guard.place("\x1b$", 'B');
    // The escape's final byte lies outside the length of 2, so it is incomplete and counts
    // nothing.
    EXPECT_EQ(ks_codeset_detect_codeset(t, 2), KS_CODESET_ASCII);

    // A fixed seed keeps the 20000 random texts the same on every run.
    std::mt19937 rng(1234);
    const char alphabet[] = "\x1b$B@K(\x8e\x82\xa1\xb1\xe0\xf0\xfe\xff a";
    for (int round = 0; round < 20000; ++round) {
        // Lengths run from 0 to 11. Subtracting 1 from sizeof keeps the alphabet's own NUL
        // terminator out of the picks, for both the text and the trailing byte.
        std::string text(rng() % 12, ' ');
        for (char &ch : text)
            ch = alphabet[rng() % (sizeof alphabet - 1)];
        t = guard.place(text, alphabet[rng() % (sizeof alphabet - 1)]);
        const ks_codeset_t got = ks_codeset_detect_codeset(t, static_cast<int>(text.size()));
        // Any codeset in the range 0..4 is accepted; what matters is that no read reached the
        // guard page.
        ASSERT_GE(got, 0);
        ASSERT_LE(got, 4);
    }
}

TEST(CodesetTrace, GatedByVerbosityAndModuleLevel)
{
    // The rows show that tracing needs a verbosity of 2 or more and the module named, or all. A
    // ks_codeset:n suffix must reach 2, and an unset verbosity keeps tracing off.
    const struct {
        const char *verbosity;
        const char *modules;
        bool on;
    } cases[] = {
        {nullptr, nullptr, false},    {"2", "ks_codeset", true},      {"1", "ks_codeset", false},
        {"2", "ks_codeset:1", false}, {"2", "ks_codeset:2", true},    {"2", "qmr", false},
        {"5", "all", true},           {nullptr, "ks_codeset", false},
    };
    for (const auto &c : cases) {
        ScopedEnv verbosity("KS_VERBOSITY", c.verbosity);
        ScopedEnv modules("KS_TRACE", c.modules);
        testing::internal::CaptureStderr();
        // The detection result is the same whether or not tracing is on.
        EXPECT_EQ(detect("ab\x82\xa0\x82\xa0\x8e"), KS_CODESET_SJIS);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string counts = "Result: ASCII = 2, SJIS = 2, half_SJIS = 0, EUCJP = 1, EUCJP0212 = 0, "
                                   "ISO2022JP = 0, definite_EUCJP = 0\n\n";
        // The trace prints the tally of each pattern, then the case that decided.
        const std::string decision = "Detected SJIS, case 9\n\n";
        if (c.on) {
            EXPECT_NE(err.find(counts), std::string::npos) << err;
            EXPECT_NE(err.find(decision), std::string::npos) << err;
        } else {
            // Tracing off means nothing at all reaches standard error.
            EXPECT_EQ(err, "") << c.verbosity << " " << c.modules;
        }
    }
}

class CodesetConvert : public ::testing::Test {
protected:
    void SetUp() override
    {
        handle_ = ks_codeset_init_language();
        ASSERT_NE(handle_, nullptr);
    }
    void TearDown() override { ks_codeset_exit(handle_); }

    int convert(ks_codeset_t from, const std::string &source, std::string &out, int room)
    {
        // One byte beyond room is filled with '#' as a sentinel. If it changes, the converter
        // wrote past room.
        std::vector<char> buffer(static_cast<size_t>(room) + 1, '#');
        // Starts at -1, so a call that never sets length fails the GE check.
        int length = -1;
        // The target is 2 for a source of 1, and 1 for any other source.
        const int rc = ks_codeset_convert_encodings(handle_, from, from == 1 ? 2 : 1, source.data(),
                                                    static_cast<int>(source.size()), buffer.data(), room, &length);
        EXPECT_GE(length, 0);
        EXPECT_LE(length, room);
        EXPECT_EQ(buffer[static_cast<size_t>(room)], '#') << "wrote past the room";
        // A negative length yields empty output instead of a bad size.
        out.assign(buffer.data(), static_cast<size_t>(length < 0 ? 0 : length));
        return rc;
    }

    // Created in SetUp and handed to ks_codeset_exit in TearDown.
    _ks_codeset_language_t *handle_ = nullptr;
};

TEST_F(CodesetConvert, RoundTripAgreesWithNkf)
{
    const std::string euc = fixture("japanese.eucjp");
    const std::string sjis = fixture("japanese.sjis");
    std::string out;
    // The whole fixture, converted at room 1024 in each direction, must reproduce the other
    // fixture exactly.
    ASSERT_EQ(convert(KS_CODESET_EUCJP, euc, out, 1024), KS_CODESET_CONVERTED);
    EXPECT_EQ(out, sjis);
    ASSERT_EQ(convert(KS_CODESET_SJIS, sjis, out, 1024), KS_CODESET_CONVERTED);
    EXPECT_EQ(out, euc);
    // Line by line, as the engine converts.
    size_t start = 0;
    while (start < euc.size()) {
        // end is one past the newline, so each piece keeps its line ending.
        const size_t end = euc.find('\n', start) + 1;
        std::string back;
        // Each line goes one way and back at room 200 and must return unchanged.
        ASSERT_EQ(convert(KS_CODESET_EUCJP, euc.substr(start, end - start), out, 200), 0);
        ASSERT_EQ(convert(KS_CODESET_SJIS, out, back, 200), 0);
        EXPECT_EQ(back, euc.substr(start, end - start));
        start = end;
    }
}

TEST_F(CodesetConvert, Failures)
{
    struct Case {
        const char *what;
        ks_codeset_t from;
        std::string source;
        int room;
        int rc;
        std::string converted;
    };
    // converted holds what reached the output before the failure. For the room-3 row, only one
    // two-byte pair fits.
    const Case cases[] = {
        {"empty source", KS_CODESET_EUCJP, "", 10, KS_CODESET_CONVERTED, ""},
        {"invalid EUC-JP", KS_CODESET_EUCJP, "ab\xa4\x41", 10, KS_CODESET_INVALID_INPUT, "ab"},
        {"invalid Shift_JIS", KS_CODESET_SJIS, "\x82\xa0\x82\x20", 10, KS_CODESET_INVALID_INPUT, "\xa4\xa2"},
        {"truncated pair", KS_CODESET_EUCJP, "a\xa4", 10, KS_CODESET_FAILED, "a"},
        {"destination too small", KS_CODESET_EUCJP, "\xa4\xa2\xb4\xc1", 3, KS_CODESET_TOO_SMALL, "\x82\xa0"},
        {"no room at all", KS_CODESET_SJIS, "x", 0, KS_CODESET_TOO_SMALL, ""},
        {"from ISO-2022-JP", KS_CODESET_ISO2022JP, "\x1b$B0!\x1b(B", 20, KS_CODESET_FAILED, ""},
        {"from ASCII", KS_CODESET_ASCII, "abc", 20, KS_CODESET_FAILED, ""},
        {"from unknown", KS_CODESET_UNKNOWN, "abc", 20, KS_CODESET_FAILED, ""},
    };
    for (const auto &c : cases) {
        std::string out;
        EXPECT_EQ(convert(c.from, c.source, out, c.room), c.rc) << c.what;
        EXPECT_EQ(out, c.converted) << c.what;
    }
    // A failure leaves the converter usable for the next text.
    std::string out;
    // After every failure above, the same handle still converts a valid pair.
    EXPECT_EQ(convert(KS_CODESET_EUCJP, "\xa4\xa2", out, 10), KS_CODESET_CONVERTED);
    EXPECT_EQ(out, "\x82\xa0");
}

TEST_F(CodesetConvert, BadArgumentsFail)
{
    char buffer[8];
    int length = 99;
    // A negative source length fails and sets length to 0.
    EXPECT_EQ(ks_codeset_convert_encodings(handle_, 1, 2, "ab", -1, buffer, 8, &length), KS_CODESET_FAILED);
    EXPECT_EQ(length, 0);
    EXPECT_EQ(ks_codeset_convert_encodings(handle_, 1, 2, nullptr, 2, buffer, 8, &length), KS_CODESET_FAILED);
    EXPECT_EQ(ks_codeset_convert_encodings(handle_, 1, 2, "ab", 2, nullptr, 8, &length), KS_CODESET_FAILED);
    // A null length pointer is accepted, and the conversion succeeds.
    EXPECT_EQ(ks_codeset_convert_encodings(handle_, 1, 2, "ab", 2, buffer, 8, nullptr), KS_CODESET_CONVERTED);
}

TEST_F(CodesetConvert, TracesBytesLeftAndConverted)
{
    ScopedEnv verbosity("KS_VERBOSITY", "2");
    ScopedEnv modules("KS_TRACE", "ks_codeset");
    std::string out;
    testing::internal::CaptureStderr();
    // Four source bytes into room 3: one pair converts to two bytes and two input bytes remain,
    // which is what the trace reports.
    EXPECT_EQ(convert(KS_CODESET_EUCJP, "\xa4\xa2\xb4\xc1", out, 3), KS_CODESET_TOO_SMALL);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("inDataSize = 2\n"), std::string::npos) << err;
    EXPECT_NE(err.find("converted bytes = 2\n\n"), std::string::npos) << err;
}

TEST(CodesetConvertNoHandle, FailsWithTheInvalidHandleMessage)
{
    char buffer[8];
    int length = 99;
    testing::internal::CaptureStderr();
    const int rc = ks_codeset_convert_encodings(nullptr, 1, 2, "ab", 2, buffer, 8, &length);
    const std::string err = testing::internal::GetCapturedStderr();
    // A null handle fails, zeroes length and prints the invalid-object message.
    EXPECT_EQ(rc, KS_CODESET_FAILED);
    EXPECT_EQ(length, 0);
    EXPECT_NE(err.find("Invalid lang object"), std::string::npos) << err;
    ks_codeset_exit(nullptr); // accepted and ignored
}

TEST(CodesetLocale, NamesMapToCodesets)
{
    const struct {
        const char *name;
        ks_codeset_t expected;
    } cases[] = {
        {"ja_JP.eucJP", KS_CODESET_EUCJP}, {"ja_JP.ujis", KS_CODESET_EUCJP},
        {"EUC-JP", KS_CODESET_EUCJP},      {"ja_JP.eucjp@euro", KS_CODESET_EUCJP},
        {"ja_JP.SJIS", KS_CODESET_SJIS},   {"Shift_JIS", KS_CODESET_SJIS},
        {"CP932", KS_CODESET_SJIS},        {"C", KS_CODESET_ASCII},
        {"POSIX", KS_CODESET_ASCII},       {"ANSI_X3.4-1968", KS_CODESET_ASCII},
        {"C.UTF-8", KS_CODESET_UNKNOWN},   {"ja_JP.UTF-8", KS_CODESET_UNKNOWN},
        {"ja_JP", KS_CODESET_UNKNOWN},     {"ISO-8859-1", KS_CODESET_UNKNOWN},
    };
    for (const auto &c : cases) {
        // The override is consulted in place of the process locale. Per the rows, EUC and
        // Shift_JIS names map whether bare or after a language and dot, an @ modifier is ignored,
        // and UTF-8, ISO-8859-1 or a name without a codeset give unknown.
        ScopedEnv env("KS_CODESET_LOCALE", c.name);
        EXPECT_EQ(ks_codeset_get_locale_codeset(), c.expected) << c.name;
    }
}

TEST(CodesetLocale, ProcessLocaleWithoutOverride)
{
    ScopedEnv env("KS_CODESET_LOCALE", nullptr);
    // The locale name is copied into a string because the next setlocale call may overwrite the
    // returned pointer. The copy restores the locale at the end.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(ks_codeset_get_locale_codeset(), KS_CODESET_ASCII);
    // C.UTF-8 may not be installed, so this part runs only when setlocale accepts it.
    if (std::setlocale(LC_ALL, "C.UTF-8") != nullptr) {
        EXPECT_EQ(ks_codeset_get_locale_codeset(), KS_CODESET_UNKNOWN);
        ScopedEnv empty("KS_CODESET_LOCALE", ""); // an empty override is no override
        EXPECT_EQ(ks_codeset_get_locale_codeset(), KS_CODESET_UNKNOWN);
    }
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(CodesetMessages, Table)
{
    const _imsg_message_table_t &t = _ks_codeset_jpn_codeset_msg_table;
    ASSERT_EQ(IMSG_TABLE_COUNT(&t), 11);
    EXPECT_STREQ(t.app_name, "ks_codeset");
    // 11 entries numbered from 1; four of the texts are compared exactly below.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ(t.numbers[i], i + 1);
    EXPECT_STREQ(t.texts[0], "Invalid lang object\n");
    EXPECT_STREQ(t.texts[4], "Creating converter failed.  Cannot continue.  Please report this error code (0x%081X)\n");
    EXPECT_STREQ(t.texts[9],
                 "The conversion specified is not supported by the operating system.  Make sure "
                 "you are using the localized operating system.\n");
    EXPECT_STREQ(t.texts[10], "iconv converter allocation failed.\n");
}

// The engine library resolves these from the program: each must be in the
// program's dynamic symbol table.
TEST(CodesetExports, EveryListedSymbolIsExported)
{
    // The export list is read word by word. Braces are skipped, and each name is cut at its ';'.
    std::ifstream list(std::string(VEXA_SOURCE_DIR) + "/engine/codeset/ks_codeset_exports.list");
    ASSERT_TRUE(list.good());
    std::string word;
    int names = 0;
    while (list >> word) {
        if (word == "{" || word == "};")
            continue;
        const std::string name = word.substr(0, word.find(';'));
        // dlopen with a null name returns a handle for the program itself, so dlsym searches the
        // program and the libraries loaded with it.
        void *self = dlopen(nullptr, RTLD_NOW);
        EXPECT_NE(dlsym(self, name.c_str()), nullptr) << name;
        dlclose(self);
        ++names;
    }
    // At least seven names must have been read, so an empty or unread list cannot pass.
    EXPECT_GE(names, 7);
}

} // namespace
