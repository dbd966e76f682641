// How a viewer tells its main window that it took or lost the selection or
// became or stopped being the paste target. The main window implements it.
#ifndef VEXA_DOCUMENTSELECTIONLISTENER_H
#define VEXA_DOCUMENTSELECTIONLISTENER_H

class DocViewer;

class DocumentSelectionListener {
public:
    // Events raised by the viewers.
    enum { SELECTION_MADE = 0, SELECTION_LOST = 1, PASTE_TARGET = 2, PASTE_TARGET_LOST = 3 };
    virtual ~DocumentSelectionListener() = default;
    virtual void documentSelected(DocViewer *viewer, int event) = 0;
};

#endif
