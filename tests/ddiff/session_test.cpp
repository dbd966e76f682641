// Directory sessions: identity test and the difference stream, as tables of
// listings against the records expected by the stream's rules.
#include "ddiff_fixture.h"

using namespace ddiff_test;

namespace {

// Builds the "type name0 namek k" line that stream() collects, with "-" for an absent entry: a
// record of type 2 with no entry_0, entry_k named "n" and k 1 becomes "2 - n 1".
std::string describe(const ddiff_diff_t &d)
{
    return std::to_string(d.type) + " " + (d.entry_0 ? d.entry_0->name : "-") + " " +
        (d.entry_k ? d.entry_k->name : "-") + " " + std::to_string(d.k);
}

// One session is kept across the cases of a test; each case destroys the previous one before
// creating its own, and TearDown destroys the last.
class Session : public ScratchDir {
protected:
    ddiff_session_t *session = nullptr;
    // Filled by ddiff_create_session; TitlesInPathOrder expects one title per listing, in argument
    // order.
    char **titles = nullptr;
    // Kept as a member because argv holds pointers into these strings, so they must stay alive
    // while ddiff_create_session runs.
    std::vector<std::string> paths;

    void TearDown() override
    {
        ddiff_destroy_session(session);
        ScratchDir::TearDown();
    }

    // Writes listing i to the scratch file "l<i>" and passes the files as arguments in that order;
    // returns the status from ddiff_create_session.
    int create(const std::vector<Listing> &listings)
    {
        paths.clear();
        for (size_t i = 0; i < listings.size(); ++i)
            paths.push_back(listing("l" + std::to_string(i), listings[i]));
        std::vector<char *> argv;
        for (auto &p : paths)
            argv.push_back(p.data());
        return ddiff_create_session(static_cast<int>(argv.size()), argv.data(), &titles, &session);
    }

    // The whole stream as "type name0 namek k" lines; "FAIL" ends a stream
    // that failed.
    std::vector<std::string> stream()
    {
        std::vector<std::string> out;
        // The init comes first in every pass. SecondPassNeedsANewInit reads the stream twice and
        // expects the same records both times, so init must restart it.
        EXPECT_EQ(ddiff_init_diff_stream(session), 0);
        // The guard caps the loop at 1000 records, so a stream that never reports done ends the
        // test instead of hanging it.
        for (int guard = 0; guard < 1000; ++guard) {
            int done = 0;
            // Zeroed so that entry pointers the call leaves unset are null, and describe prints
            // "-" for them.
            ddiff_diff_t d{};
            // A failing call ends the list with "FAIL"; done is only checked after a call
            // succeeds, and a record is described only while done is still zero.
            if (ddiff_get_next_diff(session, &done, &d)) {
                out.push_back("FAIL");
                break;
            }
            if (done)
                break;
            out.push_back(describe(d));
        }
        return out;
    }
};

TEST_F(Session, StreamRecords)
{
    // records lists the expected stream in order. Judged by the cases, type 0 is unchanged, 1
    // renamed, 2 added, 3 removed and 4 changed, and k is the index of the listing compared with
    // the first. Names sort by byte value, so "B" comes before "a".
    struct Case {
        const char *what;
        std::vector<Listing> listings;
        std::vector<std::string> records;
    } cases[] = {
        {"unchanged and changed object",
         {{r("a", "1"), r("b", "2")}, {r("a", "1"), r("b", "3")}},
         {"0 a a 1", "4 b b 1"}},
        {"rename to a later name", {{r("x", "o")}, {r("y", "o")}}, {"1 x y 1"}},
        {"rename to an earlier name, found from the new side", {{r("y", "o")}, {r("x", "o")}}, {"1 y x 1"}},
        {"added", {{}, {r("n", "o")}}, {"2 - n 1"}},
        {"removed", {{r("n", "o")}, {}}, {"3 n - 1"}},
        {"three listings, missing in the second", {{r("a", "o")}, {}, {r("a", "o")}}, {"3 a - 1", "0 a a 2"}},
        {"three listings, changed in both", {{r("a", "o")}, {r("a", "p")}, {r("a", "q")}}, {"4 a a 1", "4 a a 2"}},
        {"names differing in case sort by byte",
         {{r("a", "1"), r("B", "2")}, {r("B", "2"), r("a", "1")}},
         {"0 B B 1", "0 a a 1"}},
        {"additions of one name in two listings", {{}, {r("n", "o")}, {r("n", "p")}}, {"2 - n 1", "2 - n 2"}},
        // x is found renamed only in the third listing: the second one's y is
        // not a partner while the third also lists y.
        {"one new name in two listings",
         {{r("x", "o")}, {r("y", "o")}, {r("y", "o")}},
         {"3 x - 1", "1 x y 2", "2 - y 1"}},
        {"rename partner skipped over by the candidate",
         {{r("a", "1"), r("c", "2")}, {r("b", "1"), r("c", "2")}},
         {"1 a b 1", "0 c c 1"}},
        {"a name listed twice in the first listing", {{r("a", "1"), r("a", "1")}, {r("a", "1")}}, {"FAIL"}},
        {"unchanged, added, removed, renamed",
         {{r("keep", "k"), r("gone", "g"), r("old", "m")}, {r("keep", "k"), r("new", "n"), r("renamed", "m")}},
         {"3 gone - 1", "0 keep keep 1", "2 - new 1", "1 old renamed 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ddiff_destroy_session(session);
        session = nullptr;
        // Stderr is captured over create, compare and stream. The generic error text must appear
        // exactly when the case expects the stream to fail.
        testing::internal::CaptureStderr();
        ASSERT_EQ(create(c.listings), 0);
        int identical = -1;
        // Every case runs ddiff_compare before reading the stream.
        ASSERT_EQ(ddiff_compare(session, &identical), 0);
        EXPECT_EQ(stream(), c.records);
        std::string messages = testing::internal::GetCapturedStderr();
        // Only a case whose last expected record is "FAIL" counts as failed; a case with no
        // records does not.
        bool failed = !c.records.empty() && c.records.back() == "FAIL";
        EXPECT_EQ(messages.find("An unexpected error has occurred.") != std::string::npos, failed) << messages;
    }
}

TEST_F(Session, SecondPassNeedsANewInit)
{
    // "b" and "c" share object "2", so the second listing's "c" is expected to appear as a rename
    // of "b".
    ASSERT_EQ(create({{r("a", "1"), r("b", "2")}, {r("a", "1"), r("c", "2")}}), 0);
    int identical = -1;
    ASSERT_EQ(ddiff_compare(session, &identical), 0);
    std::vector<std::string> first = stream();
    EXPECT_EQ(first, (std::vector<std::string>{"0 a a 1", "1 b c 1"}));
    EXPECT_EQ(stream(), first);
}

TEST_F(Session, Identity)
{
    // identical is the expected flag from ddiff_compare. A name listed twice gives 0 even when
    // both listings list it twice.
    struct Case {
        const char *what;
        std::vector<Listing> listings;
        int identical;
    } cases[] = {
        {"same listings", {{r("a", "1"), r("b", "2")}, {r("b", "2"), r("a", "1")}}, 1},
        {"three same listings", {{r("a", "1")}, {r("a", "1")}, {r("a", "1")}}, 1},
        {"empty listings", {{}, {}}, 1},
        {"other object", {{r("a", "1")}, {r("a", "2")}}, 0},
        {"extra entry", {{r("a", "1")}, {r("a", "1"), r("b", "2")}}, 0},
        {"missing entry", {{r("a", "1"), r("b", "2")}, {r("a", "1")}}, 0},
        {"a name twice in the first listing only", {{r("a", "1"), r("a", "1")}, {}}, 0},
        {"a name twice in both listings", {{r("a", "1"), r("a", "1")}, {r("a", "1"), r("a", "1")}}, 0},
        {"shifted groups", {{r("a", "1"), r("b", "1")}, {r("b", "1"), r("c", "1")}}, 0},
        {"only link, kind, time and attribute differ",
         {{Row{"a", "1", "2", "t1", "5", "x"}}, {Row{"a", "1", "0", "t2", "6", "y"}}},
         1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ddiff_destroy_session(session);
        session = nullptr;
        ASSERT_EQ(create(c.listings), 0);
        // Starts at -1, so a call that never sets the flag cannot match an expected 0 or 1.
        int identical = -1;
        ASSERT_EQ(ddiff_compare(session, &identical), 0);
        EXPECT_EQ(identical, c.identical);
    }
}

TEST_F(Session, TitlesInPathOrder)
{
    ASSERT_EQ(create({{}, {}, {}}), 0);
    ASSERT_NE(titles, nullptr);
    EXPECT_STREQ(titles[0], "l0");
    EXPECT_STREQ(titles[1], "l1");
    EXPECT_STREQ(titles[2], "l2");
}

// With only one listing, creation returns 1, prints its complaint on stdout rather than stderr,
// and leaves the session null.
TEST_F(Session, FewerThanTwoListings)
{
    std::string p = listing("only", {});
    char *argv[] = {p.data()};
    testing::internal::CaptureStdout();
    EXPECT_EQ(ddiff_create_session(1, argv, &titles, &session), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "not enough dir-files to perform comparison!\n");
    EXPECT_EQ(session, nullptr);
}

TEST_F(Session, BadListingsFailWithTheirPath)
{
    std::string good = listing("good", {r("a", "1")});
    struct Case {
        const char *what;
        std::string content; // empty: the file does not exist
        std::vector<std::string> messages;
    } cases[] = {
        {"missing file", "", {"Trouble opening ddiff coded file \"" + path("bad") + "\""}},
        {"not coded",
         "hello\n",
         {"File is not in ddiff coded format: \"" + path("bad") + "\"",
          "Trouble opening ddiff coded file \"" + path("bad") + "\""}},
        {"malformed entry",
         "DDIFF_Format: 1\n1:t \n1:a 1:1 1:0 0: 0: 0: \n5:b 1:2 1:0 0: 0: 0: \n",
         {"Unable to read a coded string from this file.", "Trouble reading ddiff coded file \"" + path("bad") + "\""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(path("bad").c_str());
        // An empty content writes no file at all, which produces the missing-file case.
        if (!c.content.empty())
            write("bad", c.content);
        std::string bad = path("bad");
        // The good listing comes first, so any failure must come from the bad path that the
        // messages name.
        char *argv[] = {good.data(), bad.data()};
        ddiff_destroy_session(session);
        session = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ddiff_create_session(2, argv, &titles, &session), 1);
        std::string messages = testing::internal::GetCapturedStderr();
        // Each expected message only has to appear somewhere in stderr; their order is not
        // checked.
        for (const auto &m : c.messages)
            EXPECT_NE(messages.find(m), std::string::npos) << messages;
        EXPECT_NE(session, nullptr); // handed out so that it can be destroyed
    }
}

} // namespace
