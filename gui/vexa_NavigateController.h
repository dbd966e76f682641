// Moving all contributor panes of a window together from one difference
// region to another: the "navigate" tool bar and its menu mirror, the
// difference count and position in the tool status, and the scroll bars of
// every pane whose scroll lock is on kept in step.
#ifndef VEXA_NAVIGATECONTROLLER_H
#define VEXA_NAVIGATECONTROLLER_H

class DocViewer;

// How a viewer reports that one of its regions gained the focus and that
// its scroll lock changed.
class NavigateListener {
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
