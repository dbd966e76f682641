// The xterm argument vector of the window mode: real command lines are
// read by the option phase, then the vector is built from the settings.
#include "ks/ks.h"
#include "test_support.h"
#include "vexa_diff_main.h"
#include "vexa_diff_window.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// These are the -fn and -fb fonts that the -tiny case expects in the vector.
const char kTiny[] = "-misc-fixed-medium-r-normal--10-*-*-*-*-*-*-*";
const char kTinyBold[] = "-misc-fixed-bold-r-normal--10-*-*-*-*-*-*-*";

// Each test gets its own temporary directory with files a, b and base, plus two argument files.
// The directory is also the current directory, so relative names resolve there.
class WindowArgv : public ::testing::Test {
protected:
    static void SetUpTestSuite() { ks_system_init(); }

    void SetUp() override
    {
        dir_ = vexa_test::make_temp_dir("window_argv");
        // Each file holds only its own name and a newline.
        for (const char *name : {"a", "b", "base"})
            std::ofstream(dir_ / name) << name << "\n";
        // "args" names a and b by absolute path. "args_columns" also carries -columns 90, for the
        // case where -columns inside the argument file stops -col from being inserted.
        std::ofstream(dir_ / "args") << expand("@a") << " " << expand("@b") << "\n";
        std::ofstream(dir_ / "args_columns") << "-columns 90 " << expand("@a") << " " << expand("@b") << "\n";
        ASSERT_EQ(chdir(dir_.c_str()), 0);
    }
    void TearDown() override
    {
        // The test leaves the directory before removing its tree.
        chdir("/");
        vexa_test::remove_tree(dir_);
    }

    // A word starting with '@' becomes a path in the test directory even when no such file exists,
    // as with "@result". Other words, and the empty word, stay as they are.
    std::string expand(const std::string &w) const
    {
        return !w.empty() && w[0] == '@' ? (dir_ / w.substr(1)).string() : w;
    }

    // Reads `words` as the program's arguments and builds the vector with
    // a fixed terminal, offset and marker names.
    std::vector<std::string> build(const std::vector<std::string> &words)
    {
        // argv[0] is a full path; the expected vectors repeat it after "-e".
        std::vector<std::string> args{"/opt/bin/vexa_kestrin"};
        for (const auto &w : words)
            args.push_back(expand(w));
        // argv points into the strings of args, so args must outlive it. The trailing null mirrors
        // main's argv, and argc, taken as args.size(), does not count it.
        std::vector<char *> argv;
        for (auto &a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);

        diff_settings_t s;
        diff_settings_init(&s, argv[0]);
        // 99 is a sentinel, shown in the message only when the option phase reports that it ended.
        int status = 99;
        int ended = diff_read_settings(static_cast<int>(args.size()), argv.data(), &s, &status);
        EXPECT_EQ(ended, 0) << "the option phase ended with " << status;

        // The request carries what the option phase found: leaf, operand count, argfile and
        // columns indices, tiny and columns. With the fixed offset 7, every case expects the
        // position "+14+14".
        diff_xterm_request_t r{};
        r.terminal = "/usr/bin/X11/xterm";
        r.argc = static_cast<int>(args.size());
        r.argv = argv.data();
        r.leaf = s.leaf;
        r.operand_count = s.operand_count;
        r.argfile_index = s.argfile_index;
        r.columns_index = s.columns_index;
        r.tiny = s.tiny;
        r.columns = s.columns;
        r.offset = 7;
        r.done_file = "D";
        r.status_file = "S";
        diff_xterm_text_t text;
        // Every slot starts as "unset" so unwritten entries show. Capacity is argc plus 19, and
        // the builder must put a null right after its n words, as checked below.
        std::vector<const char *> vector(args.size() + 19, "unset");
        int n = diff_xterm_build_argv(&r, &text, vector.data(), static_cast<int>(vector.size()));
        std::vector<std::string> out;
        for (int i = 0; i < n; ++i)
            out.push_back(vector[i]);
        EXPECT_EQ(vector[n], nullptr);
        // Settings are released only after the n words have been copied into strings.
        diff_settings_release(&s);
        return out;
    }

    fs::path dir_;
};

struct Case {
    const char *name;
    std::vector<std::string> args;
    std::vector<std::string> expected; // '@' names a fixture file
};

TEST_F(WindowArgv, VectorOverCases)
{
    // Every expected vector begins with these six words, before the per-case part.
    const std::vector<std::string> head{"/usr/bin/X11/xterm", "-n", "vexa_kestrin", "-sb", "-sl", "5000"};
    // Across the cases, geometry is 120x40 unless -tiny (164x60 with the small fonts) or a user
    // -columns sets the width. The user's -columns pair is dropped and "-col N" is inserted before
    // "-RECURSIVE D S". The operands, or the "-argfile" words, come last.
    const Case cases[] = {
        {"tiny: small fonts, 164 columns, 60 rows",
         {"-tiny", "@a", "@b"},
         {"-fn", kTiny, "-fb", kTinyBold, "-g", "=164x60+14+14", "-e", "/opt/bin/vexa_kestrin", "-tiny", "-col", "164",
          "-RECURSIVE", "D", "S", "@a", "@b"}},
        {"window: 120 columns, 40 rows",
         {"-w", "-diff_format", "@a", "@b"},
         {"-g", "=120x40+14+14", "-e", "/opt/bin/vexa_kestrin", "-w", "-diff_format", "-col", "120", "-RECURSIVE", "D",
          "S", "@a", "@b"}},
        {"the user's -columns makes way for the inserted one",
         {"-window", "-columns", "100", "-serial_format", "@a", "@b"},
         {"-g", "=100x40+14+14", "-e", "/opt/bin/vexa_kestrin", "-window", "-serial_format", "-col", "100",
          "-RECURSIVE", "D", "S", "@a", "@b"}},
        {"merge: the base is an option value, the operands go last",
         {"-window", "-out", "@result", "-base", "@base", "@a", "@b"},
         {"-g", "=120x40+14+14", "-e", "/opt/bin/vexa_kestrin", "-window", "-out", "@result", "-base", "@base", "-col",
          "120", "-RECURSIVE", "D", "S", "@a", "@b"}},
        {"operands from -argfile: inserted in front of the -argfile word",
         {"-window", "-argfile", "@args", "ignored"},
         {"-g", "=120x40+14+14", "-e", "/opt/bin/vexa_kestrin", "-window", "-col", "120", "-RECURSIVE", "D", "S",
          "-argfile", "@args", "ignored"}},
        {"-columns inside the -argfile text: no -col inserted",
         {"-window", "-argfile", "@args_columns"},
         {"-g", "=90x40+14+14", "-e", "/opt/bin/vexa_kestrin", "-window", "-RECURSIVE", "D", "S", "-argfile",
          "@args_columns"}},
        {"-columns before -argfile: both splits at once",
         {"-window", "-columns", "100", "-argfile", "@args"},
         {"-g", "=100x40+14+14", "-e", "/opt/bin/vexa_kestrin", "-window", "-col", "100", "-RECURSIVE", "D", "S",
          "-argfile", "@args"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // Expected words go through the same '@' expansion as the arguments.
        std::vector<std::string> expected = head;
        for (const auto &w : c.expected)
            expected.push_back(expand(w));
        EXPECT_EQ(build(c.args), expected);
    }
}

// Counts that do not fit the arguments never lead outside the array.
TEST(WindowArgvBounds, CountsAreClamped)
{
    // Bounds: a three-word argv with counts and indices that do not match it, each expected to be
    // clamped.
    char a0[] = "prog", a1[] = "x", a2[] = "y";
    char *argv[] = {a0, a1, a2, nullptr};
    struct Bounds {
        int operand_count, argfile_index, columns_index;
        std::vector<std::string> after_e;
    } cases[] = {
        {99, 0, 0, {"prog", "-col", "80", "-RECURSIVE", "D", "S", "x", "y"}},
        {-4, 0, 0, {"prog", "x", "y", "-col", "80", "-RECURSIVE", "D", "S"}},
        {1, 7, 0, {"prog", "x", "-col", "80", "-RECURSIVE", "D", "S", "y"}},
        {0, 0, 2, {"prog", "x", "y", "-col", "80", "-RECURSIVE", "D", "S"}},
    };
    for (const auto &c : cases) {
        diff_xterm_request_t r{};
        r.terminal = "T";
        r.argc = 3;
        r.argv = argv;
        r.leaf = "prog";
        r.operand_count = c.operand_count;
        r.argfile_index = c.argfile_index;
        r.columns_index = c.columns_index;
        r.columns = 80;
        r.offset = 1;
        r.done_file = "D";
        r.status_file = "S";
        diff_xterm_text_t text;
        // Exactly argc plus 19 slots; the last call shows that one slot fewer makes the builder
        // return -1.
        const char *vector[3 + 19];
        int n = diff_xterm_build_argv(&r, &text, vector, 3 + 19);
        ASSERT_GT(n, 0);
        // The tail starts at index 9, after T, -n, prog, -sb, -sl, 5000, -g, the geometry and -e.
        std::vector<std::string> got(vector + 9, vector + n);
        EXPECT_EQ(got, c.after_e) << c.operand_count << " " << c.argfile_index;
        EXPECT_EQ(vector[n], nullptr);
        EXPECT_EQ(diff_xterm_build_argv(&r, &text, vector, 3 + 18), -1);
    }
}

// The search path's relative and empty entries are never used: a program
// named xterm in the current directory is not found.
TEST(WindowTerminal, SearchSkipsRelativeEntries)
{
    // The layout holds xterm in the current directory, an executable bin/xterm, a mode 0644
    // noexec/xterm, and a directory named xterm_dir/xterm.
    fs::path dir = vexa_test::make_temp_dir("window_path");
    fs::create_directories(dir / "bin");
    fs::create_directories(dir / "noexec");
    fs::create_directories(dir / "xterm_dir" / "xterm");
    for (fs::path p : {dir / "xterm", dir / "bin" / "xterm", dir / "noexec" / "xterm"}) {
        std::ofstream(p) << "#!/bin/sh\n";
        chmod(p.c_str(), p.parent_path() == dir / "noexec" ? 0644 : 0755);
    }
    std::string cwd = fs::current_path();
    ASSERT_EQ(chdir(dir.c_str()), 0);

    char out[4096];
    std::string bin = (dir / "bin").string();
    std::string noexec = (dir / "noexec").string();
    std::string xdir = (dir / "xterm_dir").string();
    // Every entry here is relative or empty, so the executable xterm in the current directory is
    // never found.
    EXPECT_EQ(diff_find_in_path("xterm", ".::bin:./", out, sizeof out), -1);
    EXPECT_EQ(diff_find_in_path("xterm", nullptr, out, sizeof out), -1);
    // A file without execute permission and a directory of that name are both rejected.
    EXPECT_EQ(diff_find_in_path("xterm", (noexec + ":" + xdir).c_str(), out, sizeof out), -1);
    // The first absolute, executable match wins. The trailing slash of "bin/" still yields bin +
    // "/xterm" with a single slash.
    ASSERT_EQ(diff_find_in_path("xterm", (".:" + noexec + "::" + bin + "/").c_str(), out, sizeof out), 0);
    EXPECT_EQ(std::string(out), bin + "/xterm");
    // A four-byte buffer cannot hold the path, so the call fails instead of truncating.
    EXPECT_EQ(diff_find_in_path("xterm", bin.c_str(), out, 4), -1);

    ASSERT_EQ(chdir(cwd.c_str()), 0);
    vexa_test::remove_tree(dir);
}

} // namespace
