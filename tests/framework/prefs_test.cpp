// Saved preferences: written atomically, read back by a new process, and a
// damaged file ignored with a warning.
#include <gtest/gtest.h>

#include "test_support.h"
#include "gu/UserPreferenceManager.h"
#include "vk/VkTestHook.h"

#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using vexa_test::make_temp_dir;
using vexa_test::read_file;

// A value with a leading blank, a backslash, a newline, a colon followed by a blank and a tab; it
// must come back byte for byte, so the file's escaping has to cover each of these.
const char kOdd[] = " lead\\back\nnew: colon\ttab";

// Counts the names in a folder other than "." and "..", so hidden files such as a leftover
// temporary file are counted too; a folder that cannot be opened gives 0.
int countEntries(const std::string &dir)
{
    int n = 0;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (e->d_name[0] != '.' || (std::string(e->d_name) != "." && std::string(e->d_name) != ".."))
                ++n;
        closedir(d);
    }
    return n;
}

// The variable is set before the instance is reset, so the next getInstance builds a new manager
// that looks for its file under this home, at home/vexa/probe.prefs for the name "probe".
UserPreferenceManager *fresh(const std::string &configHome)
{
    setenv("XDG_CONFIG_HOME", configHome.c_str(), 1);
    UserPreferenceManager::resetInstance();
    return UserPreferenceManager::getInstance(nullptr, "probe");
}

} // namespace

TEST(Prefs, SavedValuesAreReadByANewProcess)
{
    std::string home = make_temp_dir("prefs");
    UserPreferenceManager *m = fresh(home);
    EXPECT_EQ(m->path(), home + "/vexa/probe.prefs");
    EXPECT_TRUE(m->putBooleanResource("show_line_numbers", false));
    EXPECT_TRUE(m->putBooleanResource("text_file_op*persist_ignore", true));
    EXPECT_TRUE(m->putStringResource("text_file_op*dimensions", "850 620"));
    // A single byte above 0x7f, to check that such bytes pass through the file unchanged.
    EXPECT_TRUE(m->putStringResource("<CR>_substitute", "\xac"));
    EXPECT_TRUE(m->putStringResource("odd", kOdd));
    EXPECT_TRUE(m->putStringResource("empty", ""));
    // Keys that the file could not hold are refused.
    EXPECT_FALSE(m->putStringResource("a:b", "x"));
    // A newline in a key would split its line in two, and an empty key or one with a leading blank
    // could not be told apart when the line is read back.
    EXPECT_FALSE(m->putStringResource("two\nlines", "x"));
    EXPECT_FALSE(m->putStringResource("", "x"));
    EXPECT_FALSE(m->putStringResource(" lead", "x"));
    ASSERT_TRUE(m->save());

    struct stat st;
    ASSERT_EQ(stat(m->path().c_str(), &st), 0);
    // Only the owner may read or write the saved file, whatever the umask.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The folder must hold the prefs file alone: a temporary file that was written and then
    // renamed must not remain.
    EXPECT_EQ(countEntries(home + "/vexa"), 1) << "a temporary file was left behind";

    // Runs this same test binary again, limited to the child test, so the values are read by a
    // process that never held them in memory. The child's exit status is 0 only if all of its
    // expectations passed.
    vexa_test::RunResult child =
        vexa_test::run_program({"/proc/self/exe", "--gtest_filter=PrefsChild.ReadsWhatTheParentSaved"},
                               {.argv0 = "prefs_test", .env = {{"PREFS_CHILD_HOME", home}}});
    EXPECT_EQ(child.status, 0) << "the new process did not read the saved values back\n" << child.out;
}

TEST(PrefsChild, ReadsWhatTheParentSaved)
{
    const char *home = std::getenv("PREFS_CHILD_HOME");
    // Without the variable, this test is running in the normal suite rather than as the child, so
    // it has nothing to read.
    if (!home)
        GTEST_SKIP() << "runs as the second process of Prefs.SavedValuesAreReadByANewProcess";
    UserPreferenceManager *m = fresh(home);
    // Each start value is the opposite of the saved one, so a get that reports success but leaves
    // its argument untouched still fails.
    int lineNumbers = 1;
    bool persist = false;
    PLOX_CString dims, cr, odd, empty;
    EXPECT_TRUE(m->getBooleanResource("show_line_numbers", lineNumbers));
    EXPECT_EQ(lineNumbers, 0);
    EXPECT_TRUE(m->getBooleanResource("text_file_op*persist_ignore", persist));
    EXPECT_TRUE(persist);
    EXPECT_TRUE(m->getStringResource("text_file_op*dimensions", dims));
    EXPECT_STREQ(dims, "850 620");
    EXPECT_TRUE(m->getStringResource("<CR>_substitute", cr));
    EXPECT_STREQ(cr, "\xac");
    EXPECT_TRUE(m->getStringResource("odd", odd));
    EXPECT_STREQ(odd, kOdd);
    EXPECT_TRUE(m->getStringResource("empty", empty));
    EXPECT_STREQ(empty, "");
    // A key never written leaves the value alone.
    int untouched = 7;
    // The get returns false and must not write to its argument.
    EXPECT_FALSE(m->getBooleanResource("show_carriage_returns", untouched));
    EXPECT_EQ(untouched, 7);
}

// A line that cannot be read is skipped with one warning; the lines
// around it count. The file is then left as it is: saving does not write
// over what was skipped.
TEST(Prefs, DamagedLinesAreSkippedAndTheFileKept)
{
    struct Case {
        const char *name;
        std::string bad;
    } cases[] = {
        {"no colon", "this line has no separator\n"}, {"no blank after colon", "show_carriage_returns:true\n"},
        {"bad escape", "odd: half \\q escape\n"},     {"binary", std::string("\0\x01\x02: x\n", 7)},
        {"two bad lines", "one bad\ntwo bad\n"},
    };
    for (const Case &c : cases) {
        std::string home = make_temp_dir("prefs");
        ASSERT_EQ(mkdir((home + "/vexa").c_str(), 0700), 0);
        // The last line ends in a lone backslash with no newline, so it is damaged too. The
        // damaged lines are therefore the bad text's lines plus this one.
        const std::string content = "show_line_numbers: true\n" + c.bad + "after: yes\nodd: ends in \\";
        const std::string file = home + "/vexa/probe.prefs";
        std::ofstream(file, std::ios::binary) << content;
        testing::internal::CaptureStderr();
        UserPreferenceManager *m = fresh(home);
        // A change is made so that save has something to write; it must still refuse, because the
        // file holds lines it could not read.
        m->putBooleanResource("show_tooltips", true);
        EXPECT_FALSE(m->save()) << c.name;
        std::string err = testing::internal::GetCapturedStderr();
        // There is one bad line when its only newline is the last byte. For "one bad\ntwo bad\n",
        // find gives 7, and 7 + 1 is not the size 16, so bad is 2 and the warning counts 3 lines.
        // For the 7-byte binary case, the newline is at 6 and 6 + 1 == 7, so bad is 1.
        const int bad = c.bad.find('\n') + 1 == c.bad.size() ? 1 : 2;
        const std::string warning = ": warning: Ignoring " + std::to_string(bad + 1) +
            " line(s) of the preference file " + file +
            " that cannot be read (the first is line 2); the file is left as it is.\n";
        // The warning must end stderr, come after some prefix, and be the only line written.
        EXPECT_TRUE(err.size() > warning.size() && err.find(warning) == err.size() - warning.size() &&
                    err.find('\n') == err.size() - 1)
            << c.name << ": " << err;
        bool value = false;
        EXPECT_TRUE(m->getBooleanResource("show_line_numbers", value)) << c.name;
        EXPECT_TRUE(value);
        PLOX_CString after;
        EXPECT_TRUE(m->getStringResource("after", after)) << c.name;
        EXPECT_STREQ(after, "yes");
        // "odd" had only the damaged last line, so it must not exist.
        EXPECT_FALSE(m->hasResource("odd")) << c.name;
        // The file is unchanged byte for byte even though a value was put before saving.
        EXPECT_EQ(read_file(file), content) << c.name;
        EXPECT_EQ(countEntries(home + "/vexa"), 1) << c.name;
    }
}

// Only a regular file is read, and without waiting: a FIFO or a folder
// under the name is reported and left alone.
TEST(Prefs, OnlyARegularFileIsRead)
{
    for (const char *kind : {"fifo", "folder"}) {
        std::string home = make_temp_dir("prefs");
        ASSERT_EQ(mkdir((home + "/vexa").c_str(), 0700), 0);
        const std::string file = home + "/vexa/probe.prefs";
        // The FIFO or folder takes the very name the manager reads.
        ASSERT_EQ(std::string(kind) == "fifo" ? mkfifo(file.c_str(), 0600) : mkdir(file.c_str(), 0700), 0);
        vexa_test::RunResult r = vexa_test::run_function([&] {
            // Opening a FIFO with no writer could block forever; the alarm ends the child after 20
            // s, so a wait shows up as a nonzero status.
            alarm(20);
            UserPreferenceManager *m = fresh(home);
            m->putBooleanResource("show_tooltips", true);
            // Status 0 means save refused.
            return m->save() ? 1 : 0;
        });
        EXPECT_EQ(r.status, 0) << kind;
        EXPECT_NE(r.err.find("Unable to read the preference file " + file + ": "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("; it is left as it is.\n"), std::string::npos) << r.err;
        struct stat st;
        // lstat shows the FIFO or folder is still there and of the same type: nothing was renamed
        // over it.
        ASSERT_EQ(lstat(file.c_str(), &st), 0);
        EXPECT_TRUE(std::string(kind) == "fifo" ? S_ISFIFO(st.st_mode) : S_ISDIR(st.st_mode));
        EXPECT_EQ(countEntries(home + "/vexa"), 1) << kind;
    }
}

// A preference file kept elsewhere through a symbolic link (dotfiles in a
// folder of their own) is written through the link: the file it leads to
// takes the new settings, the link stays a link, and neither folder keeps
// anything else. A link to no file is left as it is, with the warning.
TEST(Prefs, ALinkedFileIsWrittenThroughItsLink)
{
    // A target that starts with '@' stands for an absolute path under the home:
    // "@dotfiles/probe.prefs" becomes home + "/dotfiles/probe.prefs".
    struct Case {
        const char *name;
        std::vector<std::pair<std::string, std::string>> links; // in the home: leaf, target
        bool target;                                            // dotfiles/probe.prefs exists
    } cases[] = {
        {"a relative link", {{"vexa/probe.prefs", "../dotfiles/probe.prefs"}}, true},
        {"an absolute link", {{"vexa/probe.prefs", "@dotfiles/probe.prefs"}}, true},
        {"a chain of links", {{"vexa/probe.prefs", "../step"}, {"step", "dotfiles/probe.prefs"}}, true},
        {"a linked folder", {{"vexa", "dotfiles"}}, true},
        {"a link to no file", {{"vexa/probe.prefs", "../dotfiles/probe.prefs"}}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string home = make_temp_dir("prefs");
        ASSERT_EQ(mkdir((home + "/dotfiles").c_str(), 0700), 0);
        // When "vexa" is itself the link, it must not also be made as a folder.
        if (c.links.front().first != "vexa") {
            ASSERT_EQ(mkdir((home + "/vexa").c_str(), 0700), 0);
        }
        const std::string file = home + "/dotfiles/probe.prefs";
        // The existing target holds a key that the program never sets; it must survive the save.
        if (c.target)
            std::ofstream(file) << "show_line_numbers: on\nkept: yes\n";
        for (const auto &[leaf, target] : c.links) {
            // Each link is created at home/leaf. Absolute targets are expanded, and relative ones
            // are stored as given, so they resolve from the link's own folder.
            ASSERT_EQ(symlink(target[0] == '@' ? (home + "/" + target.substr(1)).c_str() : target.c_str(),
                              (home + "/" + leaf).c_str()),
                      0);
        }

        testing::internal::CaptureStderr();
        UserPreferenceManager *m = fresh(home);
        m->putBooleanResource("show_line_numbers", false);
        const bool saved = m->save();
        const std::string err = testing::internal::GetCapturedStderr();

        const std::string link = home + "/vexa/probe.prefs";
        struct stat st = {};
        // The first link of the case is checked with lstat: the vexa folder link, or the file
        // link.
        ASSERT_EQ(lstat(c.links.front().first == "vexa" ? (home + "/vexa").c_str() : link.c_str(), &st), 0);
        EXPECT_TRUE(S_ISLNK(st.st_mode)) << "the link was replaced";
        for (const auto &[leaf, target] : c.links) {
            char text[1024] = {};
            // The zeroed buffer, read with one byte less than its size, keeps the text
            // NUL-terminated.
            ASSERT_GT(readlink((home + "/" + leaf).c_str(), text, sizeof text - 1), 0);
            EXPECT_EQ(text, target[0] == '@' ? home + "/" + target.substr(1) : target);
        }
        if (c.target) {
            EXPECT_TRUE(saved);
            EXPECT_EQ(err, "");
            // The saved file starts with a header line, keeps "kept", writes the new value as
            // "false", and puts "kept" before "show_line_numbers", which is not the order of the
            // old file.
            EXPECT_EQ(read_file(file),
                      "# Saved preferences; rewritten on exit.\nkept: yes\nshow_line_numbers: false\n");
            ASSERT_EQ(stat(file.c_str(), &st), 0);
            EXPECT_EQ(st.st_mode & 0777, 0600u);
        } else {
            EXPECT_FALSE(saved);
            EXPECT_NE(err.find(": warning: Unable to read the preference file " + link +
                               ": it is a symbolic link to no file; it is left as it is.\n"),
                      std::string::npos)
                << err;
            // A single newline, at the end, means the warning is the only line.
            EXPECT_EQ(err.find('\n'), err.size() - 1) << "one warning: " << err;
        }
        // The target's folder holds the target alone, or nothing when there was no target: no
        // temporary file is left beside it.
        EXPECT_EQ(vexa_test::list_dir(home + "/dotfiles"),
                  c.target ? std::vector<std::string>{"probe.prefs"} : std::vector<std::string>{});
        if (c.links.front().first != "vexa") {
            EXPECT_EQ(vexa_test::list_dir(home + "/vexa"), std::vector<std::string>{"probe.prefs"});
        }
        // Each case gets a fresh home, so the links do not carry over into the next case.
        vexa_test::remove_tree(home);
    }
}

TEST(Prefs, CommentsAndBlankLinesAreNotDamage)
{
    std::string home = make_temp_dir("prefs");
    ASSERT_EQ(mkdir((home + "/vexa").c_str(), 0700), 0);
    // The "key" line holds a second ": ". Only the first one separates, and the rest is the value.
    std::ofstream(home + "/vexa/probe.prefs") << "# note\n\nshow_line_numbers: off\nkey: a: b\n";
    testing::internal::CaptureStderr();
    UserPreferenceManager *m = fresh(home);
    // Comments and blank lines give no warning.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    int v = 1;
    EXPECT_TRUE(m->getBooleanResource("show_line_numbers", v));
    EXPECT_EQ(v, 0);
    PLOX_CString s;
    EXPECT_TRUE(m->getStringResource("key", s));
    EXPECT_STREQ(s, "a: b");
    // A value that is no boolean reads as absent.
    m->putStringResource("flag", "maybe");
    bool b = true;
    // The put succeeds, but "maybe" is not read as a boolean, so the get fails and b keeps true.
    EXPECT_FALSE(m->getBooleanResource("flag", b));
    EXPECT_TRUE(b);
}

TEST(Prefs, FailedSaveLeavesNothingBehind)
{
    std::string home = make_temp_dir("prefs");
    UserPreferenceManager *m = fresh(home);
    m->putStringResource("k", "v");
    // The target is a directory: the new file cannot be renamed onto it.
    std::string blocked = home + "/blocked";
    ASSERT_EQ(mkdir(blocked.c_str(), 0700), 0);
    // The folder is not empty, so the finished file cannot be renamed onto it.
    ASSERT_EQ(mkdir((blocked + "/inside").c_str(), 0700), 0);
    testing::internal::CaptureStderr();
    EXPECT_FALSE(m->save(blocked.c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to save the preferences to " + blocked),
              std::string::npos);
    // Only "blocked" is in the home: the temporary file was removed after the failed rename.
    EXPECT_EQ(countEntries(home), 1) << "the temporary file was not removed";
    // The directory part is a plain file.
    std::string file = home + "/plain";
    std::ofstream(file) << "x";
    testing::internal::CaptureStderr();
    // The parent of the target is a regular file, so no file can be made there.
    EXPECT_FALSE(m->save((file + "/p.prefs").c_str()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Unable to save"), std::string::npos);
    // The plain file must not be touched by the failed save.
    EXPECT_EQ(read_file(file), "x");
}

TEST(TestHook, InertWithoutItsVariable)
{
    unsetenv("VEXA_TEST_HOOK");
    // With the variable unset, no hook object exists.
    EXPECT_EQ(VkTestHook::instance(), nullptr);
}
