// The navigation controller over three text panes in a window of its own:
// its tool bar and menu mirror, each action through real clicks moving the
// focus and scrolling every locked pane alike, the actions' sensitivity,
// unlocking, synchronised scroll bars and the merge result's unresolved
// points.
#include "viewer_test_support.h"

#include "vexa_DocumentSelectionListener.h"
#include "vexa_FileDocViewer.h"
#include "vexa_FileMergeController.h"
#include "vexa_MergeEventListener.h"
#include "vexa_NavigateController.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/ToolTipManager.h"
#include "vk/VkMenu.h"
#include "vk/VkWindow.h"

#include <Xm/Label.h>
#include <Xm/RendText.h>
#include <Xm/RowColumn.h>
#include <Xm/ScrollBar.h>
#include <Xm/ToggleB.h>

#include <map>

using namespace viewertest;

namespace {

const char *const ACTIONS[] = {"to_first", "prev_unresolve", "previous", "current",
                               "next",     "next_unresolve", "to_last"};

const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// Counts the times its view is brought up to date.
class CountingViewer : public FileDocViewer {
public:
    using FileDocViewer::FileDocViewer;
    void updateViewPort() override
    {
        ++updates;
        FileDocViewer::updateViewPort();
    }
    int updates = 0;
};

// A viewer whose vertical "scroll bar" is no scroll bar at all.
class BadBarViewer : public CountingViewer {
public:
    using CountingViewer::CountingViewer;
    void getNavigatorWidgets(Widget *vsb, Widget *hsb) override
    {
        FileDocViewer::getNavigatorWidgets(nullptr, hsb);
        if (vsb)
            *vsb = getHeaderLabel();
    }
};

// Three files of 400 lines, five regions: line 20; lines 120-125; three
// lines inserted after 200; line 300; line 390.
struct LongFiles {
    LongFiles()
    {
        std::string a = numbered(400), b, c;
        for (int i = 1; i <= 400; ++i) {
            b += (i == 20 || (i >= 120 && i <= 125) || i == 300 ? "changed " : "line ") + std::to_string(i) + "\n";
            c += (i == 390 ? "changed " : "line ") + std::to_string(i) + "\n";
            if (i == 200)
                c += "new 1\nnew 2\nnew 3\n";
        }
        paths = {files.write("a.txt", a), files.write("b.txt", b), files.write("c.txt", c)};
    }
    Files files;
    std::vector<std::string> paths;
};

class Navigation : public ::testing::Test {
protected:
    template <class V = CountingViewer> void build(int merge = 0, std::vector<int> heights = {})
    {
        session = compare(data.paths, merge);
        window = std::make_unique<ToolWindow>();
        ra = RenderAttribute::getInstance(theApplication, 0);
        controller = std::make_unique<NavigateController>(window.get(), window.get(), session->get_region_map());
        const int count = session->get_num_contributors() + (merge ? 1 : 0);
        for (int i = 0; i < count; ++i) {
            bool result = merge && i == count - 1;
            std::string name = result ? "result" : "[" + std::to_string(i + 1) + "]";
            std::unique_ptr<CountingViewer> v =
                std::make_unique<V>(name.c_str(), &window->area, window.get(), ra, i > 0, !result, 0);
            XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_POSITION,
                          XmNleftPosition, i * 100 / count, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition,
                          (i + 1) * 100 / count, nullptr);
            if (i < (int)heights.size())
                XtVaSetValues(v->baseWidget(), XmNheight, heights[(size_t)i], nullptr);
            else
                XtVaSetValues(v->baseWidget(), XmNbottomAttachment, XmATTACH_FORM, nullptr);
            if (result) {
                v->loadDocument(session.get(), session->get_merge_result(), 0);
                v->addNavigateListener(controller.get());
                controller->setMergeViewer(v.get());
            } else {
                v->loadDocument(session.get(), session->get_contributor(i), 0);
                v->addNavigateListener(controller.get());
                controller->registerViewer(v.get());
            }
            v->show();
            viewers.push_back(std::move(v));
        }
        controller->setMenuLabels();
        window->show();
        guitest::pumpIdle();
    }
    Widget button(const char *name) { return window->getToolButton(controller->getContainer(), name); }
    // A real click in the middle of a tool button.
    void press(const char *name)
    {
        Widget b = button(name);
        Dimension w = 0, h = 0;
        XtVaGetValues(b, XmNwidth, &w, XmNheight, &h, nullptr);
        click(b, w / 2, h / 2);
    }
    int barValue(DocViewer &v)
    {
        Widget vsb = nullptr;
        v.getNavigatorWidgets(&vsb, nullptr);
        int value = 0;
        XtVaGetValues(vsb, XmNvalue, &value, nullptr);
        return value;
    }
    Widget bar(DocViewer &v)
    {
        Widget vsb = nullptr;
        v.getNavigatorWidgets(&vsb, nullptr);
        return vsb;
    }
    // A real click on the bar's lower arrow.
    void stepDown(DocViewer &v)
    {
        Widget b = bar(v);
        Dimension w = 0, h = 0;
        XtVaGetValues(b, XmNwidth, &w, XmNheight, &h, nullptr);
        click(b, w / 2, h - 4);
    }
    std::map<std::string, bool> sensitivity()
    {
        std::map<std::string, bool> s;
        for (const char *name : ACTIONS) {
            const bool tool = XtIsSensitive(button(name));
            VkMenuItem *item = controller->getMenu()->findNamedItem(name);
            EXPECT_EQ(item && item->isSensitive(), tool) << "menu item " << name << " mirrors its button";
            s[name] = tool;
        }
        return s;
    }

    LongFiles data;
    std::unique_ptr<DCL_SessionText> session;
    std::unique_ptr<ToolWindow> window;
    RenderAttribute *ra = nullptr;
    std::unique_ptr<NavigateController> controller;
    std::vector<std::unique_ptr<CountingViewer>> viewers;

    void TearDown() override
    {
        viewers.clear();
        controller.reset();
        window.reset();
    }
};

TEST_F(Navigation, ToolBarAndItsMenuMirror)
{
    build();
    WidgetList children = nullptr;
    Cardinal n = 0;
    XtVaGetValues(controller->getContainer(), XmNchildren, &children, XmNnumChildren, &n, nullptr);
    ASSERT_EQ(n, 7u);
    const int tips[] = {XKM_TIP_TO_FIRST, XKM_TIP_PREV_UNRESOLVED, XKM_TIP_PREVIOUS, XKM_TIP_CURRENT,
                        XKM_TIP_NEXT,     XKM_TIP_NEXT_UNRESOLVED, XKM_TIP_TO_LAST};
    const int labels[] = {XKM_MENU_TO_FIRST, XKM_MENU_PREV_UNRESOLVED, XKM_MENU_PREVIOUS, XKM_MENU_CURRENT,
                          XKM_MENU_NEXT,     XKM_MENU_NEXT_UNRESOLVED, XKM_MENU_TO_LAST};
    for (Cardinal i = 0; i < n; ++i) {
        EXPECT_STREQ(XtName(children[i]), ACTIONS[i]);
        unsigned char type = 0;
        XtVaGetValues(children[i], XmNlabelType, &type, nullptr);
        EXPECT_EQ(type, XmPIXMAP) << ACTIONS[i];
        EXPECT_STREQ(ToolTipManager::getInstance()->getHelpMessage(children[i]), message(tips[i]));
        VkMenuItem *item = controller->getMenu()->findNamedItem(ACTIONS[i]);
        ASSERT_NE(item, nullptr);
        EXPECT_NE(VkTestHook::widgetState(item->baseWidget()).find(std::string("label=") + message(labels[i])),
                  std::string::npos);
    }
    EXPECT_NE(VkTestHook::widgetState(controller->getMenu()->baseWidget()).find("label=Navigate"), std::string::npos);
    ASSERT_FALSE(window->status.empty());
    EXPECT_EQ(window->status.back(), "5 Differences");
}

// Each action by a real click: the focus moves in every pane to the same
// region and every locked pane scrolls to the same place, with the block
// in view; the status counts.
TEST_F(Navigation, EveryActionMovesTheFocusAndScrollsEveryLockedPane)
{
    build();
    struct Step {
        const char *action;
        int position;
    } steps[] = {{"next", 1},     {"next", 2},     {"to_last", 5}, {"previous", 4},
                 {"previous", 3}, {"to_first", 1}, {"next", 2},    {"current", 2}};
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.action) + " to " + std::to_string(s.position));
        if (std::string(s.action) == "current") {
            // Away first, so that going back to the current region scrolls.
            viewers[0]->navigateTo(380, 1);
            guitest::pumpIdle();
        }
        press(s.action);
        EXPECT_EQ(session->get_region_map()->get_current_diff_position(), s.position);
        EXPECT_EQ(window->status.back(), "Difference " + std::to_string(s.position) + " of 5");
        DCL_Block *head = session->get_region_map()->traverse_diff_block(TRAVERSE_CURRENT, -1);
        const int top = viewers[0]->getTopVisibleLine();
        for (auto &v : viewers) {
            EXPECT_EQ(v->getCurrentDiffRegionIndex(), s.position) << v->name();
            EXPECT_EQ(v->getTopVisibleLine(), top) << v->name();
            EXPECT_EQ(barValue(*v), top) << v->name();
            EXPECT_GT(head->get_start_pos(), top);
            EXPECT_LE(head->get_start_pos(), top + v->getNumVisibleLines());
        }
    }
    window->status.clear();
    // The menu mirror runs the same actions.
    VkMenuItem *item = controller->getMenu()->findNamedItem("to_last");
    XtCallCallbacks(item->baseWidget(), XmNactivateCallback, nullptr);
    EXPECT_EQ(session->get_region_map()->get_current_diff_position(), 5);
    guitest::pumpIdle();
    screenshot(window->shellWidget(), "navigation");
}

// The actions' sensitivity, on the tool bar and in the menu, with the
// cursor on no region, on the first, a middle and the last.
TEST_F(Navigation, SensitivityAtFirstMiddleAndLast)
{
    build();
    struct Row {
        int position;
        std::map<std::string, bool> sensitive;
    } rows[] = {
        {0,
         {{"to_first", true},
          {"previous", false},
          {"current", false},
          {"next", true},
          {"to_last", true},
          {"prev_unresolve", false},
          {"next_unresolve", false}}},
        {1,
         {{"to_first", false},
          {"previous", false},
          {"current", true},
          {"next", true},
          {"to_last", true},
          {"prev_unresolve", false},
          {"next_unresolve", false}}},
        {3,
         {{"to_first", true},
          {"previous", true},
          {"current", true},
          {"next", true},
          {"to_last", true},
          {"prev_unresolve", false},
          {"next_unresolve", false}}},
        {5,
         {{"to_first", true},
          {"previous", true},
          {"current", true},
          {"next", false},
          {"to_last", false},
          {"prev_unresolve", false},
          {"next_unresolve", false}}},
    };
    for (const Row &r : rows) {
        if (r.position)
            controller->navigateTo(session->get_region_map()->traverse_diff_block(TRAVERSE_TO_INDEX, r.position - 1));
        guitest::pumpIdle();
        EXPECT_EQ(sensitivity(), r.sensitive) << "at region " << r.position;
    }
}

TEST_F(Navigation, IdenticalFilesCountNoDifferences)
{
    data.paths[1] = data.paths[0];
    data.paths[2] = data.paths[0];
    build();
    EXPECT_EQ(window->status.back(), "0 Differences");
    EXPECT_FALSE(XtIsSensitive(button("next_unresolve")));
    EXPECT_FALSE(XtIsSensitive(button("prev_unresolve")));
    for (const char *action : {"to_first", "previous", "current", "next", "to_last"})
        EXPECT_FALSE(XtIsSensitive(button(action))) << action << ": there is nowhere to go";
    press("next");
    EXPECT_EQ(session->get_region_map()->get_current_diff_position(), 0);
}

// A pane whose lock is clicked off neither follows navigation nor scrolls
// with the others; locked again, it joins them where they are.
TEST_F(Navigation, UnlockingStopsFollowing)
{
    build();
    CountingViewer &third = *viewers[2];
    click(third.getLockToggle(), 4, 4);
    EXPECT_FALSE(XmToggleButtonGetState(third.getLockToggle()));
    EXPECT_EQ(controller->numRegisteredViewers(), 2);
    press("next");
    press("next");
    EXPECT_EQ(viewers[0]->getCurrentDiffRegionIndex(), 2);
    EXPECT_EQ(viewers[1]->getTopVisibleLine(), 115);
    EXPECT_EQ(third.getCurrentDiffRegionIndex(), 0);
    EXPECT_EQ(third.getTopVisibleLine(), 0);
    stepDown(*viewers[0]);
    EXPECT_EQ(barValue(*viewers[0]), 116);
    EXPECT_EQ(barValue(*viewers[1]), 116);
    EXPECT_EQ(viewers[1]->getTopVisibleLine(), 116);
    EXPECT_EQ(barValue(third), 0);
    EXPECT_EQ(third.getTopVisibleLine(), 0);
    click(third.getLockToggle(), 4, 4);
    EXPECT_EQ(controller->numRegisteredViewers(), 3);
    EXPECT_EQ(barValue(third), 116);
    EXPECT_EQ(third.getTopVisibleLine(), 116);
}

// With no pane locked, navigation still moves the focus and the count.
TEST_F(Navigation, NoLockedPaneStillMovesTheFocus)
{
    build();
    for (auto &v : viewers)
        v->setSyncScrollLockMode(0);
    ASSERT_EQ(controller->numRegisteredViewers(), 0);
    press("next");
    press("next");
    EXPECT_EQ(session->get_region_map()->get_current_diff_position(), 2);
    EXPECT_EQ(window->status.back(), "Difference 2 of 5");
    EXPECT_TRUE(XtIsSensitive(button("previous")));
    for (auto &v : viewers)
        EXPECT_EQ(v->getTopVisibleLine(), 0);
}

// A pane that shows fewer lines can be scrolled further than a taller one:
// dragging its slider to the bottom leaves the taller pane at its own
// limit, and the taller pane does not pull the shorter one back.
TEST_F(Navigation, ScrollingPastAShorterRangeIsNotPulledBack)
{
    build<CountingViewer>(0, {520, 200, 520});
    CountingViewer &small = *viewers[1];
    ASSERT_LT(small.getNumVisibleLines(), viewers[0]->getNumVisibleLines());
    Widget b = bar(small);
    int maximum = 0, slider = 0, bigMaximum = 0, bigSlider = 0;
    XtVaGetValues(b, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
    XtVaGetValues(bar(*viewers[0]), XmNmaximum, &bigMaximum, XmNsliderSize, &bigSlider, nullptr);
    Dimension w = 0, h = 0;
    XtVaGetValues(b, XmNwidth, &w, XmNheight, &h, nullptr);
    // Press on the slider (at the top) and drag it below the trough's end.
    pointerTo(b, w / 2, 16);
    viewertest::press();
    for (int y = 40; y < h + 40; y += 40)
        pointerTo(b, w / 2, y);
    release();
    EXPECT_EQ(barValue(small), maximum - slider);
    EXPECT_EQ(small.getTopVisibleLine(), maximum - slider);
    EXPECT_EQ(barValue(*viewers[0]), bigMaximum - bigSlider);
    EXPECT_EQ(barValue(*viewers[2]), bigMaximum - bigSlider);
    EXPECT_EQ(viewers[2]->getTopVisibleLine(), bigMaximum - bigSlider);
}

// Scroll bars stay with their own viewers: a viewer whose bar is refused
// is not taken for the next one's, so a released bar brings up to date the
// right panes.
TEST_F(Navigation, ScrollBarsStayWithTheirViewers)
{
    session = compare(data.paths);
    window = std::make_unique<ToolWindow>();
    ra = RenderAttribute::getInstance(theApplication, 0);
    controller = std::make_unique<NavigateController>(window.get(), window.get(), session->get_region_map());
    for (int i = 0; i < 3; ++i) {
        std::unique_ptr<CountingViewer> v;
        std::string name = "[" + std::to_string(i + 1) + "]";
        if (i == 1)
            v = std::make_unique<BadBarViewer>(name.c_str(), &window->area, window.get(), ra, 1, 1, 0);
        else
            v = std::make_unique<CountingViewer>(name.c_str(), &window->area, window.get(), ra, 1, 1, 0);
        XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                      XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, i * 33, XmNrightAttachment,
                      XmATTACH_POSITION, XmNrightPosition, i * 33 + 33, nullptr);
        v->loadDocument(session.get(), session->get_contributor(i), 0);
        v->show();
        viewers.push_back(std::move(v));
    }
    std::string warnings = stderrOf([&] {
        for (auto &v : viewers)
            controller->registerViewer(v.get());
    });
    EXPECT_NE(warnings.find("Attempting to register a non-scrollbar widget"), std::string::npos) << warnings;
    window->show();
    guitest::pumpIdle();
    for (auto &v : viewers)
        v->updates = 0;
    stepDown(*viewers[0]);
    EXPECT_EQ(viewers[2]->updates, 1) << "the third pane follows the first";
    EXPECT_EQ(viewers[1]->updates, 0) << "the pane without a bar is left alone";
    EXPECT_EQ(barValue(*viewers[2]), 1);
    stepDown(*viewers[2]);
    EXPECT_EQ(viewers[0]->updates, 1);
    EXPECT_EQ(viewers[1]->updates, 0);
    EXPECT_EQ(barValue(*viewers[0]), 2);
}

TEST_F(Navigation, RegisteringIsIdempotentAndNewBarsJoinTheOthers)
{
    build();
    controller->registerViewer(viewers[0].get());
    EXPECT_EQ(controller->numRegisteredViewers(), 3);
    controller->unregisterViewer(viewers[2].get());
    controller->unregisterViewer(viewers[2].get());
    EXPECT_EQ(controller->numRegisteredViewers(), 2);
    viewers[0]->navigateTo(40, 1);
    guitest::pumpIdle();
    ASSERT_EQ(barValue(*viewers[1]), 40);
    controller->registerViewer(viewers[2].get());
    EXPECT_EQ(barValue(*viewers[2]), 40);
    guitest::pumpIdle();
    EXPECT_EQ(viewers[2]->getTopVisibleLine(), 40);
    std::string warnings = stderrOf([&] { controller->registerVScrollBar(controller->getContainer()); });
    EXPECT_NE(warnings.find("Attempting to register a non-scrollbar widget"), std::string::npos);
    Widget hsb = nullptr;
    viewers[0]->getNavigatorWidgets(nullptr, &hsb);
    warnings = stderrOf([&] { controller->registerVScrollBar(hsb); });
    EXPECT_NE(warnings.find("Attempting to register a non-vertical scrollbar"), std::string::npos);
    warnings = stderrOf([&] { controller->registerHScrollBar(bar(*viewers[0])); });
    EXPECT_NE(warnings.find("Attempting to register a non-horizontal scrollbar"), std::string::npos);
}

TEST_F(Navigation, ToolTipsReachTheMessageArea)
{
    build();
    Widget next = button("next");
    pointerTo(next, 4, 4);
    ASSERT_FALSE(window->messages.empty());
    EXPECT_EQ(window->messages.back(), message(XKM_TIP_NEXT));
    pointerTo(window->panes, 200, 200);
    EXPECT_EQ(window->messages.back(), "");
}

TEST_F(Navigation, DisabledControllerDoesNothing)
{
    build();
    controller->setEnable(0);
    press("next");
    EXPECT_EQ(session->get_region_map()->get_current_diff_position(), 0);
    controller->setEnable(1);
    press("next");
    EXPECT_EQ(session->get_region_map()->get_current_diff_position(), 1);
}

// A block that starts in view and runs below it is shown from its first
// line at the top; one entirely below comes with context above it.
TEST_F(Navigation, BlockRunningBelowTheViewComesToTheTop)
{
    std::string a = numbered(300), b;
    for (int i = 1; i <= 300; ++i)
        b += (i >= 30 && i < 60 ? "changed " : "line ") + std::to_string(i) + "\n";
    b.replace(b.find("line 250\n"), 8, "changed!");
    data.paths = {data.files.write("x", a), data.files.write("y", b), data.files.write("z", a)};
    build();
    const int rows = viewers[0]->getNumVisibleLines();
    ASSERT_GT(rows, 30);
    ASSERT_LT(rows, 59);
    press("next");
    for (auto &v : viewers)
        EXPECT_EQ(v->getTopVisibleLine(), 29) << v->name();
    press("next");
    for (auto &v : viewers)
        EXPECT_EQ(v->getTopVisibleLine(), 250 - 5) << v->name();
}

// In a merge, the unresolved actions follow the merge result: the result
// pane takes the focus and the contributors follow through their shared
// region index; a resolved point is passed over.
TEST_F(Navigation, UnresolvedMergePointsInTheResult)
{
    build(1);
    CountingViewer &result = *viewers.back();
    DCL_MergeObj *merge = session->get_merge_result();
    ASSERT_EQ(merge->get_total_unresolved_merges(), 5);
    guitest::pumpIdle();
    EXPECT_TRUE(XtIsSensitive(button("next_unresolve")));
    EXPECT_FALSE(XtIsSensitive(button("prev_unresolve")));
    DCL_MergeBlock *second = merge->traverse_merge_block(TRAVERSE_TO_INDEX, 1);
    DCL_Status status;
    ASSERT_TRUE(second->set_choice(status, 1, 0));
    second->set_resolve_state(1);
    merge->traverse_diff_block(TRAVERSE_RESET, -1);
    press("next_unresolve");
    EXPECT_EQ(result.getCurrentDiffRegionIndex(), 1);
    for (size_t i = 0; i + 1 < viewers.size(); ++i)
        EXPECT_EQ(viewers[i]->getCurrentDiffRegionIndex(), 1);
    press("next_unresolve");
    EXPECT_EQ(result.getCurrentDiffRegionIndex(), 3) << "the resolved point is passed over";
    for (size_t i = 0; i + 1 < viewers.size(); ++i) {
        EXPECT_EQ(viewers[i]->getCurrentDiffRegionIndex(), 3);
        EXPECT_LE(viewers[i]->getTopVisibleLine(), 200);
        EXPECT_GT(viewers[i]->getTopVisibleLine() + viewers[i]->getNumVisibleLines(), 203);
    }
    EXPECT_EQ(session->get_region_map()->get_current_diff_position(), 3);
    EXPECT_TRUE(XtIsSensitive(button("prev_unresolve")));
    press("to_last");
    EXPECT_EQ(result.getCurrentDiffRegionIndex(), 5);
    EXPECT_FALSE(XtIsSensitive(button("next_unresolve")));
    press("prev_unresolve");
    EXPECT_EQ(result.getCurrentDiffRegionIndex(), 4);
    screenshot(window->shellWidget(), "navigation_merge");
}

// A controller that goes before its panes (a window deletes it before its
// widgets) leaves nothing carrying it on their scroll bars, its tool
// buttons or its menu items: clicks and hovering there afterwards reach
// nothing of it, and the panes go after it.
TEST_F(Navigation, ControllerGoneBeforeItsPanesLeavesNothingBehind)
{
    build();
    std::vector<Widget> widgets;
    for (auto &v : viewers) {
        Widget vsb = nullptr, hsb = nullptr;
        v->getNavigatorWidgets(&vsb, &hsb);
        widgets.insert(widgets.end(), {vsb, hsb});
    }
    for (const char *name : ACTIONS)
        widgets.insert(widgets.end(), {button(name), controller->getMenu()->findNamedItem(name)->baseWidget()});
    Widget next = button("next");
    const XtPointer gone = controller.get();
    controller.reset();

    const char *const lists[] = {XmNdestroyCallback,   XmNactivateCallback,      XmNdecrementCallback,
                                 XmNincrementCallback, XmNpageDecrementCallback, XmNpageIncrementCallback,
                                 XmNtoBottomCallback,  XmNtoTopCallback,         XmNvalueChangedCallback,
                                 XmNdragCallback};
    for (Widget w : widgets)
        for (const char *list : lists) {
            if (XtHasCallbacks(w, list) != XtCallbackHasSome)
                continue;
            XtCallbackList callbacks = nullptr;
            XtVaGetValues(w, list, &callbacks, nullptr);
            for (XtCallbackList c = callbacks; c && c->callback; ++c)
                EXPECT_NE(c->closure, gone) << XtName(w) << " " << list;
        }

    // The panes no longer scroll together, and a tool button's tip no
    // longer reaches the message area.
    stepDown(*viewers[0]);
    EXPECT_EQ(barValue(*viewers[0]), 1);
    EXPECT_EQ(barValue(*viewers[1]), 0);
    window->messages.clear();
    pointerTo(next, 3, 3);
    EXPECT_TRUE(window->messages.empty());
    viewers.clear();
}

// The windows' side of the listener interfaces, written down.
class SelectionEar : public DocumentSelectionListener {
public:
    explicit SelectionEar(std::vector<std::string> &log) : m_log(log) {}
    void documentSelected(DocViewer *viewer, int event) override
    {
        m_log.push_back(std::string("selected ") + viewer->name() + " " + std::to_string(event));
    }

private:
    std::vector<std::string> &m_log;
};

class MergeEar : public MergeEventListener {
public:
    explicit MergeEar(std::vector<std::string> &log) : m_log(log) {}
    void mergeStateChanged(DCL_MergeBlock *, int contributor, char select) override
    {
        m_log.push_back("merge " + std::to_string(contributor) + " " + std::to_string((int)select));
    }
    void mergeResultsEdited(long, long) override { m_log.push_back("edited"); }

private:
    std::vector<std::string> &m_log;
};

// The first line of the viewer's region `index` (from 1), its cursor left
// where it was.
long regionLine(DocViewer &v, int index)
{
    DCL_DiffObj *d = v.getDocument();
    const int was = d->get_current_diff_position();
    const long line = d->traverse_diff_block(TRAVERSE_TO_INDEX, index - 1)->get_start_pos();
    d->traverse_diff_block(was > 0 ? TRAVERSE_TO_INDEX : TRAVERSE_RESET, was - 1);
    return line;
}

// A real click on the glyph of the viewer's region `index`, scrolled into
// view first.
void clickRegion(FileDocViewer &v, int index)
{
    const long line = regionLine(v, index);
    v.navigateTo((unsigned int)line, 0);
    guitest::pumpIdle();
    const int h = v.getLineDimensions().lineHeight;
    click(v.getGutter(), v.getGlyphX() + 4, 2 + (int)(line - 1 - v.getTopVisibleLine()) * h + h / 2);
}

// A real drag over the first characters of the pane's top line.
void selectStart(DocViewer &v)
{
    Widget text = v.getDocRendererWidget();
    const XmTextPosition top = XmRendTextGetTopCharacter(text);
    Position x = 0, y = 0, x2 = 0;
    XmRendTextPosToXY(text, top, &x, &y);
    XmRendTextPosToXY(text, top + 4, &x2, &y);
    pointerTo(text, x + 1, y - 3);
    press();
    pointerTo(text, x2 + 1, y - 3);
    release();
}

// Every listener of a pane may go before the pane: the windows' selection
// and merge listeners, the merge controller and the navigation controller,
// each deleted in turn while the panes live, are told nothing more (under
// the sanitizers, any call would be a use after free), and the panes go
// on working under real drags, clicks, scrolling and navigation.
TEST_F(Navigation, ListenersGoneBeforeTheirPanesAreToldNothing)
{
    build(1);
    CountingViewer &result = *viewers.back();
    std::vector<std::string> log;
    auto selection = std::make_unique<SelectionEar>(log);
    for (auto &v : viewers)
        v->addDocumentSelectionListener(selection.get());
    auto merging = std::make_unique<FileMergeController>(window.get(), window.get(), &result);
    auto events = std::make_unique<MergeEar>(log);
    merging->setMergeEventListener(events.get());
    guitest::pumpIdle();
    Widget toggle = merging->getContributorToggle(1);
    auto choose = [&toggle] {
        Dimension w = 0, h = 0;
        XtVaGetValues(toggle, XmNwidth, &w, XmNheight, &h, nullptr);
        click(toggle, w / 2, h / 2);
    };

    // While they live, each is told.
    selectStart(*viewers[0]);
    EXPECT_NE(std::find(log.begin(), log.end(), "selected [1] 0"), log.end()) << ::testing::PrintToString(log);
    clickRegion(result, 2);
    for (auto &v : viewers)
        EXPECT_EQ(v->getCurrentDiffRegionIndex(), 2) << v->name();
    ASSERT_TRUE(XtIsSensitive(toggle)) << "the merge controller was told of the focus";
    choose();
    EXPECT_EQ(log.back(), "merge 1 1");

    log.clear();
    selection.reset();
    selectStart(*viewers[1]);
    click(result.getDocRendererWidget(), 20, 5);
    events.reset();
    choose();
    EXPECT_FALSE(XmToggleButtonGetState(toggle)) << "the choice was withdrawn";
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);

    // The merge controller gone, the navigation still follows the result.
    merging.reset();
    clickRegion(result, 4);
    for (auto &v : viewers)
        EXPECT_EQ(v->getCurrentDiffRegionIndex(), 4) << v->name();

    // The navigation controller gone, each pane keeps to itself.
    controller.reset();
    clickRegion(*viewers[0], 1);
    clickRegion(result, 3);
    EXPECT_EQ(viewers[0]->getCurrentDiffRegionIndex(), 1);
    EXPECT_EQ(viewers[1]->getCurrentDiffRegionIndex(), 4);
    EXPECT_EQ(result.getCurrentDiffRegionIndex(), 3);
    click(viewers[2]->getLockToggle(), 4, 4);
    EXPECT_FALSE(XmToggleButtonGetState(viewers[2]->getLockToggle()));
    const int top = barValue(*viewers[1]);
    stepDown(*viewers[1]);
    EXPECT_EQ(barValue(*viewers[1]), top + 1);
    selectStart(*viewers[2]);
    PLOX_CString selected;
    ASSERT_TRUE(viewers[2]->getSelection(selected));
    EXPECT_EQ(std::string(selected).size(), 4u);
    EXPECT_TRUE(log.empty()) << ::testing::PrintToString(log);
}

} // namespace

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
