/*
 * Builds and drives the start-up window. createDialog adds the program's symbol, information text
 * and title to the generic dialog's base, then hangs a form below it with a status label over a
 * read-only thermometer scale. post shows the dialog and pushes it to the screen at once.
 * setMessage and setProgress update the label and the scale afterwards, and each does nothing
 * until createDialog has made its widget, since both widget fields start out null.
 */
#include "vexa_VynStartupDialog.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/PixmapLoader.h"
#include "gu/XmStringObj.h"
#include "vkext/Vkext.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/MessageB.h>
#include <Xm/Scale.h>
#include <algorithm>

// The name is both the widget name given to the base class and, kept in m_title, the title that
// post sets each time.
VynStartupDialog::VynStartupDialog(const char *name, VkextApp *app) : VkGenericDialog(name), m_app(app), m_title(name)
{}

VynStartupDialog::~VynStartupDialog() = default;

const char *VynStartupDialog::className() { return "VynStartupDialog"; }

Widget VynStartupDialog::createDialog(Widget parent)
{
    Widget base = VkGenericDialog::createDialog(parent);
    Pixmap symbol = PixmapLoader::load(base, "xkestrin");
    // Without an application, the product notice from the message table stands in for the
    // information text.
    XmStringObj info(m_app ? m_app->getAppInfoString() : Imsg::getString(&_xkestrin_msg_table, XKM_PRODUCT_NOTICE));
    XmString title = Imsg::getXmString(&_xkestrin_msg_table, XKM_APP_NAME);
    XtVaSetValues(base, XmNsymbolPixmap, symbol, XmNmessageString, (XmString)info, XmNdialogTitle, title, nullptr);
    // The title string is freed straight after being set, as Motif widgets take their own copy of
    // an XmString resource.
    XmStringFree(title);

    Widget form =
        XtVaCreateManagedWidget("progresss", xmFormWidgetClass, base, XmNmarginHeight, 5, XmNmarginWidth, 5, nullptr);
    // Attached to the form's top, left and right edges, the label spans the full width and gives
    // the scale a widget to hang below.
    m_message = XtVaCreateManagedWidget("message", xmLabelWidgetClass, form, XmNalignment, XmALIGNMENT_BEGINNING,
                                        XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                        XmNrightAttachment, XmATTACH_FORM, nullptr);
    // Not editable, so only setProgress moves it. The thermometer fills from 0 up to the value, so
    // 40 fills 40 of the 100 steps. The bottom attachment lets the form size itself around label
    // and scale.
    m_progress = XtVaCreateManagedWidget(
        "message", xmScaleWidgetClass, form, XmNeditable, False, XmNminimum, 0, XmNmaximum, 100, XmNorientation,
        XmHORIZONTAL, XmNshowArrows, XmNONE, XmNslidingMode, XmTHERMOMETER, XmNvalue, 0, XmNscaleHeight, 20,
        XmNscaleWidth, 400, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, m_message, XmNleftAttachment,
        XmATTACH_FORM, XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    setButtonLabels(nullptr, nullptr, nullptr);
    return base;
}

// Every argument is ignored: the base class is always posted with nulls, under the title restored
// from m_title.
Widget VynStartupDialog::post(const char *, XtPointer, XtCallbackProc, XtCallbackProc, XtCallbackProc, Widget)
{
    setTitle(m_title);
    Widget base = VkDialogManager::post(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    // Drawn before the comparison starts, which keeps the program from
    // handling events until its first report.
    XmUpdateDisplay(base);
    return base;
}

// A null text shows as an empty line, and a call before createDialog is dropped.
void VynStartupDialog::setMessage(const char *text)
{
    if (!m_message)
        return;
    // XmStringCreateLocalized takes a non-const pointer, hence the cast; the string is freed once
    // the label has been given it.
    XmString s = XmStringCreateLocalized(const_cast<char *>(text ? text : ""));
    XtVaSetValues(m_message, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

// For example, 130 shows as 100 and -5 as 0.
void VynStartupDialog::setProgress(int percent)
{
    // A report outside the scale shows as its nearest end rather than
    // stopping the program over a progress figure.
    if (m_progress)
        XmScaleSetValue(m_progress, std::clamp(percent, 0, 100));
}
