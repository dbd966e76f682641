// Line texts by absolute line number and their codeset conversion.
#include "qmr_fixture.h"

using namespace qmrtest;

namespace {

TEST(QmrText, LineNumbersOutsideTheMiddleGiveNull)
{
    TempDir dir;
    // The 40-line common tail bounds the middle on both sides, so the prefix, the middle and the
    // suffix are all present.
    std::string tail = numbered("common tail line ", 0, 40);
    Session s;
    ASSERT_EQ(s.run({dir.write("a", "p1\np2\nm1\nm2\n" + tail), dir.write("b", "p1\np2\nn1\n" + tail)}), 0);
    // Line numbers are absolute and start at 1. With P = 2, line P + 1 is the first middle line
    // (m1 in a, n1 in b).
    int P = static_cast<int>(s.s->prefix_lines);
    ASSERT_EQ(P, 2);
    struct Case {
        int file, line;
        const char *text;
    } cases[] = {
        {0, 0, nullptr},    {0, -5, nullptr},          {0, P, nullptr},    {0, P + 1, "m1\n"},
        {0, P + 2, "m2\n"}, {0, P + 3 + 100, nullptr}, {1, P + 1, "n1\n"}, {2, P + 1, nullptr},
    };
    // With last_middle + 1 middle lines, P + middle is the last line that has text. The next line
    // falls in the common suffix and gives null.
    for (int f = 0; f < 2; f++) {
        int middle = s.s->files[f].last_middle + 1;
        EXPECT_NE(qmr_get_line_text(s.s, f, P + middle), nullptr);
        EXPECT_EQ(qmr_get_line_text(s.s, f, P + middle + 1), nullptr);
    }
    for (const auto &c : cases) {
        SCOPED_TRACE("file " + std::to_string(c.file) + " line " + std::to_string(c.line));
        const char *got = qmr_get_line_text(s.s, c.file, c.line);
        if (!c.text)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.text);
    }
}

// The codesets are equal, or the text codeset is 0. No buffer is allocated and out is reset to 0
// (from 9), so the caller uses the line as is.
TEST(QmrText, ConvertCodesetLeavesEqualCodesetsAlone)
{
    char *buf = nullptr;
    int size = 0, out = 9;
    EXPECT_EQ(qmr_convert_codeset(nullptr, KS_CODESET_EUCJP, KS_CODESET_EUCJP, "abc", 3, &buf, &size, &out), nullptr);
    EXPECT_EQ(qmr_convert_codeset(nullptr, 0, KS_CODESET_SJIS, "abc", 3, &buf, &size, &out), nullptr);
    EXPECT_EQ(buf, nullptr);
    EXPECT_EQ(size, 0);
    EXPECT_EQ(out, 0);
}

// A Shift_JIS file under an EUC-JP locale: texts come out in EUC-JP, all in
// the one conversion buffer. Fixture bytes: "日本語" in both codesets.
TEST(QmrText, ConversionToTheLocaleCodeset)
{
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea";
    const std::string euc = "\xc6\xfc\xcb\xdc\xb8\xec";
    setenv("QV_LANG_CODESET", "SJIS", 1);
    setenv("KS_CODESET_LOCALE", "ja_JP.eucJP", 1);
    TempDir dir;
    Session s;
    int rc = s.run({dir.write("a", "top\n" + sjis + " 1\n" + sjis + " 2\n"), dir.write("b", "top\nother\n")});
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
    ASSERT_EQ(rc, 0);
    ks_codeset_t text = 0, loc = 0;
    ASSERT_EQ(qmr_get_codeset_info(s.s, &text, &loc), 1);
    EXPECT_EQ(text, KS_CODESET_SJIS);
    EXPECT_EQ(loc, KS_CODESET_EUCJP);
    const char *first = qmr_get_line_text(s.s, 0, 2);
    ASSERT_NE(first, nullptr);
    // The text is copied before the next call, because both lines come back in the same buffer
    // (first == second) and each call overwrites it.
    EXPECT_EQ(std::string(first), euc + " 1\n");
    const char *second = qmr_get_line_text(s.s, 0, 3);
    EXPECT_EQ(first, second);
    EXPECT_EQ(std::string(second), euc + " 2\n");

    // A null handle is a failure: the line comes out unconverted.
    char *buf = nullptr;
    // The conversion buffer is owned by the caller and freed with stg_free afterwards. The error
    // message carries the raw unconverted bytes.
    int size = 0, out = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(qmr_convert_codeset(nullptr, KS_CODESET_SJIS, KS_CODESET_EUCJP, sjis.c_str(), 6, &buf, &size, &out),
              nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("qmr: error: Unable to convert line " + sjis + "\n"),
              std::string::npos);
    stg_free(buf);
}

// Each converted line agrees with iconv's conversion of the same bytes.
TEST(QmrText, ConversionAgreesWithIconv)
{
    // Four Shift_JIS lines; the third mixes in plain ASCII.
    const std::string sjis = "\x93\xfa\x96\x7b\x8c\xea\x82\xcc\x83\x65\x83\x4c\x83\x58\x83\x67\n"
                             "\x83\x4a\x83\x5e\x83\x4a\x83\x69\x82\xc6\x82\xd0\x82\xe7\x82\xaa\x82\xc8\n"
                             "\x91\x53\x8a\x70\x82\x60\x82\x61\x82\x62\x82\x50\x82\x51\x82\x52 mixed ascii\n"
                             "\x8a\xbf\x8e\x9a\x81\x46\x93\x8c\x8b\x9e\x93\x73\x8d\x60\x8b\xe6\n";
    TempDir dir;
    std::string middle = dir.write("middle", sjis);
    // iconv's output is the reference. Its exit status is checked so that a missing converter
    // fails the test with its stderr.
    vexa_test::RunResult iconv = vexa_test::run_program({"/usr/bin/iconv", "-f", "SHIFT_JIS", "-t", "EUC-JP", middle});
    ASSERT_EQ(iconv.status, 0) << iconv.err;
    std::string expected = iconv.out;
    setenv("QV_LANG_CODESET", "SJIS", 1);
    setenv("KS_CODESET_LOCALE", "ja_JP.eucJP", 1);
    Session s;
    int rc = s.run({dir.write("a", "top\n" + sjis), dir.write("b", "top\nother\n")});
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
    ASSERT_EQ(rc, 0);
    std::string got;
    for (int line = 2; line <= 5; line++) {
        const char *text = qmr_get_line_text(s.s, 0, line);
        ASSERT_NE(text, nullptr);
        got += text;
    }
    EXPECT_EQ(got, expected);
}

// Files with no Japanese text switch conversion off after the comparison.
TEST(QmrText, PlainTextSwitchesConversionOff)
{
    setenv("QV_LANG_CODESET", "SJIS", 1);
    setenv("KS_CODESET_LOCALE", "ja_JP.eucJP", 1);
    TempDir dir;
    Session s;
    int rc = s.run({dir.write("a", "top\nplain a\n"), dir.write("b", "top\nplain b\n")});
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
    ASSERT_EQ(rc, 0);
    // The text codeset was named; conversion stays on, and ASCII lines pass
    // through the converter unchanged.
    EXPECT_EQ(qmr_get_codeset_info(s.s, nullptr, nullptr), 1);
    EXPECT_STREQ(qmr_get_line_text(s.s, 1, 2), "plain b\n");

    // With detection instead of a named codeset, plain ASCII files leave no codeset found, so
    // conversion is off after the run.
    setenv("QV_LANG_CODESET", "detect", 1);
    setenv("KS_CODESET_LOCALE", "ja_JP.eucJP", 1);
    Session d;
    rc = d.run({dir.write("c", "top\nplain a\n"), dir.write("d", "top\nplain b\n")});
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(qmr_get_codeset_info(d.s, nullptr, nullptr), 0);
}

} // namespace

namespace {

// Name padded to 33 columns, release label, build date as `date` prints it.
TEST(QmrVersion, VersionLine)
{
    char buf[256];
    // buf has room for the whole line. The return value must equal the written length.
    int n = libzorvaqmr_sprintf_verid(buf);
    std::string line(buf);
    EXPECT_EQ(n, static_cast<int>(line.size()));
    // 11 name characters plus 22 spaces make 33 columns, followed by one separating space.
    EXPECT_EQ(line.substr(0, 34), "libzorvaqmr" + std::string(22, ' ') + " ");
    std::string rest = line.substr(34);
    ASSERT_NE(rest.find(" ("), std::string::npos);
    EXPECT_EQ(rest.substr(0, rest.find(" (")), VEXA_RELEASE_LABEL);
    EXPECT_EQ(rest.substr(rest.size() - 2), ")\n");
    // print_verid must write to stdout exactly the line that sprintf_verid formatted.
    testing::internal::CaptureStdout();
    libzorvaqmr_print_verid();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), line);
}

} // namespace
