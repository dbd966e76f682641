// The text application's sessions, in a child process each: the startup
// dialog's texts around the main window's creation, what the session is
// given (merge marker, favoured contributor, output path), a failed
// re-creation that keeps the old session, and the parts that come later.
#include <gtest/gtest.h>

#include "app_child.h"

#include "dcl/dcl.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_DocViewer.h"
#include "vexa_RenderAttribute.h"
#include "vexa_VynStartupDialog.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <Xm/Form.h>
#include <X11/Shell.h>
#include <sstream>
#include <sys/stat.h>

namespace {

// The main window comes with the next step of the program: here its
// creation only notes what the startup dialog showed at that moment.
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
            struct Parent : VkComponent {
                Parent() : VkComponent("parent")
                {
                    Widget shell =
                        XtVaCreatePopupShell("panes", topLevelShellWidgetClass, theApplication->baseWidget(), nullptr);
                    _baseWidget = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
                }
            } parent;
            DocViewer *viewer =
                app.createViewer("pane", &parent, nullptr, RenderAttribute::getInstance(&app, 0), 1, 1, 0);
            return std::string(viewer->className()) + " " + std::to_string(DocViewer::isShowingLineNumber());
        });
        EXPECT_EQ(r.text, std::string("FileDocViewer ") + (saved[0] == 't' ? "1" : "0")) << r.err;
    }
}

// Parts built in later steps of the program say so and end the run.
TEST_F(TextSession, LaterPartsEndTheRunWithAMessage)
{
    struct Case {
        std::function<void(DiffMergeApp &)> call;
        std::string what;
    } cases[] = {
        {[](DiffMergeApp &app) { app.DiffMergeApp::createMainWindow(); }, "main window"},
        {[](DiffMergeApp &app) { app.createMergeController(nullptr, nullptr, nullptr); }, "text merge controller"},
    };
    for (const Case &c : cases) {
        appchild::Result r = withApp({"base", "mine"}, [&](TextApp &app) {
            c.call(app);
            return std::string("returned");
        });
        EXPECT_EQ(r.status, 1) << c.what;
        EXPECT_EQ(r.text, "");
        EXPECT_EQ(r.err, "xkestrin: error: The " + c.what + " is not built yet: the run cannot go on.\n");
    }
}

} // namespace
