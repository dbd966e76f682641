// The directory merge's questions on the terminal and the reports of its
// applied decisions.
#include "diff_dir.h"

#include "diff_msg.h"
#include "ks/ks.h"

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;

enum {
    kUnknownDiffKind = 0, // "Diff kind unknown (%d)\n"
    kAutomatic = 1,       // "*** Automatic: "
    kKeepingOriginal = 2, // "Keeping ORIGINAL entry from file 1 (BASE)\n"
    kApplyRemove = 3,
    kApplyAddition = 4,
    kApplyRename = 5,
    kApplyNewObject = 6,
    kAskDelete = 7,
    kAskRename = 8,
    kAskInsert = 9,
    kAskNewObject = 10,
};

// The set of answers the question allows: abort, yes and no.
const int kAllowedAnswers = DDIFF_ANSWER_ABORT | DDIFF_ANSWER_YES | DDIFF_ANSWER_NO;

} // namespace

extern "C" int diff_ask_proc(void *, const ddiff_diff_t *record, int default_answer)
{
    int question;
    switch (record->type) {
    case DDIFF_RENAME: question = kAskRename; break;
    case DDIFF_ADDED: question = kAskInsert; break;
    case DDIFF_REMOVED: question = kAskDelete; break;
    case DDIFF_CHANGED: question = kAskNewObject; break;
    default: return DDIFF_ANSWER_YES;
    }
    static char buf[153600];
    int count = imsg_snprintf(buf, sizeof buf, table, question, record->k + 1);
    if (count < 0 || static_cast<size_t>(count) >= sizeof buf)
        pfm_assert_fail("count < sizeof buf", "../vexa_diff_main", 418);
    return imsg_prompt_yes_no(0, buf, kAllowedAnswers, default_answer);
}

extern "C" int diff_output_proc(ddiff_merge_report_t *, void *, const ddiff_diff_t *record, int, int automatic)
{
    // An unchanged entry kept without a question is not news.
    if (automatic == 1 && record->type == DDIFF_UNCHANGED)
        return 0;
    int action;
    switch (record->type) {
    case DDIFF_UNCHANGED: action = kKeepingOriginal; break;
    case DDIFF_RENAME: action = kApplyRename; break;
    case DDIFF_ADDED: action = kApplyAddition; break;
    case DDIFF_REMOVED: action = kApplyRemove; break;
    case DDIFF_CHANGED: action = kApplyNewObject; break;
    default: imsg_print(IMSG_ERROR, table, kUnknownDiffKind, record->type); return 1;
    }
    if (automatic == 1)
        imsg_print(IMSG_OUTPUT, table, kAutomatic);
    if (action == kKeepingOriginal)
        imsg_print(IMSG_OUTPUT, table, action);
    else
        imsg_print(IMSG_OUTPUT, table, action, record->k + 1);
    return 0;
}
