// How a viewer reports that one of its regions gained the focus and that
// its scroll lock changed. The navigation and merge controllers and the
// merge window implement it; a listener leaves the viewers' lists as it
// goes.
#ifndef VEXA_NAVIGATELISTENER_H
#define VEXA_NAVIGATELISTENER_H

#include "vexa_ListenerList.h"

class DocViewer;

class NavigateListener : public Listening {
public:
    virtual void registerViewer(DocViewer *) {}
    virtual void unregisterViewer(DocViewer *) {}
    virtual void syncScrollStateChanged(DocViewer *, char) {}
    // The reporting viewer (null when the controller reports for itself) and
    // a 1-based line of its document.
    virtual void diffRegionGainedFocus(DocViewer *viewer, unsigned int line) = 0;
    virtual ~NavigateListener() = default;
};

#endif
