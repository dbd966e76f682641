// The directory application's sessions, in a child process each: listings
// compared and merged with the marker row, and the parts that come later.
#include <gtest/gtest.h>

#include "app_child.h"

#include "dcl/dcl.h"
#include "vexa_DiffMergeDirApp.h"
#include "vexa_DirMergeController.h"
#include "vexa_ToolBarAdapter.h"
#include "vexa_DocViewer.h"
#include "vexa_RenderAttribute.h"
#include "vexa_VynStartupDialog.h"
#include "vk/VkTestHook.h"

#include <X11/Shell.h>
#include <Xm/Form.h>
#include <Xm/RowColumn.h>

#include <cstring>
#include <sys/stat.h>
#include <sstream>

namespace {

// The main window comes with the next step of the program.
class DirApp : public DiffMergeDirApp {
public:
    using DiffMergeDirApp::DiffMergeDirApp;
    // Only counts the calls, so no window is built; the tests expect one call per createSession.
    void createMainWindow() override { ++windowsMade; }
    int windowsMade = 0;
};

// Builds a coded listing: a format line, a length-prefixed title ("base" gives "4:base "), then
// two entries, "notes" with the given object and "same" always with obj:9, both at one fixed time.
// The object's prefix is fixed at 5, so callers pass five-character objects such as obj:1.
std::string listing(const char *title, const char *object)
{
    return std::string("DDIFF_Format: 1\n") + std::to_string(std::strlen(title)) + ":" + title + " \n" +
        "5:notes 5:" + object + " 1:0 0: 10:1765843200 0: \n" + "4:same 5:obj:9 1:0 0: 10:1765843200 0: \n";
}

class DirSession : public xkrun::Test {
protected:
    // The three listings differ only in the notes object, so notes conflicts in a three-way merge
    // while "same" stays common.
    void SetUp() override
    {
        xkrun::Test::SetUp();
        xkrun::writeFile(dir + "/base.ddiff", listing("base", "obj:1"));
        xkrun::writeFile(dir + "/mine.ddiff", listing("mine", "obj:2"));
        xkrun::writeFile(dir + "/theirs.ddiff", listing("theirs", "obj:3"));
    }
    // Runs the body on a DirApp in a child process over the test directory; the Result carries the
    // exit status, the body's returned text and the error output.
    appchild::Result withApp(const std::vector<std::string> &args, const std::function<std::string(DirApp &)> &body)
    {
        return appchild::withApp<DirApp>(dir, args, body);
    }
};

// The conflicting entry stays a merge point: one row named by the marker,
// without a newline of its own; the merge result carries the output path.
TEST_F(DirSession, ListingsMergeWithTheMarkerRow)
{
    appchild::Result r =
        withApp({"-dir", "-base", "base.ddiff", "-out", "r.ddiff", "mine.ddiff", "theirs.ddiff"}, [](DirApp &app) {
            // Asks the test hook to record each state of the progress label; the records are
            // printed after the session's own output.
            VkTestHook::instance()->command("watch progresss/message");
            // Posted before createSession so the watch sees the label change to "Comparing..." and
            // then "Loading Window...".
            app.getStartupDialog()->post();
            DCL_Status status;
            app.createSession(status);
            std::ostringstream out;
            out << status.is_ok() << " windows=" << app.windowsMade;
            DCL_MergeObj *merge = app.getSession()->get_merge_result();
            out << " path=" << merge->get_path_name().GetString() << " rows=";
            DCL_SourceDir rows;
            // Index 0 is passed to get_source; its items are the rows shown, the marker row first
            // and then "same".
            merge->get_source(&rows, 0);
            for (const DCL_DirItem &item : rows.get_items())
                out << "[" << item.data().name << "]";
            // One unresolved merge: notes has a different object in each of the three listings.
            out << " unresolved=" << merge->get_total_unresolved_merges() << "\n";
            for (const std::string &record : VkTestHook::instance()->records())
                out << record << "\n";
            return out.str();
        });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.text,
              "1 windows=1 path=r.ddiff rows=[<<< Merge Needed >>>][same] unresolved=1\n"
              "dialog template name=xkestrin text= buttons= answer=none\n"
              "watch progresss/message sensitive=1 managed=1 label=Comparing...\n"
              "watch progresss/message sensitive=1 managed=1 label=Loading Window...\n");
}

TEST_F(DirSession, Names)
{
    // Two listings and no -base, so a comparison with no merge result.
    appchild::Result names = withApp({"-dir", "base.ddiff", "mine.ddiff"}, [](DirApp &app) {
        std::ostringstream out;
        DCL_Status status;
        app.createSession(status);
        out << app.className() << " " << app.isFileOperation() << " [" << app.getOperatorTypeName() << "] "
            << app.needShowCarriageReturnOption() << " " << status.is_ok() << " " << app.getSession()->is_identical();
        return out.str();
    });
    // Not identical, because the notes object is obj:1 in base and obj:2 in mine.
    EXPECT_EQ(names.text, "directory_op 0 [Directories are identical. ] 0 1 0");
}

// A tool-bar row in a form of its own, for a merge controller.
class Bar : public ToolBarAdapter {
public:
    // Keeps the widget under which every container is made.
    explicit Bar(Widget parent) : m_parent(parent) {}
    Widget getToolBarContainer(const char *name) override
    {
        // Each requested container is a new managed horizontal RowColumn named as asked, under the
        // kept parent.
        return XtVaCreateManagedWidget(name, xmRowColumnWidgetClass, m_parent, XmNorientation, XmHORIZONTAL, nullptr);
    }
    // Registers nothing and shows no status; the test needs only the containers.
    VkMenu *registerToolBar(Widget, XtCallbackProc, void *) override { return nullptr; }
    void displayToolStatus(const char *) override {}

private:
    Widget m_parent;
};

// A merge's result pane gets a directory merge controller: a toggle per
// contributor, and no saving of an incomplete merge.
TEST_F(DirSession, MergeControllerIsTheDirectoryOne)
{
    appchild::Result r =
        withApp({"-dir", "-base", "base.ddiff", "-out", "r.ddiff", "mine.ddiff", "theirs.ddiff"}, [](DirApp &app) {
            DCL_Status status;
            app.createSession(status);
            appchild::PaneParent parent;
            DocViewer *viewer =
                app.createViewer("result", &parent, nullptr, RenderAttribute::getInstance(&app, 0), 1, 0, 0);
            // The result pane's viewer gets the merge result loaded before the controller is made
            // for it.
            viewer->loadDocument(app.getSession(), app.getSession()->get_merge_result(), 0);
            Bar bar(parent.baseWidget());
            MergeController *c = app.createMergeController(&bar, nullptr, viewer);
            std::ostringstream out;
            out << (dynamic_cast<DirMergeController *>(c) != nullptr) << " " << c->numContributorToggles() << " "
                << (int)c->allowIncompleteMerge();
            return out.str();
        });
    EXPECT_EQ(r.text, "1 3 0") << r.err;
}

// A directory merge window, used and then deleted with its application.
TEST_F(DirSession, DeletingTheApplicationTakesTheMergeWindowDown)
{
    // Uses DiffMergeDirApp itself rather than DirApp, so the real main window is created before
    // the application is deleted.
    appchild::Result r = appchild::withApp<DiffMergeDirApp>(
        dir, {"-dir", "-base", "base.ddiff", "-out", "r.ddiff", "mine.ddiff", "theirs.ddiff"},
        [](DiffMergeDirApp &app) { return appchild::useWindowThenDelete(&app); });
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.text, "deleted");
}

} // namespace

// A pane's viewer: a directory viewer, told the application's line-number
// setting like every viewer.
TEST_F(DirSession, ViewersAreDirectoryViewersWithTheLineNumberSetting)
{
    // Each pass writes the saved preference before the child starts, so the viewer reads that
    // value; the mkdir fails harmlessly on the second pass because the directory is already there.
    for (const char *saved : {"true", "false"}) {
        mkdir((dir + "/vexa").c_str(), 0700);
        xkrun::writeFile(dir + "/vexa/xkestrin.prefs", std::string("show_line_numbers: ") + saved + "\n");
        appchild::Result r = withApp({"-dir", "base.ddiff", "mine.ddiff"}, [](DirApp &app) {
            appchild::PaneParent parent;
            DocViewer *viewer =
                app.createViewer("pane", &parent, nullptr, RenderAttribute::getInstance(&app, 0), 1, 1, 1);
            return std::string(viewer->className()) + " " + std::to_string(DocViewer::isShowingLineNumber()) + " " +
                std::to_string(viewer->inHTMLMode());
        });
        // "true" must give 1 and "false" 0; the directory viewer is never in HTML mode here.
        EXPECT_EQ(r.text, std::string("DirDocViewer ") + (saved[0] == 't' ? "1" : "0") + " 0") << r.err;
    }
}
