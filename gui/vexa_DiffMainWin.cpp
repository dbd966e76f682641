/*
 * Builds the compare window's contributor panes inside the inherited main form, pins their layout
 * between the top and bottom separators, and lays the panes out before showing them. The layout
 * widget's size and a numbered panel label are reported back to the shared main-window code.
 */
#include "vexa_DiffMainWin.h"

#include "gu/PanedLayoutManager.h"

#include <Xm/Form.h>

#include <string>

DiffMainWindow::DiffMainWindow(DiffMergeApp *app, const char *name, unsigned short width, unsigned short height)
    : VynMainWindow(app, name, width, height)
{
    createDiffDocumentsDisplay(m_mainForm, m_width, m_height);
    XtVaSetValues(m_layout->baseWidget(), XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_topSep,
                  XmNbottomAttachment, XmATTACH_WIDGET, XmNbottomWidget, m_bottomSep, XmNleftAttachment, XmATTACH_FORM,
                  XmNrightAttachment, XmATTACH_FORM, nullptr);
    m_layout->doLayout();
    m_layout->show();
}

void DiffMainWindow::getBaseWidgetDimension(unsigned short *width, unsigned short *height)
{
    Dimension w = 0, h = 0;
    XtVaGetValues(m_layout->baseWidget(), XmNwidth, &w, XmNheight, &h, nullptr);
    *width = w;
    *height = h;
}

void DiffMainWindow::getPanelDisplayName(PLOX_CString *result, const PLOX_CString &title, int number)
{
    // For number 2 and title "a.c" the result is "[2] a.c".
    std::string name = "[" + std::to_string(number) + "] ";
    name += title.GetString();
    *result = name.c_str();
}
