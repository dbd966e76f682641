// The directory merge controller on Xvfb: a window with the navigation and
// merge tool bars, three contributor panes and the merge result pane over
// three coded directory files. Merge points are chosen by real clicks on
// the tool bars; the result pane is read back through the test hook, and a
// completed merge is written and compared with what the command line
// writes for the same choices. The real program merges the same listings
// in its merge window, driven by real clicks.
#include "viewer_test_support.h"
#include "xkestrin_input.h"

#include "test_files.h"
#include "test_run.h"

#include "vexa_DirDocViewer.h"
#include "vexa_DirMergeController.h"
#include "vexa_NavigateController.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "vk/VkTestHook.h"

#include <Xbae/Matrix.h>
#include <Xm/ToggleB.h>

using namespace viewertest;

namespace {

enum { BASE = 0, MINE = 1, THEIRS = 2 };

// Rows of the result pane as the test hook reads them: the block's
// attribute code (11 open, 10 resolved, 0 common), the icon, the name, the
// date and the user.
const char kMarker[] = "11||<<< Merge Needed >>>||\n";
const char kReadme[] = "0|file|README|Tue Dec 16 00:00:00 2025|alice\n"
                       "0|folder|archive|Tue Dec 16 00:00:00 2025|alice\n"
                       "0|symlink|dangling||dave\n";
const char kSrc[] = "0|folder|src|Tue Dec 16 00:00:00 2025|alice\n";

class DirMerge : public ::testing::Test {
protected:
    void SetUp() override
    {
        session = compare<DCL_SessionDir>(data.paths, 1);
        ASSERT_TRUE(session);
        merge = std::make_unique<DCL_MergeObj>(*session->get_merge_result());
        merge->set_path_name(data.path("result.ddiff").c_str());
        window = std::make_unique<ToolWindow>(1020, 700);
        ra = RenderAttribute::getInstance(theApplication, 0);
        navigation = std::make_unique<NavigateController>(window.get(), window.get(), session->get_region_map());
        // The result pane across the top, the contributors side by side
        // below it.
        result = std::make_unique<DirDocViewer>("result", &window->area, window.get(), ra, 1, 0);
        XtVaSetValues(result->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                      XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_POSITION, XmNbottomPosition, 50,
                      nullptr);
        result->loadDocument(session.get(), merge.get(), 0);
        for (int i = 0; i < 3; ++i) {
            std::string name = "[" + std::to_string(i + 1) + "]";
            auto v = std::make_unique<DirDocViewer>(name.c_str(), &window->area, window.get(), ra, i > 0, 1);
            XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition, 50, XmNbottomAttachment,
                          XmATTACH_FORM, XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, i * 100 / 3,
                          XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, (i + 1) * 100 / 3, nullptr);
            v->loadDocument(session.get(), session->get_contributor(i), 0);
            v->addNavigateListener(navigation.get());
            navigation->registerViewer(v.get());
            v->show();
            contributors.push_back(std::move(v));
        }
        navigation->setMergeViewer(result.get());
        result->addNavigateListener(navigation.get());
        controller = std::make_unique<DirMergeController>(window.get(), window.get(), result.get());
        result->show();
        window->show();
        guitest::pumpIdle();
    }
    void TearDown() override
    {
        // The controller and the viewers go before their window.
        controller.reset();
        contributors.clear();
        result.reset();
        navigation.reset();
        window.reset();
    }

    // The rows of the result pane as the test hook reads them.
    std::string cells()
    {
        std::string state = VkTestHook::widgetState(result->getDocRendererWidget());
        size_t at = state.find(" cells=");
        return at == std::string::npos ? "" : state.substr(at + 7);
    }
    short nameColumnWidth()
    {
        short *widths = nullptr;
        XtVaGetValues(result->getDocRendererWidget(), XmNcolumnWidths, &widths, nullptr);
        return widths ? widths[2] : -1;
    }
    static std::string hooked(const std::string &rows) { return VkTestHook::escape(rows); }

    // A real click in the middle of a widget.
    void clickOn(Widget w)
    {
        ASSERT_NE(w, nullptr);
        Dimension width = 0, height = 0;
        XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
        click(w, width / 2, height / 2);
        guitest::pumpIdle();
    }
    Widget navigate(const char *action) { return window->getToolButton(navigation->getContainer(), action); }
    Widget toggle(int contributor) { return controller->getContributorToggle(contributor); }
    bool isOn(int contributor) { return XmToggleButtonGetState(toggle(contributor)); }
    // Moves to merge point n (1-based) with the navigation tool bar.
    void goTo(int n)
    {
        clickOn(navigate("to_first"));
        for (int i = 1; i < n; ++i)
            clickOn(navigate("next"));
        ASSERT_EQ(merge->get_current_diff_position(), n);
    }
    // Rows of the listing, of the matrix and lines of the merge object all
    // agree.
    void expectInStep()
    {
        const int items = result->getDocumentSource()->get_num_items();
        EXPECT_EQ(result->getTotalLines(), items);
        EXPECT_EQ(merge->get_total_lines(), items);
    }

    ThreeListings data;
    std::unique_ptr<DCL_SessionDir> session;
    std::unique_ptr<DCL_MergeObj> merge;
    std::unique_ptr<ToolWindow> window;
    RenderAttribute *ra = nullptr;
    std::unique_ptr<NavigateController> navigation;
    std::unique_ptr<DirDocViewer> result;
    std::vector<std::unique_ptr<DirDocViewer>> contributors;
    std::unique_ptr<DirMergeController> controller;
};

const std::string kOpen = std::string(kMarker) + kReadme + kMarker + kMarker + kMarker + kSrc + kMarker;

// Choosing puts the contributor's rows in place of the marker row; a second
// contributor's rows follow the first's; withdrawing leaves one marker row
// again; a contributor that removed the entry leaves the removal marker.
TEST_F(DirMerge, ChoicesAndWithdrawalsShowTheirRows)
{
    EXPECT_EQ(cells(), hooked(kOpen));
    EXPECT_FALSE(XtIsSensitive(toggle(MINE))) << "no merge point has the focus yet";

    goTo(1);
    EXPECT_TRUE(XtIsSensitive(toggle(MINE)));
    clickOn(toggle(MINE));
    EXPECT_TRUE(isOn(MINE));
    const std::string changes = "10|file|CHANGES.txt|Tue Dec 16 00:00:00 2025|\n";
    const std::string news = "10|file|NEWS.txt|Tue Dec 16 00:00:00 2025|\n";
    const std::string tail = std::string(kReadme) + kMarker + kMarker + kMarker + kSrc + kMarker;
    EXPECT_EQ(cells(), hooked(changes + tail));
    clickOn(toggle(THEIRS));
    EXPECT_EQ(cells(), hooked(changes + news + tail));
    expectInStep();
    clickOn(toggle(MINE)); // off: the point is open again
    EXPECT_EQ(cells(), hooked(kOpen));
    EXPECT_FALSE(isOn(MINE));
    EXPECT_FALSE(isOn(THEIRS));
    expectInStep();

    // Point 4: mine removed old.txt. The name column widens for the
    // marker's name, longer than every name loaded.
    EXPECT_EQ(nameColumnWidth(), 20);
    goTo(4);
    clickOn(toggle(MINE));
    const std::string removed = "10||<<< resolved, item removed >>>||\n";
    EXPECT_EQ(cells(), hooked(std::string(kMarker) + kReadme + kMarker + kMarker + removed + kSrc + kMarker));
    EXPECT_EQ(nameColumnWidth(), 30);
    // The last point, at the end of the listing: theirs added tests.
    goTo(5);
    clickOn(toggle(THEIRS));
    const std::string tests = "10|folder|tests|Wed Dec 17 00:00:00 2025|erin\n";
    EXPECT_EQ(cells(), hooked(std::string(kMarker) + kReadme + kMarker + kMarker + removed + kSrc + tests));
    expectInStep();
    screenshot(window->baseWidget(), "dir_merge_controller");
    clickOn(toggle(THEIRS));
    EXPECT_EQ(cells(), hooked(std::string(kMarker) + kReadme + kMarker + kMarker + removed + kSrc + kMarker));
    goTo(4);
    clickOn(toggle(MINE));
    EXPECT_EQ(cells(), hooked(kOpen));
    expectInStep();
    EXPECT_FALSE(controller->isMergeCompleted());
}

// An open merge point: nothing is written, and the listing that cannot be
// built refuses to be written with the reason.
TEST_F(DirMerge, IncompleteMergeWritesNothing)
{
    EXPECT_FALSE(controller->allowIncompleteMerge());
    const std::string out = data.path("result.ddiff");
    int resolved = 0, conflicts = 0;
    controller->resolveNonconflicts(1, nullptr, &resolved, &conflicts);
    EXPECT_EQ(resolved, 4);
    EXPECT_EQ(conflicts, 1);
    EXPECT_FALSE(controller->isMergeCompleted());
    DCL_Status status;
    EXPECT_EQ(controller->saveMergeResults(status, const_cast<char *>(out.c_str()), 1, 0), 0);
    EXPECT_FALSE(vexa_test::exists(out));
    EXPECT_FALSE(controller->isMergeSaved());

    std::unique_ptr<DCL_Source> listing(controller->getMergeResult());
    EXPECT_EQ(listing->get_num_lines(), 0);
    EXPECT_EQ(listing->write(status, out.c_str(), 0), 0);
    EXPECT_FALSE(status.is_ok());
    EXPECT_EQ(std::string(status.get_message()), "The merge has unresolved merge points.");
    EXPECT_FALSE(vexa_test::exists(out));
}

// A completed merge is written as a coded directory file: the command line
// reads it back as identical to what it writes itself for the same choices
// (mine's rename asked and taken, every other point decided automatically).
TEST_F(DirMerge, CompletedMergeIsWhatTheCommandLineWrites)
{
    controller->resolveNonconflicts(1, nullptr, nullptr, nullptr);
    goTo(1);
    clickOn(toggle(MINE));
    ASSERT_TRUE(controller->isMergeCompleted());
    EXPECT_EQ(cells(),
              hooked("10|file|CHANGES.txt|Tue Dec 16 00:00:00 2025|\n"
                     "0|file|README|Tue Dec 16 00:00:00 2025|alice\n"
                     "0|folder|archive|Tue Dec 16 00:00:00 2025|alice\n"
                     "0|symlink|dangling||dave\n"
                     "10|symlink|latest --> release-1.1|Wed Dec 17 00:00:00 2025|bob\n"
                     "10|file|main.c|Wed Dec 17 00:00:00 2025|erin\n"
                     "10||<<< resolved, item removed >>>||\n"
                     "0|folder|src|Tue Dec 16 00:00:00 2025|alice\n"
                     "10|folder|tests|Wed Dec 17 00:00:00 2025|erin\n"));
    const std::string out = data.path("result.ddiff");
    DCL_Status status;
    ASSERT_EQ(controller->saveMergeResults(status, const_cast<char *>(out.c_str()), 1, 0), 1)
        << (const char *)status.get_message();
    EXPECT_TRUE(controller->isMergeSaved());

    const std::string kestrin = vexa_test::program("vexa_kestrin");
    vexa_test::RunOptions options;
    options.cwd = data.files.dir;
    options.input = "y\nn\n"; // the rename: mine's yes, theirs' no
    vexa_test::RunResult cli = vexa_test::run_program(
        {kestrin, "-directory", "-out", "cli.ddiff", "-base", "base.ddiff", "mine.ddiff", "theirs.ddiff"}, options);
    ASSERT_EQ(cli.status, 0) << cli.err;
    options.input = "";
    vexa_test::RunResult same =
        vexa_test::run_program({kestrin, "-directory", "-diff_format", "result.ddiff", "cli.ddiff"}, options);
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");
    // Entry for entry the same bytes; only the titles, each file's own
    // path, differ.
    auto entries = [](const std::string &text) {
        size_t second = text.find('\n', text.find('\n') + 1);
        return second == std::string::npos ? "" : text.substr(second + 1);
    };
    const std::string written = vexa_test::read_file(out);
    EXPECT_EQ(entries(written), entries(vexa_test::read_file(data.path("cli.ddiff"))));
    EXPECT_EQ(written.find("<<<"), std::string::npos) << "no marker is written";
}

// The rows of a "state dir_viewer..." record.
std::string cellsOf(const std::string &record)
{
    size_t at = record.find(" cells=");
    return at == std::string::npos ? "<none: " + record + ">" : record.substr(at + 7);
}

// The real program merges the three listings: the start-up automatic merge
// leaves the rename open; clicks on the Merge tool bar choose and withdraw
// contributors, a save with the rename open is refused and leaves the old
// output as it was, and the completed merge, saved through the File menu
// over it when the user agrees, is byte for byte what the command line
// writes for the same answers (both name the output "result.ddiff", the
// title of both files).
TEST(DirMergeWindow, ClicksResolveWithdrawAndSave)
{
    std::string problem = xkrun::useTestDisplay();
    ASSERT_TRUE(problem.empty()) << problem;
    auto hooked = [](const std::string &rows) { return VkTestHook::escape(rows); };
    ThreeListings data;
    const std::string dir = data.files.dir;
    // An output left from before, kept until the merge is complete.
    const std::string before = "DDIFF_Format: 1\n6:before \n";
    xkrun::writeFile(dir + "/result.ddiff", before);
    const std::string script = "answer 1\n"
                               "state dir_viewer#1\n"
                               "geometry mainWindow\n"
                               "geometry navigate/to_first\ngeometry navigate/next\n"
                               "geometry navigate/next_unresolve\n"
                               "geometry Merge/contributor#2\ngeometry Merge/contributor#3\n"
                               "geometry file\n"
                               "await mine\nstate dir_viewer#1\n"
                               "await theirs\nstate dir_viewer#1\n"
                               "await withdrawn\nstate dir_viewer#1\n"
                               "await menu1\ngeometry save\nanswer 1\nstate save\n"
                               "await removal_withdrawn\nstate dir_viewer#1\n"
                               "await removal_chosen\nstate dir_viewer#1\n"
                               "await completed\nstate dir_viewer#1\nstate save\n"
                               "await menu2\ngeometry save\nanswer 1\n"
                               "await saved\nstate save\n";
    xkrun::Running running = xkrun::start(
        dir, {"-dir", "-base", "base.ddiff", "-out", "result.ddiff", "mine.ddiff", "theirs.ddiff"}, script);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry first = xkinput::geometryOf(running, "navigate/to_first");
    xkinput::Geometry next = xkinput::geometryOf(running, "navigate/next");
    xkinput::Geometry nextOpen = xkinput::geometryOf(running, "navigate/next_unresolve");
    xkinput::Geometry mine = xkinput::geometryOf(running, "Merge/contributor#2");
    xkinput::Geometry theirs = xkinput::geometryOf(running, "Merge/contributor#3");
    xkinput::Geometry file = xkinput::geometryOf(running, "file");
    ASSERT_TRUE(window.ok && first.ok && next.ok && nextOpen.ok && mine.ok && theirs.ok && file.ok)
        << xkrun::logOf(running);
    const std::string summary = std::string("dialog information name=Information text=4 ") +
        Imsg::getString(&_xkestrin_msg_table, XKM_AUTO_RESOLVED);
    EXPECT_NE(xkrun::logOf(running).find(summary), std::string::npos) << xkrun::logOf(running);

    // The automatic merge took every point but the rename; mine's removal
    // of old.txt shows as the removal marker.
    const std::string removed = "10||<<< resolved, item removed >>>||\n";
    const std::string rest = std::string(kReadme) + "10|symlink|latest --> release-1.1|Wed Dec 17 00:00:00 2025|bob\n" +
        "10|file|main.c|Wed Dec 17 00:00:00 2025|erin\n";
    const std::string tail = std::string(kSrc) + "10|folder|tests|Wed Dec 17 00:00:00 2025|erin\n";
    const std::string started = kMarker + rest + removed + tail;
    int states = 1;
    auto rows = [&] { return cellsOf(xkrun::waitForRecord(running, "state dir_viewer#1 ", states)); };
    EXPECT_EQ(rows(), hooked(started));

    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    // Lets the script go on past `gate` and returns the rows it reads then.
    auto step = [&](const char *gate) {
        xkrun::release(running, gate);
        ++states;
        return rows();
    };
    const std::string changes = "10|file|CHANGES.txt|Tue Dec 16 00:00:00 2025|\n";
    const std::string news = "10|file|NEWS.txt|Tue Dec 16 00:00:00 2025|\n";
    input.click(nextOpen);
    input.click(mine);
    EXPECT_EQ(step("mine"), hooked(changes + rest + removed + tail));
    input.click(theirs);
    EXPECT_EQ(step("theirs"), hooked(changes + news + rest + removed + tail));
    input.click(mine); // set again: the point is open once more
    EXPECT_EQ(step("withdrawn"), hooked(started));

    // File, Save with the rename open: refused with the reason, nothing
    // written.
    auto clickSave = [&](const char *gate, int nth) {
        input.click(file);
        xkrun::release(running, gate);
        xkinput::Geometry save = xkinput::parseGeometry(xkrun::waitForRecord(running, "geometry save ", nth));
        ASSERT_TRUE(save.ok) << xkrun::logOf(running);
        input.click(save);
    };
    clickSave("menu1", 1);
    const std::string refusal = xkrun::waitForRecord(running, "dialog information", 2);
    EXPECT_EQ(refusal,
              std::string("dialog information name=Information text=") +
                  VkTestHook::escape(Imsg::getString(&_xkestrin_msg_table, XKM_CANT_SAVE_UNRESOLVED)) +
                  " buttons=OK answer=1");
    EXPECT_EQ(xkrun::readFile(dir + "/result.ddiff"), before);
    // The refusal is answered a moment after it shows: clicks before then
    // would go to it. The record after the answer comes once it is gone.
    EXPECT_NE(xkrun::waitForRecord(running, "state save ", 1), "") << xkrun::logOf(running);

    // Point 4, old.txt: withdrawing mine's removal opens it, choosing mine
    // again shows the removal marker.
    input.click(first);
    for (int i = 1; i < 4; ++i)
        input.click(next);
    input.click(mine);
    EXPECT_EQ(step("removal_withdrawn"), hooked(kMarker + rest + kMarker + tail));
    input.click(mine);
    EXPECT_EQ(step("removal_chosen"), hooked(started));

    // The rename to mine's name completes the merge; File, Save writes it.
    input.click(first);
    input.click(mine);
    EXPECT_EQ(step("completed"), hooked(changes + rest + removed + tail));
    EXPECT_NE(xkrun::waitForRecord(running, "state save ", 2).find(" sensitive=1 "), std::string::npos);
    // A picture of the window for people to look at.
    EXPECT_TRUE(input.screenshot(window.window, "xkestrin_dir_merge_window"));
    // Saving over the old output asks first; yes.
    clickSave("menu2", 2);
    EXPECT_EQ(xkrun::waitForRecord(running, "dialog question"),
              "dialog question name=Question text=result.ddiff" +
                  VkTestHook::escape(Imsg::getString(&_xkestrin_msg_table, XKM_OVERWRITE_QUESTION)) +
                  " buttons=OK|Cancel answer=1");
    xkrun::release(running, "saved");
    EXPECT_NE(xkrun::waitForRecord(running, "state save ", 3).find(" sensitive=0 "), std::string::npos)
        << "nothing left to save";
    input.focus(input.topLevelOf(window.window));
    input.key(XK_F4, {XK_Alt_L});
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 0) << run.log << run.err;

    // The command line, in a folder of its own with the same names, asked
    // about the rename: mine's yes, theirs' no.
    const std::string cliDir = dir + "/cli";
    ASSERT_EQ(mkdir(cliDir.c_str(), 0700), 0);
    for (const char *name : {"base.ddiff", "mine.ddiff", "theirs.ddiff"})
        xkrun::writeFile(cliDir + "/" + name, xkrun::readFile(dir + "/" + name));
    const std::string kestrin = vexa_test::program("vexa_kestrin");
    vexa_test::RunOptions options;
    options.cwd = cliDir;
    options.input = "y\nn\n";
    vexa_test::RunResult cli = vexa_test::run_program(
        {kestrin, "-directory", "-out", "result.ddiff", "-base", "base.ddiff", "mine.ddiff", "theirs.ddiff"}, options);
    ASSERT_EQ(cli.status, 0) << cli.err;
    const std::string written = xkrun::readFile(dir + "/result.ddiff");
    EXPECT_EQ(written, xkrun::readFile(cliDir + "/result.ddiff"));
    // Titled by its path, the result pane's rows but the marker, an unknown
    // time written as -1.
    EXPECT_EQ(written,
              "DDIFF_Format: 1\n12:result.ddiff \n"
              "11:CHANGES.txt 5:obj:4 1:0 0: 10:1765843200 0: \n"
              "6:README 5:obj:1 1:0 0: 10:1765843200 5:alice \n"
              "7:archive 5:obj:8 1:1 0: 10:1765843200 5:alice \n"
              "8:dangling 5:obj:7 1:2 0: 2:-1 4:dave \n"
              "6:latest 6:obj:12 1:2 11:release-1.1 10:1765929600 3:bob \n"
              "6:main.c 6:obj:23 1:0 0: 10:1765929600 4:erin \n"
              "3:src 5:obj:6 1:1 0: 10:1765843200 5:alice \n"
              "5:tests 6:obj:24 1:1 0: 10:1765929600 4:erin \n");
    // And the command line reads it as the same listing as its own.
    options.input = "";
    options.cwd = dir;
    vexa_test::RunResult same =
        vexa_test::run_program({kestrin, "-directory", "-diff_format", "result.ddiff", "cli/result.ddiff"}, options);
    EXPECT_EQ(same.status, 0) << same.out << same.err;
    EXPECT_EQ(same.out, "");
}

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    return runAll(argc, argv);
}
