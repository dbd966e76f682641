// The document viewer base on real panes (text viewers over a session of
// three files): header, scroll lock, change map, focus tracking, scrolling
// a line into view, and which blocks pointing and clicking can focus.
#include "viewer_test_support.h"

#include "vexa_FileDocViewer.h"
#include "vexa_NavigateController.h"
#include "vexa_RenderAttribute.h"
#include "vexa_ToolBarAdapter.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/ToolTipManager.h"

#include <Xm/ScrollBar.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <set>

using namespace viewertest;

namespace {

// Records what the viewers report.
class Listener : public NavigateListener {
public:
    // Each report is kept in arrival order as (viewer, state), with the char state widened to int
    // so the tests can compare against plain 0 and 1.
    void syncScrollStateChanged(DocViewer *v, char state) override { locks.emplace_back(v, state); }
    void diffRegionGainedFocus(DocViewer *v, unsigned int line) override { focus.emplace_back(v, line); }
    std::vector<std::pair<DocViewer *, int>> locks;
    std::vector<std::pair<DocViewer *, unsigned int>> focus;
};

// Looks the text up in the program's message table by index, so the expected help and tooltip
// strings follow the table rather than being spelled out here.
const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

class Viewers : public ::testing::Test {
protected:
    // Panes side by side, each with a change map and a lock but the first.
    void build(int count, int height = 420, bool firstMap = false, int width = 900)
    {
        // Each call replaces the host window with a new one of the given size, which becomes the
        // parent of every pane built below.
        host = std::make_unique<Host>("viewers", width, height);
        // The same render attributes are handed to the panes and used by the tests to compute the
        // colours they expect, such as the rendition foreground of a block.
        ra = RenderAttribute::getInstance(theApplication, 0);
        for (int i = 0; i < count; ++i) {
            // For i = 1 this gives "[2] b.txt"; the name is also the first part of the widget
            // paths that VkTestHook::findWidget looks up.
            std::string name = "[" + std::to_string(i + 1) + "] " + std::string(1, char('a' + i)) + ".txt";
            // With firstMap set, the first pane is built with the same flag as the others, so all
            // panes carry a change map.
            auto v = std::make_unique<FileDocViewer>(name.c_str(), host.get(), &messages, ra, firstMap || i > 0, 1, 0);
            place(v->baseWidget(), i, count);
            // The listener is registered before the document loads, so a report made while loading
            // is recorded too.
            v->addNavigateListener(&listener);
            // Pane i shows contributor i of the one shared three-file session.
            v->loadDocument(data.session.get(), data.session->get_contributor(i), 0);
            v->show();
            viewers.push_back(std::move(v));
        }
        host->popup();
    }
    static void place(Widget w, int i, int count)
    {
        // The left and right edges are percentages of the form's width; with three panes, pane 1
        // spans 33 to 66 because of integer division.
        XtVaSetValues(w, XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, XmNleftAttachment,
                      XmATTACH_POSITION, XmNleftPosition, i * 100 / count, XmNrightAttachment, XmATTACH_POSITION,
                      XmNrightPosition, (i + 1) * 100 / count, nullptr);
    }
    // Pixel y of a 1-based line's middle in the gutter while the view is at
    // its top.
    int rowY(FileDocViewer &v, long line)
    {
        return 2 + (int)((line - 1 - v.getTopVisibleLine()) * v.getLineDimensions().lineHeight) +
            v.getLineDimensions().lineHeight / 2;
    }
    // Four pixels into the glyph column keeps the pointer on the glyph; a later test moves 14
    // pixels in to leave the column.
    int glyphX(FileDocViewer &v) { return v.getGlyphX() + 4; }

    // The three-file session that every pane built by build() loads from.
    ThreeFiles data;
    // Collects the help lines the panes emit; the tests read the latest one with last().
    Messages messages;
    // One listener is shared by all panes, so its vectors interleave the reports of every viewer.
    Listener listener;
    RenderAttribute *ra = nullptr;
    std::unique_ptr<Host> host;
    // Declared after host, so the panes are destroyed before the window that parents them.
    std::vector<std::unique_ptr<FileDocViewer>> viewers;
};

TEST_F(Viewers, HeaderShowsTitleRightTextTipAndLock)
{
    build(2);
    FileDocViewer &v = *viewers[1];
    // The header label is a text field; XmTextFieldGetString returns an allocated copy that must
    // be released with XtFree.
    char *title = XmTextFieldGetString(v.getHeaderLabel());
    EXPECT_STREQ(title, "[2] b.txt");
    XtFree(title);
    v.setPanelHeaderRightText("right side");
    v.setPanelHeaderTooltipText("/full/path/b.txt");
    EXPECT_STREQ(ToolTipManager::getInstance()->getHelpMessage(v.getHeaderLabel()), "/full/path/b.txt");
    // Child widgets are found by the pane's name, a slash, then the child's name.
    Widget right = VkTestHook::findWidget("[2] b.txt/right_header_label");
    ASSERT_NE(right, nullptr);
    EXPECT_NE(VkTestHook::widgetState(right).find("label=right side"), std::string::npos);
    ASSERT_NE(v.getLockToggle(), nullptr);
    // The lock toggle starts out set, so the first click in a later test reports state 0.
    EXPECT_TRUE(XmToggleButtonGetState(v.getLockToggle()));
    EXPECT_STREQ(ToolTipManager::getInstance()->getHelpMessage(v.getLockToggle()), message(XKM_TIP_LOCK_SCROLL));
    EXPECT_FALSE(v.inHTMLMode());
    // The change map runs down the right edge, beside the vertical scroll
    // bar, ten pixels wide; the first pane has none.
    ASSERT_NE(v.getChangeMap(), nullptr);
    EXPECT_EQ(viewers[0]->getChangeMap(), nullptr);
    Widget vsb = nullptr, hsb = nullptr;
    // Fills in the vertical and horizontal scroll bars of the pane.
    v.getNavigatorWidgets(&vsb, &hsb);
    Position mapX = 0;
    Dimension mapW = 0, barW = 0, paneW = 0;
    XtVaGetValues(v.getChangeMap(), XmNx, &mapX, XmNwidth, &mapW, nullptr);
    XtVaGetValues(vsb, XmNwidth, &barW, nullptr);
    XtVaGetValues(v.baseWidget(), XmNwidth, &paneW, nullptr);
    Position rx = 0, ry = 0, mx = 0, my = 0;
    // Both origins are translated to root coordinates, because the bar and the map have different
    // parents and their own x values cannot be compared.
    XtTranslateCoords(vsb, 0, 0, &rx, &ry);
    XtTranslateCoords(v.getChangeMap(), 0, 0, &mx, &my);
    EXPECT_EQ(mapW, 10);
    EXPECT_EQ(barW, DocViewer::SCROLLBAR_THICKNESS);
    // The map's right edge stops one pixel short of the pane's width.
    EXPECT_EQ(mapX + mapW + 1, paneW) << "the form's spacing on the right";
    // The map starts at or after the bar's right edge, and less than four pixels past it.
    EXPECT_LE(rx + barW, mx);
    EXPECT_GT(rx + barW + 4, mx);
    screenshot(host->shell(), "doc_viewer_header");
}

TEST_F(Viewers, HtmlModeHasItsButtonAndNoLockWhenAskedSo)
{
    host = std::make_unique<Host>("html", 400, 300);
    ra = RenderAttribute::getInstance(theApplication, 0);
    // Built without build(): the last three arguments 0, 0, 1 give a pane in HTML mode with
    // neither lock toggle nor change map.
    FileDocViewer v("[1] page.html", host.get(), &messages, ra, 0, 0, 1);
    host->fill(v.baseWidget());
    v.show();
    host->popup();
    EXPECT_TRUE(v.inHTMLMode());
    EXPECT_EQ(v.getLockToggle(), nullptr);
    EXPECT_EQ(v.getChangeMap(), nullptr);
    Widget html = VkTestHook::findWidget("[1] page.html/render_html");
    ASSERT_NE(html, nullptr);
    EXPECT_STREQ(ToolTipManager::getInstance()->getHelpMessage(html), message(XKM_TIP_RENDER_HTML));
    Widget right = VkTestHook::findWidget("[1] page.html/right_header_label");
    Widget attached = nullptr;
    // The right header label is attached on its right to the render_html button, so the button
    // sits at the far end of the header.
    XtVaGetValues(right, XmNrightWidget, &attached, nullptr);
    EXPECT_EQ(attached, html);
}

// Clicking the lock (a real button press) tells every listener, in order.
TEST_F(Viewers, LockToggleTellsEveryListener)
{
    build(2);
    Listener second;
    FileDocViewer &v = *viewers[1];
    // A second listener on the same pane has to receive the same report as the shared one.
    v.addNavigateListener(&second);
    click(v.getLockToggle(), 4, 4);
    ASSERT_EQ(listener.locks.size(), 1u);
    // The viewer is cast to DocViewer because that is the pointer type the listener stores.
    EXPECT_EQ(listener.locks[0], std::make_pair((DocViewer *)&v, 0));
    ASSERT_EQ(second.locks.size(), 1u);
    EXPECT_EQ(second.locks[0].second, 0);
    click(v.getLockToggle(), 4, 4);
    EXPECT_EQ(listener.locks.back().second, 1);
    // After the second click the lock is already 1, so setting it to 1 again must add no report.
    v.setSyncScrollLockMode(1);
    EXPECT_EQ(listener.locks.size(), 2u) << "no change, no report";
    v.setSyncScrollLockMode(0);
    EXPECT_EQ(listener.locks.size(), 3u);
    EXPECT_FALSE(XmToggleButtonGetState(v.getLockToggle()));
}

// Marks for every region whose block in this document is a difference
// (codes 2, 3, 4 here), none for unchanged (1) and padding (8) blocks, each
// at its place on the scale of the whole document.
TEST_F(Viewers, ChangeMapMarksTheRightAttributes)
{
    // firstMap is set so that the first pane has a change map too, and all three are checked.
    build(3, 420, true);
    std::set<int> marked, unmarked;
    for (int i = 0; i < 3; ++i) {
        FileDocViewer &v = *viewers[(size_t)i];
        auto p = shot(v.getChangeMap());
        DCL_DiffObj *doc = v.getDocument();
        const double h = v.getLineDimensions().lineHeight;
        // Maps document pixels to the map's inner height, minus a one-pixel border top and bottom:
        // a 400-pixel map over 80 lines of height 15 gives 398 / 1200.
        const double scale = (p.height - 2) / (h * (double)doc->get_total_lines());
        Pixel background = 0;
        XtVaGetValues(v.getChangeMap(), XmNbackground, &background, nullptr);
        for (int r = 0; r < doc->get_num_diff_regions(); ++r) {
            // Blocks carry region numbers from 1, with 0 meaning none, so the loop stops at the
            // first block of region r + 1.
            DCL_Block *b = doc->get_block_manager()->get_block(0);
            for (int k = 0; (b = doc->get_block_manager()->get_block(k)); ++k)
                if (b->get_region() == r + 1)
                    break;
            ASSERT_NE(b, nullptr);
            // Adding 1 skips the top border line of the map.
            const int y = (int)(h * (double)(b->get_start_pos() - 1) * scale) + 1;
            // A block always takes at least one pixel row, however small it scales.
            const int height = std::max(1, (int)(h * (double)b->get_num_lines() * scale));
            const int a = b->get_attribute();
            SCOPED_TRACE("pane " + std::to_string(i + 1) + " region " + std::to_string(r + 1) + " attribute " +
                         std::to_string(a));
            const bool mark = a != 0 && a != 1 && a != 8;
            (mark ? marked : unmarked).insert(a);
            const Pixel expected = mark ? ra->getRenditionFG(b) : background;
            // Every inner pixel in the block's rows must be the expected colour, either the
            // rendition or plain background.
            EXPECT_EQ(count(p, expected, 1, y, p.width - 1, y + height), (p.width - 2) * height);
        }
        // Nothing else is drawn inside the border.
        int ink = 0;
        for (int y = 1; y < p.height - 1; ++y)
            for (int x = 1; x < p.width - 1; ++x)
                ink += p.at(x, y) != background;
        int expectedInk = 0;
        for (int k = 0; DCL_Block *b = doc->get_block_manager()->get_block(k); ++k) {
            const int a = b->get_attribute();
            // Only blocks that belong to a region and carry a marking attribute count as ink.
            if (b->get_region() && a != 0 && a != 1 && a != 8)
                expectedInk += (p.width - 2) * std::max(1, (int)(h * (double)b->get_num_lines() * scale));
        }
        EXPECT_EQ(ink, expectedInk);
    }
    EXPECT_EQ(marked, (std::set<int>{2, 3, 4}));
    EXPECT_EQ(unmarked, (std::set<int>{1, 8}));
}

TEST_F(Viewers, ChangeMapOfTheMergeResultMarksMergePoints)
{
    build(2);
    // The second argument 1 makes the comparison produce a merge result, read back on the next
    // line.
    auto session = compare(data.paths, 1);
    DCL_MergeObj *merge = session->get_merge_result();
    ASSERT_NE(merge, nullptr);
    DCL_MergeBlock *second = merge->traverse_merge_block(TRAVERSE_TO_INDEX, 1);
    DCL_Status status;
    // The second merge point gets a choice and is marked resolved, so it should be drawn
    // differently from the unresolved ones.
    ASSERT_TRUE(second->set_choice(status, 1, 0));
    second->set_resolve_state(1);
    // The diff-block traversal is reset before the merge result is loaded into the second pane.
    merge->traverse_diff_block(TRAVERSE_RESET, -1);
    viewers[1]->loadDocument(session.get(), merge, 0);
    // Running idle work lets the pane paint, and painting walks the regions.
    guitest::pumpIdle();
    // Painting walked the regions: the focus is where it was (none).
    EXPECT_EQ(viewers[1]->getCurrentDiffRegionIndex(), 0);
    auto p = shot(viewers[1]->getChangeMap());
    const double h = viewers[1]->getLineDimensions().lineHeight;
    const double scale = (p.height - 2) / (h * (double)merge->get_total_lines());
    for (int index = 0; index < 5; ++index) {
        DCL_Block *b = merge->traverse_merge_block(TRAVERSE_TO_INDEX, index);
        const int y = (int)(h * (double)(b->get_start_pos() - 1) * scale) + 1;
        // The resolved point (index 1) is expected in navy, and each other merge point in green4,
        // on the first map row at its start.
        const Pixel colour = named(index == 1 ? "navy" : "green4");
        EXPECT_EQ(count(p, colour, 1, y, p.width - 1, y + 1), p.width - 2) << "merge point " << index + 1;
    }
}

TEST_F(Viewers, OneLineBlockOfALongDocumentGetsAPixel)
{
    Files files;
    std::string a = numbered(3000), b = a;
    b.replace(b.find("line 1500\n"), 9, "line MMMM");
    auto session = compare({files.write("a", a), files.write("b", b)});
    host = std::make_unique<Host>("long", 300, 300);
    ra = RenderAttribute::getInstance(theApplication, 0);
    FileDocViewer v("[2] b", host.get(), &messages, ra, 1, 1, 0);
    host->fill(v.baseWidget());
    v.loadDocument(session.get(), session->get_contributor(1), 0);
    v.show();
    host->popup();
    auto p = shot(v.getChangeMap());
    // Exactly one inner row of red3 shows that the one-line block, far less than a pixel at this
    // scale, is still drawn one pixel tall.
    EXPECT_EQ(count(p, named("red3"), 1, 1, p.width - 1, p.height - 1), p.width - 2);
}

TEST_F(Viewers, FocusIsTrackedAndReported)
{
    build(3);
    FileDocViewer &v = *viewers[0];
    v.setDiffRegionFocus(23);
    EXPECT_EQ(v.getCurrentDiffRegionIndex(), 3);
    EXPECT_EQ(v.getDiffRegionFocusLinePos(), 22u);
    EXPECT_TRUE(v.blockHasFocus(v.getDocument()->get_block_by_line_pos(22, 0)));
    EXPECT_FALSE(v.blockHasFocus(v.getDocument()->get_block_by_line_pos(32, 0)));
    ASSERT_FALSE(listener.focus.empty());
    EXPECT_EQ(listener.focus.back(), std::make_pair((DocViewer *)&v, 22u));
    // Focusing by index reports region 5 at position 42.
    v.setDiffRegionFocusAtIndex(5);
    EXPECT_EQ(v.getCurrentDiffRegionIndex(), 5);
    EXPECT_EQ(listener.focus.back().second, 42u);
    v.setDiffRegionFocus(30);
    EXPECT_EQ(v.getCurrentDiffRegionIndex(), 0);
    EXPECT_EQ(v.getDiffRegionFocusLinePos(), 0u);
    // The focused block wears a raised frame in the gutter.
    v.setDiffRegionFocus(5);
    guitest::pumpIdle();
    auto p = shot(v.getGutter());
    Pixel top = 0, bottom = 0, bg = 0, fg = 0, sel = 0;
    XtVaGetValues(v.getDocRendererWidget(), XmNbackground, &bg, nullptr);
    // XmGetColors derives the shadow colours from the text's background, the colours a raised
    // frame is drawn with.
    XmGetColors(XtScreen(v.getGutter()), DefaultColormapOfScreen(XtScreen(v.getGutter())), bg, &fg, &top, &bottom,
                &sel);
    const int h = v.getLineDimensions().lineHeight;
    const int frameTop = 2 + 4 * h;
    EXPECT_EQ(p.at(10, frameTop), top);
    EXPECT_EQ(p.at(10, frameTop + h), bottom);
    EXPECT_EQ(p.at(10, frameTop + 2 * h), bg);
    screenshot(host->shell(), "doc_viewer_focus");
}

// Real clicks in the gutter: a difference block takes the focus; default
// (0), padding (8) and trailing (9) blocks do not, and neither does a press
// on one block released on another.
TEST_F(Viewers, ClicksFocusOnlySelectableBlocks)
{
    build(2, 700);
    FileDocViewer &base = *viewers[0], &b = *viewers[1];
    click(b.getGutter(), glyphX(b), rowY(b, 42));
    EXPECT_EQ(b.getCurrentDiffRegionIndex(), 5);
    ASSERT_FALSE(listener.focus.empty());
    EXPECT_EQ(listener.focus.back(), std::make_pair((DocViewer *)&b, 42u));
    // The count is kept so that no click below may add a focus report.
    const size_t reports = listener.focus.size();
    struct Case {
        FileDocViewer *viewer;
        long line;
        int attribute;
    } cases[] = {{&b, 1, 0}, {&b, 11, 8}, {&b, 22, 8}, {&b, 63, 9}, {&base, 11, 8}, {&base, 30, 0}};
    for (const Case &c : cases) {
        // Checks that each listed line really lies in a block of the stated attribute before
        // clicking it.
        ASSERT_EQ(c.viewer->getDocument()->get_block_by_line_pos(c.line, 0)->get_attribute(), c.attribute);
        // Scrolling without force brings the line into view; rowY then accounts for the new top
        // line.
        c.viewer->navigateTo((unsigned)c.line, 0);
        guitest::pumpIdle();
        click(c.viewer->getGutter(), glyphX(*c.viewer), rowY(*c.viewer, c.line));
        EXPECT_EQ(listener.focus.size(), reports) << "line " << c.line << " attribute " << c.attribute;
    }
    EXPECT_EQ(b.getCurrentDiffRegionIndex(), 5);
    // Both panes are forced back to the top, so rowY matches the unscrolled rows for the
    // press-and-release check.
    b.navigateTo(0, 1);
    base.navigateTo(0, 1);
    guitest::pumpIdle();
    // Pressed on line 5's block, released on line 42's.
    pointerTo(b.getGutter(), glyphX(b), rowY(b, 5));
    press();
    pointerTo(b.getGutter(), glyphX(b), rowY(b, 42));
    release();
    EXPECT_EQ(listener.focus.size(), reports);
    // Pressed and released on the deleted block of the base.
    click(base.getGutter(), glyphX(base), rowY(base, 23));
    EXPECT_EQ(base.getCurrentDiffRegionIndex(), 3);
    EXPECT_EQ(listener.focus.back(), std::make_pair((DocViewer *)&base, 22u));
}

// Pointing: a padding block shows only its name and no frame; another
// block its name with the click hint and a raised frame; the focused block
// its name only.
TEST_F(Viewers, PointingShowsHelpAndAFrame)
{
    build(2, 700);
    FileDocViewer &b = *viewers[1];
    Pixel bg = 0, fg = 0, top = 0, bottom = 0, sel = 0;
    XtVaGetValues(b.getDocRendererWidget(), XmNbackground, &bg, nullptr);
    XmGetColors(XtScreen(b.getGutter()), DefaultColormapOfScreen(XtScreen(b.getGutter())), bg, &fg, &top, &bottom,
                &sel);
    const int h = b.getLineDimensions().lineHeight;
    DCL_Block *padding = b.getDocument()->get_block_by_line_pos(11, 0);
    pointerTo(b.getGutter(), glyphX(b), rowY(b, 11));
    EXPECT_EQ(messages.last(), padding->get_display_name());
    EXPECT_EQ(count(shot(b.getGutter()), top, 0, 2 + 10 * h, 200, 2 + 10 * h + 1), 0);

    DCL_Block *changed = b.getDocument()->get_block_by_line_pos(42, 0);
    pointerTo(b.getGutter(), glyphX(b), rowY(b, 42));
    // A block that can take the focus adds the click hint after its name, joined by " - ".
    EXPECT_EQ(messages.last(), std::string(changed->get_display_name()) + " - " + message(XKM_CLICK_TO_SELECT));
    auto p = shot(b.getGutter());
    EXPECT_EQ(p.at(10, 2 + 41 * h), top) << "hover frame";
    EXPECT_EQ(ToolTipManager::getInstance()->shownText(), changed->get_display_name());

    // Leaving the blocks' column takes the frame and the help away.
    pointerTo(b.getGutter(), b.getGlyphX() + 14, rowY(b, 42));
    EXPECT_EQ(messages.last(), "");
    EXPECT_EQ(shot(b.getGutter()).at(10, 2 + 41 * h), bg);

    // Once the block has the focus, pointing at it shows the name without the hint.
    b.setDiffRegionFocus(42);
    pointerTo(b.getGutter(), glyphX(b), rowY(b, 42));
    EXPECT_EQ(messages.last(), changed->get_display_name());
}

TEST_F(Viewers, ResolvedMergePointTipNamesTheChoices)
{
    build(1);
    auto session = compare(data.paths, 1);
    DCL_MergeObj *merge = session->get_merge_result();
    // The fourth merge point (index 3) is resolved with two choices.
    DCL_MergeBlock *point = merge->traverse_merge_block(TRAVERSE_TO_INDEX, 3);
    DCL_Status status;
    ASSERT_TRUE(point->set_choice(status, 0, 0));
    ASSERT_TRUE(point->set_choice(status, 2, 0)) << status.get_code();
    point->set_resolve_state(1);
    // The help is called directly rather than by pointing, with position 5,5 in the gutter.
    viewers[0]->displayAnnotateHelp(viewers[0]->getGutter(), 5, 5, point, 0);
    // Choices set as 0 and 2 are named in the tip as "[1,3]".
    EXPECT_EQ(ToolTipManager::getInstance()->shownText(), std::string(message(XKM_RESOLVED_WITH)) + "[1,3]");
    viewers[0]->removeAnnotateHelp();
    EXPECT_EQ(messages.last(), "");
    EXPECT_FALSE(ToolTipManager::getInstance()->isShown());
}

// Scrolling a line into view: four lines of context above it with a slider
// of nine lines or more, one with fewer, none when forced; a line already
// shown stays unless it is in the last visible row; always within range.
TEST_F(Viewers, NavigateToScrollsWithContext)
{
    Files files;
    auto session = compare({files.write("a", numbered(200)), files.write("b", numbered(200))});
    host = std::make_unique<Host>("nav", 600, 400);
    ra = RenderAttribute::getInstance(theApplication, 0);
    FileDocViewer big("[1] big", host.get(), &messages, ra, 0, 1, 0);
    FileDocViewer small("[2] small", host.get(), &messages, ra, 0, 1, 0);
    place(big.baseWidget(), 0, 2);
    place(small.baseWidget(), 1, 2);
    // The small pane is detached from the bottom and set to 150 pixels tall, so it shows fewer
    // than nine rows.
    XtVaSetValues(small.baseWidget(), XmNbottomAttachment, XmATTACH_NONE, XmNheight, 150, nullptr);
    for (FileDocViewer *v : {&big, &small}) {
        v->loadDocument(session.get(), session->get_contributor(0), 0);
        v->show();
    }
    // Before popup the pane has no window, and navigateTo scrolls nothing and returns 0.
    EXPECT_EQ(big.navigateTo(50, 0), 0) << "no window yet";
    host->popup();
    auto value = [](FileDocViewer &v) {
        Widget vsb = nullptr;
        v.getNavigatorWidgets(&vsb, nullptr);
        int value = 0;
        XtVaGetValues(vsb, XmNvalue, &value, nullptr);
        return value;
    };
    const int rows = big.getNumVisibleLines();
    ASSERT_GE(rows, 9);
    ASSERT_LT(small.getNumVisibleLines(), 9);
    struct Case {
        FileDocViewer *viewer;
        int from;
        unsigned line;
        char force;
        int expected;
    } cases[] = {
        {&big, 0, 50, 0, 45},
        {&big, 0, 3, 0, 0},
        {&big, 0, (unsigned)rows - 1, 0, 0},
        {&big, 0, (unsigned)rows, 0, rows - 5},
        {&big, 0, 120, 1, 120},
        {&big, 100, 102, 0, 100},
        {&big, 100, 99, 0, 94},
        {&big, 0, 199, 0, -1},
        {&big, 100, 1, 0, 0},
        {&small, 0, 50, 0, 48},
        {&small, 0, 60, 1, 60},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " from " + std::to_string(c.from) + (c.force ? " forced" : ""));
        // Forcing moves the bar to the case's starting value, which is asserted before the line
        // under test is navigated.
        c.viewer->navigateTo((unsigned)c.from, 1);
        ASSERT_EQ(value(*c.viewer), c.from);
        int expected = c.expected;
        // A negative expectation stands for the furthest the bar can go, maximum minus slider
        // size.
        if (expected < 0) {
            Widget vsb = nullptr;
            c.viewer->getNavigatorWidgets(&vsb, nullptr);
            int maximum = 0, slider = 0;
            XtVaGetValues(vsb, XmNmaximum, &maximum, XmNsliderSize, &slider, nullptr);
            expected = maximum - slider;
            ASSERT_LT(expected, 194);
        }
        // navigateTo returns how far the view moved, new top minus old top.
        EXPECT_EQ(c.viewer->navigateTo(c.line, c.force), expected - c.from);
        EXPECT_EQ(value(*c.viewer), expected);
        // Idle work has to run before the text widget's top line catches up with the bar.
        guitest::pumpIdle();
        EXPECT_EQ(c.viewer->getTopVisibleLine(), expected) << "the text follows its bar";
    }
}

} // namespace

// Test setup and running are left to viewertest::runAll.
int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
