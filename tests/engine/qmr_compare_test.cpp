// Common prefix and suffix and the line table.
#include "qmr_fixture.h"

using namespace qmrtest;

namespace {

// Takes head by value so it can append tail and return the joined copy without touching the
// caller's vector; ManyVariantsOfOneLine uses it to put "B" before the twenty spellings.
std::vector<std::string> cat_lines(std::vector<std::string> head, const std::vector<std::string> &tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// Three identical 300-line files: the whole file counts as prefix, no suffix is kept, and no
// base-to-contributor map is built for file 1.
TEST(QmrCompare, IdenticalFiles)
{
    TempDir dir;
    std::string text = numbered("line ", 0, 300);
    Session s;
    ASSERT_EQ(s.run({dir.write("a", text), dir.write("b", text), dir.write("c", text)}), 0);
    EXPECT_EQ(s.identical, 1);
    EXPECT_EQ(s.s->prefix_lines, 300u);
    EXPECT_EQ(s.s->suffix_lines, 0u);
    EXPECT_EQ(s.s->base_to_file[1], nullptr);
    int same = -1;
    qmr_is_same_as_base(s.s, 0, &same);
    EXPECT_EQ(same, 0);
    qmr_is_same_as_base(s.s, 2, &same);
    EXPECT_EQ(same, 1);
    EXPECT_EQ(s.diffs().size(), 0u);
}

// The files differ only in spaces and tabs, so they compare as identical only when blanks are
// ignored.
TEST(QmrCompare, BlankOnlyDifferences)
{
    TempDir dir;
    std::string a = dir.write("a", "int  x;\n\tfoo( a, b );\nend\n");
    std::string b = dir.write("b", "int x;\nfoo(a,b);  \nend\n");
    Session plain;
    ASSERT_EQ(plain.run({a, b}), 0);
    EXPECT_EQ(plain.identical, 0);
    Session blanks;
    ASSERT_EQ(blanks.run({a, b}, true), 0);
    EXPECT_EQ(blanks.identical, 1);
}

// Prefix and suffix counts, with the 512-byte margin the suffix keeps.
TEST(QmrCompare, PrefixAndSuffix)
{
    struct Case {
        const char *name;
        std::string a, b;
        bool blanks;
        uint32_t prefix, suffix;
        unsigned long long pre_a, suf_a, pre_b, suf_b;
    };
    // Worked sizes: "head 0\n" is 7 bytes, "tail line number 100\n" is 21, and the tail's 50 lines
    // total 1050 bytes.
    std::string head = numbered("head ", 0, 3);                // 7 bytes a line
    std::string tail = numbered("tail line number ", 100, 50); // 21 bytes a line
    std::string tail_b = tail;                                 // 24 bytes a line
    // Each space found gets a second space inserted before it, and p then skips both; the three
    // spaces of a tail line make it 24 bytes.
    for (size_t p = 0; (p = tail_b.find(' ', p)) != std::string::npos; p += 2)
        tail_b.insert(p, " ");
    // In case two, file a is 21+2+1050 = 1073 bytes: 26 suffix lines (546 bytes) leave 527 before
    // them, while a 27th would leave 506, under the margin. Adding the open "end" line grows both
    // the suffix and the file by 3 bytes.
    Case cases[] = {
        {"short files get no suffix", head + "a\nz\n", head + "b\nz\n", false, 3, 0, 21, 0, 21, 0},
        // The suffix takes lines while more than 512 bytes remain.
        {"suffix keeps its distance", head + "a\n" + tail, head + "bb\n" + tail, false, 3, 26, 21, 26 * 21, 21,
         26 * 21},
        {"last line without newline", head + "a\n" + tail + "end", head + "bb\n" + tail + "end", false, 3, 27, 21,
         26 * 21 + 3, 21, 26 * 21 + 3},
        {"blanks differ: no suffix", head + "a\n" + tail, head + "b\n" + tail_b, false, 3, 0, 21, 0, 21, 0},
        {"blanks ignored: suffix in each file's bytes", head + "a\n" + tail, head + "b\n" + tail_b, true, 3, 26, 21,
         26 * 21, 21, 26 * 24},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Session s;
        ASSERT_EQ(s.run({dir.write("a", c.a), dir.write("b", c.b)}, c.blanks), 0);
        ASSERT_EQ(s.identical, 0);
        EXPECT_EQ(s.s->prefix_lines, c.prefix);
        EXPECT_EQ(s.s->suffix_lines, c.suffix);
        unsigned long long pre = 0, suf = 0;
        // Bytes are asked per file, because with blanks ignored the same suffix lines are 21 bytes
        // each in a and 24 in b.
        qmr_get_unchanged_bytes(s.s, 0, &pre, &suf);
        EXPECT_EQ(pre, c.pre_a);
        EXPECT_EQ(suf, c.suf_a);
        qmr_get_unchanged_bytes(s.s, 1, &pre, &suf);
        EXPECT_EQ(pre, c.pre_b);
        EXPECT_EQ(suf, c.suf_b);
        // The middle starts with the differing line.
        const char *first = qmr_get_line_text(s.s, 0, static_cast<int>(c.prefix) + 1);
        ASSERT_NE(first, nullptr);
        EXPECT_STREQ(first, "a\n");
    }
}

// A suffix line longer than any line may be is left to the middle read,
// which refuses it: the suffix never starts inside a line.
TEST(QmrCompare, OverlongLineInSuffixIsRefused)
{
    TempDir dir;
    // The 9000-byte line sits in the common tail, yet the run must fail with the limit message
    // rather than hide it in a suffix.
    std::string tail = std::string(9000, 'q') + "\n" + numbered("t", 0, 100);
    std::string a = dir.write("a", "a\n" + tail);
    Session s;
    testing::internal::CaptureStderr();
    EXPECT_EQ(s.run({a, dir.write("b", "b\n" + tail)}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "qmr: error: \"" + a +
                  "\" is not a 'text file': it contains a line exceeding 8000 bytes.\n"
                  "Use a different type manager (such as compressed file).\n");
}

TEST(QmrCompare, LineTableRecords)
{
    TempDir dir;
    // Middle parts: file 0 "x", file 1 "x y", file 2 "dup z dup".
    Session s;
    // The shared "top" line is prefix, so middle index 0 is the line after it in each file.
    ASSERT_EQ(s.run({dir.write("a", "top\nx\n"), dir.write("b", "top\nx\ny\n"), dir.write("c", "top\ndup\nz\ndup\n")}),
              0);
    const qmr_file_t *f2 = &s.s->files[2];
    // last_middle is a 0-based index: 2 means three middle lines.
    ASSERT_EQ(f2->last_middle, 2);
    const qmr_line_t *dup = f2->lines[0];
    // Equal lines in one file point to one record, so pointer equality is the check.
    EXPECT_EQ(dup, f2->lines[2]);
    // dup_bits holds one bit per file index; bit 2 is set because file 2 holds "dup" twice, while
    // x has no bits set since each file holds it at most once.
    EXPECT_EQ(dup->dup_bits, 1u << 2);
    // first[k] is the first middle index of the line in file k, or -1 where file k lacks it.
    EXPECT_EQ(dup->first[2], 0);
    EXPECT_EQ(dup->first[0], -1);
    EXPECT_EQ(dup->first[1], -1);
    const qmr_line_t *x = s.s->files[0].lines[0];
    EXPECT_EQ(x, s.s->files[1].lines[0]);
    EXPECT_EQ(x->dup_bits, 0u);
    EXPECT_EQ(x->first[1], 0);
    EXPECT_EQ(x->first[2], -1);
}

TEST(QmrCompare, IgnoreBlanksOwnTexts)
{
    TempDir dir;
    Session s;
    ASSERT_EQ(s.run({dir.write("a", "A\nhello world\n"), dir.write("b", "B\nhello  world\n")}, true), 0);
    // With blanks ignored, both spellings share the record, whose text is file 0's spelling; file
    // 1 keeps its own in exact.
    const qmr_line_t *rec = s.s->files[0].lines[1];
    EXPECT_EQ(rec, s.s->files[1].lines[1]);
    EXPECT_STREQ(rec->text, "hello world\n");
    EXPECT_STREQ(s.s->files[1].exact[1], "hello  world\n");
    EXPECT_STREQ(qmr_get_line_text(s.s, 0, 2), "hello world\n");
    EXPECT_STREQ(qmr_get_line_text(s.s, 1, 2), "hello  world\n");
}

// Many spellings of one line share one record and every line keeps its
// own text.
TEST(QmrCompare, ManyVariantsOfOneLine)
{
    TempDir dir;
    std::vector<std::string> spellings;
    for (int i = 1; i <= 20; i++)
        spellings.push_back("hello" + std::string(static_cast<size_t>(i), ' ') + "world");
    Session s;
    // File b's twenty spellings each add one more space between the words; all must map to file
    // a's record.
    ASSERT_EQ(s.run({dir.write("a", "A\nhello world\n"), dir.write("b", lines(cat_lines({"B"}, spellings)))}, true), 0);
    const qmr_line_t *rec = s.s->files[0].lines[1];
    for (int i = 0; i < 20; i++) {
        EXPECT_EQ(s.s->files[1].lines[i + 1], rec);
        // Text index i + 2 skips the leading "B" line, since line numbers are 1-based.
        EXPECT_EQ(qmr_get_line_text(s.s, 1, i + 2), spellings[static_cast<size_t>(i)] + "\n");
    }
}

// The line arrays are sized from the counted middle lines, a last line
// without a line end included, so reading never leaves them part empty.
TEST(QmrCompare, LineArraysHoldTheMiddleExactly)
{
    for (bool final_newline : {true, false}) {
        SCOPED_TRACE(final_newline ? "last line ends" : "last line open");
        TempDir dir;
        std::string a = "A\n", b = "B\n";
        for (int i = 0; i < 3000; i++) {
            a += "line " + std::to_string(i) + "\n";
            // Lines whose index is a multiple of 7 are negated in b, so the files differ
            // throughout; the differing first and last lines rule out prefix and suffix.
            b += "line " + std::to_string(i % 7 ? i : -i) + "\n";
        }
        a += "end a";
        b += "end b";
        if (final_newline) {
            a += "\n";
            b += "\n";
        }
        for (bool blanks : {false, true}) {
            Session s;
            ASSERT_EQ(s.run({dir.write("a", a), dir.write("b", b)}, blanks), 0);
            for (int i = 0; i < 2; i++) {
                const qmr_file_t &f = s.s->files[i];
                // Middle is A/B, 3000 numbered lines and the end line: 3002 lines, so the last
                // index is 3001 whether or not the end line has a newline.
                EXPECT_EQ(f.last_middle, 3001);
                EXPECT_EQ(f.lines_capacity, 3002);
                // The exact-text array is allocated only in ignore-blanks mode.
                EXPECT_EQ(f.exact_capacity, blanks ? 3002 : 0);
            }
        }
    }
}

TEST(QmrCompare, SameAsBase)
{
    struct Case {
        const char *name;
        std::string contrib;
        int same;
    } cases[] = {
        {"middle equal line for line", "top\nm1\nm2\nx\n", 1},
        {"middle differs", "top\nm1\nm3\nx\n", 0},
        {"middle longer", "top\nm1\nm2\nm3\nx\n", 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        Session s;
        // File 2 differs at once, so everything is middle.
        ASSERT_EQ(s.run({dir.write("a", "top\nm1\nm2\nx\n"), dir.write("b", c.contrib), dir.write("c", "t\nm1\nm2\n")}),
                  0);
        int same = -1;
        qmr_is_same_as_base(s.s, 1, &same);
        EXPECT_EQ(same, c.same);
        qmr_is_same_as_base(s.s, 0, &same);
        EXPECT_EQ(same, 1);
        qmr_is_same_as_base(s.s, 2, &same);
        EXPECT_EQ(same, 0);
    }
}

} // namespace
