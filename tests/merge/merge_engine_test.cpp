// The text merge through the engine's own interface: what the ask and
// output procedures are given, mode changes, and the output file's life.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "test_support.h"
#include "vexa/qmr.h"

using namespace vexa_test;

namespace {

struct Call {
    char kind; // 'a' ask, 'o' output
    int type, contrib, arg1, arg2;
    int base_first = 0, base_last = 0;
};

std::vector<Call> g_calls;
std::vector<int> g_answers; // answers of the ask procedure, in turn

int ask(qmr_session_t *, const qmr_diff_t *r, int default_answer)
{
    g_calls.push_back({'a', r->type, r->contrib, default_answer, 0, r->base_first, r->base_last});
    if (g_answers.empty())
        return QMR_ANSWER_ABORT;
    int a = g_answers.front();
    g_answers.erase(g_answers.begin());
    return a;
}

int output(qmr_merge_report_t *, qmr_session_t *, const qmr_diff_t *r, int base_lines, int automatic)
{
    g_calls.push_back({'o', r->type, r->contrib, base_lines, automatic});
    return 0;
}

class MergeEngine : public testing::Test {
protected:
    void SetUp() override
    {
        dir_ = scratch_dir(testing::UnitTest::GetInstance()->current_test_info()->name());
        g_calls.clear();
        g_answers.clear();
    }
    void TearDown() override
    {
        if (session_)
            qmr_destroy_session(session_);
    }
    // A compared session over files of the given texts, the stream started.
    void open(const std::vector<std::string> &texts)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < texts.size(); ++i) {
            paths.push_back(dir_ + "/f" + std::to_string(i));
            write_file(paths.back(), texts[i]);
        }
        std::vector<char *> argv;
        for (auto &p : paths)
            argv.push_back(p.data());
        ASSERT_EQ(qmr_create_session((int)argv.size(), argv.data(), &session_), 0);
        int identical = 1, prefix = 0, suffix = 0;
        ASSERT_EQ(qmr_compare(session_, &identical), 0);
        ASSERT_EQ(identical, 0);
        qmr_init_diff_stream(session_, &prefix, &suffix);
    }
    // Queues every record; answers the first failing queue result or 0.
    int queue_all(qmr_merge_report_t *merge)
    {
        for (;;) {
            int done = 0;
            qmr_diff_t record;
            qmr_get_next_diff(session_, &done, &record);
            if (done)
                return 0;
            if (qmr_merge_queue_diff(merge, &record))
                return 1;
        }
    }
    std::string dir_;
    qmr_session_t *session_ = nullptr;
};

const std::string kBase = "a\nb\nc\nd\ne\nf\ng\nh\n";

TEST_F(MergeEngine, ProceduresSeeAutomaticAndAskedDecisions)
{
    // The second contributor changes "b" alone (automatic); both contributors
    // change "g", differently (asked).
    open({kBase, "a\nb\nc\nd\ne\nf\nG1\nh\n", "a\nB\nc\nd\ne\nf\nG2\nh\n"});
    const std::string out = dir_ + "/never";
    qmr_merge_report_t *merge = qmr_merge_init_report(session_, out.c_str(), QMR_MERGE_AUTO, ask, output, 0);
    ASSERT_NE(merge, nullptr);
    g_answers = {QMR_ANSWER_YES, QMR_ANSWER_NO};
    ASSERT_EQ(queue_all(merge), 0);
    EXPECT_EQ(qmr_merge_term(merge, 0), 0);
    // A caller's output procedure: the merge makes no file of its own.
    EXPECT_FALSE(exists(out));

    std::vector<std::string> seen;
    for (const auto &c : g_calls)
        seen.push_back(std::string(1, c.kind) + " type " + std::to_string(c.type) + " file " +
                       std::to_string(c.contrib) + " " + std::to_string(c.arg1) + " " + std::to_string(c.arg2));
    const std::vector<std::string> expected = {
        "o type 1 file 2 0 1", // b: automatic change of file 2
        "o type 0 file 1 1 1", // c-f: unchanged, base lines
        "a type 1 file 1 4 0", // g: first change offered with yes
        "o type 1 file 1 0 0", //    accepted, not automatic
        "a type 1 file 2 8 0", //    the other offered with no
        "o type 0 file 1 1 1", // h: unchanged
    };
    EXPECT_EQ(seen, expected);
}

// An edit of theirs that the stream splits at mine's boundary into a change
// and a deletion, or into a change and the deletion of the line mine
// changed, is one edit: each contributor is asked once over the whole
// region, and the side chosen gives its own lines there.
TEST_F(MergeEngine, EditSplitByTheOtherSideIsDecidedWhole)
{
    const std::vector<std::string> split = {"a\nb\nc\nd\n", "a\nMINE-b\nc\nd\n", "a\nTHEIRS-b\nTHEIRS-c\nd\n"};
    const std::vector<std::string> moved = {"l4\nl5\nl6\nl7\nl8\n", "l4\nM-l5\nl6\nM-l7\nl8\n", "l4\nl5\nT-l7\nl8\n"};
    struct Case {
        const char *name;
        const std::vector<std::string> &files;
        std::vector<int> answers; // for file 2, then file 3
        std::string result;
        int first, last; // the region asked about
    } cases[] = {
        {"theirs' two lines, mine chosen", split, {QMR_ANSWER_YES, QMR_ANSWER_NO}, "a\nMINE-b\nc\nd\n", 2, 3},
        {"theirs' two lines, theirs chosen",
         split,
         {QMR_ANSWER_NO, QMR_ANSWER_YES},
         "a\nTHEIRS-b\nTHEIRS-c\nd\n",
         2,
         3},
        {"theirs' line paired with mine's kept one, mine chosen",
         moved,
         {QMR_ANSWER_YES, QMR_ANSWER_NO},
         "l4\nM-l5\nl6\nM-l7\nl8\n",
         3,
         4},
        // Mine's change of l5 stands alone and is applied as before.
        {"theirs' line paired with mine's kept one, theirs chosen",
         moved,
         {QMR_ANSWER_NO, QMR_ANSWER_YES},
         "l4\nM-l5\nT-l7\nl8\n",
         3,
         4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        g_calls.clear();
        g_answers = c.answers;
        if (session_)
            qmr_destroy_session(session_);
        session_ = nullptr;
        open(c.files);
        const std::string out = dir_ + "/result";
        std::remove(out.c_str());
        qmr_merge_report_t *merge = qmr_merge_init_report(session_, out.c_str(), QMR_MERGE_AUTO, ask, nullptr, 0);
        ASSERT_NE(merge, nullptr);
        testing::internal::CaptureStdout();
        EXPECT_EQ(queue_all(merge), 0);
        EXPECT_EQ(qmr_merge_term(merge, 0), 0);
        const std::string said = testing::internal::GetCapturedStdout();
        EXPECT_EQ(read_file(out), c.result) << said;
        ASSERT_EQ(g_calls.size(), 2u) << said;
        for (int k = 0; k < 2; ++k) {
            EXPECT_EQ(g_calls[k].type, QMR_CHANGE);
            EXPECT_EQ(g_calls[k].contrib, k + 1);
            EXPECT_EQ(g_calls[k].arg1,
                      k == 0                               ? QMR_ANSWER_YES
                          : c.answers[0] == QMR_ANSWER_YES ? QMR_ANSWER_NO
                                                           : QMR_ANSWER_YES);
            EXPECT_EQ(g_calls[k].base_first, c.first);
            EXPECT_EQ(g_calls[k].base_last, c.last);
        }
        EXPECT_EQ(said.find("Applying DELETION"), std::string::npos) << said;
    }
}

TEST_F(MergeEngine, ModeChangeAppliesToLaterGroups)
{
    open({kBase, kBase, "a\nB\nc\nd\ne\nf\nG\nh\n"});
    qmr_merge_report_t *merge = qmr_merge_init_report(session_, "", QMR_MERGE_AUTO, ask, output, 0);
    ASSERT_NE(merge, nullptr);
    g_answers = {QMR_ANSWER_NO};
    for (;;) {
        int done = 0;
        qmr_diff_t record;
        qmr_get_next_diff(session_, &done, &record);
        if (done)
            break;
        ASSERT_EQ(qmr_merge_queue_diff(merge, &record), 0);
        if (record.base_first >= 3) {
            // From the group after "b" on, ask for everything.
            qmr_merge_change_mq(merge, QMR_MERGE_ASK_ALL);
        }
    }
    EXPECT_EQ(qmr_merge_term(merge, 0), 0);
    int asks = 0;
    for (const auto &c : g_calls)
        asks += c.kind == 'a';
    EXPECT_EQ(asks, 1); // only the change of "g"
}

TEST_F(MergeEngine, ExistingOutputIsRefusedAndKept)
{
    open({kBase, "a\nB\nc\nd\ne\nf\ng\nh\n"});
    const std::string out = dir_ + "/exists";
    write_file(out, "keep me\n");
    testing::internal::CaptureStderr();
    qmr_merge_report_t *merge = qmr_merge_init_report(session_, out.c_str(), QMR_MERGE_AUTO, nullptr, nullptr, 0);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(merge, nullptr);
    EXPECT_NE(err.find("Unable to open file \"" + out + "\": File exists\n"), std::string::npos) << err;
    EXPECT_EQ(read_file(out), "keep me\n");
}

TEST_F(MergeEngine, FailedEndRemovesTheCreatedFile)
{
    open({kBase, kBase, "a\nB\nc\nd\ne\nf\ng\nh\n"});
    const std::string out = dir_ + "/result";
    qmr_merge_report_t *merge = qmr_merge_init_report(session_, out.c_str(), QMR_MERGE_AUTO, nullptr, nullptr, 0);
    ASSERT_NE(merge, nullptr);
    // The result is written beside its place and takes its name only at a
    // successful end.
    EXPECT_FALSE(exists(out));
    testing::internal::CaptureStdout();
    EXPECT_EQ(queue_all(merge), 0);
    EXPECT_EQ(qmr_merge_term(merge, 1), 1);
    testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exists(out));
    std::set<std::string> left;
    for (const auto &e : std::filesystem::directory_iterator(dir_))
        left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"f0", "f1", "f2"}));
}

} // namespace
