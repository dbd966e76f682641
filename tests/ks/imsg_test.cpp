/*
 * Tests the message printer. The severity picks standard output or standard error and a "name:
 * kind: " prefix, and messages come either from a table by index or from a format text. Bold
 * markup becomes terminal escapes on a terminal and is dropped elsewhere. The tests also cover the
 * formatting helpers, the yes/no prompt on standard input, tab expansion and column counts, trace
 * and verbosity settings read from the environment, and a log file. Most bodies run through
 * run_function, which captures the streams and keeps names, locales and redirections out of the
 * test process.
 */
#include "test_support.h"
#include "ks/ks.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <unistd.h>

using namespace vexa_test;

namespace {

// Index 0 takes one int, index 1 spans two lines, and index 2 wraps a word in bold markup.
const char *const kTexts[] = {"plain %d\n", "first\nsecond\n", "\001\0011Bbold\001\0010B rest\n"};
const int kNumbers[] = {1, 2, 3};
// "tblapp" is the name messages use when none was set with imsg_set_app_name.
const _imsg_message_table_t kTable = {"grp", "tblapp", IMSG_TABLE_COUNT_WORD(3), kTexts, kNumbers};

TEST(ImsgPrint, SeverityPicksStreamAndPrefix)
{
    struct Case {
        int severity;
        const char *format;
        std::string out, err;
    } cases[] = {
        {IMSG_OUTPUT, "hello %s\n", "hello x\n", ""},
        {IMSG_WARNING, "careful %s\n", "", "app: warning: careful x\n"},
        {IMSG_ERROR, "one %s\ntwo\n", "", "app: error: one x\ntwo\n"},
        {IMSG_CONTINUE, "more %s\n", "", "more x\n"},
        {IMSG_TRACE, "step %s\n", "", "app: trace: step x\n"},
    };
    for (const auto &c : cases) {
        RunResult r = run_function([&] {
            imsg_set_app_name("app");
            // Passing -1 where a table index would go means the second argument is the format
            // itself.
            return imsg_print(c.severity, c.format, -1, "x");
        });
        EXPECT_EQ(r.status, 0) << c.format;
        EXPECT_EQ(r.out, c.out) << c.format;
        EXPECT_EQ(r.err, c.err) << c.format;
    }
}

TEST(ImsgPrint, TableMessagesAndApplicationName)
{
    RunResult r = run_function([] {
        imsg_print(IMSG_OUTPUT, &kTable, 0, 42);
        imsg_print(IMSG_ERROR, &kTable, 1); // no name set: the table's
        imsg_set_app_name("leaf");
        imsg_print(IMSG_WARNING, &kTable, 1);
        return 0;
    });
    EXPECT_EQ(r.out, "plain 42\n");
    EXPECT_EQ(r.err, "tblapp: error: first\nsecond\nleaf: warning: first\nsecond\n");
}

TEST(ImsgPrint, InvalidIndexIsRefusedWithAMessage)
{
    // Index 3 is one past the last text, and every index out of range answers 1 with a message and
    // prints nothing.
    for (int index : {-2, 3, 1000}) {
        RunResult r = run_function([&] { return imsg_print(IMSG_OUTPUT, &kTable, index); });
        EXPECT_EQ(r.status, 1) << index;
        EXPECT_EQ(r.out, "");
        EXPECT_NE(r.err.find("does not exist"), std::string::npos) << r.err;
    }
    RunResult r = run_function([] { return imsg_print(IMSG_OUTPUT, nullptr, 0); });
    EXPECT_EQ(r.status, 1);
}

TEST(ImsgPrint, BoldIsRemovedOffTerminalAndMadeBoldOnOne)
{
    auto body = [] {
        imsg_print(IMSG_OUTPUT, &kTable, 2);
        // Markup inside an argument is data and passes untouched.
        imsg_print(IMSG_OUTPUT, "[%s]\n", -1, "\001\0011B");
        return 0;
    };
    RunResult piped = run_function(body);
    // Off a terminal the markup is dropped; text passed as an argument keeps its markup bytes.
    EXPECT_EQ(piped.out, "bold rest\n[\001\0011B]\n");
    RunResult tty = run_function(body, RunOptions{.out_on_terminal = true});
    EXPECT_EQ(tty.out, "\033[1mbold\033[0m rest\n[\001\0011B]\n");
}

// Whether a stream is a terminal is remembered: it must be asked again once
// the stream is redirected, and afresh in a forked child.
TEST(ImsgPrint, BoldFollowsAStreamRedirectedAwayFromTheTerminal)
{
    std::string dir = make_temp_dir();
    std::string file = dir + "/out";
    // This process asks first, so the child starts with an answer already remembered.
    imsg_print(IMSG_OUTPUT, &kTable, 2); // this process asks first
    RunResult tty = run_function(
        [&] {
            imsg_print(IMSG_OUTPUT, &kTable, 2);
            fflush(stdout);
            if (!freopen(file.c_str(), "w", stdout))
                return 9;
            // After stdout is reopened on a file, this call makes the printer ask again, so the
            // file gets plain text.
            imsg_redirect_output(0, 0, 0, 0);
            imsg_print(IMSG_OUTPUT, &kTable, 2);
            return 0;
        },
        RunOptions{.out_on_terminal = true});
    EXPECT_EQ(tty.status, 0);
    EXPECT_EQ(tty.out, "\033[1mbold\033[0m rest\n");
    EXPECT_EQ(read_file(file), "bold rest\n");
    remove_tree(dir);
}

// Output formats print as printf prints them, whichever way they are written.
TEST(ImsgPrint, OutputFormatsPrintAsPrintf)
{
    RunResult r = run_function([] {
        imsg_print(IMSG_OUTPUT, "< %s|%s\n", -1, "a\tb\n", "");
        // A null string prints as "(null)".
        imsg_print(IMSG_OUTPUT, "%s", -1, static_cast<const char *>(nullptr));
        imsg_print(IMSG_OUTPUT, "|%5s|%-3s|%%s|%d|%s\n", -1, "ab", "c", 7, "z");
        return 0;
    });
    char expected[256];
    // snprintf makes the reference, so widths, '-' and "%%" must print exactly as printf prints
    // them.
    std::snprintf(expected, sizeof expected, "|%5s|%-3s|%%s|%d|%s\n", "ab", "c", 7, "z");
    EXPECT_EQ(r.out, std::string("< a\tb\n|\n(null)") + expected);
}

TEST(ImsgPrint, ErrorsStayInOrderWithOutputInOneRedirectedFile)
{
    std::string dir = make_temp_dir();
    std::string file = dir + "/all";
    RunResult r = run_function([&] {
        imsg_set_app_name("diff");
        if (!freopen(file.c_str(), "w", stdout) || !freopen("/dev/null", "w", stderr) ||
            dup2(fileno(stdout), fileno(stderr)) < 0)
            return 9;
        imsg_redirect_output(0, 0, 0, 0);
        imsg_print(IMSG_OUTPUT, "a\n", -1);
        imsg_print(IMSG_ERROR, "b\n", -1);
        imsg_print(IMSG_OUTPUT, "c\n", -1);
        imsg_print(IMSG_CONTINUE, "d\n", -1);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out + r.err, "");
    // The error lands between a and c, so each message must reach the file before the next one is
    // written, whichever stream it uses.
    EXPECT_EQ(read_file(file), "a\ndiff: error: b\nc\nd\n");
    remove_tree(dir);
}

TEST(ImsgSprintf, FormatsWithoutTouchingMarkup)
{
    char buffer[256];
    // The sprintf variants return the length written and copy markup untouched.
    EXPECT_EQ(imsg_sprintf(buffer, &kTable, 0, 7), 8);
    EXPECT_STREQ(buffer, "plain 7\n");
    EXPECT_EQ(imsg_sprintf(buffer, &kTable, 2), 18);
    EXPECT_STREQ(buffer, "\001\0011Bbold\001\0010B rest\n");
    EXPECT_EQ(imsg_sprintf(buffer, "%s-|-%s\n", -1, "", ""), 4);
    char small[5];
    // As with snprintf, the text is cut to size-1 bytes and the return is the full length, 8.
    EXPECT_EQ(imsg_snprintf(small, sizeof small, "%s", -1, "abcdefgh"), 8);
    EXPECT_STREQ(small, "abcd");
}

TEST(ImsgStrerror, GivesTheSystemText) { EXPECT_STREQ(imsg_strerror(ENOENT), strerror(ENOENT)); }

// Each case gives the input lines, the allowed answers, the default, the expected answer (returned
// as the status) and how often the question is printed.
struct PromptCase {
    std::string input;
    int allowed, default_answer, answer;
    int question_count;
};

TEST(ImsgPrompt, AnswersFromStandardInput)
{
    // In these cases 4 is yes, 8 is no and 1 is abort, and 13 allows all three. Case and
    // surrounding blanks are ignored. An empty line takes the default, and end of input answers 1.
    // An answer outside the allowed set, such as "a" under 12 or "n" under 5, asks again.
    const PromptCase cases[] = {
        {"y\n", 13, 8, 4, 1},     {"yes\n", 13, 8, 4, 1},   {"  YES \n", 13, 8, 4, 1},   {"n\n", 13, 4, 8, 1},
        {"No\n", 13, 4, 8, 1},    {"\n", 13, 4, 4, 1},      {"\n", 13, 8, 8, 1},         {"", 13, 4, 1, 1},
        {"a\n", 13, 4, 1, 1},     {"abort\n", 13, 4, 1, 1}, {"maybe\nn\n", 13, 4, 8, 2}, {"y", 13, 8, 4, 1},
        {"maybe\n", 13, 4, 1, 2}, {"a\ny\n", 12, 8, 4, 2},  {"n\ny\n", 5, 4, 4, 2},
    };
    for (const auto &c : cases) {
        RunResult r = run_function([&] { return imsg_prompt_yes_no(0, "Do it? ", c.allowed, c.default_answer); },
                                   RunOptions{.input = c.input});
        EXPECT_EQ(r.status, c.answer) << "input [" << c.input << "]";
        size_t count = 0;
        for (size_t at = r.out.find("Do it? "); at != std::string::npos; at = r.out.find("Do it? ", at + 1))
            count++;
        EXPECT_EQ(count, static_cast<size_t>(c.question_count)) << "input [" << c.input << "]: " << r.out;
        EXPECT_EQ(r.err, "");
    }
}

TEST(ImsgPrompt, QuestionMarkupFollowsTheTerminal)
{
    RunResult r = run_function([] { return imsg_prompt_yes_no(0, "\001\0011BSure\001\0010B? ", 13, 4); },
                               RunOptions{.input = "y\n"});
    // Standard output is not a terminal here, so the markup is dropped from the question.
    EXPECT_EQ(r.out, "Sure? ");
    EXPECT_EQ(r.status, 4);
}

// One tab-expansion case gives the text, the column limit, the buffer size, the expected buffer,
// the columns used, the bytes of text consumed, and whether the whole text fit.
struct DetabCase {
    const char *text;
    int width, size;
    const char *buffer;
    int columns, bytes, fit;
};

TEST(ImsgDetabify, ExpandsTabsAndStopsAtTheWidth)
{
    // Tab stops fall every 8 columns: "a\tb" is a, seven spaces and b, for 9 columns. When the
    // limit or the buffer ends first, fit is 0. A buffer of 4 keeps 3 characters and the NUL.
    const DetabCase cases[] = {
        {"abc", 10, 512, "abc", 3, 3, 1},
        {"a\tb", 20, 512, "a       b", 9, 9, 1},
        {"\t\tx", 20, 512, "                x", 17, 17, 1},
        {"abcdef", 4, 512, "abcd", 4, 4, 0},
        {"abcd\n", 4, 512, "abcd\n", 4, 5, 1}, // the line end takes no column
        {"abcd\r\n", 4, 512, "abcd\r\n", 4, 6, 1},
        {"ab\tc", 5, 512, "ab   ", 5, 5, 0}, // a tab past the width fills it
        {"abcdef", 40, 4, "abc", 3, 3, 0},   // the buffer ends first
        {"", 10, 512, "", 0, 0, 1},
    };
    for (const auto &c : cases) {
        char buffer[512];
        int columns = -1, bytes = -1;
        int fit = imsg_detabify(c.text, c.width, c.size, buffer, &columns, &bytes);
        EXPECT_STREQ(buffer, c.buffer) << c.text;
        EXPECT_EQ(columns, c.columns) << c.text;
        EXPECT_EQ(bytes, c.bytes) << c.text;
        EXPECT_EQ(fit, c.fit) << c.text;
    }
}

TEST(ImsgDetabify, CountsWideCharactersInAUtf8Locale)
{
    RunResult r = run_function([] {
        // The locale is set in the child, so the test process keeps its own.
        if (!setlocale(LC_ALL, "C.UTF-8"))
            return 99;
        char buffer[64];
        int columns = 0, bytes = 0;
        // Two CJK characters take two columns each; the second does not fit.
        int fit = imsg_detabify("\xe6\x97\xa5\xe6\x9c\xac", 3, 64, buffer, &columns, &bytes);
        printf("%d %d %d %d %d\n", fit, columns, bytes, imsg_strwidth("\xe6\x97\xa5\xe6\x9c\xac"),
               imsg_strwidth("\xc3\xa9t\xc3\xa9"));
        return 0;
    });
    ASSERT_EQ(r.status, 0) << "C.UTF-8 locale missing";
    // The first character takes 2 columns and 3 bytes. The second would need columns 3 and 4
    // against a limit of 3, so fit is 0.
    EXPECT_EQ(r.out, "0 2 3 4 3\n");
}

TEST(ImsgStrwidth, CountsColumns)
{
    struct Case {
        const char *text;
        int width;
    } cases[] = {{"", 0}, {"abc", 3}, {"a\tb", 9}, {"abc\n", 3}, {"\t", 8}};
    for (const auto &c : cases)
        EXPECT_EQ(imsg_strwidth(c.text), c.width) << c.text;
}

TEST(ImsgTrace, EnvironmentChoosesModulesAndLevels)
{
    struct Case {
        const char *trace_setting;
        const char *module;
        int level;
        // From the cases: a bare module name traces every level, and "name:N" traces levels up to
        // N. Entries are separated by commas or spaces. "all" matches any module, names must match
        // whole, and a level that is not a number traces nothing.
        int traced;
    } cases[] = {
        {nullptr, "qmr", 1, 0},
        {"qmr", "qmr", 5, 1},
        {"qmr:2", "qmr", 2, 1},
        {"qmr:2", "qmr", 3, 0},
        {"qmr:2,ks_codeset", "ks_codeset", 9, 1},
        {"qmr ks_codeset:1", "ks_codeset", 2, 0},
        {"all:3", "xkestrin", 3, 1},
        {"qmr", "qmrx", 1, 0},
        {"qmr:x", "qmr", 1, 0},
    };
    for (const auto &c : cases) {
        // Each case sets or clears KS_TRACE itself, so no setting leaks between cases.
        if (c.trace_setting)
            setenv("KS_TRACE", c.trace_setting, 1);
        else
            unsetenv("KS_TRACE");
        EXPECT_EQ(imsg_should_trace(c.module, c.level), c.traced) << (c.trace_setting ? c.trace_setting : "(unset)");
    }
    unsetenv("KS_TRACE");
    struct V {
        const char *value;
        int verbosity;
    } levels[] = {{nullptr, 0}, {"2", 2}, {"junk", 0}, {"-3", 0}, {"7", 7}};
    for (const auto &v : levels) {
        if (v.value)
            setenv("KS_VERBOSITY", v.value, 1);
        else
            unsetenv("KS_VERBOSITY");
        EXPECT_EQ(imsg_get_desired_verbosity(), v.verbosity) << (v.value ? v.value : "(unset)");
    }
    unsetenv("KS_VERBOSITY");
}

TEST(ImsgLog, MessagesWhileALogIsOpenAreAppendedToTheLogFile)
{
    std::string dir = make_temp_dir();
    std::string log = dir + "/log";
    RunResult r = run_function([&] {
        // KS_LOG names the file that receives the log.
        setenv("KS_LOG", log.c_str(), 1);
        imsg_set_app_name("t");
        imsg_print(IMSG_OUTPUT, "before\n", -1);
        imsg_start_log("qmr", 1);
        imsg_print(IMSG_ERROR, "\001\0011Binside\001\0010B\n", -1);
        imsg_end_log();
        imsg_print(IMSG_OUTPUT, "after\n", -1);
        return 0;
    });
    EXPECT_EQ(r.out, "before\nafter\n");
    // Between the start and end calls, messages go to the log, framed by lines naming it and with
    // markup dropped. Output before and after still goes to standard output.
    EXPECT_EQ(read_file(log), "--- start of log \"qmr\"\nt: error: inside\n--- end of log \"qmr\"\n");
    remove_tree(dir);
}

} // namespace
