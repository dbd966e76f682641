/*
 * Tests the command-line parser against a table shaped like the main program's. In the table,
 * option words may end in a bracketed tail that may be abbreviated, each word maps to a code, and
 * exclusion markers group options of which only one may be given. A handle is built from argv or
 * from a text split like a shell. drive() then pulls option codes until the parser reports none,
 * takes one value after each listed code, and reads the rest as operands. Refusals show in the
 * events text and as a message on standard error. clp_inherit_options lets a handle for an
 * argument file carry on the checks of the command line that named it.
 */
#include "test_support.h"
#include "ks/ks.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

using namespace vexa_test;

namespace {

// The command-line program's table, the parser's main customer.
const clp_flag_t kFlags[] = {
    {CLP_START_EXCLUSION, -1, 0},
    {"-t[iny]", 2, 0},
    {"-w[indow]", 3, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {CLP_START_EXCLUSION, -1, 0},
    {"-dif[f_format]", 4, 0},
    {"-ser[ial_format]", 5, 0},
    {"-par[allel_format]", 6, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {"-col[umns]", 7, 0},
    {"-dir[ectory]", 16, 0},
    {"-b[lank_ignore]", 17, 0},
    {"-favor[_contrib]", 18, 0},
    {"-bas[e]", 8, 0},
    {"-out", 12, 0},
    {"-RECURSIVE", 1, 0},
    {"-argfile", 19, 0},
    {"-compare_out", 20, 0},
    {"-fname", 21, 1},
    {"-result", 22, 0},
    {CLP_START_EXCLUSION, -1, 0},
    {"-abo[rt]", 9, 0},
    {"-qal[l]", 10, 0},
    {"-q[]", 11, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {CLP_START_EXCLUSION, -1, 0},
    {"-hea[ders_only]", 13, 0},
    {"-sta[tus_only]", 15, 0},
    {"-qui[et]", 14, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {nullptr, -1, 0},
};

// Reads like the driver does: options until 2, after each option whose
// code is listed in `valued` one argument, then the operands. Returns the
// events as text, e.g. "2 8=base.txt | a b" or "2 ERR".
std::string drive(clp_hdl_t *p, const std::vector<int> &valued = {8, 12, 7, 18, 21, 22, 20, 19})
{
    std::string events;
    int code = 0;
    for (;;) {
        int rc = clp_get_next_flag_value(p, 0, &code);
        // CLP_NONE ends the options: at the first word not starting with '-', as in "a -t", or
        // after "--", which is itself dropped, as the cases show.
        if (rc == CLP_NONE)
            break;
        if (rc == CLP_ERROR) {
            // A refusal must come with CLP_CODE_REFUSED. Any other code prints BADCODE, so an
            // error without that code fails the comparison.
            events += code == CLP_CODE_REFUSED ? "ERR" : "BADCODE";
            return events;
        }
        events += std::to_string(code);
        // A code listed in `valued` takes the next argument as its value even when it starts with
        // '-', so "-favor_contrib -1" gives "18=-1". A lone "-out" has nothing left and gives
        // "12=<missing>".
        for (int v : valued) {
            if (v == code) {
                char *value = nullptr;
                events += clp_get_next_arg(p, &value) == CLP_OK ? std::string("=") + value : "=<missing>";
            }
        }
        events += " ";
    }
    // The bar splits options from operands, so an empty argv gives just "|" and an all-operand
    // argv gives "| a b".
    events += "|";
    char *text = nullptr;
    while (clp_get_next_arg(p, &text) == CLP_OK)
        events += std::string(" ") + text;
    return events;
}

// One argv case: its words, the expected drive() text, and a piece of standard error. An empty err
// requires standard error to be empty.
struct ArgCase {
    std::vector<std::string> args;
    std::string events;
    std::string err; // a part of the message on standard error
};

TEST(ClpArgv, ReadsOptionsValuesAndOperands)
{
    // "-ti" and "-tiny" both reach at least the unbracketed part of "-t[iny]". "-tinyx" runs past
    // the whole word, and "-qa" is shorter than "-qal", so both are refused. "-q[]" has an empty
    // tail, so only "-q" itself matches it. Within one exclusion group, the first option is
    // delivered and the second is refused. "-fname", the one entry whose third field is 1, may
    // repeat; "-out" and "-t" may not.
    const ArgCase cases[] = {
        {{"a", "b"}, "| a b", ""},
        {{"-t", "a"}, "2 | a", ""},
        {{"-ti", "-dif", "a"}, "2 4 | a", ""},
        {{"-tiny", "x"}, "2 | x", ""},
        {{"-q", "-qui"}, "11 14 |", ""},
        {{"-qal"}, "10 |", ""},
        {{"-qall"}, "10 |", ""},
        {{"-bas", "base.txt", "m", "t"}, "8=base.txt | m t", ""},
        {{"-b", "-base", "b0", "x"}, "17 8=b0 | x", ""},
        {{"-favor_contrib", "-1", "a"}, "18=-1 | a", ""},
        {{"-fname", "one", "-fname", "two", "a"}, "21=one 21=two | a", ""},
        {{"-out"}, "12=<missing> |", ""},
        {{"--", "-t", "a"}, "| -t a", ""},
        {{"a", "-t"}, "| a -t", ""},
        {{}, "|", ""},
        // Refusals, each with its own message naming the options.
        {{"-tinyx"}, "ERR", "unknown option \"-tinyx\""},
        {{"-qa"}, "ERR", "unknown option \"-qa\""},
        {{"-o"}, "ERR", "unknown option \"-o\""},
        {{"-"}, "ERR", "unknown option \"-\""},
        {{"-tiny", "-window", "a", "b"}, "2 ERR", "-tiny and -window"},
        {{"-w", "-t"}, "3 ERR", "-window and -tiny"},
        {{"-dif", "-ser"}, "4 ERR", "-diff_format and -serial_format"},
        {{"-q", "-abort"}, "11 ERR", "-q and -abort"},
        {{"-out", "x", "-out", "y"}, "12=x ERR", "option -out may be given only once"},
        {{"-t", "-t"}, "2 ERR", "option -tiny may be given only once"},
    };
    for (const auto &c : cases) {
        RunResult r = run_function([&] {
            // The name set here starts every message, so refusals must begin "prog: error: ".
            imsg_set_app_name("prog");
            std::vector<char *> argv;
            for (const auto &a : c.args)
                argv.push_back(const_cast<char *>(a.c_str()));
            clp_hdl_t *p = clp_create_hdl_using_argv(static_cast<int>(argv.size()), argv.data(), kFlags, 0);
            // Status 9 marks a handle that was never made, which the status check separates from a
            // parse refusal.
            if (!p)
                return 9;
            printf("%s", drive(p).c_str());
            clp_destroy_hdl(&p);
            // clp_destroy_hdl takes the pointer's address and must clear it; status 8 shows it did
            // not.
            return p == nullptr ? 0 : 8;
        });
        std::string label = c.args.empty() ? "(none)" : c.args.front() + "...";
        EXPECT_EQ(r.status, 0) << label;
        EXPECT_EQ(r.out, c.events) << label;
        if (c.err.empty()) {
            EXPECT_EQ(r.err, "") << label;
        } else {
            // rfind at position 0 tests only for a prefix, so the message must begin with it.
            EXPECT_EQ(r.err.rfind("prog: error: ", 0), 0u) << r.err;
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
}

TEST(ClpArgv, AmbiguousAbbreviationsAreRefusedAndWholeWordsWin)
{
    // The three words share the start "-col". "-col" is the whole word of "-co[l]", so it wins
    // over the longer words it also abbreviates. "-colo" and "-colu" each fit one word only. "-c"
    // is shorter than every unbracketed part and is refused.
    const clp_flag_t table[] = {{"-col[or]", 1, 0}, {"-col[umns]", 2, 0}, {"-co[l]", 3, 0}, {nullptr, -1, 0}};
    struct Case {
        const char *word;
        std::string events;
    } cases[] = {{"-colo", "1 |"}, {"-colu", "2 |"}, {"-col", "3 |"}, {"-co", "3 |"}, {"-c", "ERR"}};
    for (const auto &c : cases) {
        RunResult r = run_function([&] {
            char *argv[] = {const_cast<char *>(c.word)};
            clp_hdl_t *p = clp_create_hdl_using_argv(1, argv, table, 0);
            // No code here takes a value, so every word must be an option code.
            printf("%s", drive(p, {}).c_str());
            clp_destroy_hdl(&p);
            return 0;
        });
        EXPECT_EQ(r.out, c.events) << c.word;
    }
    // "-b" is the unbracketed part of both entries and the whole word of neither, so nothing picks
    // one. The message must name both full words.
    const clp_flag_t twins[] = {{"-b[ase]", 1, 0}, {"-b[lank]", 2, 0}, {nullptr, -1, 0}};
    RunResult r = run_function([&] {
        char word[] = "-b";
        char *argv[] = {word};
        clp_hdl_t *p = clp_create_hdl_using_argv(1, argv, twins, 0);
        printf("%s", drive(p, {}).c_str());
        clp_destroy_hdl(&p);
        return 0;
    });
    EXPECT_EQ(r.out, "ERR");
    EXPECT_NE(r.err.find("ambiguous option \"-b\": it may be -base or -blank"), std::string::npos) << r.err;
}

TEST(ClpArgv, MalformedTableIsRefused)
{
    // The bracket is never closed, so the table itself is refused at handle creation, even with no
    // arguments to parse.
    const clp_flag_t bad[] = {{"-x[yz", 1, 0}, {nullptr, -1, 0}};
    // Status 0 means the handle came back null.
    RunResult r = run_function([&] { return clp_create_hdl_using_argv(0, nullptr, bad, 0) ? 1 : 0; });
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.err.find("malformed keyword"), std::string::npos);
}

TEST(ClpString, SplitsLikeAShellWithoutExpansion)
{
    // The expected splits show the rules. Blanks of any kind separate words. Single quotes keep
    // backslashes literally. Double quotes let a backslash escape a quote. An unquoted backslash
    // escapes a space. A backslash before a newline joins the two parts. Quoted and unquoted parts
    // next to each other form one word. Empty quotes give an empty word. $, *, ~ and backquotes
    // stay as written.
    struct Case {
        const char *text;
        std::vector<std::string> words;
    } cases[] = {
        {"a b", {"a", "b"}},
        {"  a\t\tb\n\nc  ", {"a", "b", "c"}},
        {"'a b' \"c d\"", {"a b", "c d"}},
        {"a\\ b", {"a b"}},
        {"\"x\\\"y\" 'it''s'", {"x\"y", "its"}},
        {"'' \"\"", {"", ""}},
        {"$HOME * ~ `ls`", {"$HOME", "*", "~", "`ls`"}},
        {"'\\n' \"\\n\"", {"\\n", "\\n"}},
        {"a\\\nb", {"ab"}},
        {"pre'mid dle'post", {"premid dlepost"}},
        {"", {}},
    };
    for (const auto &c : cases) {
        clp_hdl_t *p = clp_create_hdl_using_string(c.text, kFlags, 0);
        ASSERT_NE(p, nullptr) << c.text;
        std::vector<std::string> got;
        char *word = nullptr;
        while (clp_get_next_arg(p, &word) == CLP_OK)
            got.push_back(word);
        EXPECT_EQ(got, c.words) << c.text;
        clp_destroy_hdl(&p);
    }
    // Unclosed quotes, a quote left open after an escaped one, and a null text all make creation
    // return null.
    for (const char *bad : std::initializer_list<const char *>{"'open", "\"open", "a \"b\\\"", nullptr})
        EXPECT_EQ(clp_create_hdl_using_string(bad, kFlags, 0), nullptr) << (bad ? bad : "(null)");
}

TEST(ClpString, OptionsFromATextUseTheTable)
{
    clp_hdl_t *p = clp_create_hdl_using_string("-ser -fname 'my file' -out \"out put\" a.txt 'b c.txt'", kFlags, 0);
    ASSERT_NE(p, nullptr);
    // Words from the text are classified by the same table, and a quoted value with a space stays
    // one value.
    EXPECT_EQ(drive(p), "5 21=my file 12=out put | a.txt b c.txt");
    clp_destroy_hdl(&p);
}

TEST(ClpString, AnArgumentFileContinuesTheCommandLinesChecks)
{
    struct Case {
        const char *text;
        std::string events, err;
    } cases[] = {
        {"-window a b", "ERR", "-tiny and -window"},
        {"-tiny a", "ERR", "option -tiny may be given only once"},
        {"-fname x -ser a", "21=x 5 | a", ""},
    };
    for (const auto &c : cases) {
        RunResult r = run_function([&] {
            // The command line gives -t and -fname, then -argfile with the file name "f".
            char w0[] = "-t", w1[] = "-fname", w2[] = "n", w3[] = "-argfile", w4[] = "f";
            char *argv[] = {w0, w1, w2, w3, w4};
            clp_hdl_t *line = clp_create_hdl_using_argv(5, argv, kFlags, 0);
            int code = 0;
            char *value = nullptr;
            // Reading stops at code 19 (-argfile), so the line handle has seen -t and one -fname,
            // and "f" is left unread.
            while (clp_get_next_flag_value(line, 0, &code) == CLP_OK && code != 19)
                if (code == 21)
                    clp_get_next_arg(line, &value);
            clp_hdl_t *file = clp_create_hdl_using_string(c.text, kFlags, 0);
            // After inheriting, the file handle treats -t as already given. It therefore refuses
            // -window, which is in -t's exclusion group, and refuses a second -tiny, but still
            // takes another -fname.
            if (clp_inherit_options(file, line) != 0)
                return 3;
            printf("%s", drive(file).c_str());
            clp_destroy_hdl(&file);
            clp_destroy_hdl(&line);
            return 0;
        });
        EXPECT_EQ(r.status, 0) << c.text;
        EXPECT_EQ(r.out, c.events) << c.text;
        if (!c.err.empty()) {
            EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
        }
    }
    const clp_flag_t other[] = {{"-x", 1, 0}, {nullptr, -1, 0}};
    clp_hdl_t *a = clp_create_hdl_using_string("", kFlags, 0);
    clp_hdl_t *b = clp_create_hdl_using_string("", other, 0);
    // Handles built on different tables cannot share their options, and inheriting answers 1.
    EXPECT_EQ(clp_inherit_options(b, a), 1);
    clp_destroy_hdl(&a);
    clp_destroy_hdl(&b);
}

} // namespace
