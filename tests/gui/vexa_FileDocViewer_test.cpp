// The text viewer on Xvfb, one pane per contributor of a session over three
// real files: every line in its block's rendition (and the widget asking
// only for the lines it draws or measures), glyphs and own line numbers in
// the gutter, carriage returns shown as the substitute, the tab size, find,
// selection events, keyboard paging, and the test hook reading the text.
#include "viewer_test_support.h"

#include "vexa_AnnotateGlyph.h"
#include "vexa_DocumentSelectionListener.h"
#include "vexa_FileDocViewer.h"
#include "vexa_NavigateController.h"
#include "vexa_RenderAttribute.h"

#include "gu/PixmapLoader.h"

#include <Xm/RendText.h>
#include <Xm/ScrollBar.h>

#include <X11/keysym.h>

#include <algorithm>
#include <set>

using namespace viewertest;

namespace {

class Selections : public DocumentSelectionListener {
public:
    void documentSelected(DocViewer *v, int event) override { events.emplace_back(v, event); }
    std::vector<std::pair<DocViewer *, int>> events;
};

void recordLine(Widget, XtPointer client, XtPointer call)
{
    static_cast<std::vector<int> *>(client)->push_back(static_cast<XmRendTextRenditionCallbackStruct *>(call)->line);
}

class TextViewers : public ::testing::Test {
protected:
    void build(int count = 3, int height = 500, int width = 960)
    {
        host = std::make_unique<Host>("text_viewers", width, height);
        ra = RenderAttribute::getInstance(theApplication, 0);
        for (int i = 0; i < count; ++i) {
            std::string name = "[" + std::to_string(i + 1) + "] " + std::string(1, char('a' + i)) + ".txt";
            auto v = std::make_unique<FileDocViewer>(name.c_str(), host.get(), &messages, ra, i > 0, 1, 0);
            XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                          XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, i * 100 / count, XmNrightAttachment,
                          XmATTACH_POSITION, XmNrightPosition, (i + 1) * 100 / count, nullptr);
            v->addDocumentSelectionListener(&selections);
            v->loadDocument(data.session.get(), data.session->get_contributor(i), 0);
            v->show();
            viewers.push_back(std::move(v));
        }
        host->popup();
    }
    // One pane filling a window of its own, showing a contributor of a
    // small session of its own.
    FileDocViewer &single(const std::vector<std::string> &texts, int contributor, int width = 400, int height = 300,
                          char showCRs = 0)
    {
        std::vector<std::string> paths;
        for (size_t i = 0; i < texts.size(); ++i)
            paths.push_back(files.write("f" + std::to_string(i), texts[i]));
        own = compare(paths);
        host = std::make_unique<Host>("single", width, height);
        ra = RenderAttribute::getInstance(theApplication, 0);
        viewers.push_back(std::make_unique<FileDocViewer>("[1] single", host.get(), &messages, ra, 1, 1, 0));
        FileDocViewer &v = *viewers.back();
        host->fill(v.baseWidget());
        v.loadDocument(own.get(), own->get_contributor(contributor), showCRs);
        v.show();
        host->popup();
        return v;
    }

    // Colours and rows of a line as the text widget drew it.
    struct LineInk {
        std::set<Pixel> colours;
        int fullRows = 0;
    };
    LineInk inkOfLine(FileDocViewer &v, long line)
    {
        Widget text = v.getDocRendererWidget();
        Pixel bg = 0;
        XtVaGetValues(text, XmNbackground, &bg, nullptr);
        Position x0 = 0, x1 = 0, baseline = 0, y1 = 0;
        LineInk ink;
        if (!XmRendTextPosToXY(text, XmRendTextLineToPos(text, (int)line), &x0, &baseline) ||
            !XmRendTextPosToXY(text, XmRendTextLineToPos(text, (int)line + 1) - 1, &x1, &y1))
            return ink;
        auto p = shot(text);
        const int h = v.getLineDimensions().lineHeight;
        for (int y = baseline - h + 3; y < baseline + 3 && y < p.height; ++y) {
            int run = 0;
            for (int x = x0; x < p.width; ++x)
                if (p.at(x, y) != bg) {
                    ink.colours.insert(p.at(x, y));
                    run += x < x1;
                }
            ink.fullRows += run == x1 - x0;
        }
        return ink;
    }

    // Whether the gutter shows the glyph of the block starting at `line`
    // beside that line (the picture itself, pixel for pixel).
    ::testing::AssertionResult glyphBeside(FileDocViewer &v, const vexa::xtest::Pixels &p, long line)
    {
        const DCL_Block *b = v.getDocument()->get_block_by_line_pos(line, 0);
        const int h = v.getLineDimensions().lineHeight;
        const int x = v.getGlyphX(), y = 2 + (int)(line - 1 - v.getTopVisibleLine()) * h + 2;
        const char *names[] = {"",           "nochange",   "change",  "insert", "delete", "",
                               "insertmove", "deletemove", "padding", "",       "merged", "merging"};
        Pixmap pm = PixmapLoader::load(v.getGutter(), names[b->get_attribute()]);
        if (pm == XmUNSPECIFIED_PIXMAP) {
            Pixel bg = p.at(x, y);
            if (count(p, bg, x, y, x + 12, y + 12) != 144)
                return ::testing::AssertionFailure() << "something drawn where no glyph belongs";
            return ::testing::AssertionSuccess();
        }
        auto pic = vexa::xtest::read_pixels(display(), pm, 0, 0, 12, 12);
        XFreePixmap(display(), pm);
        for (int dy = 0; dy < 12; ++dy)
            for (int dx = 0; dx < 12; ++dx)
                if (p.at(x + dx, y + dy) != pic.at(dx, dy))
                    return ::testing::AssertionFailure() << "pixel " << dx << "," << dy << " of the glyph differs";
        return ::testing::AssertionSuccess();
    }

    ThreeFiles data;
    Files files;
    std::unique_ptr<DCL_SessionText> own;
    Messages messages;
    Selections selections;
    RenderAttribute *ra = nullptr;
    std::unique_ptr<Host> host;
    std::vector<std::unique_ptr<FileDocViewer>> viewers;
};

// Every line shown is drawn in its block's rendition: its colour, and an
// underline for inserted lines, a strike-through for deleted ones.
TEST_F(TextViewers, EveryLineInItsBlocksRendition)
{
    build();
    std::set<int> seen;
    for (auto &v : viewers) {
        DCL_DiffObj *doc = v->getDocument();
        const long shown = std::min<long>(v->getNumVisibleLines(), doc->get_total_lines() - 1);
        for (long line = 1; line <= shown; ++line) {
            const DCL_Block *b = doc->get_block_by_line_pos(line, 0);
            if (b->get_attribute() == DCL_Block::PADDING)
                continue; // padding lines are empty
            SCOPED_TRACE(std::string(v->name()) + " line " + std::to_string(line));
            LineInk ink = inkOfLine(*v, line);
            EXPECT_EQ(ink.colours, std::set<Pixel>{ra->getRenditionFG(b)});
            const bool styled = b->get_attribute() == DCL_Block::INSERTED || b->get_attribute() == DCL_Block::DELETED;
            EXPECT_EQ(ink.fullRows, styled ? 1 : 0);
            seen.insert(b->get_attribute());
        }
    }
    EXPECT_EQ(seen, (std::set<int>{0, 1, 2, 3, 4}));
    screenshot(host->shell(), "file_doc_viewer");
}

// The widget asks for the rendition of the lines it draws or measures only:
// those in view, never the whole document.
TEST_F(TextViewers, RenditionAskedOnlyForLinesInView)
{
    std::string a = numbered(5000), b = a;
    b.replace(b.find("line 2500\n"), 9, "line 2500 changed");
    std::vector<int> asked;
    FileDocViewer &v = single({a, b}, 1, 500, 400);
    XtAddCallback(v.getDocRendererWidget(), XmNconfigureRenditionCallback, recordLine, &asked);
    v.redisplayDocument();
    guitest::pumpIdle();
    auto inView = [&](int top) {
        const int rows = v.getNumVisibleLines();
        for (int line : asked)
            if (line < top + 1 || line > top + rows + 1)
                return ::testing::AssertionFailure() << "line " << line << " asked with " << top << "+" << rows;
        return ::testing::AssertionSuccess();
    };
    ASSERT_FALSE(asked.empty());
    EXPECT_TRUE(inView(0));
    for (unsigned target : {2490u, 4000u, 10u}) {
        asked.clear();
        v.navigateTo(target, 1);
        guitest::pumpIdle();
        EXPECT_FALSE(asked.empty());
        EXPECT_TRUE(inView((int)target));
    }
    // The changed line is drawn in its rendition once it is shown.
    v.navigateTo(2495, 1);
    guitest::pumpIdle();
    Widget text = v.getDocRendererWidget();
    Position x = 0, y = 0;
    ASSERT_TRUE(XmRendTextPosToXY(text, XmRendTextLineToPos(text, 2500), &x, &y));
    auto p = shot(text);
    EXPECT_GT(count(p, named("red3"), 0, y - 10, p.width, y + 2), 0);
}

// The gutter shows each block's glyph at its first line (none for default,
// changed-identity and trailing blocks), at the glyph column.
TEST_F(TextViewers, GlyphsInTheGutter)
{
    build();
    for (auto &v : viewers) {
        auto p = shot(v->getGutter());
        DCL_DiffObj *doc = v->getDocument();
        for (int k = 0; DCL_Block *b = doc->get_block_manager()->get_block(k); ++k) {
            if (b->get_start_pos() > v->getNumVisibleLines())
                break;
            EXPECT_TRUE(glyphBeside(*v, p, b->get_start_pos()))
                << v->name() << " block at " << b->get_start_pos() << " attribute " << b->get_attribute();
        }
    }
}

// The number column: the contributor's own numbers (none on padding), drawn
// in the gutter's font; switched off, the gutter narrows to the glyphs.
TEST_F(TextViewers, LineNumbersOnAndOff)
{
    build(2);
    FileDocViewer &b = *viewers[1];
    const int w = b.getLineDimensions().averageCharWidth;
    const int g = ra->getMaxGlyphSize();
    auto gutterWidth = [&] {
        Dimension width = 0;
        XtVaGetValues(b.getGutter(), XmNwidth, &width, nullptr);
        return (int)width;
    };
    auto textX = [&] {
        Position x = 0, gx = 0;
        XtVaGetValues(b.getDocRendererWidget(), XmNx, &x, nullptr);
        XtVaGetValues(b.getGutter(), XmNx, &gx, nullptr);
        return x - gx;
    };
    ASSERT_TRUE(DocViewer::isShowingLineNumber());
    EXPECT_EQ(b.getGlyphX(), 5 + 4 * w);
    EXPECT_EQ(gutterWidth(), g + 13 + 4 * w);
    EXPECT_EQ(textX(), gutterWidth() + 2);

    // The number shown on each row, read back against the same number
    // drawn by Xlib in the "fixed" font.
    XFontStruct *font = XLoadQueryFont(display(), "fixed");
    ASSERT_NE(font, nullptr);
    const int h = b.getLineDimensions().lineHeight;
    auto shows = [&](const vexa::xtest::Pixels &p, long line, const std::string &number) {
        Pixmap pm = XCreatePixmap(display(), XtWindow(b.getGutter()), 40, (unsigned)h, DefaultDepth(display(), 0));
        GC gc = XCreateGC(display(), pm, 0, nullptr);
        XSetForeground(display(), gc, 0);
        XFillRectangle(display(), pm, gc, 0, 0, 40, (unsigned)h);
        XSetForeground(display(), gc, 1);
        XSetFont(display(), gc, font->fid);
        XDrawString(display(), pm, gc, 0, font->max_bounds.ascent + 2, number.c_str(), (int)number.size());
        auto oracle = vexa::xtest::read_pixels(display(), pm, 0, 0, 40, (unsigned)h);
        XFreeGC(display(), gc);
        XFreePixmap(display(), pm);
        Pixel bg = p.at(1, 2 + (int)(line - 1) * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < 4 * w; ++x)
                if ((p.at(4 + x, 2 + (int)(line - 1) * h + y) != bg) != (oracle.at(x, y) != 0))
                    return false;
        return true;
    };
    auto p = shot(b.getGutter());
    struct Case {
        long line;
        const char *number;
    } cases[] = {{1, "1"}, {10, "10"}, {11, ""}, {12, ""}, {13, "11"}, {22, ""}, {24, "20"}, {32, "28"}};
    for (const Case &c : cases)
        EXPECT_TRUE(shows(p, c.line, c.number)) << "line " << c.line << " shows \"" << c.number << "\"";

    b.showLineNumber(0);
    guitest::pumpIdle();
    EXPECT_EQ(b.getGlyphX(), 9);
    EXPECT_EQ(gutterWidth(), g + 23);
    EXPECT_EQ(textX(), gutterWidth() + 2);
    // Rows without a glyph or bracket are empty now.
    p = shot(b.getGutter());
    for (long line : {1L, 10L, 13L, 24L})
        EXPECT_TRUE(shows(p, line, "")) << "line " << line;
    screenshot(host->shell(), "file_doc_viewer_no_numbers");
    b.showLineNumber(1);
    guitest::pumpIdle();
    EXPECT_EQ(gutterWidth(), g + 13 + 4 * w);
    XFreeFont(display(), font);
}

TEST_F(TextViewers, FiveDigitLineCountWidensTheNumberColumn)
{
    FileDocViewer &v = single({numbered(12000), numbered(12000)}, 0);
    EXPECT_EQ(v.getGlyphX(), 5 + 5 * v.getLineDimensions().averageCharWidth);
}

// A CR LF file shows the substitute at each line end when carriage returns
// are shown, and its text unchanged otherwise; the library's text keeps
// its carriage returns either way.
TEST_F(TextViewers, CarriageReturnsShownAsTheSubstitute)
{
    FileDocViewer &v = single({"one\r\ntwo\r\n", "one\r\nTWO\r\n"}, 1);
    DCL_SessionText *session = own.get();
    auto shown = [&] {
        char *s = XmRendTextGetString(v.getDocRendererWidget());
        std::string text = s;
        XtFree(s);
        return text;
    };
    v.loadDocument(session, session->get_contributor(1), 1);
    EXPECT_EQ(shown(), "one\xAC\nTWO\xAC\n");
    DocViewer::setCRSubstitute("+");
    v.loadDocument(session, session->get_contributor(1), 1);
    EXPECT_EQ(shown(), "one+\nTWO+\n");
    DocViewer::setCRSubstitute("\xAC");
    v.loadDocument(session, session->get_contributor(1), 0);
    EXPECT_EQ(shown(), "one\r\nTWO\r\n");
    DCL_SourceFile source;
    session->get_contributor(1)->get_source(&source, 0);
    EXPECT_EQ(source.text(), "one\r\nTWO\r\n");
}

TEST_F(TextViewers, TabSizeApplied)
{
    FileDocViewer &v = single({"\tX\n", "\tY\n"}, 0);
    Widget text = v.getDocRendererWidget();
    const int w = v.getLineDimensions().averageCharWidth;
    auto columnOfX = [&] {
        Position x0 = 0, x1 = 0, y = 0;
        XmRendTextPosToXY(text, 0, &x0, &y);
        XmRendTextPosToXY(text, 1, &x1, &y);
        return (x1 - x0) / w;
    };
    EXPECT_EQ(columnOfX(), 8);
    for (short n : {4, 3, 8}) {
        DocViewer::setSpacePerTab(n);
        v.recalculateTabSize();
        EXPECT_EQ(columnOfX(), n);
    }
}

TEST_F(TextViewers, FindSelectsAndMovesOn)
{
    FileDocViewer &v = single({"abab\nxx ab\n", "abab\n"}, 0);
    Widget text = v.getDocRendererWidget();
    XmTextPosition l = 0, r = 0;
    char noMore = 9;
    ASSERT_TRUE(v.findStringPattern("ab", DocViewer::FIND_FORWARD, &noMore));
    ASSERT_TRUE(XmRendTextGetSelectionPosition(text, &l, &r));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(r, 2);
    EXPECT_EQ(XmRendTextGetInsertionPosition(text), 2);
    // The next search starts right after the hit: the adjacent "ab" at 2.
    ASSERT_TRUE(v.findStringPattern("ab", DocViewer::FIND_FORWARD, &noMore));
    XmRendTextGetSelectionPosition(text, &l, &r);
    EXPECT_EQ(l, 2);
    EXPECT_EQ(r, 4);
    ASSERT_TRUE(v.findStringPattern("ab", DocViewer::FIND_FORWARD, &noMore));
    XmRendTextGetSelectionPosition(text, &l, &r);
    EXPECT_EQ(l, 8);
    EXPECT_FALSE(v.findStringPattern("ab", DocViewer::FIND_FORWARD, &noMore));
    EXPECT_EQ(noMore, 1) << "the last hit is still selected";
    EXPECT_FALSE(v.findStringPattern("zz", DocViewer::FIND_FORWARD, &noMore));
    EXPECT_EQ(noMore, 0);
    XmRendTextSetInsertionPosition(text, 1);
    ASSERT_TRUE(v.findStringPattern("ab", DocViewer::FIND_BACKWARD, &noMore));
    XmRendTextGetSelectionPosition(text, &l, &r);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(XmRendTextGetInsertionPosition(text), 0);
    // Nothing starts before the start of the text: no more, not the same hit.
    EXPECT_FALSE(v.findStringPattern("ab", DocViewer::FIND_BACKWARD, &noMore));
    EXPECT_EQ(noMore, 1);
}

// A selection dragged with the pointer, and a click that places the cursor,
// reach the selection listener.
TEST_F(TextViewers, SelectionEventsReachTheListener)
{
    build(2);
    Widget text = viewers[0]->getDocRendererWidget();
    Position x = 0, y = 0, x2 = 0;
    XmRendTextPosToXY(text, 0, &x, &y);
    XmRendTextPosToXY(text, 4, &x2, &y);
    pointerTo(text, x + 1, y - 3);
    press();
    pointerTo(text, x2 + 1, y - 3);
    release();
    ASSERT_FALSE(selections.events.empty());
    EXPECT_NE(
        std::find(selections.events.begin(), selections.events.end(), std::make_pair((DocViewer *)viewers[0].get(), 0)),
        selections.events.end());
    PLOX_CString selected;
    ASSERT_TRUE(viewers[0]->getSelection(selected));
    EXPECT_STREQ(selected, "line");
    selections.events.clear();
    click(viewers[1]->getDocRendererWidget(), x + 20, y - 3);
    EXPECT_NE(
        std::find(selections.events.begin(), selections.events.end(), std::make_pair((DocViewer *)viewers[1].get(), 2)),
        selections.events.end());
    selections.events.clear();
    // Another pane taking the primary selection ends this one's.
    XmRendTextSetSelection(viewers[1]->getDocRendererWidget(), 0, 4, XtLastTimestampProcessed(display()));
    guitest::pumpIdle();
    EXPECT_NE(
        std::find(selections.events.begin(), selections.events.end(), std::make_pair((DocViewer *)viewers[0].get(), 1)),
        selections.events.end());
}

// Paging with the keyboard in the text scrolls it; the gutter follows, so
// numbers and glyphs stay beside their lines.
TEST_F(TextViewers, KeyboardPagingKeepsTheGutterInStep)
{
    build(2, 300);
    FileDocViewer &b = *viewers[1];
    Widget text = b.getDocRendererWidget();
    XSetInputFocus(display(), XtWindow(host->shell()), RevertToParent, CurrentTime);
    XmProcessTraversal(text, XmTRAVERSE_CURRENT);
    guitest::pumpIdle();
    KeyCode next = XKeysymToKeycode(display(), XK_Next);
    XTestFakeKeyEvent(display(), next, True, 0);
    XTestFakeKeyEvent(display(), next, False, 0);
    XSync(display(), False);
    guitest::pumpIdle();
    const int top = b.getTopVisibleLine();
    ASSERT_GT(top, 0) << "the page key scrolled";
    // Every block starting in view has its glyph beside its line.
    auto p = shot(b.getGutter());
    DCL_DiffObj *doc = b.getDocument();
    int glyphs = 0;
    for (long line = top + 1; line <= top + b.getNumVisibleLines(); ++line)
        if (doc->get_block_by_line_pos(line, 0)->get_start_pos() == line) {
            EXPECT_TRUE(glyphBeside(b, p, line)) << "line " << line;
            ++glyphs;
        }
    EXPECT_GT(glyphs, 2);
    Widget vsb = nullptr;
    b.getNavigatorWidgets(&vsb, nullptr);
    int value = 0;
    XtVaGetValues(vsb, XmNvalue, &value, nullptr);
    EXPECT_EQ(value, top);
}

// The test hook reads a pane's text, its first shown line and its scroll
// bar, as whole-program tests do.
TEST_F(TextViewers, TestHookReadsTextTopLineAndScrollBar)
{
    build(2);
    viewers[1]->navigateTo(10, 1);
    guitest::pumpIdle();
    VkTestHook *hook = VkTestHook::instance();
    hook->command("state [2] b.txt/text");
    hook->command("state [2] b.txt/VertScrollBar");
    ASSERT_TRUE(guitest::pumpUntil([&] {
        return hook->records().size() >= 2 && guitest::lastRecord().rfind("state [2] b.txt/VertScrollBar", 0) == 0;
    }));
    const auto &r = hook->records();
    const std::string text = r[r.size() - 2], bar = r.back();
    EXPECT_EQ(text.rfind("state [2] b.txt/text sensitive=1 managed=1 value=line 1\\nline 2\\n", 0), 0u) << text;
    EXPECT_NE(text.find("changed five\\n"), std::string::npos);
    EXPECT_NE(text.find(" top_line=10"), std::string::npos) << text;
    EXPECT_NE(bar.find(" value=10 slider=" + std::to_string(viewers[1]->getNumVisibleLines()) + " maximum="),
              std::string::npos)
        << bar;
}

} // namespace

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
