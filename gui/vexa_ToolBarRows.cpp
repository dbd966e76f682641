/*
 * Lays out a window's tool bar as rows of buttons side by side inside one form, and turns a row
 * into a menu pane with one action per button. The constructor makes the form. Each addRow call
 * appends a row to the right of the previous one. mirror later reads a row's children, so it
 * should run after the row's buttons exist.
 */
#include "vexa_ToolBarRows.h"

#include "vk/VkMenu.h"
#include "vk/VkWindow.h"

#include <Xm/Form.h>
#include <Xm/RowColumn.h>
#include <Xm/Separator.h>

ToolBarRows::ToolBarRows(VkWindow *window, Widget form)
    : m_window(window),
      m_toolBar(XtVaCreateManagedWidget("toolbar", xmFormWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                        XmNbottomAttachment, XmATTACH_NONE, XmNleftAttachment, XmATTACH_FORM,
                                        XmNrightAttachment, XmATTACH_FORM, nullptr))
{}

Widget ToolBarRows::addRow(const char *name)
{
    // The previous row, if there is one, decides whether a separator is needed; the new row is
    // then chained to its right.
    Widget last = m_rows[m_rows.size() - 1];
    Widget separator = nullptr;
    // The separator is attached to the last row's right edge with a 5-pixel gap and spans the
    // form's full height.
    if (last)
        separator = XtVaCreateManagedWidget("tool_sep", xmSeparatorWidgetClass, m_toolBar, XmNorientation, XmVERTICAL,
                                            XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                                            XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, last, XmNleftOffset, 5,
                                            XmNrightAttachment, XmATTACH_NONE, nullptr);
    // The row is made without a left attachment; one is set below, once it is known whether a
    // separator precedes it.
    Widget row = XtVaCreateManagedWidget(
        name, xmRowColumnWidgetClass, m_toolBar, XmNmarginHeight, 3, XmNmarginWidth, 10, XmNspacing, 0, XmNorientation,
        XmHORIZONTAL, XmNpacking, XmPACK_COLUMN, XmNentryAlignment, XmALIGNMENT_CENTER, XmNtopAttachment, XmATTACH_FORM,
        XmNbottomAttachment, XmATTACH_FORM, XmNleftOffset, 5, XmNrightAttachment, XmATTACH_NONE, nullptr);
    // A row after a separator is attached to that separator; the first row is attached to the
    // form's left edge.
    if (separator)
        XtVaSetValues(row, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, separator, nullptr);
    else
        XtVaSetValues(row, XmNleftAttachment, XmATTACH_FORM, nullptr);
    // Recording the row lets the next addRow find it as the last row.
    m_rows.add(row);
    return row;
}

VkMenu *ToolBarRows::mirror(Widget container, XtCallbackProc callback, void *clientData)
{
    // Only direct children of this tool bar's form count as rows; any other widget, or null, gets
    // a warning and no pane.
    if (!container || XtParent(container) != m_toolBar) {
        XtWarning("VynMainWin: toolbar is not a child of the adapter's widget\n");
        return nullptr;
    }
    // The pane takes the row's widget name, and each action takes its button's name, so one
    // callback can tell the items apart with XtName.
    VkMenu *pane = m_window->addMenuPane(XtName(container));
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(container, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        pane->addAction(XtName(children[i]), callback, clientData);
    return pane;
}
