// The program's classes in the diff class library: blocks named from the
// message table, made by the sessions, copied as themselves; progress shown
// in the startup dialog as the library compares.
#include <gtest/gtest.h>

#include "app_child.h"

#include "vexa_DclPvt.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_VynStartupDialog.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <Xm/Scale.h>
#include <sstream>

namespace {

// Returns the message-table text at `index`, so the expected names below come from the same table
// the blocks read.
const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

// The test expects codes 0 to 8, 10 and 11 to name themselves from their messages and codes 9, 12
// and -1 to give an empty name, for plain and merge blocks alike.
TEST(BlockPvt, DisplayNamesByAttributeCode)
{
    struct Case {
        int code;
        std::string name;
    } cases[] = {
        {0, msg(XKM_BLOCK_DEFAULT)},
        {1, msg(XKM_BLOCK_UNCHANGED)},
        {2, msg(XKM_BLOCK_CHANGED)},
        {3, msg(XKM_BLOCK_INSERTED)},
        {4, msg(XKM_BLOCK_DELETED)},
        {5, msg(XKM_BLOCK_CHANGED_OID)},
        {6, msg(XKM_BLOCK_INSERT_MOVED)},
        {7, msg(XKM_BLOCK_DELETE_MOVED)},
        {8, msg(XKM_BLOCK_PADDING)},
        {9, ""},
        {10, msg(XKM_BLOCK_RESOLVED_MERGE_POINT)},
        {11, msg(XKM_BLOCK_MERGE_POINT)},
        {12, ""},
        {-1, ""},
    };
    // Pins one entry to its literal text, so a table whose indices were shifted cannot pass merely
    // because both sides read the same wrong entry.
    EXPECT_EQ(std::string(msg(XKM_BLOCK_CHANGED_OID)), "Changed OID");
    for (const Case &c : cases) {
        // A fresh pair of blocks for each case, so no attribute is left over from the previous
        // code.
        DCL_BlockPvt block;
        block.set_attribute(c.code);
        EXPECT_EQ(std::string(block.get_display_name()), c.name) << c.code;
        DCL_MergeBlockPvt merge;
        merge.set_attribute(c.code);
        EXPECT_EQ(std::string(merge.get_display_name()), c.name) << c.code;
    }
}

TEST(BlockPvt, DuplicatesAreCopiesOfTheirOwnClass)
{
    // duplicate() is called through the base type, so the copy must still be the program's class
    // and must keep position, length, region and the name that follows from the attribute.
    DCL_BlockPvt block;
    block.set_start_pos(7);
    block.set_num_lines(3);
    block.set_attribute(DCL_Block::INSERTED);
    block.set_region(2);
    std::unique_ptr<DCL_Block> copy(block.duplicate());
    ASSERT_NE(dynamic_cast<DCL_BlockPvt *>(copy.get()), nullptr);
    EXPECT_EQ(copy->get_start_pos(), 7);
    EXPECT_EQ(copy->get_num_lines(), 3);
    EXPECT_EQ(copy->get_region(), 2);
    EXPECT_STREQ(copy->get_display_name(), msg(XKM_BLOCK_INSERTED));

    DCL_MergeBlockPvt merge;
    merge.set_attribute(DCL_Block::MERGE);
    // Three empty choices, default choice 2 and conflict flag 1; the copy must report 3
    // contributors, default 2 and conflict 1.
    merge.set_choices({DCL_MergeChoice{}, DCL_MergeChoice{}, DCL_MergeChoice{}}, 2, 1);
    std::unique_ptr<DCL_Block> mergeCopy(merge.duplicate());
    auto *m = dynamic_cast<DCL_MergeBlockPvt *>(mergeCopy.get());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->get_num_contributors(), 3);
    EXPECT_EQ(m->get_default_choice(), 2);
    EXPECT_EQ(m->has_conflict(), 1);
    EXPECT_STREQ(m->get_display_name(), msg(XKM_BLOCK_MERGE_POINT));
}

// Every block of a session, in the documents and the merge result, is one
// of the program's: it names itself from the message table.
void expectProgramBlocks(DCL_Session &session, bool merge)
{
    // `blocks` counts every block walked; `merges` counts those reporting is_a_merge, which is
    // checked only when a merge result is walked.
    int blocks = 0, merges = 0;
    auto check = [&](DCL_DiffObj *doc) {
        DCL_BlockManager *m = doc->get_block_manager();
        for (int i = 0; i < m->get_num_blocks(); ++i) {
            DCL_Block *b = m->get_block(i);
            // Either private class counts as the program's; any other block class fails here, with
            // its index and attribute in the message.
            bool ours = dynamic_cast<DCL_BlockPvt *>(b) || dynamic_cast<DCL_MergeBlockPvt *>(b);
            EXPECT_TRUE(ours) << "block " << i << " attribute " << b->get_attribute();
            merges += b->is_a_merge();
            ++blocks;
        }
    };
    for (int i = 0; i < session.get_num_contributors(); ++i)
        check(session.get_contributor(i));
    // Without a result the ASSERT returns from this helper only, and the calling test carries on.
    if (merge) {
        ASSERT_NE(session.get_merge_result(), nullptr);
        check(session.get_merge_result());
        EXPECT_GT(merges, 0);
    }
    // At least one block per contributor, so sessions whose documents have no blocks cannot pass
    // the loop above unchecked.
    EXPECT_GE(blocks, session.get_num_contributors());
}

class Files : public xkrun::Test {
protected:
    std::string path(const char *leaf) const { return dir + "/" + leaf; }
};

TEST_F(Files, SessionsMakeTheProgramsBlocks)
{
    // Mine changes the second line while theirs changes the fourth and adds a fifth, so the
    // three-way merge has differences on separate lines.
    xkrun::writeFile(path("base"), "a\nb\nc\nd\n");
    xkrun::writeFile(path("mine"), "a\nB\nc\nd\n");
    xkrun::writeFile(path("theirs"), "a\nb\nc\nD\ne\n");
    PLOX_CStringArray paths;
    for (const char *leaf : {"base", "mine", "theirs"})
        paths.Add(path(leaf).c_str());
    DCL_SessionTextPvt text(nullptr, 0);
    DCL_Status status;
    ASSERT_TRUE(text.create(status, paths, 1, 0, 0, "xkestrin")) << status.get_message().GetString();
    expectProgramBlocks(text, true);
    // Lines typed on the trailing empty line make a block of their own.
    DCL_MergeObj *result = text.get_merge_result();
    // Two lines are added at the end of the result; any block made for them must also belong to
    // the program's classes.
    result->add_lines(result->get_total_lines(), 2, DCL_DiffObj::TERMINATE_NEWLINE);
    expectProgramBlocks(text, true);
    // A copy of the merge result keeps the program's blocks.
    DCL_MergeObj copy(*text.get_merge_result());
    // The first merge block of the copied result must still be a DCL_MergeBlockPvt.
    DCL_Block *first = copy.traverse_merge_block(TRAVERSE_FIRST, -1);
    ASSERT_NE(first, nullptr);
    EXPECT_NE(dynamic_cast<DCL_MergeBlockPvt *>(first), nullptr);

    // Two listings in the same format that differ in their names and in one field of their single
    // entry.
    xkrun::writeFile(path("l1"), "DDIFF_Format: 1\n2:l1 \n1:a 5:obj:1 1:0 0: 10:1765843200 0: \n");
    xkrun::writeFile(path("l2"), "DDIFF_Format: 1\n2:l2 \n1:a 5:obj:2 1:0 0: 10:1765843200 0: \n");
    PLOX_CStringArray listings;
    listings.Add(path("l1").c_str());
    listings.Add(path("l2").c_str());
    DCL_SessionDirPvt directory(nullptr);
    ASSERT_TRUE(directory.create(status, listings, 0, 0, 0, "xkestrin")) << status.get_message().GetString();
    // A directory session has no merge result, so only its contributors are walked.
    expectProgramBlocks(directory, false);
}

// A text session whose reports are all passed on (no interval), noting
// what the startup dialog shows at each.
class RecordingSession : public DCL_SessionTextPvt {
public:
    RecordingSession(DiffMergeApp *app) : DCL_SessionTextPvt(app, 0)
    {
        set_progress_report_interval(PLOX_CTimeSpan(0));
    }
    void progress_report(int percent, const PLOX_CString &text) override
    {
        // The base handler runs first, so the dialog already shows this report by the time it is
        // read back.
        DCL_SessionTextPvt::progress_report(percent, text);
        std::string shown = "-";
        // When the dialog's scale is not found the shown part stays "-", as it does for the later
        // session.
        if (Widget scale = VkTestHook::findWidget("progresss/message#2")) {
            int value = -1;
            XmScaleGetValue(scale, &value);
            shown = VkTestHook::widgetState(VkTestHook::findWidget("progresss/message")) + " " + std::to_string(value);
        }
        seen.push_back(std::to_string(percent) + " " + text.GetString() + " " + shown);
    }
    std::vector<std::string> seen;
};

TEST_F(Files, ProgressFillsTheStartupDialogAndNeedsNoDialogLater)
{
    std::string a, b;
    for (int i = 0; i < 20000; ++i) {
        a += "line " + std::to_string(i) + "\n";
        b += i % 3 == 0 ? "changed " + std::to_string(i) + "\n" : "line " + std::to_string(i) + "\n";
    }
    xkrun::writeFile(path("a"), a);
    xkrun::writeFile(path("b"), b);
    // The app runs in a child process; the returned text and exit status come back in r.text and
    // r.status.
    appchild::Result r = appchild::inChild(dir, [&] {
        appchild::Args args({path("a"), path("b")});
        DiffMergeFileApp app("xkestrin", &args.argc, args.argv(), nullptr, 0);
        // The startup dialog is posted before the session is created, so progress_report finds a
        // scale to read.
        app.getStartupDialog()->post();
        std::ostringstream out;
        RecordingSession session(&app);
        session.set_progress_text(msg(XKM_COMPARING));
        DCL_Status status;
        session.create(status, *app.getContributorNames(), 0, 0, 0, "xkestrin");
        for (const std::string &s : session.seen)
            out << s << "\n";
        // Later sessions report without a startup dialog.
        app.deleteStartupDialog();
        RecordingSession later(&app);
        later.set_progress_text(msg(XKM_COMPARING));
        later.create(status, *app.getContributorNames(), 0, 0, 0, "xkestrin");
        // The summary line reads "later", the report count, the last report and the status flag.
        out << "later " << later.seen.size() << " " << (later.seen.empty() ? "" : later.seen.back()) << " "
            << status.is_ok();
        return out.str();
    });
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines;
    std::stringstream ss(r.text);
    for (std::string line; std::getline(ss, line);)
        lines.push_back(line);
    ASSERT_GE(lines.size(), 5u) << r.text;
    // Each report: the percentage and text given, the label and the scale
    // showing them; the percentages only grow, from 0 to 100.
    int last = -1;
    // Every line except the last, which is the later session's summary.
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        int percent = std::stoi(lines[i]);
        EXPECT_GE(percent, last) << lines[i];
        last = percent;
        // For 42 the line must read "42 Comparing... sensitive=1 managed=1 label=Comparing... 42".
        EXPECT_EQ(lines[i],
                  std::to_string(percent) + " Comparing... sensitive=1 managed=1 label=Comparing... " +
                      std::to_string(percent));
    }
    EXPECT_EQ(std::stoi(lines.front()), 0);
    EXPECT_EQ(last, 100);
    // More than 6 lines means at least 6 reports, and so at least 4 between the first at 0 and the
    // last at 100.
    EXPECT_GT(lines.size(), 6u) << "few steps between 0 and 100:\n" << r.text;
    // The later session's reports arrive (the last at 100) and it is made.
    const std::string &later = lines.back();
    // The summary ends with the last report at 100, "-" because no dialog remains, then 1 for a
    // successful status, as in "later 12 100 Comparing... - 1".
    const std::string end = " 100 Comparing... - 1";
    EXPECT_EQ(later.rfind("later ", 0), 0u) << later;
    // Offset 6 skips "later " so that the report count is read.
    EXPECT_GT(std::atoi(later.c_str() + 6), 0) << later;
    ASSERT_GT(later.size(), end.size());
    EXPECT_EQ(later.substr(later.size() - end.size()), end) << later;
}

} // namespace
