// Property test of the text merge against git's merge as the oracle:
// generated three-way merges with conflicts, every question answered for
// one side, through the engine's merge. A side's lines that git keeps when
// it favours that side are never lost, the declined side's conflicting
// lines never come in, and the result is git's, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <set>
#include <string>
#include <vector>

#include "merge_engine_run.h"
#include "test_support.h"
#include "vexa/qmr.h"

using namespace vexa_test;

namespace {

using Lines = std::vector<std::string>;

// Base lines [at, at + removed) replaced by `added`.
struct Hunk {
    int at, removed;
    Lines added;
    int end() const { return at + removed; }
};

// One side's edits of a base of n lines: apart from each other, an
// unchanged base line between any two.
std::vector<Hunk> side_edits(std::mt19937 &rng, int n, const std::string &tag)
{
    std::vector<Hunk> hunks;
    int added = 0;
    for (int at = 0; at <= n;) {
        if (rng() % 4 != 0) {
            ++at;
            continue;
        }
        Hunk h{at, std::min((int)(rng() % 4), n - at), {}};
        for (int k = (int)(rng() % 4); k > 0 || (h.removed == 0 && h.added.empty()); --k)
            h.added.push_back(tag + std::to_string(added++));
        hunks.push_back(h);
        at = h.end() + 1;
    }
    return hunks;
}

// Whether the engine and git see the same conflicts: two edits of
// different sides either lie apart, with an unchanged base line between,
// or overlap on a base line (or both insert at one place). Edits that only
// touch are merged by the engine without a question, by design; git makes
// conflicts of them. `conflicts` counts the overlaps.
bool same_conflicts(const std::vector<Hunk> &mine, const std::vector<Hunk> &theirs, int &conflicts)
{
    conflicts = 0;
    for (const Hunk &a : mine) {
        for (const Hunk &b : theirs) {
            bool touch = a.end() >= b.at && b.end() >= a.at;
            if (!touch)
                continue;
            bool inserts_at_one_place = a.removed == 0 && b.removed == 0 && a.at == b.at;
            if (!inserts_at_one_place && !(a.at < b.end() && b.at < a.end()))
                return false;
            ++conflicts;
        }
    }
    return true;
}

Lines edited(const Lines &base, const std::vector<Hunk> &hunks)
{
    Lines out;
    int at = 0;
    for (const Hunk &h : hunks) {
        out.insert(out.end(), base.begin() + at, base.begin() + h.at);
        out.insert(out.end(), h.added.begin(), h.added.end());
        at = h.end();
    }
    out.insert(out.end(), base.begin() + at, base.end());
    return out;
}

std::string text_of(const Lines &lines)
{
    std::string t;
    for (const auto &l : lines)
        t += l + "\n";
    return t;
}

struct Case {
    Lines base, mine, theirs;
};

// A merge whose sides conflict at least once, from its seed.
Case generate(unsigned seed)
{
    std::mt19937 rng(seed);
    for (;;) {
        int n = 4 + (int)(rng() % 20);
        Lines base;
        for (int i = 0; i < n; ++i)
            base.push_back("b" + std::to_string(i));
        std::vector<Hunk> mine = side_edits(rng, n, "m"), theirs = side_edits(rng, n, "t");
        int conflicts = 0;
        if (same_conflicts(mine, theirs, conflicts) && conflicts > 0)
            return {base, edited(base, mine), edited(base, theirs)};
    }
}

// The engine's merge of the files with every question answered for `side`;
// the result's text.
std::string engine_merge(const std::string &dir, int side)
{
    merge_run::Merged m = merge_run::merge_files({dir + "/base", dir + "/mine", dir + "/theirs"}, dir + "/result",
                                                 QMR_MERGE_AUTO, merge_run::for_side(side));
    if (!m.compared)
        return "<no comparison>";
    return m.failed ? "<failed>" : m.result;
}

// The two sides of a merge: the contributor whose records are accepted and
// how git is told to favour it.
struct Side {
    int contrib;
    const char *favour;
};
const Side kSides[] = {{1, "ours"}, {2, "theirs"}};

// git's merges of every case, for each side, at once: one repository with
// a file per case, mine's branch merging theirs' with conflicts favouring
// the side.
std::vector<std::vector<std::string>> git_merges(const std::string &dir, const std::vector<Case> &cases)
{
    const std::string repo = dir + "/repo";
    remove_tree(repo);
    RunOptions options;
    options.env = {{"GIT_CONFIG_NOSYSTEM", "1"}, {"GIT_CONFIG_GLOBAL", "/dev/null"}, {"HOME", dir}};
    auto git = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"/usr/bin/git", "-C", repo, "-c", "user.name=t", "-c", "user.email=t@t"});
        RunResult r = run_program(args, options);
        EXPECT_EQ(r.status, 0) << args[7] << ": " << r.err;
    };
    auto write_all = [&](Lines Case::*which) {
        for (size_t i = 0; i < cases.size(); ++i)
            write_file(repo + "/f" + std::to_string(i), text_of(cases[i].*which));
    };
    run_program({"/usr/bin/git", "init", "-q", "-b", "base", repo}, options);
    write_all(&Case::base);
    git({"add", "-A"});
    git({"commit", "-q", "-m", "base"});
    git({"checkout", "-q", "-b", "theirs"});
    write_all(&Case::theirs);
    git({"commit", "-q", "-a", "-m", "theirs"});
    git({"checkout", "-q", "-b", "mine", "base"});
    write_all(&Case::mine);
    git({"commit", "-q", "-a", "-m", "mine"});
    std::vector<std::vector<std::string>> merged;
    for (const Side &side : kSides) {
        git({"reset", "-q", "--hard", "mine"});
        git({"merge", "-q", "--no-commit", "-X", side.favour, "theirs"});
        merged.emplace_back();
        for (size_t i = 0; i < cases.size(); ++i)
            merged.back().push_back(read_file(repo + "/f" + std::to_string(i)));
    }
    return merged;
}

TEST(MergeSide, EveryQuestionForOneSideKeepsThatSidesLines)
{
    const int count = 2000;
    std::string dir = scratch_dir("merge-side");
    std::vector<Case> cases;
    for (unsigned seed = 1; seed <= (unsigned)count; ++seed)
        cases.push_back(generate(seed));
    const std::vector<std::vector<std::string>> oracle = git_merges(dir, cases);
    ASSERT_EQ(oracle.size(), 2u);
    int failures = 0;
    for (size_t i = 0; i < cases.size() && failures < 5; ++i) {
        const Case &c = cases[i];
        write_file(dir + "/base", text_of(c.base));
        write_file(dir + "/mine", text_of(c.mine));
        write_file(dir + "/theirs", text_of(c.theirs));
        if (i < 20) {
            // The merges of the repository are those of git merge-file.
            for (int s = 0; s < 2; ++s) {
                RunResult r = run_program({"/usr/bin/git", "merge-file", "-p", std::string("--") + kSides[s].favour,
                                           dir + "/mine", dir + "/base", dir + "/theirs"});
                EXPECT_EQ(r.out, oracle[s][i]) << "seed " << i + 1;
            }
        }
        for (int s = 0; s < 2; ++s) {
            const std::string result = engine_merge(dir, kSides[s].contrib);
            const Lines &chosen = s == 0 ? c.mine : c.theirs;
            const Lines &declined = s == 0 ? c.theirs : c.mine;
            const Lines got = lines_of_text(result), kept = lines_of_text(oracle[s][i]);
            const std::set<std::string> in_result(got.begin(), got.end()), in_oracle(kept.begin(), kept.end());
            std::string wrong;
            for (const auto &l : chosen)
                if (in_oracle.count(l) && !in_result.count(l))
                    wrong += " drops " + l + ";";
            // Base lines start with "b"; the others are the sides' own.
            for (const auto &l : declined)
                if (l[0] != 'b' && !in_oracle.count(l) && in_result.count(l))
                    wrong += " holds " + l + ";";
            if (!wrong.empty() || result != oracle[s][i]) {
                ++failures;
                ADD_FAILURE() << "seed " << i + 1 << ", every question for " << kSides[s].favour << ":" << wrong
                              << "\nbase:\n"
                              << text_of(c.base) << "mine:\n"
                              << text_of(c.mine) << "theirs:\n"
                              << text_of(c.theirs) << "result:\n"
                              << result << "git:\n"
                              << oracle[s][i];
            }
        }
    }
}

} // namespace
