// Sessions and input files: the line reader's limits, binary inputs with
// the operation-context wording, bad inputs, index checks and the codeset
// set-up from QV_LANG_CODESET.
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

#include "qmr_fixture.h"

using namespace qmrtest;

namespace {

// Builds the exact stderr expected when a line is too long. The path is quoted verbatim, and the
// advice line is part of the same message, so tests compare the whole text.
std::string long_line_error(const std::string &path)
{
    return "qmr: error: \"" + path +
        "\" is not a 'text file': it contains a line exceeding 8000 bytes.\n"
        "Use a different type manager (such as compressed file).\n";
}

// In the C++ literal, `\\000` puts a backslash and the digits 000 into the message, not a NUL
// byte. Callers append the explanation that depends on the operation context.
std::string nul_error(const std::string &path)
{
    return "qmr: error: \"" + path + "\" is not a 'text file': it contains a '\\000'.\n";
}

// Reads every line of one file through qmr_read_long_line.
struct Reader {
    // Session owned by this Reader. It stays null until read_all creates it, and the destructor
    // destroys it whether or not reading succeeded.
    qmr_session_t *s = nullptr;
    ~Reader() { qmr_destroy_session(s); }
    // Creates a one-file session, sets the operation context, then collects every line into out.
    // It returns 1 as soon as creation or a read fails, keeping the lines read so far, and 0 at
    // end of file. The defaults (1, "compare") select the diff/merge wording for binary input.
    int read_all(const std::string &path, std::vector<std::string> &out, int value = 1, const char *name = "compare")
    {
        char *argv[] = {const_cast<char *>(path.c_str())};
        if (qmr_create_session(1, argv, &s) != 0)
            return 1;
        // This must come before the first read, because the wording of a binary-input rejection
        // follows the context in force when the NUL is met.
        qmr_set_operation_context(s, value, name);
        for (;;) {
            // The -1 sentinel means the loop only stops on a value that qmr_read_long_line
            // actually wrote.
            int eof = -1;
            if (qmr_read_long_line(&s->files[0], &eof) != 0)
                return 1;
            if (eof)
                return 0;
            // The line is copied by buf_len, not as a C string, so the stored text keeps its
            // newline and is compared byte for byte.
            out.emplace_back(s->files[0].buf, static_cast<size_t>(s->files[0].buf_len));
        }
    }
};

// The "first\n" line puts the long line second, so got[1] is the one checked. The cases show the
// limit is on content alone: 7997 bytes pass and 7998 fail, with or without a newline.
TEST(QmrReadLine, LineLengthLimits)
{
    struct Case {
        int content; // bytes before the line end
        bool newline;
        // Whether read_all should succeed; on failure the exact long-line message is expected
        // instead.
        bool ok;
    } cases[] = {
        {7997, true, true},                                             // 7998 bytes with its newline: the longest line
        {7998, true, false},  {7999, true, false}, {7997, false, true}, // a last line without newline
        {7998, false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::to_string(c.content) + (c.newline ? " with newline" : " without newline"));
        // A fresh directory per case gives each case its own path, which appears in the expected
        // message.
        TempDir dir;
        std::string body = std::string(static_cast<size_t>(c.content), 'x') + (c.newline ? "\n" : "");
        std::string path = dir.write("f", "first\n" + body);
        Reader r;
        std::vector<std::string> got;
        // Only read_all runs while stderr is captured, so the expected message must be everything
        // it wrote.
        testing::internal::CaptureStderr();
        int rc = r.read_all(path, got);
        std::string err = testing::internal::GetCapturedStderr();
        if (c.ok) {
            EXPECT_EQ(rc, 0);
            ASSERT_EQ(got.size(), 2u);
            EXPECT_EQ(got[1], body);
            EXPECT_EQ(err, "");
        } else {
            EXPECT_EQ(rc, 1);
            EXPECT_EQ(err, long_line_error(path));
        }
    }
}

TEST(QmrReadLine, LastLineWithoutNewlineAndEndOfFile)
{
    TempDir dir;
    std::string path = dir.write("f", "a\nb");
    Reader r;
    // The session is created directly instead of through read_all, so the buffer and eof can be
    // checked after each single call.
    char *argv[] = {const_cast<char *>(path.c_str())};
    ASSERT_EQ(qmr_create_session(1, argv, &r.s), 0);
    qmr_file_t *f = &r.s->files[0];
    int eof = -1;
    ASSERT_EQ(qmr_read_long_line(f, &eof), 0);
    EXPECT_EQ(eof, 0);
    EXPECT_STREQ(f->buf, "a\n");
    // A last line without a newline is still delivered as a line with eof 0; end of file is only
    // reported by the next call.
    ASSERT_EQ(qmr_read_long_line(f, &eof), 0);
    EXPECT_EQ(eof, 0);
    EXPECT_STREQ(f->buf, "b");
    ASSERT_EQ(qmr_read_long_line(f, &eof), 0);
    EXPECT_EQ(eof, 1);
    // At end of file the buffer holds an empty string, not the previous line.
    EXPECT_STREQ(f->buf, "");
}

TEST(QmrReadLine, NulBytesMakeTheFileBinary)
{
    using namespace std::string_literals;
    // The s suffix makes std::string literals that keep the embedded NUL; a plain literal would
    // end at it.
    const std::string contents[] = {
        "\0abc\n"s,    // first byte
        "ab\0cd\n"s,   // inside a line, text after it
        "ok\nab\0cd"s, // last line without newline, text after the NUL
        "ok\nabcd\0"s, // last byte
    };
    for (const auto &content : contents) {
        TempDir dir;
        std::string path = dir.write("f", content);
        Reader r;
        std::vector<std::string> got;
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.read_all(path, got), 1);
        // Every position gives the same rejection, and nothing else is written, with the default
        // compare context from read_all.
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  nul_error(path) + "This object's type does not support diff/merge of binary data.\n");
    }
}

// Value 1 with a known name picks that name's wording. Create_version also adds the type-manager
// advice. A name outside the known ones is quoted into the message. Value 0 uses the name itself
// as the subject, and a null name gives the "This program" wording whatever the value.
TEST(QmrReadLine, BinaryExplanationFollowsOperationContext)
{
    struct Case {
        int value;
        const char *name;
        std::string explanation;
    } cases[] = {
        {1, "create_version",
         "This object's type does not support check-in of binary data.\n"
         "Use a different type manager (such as compressed file).\n"},
        {1, "compare", "This object's type does not support diff/merge of binary data.\n"},
        {1, "merge", "This object's type does not support diff/merge of binary data.\n"},
        {1, "zazirore", "This object's type does not support diff/merge of binary data.\n"},
        {1, "zazuda", "This object's type does not support diff/merge of binary data.\n"},
        {1, "frob", "This object's type (operation \"frob\") does not support binary data.\n"},
        {1, nullptr, "This program does not support diff/merge of binary data.\n"},
        {0, "vexa_kestrin", "vexa_kestrin does not support diff/merge of binary data.\n"},
        {0, nullptr, "This program does not support diff/merge of binary data.\n"},
    };
    TempDir dir;
    // The length 4 keeps the NUL at index 1. One file serves every case, since only the context
    // changes.
    std::string path = dir.write("bin", std::string("x\0y\n", 4));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "(none)");
        Reader r;
        std::vector<std::string> got;
        testing::internal::CaptureStderr();
        EXPECT_EQ(r.read_all(path, got, c.value, c.name), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), nul_error(path) + c.explanation);
    }
}

// A NUL that only the backward pass would pass over is still found.
TEST(QmrReadLine, NulInCommonSuffixIsBinary)
{
    using namespace std::string_literals;
    // Both files share everything after their differing first line, so each NUL below sits in the
    // common suffix.
    std::string tail = numbered("tail ", 0, 200);
    const std::string suffixes[] = {
        tail + "bad\0line\n"s + numbered("end ", 0, 200), // inside a line
        tail + "\0\n"s + numbered("end ", 0, 200),        // a line of one NUL
        tail + "last\0line"s,                             // last line, no newline
    };
    for (const auto &suffix : suffixes) {
        TempDir dir;
        std::string a = dir.write("a", "one\n" + suffix);
        std::string b = dir.write("b", "two\n" + suffix);
        Session s;
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.run({a, b}), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  nul_error(a) + "This object's type does not support diff/merge of binary data.\n");
    }
}

// Each bad path is second, after a readable file, so the failure comes from that input alone.
// After any failure the session pointer must stay null.
TEST(QmrSession, BadInputsFailWithTheirMessage)
{
    TempDir dir;
    std::string good = dir.write("good", "a\n");
    std::string sub = dir.path() + "/sub";
    mkdir(sub.c_str(), 0700);
    std::string fifo = dir.path() + "/fifo";
    // No writer ever opens the FIFO, so a blocking open for reading would hang the test.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string missing = dir.path() + "/missing";
    // The shared tail of the message for paths that exist but are not regular files.
    const std::string not_text = "\" is not a 'text file'.\nUse 'cobbelt' to diff/merge other object types.\n";
    struct Case {
        std::string path;
        std::string err;
    } cases[] = {
        {sub, "qmr: error: \"" + sub + not_text},
        {fifo, "qmr: error: \"" + fifo + not_text}, // refused, never waited on
        {missing, "qmr: error: Trouble accessing file \"" + missing + "\": " + strerror(ENOENT) + "\n"},
    };
    for (const auto &c : cases) {
        Session s;
        testing::internal::CaptureStderr();
        EXPECT_EQ(s.run({good, c.path}), 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_EQ(s.s, nullptr);
    }
}

TEST(QmrSession, FileCountLimits)
{
    TempDir dir;
    std::string p = dir.write("a", "a\n");
    // All 33 slots hold the same path; only the count is under test.
    std::vector<char *> argv(33, const_cast<char *>(p.c_str()));
    // A non-null junk value lets the check below prove that a failed creation writes null into the
    // out parameter.
    qmr_session_t *s = reinterpret_cast<qmr_session_t *>(1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(qmr_create_session(33, argv.data(), &s), 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("at most 32"), std::string::npos);
    EXPECT_EQ(s, nullptr);

    // The first 32 entries of the same argv are accepted. Since every file is the same, the
    // comparison reports them identical.
    ASSERT_EQ(qmr_create_session(32, argv.data(), &s), 0);
    int identical = 0;
    EXPECT_EQ(qmr_compare(s, &identical), 0);
    EXPECT_EQ(identical, 1);
    qmr_destroy_session(s);

    Session one;
    testing::internal::CaptureStderr();
    // A single file is rejected with its own exact message, separate from the upper limit.
    EXPECT_EQ(one.run({p}), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "qmr: error: Too few files were specified for diff or merge.\n");
}

TEST(QmrSession, IndexesAreRangeChecked)
{
    TempDir dir;
    Session s;
    ASSERT_EQ(s.run({dir.write("a", "x\ny\n"), dir.write("b", "x\nz\n")}), 0);
    unsigned long long pre = 77, suf = 77;
    int same = 77;
    // Bad indexes: -1, 2 (one past the two files), 32 (the largest file count) and 1000.
    for (int bad : {-1, 2, 32, 1000}) {
        EXPECT_EQ(qmr_get_unchanged_bytes(s.s, bad, &pre, &suf), 1);
        EXPECT_EQ(qmr_is_same_as_base(s.s, bad, &same), 1);
        EXPECT_EQ(qmr_get_line_text(s.s, bad, 2), nullptr);
    }
    // The sentinels are unchanged, so a bad index fails before any output is written.
    EXPECT_EQ(pre, 77u);
    EXPECT_EQ(suf, 77u);
    EXPECT_EQ(same, 77);
    int *ma = nullptr, *mb = nullptr, ca = 0, cb = 0;
    testing::internal::CaptureStdout();
    // This range error goes to stdout, not stderr, and names the rejected index.
    EXPECT_EQ(qmr_engine_match(s.s, 0, -3, &ma, &ca, &mb, &cb), 1);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "File index out-of-range for session (-3).\n");
    // "x\ny\n" against "x\nz\n": the shared first line gives 2 prefix bytes, and since the last
    // lines differ there are 0 suffix bytes.
    EXPECT_EQ(qmr_get_unchanged_bytes(s.s, 1, &pre, &suf), 0);
    EXPECT_EQ(pre, 2u);
    EXPECT_EQ(suf, 0u);
}

// QV_LANG_CODESET, with the locale's codeset forced through the codeset
// functions' test variable.
TEST(QmrSession, CodesetSetUp)
{
    struct Case {
        const char *wanted; // QV_LANG_CODESET, null: unset
        const char *locale; // KS_CODESET_LOCALE
        // The whole stderr written during session creation.
        std::string err;
        // Expected return of qmr_get_codeset_info, which is 1 when conversion is on.
        int convert;
        ks_codeset_t text, loc;
    } cases[] = {
        {nullptr, "eucJP", "", 0, 0, 0},
        {"EUC", "eucJP",
         "qmr: warning: The current locale's codeset and the specified file's codeset are the the same (EUCJP). "
         "Disabling any codeset conversions.\n",
         0, 0, 0},
        {"SJIS", "C",
         "qmr: warning: The current locale is \"C\" or it's unknown. Disabling any language codeset conversions.\n", 0,
         0, 0},
        {"SJIS", "eucJP", "", 1, KS_CODESET_SJIS, KS_CODESET_EUCJP},
        {"sjis", "eucJP", "", 1, 0, KS_CODESET_EUCJP}, // detected from the text later
    };
    TempDir dir;
    std::string p = dir.write("a", "a\n");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.wanted ? c.wanted : "(unset)");
        // The environment is set before each creation, because the codeset set-up runs inside
        // qmr_create_session.
        if (c.wanted)
            setenv("QV_LANG_CODESET", c.wanted, 1);
        else
            unsetenv("QV_LANG_CODESET");
        setenv("KS_CODESET_LOCALE", c.locale, 1);
        // The same file is given twice, because creation needs at least two inputs.
        char *argv[] = {const_cast<char *>(p.c_str()), const_cast<char *>(p.c_str())};
        qmr_session_t *s = nullptr;
        testing::internal::CaptureStderr();
        ASSERT_EQ(qmr_create_session(2, argv, &s), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        // The -1 sentinels show that both outputs are written even when conversion is off and they
        // become 0.
        ks_codeset_t text = -1, loc = -1;
        EXPECT_EQ(qmr_get_codeset_info(s, &text, &loc), c.convert);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(loc, c.loc);
        qmr_destroy_session(s);
    }
    // The variables are cleared so later tests start with both unset.
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
}

} // namespace

namespace {

// The log a session starts is ended once on every path: after a failed
// creation, by qmr_compare, or by destroying a session never compared.
TEST(QmrSession, LogIsEndedOnEveryPath)
{
    TempDir dir;
    std::string a = dir.write("a", "a\n"), b = dir.write("b", "b\n");
    std::string log = dir.path() + "/log";
    // KS_LOG names the file that receives each session's log.
    setenv("KS_LOG", log.c_str(), 1);
    {
        Session failed;
        testing::internal::CaptureStderr();
        EXPECT_EQ(failed.run({a, dir.path() + "/missing"}), 1);
        // The captured stderr is thrown away; only the log is checked here.
        testing::internal::GetCapturedStderr();
    }
    {
        Session compared;
        EXPECT_EQ(compared.run({a, b}), 0);
        int identical = 0;
        testing::internal::CaptureStderr();
        // The second compare fails, and the expected log holds no line for it, because the first
        // comparison already ended that log.
        EXPECT_EQ(qmr_compare(compared.s, &identical), 1); // only once
        EXPECT_NE(testing::internal::GetCapturedStderr().find("The files of this session were already compared.\n"),
                  std::string::npos);
    }
    {
        char *argv[] = {const_cast<char *>(a.c_str()), const_cast<char *>(b.c_str())};
        qmr_session_t *s = nullptr;
        ASSERT_EQ(qmr_create_session(2, argv, &s), 0);
        qmr_destroy_session(s);
    }
    unsetenv("KS_LOG");
    std::string got = vexa_test::read_file(log);
    std::string pair = "--- start of log \"qmr\"\n--- end of log \"qmr\"\n";
    std::string errors = "--- start of log \"qmr\"\nqmr: error: Trouble accessing file \"" + dir.path() +
        "/missing\": " + strerror(ENOENT) + "\n--- end of log \"qmr\"\n";
    // Logs appear in creation order: the failed run with its error, then the compared session,
    // then the one only destroyed. Each has exactly one start and one end.
    EXPECT_EQ(got, errors + pair + pair);
}

} // namespace
