// Property test: random files and random edit scripts. For every
// contributor the records of types 0, 1, 3 and 5 cover each base middle
// line once, in order; those of types 0, 1, 2 and 4 cover each of its own
// middle lines once, in order; and the base lines of unchanged records with
// the contributor lines of types 1, 2 and 4 rebuild the contributor. Large
// files, read in blocks by more than one thread, give the same stream with
// one thread.
#include <cstdlib>
#include <random>

#include "qmr_fixture.h"

using namespace qmrtest;
using vexa_test::ScopedEnv;

namespace {

using Lines = std::vector<std::string>;

// A small vocabulary makes duplicate lines common; now and then a long
// line, up to the longest a line may be.
std::string random_line(std::mt19937 &rng, int vocabulary)
{
    static const char *words[] = {"int", "x", "=", "return", "}", "{", "if", "y;", "foo(a);", ""};
    std::uniform_int_distribution<int> pick(0, vocabulary - 1);
    int n = pick(rng);
    if (n < 10)
        return words[n];
    if (n % 97 == 0) {
        int length = std::uniform_int_distribution<int>(100, QMR_LINE_LIMIT - 3)(rng);
        return std::string(static_cast<size_t>(length), static_cast<char>('a' + n % 26));
    }
    return "line " + std::to_string(n);
}

Lines edit(const Lines &base, std::mt19937 &rng, int vocabulary)
{
    Lines out = base;
    std::uniform_int_distribution<int> op(0, 5), len(1, 8);
    int edits = std::uniform_int_distribution<int>(0, 6)(rng);
    for (int e = 0; e < edits; e++) {
        size_t n = out.size();
        size_t at = n ? std::uniform_int_distribution<size_t>(0, n)(rng) : 0;
        int l = len(rng);
        switch (op(rng)) {
        case 0: // change
            for (int i = 0; i < l && at + i < n; i++)
                out[at + i] = random_line(rng, vocabulary);
            break;
        case 1: // insert
            for (int i = 0; i < l; i++)
                out.insert(out.begin() + static_cast<long>(std::min(at, out.size())), random_line(rng, vocabulary));
            break;
        case 2: // delete
            out.erase(out.begin() + static_cast<long>(std::min(at, n)),
                      out.begin() + static_cast<long>(std::min(at + l, n)));
            break;
        case 3: { // move a block
            if (n < 2)
                break;
            size_t from = std::uniform_int_distribution<size_t>(0, n - 1)(rng);
            size_t cnt = std::min<size_t>(static_cast<size_t>(l), n - from);
            Lines block(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + cnt));
            out.erase(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(from + cnt));
            size_t to = std::uniform_int_distribution<size_t>(0, out.size())(rng);
            out.insert(out.begin() + static_cast<long>(to), block.begin(), block.end());
            break;
        }
        case 4: // duplicate a line
            if (n)
                out.insert(out.begin() + static_cast<long>(at), out[std::min(at, n - 1)]);
            break;
        default: // blanks only, within the longest a line may be
            if (at < n && out[at].size() + 3 <= QMR_LINE_LIMIT - 3)
                out[at] = "  " + out[at] + " \t";
            break;
        }
    }
    return out;
}

void check_stream(const Session &s, const std::vector<qmr_diff_t> &records, int k, const std::string &base_text,
                  const std::string &contrib_text, bool blanks)
{
    int P = static_cast<int>(s.s->prefix_lines);
    int base_next = P + 1, contrib_next = P + 1;
    std::string rebuilt;
    for (const auto &d : records) {
        if (d.contrib != k)
            continue;
        if (d.type == 0 || d.type == 1 || d.type == 3 || d.type == 5) {
            ASSERT_EQ(d.base_first, base_next) << show(d);
            ASSERT_GE(d.base_last, d.base_first) << show(d);
            base_next = d.base_last + 1;
        }
        if (d.type == 0 || d.type == 1 || d.type == 2 || d.type == 4) {
            ASSERT_EQ(d.contrib_first, contrib_next) << show(d);
            ASSERT_GE(d.contrib_last, d.contrib_first) << show(d);
            contrib_next = d.contrib_last + 1;
        }
        if (d.type == 0) {
            ASSERT_EQ(d.base_last - d.base_first, d.contrib_last - d.contrib_first) << show(d);
            for (int l = d.base_first; l <= d.base_last; l++) {
                // In ignore-blanks mode the contributor's own wording is kept.
                const char *t = blanks ? qmr_get_line_text(s.s, k, d.contrib_first + (l - d.base_first))
                                       : qmr_get_line_text(s.s, 0, l);
                ASSERT_NE(t, nullptr);
                rebuilt += t;
            }
        } else if (d.type == 1 || d.type == 2 || d.type == 4) {
            for (int l = d.contrib_first; l <= d.contrib_last; l++) {
                const char *t = qmr_get_line_text(s.s, k, l);
                ASSERT_NE(t, nullptr);
                rebuilt += t;
            }
        }
    }
    EXPECT_EQ(base_next, P + s.s->base_count + 1) << "base lines not all covered";
    EXPECT_EQ(contrib_next, P + s.s->counts[k] + 1) << "contributor lines not all covered";
    unsigned long long pre_b = 0, suf_b = 0, pre_c = 0, suf_c = 0;
    qmr_get_unchanged_bytes(s.s, 0, &pre_b, &suf_b);
    qmr_get_unchanged_bytes(s.s, k, &pre_c, &suf_c);
    std::string whole = contrib_text.substr(0, pre_c) + rebuilt + contrib_text.substr(contrib_text.size() - suf_c);
    EXPECT_EQ(whole, contrib_text);
    (void)base_text;
}

TEST(QmrProperty, RandomEditsAreCoveredAndRebuilt)
{
    std::mt19937 rng(20261216);
    for (int round = 0; round < 600; round++) {
        int vocabulary = round % 3 == 0 ? 12 : 400;
        int n = std::uniform_int_distribution<int>(0, round % 10 == 0 ? 400 : 60)(rng);
        Lines base;
        for (int i = 0; i < n; i++)
            base.push_back(random_line(rng, vocabulary));
        int files = std::uniform_int_distribution<int>(2, 5)(rng);
        bool blanks = round % 4 == 1;
        std::vector<std::string> texts{lines(base)};
        for (int f = 1; f < files; f++) {
            std::string t = lines(edit(base, rng, vocabulary));
            if (round % 7 == 3 && !t.empty())
                t.pop_back(); // a last line without newline
            texts.push_back(t);
        }
        TempDir dir;
        std::vector<std::string> paths;
        for (size_t f = 0; f < texts.size(); f++)
            paths.push_back(dir.write("f" + std::to_string(f), texts[f]));
        SCOPED_TRACE("round " + std::to_string(round));
        Session s;
        ASSERT_EQ(s.run(paths, blanks), 0);
        if (s.identical)
            continue;
        std::vector<qmr_diff_t> records = s.diffs();
        for (int k = 1; k < files; k++) {
            SCOPED_TRACE("contributor " + std::to_string(k));
            check_stream(s, records, k, texts[0], texts[k], blanks);
        }
    }
}

// Everything a compared session hands out: its records and every line text.
std::vector<std::string> outcome(const std::vector<std::string> &paths, bool blanks)
{
    Session s;
    std::vector<std::string> out;
    if (s.run(paths, blanks) != 0)
        return {"failed"};
    if (s.identical)
        return {"identical"};
    out = show_all(s.diffs());
    for (int k = 0; k < static_cast<int>(paths.size()); k++) {
        int P = static_cast<int>(s.s->prefix_lines);
        int middle = k == 0 ? s.s->base_count : s.s->counts[k];
        for (int line = P + 1; line <= P + middle; line++) {
            const char *t = qmr_get_line_text(s.s, k, line);
            out.push_back(t ? t : "(none)");
        }
    }
    return out;
}

// Files of some megabytes are read in blocks, by a helper thread as well:
// lines over the blocks' edges, long lines and lines repeated far apart
// give the stream that one thread gives, and it still rebuilds each file.
TEST(QmrProperty, LargeFilesGiveOneStreamWithAnyThreadCount)
{
    std::mt19937 rng(7);
    for (int round = 0; round < 4; round++) {
        SCOPED_TRACE("round " + std::to_string(round));
        Lines base;
        for (int i = 0; i < 120000; i++)
            base.push_back(i % 5000 == 17 ? std::string(QMR_LINE_LIMIT - 3, 'L')
                                          : (random_line(rng, 3000) + " " + std::to_string(i % 977)).substr(0, 7000));
        int files = 2 + round % 4;
        bool blanks = round % 2 == 1;
        TempDir dir;
        std::vector<std::string> paths{dir.write("f0", lines(base))};
        std::vector<std::string> texts{lines(base)};
        for (int f = 1; f < files; f++) {
            Lines edited = base;
            for (int e = 0; e < 300; e++) {
                Lines piece(edited.begin() + e * 400, edited.begin() + e * 400 + 400);
                piece = edit(piece, rng, 3000);
                if (piece.size() == 400)
                    std::copy(piece.begin(), piece.end(), edited.begin() + e * 400);
            }
            texts.push_back(lines(edited));
            paths.push_back(dir.write("f" + std::to_string(f), texts.back()));
        }
        std::vector<std::string> one, many;
        {
            ScopedEnv t("VEXA_THREADS", "1");
            one = outcome(paths, blanks);
        }
        {
            ScopedEnv t("VEXA_THREADS", "4");
            many = outcome(paths, blanks);
        }
        ASSERT_GT(one.size(), 1u) << one.front();
        EXPECT_TRUE(one == many) << "the stream depends on the thread count";
        Session s;
        ASSERT_EQ(s.run(paths, blanks), 0);
        ASSERT_FALSE(s.identical);
        std::vector<qmr_diff_t> records = s.diffs();
        for (int k = 1; k < files; k++)
            check_stream(s, records, k, texts[0], texts[k], blanks);
    }
}

// A NUL byte or a line over the limit megabytes into a middle part fails
// the comparison with the same message, naming the same file, whatever the
// thread count; a line of the longest length passes.
TEST(QmrProperty, FaultsDeepInAFileAreFoundAlike)
{
    std::string body = numbered("body line ", 0, 150000);
    std::string tail = numbered("tail ", 0, 50);
    struct Case {
        std::string bad;
        const char *message;
    } cases[] = {
        {std::string("a\0b\n", 4), "it contains a '\\000'"},
        {std::string(QMR_LINE_LIMIT, 'x') + "\n", "it contains a line exceeding 8000 bytes"},
        {std::string(QMR_LINE_LIMIT + 5000, 'x') + std::string("\0\n", 2), "it contains a line exceeding 8000 bytes"},
        {std::string(QMR_LINE_LIMIT - 3, 'x') + "\n", nullptr},
    };
    for (const auto &c : cases) {
        TempDir dir;
        std::string a = dir.write("a", "start\n" + body + "same\n" + tail);
        std::string b = dir.write("b", "begin\n" + body + c.bad + tail);
        std::string errors[2];
        int results[2];
        const char *counts[2] = {"1", "4"};
        for (int t = 0; t < 2; t++) {
            ScopedEnv threads("VEXA_THREADS", counts[t]);
            Session s;
            testing::internal::CaptureStderr();
            results[t] = s.run({a, b});
            errors[t] = testing::internal::GetCapturedStderr();
            EXPECT_EQ(qmr_get_failed_file(s.s), c.message ? 1 : -1);
        }
        EXPECT_EQ(results[0], c.message ? 1 : 0);
        EXPECT_EQ(results[1], results[0]);
        EXPECT_EQ(errors[1], errors[0]);
        if (c.message) {
            EXPECT_NE(errors[0].find(c.message), std::string::npos) << errors[0];
            EXPECT_NE(errors[0].find(b), std::string::npos) << errors[0];
        }
    }
}

} // namespace
