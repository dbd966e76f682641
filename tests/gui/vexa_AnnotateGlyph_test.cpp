// Annotation glyphs drawn into a real window and read back in pixels: the
// glyph only at a block's first line, the bracket's length and foot, blocks
// longer than the window (and than 65,535 lines), glyphs taller than their
// block, the highlighted form and the frame.
#include "viewer_test_support.h"

#include "vexa_AnnotateGlyph.h"

#include "gu/PixmapLoader.h"

#include <Xm/DrawingA.h>

using namespace viewertest;

namespace {

const int X = 20;    // glyph column
const int SIZE = 12; // the pictures are 12 by 12
const int WIDTH = 240, HEIGHT = 200;

class Glyphs : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<Host>("glyphs", WIDTH, HEIGHT);
        area = XtVaCreateManagedWidget("area", xmDrawingAreaWidgetClass, host->baseWidget(), XmNwidth, WIDTH, XmNheight,
                                       HEIGHT, XmNbackground, WhitePixel(display(), 0), nullptr);
        host->fill(area);
        host->popup();
        gc = XCreateGC(display(), XtWindow(area), 0, nullptr);
        XSetForeground(display(), gc, BlackPixel(display(), 0));
    }
    void TearDown() override
    {
        XFreeGC(display(), gc);
        host.reset();
    }
    // A clean window, then the block's annotation drawn from line `line` at y.
    vexa::xtest::Pixels draw(const char *name, long start, long lines, long line, unsigned short h, int y,
                             const XRectangle *clip, char highlight = 0, Drawable target = 0, int targetHeight = 0)
    {
        Drawable d = target ? target : XtWindow(area);
        XSetForeground(display(), gc, WhitePixel(display(), 0));
        XFillRectangle(display(), d, gc, 0, 0, WIDTH, (unsigned)(targetHeight ? targetHeight : HEIGHT));
        XSetForeground(display(), gc, BlackPixel(display(), 0));
        AnnotateGlyph glyph(area, name, "_hl");
        DCL_Block block;
        block.set_start_pos(start);
        block.set_num_lines(lines);
        glyph.drawAnnotation(gc, d, &block, highlight, line, h, X, y, clip);
        XSync(display(), False);
        return vexa::xtest::read_pixels(display(), d, 0, 0, WIDTH, (unsigned)(targetHeight ? targetHeight : HEIGHT));
    }
    // The picture itself, as the loader makes it for the window.
    vexa::xtest::Pixels picture(const char *name)
    {
        Pixmap p = PixmapLoader::load(area, name);
        auto pixels = vexa::xtest::read_pixels(display(), p, 0, 0, SIZE, SIZE);
        XFreePixmap(display(), p);
        return pixels;
    }
    static bool glyphAt(const vexa::xtest::Pixels &p, const vexa::xtest::Pixels &pic, int y)
    {
        for (int dy = 0; dy < SIZE; ++dy)
            for (int dx = 0; dx < SIZE; ++dx)
                if (p.at(X + dx, y + dy) != pic.at(dx, dy))
                    return false;
        return true;
    }
    // Black pixels of the bracket's column from y0 to the end of the image.
    static int columnInk(const vexa::xtest::Pixels &p, int y0)
    {
        return count(p, BlackPixel(display(), 0), X + 2, y0, X + 3, p.height);
    }
    // The bracket: its line at X + 2 from top to foot, and the foot across.
    static void expectBracket(const vexa::xtest::Pixels &p, int top, int foot)
    {
        const Pixel black = BlackPixel(display(), 0), white = WhitePixel(display(), 0);
        for (int y = top; y <= foot && y < p.height; ++y)
            ASSERT_EQ(p.at(X + 2, y), black) << "bracket row " << y;
        if (top - 1 >= 0) {
            EXPECT_NE(p.at(X + 2, top - 1), black) << "above the bracket";
        }
        if (foot >= p.height)
            return;
        if (foot + 1 < p.height) {
            EXPECT_EQ(p.at(X + 2, foot + 1), white) << "below the foot";
        }
        for (int x = X + 2; x <= X + SIZE - 2; ++x)
            EXPECT_EQ(p.at(x, foot), black) << "foot column " << x;
        EXPECT_EQ(p.at(X + SIZE - 1, foot), white) << "past the foot";
    }

    std::unique_ptr<Host> host;
    Widget area = nullptr;
    GC gc = nullptr;
};

TEST_F(Glyphs, GlyphAtTheFirstLineAndABracketDownTheRest)
{
    XRectangle clip = {0, 0, WIDTH, HEIGHT};
    // Four lines of 13 pixels: the glyph covers the first, the bracket
    // the other three less four pixels.
    auto p = draw("change", 5, 4, 5, 13, 10, &clip);
    EXPECT_TRUE(glyphAt(p, picture("change"), 10));
    expectBracket(p, 23, 23 + 3 * 13 - 4);
}

TEST_F(Glyphs, OneLineBlockHasNoBracket)
{
    auto p = draw("insert", 7, 1, 7, 13, 10, nullptr);
    EXPECT_TRUE(glyphAt(p, picture("insert"), 10));
    EXPECT_EQ(columnInk(p, 10 + SIZE), 0);
}

// A glyph of 12 pixels over lines of 5 covers three lines: blocks of one to
// three lines get no bracket (no wrap-around to the bottom of the screen),
// a block of five gets two lines' worth.
TEST_F(Glyphs, GlyphTallerThanItsBlock)
{
    for (long lines : {1L, 2L, 3L}) {
        auto p = draw("delete", 3, lines, 3, 5, 10, nullptr);
        EXPECT_TRUE(glyphAt(p, picture("delete"), 10)) << lines;
        EXPECT_EQ(columnInk(p, 10 + SIZE), 0) << lines << " lines";
    }
    auto p = draw("delete", 3, 5, 3, 5, 10, nullptr);
    expectBracket(p, 10 + 15, 10 + 15 + 2 * 5 - 4);
}

TEST_F(Glyphs, BlockBegunAboveGetsOnlyTheBracket)
{
    auto p = draw("merging", 3, 10, 8, 13, 10, nullptr);
    EXPECT_EQ(count(p, WhitePixel(display(), 0), X, 10, X + SIZE, 10 + SIZE), SIZE * SIZE - SIZE)
        << "only the bracket's column is inked in the glyph's place";
    expectBracket(p, 10, 10 + 5 * 13 - 4);
}

// Longer than the window, and longer than 65,535 lines: the bracket runs
// to the bottom of the window.
TEST_F(Glyphs, BlockLongerThanTheWindow)
{
    XRectangle clip = {0, 0, WIDTH, HEIGHT};
    for (long lines : {40L, 65538L, 200000L}) {
        auto p = draw("nochange", 2, lines, 2, 13, 10, &clip);
        EXPECT_TRUE(glyphAt(p, picture("nochange"), 10)) << lines;
        expectBracket(p, 23, 23 + 200);
        EXPECT_EQ(columnInk(p, 23), HEIGHT - 23) << lines << " lines";
    }
}

// Without a clip rectangle the bracket stops at the screen's height.
TEST_F(Glyphs, WithoutClipTheScreenHeightLimits)
{
    const int tall = 1000;
    Pixmap pm = XCreatePixmap(display(), XtWindow(area), WIDTH, tall, DefaultDepth(display(), 0));
    auto p = draw("nochange", 1, 5000, 1, 13, 10, nullptr, 0, pm, tall);
    XFreePixmap(display(), pm);
    const int screen = DisplayHeight(display(), DefaultScreen(display()));
    expectBracket(p, 23, 23 + screen);
}

TEST_F(Glyphs, UnknownPictureDrawsNothing)
{
    for (const char *name : {"", "no-such-picture"}) {
        auto p = draw(name, 1, 10, 1, 13, 10, nullptr, 1);
        EXPECT_EQ(count(p, WhitePixel(display(), 0), 0, 0, WIDTH, HEIGHT), WIDTH * HEIGHT) << name;
    }
}

TEST_F(Glyphs, HighlightDrawsTheHighlightedPicture)
{
    auto p = draw("change", 1, 1, 1, 13, 30, nullptr, 1);
    EXPECT_TRUE(glyphAt(p, picture("change_hl"), 30));
    EXPECT_FALSE(glyphAt(p, picture("change"), 30));
}

TEST_F(Glyphs, BorderThreePixelsOutside)
{
    AnnotateGlyph glyph(area, "insert", "_hl");
    const Pixel red = named("red"), blue = named("blue");
    glyph.drawBorder(gc, red, blue, XtWindow(area), 50, 50);
    XSync(display(), False);
    auto p = shot(area);
    const int left = 47, top = 47, right = 50 + SIZE + 3, bottom = 50 + SIZE + 3;
    EXPECT_EQ(p.at(left, top), red);
    EXPECT_EQ(p.at(right - 1, top), red);
    EXPECT_EQ(p.at(left, bottom - 1), red);
    EXPECT_EQ(p.at(left + 1, bottom), blue);
    EXPECT_EQ(p.at(right, top + 1), blue);
    EXPECT_EQ(count(p, red, 0, 0, WIDTH, HEIGHT) + count(p, blue, 0, 0, WIDTH, HEIGHT), 4 * (SIZE + 6));
}

} // namespace

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
