// The compare window: the main window frame with the contributor panes
// between the tool bars and the footer.
#ifndef VEXA_DIFFMAINWIN_H
#define VEXA_DIFFMAINWIN_H

#include "vexa_VynMainWin.h"

class DiffMainWindow : public VynMainWindow {
public:
    DiffMainWindow(DiffMergeApp *app, const char *name, unsigned short width, unsigned short height);
    const char *className() override { return "DiffMainWindow"; }
    // The size of the contributor layout.
    void getBaseWidgetDimension(unsigned short *width, unsigned short *height) override;
    // "[n] " and the title.
    void getPanelDisplayName(PLOX_CString *result, const PLOX_CString &title, int number) override;
};

#endif
