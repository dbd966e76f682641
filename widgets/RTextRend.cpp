// Per-line renditions of the rendition text widget: asking the application
// for a line's rendition, the graphics context of each rendition, and the
// drawing of text runs with their underline and strike-through.
#include <Xm/RendTextP.h>
#include <Xm/XmP.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "MotifPrivate.h"
#include "RTextRend.h"

namespace {

// Motif's rendition record has no room of ours, so each record's graphics
// context lives here, keyed by the record, screen and depth, with the widgets
// that hold it. All copies of a render table share their records, hence
// one context per rendition across widgets.
struct GCKey {
    const void* record;
    Screen* screen;
    int depth;
    bool operator<(const GCKey& o) const
    {
        return std::tie(record, screen, depth) < std::tie(o.record, o.screen, o.depth);
    }
};
struct GCEntry {
    GC gc = nullptr;
    std::set<Widget> holders;
};
// Never destroyed: widgets still alive when the process exits keep their
// GCs, and a map torn down by static destruction would lose them.
std::map<GCKey, GCEntry>& g_gcs = *new std::map<GCKey, GCEntry>;

// Missing-rendition warnings already given, per widget and tag.
std::map<Widget, std::set<std::string>> g_warned;

// Dereferences the handle so the key is the shared record, not the handle itself;
// LoadRenderTableGCs frees its handle right after keying, and later lookups use a fresh handle
// from a different call that points at the same record.
const void* record_of(XmRendition r) { return r ? static_cast<const void*>(*r) : nullptr; }

GCKey key_for(Widget w, XmRendition r) { return GCKey{record_of(r), XtScreen(w), int(w->core.depth)}; }

// True only the first time a text is recorded for `w`. Internal keys start with a control byte and
// tag keys with "tag:", so a tag can never silence an internal warning.
bool warn_once(Widget w, const std::string& what) { return g_warned[w].insert(what).second; }

// An unspecified rendition colour falls back to the widget's primitive foreground, which assumes
// `w` is a primitive widget.
Pixel fg_of(Widget w, const vexa_rend::Info& i)
{
    return i.fg == XmUNSPECIFIED_PIXEL ? reinterpret_cast<XmPrimitiveWidget>(w)->primitive.foreground : i.fg;
}

Pixel bg_of(Widget w, const vexa_rend::Info& i)
{
    return i.bg == XmUNSPECIFIED_PIXEL ? w->core.background_pixel : i.bg;
}

// Confines drawing to the area inside the four margins. A negative size clamps to zero; for
// example, width 20 with left and right margins of 15 and 10 gives -5, so nothing is drawn. The
// clip stays on the context after the call.
void clip_to_text_area(Widget w, GC gc)
{
    XmRendTextOutputData d = RT_OutData(w);
    XRectangle r;
    r.x = Position(d->leftmargin);
    r.y = Position(d->topmargin);
    int width = int(w->core.width) - d->leftmargin - d->rightmargin;
    int height = int(w->core.height) - d->topmargin - d->bottommargin;
    r.width = Dimension(width > 0 ? width : 0);
    r.height = Dimension(height > 0 ? height : 0);
    XSetClipRectangles(XtDisplay(w), gc, 0, 0, &r, 1, Unsorted);
}

// Foreground and font of a rendition's context brought up to date; an
// unspecified rendition foreground takes `w`'s foreground when `w` is given.
void validate(Widget w, Display* dpy, XmRendition r, Boolean font_is_fontset)
{
    if (!r)
        return;
    GC gc = vexa_rend::gc_for(w, r);
    if (!gc)
        return;
    vexa_rend::Info i = vexa_rend::info(r);
    XGCValues v;
    // The current values are read first so foreground and font are only sent to the server when
    // they differ.
    XGetGCValues(dpy, gc, GCForeground | GCFont, &v);
    Pixel fg = i.fg;
    // With no widget (the ValidateGC path), an unspecified foreground stays unspecified and the
    // context's foreground is left alone.
    if (fg == XmUNSPECIFIED_PIXEL && w)
        fg = fg_of(w, i);
    if (fg != XmUNSPECIFIED_PIXEL && v.foreground != fg)
        XSetForeground(dpy, gc, fg);
    // Only a plain font is set; a font set's context keeps whatever font it has.
    if (!font_is_fontset && i.type == XmFONT_IS_FONT && i.font) {
        auto* fs = static_cast<XFontStruct*>(i.font);
        if (v.font != fs->fid)
            XSetFont(dpy, gc, fs->fid);
    }
}

// True when every byte is below 0x80, and also for an empty run.
bool ascii(const char* s, int n)
{
    for (int i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return false;
    return true;
}

// Text in a font set; ASCII text in the set's ISO 8859-1 face straight
// away, as the set itself would draw it. A font set's context carries no
// font of its own, so setting one changes nothing else.
void draw_multibyte(Display* dpy, Window win, XFontSet set, GC gc, int x, int y, const char* text, int length)
{
    // In a single-byte locale, or when facts found no ISO 8859-1 face with matching digit width,
    // text always goes through XmbDrawString.
    if (MB_CUR_MAX > 1 && ascii(text, length))
        if (XFontStruct* face = vexa_rend::facts(set).ascii) {
            XSetFont(dpy, gc, face->fid);
            XDrawString(dpy, win, gc, x, y, text, length);
            return;
        }
    XmbDrawString(dpy, win, set, gc, x, y, text, length);
}

} // namespace

namespace vexa_rend {

// The locals are preset so that any value the retrieve does not write leaves the Info with
// XmFONT_IS_FONT, no font, unspecified colours and XmAS_IS lines. A null rendition returns a
// default Info.
Info info(XmRendition r)
{
    Info i;
    if (!r)
        return i;
    Arg a[6];
    XmFontType type = XmFONT_IS_FONT;
    XtPointer font = nullptr;
    Pixel fg = XmUNSPECIFIED_PIXEL, bg = XmUNSPECIFIED_PIXEL;
    unsigned char under = XmAS_IS, strike = XmAS_IS;
    XtSetArg(a[0], XmNfontType, &type);
    XtSetArg(a[1], XmNfont, &font);
    XtSetArg(a[2], XmNrenditionForeground, &fg);
    XtSetArg(a[3], XmNrenditionBackground, &bg);
    XtSetArg(a[4], XmNunderlineType, &under);
    XtSetArg(a[5], XmNstrikethruType, &strike);
    XmRenditionRetrieve(r, a, 6);
    i.type = type;
    // XmAS_IS comes back for a rendition without a font.
    i.font = (font == reinterpret_cast<XtPointer>(XmAS_IS)) ? nullptr : font;
    i.fg = fg;
    i.bg = bg;
    i.underline = under;
    i.strike = strike;
    return i;
}

// Only a plain font or a font set with a non-null font counts. Any other type is refused, with one
// warning per widget.
bool usable_font(Widget w, const Info& i)
{
    if (!i.font)
        return false;
    if (i.type == XmFONT_IS_FONT || i.type == XmFONT_IS_FONTSET)
        return true;
    // Client-side fonts are not drawn here; the line keeps the widget's font.
    if (warn_once(w, "\x01xft"))
        XtAppWarning(XtWidgetToApplicationContext(w),
                     "RenderTextWidget: a rendition with a client-side (Xft) font is drawn in the "
                     "widget's default font.");
    return false;
}

// With a widget the lookup is exact on record, screen and depth. Without one, the first entry for
// the record in map order is taken, whatever its screen or depth.
GC gc_for(Widget w, XmRendition r)
{
    if (!r)
        return nullptr;
    if (w) {
        auto it = g_gcs.find(key_for(w, r));
        return it == g_gcs.end() ? nullptr : it->second.gc;
    }
    for (auto& [k, e] : g_gcs)
        if (k.record == record_of(r))
            return e.gc;
    return nullptr;
}

// Caches up to 16 font sets, matched by both pointer and base name list, and evicts the oldest
// when full.
const FontSetFacts& facts(XFontSet set)
{
    // A set made where a freed one was has other base names.
    struct Known {
        XFontSet set;
        std::string names;
        FontSetFacts facts;
    };
    static std::vector<Known>& known = *new std::vector<Known>;
    const char* names = XBaseFontNameListOfFontSet(set);
    for (const Known& k : known)
        if (k.set == set && k.names == (names ? names : ""))
            return k.facts;
    if (known.size() >= 16)
        known.erase(known.begin());
    FontSetFacts f;
    // Measuring loads the face of the digits, which is the set's first.
    f.digit = std::max(1, XmbTextEscapement(set, "0", 1));
    XFontStruct** fonts = nullptr;
    char** fontNames = nullptr;
    // The first face becomes the ASCII shortcut only if its name ends in "-iso8859-1" in any case
    // and its "0" is exactly as wide as the set's. This way the shortcut draws with the same
    // advance the set would.
    if (XFontsOfFontSet(set, &fonts, &fontNames) > 0 && fonts[0] && fonts[0]->fid && fontNames[0]) {
        std::string first = fontNames[0];
        for (char& c : first)
            c = char(std::tolower(static_cast<unsigned char>(c)));
        if (first.size() > 10 && first.compare(first.size() - 10, 10, "-iso8859-1") == 0 &&
            XTextWidth(fonts[0], "0", 1) == f.digit)
            f.ascii = fonts[0];
    }
    known.push_back({set, names ? names : "", f});
    return known.back().facts;
}

// Only the warning record is dropped; a widget's contexts are released through FreeRenderTableGCs.
void forget_widget(Widget w) { g_warned.erase(w); }

size_t gc_count() { return g_gcs.size(); }

} // namespace vexa_rend

extern "C" {

XmRendition GetRenditionAtLine(Widget w, int line)
{
    auto tw = reinterpret_cast<XmRendTextWidget>(w);
    Boolean found = False;
    XmStringTag tag = nullptr;
    XmRendTextRenditionCallbackStruct cb;
    cb.found = &found;
    cb.tag = &tag;
    cb.line = line + 1;
    cb.reason = 0;
    cb.event = nullptr;
    // With no callbacks registered, `found` stays False, no rendition is returned and the
    // missing-tag warning is given.
    if (XtHasCallbacks(w, XmNconfigureRenditionCallback) == XtCallbackHasSome)
        XtCallCallbackList(w, tw->text.configure_rendition_callback, &cb);
    XmRendition r = nullptr;
    if (found && tag && RT_OutData(w)->rendertable)
        r = XmRenderTableGetRendition(RT_OutData(w)->rendertable, tag);
    // The tag is part of the key, so each missing tag warns once per widget; an empty or absent
    // tag shares the key "tag:".
    if (!r && warn_once(w, std::string("tag:") + (tag ? tag : ""))) {
        char msg[256];
        std::snprintf(msg, sizeof msg, "rendition is null for tag (%s) at line (%d)!!\n", tag ? tag : "", line);
        XtAppWarning(XtWidgetToApplicationContext(w), msg);
    }
    return r;
}

void FreeRendition(XmRendition rendition)
{
    if (rendition)
        XmRenditionFree(rendition);
}

// Needs a realized widget because the context is created on its window. Each tag's record gets one
// shared context, created only for its first holder; later widgets just join the holders. The
// foreground and background come from the rendition, or else the widget's. The font comes from the
// rendition's plain font, or else the widget's non-set font; a font set's context gets no font.
void LoadRenderTableGCs(Widget w, XmRenderTable table)
{
    if (!table || !XtIsRealized(w))
        return;
    XmStringTag* tags = nullptr;
    int n = XmRenderTableGetTags(table, &tags);
    XmRendTextOutputData d = RT_OutData(w);
    for (int k = 0; k < n; ++k) {
        XmRendition r = XmRenderTableGetRendition(table, tags[k]);
        // Each tag string is freed as soon as its rendition is fetched; the array itself is freed
        // after the loop.
        XtFree(tags[k]);
        if (!r)
            continue;
        GCEntry& e = g_gcs[key_for(w, r)];
        e.holders.insert(w);
        if (!e.gc) {
            vexa_rend::Info i = vexa_rend::info(r);
            XGCValues v;
            XtGCMask mask = GCFunction | GCGraphicsExposures | GCForeground | GCBackground;
            v.function = GXcopy;
            v.graphics_exposures = True;
            v.foreground = fg_of(w, i);
            v.background = bg_of(w, i);
            if (i.type != XmFONT_IS_FONTSET) {
                if (i.type == XmFONT_IS_FONT && i.font) {
                    v.font = static_cast<XFontStruct*>(i.font)->fid;
                    mask |= GCFont;
                } else if (!d->use_fontset && d->font) {
                    v.font = static_cast<XFontStruct*>(d->font)->fid;
                    mask |= GCFont;
                }
            }
            e.gc = XCreateGC(XtDisplay(w), XtWindow(w), mask, &v);
        }
        // Only this handle is released; the context stays in the map under the record.
        XmRenditionFree(r);
    }
    XtFree(reinterpret_cast<char*>(tags));
}

// Drops `w` from each rendition's holders. The context is freed and its entry erased only when no
// widget holds it, so widgets sharing a render table keep theirs.
void FreeRenderTableGCs(Widget w, XmRenderTable table)
{
    if (!table)
        return;
    XmStringTag* tags = nullptr;
    int n = XmRenderTableGetTags(table, &tags);
    for (int k = 0; k < n; ++k) {
        XmRendition r = XmRenderTableGetRendition(table, tags[k]);
        XtFree(tags[k]);
        if (!r)
            continue;
        auto it = g_gcs.find(key_for(w, r));
        if (it != g_gcs.end()) {
            it->second.holders.erase(w);
            if (it->second.holders.empty()) {
                if (it->second.gc)
                    XFreeGC(XtDisplay(w), it->second.gc);
                g_gcs.erase(it);
            }
        }
        XmRenditionFree(r);
    }
    XtFree(reinterpret_cast<char*>(tags));
}

// No widget is passed, so the context is found by record alone and an unspecified foreground is
// not filled in.
void ValidateGC(Display* display, XmRendition rendition, Boolean font_is_fontset)
{
    validate(nullptr, display, rendition, font_is_fontset);
}

// Draws one run with the rendition's shared context. Without a rendition or context, the widget's
// own context is borrowed, recoloured and restored at the end. In selected mode the text is drawn
// in the widget background colour with the run colour as background, and then the foreground is
// set back. Font choice falls from the rendition's usable font to the widget's font set or font;
// with neither, nothing is drawn.
void DrawString(Widget w, XmHighlightMode mode, XmRendition rendition, int x, int y, char* text, int length,
                Boolean stipple)
{
    Display* dpy = XtDisplay(w);
    XmRendTextOutputData d = RT_OutData(w);
    Pixel widget_fg = reinterpret_cast<XmPrimitiveWidget>(w)->primitive.foreground;
    Pixel widget_bg = w->core.background_pixel;
    vexa_rend::Info i = vexa_rend::info(rendition);
    bool fontset = rendition && i.type == XmFONT_IS_FONTSET;
    GC gc = nullptr;
    bool borrowed = false; // the widget's own context, restored below
    Pixel run_fg = widget_fg;
    if (rendition) {
        validate(w, dpy, rendition, fontset);
        gc = vexa_rend::gc_for(w, rendition);
        run_fg = fg_of(w, i);
        if (!gc) {
            if (warn_once(w, "\x01nogc"))
                XtAppWarning(XtWidgetToApplicationContext(w),
                             "RenderTextWidget:DrawString - NO GC for the rendition!\n");
            gc = d->gc;
            borrowed = true;
            // Selected mode skips this because its colours are set after clipping, for both
            // borrowed and shared contexts.
            if (mode != XmHIGHLIGHT_SELECTED) {
                XSetForeground(dpy, gc, run_fg);
                XSetBackground(dpy, gc, widget_bg);
            }
        }
    } else {
        if (warn_once(w, "\x01nodraw"))
            XtAppWarning(XtWidgetToApplicationContext(w),
                         "RenderTextWidget:DrawString - rendition not found, using default\n");
        gc = d->gc;
        borrowed = true;
        if (mode != XmHIGHLIGHT_SELECTED) {
            XSetForeground(dpy, gc, widget_fg);
            XSetBackground(dpy, gc, widget_bg);
        }
    }
    clip_to_text_area(w, gc);
    if (mode == XmHIGHLIGHT_SELECTED) {
        XSetForeground(dpy, gc, widget_bg);
        XSetBackground(dpy, gc, run_fg);
    }
    if (stipple) {
        XSetFillStyle(dpy, gc, FillStippled);
        XSetStipple(dpy, gc, _XmGetInsensitiveStippleBitmap(w));
    }
    bool drawn = false;
    if (rendition && vexa_rend::usable_font(w, i)) {
        if (i.type == XmFONT_IS_FONTSET) {
            draw_multibyte(dpy, XtWindow(w), static_cast<XFontSet>(i.font), gc, x, y, text, length);
        } else {
            // The font is set on every draw, since a shared or borrowed context may hold another
            // font from an earlier run.
            XSetFont(dpy, gc, static_cast<XFontStruct*>(i.font)->fid);
            XDrawString(dpy, XtWindow(w), gc, x, y, text, length);
        }
        drawn = true;
    }
    if (!drawn) {
        if (d->use_fontset && d->font) {
            draw_multibyte(dpy, XtWindow(w), static_cast<XFontSet>(d->font), gc, x, y, text, length);
        } else if (d->font) {
            XSetFont(dpy, gc, static_cast<XFontStruct*>(d->font)->fid);
            XDrawString(dpy, XtWindow(w), gc, x, y, text, length);
        }
    }
    // The foreground goes back to the run colour so the next unselected run on this shared context
    // draws normally.
    if (mode == XmHIGHLIGHT_SELECTED)
        XSetForeground(dpy, gc, run_fg);
    if (stipple)
        XSetFillStyle(dpy, gc, FillSolid);
    if (borrowed) {
        XSetForeground(dpy, gc, widget_fg);
        XSetBackground(dpy, gc, widget_bg);
        // Only a plain widget font is put back; with a font set the borrowed context keeps
        // whatever font the ASCII shortcut may have set.
        if (!d->use_fontset && d->font)
            XSetFont(dpy, gc, static_cast<XFontStruct*>(d->font)->fid);
    }
}

// Draws underline and strike-through for a run, skipping runs that have no line style, no width,
// or vertical layout. The context and colours are chosen as in DrawString, but only the foreground
// is changed, since solid lines use no background.
void DrawStringStyle(Widget w, XmHighlightMode mode, XmRendition rendition, int x, int y, int width, Boolean stipple)
{
    if (!rendition) {
        if (warn_once(w, "\x01nostyle"))
            XtAppWarning(XtWidgetToApplicationContext(w),
                         "RenderTextWidget:DrawStringStyle - rendition not found, using default\n");
        return;
    }
    vexa_rend::Info i = vexa_rend::info(rendition);
    // XmAS_IS counts as no line here, as does XmNO_LINE; any other value, single or double, draws
    // one line.
    bool underline = i.underline != XmNO_LINE && i.underline != XmAS_IS;
    bool strike = i.strike != XmNO_LINE && i.strike != XmAS_IS;
    if (!underline && !strike)
        return;
    if (width <= 0)
        return;
    // Columns of text carry no style lines.
    if (_XmRendTextVertical(reinterpret_cast<XmRendTextWidget>(w)))
        return;
    Display* dpy = XtDisplay(w);
    XmRendTextOutputData d = RT_OutData(w);
    Pixel widget_fg = reinterpret_cast<XmPrimitiveWidget>(w)->primitive.foreground;
    Pixel widget_bg = w->core.background_pixel;
    Pixel run_fg = fg_of(w, i);
    validate(w, dpy, rendition, i.type == XmFONT_IS_FONTSET);
    GC gc = vexa_rend::gc_for(w, rendition);
    bool borrowed = false;
    if (!gc) {
        if (warn_once(w, "\x01nogcstyle"))
            XtAppWarning(XtWidgetToApplicationContext(w),
                         "RenderTextWidget:DrawStringStyle - NO GC for the rendition!\n");
        gc = d->gc;
        borrowed = true;
        if (mode != XmHIGHLIGHT_SELECTED)
            XSetForeground(dpy, gc, run_fg);
    }
    clip_to_text_area(w, gc);
    if (mode == XmHIGHLIGHT_SELECTED)
        XSetForeground(dpy, gc, widget_bg);
    if (stipple) {
        XSetFillStyle(dpy, gc, FillStippled);
        XSetStipple(dpy, gc, _XmGetInsensitiveStippleBitmap(w));
    }
    // Width 0 asks for the server's thin line, one pixel wide, solid with butt caps.
    XSetLineAttributes(dpy, gc, 0, LineSolid, CapButt, JoinMiter);
    if (underline)
        XDrawLine(dpy, XtWindow(w), gc, x, y, x + width, y);
    if (strike) {
        // The strike sits about half a line above the descent line: with descent 3 and line height
        // 16 it falls at y + 3 - 8 - 1, that is 6 pixels above y.
        int sy = y + int(d->font_descent) - int(d->lineheight) / 2 - 1;
        XDrawLine(dpy, XtWindow(w), gc, x, sy, x + width, sy);
    }
    if (mode == XmHIGHLIGHT_SELECTED)
        XSetForeground(dpy, gc, run_fg);
    if (stipple)
        XSetFillStyle(dpy, gc, FillSolid);
    // A borrowed context gets the widget foreground back; its clip and line attributes are left as
    // set here.
    if (borrowed)
        XSetForeground(dpy, gc, widget_fg);
}

} // extern "C"
