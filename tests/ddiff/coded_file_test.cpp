// Coded directory files: writing, reading back, header checks and malformed
// input.
#include "ddiff_fixture.h"

#include <cstring>
#include <fcntl.h>

using namespace ddiff_test;

namespace {

class CodedFile : public ScratchDir {
protected:
    stg_area_t *pool = nullptr;
    void SetUp() override
    {
        ScratchDir::SetUp();
        // Every open and read in these tests takes this area. Entry strings are compared after the
        // file is closed, so the tests rely on them living in the area until TearDown.
        pool = stg_create_area(1024);
        ASSERT_NE(pool, nullptr);
    }
    void TearDown() override
    {
        // Runs in the reverse order of SetUp: the area goes first, then the scratch directory.
        stg_delete_area(&pool);
        ScratchDir::TearDown();
    }

    // Reads every entry of `file`; the last status (2 at a clean end) and the
    // messages printed come back too.
    struct ReadAll {
        // If the open fails no read happens, so `last_status` stays -1 and `entries` stays empty.
        int open_result = -1;
        std::string title;
        std::vector<ddiff_entry_t> entries;
        int last_status = -1;
        std::string messages;
    };
    // Opens the file for reading (mode 0), pulls entries until the reader returns null, and closes
    // it only if the open worked. Stderr is captured around the whole span and released on both
    // branches, so messages from a failed open or a bad line end up in `messages`.
    ReadAll read_all(const std::string &file)
    {
        ReadAll r;
        testing::internal::CaptureStderr();
        char *title = nullptr;
        ddiff_coded_file_t *f = nullptr;
        r.open_result = ddiff_open_coded_file(file.c_str(), pool, 0, &title, &f);
        if (r.open_result == 0) {
            // Copied into a std::string here, while the title still lives in the area.
            r.title = title;
            for (;;) {
                ddiff_entry_t *e = ddiff_read_coded_file(f, pool, &r.last_status);
                if (!e)
                    break;
                // A null return ends the loop whatever its status, so `last_status` keeps the
                // status of the final call: 2 at a clean end, 1 for a malformed line, as
                // MalformedAndCutEntries shows.
                EXPECT_EQ(r.last_status, 0);
                // Copies the struct only; its pointers still point into the area.
                r.entries.push_back(*e);
            }
            // The close is checked even when reading stopped on a malformed line.
            EXPECT_EQ(ddiff_close_coded_file(f), 0);
        }
        r.messages = testing::internal::GetCapturedStderr();
        return r;
    }
};

// Points the entry at the caller's strings without copying them; const_cast only fits the struct's
// char* fields. dir_index is set to 7 so the round trip can show that the reader does not keep it.
ddiff_entry_t entry(const char *name, const char *object, int kind, const char *link, int time, const char *attr)
{
    ddiff_entry_t e{};
    e.name = const_cast<char *>(name);
    e.object = const_cast<char *>(object);
    e.kind = kind;
    e.link_text = const_cast<char *>(link);
    e.time = time;
    e.attribute = const_cast<char *>(attr);
    e.dir_index = 7;
    return e;
}

// Lets EXPECT_STREQ compare a link that may be null on either side.
const char *or_null(const char *s) { return s ? s : "(none)"; }

// Each string is written as its byte length, a colon, the bytes and a blank, in the order name,
// object, kind, link, time, attribute. For example, time 1024 gives "4:1024 " and -1 gives "2:-1
// ". A null link and an empty attribute both give "0: ", and the title line "8:my title " counts
// its inner blank.
TEST_F(CodedFile, WritesTheDocumentedLayout)
{
    char *title = const_cast<char *>("my title");
    ddiff_coded_file_t *f = nullptr;
    ASSERT_EQ(ddiff_open_coded_file(path("out").c_str(), pool, 1, &title, &f), 0);
    ddiff_entry_t a = entry("a.c", "x1", 0, nullptr, 1024, "");
    // The blank inside "l nk" is written as is; the length prefix means blanks and colons need no
    // escaping.
    ddiff_entry_t b = entry("l nk", "o:2", 2, "../t", -1, nullptr);
    ASSERT_EQ(ddiff_write_coded_file(f, &a), 0);
    ASSERT_EQ(ddiff_write_coded_file(f, &b), 0);
    ASSERT_EQ(ddiff_close_coded_file(f), 0);
    EXPECT_EQ(slurp(path("out")),
              "DDIFF_Format: 1\n"
              "8:my title \n"
              "3:a.c 2:x1 1:0 0: 4:1024 0: \n"
              "4:l nk 3:o:2 1:2 4:../t 2:-1 0: \n");
}

TEST_F(CodedFile, RoundTripKeepsEveryField)
{
    // These names and objects hold blanks, colons, text that looks like "3:x ", tabs, a CR, a
    // control byte, non-ASCII bytes and a 5000-byte name.
    const ddiff_entry_t cases[] = {
        entry("a.c", "x1", 0, nullptr, 1024, ""),
        entry("name with blanks ", " obj ", 0, nullptr, 0, "rw-r--r--"),
        entry("co:lo:n 3:x ", "1:2 ", 1, nullptr, -1, "unknown"),
        entry("\xc3\xa9t\xc3\xa9.txt", "\xe6\x97\xa5", 0, nullptr, 2000000000, ""),
        entry("link", "l1", 2, "target with blank", 5, ""),
        entry("link-empty", "l2", 2, nullptr, -1, ""),
        entry(" ", "\t", 0, nullptr, -1, ""),
        entry("tab\there", "cr\r", 1, "\x01", 1, "a:b c"),
        entry(std::string(5000, 'n').c_str(), "big", 0, nullptr, -1, ""),
    };
    // The long name above must outlive the writes.
    std::string long_name(5000, 'n');
    std::vector<ddiff_entry_t> written(std::begin(cases), std::end(cases));
    // The last entry now points at `long_name`, which lives to the end of the test, through both
    // the writes and the comparisons.
    written.back().name = long_name.data();

    // The title holds a blank and a colon, which must also survive.
    char *title = const_cast<char *>("t i:t\xc3\xa9");
    ddiff_coded_file_t *f = nullptr;
    ASSERT_EQ(ddiff_open_coded_file(path("rt").c_str(), pool, 1, &title, &f), 0);
    for (const auto &e : written)
        ASSERT_EQ(ddiff_write_coded_file(f, &e), 0) << e.name;
    ASSERT_EQ(ddiff_close_coded_file(f), 0);

    ReadAll r = read_all(path("rt"));
    ASSERT_EQ(r.open_result, 0) << r.messages;
    EXPECT_EQ(r.title, "t i:t\xc3\xa9");
    // Status 2 after the last entry means the file ended cleanly, with no trailing bad line.
    EXPECT_EQ(r.last_status, 2);
    EXPECT_EQ(r.messages, "");
    ASSERT_EQ(r.entries.size(), written.size());
    for (size_t i = 0; i < written.size(); ++i) {
        const ddiff_entry_t &w = written[i], &g = r.entries[i];
        SCOPED_TRACE(i);
        EXPECT_STREQ(g.name, w.name);
        EXPECT_STREQ(g.object, w.object);
        EXPECT_EQ(g.kind, w.kind);
        // A null link written comes back as null: both sides map to "(none)". A written link
        // "\x01" has to match byte for byte.
        EXPECT_STREQ(or_null(g.link_text), or_null(w.link_text));
        EXPECT_EQ(g.time, w.time);
        // A null attribute reads back as the empty string, not as null.
        EXPECT_STREQ(g.attribute, w.attribute ? w.attribute : "");
        // The reader sets -1 whatever dir_index the writer was given (7 here).
        EXPECT_EQ(g.dir_index, -1);
    }
}

// The two-byte name must come out with prefix "2:", so lengths count bytes, not characters.
TEST_F(CodedFile, LengthsCountBytes)
{
    char *title = const_cast<char *>("t");
    ddiff_coded_file_t *f = nullptr;
    ASSERT_EQ(ddiff_open_coded_file(path("u").c_str(), pool, 1, &title, &f), 0);
    ddiff_entry_t e = entry("\xc3\xa9", "o", 0, nullptr, -1, "");
    ASSERT_EQ(ddiff_write_coded_file(f, &e), 0);
    ASSERT_EQ(ddiff_close_coded_file(f), 0);
    // The leading "\n" makes the match start at the beginning of the entry line, after the title
    // line.
    EXPECT_NE(slurp(path("u")).find("\n2:\xc3\xa9 1:o "), std::string::npos);
}

// The table covers the header rules. The tag must start the first line, with an optional blank or
// tab before a decimal version and nothing after it; CR LF is accepted. The title must be
// non-empty and must fit on its line. Versions above 1, even those too big for an int, get the
// "newer" message, and every other failure gets the not-coded message.
TEST_F(CodedFile, HeaderAndTitleChecks)
{
    const std::string not_coded = "File is not in ddiff coded format: \"";
    const std::string newer = "Unable to read the new directory diff format of this file.";
    struct Case {
        const char *what;
        std::string content;
        bool opens;
        std::string message; // expected in the messages when it fails
    } cases[] = {
        {"version 1", "DDIFF_Format: 1\n5:title \n", true, ""},
        {"version 0 without blank", "DDIFF_Format:0\n5:title \n", true, ""},
        {"tab before version", "DDIFF_Format:\t1\r\n5:title \n", true, ""},
        {"version 2", "DDIFF_Format: 2\n5:title \n", false, newer},
        {"huge version", "DDIFF_Format: 99999999999999999999\n5:title \n", false, newer},
        {"wrong tag", "DDIFF-Format: 1\n5:title \n", false, not_coded},
        {"tag not at the start", " DDIFF_Format: 1\n5:title \n", false, not_coded},
        {"empty file", "", false, not_coded},
        {"version not a number", "DDIFF_Format: one\n5:title \n", false, not_coded},
        {"version then junk", "DDIFF_Format: 1x\n5:title \n", false, not_coded},
        {"no version", "DDIFF_Format:\n5:title \n", false, not_coded},
        {"header over 255 bytes", "DDIFF_Format: 1" + std::string(300, ' ') + "\n5:title \n", false, not_coded},
        {"no title", "DDIFF_Format: 1\n", false, not_coded},
        {"empty title", "DDIFF_Format: 1\n0: \n", false, not_coded},
        {"title longer than its line", "DDIFF_Format: 1\n9:title \n3:a.c ", false, not_coded},
        {"binary", std::string("DDIFF_Format: 1\n3:a\0b \n", 23), false, not_coded},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Every case writes the same leaf "h" and reads it back through read_all.
        ReadAll r = read_all(write("h", c.content));
        if (c.opens) {
            EXPECT_EQ(r.open_result, 0) << r.messages;
            EXPECT_EQ(r.title, "title");
            // A file with only a header and a title opens with no entries and ends cleanly at the
            // first read.
            EXPECT_EQ(r.entries.size(), 0u);
            EXPECT_EQ(r.last_status, 2);
            EXPECT_EQ(r.messages, "");
        } else {
            // A failed open returns 1, and only a substring of the message is checked.
            EXPECT_EQ(r.open_result, 1);
            EXPECT_NE(r.messages.find(c.message), std::string::npos) << r.messages;
        }
    }
}

// The message must name both the path and the system's text for ENOENT.
TEST_F(CodedFile, MissingFileGivesTheSystemError)
{
    ReadAll r = read_all(path("nowhere"));
    EXPECT_EQ(r.open_result, 1);
    EXPECT_NE(r.messages.find("nowhere"), std::string::npos) << r.messages;
    EXPECT_NE(r.messages.find(std::strerror(ENOENT)), std::string::npos) << r.messages;
}

// Entry lines after a good header: how many entries read, the final status,
// and whether message 2 was printed.
TEST_F(CodedFile, MalformedAndCutEntries)
{
    // Six fields: name, object, kind, link, time, attribute.
    const std::string good = "3:a.c 2:x1 1:0 0: 4:1024 0: \n";
    struct Case {
        const char *what;
        std::string lines;
        size_t entries;
        // `entries` counts good entries before the bad line; `status` is the final read status, 1
        // malformed and 2 clean.
        int status;
    } cases[] = {
        {"good line", good, 1, 2},
        {"empty optional fields", "1:b 1:o 1:1 0: 0: 0: \n", 1, 2},
        {"blank lines at the end", good + "\n\n  \n", 1, 2},
        {"last blank and line end missing", good + "1:b 1:o 1:0 0: 0: 0:", 2, 2},
        // A last entry cut short is malformed: it must not pass for an entry
        // that was removed.
        {"cut inside the fields", good + "3:b.c 2:x1 1:0", 1, 1},
        {"cut inside a string", good + "3:b.c 2:x", 1, 1},
        {"cut after a length", good + "3:b.c 2000000000:x", 1, 1},
        {"cut inside a length", good + "3:b.c 2", 1, 1},
        {"cut after the name", good + "3:b.c ", 1, 1},
        {"empty name", "0: 2:x1 1:0 0: 4:1024 0: \n", 0, 1},
        {"empty object", "1:a 0: 1:0 0: 4:1024 0: \n", 0, 1},
        {"empty kind", "1:a 1:o 0: 0: 4:1024 0: \n", 0, 1},
        {"negative length", good + "-3:abc 2:x1 1:0 0: 0: 0: \n", 1, 1},
        {"huge length", "99999999999:a 2:x1 1:0 0: 0: 0: \n", 0, 1},
        {"length past the line end", "10:a.c 2:x1 1:0 0: 0: 0: \n" + good, 0, 1},
        {"short length", "2:a.c 2:x1 1:0 0: 0: 0: \n", 0, 1},
        {"no colon", "3 a.c 2:x1 1:0 0: 0: 0: \n", 0, 1},
        {"no length", "a.c 2:x1 1:0 0: 0: 0: \n", 0, 1},
        {"kind not a number", "1:a 1:o 1:z 0: 0: 0: \n", 0, 1},
        {"time not a number", "1:a 1:o 1:0 0: 2:1x 0: \n", 0, 1},
        {"time out of range", "1:a 1:o 1:0 0: 11:99999999999 0: \n", 0, 1},
        {"NUL inside a name", std::string("3:a\0c 1:o 1:0 0: 0: 0: \n", 25), 0, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case follows a valid header and the title "1:t ", so the open always succeeds and
        // only entry parsing is tested.
        ReadAll r = read_all(write("e", "DDIFF_Format: 1\n1:t \n" + c.lines));
        ASSERT_EQ(r.open_result, 0) << r.messages;
        EXPECT_EQ(r.entries.size(), c.entries);
        EXPECT_EQ(r.last_status, c.status);
        bool message = r.messages.find("Unable to read a coded string from this file.") != std::string::npos;
        // The coded-string message must be printed exactly when reading ends with status 1, and
        // never at a clean end.
        EXPECT_EQ(message, c.status == 1) << r.messages;
    }
}

// Empty link, time and attribute read back as null, -1 and "" respectively, while the kind is
// still parsed.
TEST_F(CodedFile, EmptyOptionalFieldsReadAsNone)
{
    ReadAll r = read_all(write("o", "DDIFF_Format: 1\n1:t \n1:b 1:o 1:2 0: 0: 0: \n"));
    ASSERT_EQ(r.entries.size(), 1u);
    EXPECT_EQ(r.entries[0].link_text, nullptr);
    EXPECT_EQ(r.entries[0].time, -1);
    EXPECT_STREQ(r.entries[0].attribute, "");
    EXPECT_EQ(r.entries[0].kind, 2);
}

// The writer returns 1 and prints a message for an empty name or object, and for a line end in any
// string. The read-back shows that a refused entry leaves nothing in the file.
TEST_F(CodedFile, WriterRefusesTextsThatCannotBeReadBack)
{
    char *title = const_cast<char *>("t");
    ddiff_coded_file_t *f = nullptr;
    ASSERT_EQ(ddiff_open_coded_file(path("w").c_str(), pool, 1, &title, &f), 0);
    const ddiff_entry_t bad[] = {
        entry("a\nb", "o", 0, nullptr, -1, ""), entry("", "o", 0, nullptr, -1, ""),
        entry("a", "", 0, nullptr, -1, ""),     entry("a", "o\n", 0, nullptr, -1, ""),
        entry("a", "o", 2, "l\n", -1, ""),      entry("a", "o", 0, nullptr, -1, "x\ny"),
    };
    for (const auto &e : bad) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(ddiff_write_coded_file(f, &e), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to write a coded string from this file."),
                  std::string::npos);
    }
    ASSERT_EQ(ddiff_close_coded_file(f), 0);
    ReadAll r = read_all(path("w"));
    EXPECT_EQ(r.open_result, 0);
    EXPECT_EQ(r.entries.size(), 0u);
    EXPECT_EQ(r.last_status, 2);
}

// In write mode a title with a line end fails the open, leaves `f` null and creates no file.
TEST_F(CodedFile, TitleWithLineEndLeavesNoFile)
{
    char *title = const_cast<char *>("two\nlines");
    ddiff_coded_file_t *f = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ddiff_open_coded_file(path("nt").c_str(), pool, 1, &title, &f), 1);
    // The output is read only to stop the capture; the message text is not checked here.
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(f, nullptr);
    EXPECT_FALSE(exists(path("nt")));
}

// Opening for writing fails both on an existing file and on a symlink, and the message names the
// path.
TEST_F(CodedFile, WritingNeverReplacesOrFollowsALink)
{
    write("existing", "keep me");
    // The link dangles, so following it would create "target"; the check at the end proves that
    // did not happen.
    ASSERT_EQ(::symlink(path("target").c_str(), path("link").c_str()), 0);
    for (const char *leaf : {"existing", "link"}) {
        SCOPED_TRACE(leaf);
        char *title = const_cast<char *>("t");
        ddiff_coded_file_t *f = nullptr;
        testing::internal::CaptureStderr();
        EXPECT_EQ(ddiff_open_coded_file(path(leaf).c_str(), pool, 1, &title, &f), 1);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(path(leaf)), std::string::npos);
    }
    EXPECT_EQ(slurp(path("existing")), "keep me");
    EXPECT_FALSE(exists(path("target")));
}

// The open succeeds with the file's write bits off, so a read-mode open does not need write
// access.
TEST_F(CodedFile, ReadOnlyListingOpens)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "file modes do not bind the superuser";
    std::string p = write("ro", "DDIFF_Format: 1\n1:t \n1:a 1:o 1:0 0: 0: 0: \n");
    ASSERT_EQ(::chmod(p.c_str(), 0444), 0);
    ReadAll r = read_all(p);
    EXPECT_EQ(r.open_result, 0) << r.messages;
    EXPECT_EQ(r.entries.size(), 1u);
}

} // namespace
