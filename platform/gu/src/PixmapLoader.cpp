/*
 * Turns pictures from a built-in named table into X pixmaps for a widget. find scans the table by
 * name. load climbs to the nearest real widget and reads its background, colormap and depth. It
 * then has Xpm render the picture with the "background" colour symbol set to that background. Any
 * failure answers XmUNSPECIFIED_PIXMAP, and a returned pixmap is not freed here.
 */
#include "gu/PixmapLoader.h"

#include <Xm/Xm.h>
#include <X11/xpm.h>
#include <cstring>

namespace {
#include "pictures.inc"

const Picture *find(const char *name)
{
    // A null or empty name answers no picture without scanning.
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
    // These screen defaults stand when the widget's resources leave a value unset.
    Pixel background = WhitePixelOfScreen(screen);
    Colormap cmap = DefaultColormapOfScreen(screen);
    int depth = DefaultDepthOfScreen(screen);
    XtVaGetValues(w, XmNbackground, &background, XmNcolormap, &cmap, XmNdepth, &depth, nullptr);

    XpmColorSymbol symbol = {};
    // Picture colours given by the symbolic name "background" take the widget's background pixel,
    // so they blend in.
    symbol.name = (char *)"background";
    symbol.value = nullptr;
    symbol.pixel = background;
    XpmAttributes attrs = {};
    attrs.valuemask = XpmColorSymbols | XpmColormap | XpmDepth | XpmCloseness;
    attrs.colorsymbols = &symbol;
    attrs.numsymbols = 1;
    attrs.colormap = cmap;
    attrs.depth = (unsigned int)depth;
    // Closeness lets Xpm accept a nearby existing colour when it cannot allocate the exact one.
    attrs.closeness = 40000;

    Pixmap pixmap = 0, mask = 0;
    int rc =
        XpmCreatePixmapFromData(dpy, RootWindowOfScreen(screen), const_cast<char **>(p->data), &pixmap, &mask, &attrs);
    // The shape mask is not handed back, so it is freed at once.
    if (mask)
        XFreePixmap(dpy, mask);
    // Positive Xpm codes, such as a colour warning, still count as success, and only negative
    // codes fail.
    if (rc < XpmSuccess || !pixmap) {
        XpmFreeAttributes(&attrs);
        return XmUNSPECIFIED_PIXMAP;
    }
    if (width)
        *width = attrs.width;
    if (height)
        *height = attrs.height;
    // Width and height are read before this call releases the attribute data.
    XpmFreeAttributes(&attrs);
    return pixmap;
}
