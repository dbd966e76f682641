// For two files the diff format is the classic line-range notation: GNU
// patch applies it to the old file and gets the new file back, byte for byte.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "test_support.h"

using namespace vexa_test;

namespace {

// Every line gets a trailing newline, so any non-empty result ends with "\n", and an empty vector
// gives "".
std::string join(const std::vector<std::string> &lines)
{
    std::string s;
    for (const auto &l : lines)
        s += l + "\n";
    return s;
}

// A file of `n` lines from a vocabulary of `vocabulary` words (small ones
// repeat lines, which the matching must handle), then edited at random:
// changes, deletions, insertions and moved blocks.
std::pair<std::string, std::string> generated_pair(unsigned seed, int n, int vocabulary, int edits)
{
    // A fixed seed makes each generated pair the same on every run, so a failure can be reproduced
    // by its seed.
    std::mt19937 rng(seed);
    auto word = [&]() { return "w" + std::to_string(rng() % (unsigned)vocabulary); };
    std::vector<std::string> old_lines;
    for (int i = 0; i < n; ++i)
        old_lines.push_back(word() + " " + std::to_string(i % 7));
    std::vector<std::string> lines = old_lines;
    for (int e = 0; e < edits; ++e) {
        // On an empty file the position is 0, which insertion can still use, while change,
        // deletion and move skip themselves.
        size_t at = lines.empty() ? 0 : rng() % lines.size();
        switch (rng() % 4) {
        case 0:
            if (!lines.empty())
                lines[at] = "changed " + word();
            break;
        case 1:
            if (!lines.empty())
                lines.erase(lines.begin() + (long)at, lines.begin() + (long)std::min(lines.size(), at + 1 + rng() % 3));
            break;
        case 2:
            // Inserts 1 to 4 lines, each at the same position, so each pushes the ones already
            // inserted further down.
            for (unsigned k = rng() % 4 + 1; k > 0; --k)
                lines.insert(lines.begin() + (long)at, "new " + word());
            break;
        default: {
            // A move is skipped below 4 lines or when the 1 to 3 line block would run past the
            // end. The target is drawn after the block is removed, from 0 to size inclusive, so
            // the block may land at the end or back where it was.
            if (lines.size() < 4)
                break;
            size_t len = 1 + rng() % 3;
            if (at + len > lines.size())
                break;
            std::vector<std::string> block(lines.begin() + (long)at, lines.begin() + (long)(at + len));
            lines.erase(lines.begin() + (long)at, lines.begin() + (long)(at + len));
            size_t to = rng() % (lines.size() + 1);
            lines.insert(lines.begin() + (long)to, block.begin(), block.end());
        }
        }
    }
    return {join(old_lines), join(lines)};
}

TEST(ReportPatch, RoundTripThroughGnuPatch)
{
    std::string dir = scratch_dir("report-patch");
    // Hand-made edge cases: an empty side, nothing in common, edits at the very top and bottom,
    // and blank lines.
    std::vector<std::pair<std::string, std::pair<std::string, std::string>>> pairs = {
        {"empty old", {"", "a\nb\n"}},
        {"empty new", {"a\nb\n", ""}},
        {"all different", {"a\nb\nc\n", "x\ny\n"}},
        {"insert at the top", {"b\nc\n", "a\nb\nc\n"}},
        {"append at the end", {"a\nb\n", "a\nb\nc\nd\n"}},
        {"blank lines", {"\n\na\n\n", "\na\n\n\n"}},
    };
    struct Shape {
        int n, vocabulary, edits;
    } shapes[] = {{20, 1000, 3}, {60, 5, 6}, {200, 1000, 20}, {400, 3, 15}, {1000, 50, 40}, {150, 1000, 1}};
    // The seed rises once per generated pair, so six shapes times six pairs use seeds 1 to 36,
    // each different.
    unsigned seed = 1;
    for (const auto &s : shapes)
        for (int i = 0; i < 6; ++i, ++seed)
            pairs.push_back({"generated seed " + std::to_string(seed) + " n " + std::to_string(s.n),
                             generated_pair(seed, s.n, s.vocabulary, s.edits)});

    for (const auto &[name, texts] : pairs) {
        // The same three paths are rewritten for every pair. Only the work copy is patched, so
        // old.txt keeps the text the report was made from.
        const std::string old_path = dir + "/old.txt", new_path = dir + "/new.txt", work = dir + "/work.txt";
        write_file(old_path, texts.first);
        write_file(new_path, texts.second);
        RunResult report = run_program({program("vexa_kestrin"), "-diff_format", old_path, new_path});
        // Status 0 is required only when both texts are byte-identical, and 1 for any difference.
        EXPECT_EQ(report.status, texts.first == texts.second ? 0 : 1) << name << "\n" << report.err;
        EXPECT_EQ(report.err, "") << name;
        write_file(work, texts.first);
        RunOptions input;
        input.input = report.out;
        // The report is fed to patch on standard input. --normal makes patch read the classic
        // line-range notation, -f stops it asking questions and -s keeps it quiet on success.
        RunResult patched = run_program({"/usr/bin/patch", "-s", "-f", "--normal", work}, input);
        EXPECT_EQ(patched.status, 0) << name << "\n" << patched.out << patched.err << "\n" << report.out;
        // The patched file must equal the new text byte for byte, which also checks the trailing
        // newlines.
        EXPECT_EQ(read_file(work), texts.second) << name << "\n" << report.out;
    }
}

} // namespace
