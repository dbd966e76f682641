/*
 * A single colour chooser per process, built as a generic dialog holding a scrolled list of fixed
 * colour names, a text field and a swatch label. Picking a list entry copies its name into the
 * field and paints the swatch. OK takes the trimmed text only when the preference manager can
 * resolve it to a pixel, and stores it as the current colour. postAndWait refreshes the field and
 * swatch from the current colour before posting, and getColor resolves that stored name again
 * through the same manager.
 */
#include "gu/ColorChooser.h"

#include "gu/UserPreferenceManager.h"
#include "gu/XmStringObj.h"
#include "vk/VkApp.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/List.h>
#include <Xm/TextF.h>

namespace {
// Made on the first getInstance call and kept for the rest of the process.
ColorChooser *instance = nullptr;

const char *const kNames[] = {
    "black",      "gray25",     "gray50",    "gray",        "gray75",     "white",      "navy",
    "blue4",      "blue3",      "blue",      "royal blue",  "steel blue", "sky blue",   "cyan4",
    "cyan3",      "dark green", "green4",    "green3",      "sea green",  "olive drab", "dark olive green",
    "brown",      "sienna",     "chocolate", "dark orange", "orange",     "gold",       "yellow",
    "khaki",      "red4",       "red3",      "red",         "firebrick",  "indian red", "tomato",
    "deep pink",  "hot pink",   "maroon",    "magenta4",    "magenta3",   "purple",     "dark violet",
    "slate blue",
};
const int kCount = (int)(sizeof kNames / sizeof kNames[0]);
} // namespace

// Only the first call's application is used; later arguments are ignored.
ColorChooser *ColorChooser::getInstance(VkApp *app)
{
    if (!instance)
        instance = new ColorChooser(app ? app : theApplication);
    return instance;
}

ColorChooser::ColorChooser(VkApp *app) : VkGenericDialog("color_chooser"), _app(app) {}

const char *const *ColorChooser::colorNames(int *count)
{
    if (count)
        *count = kCount;
    return kNames;
}

Widget ColorChooser::createDialog(Widget parent)
{
    Widget box = VkGenericDialog::createDialog(parent);
    // The colour's name is typed.
    VkApp::openInputMethod(box);
    Widget form = XtVaCreateManagedWidget("chooser", xmFormWidgetClass, box, nullptr);
    XmStringTableObj items(kNames, kCount);
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNitems, (XmStringTable)items);
    ++n;
    XtSetArg(args[n], XmNitemCount, items.count());
    ++n;
    XtSetArg(args[n], XmNvisibleItemCount, 10);
    ++n;
    XtSetArg(args[n], XmNselectionPolicy, XmBROWSE_SELECT);
    ++n;
    _list = XmCreateScrolledList(form, (char *)"colors", args, n);
    // The form attaches the scrolled window that XmCreateScrolledList puts around the list, not
    // the list itself.
    XtVaSetValues(XtParent(_list), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                  XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(_list, XmNbrowseSelectionCallback, listSelected, this);
    XtAddCallback(_list, XmNdefaultActionCallback, listSelected, this);
    XtManageChild(_list);
    _text = XtVaCreateManagedWidget("color_text", xmTextFieldWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                    XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, XtParent(_list), XmNleftOffset,
                                    10, XmNrightAttachment, XmATTACH_FORM, XmNcolumns, 16, nullptr);
    _swatch = XtVaCreateManagedWidget("swatch", xmLabelWidgetClass, form, XmNtopAttachment, XmATTACH_WIDGET,
                                      XmNtopWidget, _text, XmNtopOffset, 10, XmNleftAttachment,
                                      XmATTACH_OPPOSITE_WIDGET, XmNleftWidget, _text, XmNrightAttachment, XmATTACH_FORM,
                                      XmNbottomAttachment, XmATTACH_FORM, XmNwidth, 60, XmNheight, 40, nullptr);
    // The label shows a single blank, so only its background colour is seen.
    XmStringObj blank(" ");
    XtVaSetValues(_swatch, XmNlabelString, (XmString)blank, nullptr);
    // The dialog may be built after setCurrentColor, so the field is filled here as well.
    XmTextFieldSetString(_text, const_cast<char *>(_current.c_str()));
    return box;
}

void ColorChooser::setCurrentColor(const char *name)
{
    _current = name ? name : "";
    if (_text)
        XmTextFieldSetString(_text, const_cast<char *>(_current.c_str()));
}

std::string ColorChooser::enteredText() const
{
    // Before the dialog exists, the current colour stands in for the typed text.
    if (!_text)
        return _current;
    char *t = XmTextFieldGetString(_text);
    std::string r = t ? t : "";
    XtFree(t);
    // Only spaces are trimmed, at both ends; other blanks stay.
    while (!r.empty() && r.back() == ' ')
        r.pop_back();
    while (!r.empty() && r.front() == ' ')
        r.erase(r.begin());
    return r;
}

int ColorChooser::postAndWait(const char *message, Widget parent)
{
    if (_text) {
        XmTextFieldSetString(_text, const_cast<char *>(_current.c_str()));
        Pixel p;
        // A name that does not resolve, the empty one included, leaves the swatch as it was.
        if (UserPreferenceManager::getInstance(_app)->lookupColor(_current.c_str(), p))
            XtVaSetValues(_swatch, XmNbackground, p, nullptr);
    }
    return VkGenericDialog::postAndWait(message, parent);
}

void ColorChooser::ok(Widget w, XtPointer callData)
{
    std::string text = enteredText();
    Pixel p;
    // Returning before the base ok keeps the chooser posted and _current unchanged.
    if (!UserPreferenceManager::getInstance(_app)->lookupColor(text.c_str(), p)) {
        std::string msg = "Unknown color: \"" + text + "\".";
        theErrorDialog->postAndWait(msg.c_str());
        return;
    }
    _current = text;
    VkGenericDialog::ok(w, callData);
}

bool ColorChooser::getColor(PLOX_CString &name, Pixel &pixel)
{
    // An empty name is refused without asking the preference manager.
    if (_current.empty() || !UserPreferenceManager::getInstance(_app)->lookupColor(_current.c_str(), pixel))
        return false;
    name = _current.c_str();
    return true;
}

void ColorChooser::listSelected(Widget, XtPointer clientData, XtPointer callData)
{
    auto *self = static_cast<ColorChooser *>(clientData);
    auto *cbs = static_cast<XmListCallbackStruct *>(callData);
    // Positions count from 1, so position 1 is kNames[0], "black". Out-of-range positions are
    // ignored.
    int i = cbs->item_position - 1;
    if (i < 0 || i >= kCount)
        return;
    XmTextFieldSetString(self->_text, const_cast<char *>(kNames[i]));
    Pixel p;
    if (UserPreferenceManager::getInstance(self->_app)->lookupColor(kNames[i], p))
        XtVaSetValues(self->_swatch, XmNbackground, p, nullptr);
}
