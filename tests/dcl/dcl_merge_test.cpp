// The merge result: merge points, default choices and conflicts against the
// command-line merge on the same files, refused choices, line bookkeeping,
// and copies that outlive their session.
#include "dcl_fixture.h"

#include <random>

using namespace dcl_test;

namespace {

// One row of the table: the files, base first, and the expected default choice and conflict flag
// of each merge point, in traversal order.
struct DecisionCase {
    const char *name;
    std::vector<std::string> files;
    std::vector<int> defaults;  // default choice of each merge point
    std::vector<int> conflicts; // has_conflict of each merge point
    // The value -1 leaves ignore-blanks off. Any other value turns it on and names, counting from
    // 0, the contributor whose white space wins.
    int favoured = -1;          // with ignore-blanks: favoured contributor
};

// Defaults name a contributor index, and -1 means none. For example, "three files, only the last
// changed" defaults to 2, the only contributor that differs from the base, while with two files
// there is never a default.
const std::vector<DecisionCase> decision_cases = {
    {"two files: never automatic", {"a\nb\nc\n", "a\nB\nc\n"}, {-1}, {0}},
    {"three files, only the last changed", {"a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\n"}, {2}, {0}},
    {"four files, only the third changed", {"a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\n", "a\nb\nc\n"}, {2}, {0}},
    {"the same change twice", {"a\nb\nc\n", "a\nB\nc\n", "a\nB\nc\n"}, {2}, {0}},
    {"different changes", {"a\nb\nc\n", "a\nB\nc\n", "a\nX\nc\n"}, {-1}, {1}},
    {"a change against a deletion", {"a\nb\nc\n", "a\nB\nc\n", "a\nc\n"}, {-1}, {1}},
    {"the same deletion twice", {"a\nb\nc\n", "a\nc\n", "a\nc\n"}, {2}, {0}},
    {"the same insertion twice", {"a\nc\n", "a\nb\nc\n", "a\nb\nc\n"}, {2}, {0}},
    {"an insertion by one of three", {"a\nc\n", "a\nc\n", "a\nb\nc\n"}, {2}, {0}},
    {"insertion right before another's change", {"a\nb\nc\n", "a\nX\nb\nc\n", "a\nB\nc\n"}, {-1, 2}, {1, 0}},
    {"insertion right after another's change", {"a\nb\nc\n", "a\nB\nc\n", "a\nb\nY\nc\n"}, {1, -1}, {0, 1}},
    {"changes apart in different files",
     {"1\n2\n3\n4\n5\n6\n", "1\nX\n3\n4\n5\n6\n", "1\n2\n3\n4\nY\n6\nZ\n"},
     {1, 2, 2},
     {0, 0, 0}},
    {"last line without a line end chosen", {"a\nb", "a\nb", "a\nc"}, {2}, {0}},
    {"favoured contributor's white space", {"a b\nc\nd\n", "a  b\nc\nd\n", "a b\nc\nD\n"}, {2}, {0}, 1},
    // Theirs' edit of two lines, split at mine's boundary, is one point.
    {"an edit split at the other's boundary",
     {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"},
     {-1},
     {1}},
    // Theirs' change of l6 and deletion of l7 are one point with mine's
    // change of l7; mine's change of l5 stands alone.
    {"an edit paired with the other's kept line",
     {"l4\nl5\nl6\nl7\nl8\n", "l4\nM-l5\nl6\nM-l7\nl8\n", "l4\nl5\nT-l7\nl8\n"},
     {1, -1},
     {0, 1}},
};

// Resolves every merge point with its default choice, as the automatic
// merge of the graphical program does; false when one has none.
bool resolve_defaults(DCL_MergeObj &m)
{
    // Points without a default stay open and make the result false, but the loop still goes on to
    // resolve the rest.
    bool all = true;
    for (DCL_MergeBlock *b = m.traverse_merge_block(TRAVERSE_FIRST, -1); b;
         b = m.traverse_merge_block(TRAVERSE_NEXT, -1)) {
        int choice = b->get_default_choice();
        if (choice < 0) {
            all = false;
            continue;
        }
        DCL_Status status;
        EXPECT_TRUE(b->set_choice(status, choice, 0));
        b->set_resolve_state(1);
    }
    return all;
}

} // namespace

class MergeDecisions : public Scratch {};

TEST_F(MergeDecisions, AgreeWithTheCommandLineMerge)
{
    for (const auto &c : decision_cases) {
        SCOPED_TRACE(c.name);
        // Ignore-blanks is on exactly where a favoured contributor is given; otherwise contributor
        // 0 is passed.
        auto s = text_session(c.files, 1, c.favoured >= 0, c.favoured >= 0 ? c.favoured : 0);
        DCL_MergeObj merge(*s->get_merge_result());
        std::vector<int> defaults, conflicts;
        for (DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1); b;
             b = merge.traverse_merge_block(TRAVERSE_NEXT, -1)) {
            defaults.push_back(b->get_default_choice());
            conflicts.push_back(b->has_conflict());
            // Before any choice is made, every point offers one choice per file and carries the
            // MERGE attribute.
            EXPECT_EQ(b->get_num_contributors(), (int)c.files.size());
            EXPECT_EQ(b->get_attribute(), DCL_Block::MERGE);
        }
        EXPECT_EQ(defaults, c.defaults);
        EXPECT_EQ(conflicts, c.conflicts);
        // Regions are numbered alike in the documents and the result.
        EXPECT_EQ(merge.get_num_diff_regions(), s->get_num_diff_regions());
        // No point starts out resolved, so the open count equals the number of points.
        EXPECT_EQ(merge.get_total_unresolved_merges(), (int)c.defaults.size());

        bool all = resolve_defaults(merge);
        std::string out = dir_ + "/cli-result";
        std::vector<std::string> args = {program("vexa_kestrin"), "-abort"};
        if (c.favoured >= 0) {
            // The command line counts contributors from 1, so favoured 1 is passed as "2".
            args.insert(args.end(), {"-blank_ignore", "-favor_contrib", std::to_string(c.favoured + 1)});
        }
        args.insert(args.end(), {"-out", out, "-base", dir_ + "/f0"});
        for (size_t k = 1; k < c.files.size(); ++k)
            args.push_back(dir_ + "/f" + std::to_string(k));
        // The old result is removed so that a failed run cannot leave a matching file behind.
        unlink(out.c_str());
        RunResult r = run_program(args);
        // The command line decides alone exactly where every point has a
        // default choice, and then writes the same bytes.
        EXPECT_EQ(r.status == 0, all) << r.out << r.err;
        if (all && r.status == 0) {
            DCL_SourceFile result;
            DCL_Status status;
            ASSERT_TRUE(merge.get_result_source(status, &result));
            EXPECT_EQ(result.text(), read_file(out));
            std::string saved = dir_ + "/saved";
            // Written with WRITE_AS_IS, the saved file must also equal the command line's output.
            ASSERT_TRUE(result.write(status, saved.c_str(), DCL_Source::WRITE_AS_IS, 1));
            EXPECT_EQ(read_file(saved), read_file(out));
        }
    }
}

TEST_F(MergeDecisions, LargeFilesRoundTripAndMatchTheCommandLine)
{
    // Three versions of a 20000-line file with edits far apart, so that every
    // merge point has an automatic decision.
    std::mt19937 random(7);
    std::vector<std::string> base;
    for (int i = 0; i < 20000; ++i)
        base.push_back("line " + std::to_string(i) + "\n");
    std::vector<std::string> mine = base, theirs = base;
    for (int i = 100; i < 19900; i += 300) {
        auto &v = (i / 300) % 2 ? mine : theirs;
        // Each edit either changes the line, deletes it (the empty string) or adds two lines after
        // it.
        switch (random() % 3) {
        case 0: v[(size_t)i] = "changed " + std::to_string(i) + "\n"; break;
        case 1: v[(size_t)i] = ""; break;
        default: v[(size_t)i] += "new " + std::to_string(i) + "\nnewer\n";
        }
    }
    auto join = [](const std::vector<std::string> &v) {
        std::string s;
        for (const auto &l : v)
            s += l;
        return s;
    };
    std::vector<std::string> texts = {join(base), join(mine), join(theirs)};
    auto s = text_session(texts, 1);
    // Each document, its padding left out, is its file again.
    for (int k = 0; k < 3; ++k) {
        DCL_DiffObj &doc = *s->get_contributor(k);
        std::string text = text_of(doc), back;
        size_t pos = 0;
        for (long line = 1; line <= doc.get_total_lines(); ++line) {
            size_t end = text.find('\n', pos);
            // A last line without a newline runs to the end of the text.
            std::string l = end == std::string::npos ? text.substr(pos) : text.substr(pos, end - pos + 1);
            pos = end == std::string::npos ? text.size() : end + 1;
            if (doc.get_line_number(line) > 0)
                back += l;
        }
        EXPECT_EQ(back, texts[(size_t)k]) << k;
    }
    DCL_MergeObj merge(*s->get_merge_result());
    // More than 50 of the 66 edits must become open points; after resolve_defaults, none may stay
    // open.
    EXPECT_GT(merge.get_total_unresolved_merges(), 50);
    ASSERT_TRUE(resolve_defaults(merge));
    EXPECT_EQ(merge.get_total_unresolved_merges(), 0);
    std::string out = dir_ + "/cli-result";
    RunResult r = run_program(
        {program("vexa_kestrin"), "-abort", "-out", out, "-base", dir_ + "/f0", dir_ + "/f1", dir_ + "/f2"});
    ASSERT_EQ(r.status, 0) << r.err;
    DCL_SourceFile result;
    DCL_Status status;
    ASSERT_TRUE(merge.get_result_source(status, &result));
    EXPECT_EQ(result.text(), read_file(out));
}

// Where one contributor's edit is split at the other's boundary, the
// merge point holds each contributor's lines of the whole region, and the
// contributor chosen there gives them to the result.
TEST_F(MergeDecisions, SplitEditIsOnePointOfWholeChoices)
{
    // choices holds the text each of the three contributors offers at the conflicting point.
    // results holds the file after choosing mine (1) or theirs (2) there.
    struct Case {
        const char *name;
        std::vector<std::string> files;
        std::vector<std::string> choices; // base, mine, theirs at the conflicting point
        std::vector<std::string> results; // mine chosen there, theirs chosen
    } cases[] = {
        {"split at the other's boundary",
         {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"},
         {"b\nc\n", "MINE-b\nc\n", "THEIRS-b\nTHEIRS-c\n"},
         {"a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"}},
        {"paired with the other's kept line",
         {"l4\nl5\nl6\nl7\nl8\n", "l4\nM-l5\nl6\nM-l7\nl8\n", "l4\nl5\nT-l7\nl8\n"},
         {"l6\nl7\n", "l6\nM-l7\n", "T-l7\n"},
         {"l4\nM-l5\nl6\nM-l7\nl8\n", "l4\nM-l5\nT-l7\nl8\n"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto s = text_session(c.files, 1);
        // Each side takes a fresh copy of the session's merge result, so the choices made for the
        // previous side do not carry over.
        for (int side = 1; side <= 2; ++side) {
            DCL_MergeObj merge(*s->get_merge_result());
            // Only points with a default are resolved. The conflicting point, which is last in
            // both cases, stays open.
            resolve_defaults(merge);
            DCL_MergeBlock *point = merge.traverse_merge_block(TRAVERSE_LAST, -1);
            ASSERT_NE(point, nullptr);
            ASSERT_TRUE(point->has_conflict());
            for (int k = 0; k < 3; ++k) {
                // Each choice's source covers the whole region. In the first case, base offers
                // "b\nc\n" across both lines, not only the line that mine split off.
                auto *text = dynamic_cast<const DCL_SourceFile *>(point->get_choice(k)->get_source());
                ASSERT_NE(text, nullptr) << k;
                EXPECT_EQ(text->text(), c.choices[(size_t)k]) << k;
            }
            DCL_Status status;
            ASSERT_TRUE(point->set_choice(status, side, 0));
            point->set_resolve_state(1);
            EXPECT_EQ(merge.get_total_unresolved_merges(), 0);
            DCL_SourceFile result;
            ASSERT_TRUE(merge.get_result_source(status, &result));
            EXPECT_EQ(result.text(), c.results[(size_t)side - 1]) << side;
        }
    }
}

// A comparison without a merge shows the differences as the report lists
// them, place by place: an edit split at the other's boundary stays two
// regions there, while the merge makes one point of it.
TEST_F(MergeDecisions, ComparisonRegionsAreTheReportsPlaces)
{
    const std::vector<std::string> files = {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"};
    // Without a merge, the split edit counts as two regions; with a merge, it is a single point.
    EXPECT_EQ(text_session(files, 0)->get_num_diff_regions(), 2);
    EXPECT_EQ(text_session(files, 1)->get_num_diff_regions(), 1);
}

// Mine moves a block up, theirs changes its first line: one merge point of
// two parts, the block's new place and its old one, that know each other.
// Chosen at both, a contributor gives its file; a second contributor is
// refused, since the block would stand twice.
TEST_F(MergeDecisions, MovePointHasLinkedParts)
{
    // 25 kept lines and a 20-line block: mine moves the block above the kept lines, and theirs
    // changes b1 to B1.
    std::string kept, block;
    for (int i = 1; i <= 25; ++i)
        kept += "a" + std::to_string(i) + "\n";
    for (int i = 1; i <= 20; ++i)
        block += "b" + std::to_string(i) + "\n";
    const std::string base = "head\n" + kept + block + "tail\n", mine = "head\n" + block + kept + "tail\n";
    std::string theirs = base;
    theirs.replace(theirs.find("b1\n"), 3, "B1\n");
    auto s = text_session({base, mine, theirs});
    for (int side = 0; side <= 2; ++side) {
        SCOPED_TRACE(side);
        // A fresh copy per side keeps each side's choices its own.
        DCL_MergeObj merge(*s->get_merge_result());
        ASSERT_EQ(merge.get_num_diff_regions(), 2);
        DCL_MergeBlock *first = merge.traverse_merge_block(TRAVERSE_FIRST, -1);
        // Both parts belong to one point, and each lists the point's regions 1 and 2.
        const std::vector<DCL_MergeBlock *> parts = merge.get_point_blocks(first);
        ASSERT_EQ(parts.size(), 2u);
        EXPECT_EQ(parts[0]->get_point_regions(), (std::vector<int>{1, 2}));
        EXPECT_EQ(parts[1]->get_point_regions(), (std::vector<int>{1, 2}));
        for (DCL_MergeBlock *b : parts) {
            EXPECT_EQ(b->get_default_choice(), -1);
            EXPECT_TRUE(b->has_conflict());
        }
        DCL_Status status;
        // Choosing the same contributor at both parts must reproduce that contributor's file
        // exactly.
        for (DCL_MergeBlock *b : parts) {
            ASSERT_TRUE(b->set_choice(status, side, 0));
            b->set_resolve_state(1);
        }
        // Refused at the part where the chosen contributor has lines too.
        EXPECT_FALSE(parts[side == 1 ? 0 : 1]->can_choose(status, side == 2 ? 1 : 2));
        EXPECT_EQ(status.get_code(), DCL_Status::ONE_RESOLUTION);
        DCL_SourceFile result;
        ASSERT_TRUE(merge.get_result_source(status, &result));
        EXPECT_EQ(result.text(), side == 0 ? base : side == 1 ? mine : theirs);
    }
}

class MergeChoices : public Scratch {};

TEST_F(MergeChoices, ChoicesOfEveryContributorAndRefusals)
{
    // At the single point, contributors 1 and 3 change b to B and contributor 2 deletes it.
    auto s = text_session({"a\nb\nc\n", "a\nB\nc\n", "a\nc\n", "a\nB\nc\n"});
    DCL_MergeObj merge(*s->get_merge_result());
    DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(b->get_num_contributors(), 4);
    struct Expect {
        const char *text; // null: no source
        long lines;
        int attribute;
    };
    // The deleting contributor offers no source and zero lines.
    const Expect expect[] = {{"b\n", 1, DCL_Block::UNCHANGED},
                             {"B\n", 1, DCL_Block::CHANGED},
                             {nullptr, 0, DCL_Block::DELETED},
                             {"B\n", 1, DCL_Block::CHANGED}};
    for (int i = 0; i < 4; ++i) {
        const DCL_MergeChoice *c = b->get_choice(i);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->get_num_lines(), expect[i].lines);
        EXPECT_EQ(c->get_attribute(), expect[i].attribute);
        auto *text = dynamic_cast<const DCL_SourceFile *>(c->get_source());
        EXPECT_EQ(text != nullptr, expect[i].text != nullptr);
        if (text && expect[i].text) {
            EXPECT_EQ(text->text(), expect[i].text);
        }
    }
    // Indices outside 0..3 give nullptr.
    EXPECT_EQ(b->get_choice(4), nullptr);
    EXPECT_EQ(b->get_choice(-1), nullptr);

    struct Step {
        int choice;
        int code; // 0: accepted
    };
    struct Case {
        const char *name;
        std::vector<Step> steps;
        std::vector<int> resolved;
    };
    // The code is the status after each set_choice, 0 when accepted. After a deletion, any further
    // choice gets ON_DELETED. A deletion after lines gets ONE_RESOLUTION. Lines equal to those
    // already taken, even from another contributor, get IDENTICAL_CHOICE.
    const Case cases[] = {
        {"on top of a deletion", {{2, 0}, {1, DCL_Status::ON_DELETED}, {0, DCL_Status::ON_DELETED}}, {2}},
        {"the same contributor again", {{1, 0}, {1, DCL_Status::IDENTICAL_CHOICE}}, {1}},
        {"another with identical lines", {{1, 0}, {3, DCL_Status::IDENTICAL_CHOICE}}, {1}},
        {"a deletion on top of lines", {{1, 0}, {2, DCL_Status::ONE_RESOLUTION}}, {1}},
        {"two resolutions appended in order", {{1, 0}, {0, 0}}, {1, 0}},
        {"out of range", {{4, DCL_Status::BAD_ARGUMENT}}, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Unresolving clears the previous case's choices, so each case starts with none.
        b->set_resolve_state(0);
        EXPECT_FALSE(b->is_resolved());
        EXPECT_EQ(b->get_num_resolved_choices(), 0);
        for (const auto &step : c.steps) {
            DCL_Status status;
            EXPECT_EQ(b->set_choice(status, step.choice, 0) != 0, step.code == 0);
            EXPECT_EQ(status.get_code(), step.code);
            // The point is marked resolved after every step, refused ones too. The attribute
            // therefore turns RESOLVED_MERGE even when nothing was accepted, as in the
            // out-of-range case.
            b->set_resolve_state(1);
        }
        int got[32];
        // At most 32 choices are copied, and n says how many.
        int n = b->get_resolved_choices(got, 32);
        EXPECT_EQ(std::vector<int>(got, got + n), c.resolved);
        EXPECT_EQ(b->get_attribute(), DCL_Block::RESOLVED_MERGE);
    }
    b->set_resolve_state(0);
    DCL_Status status;
    ASSERT_TRUE(b->set_choice(status, 1, 0));
    ASSERT_TRUE(b->set_choice(status, 0, 0));
    b->set_resolve_state(1);
    int one[1];
    // With room for only one, just the first resolved choice, 1, is copied and the count is 1.
    EXPECT_EQ(b->get_resolved_choices(one, 1), 1);
    EXPECT_EQ(one[0], 1);
    b->set_resolve_state(0);
    // Unresolving turns the attribute back to MERGE.
    EXPECT_EQ(b->get_attribute(), DCL_Block::MERGE);
}

TEST_F(MergeChoices, UnresolvedCursorQueries)
{
    auto s = text_session({"1\n2\n3\n4\n5\n", "1\nA\n3\nB\n5\n", "1\nX\n3\nY\n5\nZ\n"});
    DCL_MergeObj m(*s->get_merge_result());
    ASSERT_EQ(m.get_total_unresolved_merges(), 3);
    EXPECT_EQ(m.get_current_diff_position(), 0);
    EXPECT_TRUE(m.any_unresolved_merges_after_cursor());
    EXPECT_FALSE(m.any_unresolved_merges_before_cursor());
    // TRAVERSE_TO_INDEX counts from 0, so index 1 is the middle point.
    DCL_MergeBlock *second = m.traverse_merge_block(TRAVERSE_TO_INDEX, 1);
    DCL_Status status;
    ASSERT_TRUE(second->set_choice(status, 1, 0));
    second->set_resolve_state(1);
    DCL_MergeBlock *first = m.traverse_merge_block(TRAVERSE_FIRST, -1);
    DCL_MergeBlock *last = m.traverse_merge_block(TRAVERSE_LAST, -1);
    // The cursor goes back to the first point before the searches for unresolved points.
    m.traverse_merge_block(TRAVERSE_FIRST, -1);
    // The resolved middle point is skipped. Positions count points from 1, so the last point is 3.
    EXPECT_EQ(m.get_next_unresolved_merge(), last);
    EXPECT_EQ(m.get_current_diff_position(), 3);
    EXPECT_FALSE(m.any_unresolved_merges_after_cursor());
    EXPECT_TRUE(m.any_unresolved_merges_before_cursor());
    // With no open point after it, the call gives nullptr and the cursor stays at 3.
    EXPECT_EQ(m.get_next_unresolved_merge(), nullptr);
    EXPECT_EQ(m.get_current_diff_position(), 3);
    EXPECT_EQ(m.get_prev_unresolved_merge(), first);
    EXPECT_EQ(m.get_current_diff_position(), 1);
    EXPECT_EQ(m.get_total_unresolved_merges(), 2);
    // The region map and the merge-block cursor are one.
    EXPECT_EQ(m.traverse_diff_block(TRAVERSE_CURRENT, -1), m.traverse_merge_block(TRAVERSE_CURRENT, -1));
}

TEST_F(MergeChoices, AddAndDeleteLinesKeepBlocksAndTotals)
{
    auto s = text_session({"a\nb\nc\nd\n", "a\nB\nc\nd\n", "a\nb\nc\nD\n"});
    DCL_MergeObj m(*s->get_merge_result());
    EXPECT_EQ(text_of(m), "a\n<<< Merge Needed >>>\nc\n<<< Merge Needed >>>\n");
    struct Step {
        char op; // 'a' add, 'd' delete
        long line, count;
        int terminate;
        const char *blocks;
        long total;
    };
    const Step steps[] = {
        {'a', 2, 2, 2, "0x1 11x3 0x1 11x1 9x1", 7},  // a choice of three lines
        {'d', 3, 1, 0, "0x1 11x2 0x1 11x1 9x1", 6},  // one of them deleted
        {'a', 1, 1, 0, "0x2 11x2 0x1 11x1 9x1", 7},  // a newline typed in common text
        {'a', 6, -1, 0, "0x2 11x2 0x1 11x0 9x1", 6}, // a choice one line shorter
        {'a', 6, 1, 1, "0x2 11x2 0x1 11x1", 6},      // ends the result without a line end
        {'a', 6, 1, 2, "0x2 11x2 0x1 11x2 9x1", 8},  // and with one again
        {'d', 2, 3, 0, "0x1 11x0 0x1 11x2 9x1", 5},  // across two blocks
        {'d', 2, 2, 0, "0x1 11x0 11x1 9x1", 3},      // an emptied common block goes
    };
    for (const auto &st : steps) {
        SCOPED_TRACE(st.blocks);
        if (st.op == 'a')
            m.add_lines(st.line, st.count, st.terminate);
        else
            m.delete_lines(st.line, st.count, st.terminate);
        EXPECT_EQ(blocks_of(m), st.blocks);
        EXPECT_EQ(m.get_total_lines(), st.total);
        // Blocks must stay contiguous: each one starts on the line after the previous one ends.
        long line = 1;
        for (DCL_Block *b = m.traverse_block(TRAVERSE_FIRST); b; b = m.traverse_block(TRAVERSE_NEXT)) {
            EXPECT_EQ(b->get_start_pos(), line);
            line += b->get_num_lines();
        }
    }
    // The merge points keep their region numbers.
    EXPECT_EQ(m.get_num_diff_regions(), 2);
    // Line edits do not renumber regions, so the last point is still region 2.
    EXPECT_EQ(m.traverse_merge_block(TRAVERSE_LAST, -1)->get_region(), 2);
}

TEST_F(MergeChoices, CopiesOutliveTheSession)
{
    auto s = text_session({"a\nb\nc\n", "a\nb\nc\n", "a\nB\nc\n"});
    // The path is set on the session's result before copying, so the test can see that the copy
    // keeps it.
    s->get_merge_result()->set_path_name((dir_ + "/out").c_str());
    auto copy = std::make_unique<DCL_MergeObj>(*s->get_merge_result());
    // With the session destroyed, the copy must still answer from its own data.
    s.reset();
    DCL_MergeBlock *b = copy->traverse_merge_block(TRAVERSE_FIRST, -1);
    DCL_Status status;
    ASSERT_TRUE(b->set_choice(status, b->get_default_choice(), 0));
    b->set_resolve_state(1);
    auto *chosen = dynamic_cast<const DCL_SourceFile *>(b->get_choice(2)->get_source());
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->text(), "B\n");
    // The chosen B sits mid-file, so its source does not run to the end of the file.
    EXPECT_FALSE(chosen->runs_to_end_of_file());
    DCL_SourceFile result;
    ASSERT_TRUE(copy->get_result_source(status, &result));
    EXPECT_EQ(result.text(), "a\nB\nc\n");
    EXPECT_EQ(std::string(copy->get_path_name()), dir_ + "/out");
    // A copy's resolutions are its own.
    DCL_MergeObj second(*copy);
    second.traverse_merge_block(TRAVERSE_FIRST, -1)->set_resolve_state(0);
    EXPECT_EQ(second.get_total_unresolved_merges(), 1);
    EXPECT_EQ(copy->get_total_unresolved_merges(), 0);
}

TEST_F(MergeChoices, ResultDropsMarkersAndDeletedResolutions)
{
    // No file ends with a newline. Mine deletes b, and theirs changes the last line d to D.
    auto s = text_session({"a\nb\nc\nd", "a\nc\nd", "a\nb\nc\nD"});
    DCL_MergeObj m(*s->get_merge_result());
    ASSERT_EQ(m.get_total_unresolved_merges(), 2);
    DCL_MergeBlock *first = m.traverse_merge_block(TRAVERSE_FIRST, -1);
    DCL_Status status;
    ASSERT_TRUE(first->set_choice(status, 1, 0)); // the deletion
    first->set_resolve_state(1);
    DCL_SourceFile result;
    ASSERT_TRUE(m.get_result_source(status, &result));
    // The chosen deletion and the open point each contribute no line, so only a and c remain.
    EXPECT_EQ(result.text(), "a\nc\n"); // the open point leaves nothing
    // The pane shows a marker line for the removal and the open point.
    EXPECT_EQ(text_of(m), "a\n<<< differences resolved, line(s) Deleted >>>\nc\n<<< Merge Needed >>>\n");
    DCL_MergeBlock *last = m.traverse_merge_block(TRAVERSE_LAST, -1);
    ASSERT_TRUE(last->set_choice(status, 2, 0));
    last->set_resolve_state(1);
    // D is the file's last line and has no line end, and its source reports both facts. The result
    // then also ends without a line end.
    const DCL_Source *d = last->get_choice(2)->get_source();
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->runs_to_end_of_file());
    EXPECT_FALSE(d->ends_with_newline());
    EXPECT_STREQ(d->get_text(), "D");
    ASSERT_TRUE(m.get_result_source(status, &result));
    EXPECT_EQ(result.text(), "a\nc\nD");
    std::string path = dir_ + "/crlf";
    // WRITE_CRLF turns each line end into CR LF and adds none after D.
    ASSERT_TRUE(result.write(status, path.c_str(), DCL_Source::WRITE_CRLF));
    EXPECT_EQ(read_file(path), "a\r\nc\r\nD");
}

namespace {

// The merge pane as the text merge controller keeps it, driven the way the
// controller drives the merge object, so that the object's geometry can be
// checked against real text after every step.
class Pane {
public:
    // The pane starts as the merge object's own text, taken through get_source.
    Pane(DCL_MergeObj &merge) : m_(merge) { m_.get_source(&source_, 0), text_ = source_.text(); }

    // A final line end counts as an empty last line, the one that check expects in a TRAILING
    // block.
    long lines() const { return (long)std::count(text_.begin(), text_.end(), '\n') + 1; }
    std::string line(long n) const
    {
        size_t from = start(n), to = start(n + 1);
        return text_.substr(from, (to == std::string::npos ? text_.size() : to) - from);
    }

    // Mirrors the controller: the choice is taken first, then the object's line counts are
    // adjusted through add_lines, and the pane's text is edited last.
    void choose(DCL_MergeBlock *b, int k)
    {
        const DCL_MergeChoice *choice = b->get_choice(k);
        // Read before set_choice: a point that is already resolved gets the new choice appended
        // after its lines instead of in place of the marker.
        bool was_resolved = b->is_resolved();
        DCL_Status status;
        ASSERT_TRUE(b->set_choice(status, k, 0));
        b->set_resolve_state(1);
        auto *source = dynamic_cast<const DCL_SourceFile *>(choice->get_source());
        // A missing source, or attribute 4 or 7, is handled as a deletion, and the deleted marker
        // is shown instead of lines.
        bool deletes = !source || choice->get_attribute() == 4 || choice->get_attribute() == 7;
        long insert_at = b->get_start_pos(), added;
        if (was_resolved) {
            insert_at += b->get_num_lines();
            added = choice->get_num_lines();
        } else {
            remove(b->get_start_pos(), b->get_num_lines());
            // The block's lines are removed, and the count changes by the difference. For example,
            // one marker line replaced by B1 and B2 adds 1, while a deletion keeps one marker line
            // and adds 0.
            added = deletes ? 0 : choice->get_num_lines() - b->get_num_lines();
        }
        bool newline_added = false;
        if (added != 0) {
            int style = 2;
            if (source && source->runs_to_end_of_file() && !source->ends_with_newline()) {
                if (m_.get_total_lines() > b->get_end_pos() + 1)
                    newline_added = true;
                else
                    style = 1;
            }
            m_.add_lines(b->get_start_pos(), added, style);
        }
        std::string text = deletes ? deleted_marker : source->text();
        if (!deletes && newline_added && !source->ends_with_newline())
            text += '\n';
        // For a resolved block, insert_at was set just past its old lines, so the new choice
        // follows them.
        insert(insert_at, text);
    }

    void withdraw(DCL_MergeBlock *b)
    {
        // n, the number of lines the point shows, is read first. The object is then shrunk by n -
        // 1, so one marker remains; for example, B1, B2 and b give 3 lines, of which 2 are
        // deleted.
        long n = b->get_num_lines();
        b->set_resolve_state(0);
        remove(b->get_start_pos(), n);
        insert(b->get_start_pos(), "<<< Merge Needed >>>\n");
        if (n != 1)
            m_.delete_lines(b->get_start_pos(), n - 1, 0);
    }

    const std::string &text() const { return text_; }
    static constexpr const char *deleted_marker = "<<< differences resolved, line(s) Deleted >>>\n";

private:
    // Offset at which line n begins, counting from 1; npos when the text has fewer lines.
    size_t start(long n) const
    {
        size_t pos = 0;
        for (long i = 1; i < n; ++i) {
            pos = text_.find('\n', pos);
            if (pos == std::string::npos)
                return pos;
            ++pos;
        }
        return pos;
    }
    void remove(long first, long count)
    {
        // An end past the text removes everything up to the end.
        size_t from = start(first), to = start(first + count);
        text_.erase(from, (to == std::string::npos ? text_.size() : to) - from);
    }
    void insert(long at, const std::string &text)
    {
        // A position past the end appends.
        size_t pos = start(at);
        text_.insert(pos == std::string::npos ? text_.size() : pos, text);
    }

    DCL_MergeObj &m_;
    DCL_SourceFile source_;
    std::string text_;
};

} // namespace

TEST_F(MergeChoices, GeometryFollowsTheResultPane)
{
    auto s = text_session({"a\nb\nc\nd\ne", "a\nB1\nB2\nc\nd\ne", "a\nb\nc\nd\nE1\nE2"});
    DCL_MergeObj m(*s->get_merge_result());
    Pane pane(m);
    DCL_MergeBlock *first = m.traverse_merge_block(TRAVERSE_FIRST, -1);
    DCL_MergeBlock *last = m.traverse_merge_block(TRAVERSE_LAST, -1);
    // The two points differ: the insertion after a, and the change of e at the end.
    ASSERT_NE(first, last);
    // Every line of the pane lies in the block the object names for it.
    auto check = [&](const char *step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(m.get_total_lines(), pane.lines()) << pane.text();
        for (long line = 1; line <= pane.lines(); ++line) {
            DCL_Block *b = m.get_block_by_line_pos(line, 0);
            ASSERT_NE(b, nullptr) << line;
            std::string text = pane.line(line);
            if (b->get_attribute() == DCL_Block::MERGE)
                EXPECT_EQ(text, "<<< Merge Needed >>>\n") << line;
            else if (b->get_attribute() == DCL_Block::TRAILING)
                EXPECT_EQ(text, "") << line;
            else
                EXPECT_NE(text, "<<< Merge Needed >>>\n") << line;
        }
    };
    check("unresolved");
    pane.choose(first, 1);
    check("two lines for one marker");
    EXPECT_EQ(pane.text(), "a\nB1\nB2\nc\nd\n<<< Merge Needed >>>\n");
    // E1 and E2 end without a line end, so choosing them removes the empty last line.
    pane.choose(last, 2);
    check("the result ends without a line end");
    EXPECT_EQ(pane.text(), "a\nB1\nB2\nc\nd\nE1\nE2");
    // The point is already resolved, so base's b is appended after B1 and B2.
    pane.choose(first, 0);
    check("a second resolution appended");
    EXPECT_EQ(pane.text(), "a\nB1\nB2\nb\nc\nd\nE1\nE2");
    // Withdrawing folds the three lines back into one marker line.
    pane.withdraw(first);
    check("withdrawn to one marker");
    // Contributor 2 kept b, so the first point now reads b.
    pane.choose(first, 2);
    check("chosen again");
    EXPECT_EQ(pane.text(), "a\nb\nc\nd\nE1\nE2");
    // What the object writes agrees with the pane.
    DCL_SourceFile result;
    DCL_Status status;
    // The result that the object builds must equal the pane's text byte for byte.
    ASSERT_TRUE(m.get_result_source(status, &result));
    EXPECT_EQ(result.text(), pane.text());
}
