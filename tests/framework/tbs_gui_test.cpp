// Version-extended path names and the web browser started on a file.
#include <gtest/gtest.h>

#include "test_support.h"
#include "tbs/tbs_gui.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/wait.h>
#include <cstdlib>
#include <fstream>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using vexa_test::make_temp_dir;
using vexa_test::read_file;

// chmod after writing sets the exact mode whatever the umask; 0755 makes the script runnable.
void writeFile(const std::string &path, const std::string &text, mode_t mode = 0644)
{
    std::ofstream(path) << text;
    chmod(path.c_str(), mode);
}

// Reads both pipes to their end, as the program's input handlers do.
void drain(tbs_subprocess_t &proc, std::string &out, std::string &err)
{
    // The two arrays run in parallel, and which[] maps each poll slot back to its pipe, since a
    // closed pipe leaves the poll set.
    int *fds[2] = {&proc.stdout_fd, &proc.stderr_fd};
    std::string *texts[2] = {&out, &err};
    bool open[2] = {true, true};
    while (open[0] || open[1]) {
        pollfd p[2];
        int n = 0, which[2];
        for (int i = 0; i < 2; ++i)
            if (open[i]) {
                p[n] = {*fds[i], POLLIN, 0};
                which[n++] = i;
            }
        // More than 10 s with neither pipe ready fails the test and returns from drain.
        ASSERT_GT(poll(p, (nfds_t)n, 10000), 0) << "browser output stalled";
        for (int k = 0; k < n; ++k) {
            if (!p[k].revents)
                continue;
            char buf[4096];
            ssize_t r = read(p[k].fd, buf, sizeof buf);
            // A read of 0 (end of file) or an error closes that pipe; the loop ends once both are
            // closed.
            if (r <= 0)
                open[which[k]] = false;
            else
                texts[which[k]]->append(buf, (size_t)r);
        }
    }
}

// Checks up to 1000 times, 10 ms apart, which is about 10 s in all. Returns 1 as soon as the check
// reports that the process has ended, and 0 if it never did.
int waitEnded(tbs_subprocess_t &proc)
{
    for (int i = 0; i < 1000; ++i) {
        if (tbs_web_check_subprocess(&proc, nullptr, nullptr) == 1)
            return 1;
        usleep(10000);
    }
    return 0;
}

} // namespace

TEST(TbsPname, MarkerAndSuffixIndex)
{
    unsetenv("VEXA_VERSION_MARKER");
    char marker[TBS_VERSION_MARKER_SIZE];
    // With no variable set, the default marker is "@~" and the call returns 0.
    ASSERT_EQ(tbs_version_ext_pname(marker, 0, 0), 0);
    EXPECT_STREQ(marker, "@~");

    struct Case {
        const char *path;
        // index is where the marker starts. In "dir/file.c@~/main/3", "dir/file.c" is 10
        // characters, so the index is 10; in "a@~" it is 1.
        int found;
        int index;
    } cases[] = {
        {"dir/file.c@~/main/3", 1, 10},
        {"file.c", 0, -1},
        {"@~/main/3", 0, -1}, // no name before the marker
        {"a@~", 1, 1},
        {"", 0, -1},
    };
    for (const Case &c : cases) {
        int index = -1;
        EXPECT_EQ(tbs_pname_contains_version_suffix_at_index(c.path, &index), c.found) << c.path;
        EXPECT_EQ(index, c.index) << c.path;
    }

    setenv("VEXA_VERSION_MARKER", ";;", 1);
    ASSERT_EQ(tbs_version_ext_pname(marker, 0, 0), 0);
    EXPECT_STREQ(marker, ";;");
    int index = -1;
    // With the marker ";;", "x.c;;7" gives index 3, the length of "x.c".
    EXPECT_EQ(tbs_pname_contains_version_suffix_at_index("x.c;;7", &index), 1);
    EXPECT_EQ(index, 3);
    setenv("VEXA_VERSION_MARKER", "", 1);
    // An empty marker returns 1 and leaves marker empty; no path then matches.
    EXPECT_EQ(tbs_version_ext_pname(marker, 0, 0), 1);
    EXPECT_STREQ(marker, "");
    EXPECT_EQ(tbs_pname_contains_version_suffix_at_index("x.c@~7", &index), 0);
    unsetenv("VEXA_VERSION_MARKER");
}

TEST(TbsWeb, UrlIsAbsoluteAndPercentEncoded)
{
    // Space, quote, semicolon, double quote and percent are encoded; letters, slashes and dots are
    // kept.
    char *url = tbs_web_file_url("/a b/it's;\"x\"%.html");
    ASSERT_NE(url, nullptr);
    EXPECT_STREQ(url, "file:///a%20b/it%27s%3B%22x%22%25.html");
    free(url);

    std::string dir = make_temp_dir("tbs_gui");
    ASSERT_EQ(chdir(dir.c_str()), 0);
    url = tbs_web_file_url("./-rf.html");
    ASSERT_NE(url, nullptr);
    // A leading dash can never reach the browser as an option.
    EXPECT_EQ(std::string(url), "file://" + dir + "/-rf.html");
    free(url);
    // An empty path gives no URL.
    EXPECT_EQ(tbs_web_file_url(""), nullptr);
    // Goes back to "/" so that later tests do not run inside the temporary folder.
    ASSERT_EQ(chdir("/"), 0);
}

// The stand-in browser records its arguments one per line, decodes the URL
// with an independent decoder (coreutils' printf; python3 took seconds to
// start on a loaded machine, past the bounded wait), shows the file's text
// on standard output and a note on standard error.
TEST(TbsWeb, BrowserGetsOneArgumentAndItsOutputIsRelayed)
{
    std::string dir = make_temp_dir("tbs_gui");
    std::string argsLog = dir + "/args";
    // The blank in the browser's path means it must be run as one word, not split by a shell.
    std::string browser = dir + "/stand in browser";
    // The script logs $0 and each argument one per line. It decodes the URL by turning each % into
    // \x for printf %b, and prints to stderr if its stdin held a line, which would break the
    // expected note.
    writeFile(browser,
              "#!/bin/sh\n"
              "for a in \"$0\" \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                  argsLog +
                  "'\n"
                  "url=${1#file://}\n"
                  "path=$(/usr/bin/printf '%b' \"$(printf '%s' \"$url\" | sed 's/%/\\\\x/g')\")\n"
                  "cat \"$path\"\n"
                  "read -r line && echo 'stdin was not empty' >&2\n"
                  "echo 'browser note' >&2\n",
              0755);
    // The page name has a blank, double quotes, a semicolon and a quote, all of which must survive
    // the URL.
    std::string page = dir + "/my page \"v1\"; it's.html";
    writeFile(page, "<p>hello</p>\n");

    setenv("BROWSER", browser.c_str(), 1);
    tbs_subprocess_t proc;
    int *out = nullptr, *err = nullptr;
    // A return of 0 means the browser was started and its pipes were filled in.
    ASSERT_EQ(tbs_web_display_url(page.c_str(), &proc, &out, &err), 0) << strerror(errno);
    ASSERT_EQ(out, &proc.stdout_fd);
    ASSERT_EQ(err, &proc.stderr_fd);
    // The program's ends of the pipes do not leak into other children.
    EXPECT_TRUE(fcntl(*out, F_GETFD) & FD_CLOEXEC);
    EXPECT_TRUE(fcntl(*err, F_GETFD) & FD_CLOEXEC);

    std::string text, note;
    drain(proc, text, note);
    EXPECT_EQ(text, "<p>hello</p>\n");
    EXPECT_EQ(note, "browser note\n");
    ASSERT_EQ(waitEnded(proc), 1);
    // Once the end is seen, the pid is cleared and the pipe ends are set to -1.
    EXPECT_EQ(proc.pid, 0);
    EXPECT_EQ(proc.stdout_fd, -1);
    EXPECT_TRUE(WIFEXITED(proc.exit_status));

    char *url = tbs_web_file_url(page.c_str());
    // Exactly two lines: the program's path, then the URL as a single argument.
    EXPECT_EQ(read_file(argsLog), browser + "\n" + url + "\n");
    free(url);
    unsetenv("BROWSER");
}

TEST(TbsWeb, MissingBrowserIsReportedNotStarted)
{
    std::string dir = make_temp_dir("tbs_gui");
    std::string page = dir + "/p.html";
    writeFile(page, "x");
    setenv("BROWSER", "no-such-browser-program-here", 1);
    tbs_subprocess_t proc;
    int *out = nullptr, *err = nullptr;
    // errno is cleared so that ENOENT can only come from this call.
    errno = 0;
    EXPECT_EQ(tbs_web_display_url(page.c_str(), &proc, &out, &err), 1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(proc.stdout_fd, -1);
    EXPECT_EQ(proc.stderr_fd, -1);
    // A browser that is no program name at all: never run through a shell.
    setenv("BROWSER", "true; touch injected", 1);
    // The folder is made current, so a shell running the text would create "injected" here.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    EXPECT_EQ(tbs_web_display_url(page.c_str(), &proc, &out, &err), 1);
    EXPECT_NE(access((dir + "/injected").c_str(), F_OK), 0);
    ASSERT_EQ(chdir("/"), 0);
    unsetenv("BROWSER");
}

TEST(TbsWeb, RunningBrowserIsNotReportedEnded)
{
    std::string dir = make_temp_dir("tbs_gui");
    std::string browser = dir + "/slow";
    // exec makes sleep the process itself, so the SIGTERM below reaches it directly.
    writeFile(browser, "#!/bin/sh\nexec sleep 30\n", 0755);
    setenv("BROWSER", browser.c_str(), 1);
    tbs_subprocess_t proc;
    int *out = nullptr, *err = nullptr;
    ASSERT_EQ(tbs_web_display_url((dir + "/x").c_str(), &proc, &out, &err), 0);
    // 0 while the browser still runs.
    EXPECT_EQ(tbs_web_check_subprocess(&proc, &out, &err), 0);
    kill(proc.pid, SIGTERM);
    EXPECT_EQ(waitEnded(proc), 1);
    // The status records the signal that ended it.
    EXPECT_TRUE(WIFSIGNALED(proc.exit_status));
    unsetenv("BROWSER");
}
