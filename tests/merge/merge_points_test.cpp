// Merge points through the engine's merge: two contributors' edits that
// overlap on a base line are asked about whole unless they are the same
// edit as a whole; the two halves of a move are one decision; a merge
// point holds the overlapping edits and their moves and nothing more; a
// chosen last line without its line end is not glued to what follows. The
// cases the rules came from, then properties over generated merges.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <numeric>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "dcl/dcl.h"
#include "merge_engine_run.h"
#include "test_support.h"
#include "vexa/qmr.h"

using namespace vexa_test;

namespace {

using merge_run::for_side;
using merge_run::Merged;

// The engine's merge of files of the texts (the first is the base) under
// `mode`, each question answered by `answer`.
Merged merge(const std::string &dir, const std::vector<std::string> &texts, int mode, const merge_run::Answer &answer)
{
    std::vector<std::string> paths;
    for (size_t i = 0; i < texts.size(); ++i) {
        paths.push_back(dir + "/f" + std::to_string(i));
        write_file(paths.back(), texts[i]);
    }
    Merged m = merge_run::merge_files(paths, dir + "/result", mode, answer);
    EXPECT_TRUE(m.compared);
    return m;
}

std::string lines(const std::string &prefix, int from, int to, const std::string &end = "\n")
{
    std::string t;
    for (int i = from; i <= to; ++i)
        t += prefix + std::to_string(i) + end;
    return t;
}

class MergePoints : public testing::Test {
protected:
    void SetUp() override { dir_ = scratch_dir(testing::UnitTest::GetInstance()->current_test_info()->name()); }
    std::string dir_;
};

// Edits that overlap without being the same as a whole: each contributor
// is asked once over the region of both, whatever piece of them happens
// to be the same, and its answer gives its own lines there; -abort gives
// up.
TEST_F(MergePoints, OverlappingEditsAreAskedWhole)
{
    struct Case {
        const char *name;
        std::vector<std::string> files; // base, mine, theirs
        int first, last;                // the base lines asked about
    } cases[] = {
        {"mine deletes a line of theirs' rewrite",
         {"a\nb\nc\nd\ne\nf\n", "a\nb\nc\ne\nf\n", "a\nb\nT-c\nT-d\nT-e\nf\n"},
         3,
         5},
        {"mine deletes the last line of theirs' rewrite", {"a\nb\nc\nd\n", "a\nb\nd\n", "a\nT-b\nT-c\nd\n"}, 2, 3},
        {"mine deletes two lines, theirs one of them", {"a\nb\n", "", "b\n"}, 1, 2},
        {"theirs changes two lines, mine deletes the second",
         {lines("b", 0, 9), lines("b", 0, 3) + lines("b", 5, 9), lines("b", 0, 2) + "A-b3\nA-b4\n" + lines("b", 5, 9)},
         4,
         5},
        {"every line end rewritten, two lines deleted",
         {lines("b", 0, 9), lines("b", 0, 9, "\r\n"), lines("b", 0, 3) + lines("b", 6, 9)},
         1,
         10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Merged aborted = merge(dir_, c.files, QMR_MERGE_AUTO_ABORT, for_side(1));
        EXPECT_TRUE(aborted.failed);
        EXPECT_EQ(aborted.result, "");
        // Mine's, theirs' and the base's lines, by the answers.
        for (int side = 0; side <= 2; ++side) {
            Merged m = merge(dir_, c.files, QMR_MERGE_AUTO, for_side(side));
            ASSERT_FALSE(m.failed) << side;
            EXPECT_EQ(m.result, c.files[(size_t)side]) << side;
            ASSERT_EQ(m.asked.size(), 2u) << side;
            for (int k = 0; k < 2; ++k) {
                EXPECT_EQ(m.asked[(size_t)k].contrib, k + 1);
                EXPECT_EQ(m.asked[(size_t)k].base_first, c.first);
                EXPECT_EQ(m.asked[(size_t)k].base_last, c.last);
            }
        }
    }
}

// A contributor changes one to four adjoining lines and another deletes
// one or two of them: 80 shapes, all asked, all given up under -abort, and
// each answer gives that side's file.
TEST_F(MergePoints, SeveralLineChangeWithADeletionInside)
{
    const std::string base = lines("b", 0, 9);
    int shapes = 0;
    for (int start = 1; start <= 5; ++start) {
        for (int changed = 1; changed <= 4; ++changed) {
            for (int deleted = 1; deleted <= std::min(2, changed); ++deleted) {
                for (int from = start; from + deleted <= start + changed; ++from) {
                    ++shapes;
                    std::string a, b;
                    for (int i = 0; i < 10; ++i) {
                        std::string l = "b" + std::to_string(i) + "\n";
                        a += i >= start && i < start + changed ? "A-" + l : l;
                        if (i < from || i >= from + deleted)
                            b += l;
                    }
                    SCOPED_TRACE("A changes b" + std::to_string(start) + " and " + std::to_string(changed - 1) +
                                 " more, B deletes b" + std::to_string(from) + " and " + std::to_string(deleted - 1) +
                                 " more");
                    const std::vector<std::string> files = {base, a, b};
                    Merged aborted = merge(dir_, files, QMR_MERGE_AUTO_ABORT, for_side(1));
                    EXPECT_TRUE(aborted.failed);
                    for (int side = 0; side <= 2; ++side) {
                        Merged m = merge(dir_, files, QMR_MERGE_AUTO, for_side(side));
                        EXPECT_FALSE(m.failed);
                        EXPECT_EQ(m.result, files[(size_t)side]) << side;
                    }
                }
            }
        }
    }
    EXPECT_EQ(shapes, 80);
}

// Mine moves a block of 20 lines up over 25; theirs changes the block's
// first line. Whatever the answers, the block stands once: moved (mine),
// in its place with theirs' change (theirs), or in its place as it was;
// one side is taken at most.
TEST_F(MergePoints, MoveIsOneDecision)
{
    const std::string base = "head\n" + lines("a", 1, 25) + lines("b", 1, 20) + "tail\n";
    const std::string mine = "head\n" + lines("b", 1, 20) + lines("a", 1, 25) + "tail\n";
    std::string theirs = base;
    theirs.replace(theirs.find("b1\n"), 3, "B1-theirs\n");
    for (int side = 0; side <= 2; ++side) {
        SCOPED_TRACE(side);
        Merged m = merge(dir_, {base, mine, theirs}, QMR_MERGE_AUTO, for_side(side));
        ASSERT_FALSE(m.failed);
        EXPECT_EQ(m.result, side == 0 ? base : side == 1 ? mine : theirs);
        // One question each, mine's about the block put in its new place;
        // a side taken ends the questions.
        ASSERT_EQ(m.asked.size(), side == 1 ? 1u : 2u);
        EXPECT_EQ(m.asked[0].type, QMR_MOVED_INSERT);
        if (side != 1) {
            EXPECT_EQ(m.asked[1].type, QMR_CHANGE);
        }
    }
    EXPECT_TRUE(merge(dir_, {base, mine, theirs}, QMR_MERGE_AUTO_ABORT, for_side(1)).failed);
    // Nobody else touches the block: both halves go through by themselves.
    Merged alone = merge(dir_, {base, mine, base}, QMR_MERGE_AUTO, for_side(0));
    EXPECT_FALSE(alone.failed);
    EXPECT_EQ(alone.result, mine);
    EXPECT_TRUE(alone.asked.empty());
    // With two files every change is asked: the move once.
    for (int side = 0; side <= 1; ++side) {
        Merged two = merge(dir_, {base, mine}, QMR_MERGE_AUTO, for_side(side));
        EXPECT_EQ(two.result, side ? mine : base);
        EXPECT_EQ(two.asked.size(), 1u);
    }
}

// Adjoining moves of one contributor are separate edits: a change of
// another contributor in one of them asks about that move alone, and the
// other moves go through by themselves.
TEST_F(MergePoints, SeparateMovesStayApart)
{
    // Mine takes three blocks of four lines each far down, to three places
    // apart; theirs changes a line of the middle block.
    const std::string base = lines("m", 0, 11) + lines("x", 0, 99);
    const std::string mine = lines("x", 0, 49) + lines("m", 0, 3) + lines("x", 50, 69) + lines("m", 4, 7) +
        lines("x", 70, 89) + lines("m", 8, 11) + lines("x", 90, 99);
    std::string theirs = base;
    theirs.replace(theirs.find("m5\n"), 3, "M5-theirs\n");
    Merged m = merge(dir_, {base, mine, theirs}, QMR_MERGE_AUTO, for_side(2));
    ASSERT_FALSE(m.failed);
    // Mine about the middle block's move, theirs about its change there.
    ASSERT_EQ(m.asked.size(), 2u);
    EXPECT_EQ(m.asked[0].type, QMR_MOVED_DELETE);
    EXPECT_EQ(m.asked[1].type, QMR_CHANGE);
    for (const qmr_diff_t &r : m.asked) {
        EXPECT_EQ(r.base_first, 5);
        EXPECT_EQ(r.base_last, 8);
    }
    // Theirs' change in the middle block's old place; the other blocks moved.
    EXPECT_EQ(m.result,
              "m4\nM5-theirs\nm6\nm7\n" + lines("x", 0, 49) + lines("m", 0, 3) + lines("x", 50, 89) +
                  lines("m", 8, 11) + lines("x", 90, 99));
}

// Both contributors put a last line without a line end after the base's:
// taken both, the first gets its line end where the second follows.
TEST_F(MergePoints, LastLineWithoutLineEndIsNotGlued)
{
    const std::vector<std::string> files = {"a\nb\n", "a\nb\nmine", "a\nb\ntheirs"};
    struct {
        std::vector<int> answers;
        std::string result;
    } cases[] = {
        {{QMR_ANSWER_YES, QMR_ANSWER_YES}, "a\nb\nmine\ntheirs"},
        {{QMR_ANSWER_YES, QMR_ANSWER_NO}, "a\nb\nmine"},
        {{QMR_ANSWER_NO, QMR_ANSWER_YES}, "a\nb\ntheirs"},
        {{QMR_ANSWER_NO, QMR_ANSWER_NO}, "a\nb\n"},
    };
    for (const auto &c : cases) {
        size_t next = 0;
        Merged m = merge(dir_, files, QMR_MERGE_AUTO, [&](const qmr_diff_t &) { return c.answers[next++]; });
        EXPECT_FALSE(m.failed);
        EXPECT_EQ(m.result, c.result);
    }
    // In CR LF files the line end added is a CR LF.
    Merged crlf = merge(dir_, {"a\r\nb\r\n", "a\r\nb\r\nmine", "a\r\nb\r\ntheirs"}, QMR_MERGE_AUTO,
                        [](const qmr_diff_t &) { return QMR_ANSWER_YES; });
    EXPECT_EQ(crlf.result, "a\r\nb\r\nmine\r\ntheirs");
    // The line end added is that of the line before it, in a record whose
    // lines end differently too.
    Merged mixed = merge(dir_, {"a\nb\n", "a\nb\nm1\r\nmine", "a\nb\ntheirs"}, QMR_MERGE_AUTO,
                         [](const qmr_diff_t &) { return QMR_ANSWER_YES; });
    EXPECT_EQ(mixed.result, "a\nb\nm1\r\nmine\r\ntheirs");
}

// The engine library exports the merge's interface, not its inner queue
// and grouping: a caller cannot go round the merge points.
TEST(MergeExports, QueueAndGrouperStayInside)
{
    RunResult nm = run_program({"/usr/bin/nm", "-D", "--defined-only", VEXA_QMR_LIBRARY});
    ASSERT_EQ(nm.status, 0) << nm.err;
    for (const char *name : {"qmr_merge_init_report", "qmr_merge_queue_diff", "qmr_merge_term", "qmr_merge_change_mq",
                             "qmr_merge_stream_parts"})
        EXPECT_TRUE(std::regex_search(nm.out, std::regex(std::string(" T ") + name + "\n"))) << name;
    EXPECT_FALSE(std::regex_search(nm.out,
                                   std::regex("qmr_merge_(queue_(start|empty|before|restart|add)|decide|"
                                              "grouper)|grouper")))
        << nm.out;
}

// What the generator says of a merge: the pairs of overlapping edits that
// differ, and the edits that make one merge point together (overlapping,
// through any chain of overlaps).
struct Oracle {
    std::vector<std::pair<size_t, size_t>> differing;
    std::vector<size_t> group; // of each edit
    // Base lines near a move that jumps fewer than 48 lines: the block, the
    // lines jumped and the place. Whether the block moved or the lines it
    // jumped is the comparison's to say (the nearer, the less it is sure),
    // so no pair of edits is judged there.
    std::vector<bool> unsure;
};

const int kSureJump = 48;

Oracle oracle_of(const GeneratedMerge &g)
{
    Oracle o;
    o.group.resize(g.edits.size());
    std::iota(o.group.begin(), o.group.end(), 0);
    std::function<size_t(size_t)> find = [&](size_t i) { return o.group[i] == i ? i : o.group[i] = find(o.group[i]); };
    for (size_t i = 0; i < g.edits.size(); ++i) {
        for (size_t j = i + 1; j < g.edits.size(); ++j) {
            if (!edits_overlap(g.edits[i], g.edits[j]))
                continue;
            o.group[find(i)] = find(j);
            if (!same_edit(g.edits[i], g.edits[j]))
                o.differing.emplace_back(i, j);
        }
    }
    for (size_t i = 0; i < g.edits.size(); ++i)
        o.group[i] = find(i);
    o.unsure.assign((size_t)g.base_lines + 1, false);
    for (const MergeEdit &e : g.edits) {
        if (e.kind != MergeEdit::MOVE)
            continue;
        const int first = std::min(e.at, e.to), last = std::max(e.at + e.removed, e.to);
        if (last - first - e.removed < kSureJump)
            for (int line = std::max(first - 1, 0); line <= last && line <= g.base_lines; ++line)
                o.unsure[(size_t)line] = true;
    }
    return o;
}

// The base lines (0-based) an edit takes.
bool takes(const MergeEdit &e, int line)
{
    return e.kind != MergeEdit::INSERT && line >= e.at && line < e.at + e.removed;
}

// Generated merges of 2 to 6 files, each with every question answered for
// one contributor: no edit's lines come in part, no line more often than
// in the input that holds it most, lines that no edit takes once and lines
// that only moves take once; every pair of overlapping edits that differ
// is asked about (and -abort gives up on it), and every question is about
// the lines of one group of overlapping edits.
TEST_F(MergePoints, GeneratedMergesKeepTheRules)
{
    int failures = 0, asked = 0, merges = 0, with_moves = 0, differing_pairs = 0;
    for (unsigned seed = 1; seed <= 1500 && failures < 5; ++seed) {
        const int count = 2 + (int)(seed % 5);
        const GeneratedMerge g = generate_merge(seed, count);
        const Oracle o = oracle_of(g);
        std::vector<std::string> texts;
        for (const auto &f : g.files)
            texts.push_back(text_of_lines(f));
        ++merges;
        with_moves +=
            std::any_of(g.edits.begin(), g.edits.end(), [](const MergeEdit &e) { return e.kind == MergeEdit::MOVE; });
        differing_pairs += (int)o.differing.size();
        std::string wrong;
        auto unsure = [&](const MergeEdit &e) {
            const int last = e.kind == MergeEdit::MOVE ? std::max(e.at + e.removed, e.to) : e.at + e.removed;
            const int first = e.kind == MergeEdit::MOVE ? std::min(e.at, e.to) : e.at;
            for (int line = first; line <= last && line <= g.base_lines; ++line)
                if (o.unsure[(size_t)line])
                    return true;
            return false;
        };
        bool sure_pair = false;
        for (auto [i, j] : o.differing)
            sure_pair |= !unsure(g.edits[i]) && !unsure(g.edits[j]);
        if (sure_pair && !merge(dir_, texts, QMR_MERGE_AUTO_ABORT, for_side(1)).failed)
            wrong += " -abort did not give up;";
        // Each contributor answered for, and none (side 0, the base).
        for (int side = 0; side < count; ++side) {
            Merged m = merge(dir_, texts, QMR_MERGE_AUTO, for_side(side));
            if (m.failed) {
                wrong += " side " + std::to_string(side) + " failed;";
                continue;
            }
            asked += (int)m.asked.size();
            const std::vector<std::string> got = lines_of_text(m.result);
            std::map<std::string, int> in_result, most;
            for (const auto &l : got)
                ++in_result[l];
            for (const auto &f : g.files) {
                std::map<std::string, int> here;
                for (const auto &l : lines_of_text(text_of_lines(f)))
                    ++here[l];
                for (const auto &[l, n] : here)
                    most[l] = std::max(most[l], n);
            }
            const std::string at = " (side " + std::to_string(side) + ")";
            const size_t wrong_before = wrong.size();
            for (const auto &[l, n] : in_result)
                if (n > most[l])
                    wrong += " " + l + " " + std::to_string(n) + " times" + at + ";";
            // An edit's new lines all or none, and where they are, all its
            // lines together and in order (a file in CR LF has the base's
            // lines anew as well, which another such file may share).
            for (const MergeEdit &e : g.edits) {
                // Its new lines: those that no other edit put in.
                std::set<int> alike = {e.contributor};
                for (const MergeEdit &o : g.edits)
                    if (same_edit(o, e))
                        alike.insert(o.contributor);
                size_t fresh = 0, present = 0;
                for (const auto &l : e.added) {
                    bool own = l[0] == 'k';
                    for (size_t f = 1; f < g.files.size() && own; ++f)
                        if (!alike.count((int)f) &&
                            std::find(g.files[f].begin(), g.files[f].end(), l + "\n") != g.files[f].end())
                            own = false;
                    if (own) {
                        ++fresh;
                        present += in_result.count(l);
                    }
                }
                if (present == 0)
                    continue;
                bool whole = present == fresh &&
                    std::search(got.begin(), got.end(), e.added.begin(), e.added.end()) != got.end();
                if (!whole)
                    wrong += " an edit of file " + std::to_string(e.contributor + 1) + " in part" + at + ";";
            }
            // Lines that no edit takes stay once, and so do lines that only
            // moves take.
            for (int line = 0; line < g.base_lines; ++line) {
                bool only_moved = true;
                for (const MergeEdit &e : g.edits)
                    if (takes(e, line) && e.kind != MergeEdit::MOVE)
                        only_moved = false;
                const std::string text = "b" + std::to_string(line);
                if (only_moved && in_result[text] != 1)
                    wrong += " " + text + " " + std::to_string(in_result[text]) + " times" + at + ";";
            }
            // Each overlapping pair that differs is asked about.
            for (auto [i, j] : o.differing) {
                const MergeEdit &a = g.edits[i], &b = g.edits[j];
                if (unsure(a) || unsure(b))
                    continue;
                // A question about a line that one of them takes, or about
                // lines in at its place or around it.
                bool covered = false;
                for (const qmr_diff_t &r : m.asked) {
                    const bool insert = r.type == QMR_INSERT || r.type == QMR_MOVED_INSERT;
                    for (const MergeEdit *e : {&a, &b}) {
                        if (!insert)
                            for (int line = r.base_first - 1; line < r.base_last; ++line)
                                covered |= takes(*e, line);
                        if (e->kind == MergeEdit::INSERT || e->kind == MergeEdit::MOVE) {
                            const int place = e->kind == MergeEdit::INSERT ? e->at : e->to;
                            covered |=
                                insert ? place == r.base_first : place >= r.base_first - 1 && place <= r.base_last;
                        }
                    }
                }
                if (!covered)
                    wrong += " edits " + std::to_string(i) + " and " + std::to_string(j) + " not asked" + at + ";";
            }
            // A question is about the lines of one group of overlapping
            // edits: no more.
            for (const qmr_diff_t &r : m.asked) {
                if (r.type == QMR_INSERT || r.type == QMR_MOVED_INSERT)
                    continue;
                bool near_unsure = false;
                for (int line = r.base_first - 1; line < r.base_last; ++line)
                    near_unsure |= line >= 0 && o.unsure[(size_t)line];
                if (near_unsure)
                    continue;
                std::set<size_t> groups;
                for (int line = r.base_first - 1; line < r.base_last; ++line) {
                    bool taken = false;
                    for (size_t e = 0; e < g.edits.size(); ++e) {
                        if (takes(g.edits[e], line)) {
                            groups.insert(o.group[e]);
                            taken = true;
                        }
                    }
                    if (!taken)
                        wrong += " line " + std::to_string(line + 1) + " asked, no edit takes it" + at + ";";
                }
                if (groups.size() > 1)
                    wrong += " lines " + std::to_string(r.base_first) + "-" + std::to_string(r.base_last) +
                        " asked together, edits apart" + at + ";";
            }
            if (wrong.size() != wrong_before)
                wrong += "\nresult" + at + ":\n" + m.result + "\n";
        }
        if (!wrong.empty()) {
            ++failures;
            std::string files;
            for (size_t i = 0; i < texts.size(); ++i)
                files += "file " + std::to_string(i + 1) + ":\n" + texts[i] +
                    (texts[i].empty() || texts[i].back() == '\n' ? "" : "\n");
            std::string edits;
            for (size_t i = 0; i < g.edits.size(); ++i) {
                const MergeEdit &e = g.edits[i];
                edits += "edit " + std::to_string(i) + ": file " + std::to_string(e.contributor + 1) + " " +
                    "CDIM"[e.kind] + " at " + std::to_string(e.at) + " taking " + std::to_string(e.removed) +
                    (e.kind == MergeEdit::MOVE ? " to " + std::to_string(e.to) : "") + " adding";
                for (const auto &l : e.added)
                    edits += " " + l;
                edits += "\n";
            }
            ADD_FAILURE() << "seed " << seed << ":" << wrong << "\n" << edits << files;
        }
    }
    // The generator makes what the rules are about.
    EXPECT_GT(with_moves, merges / 4);
    EXPECT_GT(differing_pairs, merges / 2);
    EXPECT_GT(asked, merges);
}

// The class library's merge points are the engine's: resolved as the
// engine's merge decides with every question answered for one contributor
// (the default choice where there is one, else that contributor, at every
// part of a point), generated merges give the engine's bytes.
TEST_F(MergePoints, LibraryChoosesAsTheEngineDecides)
{
    int failures = 0, linked = 0;
    for (unsigned seed = 1; seed <= 400 && failures < 5; ++seed) {
        const int count = 2 + (int)(seed % 5);
        const GeneratedMerge g = generate_merge(seed, count);
        std::vector<std::string> texts;
        PLOX_CStringArray paths;
        for (size_t i = 0; i < g.files.size(); ++i) {
            texts.push_back(text_of_lines(g.files[i]));
            const std::string path = dir_ + "/f" + std::to_string(i);
            write_file(path, texts.back());
            paths.Add(path.c_str());
        }
        DCL_SessionText session(0);
        DCL_Status status;
        ASSERT_TRUE(session.create(status, paths, 1, 0, 0, "xkestrin")) << status.get_message();
        if (session.is_identical())
            continue;
        for (int side = 0; side < count; ++side) {
            Merged engine = merge(dir_, texts, QMR_MERGE_AUTO, for_side(side));
            ASSERT_FALSE(engine.failed);
            DCL_MergeObj merged(*session.get_merge_result());
            for (DCL_MergeBlock *b = merged.traverse_merge_block(TRAVERSE_FIRST, -1); b;
                 b = merged.traverse_merge_block(TRAVERSE_NEXT, -1)) {
                if (b->is_resolved())
                    continue;
                const int choice = b->get_default_choice() >= 0 ? b->get_default_choice() : side;
                const std::vector<DCL_MergeBlock *> parts = merged.get_point_blocks(b);
                linked += parts.size() > 1;
                for (DCL_MergeBlock *part : parts) {
                    EXPECT_TRUE(part->set_choice(status, choice, 0)) << seed;
                    part->set_resolve_state(1);
                }
            }
            DCL_SourceFile result;
            ASSERT_TRUE(merged.get_result_source(status, &result));
            if (result.text() != engine.result) {
                ++failures;
                ADD_FAILURE() << "seed " << seed << ", side " << side << ":\nlibrary:\n"
                              << result.text() << "\nengine:\n"
                              << engine.result;
            }
        }
    }
    EXPECT_GT(linked, 20);
}

} // namespace
