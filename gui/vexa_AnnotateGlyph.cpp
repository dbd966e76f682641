/*
 * Draws the gutter glyph that marks a block, the bracket down the rest of the block, and a
 * two-colour frame. The constructor loads the normal and highlighted pictures for the widget's
 * display, and the destructor frees whichever of them loaded. Each drawing method does nothing
 * when the display is missing or the picture to draw did not load. Coordinates are summed in long
 * and cut to the 16-bit protocol range only at the X call.
 */
#include "vexa_AnnotateGlyph.h"

#include "dcl/dcl.h"
#include "gu/PixmapLoader.h"
#include "ks/pfm.h"

#include <Xm/Xm.h>

#include <algorithm>
#include <string>

namespace {
// Passed to PFM_ASSERT to name where a failed assertion came from.
const char SOURCE[] = "../vexa_AnnotateGlyph";

// Coordinates travel as 16-bit values in the protocol: anything beyond is
// cut here, after all sums were made in full width.
int clampCoord(long v) { return (int)std::clamp<long>(v, -32768, 32767); }
} // namespace

AnnotateGlyph::AnnotateGlyph(Widget w, const char *name, const char *hl_extension)
    : m_pixmap(XmUNSPECIFIED_PIXMAP), m_hl_pixmap(XmUNSPECIFIED_PIXMAP)
{
    PFM_ASSERT(name != NULL && hl_extension != NULL, SOURCE);
    m_display = w ? XtDisplayOfObject(w) : nullptr;
    unsigned int width = 0, height = 0;
    m_pixmap = PixmapLoader::load(w, name, &width, &height);
    // The size is kept only for a loaded picture; otherwise it stays 0 by 0.
    if (isPicture(m_pixmap)) {
        m_width = (unsigned short)width;
        m_height = (unsigned short)height;
    }
    std::string hl = std::string(name) + hl_extension;
    // An empty name skips the highlighted load as well.
    m_hl_pixmap = *name ? PixmapLoader::load(w, hl.c_str()) : XmUNSPECIFIED_PIXMAP;
}

AnnotateGlyph::~AnnotateGlyph()
{
    if (m_display && isPicture(m_pixmap))
        XFreePixmap(m_display, m_pixmap);
    if (m_display && isPicture(m_hl_pixmap))
        XFreePixmap(m_display, m_hl_pixmap);
}

// Both 0 and the unspecified value count as no picture.
bool AnnotateGlyph::isPicture(Pixmap p) { return p != 0 && p != XmUNSPECIFIED_PIXMAP; }

Pixmap AnnotateGlyph::chosen(char highlight) const { return highlight && m_hl_pixmap != 0 ? m_hl_pixmap : m_pixmap; }

void AnnotateGlyph::drawGlyph(GC gc, Drawable d, char highlight, int x, int y)
{
    Pixmap p = chosen(highlight);
    if (!isPicture(p) || !m_display)
        return;
    XCopyArea(m_display, p, d, gc, 0, 0, m_width, m_height, clampCoord(x), clampCoord(y));
}

void AnnotateGlyph::drawAnnotation(GC gc, Drawable d, const DCL_Block *block, char highlight, long line,
                                   unsigned short lineHeight, int x, int y, const XRectangle *clip)
{
    if (!block || !isPicture(chosen(highlight)) || !m_display)
        return;
    // Signed and wide: a glyph taller than its block leaves a negative
    // remainder (no bracket), and blocks of any length keep their size.
    const long start = block->get_start_pos();
    const long lines = block->get_num_lines();
    const long h = lineHeight;
    long top = y;
    long remaining = lines;
    if (line == start) {
        drawGlyph(gc, d, highlight, x, y);
        // A glyph taller than one line covers several. For example, height 20 with lines of 12
        // covers 20/12+1 = 2 lines, so a 5-line block has 3 left and the bracket starts 24 pixels
        // lower.
        long covered = (h == 0 || m_height <= h) ? 1 : m_height / h + 1;
        remaining = lines - covered;
        top += h * covered;
    } else if (start < line) {
        remaining = lines - (line - start);
    }
    if (remaining <= 0)
        return;
    long limit = clip ? clip->height : DisplayHeight(m_display, DefaultScreen(m_display));
    // The bracket stops 4 pixels short of the block's end and is never longer than the clip height
    // or the screen height.
    long length = std::min(remaining * h - 4, limit);
    long bx = (long)x + 2;
    long foot = top + length;
    XDrawLine(m_display, d, gc, clampCoord(bx), clampCoord(top), clampCoord(bx), clampCoord(foot));
    XDrawLine(m_display, d, gc, clampCoord(bx), clampCoord(foot), clampCoord((long)x + m_width - 2), clampCoord(foot));
}

void AnnotateGlyph::drawBorder(GC gc, Pixel first, Pixel second, Drawable d, int x, int y)
{
    if (!isPicture(m_pixmap) || !m_display)
        return;
    // The first colour draws the top and left edges and the second colour draws the bottom and
    // right edges.
    int left = clampCoord((long)x - 3), top = clampCoord((long)y - 3);
    int right = clampCoord((long)x + m_width + 3), bottom = clampCoord((long)y + m_height + 3);
    XSetForeground(m_display, gc, first);
    XDrawLine(m_display, d, gc, left, top, right, top);
    XDrawLine(m_display, d, gc, left, top, left, bottom);
    XSetForeground(m_display, gc, second);
    XDrawLine(m_display, d, gc, left, bottom, right, bottom);
    XDrawLine(m_display, d, gc, right, top, right, bottom);
}
