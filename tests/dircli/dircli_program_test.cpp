// vexa_kestrin -directory on coded directory files written here: reports in
// the three formats against outputs written by hand from the formatter's
// rules, and merges driven by answers on standard input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"

using vexa_test::listing_text;
using vexa_test::Row;
using vexa_test::RunOptions;
using vexa_test::RunResult;

namespace {

std::string dashes(int n) { return std::string((size_t)(n > 0 ? n : 0), '-'); }
std::string blanks(int n) { return std::string((size_t)(n > 0 ? n : 0), ' '); }

const int kHalf = 38; // half width at the default 80 columns

// One side-by-side header: each label centred in dashes.
std::string header(const std::string &left, const std::string &right)
{
    auto half = [](const std::string &label) {
        int pad = kHalf - (int)label.size();
        return dashes(pad / 2) + label + dashes(pad - pad / 2);
    };
    return half(left) + "-|-" + half(right) + "\n";
}

// One side-by-side row of short texts (no line ends).
std::string row(const std::string &left, const std::string &right)
{
    return left + blanks(kHalf - (int)left.size()) + " | " + right + "\n";
}
std::string row_added(const std::string &right) { return blanks(kHalf) + "-| " + right + "\n"; }
std::string row_removed(const std::string &left) { return left + blanks(kHalf - (int)left.size()) + " |-\n"; }

std::string stars() { return "********************************\n"; }

// Each kind of difference once, between two listings:
//   data  object changed          fresh  added (time 0, empty attribute)
//   gone  directory removed       keep   unchanged
//   link  link text changed       ln2    object changed, link text kept
//   "old name" renamed to "new name" (time 1024, attribute "rw")
const std::vector<Row> kBase = {
    {"keep", "o1", "0", "", "-1", "unknown"},   {"old name", "o2", "0", "", "1024", "rw"},
    {"gone", "o3", "1", "", "-1", "unknown"},   {"data", "o4", "0", "", "-1", "unknown"},
    {"link", "o5", "2", "t1", "-1", "unknown"}, {"ln2", "o6", "2", "same", "-1", "unknown"},
};
const std::vector<Row> kOther = {
    {"keep", "o1", "0", "", "-1", "unknown"},     {"new name", "o2", "0", "", "1024", "rw"},
    {"data", "o4b", "0", "", "-1", "unknown"},    {"link", "o5b", "2", "t2", "-1", "unknown"},
    {"ln2", "o6b", "2", "same", "-1", "unknown"}, {"fresh", "o7", "0", "", "0", ""},
};

// The framed body lines of the two listings, shared by the diff and serial
// formats (the record order is the sorted order of the names).
const std::string kFramedBody = "-----[ Object changed from ]-----\n"
                                "< data \n---\n> data \n"
                                "-----[ added ]-----\n"
                                "> fresh  01-Jan-70.00:00:00 \n"
                                "-----[ deleted ]-----\n"
                                "< gone/\n"
                                "-----[ Link text changed from ]-----\n"
                                "< link -> t1\n---\n> link -> t2\n"
                                "-----[ Object changed from ]-----\n"
                                "< ln2 -> same\n---\n> ln2 -> same\n"
                                "-----[ renamed to ]-----\n"
                                "< old name  01-Jan-70.00:17:04 rw\n---\n> new name  01-Jan-70.00:17:04 rw\n";

const std::string kFramedHeaders = "-----[ Object changed from ]-----\n"
                                   "-----[ added ]-----\n"
                                   "-----[ deleted ]-----\n"
                                   "-----[ Link text changed from ]-----\n"
                                   "-----[ Object changed from ]-----\n"
                                   "-----[ renamed to ]-----\n";

const std::string kTwoList = stars() + "<<< directory 1: Base title\n>>> directory 2: Other: title\n" + stars();

const std::string kParallel = header("[ old object ]", "[ new object ]") + row("data ", "data ") +
    header("", "[ added ]") + row_added("fresh  01-Jan-70.00:00:00 ") + header("[ removed ]", "") +
    row_removed("gone/") + header("[ old link text ]", "[ new link text ]") + row("link -> t1", "link -> t2") +
    header("[ old object ]", "[ new object ]") + row("ln2 -> same", "ln2 -> same") +
    header("[ renamed ]", "[ renamed to ]") + row("old name  01-Jan-70.00:17:04 rw", "new name  01-Jan-70.00:17:04 rw");

struct ReportCase {
    const char *name;
    std::vector<std::string> options;
    std::string expected;
};

class DirCli : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = vexa_test::scratch_dir(std::string("dircli-") + info->name());
        ASSERT_FALSE(dir.empty());
        // Entry times print in local time; the expected texts are in UTC.
        setenv("TZ", "UTC", 1);
    }
    void listing(const std::string &leaf, const std::string &title, const std::vector<Row> &rows) const
    {
        vexa_test::write_file(dir + "/" + leaf, listing_text(title, rows));
    }
    void two_listings() const
    {
        listing("base", "Base title", kBase);
        listing("other", "Other: title", kOther);
    }
    // Runs vexa_kestrin -directory in the scratch directory.
    RunResult run(std::vector<std::string> args, const std::string &input = "") const
    {
        args.insert(args.begin(), {vexa_test::program("vexa_kestrin"), "-directory"});
        RunOptions options;
        options.cwd = dir;
        options.input = input;
        return vexa_test::run_program(args, options);
    }
    // Each case's options before `files`; every run ends with `status`.
    template <size_t N>
    void expect_reports(const ReportCase (&cases)[N], const std::vector<std::string> &files, int status) const
    {
        for (const auto &c : cases) {
            std::vector<std::string> args = c.options;
            args.insert(args.end(), files.begin(), files.end());
            RunResult r = run(args);
            EXPECT_EQ(r.status, status) << c.name;
            EXPECT_EQ(r.out, c.expected) << c.name;
            EXPECT_EQ(r.err, "") << c.name;
        }
    }
    std::string file(const std::string &leaf) const { return vexa_test::read_file(dir + "/" + leaf); }
    bool exists(const std::string &leaf) const { return vexa_test::exists(dir + "/" + leaf); }
};

TEST_F(DirCli, TwoListingsInEveryFormat)
{
    two_listings();
    const ReportCase cases[] = {
        {"diff format: no file list", {"-diff_format"}, kFramedBody},
        {"serial format", {"-serial_format"}, kTwoList + kFramedBody},
        {"parallel format (default)", {}, kTwoList + kParallel},
        {"quiet drops the list only", {"-serial_format", "-quiet"}, kFramedBody},
        {"headers only", {"-serial_format", "-headers_only"}, kTwoList + kFramedHeaders},
        {"parallel headers only",
         {"-headers_only"},
         kTwoList + header("[ old object ]", "[ new object ]") + header("", "[ added ]") + header("[ removed ]", "") +
             header("[ old link text ]", "[ new link text ]") + header("[ old object ]", "[ new object ]") +
             header("[ renamed ]", "[ renamed to ]")},
        {"status only", {"-status_only"}, ""},
    };
    expect_reports(cases, {"base", "other"}, 1);
}

// A rename found from the base side: the base name sorts first.
TEST_F(DirCli, RenameToALaterName)
{
    listing("a", "A", {{"b", "x", "0", "", "-1", "unknown"}});
    listing("b", "B", {{"c", "x", "0", "", "-1", "unknown"}});
    RunResult r = run({"-serial_format", "-quiet", "a", "b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-----[ renamed to ]-----\n< b \n---\n> c \n");
}

// Three listings: headers carry the directory annotations.
TEST_F(DirCli, ThreeListingsCarryAnnotations)
{
    const Row a = {"a", "o1", "0", "", "-1", "unknown"}, b = {"b", "o2", "0", "", "-1", "unknown"},
              c = {"c", "o3", "1", "", "-1", "unknown"};
    listing("one", "first", {a, b});
    listing("two", "second", {a, b, c});
    listing("three", "third", {a});
    const std::string list =
        stars() + "<<< directory 1: first\n>>> directory 2: second\n>>> directory 3: third\n" + stars();
    const ReportCase cases[] = {
        {"diff format",
         {"-diff_format"},
         "-----[ directory 1 deleted directory 3 ]-----\n< b \n"
         "-----[ directory 1 added directory 2 ]-----\n> c/\n"},
        {"parallel format",
         {},
         list + header("[ removed directory 1 ]", "[ directory 3 ]") + row_removed("b ") +
             header("[ directory 1 ]", "[ added directory 2 ]") + row_added("c/")},
    };
    expect_reports(cases, {"one", "two", "three"}, 1);
}

// Only objects make listings differ; kinds, link texts, times and
// attributes of an entry with an equal object do not.
TEST_F(DirCli, IdenticalListings)
{
    listing("a", "A", {{"x", "o", "0", "", "5", "p"}});
    listing("b", "B", {{"x", "o", "2", "l", "-1", ""}});
    const ReportCase cases[] = {
        {"parallel", {}, "Directories are identical\n"},
        {"diff format", {"-diff_format"}, ""},
        {"quiet", {"-quiet"}, ""},
        {"status only", {"-status_only"}, ""},
    };
    expect_reports(cases, {"a", "b"}, 0);
    // Merging identical listings copies the first one.
    RunResult r = run({"-out", "result", "-base", "a", "b"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(file("result"), file("a"));
}

// An entry of an unknown kind prints its message and an empty entry text.
TEST_F(DirCli, UnknownEntryKind)
{
    listing("a", "A", {{"odd", "o", "7", "", "-1", "unknown"}});
    listing("b", "B", {});
    RunResult r = run({"-serial_format", "-quiet", "a", "b"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "-----[ deleted ]-----\n< ");
    EXPECT_NE(r.err.find("File type of entry \"odd\" unknown.\n"), std::string::npos) << r.err;
}

TEST_F(DirCli, BadListingsFailWithTheirMessage)
{
    listing("good", "G", {});
    vexa_test::write_file(dir + "/plain", "just text\n");
    RunResult r = run({"good", "plain"});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("File is not in ddiff coded format: \"plain\""), std::string::npos) << r.err;

    r = run({"good", "missing"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("missing"), std::string::npos) << r.err;
}

// The expected result file of a merge: its title is the output path.
std::string result_file(const std::vector<Row> &rows, const std::string &out = "result")
{
    return listing_text(out, rows);
}

// Without a base every change is asked about; the answers come from
// standard input. A question is asked when the next group begins, so it
// follows the report of the record it is about.
TEST_F(DirCli, MergeAnsweredOnStandardInput)
{
    two_listings();
    RunResult r = run({"-diff_format", "-out", "result", "base", "other"}, "y\nn\nn\ny\nn\ny\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "-----[ Object changed from ]-----\n< data \n---\n> data \n"
              "Do you want the NEW OBJECT made in dir 2? Applying NEW OBJECT from directory 2\n"
              "-----[ added ]-----\n> fresh  01-Jan-70.00:00:00 \n"
              "Do you want the INSERT made in dir 2? "
              "-----[ deleted ]-----\n< gone/\n"
              "Do you want the DELETE made in dir 2? Keeping ORIGINAL entry from file 1 (BASE)\n"
              "-----[ Link text changed from ]-----\n< link -> t1\n---\n> link -> t2\n"
              "Do you want the NEW OBJECT made in dir 2? Applying NEW OBJECT from directory 2\n"
              "-----[ Object changed from ]-----\n< ln2 -> same\n---\n> ln2 -> same\n"
              "Do you want the NEW OBJECT made in dir 2? Keeping ORIGINAL entry from file 1 (BASE)\n"
              "-----[ renamed to ]-----\n"
              "< old name  01-Jan-70.00:17:04 rw\n---\n> new name  01-Jan-70.00:17:04 rw\n"
              "Do you want the RENAME made in dir 2? Applying RENAME from directory 2\n");
    EXPECT_NE(r.err.find("No base file specified"), std::string::npos) << r.err;
    EXPECT_EQ(file("result"),
              result_file({
                  {"data", "o4b", "0", "", "-1", "unknown"},
                  {"gone", "o3", "1", "", "-1", "unknown"},
                  {"keep", "o1", "0", "", "-1", "unknown"},
                  {"link", "o5b", "2", "t2", "-1", "unknown"},
                  {"ln2", "o6", "2", "same", "-1", "unknown"},
                  {"new name", "o2", "0", "", "1024", "rw"},
              }));
}

// The end of the answers aborts the merge: status 1 and no result file,
// whether the input ends at once or after some answers.
TEST_F(DirCli, EndOfInputAbortsAndLeavesNoOutput)
{
    two_listings();
    for (const std::string input : {"", "y\nn\n"}) {
        RunResult r = run({"-quiet", "-out", "result", "base", "other"}, input);
        EXPECT_EQ(r.status, 1) << "answers: " << input;
        EXPECT_FALSE(exists("result")) << "answers: " << input;
    }
    // The abort answer does the same.
    RunResult r = run({"-quiet", "-out", "result", "base", "other"}, "y\na\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists("result"));
}

// With a base, changes made in one directory only are applied without a
// question; conflicting ones are asked about, or abort with -abort.
TEST_F(DirCli, MergeWithBaseDecidesAutomatically)
{
    const Row x = {"x", "o1", "0", "", "-1", "unknown"}, y = {"y", "o2", "0", "", "-1", "unknown"};
    listing("base", "B", {x, y});
    listing("mine", "M", {x, y, {"z", "o3", "0", "", "-1", "unknown"}});
    listing("theirs", "T", {x, {"y", "o9", "0", "", "-1", "unknown"}});
    RunResult r = run({"-diff_format", "-out", "result", "-base", "base", "mine", "theirs"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "-----[ directory 1 Object changed from directory 3 ]-----\n< y \n---\n> y \n"
              "*** Automatic: Applying NEW OBJECT from directory 3\n"
              "-----[ directory 1 added directory 2 ]-----\n> z \n"
              "*** Automatic: Applying ADDITION from directory 2\n");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(file("result"),
              result_file({x, {"y", "o9", "0", "", "-1", "unknown"}, {"z", "o3", "0", "", "-1", "unknown"}}));

    // y changed in both others in different ways: no automatic decision.
    listing("mine2", "M", {x, {"y", "o8", "0", "", "-1", "unknown"}});
    r = run({"-quiet", "-abort", "-out", "result2", "-base", "base", "mine2", "theirs"});
    EXPECT_EQ(r.status, 1);
    EXPECT_FALSE(exists("result2"));
    EXPECT_NE(r.err.find("No Automatic Decision Possible"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Aborting..."), std::string::npos) << r.err;

    // Asked: yes to the first, then the default (no) to the second.
    r = run({"-diff_format", "-out", "result3", "-base", "base", "mine2", "theirs"}, "y\n\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "-----[ directory 1 Object changed from directory 2 ]-----\n< y \n---\n> y \n"
              "-----[ directory 1 Object changed from directory 3 ]-----\n< y \n---\n> y \n"
              "Do you want the NEW OBJECT made in dir 2? Applying NEW OBJECT from directory 2\n"
              "Do you want the NEW OBJECT made in dir 3? ");
    EXPECT_EQ(file("result3"), result_file({x, {"y", "o8", "0", "", "-1", "unknown"}}, "result3"));

    // Yes to both: two entries of one name, the later one renamed.
    r = run({"-quiet", "-out", "result4", "-base", "base", "mine2", "theirs"}, "y\ny\n");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Name conflict: \"y\" had to be renamed to \"y.o9\".\n"), std::string::npos) << r.err;
    EXPECT_EQ(
        file("result4"),
        result_file({x, {"y", "o8", "0", "", "-1", "unknown"}, {"y.o9", "o9", "0", "", "-1", "unknown"}}, "result4"));
}

// The output must not exist beforehand; an existing one is left alone.
TEST_F(DirCli, ExistingOutputIsRefused)
{
    two_listings();
    vexa_test::write_file(dir + "/result", "mine\n");
    RunResult r = run({"-out", "result", "base", "other"}, "y\ny\ny\ny\ny\ny\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(file("result"), "mine\n");
}

} // namespace
