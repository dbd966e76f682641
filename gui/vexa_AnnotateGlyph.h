// The small picture that marks a block in a viewer's annotation gutter, in
// a normal and a highlighted form, and the bracket that runs down the rest
// of the block.
#ifndef VEXA_ANNOTATEGLYPH_H
#define VEXA_ANNOTATEGLYPH_H

#include <X11/Intrinsic.h>

class DCL_Block;

class AnnotateGlyph {
public:
    // Loads the picture `name` and its highlighted form `name` followed by
    // `hl_extension` for the widget's screen. An empty or unknown name gives
    // a glyph that draws nothing.
    AnnotateGlyph(Widget w, const char *name, const char *hl_extension);
    ~AnnotateGlyph();
    AnnotateGlyph(const AnnotateGlyph &) = delete;
    AnnotateGlyph &operator=(const AnnotateGlyph &) = delete;

    // Copies the whole picture (the highlighted one when asked and loaded)
    // to x, y of the drawable.
    void drawGlyph(GC gc, Drawable d, char highlight, int x, int y);
    // The glyph of one block and its bracket, drawing from the absolute
    // 1-based line `line` placed at y: the glyph only when the block starts
    // at that line, then a vertical line down the block's remaining lines
    // with a foot. The bracket is limited by the clip rectangle's height,
    // else by the screen's.
    void drawAnnotation(GC gc, Drawable d, const DCL_Block *block, char highlight, long line, unsigned short lineHeight,
                        int x, int y, const XRectangle *clip = nullptr);
    // A two-colour frame three pixels outside the glyph.
    void drawBorder(GC gc, Pixel first, Pixel second, Drawable d, int x, int y);

    unsigned short getWidth() const { return m_width; }
    unsigned short getHeight() const { return m_height; }
    bool hasPicture() const { return isPicture(m_pixmap); }

private:
    static bool isPicture(Pixmap p);
    Pixmap chosen(char highlight) const;

    Pixmap m_pixmap;
    Pixmap m_hl_pixmap;
    unsigned short m_width = 0;
    unsigned short m_height = 0;
    Display *m_display = nullptr;
};

#endif
