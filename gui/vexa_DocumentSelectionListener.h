// How a viewer tells its main window that it took or lost the selection or
// became or stopped being the paste target. The main window implements it;
// a listener leaves the viewers as it goes.
#ifndef VEXA_DOCUMENTSELECTIONLISTENER_H
#define VEXA_DOCUMENTSELECTIONLISTENER_H

#include "vexa_ListenerList.h"

class DocViewer;

class DocumentSelectionListener : public Listening {
public:
    // Events raised by the viewers.
    enum { SELECTION_MADE = 0, SELECTION_LOST = 1, PASTE_TARGET = 2, PASTE_TARGET_LOST = 3 };
    virtual ~DocumentSelectionListener() = default;
    virtual void documentSelected(DocViewer *viewer, int event) = 0;
};

#endif
