/*
 * Builds and runs the find dialog. createDialog lays out a form with the search field, a
 * forward/backward radio pair and a drop-down list of the searchable panes, listed in the order of
 * the copied viewer array. doFind posts the dialog and selects the given pane in the list, or
 * clears the choice for a pane the list lacks. ok reads the field, the direction and the chosen
 * pane, asks that viewer to search, and reports a missing text or pane, an exhausted search or a
 * miss through the info dialog. The list position is the only link from a chosen name back to a
 * viewer, so the list items must stay in m_viewers order.
 */
#include "vexa_FindDialog.h"

#include "vexa_DocViewer.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "vk/VkApp.h"
#include "gu/XmStringObj.h"

#include <Xm/ComboBox.h>
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/RendText.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <string>

namespace {
const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }
} // namespace

// Copies count pointers from viewers; a null array or a count of zero or less gives an empty list
// instead of a range built from bad bounds.
FindDialog::FindDialog(const char *name, DocViewer **viewers, int count)
    : VkGenericDialog(name), m_viewers(viewers, viewers + (viewers && count > 0 ? count : 0))
{}

FindDialog::~FindDialog() = default;

// Empty for a null widget, for a widget that is not a rendition text, or when the selection query
// fails; otherwise a selection from 10 to 15, for example, gives "selection=10-15".
std::string FindDialog::describeForTest(Widget w)
{
    XmTextPosition left = 0, right = 0;
    if (!w || !XmIsRendText(w) || !XmRendTextGetSelectionPosition(w, &left, &right))
        return "";
    return "selection=" + std::to_string(left) + "-" + std::to_string(right);
}

Widget FindDialog::createDialog(Widget parent)
{
    Widget dialog = VkGenericDialog::createDialog(parent);
    // The text to find is typed.
    VkApp::openInputMethod(dialog);
    // Explicit focus on the shell lets doFind's XmProcessTraversal put the keyboard focus in the
    // text field.
    XtVaSetValues(dialog, XmNtraversalOn, True, nullptr);
    XtVaSetValues(XtParent(dialog), XmNkeyboardFocusPolicy, XmEXPLICIT, nullptr);

    // With a fraction base of 100, position 12 is 12% of the width: the labels end there and the
    // field and the combo box start there, so both rows line up.
    Widget form = XtVaCreateManagedWidget("find_form", xmFormWidgetClass, dialog, XmNmarginWidth, 5, XmNmarginHeight, 5,
                                          XmNfractionBase, 100, nullptr);
    XmStringObj find(message(XKM_FIND)), in(message(XKM_FIND_IN)), forward(message(XKM_FORWARD)),
        backward(message(XKM_BACKWARD)), empty("");
    XtVaCreateManagedWidget("find_label", xmLabelGadgetClass, form, XmNlabelString, (XmString)find, XmNalignment,
                            XmALIGNMENT_END, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment,
                            XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION, XmNrightPosition, 12, nullptr);
    m_text_field = XtVaCreateManagedWidget("text_field", xmTextFieldWidgetClass, form, XmNcolumns, 30, XmNtraversalOn,
                                           True, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5, XmNleftAttachment,
                                           XmATTACH_POSITION, XmNleftPosition, 12, XmNleftOffset, 5, nullptr);
    Widget startFrom = XtVaCreateManagedWidget(
        "start_from", xmRowColumnWidgetClass, form, XmNorientation, XmHORIZONTAL, XmNpacking, XmPACK_TIGHT, XmNspacing,
        10, XmNradioBehavior, True, XmNtraversalOn, True, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 5,
        XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, m_text_field, XmNleftOffset, 5, nullptr);
    // Forward starts set and the row's radio behaviour keeps exactly one of the two set, so ok
    // only needs to read this toggle's state; the backward toggle is not kept.
    m_forward = XtVaCreateManagedWidget("forward", xmToggleButtonGadgetClass, startFrom, XmNlabelString,
                                        (XmString)forward, XmNset, True, nullptr);
    XtVaCreateManagedWidget("backward", xmToggleButtonGadgetClass, startFrom, XmNlabelString, (XmString)backward,
                            nullptr);
    XtVaCreateManagedWidget("find_in", xmLabelGadgetClass, form, XmNlabelString, (XmString)in, XmNalignment,
                            XmALIGNMENT_END, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_text_field,
                            XmNtopOffset, 15, XmNleftAttachment, XmATTACH_FORM, XmNrightAttachment, XmATTACH_POSITION,
                            XmNrightPosition, 12, nullptr);
    XmStringTableObj names;
    // A null viewer still gets an empty item, so list position i + 1 always matches m_viewers[i].
    for (DocViewer *v : m_viewers)
        names.add(v ? v->name() : "");
    m_viewer = XtVaCreateManagedWidget(
        "viewer", xmComboBoxWidgetClass, form, XmNcomboBoxType, XmDROP_DOWN_LIST, XmNarrowSize, 15, XmNmarginHeight, 2,
        XmNvisibleItemCount, 5, XmNitems, (XmStringTable)names, XmNitemCount, names.count(), XmNtopAttachment,
        XmATTACH_WIDGET, XmNtopWidget, m_text_field, XmNtopOffset, 15, XmNleftAttachment, XmATTACH_POSITION,
        XmNleftPosition, 12, XmNleftOffset, 5, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10, nullptr);
    // An empty label tied below the combo box and to the form's bottom, 10 pixels up, fixes the
    // form's bottom edge under the combo box.
    XtVaCreateManagedWidget("dummy", xmLabelGadgetClass, form, XmNlabelString, (XmString)empty, XmNtopAttachment,
                            XmATTACH_WIDGET, XmNtopWidget, m_viewer, XmNbottomAttachment, XmATTACH_FORM,
                            XmNbottomOffset, 10, XmNleftAttachment, XmATTACH_FORM, nullptr);
    return dialog;
}

void FindDialog::doFind(const DocViewer *viewer, const char *text)
{
    // The labels and title are set again on each post.
    setButtonLabels(message(XKM_FIND), message(XKM_CLOSE));
    setTitle(message(XKM_FIND));
    post();
    XmProcessTraversal(m_text_field, XmTRAVERSE_CURRENT);
    // A null viewer falls back to the first listed one; with an empty list nothing is shown.
    const DocViewer *shown = viewer ? viewer : (m_viewers.empty() ? nullptr : m_viewers.front());
    if (shown && std::find(m_viewers.begin(), m_viewers.end(), shown) != m_viewers.end()) {
        XmStringObj name(shown->name());
        XmComboBoxSelectItem(m_viewer, name);
    } else {
        // A pane the list lacks (the merge result): none is chosen, and Find
        // asks for one.
        Widget list = nullptr;
        XtVaGetValues(m_viewer, XmNlist, &list, nullptr);
        if (list)
            XmListDeselectAllItems(list);
        // Both the list selection and the combo box's selected item are cleared, so selectedViewer
        // returns null and ok asks for a pane.
        XtVaSetValues(m_viewer, XmNselectedItem, nullptr, nullptr);
    }
    if (text)
        XmTextFieldSetString(m_text_field, const_cast<char *>(text));
}

// Maps the list's 1-based selected position back to m_viewers: position 2 is m_viewers[1]. No
// selection, an empty position array or a position out of range gives null, and the array the list
// hands out is freed here.
DocViewer *FindDialog::selectedViewer() const
{
    Widget list = nullptr;
    XtVaGetValues(m_viewer, XmNlist, &list, nullptr);
    int *positions = nullptr, count = 0;
    if (!list || !XmListGetSelectedPos(list, &positions, &count))
        return nullptr;
    const int position = count > 0 ? positions[0] : 0;
    XtFree((char *)positions);
    return position >= 1 && position <= (int)m_viewers.size() ? m_viewers[(size_t)position - 1] : nullptr;
}

void FindDialog::ok(Widget, XtPointer)
{
    // The dialog stays up for the next search: no unposting here.
    char *text = XmTextFieldGetString(m_text_field);
    DocViewer *viewer = selectedViewer();
    const DocViewer::FindDirection direction =
        XmToggleButtonGadgetGetState(m_forward) ? DocViewer::FIND_FORWARD : DocViewer::FIND_BACKWARD;
    // An empty field and a missing pane share one message.
    if (!text || !*text || !viewer) {
        theInfoDialog->postAndWait(message(XKM_FIND_NEEDS_TEXT));
    } else {
        // noMore lets a search that ran out of occurrences be told apart from a text that was
        // never found.
        char noMore = 0;
        if (!viewer->findStringPattern(text, direction, &noMore)) {
            if (noMore)
                theInfoDialog->postAndWait(message(XKM_NO_MORE_OCCURRENCES));
            else
                theInfoDialog->postAndWait((std::string(message(XKM_CANT_FIND)) + " \"" + text + "\"").c_str());
        }
    }
    // The string from XmTextFieldGetString is freed on every path.
    XtFree(text);
}
