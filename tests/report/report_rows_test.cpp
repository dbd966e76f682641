// Side-by-side header lines and rows, printed for real and captured.
#include <gtest/gtest.h>

#include <clocale>
#include <optional>
#include <string>

#include "diff_report.h"

namespace {

std::string dashes(int n) { return std::string((size_t)n, '-'); }
std::string blanks(int n) { return std::string((size_t)n, ' '); }

// Builds a report whose fourth field is the half width, then captures what print_p_line writes to
// standard output for one row.
std::string row(int half, const char *left, const char *right, int left_end, int right_end)
{
    diff_report_t r{DIFF_FORMAT_PARALLEL, 0, 1, half};
    testing::internal::CaptureStdout();
    print_p_line(&r, left, right, left_end, right_end);
    return testing::internal::GetCapturedStdout();
}

std::string header(int half, const char *left, const char *right)
{
    diff_report_t r{DIFF_FORMAT_PARALLEL, 0, 1, half};
    testing::internal::CaptureStdout();
    print_p_header(&r, left, right);
    return testing::internal::GetCapturedStdout();
}

TEST(ReportRows, RowsFollowTheColumnRules)
{
    const std::string a38(38, 'a');
    const std::string a50(50, 'a');
    const std::string b36(36, 'b');
    struct Case {
        const char *name;
        int half;
        std::optional<std::string> left;
        std::optional<std::string> right;
        int left_end, right_end;
        std::string expected;
    } cases[] = {
        {"plain pair", 38, "abc\n", "xyz\n", 0, 0, "abc" + blanks(35) + " |" + " xyz\n"},
        {"left end marker", 38, std::nullopt, std::nullopt, 1, 0, blanks(38) + "-|" + " \n"},
        {"right end marker", 38, std::nullopt, std::nullopt, 0, 1, blanks(38) + " |" + "-\n"},
        {"null left text", 38, std::nullopt, "q\n", 0, 0, blanks(38) + " |" + " q\n"},
        {"null right text", 38, "q\n", std::nullopt, 0, 0, "q" + blanks(37) + " |" + " \n"},
        {"exactly the half width fits", 38, a38 + "\n", a38 + "\n", 0, 0, a38 + " |" + " " + a38 + "\n"},
        {"longer than the half width is cut", 38, a50 + "\n", a50 + "\n", 0, 0, a38 + "+|" + " " + a38 + "+\n"},
        {"tab expands to the next stop", 38, "\tx\n", "x\ty\n", 0, 0,
         blanks(8) + "x" + blanks(29) + " |" + " x" + blanks(7) + "y\n"},
        {"tab crossing the boundary cuts", 38, b36 + "\tz\n", "r\n", 0, 0, b36 + "  +|" + " r\n"},
        {"carriage return and line feed dropped", 38, "abc\r\n", "def\r\n", 0, 0, "abc" + blanks(35) + " |" + " def\n"},
        {"no line end (last line)", 38, "abc", "def", 0, 0, "abc" + blanks(35) + " |" + " def\n"},
        {"wide half pads every left column", 120, "ab\n", "cd\n", 0, 0, "ab" + blanks(118) + " |" + " cd\n"},
        {"wide half end marker", 127, std::nullopt, std::nullopt, 1, 0, blanks(127) + "-|" + " \n"},
    };
    for (const auto &c : cases) {
        // An absent optional is passed as a null pointer, which the cases expect to print as an
        // empty cell.
        EXPECT_EQ(row(c.half, c.left ? c.left->c_str() : nullptr, c.right ? c.right->c_str() : nullptr, c.left_end,
                      c.right_end),
                  c.expected)
            << c.name;
    }
}

TEST(ReportRows, HeaderCentresEachLabelInDashes)
{
    // pad = 38 - 13 = 25: 12 dashes before, 13 after.
    EXPECT_EQ(header(38, "[changed 3-4]", "[changed to 3-5]"),
              dashes(12) + "[changed 3-4]" + dashes(13) + "-|-" + dashes(11) + "[changed to 3-5]" + dashes(11) + "\n");
    // Null labels count as empty; an over-long label is cut to the half.
    EXPECT_EQ(header(38, nullptr, ""), dashes(38) + "-|-" + dashes(38) + "\n");
    // The 45-wide label is cut to 38. "x" leaves pad 37, so 18 dashes go before it and 19 after.
    std::string long_label(45, 'L');
    EXPECT_EQ(header(38, long_label.c_str(), "x"), std::string(38, 'L') + "-|-" + dashes(18) + "x" + dashes(19) + "\n");
}

TEST(ReportRows, FormatRangeByFormat)
{
    // 32 bytes holds any two-number range in these tests with room to spare.
    char buffer[32];
    diff_report_t diff{DIFF_FORMAT_DIFF, 0, 1, 38};
    diff_report_t serial{DIFF_FORMAT_SERIAL, 0, 1, 38};
    // The diff format joins the ends with a comma and the serial format with a dash. Equal ends
    // print a single number, as "7" shows.
    format_range(&diff, buffer, 3, 5);
    EXPECT_STREQ(buffer, "3,5");
    format_range(&serial, buffer, 3, 5);
    EXPECT_STREQ(buffer, "3-5");
    format_range(&diff, buffer, 7, 7);
    EXPECT_STREQ(buffer, "7");
}

// A cell is not bounded by a fixed buffer: many bytes within few columns
// (combining marks take no column) still print whole.
TEST(ReportRows, ManyBytesInFewColumnsPrintWhole)
{
    // Column widths of multibyte text depend on the locale, so the test needs a UTF-8 one and is
    // skipped without it.
    if (!std::setlocale(LC_ALL, "C.UTF-8"))
        GTEST_SKIP() << "no UTF-8 locale";
    std::string text = "a";
    for (int i = 0; i < 400; ++i)
        text += "\xcc\x81"; // U+0301, zero width
    std::string expected_cell = text;
    text += "\n";
    std::string got = row(127, text.c_str(), text.c_str(), 0, 0);
    // The locale is set back to "C" before the assertion, so a failure still leaves later tests in
    // the default locale.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(got, expected_cell + blanks(126) + " |" + " " + expected_cell + "\n");
}

} // namespace
