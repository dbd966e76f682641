// The text application's sessions, in a child process each: the startup
// dialog's texts around the main window's creation, what the session is
// given (merge marker, favoured contributor, output path), a failed
// re-creation that keeps the old session, and the windows of a run.
#include <gtest/gtest.h>

#include "app_child.h"
#include "xkestrin_input.h"

#include "dcl/dcl.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_DocViewer.h"
#include "vexa_FileMergeController.h"
#include "vexa_MergeMainWin.h"
#include "vexa_RenderAttribute.h"
#include "vexa_VynStartupDialog.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <Xm/Form.h>
#include <X11/Shell.h>
#include <sstream>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

// The session's own creation of the main window only notes what the
// startup dialog showed at that moment.
class TextApp : public DiffMergeFileApp {
public:
    using DiffMergeFileApp::DiffMergeFileApp;
    void createMainWindow() override
    {
        ++windowsMade;
        if (Widget label = VkTestHook::findWidget("progresss/message"))
            shownAtWindow = VkTestHook::widgetState(label);
    }
    int windowsMade = 0;
    std::string shownAtWindow;
};

std::string sourceText(DCL_DiffObj *doc)
{
    DCL_SourceFile source;
    doc->get_source(&source, 0);
    return source.text();
}

class TextSession : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        xkrun::writeFile(dir + "/base", "a\nb\nc\n");
        xkrun::writeFile(dir + "/mine", "a\nmine\nc\n");
        xkrun::writeFile(dir + "/theirs", "a\ntheirs\nc\n");
        xkrun::writeFile(dir + "/spaced", "a\nmine  \nc\n");
        xkrun::writeFile(dir + "/crlf", "a\r\nb\r\nc\r\n");
    }
    appchild::Result withApp(const std::vector<std::string> &args, const std::function<std::string(TextApp &)> &body)
    {
        return appchild::withApp<TextApp>(dir, args, body);
    }
};

// "Comparing..." while the library works, "Loading Window..." as the main
// window is made, "Done" after it; the dialog goes afterwards.
TEST_F(TextSession, StartupDialogTextsAroundTheMainWindow)
{
    appchild::Result r = withApp({"base", "mine"}, [](TextApp &app) {
        VkTestHook::instance()->command("watch progresss/message");
        app.getStartupDialog()->post();
        DCL_Status status;
        app.createSession(status);
        app.getStartupDialog()->hide();
        app.deleteStartupDialog();
        std::ostringstream out;
        out << status.is_ok() << " windows=" << app.windowsMade << " at=" << app.shownAtWindow << "\n";
        for (const std::string &record : VkTestHook::instance()->records())
            out << record << "\n";
        return out.str();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.text,
              "1 windows=1 at=sensitive=1 managed=1 label=Loading Window...\n"
              "dialog template name=xkestrin text= buttons= answer=none\n"
              "watch progresss/message sensitive=1 managed=1 label=Comparing...\n"
              "watch progresss/message sensitive=1 managed=1 label=Loading Window...\n"
              "watch progresss/message sensitive=1 managed=1 label=Done\n");
}

TEST_F(TextSession, MergeSessionGetsTheMarkerAndTheOutputPath)
{
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"-base", "base", "-out", "result", "mine", "theirs"},
         "contributors=3 merge=result favoured=0 text=a\n<<< Merge Needed >>>\nc\n"},
        {{"-html", "-base", "base", "-out", "result", "mine", "theirs"},
         "contributors=3 merge=result favoured=0 text=a\n<!-- Merge Needed -->\nc\n"},
        // The favoured contributor goes to the library 0-based, in an
        // ignore-white-space merge only.
        {{"-b", "-favor_contrib", "2", "-out", "result", "mine", "spaced"},
         "contributors=2 merge=result favoured=1 text=a\nmine  \nc\n"},
        {{"-b", "mine", "spaced"}, "contributors=2 merge=none favoured=0 identical=1"},
        {{"mine", "spaced"}, "contributors=2 merge=none favoured=0 identical=0"},
    };
    for (const Case &c : cases) {
        appchild::Result r = withApp(c.args, [](TextApp &app) {
            DCL_Status status;
            app.createSession(status);
            if (!status.is_ok())
                return std::string("failed: ") + status.get_message().GetString();
            auto *session = dynamic_cast<DCL_SessionText *>(app.getSession());
            std::ostringstream out;
            out << "contributors=" << session->get_num_contributors() << " merge=";
            DCL_MergeObj *merge = session->get_merge_result();
            out << (merge ? merge->get_path_name().GetString() : "none")
                << " favoured=" << session->get_favoured_contributor();
            if (merge) {
                out << " text=" << sourceText(merge);
            } else {
                out << " identical=" << session->is_identical();
            }
            return out.str();
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.text, c.expected) << c.args[0];
    }
}

// A session made again replaces the old one only when it succeeds; a
// failed one leaves the old session whole.
TEST_F(TextSession, FailedRecreationKeepsTheOldSession)
{
    appchild::Result r = withApp({"base", "mine"}, [this](TextApp &app) {
        std::ostringstream out;
        DCL_Status status;
        app.createSession(status);
        DCL_Session *first = app.getSession();
        out << status.is_ok() << " ";
        unlink((dir + "/mine").c_str());
        app.createSession(status);
        out << status.is_ok() << " code=" << status.get_code() << " path=" << status.get_path().GetString()
            << " same=" << (app.getSession() == first) << " kept=" << sourceText(app.getSession()->get_contributor(1))
            << "|";
        xkrun::writeFile(dir + "/mine", "a\nb\nc\n");
        app.createSession(status);
        out << status.is_ok() << " new=" << (app.getSession() != first)
            << " identical=" << app.getSession()->is_identical();
        return out.str();
    });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.text, "1 0 code=3 path=mine same=1 kept=a\nmine\nc\n|1 new=1 identical=1");
}

TEST_F(TextSession, NamesAndTheCarriageReturnOption)
{
    for (const char *other : {"mine", "crlf"}) {
        appchild::Result r = withApp({"base", other}, [](TextApp &app) {
            std::ostringstream out;
            out << app.className() << " " << app.isFileOperation() << " [" << app.getOperatorTypeName() << "] "
                << app.needShowCarriageReturnOption();
            DCL_Status status;
            app.createSession(status);
            out << " " << app.needShowCarriageReturnOption();
            return out.str();
        });
        EXPECT_EQ(r.text, std::string("text_file_op 1 [Files are identical. ] 0 ") + (other[0] == 'c' ? "1" : "0"));
    }
}

// A pane's viewer: a text viewer, told the application's line-number
// setting (a shared one, saved as a preference).
TEST_F(TextSession, ViewersAreTextViewersWithTheLineNumberSetting)
{
    for (const char *saved : {"true", "false"}) {
        mkdir((dir + "/vexa").c_str(), 0700);
        xkrun::writeFile(dir + "/vexa/xkestrin.prefs", std::string("show_line_numbers: ") + saved + "\n");
        appchild::Result r = withApp({"base", "mine"}, [](TextApp &app) {
            appchild::PaneParent parent;
            DocViewer *viewer =
                app.createViewer("pane", &parent, nullptr, RenderAttribute::getInstance(&app, 0), 1, 1, 0);
            return std::string(viewer->className()) + " " + std::to_string(DocViewer::isShowingLineNumber());
        });
        EXPECT_EQ(r.text, std::string("FileDocViewer ") + (saved[0] == 't' ? "1" : "0")) << r.err;
    }
}

// The "ignore_blank" toggle of the compare window, clicked: the session is
// made again at once and the panes show it. When it cannot be made (a file
// went away), the error is shown and the old setting, toggle and session
// stay.
TEST_F(TextSession, IgnoreWhiteSpaceToggleMakesTheSessionAgain)
{
    xkrun::writeFile(dir + "/one", "x\n  y\n");
    xkrun::writeFile(dir + "/two", "x\ny\n");
    xkrun::Running running = xkrun::start(dir, {"one", "two"},
                                          "geometry mainWindow\ngeometry ignore_blank/ignore_blank\n"
                                          "state tool_status#2\n"
                                          "await on\n"
                                          "state ignore_blank/ignore_blank\nstate tool_status#1\nstate tool_status#2\n"
                                          "await off\nanswer 1\n"
                                          "state ignore_blank/ignore_blank\nstate tool_status#1\nstate tool_status#2\n"
                                          "quit\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry toggle = xkinput::geometryOf(running, "ignore_blank/ignore_blank");
    ASSERT_TRUE(window.ok && toggle.ok) << xkrun::logOf(running);
    // The count before the click is the script's last record before its gate.
    ASSERT_NE(xkrun::waitForRecord(running, "state tool_status#2"), "") << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.click(toggle);
    xkrun::release(running, "on");
    ASSERT_NE(xkrun::waitForRecord(running, "state tool_status#2", 2), "") << xkrun::logOf(running);
    unlink((dir + "/two").c_str());
    input.click(toggle);
    xkrun::release(running, "off");
    xkrun::Run r = xkrun::finish(running);
    const std::string differences = std::string(" ") + msg(XKM_DIFFERENCES);
    const std::string ignoring = msg(XKM_IGNORE_WHITE_SPACE);
    std::vector<std::string> records = r.records();
    std::vector<std::string> expected = {
        "state tool_status#2 sensitive=1 managed=1 label=1" + differences,
        "state ignore_blank/ignore_blank sensitive=1 managed=1 set=1 label=ignore_blank",
        "state tool_status#1 sensitive=1 managed=1 label=" + ignoring,
        "state tool_status#2 sensitive=1 managed=1 label=0" + differences,
        "dialog error name=Error text=two\\n" + std::string(msg(XKM_FILE_DOES_NOT_EXIST)) + " buttons=OK answer=1",
        "state ignore_blank/ignore_blank sensitive=1 managed=1 set=1 label=ignore_blank",
        "state tool_status#1 sensitive=1 managed=1 label=" + ignoring,
        "state tool_status#2 sensitive=1 managed=1 label=0" + differences,
    };
    ASSERT_EQ(records.size(), expected.size() + 3) << r.log;
    for (std::size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ(records[i + 3], expected[i]);
    EXPECT_EQ(r.status, 0) << r.log; // identical when white space is ignored
}

// A merge run gets the merge window, whose result pane is edited by the
// text merge controller; a comparison gets the compare window.
TEST_F(TextSession, MergeRunsGetTheMergeWindowAndTheTextController)
{
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"-out", "r", "base", "mine"}, "MergeMainWindow FileMergeController"},
        {{"base", "mine"}, "DiffMainWindow"},
    };
    for (const Case &c : cases) {
        appchild::Result r = withApp(c.args, [&](TextApp &app) {
            DCL_Status status;
            app.createSession(status);
            app.DiffMergeApp::createMainWindow();
            std::string made = app.getMainWindow()->className();
            if (auto *merge = dynamic_cast<MergeMainWindow *>(app.getMainWindow()))
                made += dynamic_cast<FileMergeController *>(merge->getMergeController()) ? " FileMergeController" : "";
            return made;
        });
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.text, c.expected);
    }
}

} // namespace
