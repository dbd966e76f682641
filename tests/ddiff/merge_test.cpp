// Directory merge: tables of listings, modes and answers against the
// questions, reports and merged listing that the decision rules give.
#include "ddiff_fixture.h"

#include <deque>
#include <csignal>
#include <dirent.h>

using namespace ddiff_test;

namespace {

// What the procedures saw, and the answers they give in turn.
struct Recorder {
    // Holds "ask type k default" and "out type k name kept|applied auto|asked" in the order the
    // procedures were called.
    std::vector<std::string> events;
    // Taken front first. When the list runs dry, record_ask fails the test and aborts.
    std::deque<int> answers;
    // The value record_output returns. merge() resets it, so it is 0 in every run that goes
    // through merge().
    int output_result = 0;
} rec;

// The ask procedure is given a null context here, and the test checks that. In the tables 4 takes
// a change, 8 refuses it and 1 aborts, as the case names show.
int record_ask(void *context, const ddiff_diff_t *d, int default_answer)
{
    EXPECT_EQ(context, nullptr);
    rec.events.push_back("ask " + std::to_string(d->type) + " " + std::to_string(d->k) + " " +
                         std::to_string(default_answer));
    if (rec.answers.empty()) {
        ADD_FAILURE() << "unexpected question";
        // Answering abort stops the merge instead of going on with an unplanned answer.
        return DDIFF_ANSWER_ABORT;
    }
    int a = rec.answers.front();
    rec.answers.pop_front();
    return a;
}

// Names the base entry when it was kept. Otherwise it names the k-th listing's entry, or the base
// entry when entry_k is null, as a removal would have: "a removal, mode 0" logs "out 3 1 a applied
// auto".
int record_output(ddiff_merge_report_t *merge, void *, const ddiff_diff_t *d, int base_kept, int automatic)
{
    EXPECT_NE(merge, nullptr);
    const ddiff_entry_t *e = base_kept ? d->entry_0 : (d->entry_k ? d->entry_k : d->entry_0);
    rec.events.push_back("out " + std::to_string(d->type) + " " + std::to_string(d->k) + " " + e->name +
                         (base_kept ? " kept" : " applied") + (automatic ? " auto" : " asked"));
    // A nonzero return fails the merge, as OutputProcedureFailureFailsTheMerge shows with 1.
    return rec.output_result;
}

// Asks on the terminal and reads the answer from stdin; the merge's default answer is passed on to
// the prompt.
int prompt_ask(void *, const ddiff_diff_t *, int default_answer)
{
    return imsg_prompt_yes_no(0, "apply? ", 13, default_answer);
}

class Merge : public ScratchDir {
protected:
    struct Run {
        int result = -1;
        std::vector<std::string> entries; // "name:object" of the output, when it exists
        std::string title;
        bool output_exists = false;
        std::string messages;
    };

    std::string out() const { return path("merged"); }

    // Resets the recorder, removes every leaf, and writes listings l0, l1, ... in order. It then
    // runs create session, compare, init diff stream and init report, queues each diff until the
    // stream reports done, and ends with merge_term. Afterwards it reads any output back.
    Run merge(const std::vector<Listing> &listings, int mode, std::deque<int> answers,
              ddiff_ask_proc_t ask = record_ask)
    {
        rec = Recorder{};
        rec.answers = std::move(answers);
        // This also unlinks the "answers" file of AnswersFromStandardInput. stdin already holds it
        // open, so the reads still work.
        for (const auto &leaf : leaves())
            ::unlink(path(leaf).c_str());
        std::vector<std::string> paths;
        for (size_t i = 0; i < listings.size(); ++i)
            paths.push_back(listing("l" + std::to_string(i), listings[i]));
        // argv points into `paths`, which must stay alive while the session uses them.
        std::vector<char *> argv;
        for (auto &p : paths)
            argv.push_back(p.data());

        Run run;
        testing::internal::CaptureStderr();
        ddiff_session_t *session = nullptr;
        char **titles = nullptr;
        int identical = 0;
        EXPECT_EQ(ddiff_create_session(static_cast<int>(argv.size()), argv.data(), &titles, &session), 0);
        EXPECT_EQ(ddiff_compare(session, &identical), 0);
        EXPECT_EQ(ddiff_init_diff_stream(session), 0);
        ddiff_merge_report_t *m = ddiff_merge_init_report(session, out().c_str(), mode, ask, record_output);
        EXPECT_NE(m, nullptr);
        // The result takes its name only when the merge ends well.
        EXPECT_FALSE(exists(out()));
        // Stays 1 if any call fails or the guard runs out; only the end of the stream sets 0.
        int result = 1;
        // The guard caps the loop at 10000 diffs in case the stream never reports done.
        for (int guard = 0; m && guard < 10000; ++guard) {
            int done = 0;
            ddiff_diff_t d{};
            if (ddiff_get_next_diff(session, &done, &d))
                break;
            if (done) {
                result = 0;
                break;
            }
            if (ddiff_merge_queue_diff(m, &d))
                break;
        }
        // merge_term gets 0 or 1 as the run's outcome and returns the merge's final status;
        // without a report the run counts as failed.
        run.result = m ? ddiff_merge_term(m, result) : 1;
        ddiff_destroy_session(session);
        run.messages = testing::internal::GetCapturedStderr();
        // Each scripted answer must have been used by a question.
        EXPECT_TRUE(rec.answers.empty()) << "answers left over";

        run.output_exists = exists(out());
        if (run.output_exists) {
            // A separate area, deleted before returning; the entries are turned into strings
            // before that.
            stg_area_t *pool = stg_create_area(1024);
            char *title = nullptr;
            ddiff_coded_file_t *f = nullptr;
            EXPECT_EQ(ddiff_open_coded_file(out().c_str(), pool, 0, &title, &f), 0);
            if (f) {
                run.title = title;
                int status = 0;
                while (ddiff_entry_t *e = ddiff_read_coded_file(f, pool, &status))
                    run.entries.push_back(std::string(e->name) + ":" + e->object);
                // The merged output must read to a clean end.
                EXPECT_EQ(status, 2);
                ddiff_close_coded_file(f);
            }
            stg_delete_area(&pool);
        }
        return run;
    }

    // Nothing but the listings and the output (no leftover temporary file).
    std::vector<std::string> leaves() const
    {
        std::vector<std::string> names;
        if (DIR *d = ::opendir(dir.c_str())) {
            // Skips names that start with '.', which includes "." and "..".
            while (dirent *e = ::readdir(d))
                if (e->d_name[0] != '.')
                    names.push_back(e->d_name);
            ::closedir(d);
        }
        // Sorting makes the result independent of readdir's order.
        std::sort(names.begin(), names.end());
        return names;
    }
};

using V = std::vector<std::string>;

// The first listing is the base. Mode 0 applies one-sided changes on its own, mode 1 asks even for
// those, and mode 2 fails when a question would be needed. After one change to a name is taken,
// later rival changes are asked with default 8 instead of 4. A clash in the result is renamed by
// adding "." and the object, e.g. "n" with object 9 becomes "n.9".
TEST_F(Merge, Decisions)
{
    const std::string conflict_msgs = "No Automatic Decision Possible";
    // clang-format off
    struct Case {
        const char *what;
        std::vector<Listing> listings;
        int mode;
        std::deque<int> answers;
        V events;
        int result;
        // An empty list with result 1 means no output file.
        V entries; // empty with result 1: no output file
        // A substring that must appear in stderr; empty means nothing is checked.
        std::string message = "";
    } cases[] = {
        {"all unchanged",
         {{r("a", "1"), r("b", "2")}, {r("a", "1"), r("b", "2")}},
         0, {},
         {"out 0 1 a kept auto", "out 0 1 b kept auto"},
         0, {"a:1", "b:2"}},
        {"an addition, mode 0",
         {{r("a", "1")}, {r("a", "1"), r("n", "9")}},
         0, {},
         {"out 0 1 a kept auto", "out 2 1 n applied auto"},
         0, {"a:1", "n:9"}},
        {"an addition, mode 1",
         {{r("a", "1")}, {r("a", "1"), r("n", "9")}},
         1, {4},
         {"out 0 1 a kept auto", "ask 2 1 4", "out 2 1 n applied asked"},
         0, {"a:1", "n:9"}},
        {"an addition refused, mode 1",
         {{r("a", "1")}, {r("a", "1"), r("n", "9")}},
         1, {8},
         {"out 0 1 a kept auto", "ask 2 1 4"},
         0, {"a:1"}},
        {"a removal refused, mode 1",
         {{r("a", "1")}, {}},
         1, {8},
         {"ask 3 1 4", "out 0 1 a kept asked"},
         0, {"a:1"}},
        {"a removal, mode 0",
         {{r("a", "1"), r("b", "2")}, {r("b", "2")}},
         0, {},
         {"out 3 1 a applied auto", "out 0 1 b kept auto"},
         0, {"b:2"}},
        {"a rename and a changed object, mode 0",
         {{r("x", "1"), r("c", "2")}, {r("y", "1"), r("c", "3")}},
         0, {},
         {"out 4 1 c applied auto", "out 1 1 y applied auto"},
         0, {"c:3", "y:1"}},
        {"equal additions in two listings",
         {{}, {r("n", "9")}, {r("n", "9")}},
         0, {},
         {"out 2 1 n applied auto"},
         0, {"n:9"}},
        {"different additions, first taken",
         {{}, {r("n", "8")}, {r("n", "9")}},
         0, {4, 8},
         {"ask 2 1 4", "out 2 1 n applied asked", "ask 2 2 8"},
         0, {"n:8"}},
        {"different additions, second taken",
         {{}, {r("n", "8")}, {r("n", "9")}},
         0, {8, 4},
         {"ask 2 1 4", "ask 2 2 4", "out 2 2 n applied asked"},
         0, {"n:9"}},
        {"different additions, mode 2",
         {{}, {r("n", "8")}, {r("n", "9")}},
         2, {},
         {},
         1, {}, conflict_msgs},
        {"different additions, both taken",
         {{}, {r("n", "8")}, {r("n", "9")}},
         0, {4, 4},
         {"ask 2 1 4", "out 2 1 n applied asked", "ask 2 2 8", "out 2 2 n applied asked"},
         0, {"n:8", "n.9:9"}, "Name conflict: \"n\" had to be renamed to \"n.9\"."},
        {"changed differently in both, both taken",
         {{r("a", "1")}, {r("a", "p")}, {r("a", "q")}},
         0, {4, 4},
         {"ask 4 1 4", "out 4 1 a applied asked", "ask 4 2 8", "out 4 2 a applied asked"},
         0, {"a:p", "a.q:q"}, "warning: Name conflict: \"a\" had to be renamed to \"a.q\"."},
        {"changed alike in both",
         {{r("a", "1")}, {r("a", "p")}, {r("a", "p")}},
         0, {},
         {"out 4 1 a applied auto"},
         0, {"a:p"}},
        {"removed in both",
         {{r("a", "1"), r("b", "2")}, {r("b", "2")}, {r("b", "2")}},
         0, {},
         {"out 3 1 a applied auto", "out 0 1 b kept auto"},
         0, {"b:2"}},
        {"removed in both, mode 1 asks once",
         {{r("a", "1")}, {}, {}},
         1, {4},
         {"ask 3 1 4", "out 3 1 a applied asked"},
         0, {}},
        {"changed in one, removed in the other, both refused",
         {{r("a", "1")}, {r("a", "p")}, {}},
         0, {8, 8},
         {"ask 4 1 4", "ask 3 2 4", "out 0 1 a kept asked"},
         0, {"a:1"}},
        {"changed in one, removed in the other, removal taken",
         {{r("a", "1")}, {r("a", "p")}, {}},
         0, {8, 4},
         {"ask 4 1 4", "ask 3 2 4", "out 3 2 a applied asked"},
         0, {}},
        {"changed in one, renamed in the other: the change wins the default",
         {{r("a", "1")}, {r("a", "p")}, {r("b", "1")}},
         0, {4, 8},
         {"ask 4 1 4", "out 4 1 a applied asked", "ask 1 2 8"},
         0, {"a:p"}},
        {"one change among unchanged listings",
         {{r("a", "1")}, {r("a", "1")}, {r("a", "p")}},
         0, {},
         {"out 4 2 a applied auto"},
         0, {"a:p"}},
        {"abort answered",
         {{r("a", "1")}, {r("a", "p")}, {r("a", "q")}},
         0, {1},
         {"ask 4 1 4"},
         1, {}},
        {"abort answered in the last group",
         {{r("a", "1"), r("b", "2")}, {r("a", "1"), r("b", "p")}, {r("a", "1"), r("b", "q")}},
         0, {1},
         {"out 0 1 a kept auto", "ask 4 1 4"},
         1, {}},
        {"an answer outside yes, no and abort to an addition",
         {{}, {r("n", "8")}, {r("n", "9")}},
         0, {0},
         {"ask 2 1 4"},
         1, {}, "An unexpected error has occurred."},
        // The third listing renames z to c and adds b before it: the rename
        // is a group of its own and applies, rather than being lost behind
        // the addition's question.
        {"a rename found from the new side after an addition",
         {{r("z", "1")}, {}, {r("b", "2"), r("c", "1")}},
         0, {},
         {"out 2 2 b applied auto", "out 1 2 c applied auto"},
         0, {"b:2", "c:1"}},
        {"two renames of different entries found from the new side",
         {{r("y", "3"), r("z", "1")}, {}, {r("c", "1"), r("d", "3")}},
         0, {},
         {"out 1 2 c applied auto", "out 1 2 d applied auto"},
         0, {"c:1", "d:3"}},
        // a becomes z in the second listing while z itself changes there:
        // the result would list z twice with m between them.
        {"a rename onto a name that stays, apart from it",
         {{r("a", "1"), r("m", "5"), r("z", "9")}, {r("m", "5"), r("z", "1")}},
         0, {},
         {"out 1 1 z applied auto", "out 0 1 m kept auto", "out 4 1 z applied auto"},
         0, {"z:1", "m:5", "z.1:1"}, "Name conflict: \"z\" had to be renamed to \"z.1\"."},
        // Renaming the second n to n.9 makes the later n.9 a duplicate too.
        {"a new name taken by a later entry",
         {{r("n.9", "7")}, {r("n", "8"), r("n.9", "7")}, {r("n", "9"), r("n.9", "7")}},
         0, {4, 4},
         {"ask 2 1 4", "out 2 1 n applied asked", "ask 2 2 8", "out 2 2 n applied asked", "out 0 1 n.9 kept auto"},
         0, {"n:8", "n.9:9", "n.9.7:7"}, "Name conflict: \"n.9\" had to be renamed to \"n.9.7\"."},
    };
    // clang-format on
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(out().c_str());
        Run run = merge(c.listings, c.mode, c.answers);
        // The events must match exactly, in order, so a question that was skipped or added shows
        // up.
        EXPECT_EQ(rec.events, c.events);
        EXPECT_EQ(run.result, c.result) << run.messages;
        // The output exists exactly when the merge succeeded.
        EXPECT_EQ(run.output_exists, c.result == 0);
        EXPECT_EQ(run.entries, c.entries);
        if (run.output_exists) {
            // The merged listing takes the output path as its title.
            EXPECT_EQ(run.title, out());
        }
        if (!c.message.empty()) {
            EXPECT_NE(run.messages.find(c.message), std::string::npos) << run.messages;
        }
        // Only l0..ln, plus "merged" on success, may remain in the directory.
        V expected_leaves;
        for (size_t i = 0; i < c.listings.size(); ++i)
            expected_leaves.push_back("l" + std::to_string(i));
        if (c.result == 0)
            expected_leaves.push_back("merged");
        EXPECT_EQ(leaves(), expected_leaves); // no temporary file left behind
    }
}

// The no-decision message must come before "Aborting...", and no output may be left.
TEST_F(Merge, AbortInModeTwoPrintsBothMessages)
{
    Run run = merge({{}, {r("n", "8")}, {r("n", "9")}}, 2, {});
    EXPECT_EQ(run.result, 1);
    size_t no_auto = run.messages.find("No Automatic Decision Possible");
    size_t aborting = run.messages.find("Aborting...");
    ASSERT_NE(no_auto, std::string::npos) << run.messages;
    ASSERT_NE(aborting, std::string::npos) << run.messages;
    EXPECT_LT(no_auto, aborting);
    EXPECT_FALSE(run.output_exists);
}

// Two answered changes to one name force a rename, and the directory still holds only the three
// listings and the result.
TEST_F(Merge, RewriteLeavesNoTemporaryFile)
{
    Run run = merge({{r("a", "1")}, {r("a", "p")}, {r("a", "q")}}, 0, {4, 4});
    EXPECT_EQ(run.result, 0);
    EXPECT_EQ(leaves(), (V{"l0", "l1", "l2", "merged"}));
}

// Queuing the one diff succeeds; its output procedure runs only at merge_term, and that failure
// makes the term return 1 and remove the output.
TEST_F(Merge, OutputProcedureFailureFailsTheMerge)
{
    rec.output_result = 0;
    std::vector<Listing> listings = {{r("a", "1")}, {r("a", "2")}};
    // merge() resets the recorder, so fail from the procedure by a wrapper.
    struct Failing {
        static int output(ddiff_merge_report_t *, void *, const ddiff_diff_t *, int, int) { return 1; }
    };
    std::string p0 = listing("l0", listings[0]), p1 = listing("l1", listings[1]);
    char *argv[] = {p0.data(), p1.data()};
    ddiff_session_t *session = nullptr;
    char **titles = nullptr;
    int identical = 0;
    ASSERT_EQ(ddiff_create_session(2, argv, &titles, &session), 0);
    ddiff_compare(session, &identical);
    ddiff_init_diff_stream(session);
    ddiff_merge_report_t *m = ddiff_merge_init_report(session, out().c_str(), 0, record_ask, Failing::output);
    ASSERT_NE(m, nullptr);
    int done = 0;
    ddiff_diff_t d{};
    // The listings differ only in a's object, so the first diff is the one to queue.
    ASSERT_EQ(ddiff_get_next_diff(session, &done, &d), 0);
    ASSERT_EQ(ddiff_merge_queue_diff(m, &d), 0);
    // The group is decided at the end, and its report fails.
    EXPECT_EQ(ddiff_merge_term(m, 0), 1);
    EXPECT_FALSE(exists(out()));
    ddiff_destroy_session(session);
}

// Checks starting conditions. A missing ask or output procedure gives no report and a message. An
// existing output is refused and kept. A report ended with 1 leaves no file behind.
TEST_F(Merge, StartingChecks)
{
    std::string p0 = listing("l0", {}), p1 = listing("l1", {});
    char *argv[] = {p0.data(), p1.data()};
    ddiff_session_t *session = nullptr;
    char **titles = nullptr;
    ASSERT_EQ(ddiff_create_session(2, argv, &titles, &session), 0);

    testing::internal::CaptureStderr();
    // Both null cases are captured together, so one search covers the shared message.
    EXPECT_EQ(ddiff_merge_init_report(session, out().c_str(), 0, nullptr, record_output), nullptr);
    EXPECT_EQ(ddiff_merge_init_report(session, out().c_str(), 0, record_ask, nullptr), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ask or output procedure not defined."), std::string::npos);
    EXPECT_FALSE(exists(out()));

    // An existing output is never replaced.
    write("merged", "precious");
    testing::internal::CaptureStderr();
    EXPECT_EQ(ddiff_merge_init_report(session, out().c_str(), 0, record_ask, record_output), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find(out()), std::string::npos);
    EXPECT_EQ(slurp(out()), "precious");

    // A failed merge removes the output it created.
    ::unlink(out().c_str());
    ddiff_merge_report_t *m = ddiff_merge_init_report(session, out().c_str(), 0, record_ask, record_output);
    ASSERT_NE(m, nullptr);
    EXPECT_FALSE(exists(out()));
    EXPECT_EQ(ddiff_merge_term(m, 1), 1);
    EXPECT_FALSE(exists(out()));
    ddiff_destroy_session(session);
}

// A result that cannot be written whole (here past a file-size limit, in a
// child process) fails the merge and leaves no output.
TEST_F(Merge, OutputThatCannotBeWrittenIsRemoved)
{
    Listing big;
    for (int i = 0; i < 2000; ++i)
        big.push_back(r("entry" + std::to_string(10000 + i), "object" + std::to_string(i)));
    std::string p0 = listing("l0", big), p1 = listing("l1", big);
    vexa_test::RunResult child = vexa_test::run_function(
        [&] {
            // With SIGXFSZ ignored, writing past the limit fails with an error instead of killing
            // the child.
            std::signal(SIGXFSZ, SIG_IGN);
            char *argv[] = {p0.data(), p1.data()};
            ddiff_session_t *session = nullptr;
            char **titles = nullptr;
            int identical = 0, done = 0;
            // Exit codes 10 to 13 tell which step failed; 0 means merge_term reported the failure
            // as 1.
            if (ddiff_create_session(2, argv, &titles, &session) || ddiff_compare(session, &identical) ||
                ddiff_init_diff_stream(session))
                return 10;
            ddiff_merge_report_t *m = ddiff_merge_init_report(session, out().c_str(), 0, record_ask, record_output);
            if (!m)
                return 11;
            int failed = 0;
            // Stops at the first queue failure and passes that outcome to merge_term.
            while (!failed) {
                ddiff_diff_t d{};
                if (ddiff_get_next_diff(session, &done, &d))
                    return 12;
                if (done)
                    break;
                failed = ddiff_merge_queue_diff(m, &d);
            }
            return ddiff_merge_term(m, failed) == 1 ? 0 : 13;
        },
        {.file_size_limit = 8192});
    EXPECT_EQ(child.status, 0);
    EXPECT_FALSE(exists(out()));
}

// The merge must fail with the unexpected-error message and leave no output.
TEST_F(Merge, GroupLargerThanTheQueueFails)
{
    // 33 entries of the third listing all take z's object: 33 renames of z.
    Listing third;
    for (int i = 0; i < 33; ++i)
        third.push_back(r("c" + std::to_string(100 + i), "1"));
    Run run = merge({{r("z", "1")}, {}, third}, 0, {});
    EXPECT_EQ(run.result, 1);
    EXPECT_NE(run.messages.find("An unexpected error has occurred."), std::string::npos);
    EXPECT_FALSE(run.output_exists);
}

// Mode 1 with a changed in l1 and b in l2 asks two questions, both answered through prompt_ask
// from stdin. An empty line takes the default, which here applies b. End of input aborts, giving
// result 1 and no output.
TEST_F(Merge, AnswersFromStandardInput)
{
    struct Case {
        const char *what;
        std::string input;
        int result;
        V entries;
    } cases[] = {
        {"yes then the default", "y\n\n", 0, {"a:p", "b:q"}},
        {"no then yes", "no\nyes\n", 0, {"a:1", "b:q"}},
        {"end of input aborts", "", 1, {}},
        {"end of input after one answer", "n\n", 1, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ::unlink(out().c_str());
        ASSERT_NE(std::freopen(write("answers", c.input).c_str(), "r", stdin), nullptr);
        // Captures stdout so the prompts do not clutter the test log.
        testing::internal::CaptureStdout();
        Run run = merge({{r("a", "1"), r("b", "1")}, {r("a", "p"), r("b", "1")}, {r("a", "1"), r("b", "q")}}, 1, {},
                        prompt_ask);
        testing::internal::GetCapturedStdout();
        EXPECT_EQ(run.result, c.result);
        EXPECT_EQ(run.output_exists, c.result == 0);
        EXPECT_EQ(run.entries, c.entries);
        ::unlink(path("answers").c_str());
    }
    // Points stdin at /dev/null so later tests do not read from a removed answers file.
    ASSERT_NE(std::freopen("/dev/null", "r", stdin), nullptr);
}

} // namespace
