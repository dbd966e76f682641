// The option phase of vexa_kestrin run in-process: arguments against the
// outcome, the message printed and the settings that result.
#include "diff_msg.h"
#include "ks/ks.h"
#include "test_support.h"
#include "vexa_diff_main.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Only the opening of the usage text is matched. A case expects usage exactly when standard output
// begins with this string, which is tested with rfind at position 0.
const char kUsageStart[] = "Usage: kestrin [-tiny | -window]";
// The status the harness reports when diff_read_settings returns zero and the run would go on past
// the option phase. Being negative, it cannot be confused with the 0 and 1 statuses that ending
// rows expect.
const int kGoesOn = -1;

class CliOptions : public ::testing::Test {
protected:
    // ks_system_init runs once for the whole suite, before any test calls into the settings code.
    static void SetUpTestSuite() { ks_system_init(); }

    void SetUp() override
    {
        // Each test gets a fresh directory. The files a, b, c and exists each hold their own name
        // and a newline. Names such as new, missing, done and status are left absent, so the table
        // can use them as outputs or as files that are not there.
        dir_ = vexa_test::make_temp_dir("cli_options");
        for (const char *name : {"a", "b", "c", "exists"})
            std::ofstream(dir_ / name) << name << "\n";
    }
    // Removes the directory with everything the tests added to it, such as p0..p32 or the argument
    // files.
    void TearDown() override { vexa_test::remove_tree(dir_); }

    std::string path(const std::string &name) const { return (dir_ / name).string(); }

    // Words starting with '@' name a file of the fixture directory.
    std::vector<std::string> expand(const std::vector<std::string> &words) const
    {
        std::vector<std::string> out;
        // Only a leading '@' is rewritten, so "@new" becomes a path inside the fixture directory
        // even though no such file exists. An empty word, or one with '@' elsewhere, passes
        // through unchanged.
        for (const auto &w : words)
            out.push_back(!w.empty() && w[0] == '@' ? path(w.substr(1)) : w);
        return out;
    }

    // The result of one option phase. status stays kGoesOn unless the run ends; out and err hold
    // the captured streams.
    struct Outcome {
        int status = kGoesOn;
        std::string out, err;
    };

    Outcome run(const std::string &argv0, const std::vector<std::string> &words, diff_settings_t *s)
    {
        // The settings point into the arguments: they live in the fixture.
        args_ = expand(words);
        // argv0 goes first, so argv[0] carries the invoked name that the merge and compare leaf
        // checks look at.
        args_.insert(args_.begin(), argv0);
        std::vector<char *> &argv = argv_;
        argv.clear();
        // a.data() gives writable char pointers into args_. They stay valid because args_ is not
        // touched again until the next run.
        for (auto &a : args_)
            argv.push_back(a.data());
        // A terminating null, as main receives, although the count passed on excludes it.
        argv.push_back(nullptr);

        // The settings are reset from argv[0] before every run. This lets a test reuse one
        // diff_settings_t across runs and still start from the defaults.
        diff_settings_init(s, argv[0]);
        // Messages are prefixed with the leaf, so the /usr/bin/merge row reports as merge rather
        // than vexa_kestrin.
        imsg_set_app_name(s->leaf);
        Outcome o;
        // 99 survives only if the run ends without setting a status, in which case the mismatch
        // shows 99 in the failure.
        int status = 99;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        int ended = diff_read_settings(static_cast<int>(args_.size()), argv.data(), s, &status);
        // Flushing before the captures are collected makes text still held in the stdio buffers
        // land in out and err.
        std::fflush(stdout);
        std::fflush(stderr);
        o.out = testing::internal::GetCapturedStdout();
        o.err = testing::internal::GetCapturedStderr();
        // A run that goes on reports kGoesOn whatever value status holds.
        o.status = ended ? status : kGoesOn;
        return o;
    }

    fs::path dir_;
    // Kept as members beyond run because the settings keep pointers into these strings. The next
    // run overwrites them, so all checks on s must finish first.
    std::vector<std::string> args_;
    std::vector<char *> argv_;
};

// The fixed start of a message text, up to its first argument.
std::string message(int index)
{
    std::string text = _diff_diff_msg_table.texts[index];
    // Only the fixed part before the first '%' can be searched for, because the rest is filled in
    // when printed. With no '%', find gives npos and substr keeps the whole text.
    return text.substr(0, text.find('%'));
}

// One row of the table. argv0 defaults to a path whose leaf is vexa_kestrin, which is neither the
// merge nor the compare leaf.
struct Case {
    const char *name;
    std::vector<std::string> args;
    int status; // kGoesOn, or the exit status of a run that ends
    int msg;    // index expected on standard error, or -1
    bool usage; // the usage text follows
    // Further checks on the settings, called only when set. Refused rows leave it null.
    std::function<void(const diff_settings_t &)> check;
    const char *argv0 = "/opt/bin/vexa_kestrin";
};

// The table is a function-local static, built once, so its strings and lambdas outlive every read.
const std::vector<Case> &cases()
{
    // clang-format off
    static const std::vector<Case> table = {
        {"defaults", {"@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // Two operands and no options: parallel format at 80 columns with half width 38, no
             // merge, both counts 2, and the leaf taken from the last path component of argv0.
             EXPECT_EQ(s.report.format, DIFF_FORMAT_PARALLEL);
             EXPECT_EQ(s.columns, 80);
             EXPECT_EQ(s.report.half_width, 38);
             EXPECT_EQ(s.merge, 0);
             EXPECT_EQ(s.path_count, 2);
             EXPECT_EQ(s.operand_count, 2);
             EXPECT_EQ(s.favoured_file, 0);
             EXPECT_EQ(s.operation, 0);
             EXPECT_STREQ(s.leaf, "vexa_kestrin");
         }},
        {"t abbreviates tiny", {"-t", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // -t selects tiny, which also turns on window. The width becomes 164 columns, giving
             // half width 80.
             EXPECT_EQ(s.tiny, 1);
             EXPECT_EQ(s.window, 1);
             EXPECT_EQ(s.columns, 164);
             EXPECT_EQ(s.report.half_width, 80);
         }},
        {"window", {"-win", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // -win alone gives window without tiny: 120 columns, half width 58.
             EXPECT_EQ(s.tiny, 0);
             EXPECT_EQ(s.window, 1);
             EXPECT_EQ(s.columns, 120);
             EXPECT_EQ(s.report.half_width, 58);
         }},
        {"window with columns", {"-window", "-columns", "100", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // An explicit -columns overrides the window width of 120. 100 columns gives half
             // width 48.
             EXPECT_EQ(s.columns, 100);
             EXPECT_EQ(s.report.half_width, 48);
         }},
        {"tiny and window exclude each other", {"-tiny", "-window", "@a", "@b"}, 1, -1, true, nullptr},
        {"two formats exclude each other", {"-dif", "-ser", "@a", "@b"}, 1, -1, true, nullptr},
        {"q is its own option", {"-q", "-out", "@new", "-base", "@a", "@b", "@c"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // -base @a with @b and @c gives three paths but two operands. -q sets the text merge
             // to last-only, while the directory merge is ask-all; merge is on because -out is
             // given.
             EXPECT_EQ(s.text_merge_mode, DIFF_MERGE_LAST_ONLY);
             EXPECT_EQ(s.directory_merge_mode, DIFF_MERGE_ASK_ALL);
             EXPECT_EQ(s.merge, 1);
             EXPECT_EQ(s.path_count, 3);
             EXPECT_EQ(s.operand_count, 2);
         }},
        {"qal is qall", {"-qal", "-out", "@new", "-bas", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.text_merge_mode, DIFF_MERGE_ASK_ALL); }},
        {"qui is quiet", {"-qui", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // -qui resolves to quiet rather than to q or qall, so the text merge mode stays 0.
             EXPECT_EQ(s.quiet, 1);
             EXPECT_EQ(s.text_merge_mode, 0);
         }},
        {"q and abort exclude each other", {"-q", "-abo", "-out", "@new", "@a", "@b"}, 1, -1, true, nullptr},
        {"quiet and status_only exclude each other", {"-quiet", "-sta", "@a", "@b"}, 1, -1, true, nullptr},
        {"unknown option", {"-bogus", "@a", "@b"}, 1, -1, true, nullptr},
        {"headers only", {"-hea", "-dif", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // -hea sets headers_only both on the settings and in the report, and -dif switches
             // the format.
             EXPECT_EQ(s.headers_only, 1);
             EXPECT_EQ(s.report.headers_only, 1);
             EXPECT_EQ(s.report.format, DIFF_FORMAT_DIFF);
         }},
        {"columns 0 is not given", {"-columns", "0", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // A column count of 0 counts as not given, so the defaults of 80 columns and half
             // width 38 remain.
             EXPECT_EQ(s.columns, 80);
             EXPECT_EQ(s.report.half_width, 38);
         }},
        {"columns 120", {"-col", "120", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.report.half_width, 58); }},
        {"columns 164", {"-col", "164", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.report.half_width, 80); }},
        {"columns 300", {"-columns", "300", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.report.half_width, 127); }},
        {"columns 10", {"-columns", "10", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.report.half_width, 38); }},
        {"columns selects parallel after a format", {"-dif", "-col", "100", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.report.format, DIFF_FORMAT_PARALLEL); }},
        {"a format after columns wins", {"-col", "100", "-ser", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // The later -ser wins the format, but the half width of 48 from -col 100 is kept.
             EXPECT_EQ(s.report.format, DIFF_FORMAT_SERIAL);
             EXPECT_EQ(s.report.half_width, 48);
         }},
        {"columns not a number", {"-columns", "wide", "@a", "@b"}, 1, DIFF_MSG_NEED_COLUMNS, true, nullptr},
        {"columns beyond int", {"-columns", "99999999999", "@a", "@b"}, 1, DIFF_MSG_NEED_COLUMNS, true, nullptr},
        {"columns without value", {"-columns"}, 1, DIFF_MSG_NEED_COLUMNS, true, nullptr},
        {"favor 1 in a blank_ignore merge", {"-favor", "1", "-b", "-out", "@new", "@a", "@b"}, kGoesOn,
         DIFF_MSG_NO_BASE, false,
         [](const diff_settings_t &s) {
             // -favor is 1-based and stored 0-based, so 1 becomes 0. The merge without a base
             // prints the no-base message and still goes on.
             EXPECT_EQ(s.favoured_file, 0);
             EXPECT_EQ(s.text_merge_mode, DIFF_MERGE_ASK_ALL);
         }},
        {"favor 2 of 2", {"-favor_contrib", "2", "-b", "-out", "@new", "@a", "@b"}, kGoesOn, DIFF_MSG_NO_BASE,
         false, [](const diff_settings_t &s) { EXPECT_EQ(s.favoured_file, 1); }},
        {"favor 0 out of range", {"-favor", "0", "-b", "-out", "@new", "@a", "@b"}, 1, DIFF_MSG_FAVOR_RANGE,
         true, nullptr},
        {"favor 3 of 2 out of range", {"-favor", "3", "-b", "-out", "@new", "@a", "@b"}, 1,
         DIFF_MSG_FAVOR_RANGE, true, nullptr},
        {"favor without blank_ignore", {"-favor", "2", "-out", "@new", "@a", "@b"}, 1,
         DIFF_MSG_FAVOR_NEEDS_BLANK_MERGE, true, nullptr},
        {"favor when comparing", {"-favor", "1", "-b", "@a", "@b"}, 1, DIFF_MSG_FAVOR_NEEDS_BLANK_MERGE, true,
         nullptr},
        {"favor -1 is not given", {"-favor", "-1", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) { EXPECT_EQ(s.favoured_file, 0); }},
        {"favor not a number", {"-favor", "x", "@a", "@b"}, 1, DIFF_MSG_NEED_INTEGER, true, nullptr},
        {"favor without value", {"-favor"}, 1, DIFF_MSG_NEED_INTEGER, true, nullptr},
        {"base without value", {"-base"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"out without value", {"-out"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"compare_out without value", {"-compare_out"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"result without value", {"-result"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"fname without value", {"-fname"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"argfile without value", {"-argfile"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"RECURSIVE without status file", {"-RECURSIVE", "@done"}, 1, DIFF_MSG_NEED_PATHNAME, true, nullptr},
        {"RECURSIVE", {"-RECURSIVE", "@done", "@status", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // ASSERT returns from the lambda before a null pointer reaches std::string. The two
             // names follow -RECURSIVE in the order done, then status.
             ASSERT_NE(s.done_file, nullptr);
             ASSERT_NE(s.status_file, nullptr);
             EXPECT_NE(std::string(s.done_file).find("/done"), std::string::npos);
             EXPECT_NE(std::string(s.status_file).find("/status"), std::string::npos);
         }},
        {"one path", {"@a"}, 1, DIFF_MSG_TOO_FEW_FILES, true, nullptr},
        {"base and one operand are two paths", {"-base", "@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // The base counts as a path but not as an operand, and it sits at paths[0].
             EXPECT_EQ(s.path_count, 2);
             EXPECT_EQ(s.operand_count, 1);
             EXPECT_NE(std::string(s.paths[0]).find("/a"), std::string::npos);
         }},
        {"merge leaf without out", {"@a", "@b"}, 1, DIFF_MSG_MERGE_NEEDS_OUT, true,
         nullptr, "/usr/bin/merge"},
        {"compare leaf with out", {"-out", "@new", "@a", "@b"}, 1, DIFF_MSG_COMPARE_NO_OUT, true, nullptr,
         "compare"},
        {"path count is checked before the leaf", {"-out", "@new", "@a"}, 1, DIFF_MSG_TOO_FEW_FILES, true,
         nullptr, "compare"},
        {"merge leaf with out", {"-out", "@new", "-base", "@a", "@b", "@c"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // Invoked under the leaf merge with -out, the run becomes a merge (operation 1) with
             // no question mode chosen.
             EXPECT_EQ(s.operation, 1);
             EXPECT_EQ(s.merge, 1);
             EXPECT_EQ(s.text_merge_mode, 0);
         },
         "merge"},
        {"a leaf only like merge decides nothing", {"@a", "@b"}, kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // The leaf test is case-sensitive: "Merge" selects neither merge nor compare, and the
             // settings stay those of a comparison.
             EXPECT_EQ(s.operation, 0);
             EXPECT_EQ(s.merge, 0);
         },
         "Merge"},
        {"output exists", {"-out", "@exists", "@a", "@b"}, 1, DIFF_MSG_OUT_EXISTS, false, nullptr},
        {"output exists with status_only", {"-sta", "-out", "@exists", "@a", "@b"}, kGoesOn, DIFF_MSG_NO_BASE,
         false, [](const diff_settings_t &s) { EXPECT_EQ(s.merge, 1); }},
        {"abort merge without base keeps abort", {"-abort", "-out", "@new", "@a", "@b"}, kGoesOn,
         DIFF_MSG_NO_BASE, false,
         [](const diff_settings_t &s) {
             // With no base, -abort still sets both the text and the directory merge modes to
             // abort.
             EXPECT_EQ(s.text_merge_mode, DIFF_MERGE_ABORT);
             EXPECT_EQ(s.directory_merge_mode, DIFF_MERGE_ABORT);
         }},
        {"directory merge without base asks", {"-dir", "-out", "@new", "@a", "@b"}, kGoesOn, DIFF_MSG_NO_BASE,
         false,
         [](const diff_settings_t &s) {
             // -dir turns on directory mode. Without a base the directory merge asks about all,
             // while the text mode stays 0.
             EXPECT_EQ(s.directory, 1);
             EXPECT_EQ(s.directory_merge_mode, DIFF_MERGE_ASK_ALL);
             EXPECT_EQ(s.text_merge_mode, 0);
         }},
        {"missing operand", {"@a", "@missing"}, 1, DIFF_MSG_TROUBLE_ACCESSING, false, nullptr},
        {"missing base", {"-base", "@missing", "@a"}, 1, DIFF_MSG_TROUBLE_ACCESSING, false, nullptr},
        {"fname names the base first", {"-fname", "Base", "-fname", "Mine", "-base", "@a", "@b", "@c"},
         kGoesOn, -1, false,
         [](const diff_settings_t &s) {
             // -fname values go to paths in order, base first. A path without a name shows its own
             // path, as paths[2] does here, and the count includes only the names given.
             EXPECT_STREQ(s.display_names[0], "Base");
             EXPECT_STREQ(s.display_names[1], "Mine");
             EXPECT_STREQ(s.display_names[2], s.paths[2]);
             EXPECT_EQ(s.display_name_count, 2);
         }},
    };
    // clang-format on
    return table;
}

TEST_F(CliOptions, TableOfCases)
{
    for (const auto &c : cases()) {
        // The case name labels every failure inside the loop, identifying the row.
        SCOPED_TRACE(c.name);
        // Each row gets a fresh settings object. run initialises it, and diff_settings_release
        // frees what it holds after the checks.
        diff_settings_t s;
        Outcome o = run(c.argv0, c.args, &s);
        EXPECT_EQ(o.status, c.status) << o.err;
        // An expected message must appear on standard error even when the run goes on. Without
        // one, a run that goes on must print nothing there.
        if (c.msg >= 0) {
            EXPECT_NE(o.err.find(message(c.msg)), std::string::npos) << o.err;
        } else if (c.status == kGoesOn) {
            EXPECT_EQ(o.err, "");
        }
        // A refused row that names no message must still write some explanation to standard error.
        if (c.status == 1 && c.msg < 0) {
            EXPECT_NE(o.err, "") << "a refused option says why";
        }
        // Usage is printed exactly when the row says so. The refused options print it; access and
        // output-exists failures do not.
        EXPECT_EQ(o.out.rfind(kUsageStart, 0) == 0, c.usage) << o.out;
        if (c.check)
            c.check(s);
        diff_settings_release(&s);
    }
}

TEST_F(CliOptions, ThirtyThirdPathIsRefused)
{
    std::vector<std::string> args;
    // Creates 33 files p0..p32, giving 33 operands, one more than the limit of 32.
    for (int i = 0; i < 33; ++i) {
        std::ofstream(path("p" + std::to_string(i))) << i;
        args.push_back("@p" + std::to_string(i));
    }
    diff_settings_t s;
    Outcome o = run("vexa_kestrin", args, &s);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Too many pathnames were given (at most 32)."), std::string::npos) << o.err;
    diff_settings_release(&s);

    // 32 in all, the base counted, is the most.
    args.pop_back();
    args.pop_back();
    // With p31 and p32 dropped, the 31 operands p0..p30 plus the base @a make 32 paths. The base
    // takes paths[0], so p30 lands at paths[31].
    args.insert(args.begin(), {"-base", "@a"});
    // s was released above and is reinitialised by run before reuse.
    EXPECT_EQ(run("vexa_kestrin", args, &s).status, kGoesOn);
    EXPECT_EQ(s.path_count, 32);
    EXPECT_EQ(s.operand_count, 31);
    EXPECT_EQ(std::string(s.paths[31]), path("p30"));
    diff_settings_release(&s);
}

TEST_F(CliOptions, ThirtyThirdFnameIsRefused)
{
    std::vector<std::string> args;
    // Exactly 32 -fname pairs are accepted with only two operands, so the limit counts names, not
    // paths.
    for (int i = 0; i < 32; ++i)
        args.insert(args.end(), {"-fname", "n" + std::to_string(i)});
    args.insert(args.end(), {"@a", "@b"});
    diff_settings_t s;
    EXPECT_EQ(run("vexa_kestrin", args, &s).status, kGoesOn);
    diff_settings_release(&s);

    // One more name at the front makes 33, which is refused with the usage text.
    args.insert(args.begin(), {"-fname", "one too many"});
    Outcome o = run("vexa_kestrin", args, &s);
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err, "");
    EXPECT_EQ(o.out.rfind(kUsageStart, 0), 0u);
    diff_settings_release(&s);
}

TEST_F(CliOptions, ArgfileTakesOverTheRestOfTheLine)
{
    // The argument file holds a format option, a display name with a space inside single quotes,
    // and two paths, the second in double quotes. The quotes group words and are not kept.
    std::ofstream(path("args")) << "-ser -fname 'first name' " << path("b") << " \"" << path("c") << "\"\n";
    diff_settings_t s;
    // -quiet before -argfile still applies, while @a and -bogus after it are ignored. The file's
    // words take the place of the rest of the line, so both paths come from the file.
    Outcome o = run("vexa_kestrin", {"-quiet", "-argfile", "@args", "@a", "-bogus"}, &s);
    ASSERT_EQ(o.status, kGoesOn) << o.err;
    EXPECT_EQ(s.quiet, 1);
    EXPECT_EQ(s.report.format, DIFF_FORMAT_SERIAL);
    EXPECT_EQ(s.path_count, 2);
    EXPECT_EQ(std::string(s.paths[0]), path("b"));
    EXPECT_EQ(std::string(s.paths[1]), path("c"));
    EXPECT_STREQ(s.display_names[0], "first name");
    diff_settings_release(&s);
}

TEST_F(CliOptions, ArgfileRefusals)
{
    // nested points at itself with a second -argfile. recursive puts -RECURSIVE inside a file.
    // window conflicts with the -tiny given on the command line.
    std::ofstream(path("nested")) << "-argfile " << path("nested") << "\n";
    std::ofstream(path("recursive")) << "-RECURSIVE " << path("a") << " " << path("b") << " @a @b\n";
    std::ofstream(path("window")) << "-window " << path("a") << " " << path("b") << "\n";
    struct {
        const char *file;
        std::string expect;
    } refusals[] = {
        {"nested", "-argfile may be given only once"},
        {"recursive", "-RECURSIVE"},
        {"missing", message(DIFF_MSG_TROUBLE_ACCESSING)},
        {"window", "may not be given together"},
    };
    for (const auto &r : refusals) {
        SCOPED_TRACE(r.file);
        diff_settings_t s;
        // -tiny comes from the command line in every run, so the window file checks that a
        // conflict spanning the line and the file is caught.
        Outcome o = run("vexa_kestrin", {"-tiny", "-argfile", std::string("@") + r.file}, &s);
        EXPECT_EQ(o.status, 1);
        EXPECT_NE(o.err.find(r.expect), std::string::npos) << o.err;
        EXPECT_EQ(o.out.rfind(kUsageStart, 0), 0u);
        // No refusal leaves a done file set, not even the one refusing -RECURSIVE.
        EXPECT_EQ(s.done_file, nullptr);
        diff_settings_release(&s);
    }
}

TEST(CliHalfWidth, WorkedValues)
{
    // The worked values cover the defaults, a floor and a cap. 10 and -5 give 38, while 300 and
    // 2147483647 give 127. The pairs 82/83 and 86/87 show the result rising in steps of two.
    const struct {
        int columns, half;
    } values[] = {{80, 38}, {120, 58}, {164, 80}, {100, 48}, {300, 127}, {10, 38},
                  {82, 38}, {83, 40},  {86, 40},  {87, 42},  {-5, 38},   {2147483647, 127}};
    for (const auto &v : values)
        EXPECT_EQ(diff_half_width(v.columns), v.half) << v.columns << " columns";
}

TEST(CliMessageTable, ShapeAndCatalogueNumbers)
{
    const _imsg_message_table_t &t = _diff_diff_msg_table;
    EXPECT_STREQ(t.group, "diff_bin");
    EXPECT_STREQ(t.app_name, "diff");
    // 85 entries, numbered 1 to 85. Only indices 31, 32 and 80 are empty strings.
    ASSERT_EQ(IMSG_TABLE_COUNT(&t), 85);
    for (int i = 0; i < 85; ++i) {
        ASSERT_NE(t.texts[i], nullptr) << i;
        EXPECT_EQ(t.numbers[i], i + 1);
        bool unused = i == 31 || i == 32 || i == 80;
        EXPECT_EQ(t.texts[i][0] == '\0', unused) << i;
    }
    // Two texts are compared byte for byte, embedded control bytes included.
    EXPECT_STREQ(t.texts[1], "\001\0011B*** Automatic:\001\0010B ");
    EXPECT_STREQ(t.texts[6], "Applying \001\0011BNEW OBJECT\001\0010B from directory %d\n");
}

} // namespace
