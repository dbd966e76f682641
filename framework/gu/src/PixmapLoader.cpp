#include "gu/PixmapLoader.h"

#include <Xm/Xm.h>
#include <X11/xpm.h>
#include <cstring>
#include <vector>

namespace {
#include "pictures.inc"

// The pictures share a handful of colours: each is asked of the server
// once per display and colormap, not once for every picture that uses it.
// The cached colours are kept for the life of the process, as the
// pictures drawn with them are; they are never given back.
struct CachedColor {
    Display *display;
    Colormap colormap;
    unsigned short red, green, blue;
    Pixel pixel;
};

std::vector<CachedColor> &cachedColors()
{
    static std::vector<CachedColor> colors;
    return colors;
}

int allocColor(Display *dpy, Colormap cmap, char *name, XColor *color, void *)
{
    if (name && !XParseColor(dpy, cmap, name, color))
        return -1;
    for (const CachedColor &c : cachedColors()) {
        if (c.display == dpy && c.colormap == cmap && c.red == color->red && c.green == color->green &&
            c.blue == color->blue) {
            color->pixel = c.pixel;
            return 1;
        }
    }
    XColor asked = *color;
    if (!XAllocColor(dpy, cmap, color))
        return 0;
    cachedColors().push_back({dpy, cmap, asked.red, asked.green, asked.blue, color->pixel});
    return 1;
}

// The cache holds the colours: a failed picture does not free them.
int keepColors(Display *, Colormap, Pixel *, int, void *) { return 0; }

const Picture *find(const char *name)
{
    if (!name || !*name)
        return nullptr;
    for (const Picture &p : pictures)
        if (std::strcmp(p.name, name) == 0)
            return &p;
    return nullptr;
}
} // namespace

bool PixmapLoader::exists(const char *name) { return find(name) != nullptr; }

Pixmap PixmapLoader::load(Widget w, const char *name, unsigned int *width, unsigned int *height)
{
    const Picture *p = find(name);
    // Gadgets have no window or colours of their own: use the parent's.
    while (w && !XtIsWidget(w))
        w = XtParent(w);
    if (!p || !w)
        return XmUNSPECIFIED_PIXMAP;
    Screen *screen = XtScreen(w);
    Display *dpy = DisplayOfScreen(screen);
    Pixel background = WhitePixelOfScreen(screen);
    Colormap cmap = DefaultColormapOfScreen(screen);
    int depth = DefaultDepthOfScreen(screen);
    XtVaGetValues(w, XmNbackground, &background, XmNcolormap, &cmap, XmNdepth, &depth, nullptr);

    XpmColorSymbol symbol = {};
    symbol.name = (char *)"background";
    symbol.value = nullptr;
    symbol.pixel = background;
    XpmAttributes attrs = {};
    attrs.valuemask = XpmColorSymbols | XpmColormap | XpmDepth | XpmCloseness | XpmAllocColor | XpmFreeColors;
    attrs.alloc_color = allocColor;
    attrs.free_colors = keepColors;
    attrs.colorsymbols = &symbol;
    attrs.numsymbols = 1;
    attrs.colormap = cmap;
    attrs.depth = (unsigned int)depth;
    attrs.closeness = 40000;

    Pixmap pixmap = 0, mask = 0;
    int rc =
        XpmCreatePixmapFromData(dpy, RootWindowOfScreen(screen), const_cast<char **>(p->data), &pixmap, &mask, &attrs);
    if (mask)
        XFreePixmap(dpy, mask);
    if (rc < XpmSuccess || !pixmap) {
        XpmFreeAttributes(&attrs);
        return XmUNSPECIFIED_PIXMAP;
    }
    if (width)
        *width = attrs.width;
    if (height)
        *height = attrs.height;
    XpmFreeAttributes(&attrs);
    return pixmap;
}
