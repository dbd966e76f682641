// The real program when things go wrong around it: signals while a result
// or an HTML page is on disk, a name taken while the result is written, a
// file-size limit, a FIFO for the preference file, the X connection lost,
// a closed standard output, outputs that are no regular file. Each run
// must end as it should and leave nothing of its own behind; the moment
// to act comes from the test hook.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "gu/Imsg.h"
#include "ks/stg.h"
#include "test_files.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <algorithm>
#include <csignal>
#include <set>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

// Gives the text of message number index from the program's own message table, so an expected
// dialog or log record matches what the program shows, whatever that text is.
const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

// Files of the run's folder that are the harness's own, not the program's.
const std::set<std::string> kHarness = {"out", "err", "script", "script.log", "vexa", "go", "record", "standin"};

// Base, mine and theirs: the start-up merge decides every point.
const std::string kBase = vexa_test::numbered_lines(10, {});
// Mine changes point 3 and empties point 7, and theirs changes point 5. No point is changed on
// both sides, so the merge needs no answer for any point.
const std::string kMine = vexa_test::numbered_lines(10, {{3, "mine3"}, {7, ""}});
const std::string kTheirs = vexa_test::numbered_lines(10, {{5, "theirs5"}});
// The merged result holds mine's two changes and theirs' one. It is what a completed save must
// leave in result.txt.
const std::string kMerged = vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, ""}});
const std::vector<std::string> kMergeArgs = {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"};

// A page bigger than the size limits below, and another one.
std::string page(int lines, const char *word)
{
    // Each paragraph line is about 32 bytes. With 400 lines a page is over 12000 bytes, well past
    // the 4096-byte limit used below.
    std::string text = "<html><body>\n";
    for (int i = 0; i < lines; ++i)
        text += "<p>" + std::string(word) + " line " + std::to_string(i) + " of the page</p>\n";
    return text + "</body></html>\n";
}

// The stand-in browser: records its arguments in ./record, says what
// $STANDIN_SAYS holds on its standard output, and ends.
const char kStandin[] = "#!/bin/sh\n"
                        "printf '%s\\n' \"$@\" > record.new && mv record.new record\n"
                        "[ -n \"$STANDIN_SAYS\" ] && printf '%s\\n' \"$STANDIN_SAYS\"\n"
                        "exit 0\n";

bool waitForFile(const std::string &path, int ms = 30000)
{
    // Checks every 20 ms until ms runs out. The default 30000 allows 1500 checks before the wait
    // gives up and returns false.
    for (int waited = 0; waited < ms; waited += 20) {
        if (xkrun::fileExists(path))
            return true;
        usleep(20000);
    }
    return false;
}

std::string errorDialog(const std::string &text)
{
    // This is the log record the hook writes for an error dialog answered with OK. The text is
    // escaped the same way, so a plain substring search finds it.
    return "dialog error name=Error text=" + VkTestHook::escape(text) + " buttons=OK answer=1";
}

std::string overwriteQuestion(const std::string &path, int answer)
{
    // The question text is the path followed directly by the overwrite message. The answer is 1
    // for OK or 0 for Cancel, as the script gives it.
    return "dialog question name=Question text=" + VkTestHook::escape(path + msg(XKM_OVERWRITE_QUESTION)) +
        " buttons=OK|Cancel answer=" + std::to_string(answer);
}

// One run of the program with its setup, the moment and way to interfere, and what the run must
// end with. The fields are given in this order by the brace lists below.
struct Case {
    std::string name;
    std::vector<std::string> args;
    std::string script;
    // Called with the case's own folder before the program starts. It makes the input files the
    // run needs.
    std::function<void(const std::string &dir)> prepare; // files of the case
    // Runs in the child before the program starts. Limits, signal dispositions and descriptors set
    // here hold only for the program.
    std::function<void()> inChild;                       // limits, streams
    // An empty string means the run is left alone until it ends, and act is never called.
    std::string at;                                      // the hook's record to act at
    std::function<void(const xkrun::Running &, const std::string &dir)> act;
    // A run ended by a signal has status -1 with signal set; a normal exit has signal 0.
    int status;                    // exit status, or -1 with the signal
    int signal;                    // the signal that ends the run
    std::set<std::string> left;    // what the run leaves in its folder
    std::vector<std::string> logs; // records the log holds
    std::function<void(const xkrun::Run &, const std::string &dir)> check;
};

void mergeFiles(const std::string &dir)
{
    xkrun::writeFile(dir + "/base.txt", kBase);
    xkrun::writeFile(dir + "/mine.txt", kMine);
    xkrun::writeFile(dir + "/theirs.txt", kTheirs);
}

void htmlFiles(const std::string &dir)
{
    xkrun::writeFile(dir + "/page.html", page(400, "first"));
    xkrun::writeFile(dir + "/other.html", page(400, "second"));
    xkrun::writeFile(dir + "/same.html", page(400, "first"));
    xkrun::writeFile(dir + "/standin", kStandin);
    chmod((dir + "/standin").c_str(), 0755);
}

void limitFileSize(rlim_t bytes)
{
    // The hard limit equals the soft one, so the program cannot raise it again. It is called from
    // inChild, so only the child is limited.
    struct rlimit limit = {bytes, bytes};
    setrlimit(RLIMIT_FSIZE, &limit);
}

// The signals sent to the run: each whose default action ends the
// process, among them one that dumps a core by default (SIGQUIT).
const int kEndingSignals[] = {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGALRM};

// The run takes the ending signals as they come by default, whatever the
// test was started with (a background job ignores SIGINT), and dumps no
// core.
void defaultSignals()
{
    for (int signal : kEndingSignals)
        std::signal(signal, SIG_DFL);
    // A zero core limit keeps SIGQUIT from leaving a core file in the run's folder, where it would
    // count as something left behind.
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
}

// Sends a signal to the program.
std::function<void(const xkrun::Running &, const std::string &)> send(int signal)
{
    // The signal is captured by value because the returned function is called long after send
    // returns.
    return [signal](const xkrun::Running &r, const std::string &) { kill(r.pid, signal); };
}

// Sends a signal once the browser has started on the page, whose file is
// beside it by then.
std::function<void(const xkrun::Running &, const std::string &)> sendWhenShown(int signal)
{
    return [signal](const xkrun::Running &r, const std::string &dir) {
        ASSERT_TRUE(waitForFile(dir + "/record"));
        const std::string url = xkrun::readFile(dir + "/record");
        // The browser must be shown a page made beside the document, not the document itself, so
        // its relative links still resolve.
        EXPECT_NE(url.find(dir + "/page."), std::string::npos) << url;
        kill(r.pid, signal);
    };
}

} // namespace

using Mishaps = xkrun::Test;

TEST_F(Mishaps, NothingLostNothingLeftBehind)
{
    std::vector<Case> cases;
    for (int signal : kEndingSignals) {
        // The script holds the program at the hook's "writing result.txt " record, and the signal
        // is sent there. Only the three inputs may remain: no result and no temporary file.
        cases.push_back({"signal " + std::to_string(signal) + " while the result is written",
                         kMergeArgs,
                         "answer 1\nhold result.txt go\nactivate save\n",
                         mergeFiles,
                         defaultSignals,
                         "writing result.txt ",
                         send(signal),
                         -1,
                         signal,
                         {"base.txt", "mine.txt", "theirs.txt"},
                         {},
                         {}});
    }
    // Another process takes the result's name while it is written: the
    // question comes again, and its answer decides.
    for (int answer : {0, 1}) {
        // While the program is held, act writes a different result.txt and releases it. The
        // question is asked again, and the script's answer decides whether the merge replaces the
        // foreign file.
        cases.push_back({std::string("a name taken while the result is written, ") + (answer ? "replaced" : "kept"),
                         kMergeArgs,
                         "answer 1\nhold result.txt go\nactivate save\nanswer " + std::to_string(answer) +
                             "\nactivate exit\nanswer 0\n",
                         mergeFiles,
                         {},
                         "writing result.txt ",
                         [](const xkrun::Running &r, const std::string &dir) {
                             // This simulates another process taking the name after the program's
                             // check and before its rename.
                             xkrun::writeFile(dir + "/result.txt", "theirs\n");
                             xkrun::release(r, "go");
                         },
                         answer ? 0 : 1,
                         0,
                         {"base.txt", "mine.txt", "theirs.txt", "result.txt"},
                         {overwriteQuestion("result.txt", answer)},
                         [answer](const xkrun::Run &, const std::string &dir) {
                             // Replaced means the merged text. Kept means the other process's
                             // content stays untouched.
                             EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), answer ? kMerged : "theirs\n");
                         }});
    }
    // With a 1024-byte limit the small result still gets written. The preferences cannot be saved,
    // and the run reports that on standard error.
    cases.push_back({"a size limit when the preferences are saved",
                     kMergeArgs,
                     "answer 1\nactivate save\nactivate exit\n",
                     mergeFiles,
                     [] { limitFileSize(1024); },
                     "",
                     {},
                     0,
                     0,
                     {"base.txt", "mine.txt", "theirs.txt", "result.txt"},
                     {},
                     [](const xkrun::Run &r, const std::string &dir) {
                         EXPECT_EQ(xkrun::readFile(dir + "/result.txt"), kMerged);
                         EXPECT_NE(r.err.find("Unable to save the preferences to " + dir +
                                              "/vexa/xkestrin.prefs: File too large\n"),
                                   std::string::npos)
                             << r.err;
                         // The failed save must remove its temporary file rather than leave a
                         // partial one in the vexa folder.
                         EXPECT_TRUE(vexa_test::list_dir(dir + "/vexa").empty());
                     }});
    {
        // Imsg::sprintf returns an allocated string, which stg_free releases once errorDialog has
        // copied it into the case.
        char *text = Imsg::sprintf(&_xkestrin_msg_table, XKM_HTML_CANT_WRITE, "File too large");
        cases.push_back({"a size limit on the HTML button",
                         {"-html", "page.html", "other.html"},
                         "activate render_html#1\nanswer 1\nquit\n",
                         htmlFiles,
                         [] { limitFileSize(4096); },
                         "",
                         {},
                         1,
                         0,
                         {"page.html", "other.html", "same.html"},
                         {errorDialog(text)},
                         {}});
        stg_free(text);
    }
    // A FIFO at the preference path would block a plain open until some writer appeared.
    cases.push_back({"a FIFO as the preference file",
                     {"a.txt", "b.txt"},
                     "quit\n",
                     [](const std::string &dir) {
                         xkrun::writeFile(dir + "/a.txt", "one\n");
                         xkrun::writeFile(dir + "/b.txt", "two\n");
                         mkdir((dir + "/vexa").c_str(), 0700);
                         // This ASSERT returns only from the lambda. The case still runs, and its
                         // later checks then fail.
                         ASSERT_EQ(mkfifo((dir + "/vexa/xkestrin.prefs").c_str(), 0600), 0);
                     },
                     [] { alarm(20); },
                     "",
                     {},
                     1,
                     0,
                     {"a.txt", "b.txt"},
                     {},
                     [](const xkrun::Run &r, const std::string &dir) {
                         struct stat st = {};
                         ASSERT_EQ(lstat((dir + "/vexa/xkestrin.prefs").c_str(), &st), 0);
                         // The program must leave the FIFO in place and not replace it with a
                         // regular file.
                         EXPECT_TRUE(S_ISFIFO(st.st_mode));
                         EXPECT_NE(r.err.find("Unable to read the preference file " + dir +
                                              "/vexa/xkestrin.prefs: it is not a regular file"),
                                   std::string::npos)
                             << r.err;
                     }});
    // A preference file kept in another folder through a symbolic link
    // takes the session's settings there and stays linked; a link to no
    // file is left as it is, with the warning.
    for (bool target : {true, false}) {
        // Both cases check that saving writes through the link and never replaces the link itself.
        cases.push_back(
            {target ? "a preference file linked into another folder" : "a preference link to no file",
             {"a.txt", "b.txt"},
             "quit\n",
             [target](const std::string &dir) {
                 xkrun::writeFile(dir + "/a.txt", "one\n");
                 xkrun::writeFile(dir + "/b.txt", "two\n");
                 mkdir((dir + "/vexa").c_str(), 0700);
                 mkdir((dir + "/dotfiles").c_str(), 0700);
                 if (target)
                     xkrun::writeFile(dir + "/dotfiles/xkestrin.prefs", "show_line_numbers: false\n");
                 // The link is relative to the vexa folder, so it resolves to the dotfiles folder
                 // of this case.
                 ASSERT_EQ(symlink("../dotfiles/xkestrin.prefs", (dir + "/vexa/xkestrin.prefs").c_str()), 0);
             },
             {},
             "",
             {},
             1,
             0,
             {"a.txt", "b.txt", "dotfiles"},
             {},
             [target](const xkrun::Run &r, const std::string &dir) {
                 char link[64] = {};
                 // 26 is the length of "../dotfiles/xkestrin.prefs". Reading at most 63 bytes
                 // keeps the zeroed last byte as the terminator for EXPECT_STREQ.
                 EXPECT_EQ(readlink((dir + "/vexa/xkestrin.prefs").c_str(), link, sizeof link - 1), 26);
                 EXPECT_STREQ(link, "../dotfiles/xkestrin.prefs");
                 // With a target, only the rewritten file remains and there is no temporary beside
                 // it. Without a target, nothing is created there.
                 EXPECT_EQ(vexa_test::list_dir(dir + "/dotfiles"),
                           target ? std::vector<std::string>{"xkestrin.prefs"} : std::vector<std::string>{});
                 const std::string warning = "Unable to read the preference file " + dir +
                     "/vexa/xkestrin.prefs: it is a symbolic link to no file; it is left as it is.\n";
                 if (target) {
                     const std::string saved = xkrun::readFile(dir + "/dotfiles/xkestrin.prefs");
                     EXPECT_EQ(saved.find("# Saved preferences; rewritten on exit.\n"), 0u) << saved;
                     EXPECT_NE(saved.find("\nshow_line_numbers: false\n"), std::string::npos) << saved;
                     // The saved file also holds settings of the session, here the window
                     // dimensions, besides the line kept from the old file.
                     EXPECT_NE(saved.find("\ntext_file_op*dimensions: "), std::string::npos) << saved;
                     EXPECT_EQ(r.err, "");
                 } else {
                     EXPECT_NE(r.err.find(warning), std::string::npos) << r.err;
                 }
             }});
    }
    // The hook record appears once the HTML button's action succeeds. The act then waits for the
    // browser before signalling, so the page file exists when the run is killed and must still be
    // removed.
    for (int signal : kEndingSignals) {
        cases.push_back({"signal " + std::to_string(signal) + " with an HTML file shown",
                         {"-html", "page.html", "other.html"},
                         "activate render_html#1\n",
                         htmlFiles,
                         defaultSignals,
                         "activate render_html#1 ok",
                         sendWhenShown(signal),
                         -1,
                         signal,
                         {"page.html", "other.html", "same.html"},
                         {},
                         {}});
    }
    // The main window's geometry is asked first so the act can find its X window.
    cases.push_back({"the X connection lost with an HTML file shown",
                     {"-html", "page.html", "other.html"},
                     "geometry mainWindow\nactivate render_html#1\n",
                     htmlFiles,
                     {},
                     "activate render_html#1 ok",
                     [](const xkrun::Running &r, const std::string &dir) {
                         ASSERT_TRUE(waitForFile(dir + "/record"));
                         xkinput::Geometry window = xkinput::geometryOf(r, "mainWindow");
                         ASSERT_TRUE(window.ok);
                         xkinput::Input input;
                         // XKillClient on a resource of the program's window closes the program's
                         // whole connection to the server.
                         XKillClient(input.display(), (XID)window.window);
                         // XSync makes sure the server has handled the kill before the test waits
                         // for the run to end.
                         XSync(input.display(), False);
                     },
                     1,
                     0,
                     {"page.html", "other.html", "same.html"},
                     {},
                     [](const xkrun::Run &r, const std::string &) {
                         // The run under a sanitizer must report nothing, for example memory lost
                         // when the connection goes away.
                         EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
                     }});
    cases.push_back({"a closed standard output",
                     {"-html", "page.html", "same.html"},
                     "answer 0\nactivate render_html#1\nanswer 1\nquit\n",
                     htmlFiles,
                     [] {
                         // The read end is closed before fd 1 is replaced, so standard output is a
                         // pipe nobody reads and every write to it fails.
                         int ends[2];
                         if (pipe(ends) == 0) {
                             close(ends[0]);
                             dup2(ends[1], 1);
                             close(ends[1]);
                         }
                         setenv("STANDIN_SAYS", "the browser says hello", 1);
                     },
                     "",
                     {},
                     0,
                     0,
                     {"page.html", "other.html", "same.html"},
                     {"dialog information name=Information text=the browser says hello\\n buttons=OK answer=1"},
                     {}});
    // The output is a folder, so it is refused with an error before any write, and the folder is
    // left as it was.
    cases.push_back({"a folder as the output",
                     {"-out", "folder", "a.txt", "b.txt"},
                     "answer 1\n",
                     [](const std::string &dir) {
                         xkrun::writeFile(dir + "/a.txt", "one\n");
                         xkrun::writeFile(dir + "/b.txt", "two\n");
                         mkdir((dir + "/folder").c_str(), 0700);
                     },
                     {},
                     "",
                     {},
                     1,
                     0,
                     {"a.txt", "b.txt", "folder"},
                     {errorDialog(std::string("folder\n") + msg(XKM_FILE_NOT_REGULAR))},
                     {}});
    // /dev/full is not a regular file, so it is refused the same way and never opened for writing.
    cases.push_back({"a device as the output",
                     {"-out", "/dev/full", "a.txt", "b.txt"},
                     "answer 1\n",
                     [](const std::string &dir) {
                         xkrun::writeFile(dir + "/a.txt", "one\n");
                         xkrun::writeFile(dir + "/b.txt", "two\n");
                     },
                     {},
                     "",
                     {},
                     1,
                     0,
                     {"a.txt", "b.txt"},
                     {errorDialog(std::string("/dev/full\n") + msg(XKM_FILE_NOT_REGULAR))},
                     {}});
    // The dangling result.txt counts as an existing name, so the overwrite question is asked. The
    // answer 0 keeps the link.
    cases.push_back({"a dangling link as the output",
                     kMergeArgs,
                     "answer 1\nactivate save\nanswer 0\nactivate exit\nanswer 0\n",
                     [](const std::string &dir) {
                         mergeFiles(dir);
                         ASSERT_EQ(symlink("nowhere", (dir + "/result.txt").c_str()), 0);
                     },
                     {},
                     "",
                     {},
                     1,
                     0,
                     {"base.txt", "mine.txt", "theirs.txt", "result.txt"},
                     {overwriteQuestion("result.txt", 0)},
                     [](const xkrun::Run &, const std::string &dir) {
                         char target[64] = {};
                         // 7 is the length of "nowhere". The link must still point there and must
                         // not be replaced by a file.
                         EXPECT_EQ(readlink((dir + "/result.txt").c_str(), target, sizeof target - 1), 7);
                         EXPECT_STREQ(target, "nowhere");
                     }});

    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets a fresh folder case1, case2, and so on under the test's folder, so
        // leftovers of one case cannot hide another's.
        const std::string where = dir + "/case" + std::to_string(++n);
        ASSERT_EQ(mkdir(where.c_str(), 0700), 0);
        if (c.prepare)
            c.prepare(where);
        // BROWSER is set only around start, so the child inherits it and later cases and the test
        // process do not.
        setenv("BROWSER", (where + "/standin").c_str(), 1);
        xkrun::Running running = xkrun::start(where, c.args, c.script, "vexa_xkestrin", "C", c.inChild);
        unsetenv("BROWSER");
        if (!c.at.empty()) {
            const std::string record = xkrun::waitForRecord(running, c.at);
            // An empty record means the awaited record never came. The act is then skipped, and
            // the finish still collects the run's log.
            EXPECT_FALSE(record.empty()) << xkrun::logOf(running);
            if (!record.empty() && c.act)
                c.act(running, where);
        }
        xkrun::Run run = xkrun::finish(running);
        EXPECT_EQ(run.status, c.status) << run.log << run.err;
        EXPECT_EQ(run.signal, c.signal) << run.log << run.err;
        // Nothing of the program's own is left: no temporary result, page
        // or preference file.
        std::set<std::string> left;
        // Harness files are removed from the listing before it is compared with the files the case
        // expects.
        for (const std::string &name : vexa_test::list_dir(where))
            if (!kHarness.count(name))
                left.insert(name);
        EXPECT_EQ(left, c.left) << ::testing::PrintToString(vexa_test::list_dir(where));
        // The vexa folder may hold the preference file at most, never a temporary copy of it.
        for (const std::string &name : vexa_test::list_dir(where + "/vexa"))
            EXPECT_EQ(name, "xkestrin.prefs");
        for (const std::string &line : c.logs)
            EXPECT_NE(run.log.find(line), std::string::npos) << line << "\n" << run.log;
        if (c.check)
            c.check(run, where);
    }
}

// The page cannot be made beside its document (the folder is gone): the
// error says so and nothing is made anywhere else, where the page's
// relative links would not hold. Pressed and answered by clicks.
TEST_F(Mishaps, NoPageWhereItCannotBeBesideItsDocument)
{
    // The tmp folder is named by TMPDIR, so a page made in the system's temporary place would show
    // up there.
    const std::string docs = dir + "/docs", tmp = dir + "/tmp";
    ASSERT_EQ(mkdir(docs.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    htmlFiles(docs);
    setenv("BROWSER", (docs + "/standin").c_str(), 1);
    setenv("TMPDIR", tmp.c_str(), 1);
    xkrun::Running running = xkrun::start(dir, {"-html", "docs/page.html", "docs/other.html"},
                                          "geometry mainWindow\ngeometry render_html#1\n"
                                          "answer user\ngeometry Error/OK\nawait end\nquit\n");
    unsetenv("BROWSER");
    unsetenv("TMPDIR");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry button = xkinput::geometryOf(running, "render_html#1");
    ASSERT_TRUE(window.ok && button.ok) << xkrun::logOf(running);
    // The documents' folder is removed only after the window is up, so the failure comes when the
    // button is pressed.
    vexa_test::remove_tree(docs);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    input.click(button);
    xkinput::Geometry ok = xkinput::geometryOf(running, "Error/OK");
    ASSERT_TRUE(ok.ok) << xkrun::logOf(running);
    // The dialog is its own top-level window, so it gets the focus before its OK button is
    // clicked.
    input.focus(input.topLevelOf(ok.window));
    input.click(ok);
    xkrun::release(running, "end");
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.log;
    char *text = Imsg::sprintf(&_xkestrin_msg_table, XKM_HTML_CANT_CREATE, "No such file or directory");
    EXPECT_NE(run.log.find("dialog error name=Error text=" + VkTestHook::escape(text) + " buttons=OK answer=user"),
              std::string::npos)
        << run.log;
    stg_free(text);
    // The program must make no page elsewhere: the tmp folder stays empty.
    EXPECT_TRUE(vexa_test::list_dir(tmp).empty());
    EXPECT_FALSE(xkrun::fileExists(dir + "/record")) << "no browser started";
}

namespace {

// The program's top-level windows on the test server (no window manager:
// children of the root), found by their class.
std::vector<Window> programWindows(Display *display)
{
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A failed query leaves children unset, so found is returned empty without freeing anything.
    if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count))
        return found;
    for (unsigned i = 0; i < count; ++i) {
        XClassHint hint = {};
        // Windows without a class hint are skipped. Only those whose resource name matches are
        // kept.
        if (XGetClassHint(display, children[i], &hint)) {
            if (hint.res_name && std::string(hint.res_name) == "xkestrin")
                found.push_back(children[i]);
            XFree(hint.res_name);
            XFree(hint.res_class);
        }
    }
    // XQueryTree may return no list when the root has no children.
    if (children)
        XFree(children);
    return found;
}

} // namespace

// The X connection lost while the comparison is still being made: the
// run ends with 1 and nothing of the half-made comparison is reported as
// lost (the sanitizer run checks that).
TEST_F(Mishaps, XConnectionLostDuringTheComparison)
{
    // A merge of three large files: the engine is still comparing when the
    // connection goes.
    std::string base, mine, theirs;
    for (int i = 0; i < 1000000; ++i) {
        const std::string line = "line " + std::to_string(i) + " of the first file\n";
        base += line;
        mine += i % 3 ? line : "line " + std::to_string(i) + " changed\n";
        theirs += i % 5 ? line : "line " + std::to_string(i) + " other\n";
    }
    xkrun::writeFile(dir + "/base.txt", base);
    xkrun::writeFile(dir + "/mine.txt", mine);
    xkrun::writeFile(dir + "/theirs.txt", theirs);
    xkrun::Running running = xkrun::start(dir, kMergeArgs, "watch progresss/message\n");
    // The progress label shows the comparison has started and not yet ended.
    ASSERT_NE(xkrun::waitForRecord(running, "watch progresss/message sensitive=1 managed=1 label=Comparing..."), "")
        << xkrun::logOf(running);
    xkinput::Input input;
    std::vector<Window> windows = programWindows(input.display());
    ASSERT_FALSE(windows.empty());
    // Closing the connection through the first of the program's windows ends the whole client.
    XKillClient(input.display(), windows[0]);
    XSync(input.display(), False);
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.err;
    // The log record of the loading window would mean the comparison ended before the connection
    // was lost.
    EXPECT_EQ(run.log.find("Loading Window"), std::string::npos) << "the comparison had ended";
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}

// A middle click on a tool-bar or header button starts no drag of its
// label (Motif loses the icon of a pixmap label's drag); the run goes on
// and ends as before, and the sanitizer run finds nothing lost.
TEST_F(Mishaps, MiddleClicksOnButtons)
{
    mergeFiles(dir);
    const std::vector<std::string> buttons = {
        "navigate/to_first", "navigate/previous",   "navigate/next", "navigate/to_last",
        "merge_advance",     "Merge/contributor#1", "lock"};
    // The geometry of each button is asked up front. The script then waits for "clicked" before
    // quitting and confirming with answer 1.
    std::string script = "answer 1\ngeometry mainWindow\n";
    for (const std::string &b : buttons)
        script += "geometry " + b + "\n";
    script += "await clicked\nquit\nanswer 1\n";
    xkrun::Running running = xkrun::start(dir, kMergeArgs, script);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    ASSERT_TRUE(window.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    for (const std::string &b : buttons) {
        xkinput::Geometry g = xkinput::geometryOf(running, b);
        ASSERT_TRUE(g.ok) << b << "\n" << xkrun::logOf(running);
        // Button 2 is the middle button. It is pressed at the button's centre, where a drag of its
        // label would start.
        input.click(g.centerX(), g.centerY(), 2);
    }
    xkrun::release(running, "clicked");
    xkrun::Run run = xkrun::finish(running);
    // The run must still end with status 1 after every click, exactly as without them.
    EXPECT_EQ(run.status, 1) << run.log << run.err;
    EXPECT_EQ(run.err.find("Sanitizer"), std::string::npos) << run.err;
}
