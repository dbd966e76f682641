// The directory viewer on Xvfb, one pane per listing of a session over
// three coded directory files: the five columns, icons per kind, names with
// link targets, local dates (none for an unknown time), every row in its
// block's colour, glyphs and brackets in the annotation column, hover help,
// focus by clicking, find, no editing, and the column resize that makes the
// annotation cells anew. The real program shows the same rows in its
// compare window.
#include "viewer_test_support.h"
#include "xkestrin_input.h"

#include "test_coded_dir.h"

#include "vexa_AnnotateGlyph.h"
#include "vexa_DirDocViewer.h"
#include "vexa_NavigateController.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "vk/VkTestHook.h"

#include <Xbae/Matrix.h>
#include <X11/IntrinsicP.h>
#include <Xm/ScrollBar.h>

#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <ctime>
#include <map>
#include <set>
#include <sstream>

using namespace viewertest;

namespace {

using vexa_test::listing_text;
using Entry = vexa_test::Row;

std::unique_ptr<DCL_SessionDir> compareListings(const std::vector<std::string> &paths, int merge = 0)
{
    return compare<DCL_SessionDir>(paths, merge);
}

// The three listings of the support, compared.
struct ComparedListings : ThreeListings {
    ComparedListings() : session(compareListings(paths)) {}
    std::unique_ptr<DCL_SessionDir> session;
};

// What the three panes show, row by row (the test hook's reading: the
// block's attribute code, the icon, the name, the date and the user), from
// the comparison's rules: the rename of notes.txt is one region in all
// three, the link's new target and main.c's new object are changed objects,
// old.txt is removed in mine and tests is added in theirs; the shorter
// panes are padded. Dates are local (UTC here); an unknown time shows none.
const char *const kBase = "2|file|notes.txt|Tue Dec 16 00:00:00 2025|\n"
                          "0|file|README|Tue Dec 16 00:00:00 2025|alice\n"
                          "0|folder|archive|Tue Dec 16 00:00:00 2025|alice\n"
                          "0|symlink|dangling||dave\n"
                          "5|symlink|latest --> release-1.0|Tue Dec 16 00:00:00 2025|bob\n"
                          "5|file|main.c|Tue Dec 16 00:00:00 2025|alice\n"
                          "4|file|old.txt||carol\n"
                          "0|folder|src|Tue Dec 16 00:00:00 2025|alice\n"
                          "8||||\n";
const char *const kMine = "2|file|CHANGES.txt|Tue Dec 16 00:00:00 2025|\n"
                          "0|file|README|Tue Dec 16 00:00:00 2025|alice\n"
                          "0|folder|archive|Tue Dec 16 00:00:00 2025|alice\n"
                          "0|symlink|dangling||dave\n"
                          "5|symlink|latest --> release-1.1|Wed Dec 17 00:00:00 2025|bob\n"
                          "1|file|main.c|Tue Dec 16 00:00:00 2025|alice\n"
                          "8||||\n"
                          "0|folder|src|Tue Dec 16 00:00:00 2025|alice\n"
                          "8||||\n";
const char *const kTheirs = "2|file|NEWS.txt|Tue Dec 16 00:00:00 2025|\n"
                            "0|file|README|Tue Dec 16 00:00:00 2025|alice\n"
                            "0|folder|archive|Tue Dec 16 00:00:00 2025|alice\n"
                            "0|symlink|dangling||dave\n"
                            "1|symlink|latest --> release-1.0|Tue Dec 16 00:00:00 2025|bob\n"
                            "5|file|main.c|Wed Dec 17 00:00:00 2025|erin\n"
                            "1|file|old.txt||carol\n"
                            "0|folder|src|Tue Dec 16 00:00:00 2025|alice\n"
                            "3|folder|tests|Wed Dec 17 00:00:00 2025|erin\n";

// Rows of the panes above.
enum { R_RENAME, R_README, R_ARCHIVE, R_DANGLING, R_LATEST, R_MAIN, R_OLD, R_SRC, R_LAST };

class Recorder : public NavigateListener {
public:
    void diffRegionGainedFocus(DocViewer *v, unsigned int line) override { focus.emplace_back(v, line); }
    std::vector<std::pair<DocViewer *, unsigned int>> focus;
};

// A cell's rectangle in the clip window that the matrix draws it in.
struct CellRect {
    Widget clip = nullptr;
    int x = 0, y = 0, width = 0, height = 0;
};

class DirViewers : public ::testing::Test {
protected:
    // Panes side by side, or one above the other when stacked.
    void build(int count = 3, int height = 420, int width = 1020, bool stacked = false)
    {
        host = std::make_unique<Host>("dir_viewers", width, height);
        ra = RenderAttribute::getInstance(theApplication, 0);
        for (int i = 0; i < count; ++i) {
            std::string name = "[" + std::to_string(i + 1) + "] " + std::to_string(i);
            auto v = std::make_unique<DirDocViewer>(name.c_str(), host.get(), &messages, ra, i > 0, 1);
            const int from = i * 100 / count, to = (i + 1) * 100 / count;
            if (stacked)
                XtVaSetValues(v->baseWidget(), XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM,
                              XmNtopAttachment, XmATTACH_POSITION, XmNtopPosition, from, XmNbottomAttachment,
                              XmATTACH_POSITION, XmNbottomPosition, to, nullptr);
            else
                XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                              XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, from, XmNrightAttachment,
                              XmATTACH_POSITION, XmNrightPosition, to, nullptr);
            v->addNavigateListener(&recorder);
            v->loadDocument(data.session.get(), data.session->get_contributor(i), 0);
            v->show();
            viewers.push_back(std::move(v));
        }
        host->popup();
    }
    // One pane filling a window of its own over a document of a session.
    DirDocViewer &single(DCL_Session *session, DCL_DiffObj *document, int width = 600, int height = 300)
    {
        host = std::make_unique<Host>("single", width, height);
        ra = RenderAttribute::getInstance(theApplication, 0);
        viewers.push_back(std::make_unique<DirDocViewer>("[1] single", host.get(), &messages, ra, 1, 1));
        DirDocViewer &v = *viewers.back();
        host->fill(v.baseWidget());
        v.addNavigateListener(&recorder);
        v.loadDocument(session, document, 0);
        v.show();
        host->popup();
        return v;
    }
    // The rows as the test hook reads them.
    static std::string cells(DirDocViewer &v)
    {
        std::string state = VkTestHook::widgetState(v.getDocRendererWidget());
        size_t at = state.find(" cells=");
        return at == std::string::npos ? "" : state.substr(at + 7);
    }
    static std::string hooked(const char *rows) { return VkTestHook::escape(rows); }
    static Widget matrix(DirDocViewer &v) { return v.getDocRendererWidget(); }

    static CellRect cell(DirDocViewer &v, int row, int column)
    {
        Widget m = matrix(v);
        CellRect c;
        c.clip = XtNameToWidget(m, column < 2 ? "leftclip" : "clip");
        XbaeMatrixRowColToXY(m, row, column, &c.x, &c.y);
        int nx = 0, ny = 0;
        if (column == 1 || column == 4) {
            Dimension w = 0;
            XtVaGetValues(c.clip, XmNwidth, &w, nullptr);
            nx = w;
        } else {
            XbaeMatrixRowColToXY(m, row, column + 1, &nx, &ny);
        }
        // Kept inside the clip window: a cell out of view has no size.
        Dimension cw = 0, ch = 0;
        XtVaGetValues(c.clip, XmNwidth, &cw, XmNheight, &ch, nullptr);
        c.width = std::max(0, std::min<int>(nx, cw) - c.x);
        c.height = std::max(0, std::min<int>(c.y + XbaeMatrixGetRowHeight(m, row), ch) - c.y);
        return c;
    }
    static vexa::xtest::Pixels pixels(const CellRect &c)
    {
        EXPECT_GT(c.width * c.height, 0) << "the cell is in view";
        if (c.width <= 0 || c.height <= 0)
            return {};
        return vexa::xtest::read_pixels(display(), XtWindow(c.clip), c.x, c.y, (unsigned)c.width, (unsigned)c.height);
    }
    // Moves the pointer into a cell (a few pixels in) and, when asked,
    // clicks there.
    static void pointAt(DirDocViewer &v, int row, int column)
    {
        CellRect c = cell(v, row, column);
        pointerTo(c.clip, c.x + c.width / 2, c.y + c.height / 2);
    }
    static void clickAt(DirDocViewer &v, int row, int column)
    {
        pointAt(v, row, column);
        press();
        release();
    }
    // Where the picture lies in the image, or {-1, -1}.
    static std::pair<int, int> find(const vexa::xtest::Pixels &big, const vexa::xtest::Pixels &small)
    {
        for (int y = 0; y + small.height <= big.height; ++y)
            for (int x = 0; x + small.width <= big.width; ++x) {
                bool same = true;
                for (int dy = 0; dy < small.height && same; ++dy)
                    for (int dx = 0; dx < small.width && same; ++dx)
                        same = big.at(x + dx, y + dy) == small.at(dx, dy);
                if (same)
                    return {x, y};
            }
        return {-1, -1};
    }
    vexa::xtest::Pixels picture(DirDocViewer &v, const char *name)
    {
        unsigned int w = 0, h = 0;
        Pixmap pm = PixmapLoader::load(matrix(v), name, &w, &h);
        EXPECT_NE(pm, XmUNSPECIFIED_PIXMAP) << name;
        auto p = vexa::xtest::read_pixels(display(), pm, 0, 0, w, h);
        XFreePixmap(display(), pm);
        return p;
    }
    static bool uniform(const vexa::xtest::Pixels &p)
    {
        for (unsigned long v : p.data)
            if (v != p.data.front())
                return false;
        return true;
    }
    // The annotation cell wears the raised frame of a highlight.
    static bool framed(DirDocViewer &v, int row)
    {
        Pixel top = 0;
        XtVaGetValues(matrix(v), XmNtopShadowColor, &top, nullptr);
        auto p = pixels(cell(v, row, 0));
        int across = 0, down = 0;
        for (int y = 0; y < p.height; ++y)
            across = std::max(across, count(p, top, 0, y, p.width, y + 1));
        for (int x = 0; x < p.width; ++x)
            down = std::max(down, count(p, top, x, 0, x + 1, p.height));
        return across >= p.width / 2 && down >= p.height / 2;
    }

    // The highlighted glyph lies in the middle of the frame of a focused or
    // hovered annotation cell.
    ::testing::AssertionResult centred(DirDocViewer &v, int row, const vexa::xtest::Pixels &glyph)
    {
        Pixel top = 0;
        XtVaGetValues(matrix(v), XmNtopShadowColor, &top, nullptr);
        auto p = pixels(cell(v, row, 0));
        int left = -1, topY = -1, across = 0, down = 0;
        for (int y = 0; y < p.height && topY < 0; ++y)
            for (int x = 0; x < p.width; ++x)
                if (p.at(x, y) == top) {
                    topY = y, left = x;
                    break;
                }
        if (topY < 0)
            return ::testing::AssertionFailure() << "no frame";
        while (left + across < p.width && p.at(left + across, topY) == top)
            ++across;
        while (topY + down < p.height && p.at(left, topY + down) == top)
            ++down;
        // The frame's far sides are in the bottom shadow's colour.
        const int width = across + 1, height = down + 1;
        // The frame may cover the picture's edge: its inside is looked for.
        vexa::xtest::Pixels inner;
        inner.width = glyph.width - 2;
        inner.height = glyph.height - 2;
        for (int y = 1; y < glyph.height - 1; ++y)
            for (int x = 1; x < glyph.width - 1; ++x)
                inner.data.push_back(glyph.at(x, y));
        auto at = find(p, inner);
        if (at.first < 0)
            return ::testing::AssertionFailure() << "no glyph";
        --at.first, --at.second;
        const int dx = at.first - left, dy = at.second - topY;
        if (std::abs(dx - (width - glyph.width) / 2) > 1 || std::abs(dy - (height - glyph.height) / 2) > 1)
            return ::testing::AssertionFailure() << "glyph at " << dx << "," << dy << " in " << width << "x" << height;
        return ::testing::AssertionSuccess() << width << "x" << height;
    }

    // Presses shift and button 2 (the matrix's resizing drag) at one root
    // position, moves to another and releases there, from a process of its own (xdotool) while this one handles the
    // events.
    static bool dragInAnotherProcess(int x0, int y0, int x1, int y1)
    {
        pid_t pid = fork();
        if (pid == 0) {
            const std::string a = std::to_string(x0), b = std::to_string(y0), c = std::to_string(x1),
                              d = std::to_string(y1);
            execlp("xdotool", "xdotool", "mousemove", a.c_str(), b.c_str(), "keydown", "shift", "mousedown", "2",
                   "sleep", "0.2", "mousemove", c.c_str(), d.c_str(), "sleep", "0.2", "mouseup", "2", "keyup", "shift",
                   (char *)nullptr);
            _exit(127);
        }
        if (pid < 0)
            return false;
        int status = 0;
        const bool ended = guitest::pumpUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; }, 10000);
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        guitest::pumpIdle();
        return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }

    ComparedListings data;
    Messages messages;
    Recorder recorder;
    RenderAttribute *ra = nullptr;
    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<DirDocViewer>> viewers;
};

// The five columns with their labels, and every row of every pane as the
// rules give it; the name column is as wide as the longest name with its
// link target.
TEST_F(DirViewers, FiveColumnsAndEveryRow)
{
    build(3, 760, 1020, true);
    const char *expected[] = {kBase, kMine, kTheirs};
    for (int i = 0; i < 3; ++i) {
        DirDocViewer &v = *viewers[(size_t)i];
        SCOPED_TRACE(v.name());
        Widget m = matrix(v);
        EXPECT_EQ(XbaeMatrixNumColumns(m), 5);
        const char *labels[] = {"", "", "Name", "Creation Date", "User Name"};
        short *widths = nullptr;
        XtVaGetValues(m, XmNcolumnWidths, &widths, nullptr);
        ASSERT_NE(widths, nullptr);
        const short expectedWidths[] = {4, 2, 22, 24, 10};
        for (int c = 0; c < 5; ++c) {
            EXPECT_STREQ(XbaeMatrixGetColumnLabel(m, c), labels[c]);
            EXPECT_EQ(widths[c], expectedWidths[c]) << "column " << c;
        }
        EXPECT_EQ(v.getTotalLines(), 9);
        EXPECT_EQ(v.getDocumentSource()->get_num_items(), 9);
        EXPECT_EQ(cells(v), hooked(expected[i]));
    }
    screenshot(host->shell(), "dir_doc_viewer");
}

// Files, folders and links each show their own picture; placeholder rows
// show none, and no date or user either.
TEST_F(DirViewers, IconsPerKind)
{
    build(2);
    DirDocViewer &v = *viewers[1];
    struct Case {
        int row;
        const char *icon;
    } cases[] = {
        {R_RENAME, "file"}, {R_ARCHIVE, "folder"}, {R_DANGLING, "symlink"}, {R_LATEST, "symlink"}, {R_SRC, "folder"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.row);
        EXPECT_NE(find(pixels(cell(v, c.row, 1)), picture(v, c.icon)).first, -1) << c.icon;
    }
    EXPECT_EQ(find(pixels(cell(v, R_RENAME, 1)), picture(v, "folder")).first, -1);
    for (int column : {1, 2, 3, 4})
        EXPECT_TRUE(uniform(pixels(cell(v, R_OLD, column)))) << "placeholder column " << column;
}

// Names, dates and users are drawn in the colour of their block.
TEST_F(DirViewers, RowsInTheirBlocksColour)
{
    build(1);
    DirDocViewer &v = *viewers[0];
    DCL_DiffObj *doc = v.getDocument();
    std::set<Pixel> colours;
    for (int row : {R_RENAME, R_README, R_LATEST, R_OLD}) {
        SCOPED_TRACE(row);
        const Pixel fg = ra->getRenditionFG(doc->get_block_by_line_pos(row + 1, 0));
        colours.insert(fg);
        for (int column : {2, 3, 4}) {
            auto p = pixels(cell(v, row, column));
            const bool empty = (column == 4 && row == R_RENAME) || (column == 3 && row == R_OLD);
            EXPECT_EQ(count(p, fg, 0, 0, p.width, p.height) > 0, !empty) << "column " << column;
        }
    }
    EXPECT_GE(colours.size(), 3u) << "the blocks' colours differ";
}

// The annotation column: a block's glyph centred on its first row, a
// bracket down the rest, with a foot on its last row.
TEST_F(DirViewers, GlyphsAndBrackets)
{
    build();
    DirDocViewer &v = *viewers[0];
    auto glyph = picture(v, "change");
    EXPECT_NE(find(pixels(cell(v, R_RENAME, 0)), glyph).first, -1) << "the changed block's glyph";
    // Focused, the cell wears a frame round the whole picture it is drawn
    // on: the glyph, highlighted, lies in its middle.
    v.setDiffRegionFocus(R_RENAME + 1);
    guitest::pumpIdle();
    EXPECT_TRUE(centred(v, R_RENAME, picture(v, "change_hl")));

    Pixel fg = 0, bg = 0;
    XtVaGetValues(matrix(v), XmNforeground, &fg, XmNbackground, &bg, nullptr);
    // README, archive and dangling are one common block of three rows.
    EXPECT_EQ(find(pixels(cell(v, R_README, 0)), glyph).first, -1);
    auto middle = pixels(cell(v, R_ARCHIVE, 0));
    auto last = pixels(cell(v, R_DANGLING, 0));
    auto column = [&](const vexa::xtest::Pixels &p) {
        int best = -1, most = 0;
        for (int x = 0; x < p.width; ++x)
            if (int n = count(p, fg, x, 0, x + 1, p.height); n > most)
                best = x, most = n;
        return std::make_pair(best, most);
    };
    auto [mx, mn] = column(middle);
    auto [lx, ln] = column(last);
    EXPECT_GE(mn, middle.height / 2) << "a line down the middle row";
    EXPECT_EQ(mx, lx);
    EXPECT_GE(ln, last.height / 2);
    auto footRow = [&](const vexa::xtest::Pixels &p) {
        int most = 0;
        for (int y = 0; y < p.height; ++y)
            most = std::max(most, count(p, fg, 0, y, p.width, y + 1));
        return most;
    };
    EXPECT_LE(footRow(middle), 2) << "no foot before the last row";
    EXPECT_GE(footRow(last), 5) << "a foot on the last row";
}

// Pointing at a block's annotation shows its help and frames its cells;
// rows of common and padding blocks, other columns and leaving the matrix
// remove it.
TEST_F(DirViewers, HoverShowsHelpAndFrames)
{
    build();
    DirDocViewer &v = *viewers[0];
    const std::string click = std::string(" - ") + Imsg::getString(&_xkestrin_msg_table, XKM_CLICK_TO_SELECT);
    pointAt(v, R_LATEST, 0);
    EXPECT_EQ(v.getHoverRow(), R_LATEST);
    EXPECT_EQ(messages.last(), std::string(DCL_Block::get_attribute_name(5)) + click);
    EXPECT_TRUE(framed(v, R_LATEST));
    EXPECT_FALSE(framed(v, R_MAIN));

    pointAt(v, R_MAIN, 0);
    EXPECT_EQ(v.getHoverRow(), R_MAIN);
    EXPECT_TRUE(framed(v, R_MAIN));
    EXPECT_FALSE(framed(v, R_LATEST)) << "the block left is drawn plain again";

    struct Case {
        int row, column;
        const char *what;
    } leaving[] = {{R_README, 0, "common block"}, {R_LAST, 0, "padding block"}, {R_OLD, 2, "name column"}};
    for (const Case &c : leaving) {
        pointAt(v, R_OLD, 0);
        ASSERT_EQ(v.getHoverRow(), R_OLD);
        pointAt(v, c.row, c.column);
        EXPECT_EQ(v.getHoverRow(), -1) << c.what;
        EXPECT_EQ(messages.last(), "") << c.what;
        EXPECT_FALSE(framed(v, R_OLD)) << c.what;
    }
    pointAt(v, R_OLD, 0);
    pointerTo(host->shell(), 2, 2);
    EXPECT_EQ(v.getHoverRow(), -1) << "left the matrix";
    EXPECT_EQ(messages.last(), "");
}

// Clicking a block's annotation focuses it (the listeners are told its
// start line); pressing on one block and releasing on another, or clicking
// rows of common or padding blocks, changes nothing.
TEST_F(DirViewers, ClickFocusesTheBlock)
{
    build();
    DirDocViewer &v = *viewers[0];
    clickAt(v, R_LATEST, 0);
    ASSERT_EQ(v.getCurrentDiffRegionIndex(), 2);
    ASSERT_FALSE(recorder.focus.empty());
    EXPECT_EQ(recorder.focus.back(), std::make_pair((DocViewer *)&v, (unsigned)R_LATEST + 1));
    pointerTo(host->shell(), 2, 2);
    EXPECT_TRUE(framed(v, R_LATEST)) << "the focused block stays framed";

    const size_t told = recorder.focus.size();
    pointAt(v, R_MAIN, 0);
    press();
    pointAt(v, R_OLD, 0);
    release();
    for (int row : {R_README, R_LAST}) {
        clickAt(v, row, 0);
        clickAt(v, R_MAIN, 2);
    }
    EXPECT_EQ(v.getCurrentDiffRegionIndex(), 2);
    EXPECT_EQ(recorder.focus.size(), told);

    clickAt(v, R_MAIN, 0);
    EXPECT_EQ(v.getCurrentDiffRegionIndex(), 3);
    pointerTo(host->shell(), 2, 2);
    EXPECT_TRUE(framed(v, R_MAIN));
    EXPECT_FALSE(framed(v, R_LATEST)) << "the focus left it";
}

// Find looks at names and link targets, forward from the selected entry
// (from the top without one) or backward from it (nothing without one);
// the found entry's name is drawn inverse.
TEST_F(DirViewers, FindNamesAndLinkTargets)
{
    build();
    DirDocViewer &v = *viewers[2];
    char noMore = 7;
    EXPECT_EQ(v.findStringPattern("txt", DocViewer::FIND_BACKWARD, &noMore), 0) << "no selection";
    EXPECT_EQ(noMore, 7) << "left as the caller set it";
    struct Step {
        const char *pattern;
        DocViewer::FindDirection direction;
        int found; // row, or -1 for none
    } steps[] = {
        {"txt", DocViewer::FIND_FORWARD, R_RENAME},     {"txt", DocViewer::FIND_FORWARD, R_OLD},
        {"txt", DocViewer::FIND_FORWARD, -1},           {"txt", DocViewer::FIND_BACKWARD, R_RENAME},
        {"txt", DocViewer::FIND_BACKWARD, -1},          {"release", DocViewer::FIND_FORWARD, R_LATEST},
        {"README", DocViewer::FIND_BACKWARD, R_README}, {"readme", DocViewer::FIND_FORWARD, -1},
    };
    int selected = -1;
    for (const Step &s : steps) {
        SCOPED_TRACE(std::string(s.pattern) + (s.direction == DocViewer::FIND_FORWARD ? " forward" : " backward"));
        EXPECT_EQ(v.findStringPattern(s.pattern, s.direction, &noMore), s.found >= 0);
        if (s.found >= 0)
            selected = s.found;
        EXPECT_EQ(v.getFoundRow(), selected);
        int r = -1, c = -1;
        XbaeMatrixFirstSelectedCell(matrix(v), &r, &c);
        EXPECT_EQ(r, selected);
        EXPECT_EQ(c, 2);
        EXPECT_EQ(XbaeMatrixGetNumSelected(matrix(v)), 1);
    }
    guitest::pumpIdle();
    const Pixel fg = ra->getRenditionFG(v.getDocument()->get_block_by_line_pos(R_README + 1, 0));
    auto found = pixels(cell(v, R_README, 2));
    EXPECT_GT(count(found, fg, 0, 0, found.width, found.height), found.width * found.height / 2)
        << "the background in the block's colour";
    auto other = pixels(cell(v, R_ARCHIVE, 2));
    EXPECT_LT(count(other, fg, 0, 0, other.width, other.height), other.width * other.height / 4);
}

// No cell opens for editing, by pointer or by the matrix's own call.
TEST_F(DirViewers, CellsCannotBeEdited)
{
    build(1);
    DirDocViewer &v = *viewers[0];
    Widget field = XtNameToWidget(matrix(v), "textField");
    ASSERT_NE(field, nullptr);
    // The matrix edits a cell in its text field, placed over the cell.
    auto placed = [&] {
        Dimension w = 0, h = 0;
        XtVaGetValues(field, XmNwidth, &w, XmNheight, &h, nullptr);
        return w > 1 || h > 1;
    };
    clickAt(v, R_README, 2);
    clickAt(v, R_README, 2);
    XbaeMatrixEditCell(matrix(v), R_SRC, 4);
    guitest::pumpIdle();
    EXPECT_FALSE(placed());
    EXPECT_EQ(cells(v), hooked(kBase));
    // Without the viewer's refusal the field would open.
    XtRemoveAllCallbacks(matrix(v), XmNenterCellCallback);
    XbaeMatrixEditCell(matrix(v), R_SRC, 4);
    guitest::pumpIdle();
    EXPECT_TRUE(placed());
}

// Resizing the annotation column makes its cells anew at the new width;
// resizing another column keeps them.
TEST_F(DirViewers, AnnotationCellsFollowTheirColumnsWidth)
{
    build(1);
    DirDocViewer &v = *viewers[0];
    Widget m = matrix(v);
    ASSERT_NE(v.getCellPixmap(), 0u);
    auto width = [&] {
        Window root;
        int x, y;
        unsigned w = 0, h, b, d;
        XGetGeometry(display(), v.getCellPixmap(), &root, &x, &y, &w, &h, &b, &d);
        return (int)w;
    };
    const int before = width();
    XbaeMatrixResizeColumnCallbackStruct cbs = {};
    cbs.reason = XbaeResizeColumnReason;
    cbs.row = 0;
    cbs.which = 3;
    XtCallCallbacks(m, XmNresizeColumnCallback, &cbs);
    EXPECT_NE(v.getCellPixmap(), 0u) << "another column, though in row 0";

    // The user drags the border between the first two columns' labels to
    // the right (the matrix reports no row for it).
    int x = 0, y = 0;
    XbaeMatrixRowColToXY(m, R_README, 1, &x, &y);
    Widget left = XtNameToWidget(m, "leftclip");
    // The matrix follows a resizing drag in a loop of its own: the input
    // comes from another process meanwhile.
    Position fromX = 0, atY = 0, toX = 0, unused = 0;
    Position lx = 0, ly = 0;
    XtVaGetValues(left, XmNx, &lx, XmNy, &ly, nullptr);
    XtTranslateCoords(m, (Position)(lx + x + 1), (Position)(ly / 2), &fromX, &atY);
    XtTranslateCoords(m, (Position)(lx + x + 30), 0, &toX, &unused);
    ASSERT_TRUE(dragInAnotherProcess(fromX, atY, toX, atY));
    short *widths = nullptr;
    XtVaGetValues(m, XmNcolumnWidths, &widths, nullptr);
    ASSERT_GT(widths[0], 4) << "the drag widened the column";
    ASSERT_NE(v.getCellPixmap(), 0u) << "made again by the cells drawn since";
    EXPECT_GT(width(), before);
    v.setDiffRegionFocus(R_RENAME + 1);
    guitest::pumpIdle();
    EXPECT_TRUE(centred(v, R_RENAME, picture(v, "change_hl"))) << "in the wider cell";

    cbs.row = 4;
    cbs.which = 0;
    XtCallCallbacks(m, XmNresizeColumnCallback, &cbs);
    EXPECT_EQ(v.getCellPixmap(), 0u) << "the first column, in whatever row";
}

// A long listing: rows are drawn only when in view, the pane scrolls a row
// into view by whole rows, and find brings its entry into view.
TEST_F(DirViewers, LongListingScrollsByRows)
{
    std::vector<Entry> a, b;
    for (int i = 0; i < 400; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "entry%04d", i);
        a.push_back({name, "obj:" + std::to_string(i), "0", "", ThreeListings::T1, ""});
    }
    b = a;
    b[300].object = "obj:new";
    auto session = compareListings({data.files.write("long_a.ddiff", listing_text("a", a)),
                                    data.files.write("long_b.ddiff", listing_text("b", b))});
    std::vector<int> drawn;
    DirDocViewer &v = single(session.get(), session->get_contributor(1));
    XtAddCallback(
        matrix(v), XmNdrawCellCallback,
        [](Widget, XtPointer client, XtPointer call) {
            static_cast<std::vector<int> *>(client)->push_back(
                static_cast<XbaeMatrixDrawCellCallbackStruct *>(call)->row);
        },
        &drawn);
    const int rows = v.getNumVisibleLines();
    ASSERT_GT(rows, 8);
    EXPECT_EQ(v.getVerticalScrollUnit(), XbaeMatrixGetRowHeight(matrix(v), 0));

    struct Case {
        unsigned line;
        char force;
        int top;
        // Past the range's end: the last row shown whole at the bottom.
    } cases[] = {{301, 0, 296}, {306, 0, 296}, {310, 0, 305}, {20, 1, 20}, {400, 1, -1}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.line);
        drawn.clear();
        v.navigateTo(c.line, c.force);
        guitest::pumpIdle();
        const int top = v.getTopVisibleLine();
        if (c.top >= 0)
            EXPECT_EQ(top, c.top);
        else
            EXPECT_TRUE(XbaeMatrixIsRowVisible(matrix(v), 399) && top >= 400 - rows - 1);
        for (int row : drawn)
            EXPECT_TRUE(row >= top && row <= top + rows + 1) << "row " << row << " drawn out of view";
    }
    v.navigateTo(1, 1);
    guitest::pumpIdle();
    ASSERT_TRUE(v.findStringPattern("entry0350", DocViewer::FIND_FORWARD, nullptr));
    guitest::pumpIdle();
    EXPECT_TRUE(XbaeMatrixIsRowVisible(matrix(v), 350));
}

// The merge result: unresolved points are marker rows, which show no icon,
// date or user and which find passes over; loading again replaces every
// row.
TEST_F(DirViewers, MergeResultMarkerRowsAndReload)
{
    auto session = compareListings(data.paths, 1);
    DCL_MergeObj merge(*session->get_merge_result());
    DirDocViewer &v = single(session.get(), &merge);
    EXPECT_EQ(cells(v),
              hooked("11||<<< Merge Needed >>>||\n"
                     "0|file|README|Tue Dec 16 00:00:00 2025|alice\n"
                     "0|folder|archive|Tue Dec 16 00:00:00 2025|alice\n"
                     "0|symlink|dangling||dave\n"
                     "11||<<< Merge Needed >>>||\n"
                     "11||<<< Merge Needed >>>||\n"
                     "11||<<< Merge Needed >>>||\n"
                     "0|folder|src|Tue Dec 16 00:00:00 2025|alice\n"
                     "11||<<< Merge Needed >>>||\n"));
    // A row put into the listing later, with a longer name than any
    // loaded, widens the name column; a shorter one leaves it.
    auto nameWidth = [&] {
        short *widths = nullptr;
        XtVaGetValues(matrix(v), XmNcolumnWidths, &widths, nullptr);
        return widths ? widths[2] : -1;
    };
    EXPECT_EQ(nameWidth(), 20);
    for (const char *name : {"x", "a-name-of-twenty-eight-chars"}) {
        DCL_DirItem item;
        item.set_attrs(name, 0, "", PLOX_CTime(), "");
        v.getDocumentSource()->add_item_at(9, item);
        v.fitNameColumn(9, 1);
    }
    EXPECT_EQ(nameWidth(), 28);
    for (int i = 0; i < 2; ++i)
        v.getDocumentSource()->delete_item(9);
    EXPECT_FALSE(v.findStringPattern("Merge", DocViewer::FIND_FORWARD, nullptr));
    EXPECT_TRUE(v.findStringPattern("src", DocViewer::FIND_FORWARD, nullptr));
    for (int column : {1, 3, 4})
        EXPECT_TRUE(uniform(pixels(cell(v, 0, column)))) << "marker row column " << column;

    pointAt(v, 4, 0);
    EXPECT_EQ(v.getHoverRow(), 4);
    v.loadDocument(data.session.get(), data.session->get_contributor(2), 0);
    EXPECT_EQ(v.getDocumentSource()->get_item(0)->data().name, "NEWS.txt");
    EXPECT_EQ(v.getHoverRow(), -1);
    EXPECT_EQ(v.getFoundRow(), -1);
    EXPECT_EQ(XbaeMatrixGetNumSelected(matrix(v)), 0);
    EXPECT_EQ(cells(v), hooked(kTheirs));
}

// Where a picture shows in an image, all places, top to bottom: pixels of
// the picture in the `any` colour match every pixel.
std::vector<std::pair<int, int>> findAll(const vexa::xtest::Pixels &big, const vexa::xtest::Pixels &small,
                                         unsigned long any)
{
    std::vector<std::pair<int, int>> found;
    for (int y = 0; y + small.height <= big.height; ++y)
        for (int x = 0; x + small.width <= big.width; ++x) {
            bool same = true;
            for (int dy = 0; dy < small.height && same; ++dy)
                for (int dx = 0; dx < small.width && same; ++dx)
                    same = small.at(dx, dy) == any || big.at(x + dx, y + dy) == small.at(dx, dy);
            if (same)
                found.emplace_back(x, y);
        }
    return found;
}

// The icon column of hooked rows ("code|icon|name|date|user" a line).
std::vector<std::string> iconsOf(const std::string &rows)
{
    std::vector<std::string> icons;
    std::stringstream ss(rows);
    std::string line;
    while (std::getline(ss, line)) {
        const size_t bar = line.find('|');
        icons.push_back(line.substr(bar + 1, line.find('|', bar + 1) - bar - 1));
    }
    return icons;
}

// The real program compares the three listings in its compare window: each
// pane has the five columns and shows its listing's rows as the in-process
// panes do, the icon of each entry's kind drawn in its row; a picture of
// the window is written for people to look at.
TEST(DirCompareWindow, ThreeListingsInTheProgram)
{
    std::string problem = xkrun::useTestDisplay();
    ASSERT_TRUE(problem.empty()) << problem;
    ComparedListings data;
    const std::string dir = data.files.dir;
    // The panes one above the other, in a window tall enough for them all.
    mkdir((dir + "/vexa").c_str(), 0700);
    xkrun::writeFile(dir + "/vexa/xkestrin.prefs",
                     "directory_op*arrange_contributor_panels: ArrangeTopToBottom\n"
                     "directory_op*dimensions: 1000 640\n");
    const std::string script = "state dir_viewer#1\nstate dir_viewer#2\nstate dir_viewer#3\n"
                               "geometry dir_viewer#1\ngeometry dir_viewer#2\ngeometry dir_viewer#3\n"
                               "geometry mainWindow\nawait shot\nquit\n";
    xkrun::Running running = xkrun::start(dir, {"-dir", "base.ddiff", "mine.ddiff", "theirs.ddiff"}, script);
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    ASSERT_TRUE(window.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    EXPECT_TRUE(input.screenshot(window.window, "xkestrin_dir_compare_window"));
    // What each pane's table shows, read from the screen.
    std::vector<vexa::xtest::Pixels> tables;
    for (int i = 1; i <= 3; ++i) {
        xkinput::Geometry g = xkinput::geometryOf(running, "dir_viewer#" + std::to_string(i));
        ASSERT_TRUE(g.ok) << xkrun::logOf(running);
        tables.push_back(vexa::xtest::read_pixels(input.display(), DefaultRootWindow(input.display()), g.x, g.y,
                                                  (unsigned)g.width, (unsigned)g.height));
    }
    xkrun::release(running, "shot");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.err; // the listings differ
    const char *expected[] = {kBase, kMine, kTheirs};
    std::vector<std::string> states;
    for (const std::string &line : r.records())
        if (line.rfind("state dir_viewer#", 0) == 0)
            states.push_back(line);
    ASSERT_EQ(states.size(), 3u) << r.log;
    for (size_t i = 0; i < 3; ++i) {
        const std::string &s = states[i];
        EXPECT_NE(s.find(" rows=9 "), std::string::npos) << s;
        EXPECT_NE(s.find(" column_labels=||Name|Creation Date|User Name cells="), std::string::npos) << s;
        EXPECT_EQ(s.substr(s.find(" cells=") + 7), VkTestHook::escape(expected[i])) << s;
    }

    // The icons as this process loads them, on a background of a colour
    // that stands for any.
    const unsigned long any = 0x123456;
    Widget probe =
        XtVaCreateWidget("probe", xmFormWidgetClass, theApplication->baseWidget(), XmNbackground, any, nullptr);
    std::map<std::string, vexa::xtest::Pixels> icons;
    for (const char *name : {"file", "folder", "symlink"}) {
        unsigned int w = 0, h = 0;
        Pixmap pm = PixmapLoader::load(probe, name, &w, &h);
        ASSERT_NE(pm, XmUNSPECIFIED_PIXMAP) << name;
        icons[name] = vexa::xtest::read_pixels(display(), pm, 0, 0, w, h);
        XFreePixmap(display(), pm);
    }
    XtDestroyWidget(probe);
    // In every pane each row that shows shows the icon of its entry's kind
    // (a padding row none), all in one column; the panes are of one size.
    std::vector<std::vector<std::string>> rows(3);
    size_t inView = 0;
    for (size_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i + 1);
        std::map<int, std::string> shown; // y -> icon
        std::set<int> columns;
        for (const auto &[name, picture] : icons)
            for (auto [x, y] : findAll(tables[i], picture, any)) {
                EXPECT_TRUE(shown.emplace(y, name).second) << "two icons at y " << y;
                columns.insert(x);
            }
        ASSERT_GE(shown.size(), 2u);
        EXPECT_EQ(columns.size(), 1u);
        const int top = shown.begin()->first;
        int height = tables[i].height;
        for (auto a = shown.begin(), b = std::next(a); b != shown.end(); ++a, ++b)
            height = std::min(height, b->first - a->first);
        for (const auto &[y, name] : shown) {
            ASSERT_EQ((y - top) % height, 0) << "y " << y;
            rows[i].resize((size_t)((y - top) / height + 1));
            rows[i].back() = name;
        }
        inView = std::max(inView, rows[i].size());
    }
    EXPECT_GE(inView, 7u) << "rows in view";
    for (size_t i = 0; i < 3; ++i) {
        std::vector<std::string> want = iconsOf(expected[i]);
        want.resize(inView);
        rows[i].resize(inView);
        EXPECT_EQ(rows[i], want) << "pane " << i + 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    setenv("TZ", "UTC", 1);
    tzset();
    return runAll(argc, argv);
}
