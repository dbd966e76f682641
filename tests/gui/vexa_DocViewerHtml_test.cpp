// A pane rendered in a web browser: the HTML button pressed with a real
// click, a stand-in browser recording the argument vector it gets and
// answering on both pipes, the temporary file beside the document (never
// anywhere else), the failures that leave no file behind, the
// clean-up of this run's files only, and the pane's HTML opened in
// Debian's chromium, headless.
#include "dialog_test_support.h"

#include "vexa_FileDocViewer.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "ks/pfm.h"
#include "ks/stg.h"
#include "tbs/tbs_gui.h"
#include "vk/VkDialogManager.h"

#include <Xm/MessageB.h>
#include <Xm/RendText.h>

#include <clocale>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace dialogtest;

namespace {

class NoMessages : public MessageAreaAdapter {
public:
    void displayMessage(const char *) override {}
    void displayStatistics(const char *) override {}
};

std::string readFile(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<std::string> lines(const std::string &text)
{
    std::vector<std::string> out;
    std::stringstream ss(text);
    for (std::string l; std::getline(ss, l);)
        out.push_back(l);
    return out;
}

int openPipes()
{
    int n = 0;
    for (const std::string &fd : vexa_test::list_dir("/proc/self/fd")) {
        char target[256] = {};
        std::string link = "/proc/self/fd/" + fd;
        if (readlink(link.c_str(), target, sizeof target - 1) > 0 && std::string(target).rfind("pipe:", 0) == 0)
            ++n;
    }
    return n;
}

const char PAGE_A[] = "<html><body>\n"
                      "<p id=\"one\" style=\"color:#ff0000\"><b>first line red bold</b></p>\n"
                      "<p id=\"two\"><i>second line italic</i></p>\n"
                      "<p id=\"three\" style=\"text-decoration:underline\">third line underlined</p>\n"
                      "</body></html>\n";
const char PAGE_B[] = "<html><body>\n"
                      "<p id=\"one\" style=\"color:#ff0000\"><b>first line red bold</b></p>\n"
                      "<p id=\"two\"><i>second line, changed</i></p>\n"
                      "</body></html>\n";

// The stand-in browser: records its arguments (one a line, after a line
// with their count) in $STANDIN_RECORD and answers as $STANDIN_MODE says.
const char STANDIN[] = "#!/bin/sh\n"
                       "{ printf 'argc %d\\n' $#; for a in \"$@\"; do printf '%s\\n' \"$a\"; done; } "
                       "> \"$STANDIN_RECORD\"\n"
                       "case \"$STANDIN_MODE\" in\n"
                       "big) head -c 10000 /dev/zero | tr '\\0' x ;;\n"
                       "slow) printf 'first part\\n'; sleep 1; printf 'second part\\n' ;;\n"
                       "quiet) ;;\n"
                       "*) printf 'browser says hello\\n'; printf 'browser warns\\n' >&2 ;;\n"
                       "esac\n";

// Two HTML pages compared in panes with the HTML button; the first
// document's name has blanks and shell syntax in it.
class Html : public ::testing::Test {
protected:
    void SetUp() override
    {
        tmp = files.dir + "/tmp";
        docs = files.dir + "/docs";
        mkdir(tmp.c_str(), 0700);
        mkdir(docs.c_str(), 0700);
        setenv("TMPDIR", tmp.c_str(), 1);
        standin = files.write("standin", STANDIN);
        chmod(standin.c_str(), 0755);
        record = files.dir + "/record";
        setenv("BROWSER", standin.c_str(), 1);
        setenv("STANDIN_RECORD", record.c_str(), 1);
        setenv("STANDIN_MODE", "both", 1);
        unlink(record.c_str());
        DocViewer::rmTmpHTMLFiles(0, nullptr);
    }
    void TearDown() override
    {
        viewers.clear();
        host.reset();
        DocViewer::rmTmpHTMLFiles(0, nullptr);
        unsetenv("BROWSER");
        unsetenv("TMPDIR");
    }
    void build(const std::string &first, const std::string &second)
    {
        viewers.clear();
        host.reset();
        paths = {first, second};
        session = viewertest::compare(paths);
        host = std::make_unique<viewertest::Host>("html_host", 700, 260);
        for (int i = 0; i < 2; ++i) {
            auto v = std::make_unique<FileDocViewer>(i ? "pane_b" : "pane_a", host.get(), &messages,
                                                     RenderAttribute::getInstance(theApplication), i, 1, 1);
            XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                          XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 50 * i, XmNrightAttachment,
                          XmATTACH_POSITION, XmNrightPosition, 50 * (i + 1), nullptr);
            v->show();
            viewers.push_back(std::move(v));
        }
        host->popup();
        for (int i = 0; i < 2; ++i)
            viewers[(size_t)i]->loadDocument(session.get(), session->get_contributor(i), 0);
        guitest::pumpIdle();
    }
    void buildPages()
    {
        build(files.write("docs/a b;$(touch pwned).html", PAGE_A), files.write("docs/b.html", PAGE_B));
    }
    Widget button(int pane) { return XtNameToWidget(viewers[(size_t)pane]->baseWidget(), "*render_html"); }
    // Presses the pane's HTML button as a user does; answers the records
    // (dialogs) that came of it.
    std::vector<std::string> press(int pane)
    {
        size_t from = VkTestHook::instance()->records().size();
        const int pipes = openPipes();
        click(button(pane));
        // A browser started has ended its output (closed its pipes) before
        // the test goes on: nothing of it comes later.
        guitest::pumpUntil([pipes] { return openPipes() <= pipes; }, 10000);
        guitest::pumpIdle();
        const auto &r = VkTestHook::instance()->records();
        return std::vector<std::string>(r.begin() + (long)from, r.end());
    }
    // Waits until the browser has answered and the output is shown.
    std::vector<std::string> dialogsAfter(size_t from, size_t count, int ms = 10000)
    {
        const auto &r = VkTestHook::instance()->records();
        guitest::pumpUntil(
            [&] {
                size_t n = 0;
                for (size_t i = from; i < r.size(); ++i)
                    n += r[i].rfind("dialog ", 0) == 0;
                return n >= count;
            },
            ms);
        guitest::settle(300); // nothing more may come
        std::vector<std::string> dialogs;
        for (size_t i = from; i < r.size(); ++i)
            if (r[i].rfind("dialog ", 0) == 0)
                dialogs.push_back(r[i]);
        return dialogs;
    }
    size_t mark() const { return VkTestHook::instance()->records().size(); }
    std::string lastTmp() const
    {
        int n = DocViewer::htmlTmpFiles.GetSize();
        return n ? (const char *)DocViewer::htmlTmpFiles.ElementAt(n - 1) : "";
    }
    std::string paneText(int pane)
    {
        char *t = XmRendTextGetString(viewers[(size_t)pane]->getDocRendererWidget());
        std::string s = t ? t : "";
        XtFree(t);
        return s;
    }

    viewertest::Files files;
    std::string tmp, docs, standin, record;
    std::vector<std::string> paths;
    std::unique_ptr<DCL_SessionText> session;
    NoMessages messages;
    std::unique_ptr<viewertest::Host> host;
    std::vector<std::unique_ptr<FileDocViewer>> viewers;
};

std::string dirOf(const std::string &path) { return path.substr(0, path.rfind('/')); }

} // namespace

// The browser gets one argument, a file URL with every unsafe byte
// percent-encoded, naming a private copy of the pane's text beside the
// document; what it writes to its standard output comes up in the
// information dialog and what it writes to its standard error in the error
// dialog, and both pipes are closed once they end.
TEST_F(Html, StandInBrowserGetsASafeFileUrlAndItsOutputOneDialog)
{
    buildPages();
    ASSERT_NE(button(0), nullptr);
    const int pipesBefore = openPipes();
    size_t from = mark();
    press(0);
    std::vector<std::string> dialogs = dialogsAfter(from, 2);
    ASSERT_EQ(dialogs.size(), 2u) << ::testing::PrintToString(dialogs);
    EXPECT_EQ(dialogs[0],
              "dialog information name=Information text=browser says hello\\n buttons=OK answer=unanswered");
    EXPECT_EQ(dialogs[1], "dialog error name=Error text=browser warns\\n buttons=OK answer=unanswered");
    EXPECT_TRUE(guitest::pumpUntil([&] { return openPipes() == pipesBefore; }));

    std::string tmpFile = lastTmp();
    ASSERT_FALSE(tmpFile.empty());
    EXPECT_EQ(dirOf(tmpFile), docs);
    EXPECT_EQ(readFile(tmpFile), paneText(0));
    struct stat st = {};
    ASSERT_EQ(lstat(tmpFile.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_NE(tmpFile.find(".html"), std::string::npos) << "the document's extension is kept";

    std::vector<std::string> argv = lines(readFile(record));
    ASSERT_EQ(argv.size(), 2u) << readFile(record);
    EXPECT_EQ(argv[0], "argc 1");
    char *url = tbs_web_file_url(tmpFile.c_str());
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(argv[1], url);
    std::free(url);
    EXPECT_EQ(argv[1].rfind("file://" + docs + "/a%20b%3B%24%28touch%20pwned%29.", 0), 0u) << argv[1];
    EXPECT_EQ(argv[1].find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-._~/%:"),
              std::string::npos);
    EXPECT_EQ(access((docs + "/pwned").c_str(), F_OK), -1);
    EXPECT_EQ(access("pwned", F_OK), -1);
}

// Output larger than one read comes up whole in one dialog; output that
// comes while a dialog is up waits for it (the pipes are not watched
// meanwhile) and comes up in the next one.
TEST_F(Html, OutputIsGatheredWholeAndNeverStacksDialogs)
{
    buildPages();
    setenv("STANDIN_MODE", "big", 1);
    size_t from = mark();
    press(1);
    std::vector<std::string> dialogs = dialogsAfter(from, 1);
    ASSERT_EQ(dialogs.size(), 1u);
    EXPECT_EQ(theInfoDialog->lastMessage(), std::string(10000, 'x'));
    EXPECT_EQ(dialogs[0].rfind("dialog information ", 0), 0u);

    setenv("STANDIN_MODE", "slow", 1);
    VkTestHook::instance()->command("answer user");
    // The dialog waits for its answer inside the event loop: the user's
    // part runs from there.
    std::chrono::steady_clock::time_point shown;
    Script user;
    user.until([&shown] {
        if (!theInfoDialog->isPosted())
            return false;
        shown = std::chrono::steady_clock::now();
        return true;
    });
    user.then([] { EXPECT_EQ(theInfoDialog->lastMessage(), "first part\n"); });
    // The second part is written meanwhile; it stays in the pipe.
    user.until([&shown] { return std::chrono::steady_clock::now() - shown > std::chrono::milliseconds(1500); });
    user.then([] {
        EXPECT_EQ(theInfoDialog->lastMessage(), "first part\n");
        sendClick(XmMessageBoxGetChild(theInfoDialog->baseWidget(), XmDIALOG_OK_BUTTON));
    });
    user.start([] { theInfoDialog->pressButton(VK_ANSWER_FIRST); });
    from = mark();
    press(0);
    dialogs = dialogsAfter(from, 2);
    EXPECT_TRUE(user.finished());
    ASSERT_EQ(dialogs.size(), 2u) << ::testing::PrintToString(dialogs);
    EXPECT_EQ(theInfoDialog->lastMessage(), "second part\n");
}

// Where the file goes: beside the document, in the current directory for a
// path without one, beside the plain name of a version-extended path.
TEST_F(Html, TheFileGoesBesideTheDocument)
{
    setenv("STANDIN_MODE", "quiet", 1);
    setenv("VEXA_VERSION_MARKER", "@~", 1);
    std::string other = files.write("docs/b.html", PAGE_B);
    files.write("docs/v.html@~7", PAGE_A);
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(docs.c_str()), 0);
    build("v.html@~7", other);
    press(0);
    ASSERT_EQ(chdir(cwd), 0);
    std::string beside = lastTmp();
    EXPECT_EQ(dirOf(beside), docs);
    std::string leaf = beside.substr(beside.rfind('/') + 1);
    EXPECT_EQ(leaf.rfind("v.", 0), 0u) << leaf;
    EXPECT_EQ(leaf.substr(leaf.size() - 5), ".html") << leaf;
    EXPECT_EQ(leaf.find("@~"), std::string::npos) << leaf;
    press(1);
    EXPECT_EQ(DocViewer::htmlTmpFiles.GetSize(), 2);
    EXPECT_EQ(dirOf(lastTmp()), docs);
    EXPECT_EQ(readFile(lastTmp()), paneText(1));
    unsetenv("VEXA_VERSION_MARKER");
}

// Under a UTF-8 locale a page of Latin-1 bytes is written with its bytes,
// not with the UTF-8 of its letters.
TEST_F(Html, PageKeepsTheDocumentsBytesInAUtf8Locale)
{
    const std::string before = setlocale(LC_ALL, nullptr);
    struct Restore {
        std::string locale;
        ~Restore() { setlocale(LC_ALL, locale.c_str()); }
    } restore{before};
    ASSERT_NE(setlocale(LC_ALL, "C.UTF-8"), nullptr);
    setenv("STANDIN_MODE", "quiet", 1);
    const std::string line = "<p>caf\xe9 cr\xe8me \xabquoted\xbb \xff\xfe</p>\n";
    build(files.write("docs/latin.html", "<html><body>\n" + line + "</body></html>\n"),
          files.write("docs/b.html", PAGE_B));
    press(0);
    // The page is the pane's text, padding lines and all.
    EXPECT_NE(readFile(lastTmp()).find("<html><body>\n" + line), std::string::npos) << readFile(lastTmp());
}

// Every failure before the browser starts shows one error dialog and
// leaves no file behind.
TEST_F(Html, FailuresShowOneDialogAndLeaveNoFile)
{
    auto expected = [](int index, const char *detail) {
        char *text = Imsg::sprintf(&_xkestrin_msg_table, index, detail);
        std::string line = "dialog error name=Error text=" + VkTestHook::escape(text) + " buttons=OK answer=unanswered";
        stg_free(text);
        return line;
    };
    build(files.write("docs/empty.html", ""), files.write("docs/empty2.html", ""));
    ASSERT_EQ(paneText(0), "");
    const std::vector<std::string> before = vexa_test::list_dir(docs);
    std::vector<std::string> r = press(0);
    EXPECT_EQ(r, std::vector<std::string>{expected(XKM_HTML_CANT_WRITE, "No data available")});
    EXPECT_EQ(vexa_test::list_dir(docs), before);

    buildPages();
    const std::vector<std::string> pages = vexa_test::list_dir(docs);
    setenv("BROWSER", (files.dir + "/no such browser").c_str(), 1);
    r = press(1);
    EXPECT_EQ(r, std::vector<std::string>{expected(XKM_CANT_START_BROWSER, "No such file or directory")});
    EXPECT_EQ(vexa_test::list_dir(docs), pages);

    // The document's directory is gone: the file goes nowhere else (the
    // page's relative links would not hold there), not even to the
    // temporary directory.
    setenv("BROWSER", standin.c_str(), 1);
    for (const std::string &f : vexa_test::list_dir(docs))
        unlink((docs + "/" + f).c_str());
    rmdir(docs.c_str());
    r = press(1);
    EXPECT_EQ(r, std::vector<std::string>{expected(XKM_HTML_CANT_CREATE, "No such file or directory")});
    EXPECT_EQ(DocViewer::htmlTmpFiles.GetSize(), 0);
    EXPECT_TRUE(vexa_test::list_dir(files.dir + "/tmp").empty());
}

// Two presses start two browsers with two files; the clean-up removes both,
// but not a file that took one's name since.
TEST_F(Html, CleanUpRemovesOnlyThisRunsFiles)
{
    setenv("STANDIN_MODE", "quiet", 1);
    buildPages();
    press(0);
    press(1);
    ASSERT_EQ(DocViewer::htmlTmpFiles.GetSize(), 2);
    std::string first = (const char *)DocViewer::htmlTmpFiles.ElementAt(0),
                second = (const char *)DocViewer::htmlTmpFiles.ElementAt(1);
    EXPECT_NE(first, second);
    // Someone else's file under the second name now (made a moment later:
    // file times move in steps of a clock tick).
    ASSERT_EQ(unlink(second.c_str()), 0);
    guitest::settle(50);
    std::ofstream(second) << "not ours";
    DocViewer::rmTmpHTMLFiles(0, nullptr);
    EXPECT_EQ(access(first.c_str(), F_OK), -1);
    EXPECT_EQ(readFile(second), "not ours");
    EXPECT_EQ(DocViewer::htmlTmpFiles.GetSize(), 0);
}

// The exit handler runs at the process's end: a child that renders a pane
// and exits through the kernel services leaves no file behind.
TEST_F(Html, TemporaryFilesAreGoneAtExit)
{
    setenv("STANDIN_MODE", "quiet", 1);
    buildPages();
    press(0);
    press(1);
    ASSERT_EQ(DocViewer::htmlTmpFiles.GetSize(), 2);
    std::vector<std::string> made = {(const char *)DocViewer::htmlTmpFiles.ElementAt(0),
                                     (const char *)DocViewer::htmlTmpFiles.ElementAt(1)};
    for (const std::string &f : made)
        EXPECT_EQ(access(f.c_str(), F_OK), 0) << f;
    pid_t pid = fork();
    if (pid == 0)
        pfm_exit(0);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    for (const std::string &f : made)
        EXPECT_EQ(access(f.c_str(), F_OK), -1) << f;
    DocViewer::htmlTmpFiles.RemoveAll();
}

namespace {

std::string chromium()
{
    for (const char *p : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
        if (access(p, X_OK) == 0)
            return p;
    return "";
}

// Chromium's options for this machine: no sandbox (root), no GPU, no
// network services, a new empty profile.
std::string chromiumFlags(const std::string &profile)
{
    return "--headless --no-sandbox --disable-gpu --no-first-run --disable-background-networking "
           "--disable-component-update --disable-sync --user-data-dir='" +
        profile + "'";
}

} // namespace

// The pane's HTML opened by the real browser, Debian's chromium headless:
// started by the program through a one-word wrapper (the browser setting
// takes a program, not a command line), its DOM dump comes back in the
// dialog and holds the pane's lines with their markup; the browser's
// computed styles of those lines are read from a page that frames the
// file; a screenshot is written for a person to look at.
TEST_F(Html, RealBrowserShowsThePanesLinesWithTheirStyles)
{
    const std::string browser = chromium();
    if (browser.empty())
        GTEST_SKIP() << "chromium is not installed (scripts/install-deps installs it)";
    buildPages();
    const std::string profile = files.dir + "/profile";
    mkdir(profile.c_str(), 0700);
    const std::string wrapper = files.write("chromium-dump",
                                            "#!/bin/sh\nexec '" + browser + "' " + chromiumFlags(profile) +
                                                " --dump-dom \"$1\" 2>'" + files.dir + "/chromium.log'\n");
    chmod(wrapper.c_str(), 0755);
    setenv("BROWSER", wrapper.c_str(), 1);
    size_t from = mark();
    press(0);
    std::vector<std::string> dialogs = dialogsAfter(from, 1, 90000);
    ASSERT_EQ(dialogs.size(), 1u) << readFile(files.dir + "/chromium.log");
    const std::string dom = theInfoDialog->lastMessage();
    for (const char *line : {"<p id=\"one\" style=\"color:#ff0000\"><b>first line red bold</b></p>",
                             "<p id=\"two\"><i>second line italic</i></p>",
                             "<p id=\"three\" style=\"text-decoration:underline\">third line underlined</p>"})
        EXPECT_NE(dom.find(line), std::string::npos) << line << "\n" << dom;

    // The styles as the browser applies them.
    const std::string page = lastTmp();
    char *pageUrl = tbs_web_file_url(page.c_str());
    ASSERT_NE(pageUrl, nullptr);
    const std::string checker = files.write(
        "checker.html",
        std::string("<html><body><pre id=\"out\"></pre><iframe id=\"f\" src=\"") + pageUrl +
            "\"></iframe><script>\n"
            "document.getElementById('f').onload = function () {\n"
            "  var d = this.contentDocument, out = '';\n"
            "  ['one', 'two', 'three'].forEach(function (id) {\n"
            "    var e = d.getElementById(id), t = e.firstElementChild || e, s = getComputedStyle(t);\n"
            "    out += id + '|' + t.textContent + '|' + s.color + '|' + s.fontWeight + '|' + s.fontStyle + '|' +\n"
            "           getComputedStyle(e).textDecorationLine + '\\n';\n"
            "  });\n"
            "  document.getElementById('out').textContent = out;\n"
            "};\n"
            "</script></body></html>\n");
    std::free(pageUrl);
    const std::string dump = files.dir + "/computed.html";
    std::string cmd = "'" + browser + "' " + chromiumFlags(profile) +
        " --allow-file-access-from-files --virtual-time-budget=5000 --dump-dom 'file://" + checker + "' >'" + dump +
        "' 2>>'" + files.dir + "/chromium.log'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << readFile(files.dir + "/chromium.log");
    const std::string computed = readFile(dump);
    EXPECT_NE(computed.find("one|first line red bold|rgb(255, 0, 0)|700|normal|none"), std::string::npos) << computed;
    EXPECT_NE(computed.find("two|second line italic|rgb(0, 0, 0)|400|italic|none"), std::string::npos) << computed;
    EXPECT_NE(computed.find("three|third line underlined|rgb(0, 0, 0)|400|normal|underline"), std::string::npos)
        << computed;

    const std::string shot = std::string(VEXA_BINARY_DIR) + "/screenshots/html_chromium.png";
    cmd = "mkdir -p '" + dirOf(shot) + "' && '" + browser + "' " + chromiumFlags(profile) +
        " --window-size=480,200 --screenshot='" + shot + "' '" + page + "' >/dev/null 2>>'" + files.dir +
        "/chromium.log'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    struct stat st = {};
    ASSERT_EQ(stat(shot.c_str(), &st), 0);
    EXPECT_GT(st.st_size, 500);
    viewertest::screenshot(host->shell(), "html_panes");
}

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
