// Text sessions: geometry of the contributor documents, region numbering,
// line numbers, failures before and inside the engine, progress reports,
// and writing sources in the three line-termination styles.
#include "dcl_fixture.h"
#include "ks/fileutl.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

using namespace dcl_test;

namespace {

// One row of the geometry table: the files compared and, for each contributor document, the
// blocks, own line numbers and shown text the fixture helpers render. Regions are a single string
// because every document is padded to the same lines.
struct GeometryCase {
    const char *name;
    std::vector<std::string> files;
    std::vector<std::string> blocks;  // per contributor document
    std::vector<std::string> numbers; // own line numbers per document
    std::vector<std::string> texts;   // displayed text per document
    std::string regions;              // region of every line (the same in each document)
};

// In the first case, contributor 0 gets a padding line after b so that both documents show four
// text lines. That is why its text holds an empty line and its numbers hold -2 where the other
// document reads 3.
const std::vector<GeometryCase> geometry_cases = {
    {"change taller in the contributor",
     {"a\nb\nc\n", "a\nX\nY\nc\n"},
     {"0x1 2x1 8x1 0x1 9x1", "0x1 2x2 0x1 9x1"},
     {"1 2 -2 3 -3", "1 2 3 4 -3"},
     {"a\nb\n\nc\n", "a\nX\nY\nc\n"},
     "0 1 1 0 0"},
    {"deletion pads the contributor",
     {"a\nb\nc\n", "a\nc\n"},
     {"0x1 4x1 0x1 9x1", "0x1 8x1 0x1 9x1"},
     {"1 2 3 -3", "1 -2 2 -3"},
     {"a\nb\nc\n", "a\n\nc\n"},
     "0 1 0 0"},
    {"insertion before the first line",
     {"b\n", "a\nb\n"},
     {"8x1 0x1 9x1", "3x1 0x1 9x1"},
     {"-2 1 -3", "1 2 -3"},
     {"\nb\n", "a\nb\n"},
     "1 0 0"},
    {"last lines without a line end",
     {"a\nb", "a\nc"},
     {"0x1 2x1 9x1", "0x1 2x1 9x1"},
     {"1 2 -3", "1 2 -3"},
     {"a\nb\n", "a\nc\n"},
     "0 1 0"},
    {"three files, only the last changed",
     {"a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\n"},
     {"0x1 2x1 0x1 9x1", "0x1 1x1 0x1 9x1", "0x1 2x1 0x1 9x1"},
     {"1 2 3 -3", "1 2 3 -3", "1 2 3 -3"},
     {"a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\n"},
     "0 1 0 0"},
    {"four files, two regions, the tallest sets the band",
     {"a\nb\nc\nd\n", "a\nB\nc\nd\n", "a\nb\nc\nd\ne\nf\n", "a\nb\nc\nd\n"},
     {"0x1 2x1 0x2 8x2 9x1", "0x1 2x1 0x2 8x2 9x1", "0x1 1x1 0x2 3x2 9x1", "0x1 1x1 0x2 8x2 9x1"},
     {"1 2 3 4 -2 -2 -3", "1 2 3 4 -2 -2 -3", "1 2 3 4 5 6 -3", "1 2 3 4 -2 -2 -3"},
     {"a\nb\nc\nd\n\n\n", "a\nB\nc\nd\n\n\n", "a\nb\nc\nd\ne\nf\n", "a\nb\nc\nd\n\n\n"},
     "0 1 0 0 2 2 0"},
};

} // namespace

class TextGeometry : public Scratch {};

// For each case, every document is checked against its row and must have contributor 0's total
// line count. The session's region map must then give each line the same region as contributor 0's
// own blocks.
TEST_F(TextGeometry, DocumentsShareOneGeometry)
{
    for (const auto &c : geometry_cases) {
        SCOPED_TRACE(c.name);
        auto s = text_session(c.files, 0);
        ASSERT_EQ(s->get_num_contributors(), (int)c.files.size());
        // Every case has a difference. These sessions are made with 0 as text_session's second
        // argument, and none of them is expected to carry a merge result.
        EXPECT_FALSE(s->is_identical());
        EXPECT_EQ(s->get_merge_result(), nullptr);
        for (int k = 0; k < s->get_num_contributors(); ++k) {
            SCOPED_TRACE(k);
            DCL_DiffObj &doc = *s->get_contributor(k);
            EXPECT_EQ(blocks_of(doc), c.blocks[(size_t)k]);
            EXPECT_EQ(numbers_of(doc), c.numbers[(size_t)k]);
            EXPECT_EQ(text_of(doc), c.texts[(size_t)k]);
            EXPECT_EQ(regions_of(doc), c.regions);
            // The equal line count is what lets one region string and one loop over contributor
            // 0's lines stand for all documents.
            EXPECT_EQ(doc.get_total_lines(), s->get_contributor(0)->get_total_lines());
        }
        // The session's own map has the same regions on the same lines.
        DCL_DiffRegionMap &map = *s->get_region_map();
        // Document lines count from 1 through the total, both lookups take 0 as their second
        // argument, and each line is expected to have a block.
        for (long line = 1; line <= s->get_contributor(0)->get_total_lines(); ++line)
            EXPECT_EQ(map.get_block_by_line_pos(line, 0)->get_region(),
                      s->get_contributor(0)->get_block_by_line_pos(line, 0)->get_region());
    }
}

TEST_F(TextGeometry, RegionCursorMovesAndReportsPositions)
{
    auto s = text_session({"a\nb\nc\nd\n", "a\nB\nc\nD\n"}, 0);
    DCL_DiffRegionMap &map = *s->get_region_map();
    const DCL_BlockManager &m = *map.get_block_manager();
    EXPECT_EQ(m.get_num_diff_regions(), 2);
    EXPECT_EQ(map.get_current_diff_position(), 0);
    // At position 0 the cursor is on no region, so it is not on the first one yet.
    EXPECT_FALSE(m.is_first_diff());
    // Nothing lies before position 0, so stepping back gives null.
    EXPECT_EQ(map.traverse_diff_block(TRAVERSE_PREVIOUS, -1), nullptr);
    DCL_Block *first = map.traverse_diff_block(TRAVERSE_NEXT, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->get_start_pos(), 2);
    EXPECT_TRUE(m.is_first_diff());
    DCL_Block *last = map.traverse_diff_block(TRAVERSE_NEXT, -1);
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->get_start_pos(), 4);
    EXPECT_TRUE(m.is_last_diff());
    EXPECT_EQ(map.traverse_diff_block(TRAVERSE_NEXT, -1), nullptr);
    EXPECT_EQ(map.get_current_diff_position(), 2); // stays on the last
    // TRAVERSE_TO_INDEX counts from 0, so index 0 is the first region. Index 2, with two regions,
    // gives null, and CURRENT still answers the first region, so the failed jump did not move the
    // cursor.
    EXPECT_EQ(map.traverse_diff_block(TRAVERSE_TO_INDEX, 0), first);
    EXPECT_EQ(map.traverse_diff_block(TRAVERSE_TO_INDEX, 2), nullptr);
    EXPECT_EQ(map.traverse_diff_block(TRAVERSE_CURRENT, -1), first);
    // A common line takes the cursor off every region.
    EXPECT_EQ(map.get_block_by_line_pos(3, 1)->get_attribute(), DCL_Block::DEFAULT);
    EXPECT_EQ(map.get_current_diff_position(), 0);
    // Asking for a line inside a region puts the cursor on that region, here position 2.
    EXPECT_EQ(map.get_block_by_line_pos(4, 1), last);
    EXPECT_EQ(map.get_current_diff_position(), 2);
    EXPECT_EQ(map.get_block_by_line_pos(99, 1), nullptr);
    // RESET returns no block and puts the cursor back before the first region.
    EXPECT_EQ(map.traverse_diff_block(TRAVERSE_RESET, -1), nullptr);
    EXPECT_EQ(map.get_current_diff_position(), 0);
}

TEST_F(TextGeometry, MovedLinesCarryTheirOwnAttributes)
{
    // Line l2 moves from the top to behind l80.
    std::string base, moved = "l1\n";
    for (int i = 1; i <= 100; ++i)
        base += "l" + std::to_string(i) + "\n";
    for (int i = 3; i <= 80; ++i)
        moved += "l" + std::to_string(i) + "\n";
    moved += "l2\n";
    for (int i = 81; i <= 100; ++i)
        moved += "l" + std::to_string(i) + "\n";
    auto s = text_session({base, moved}, 0);
    // Both layouts have six entries, and the 78 common lines l3 to l80 sit between the two
    // single-line entries.
    EXPECT_EQ(blocks_of(*s->get_contributor(0)), "0x1 7x1 0x78 8x1 0x20 9x1");
    EXPECT_EQ(blocks_of(*s->get_contributor(1)), "0x1 8x1 0x78 6x1 0x20 9x1");
    EXPECT_EQ(s->get_contributor(0)->get_line_number(2), 2);
    EXPECT_EQ(s->get_contributor(1)->get_line_number(2), -2);
    EXPECT_EQ(s->get_contributor(1)->get_line_number(81), 80);
    EXPECT_EQ(s->get_contributor(0)->get_line_number(82), 81);
    EXPECT_EQ(s->get_contributor(1)->get_line_number(82), 81);
}

// With 1 as the second argument the session carries a merge result. Equal files give one common
// block of both lines, followed by the final block.
TEST_F(TextGeometry, IdenticalFilesMakeOneCommonBlock)
{
    auto s = text_session({"a\nb\n", "a\nb\n"}, 1);
    EXPECT_TRUE(s->is_identical());
    EXPECT_EQ(blocks_of(*s->get_contributor(1)), "0x2 9x1");
    EXPECT_EQ(s->get_num_diff_regions(), 0);
    // With no regions at all, the manager reports the cursor as on the first difference, unlike
    // the two-region case above where it started off it.
    EXPECT_TRUE(s->get_region_map()->get_block_manager()->is_first_diff());
    ASSERT_NE(s->get_merge_result(), nullptr);
    EXPECT_EQ(s->get_merge_result()->get_total_unresolved_merges(), 0);
    // Nothing is left to resolve, and the merge text is simply the files' text.
    EXPECT_EQ(text_of(*s->get_merge_result()), "a\nb\n");
}

// Documents are shown in the locale's codeset, as the engine converts line
// texts; the merge result keeps the files' own bytes. GNU iconv is the
// oracle of the conversion.
TEST_F(TextGeometry, DocumentsInTheLocaleCodeset)
{
    // The fixture holds Shift-JIS text. The empty check stops the test early if the file could not
    // be read.
    std::string sjis = read_file(std::string(VEXA_SOURCE_DIR) + "/tests/codeset/fixtures/japanese.sjis");
    ASSERT_FALSE(sjis.empty());
    // Both variables are removed right after the session is made. The expectations below, taken
    // after the removal, show that the conversion happens during creation, and later tests do not
    // see the settings.
    setenv("QV_LANG_CODESET", "SJIS", 1);
    setenv("KS_CODESET_LOCALE", "ja_JP.eucJP", 1);
    auto s = text_session({"top\n" + sjis, "TOP\n" + sjis}, 1);
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
    for (int k = 0; k < 2; ++k) {
        // text_session writes file k as dir_/fk, so converting that same file with iconv gives the
        // text the document is expected to show.
        RunResult iconv =
            run_program({"/usr/bin/iconv", "-f", "SHIFT_JIS", "-t", "EUC-JP", dir_ + "/f" + std::to_string(k)});
        ASSERT_EQ(iconv.status, 0) << iconv.err;
        const std::string &expected = iconv.out;
        EXPECT_EQ(text_of(*s->get_contributor(k)), expected) << k;
        // The text after the four bytes of "top\n" or "TOP\n" must differ from the raw fixture, so
        // an unconverted copy cannot pass the comparison above.
        EXPECT_NE(expected.substr(4), sjis);
    }
    // The first merge block takes contributor 1's side and is marked resolved. The written result
    // must then be that file's original Shift-JIS bytes with "TOP".
    DCL_MergeObj m(*s->get_merge_result());
    DCL_MergeBlock *b = m.traverse_merge_block(TRAVERSE_FIRST, -1);
    DCL_Status status;
    ASSERT_TRUE(b->set_choice(status, 1, 0));
    b->set_resolve_state(1);
    DCL_SourceFile result;
    ASSERT_TRUE(m.get_result_source(status, &result));
    EXPECT_EQ(result.text(), "TOP\n" + sjis);
}

TEST_F(TextGeometry, LineEndsOfTheContributors)
{
    // The four files cover the four kinds. All CR LF is Windows, all LF is Unix, one of each is
    // mixed, and a file with no line end at all is unknown.
    auto s = text_session({"a\r\nb\r\n", "a\nb\n", "a\r\nb\n", "a"}, 0);
    EXPECT_EQ(s->get_contributor(0)->get_line_end_type(), DCL_DiffObj::LINE_END_WINDOWS);
    EXPECT_EQ(s->get_contributor(1)->get_line_end_type(), DCL_DiffObj::LINE_END_UNIX);
    EXPECT_EQ(s->get_contributor(2)->get_line_end_type(), DCL_DiffObj::LINE_END_MIXED);
    EXPECT_EQ(s->get_contributor(3)->get_line_end_type(), DCL_DiffObj::LINE_END_UNKNOWN);
    EXPECT_TRUE(s->get_contributor(0)->uses_crlf());
    EXPECT_FALSE(s->get_contributor(1)->uses_crlf());
    EXPECT_TRUE(s->get_contributor(1)->has_final_newline());
    EXPECT_FALSE(s->get_contributor(3)->has_final_newline());
    // The path name is the file as the fixture wrote it.
    EXPECT_EQ(std::string(s->get_contributor(2)->get_path_name()), dir_ + "/f2");
}

// Files read in several blocks: a CR LF split by the first block's end
// (1 MiB), a carriage return first met in a later block, and changed lines
// on both sides of the block end and at the end of the file.
TEST_F(TextGeometry, LineEndsAndLinesAcrossReadBlocks)
{
    const size_t block = 1 << 20, count = 120000, split = 116507;
    auto file = [&](const char *end, const char *edit_end) {
        std::string out;
        for (size_t i = 0; i < count; ++i) {
            char line[32];
            // The edited lines are 7, the three around split, and the last line. In the second
            // file of each case they start with 'e' and end with edit_end. A null edit_end, used
            // for the first files, edits nothing.
            bool edited = edit_end && (i == 7 || i + 1 == split || i == split || i == split + 1 || i + 1 == count);
            snprintf(line, sizeof line, "%c%06zu%s%s", edited ? 'e' : 'l', i, i == 0 ? "abcde" : "",
                     edited ? edit_end : end);
            out += line;
        }
        return out;
    };
    struct Case {
        std::string first, second;
        int first_end, second_end;
    } cases[] = {
        {file("\r\n", nullptr), file("\r\n", "\r\n"), DCL_DiffObj::LINE_END_WINDOWS, DCL_DiffObj::LINE_END_WINDOWS},
        {file("\n", nullptr), file("\n", "\r\n"), DCL_DiffObj::LINE_END_UNIX, DCL_DiffObj::LINE_END_MIXED},
    };
    // This confirms the arithmetic above on the actual bytes, so a change to the line format
    // cannot quietly move the split away from the block end.
    ASSERT_EQ(cases[0].first.substr(block - 1, 2), "\r\n"); // line `split` ends across the blocks
    for (const auto &c : cases) {
        auto s = text_session({c.first, c.second}, 0);
        EXPECT_EQ(s->get_contributor(0)->get_line_end_type(), c.first_end);
        EXPECT_EQ(s->get_contributor(1)->get_line_end_type(), c.second_end);
        // Comparing with == inside EXPECT_TRUE keeps a failure from printing megabytes of text.
        EXPECT_TRUE(text_of(*s->get_contributor(0)) == c.first);
        EXPECT_TRUE(text_of(*s->get_contributor(1)) == c.second);
    }
}

// Documents of some megabytes are copied in parts side by side: the parts'
// ends fall inside long common runs and next to padding lines, and the
// copy is every byte of the document all the same.
TEST_F(TextGeometry, LargeDocumentsCopiedInParts)
{
    ScopedEnv threads("VEXA_THREADS", "4"); // on any machine
    // Each line is 8 bytes, so a file is about 3.2 MB. A line is inserted after each line whose
    // index leaves 25000 modulo 50000, which gives eight insertions spread evenly through the
    // file.
    const int count = 400000, every = 50000;
    std::string base, other, shown_base, shown_other;
    for (int i = 0; i < count; ++i) {
        char line[32];
        snprintf(line, sizeof line, "l%06d\n", i);
        base += line;
        shown_base += line;
        if (i % every == every / 2) {
            // An inserted line: padding in the base's document.
            other += std::string(line) + "added\n";
            shown_other += std::string(line) + "added\n";
            // The base document shows an empty padding line opposite each inserted line, so both
            // shown texts keep the same line count.
            shown_base += "\n";
        } else {
            other += line;
            shown_other += line;
        }
    }
    auto s = text_session({base, other}, 0);
    // The == comparison again avoids printing several megabytes on failure.
    EXPECT_TRUE(text_of(*s->get_contributor(0)) == shown_base);
    EXPECT_TRUE(text_of(*s->get_contributor(1)) == shown_other);
}

TEST(Blocks, AttributeNamesAndCopies)
{
    // Codes 0 to 11 each map to their own distinct name, whether asked of a block set to that code
    // or of the static lookup.
    EXPECT_EQ(DCL_Block::NUM_ATTRIBUTE_NAMES, 12);
    for (int code = 0; code < DCL_Block::NUM_ATTRIBUTE_NAMES; ++code) {
        DCL_Block b;
        b.set_attribute(code);
        EXPECT_STREQ(b.get_string_name(), DCL_Block::ATTRIBUTE_NAMES[code]);
        EXPECT_STREQ(DCL_Block::get_attribute_name(code), DCL_Block::ATTRIBUTE_NAMES[code]);
        for (int other = 0; other < code; ++other)
            EXPECT_STRNE(DCL_Block::ATTRIBUTE_NAMES[other], DCL_Block::ATTRIBUTE_NAMES[code]);
    }
    // Code 12 is out of range and is expected to give the name of code 0.
    EXPECT_STREQ(DCL_Block::get_attribute_name(12), DCL_Block::ATTRIBUTE_NAMES[0]);
    DCL_MergeBlock m;
    m.set_start_pos(4);
    m.set_num_lines(3);
    std::unique_ptr<DCL_Block> copy(m.duplicate());
    EXPECT_TRUE(copy->is_a_merge());
    EXPECT_EQ(copy->get_end_pos(), 6);
    EXPECT_FALSE(DCL_Block().is_a_merge());
}

// The factories of a subclass make every block of its sessions.
namespace {
// duplicate builds the same subclass, so copies keep the "own" display name.
struct OwnBlock : DCL_Block {
    OwnBlock() = default;
    explicit OwnBlock(const OwnBlock *o) : DCL_Block(o) {}
    DCL_Block *duplicate() const override { return new OwnBlock(this); }
    const char *get_display_name() const override { return "own"; }
};
struct OwnMergeBlock : DCL_MergeBlock {
    OwnMergeBlock() = default;
    explicit OwnMergeBlock(const OwnMergeBlock *o) : DCL_MergeBlock(o) {}
    DCL_Block *duplicate() const override { return new OwnMergeBlock(this); }
    const char *get_display_name() const override { return "own merge"; }
};
// The factory overrides make every block of the session. Each progress report is recorded, and its
// text must be the one the test sets.
struct OwnSession : DCL_SessionText {
    std::vector<int> percents;
    DCL_Block *create_block() override { return new OwnBlock(); }
    DCL_MergeBlock *create_merge_block() override { return new OwnMergeBlock(); }
    void progress_report(int percent, const PLOX_CString &text) override
    {
        percents.push_back(percent);
        EXPECT_STREQ(text, "Comparing...");
    }
};
} // namespace

class Factories : public Scratch {};

TEST_F(Factories, SubclassBlocksSurviveCopiesAndProgressIsBounded)
{
    OwnSession s;
    s.set_progress_text("Comparing...");
    // A zero interval lets every report through, so the recorded sequence shows the full range of
    // percents.
    s.set_progress_report_interval(PLOX_CTimeSpan(0));
    DCL_Status status;
    std::string many;
    for (int i = 0; i < 2000; ++i)
        many += std::to_string(i) + "\n";
    std::string changed = many;
    // Only the first line, "0", becomes "X", which gives one change at the top of 2000 lines.
    changed.replace(0, 2, "X\n");
    ASSERT_TRUE(s.create(status, files({many, changed}), 1, 0, 0, "xkestrin"));
    for (DCL_Block *b = s.get_contributor(1)->traverse_block(TRAVERSE_FIRST); b;
         b = s.get_contributor(1)->traverse_block(TRAVERSE_NEXT))
        EXPECT_STREQ(b->get_display_name(), "own");
    DCL_MergeObj copy(*s.get_merge_result());
    EXPECT_STREQ(copy.traverse_merge_block(TRAVERSE_FIRST, -1)->get_display_name(), "own merge");
    // Blocks the documents add themselves (the empty line behind a final
    // line end, text typed on it) are the subclass's too, copies included.
    DCL_MergeObj *result = s.get_merge_result();
    // Two lines are added at the end of the merge result, ending in a newline. The copy made after
    // that must carry the added blocks as the subclass too.
    result->add_lines(result->get_total_lines(), 2, DCL_DiffObj::TERMINATE_NEWLINE);
    DCL_MergeObj edited(*result);
    for (DCL_DiffObj *doc : {(DCL_DiffObj *)s.get_contributor(0), (DCL_DiffObj *)s.get_contributor(1),
                             (DCL_DiffObj *)result, (DCL_DiffObj *)&edited}) {
        DCL_BlockManager *m = doc->get_block_manager();
        ASSERT_GE(m->get_num_blocks(), 2);
        // The final block of every document, copies included, must have the TRAILING attribute.
        EXPECT_EQ(m->get_block(m->get_num_blocks() - 1)->get_attribute(), DCL_Block::TRAILING);
        for (int i = 0; i < m->get_num_blocks(); ++i) {
            DCL_Block *b = m->get_block(i);
            EXPECT_TRUE(dynamic_cast<OwnBlock *>(b) || dynamic_cast<OwnMergeBlock *>(b)) << i;
        }
    }
    // Reports must start at 0, end at 100, and never leave that range.
    ASSERT_GE(s.percents.size(), 2u);
    EXPECT_EQ(s.percents.front(), 0);
    EXPECT_EQ(s.percents.back(), 100);
    for (size_t i = 0; i < s.percents.size(); ++i) {
        EXPECT_GE(s.percents[i], 0);
        EXPECT_LE(s.percents[i], 100);
    }

    // A long interval lets only the first report through.
    OwnSession slow;
    slow.set_progress_text("Comparing...");
    slow.set_progress_report_interval(PLOX_CTimeSpan(3600));
    ASSERT_TRUE(slow.create(status, files({many, changed}), 0, 0, 0, "xkestrin"));
    EXPECT_EQ(slow.percents, std::vector<int>{0});
}

class Failures : public Scratch {};

// Running out of memory half way fails the creation with a status; the
// session holds nothing afterwards and standard error is its own again.
TEST_F(Failures, OutOfMemoryIsAStatus)
{
    // The first three create_block calls succeed. The fourth and every later call throws
    // bad_alloc, partway through building the session.
    struct Starved : DCL_SessionText {
        int left = 3;
        DCL_Block *create_block() override
        {
            if (--left < 0)
                throw std::bad_alloc();
            return DCL_SessionText::create_block();
        }
    } s;
    DCL_Status status;
    EXPECT_FALSE(s.create(status, files({"a\nb\nc\n", "a\nB\nc\n"}), 1, 0, 0, "xkestrin"));
    EXPECT_EQ(status.get_code(), DCL_Status::FAILED);
    EXPECT_EQ(s.get_num_contributors(), 0);
    EXPECT_EQ(s.get_merge_result(), nullptr);
    // Raising the allowance lets the same object create a session. That shows the failed creation
    // left it usable, and one changed line gives one region.
    s.left = 1000;
    EXPECT_TRUE(s.create(status, files({"a\nb\nc\n", "a\nB\nc\n"}), 1, 0, 0, "xkestrin"));
    EXPECT_EQ(s.get_num_diff_regions(), 1);
}

TEST_F(Failures, PathsAreCheckedBeforeTheEngine)
{
    PLOX_CStringArray ok = files({"a\n", "b\n"});
    std::string unreadable = dir_ + "/unreadable";
    write_file(unreadable, "x\n");
    // Mode 0 makes the file unreadable, but root reads it regardless, so that case is added only
    // for other users.
    chmod(unreadable.c_str(), 0);
    struct Case {
        std::string path;
        int code;
    };
    std::vector<Case> cases = {{dir_ + "/missing", DCL_Status::NO_FILE}, {dir_, DCL_Status::NOT_REGULAR}};
    if (geteuid() != 0)
        cases.push_back({unreadable, DCL_Status::NO_PERMISSION});
    for (const auto &c : cases) {
        SCOPED_TRACE(c.path);
        PLOX_CStringArray paths;
        // A good first path is always paired with the bad one, so the status must name the second
        // path.
        paths.Add(ok.ElementAt(0));
        paths.Add(c.path.c_str());
        // Text and directory sessions must check paths the same way, with the same code and path
        // and no contributors left behind.
        for (int dir = 0; dir < 2; ++dir) {
            std::unique_ptr<DCL_Session> s;
            if (dir)
                s = std::make_unique<DCL_SessionDir>();
            else
                s = std::make_unique<DCL_SessionText>();
            DCL_Status status;
            EXPECT_FALSE(s->create(status, paths, 1, 0, 0, "xkestrin"));
            EXPECT_EQ(status.get_code(), c.code);
            EXPECT_EQ(std::string(status.get_path()), c.path);
            EXPECT_EQ(s->get_num_contributors(), 0);
        }
    }
}

// A file that is not text fails with the engine's message, and the status
// names the file, as it does for a missing one.
TEST_F(Failures, EngineMessageTravelsInTheStatus)
{
    // Each case expects the named file to fail in the engine: a NUL byte in the second file, a NUL
    // byte in the first file, an 8000-character line in the third file, or a NUL byte after 5000
    // empty lines.
    const std::string long_line(8000, 'x');
    struct Case {
        std::vector<std::string> texts;
        const char *bad; // the file the status names
    } cases[] = {
        {{"a\n", std::string("b\0c\n", 4)}, "f1"},
        {{std::string("a\nb\0c\n", 6), "a\n"}, "f0"},
        {{"a\nb\n", "a\nc\n", "a\n" + long_line + "\n"}, "f2"},
        {{"a\nb\n", "a\n" + std::string(5000, '\n') + std::string("z\0", 2)}, "f1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bad);
        DCL_SessionText s;
        DCL_Status status;
        EXPECT_FALSE(s.create(status, files(c.texts), 0, 0, 0, "xkestrin"));
        EXPECT_EQ(status.get_code(), DCL_Status::FAILED);
        // The engine's message must mention the full path of the failing file, and the status path
        // must name the same file.
        EXPECT_NE(std::string(status.get_message()).find(dir_ + "/" + c.bad), std::string::npos)
            << status.get_message();
        EXPECT_EQ(std::string(status.get_path()), dir_ + "/" + c.bad);
    }

    DCL_SessionText s;
    DCL_Status status;

    // A single path is refused as a bad argument.
    PLOX_CStringArray one;
    one.Add((dir_ + "/f0").c_str());
    EXPECT_FALSE(s.create(status, one, 0, 0, 0, "xkestrin"));
    EXPECT_EQ(status.get_code(), DCL_Status::BAD_ARGUMENT);
}

class Writing : public Scratch {};

TEST_F(Writing, ThreeLineTerminationStyles)
{
    struct Case {
        std::string text;
        int style;
        std::string bytes;
    };
    // Several megabytes, written by pieces.
    auto times = [](const std::string &s, int n) {
        std::string r;
        for (int i = 0; i < n; ++i)
            r += s;
        return r;
    };
    // As-is keeps every byte. LF turns each CR LF into LF, and CRLF turns each lone LF into CR LF,
    // while a lone CR stays in both styles. So "\n\r\n\r" becomes "\n\n\r" or "\r\n\r\n\r". The
    // 9-byte piece repeated 300000 times gives about 2.7 MB.
    const Case cases[] = {
        {"a\r\nb\nc", DCL_Source::WRITE_AS_IS, "a\r\nb\nc"},
        {"a\r\nb\nc", DCL_Source::WRITE_LF, "a\nb\nc"},
        {"a\r\nb\nc", DCL_Source::WRITE_CRLF, "a\r\nb\r\nc"},
        {"\n\r\n\r", DCL_Source::WRITE_LF, "\n\n\r"},
        {"\n\r\n\r", DCL_Source::WRITE_CRLF, "\r\n\r\n\r"},
        {"", DCL_Source::WRITE_CRLF, ""},
        {times("line\r\nx\n\r", 300000), DCL_Source::WRITE_LF, times("line\nx\n\r", 300000)},
        {times("line\r\nx\n\r", 300000), DCL_Source::WRITE_CRLF, times("line\r\nx\r\n\r", 300000)},
    };
    std::string path = dir_ + "/out";
    for (const auto &c : cases) {
        DCL_Status status;
        // The last argument 1 lets the write replace the file left by the previous case. Without
        // it an existing file fails with EXISTS, as the next test shows.
        ASSERT_TRUE(DCL_SourceFile(c.text.c_str()).write(status, path.c_str(), c.style, 1)) << status.get_message();
        EXPECT_TRUE(status.is_ok());
        EXPECT_EQ(read_file(path), c.bytes) << c.style;
    }
}

TEST_F(Writing, FailureLeavesTheOldFile)
{
    std::string sub = dir_ + "/ro";
    mkdir(sub.c_str(), 0755);
    std::string path = sub + "/out";
    write_file(path, "old\n");
    // A 0555 directory allows no new entries. Writing into it must fail, keep the old file, and
    // name the path. Root ignores the mode, so that part runs only for other users.
    chmod(sub.c_str(), 0555);
    DCL_Status status;
    if (geteuid() != 0) {
        EXPECT_FALSE(DCL_SourceFile("new\n").write(status, path.c_str(), 0, 1));
        EXPECT_EQ(status.get_code(), DCL_Status::WRITE_FAILED);
        EXPECT_EQ(std::string(status.get_path()), path);
        EXPECT_EQ(read_file(path), "old\n");
    }
    // Restoring the mode lets the later writes, and the cleanup, work in the directory.
    chmod(sub.c_str(), 0755);
    // A directory as the target fails as not regular.
    EXPECT_FALSE(DCL_SourceFile("new\n").write(status, sub.c_str(), 0, 1));
    EXPECT_EQ(status.get_code(), DCL_Status::NOT_REGULAR);
    // An existing file is replaced only when asked for.
    EXPECT_FALSE(DCL_SourceFile("new\n").write(status, path.c_str(), 0));
    EXPECT_EQ(status.get_code(), DCL_Status::EXISTS);
    EXPECT_EQ(read_file(path), "old\n");
    ASSERT_TRUE(DCL_SourceFile("new\n").write(status, path.c_str(), 0, 1));
    EXPECT_EQ(read_file(path), "new\n");
    // Nothing but the result is left in the directory.
    EXPECT_EQ(std::system(("test $(ls -A '" + sub + "' | wc -l) -eq 1").c_str()), 0);
}

// What happens to the file while it is written, at the moment its
// temporary file is made.
enum class Meanwhile { signal, taken };
// The observer is a plain function pointer, so the chosen action reaches it through this global
// rather than a capture.
Meanwhile meanwhile;
void act_meanwhile(const char *, const char *path)
{
    if (meanwhile == Meanwhile::signal)
        raise(SIGTERM);
    else
        write_file(path, "theirs\n");
}

// A signal during the write ends the program without leaving the
// temporary file; a file that takes the name meanwhile is kept and the
// status says so (the caller may ask whether to replace it).
TEST_F(Writing, ASignalOrANameTakenMeanwhileLeavesNothingOfOurs)
{
    // A listing with one item and a short text are both written, to show the two source kinds
    // behave alike.
    DCL_SourceDir listing;
    DCL_DirItem item;
    item.set_attrs("entry", 0, "", PLOX_CTime(0), "");
    item.set_object("obj:1");
    listing.get_items().push_back(item);
    DCL_SourceFile text("new\n");
    struct Case {
        const char *what;
        const DCL_Source *source;
        Meanwhile meanwhile;
    } cases[] = {
        {"text, signal", &text, Meanwhile::signal},
        {"listing, signal", &listing, Meanwhile::signal},
        {"text, taken", &text, Meanwhile::taken},
        {"listing, taken", &listing, Meanwhile::taken},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string sub = dir_ + "/meanwhile";
        std::filesystem::remove_all(sub);
        // The directory is recreated empty each time, so the file counts below see only this
        // case's files.
        mkdir(sub.c_str(), 0755);
        std::string path = sub + "/out";
        RunResult r = run_function([&] {
            meanwhile = c.meanwhile;
            fileutl_new_set_observer(act_meanwhile);
            DCL_Status status;
            int ok = c.source->write(status, path.c_str(), 0);
            // The result is printed as the return value and the status code, and is compared with
            // the run's output in the taken case.
            std::printf("%d %d", ok, status.get_code());
            return 0;
        });
        if (c.meanwhile == Meanwhile::signal) {
            // An end by SIGTERM is expected to show as status 128 + SIGTERM, and the directory
            // must then be empty.
            EXPECT_EQ(r.status, 128 + SIGTERM);
            EXPECT_EQ(std::system(("test -z \"$(ls -A '" + sub + "')\"").c_str()), 0) << "files left";
        } else {
            EXPECT_EQ(r.status, 0);
            // The write gives up with EXISTS and leaves the other writer's content as the only
            // file.
            EXPECT_EQ(r.out, "0 " + std::to_string(DCL_Status::EXISTS));
            EXPECT_EQ(read_file(path), "theirs\n");
            EXPECT_EQ(std::system(("test $(ls -A '" + sub + "' | wc -l) -eq 1").c_str()), 0) << "files left beside it";
        }
    }
}

// A write cut short by a file-size limit, in a program that leaves SIGXFSZ
// as it comes: the status says so, the old file stays, nothing is left
// beside it, and the program's signal disposition and mask are as before.
TEST_F(Writing, SizeLimitIsAStatus)
{
    // Both sources are sized so that writing them is expected to pass the 4096-byte file-size
    // limit set below.
    DCL_SourceDir listing;
    for (int i = 0; i < 2000; ++i) {
        DCL_DirItem item;
        item.set_attrs(("entry" + std::to_string(i)).c_str(), 0, "", PLOX_CTime(0), "");
        item.set_object(("obj:" + std::to_string(i)).c_str());
        listing.get_items().push_back(item);
    }
    const std::string bytes(100000, 'x');
    DCL_SourceFile text(bytes.c_str());
    struct Case {
        const char *what;
        const DCL_Source *source;
        void (*disposition)(int);
    } cases[] = {
        {"text, default", &text, SIG_DFL},
        {"listing, default", &listing, SIG_DFL},
        {"text, own handler", &text, [](int) { _exit(3); }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        std::string sub = dir_ + "/limit";
        std::filesystem::remove_all(sub);
        mkdir(sub.c_str(), 0755);
        std::string path = sub + "/out";
        write_file(path, "old\n");
        int report[2];
        ASSERT_EQ(pipe(report), 0);
        // Forking keeps the size limit and the signal changes in the child, which sends its result
        // back as one line through the pipe.
        pid_t pid = fork();
        if (pid == 0) {
            close(report[0]);
            signal(SIGXFSZ, c.disposition);
            // With RLIMIT_FSIZE at 4096, writing past the limit raises SIGXFSZ, and the write
            // fails with EFBIG when the signal does not end the process.
            struct rlimit limit = {4096, 4096};
            setrlimit(RLIMIT_FSIZE, &limit);
            sigset_t before, after;
            // The mask before and after the write and the handler now in place are compared.
            // "kept" means the write restored both.
            sigprocmask(SIG_SETMASK, nullptr, &before);
            DCL_Status status;
            int ok = c.source->write(status, path.c_str(), 0, 1);
            sigprocmask(SIG_SETMASK, nullptr, &after);
            struct sigaction now;
            sigaction(SIGXFSZ, nullptr, &now);
            bool kept =
                now.sa_handler == c.disposition && sigismember(&after, SIGXFSZ) == sigismember(&before, SIGXFSZ);
            std::string line = std::to_string(ok) + " " + std::to_string(status.get_code()) + " " +
                (kept ? "kept" : "changed") + " " + std::string(status.get_message());
            // _exit skips the exit handlers and stdio flushing that the forked copy of the test
            // program would otherwise run a second time.
            if (write(report[1], line.data(), line.size()) < 0)
                _exit(2);
            _exit(0);
        }
        // The parent must close its write end, or the read loop below would never see end of file
        // after the child exits.
        close(report[1]);
        std::string got;
        char buf[512];
        for (ssize_t n; (n = read(report[0], buf, sizeof buf)) > 0;)
            got.append(buf, (size_t)n);
        close(report[0]);
        int wstatus = 0;
        ASSERT_EQ(waitpid(pid, &wstatus, 0), pid);
        EXPECT_TRUE(WIFEXITED(wstatus) && WEXITSTATUS(wstatus) == 0)
            << (WIFSIGNALED(wstatus) ? "killed by signal " + std::to_string(WTERMSIG(wstatus))
                                     : "exit " + std::to_string(WEXITSTATUS(wstatus)));
        // The child must report failure, WRITE_FAILED, an untouched disposition and mask, and the
        // message "File too large".
        EXPECT_EQ(got, "0 " + std::to_string(DCL_Status::WRITE_FAILED) + " kept File too large");
        EXPECT_EQ(read_file(path), "old\n");
        // The old file must be unchanged and must be the only entry, with no partial temporary
        // file left beside it.
        EXPECT_EQ(std::system(("test $(ls -A '" + sub + "' | wc -l) -eq 1").c_str()), 0) << "files left beside it";
    }
}
