// The merge controller over a three-way merge in a window of its own: its
// "Merge" tool bar, choices and withdrawals by real clicks on the
// contributor toggles with the result's lines and the merge object's
// geometry kept in step, refused choices, resolve-and-advance, the
// automatic merge, completion and saving. A small subclass keeps the
// result as a list of lines, standing in for the result pane.
#include "viewer_test_support.h"

#include "vexa_FileDocViewer.h"
#include "vexa_MergeController.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/ToolTipManager.h"
#include "vk/VkDialogManager.h"
#include "vk/VkTestHook.h"

#include <Xm/ToggleB.h>

#include <map>

using namespace viewertest;

namespace {

const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }
const std::string kMarker = std::string(message(XKM_MERGE_NEEDED_MARKER)) + "\n";

// The result as lines (each with its line end, the last maybe without).
class ListController : public MergeController {
public:
    using MergeController::MergeController;
    char allowIncompleteMerge() override { return allowIncomplete; }
    void insertLines(unsigned int line, const DCL_Source *source, char *marker, char addNewline) override
    {
        std::string text = source ? source->get_text() : marker;
        if (source && !source->ends_with_newline() && addNewline)
            text += "\n";
        std::vector<std::string> added;
        for (size_t at = 0; at < text.size();) {
            size_t nl = text.find('\n', at);
            size_t end = nl == std::string::npos ? text.size() : nl + 1;
            added.push_back(text.substr(at, end - at));
            at = end;
        }
        ASSERT_LE(line, lines.size() + 1);
        lines.insert(lines.begin() + (line - 1), added.begin(), added.end());
    }
    void deleteLines(unsigned int line, unsigned int count) override
    {
        ASSERT_LE(line - 1 + count, lines.size());
        lines.erase(lines.begin() + (line - 1), lines.begin() + (line - 1 + count));
    }
    DCL_Source *getMergeResult() override
    {
        std::string text;
        for (const std::string &l : lines)
            if (l != unresolvedMarker() && l != DeleteResolutionMarker)
                text += l;
        return new DCL_SourceFile(text.c_str());
    }
    std::string text() const
    {
        std::string t;
        for (const std::string &l : lines)
            t += l;
        return t;
    }
    std::vector<std::string> lines;
    char allowIncomplete = 1;
};

// The window's side: the shared tool window, and the merge events.
class MergeWindow : public viewertest::ToolWindow, public MergeEventListener {
public:
    MergeWindow() : ToolWindow(700, 500) {}
    void mergeStateChanged(DCL_MergeBlock *block, int contributor, char select) override
    {
        events.push_back(std::to_string(block->get_region()) + ":" + std::to_string(contributor) + ":" +
                         std::to_string((int)select));
    }
    void mergeResultsEdited(long, long) override {}

    std::vector<std::string> events;
};

class Merging : public ::testing::Test {
protected:
    // Base l1..l10; mine changes 3, deletes 7 and changes 9; theirs changes
    // 5 and 9. Merge points: 1 (line 3, mine's), 2 (line 5, theirs'), 3
    // (line 7, mine's deletion), 4 (line 9, a conflict).
    void build(const std::string &theirs = vexa_test::numbered_lines(10, {{5, "theirs5"}, {9, "theirs9"}}))
    {
        paths = {files.write("base.txt", vexa_test::numbered_lines(10, {})),
                 files.write("mine.txt", vexa_test::numbered_lines(10, {{3, "mine3"}, {7, ""}, {9, "mine9"}})),
                 files.write("theirs.txt", theirs)};
        session = std::make_unique<DCL_SessionText>();
        session->set_merge_needed_marker(kMarker.c_str());
        PLOX_CStringArray array;
        for (const std::string &p : paths)
            array.Add(p.c_str());
        DCL_Status status;
        ASSERT_TRUE(session->create(status, array, 1, 0, 0, "xkestrin")) << (const char *)status.get_message();
        merge = session->get_merge_result();
        window = std::make_unique<MergeWindow>();
        viewer = std::make_unique<FileDocViewer>("result", &window->area, window.get(),
                                                 RenderAttribute::getInstance(theApplication, 0), 1, 0, 0);
        window->area.set(window->panes);
        XtVaSetValues(viewer->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                      XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, nullptr);
        viewer->loadDocument(session.get(), merge, 0);
        viewer->show();
        controller = std::make_unique<ListController>(window.get(), window.get(), viewer.get(), &titles);
        controller->setMergeEventListener(window.get());
        std::unique_ptr<DCL_Source> source(session->create_source_obj());
        merge->get_source(source.get(), 0);
        controller->insertLines(1, source.get(), nullptr, 0);
        window->show();
        guitest::pumpIdle();
    }
    void TearDown() override
    {
        controller.reset();
        viewer.reset();
        window.reset();
    }
    // A real click on a contributor toggle (0-based) or the advance toggle.
    void clickToggle(Widget t)
    {
        Dimension w = 0, h = 0;
        XtVaGetValues(t, XmNwidth, &w, XmNheight, &h, nullptr);
        click(t, w / 2, h / 2);
    }
    void choose(int contributor) { clickToggle(controller->getContributorToggle(contributor)); }
    // The result as the merge object has it, markers included.
    std::string mergeText()
    {
        DCL_SourceFile source;
        merge->get_source(&source, 0);
        return source.text();
    }
    // The list, the merge object's text and its line count agree.
    void expectInStep()
    {
        EXPECT_EQ(controller->text(), mergeText());
        const bool trailing = !controller->lines.empty() && controller->lines.back().back() == '\n';
        EXPECT_EQ(merge->get_total_lines(), (long)controller->lines.size() + (trailing ? 1 : 0));
    }
    std::string toggles()
    {
        std::string s;
        for (int i = 0; i < controller->numContributorToggles(); ++i) {
            Widget t = controller->getContributorToggle(i);
            s += XtIsSensitive(t) ? (XmToggleButtonGetState(t) ? "1" : "0") : "-";
        }
        return s;
    }
    void focus(int region) { viewer->setDiffRegionFocusAtIndex(region); }
    const std::vector<std::string> &records() { return VkTestHook::instance()->records(); }

    Files files;
    std::vector<std::string> paths;
    // The "-fname" titles the controller is given, by contributor.
    PLOX_CStringArray titles;
    std::unique_ptr<DCL_SessionText> session;
    DCL_MergeObj *merge = nullptr;
    std::unique_ptr<MergeWindow> window;
    std::unique_ptr<FileDocViewer> viewer;
    std::unique_ptr<ListController> controller;
};

// The "Merge" row: the advance toggle, then a toggle per contributor
// labelled with its number, insensitive until a merge point has the focus,
// each with its tool tip shown in the message area.
TEST_F(Merging, ToolBarHasAToggleForEachContributor)
{
    build();
    Widget row = controller->getToolBarContainer();
    ASSERT_NE(row, nullptr);
    EXPECT_STREQ(XtName(row), "Merge");
    EXPECT_EQ(window->getToolButton(row, "merge_advance"), controller->getAdvanceToggle());
    ASSERT_EQ(controller->numContributorToggles(), 3);
    for (int i = 0; i < 3; ++i) {
        Widget t = controller->getContributorToggle(i);
        EXPECT_STREQ(XtName(t), "contributor");
        EXPECT_NE(VkTestHook::widgetState(t).find("label= " + std::to_string(i + 1) + " "), std::string::npos)
            << VkTestHook::widgetState(t);
        EXPECT_EQ(std::string(ToolTipManager::getInstance()->getHelpMessage(t)),
                  std::string(message(XKM_TIP_ACCEPT_CHANGE)) + ": " + paths[(size_t)i]);
    }
    EXPECT_EQ(std::string(ToolTipManager::getInstance()->getHelpMessage(controller->getAdvanceToggle())),
              message(XKM_TIP_MERGE_ADVANCE));
    EXPECT_EQ(toggles(), "---");
    focus(1);
    EXPECT_EQ(toggles(), "000");

    // Hovering over a toggle shows its tip in the message area; leaving
    // clears it.
    Widget third = controller->getContributorToggle(2);
    const std::string tip = std::string(message(XKM_TIP_ACCEPT_CHANGE)) + ": " + paths[2];
    pointerTo(third, 3, 3);
    ASSERT_FALSE(window->messages.empty());
    EXPECT_EQ(window->messages.back(), tip);
    pointerTo(window->toolbar, 1, 1);
    EXPECT_EQ(window->messages.back(), "");
}

// A contributor with a title is named by it in its toggle's tip; one
// without (fewer titles than contributors) by its path.
TEST_F(Merging, ToggleTipsNameTitledContributorsByTheirTitles)
{
    titles.Add("Base line");
    titles.Add("My work");
    build();
    const std::string tips[] = {"Base line", "My work", paths[2]};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(std::string(ToolTipManager::getInstance()->getHelpMessage(controller->getContributorToggle(i))),
                  std::string(message(XKM_TIP_ACCEPT_CHANGE)) + ": " + tips[i]);
}

// The toggles belong to the window's tool bar and outlive a controller
// that goes first: none of them calls it afterwards, by its callbacks or
// its tool tips.
TEST_F(Merging, ControllerGoneLeavesItsTogglesInert)
{
    build();
    std::vector<Widget> toggles = {controller->getAdvanceToggle()};
    for (int i = 0; i < controller->numContributorToggles(); ++i)
        toggles.push_back(controller->getContributorToggle(i));
    const XtPointer gone = controller.get();
    controller.reset();
    for (Widget t : toggles) {
        XtCallbackList callbacks = nullptr;
        XtVaGetValues(t, XmNvalueChangedCallback, &callbacks, nullptr);
        for (XtCallbackList c = callbacks; c && c->callback; ++c)
            EXPECT_NE(c->closure, gone) << XtName(t);
    }
    window->messages.clear();
    pointerTo(toggles.back(), 3, 3);
    EXPECT_TRUE(window->messages.empty());
}

// Choosing a contributor puts its lines in place of the marker; a second
// choice appends its lines; withdrawing any returns the point to one
// marker line. The merge object's lines follow each step, and the window
// hears of each accepted change.
TEST_F(Merging, ChoicesReplaceTheMarkerAndWithdrawingRestoresIt)
{
    build();
    const std::string start = controller->text();
    EXPECT_EQ(controller->lines[2], kMarker);
    focus(1);
    choose(1); // mine: "mine3"
    EXPECT_EQ(controller->lines[2], "mine3\n");
    EXPECT_EQ(toggles(), "010");
    expectInStep();
    choose(0); // base too: "l3" after it
    EXPECT_EQ(controller->lines[2], "mine3\n");
    EXPECT_EQ(controller->lines[3], "l3\n");
    EXPECT_EQ(toggles(), "110");
    expectInStep();
    choose(1); // withdraw: one marker line again
    EXPECT_EQ(controller->text(), start);
    EXPECT_EQ(toggles(), "000");
    expectInStep();
    EXPECT_EQ(window->events, (std::vector<std::string>{"1:1:1", "1:0:1", "1:-1:0"}));

    // Mine deletes line 7: the deleted-resolution marker, no lines added.
    focus(3);
    const long total = merge->get_total_lines();
    choose(1);
    EXPECT_EQ(controller->lines[6], MergeController::DeleteResolutionMarker);
    EXPECT_EQ(merge->get_total_lines(), total);
    expectInStep();
}

// Refused choices explain themselves and change nothing: not the result,
// not the toggles, not the window's state, not the saved flag.
TEST_F(Merging, RefusedChoicesShowTheirReason)
{
    build();
    struct Case {
        int region, first, second, reason;
    } cases[] = {
        {3, 1, 0, XKM_ON_DELETED_RESOLUTION}, // anything on top of mine's deletion
        {1, 0, 2, XKM_IDENTICAL_CHOICE},      // theirs has base's line 3
        {2, 0, 2, -1},                        // theirs' own line 5 is accepted
        {3, 0, 1, XKM_ONE_RESOLUTION},        // a deletion on top of base's line 7
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        focus(c.region);
        choose(c.first);
        DCL_Status status;
        std::string out = files.dir + "/out" + std::to_string(++n) + ".txt";
        ASSERT_EQ(controller->saveMergeResults(status, out.data(), 1, 0), 1);
        ASSERT_TRUE(controller->isMergeSaved());
        const std::string before = controller->text(), shown = toggles();
        const size_t events = window->events.size();
        if (c.reason >= 0)
            VkTestHook::instance()->command("answer 1");
        const size_t recordsBefore = records().size();
        choose(c.second);
        if (c.reason < 0) {
            EXPECT_EQ(records().size(), recordsBefore);
            EXPECT_FALSE(controller->isMergeSaved());
            EXPECT_EQ(window->events.size(), events + 1);
            expectInStep();
            controller->doMerge(0, -1);
            continue;
        }
        EXPECT_EQ(guitest::lastRecord(),
                  std::string("dialog information name=Information text=") + VkTestHook::escape(message(c.reason)) +
                      " buttons=OK answer=1");
        EXPECT_EQ(toggles(), shown);
        EXPECT_EQ(controller->text(), before);
        EXPECT_EQ(window->events.size(), events);
        EXPECT_TRUE(controller->isMergeSaved());
        controller->doMerge(0, -1);
        EXPECT_EQ(toggles(), "000");
    }
}

// Resolve-and-advance: a choice moves the focus to the next open point;
// at the last open point it stays.
TEST_F(Merging, AdvanceModeMovesToTheNextOpenPoint)
{
    build();
    clickToggle(controller->getAdvanceToggle());
    EXPECT_TRUE(controller->isAdvanceMode());
    focus(1);
    choose(1);
    EXPECT_EQ(viewer->getCurrentDiffRegionIndex(), 2);
    EXPECT_EQ(toggles(), "000");
    focus(4);
    choose(1);
    EXPECT_EQ(viewer->getCurrentDiffRegionIndex(), 4);
    expectInStep();
    clickToggle(controller->getAdvanceToggle());
    focus(2);
    choose(2);
    EXPECT_EQ(viewer->getCurrentDiffRegionIndex(), 2);
}

// The automatic merge takes only the last contributor's decisions, or
// every contributor's; conflicts are counted, resolved or not, and an
// interrupted run stops before the next point it would resolve.
TEST_F(Merging, AutomaticMergeResolvesWhatIsDecidable)
{
    build();
    VkInterruptDialog stopped("stopped");
    stopped.interrupt();
    int resolved = -1, conflicts = -1;
    controller->resolveNonconflicts(1, &stopped, &resolved, &conflicts);
    EXPECT_EQ(resolved, 0);
    EXPECT_EQ(merge->get_total_unresolved_merges(), 4);

    controller->resolveNonconflicts(0, nullptr, &resolved, &conflicts);
    EXPECT_EQ(resolved, 1);
    EXPECT_EQ(conflicts, 1);
    EXPECT_EQ(window->messages.back(), "1 resolved, 1 conflicts detected");
    EXPECT_EQ(controller->lines[4], "theirs5\n");
    expectInStep();

    controller->resolveNonconflicts(1, nullptr, &resolved, &conflicts);
    EXPECT_EQ(resolved, 2);
    EXPECT_EQ(conflicts, 1);
    EXPECT_EQ(controller->lines[2], "mine3\n");
    EXPECT_EQ(controller->lines[6], MergeController::DeleteResolutionMarker);
    expectInStep();
    EXPECT_FALSE(controller->isMergeCompleted());

    focus(4);
    choose(2);
    EXPECT_TRUE(controller->isMergeCompleted());
    controller->resolveNonconflicts(1, nullptr, &resolved, &conflicts);
    EXPECT_EQ(resolved, 0);
    EXPECT_EQ(conflicts, 1); // the resolved conflict still counts
}

// Saving: an incomplete merge only where allowed; an existing file only
// after the user agreed (declining writes nothing and saves nothing); a
// later choice makes the merge unsaved again.
TEST_F(Merging, SavingWritesTheResultAndAsksBeforeOverwriting)
{
    build();
    std::string out = files.dir + "/result.txt";
    DCL_Status status;
    controller->allowIncomplete = 0;
    EXPECT_EQ(controller->saveMergeResults(status, out.data(), 1, 0), 0);
    EXPECT_FALSE(vexa_test::exists(out));
    controller->allowIncomplete = 1;
    EXPECT_EQ(controller->saveMergeResults(status, out.data(), 0, 0), 0);
    EXPECT_EQ(controller->saveMergeResults(status, out.data(), 1, 0), 1);
    EXPECT_TRUE(controller->isMergeSaved());
    // The open points' markers are left out.
    EXPECT_EQ(vexa_test::read_file(out), vexa_test::numbered_lines(10, {{3, ""}, {5, ""}, {7, ""}, {9, ""}}));

    controller->resolveNonconflicts(1, nullptr, nullptr, nullptr);
    focus(4);
    choose(1);
    EXPECT_FALSE(controller->isMergeSaved());
    const std::string overwrite = out + message(XKM_OVERWRITE_QUESTION);
    VkTestHook::instance()->command("answer 0");
    EXPECT_EQ(controller->saveMergeResults(status, out.data(), 1, 0), 0);
    EXPECT_TRUE(status.is_ok());
    EXPECT_TRUE(controller->lastSaveDeclined());
    EXPECT_FALSE(controller->isMergeSaved());
    EXPECT_EQ(guitest::lastRecord(),
              "dialog question name=Question text=" + VkTestHook::escape(overwrite) + " buttons=OK|Cancel answer=0");
    EXPECT_EQ(vexa_test::read_file(out), vexa_test::numbered_lines(10, {{3, ""}, {5, ""}, {7, ""}, {9, ""}}));

    VkTestHook::instance()->command("answer 1");
    EXPECT_EQ(controller->saveMergeResults(status, out.data(), 1, 2), 1);
    EXPECT_TRUE(controller->isMergeSaved());
    EXPECT_FALSE(controller->lastSaveDeclined());
    std::string expected = vexa_test::numbered_lines(10, {{3, "mine3"}, {5, "theirs5"}, {7, ""}, {9, "mine9"}});
    std::string crlf;
    for (char ch : expected)
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_EQ(vexa_test::read_file(out), crlf);

    focus(4);
    choose(2);
    EXPECT_FALSE(controller->isMergeSaved());
    controller->restartMerge(merge);
    EXPECT_EQ(toggles(), "---");
}

} // namespace

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
