// The directory merge's procedures in-process: what each applied decision
// prints, and the records that answer without a question.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "diff_dir.h"

namespace {

struct Case {
    int type, k, base_kept, automatic;
    int answer;
    const char *out;
};

TEST(DirMergeProcs, OutputProcReportsEachDecision)
{
    const Case cases[] = {
        {DDIFF_UNCHANGED, 1, 1, 1, 0, ""}, // kept without a question: silent
        {DDIFF_UNCHANGED, 1, 1, 0, 0, "Keeping ORIGINAL entry from file 1 (BASE)\n"},
        {DDIFF_RENAME, 1, 0, 0, 0, "Applying RENAME from directory 2\n"},
        {DDIFF_ADDED, 2, 0, 1, 0, "*** Automatic: Applying ADDITION from directory 3\n"},
        {DDIFF_REMOVED, 2, 0, 1, 0, "*** Automatic: Applying REMOVE from directory 3\n"},
        {DDIFF_CHANGED, 31, 0, 0, 0, "Applying NEW OBJECT from directory 32\n"},
        {9, 1, 0, 1, 1, ""}, // unknown type: error message, the decision fails
    };
    for (const Case &c : cases) {
        ddiff_diff_t record{};
        record.type = c.type;
        record.k = c.k;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int answer = diff_output_proc(nullptr, nullptr, &record, c.base_kept, c.automatic);
        std::fflush(stdout);
        std::string out = testing::internal::GetCapturedStdout();
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(answer, c.answer) << "type " << c.type;
        EXPECT_EQ(out, c.out) << "type " << c.type;
        EXPECT_EQ(err.find("Diff kind unknown (9)") != std::string::npos, c.type == 9) << err;
    }
}

// A record of no change needs no question: yes, and nothing is read.
TEST(DirMergeProcs, AskProcAnswersYesForNoChange)
{
    ddiff_diff_t record{};
    record.type = DDIFF_UNCHANGED;
    testing::internal::CaptureStdout();
    EXPECT_EQ(diff_ask_proc(nullptr, &record, DDIFF_ANSWER_NO), DDIFF_ANSWER_YES);
    std::fflush(stdout);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

} // namespace
