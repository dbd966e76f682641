// Every byte of every input comes back from the rendition text widget as it
// was set, whatever the locale and its unit size: the value, substrings of
// single characters and of whole lines, the wide form set back, an edit in
// another line, and a search for a stray byte. Locales the system lacks
// are built for the test (see test_locale.h).
#include "widget_fixture.h"

#include "test_support.h"

#include <Xm/RendText.h>

#include <algorithm>
#include <cctype>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace vexa::widgets_test {
namespace {

const std::vector<std::string>& locales()
{
    static const std::vector<std::string> names = {"C",          "C.UTF-8",    "ja_JP.eucJP",
                                                   "ja_JP.SJIS", "zh_TW.BIG5", "zh_CN.GB18030"};
    return names;
}

class TextBytes : public XFixture, public ::testing::WithParamInterface<std::string> {
protected:
    static void SetUpTestSuite()
    {
        std::string locpath;
        if (vexa_test::ensure_locales(locales(), &locpath, &problem()) && !locpath.empty())
            setenv("LOCPATH", locpath.c_str(), 1);
    }
    static std::string& problem()
    {
        static std::string p;
        return p;
    }
    void SetUp() override
    {
        ASSERT_TRUE(problem().empty()) << problem();
        ASSERT_NE(setlocale(LC_ALL, GetParam().c_str()), nullptr) << GetParam();
        XFixture::SetUp();
    }
    void TearDown() override
    {
        XFixture::TearDown();
        setlocale(LC_ALL, "C");
    }
    Widget text(const char* name = "rtext")
    {
        Widget sw = scrolled_window(form, "sw", 300, 200);
        return XtVaCreateManagedWidget(name, xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNrenderTable,
                                       table(), nullptr);
    }
    // The characters from..to through XmRendTextGetSubstring, in a buffer
    // that has room for them.
    static std::string substring(Widget w, XmTextPosition from, int count)
    {
        std::vector<char> buffer(size_t(count) * MB_CUR_MAX * 4 + 1);
        EXPECT_EQ(XmRendTextGetSubstring(w, from, count, int(buffer.size()), buffer.data()), XmCOPY_SUCCEEDED);
        return buffer.data();
    }
};

TEST_P(TextBytes, ValueSubstringsAndWideFormGiveTheBytesBack)
{
    Widget w = text();
    for (const vexa_test::EncodedText& t : vexa_test::encoded_texts()) {
        SCOPED_TRACE(t.name);
        const std::string& bytes = t.bytes;
        XmRendTextSetString(w, const_cast<char*>(bytes.c_str()));
        EXPECT_EQ(text_of(w), bytes);
        char* value = nullptr;
        XtVaGetValues(w, XmNvalue, &value, nullptr);
        EXPECT_EQ(std::string(value), bytes);
        XtFree(value);

        // A line per line end; at most a character per byte, and each
        // byte of a text of single bytes a character of its own.
        const XmTextPosition last = XmRendTextGetLastPos(w);
        EXPECT_EQ(int_resource(w, XmNtotalLines), 1 + int(std::count(bytes.begin(), bytes.end(), '\n')));
        EXPECT_LE(last, XmTextPosition(bytes.size()));
        if (MB_CUR_MAX == 1) {
            EXPECT_EQ(last, XmTextPosition(bytes.size()));
        }

        // One character at a time, and line by line.
        std::string chars, lines;
        for (XmTextPosition p = 0; p < last; ++p)
            chars += substring(w, p, 1);
        EXPECT_EQ(chars, bytes);
        const int total = int_resource(w, XmNtotalLines);
        for (int line = 1; line <= total; ++line) {
            XmTextPosition from = XmRendTextLineToPos(w, line);
            XmTextPosition to = line < total ? XmRendTextLineToPos(w, line + 1) : last;
            ASSERT_NE(from, -1);
            lines += substring(w, from, int(to - from));
        }
        EXPECT_EQ(lines, bytes);

        // Out as wide characters and in again.
        wchar_t* wide = XmRendTextGetStringWcs(w);
        EXPECT_EQ(XmTextPosition(std::wcslen(wide)), last);
        XmRendTextSetString(w, const_cast<char*>(""));
        XmRendTextSetStringWcs(w, wide);
        XtFree(reinterpret_cast<char*>(wide));
        EXPECT_EQ(text_of(w), bytes);
    }
}

// A whole text handed over as a block (as the viewers load a file) and a
// text typed at a line start keep the other lines' bytes.
TEST_P(TextBytes, HandedOverTextAndAnEditInAnotherLineKeepTheBytes)
{
    Widget w = text();
    for (const vexa_test::EncodedText& t : vexa_test::encoded_texts()) {
        SCOPED_TRACE(t.name);
        const std::string bytes = std::string("top line") + t.eol + t.bytes;
        char* block = XmRendTextAllocBuffer(int(bytes.size()) + 16);
        std::memcpy(block, bytes.c_str(), bytes.size() + 1);
        XmRendTextSetStringBuffer(w, block, int(bytes.size()) + 16);
        EXPECT_EQ(text_of(w), bytes);

        const XmTextPosition second = XmRendTextLineToPos(w, 2);
        ASSERT_NE(second, -1);
        XmRendTextInsert(w, second, const_cast<char*>("edit "));
        const size_t at = std::string("top line").size() + std::string(t.eol).size();
        EXPECT_EQ(text_of(w), bytes.substr(0, at) + "edit " + bytes.substr(at));
        XmRendTextReplace(w, 0, 3, const_cast<char*>("TOP"));
        XmRendTextReplace(w, second, second + 5, const_cast<char*>(""));
        EXPECT_EQ(text_of(w), "TOP" + bytes.substr(3));
    }
}

// A search for a text with a stray byte finds it where it stands.
TEST_P(TextBytes, SearchFindsStrayBytes)
{
    Widget w = text();
    XmRendTextSetString(w, const_cast<char*>("abc \xff\xfe x \xff\xfe"));
    XmTextPosition at = -1;
    ASSERT_TRUE(XmRendTextFindString(w, 0, const_cast<char*>("\xff\xfe"), XmTEXT_FORWARD, &at));
    EXPECT_EQ(substring(w, at, 2), "\xff\xfe");
    XmTextPosition again = -1;
    ASSERT_TRUE(XmRendTextFindString(w, at + 1, const_cast<char*>("\xff\xfe"), XmTEXT_FORWARD, &again));
    EXPECT_GT(again, at);
    EXPECT_EQ(substring(w, again, 2), "\xff\xfe");
}

INSTANTIATE_TEST_SUITE_P(Locales, TextBytes, ::testing::ValuesIn(locales()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name;
                             for (char c : info.param)
                                 name += std::isalnum((unsigned char)c) ? c : '_';
                             return name;
                         });

} // namespace
} // namespace vexa::widgets_test
