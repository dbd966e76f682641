// Line matching (the maps of each contributor) and the difference stream,
// on small fixtures whose expected results follow from the rules by hand.
#include "qmr_fixture.h"

using namespace qmrtest;

namespace {

std::vector<std::string> filler(const std::string &tag, int n)
{
    std::vector<std::string> v;
    for (int i = 0; i < n; i++)
        v.push_back(tag + std::to_string(i));
    return v;
}

std::vector<std::string> cat(std::vector<std::vector<std::string>> parts)
{
    std::vector<std::string> out;
    for (auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

std::vector<int> cat_int(std::vector<std::vector<int>> parts)
{
    std::vector<int> out;
    for (auto &p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(QmrMatch, Examples)
{
    struct Case {
        const char *name;
        std::vector<std::string> base, contrib;
        std::vector<int> map; // base-to-contributor map of the middle lines
    } cases[] = {
        {"unique lines paired crosswise", {"x", "y", "z"}, {"z", "y", "x"}, {2, 1, 0}},
        {"forward extension after an anchor, then equal gaps",
         {"u", "d", "x1", "d"},
         {"u", "d", "y1", "d"},
         {0, 1, -1, 3}},
        // The search cannot reach the first d (61 lines past the start):
        // only the backward extension from the anchor u pairs it.
        {"backward extension before an anchor",
         cat({filler("a", 60), {"d", "u", "d"}}),
         {"d", "u", "d"},
         cat_int({std::vector<int>(60, -1), {0, 1, 2}})},
        {"gaps 3 and 3 pair although the next lines differ",
         {"u", "a1", "a2", "d", "a3", "d"},
         {"u", "b1", "b2", "d", "b3", "d"},
         {0, -1, -1, 3, -1, 5}},
        {"gap 2 against 10 takes a run of 10",
         cat({{"u", "a1"}, std::vector<std::string>(10, "d")}),
         cat({{"u"}, filler("b", 9), std::vector<std::string>(10, "d")}),
         {0, -1, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19}},
        {"a run of 9 is too short", cat({{"u", "a1"}, std::vector<std::string>(9, "d"), {"z"}}),
         cat({{"u"}, filler("b", 9), std::vector<std::string>(10, "d")}),
         cat_int({{0, -1}, std::vector<int>(9, -2), {-1}})},
        // d1 lies beyond the look-ahead; with nothing found for it, the e
        // after it is not searched and stays unpaired.
        {"no candidate: the next line is skipped",
         {"u", "d1", "e", "x"},
         cat({{"u", "f", "e", "e"}, filler("g", 60), {"d1", "d1"}}),
         {0, -2, -2, -1}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        // A first line unique to each file keeps everything in the middle;
        // it is paired with nothing and shifts the indexes by one.
        Session s;
        ASSERT_EQ(s.run({dir.write("a", lines(cat({{"BASE"}, c.base}))),
                         dir.write("b", lines(cat({{"CONTRIB"}, c.contrib})))}),
                  0);
        ASSERT_EQ(s.s->prefix_lines, 0u);
        std::vector<int> got(s.s->base_to_file[1], s.s->base_to_file[1] + s.s->base_count);
        ASSERT_EQ(got.size(), c.map.size() + 1);
        EXPECT_EQ(got[0], -1);
        std::vector<int> want;
        for (int v : c.map)
            want.push_back(v >= 0 ? v + 1 : v);
        EXPECT_EQ(std::vector<int>(got.begin() + 1, got.end()), want);
        for (int k = 0; k < s.s->base_count; k++) {
            if (got[k] >= 0) {
                EXPECT_EQ(s.s->file_to_base[1][got[k]], k) << "pairing of base line " << k << " is not mutual";
            }
        }
    }
}

TEST(QmrMatch, EmptyMiddleGivesOneEntryMap)
{
    TempDir dir;
    Session s;
    ASSERT_EQ(s.run({dir.write("a", "a\nb\n"), dir.write("b", "a\nb\nc\n")}), 0);
    EXPECT_EQ(s.s->base_count, 0);
    EXPECT_EQ(s.s->counts[1], 1);
    ASSERT_NE(s.s->base_to_file[1], nullptr);
    EXPECT_EQ(show_all(s.diffs()), std::vector<std::string>{"2 2-2 3-3 #1"});
}

TEST(QmrStream, Examples)
{
    struct Case {
        const char *name;
        std::vector<std::vector<std::string>> files;
        std::vector<std::string> records;
    } cases[] = {
        {"crosswise unique lines come out as moves",
         {{"x", "y", "z"}, {"z", "y", "x"}},
         {"5 1-1 0-0 m3-3 #1", "5 2-2 0-0 m2-2 #1", "0 3-3 1-1 #1", "4 3-3 2-2 m2-2 #1", "4 3-3 3-3 m1-1 #1"}},
        {"lines appended after the base's last line",
         {{"x", "a", "b", "c"}, {"y", "a", "b", "c", "d", "e"}},
         {"1 1-1 1-1 #1", "0 2-4 2-4 #1", "2 4-4 5-6 #1"}},
        {"lines inserted before the first middle line",
         {{"h", "p", "q"}, {"h", "n", "p", "q"}},
         {"2 1-1 2-2 #1", "0 2-3 3-4 #1"}},
        {"only file 2 changed: its change before file 1's unchanged record",
         {{"a", "b", "c"}, {"a", "b", "c"}, {"a", "X", "c"}},
         {"1 2-2 2-2 #2", "0 2-2 2-2 #1", "0 3-3 3-3 #1", "0 3-3 3-3 #2"}},
        // Lines moved far down: deleted where they stood (type 5 for the
        // moved line, 3 for the one that is gone), inserted where they
        // arrive; after a moved insert the next moved insert comes first.
        {"far moves and the moved-insert preference",
         {cat({{"M1", "M2"}, filler("F", 60)}), cat({filler("F", 60), {"M1", "N1"}}), cat({filler("F", 60), {"M2"}})},
         {"5 1-1 0-0 m61-61 #1", "3 1-1 0-0 #2", "3 2-2 0-0 #1", "5 2-2 0-0 m61-61 #2", "0 3-62 1-60 #1",
          "0 3-62 1-60 #2", "4 62-62 61-61 m1-1 #1", "4 62-62 61-61 m2-2 #2", "2 62-62 62-62 #1"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        std::vector<std::string> paths;
        for (size_t i = 0; i < c.files.size(); i++)
            paths.push_back(dir.write("f" + std::to_string(i), lines(c.files[i])));
        Session s;
        ASSERT_EQ(s.run(paths), 0);
        ASSERT_EQ(s.identical, 0);
        EXPECT_EQ(show_all(s.diffs()), c.records);
    }
}

// Run lengths are stored in 16 bits with a continuation mark: runs of
// paired and of unpaired lines longer than that still come out whole.
TEST(QmrStream, RunsLongerThanSixteenBits)
{
    const int n = 140000;
    TempDir dir;
    Session s;
    ASSERT_EQ(s.run({dir.write("a", lines(cat({{"X"}, filler("L", n), filler("D", n), {"Y"}}))),
                     dir.write("b", lines(cat({{"Z"}, filler("L", n), {"W"}})))}),
              0);
    // The deleted lines and Y, unpaired together, change into W.
    const std::string a = std::to_string(n + 1), d1 = std::to_string(n + 2), y = std::to_string(2 * n + 2);
    EXPECT_EQ(show_all(s.diffs()),
              (std::vector<std::string>{"1 1-1 1-1 #1", "0 2-" + a + " 2-" + a + " #1",
                                        "1 " + d1 + "-" + y + " " + d1 + "-" + d1 + " #1"}));
}

} // namespace
