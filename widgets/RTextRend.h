// Internal helpers of the rendition module shared with the output object.
#pragma once

#include <Xm/Xm.h>

#include <cstddef>

namespace vexa_rend {

// What the widget uses of a rendition.
struct Info {
    XmFontType type = XmFONT_IS_FONT;
    XtPointer font = nullptr; // XFontStruct*, XFontSet or a client-side font
    Pixel fg = XmUNSPECIFIED_PIXEL;
    Pixel bg = XmUNSPECIFIED_PIXEL;
    unsigned char underline = XmAS_IS;
    unsigned char strike = XmAS_IS;
};

Info info(XmRendition r);
// A core font or font set that the widget can measure and draw with; warns
// once per widget about client-side fonts.
bool usable_font(Widget w, const Info& i);
// The rendition's context for `w`'s screen and depth (any screen when `w`
// is null), or null.
GC gc_for(Widget w, XmRendition r);
// What the widget uses of a font set in a multibyte locale, found once per
// set: the width of its digits, and the face it draws ASCII text in when
// that is the ISO 8859-1 face (null otherwise), which measures and draws
// ASCII text without the locale's conversions.
struct FontSetFacts {
    int digit = 1;
    XFontStruct* ascii = nullptr;
};
const FontSetFacts& facts(XFontSet set);
// Drops the per-widget warning memory.
void forget_widget(Widget w);
// Number of rendition contexts alive (for tests of sharing).
size_t gc_count();

} // namespace vexa_rend
