// The graphical program's message table: its shape, its catalogue numbers
// and the texts whose exact bytes other code depends on.
#include "xkestrin_msg.h"

#include <gtest/gtest.h>
#include <string>

namespace {

const _imsg_message_table_t &table = _xkestrin_msg_table;

// The printf conversions of a text, in order ("%d%s" for "a %d b %s").
std::string conversions(const char *text)
{
    std::string r;
    for (const char *p = text; *p; ++p) {
        if (*p != '%')
            continue;
        ++p;
        if (*p == '\0')
            break;
        r += '%';
        r += *p;
    }
    return r;
}

TEST(XkestrinMsgTable, ShapeAndCatalogueNumbers)
{
    EXPECT_STREQ(table.group, "bin_pinq_unix");
    EXPECT_STREQ(table.app_name, "xkestrin");
    ASSERT_EQ(IMSG_TABLE_COUNT(&table), 175);
    for (int i = 0; i < 175; ++i) {
        ASSERT_NE(table.texts[i], nullptr) << i;
        EXPECT_EQ(table.numbers[i], i < 164 ? i + 1 : i + 6) << i;
    }
    EXPECT_EQ(table.numbers[163], 164);
    EXPECT_EQ(table.numbers[164], 170);
    EXPECT_EQ(table.numbers[174], 180);
}

// Texts used as printf formats carry exactly the conversions their callers
// pass; every other text carries none (it may be printed as a format too).
TEST(XkestrinMsgTable, FormatsMatchTheirArguments)
{
    struct Case {
        int index;
        const char *conversions;
    } formats[] = {
        {XKM_DIFFERENCE_N_OF_M, "%d%d"}, {XKM_STDOUT_READ_FAILED, "%s"}, {XKM_STDERR_READ_FAILED, "%s"},
        {XKM_HTML_CANT_CREATE, "%s"},    {XKM_HTML_CANT_CLOSE, "%s"},    {XKM_HTML_CANT_WRITE, "%s"},
        {XKM_CANT_START_BROWSER, "%s"},  {XKM_CANT_REMOVE_TEMP, "%s%s"}, {XKM_WHITE_SPACE_FROM_N, "%d"},
    };
    for (int i = 0; i < 175; ++i) {
        std::string expected;
        for (const Case &c : formats)
            if (c.index == i)
                expected = c.conversions;
        EXPECT_EQ(conversions(table.texts[i]), expected) << i << ": " << table.texts[i];
    }
}

TEST(XkestrinMsgTable, TextsThatOthersBuildOn)
{
    struct Case {
        int index;
        const char *text;
    } cases[] = {
        {XKM_APP_NAME, "xkestrin"},
        {XKM_APP_TITLE, "Corvane Diff Merge Tool"},
        // The identical-contributors question joins these with a blank:
        // two blanks stand between its sentences.
        {XKM_FILES_IDENTICAL, "Files are identical. "},
        {XKM_DIRECTORIES_IDENTICAL, "Directories are identical. "},
        {XKM_MERGE_NEEDED_MARKER, "<<< Merge Needed >>>"},
        {XKM_HTML_MERGE_NEEDED_MARKER, "<!-- Merge Needed -->"},
        {XKM_LINES_DELETED_MARKER, "<<< differences resolved, line(s) Deleted >>>\n"},
        {XKM_UNKNOWN_OPTION, "Unknown option: "},
        {XKM_TOTAL_LINES, "Total Lines: "},
        {XKM_TIP_ON, " - On"},
        {XKM_TIP_OFF, " - Off"},
        {XKM_USAGE,
         "Usage: xkestrin\n    [ -out output-pname ]\n    [ -b/lank_ignore ]\n"
         "    [ -favor/_contrib [ contributor # (base = 1, ...) ] ]\n    [ -bas/e pname ]\n"
         "    [ -tiny ]\n    [ -html ]\n    [ -hst/ack | -vst/ack ]\n    [ -q/uery | -qal/l ]\n"
         "    \ncontrib-pname ..."},
    };
    for (const Case &c : cases)
        EXPECT_STREQ(table.texts[c.index], c.text) << c.index;
}

} // namespace
