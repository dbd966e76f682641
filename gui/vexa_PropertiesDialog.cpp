/*
 * Builds and reads the properties dialog: a three-way line-termination radio box, the
 * ignore-white-space and save-as-preference toggles, and a drop-down list of contributors. The
 * setters store their values in members, createDialog builds the widgets from those members, and
 * each getter reads its widget when it exists and the stored value otherwise. The contributor list
 * and its label appear only in a merge, and ignoreBlankToggled makes the list usable only while
 * white space is ignored. Contributors must be set before the widgets are built, since only
 * createDialog reads them.
 */
#include "vexa_PropertiesDialog.h"

#include "vexa_OptionsDialog.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/XmStringObj.h"

#include <Xm/ComboBox.h>
#include <Xm/Form.h>
#include <Xm/LabelG.h>
#include <Xm/ToggleBG.h>

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace {
// Looks up a message of the program's message table by its index.
const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// Line terminations: the index is the style the result is written in.
const struct {
    const char *name;
    int label;
} LineTerminations[] = {{"as_is", XKM_SAME_AS_CONTRIBUTORS}, {"lf", XKM_UNIX_STYLE}, {"cr_lf", XKM_WINDOWS_STYLE}};
} // namespace

PropertiesDialog::PropertiesDialog(const char *name, char merge, char fileOperation)
    : VkextGenericDialog(name), m_merge(merge), m_file_operation(fileOperation)
{
    setHelpID("xkestrin/props_dialog_general_tab.htm");
}

PropertiesDialog::~PropertiesDialog()
{
    // The base destroys the dialog after this object, unless it is gone.
    if (baseWidget() && m_ignore)
        XtRemoveCallback(m_ignore, XmNvalueChangedCallback, ignoreBlankToggled, this);
}

int PropertiesDialog::ask(Widget parent, const char *text)
{
    setTitle(message(XKM_PROPERTIES));
    return VkextGenericDialog::ask(parent, text);
}

Widget PropertiesDialog::createDialog(Widget parent)
{
    Widget dialog = VkextGenericDialog::createDialog(parent);
    XtVaSetValues(dialog, XmNtraversalOn, True, nullptr);
    // Explicit focus on the dialog's shell lets the keyboard move between the toggles and the
    // list.
    XtVaSetValues(XtParent(dialog), XmNkeyboardFocusPolicy, XmEXPLICIT, nullptr);

    Widget form = XtVaCreateManagedWidget("Properties_form", xmFormWidgetClass, dialog, XmNmarginWidth, 5,
                                          XmNmarginHeight, 5, nullptr);
    // The entry whose index equals m_output_style starts set; the labels come from the message
    // table in LineTerminations order.
    m_radio = std::make_unique<VkPvtRadioBox>(message(XKM_OUTPUT_LINE_TERMINATION), form);
    for (int i = 0; i < 3; ++i) {
        m_radio->addItem(LineTerminations[i].name, i == m_output_style);
        m_radio->setLabelString(i, message(LineTerminations[i].label));
    }
    Widget radio = m_radio->baseWidget();
    XtVaSetValues(radio, XmNtopAttachment, XmATTACH_FORM, XmNtopOffset, 10, XmNleftAttachment, XmATTACH_FORM,
                  XmNleftOffset, 10, nullptr);

    XmStringObj ignore(message(XKM_IGNORE_WHITE_SPACE_TIP)), persist(message(XKM_SAVE_AS_PREFERENCE)),
        takeFrom(message(XKM_TAKE_WHITE_SPACE_FROM)), blank(" ");
    m_ignore = XtVaCreateManagedWidget("ignore", xmToggleButtonGadgetClass, form, XmNlabelString, (XmString)ignore,
                                       XmNset, m_ignore_flag ? True : False, XmNtopAttachment, XmATTACH_FORM,
                                       XmNtopOffset, 20, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, radio,
                                       XmNleftOffset, 20, XmNrightAttachment, XmATTACH_FORM, XmNrightOffset, 10,
                                       XmNalignment, XmALIGNMENT_BEGINNING, nullptr);
    XtAddCallback(m_ignore, XmNvalueChangedCallback, ignoreBlankToggled, this);
    m_persist = XtVaCreateManagedWidget("persit", xmToggleButtonGadgetClass, form, XmNlabelString, (XmString)persist,
                                        XmNset, m_persist_flag ? True : False, XmNtopAttachment, XmATTACH_WIDGET,
                                        XmNtopWidget, m_ignore, XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET,
                                        XmNleftWidget, m_ignore, nullptr);
    Widget label = XtVaCreateWidget("label", xmLabelGadgetClass, form, XmNlabelString, (XmString)takeFrom,
                                    XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_persist, XmNtopOffset, 15,
                                    XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, m_ignore, nullptr);
    // Wide enough for the longest name.
    XmStringTableObj names(m_contributors);
    // mbstowcs with a null destination counts characters rather than bytes, so a four-character
    // name gives 4 + 1 = 5 columns. A name that fails to convert answers (size_t)-1, which the + 1
    // wraps to 0, so it adds nothing to the width.
    short columns = 1;
    for (int i = 0; i < m_contributors.GetSize(); ++i)
        columns = std::max(
            columns, (short)std::min<std::size_t>(SHRT_MAX, mbstowcs(nullptr, m_contributors.ElementAt(i), 0) + 1));
    m_contrib = XtVaCreateWidget("contrib", xmComboBoxWidgetClass, form, XmNcomboBoxType, XmDROP_DOWN_LIST,
                                 XmNarrowSize, 15, XmNmarginHeight, 2, XmNvisibleItemCount, 5, XmNitems,
                                 (XmStringTable)names, XmNitemCount, names.count(), XmNcolumns, columns,
                                 XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, XmNtopOffset, 5,
                                 XmNleftAttachment, XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, m_ignore, nullptr);
    // A blank label tied to the form's bottom and placed under the combo box gives the form its
    // lower edge.
    XtVaCreateManagedWidget("anchor", xmLabelGadgetClass, form, XmNlabelString, (XmString)blank, XmNtopAttachment,
                            XmATTACH_WIDGET, XmNtopWidget, m_contrib, XmNleftAttachment, XmATTACH_FORM,
                            XmNbottomAttachment, XmATTACH_FORM, nullptr);

    // m_favoured is already within range here, because setContributors resets any out-of-range
    // index to 0.
    if (m_contributors.GetSize() > 0) {
        XmStringObj favoured(m_contributors.ElementAt(m_favoured));
        XtVaSetValues(m_contrib, XmNselectedItem, (XmString)favoured, nullptr);
    }
    // The label and combo box were created unmanaged, so outside a merge they take no room. Inside
    // a merge the list is usable only while the ignore toggle starts set.
    if (m_merge) {
        XtManageChild(label);
        XtManageChild(m_contrib);
        XtSetSensitive(m_contrib, m_ignore_flag ? True : False);
    }
    // The termination choice is open only in a merge that works on files; the ignore toggle is
    // open for any file operation.
    XtSetSensitive(radio, m_merge && m_file_operation ? True : False);
    XtSetSensitive(m_ignore, m_file_operation ? True : False);
    m_radio->show();
    return dialog;
}

void PropertiesDialog::setIgnoreBlankOption(char ignore, char persist)
{
    // Both flags are normalised to 0 or 1, so createDialog can use them as the toggles' first
    // states.
    m_ignore_flag = ignore ? 1 : 0;
    m_persist_flag = persist ? 1 : 0;
    if (m_ignore)
        XmToggleButtonGadgetSetState(m_ignore, m_ignore_flag ? True : False, False);
    if (m_persist)
        XmToggleButtonGadgetSetState(m_persist, m_persist_flag ? True : False, False);
}

char PropertiesDialog::getIgnoreBlankOption()
{
    // Before the widgets exist, the flag stored by setIgnoreBlankOption is answered.
    return m_ignore ? (XmToggleButtonGadgetGetState(m_ignore) ? 1 : 0) : m_ignore_flag;
}

char PropertiesDialog::getIsPersistIgnoreBlank()
{
    return m_persist ? (XmToggleButtonGadgetGetState(m_persist) ? 1 : 0) : m_persist_flag;
}

void PropertiesDialog::setContributors(const PLOX_CStringArray &names, int favoured)
{
    m_contributors.Copy(names);
    // An index outside the names, negative included, selects the first contributor.
    m_favoured = favoured >= 0 && favoured < names.GetSize() ? favoured : 0;
}

int PropertiesDialog::getBMergeFavorContributor()
{
    if (m_contrib) {
        int position = 0;
        // The combo box's position is stored in m_favoured, so the same value is answered again on
        // the next call.
        XtVaGetValues(m_contrib, XmNselectedPosition, &position, nullptr);
        m_favoured = position;
    }
    return m_favoured;
}

int PropertiesDialog::getOutputStyle()
{
    int style = m_output_style;
    // The first set toggle decides the style; with none set, the stored style stands.
    if (m_radio)
        for (int i = 0; i < 3; ++i)
            if (m_radio->getValue(i)) {
                style = i;
                break;
            }
    // Any value other than 1 or 2 answers 0, so a style of 5 comes back as 0.
    return style == 2 ? 2 : style == 1 ? 1 : 0;
}

void PropertiesDialog::ignoreBlankToggled(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<PropertiesDialog *>(client);
    // Only a merge touches the list, since only in a merge is it shown.
    if (self->m_merge)
        XtSetSensitive(self->m_contrib, self->getIgnoreBlankOption() ? True : False);
}
