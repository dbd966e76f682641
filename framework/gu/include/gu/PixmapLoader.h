// The program's pictures by name, drawn for a widget's screen and colours.
#ifndef GU_PIXMAPLOADER_H
#define GU_PIXMAPLOADER_H

#include <X11/Intrinsic.h>

class PixmapLoader {
public:
    // A new pixmap of the named picture for the widget's screen, with its
    // width and height when asked. XmUNSPECIFIED_PIXMAP for a null widget,
    // an unknown name (the empty name included) or a failed conversion. The
    // caller owns the pixmap (XFreePixmap).
    static Pixmap load(Widget w, const char *name, unsigned int *width = nullptr, unsigned int *height = nullptr);
    // Whether a picture of that name exists.
    static bool exists(const char *name);
};

#endif
