// Output object of the rendition text widget: fonts and metrics, position
// mapping, line measuring and drawing, the insertion cursor, exposure and
// resizing. The scroll bars of the scroll-source widget have a module of
// their own (RTextScroll.cpp).
#include <Xm/RendTextP.h>
#include <Xm/DrawP.h>
#include <Xm/ScrolledW.h>
#include <Xm/TextInP.h>
#include <Xm/XmP.h>
#include <X11/Xatom.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <cstdio>
#include <cwchar>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "MotifPrivate.h"
#include "RTextRend.h"

namespace {

using Data = XmRendTextOutputData;

// Lines run top to bottom as columns placed right to left.
bool vertical(TW tw) { return _XmRendTextVertical(tw); }

void CursorPosVisDefault(Widget w, int, XrmValue* value)
{
    // Printed text shows no insertion cursor. This Motif may be built
    // without print shells, so the class is known by name only.
    static Boolean result;
    result = True;
    for (Widget p = XtParent(w); p; p = XtParent(p))
        if (XtIsShell(p)) {
            for (WidgetClass c = XtClass(p); c; c = c->core_class.superclass)
                if (std::strcmp(c->core_class.class_name, "XmPrintShell") == 0)
                    result = False;
            break;
        }
    value->addr = reinterpret_cast<XPointer>(&result);
    value->size = sizeof(result);
}

#define Off(f) XtOffsetOf(XmRendTextOutputDataRec, f)
XtResource output_resources[] = {
    {(char*)XmNfontList, (char*)XmCFontList, (char*)XmRFontList, sizeof(XmFontList), Off(fontlist), (char*)XmRImmediate,
     nullptr},
    {(char*)XmNrenderTable, (char*)XmCRenderTable, (char*)XmRRenderTable, sizeof(XmRenderTable), Off(rendertable),
     (char*)XmRImmediate, nullptr},
    {(char*)XmNwordWrap, (char*)XmCWordWrap, (char*)XmRBoolean, sizeof(Boolean), Off(wordwrap), (char*)XmRImmediate,
     (XtPointer)False},
    {(char*)XmNblinkRate, (char*)XmCBlinkRate, (char*)XmRInt, sizeof(int), Off(blinkrate), (char*)XmRImmediate,
     (XtPointer)500},
    {(char*)XmNcolumns, (char*)XmCColumns, (char*)XmRShort, sizeof(short), Off(columns), (char*)XmRImmediate,
     (XtPointer)0},
    {(char*)XmNrows, (char*)XmCRows, (char*)XmRShort, sizeof(short), Off(rows), (char*)XmRImmediate, (XtPointer)0},
    {(char*)XmNresizeWidth, (char*)XmCResizeWidth, (char*)XmRBoolean, sizeof(Boolean), Off(resizewidth),
     (char*)XmRImmediate, (XtPointer)False},
    {(char*)XmNresizeHeight, (char*)XmCResizeHeight, (char*)XmRBoolean, sizeof(Boolean), Off(resizeheight),
     (char*)XmRImmediate, (XtPointer)False},
    {(char*)XmNscrollVertical, (char*)XmCScroll, (char*)XmRBoolean, sizeof(Boolean), Off(scrollvertical),
     (char*)XmRImmediate, (XtPointer)True},
    {(char*)XmNscrollHorizontal, (char*)XmCScroll, (char*)XmRBoolean, sizeof(Boolean), Off(scrollhorizontal),
     (char*)XmRImmediate, (XtPointer)True},
    {(char*)XmNscrollLeftSide, (char*)XmCScrollSide, (char*)XmRBoolean, sizeof(Boolean), Off(scrollleftside),
     (char*)XmRImmediate, (XtPointer)RT_DYNAMIC_BOOL},
    {(char*)XmNscrollTopSide, (char*)XmCScrollSide, (char*)XmRBoolean, sizeof(Boolean), Off(scrolltopside),
     (char*)XmRImmediate, (XtPointer)False},
    {(char*)XmNcursorPositionVisible, (char*)XmCCursorPositionVisible, (char*)XmRBoolean, sizeof(Boolean),
     Off(cursor_position_visible), (char*)XmRCallProc, (XtPointer)CursorPosVisDefault},
    {(char*)XmNscrollBarShadowThickness, (char*)XmCscrollBarShadowThickness, (char*)XmRVerticalDimension,
     sizeof(Dimension), Off(scrollbar_shadow_thickness), (char*)XmRImmediate, (XtPointer)1},
    {(char*)XmNaverageCharWidth, (char*)XmCaverageCharWidth, (char*)XmRInt, sizeof(int), Off(average_char_width_res),
     (char*)XmRImmediate, (XtPointer)0},
    {(char*)XmNlineHeight, (char*)XmClineHeight, (char*)XmRVerticalDimension, sizeof(Dimension), Off(line_height_res),
     (char*)XmRImmediate, (XtPointer)0},
    {(char*)XmNmaxLinesInView, (char*)XmCmaxLinesInView, (char*)XmRInt, sizeof(int), Off(max_lines_in_view_res),
     (char*)XmRImmediate, (XtPointer)0},
};
#undef Off

// ---- measuring ----

// A font to measure and draw one line with. In a multibyte locale a font
// set lays its text out in cells as wide as its digits: ASCII text as its
// glyphs are wide, as in a single-byte locale, and every other character
// in as many cells as it takes columns in the locale.
struct LineFont {
    bool fontset = false;
    XtPointer font = nullptr;
    int cell = 0;                 // the digit width; 0 when the text is not laid out in cells
    XFontStruct* ascii = nullptr; // the set's face for ASCII text, when known
};

LineFont line_font(bool fontset, XtPointer font)
{
    LineFont f{fontset, font};
    if (fontset && font && MB_CUR_MAX > 1) {
        const vexa_rend::FontSetFacts& facts = vexa_rend::facts(static_cast<XFontSet>(font));
        f.cell = facts.digit;
        f.ascii = facts.ascii;
    }
    return f;
}

LineFont default_font(Data d) { return line_font(bool(d->use_fontset), d->font); }

LineFont font_for(Widget w, XmRendition r)
{
    Data d = RT_OutData(w);
    if (r) {
        vexa_rend::Info i = vexa_rend::info(r);
        if (vexa_rend::usable_font(w, i))
            return line_font(i.type == XmFONT_IS_FONTSET, i.font);
    }
    return default_font(d);
}

int text_width(const LineFont& f, const char* s, int n)
{
    if (n <= 0 || !f.font)
        return 0;
    if (f.fontset)
        return XmbTextEscapement(static_cast<XFontSet>(f.font), s, n);
    return XTextWidth(static_cast<XFontStruct*>(f.font), s, n);
}

// Width of ASCII text (of any text where the font is not laid out in
// cells): in a set's ISO 8859-1 face where it is known.
int ascii_width(const LineFont& f, const char* s, int n)
{
    return f.ascii && n > 0 ? XTextWidth(f.ascii, s, n) : text_width(f, s, n);
}

// The bytes of the character at s and the columns it takes: as many as
// the locale gives it (a combining mark none); a byte that starts no
// character, and a character that cannot be printed, take one.
struct CharCols {
    int bytes;
    int cols;
};

CharCols char_cols(const char* s, int left)
{
    if (MB_CUR_MAX == 1 || left <= 0 || static_cast<unsigned char>(*s) < 0x80)
        return {1, 1};
    std::mbstate_t st{};
    wchar_t wc = 0;
    size_t n = std::mbrtowc(&wc, s, size_t(left), &st);
    if (n == 0 || n == size_t(-1) || n == size_t(-2))
        return {1, 1};
    int cols = wcwidth(wc);
    return {int(n), cols < 0 ? 1 : std::min(cols, 2)};
}

// Bytes of the character at s (at least 1).
int char_bytes(const char* s, int left) { return char_cols(s, left).bytes; }

// Multibyte text of the positions [from, to).
std::string read_text(TW tw, XmTextPosition from, XmTextPosition to)
{
    std::string out;
    XmTextSource src = tw->text.source;
    while (from < to) {
        XmTextBlockRec block;
        XmTextPosition next = (*src->ReadSource)(src, from, to, &block);
        if (block.length <= 0 || next <= from)
            break;
        out.append(block.ptr, size_t(block.length));
        from = next;
    }
    return out;
}

// A piece of a line as it is laid out across: a tab; a run of ASCII text
// (of single bytes where the font is not laid out in cells), measured as
// a whole; one other character in its cells; or a combining mark, drawn
// over the cells of the character before it. x0 and x1 are the pixels it
// advances over, box0 and box1 the cells a character or a mark is drawn in.
struct Piece {
    enum Kind { Tab, Run, Char, Mark } kind = Run;
    size_t from = 0, to = 0; // bytes
    int x0 = 0, x1 = 0;
    int box0 = 0, box1 = 0;
};

// Lays out the bytes [0, n) of a line from pixel column x (relative to
// the left margin, unscrolled) and hands each piece to `out`; tabs go to
// the next multiple of the tab width, a newline takes no room. Runs end
// at every byte offset in `cuts`, and hold one character each when
// `per_char` is set.
template <class Out>
void lay_out(Data d, const LineFont& f, const char* s, size_t n, int x, Out out, bool per_char = false,
             std::initializer_list<size_t> cuts = {})
{
    auto cut_at = [&cuts](size_t i) { return std::find(cuts.begin(), cuts.end(), i) != cuts.end(); };
    bool have_base = false; // a character whose cells a mark goes over
    Piece base;
    size_t i = 0;
    while (i < n) {
        Piece p;
        p.from = i;
        p.x0 = x;
        if (s[i] == '\t') {
            int tab = d->tabwidth > 0 ? d->tabwidth : 1;
            x = (x / tab + 1) * tab;
            p.kind = Piece::Tab;
            p.to = ++i;
            p.x1 = x;
            have_base = false;
            out(p);
            continue;
        }
        if (s[i] == '\n') {
            ++i;
            have_base = false;
            continue;
        }
        CharCols c = f.cell ? char_cols(s + i, int(n - i)) : CharCols{1, 1};
        if (f.cell && static_cast<unsigned char>(s[i]) >= 0x80) {
            p.to = i + size_t(c.bytes);
            if (c.cols == 0 && have_base) {
                p.kind = Piece::Mark;
                p.x1 = x;
                if (base.kind == Piece::Run) // the run's last character
                    base.box0 = base.box1 - ascii_width(f, s + base.to - 1, 1);
                p.box0 = base.box0;
                p.box1 = base.box1;
            } else {
                p.kind = Piece::Char;
                x += std::max(1, c.cols) * f.cell;
                p.x1 = p.box1 = x;
                p.box0 = p.x0;
                base = p;
                have_base = true;
            }
            i = p.to;
            out(p);
            continue;
        }
        // A run of single bytes: ASCII, or any byte of a font not laid out in cells.
        size_t j = i + size_t(per_char && !f.cell ? char_bytes(s + i, int(n - i)) : 1);
        if (!per_char)
            while (j < n && s[j] != '\t' && s[j] != '\n' && !cut_at(j) &&
                   (!f.cell || static_cast<unsigned char>(s[j]) < 0x80))
                ++j;
        p.kind = Piece::Run;
        p.to = j;
        x += ascii_width(f, s + i, int(j - i));
        p.x1 = p.box1 = x;
        p.box0 = p.x0;
        base = p;
        have_base = true;
        i = j;
        out(p);
    }
}

// x advance over text starting at pixel column x (relative to the left
// margin, unscrolled).
int advance(Data d, const LineFont& f, const char* s, int n, int x)
{
    int end = x;
    lay_out(d, f, s, size_t(std::max(n, 0)), x, [&end](const Piece& p) { end = std::max(end, p.x1); });
    return end;
}

// Height of one character cell down a column.
int char_height(const LineFont& f)
{
    if (!f.font)
        return 1;
    if (f.fontset)
        return std::max(1, int(XExtentsOfFontSet(static_cast<XFontSet>(f.font))->max_logical_extent.height));
    auto* fs = static_cast<XFontStruct*>(f.font);
    return std::max(1, fs->ascent + fs->descent);
}

// y advance down a column from pixel row y (relative to the top margin,
// unscrolled): one cell per character, tabs to the next multiple of the
// tab height.
int advance_down(Data d, const LineFont& f, const char* s, int n, int y)
{
    int cell = char_height(f);
    int i = 0;
    while (i < n) {
        if (s[i] == '\t') {
            int tab = d->tabheight > 0 ? d->tabheight : 1;
            y = (y / tab + 1) * tab;
            ++i;
        } else if (s[i] == '\n') {
            ++i;
        } else {
            y += cell;
            i += char_bytes(s + i, n - i);
        }
    }
    return y;
}

// Extent of text along its line: across in horizontal layout, down in vertical.
int along(TW tw, const LineFont& f, const char* s, int n, int from)
{
    Data d = tw->text.output->data;
    return vertical(tw) ? advance_down(d, f, s, n, from) : advance(d, f, s, n, from);
}

// Right edge of the text area, where the first column starts.
int right_edge(TW tw) { return int(tw->core.width) - tw->text.output->data->rightmargin; }

// Left edge of visible column `line`.
int column_left(TW tw, int line)
{
    Data d = tw->text.output->data;
    return right_edge(tw) - (line + 1) * int(d->linewidth);
}

// Text of visible line `line` from its start up to `end` (newline dropped).
std::string line_prefix(TW tw, int line, XmTextPosition end)
{
    XmTextPosition start = tw->text.line[line].start;
    std::string s = read_text(tw, start, std::min(end, tw->text.last_position));
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    return s;
}

XmTextPosition line_end_of(TW tw, int line)
{
    XmTextPosition next = tw->text.line[line + 1].start;
    return std::min(next, tw->text.last_position);
}

// ---- metrics ----

int font_struct_width(XFontStruct* fs)
{
    unsigned long quad = 0;
    if (XGetFontProperty(fs, XA_QUAD_WIDTH, &quad) && quad != 0)
        return int(quad);
    if (fs->per_char && fs->min_char_or_byte2 <= '0' && fs->max_char_or_byte2 >= '0' && fs->min_byte1 == 0)
        return fs->per_char['0' - fs->min_char_or_byte2].width;
    return fs->max_bounds.width;
}

Boolean LoadFontMetrics(TW tw)
{
    Data d = tw->text.output->data;
    XmFontContext ctx;
    if (!XmFontListInitFontContext(&ctx, d->fontlist)) {
        XmeWarning(w_of(tw), (char*)"XmFontListInitFontContext failed.");
        return False;
    }
    int ascent = 0, descent = 0, width = 0;
    bool have_font = false, have_fontset = false;
    XtPointer chosen = nullptr;
    XmFontListEntry entry;
    while ((entry = XmFontListNextEntry(ctx)) != nullptr) {
        XmFontType type;
        XtPointer font = XmFontListEntryGetFont(entry, &type);
        if (!font)
            continue;
        if (type == XmFONT_IS_FONTSET) {
            auto fsx = static_cast<XFontSet>(font);
            char* tag = XmFontListEntryGetTag(entry);
            bool is_default = tag && std::strcmp(tag, XmFONTLIST_DEFAULT_TAG) == 0;
            XtFree(tag);
            if (!have_fontset || is_default) {
                chosen = font;
                have_fontset = true;
                have_font = true;
            }
            XFontSetExtents* ext = XExtentsOfFontSet(fsx);
            ascent = std::max(ascent, -ext->max_logical_extent.y);
            descent = std::max(descent, ext->max_logical_extent.height + ext->max_logical_extent.y);
            // Across, a character is as wide as the set's digits: the widest
            // face of the set (an ideograph's) would space every column
            // as wide as two.
            int digit = vertical(tw) ? 0 : XmbTextEscapement(fsx, "0", 1);
            width = std::max(width,
                             digit > 0          ? digit
                                 : vertical(tw) ? int(ext->max_ink_extent.width)
                                                : int(ext->max_logical_extent.width));
        } else if (type == XmFONT_IS_FONT) {
            auto fs = static_cast<XFontStruct*>(font);
            if (!have_font) {
                chosen = font;
                have_font = true;
            }
            ascent = std::max(ascent, int(fs->max_bounds.ascent));
            descent = std::max(descent, int(fs->max_bounds.descent));
            width = std::max(width,
                             vertical(tw) ? fs->max_bounds.rbearing - fs->max_bounds.lbearing : font_struct_width(fs));
        } else {
            // Client-side fonts have no core metrics here; the others rule.
            static bool warned = false;
            if (!warned) {
                warned = true;
                XmeWarning(w_of(tw),
                           (char*)"A client-side (Xft) font in the render table is not used; "
                                  "the table's core fonts are.");
            }
        }
    }
    XmFontListFreeFontContext(ctx);
    if (!have_font) {
        XmeWarning(w_of(tw), (char*)"XmFontListGetNextFont failed.");
        return False;
    }
    d->font = chosen;
    d->use_fontset = have_fontset;
    d->font_ascent = Dimension(ascent);
    d->font_descent = Dimension(descent);
    d->lineheight = Dimension(std::max(1, ascent + descent));
    d->averagecharwidth = std::max(1, width);
    int tabs = tw->text.tab_columns;
    if (vertical(tw)) {
        d->linewidth = Dimension(d->averagecharwidth);
        d->tabheight = d->tabwidth = tabs * (ascent + descent);
        return True;
    }
    int zero = have_fontset ? XmbTextEscapement(static_cast<XFontSet>(chosen), "0", 1) : 0;
    d->tabwidth = (have_fontset && tabs * zero != 0) ? tabs * zero : tabs * d->averagecharwidth;
    return True;
}

// Loads the metrics of d->fontlist, falling back to the type-0 default table.
bool load_fonts_or_fallback(TW tw)
{
    Data d = tw->text.output->data;
    if (LoadFontMetrics(tw))
        return true;
    XmRenderTableFree(d->fontlist);
    d->fontlist = d->rendertable = XmRenderTableCopy(XmeGetDefaultRenderTable(w_of(tw), 0), nullptr, 0);
    if (LoadFontMetrics(tw))
        return true;
    // Last resort before giving up: the server's "fixed" font.
    XmRenderTableFree(d->fontlist);
    XmRendition r;
    Arg a[3];
    XtSetArg(a[0], XmNfontName, "fixed");
    XtSetArg(a[1], XmNfontType, XmFONT_IS_FONT);
    XtSetArg(a[2], XmNloadModel, XmLOAD_IMMEDIATE);
    r = XmRenditionCreate(w_of(tw), (char*)XmFONTLIST_DEFAULT_TAG, a, 3);
    d->fontlist = d->rendertable = XmRenderTableAddRenditions(nullptr, &r, 1, XmMERGE_REPLACE);
    XmRenditionFree(r);
    return LoadFontMetrics(tw);
}

void set_margins(TW tw)
{
    Data d = tw->text.output->data;
    int h = tw->text.margin_width + tw->primitive.shadow_thickness + tw->primitive.highlight_thickness;
    int v = tw->text.margin_height + tw->primitive.shadow_thickness + tw->primitive.highlight_thickness;
    d->leftmargin = d->rightmargin = h;
    d->topmargin = d->bottommargin = v;
}

void RefigureDependentInfo(TW tw)
{
    Data d = tw->text.output->data;
    set_margins(tw);
    int inner_h = int(tw->core.height) - d->topmargin - d->bottommargin;
    int inner_w = int(tw->core.width) - d->leftmargin - d->rightmargin;
    if (vertical(tw)) {
        // Lines are columns across the width; characters are cells down.
        d->number_lines = inner_w > 0 ? inner_w / std::max(1, int(d->linewidth)) : 0;
        if (d->number_lines < 1)
            d->number_lines = 1;
        d->columns = short(d->number_lines);
        d->rows = short(std::max(1, inner_h / std::max(1, int(d->lineheight))));
        return;
    }
    d->number_lines = inner_h > 0 ? inner_h / d->lineheight : 0;
    if (d->number_lines < 1)
        d->number_lines = 1;
    d->rows = short(d->number_lines);
    d->columns = short(std::max(1, inner_w / d->averagecharwidth));
}

// Size for the rows and columns that were asked for (not those that the
// current size happens to hold).
void SizeFromRowsCols(TW tw, Dimension* width, Dimension* height)
{
    Data d = tw->text.output->data;
    set_margins(tw);
    int cols = d->columns_set > 0 ? d->columns_set : 20;
    int rows = d->rows_set > 0 ? d->rows_set : 1;
    if (vertical(tw)) {
        // Columns count lines across, rows characters down; by default one
        // line of twenty.
        cols = d->columns_set > 0 ? d->columns_set : 1;
        rows = d->rows_set > 0 ? d->rows_set : 20;
        *width = Dimension(cols * std::max(1, int(d->linewidth)) + d->leftmargin + d->rightmargin);
        *height = Dimension(rows * d->lineheight + d->topmargin + d->bottommargin);
        return;
    }
    *width = Dimension(cols * d->averagecharwidth + d->leftmargin + d->rightmargin);
    *height = Dimension(rows * d->lineheight + d->topmargin + d->bottommargin);
}

// ---- graphics contexts ----

// What the output keeps beyond its record: the cursor painted on the
// screen. The record stays first, so the widget reaches it as before.
struct CursorLook {
    bool overstrike = false;
    bool dimmed = false;   // no focus, or add mode
    bool inverted = false; // inside selected text
    bool operator==(const CursorLook&) const = default;
};

struct OutputDataExt {
    XmRendTextOutputDataRec rec;
    // The box the off-area was saved from (valid while `saved`), and
    // whether the cursor is painted over it now, with which look.
    XRectangle box;
    bool saved;
    bool painted;
    CursorLook look;
    // The stencils were made for this cursor height (0: none yet).
    Dimension stencil_height;
    // Size of the off-area pixmap.
    Dimension off_width, off_height;
};

OutputDataExt* ext_of(Data d) { return reinterpret_cast<OutputDataExt*>(d); }

// The text area inside the margins.
void GetRect(TW tw, XRectangle* rect)
{
    Data d = tw->text.output->data;
    rect->x = Position(d->leftmargin);
    rect->y = Position(d->topmargin);
    rect->width = Dimension(std::max(0, int(tw->core.width) - d->leftmargin - d->rightmargin));
    rect->height = Dimension(std::max(0, int(tw->core.height) - d->topmargin - d->bottommargin));
}

// Inside the shadow and the highlight border: the cursor may reach into
// the margins but never over the border.
XRectangle inner_rect(TW tw)
{
    int t = tw->primitive.shadow_thickness + tw->primitive.highlight_thickness;
    return XRectangle{Position(t), Position(t), Dimension(std::max(0, int(tw->core.width) - 2 * t)),
                      Dimension(std::max(0, int(tw->core.height) - 2 * t))};
}

// The text's colours on a context; `stipple` greys it for an insensitive
// widget when `change_stipple` is set.
void SetNormGC(TW tw, GC gc, bool change_stipple, bool stipple)
{
    Display* dpy = XtDisplay(w_of(tw));
    XSetForeground(dpy, gc, tw->primitive.foreground);
    XSetBackground(dpy, gc, tw->core.background_pixel);
    if (change_stipple) {
        if (stipple) {
            XSetStipple(dpy, gc, _XmGetInsensitiveStippleBitmap(w_of(tw)));
            XSetFillStyle(dpy, gc, FillStippled);
        } else {
            XSetFillStyle(dpy, gc, FillSolid);
        }
    }
}

// The text's colours swapped, as over selected text.
void SetInvGC(TW tw, GC gc)
{
    Display* dpy = XtDisplay(w_of(tw));
    XSetForeground(dpy, gc, tw->core.background_pixel);
    XSetBackground(dpy, gc, tw->primitive.foreground);
}

// No clip: the whole window.
void SetFullGC(TW tw, GC gc) { XSetClipMask(XtDisplay(w_of(tw)), gc, None); }

// Clipped to the text area inside the margins.
void SetMarginGC(TW tw, GC gc)
{
    XRectangle r;
    GetRect(tw, &r);
    XSetClipRectangles(XtDisplay(w_of(tw)), gc, 0, 0, &r, 1, Unsorted);
}

// Whether the cursor is drawn in the background colour (inside selected
// text, where the foreground would vanish in the selection's fill).
void InvertImageGC(TW tw, bool inverted)
{
    Data d = tw->text.output->data;
    d->have_inverted_image_gc = inverted;
}

// The normal, inverse, cursor-save and stencil contexts, and the checker
// that dims the cursor.
void LoadGCs(TW tw)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    Display* dpy = XtDisplay(w);
    XGCValues v;
    v.foreground = tw->primitive.foreground;
    v.background = tw->core.background_pixel;
    v.graphics_exposures = False;
    XtGCMask m = GCForeground | GCBackground | GCGraphicsExposures;
    if (!d->use_fontset && d->font) {
        v.font = static_cast<XFontStruct*>(d->font)->fid;
        m |= GCFont;
    }
    d->gc = XCreateGC(dpy, XtWindow(w), m, &v);
    // The off-area is copied with it, and the text's backgrounds filled.
    d->save_gc = XCreateGC(dpy, XtWindow(w), GCForeground | GCBackground | GCGraphicsExposures, &v);
    d->imagegc = XCreateGC(dpy, XtWindow(w), GCForeground | GCBackground | GCGraphicsExposures, &v);
    SetInvGC(tw, d->imagegc);
    d->cursor_gc = XCreateGC(dpy, XtWindow(w), GCForeground | GCBackground | GCGraphicsExposures, &v);
    static const char checker[] = {0x02, 0x01}; // on where x + y is odd from the origin
    d->stipple_tile = XCreateBitmapFromData(dpy, XtWindow(w), checker, 2, 2);
    _XmRendTextAdjustGC(tw);
}

// ---- cursor stencils ----

// Bars and stem of the I-beam: two pixels thick from a height of 20 on.
int ibeam_line_width(int height) { return height > 19 ? 2 : 1; }

// Names of the stencil images installed in the image cache (process-wide).
std::set<std::string>& installed_images()
{
    static std::set<std::string>& names = *new std::set<std::string>;
    return names;
}

// A depth-1 pixmap of that name from Motif's pixmap cache (the same one
// for every text of the screen with a cursor of that size), or
// XmUNSPECIFIED_PIXMAP when no such stencil was made yet.
Pixmap FindPixmap(Screen* screen, const std::string& name)
{
    if (!installed_images().count(name))
        return XmUNSPECIFIED_PIXMAP;
    return XmGetPixmapByDepth(screen, const_cast<char*>(name.c_str()), 1, 0, 1);
}

// Installs a stencil of `width` x `height` whose bit (x, y) is `on(x, y)`
// under `name` and returns its cached pixmap.
template <typename On> Pixmap install_stencil(Screen* screen, const std::string& name, int width, int height, On on)
{
    Pixmap found = FindPixmap(screen, name);
    if (found != XmUNSPECIFIED_PIXMAP)
        return found;
    int bpl = (width + 7) / 8;
    // The image cache keeps the image for the process's life.
    char* bits = static_cast<char*>(XtCalloc(Cardinal(bpl * height), 1));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            if (on(x, y))
                bits[y * bpl + x / 8] |= char(1 << (x % 8));
    XImage* image = XCreateImage(DisplayOfScreen(screen), DefaultVisualOfScreen(screen), 1, XYBitmap, 0, bits,
                                 unsigned(width), unsigned(height), 8, bpl);
    image->byte_order = LSBFirst;
    image->bitmap_bit_order = LSBFirst;
    XmInstallImage(image, const_cast<char*>(name.c_str()));
    installed_images().insert(name);
    return FindPixmap(screen, name);
}

std::string stencil_name(const char* format, int height, int line_width)
{
    char name[64];
    std::snprintf(name, sizeof name, format, height, line_width);
    return name;
}

// The I-beam over the line's height: bars across the whole width at the
// top and bottom, the stem two columns in.
Pixmap MakeIBeamStencil(TW tw, int line_width)
{
    Data d = tw->text.output->data;
    int w = d->cursorwidth, h = d->cursorheight;
    return install_stencil(
        XtScreen(w_of(tw)), stencil_name("_XmRendText_%d_%d", h, line_width), w, h,
        [=](int x, int y) { return y < line_width || y >= h - line_width || (x >= 2 && x < 2 + line_width); });
}

// The I-beam through a checker that starts off at its top left corner.
Pixmap MakeAddModeCursor(TW tw, int line_width)
{
    Data d = tw->text.output->data;
    int w = d->cursorwidth, h = d->cursorheight;
    return install_stencil(
        XtScreen(w_of(tw)), stencil_name("_XmRendText_AddMode_%d_%d", h, line_width), w, h, [=](int x, int y) {
            return (x + y) % 2 == 1 && (y < line_width || y >= h - line_width || (x >= 2 && x < 2 + line_width));
        });
}

// The pixmap the pixels under the cursor are saved in, at least
// `width` x `height`.
void MakeIBeamOffArea(TW tw, Dimension width, Dimension height)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    OutputDataExt* e = ext_of(d);
    if (d->ibeam_off && e->off_width >= width && e->off_height >= height)
        return;
    if (d->ibeam_off)
        XFreePixmap(XtDisplay(w), d->ibeam_off);
    e->off_width = std::max(e->off_width, width);
    e->off_height = std::max(e->off_height, height);
    d->ibeam_off = XCreatePixmap(XtDisplay(w), XtWindow(w), e->off_width, e->off_height, w->core.depth);
    e->saved = false;
}

void release_stencils(TW tw)
{
    Data d = tw->text.output->data;
    Screen* screen = XtScreen(w_of(tw));
    if (d->cursor && d->cursor != XmUNSPECIFIED_PIXMAP)
        XmDestroyPixmap(screen, d->cursor);
    if (d->add_mode_cursor && d->add_mode_cursor != XmUNSPECIFIED_PIXMAP)
        XmDestroyPixmap(screen, d->add_mode_cursor);
    d->cursor = d->add_mode_cursor = 0;
    ext_of(d)->stencil_height = 0;
}

// The stencils and off-area for the current line height; again after the
// fonts change it.
void MakeCursors(TW tw)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    OutputDataExt* e = ext_of(d);
    if (!XtIsRealized(w) || (e->stencil_height == d->lineheight && d->cursor))
        return;
    release_stencils(tw);
    d->cursorheight = d->lineheight;
    int lw = ibeam_line_width(d->cursorheight);
    d->cursorwidth = Dimension(4 + lw);
    d->cursor = MakeIBeamStencil(tw, lw);
    d->add_mode_cursor = MakeAddModeCursor(tw, lw);
    e->stencil_height = d->lineheight;
    // Room for the I-beam and for the overstrike block (half the height,
    // or the turned I-beam of a column).
    MakeIBeamOffArea(tw, Dimension(std::max<int>({d->cursorwidth, d->cursorheight / 2, 4})),
                     Dimension(std::max<int>(d->cursorheight, 4)));
}

// ---- painting the cursor ----

// Whether the cursor is to be seen now: not turned off, not in the off
// phase of its blinking (it blinks only with the focus), and shown at all.
bool CurrentCursorState(TW tw)
{
    Data d = tw->text.output->data;
    return d->cursor_on >= 0 && (d->blinkstate == 0 || !d->hasfocus) && d->cursor_position_visible &&
        tw->text.disable_depth == 0;
}

CursorLook current_look(TW tw)
{
    Data d = tw->text.output->data;
    InputData in = input_of(w_of(tw));
    return CursorLook{in && in->overstrike, !d->hasfocus || tw->text.add_mode, bool(d->have_inverted_image_gc)};
}

bool intersects(const XRectangle& a, int x, int y, int w, int h)
{
    return a.width > 0 && a.height > 0 && w > 0 && h > 0 && a.x < x + w && x < a.x + int(a.width) && a.y < y + h &&
        y < a.y + int(a.height);
}

// Puts the saved pixels back over the painted cursor.
void restore_off_area(TW tw)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    OutputDataExt* e = ext_of(d);
    if (!e->painted)
        return;
    e->painted = false;
    if (XtIsRealized(w) && e->saved)
        XCopyArea(XtDisplay(w), d->ibeam_off, XtWindow(w), d->save_gc, 0, 0, e->box.width, e->box.height, e->box.x,
                  e->box.y);
}

// The window's pixels under the painted cursor are about to go (the window
// is cleared): nothing is put back, and nothing saved is kept.
void forget_cursor(TW tw)
{
    Data d = tw->text.output->data;
    ext_of(d)->painted = false;
    ext_of(d)->saved = false;
    d->refresh_ibeam_off = True;
}

// Text is drawn over the rectangle: a cursor painted there goes first, and
// pixels saved from there are stale afterwards.
void cursor_under_drawing(TW tw, int x, int y, int width, int height)
{
    Data d = tw->text.output->data;
    OutputDataExt* e = ext_of(d);
    if (!e->saved || !intersects(e->box, x, y, width, height))
        return;
    restore_off_area(tw);
    d->refresh_ibeam_off = True;
}

// Width of the character at the cursor in the line's rendition: a tab
// reaches to its stop, a line end is as wide as the font's glyph for it,
// the end of the text has none.
int char_width_at(TW tw, XmTextPosition pos, Position x, Position y);

// Where the cursor of that look stands for a position: the point of the
// position (x, baseline y), the box it covers inside the border, and the
// corner its pattern starts from. False when it is not in view.
struct CursorPlace {
    Position x = 0, y = 0;
    XRectangle box{};
    int origin_x = 0, origin_y = 0;
};

bool place_cursor(TW tw, XmTextPosition position, const CursorLook& look, CursorPlace* p)
{
    Data d = tw->text.output->data;
    if (!tw->text.output->PosToXY(tw, position, &p->x, &p->y))
        return false;
    int x = p->x, y = p->y;
    XRectangle box;
    if (vertical(tw)) {
        // The I-beam turned across the column just above the character's
        // cell, in four by four pixels; its dots where x + y is odd on the
        // window.
        box = XRectangle{Position(x - 3), Position(y - 3), 4, 4};
        p->origin_x = p->origin_y = 0;
    } else if (look.overstrike) {
        // A block half the line's height wide over the character, centred
        // on a wider one. Dimmed, its checker is on where it is off at the
        // I-beam's stem: counted from the insertion point, not the block.
        int width = std::max(1, int(d->cursorheight) / 2);
        int under = char_width_at(tw, position, p->x, p->y);
        int left = x + (under > width ? (under - width) / 2 : 0);
        box = XRectangle{Position(left), Position(y - d->font_ascent), Dimension(width), d->cursorheight};
        p->origin_x = x - 1;
        p->origin_y = box.y;
    } else {
        int lw = ibeam_line_width(d->cursorheight);
        box = XRectangle{Position(x - 2 - lw), Position(y - d->font_ascent), d->cursorwidth, d->cursorheight};
        p->origin_x = box.x;
        p->origin_y = box.y;
    }
    XRectangle inner = inner_rect(tw);
    int x0 = std::max<int>(box.x, inner.x), y0 = std::max<int>(box.y, inner.y);
    int x1 = std::min(box.x + int(box.width), inner.x + int(inner.width));
    int y1 = std::min(box.y + int(box.height), inner.y + int(inner.height));
    if (x1 <= x0 || y1 <= y0)
        return false;
    p->box = XRectangle{Position(x0), Position(y0), Dimension(x1 - x0), Dimension(y1 - y0)};
    return true;
}

// Paints the cursor where the insertion position is now: the saved pixels
// of a cursor painted elsewhere, or in another look, go back first; the
// pixels under the new one are saved before it is drawn.
void PaintCursor(TW tw)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    OutputDataExt* e = ext_of(d);
    // A text being destroyed paints nothing: finding the cursor's place
    // would ask the application for renditions it may already have freed.
    if (!XtIsRealized(w) || w->core.being_destroyed || !d->cursor_gc)
        return;
    MakeCursors(tw);
    CursorLook look = current_look(tw);
    CursorPlace p;
    if (!place_cursor(tw, tw->text.cursor_position, look, &p)) {
        restore_off_area(tw);
        return;
    }
    const XRectangle& box = p.box;
    bool same_box =
        e->saved && box.x == e->box.x && box.y == e->box.y && box.width == e->box.width && box.height == e->box.height;
    if (e->painted) {
        if (same_box && look == e->look)
            return;
        restore_off_area(tw);
    }
    Display* dpy = XtDisplay(w);
    if (!same_box || d->refresh_ibeam_off) {
        MakeIBeamOffArea(tw, box.width, box.height);
        XCopyArea(dpy, XtWindow(w), d->ibeam_off, d->save_gc, box.x, box.y, box.width, box.height, 0, 0);
        e->box = box;
        e->saved = true;
        d->refresh_ibeam_off = False;
    }
    d->insertx = p.x;
    d->inserty = p.y;
    e->look = look;
    _XmRendTextToggleCursorGC(w);
    XSetTSOrigin(dpy, d->cursor_gc, p.origin_x, p.origin_y);
    if (vertical(tw)) {
        int x = p.x, stem = p.y - 1;
        XSetClipRectangles(dpy, d->cursor_gc, 0, 0, &p.box, 1, Unsorted);
        XDrawLine(dpy, XtWindow(w), d->cursor_gc, x - 3, stem, x, stem);
        XDrawLine(dpy, XtWindow(w), d->cursor_gc, x - 2, stem - 2, x - 2, stem + 1);
        XDrawLine(dpy, XtWindow(w), d->cursor_gc, x, stem - 2, x, stem + 1);
        XSetClipMask(dpy, d->cursor_gc, None);
    } else {
        XFillRectangle(dpy, XtWindow(w), d->cursor_gc, box.x, box.y, box.width, box.height);
    }
    e->painted = true;
}

// Shows or hides the cursor as its state says.
void show_cursor_as_it_stands(TW tw)
{
    if (CurrentCursorState(tw))
        PaintCursor(tw);
    else
        restore_off_area(tw);
}

// One step of the blinking.
void BlinkInsertionPoint(TW tw)
{
    Data d = tw->text.output->data;
    d->blinkstate = d->blinkstate == 0 ? 1 : 0;
    show_cursor_as_it_stands(tw);
}

void HandleTimer(XtPointer closure, XtIntervalId*)
{
    TW tw = static_cast<TW>(static_cast<void*>(closure));
    Data d = tw->text.output->data;
    d->timerid = 0;
    if (!d->hasfocus || d->blinkrate == 0)
        return;
    BlinkInsertionPoint(tw);
    d->timerid = XtAppAddTimeOut(XtWidgetToApplicationContext(w_of(tw)), d->blinkrate, HandleTimer, tw);
}

void HandleFocusEvents(Widget w, XtPointer, XEvent* event, Boolean*)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    bool in = event->type == FocusIn;
    if (!event->xfocus.send_event || (event->type != FocusIn && event->type != FocusOut) || bool(d->hasfocus) == in)
        return;
    // The cursor changes between solid and dimmed, and blinks only with
    // the focus.
    d->hasfocus = in;
    _XmRendTextChangeBlinkBehavior(tw, in);
    show_cursor_as_it_stands(tw);
}

// Redraws the lines that cross a rectangle of the window.
void RedrawRegion(TW tw, int x, int y, int width, int height)
{
    Data d = tw->text.output->data;
    _XmRendTextNumLines(tw);
    cursor_under_drawing(tw, x, y, width, height);
    for (Cardinal i = 0; i < tw->text.number_lines; ++i) {
        bool crosses = vertical(tw)
            ? x < column_left(tw, int(i)) + int(d->linewidth) && column_left(tw, int(i)) < x + width
            : y < d->topmargin + int(i + 1) * d->lineheight && d->topmargin + int(i) * d->lineheight < y + height;
        if (crosses)
            _XmRendTextMarkRedraw(tw, tw->text.line[i].start, line_end_of(tw, int(i)));
    }
}

// Copies whose source was covered leave holes: their lines are drawn
// again.
void HandleGraphicsExposure(Widget w, XtPointer, XEvent* event, Boolean*)
{
    TW tw = tw_of(w);
    if (event->type != GraphicsExpose)
        return;
    const XGraphicsExposeEvent& g = event->xgraphicsexpose;
    RedrawRegion(tw, g.x, g.y, g.width, g.height);
}

int char_width_at(TW tw, XmTextPosition pos, Position x, Position y)
{
    Data d = tw->text.output->data;
    std::string s = read_text(tw, pos, std::min(pos + 1, tw->text.last_position));
    if (s.empty())
        return 0;
    // The cursor's line: from its baseline, within the lines shown.
    int row = (y - d->font_ascent - d->topmargin) / std::max(1, int(d->lineheight));
    row = std::clamp(row, 0, std::max(0, int(tw->text.number_lines) - 1));
    XmRendition r = GetRenditionAtLine(w_of(tw), row + tw->text.top_line);
    LineFont f = font_for(w_of(tw), r);
    int from = x - d->leftmargin + d->hoffset;
    int width = s[0] == '\n' ? text_width(f, "\n", 1) : advance(d, f, s.data(), int(s.size()), from) - from;
    FreeRendition(r);
    return width;
}

// ---- output operations ----

XmTextPosition XYToPos(TW tw, Position x, Position y)
{
    Data d = tw->text.output->data;
    _XmRendTextNumLines(tw); // the view refigured
    // The row under the point, from the top line: rows above the text area
    // are the lines before it, and rows below it end at the one just past
    // the rows that fit. Past the last line lies the end of the text.
    int across = vertical(tw) ? right_edge(tw) - int(x) : int(y) - d->topmargin;
    int step = std::max(1, vertical(tw) ? int(d->linewidth) : int(d->lineheight));
    int row = across >= 0 ? across / step : -((step - 1 - across) / step);
    long line = long(tw->text.top_line) + std::min(row, d->number_lines);
    if (line >= tw->text.total_lines)
        return tw->text.last_position;
    line = std::max(line, 0L);
    XmRendition r = GetRenditionAtLine(w_of(tw), int(line));
    LineFont f = font_for(w_of(tw), r);
    XmTextPosition start = RT_LT_POS(tw->text.line_table[line]);
    XmTextPosition end =
        line + 1 < tw->text.total_lines ? RT_LT_POS(tw->text.line_table[line + 1]) : tw->text.last_position;
    std::string s = read_text(tw, start, end);
    int target = vertical(tw) ? int(y) - d->topmargin + d->voffset : int(x) - d->leftmargin + d->hoffset;
    if (!s.empty() && s.back() == '\n')
        s.pop_back();
    XmTextPosition pos = start;
    if (vertical(tw)) {
        // A character is taken from its middle on, the odd pixel to its left.
        int cur = 0;
        for (size_t i = 0; i < s.size();) {
            int nb = char_bytes(s.data() + i, int(s.size() - i));
            int next = advance_down(d, f, s.data() + i, nb, cur);
            if (target < cur + (next - cur + 1) / 2)
                break;
            cur = next;
            i += size_t(nb);
            ++pos;
        }
    } else {
        // Likewise across; a combining mark goes with the character before it.
        bool done = false;
        lay_out(
            d, f, s.data(), s.size(), 0,
            [&](const Piece& p) {
                if (done)
                    return;
                if (p.kind != Piece::Mark && target < p.x0 + (p.x1 - p.x0 + 1) / 2) {
                    done = true;
                    return;
                }
                ++pos;
            },
            true);
    }
    FreeRendition(r);
    return pos;
}

Boolean PosToXY(TW tw, XmTextPosition position, Position* x, Position* y)
{
    Data d = tw->text.output->data;
    int line = _XmRendTextPosToLine(tw, position);
    if (line == RT_NOLINE)
        return False;
    if (vertical(tw)) {
        // The column's centre, and the top of the character's cell; measured
        // in the widget's default font.
        std::string s = line_prefix(tw, line, position);
        *x = Position(column_left(tw, line) + int(d->linewidth) / 2);
        *y = Position(d->topmargin - d->voffset + advance_down(d, default_font(d), s.data(), int(s.size()), 0));
        return True;
    }
    XmRendition r = GetRenditionAtLine(w_of(tw), line + tw->text.top_line);
    LineFont f = font_for(w_of(tw), r);
    std::string s = line_prefix(tw, line, position);
    *x = Position(d->leftmargin - d->hoffset + advance(d, f, s.data(), int(s.size()), 0));
    *y = Position(d->topmargin + line * d->lineheight + d->font_ascent);
    FreeRendition(r);
    return True;
}

Boolean MeasureLine(TW tw, int line, XmTextPosition position, XmTextPosition* next_position, XmRendTextLineExtra* extra)
{
    unsigned idx = unsigned(tw->text.top_line + line);
    XmTextPosition next =
        idx + 1 < unsigned(tw->text.total_lines) ? RT_LT_POS(tw->text.line_table[idx + 1]) : tw->text.last_position;
    if (next_position)
        *next_position = idx + 1 < unsigned(tw->text.total_lines) ? next : -1;
    if (extra) {
        XmRendition r = GetRenditionAtLine(w_of(tw), int(idx));
        LineFont f = font_for(w_of(tw), r);
        std::string s = read_text(tw, position, next);
        auto* e = reinterpret_cast<XmRendTextLineExtra>(XtMalloc(sizeof(XmRendTextLineExtraRec)));
        int width = along(tw, f, s.data(), int(s.size()), 0);
        e->width = Dimension(std::min(width, 65535));
        e->wrappedbychar = False;
        *extra = e;
        FreeRendition(r);
    }
    return True;
}

void fill(Widget w, Data d, Pixel pixel, int x0, int x1, int y, int h)
{
    int left = d->leftmargin;
    int right = int(w->core.width) - d->rightmargin;
    x0 = std::max(x0, left);
    x1 = std::min(x1, right);
    if (x1 <= x0 || h <= 0)
        return;
    XSetForeground(XtDisplay(w), d->save_gc, pixel);
    XFillRectangle(XtDisplay(w), XtWindow(w), d->save_gc, x0, y, unsigned(x1 - x0), unsigned(h));
}

// The mark of a secondary selection, tabs included, in the line's context:
// a line from (x0, y0) to (x1, y1).
void secondary_line(Widget w, Data d, XmRendition r, int x0, int y0, int x1, int y1)
{
    GC gc = r ? vexa_rend::gc_for(w, r) : nullptr;
    if (gc)
        ValidateGC(XtDisplay(w), r, vexa_rend::info(r).type == XmFONT_IS_FONTSET);
    else
        gc = d->gc;
    XDrawLine(XtDisplay(w), XtWindow(w), gc, x0, y0, x1, y1);
}

// Under a row of text, on the baseline.
void secondary_underline(Widget w, Data d, XmRendition r, int sx, int ex, int baseline)
{
    secondary_line(w, d, r, sx, baseline, ex - 1, baseline);
}

// Fills a rectangle clipped to the text area.
void fill_area(Widget w, Data d, Pixel pixel, int x0, int y0, int x1, int y1)
{
    x0 = std::max(x0, d->leftmargin);
    x1 = std::min(x1, int(w->core.width) - d->rightmargin);
    y0 = std::max(y0, d->topmargin);
    y1 = std::min(y1, int(w->core.height) - d->bottommargin);
    if (x1 <= x0 || y1 <= y0)
        return;
    XSetForeground(XtDisplay(w), d->save_gc, pixel);
    XFillRectangle(XtDisplay(w), XtWindow(w), d->save_gc, x0, y0, unsigned(x1 - x0), unsigned(y1 - y0));
}

// Byte offsets within the line text s (which starts at position line_start)
// of the positions from and to.
std::pair<size_t, size_t> byte_range(const std::string& s, XmTextPosition line_start, XmTextPosition from,
                                     XmTextPosition to)
{
    XmTextPosition p = line_start;
    size_t i = 0;
    while (p < from && i < s.size()) {
        i += size_t(char_bytes(s.data() + i, int(s.size() - i)));
        ++p;
    }
    size_t b_from = i;
    while (p < to && i < s.size()) {
        i += size_t(char_bytes(s.data() + i, int(s.size() - i)));
        ++p;
    }
    return {b_from, i};
}

// What drawing part of a visible line needs: the line's rendition (released
// with the record) and font, its text, and the bytes of the part drawn.
struct LinePart {
    XmRendition r = nullptr;
    LineFont f;
    std::string s;
    bool has_newline = false;
    XmTextPosition end = 0;      // end of the part, within the line
    XmTextPosition text_end = 0; // end of the line's characters, newline excluded
    size_t b_start = 0, b_end = 0;
    LinePart(TW tw, int line, XmTextPosition start, XmTextPosition to)
    {
        Widget w = w_of(tw);
        r = GetRenditionAtLine(w, line + tw->text.top_line);
        f = font_for(w, r);
        XmTextPosition line_start = tw->text.line[line].start;
        XmTextPosition line_end = line_end_of(tw, line);
        end = std::min(to, line_end);
        s = read_text(tw, line_start, line_end);
        has_newline = !s.empty() && s.back() == '\n';
        text_end = has_newline ? line_end - 1 : line_end;
        std::tie(b_start, b_end) = byte_range(s, line_start, start, std::min(end, text_end));
    }
    ~LinePart() { FreeRendition(r); }
    LinePart(const LinePart&) = delete;
    LinePart& operator=(const LinePart&) = delete;
};

// A line drawn as a column: one character cell under the other, each
// character drawn on its own, backgrounds filled across the column; no
// style lines.
void DrawColumn(TW tw, int line, XmTextPosition start, XmTextPosition to, XmHighlightMode mode)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    LinePart part(tw, line, start, to);
    const LineFont& f = part.f;
    std::string& s = part.s;
    XmRendition r = part.r;
    int left = column_left(tw, line);
    cursor_under_drawing(tw, left, 0, int(d->linewidth), int(w->core.height));
    // Characters start half a column, rounded up, left of the column's
    // centre: one pixel left of the column when its width is odd.
    int right = left + int(d->linewidth);
    int glyph_x = left + int(d->linewidth) / 2 - (int(d->linewidth) + 1) / 2;
    int top = d->topmargin - d->voffset;
    int ascent = f.fontset ? -XExtentsOfFontSet(static_cast<XFontSet>(f.font))->max_logical_extent.y
                           : (f.font ? static_cast<XFontStruct*>(f.font)->ascent : 0);
    Pixel fg = tw->primitive.foreground;
    Pixel bg = tw->core.background_pixel;
    Pixel fill_px = mode == XmHIGHLIGHT_SELECTED ? fg : bg;
    Boolean insensitive = !XtIsSensitive(w);
    int y = advance_down(d, f, s.data(), int(part.b_start), 0);
    size_t i = part.b_start;
    while (i < part.b_end) {
        if (s[i] == '\t') {
            int ny = advance_down(d, f, "\t", 1, y);
            fill_area(w, d, fill_px, left, top + y, right, top + ny);
            if (mode == XmHIGHLIGHT_SECONDARY_SELECTED)
                secondary_line(w, d, r, right - 1, top + y, right - 1, top + ny - 1);
            y = ny;
            ++i;
            continue;
        }
        int nb = char_bytes(s.data() + i, int(part.b_end - i));
        int ny = y + char_height(f);
        fill_area(w, d, fill_px, left, top + y, right, top + ny);
        DrawString(w, mode, r, glyph_x, top + y + ascent, s.data() + i, nb,
                   mode == XmHIGHLIGHT_SELECTED ? False : insensitive);
        // A secondary selection is marked down the column's right edge.
        if (mode == XmHIGHLIGHT_SECONDARY_SELECTED)
            secondary_line(w, d, r, right - 1, top + y, right - 1, top + ny - 1);
        y = ny;
        i += size_t(nb);
    }
    if (part.end >= part.text_end) {
        Pixel rest = (mode == XmHIGHLIGHT_SELECTED && part.has_newline && part.end > part.text_end) ? fg : bg;
        fill_area(w, d, rest, left, top + y, right, INT_MAX / 2);
    }
}

void Draw(TW tw, int line, XmTextPosition start, XmTextPosition to, XmHighlightMode mode)
{
    Widget w = w_of(tw);
    if (!XtIsRealized(w))
        return;
    if (vertical(tw)) {
        DrawColumn(tw, line, start, to, mode);
        return;
    }
    Data d = tw->text.output->data;
    LinePart part(tw, line, start, to);
    const LineFont& f = part.f;
    std::string& s = part.s;
    XmRendition r = part.r;
    size_t b_start = part.b_start, b_end = part.b_end;
    int y_top = d->topmargin + line * d->lineheight;
    int baseline = y_top + d->font_ascent;
    cursor_under_drawing(tw, 0, y_top, int(w->core.width), d->lineheight);
    Pixel fg = tw->primitive.foreground;
    Pixel bg = tw->core.background_pixel;
    Pixel fill_px = mode == XmHIGHLIGHT_SELECTED ? fg : bg;
    Boolean insensitive = !XtIsSensitive(w);
    const Boolean stipple = mode == XmHIGHLIGHT_SELECTED ? False : insensitive;
    // Window x of an unscrolled pixel column.
    auto at = [d](int x) { return d->leftmargin + x - d->hoffset; };
    // Text between tabs carries its style lines from end to end.
    int stretch = -1; // where the stretch began, -1 when none
    int x = 0;
    auto end_stretch = [&] {
        if (stretch < 0)
            return;
        DrawStringStyle(w, mode, r, at(stretch), baseline, at(x) - at(stretch) - 1, insensitive);
        if (mode == XmHIGHLIGHT_SECONDARY_SELECTED)
            secondary_underline(w, d, r, at(stretch), at(x), baseline);
        stretch = -1;
    };
    // A character drawn in the middle of its cells.
    auto draw_char = [&](const char* c, int n, int box0, int box1) {
        int width = text_width(f, c, n);
        DrawString(w, mode, r, at(box0) + (box1 - box0 - width) / 2, baseline, const_cast<char*>(c), n, stipple);
    };
    // The line is laid out from its start; the part from b_start to b_end is drawn.
    lay_out(d, f, s.data(), b_end, 0,
            [&](const Piece& p) {
                x = p.x1;
                if (p.from < b_start)
                    return;
                switch (p.kind) {
                case Piece::Tab:
                    end_stretch();
                    fill(w, d, fill_px, at(p.x0), at(p.x1), y_top, d->lineheight);
                    if (mode == XmHIGHLIGHT_SECONDARY_SELECTED)
                        secondary_underline(w, d, r, at(p.x0), at(p.x1), baseline);
                    break;
                case Piece::Run:
                    if (stretch < 0)
                        stretch = p.x0;
                    fill(w, d, fill_px, at(p.x0), at(p.x1), y_top, d->lineheight);
                    DrawString(w, mode, r, at(p.x0), baseline, s.data() + p.from, int(p.to - p.from), stipple);
                    break;
                case Piece::Char:
                    if (stretch < 0)
                        stretch = p.x0;
                    fill(w, d, fill_px, at(p.x0), at(p.x1), y_top, d->lineheight);
                    draw_char(s.data() + p.from, int(p.to - p.from), p.box0, p.box1);
                    break;
                case Piece::Mark: draw_char(s.data() + p.from, int(p.to - p.from), p.box0, p.box1); break;
                }
            },
            false, {b_start});
    end_stretch();
    // The rest of the line after its last character.
    if (part.end >= part.text_end) {
        Pixel rest = (mode == XmHIGHLIGHT_SELECTED && part.has_newline && part.end > part.text_end) ? fg : bg;
        fill(w, d, rest, d->leftmargin + x - d->hoffset, INT_MAX / 2, y_top, d->lineheight);
    }
}

// Turns the cursor on (0) or off (1); the calls nest, and the cursor shows
// while every off has had its on. A cursor turned on again starts its
// blinking anew, so that it shows where it went.
void DrawInsertionPoint(TW tw, XmTextPosition, int on_or_off)
{
    Data d = tw->text.output->data;
    if (on_or_off == 0)
        d->cursor_on++;
    else
        d->cursor_on--;
    if (on_or_off == 0 && d->cursor_on == 0 && d->hasfocus && d->blinkrate != 0) {
        _XmRendTextChangeBlinkBehavior(tw, False);
        _XmRendTextChangeBlinkBehavior(tw, True);
    }
    show_cursor_as_it_stands(tw);
}

void MakePositionVisible(TW tw, XmTextPosition position)
{
    Data d = tw->text.output->data;
    unsigned idx = _XmRendTextGetTableIndex(tw, position);
    int fit = std::max(1, d->number_lines);
    int top = tw->text.top_line;
    if (int(idx) < top)
        top = int(idx);
    else if (int(idx) >= top + fit)
        top = int(idx) - fit + 1;
    if (top != tw->text.top_line)
        _XmRendTextSetTopCharacter(w_of(tw), RT_LT_POS(tw->text.line_table[top]));
    Position x, y;
    if (vertical(tw)) {
        // Down the column: the cell of the position inside the text area.
        if (_XmRendTextShouldWordWrap(tw) || !PosToXY(tw, position, &x, &y))
            return;
        int inner = int(tw->core.height) - d->topmargin - d->bottommargin;
        int rel = y - d->topmargin;
        if (rel < 0)
            _XmRendTextChangeVOffset(tw, rel);
        else if (rel + int(d->lineheight) > inner)
            _XmRendTextChangeVOffset(tw, rel + int(d->lineheight) - inner);
        return;
    }
    // Horizontally: the x of the position inside the text area.
    if (_XmRendTextShouldWordWrap(tw) || !PosToXY(tw, position, &x, &y))
        return;
    int inner = int(tw->core.width) - d->leftmargin - d->rightmargin;
    int rel = x - d->leftmargin;
    if (rel < 0)
        _XmRendTextChangeHOffset(tw, rel);
    else if (rel >= inner)
        _XmRendTextChangeHOffset(tw, rel - inner + d->averagecharwidth);
}

// Lines are never moved on the screen: after the view moves, the redisplay
// refigures the visible lines and draws every one of them. A copy of the
// lines that stay in view would have to be patched up where the window was
// covered (graphics exposures) and where the cursor's box reached into the
// margins; drawing them again does both. False tells a caller that nothing
// was moved, so that it draws the lines itself.
Boolean MoveLines(TW, int, int, int) { return False; }

// A change of the text leaves nothing of the output object's stale: it
// keeps no position cache and no pixels saved under the cursor (which is
// taken off before a change), and the widths of the lines are measured
// again when the lines are refigured, which the text's own invalidation
// asks for.
void OutputInvalidate(TW, XmTextPosition, XmTextPosition, long) {}

// The size the text wants: rows and columns at least, and with
// resizeWidth and resizeHeight the widest line and every line.
void wanted_size(TW tw, Dimension* width, Dimension* height)
{
    Dimension pw, ph;
    SizeFromRowsCols(tw, &pw, &ph);
    Data d = tw->text.output->data;
    // Extent of the longest line along it: the widest row, or the tallest column.
    auto longest = [tw, d] {
        int most = 0;
        for (int i = tw->text.top_line; i < tw->text.total_lines; ++i) {
            XmTextPosition start = RT_LT_POS(tw->text.line_table[i]);
            XmTextPosition next =
                i + 1 < tw->text.total_lines ? RT_LT_POS(tw->text.line_table[i + 1]) : tw->text.last_position;
            XmRendition r = GetRenditionAtLine(w_of(tw), i);
            LineFont f = font_for(w_of(tw), r);
            std::string s = read_text(tw, start, next);
            most = std::max(most, along(tw, f, s.data(), int(s.size()), 0));
            FreeRendition(r);
        }
        return most;
    };
    bool v = vertical(tw);
    if (d->resizewidth) {
        long want = v ? long(tw->text.total_lines) * d->linewidth : long(longest());
        pw = Dimension(std::min(32767L, std::max(long(pw), want + d->leftmargin + d->rightmargin)));
    }
    if (d->resizeheight) {
        long want = v ? long(longest()) : long(tw->text.total_lines) * d->lineheight;
        ph = Dimension(std::min(32767L, std::max(long(ph), want + d->topmargin + d->bottommargin)));
    }
    *width = pw;
    *height = ph;
}

void GetPreferredSize(Widget w, Dimension* width, Dimension* height)
{
    Dimension pw, ph;
    wanted_size(tw_of(w), &pw, &ph);
    if (*width == 0)
        *width = pw;
    if (*height == 0)
        *height = ph;
}

void OutputGetValues(Widget w, ArgList args, Cardinal nargs)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    RefigureDependentInfo(tw);
    d->average_char_width_res = d->averagecharwidth;
    d->line_height_res = d->lineheight;
    d->max_lines_in_view_res = d->number_lines;
    XtGetSubvalues(d, output_resources, XtNumber(output_resources), args, nargs);
}

Boolean OutputSetValues(Widget old, Widget, Widget nw, ArgList args, Cardinal* nargs)
{
    TW tw = tw_of(nw);
    TW ot = tw_of(old);
    Data d = tw->text.output->data;
    XmRendTextOutputDataRec copy = *d;
    XtSetSubvalues(&copy, output_resources, XtNumber(output_resources), args, *nargs);
    Boolean redisplay = False;
    // Create-only and computed resources keep their values.
    copy.scrollvertical = d->scrollvertical;
    copy.scrollhorizontal = d->scrollhorizontal;
    copy.scrollleftside = d->scrollleftside;
    copy.scrolltopside = d->scrolltopside;
    copy.scrollbar_shadow_thickness = d->scrollbar_shadow_thickness;
    copy.average_char_width_res = d->average_char_width_res;
    copy.line_height_res = d->line_height_res;
    copy.max_lines_in_view_res = d->max_lines_in_view_res;

    XmRenderTable given = nullptr;
    if (copy.rendertable != d->rendertable)
        given = copy.rendertable;
    else if (copy.fontlist != d->fontlist)
        given = copy.fontlist;
    XmRenderTable old_table = d->fontlist;
    bool rewrap = copy.wordwrap != d->wordwrap;
    d->wordwrap = copy.wordwrap;
    bool cursor_changed = copy.blinkrate != d->blinkrate || copy.cursor_position_visible != d->cursor_position_visible;
    d->blinkrate = copy.blinkrate;
    d->resizewidth = copy.resizewidth;
    d->resizeheight = copy.resizeheight;
    d->cursor_position_visible = copy.cursor_position_visible;
    if (cursor_changed) {
        // A new blink rate takes effect at once, from the on phase.
        if (d->hasfocus) {
            _XmRendTextChangeBlinkBehavior(tw, False);
            _XmRendTextChangeBlinkBehavior(tw, True);
        }
        show_cursor_as_it_stands(tw);
    }
    if (copy.rows != d->rows || copy.columns != d->columns) {
        if (copy.rows < 1 && copy.rows != d->rows) {
            XmeWarning(nw, (char*)"Number of rows must be greater than 0.");
            copy.rows = d->rows;
        }
        if (copy.columns < 1 && copy.columns != d->columns) {
            XmeWarning(nw, (char*)"Number of columns must be greater than 0.");
            copy.columns = d->columns;
        }
        d->rows = d->rows_set = copy.rows;
        d->columns = d->columns_set = copy.columns;
        Dimension pw, ph;
        SizeFromRowsCols(tw, &pw, &ph);
        tw->core.width = pw;
        tw->core.height = ph;
    }
    if (given) {
        d->fontlist = d->rendertable = XmRenderTableCopy(given, nullptr, 0);
        if (!LoadFontMetrics(tw)) {
            // Keep the table that worked.
            XmRenderTableFree(d->fontlist);
            d->fontlist = d->rendertable = old_table;
            XmeWarning(nw, (char*)"The new render table has no usable font; the old one is kept.");
        } else {
            FreeRenderTableGCs(nw, old_table);
            XmRenderTableFree(old_table);
            LoadRenderTableGCs(nw, d->fontlist);
            if (XtIsRealized(nw) && !d->use_fontset && d->font) {
                XSetFont(XtDisplay(nw), d->gc, static_cast<XFontStruct*>(d->font)->fid);
            }
            redisplay = True;
        }
    } else {
        d->fontlist = d->rendertable = old_table;
    }
    if (tw->text.tab_columns != ot->text.tab_columns) {
        LoadFontMetrics(tw);
        redisplay = True;
    }
    // Margins, shadow and highlight move the text area; new margins size the
    // widget again for its rows and columns.
    if (tw->text.margin_width != ot->text.margin_width || tw->text.margin_height != ot->text.margin_height) {
        Dimension pw, ph;
        SizeFromRowsCols(tw, &pw, &ph);
        tw->core.width = pw;
        tw->core.height = ph;
        redisplay = True;
    }
    if (tw->primitive.shadow_thickness != ot->primitive.shadow_thickness ||
        tw->primitive.highlight_thickness != ot->primitive.highlight_thickness)
        redisplay = True;
    // The text shown is laid out again, wrapped or not, from the top line's text.
    if (rewrap) {
        RefigureDependentInfo(tw);
        _XmRendTextRealignLineTable(tw);
        redisplay = True;
    }
    if (redisplay) {
        RefigureDependentInfo(tw);
        if (XtIsRealized(nw)) {
            _XmRendTextAdjustGC(tw);
            forget_cursor(tw);
            XClearArea(XtDisplay(nw), XtWindow(nw), 0, 0, 0, 0, True);
        }
    }
    return redisplay;
}

void OutputRealize(Widget w, XtValueMask* mask, XSetWindowAttributes* attrs)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    *mask |= CWBitGravity;
    attrs->bit_gravity = ForgetGravity;
    XtCreateWindow(w, InputOutput, CopyFromParent, *mask, attrs);
    LoadGCs(tw);
    MakeCursors(tw);
    LoadRenderTableGCs(w, d->fontlist);
}

void OutputDestroy(Widget w)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    if (d->timerid)
        XtRemoveTimeOut(d->timerid);
    _XmRendTextReleaseScrollBars(tw);
    for (GC gc : {d->gc, d->save_gc, d->imagegc, d->cursor_gc})
        if (gc)
            XFreeGC(XtDisplay(w), gc);
    if (d->stipple_tile)
        XFreePixmap(XtDisplay(w), d->stipple_tile);
    if (d->ibeam_off)
        XFreePixmap(XtDisplay(w), d->ibeam_off);
    release_stencils(tw);
    FreeRenderTableGCs(w, d->fontlist);
    XmRenderTableFree(d->fontlist);
    vexa_rend::forget_widget(w);
    XtRemoveEventHandler(w, FocusChangeMask, False, HandleFocusEvents, nullptr);
    XtRemoveEventHandler(w, NoEventMask, True, HandleGraphicsExposure, nullptr);
    XtFree(reinterpret_cast<char*>(d));
    XtFree(reinterpret_cast<char*>(tw->text.output));
    tw->text.output = nullptr;
}

void NotifyResized(Widget w, Boolean)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    // Wrapped lines break along the width, or down the height of a column.
    bool width_changed = vertical(tw) ? d->prevH != tw->core.height : d->prevW != tw->core.width;
    d->prevW = tw->core.width;
    d->prevH = tw->core.height;
    RefigureDependentInfo(tw);
    if (width_changed && _XmRendTextShouldWordWrap(tw))
        _XmRendTextRealignLineTable(tw);
    // The window's contents go with the old size.
    forget_cursor(tw);
    _XmRendTextRedisplayAll(tw);
    if (XtIsRealized(w))
        XClearArea(XtDisplay(w), XtWindow(w), 0, 0, 0, 0, True);
    if (_XmRendTextSourceIsScrolledWindow(tw)) {
        _XmRendTextChangeVSB(tw);
        _XmRendTextRedisplayHBar(tw);
    }
}

void OutputExpose(Widget w, XEvent*, Region)
{
    TW tw = tw_of(w);
    if (!XtIsRealized(w))
        return;
    // What the cursor covered goes back before the lines are drawn again
    // (where the server cleared them, the same text comes back anyway).
    restore_off_area(tw);
    _XmRendTextDrawShadow(tw);
    _XmRendTextRedisplayAll(tw);
}

} // namespace

extern "C" {

void _XmRendTextOutputCreate(Widget w, ArgList args, Cardinal num_args)
{
    TW tw = tw_of(w);
    auto* out = reinterpret_cast<XmRendTextOutput>(XtCalloc(1, sizeof(XmRendTextOutputRec)));
    auto* e = reinterpret_cast<OutputDataExt*>(XtCalloc(1, sizeof(OutputDataExt)));
    Data d = &e->rec;
    out->data = d;
    out->XYToPos = XYToPos;
    out->PosToXY = PosToXY;
    out->MeasureLine = MeasureLine;
    out->Draw = Draw;
    out->DrawInsertionPoint = DrawInsertionPoint;
    out->MakePositionVisible = MakePositionVisible;
    out->MoveLines = MoveLines;
    out->Invalidate = OutputInvalidate;
    out->GetPreferredSize = GetPreferredSize;
    out->GetValues = OutputGetValues;
    out->SetValues = OutputSetValues;
    out->realize = OutputRealize;
    out->destroy = OutputDestroy;
    out->resize = NotifyResized;
    out->expose = OutputExpose;
    tw->text.output = out;

    XtGetSubresources(w, d, nullptr, nullptr, output_resources, XtNumber(output_resources), args, num_args);
    if (d->scrollleftside == (Boolean)RT_DYNAMIC_BOOL)
        d->scrollleftside = False;
    XmRenderTable given = d->rendertable ? d->rendertable : d->fontlist;
    if (!given)
        given = XmeGetDefaultRenderTable(w, XmTEXT_FONTLIST);
    d->fontlist = d->rendertable = XmRenderTableCopy(given, nullptr, 0);
    if (!load_fonts_or_fallback(tw))
        XtAppError(XtWidgetToApplicationContext(w), "XmRendText: no usable font, not even the server's \"fixed\".");
    LoadRenderTableGCs(w, d->fontlist);

    d->cursor_on = 0;
    d->insertx = d->inserty = 0;
    d->refresh_ibeam_off = True;
    d->blinkstate = 0;
    d->hasfocus = False;
    d->hoffset = 0;
    d->voffset = 0;
    d->timerid = 0;
    if (d->rows < 0) {
        XmeWarning(w, (char*)"Number of rows must be greater than 0.");
        d->rows = 1;
    }
    if (d->columns < 0) {
        XmeWarning(w, (char*)"Number of columns must be greater than 0.");
        d->columns = 20;
    }
    d->rows_set = d->rows;
    d->columns_set = d->columns;
    Dimension pw, ph;
    SizeFromRowsCols(tw, &pw, &ph);
    if (tw->core.width == 0)
        tw->core.width = pw;
    if (tw->core.height == 0)
        tw->core.height = ph;
    RefigureDependentInfo(tw);
    d->prevW = tw->core.width;
    d->prevH = tw->core.height;

    _XmRendTextCreateScrollBars(tw);
    XtAddEventHandler(w, FocusChangeMask, False, HandleFocusEvents, nullptr);
    XtAddEventHandler(w, NoEventMask, True, HandleGraphicsExposure, nullptr);
}

void _XmRendTextCheckNewSize(XmRendTextWidget tw)
{
    Data d = tw->text.output->data;
    if (!d->resizewidth && !d->resizeheight)
        return;
    Widget w = w_of(tw);
    Dimension want_w, want_h;
    wanted_size(tw, &want_w, &want_h);
    if (!d->resizewidth)
        want_w = tw->core.width;
    if (!d->resizeheight)
        want_h = tw->core.height;
    if (want_w == tw->core.width && want_h == tw->core.height)
        return;
    if (!XtIsRealized(w) && !XtIsManaged(w)) {
        tw->core.width = want_w;
        tw->core.height = want_h;
        RefigureDependentInfo(tw);
        return;
    }
    Dimension got_w = 0, got_h = 0;
    XtGeometryResult r = XtMakeResizeRequest(w, want_w, want_h, &got_w, &got_h);
    if (r == XtGeometryAlmost)
        r = XtMakeResizeRequest(w, got_w, got_h, nullptr, nullptr);
    if (r == XtGeometryYes)
        NotifyResized(w, True);
}

void _XmRendTextPaintCursor(XmRendTextWidget tw)
{
    if (tw->text.output)
        show_cursor_as_it_stands(tw);
}

void _XmRendTextClearCursor(XmRendTextWidget tw)
{
    if (tw->text.output)
        restore_off_area(tw);
}

void _XmRendTextOutputGetSecResData(XmSecondaryResourceData* data)
{
    auto* rec = reinterpret_cast<XmSecondaryResourceData>(XtMalloc(sizeof(XmSecondaryResourceDataRec)));
    rec->resources = output_resources;
    rec->num_resources = XtNumber(output_resources);
    rec->name = const_cast<char*>("output");
    rec->res_class = const_cast<char*>("Output");
    rec->client_data = nullptr;
    rec->base_proc = nullptr;
    *data = rec;
}

Boolean _XmRendTextVertical(XmRendTextWidget tw)
{
    return XmDirectionMatch(tw->primitive.layout_direction, XmTOP_TO_BOTTOM_RIGHT_TO_LEFT);
}

int _XmRendTextLongestVisibleLine(XmRendTextWidget tw)
{
    int widest = 0;
    for (Cardinal i = 0; i < tw->text.number_lines; ++i)
        if (tw->text.line[i].extra)
            widest = std::max(widest, int(tw->text.line[i].extra->width));
    return widest;
}

int _XmRendTextGetNumberLines(XmRendTextWidget tw) { return tw->text.output->data->number_lines; }

void _XmRendTextMovingCursorPosition(XmRendTextWidget tw, XmTextPosition position)
{
    // Within selected text, past its first character, the cursor is drawn
    // in the background colour: in the foreground it would vanish in the
    // selection's fill. Called when the cursor moves and when highlights
    // change under it.
    const XmRendTextHighlightData& h = tw->text.highlight;
    Cardinal i = h.number;
    while (i > 1 && h.list[i - 1].position > position)
        --i;
    InvertImageGC(tw, i > 0 && h.list[i - 1].position != position && h.list[i - 1].mode == XmHIGHLIGHT_SELECTED);
}

Boolean _XmRendTextShouldWordWrap(XmRendTextWidget tw)
{
    Data d = tw->text.output->data;
    Widget parent = XtParent(w_of(tw));
    return d->wordwrap && tw->text.edit_mode != XmSINGLE_LINE_EDIT &&
        !(XmIsScrolledWindow(parent) && (vertical(tw) ? d->scrollvertical : d->scrollhorizontal)) &&
        !(vertical(tw) ? d->resizeheight : d->resizewidth);
}

XmTextPosition _XmRendTextFindLineEnd(XmRendTextWidget tw, XmTextPosition position, XmRendTextLineExtra* extra)
{
    // End of the real line: the newline's position or the end of the text.
    XmTextPosition end = (*tw->text.source->Scan)(tw->text.source, position, XmSELECT_LINE, XmsdRight, 1, False);
    if (extra)
        *extra = nullptr;
    if (!_XmRendTextShouldWordWrap(tw))
        return end;
    XmTextPosition next = _XmRendTextWrapBreak(tw, position, end);
    return next < end ? next : end;
}

XmTextPosition _XmRendTextWrapBreak(XmRendTextWidget tw, XmTextPosition start, XmTextPosition end)
{
    Data d = tw->text.output->data;
    int inner = vertical(tw) ? int(tw->core.height) - d->topmargin - d->bottommargin
                             : int(tw->core.width) - d->leftmargin - d->rightmargin;
    LineFont f = default_font(d); // breaking ignores per-line renditions
    std::string s = read_text(tw, start, end);
    XmTextPosition pos = start;
    XmTextPosition last_space = -1;
    XmTextPosition brk = end;
    // One step per character: across, or down a column.
    auto step = [&](size_t from, int nx) {
        if (brk != end)
            return;
        bool space = s[from] == ' ' || s[from] == '\t';
        if (nx > inner) {
            // Break after the last white space up to here, the overflowing
            // character included; without one, before this character.
            brk = space ? pos + 1 : last_space >= start ? last_space + 1 : pos > start ? pos : pos + 1;
            return;
        }
        if (space)
            last_space = pos;
        ++pos;
    };
    if (vertical(tw)) {
        int y = 0;
        for (size_t i = 0; i < s.size() && brk == end;) {
            int nb = char_bytes(s.data() + i, int(s.size() - i));
            y = advance_down(d, f, s.data() + i, nb, y);
            step(i, y);
            i += size_t(nb);
        }
    } else {
        lay_out(
            d, f, s.data(), s.size(), 0, [&](const Piece& p) { step(p.from, p.x1); }, true);
    }
    return brk;
}

Boolean _XmRendTextGetDisplayRect(Widget w, XRectangle* rect)
{
    GetRect(tw_of(w), rect);
    return True;
}

Boolean _XmRendTextGetBaselines(Widget w, Dimension** baselines, int* line_count)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    int n = std::max(1, int(tw->text.number_lines));
    auto* list = reinterpret_cast<Dimension*>(XtMalloc(Cardinal(sizeof(Dimension) * size_t(n))));
    for (int i = 0; i < n; ++i)
        list[i] = vertical(tw) ? Dimension(std::max(0, column_left(tw, i) + int(d->linewidth) / 2))
                               : Dimension(d->topmargin + i * d->lineheight + d->font_ascent);
    *baselines = list;
    *line_count = n;
    return True;
}

void _XmRendTextMarginsProc(Widget w, XmBaselineMargins* margins)
{
    TW tw = tw_of(w);
    Data d = tw->text.output->data;
    if (margins->get_or_set == XmBASELINE_SET) {
        tw->text.margin_height = margins->margin_top;
        set_margins(tw);
        return;
    }
    margins->margin_top = tw->text.margin_height;
    margins->margin_bottom = tw->text.margin_height;
    margins->text_height = Dimension(d->font_ascent + d->font_descent);
    margins->shadow = tw->primitive.shadow_thickness;
    margins->highlight = tw->primitive.highlight_thickness;
}

void _XmRendTextChangeHOffset(XmRendTextWidget tw, int length)
{
    Data d = tw->text.output->data;
    if (vertical(tw)) {
        // Across columns: whole lines, one per column width.
        int lines = length / std::max(1, int(d->linewidth));
        if (lines)
            _XmRendTextSetTopCharacter(w_of(tw), _XmRendTextFindScroll(tw, tw->text.top_character, lines));
        return;
    }
    int inner = std::max(1, int(tw->core.width) - d->leftmargin - d->rightmargin);
    int widest = _XmRendTextLongestVisibleLine(tw);
    int nh = d->hoffset + length;
    nh = std::min(nh, std::max(0, widest - inner));
    nh = std::max(nh, 0);
    if (nh == d->hoffset)
        return;
    d->hoffset = nh;
    _XmRendTextRedisplayAll(tw);
    if (!tw->text.hsbar_scrolling)
        _XmRendTextChangeHSB(tw);
}

void _XmRendTextChangeVOffset(XmRendTextWidget tw, int length)
{
    Data d = tw->text.output->data;
    if (vertical(tw)) {
        // Down the columns, in pixels, up to the tallest visible column.
        int inner = std::max(1, int(tw->core.height) - d->topmargin - d->bottommargin);
        int nv = std::min(d->voffset + length, std::max(0, _XmRendTextLongestVisibleLine(tw) - inner));
        nv = std::max(nv, 0);
        if (nv == d->voffset)
            return;
        d->voffset = nv;
        _XmRendTextRedisplayAll(tw);
        if (!tw->text.vsbar_scrolling)
            _XmRendTextChangeVSB(tw);
        return;
    }
    // In horizontal layout scroll by whole lines.
    int lines = length / std::max(1, int(d->lineheight));
    if (lines)
        _XmRendTextSetTopCharacter(w_of(tw), _XmRendTextFindScroll(tw, tw->text.top_character, lines));
}

void _XmRendTextChangeBlinkBehavior(XmRendTextWidget tw, Boolean newvalue)
{
    Data d = tw->text.output->data;
    if (newvalue && d->blinkrate != 0 && d->timerid == 0)
        d->timerid = XtAppAddTimeOut(XtWidgetToApplicationContext(w_of(tw)), d->blinkrate, HandleTimer, tw);
    else if (!newvalue && d->timerid) {
        XtRemoveTimeOut(d->timerid);
        d->timerid = 0;
    }
    d->blinkstate = 0;
}

void _XmRendTextResetClipOrigin(XmRendTextWidget tw, XmTextPosition position, Boolean clip_mask_reset)
{
    Widget w = w_of(tw);
    Data d = tw->text.output->data;
    if (!XtIsRealized(w) || !d->cursor_gc)
        return;
    if (clip_mask_reset)
        XSetClipMask(XtDisplay(w), d->cursor_gc, None);
    CursorPlace p;
    if (place_cursor(tw, position, current_look(tw), &p))
        XSetTSOrigin(XtDisplay(w), d->cursor_gc, p.origin_x, p.origin_y);
}

void _XmRendTextAdjustGC(XmRendTextWidget tw)
{
    Data d = tw->text.output->data;
    if (!XtIsRealized(w_of(tw)) || !d->gc)
        return;
    SetNormGC(tw, d->gc, true, false);
    SetMarginGC(tw, d->gc);
    SetNormGC(tw, d->save_gc, true, false);
    SetFullGC(tw, d->save_gc);
    SetInvGC(tw, d->imagegc);
    SetMarginGC(tw, d->imagegc);
}

void _XmRendTextToggleCursorGC(Widget widget)
{
    TW tw = tw_of(widget);
    Data d = tw->text.output->data;
    if (!d->cursor_gc)
        return;
    Display* dpy = XtDisplay(widget);
    CursorLook look = current_look(tw);
    Pixel fg = tw->primitive.foreground, bg = tw->core.background_pixel;
    XGCValues v;
    XtGCMask m = GCFunction | GCForeground | GCFillStyle;
    if (look.overstrike && !vertical(tw)) {
        // The block turns the text's colours over.
        v.function = GXxor;
        v.foreground = fg ^ bg;
        v.fill_style = look.dimmed ? FillStippled : FillSolid;
        if (look.dimmed) {
            v.stipple = d->stipple_tile;
            m |= GCStipple;
        }
    } else {
        v.function = GXcopy;
        v.foreground = look.inverted ? bg : fg;
        if (vertical(tw)) {
            v.fill_style = look.dimmed ? FillStippled : FillSolid;
            v.stipple = d->stipple_tile;
        } else {
            v.fill_style = FillStippled;
            v.stipple = look.dimmed ? d->add_mode_cursor : d->cursor;
        }
        if (v.stipple && v.stipple != XmUNSPECIFIED_PIXMAP)
            m |= GCStipple;
        else
            v.fill_style = FillSolid;
    }
    XChangeGC(dpy, d->cursor_gc, m, &v);
}

void _XmRendTextDrawShadow(XmRendTextWidget tw)
{
    Widget w = w_of(tw);
    if (!XtIsRealized(w))
        return;
    int ht = tw->primitive.highlight_thickness;
    XmeDrawShadows(XtDisplay(w), XtWindow(w), tw->primitive.top_shadow_GC, tw->primitive.bottom_shadow_GC, Position(ht),
                   Position(ht), Dimension(std::max(0, int(tw->core.width) - 2 * ht)),
                   Dimension(std::max(0, int(tw->core.height) - 2 * ht)), tw->primitive.shadow_thickness, XmSHADOW_IN);
    // The focus highlight around it goes with an exposure too.
    auto* pc = reinterpret_cast<XmPrimitiveWidgetClass>(XtClass(w));
    if (tw->primitive.highlighted && pc->primitive_class.border_highlight)
        (*pc->primitive_class.border_highlight)(w);
}

} // extern "C"
