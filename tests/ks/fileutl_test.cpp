/*
 * Tests the file utilities. They cover stat with and without following links, path splitting and
 * absolute paths, temporary files and copying. They also cover new files that take their final
 * name only on commit, removal of listed paths when a signal ends the process, byte comparison
 * checked against cmp, and a reader that gives lines from the end, checked against tac. The
 * fixture gives each test a fresh temporary folder and removes it afterwards. Tests that raise
 * signals run their body in a child through run_function and rebuild the folder after each case,
 * so every case starts empty.
 */
#include "test_support.h"
#include "ks/ks.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace vexa_test;

namespace {

class FileutlTest : public ::testing::Test {
protected:
    void SetUp() override { dir = make_temp_dir(); }
    void TearDown() override { remove_tree(dir); }
    // path("") gives the folder with a trailing slash, which the stat cases expect to be a
    // directory.
    std::string path(const std::string &leaf) const { return dir + "/" + leaf; }
    std::string dir;
};

TEST_F(FileutlTest, StatTellsTypesAndSizes)
{
    write_file(path("f"), "12345");
    // The link target is relative, so it resolves to "f" inside the same folder.
    ASSERT_EQ(symlink("f", path("l").c_str()), 0);
    struct Case {
        std::string name;
        // A flag of 1 follows links, so "l" reports the regular file. A flag of 0 reports the link
        // itself.
        int flag, rc, type;
    } cases[] = {
        {"f", 1, 0, FILEUTL_TYPE_REGULAR},
        {"l", 1, 0, FILEUTL_TYPE_REGULAR},
        {"l", 0, 0, FILEUTL_TYPE_LINK},
        {"", 1, 0, FILEUTL_TYPE_DIRECTORY},
        {"missing", 1, -1, 0},
    };
    for (const auto &c : cases) {
        fileutl_status_t st{};
        EXPECT_EQ(fileutl_stat(path(c.name).c_str(), c.flag, &st), c.rc) << c.name;
        if (c.rc == 0) {
            EXPECT_EQ(st.type, c.type) << c.name;
        } else {
            // A failed stat answers -1 and leaves errno set, here to ENOENT.
            EXPECT_EQ(errno, ENOENT);
        }
    }
    fileutl_status_t st{};
    fileutl_stat(path("f").c_str(), 1, &st);
    // The size also comes as two halves; 5 bytes fit in the low half, so the high half is 0.
    EXPECT_EQ(st.size, 5u);
    EXPECT_EQ(st.size_low, 5u);
    EXPECT_EQ(st.size_high, 0u);
}

TEST(Fileutl, LargeFilesAreRefusedWithAMessage)
{
    // The arguments are the low and high halves of a size. 0xffffffff with a high half of 0 is the
    // largest size accepted, and it passes silently.
    RunResult small = run_function([] { return fileutl_chk_large_file_overflow(0xffffffffu, 0, "f"); });
    EXPECT_EQ(small.status, 0);
    EXPECT_EQ(small.err, "");
    RunResult large = run_function([] {
        imsg_set_app_name("t");
        // Any nonzero high half means 4 GiB or more, so the call answers 1 and names the file on
        // standard error.
        return fileutl_chk_large_file_overflow(0, 1, "big.txt");
    });
    EXPECT_EQ(large.status, 1);
    EXPECT_EQ(large.err, "t: error: file \"big.txt\" is too large (4 GiB or more)\n");
}

TEST(Fileutl, StripLeafSplitsAtTheLastSlash)
{
    // Both buffer sizes include the terminating NUL. On overflow, each part is cut to size-1
    // characters and the call answers 1: a leaf size of 5 gives "aver", and a dir size of 5 gives
    // "long". A path without a slash gives an empty dir. "/x" keeps the root "/". A trailing slash
    // gives an empty leaf.
    struct Case {
        const char *path;
        int dir_size, leaf_size;
        const char *dir, *leaf;
        int rc;
    } cases[] = {
        {"/usr/bin/vexa_kestrin", 1024, 256, "/usr/bin", "vexa_kestrin", 0},
        {"merge", 1024, 256, "", "merge", 0},
        {"./compare", 1024, 256, ".", "compare", 0},
        {"/x", 1024, 256, "/", "x", 0},
        {"a/b/", 1024, 256, "a/b", "", 0},
        {"dir/averylongleaf", 1024, 5, "dir", "aver", 1},
        {"longdirectory/x", 5, 256, "long", "x", 1},
    };
    for (const auto &c : cases) {
        // Both buffers start as "junk", so an expected empty string shows that the call really
        // wrote it.
        char dir[1024] = "junk", leaf[256] = "junk";
        EXPECT_EQ(fileutl_strip_leaf(c.path, c.dir_size, dir, c.leaf_size, leaf), c.rc) << c.path;
        EXPECT_STREQ(dir, c.dir) << c.path;
        EXPECT_STREQ(leaf, c.leaf) << c.path;
    }
}

TEST(Fileutl, AbsolutePathsAreLexicallyClean)
{
    char cwd[1024];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    std::string here = cwd;
    struct Case {
        const char *path;
        std::string expected;
    } cases[] = {
        {"/a/./b//c/../d", "/a/b/d"}, {"/", "/"}, {"/..", "/"}, {".", here}, {"x/y/..", here + "/x"},
    };
    for (const auto &c : cases) {
        char out[1024];
        EXPECT_EQ(fileutl_abspn(c.path, out, sizeof out), 0) << c.path;
        EXPECT_EQ(std::string(out), c.expected) << c.path;
    }
    char tiny[4];
    // "/abcdef" cannot fit four bytes, and the answer is negative.
    EXPECT_LT(fileutl_abspn("/abcdef", tiny, sizeof tiny), 0);
}

TEST_F(FileutlTest, TemporaryFilesAreNewPrivateAndKeepTheExtension)
{
    char first[1024], second[1024];
    // The last four arguments, as used here, are a leaf name (null for none), a buffer for the
    // chosen path and its size.
    FILE *a = fileutl_tmpfile_ext(dir.c_str(), 0, nullptr, first, sizeof first);
    FILE *b = fileutl_tmpfile_ext(dir.c_str(), 0, nullptr, second, sizeof second);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_STRNE(first, second);
    EXPECT_EQ(std::string(first).rfind(dir + "/", 0), 0u);
    struct stat st {};
    ASSERT_EQ(stat(first, &st), 0);
    // Only the owner may read and write the new file, and it starts empty.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    EXPECT_EQ(st.st_size, 0);
    fputs("written", a);
    fclose(a);
    fclose(b);
    EXPECT_EQ(read_file(first), "written");

    char page[1024];
    FILE *c = fileutl_tmpfile_ext(dir.c_str(), 0, "diff page.html", page, sizeof page);
    ASSERT_NE(c, nullptr);
    fclose(c);
    std::string name = page;
    EXPECT_EQ(name.rfind(dir + "/diff page.", 0), 0u) << name;
    // A unique part is put before the extension, so "diff page.html" becomes "diff
    // page.<unique>.html" in the given folder.
    EXPECT_EQ(name.substr(name.size() - 5), ".html") << name;

    // A leaf cannot lead the file out of the directory.
    char escaped[1024];
    FILE *d = fileutl_tmpfile_ext(dir.c_str(), 0, "../../evil.txt", escaped, sizeof escaped);
    ASSERT_NE(d, nullptr);
    fclose(d);
    // The directory parts of the leaf are dropped, so the file lands directly in dir as
    // "evil.<unique>.txt".
    EXPECT_EQ(std::string(escaped).rfind(dir + "/evil.", 0), 0u) << escaped;

    char small[8];
    errno = 0;
    // Eight bytes cannot hold the path, so the call fails with ENAMETOOLONG.
    EXPECT_EQ(fileutl_tmpfile_ext(dir.c_str(), 0, nullptr, small, sizeof small), nullptr);
    EXPECT_EQ(errno, ENAMETOOLONG);
    // A folder that does not exist fails with ENOENT.
    EXPECT_EQ(fileutl_tmpfile_ext((dir + "/missing").c_str(), 0, nullptr, first, sizeof first), nullptr);
    EXPECT_EQ(errno, ENOENT);
}

TEST_F(FileutlTest, TemporaryFilesGoToTmpdirByDefault)
{
    RunResult r = run_function([&] {
        // Set inside the child, so the test process keeps its own TMPDIR; a null folder then falls
        // back to it.
        setenv("TMPDIR", dir.c_str(), 1);
        char name[1024];
        FILE *f = fileutl_tmpfile_ext(nullptr, 0, nullptr, name, sizeof name);
        if (!f)
            return 2;
        fclose(f);
        printf("%s", name);
        return 0;
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind(dir + "/", 0), 0u) << r.out;
}

TEST_F(FileutlTest, CopyMakesOrReplacesTheDestination)
{
    std::string big(300000, '\0');
    // Each byte depends on its position, so a block copied to the wrong place would show.
    for (size_t i = 0; i < big.size(); i++)
        big[i] = static_cast<char>(i * 31 % 251);
    write_file(path("src"), big);
    EXPECT_EQ(fileutl_cp(path("src").c_str(), path("new").c_str(), 4096), 0);
    EXPECT_EQ(read_file(path("new")), big);
    write_file(path("old"), std::string(400000, 'x'));
    // With 1 instead of 4096 as the last argument the copy must be the same. The 400000-byte old
    // file must shrink to the source's size.
    EXPECT_EQ(fileutl_cp(path("src").c_str(), path("old").c_str(), 1), 0);
    EXPECT_EQ(read_file(path("old")), big) << "a longer destination is truncated";
}

TEST_F(FileutlTest, CopyFailuresAnswerMinusFourAndLeaveNothingBehind)
{
    write_file(path("src"), "data\n");
    ASSERT_EQ(symlink(path("target").c_str(), path("link").c_str()), 0);
    ASSERT_EQ(mkdir(path("d").c_str(), 0700), 0);
    struct Case {
        std::string source, destination;
        int err;
    } cases[] = {
        {path("missing"), path("out1"), ENOENT},
        {path("d"), path("out2"), EISDIR},
        {path("src"), path("nodir/out"), ENOENT},
        {path("src"), path("link"), ELOOP}, // links at the destination are not followed
        {path("src"), path("src"), EINVAL}, // never truncate the source onto itself
    };
    for (const auto &c : cases) {
        errno = 0;
        EXPECT_EQ(fileutl_cp(c.source.c_str(), c.destination.c_str(), 4096), -4) << c.destination;
        EXPECT_EQ(errno, c.err) << c.destination;
    }
    // The link's target never appears, because a link at the destination is refused rather than
    // followed.
    EXPECT_NE(access(path("out1").c_str(), F_OK), 0);
    EXPECT_NE(access(path("out2").c_str(), F_OK), 0);
    EXPECT_NE(access(path("target").c_str(), F_OK), 0);
    EXPECT_EQ(read_file(path("src")), "data\n");
}

// The files of the test folder, sorted.
std::vector<std::string> leaves(const std::string &dir)
{
    // Only names are kept, and they are sorted, so a listing can be compared with a literal
    // vector.
    std::vector<std::string> found;
    for (const auto &e : std::filesystem::directory_iterator(dir))
        found.push_back(e.path().filename().string());
    std::sort(found.begin(), found.end());
    return found;
}

TEST_F(FileutlTest, NewFilesTakeTheirNameOnlyWhenWhole)
{
    fileutl_new_t *f = fileutl_new_open(path("out").c_str());
    ASSERT_NE(f, nullptr);
    // Writing goes to a hidden temporary ".out.<unique>" in the same folder, which is the one
    // entry until the commit.
    EXPECT_EQ(std::string(f->temp_path).rfind(path(".out."), 0), 0u) << f->temp_path;
    fputs("whole\n", f->stream);
    EXPECT_EQ(leaves(dir).size(), 1u);
    EXPECT_NE(access(path("out").c_str(), F_OK), 0) << "no name before the commit";
    // The commit gives the temporary the final name, so "out" appears and the temporary is gone.
    EXPECT_EQ(fileutl_new_commit(f), 0);
    EXPECT_EQ(read_file(path("out")), "whole\n");
    EXPECT_EQ(leaves(dir), std::vector<std::string>{"out"});

    // An existing name is refused at the start and at the end.
    errno = 0;
    EXPECT_EQ(fileutl_new_open(path("out").c_str()), nullptr);
    EXPECT_EQ(errno, EEXIST);
    f = fileutl_new_open(path("late").c_str());
    ASSERT_NE(f, nullptr);
    fputs("mine\n", f->stream);
    // Another writer takes the name between open and commit.
    write_file(path("late"), "theirs\n");
    errno = 0;
    // The commit refuses with EEXIST rather than overwrite, keeps their file, and removes its own
    // temporary, since only "late" and "out" remain.
    EXPECT_EQ(fileutl_new_commit(f), -1);
    EXPECT_EQ(errno, EEXIST);
    EXPECT_EQ(read_file(path("late")), "theirs\n");

    // Discarding leaves nothing.
    f = fileutl_new_open(path("dropped").c_str());
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fileutl_new_discard(f), 0);
    EXPECT_EQ(leaves(dir), (std::vector<std::string>{"late", "out"}));
}

// Every signal that ends a run removes the unfinished file and then ends
// the process as it would have, so that the status tells the signal.
TEST_F(FileutlTest, NewFilesAreRemovedByASignalThatEndsTheProcess)
{
    // For each signal listed by pfm_ending_signals, the child sets the default action, turns off
    // core files, opens a new file and raises the signal.
    int count = 0;
    const int *ending = pfm_ending_signals(&count);
    ASSERT_GT(count, 0);
    for (int i = 0; i < count; ++i) {
        const int signal_number = ending[i];
        RunResult c = run_function([&] {
            // At its default, as a program starts (the test ignores
            // SIGPIPE); those whose default dumps a core leave none here.
            std::signal(signal_number, SIG_DFL);
            struct rlimit none = {0, 0};
            setrlimit(RLIMIT_CORE, &none);
            fileutl_new_t *f = fileutl_new_open(path("out").c_str());
            if (!f)
                return 3;
            // With a pending new file, the signal must remove the temporary and still end the
            // process. The status 128 + signal is how run_function reports a child killed by that
            // signal.
            raise(signal_number);
            // Reached only if the signal did not end the child.
            return 4;
        });
        EXPECT_EQ(c.status, 128 + signal_number) << strsignal(signal_number);
        EXPECT_TRUE(leaves(dir).empty()) << strsignal(signal_number) << ": " << leaves(dir)[0];
        // The next signal gets a fresh, empty folder.
        remove_tree(dir);
        dir = make_temp_dir();
    }
}

// A signal that the program (or a tool around it) catches, or ignores,
// stays so: it need not end the run, so it removes nothing.
TEST_F(FileutlTest, CaughtAndIgnoredSignalsAreLeftAlone)
{
    for (bool caught : {true, false}) {
        RunResult c = run_function([&] {
            // The caught handler uses write(), not stdio, to print from inside the signal. With
            // SIG_IGN the signal has no effect.
            if (pfm_signal(SIGUSR1, caught ? [](int) { (void)write(1, "caught ", 7); } : SIG_IGN) != 0)
                return 2;
            fileutl_new_t *f = fileutl_new_open(path("out").c_str());
            if (!f)
                return 3;
            raise(SIGUSR1);
            struct stat st;
            // The temporary must survive the signal, so the later commit can still name it "out".
            if (stat(f->temp_path, &st) != 0)
                return 4;
            return fileutl_new_commit(f) == 0 ? 0 : 5;
        });
        EXPECT_EQ(c.status, 0) << caught;
        EXPECT_EQ(c.out, caught ? "caught " : "");
        EXPECT_EQ(leaves(dir), std::vector<std::string>{"out"});
        remove_tree(dir);
        dir = make_temp_dir();
    }
}

// The signals are taken only while something is on the list: once the
// last path leaves it, the program's dispositions are as they were.
TEST_F(FileutlTest, SignalsAreTakenOnlyWhileAPathIsListed)
{
    RunResult c = run_function([&] {
        // Asking with a null new action reads the current disposition without changing it.
        auto handler = [] {
            struct sigaction now {};
            sigaction(SIGUSR2, nullptr, &now);
            return now.sa_handler;
        };
        std::signal(SIGUSR2, SIG_DFL);
        fileutl_new_t *a = fileutl_new_open(path("a").c_str());
        fileutl_new_t *b = fileutl_new_open(path("b").c_str());
        // Two new files are pending, so the library must have taken SIGUSR2 from its default.
        if (!a || !b || handler() == SIG_DFL)
            return 3;
        if (fileutl_new_commit(a) != 0 || handler() == SIG_DFL)
            return 4; // b is still unfinished
        // Discarding the last pending file must restore SIG_DFL; the failing statuses 3 to 5 each
        // mark one step.
        if (fileutl_new_discard(b) != 0 || handler() != SIG_DFL)
            return 5;
        return 0;
    });
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(leaves(dir), std::vector<std::string>{"a"});
}

// Asked to replace, the new file takes an existing name at the end, with
// the mode of the file it replaces; a dangling link is replaced as a name;
// a folder is never replaced.
TEST_F(FileutlTest, NewFilesReplaceOnlyWhenAsked)
{
    write_file(path("out"), "old\n");
    ASSERT_EQ(chmod(path("out").c_str(), 0640), 0);
    fileutl_new_t *f = fileutl_new_open_ext(path("out").c_str(), FILEUTL_NEW_REPLACE);
    ASSERT_NE(f, nullptr);
    fputs("new\n", f->stream);
    // With FILEUTL_NEW_REPLACE the old content stays readable until the commit swaps it.
    EXPECT_EQ(read_file(path("out")), "old\n") << "the old file stays until the commit";
    EXPECT_EQ(fileutl_new_commit(f), 0);
    EXPECT_EQ(read_file(path("out")), "new\n");
    struct stat st = {};
    ASSERT_EQ(stat(path("out").c_str(), &st), 0);
    // The new file takes the 0640 mode of the file it replaced, not the mode a fresh file would
    // get.
    EXPECT_EQ(st.st_mode & 07777, 0640u);

    ASSERT_EQ(symlink("nowhere", path("dangling").c_str()), 0);
    // Without replace, even a link that points nowhere counts as a taken name.
    EXPECT_EQ(fileutl_new_open(path("dangling").c_str()), nullptr) << "a dangling link is a name taken";
    f = fileutl_new_open_ext(path("dangling").c_str(), FILEUTL_NEW_REPLACE);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fileutl_new_commit(f), 0);
    // lstat shows that the name itself now holds a regular file, rather than the link being
    // followed to "nowhere".
    ASSERT_EQ(lstat(path("dangling").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));

    ASSERT_EQ(mkdir(path("folder").c_str(), 0755), 0);
    errno = 0;
    // A folder is refused at open with EISDIR, and no temporary is left, as the final listing
    // shows.
    EXPECT_EQ(fileutl_new_open_ext(path("folder").c_str(), FILEUTL_NEW_REPLACE), nullptr);
    EXPECT_EQ(errno, EISDIR);
    EXPECT_EQ(leaves(dir), (std::vector<std::string>{"dangling", "folder", "out"}));
}

// Paths registered for removal go when a signal ends the process: files,
// then the folders they were in. A path that by then names a file other
// than the one registered (again, with its identity) stays, and so does a
// path taken off the list.
TEST_F(FileutlTest, RegisteredPathsGoWithAnEndingSignal)
{
    for (int signal_number : {SIGINT, SIGTERM, SIGHUP}) {
        RunResult c = run_function([&] {
            mkdir(path("folder").c_str(), 0700);
            write_file(path("folder/inner"), "x");
            write_file(path("plain"), "x");
            write_file(path("kept"), "x");
            write_file(path("replaced"), "x");
            struct stat made = {};
            if (stat(path("replaced").c_str(), &made) != 0)
                return 3;
            // Registered first, so the folder comes before what it holds.
            if (fileutl_remove_on_signal(path("folder").c_str(), nullptr) != 0 ||
                fileutl_remove_on_signal(path("folder/inner").c_str(), nullptr) != 0 ||
                fileutl_remove_on_signal(path("plain").c_str(), nullptr) != 0 ||
                fileutl_remove_on_signal(path("kept").c_str(), nullptr) != 0 ||
                fileutl_remove_on_signal(path("replaced").c_str(), nullptr) != 0 ||
                fileutl_remove_on_signal(path("replaced").c_str(), &made) != 0)
                return 4;
            // Taking "kept" off the list saves it from the signal.
            fileutl_keep_on_signal(path("kept").c_str());
            unlink(path("replaced").c_str());
            write_file(path("other"), "theirs");
            // "replaced" was listed again with its stat identity; the name now holds another file,
            // so it must survive with the other writer's content.
            rename(path("other").c_str(), path("replaced").c_str());
            raise(signal_number);
            return 5;
        });
        EXPECT_EQ(c.status, 128 + signal_number);
        EXPECT_EQ(leaves(dir), (std::vector<std::string>{"kept", "replaced"}));
        EXPECT_EQ(read_file(path("replaced")), "theirs");
        remove_tree(dir);
        dir = make_temp_dir();
    }
}

TEST_F(FileutlTest, CompareAgreesWithCmp)
{
    std::string base(100000, 'a');
    std::string late = base;
    late[99999] = 'b';
    struct Case {
        std::string a, b;
    } cases[] = {{"", ""},     {"x\n", "x\n"}, {"x\n", "y\n"},    {"x\n", "x"},
                 {base, base}, {base, late},   {base, base + "z"}};
    int n = 0;
    for (const auto &c : cases) {
        std::string number = std::to_string(n);
        std::string pa = path(std::string(1, 'a').append(number)), pb = path(std::string(1, 'b').append(number));
        n++;
        write_file(pa, c.a);
        write_file(pb, c.b);
        int same = -1;
        ASSERT_EQ(fileutl_cmp(pa.c_str(), pb.c_str(), 0, &same), 0);
        // cmp -s answers 0 for equal files and 1 for different ones; anything higher means it
        // failed to run, which the next line rejects.
        int status = run_program({"/usr/bin/cmp", "-s", pa, pb}).status;
        ASSERT_LE(status, 1) << "cmp did not run";
        // `same` is 1 for equal and 0 for different, the reverse of cmp's status.
        EXPECT_EQ(same, status == 0 ? 1 : 0) << n;
    }
    int same = -1;
    // A file compared with itself is the same.
    EXPECT_EQ(fileutl_cmp(path("a1").c_str(), path("a1").c_str(), 0, &same), 0);
    EXPECT_EQ(same, 1);
}

TEST_F(FileutlTest, CompareFailuresSayWhichFile)
{
    write_file(path("a"), "x");
    struct Case {
        std::string a, b, message;
    } cases[] = {
        {path("a"), path("missing"), "cannot read \"" + path("missing") + "\": No such file or directory"},
        {dir, path("a"), "cannot read \"" + dir + "\": Is a directory"},
    };
    for (const auto &c : cases) {
        RunResult r = run_function([&] {
            int same = -1;
            // The status packs the return value times ten plus whether `same` changed, so 10 means
            // the call answered 1 and left `same` at -1.
            return fileutl_cmp(c.a.c_str(), c.b.c_str(), 0, &same) * 10 + (same == -1 ? 0 : 1);
        });
        EXPECT_EQ(r.status, 10) << "fails and leaves the answer alone";
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
}

// Lines read backwards, joined in reading order.
std::string read_backwards(const std::string &file, int buffer_size, int *failures = nullptr)
{
    FILE *f = fopen(file.c_str(), "rb");
    fileutl_bw_t *r = fileutl_bw_start(f, 1);
    std::string joined;
    std::vector<char> buffer(static_cast<size_t>(buffer_size));
    int unused = 0, at_start = 0;
    for (;;) {
        char *line = fileutl_bw_fgets(buffer.data(), buffer_size, r, &unused, &at_start);
        if (!line) {
            if (!at_start && failures)
                ++*failures;
            break;
        }
        joined += line;
        joined += '\x1e'; // record separator, to see the line boundaries
    }
    fileutl_bw_stop(r);
    fclose(f);
    return joined;
}

// tac with "\n" as separator prints the lines in reverse order, which is the reference for reading
// backwards.
std::string tac(const std::string &file) { return run_program({"/usr/bin/tac", "-s", "\n", file}).out; }

TEST_F(FileutlTest, BackwardsReaderGivesWholeLinesFromTheEnd)
{
    struct Case {
        std::string text, lines;
    } cases[] = {
        {"", ""},
        {"one\n", "one\n\x1e"},
        {"one\ntwo\nthree\n", "three\n\x1etwo\n\x1eone\n\x1e"},
        {"one\ntwo", "two\x1eone\n\x1e"},
        {"\n\n", "\n\x1e\n\x1e"},
        {"a\r\nb\r\n",
         "b\r\n\x1e"
         "a\r\n\x1e"},
    };
    for (const auto &c : cases) {
        write_file(path("f"), c.text);
        EXPECT_EQ(read_backwards(path("f"), 4096), c.lines) << c.text;
    }
}

TEST_F(FileutlTest, BackwardsReaderAgreesWithTacAcrossBlocks)
{
    // Lines of every length around and far beyond the reader's block.
    std::mt19937 random(7);
    std::string text;
    for (int i = 0; i < 400; i++) {
        size_t length = random() % 5 == 0 ? random() % 200000 : random() % 120;
        text.append(length, static_cast<char>('a' + random() % 26));
        // The last character of each line cycles through 0 to 9, so neighbouring lines always
        // differ and swapped lines would not compare equal.
        text += static_cast<char>('0' + i % 10); // lines differ from their neighbours
        text += '\n';
    }
    write_file(path("f"), text);
    // A 256 KiB buffer holds even the longest line, so no line overflows.
    std::string lines = read_backwards(path("f"), 256 * 1024);
    std::string joined;
    // The separators are dropped so that the result compares directly with tac's output.
    for (char ch : lines)
        if (ch != '\x1e')
            joined += ch;
    EXPECT_EQ(joined, tac(path("f")));
}

TEST_F(FileutlTest, BackwardsReaderKeepsALineTooLongForTheBuffer)
{
    std::string long_line(5000, 'x');
    write_file(path("f"), "first\n" + long_line + "\nlast\n");
    FILE *f = fopen(path("f").c_str(), "rb");
    fileutl_bw_t *r = fileutl_bw_start(f, 1);
    char small[4096], large[8000];
    int unused = 0, at_start = 0;
    ASSERT_NE(fileutl_bw_fgets(small, sizeof small, r, &unused, &at_start), nullptr);
    EXPECT_STREQ(small, "last\n");
    errno = 0;
    EXPECT_EQ(fileutl_bw_fgets(small, sizeof small, r, &unused, &at_start), nullptr);
    // A line longer than the buffer fails with EOVERFLOW and at_start 0. The line is not consumed:
    // the next call with a larger buffer returns it whole.
    EXPECT_EQ(errno, EOVERFLOW);
    EXPECT_EQ(at_start, 0);
    ASSERT_NE(fileutl_bw_fgets(large, sizeof large, r, &unused, &at_start), nullptr);
    EXPECT_EQ(std::string(large), long_line + "\n");
    ASSERT_NE(fileutl_bw_fgets(small, sizeof small, r, &unused, &at_start), nullptr);
    EXPECT_STREQ(small, "first\n");
    // At the start of the file the reader answers null, sets at_start to 1 and leaves the buffer
    // empty.
    EXPECT_EQ(fileutl_bw_fgets(small, sizeof small, r, &unused, &at_start), nullptr);
    EXPECT_EQ(at_start, 1);
    EXPECT_STREQ(small, "");
    fileutl_bw_stop(r);
    fclose(f);
}

} // namespace
