// Directory sessions over coded directory files: rows, padding and
// attributes of every listing, default choices, and the merged listing
// written through the coded-file writer, compared with vexa_kestrin -out.
#include "dcl_fixture.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <set>

using namespace dcl_test;
using vexa_test::entry;
using vexa_test::listing_text;

namespace {

// Names of a document's rows, "-" for padding: "a b c - e".
std::string names_of(const DCL_DiffObj &doc)
{
    // The rows come out as a directory source; when the document holds no listing, the EXPECT
    // records a failure in the calling test.
    DCL_SourceDir source;
    EXPECT_TRUE(doc.get_source(&source, 0));
    // A listing has no text to copy.
    EXPECT_EQ(doc.copy_text([](size_t) -> char * { return nullptr; }), -1);
    std::string s;
    for (const auto &item : source.get_items()) {
        if (!s.empty())
            s += ' ';
        // Rows of type 3 print as "-" so that padding keeps its place. For example, the base has
        // no d and reads "a b c - e".
        s += item.data().type == 3 ? "-" : item.data().name;
    }
    return s;
}

} // namespace

// Writes each listing as d0, d1, ... in the test's scratch directory, titled t0, t1, .... The
// tests hand dir_ + "/d0" to the command line as the base, so the names used here and there must
// stay alike.
class DirSession : public Scratch {
protected:
    PLOX_CStringArray listings(const std::vector<vexa_test::Listing> &ls)
    {
        PLOX_CStringArray paths;
        for (size_t i = 0; i < ls.size(); ++i) {
            std::string p = dir_ + "/d" + std::to_string(i);
            write_file(p, listing_text("t" + std::to_string(i), ls[i]));
            paths.Add(p.c_str());
        }
        return paths;
    }
};

TEST_F(DirSession, RowsPaddingAndAttributes)
{
    DCL_SessionDir s;
    // Set before create, so the merge result's open points carry this text as their row name,
    // which the test reads back further down.
    s.set_merge_needed_marker("<<< Merge Needed >>>");
    DCL_Status status;
    // The arguments after the paths are the merge flag (1: build a merge result), ignore-blanks
    // (0), a third flag left at 0 and the string that every session in these tests passes.
    ASSERT_TRUE(
        s.create(status,
                 listings({{entry("a", "o1"), entry("b", "o2"), entry("c", "o3"), entry("e", "o5")},
                           {entry("a", "o1"), entry("b", "o9"), entry("d", "o4"), entry("e", "o5"), entry("x", "o3")}}),
                 1, 0, 0, "xkestrin"))
        << status.get_message();
    EXPECT_FALSE(s.is_identical());
    ASSERT_EQ(s.get_num_contributors(), 2);
    DCL_DiffObj &base = *s.get_contributor(0), &other = *s.get_contributor(1);
    // b changed its object, c was renamed to x, d was added.
    EXPECT_EQ(names_of(base), "a b c - e");
    EXPECT_EQ(names_of(other), "a b x d e");
    // Each block is one row. Both listings give a and e attribute 0 and differ on the three rows
    // in between; in the base, the row opposite the other's added d is an 8x1 padding block.
    EXPECT_EQ(blocks_of(base), "0x1 5x1 2x1 8x1 0x1");
    EXPECT_EQ(blocks_of(other), "0x1 5x1 2x1 3x1 0x1");
    // Region 0 is the common text. Each differing row opens its own region, 1 to 3, which is why
    // three diff regions are counted.
    EXPECT_EQ(regions_of(base), "0 1 2 3 0");
    EXPECT_EQ(s.get_num_diff_regions(), 3);

    DCL_MergeObj merge(*s.get_merge_result());
    // Each open merge point is a single marker row of type 3, so only a and e show by name.
    EXPECT_EQ(names_of(merge), "a - - - e");
    DCL_SourceDir rows;
    merge.get_source(&rows, 0);
    // get_item counts from 0, so item 1 is the row of the first open point.
    EXPECT_EQ(rows.get_item(1)->data().name, "<<< Merge Needed >>>");
    std::vector<int> defaults;
    for (DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1); b;
         b = merge.traverse_merge_block(TRAVERSE_NEXT, -1)) {
        defaults.push_back(b->get_default_choice());
        EXPECT_FALSE(b->has_conflict());
    }
    // With two listings, every point here defaults to contributor 1, the non-base listing, and
    // none of them is a conflict.
    EXPECT_EQ(defaults, (std::vector<int>{1, 1, 1}));

    // Unresolved: no listing, and nothing is written from it.
    std::string out = dir_ + "/result";
    merge.set_path_name(out.c_str());
    DCL_SourceDir result;
    // While points are open, the result cannot be built: get_result_source fails with UNRESOLVED.
    EXPECT_FALSE(merge.get_result_source(status, &result));
    EXPECT_EQ(status.get_code(), DCL_Status::UNRESOLVED);
    // Writing the cleared source also fails with UNRESOLVED, and no file appears at the path.
    result.clear(); // as the directory merge controller does then
    EXPECT_FALSE(result.write(status, out.c_str(), 0));
    EXPECT_EQ(status.get_code(), DCL_Status::UNRESOLVED);
    EXPECT_FALSE(exists(out));

    for (DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1); b;
         b = merge.traverse_merge_block(TRAVERSE_NEXT, -1)) {
        // Every point takes its default choice and is marked resolved; only then does
        // get_result_source build the listing.
        ASSERT_TRUE(b->set_choice(status, b->get_default_choice(), 0));
        b->set_resolve_state(1);
    }
    ASSERT_TRUE(merge.get_result_source(status, &result));
    ASSERT_TRUE(result.write(status, out.c_str(), 0)) << status.get_message();
    std::string cli = dir_ + "/cli";
    // With -abort, the command line fails rather than writes when a point needs a decision, as the
    // conflict test shows. Here every point decides itself, and the output goes to cli.
    RunResult run =
        run_program({program("vexa_kestrin"), "-dir", "-abort", "-out", cli, "-base", dir_ + "/d0", dir_ + "/d1"});
    ASSERT_EQ(run.status, 0) << run.err;
    // The title is the output path; the entries must agree.
    std::string ours = read_file(out), theirs = read_file(cli);
    // Everything before the second newline is skipped. The opening lines carry the output path,
    // which differs between out and cli, so only the entries are compared.
    EXPECT_EQ(ours.substr(ours.find('\n', ours.find('\n') + 1)),
              theirs.substr(theirs.find('\n', theirs.find('\n') + 1)));
    // The title holds the coded output path, and the renamed entry appears as x directly followed
    // by its object o3.
    EXPECT_NE(ours.find(vexa_test::coded(out)), std::string::npos);
    EXPECT_NE(ours.find(vexa_test::coded("x") + vexa_test::coded("o3")), std::string::npos);
}

TEST_F(DirSession, ConflictsAndTwoResolutions)
{
    DCL_SessionDir s;
    DCL_Status status;
    ASSERT_TRUE(s.create(status,
                         listings({{entry("a", "o1"), entry("b", "o2")},
                                   {entry("a", "o1"), entry("b", "o7")},
                                   {entry("a", "o1"), entry("b", "o8")}}),
                         1, 0, 0, "xkestrin"));
    DCL_MergeObj merge(*s.get_merge_result());
    // The single point covers b, changed to o7 by one contributor and to o8 by the other.
    DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1);
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->has_conflict());
    // Two different changes leave no default choice, hence -1.
    EXPECT_EQ(b->get_default_choice(), -1);
    EXPECT_EQ(blocks_of(*s.get_contributor(0)), "0x1 5x1");
    // Both changed entries taken: the second is renamed as the directory
    // merge renames repeated names.
    ASSERT_TRUE(b->set_choice(status, 1, 0));
    ASSERT_TRUE(b->set_choice(status, 2, 0));
    EXPECT_FALSE(b->set_choice(status, 1, 0));
    EXPECT_EQ(status.get_code(), DCL_Status::IDENTICAL_CHOICE);
    b->set_resolve_state(1);
    DCL_SourceDir result;
    ASSERT_TRUE(merge.get_result_source(status, &result));
    std::vector<std::string> names;
    for (const auto &item : result.get_items())
        names.push_back(item.data().name);
    EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "b.o8"}));
    std::string cli = dir_ + "/cli";
    RunResult run = run_program(
        {program("vexa_kestrin"), "-dir", "-abort", "-out", cli, "-base", dir_ + "/d0", dir_ + "/d1", dir_ + "/d2"});
    // The command line cannot decide the conflict alone, so under -abort it exits non-zero and
    // writes no output file.
    EXPECT_NE(run.status, 0);
    EXPECT_FALSE(exists(cli));
}

TEST_F(DirSession, ResultPaneRowsAndItems)
{
    DCL_SessionDir s;
    DCL_Status status;
    // The other listing drops b and adds d, which gives two merge points, the removal first.
    ASSERT_TRUE(s.create(status,
                         listings({{entry("a", "o1"), entry("b", "o2"), entry("c", "o3")},
                                   {entry("a", "o1"), entry("c", "o3"), entry("d", "o4")}}),
                         1, 0, 0, "xkestrin"));
    DCL_MergeObj merge(*s.get_merge_result());
    EXPECT_EQ(names_of(merge), "a - c -");
    DCL_MergeBlock *removal = merge.traverse_merge_block(TRAVERSE_FIRST, -1);
    // Both points take contributor 1, the listing without b and with d.
    ASSERT_TRUE(removal->set_choice(status, 1, 0));
    removal->set_resolve_state(1);
    DCL_MergeBlock *addition = merge.traverse_merge_block(TRAVERSE_NEXT, -1);
    ASSERT_TRUE(addition->set_choice(status, 1, 0));
    addition->set_resolve_state(1);
    DCL_SourceDir pane;
    ASSERT_TRUE(merge.get_source(&pane, 0));
    ASSERT_EQ(pane.get_num_items(), 4);
    // The resolved removal stays visible as a type 3 marker row. Item 3 is the added d, and index
    // 4 lies past the end, so it gives nullptr.
    EXPECT_EQ(pane.get_item(1)->data().name, "<<< resolved, item removed >>>");
    EXPECT_EQ(pane.get_item(1)->data().type, 3);
    EXPECT_EQ(pane.get_item(3)->data().name, "d");
    EXPECT_EQ(pane.get_item(4), nullptr);

    // Items as the directory merge controller edits them.
    DCL_DirItem item;
    // set_empty comes before set_attrs, as the controller does. get_attrs must give back every
    // attribute, including the time 1024.
    item.set_empty();
    item.set_attrs("n", 1, "u", PLOX_CTime(1024), "l");
    PLOX_CString name, user, link;
    int type = -1;
    PLOX_CTime time;
    item.get_attrs(name, type, user, time, link);
    EXPECT_STREQ(name, "n");
    EXPECT_EQ(type, 1);
    EXPECT_STREQ(user, "u");
    EXPECT_EQ(time.GetTime(), 1024);
    EXPECT_STREQ(link, "l");
    // Index 0 inserts in front. Index 99 lies beyond the end, so the item lands last, at index 5
    // of six rows.
    pane.add_item_at(0, item);
    pane.add_item_at(99, item);
    EXPECT_EQ(pane.get_num_lines(), 6);
    EXPECT_EQ(pane.get_item(5)->data().name, "n");
    // Deleting 5 and then 0 takes both added items away. Index 7 is past the end and changes
    // nothing, which leaves the four rows with a first.
    pane.delete_item(5);
    pane.delete_item(0);
    pane.delete_item(7);
    EXPECT_EQ(pane.get_num_items(), 4);
    EXPECT_EQ(pane.get_item(0)->data().name, "a");

    // After the pane's edits, the merge result still writes the same entries as the command line.
    DCL_SourceDir result;
    ASSERT_TRUE(merge.get_result_source(status, &result));
    std::string out = dir_ + "/result";
    ASSERT_TRUE(result.write(status, out.c_str(), 0));
    std::string cli = dir_ + "/cli";
    RunResult run =
        run_program({program("vexa_kestrin"), "-dir", "-abort", "-out", cli, "-base", dir_ + "/d0", dir_ + "/d1"});
    ASSERT_EQ(run.status, 0) << run.err;
    std::string ours = read_file(out), theirs = read_file(cli);
    EXPECT_EQ(ours.substr(ours.find('\n', ours.find('\n') + 1)),
              theirs.substr(theirs.find('\n', theirs.find('\n') + 1)));

    // Rows added at the end of the listing, as ended lines are, bring no
    // empty line behind them.
    const long total = merge.get_total_lines();
    // One row added at the last point with TERMINATE_NEWLINE raises the total by one and must not
    // leave a TRAILING block behind it.
    merge.add_lines(addition->get_start_pos(), 1, DCL_DiffObj::TERMINATE_NEWLINE);
    EXPECT_EQ(merge.get_total_lines(), total + 1);
    const DCL_BlockManager *blocks = merge.get_block_manager();
    EXPECT_NE(blocks->get_block(blocks->get_num_blocks() - 1)->get_attribute(), DCL_Block::TRAILING);
}

// What a progress report prints while the engine's messages are caught
// reaches standard error, and stays out of the failure's message.
TEST_F(DirSession, ProgressOutputIsNotTheEngineMessage)
{
    // Reports go only to stderr, so any progress text found in the status message would have to
    // come from elsewhere.
    struct Loud : DCL_SessionDir {
        void progress_report(int percent, const PLOX_CString &) override
        {
            std::fprintf(stderr, "progress %d\n", percent);
        }
    } s;
    // A zero interval lets every progress step report.
    s.set_progress_report_interval(PLOX_CTimeSpan(0));
    // A name twice in the base listing breaks the stream half way.
    PLOX_CStringArray paths = listings({{entry("a", "o1"), entry("a", "o2")}, {entry("a", "o1")}});
    std::string err_path = dir_ + "/stderr";
    // stderr is flushed and fd 2 is saved, then pointed at a file. The flush after create pushes
    // any buffered reports into that file before fd 2 is restored.
    std::fflush(stderr);
    int saved = dup(2);
    int fd = open(err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    dup2(fd, 2);
    close(fd);
    DCL_Status status;
    int ok = s.create(status, paths, 1, 0, 0, "xkestrin");
    std::fflush(stderr);
    dup2(saved, 2);
    close(saved);
    EXPECT_FALSE(ok);
    EXPECT_EQ(status.get_code(), DCL_Status::FAILED);
    std::string message(status.get_message());
    EXPECT_FALSE(message.empty());
    EXPECT_EQ(message.find("progress"), std::string::npos) << message;
    std::string err = read_file(err_path);
    // The create must have reported 50 percent before failing, and the failure message must not
    // appear on stderr.
    EXPECT_NE(err.find("progress 50"), std::string::npos) << err;
    EXPECT_EQ(err.find(message), std::string::npos) << err;
}

TEST_F(DirSession, IdenticalAndMalformedListings)
{
    DCL_SessionDir s;
    DCL_Status status;
    // Merge flag 0 gives a plain comparison. Identical listings give one block of attribute 0.
    ASSERT_TRUE(s.create(status, listings({{entry("a", "o1")}, {entry("a", "o1")}}), 0, 0, 0, "xkestrin"));
    EXPECT_TRUE(s.is_identical());
    EXPECT_EQ(blocks_of(*s.get_contributor(1)), "0x1");

    write_file(dir_ + "/bad", "not a listing\n");
    PLOX_CStringArray paths;
    paths.Add((dir_ + "/d0").c_str());
    paths.Add((dir_ + "/bad").c_str());
    // The same session is reused. A failed create names the bad path and leaves no contributors,
    // not even those of the earlier create.
    EXPECT_FALSE(s.create(status, paths, 0, 0, 0, "xkestrin"));
    EXPECT_EQ(status.get_code(), DCL_Status::FAILED);
    EXPECT_NE(std::string(status.get_message()).find(dir_ + "/bad"), std::string::npos) << status.get_message();
    EXPECT_EQ(s.get_num_contributors(), 0);
}

// Renames that meet on one name: the merged listing holds every name
// once, renamed as vexa_kestrin -out renames them (name.object, longer
// while taken), and its entries are those that the command line writes for
// the same listings.
TEST_F(DirSession, RepeatedNamesRenamedAsTheCommandLineDoes)
{
    // Objects o0 to o4 sit under the names a to e, and each case renames some of them.
    const vexa_test::Listing base = {entry("a", "o0"), entry("b", "o1"), entry("c", "o2"), entry("d", "o3"),
                                     entry("e", "o4")};
    // Each case holds the listings, base first, and the names expected in the merged listing, in
    // order.
    struct Case {
        const char *what;
        std::vector<vexa_test::Listing> listings;
        std::vector<std::string> names;
    } cases[] = {
        {"two contributors rename different objects to one name, beside a third rename",
         {base,
          {entry("a", "o2"), entry("b", "o1"), entry("d", "o3"), entry("e", "o4"), entry("y", "o0")},
          {entry("a", "o0"), entry("d", "o3"), entry("e", "o4"), entry("y", "o1")}},
         {"a", "y", "d", "e", "y.o0"}},
        {"a rename onto the name of an entry that stays",
         {base, base, {entry("b", "o0"), entry("d", "o3"), entry("e", "o2")}},
         {"b", "e", "d", "e.o2"}},
        {"the new name is taken too",
         {{entry("a", "o0"), entry("b", "o1"), entry("c", "o2"), entry("d", "o3"), entry("e", "o4"),
           entry("y.o0", "o9")},
          {entry("a", "o2"), entry("b", "o1"), entry("d", "o3"), entry("e", "o4"), entry("y", "o0"),
           entry("y.o0", "o9")},
          {entry("a", "o0"), entry("d", "o3"), entry("e", "o4"), entry("y", "o1"), entry("y.o0", "o9")}},
         {"a", "y", "d", "e", "y.o0", "y.o0.o9"}},
    };
    // In the first case, o0 and o1 are both renamed to y in different listings, so one of them
    // becomes y.o0. In the third case, y.o0 already names o9, so that name grows again to y.o0.o9.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        PLOX_CStringArray paths = listings(c.listings);
        DCL_SessionDir s;
        DCL_Status status;
        ASSERT_TRUE(s.create(status, paths, 1, 0, 0, "xkestrin")) << status.get_message();
        DCL_MergeObj merge(*s.get_merge_result());
        for (DCL_MergeBlock *b = merge.traverse_merge_block(TRAVERSE_FIRST, -1); b;
             b = merge.traverse_merge_block(TRAVERSE_NEXT, -1)) {
            // Each point needs a default choice, so that the command line can also finish under
            // -abort.
            ASSERT_GE(b->get_default_choice(), 0);
            ASSERT_TRUE(b->set_choice(status, b->get_default_choice(), 0));
            b->set_resolve_state(1);
        }
        DCL_SourceDir result;
        ASSERT_TRUE(merge.get_result_source(status, &result)) << status.get_message();
        std::vector<std::string> names;
        std::set<std::string> seen;
        for (const auto &item : result.get_items()) {
            names.push_back(item.data().name);
            // set::insert reports a name already seen, so every name must appear exactly once.
            EXPECT_TRUE(seen.insert(item.data().name).second) << item.data().name << " twice";
        }
        EXPECT_EQ(names, c.names);

        std::string out = dir_ + "/result", cli = dir_ + "/cli";
        // cli is removed so that a file left by the previous case cannot pass the comparison.
        std::remove(cli.c_str());
        ASSERT_TRUE(result.write(status, out.c_str(), 0, 1)) << status.get_message();
        // All listing paths follow -base; the first of them is the base.
        std::vector<std::string> args{program("vexa_kestrin"), "-directory", "-abort", "-out", cli, "-base"};
        for (int k = 0; k < paths.GetSize(); ++k)
            args.push_back(paths.ElementAt(k).GetString());
        RunResult run = run_program(args);
        ASSERT_EQ(run.status, 0) << run.err;
        // The command line reports the renamed repeats on stderr as a name conflict and still
        // succeeds.
        EXPECT_NE(run.err.find("Name conflict"), std::string::npos) << run.err;
        std::string ours = read_file(out), theirs = read_file(cli);
        EXPECT_EQ(ours.substr(ours.find('\n', ours.find('\n') + 1)),
                  theirs.substr(theirs.find('\n', theirs.find('\n') + 1)));
    }
}
