// The string source: unit sizes per locale, the growth and shrink series of
// the gap buffer, replace refusals, set value and the text round trip.
#include "widget_fixture.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <clocale>
#include <cwchar>

namespace vexa::widgets_test {
namespace {

// Each test runs once per locale listed at 371. SetUp sets that locale before XFixture::SetUp, so
// every widget in the test is built with that locale's unit size. TearDown goes back to "C" only
// after the fixture has torn its widgets down.
class StringSource : public XFixture, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override
    {
        // If the system lacks the locale, the test stops here rather than going on under whatever
        // locale was current.
        ASSERT_NE(setlocale(LC_ALL, GetParam()), nullptr) << GetParam();
        XFixture::SetUp();
    }
    void TearDown() override
    {
        XFixture::TearDown();
        setlocale(LC_ALL, "C");
    }

    // Each call makes a new scrolled window, so a test can build several texts side by side. The
    // default INT_MAX leaves the text without a length limit unless the caller passes one.
    Widget text(const char* value, int max_length = INT_MAX)
    {
        Widget sw = scrolled_window(form, "sw", 300, 200);
        return XtVaCreateManagedWidget("rtext", xmRendTextWidgetClass, sw, XmNeditMode, XmMULTI_LINE_EDIT, XmNvalue,
                                       value, XmNmaxLength, max_length, XmNrenderTable, table(), nullptr);
    }
    static XmSourceData data(Widget w) { return XmRendTextGetSource(w)->data; }
    // Calls the source's Replace hook directly with an 8-bit block. Callers compare the returned
    // status with EditDone, EditReject or EditError.
    static XmTextStatus replace(Widget w, XmTextPosition start, XmTextPosition end, const std::string& s)
    {
        XmTextBlockRec block{const_cast<char*>(s.c_str()), int(s.size()), XmFMT_8_BIT};
        XmTextSource src = XmRendTextGetSource(w);
        return (*src->Replace)(reinterpret_cast<XmTextWidget>(w), nullptr, &start, &end, &block, False);
    }
    // The expected size of one buffer unit in bytes: 1 in "C", and sizeof(wchar_t) otherwise, for
    // example 4 where wchar_t is 32 bits.
    int unit() const { return std::string(GetParam()) == "C" ? 1 : int(sizeof(wchar_t)); }
};

TEST_P(StringSource, UnitSizeFollowsTheLocale)
{
    EXPECT_EQ(_XmRendTextCharSizeForLocale(), unit());
    Widget w = text("abc");
    EXPECT_EQ(reinterpret_cast<XmRendTextWidget>(w)->text.char_size, unit());
    // The gap spans from the end of the text to the last unit.
    XmSourceData d = data(w);
    // The gap pointers are byte addresses, so three characters give 3 in "C" and 12 with 4-byte
    // units.
    EXPECT_EQ(d->gap_start - d->ptr, 3 * unit());
    // With a maxlength of 64 and 4-byte units, gap_end sits 63 * 4 = 252 bytes in. That leaves one
    // unit after the gap.
    EXPECT_EQ(d->gap_end - d->ptr, (d->maxlength - 1) * unit());
}

TEST_P(StringSource, CreationSizesFollowTheGrowthSeries)
{
    struct Case {
        int length;
        int size;
    };
    // In the table a size holds at most size - 2 characters: 62 fits 64, but 63 needs 128, and
    // 1022 fits 1024 while 1023 needs 2048. Sizes double up to 1024, then the table's larger cases
    // step by 1024. So 2047 gets 3072 and 5000 gets 5120.
    for (const Case& c : {Case{0, 64}, Case{62, 64}, Case{63, 128}, Case{127, 256}, Case{511, 1024}, Case{1022, 1024},
                          Case{1023, 2048}, Case{2047, 3072}, Case{5000, 5120}}) {
        XmTextSource s =
            _XmRendStringSourceCreate(const_cast<char*>(std::string(size_t(c.length), 'x').c_str()), False);
        EXPECT_EQ(s->data->maxlength, c.size) << c.length;
        EXPECT_EQ(s->data->length, c.length);
        _XmRendStringSourceDestroy(s);
    }
    // A null value starts at the smallest size with nothing in it.
    XmTextSource s = _XmRendStringSourceCreate(nullptr, False);
    EXPECT_EQ(s->data->maxlength, 64);
    EXPECT_EQ(s->data->length, 0);
    _XmRendStringSourceDestroy(s);
}

TEST_P(StringSource, ReplaceGrowsAndShrinksTheBuffer)
{
    // By the series above, 1022 characters start in a 1024 buffer.
    Widget w = text(std::string(1022, 'a').c_str());
    ASSERT_EQ(data(w)->maxlength, 1024);
    ASSERT_EQ(replace(w, 0, 0, "b"), EditDone); // 1023 characters still fit
    EXPECT_EQ(data(w)->maxlength, 1024);
    ASSERT_EQ(replace(w, 0, 0, "c"), EditDone); // 1024 reaches the size
    EXPECT_EQ(data(w)->maxlength, 2048);
    EXPECT_EQ(text_of(w), "cb" + std::string(1022, 'a'));
    EXPECT_EQ(replace(w, 0, 1024 - 512, ""), EditDone); // 512 left of 2048
    EXPECT_EQ(data(w)->maxlength, 1024);
    EXPECT_EQ(replace(w, 0, 512, ""), EditDone);
    // From 1024 with nothing left, the buffer drops straight to the 64 minimum rather than halving
    // once.
    EXPECT_EQ(data(w)->maxlength, 64);
    EXPECT_EQ(data(w)->length, 0);
    // A 64-unit buffer never shrinks, and an empty replace is rejected.
    EXPECT_EQ(replace(w, 0, 0, ""), EditReject);
    EXPECT_EQ(data(w)->maxlength, 64);
    EXPECT_EQ(text_of(w), "");
}

TEST_P(StringSource, EditsKeepTextAndLineTableTogether)
{
    Widget w = text("one\ntwo\nthree");
    ASSERT_EQ(int_resource(w, XmNtotalLines), 3);
    struct Step {
        XmTextPosition start, end;
        const char* insert;
        const char* result;
        int lines;
    };
    // The steps build on each other, each applied to the previous result. For example {3, 4, ""}
    // removes the newline between "two" and "three", leaving one line. The line count is always
    // the number of newlines plus one: "twothree\n\n" gives 3.
    const Step steps[] = {
        {3, 3, "\nnew", "one\nnew\ntwo\nthree", 4}, {0, 8, "", "two\nthree", 2},           {3, 4, "", "twothree", 1},
        {8, 8, "\n\n", "twothree\n\n", 3},          {2, 2, "a\nb", "twa\nbothree\n\n", 4},
    };
    for (const Step& s : steps) {
        ASSERT_EQ(replace(w, s.start, s.end, s.insert), EditDone);
        EXPECT_EQ(text_of(w), s.result);
        EXPECT_EQ(int_resource(w, XmNtotalLines), s.lines) << s.result;
        // All text here is ASCII, so the last position equals the byte count in both locales.
        EXPECT_EQ(XmRendTextGetLastPos(w), XmTextPosition(std::string(s.result).size()));
    }
}

TEST_P(StringSource, ReplaceBeyondMaxLengthIsRefused)
{
    // The limit is 6, so inserting "ab" after the 5 characters would make 7 and is refused with
    // EditError. The text stays as it was.
    Widget w = text("12345", 6);
    EXPECT_EQ(replace(w, 5, 5, "ab"), EditError);
    EXPECT_EQ(text_of(w), "12345");
    EXPECT_EQ(replace(w, 0, 1, "ab"), EditDone); // same length overall + 1 = 6
    EXPECT_EQ(text_of(w), "ab2345");
    // While composing on the spot the limit does not apply.
    reinterpret_cast<XmRendTextWidget>(w)->text.onthespot->under_preedit = True;
    // This brings the text to 7 characters, one over the limit.
    EXPECT_EQ(replace(w, 6, 6, "x"), EditDone);
    reinterpret_cast<XmRendTextWidget>(w)->text.onthespot->under_preedit = False;
    XtVaSetValues(w, XmNeditable, False, nullptr);
    // Once the text is not editable, even a deletion comes back as EditError. The text keeps the 7
    // characters inserted while composing.
    EXPECT_EQ(replace(w, 0, 1, ""), EditError);
    EXPECT_EQ(text_of(w), "ab2345x");
}

TEST_P(StringSource, SetValueLiftsEditableAndMaxLengthForTheCall)
{
    Widget w = text("", 3);
    XtVaSetValues(w, XmNeditable, False, nullptr);
    // 17 characters go in even though the limit is 3 and the text is not editable. The checks
    // below show both settings are back afterwards.
    XmRendTextSetString(w, const_cast<char*>("longer than three"));
    EXPECT_EQ(text_of(w), "longer than three");
    EXPECT_FALSE(_XmRendStringSourceGetEditable(XmRendTextGetSource(w)));
    EXPECT_EQ(_XmRendStringSourceGetMaxLength(XmRendTextGetSource(w)), 3);
}

// Clearing doit makes the widget drop the change. The text stays the same and no value-changed
// callback follows.
void refuse(Widget, XtPointer, XtPointer call) { static_cast<XmTextVerifyCallbackStruct*>(call)->doit = False; }

// Swaps the incoming text for "REPLACED". The 8 in the block is that string's length.
void shout(Widget, XtPointer, XtPointer call)
{
    auto* cb = static_cast<XmTextVerifyCallbackStruct*>(call);
    static char upper[] = "REPLACED";
    // The block is static so that the pointer stored in cb->text is still valid after the handler
    // returns.
    static XmTextBlockRec block{upper, 8, XmFMT_8_BIT};
    cb->text = &block;
}

TEST_P(StringSource, ModifyVerifyCanRefuseOrReplaceTheText)
{
    Widget w = text("start");
    int changed = 0;
    // The lambda captures nothing, so it converts to a plain callback function. The client data is
    // the counter it increments.
    XtAddCallback(
        w, XmNvalueChangedCallback, [](Widget, XtPointer c, XtPointer) { ++*static_cast<int*>(c); }, &changed);
    XtAddCallback(w, XmNmodifyVerifyCallback, refuse, nullptr);
    XmRendTextSetString(w, const_cast<char*>("other"));
    EXPECT_EQ(text_of(w), "start");
    EXPECT_EQ(changed, 0);
    XtRemoveCallback(w, XmNmodifyVerifyCallback, refuse, nullptr);
    XtAddCallback(w, XmNmodifyVerifyCallback, shout, nullptr);
    XmRendTextSetString(w, const_cast<char*>("other"));
    // The substituted text is what lands in the buffer, and value-changed fires exactly once for
    // it.
    EXPECT_EQ(text_of(w), "REPLACED");
    EXPECT_EQ(changed, 1);
}

// A text handed over in a block of its own becomes the buffer: in bytes
// when the block has room for the gap, in wider units grown to the
// buffer's size; a text that a verify handler replaced is copied as a set
// value is. Either way edits go on as usual.
TEST_P(StringSource, HandedOverBlockBecomesTheBufferWhenItFits)
{
    // Large enough that the buffer is not given back at once.
    std::string value;
    for (int i = 0; i < 400; ++i)
        value += "line " + std::to_string(i) + "\n";
    struct Case {
        int room;    // bytes beyond the text and its NUL
        bool verify; // a modify-verify callback replaces the text
        bool kept;
    } cases[] = {
        {64, false, true},
        {1, false, true},
        {0, false, unit() > 1},
        {64, true, false},
    };
    for (const Case& c : cases) {
        Widget w = text("before");
        if (c.verify)
            XtAddCallback(w, XmNmodifyVerifyCallback, shout, nullptr);
        // The block size in bytes is the text, plus its NUL, plus the spare room.
        const int size = int(value.size()) + 1 + c.room;
        char* block = XmRendTextAllocBuffer(size);
        std::memcpy(block, value.c_str(), value.size() + 1);
        XmRendTextSetStringBuffer(w, block, size);
        const std::string shown = c.verify ? "REPLACED" : value;
        SCOPED_TRACE(std::to_string(c.room) + (c.verify ? " verified" : ""));
        EXPECT_EQ(text_of(w), shown);
        // In wider units the block grows into the buffer and may move.
        if (unit() == 1) {
            // Comparing pointers shows whether the handed-over block itself became the buffer.
            // When it did, maxlength equals the block's byte size.
            EXPECT_EQ(data(w)->ptr == block, c.kept);
            if (c.kept) {
                EXPECT_EQ(data(w)->maxlength, size);
            }
        }
        EXPECT_EQ(XmRendTextGetLastPos(w), XmTextPosition(shown.size()));
        if (c.verify)
            XtRemoveCallback(w, XmNmodifyVerifyCallback, shout, nullptr);
        // The insert at 3 and the 100-character append need more than the at most 64 spare bytes.
        // The buffer has to grow past the handed-over block, and the line table must follow.
        ASSERT_EQ(replace(w, 3, 3, "\nnew"), EditDone);
        ASSERT_EQ(replace(w, XmRendTextGetLastPos(w), XmRendTextGetLastPos(w), std::string(100, 'x')), EditDone);
        const std::string edited = shown.substr(0, 3) + "\nnew" + shown.substr(3) + std::string(100, 'x');
        EXPECT_EQ(text_of(w), edited);
        EXPECT_EQ(int_resource(w, XmNtotalLines), 1 + int(std::count(edited.begin(), edited.end(), '\n')));
        // Destroying the scrolled window takes the text with it, so each case starts from a fresh
        // widget built by text().
        XtDestroyWidget(XtParent(w));
    }
}

// A value-changed callback of one text that hands another text a block of
// its own leaves each text with its own block: handing over is a matter of
// the call, not of the process.
TEST_P(StringSource, BlockHandedOverInsideAValueChangedCallbackStaysWithItsText)
{
    struct Handover {
        Widget other;
        std::string text;
        // Copies the text and its NUL into a block from the widget's allocator, leaving room spare
        // bytes after them.
        static char* block(const std::string& text, int room)
        {
            char* b = XmRendTextAllocBuffer(int(text.size()) + 1 + room);
            std::memcpy(b, text.c_str(), text.size() + 1);
            return b;
        }
        static void changed(Widget, XtPointer client, XtPointer)
        {
            auto* h = static_cast<Handover*>(client);
            // Clearing other after the first call makes later value-changed calls on the first
            // text, such as the one from the set at 258, leave the second text alone.
            if (h->other)
                XmRendTextSetStringBuffer(h->other, block(h->text, 64), int(h->text.size()) + 65);
            h->other = nullptr; // once
        }
    };
    std::string first, second;
    for (int i = 0; i < 200; ++i) {
        first += "first text, line " + std::to_string(i) + "\n";
        second += "second text, line " + std::to_string(i) + "\n";
    }
    Widget a = text("a");
    Widget b = text("b");
    Handover h{b, second};
    XtAddCallback(a, XmNvalueChangedCallback, Handover::changed, &h);
    char* block = Handover::block(first, 64);
    // Setting a's value fires a's value-changed callback. Inside that call, b is handed its own
    // block before this call returns.
    XmRendTextSetStringBuffer(a, block, int(first.size()) + 65);
    if (unit() == 1) {
        EXPECT_EQ(data(a)->ptr, block);
    }
    // Comparing with == and printing only the first 40 characters keeps a failure message short
    // for these long texts.
    EXPECT_TRUE(text_of(a) == first) << text_of(a).substr(0, 40);
    EXPECT_TRUE(text_of(b) == second) << text_of(b).substr(0, 40);
    XmRendTextSetString(a, (char*)"replaced");
    EXPECT_EQ(text_of(a), "replaced");
    EXPECT_TRUE(text_of(b) == second) << text_of(b).substr(0, 40);
}

TEST_P(StringSource, TextRoundTripsInTheLocale)
{
    // Multibyte characters only where the locale has them.
    std::string value = unit() == 1 ? "plain \xe9\xe8 text\nline two" : "h\xc3\xa9llo w\xc3\xb6rld \xe2\x9c\x93\nzwei";
    Widget w = text(value.c_str());
    EXPECT_EQ(text_of(w), value);
    int chars = unit() == 1 ? int(value.size()) : int(value.size()) - 4; // é ö (1 extra byte each), ✓ (2)
    EXPECT_EQ(XmRendTextGetLastPos(w), chars);
    // The wide copy holds one wchar_t per character, so its length matches the last position. It
    // is freed with XtFree.
    wchar_t* wide = XmRendTextGetStringWcs(w);
    EXPECT_EQ(int(wcslen(wide)), chars);
    XtFree(reinterpret_cast<char*>(wide));
    // A new copy every time.
    char* a = nullptr;
    char* b = nullptr;
    XtVaGetValues(w, XmNvalue, &a, nullptr);
    XtVaGetValues(w, XmNvalue, &b, nullptr);
    // Each get of XmNvalue returns its own allocation, and each one is freed on its own.
    EXPECT_NE(a, b);
    EXPECT_STREQ(a, value.c_str());
    XtFree(a);
    XtFree(b);
    // Substrings count characters, not bytes.
    char* sub = _XmRendStringSourceGetString(reinterpret_cast<XmRendTextWidget>(w), 1, 3, False);
    EXPECT_STREQ(sub, unit() == 1 ? "la" : "\xc3\xa9l");
    XtFree(sub);
}

TEST_P(StringSource, BytesOutsideTheLocaleAreKept)
{
    // Neither a character of C.UTF-8 nor of the C locale's ASCII: the text
    // must not stop there.
    Widget w = text("ab\xff"
                    "cd\n\xfe"
                    "e");
    // Each of the two stray bytes counts as one character, so 8 bytes give 8 positions in both
    // locales.
    EXPECT_EQ(XmRendTextGetLastPos(w), 8);
    // The single newline makes two lines.
    EXPECT_EQ(int_resource(w, XmNtotalLines), 2);
    std::string back = text_of(w);
    EXPECT_EQ(back.substr(0, 2), "ab");
    EXPECT_EQ(back.substr(back.size() - 1), "e");
    wchar_t* wide = XmRendTextGetStringWcs(w);
    EXPECT_EQ(wcslen(wide), 8u);
    XtFree(reinterpret_cast<char*>(wide));
}

TEST_P(StringSource, EmptySourceGivesEmptyStrings)
{
    Widget w = text("");
    char* s = XmRendTextGetString(w);
    // Even an empty text gives back an allocated, NUL-terminated string, never a null pointer. The
    // same holds for the wide form below.
    ASSERT_NE(s, nullptr);
    EXPECT_STREQ(s, "");
    XtFree(s);
    wchar_t* ws = XmRendTextGetStringWcs(w);
    ASSERT_NE(ws, nullptr);
    EXPECT_EQ(ws[0], L'\0');
    XtFree(reinterpret_cast<char*>(ws));
}

TEST_P(StringSource, ScanFindsWordLineParagraphAndEnds)
{
    // The text is 24 characters long. The newlines sit at 7, 13 and 14, "four" starts at 15, and
    // the spaces sit at 3 and 19.
    Widget w = text("one two\nthree\n\nfour five");
    XmTextSource s = XmRendTextGetSource(w);
    struct Case {
        XmTextPosition from;
        XmTextScanType type;
        XmTextScanDirection dir;
        int count;
        Boolean include;
        XmTextPosition want;
    };
    // Worked cases: a word to the right from 0 stops at 3, or at 4 when the following space is
    // included. A line from 2 ends at its newline at 7, or at 8 when the newline is included. A
    // paragraph from 0 ends at 13, before the blank line. Moving 5 positions left from 2 clamps at
    // 0.
    const Case cases[] = {
        {0, XmSELECT_POSITION, XmsdRight, 3, False, 3},   {2, XmSELECT_POSITION, XmsdLeft, 5, False, 0},
        {0, XmSELECT_WORD, XmsdRight, 1, False, 3},       {0, XmSELECT_WORD, XmsdRight, 1, True, 4},
        {6, XmSELECT_WORD, XmsdLeft, 1, False, 4},        {2, XmSELECT_LINE, XmsdRight, 1, False, 7},
        {2, XmSELECT_LINE, XmsdRight, 1, True, 8},        {10, XmSELECT_LINE, XmsdLeft, 1, False, 8},
        {0, XmSELECT_PARAGRAPH, XmsdRight, 1, False, 13}, {20, XmSELECT_PARAGRAPH, XmsdLeft, 1, False, 15},
        {5, XmSELECT_ALL, XmsdRight, 1, True, 24},        {5, XmSELECT_ALL, XmsdLeft, 1, True, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ((*s->Scan)(s, c.from, c.type, c.dir, c.count, c.include), c.want)
            << "from " << c.from << " type " << c.type << " dir " << c.dir;
    // CountLines takes a start and a length, and it counts the newlines inside that range. "three"
    // has none, while "three\n\n" has two.
    EXPECT_EQ((*s->CountLines)(s, 0, 24), 3);
    EXPECT_EQ((*s->CountLines)(s, 8, 5), 0);
    EXPECT_EQ((*s->CountLines)(s, 8, 7), 2);
}

TEST_P(StringSource, SelectionMovesToTheRemainingWidget)
{
    Widget a = text("shared text");
    XmTextSource src = XmRendTextGetSource(a);
    Widget sw = scrolled_window(form, "sw2", 200, 100);
    XtVaSetValues(sw, XmNx, 400, nullptr);
    Widget b =
        XtVaCreateManagedWidget("other", xmRendTextWidgetClass, sw, XmNsource, src, XmNrenderTable, table(), nullptr);
    // Shows the widgets so that they have windows, since selection ownership below is checked
    // against XtWindow.
    show();
    ASSERT_EQ(src->data->numwidgets, 2);
    (*src->SetSelection)(src, 2, 6, XtLastTimestampProcessed(app.display));
    XmTextPosition l = 0, r = 0;
    ASSERT_TRUE((*src->GetSelection)(src, &l, &r));
    // The selection is owned through the first of the two widgets that share the source.
    EXPECT_EQ(XGetSelectionOwner(app.display, XA_PRIMARY), XtWindow(a));
    XtDestroyWidget(a);
    // Runs the pending events so that a's destruction completes before the source is checked.
    pump();
    ASSERT_EQ(src->data->numwidgets, 1);
    ASSERT_TRUE((*src->GetSelection)(src, &l, &r));
    EXPECT_EQ(l, 2);
    EXPECT_EQ(r, 6);
    // With a gone, the selection keeps its range and is now owned by b's window.
    EXPECT_EQ(XGetSelectionOwner(app.display, XA_PRIMARY), XtWindow(b));
    EXPECT_EQ(text_of(b), "shared text");
}

// GoogleTest allows only letters, digits and underscores in parameter names, so "C.UTF-8" is shown
// as "CUtf8".
INSTANTIATE_TEST_SUITE_P(Locales, StringSource, ::testing::Values("C", "C.UTF-8"),
                         [](const auto& info) { return std::string(info.param) == "C" ? "C" : "CUtf8"; });

} // namespace
} // namespace vexa::widgets_test
