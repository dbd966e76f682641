/*
 * Builds and runs a modal options dialog: a notebook with a Format page, where a list of block
 * kinds drives a colour swatch and four style toggles that edit a shared render table, and a
 * Display page for pane arrangement, merge pane place, CR display, tab size, line numbers and tool
 * tips. Callers fill the controls through the set and show methods, call postAndWait, then read
 * the controls back through the get methods. postAndWait runs its own event loop until OK, Cancel
 * or the window manager's close unmanages the dialog. Format edits build on m_render_table through
 * mergeRendition and raise m_format_modified or m_color_modified, which each post clears. The
 * swatch graphics context exists only during a post, so the swatch is painted only then.
 */
#include "vexa_OptionsDialog.h"

#include "vexa_DocViewer.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/ColorChooser.h"
#include "gu/Imsg.h"
#include "gu/UserPreferenceManager.h"
#include "gu/XmStringObj.h"
#include "vk/VkApp.h"
#include "vk/VkTestHook.h"

#include <Xm/ComboBox.h>
#include <Xm/DialogS.h>
#include <Xm/Form.h>
#include <Xm/Frame.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/Notebook.h>
#include <Xm/Protocols.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The pixmap is created at this size and loadColorSwatch fills exactly this rectangle, so the two
// must stay equal for the whole swatch to be painted.
const int SWATCH_WIDTH = 35;
const int SWATCH_HEIGHT = 15;

// One entry of the attribute list: a message index for its label, the block code it stands for,
// and the label text, which the constructor fills in.
struct BlockString {
    int message;
    int code;
    const char *text;
};

// The attribute list, in list order.
BlockString BlockStringTable[] = {
    {XKM_BLOCK_CHANGED, DCL_Block::CHANGED, nullptr},
    {XKM_BLOCK_DEFAULT, DCL_Block::DEFAULT, nullptr},
    {XKM_BLOCK_INSERTED, DCL_Block::INSERTED, nullptr},
    {XKM_BLOCK_INSERT_MOVED, DCL_Block::INSERTED_MOVED, nullptr},
    {XKM_BLOCK_MERGE_POINT, DCL_Block::MERGE, nullptr},
    {XKM_BLOCK_UNCHANGED, DCL_Block::UNCHANGED, nullptr},
    {XKM_BLOCK_RESOLVED_MERGE_POINT, DCL_Block::RESOLVED_MERGE, nullptr},
};
// Used both as the list's visible item count and as the upper bound when a list position is mapped
// back to a table entry.
const int NumAttrString = (int)(sizeof BlockStringTable / sizeof BlockStringTable[0]);

// Offered tab sizes; only 2 to 15 are taken back.
const short TabSizeTable[] = {0, 1, 2, 4, 6, 8, 10, 12, 14, 16};
const int NumTabChoices = (int)(sizeof TabSizeTable / sizeof TabSizeTable[0]);

// Looks up a localized string in the application's message table by index.
const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// Sets one item of a radio box (with notification) and clears the others.
void selectRadio(VkCheckBox *box, int index)
{
    // The others are cleared without notification before the chosen item is set, so only the
    // chosen item's change is reported.
    for (int i = 0; i < box->numItems(); ++i)
        if (i != index)
            box->setValue(i, false, false);
    box->setValue(index, true, true);
}

// A drop-down list combo box whose text field takes at most maxLength characters: 1 for the CR
// substitute and 2 for the tab size, so "15" fits but "150" does not.
Widget makeCombo(const char *name, Widget parent, int maxLength)
{
    Widget combo = XtVaCreateManagedWidget(name, xmComboBoxWidgetClass, parent, XmNcomboBoxType, XmDROP_DOWN_LIST,
                                           XmNcolumns, 2, XmNarrowSize, 15, XmNwidth, 55, nullptr);
    Widget text = nullptr;
    // When the combo box yields no text field the length cap is simply skipped.
    XtVaGetValues(combo, XmNtextField, &text, nullptr);
    if (text)
        XtVaSetValues(text, XmNmaxLength, maxLength, nullptr);
    return combo;
}

} // namespace

// A null app falls back to theApplication. The labels are looked up once per process: every entry
// is filled in the same loop, so a null first entry means none are filled yet. This must come
// before createDialog, because createFormatPage builds the list from these texts.
OptionsDialog::OptionsDialog(VkApp *app, const char *) : m_app(app ? app : theApplication)
{
    if (!BlockStringTable[0].text)
        for (BlockString &b : BlockStringTable)
            b.text = message(b.message);
    setHelpID("xkestrin/options_dialog.htm");
    createDialog(m_app->baseWidget());
}

// The radio boxes are released first; then every callback registered with this object is removed
// so none can run against a destroyed object, and finally the widgets are destroyed. With no
// dialog there is nothing else to undo.
OptionsDialog::~OptionsDialog()
{
    m_arrangement.reset();
    m_merge_pane.reset();
    if (!m_dialog)
        return;
    XtRemoveCallback(m_dialog, XmNcancelCallback, cancelCallback, this);
    XtRemoveCallback(m_dialog, XmNokCallback, okCallback, this);
    XtRemoveCallback(m_dialog, XmNhelpCallback, VkextHelp::helpActivated, static_cast<VkextHelp *>(this));
    XtRemoveCallback(m_list, XmNsingleSelectionCallback, attributeListSelected, this);
    // No member keeps the colour button, so it is found again by the name it was created with.
    if (Widget colorButton = XtNameToWidget(m_dialog, "*color_button"))
        XtRemoveCallback(colorButton, XmNactivateCallback, colorButtonSelected, this);
    for (Widget toggle : {m_bold, m_strike, m_italic, m_under})
        XtRemoveCallback(toggle, XmNvalueChangedCallback, attributeToggleSelected, this);
    XtRemoveCallback(m_cr, XmNvalueChangedCallback, showCRSelected, this);
    Widget shell = XtParent(m_dialog);
    if (XtIsShell(shell)) {
        Atom wmDelete = XmInternAtom(XtDisplay(shell), (char *)"WM_DELETE_WINDOW", False);
        XmRemoveWMProtocolCallback(shell, wmDelete, handleWMDeleteCallback, this);
    }
    // Destroying the dialog shell takes the dialog with it; only when the parent is not a shell is
    // the dialog destroyed on its own.
    XtDestroyWidget(XtIsShell(shell) ? shell : m_dialog);
}

// Answers null for a null combo box or one without a text field; callers check for that before
// reading.
Widget OptionsDialog::textFieldOf(Widget combo)
{
    Widget text = nullptr;
    if (combo)
        XtVaGetValues(combo, XmNtextField, &text, nullptr);
    return text;
}

Widget OptionsDialog::listOf(Widget combo)
{
    Widget list = nullptr;
    if (combo)
        XtVaGetValues(combo, XmNlist, &list, nullptr);
    return list;
}

// Creates the dialog, its notebook and both pages, wires OK, Cancel, Help and the window close,
// and answers the dialog widget.
Widget OptionsDialog::createDialog(Widget parent)
{
    XmStringObj ok(message(XKM_OK)), cancel(message(XKM_CANCEL)), help(message(XKM_HELP)), title(message(XKM_OPTIONS));
    Arg args[8];
    Cardinal n = 0;
    // A template dialog carries only the buttons whose labels are given here: OK, Cancel and Help.
    XtSetArg(args[n], XmNdialogType, XmDIALOG_TEMPLATE);
    ++n;
    XtSetArg(args[n], XmNokLabelString, (XmString)ok);
    ++n;
    XtSetArg(args[n], XmNcancelLabelString, (XmString)cancel);
    ++n;
    XtSetArg(args[n], XmNhelpLabelString, (XmString)help);
    ++n;
    // With automatic unmanaging off, the OK and Cancel callbacks record m_result before they
    // unmanage the dialog themselves, and postAndWait's loop ends on that unmanage.
    XtSetArg(args[n], XmNautoUnmanage, False);
    ++n;
    XtSetArg(args[n], XmNdialogStyle, XmDIALOG_FULL_APPLICATION_MODAL);
    ++n;
    XtSetArg(args[n], XmNmarginHeight, 10);
    ++n;
    XtSetArg(args[n], XmNdialogTitle, (XmString)title);
    ++n;
    m_dialog = XmCreateTemplateDialog(parent, (char *)"options", args, n);
    XtAddCallback(m_dialog, XmNcancelCallback, cancelCallback, this);
    XtAddCallback(m_dialog, XmNokCallback, okCallback, this);
    XtAddCallback(m_dialog, XmNhelpCallback, VkextHelp::helpActivated, static_cast<VkextHelp *>(this));

    // The notebook stays unmanaged until both pages have their page numbers, so its first layout
    // already sees them.
    Widget notebook =
        XtVaCreateWidget("tabs", xmNotebookWidgetClass, m_dialog, XmNbindingType, XmSOLID, XmNbindingWidth, 1,
                         XmNorientation, XmVERTICAL, XmNbackPagePlacement, XmTOP_RIGHT, XmNbackPageSize, 0,
                         XmNbackPageNumber, 1, XmNinnerMarginHeight, 2, XmNframeShadowThickness, 1, nullptr);
    // Empty labels stand in for the notebook's status area and page scroller.
    XtVaCreateWidget("st", xmLabelGadgetClass, notebook, XmNnotebookChildType, XmSTATUS_AREA, nullptr);
    XtVaCreateWidget("st", xmLabelGadgetClass, notebook, XmNnotebookChildType, XmPAGE_SCROLLER, nullptr);
    // That replaces the notebook's own page scroller, which the toolkit
    // destroys only once the callback that made the dialog returns (after
    // the first post): it leaves the layout at once, or the first post
    // keeps room for it.
    if (Widget own = XtNameToWidget(notebook, "PageScroller"))
        XtUnmanageChild(own);
    XmStringObj format(message(XKM_FORMAT)), display(message(XKM_DISPLAY));
    // The tab page numbers 1 and 2 must match the numbers given to the Format and Display pages
    // below, or a tab would show the wrong page.
    XtVaCreateManagedWidget("Format", xmPushButtonWidgetClass, notebook, XmNlabelString, (XmString)format,
                            XmNnotebookChildType, XmMAJOR_TAB, XmNpageNumber, 1, nullptr);
    XtVaCreateManagedWidget("Display", xmPushButtonWidgetClass, notebook, XmNlabelString, (XmString)display,
                            XmNnotebookChildType, XmMAJOR_TAB, XmNpageNumber, 2, nullptr);
    Widget formatPage = createFormatPage(notebook);
    XtVaSetValues(formatPage, XmNnotebookChildType, XmPAGE, XmNpageNumber, 1, nullptr);
    Widget displayPage = createDisplayPage(notebook);
    XtVaSetValues(displayPage, XmNnotebookChildType, XmPAGE, XmNpageNumber, 2, nullptr);
    XtManageChild(formatPage);
    XtManageChild(displayPage);
    XtManageChild(notebook);

    // The window manager's close runs the Cancel path; with the delete response set to do nothing,
    // the toolkit neither destroys nor hides the shell itself, and the dialog leaves only through
    // cancelCallback.
    Widget shell = XtParent(m_dialog);
    if (XtIsShell(shell)) {
        Atom wmDelete = XmInternAtom(XtDisplay(shell), (char *)"WM_DELETE_WINDOW", False);
        XmAddWMProtocolCallback(shell, wmDelete, handleWMDeleteCallback, this);
        XtVaSetValues(shell, XmNdeleteResponse, XmDO_NOTHING, nullptr);
    }
    return m_dialog;
}

// Builds the Format page: the framed attribute list on the left, then the colour row and the style
// toggles to its right.
Widget OptionsDialog::createFormatPage(Widget parent)
{
    Widget page =
        XtVaCreateWidget("format", xmFormWidgetClass, parent, XmNmarginWidth, 20, XmNmarginHeight, 20, nullptr);

    Widget frame = XtVaCreateManagedWidget("attribute", xmFrameWidgetClass, page, XmNtopAttachment, XmATTACH_FORM,
                                           XmNleftAttachment, XmATTACH_FORM, nullptr);
    XmStringObj markers(message(XKM_MARKERS));
    XtVaCreateManagedWidget("attr", xmLabelGadgetClass, frame, XmNlabelString, (XmString)markers, XmNchildType,
                            XmFRAME_TITLE_CHILD, nullptr);
    Widget inner = XtVaCreateManagedWidget("attributes", xmFormWidgetClass, frame, XmNmarginWidth, 10, XmNmarginHeight,
                                           10, nullptr);
    // The list is built in table order, so list position p (1-based) stands for BlockStringTable[p
    // - 1] in selectedAttribute.
    XmStringTableObj items;
    for (const BlockString &b : BlockStringTable)
        items.add(b.text);
    // The visible count equals the number of entries, so all seven show without scrolling.
    m_list = XtVaCreateManagedWidget("list", xmListWidgetClass, inner, XmNselectionPolicy, XmSINGLE_SELECT,
                                     XmNvisibleItemCount, NumAttrString, XmNitems, (XmStringTable)items, XmNitemCount,
                                     items.count(), XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                     XmNrightAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(m_list, XmNsingleSelectionCallback, attributeListSelected, this);

    Widget box = XtVaCreateManagedWidget("box", xmRowColumnWidgetClass, page, XmNtopAttachment, XmATTACH_FORM,
                                         XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, frame, XmNleftOffset, 25,
                                         XmNorientation, XmHORIZONTAL, nullptr);
    XmStringObj colorLabel(message(XKM_COLOR_LABEL));
    XtVaCreateManagedWidget("color_label", xmLabelGadgetClass, box, XmNlabelString, (XmString)colorLabel, nullptr);
    Widget swatchFrame = XtVaCreateManagedWidget("color_frame", xmFrameWidgetClass, box, nullptr);
    // The pixmap takes the screen's default depth and stays undrawn until loadColorSwatch paints
    // it during a post.
    Screen *screen = XtScreen(page);
    Pixmap swatch = XCreatePixmap(DisplayOfScreen(screen), RootWindowOfScreen(screen), SWATCH_WIDTH, SWATCH_HEIGHT,
                                  (unsigned)DefaultDepthOfScreen(screen));
    m_color = XtVaCreateManagedWidget("color", xmLabelWidgetClass, swatchFrame, XmNlabelType, XmPIXMAP, XmNlabelPixmap,
                                      swatch, nullptr);
    XmStringObj setColor(message(XKM_SET_COLOR));
    Widget colorButton = XtVaCreateManagedWidget("color_button", xmPushButtonWidgetClass, box, XmNlabelString,
                                                 (XmString)setColor, nullptr);
    XtAddCallback(colorButton, XmNactivateCallback, colorButtonSelected, this);

    // Four toggles packed in two columns give a two-by-two grid.
    Widget styles = XtVaCreateManagedWidget(
        "box", xmRowColumnWidgetClass, page, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, box, XmNtopOffset, 25,
        XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, frame, XmNleftOffset, 25, XmNorientation, XmHORIZONTAL,
        XmNpacking, XmPACK_COLUMN, XmNnumColumns, 2, XmNmarginWidth, 0, XmNmarginHeight, 0, nullptr);
    // The widget names given here are what attributeToggleSelected compares with XtName to decide
    // which property to change, so they must stay in step with it.
    struct {
        const char *name;
        int label;
        Widget *widget;
    } toggles[] = {{"bold", XKM_BOLD, &m_bold},
                   {"strike", XKM_OVERSTRIKE, &m_strike},
                   {"italic", XKM_ITALIC, &m_italic},
                   {"under", XKM_UNDERLINE, &m_under}};
    for (auto &t : toggles) {
        XmStringObj label(message(t.label));
        *t.widget = XtVaCreateManagedWidget(t.name, xmToggleButtonWidgetClass, styles, XmNlabelString, (XmString)label,
                                            nullptr);
        XtAddCallback(*t.widget, XmNvalueChangedCallback, attributeToggleSelected, this);
    }
    return page;
}

// Builds the Display page: two radio boxes on the left and a column with the CR, tab size, line
// number and tool tip controls on the right.
Widget OptionsDialog::createDisplayPage(Widget parent)
{
    Widget page =
        XtVaCreateWidget("display", xmFormWidgetClass, parent, XmNmarginWidth, 20, XmNmarginHeight, 20, nullptr);

    Widget left = XtVaCreateManagedWidget("left", xmRowColumnWidgetClass, page, XmNorientation, XmVERTICAL, XmNpacking,
                                          XmPACK_TIGHT, XmNspacing, 25, XmNtopAttachment, XmATTACH_FORM,
                                          XmNleftAttachment, XmATTACH_FORM, nullptr);
    // Item 0 of each radio box starts set; getDisplayOptions reads item 0 to tell the two choices
    // apart.
    m_arrangement = std::make_unique<VkPvtRadioBox>(message(XKM_CONTRIBUTOR_PANES), left);
    m_arrangement->addItem("l_r", true);
    m_arrangement->addItem("t_b", false);
    m_arrangement->setLabelString(0, message(XKM_ARRANGE_LEFT_TO_RIGHT));
    m_arrangement->setLabelString(1, message(XKM_ARRANGE_TOP_TO_BOTTOM));
    m_merge_pane = std::make_unique<VkPvtRadioBox>(message(XKM_MERGE_RESULT_PANE), left);
    m_merge_pane->addItem("above", true);
    m_merge_pane->addItem("below", false);
    m_merge_pane->setLabelString(0, message(XKM_SHOW_ABOVE));
    m_merge_pane->setLabelString(1, message(XKM_SHOW_BELOW));
    // The merge pane choice stays insensitive until showMergeOptionsSensitive turns it on.
    XtSetSensitive(m_merge_pane->baseWidget(), False);
    m_arrangement->show();
    m_merge_pane->show();

    Widget misc =
        XtVaCreateManagedWidget("misc", xmRowColumnWidgetClass, page, XmNorientation, XmVERTICAL, XmNpacking,
                                XmPACK_TIGHT, XmNspacing, 4, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                XmATTACH_WIDGET, XmNleftWidget, left, XmNleftOffset, 20, nullptr);
    Widget showCr = XtVaCreateManagedWidget("show_cr", xmFormWidgetClass, misc, nullptr);
    XmStringObj crLabel(message(XKM_SHOW_CR_AS));
    // The CR toggle and its substitute combo both start insensitive; showCROptionSensitive enables
    // the toggle, and showCRSelected lets the combo follow the toggle's state.
    m_cr = XtVaCreateManagedWidget("cr", xmToggleButtonWidgetClass, showCr, XmNlabelString, (XmString)crLabel,
                                   XmNsensitive, False, XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment,
                                   XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM, nullptr);
    XtAddCallback(m_cr, XmNvalueChangedCallback, showCRSelected, this);
    m_cr_sub = makeCombo("cr_sub", showCr, 1);
    XtVaSetValues(m_cr_sub, XmNsensitive, False, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, m_cr,
                  XmNtopAttachment, XmATTACH_FORM, nullptr);

    Widget tab = XtVaCreateManagedWidget("tab", xmFormWidgetClass, misc, nullptr);
    XmStringObj tabLabel(message(XKM_SPACES_PER_TAB));
    Widget label = XtVaCreateManagedWidget("tab_label", xmLabelGadgetClass, tab, XmNlabelString, (XmString)tabLabel,
                                           XmNtopAttachment, XmATTACH_FORM, XmNleftAttachment, XmATTACH_FORM,
                                           XmNbottomAttachment, XmATTACH_FORM, nullptr);
    // Two characters are enough for every tab size that getSpacePerTab accepts.
    m_tabs = makeCombo("tabs", tab, 2);
    XtVaSetValues(m_tabs, XmNleftAttachment, XmATTACH_WIDGET, XmNleftWidget, label, XmNtopAttachment, XmATTACH_FORM,
                  nullptr);
    // Each size becomes its decimal text, for example 10 becomes "10"; setSpacePerTab selects with
    // the same conversion, so the strings match exactly.
    XmStringTableObj sizes;
    for (short size : TabSizeTable)
        sizes.add(std::to_string(size).c_str());
    XtVaSetValues(m_tabs, XmNitems, (XmStringTable)sizes, XmNitemCount, sizes.count(), nullptr);

    XmStringObj lineno(message(XKM_SHOW_LINE_NUMBERS)), tooltip(message(XKM_ENABLE_TOOL_TIPS));
    m_lineno =
        XtVaCreateManagedWidget("lineno", xmToggleButtonWidgetClass, misc, XmNlabelString, (XmString)lineno, nullptr);
    m_tooltip =
        XtVaCreateManagedWidget("tooltip", xmToggleButtonWidgetClass, misc, XmNlabelString, (XmString)tooltip, nullptr);
    return page;
}

// Answers 0 for OK and 1 for Cancel, for the window close, or for any other way the dialog is
// unmanaged.
int OptionsDialog::postAndWait()
{
    // The modified flags describe only this post, so a caller can check them after it returns.
    m_format_modified = 0;
    m_color_modified = 0;
    RenderAttribute *attributes = RenderAttribute::getInstance(m_app);
    // Bold and italic are offered only when file options are on and the matching font is
    // available; this runs on every post, after whatever showFileOptionsSensitive set.
    XtSetSensitive(m_bold, m_file_options && attributes->isBoldFontAvailable());
    XtSetSensitive(m_italic, m_file_options && attributes->isItalicFontAvailable());

    Cardinal depth = 0;
    XtVaGetValues(m_dialog, XmNdepth, &depth, nullptr);
    XGCValues values = {};
    values.function = GXcopy;
    // The context is created at the dialog's depth, with the foreground and clip mask left
    // changeable, so loadColorSwatch can set the colour for each fill.
    m_swatch_gc = XtAllocateGC(m_dialog, depth, GCFunction, &values, GCForeground, GCClipMask);

    XtManageChild(m_dialog);
    // -1 marks that neither button has answered yet.
    m_result = -1;
    // Selecting the first entry with notification runs attributeListSelected, which loads the
    // swatch and toggles for that attribute; it comes after the context exists so the swatch can
    // be painted.
    XmListSelectPos(m_list, 1, True);
    XtAppContext context = m_app->appContext();
    // The loop dispatches every event for the application, not only the dialog's, until a callback
    // unmanages the dialog.
    while (XtIsManaged(m_dialog)) {
        XEvent event;
        XtAppNextEvent(context, &event);
        m_app->dispatchEvent(&event);
        VkTestHook::pumped();
    }
    // The context is released once the dialog is gone, and the cleared member stops
    // loadColorSwatch from painting between posts.
    XtReleaseGC(m_dialog, m_swatch_gc);
    m_swatch_gc = nullptr;
    // Unmanaged by anything but the buttons: as cancelled.
    return m_result < 0 ? 1 : m_result;
}

// Any value other than 1 selects item 0, so 2 or -1 both give the first choice. The toggles
// notify, so showCRSelected updates the combo's sensitivity from the new CR state.
void OptionsDialog::setDisplayOptions(int arrangement, int mergePane, char showCRs, char lineNumbers, char toolTips)
{
    selectRadio(m_arrangement.get(), arrangement == 1 ? 1 : 0);
    selectRadio(m_merge_pane.get(), mergePane == 1 ? 1 : 0);
    XmToggleButtonSetState(m_cr, showCRs ? True : False, True);
    XmToggleButtonSetState(m_lineno, lineNumbers ? True : False, True);
    XmToggleButtonSetState(m_tooltip, toolTips ? True : False, True);
}

// A null pointer skips that option. Item 0 set reads as 0 and anything else as 1.
void OptionsDialog::getDisplayOptions(int *arrangement, int *mergePane, char *showCRs, char *lineNumbers,
                                      char *toolTips)
{
    if (arrangement)
        *arrangement = m_arrangement->getValue(0) ? 0 : 1;
    if (mergePane)
        *mergePane = m_merge_pane->getValue(0) ? 0 : 1;
    if (showCRs)
        *showCRs = XmToggleButtonGetState(m_cr) ? 1 : 0;
    if (lineNumbers)
        *lineNumbers = XmToggleButtonGetState(m_lineno) ? 1 : 0;
    if (toolTips)
        *toolTips = XmToggleButtonGetState(m_tooltip) ? 1 : 0;
}

// Adds entries until count is reached or the first empty string, so with count 3 and chars[1]
// empty only one is added. Entries show as DocViewer::shownText gives them, the visible count
// never drops below 1, and the first entry is selected. Without the combo's list or the strings
// nothing changes.
void OptionsDialog::setCRSubstituteChars(const std::string *chars, int count)
{
    Widget list = listOf(m_cr_sub);
    if (!list || !chars)
        return;
    XmListDeleteAllItems(list);
    int added = 0;
    for (int i = 0; i < count && !chars[i].empty(); ++i) {
        XmStringObj item(DocViewer::shownText(chars[i].c_str()).c_str());
        XmListAddItemUnselected(list, item, 0);
        ++added;
    }
    XtVaSetValues(list, XmNvisibleItemCount, added > 0 ? added : 1, nullptr);
    if (added > 0) {
        XmStringObj first(DocViewer::shownText(chars[0].c_str()).c_str());
        XmComboBoxSelectItem(m_cr_sub, first);
    }
}

// The shown text is turned back into the character through DocViewer::crSubstituteFromText; a
// missing field or an empty result gives "+".
std::string OptionsDialog::getCRSubstituteChar()
{
    Widget text = textFieldOf(m_cr_sub);
    if (!text)
        return "+";
    char *value = XmTextFieldGetString(text);
    std::string c = DocViewer::crSubstituteFromText(value);
    XtFree(value);
    return c.empty() ? "+" : c;
}

// Selects the size only when it is in the offered table; a size such as 3 leaves the current
// selection as it is.
void OptionsDialog::setSpacePerTab(short n)
{
    if (!listOf(m_tabs))
        return;
    for (short size : TabSizeTable)
        if (size == n) {
            XmStringObj item(std::to_string(size).c_str());
            XmComboBoxSelectItem(m_tabs, item);
            return;
        }
}

// The whole text must be a decimal number between 2 and 15, or 8 is answered: "12" gives 12, while
// "16", "1", "" and "4x" all give 8.
short OptionsDialog::getSpacePerTab()
{
    Widget text = textFieldOf(m_tabs);
    if (!text)
        return 8;
    char *value = XmTextFieldGetString(text);
    char *end = nullptr;
    long n = value && *value ? std::strtol(value, &end, 10) : 0;
    bool number = value && *value && end && *end == '\0';
    XtFree(value);
    return number && n >= 2 && n <= 15 ? (short)n : 8;
}

void OptionsDialog::showMergeOptionsSensitive(char on)
{
    XtSetSensitive(m_merge_pane->baseWidget(), on ? True : False);
}

// The flag is kept so postAndWait can narrow bold and italic further by font availability on the
// next post.
void OptionsDialog::showFileOptionsSensitive(char on)
{
    m_file_options = on ? 1 : 0;
    for (Widget w : {m_tabs, m_lineno, m_bold, m_italic, m_strike, m_under})
        XtSetSensitive(w, on ? True : False);
}

// Turning the option off also disables the substitute combo; turning it on leaves the combo as it
// is until the toggle's own callback runs.
void OptionsDialog::showCROptionSensitive(char on)
{
    if (!m_cr)
        return;
    XtSetSensitive(m_cr, on ? True : False);
    if (!on)
        XtSetSensitive(m_cr_sub, False);
}

// The combo is usable only while the CR toggle is both set and sensitive.
void OptionsDialog::showCRSelected(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<OptionsDialog *>(client);
    XtSetSensitive(self->m_cr_sub, XmToggleButtonGetState(self->m_cr) && XtIsSensitive(self->m_cr));
}

// Answers the selected entry's block code, not its position: position 3 gives
// BlockStringTable[2].code, INSERTED. With no selection, or a count other than one, it answers -1.
int OptionsDialog::selectedAttribute() const
{
    int *positions = nullptr, count = 0;
    if (!XmListGetSelectedPos(m_list, &positions, &count))
        return -1;
    int position = count == 1 ? positions[0] : 0;
    XtFree((char *)positions);
    return position >= 1 && position <= NumAttrString ? BlockStringTable[position - 1].code : -1;
}

// The rendition is looked up in m_render_table under the attribute name of the selected code;
// every caller here frees what it gets with XmRenditionFree.
XmRendition OptionsDialog::selectedRendition() const
{
    int code = selectedAttribute();
    if (code < 0 || !m_render_table)
        return nullptr;
    return XmRenderTableGetRendition(m_render_table, (XmStringTag)DCL_Block::get_attribute_name(code));
}

void OptionsDialog::mergeRendition(XmRendition rendition)
{
    // The call frees the table it is given and answers the new one.
    m_render_table = XmRenderTableAddRenditions(m_render_table, &rendition, 1, XmMERGE_NEW);
}

// Shows the selected attribute's colour, strike, underline and font style. The toggles are set
// without notification, so loading them neither marks the format modified nor rewrites the
// rendition.
void OptionsDialog::attributeListSelected(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<OptionsDialog *>(client);
    XmRendition rendition = self->selectedRendition();
    if (!rendition)
        return;
    Pixel foreground = 0;
    char *fontName = nullptr;
    // Starting at XmAS_IS means a type the rendition does not set reads as not single line,
    // leaving its toggle clear.
    unsigned char underline = XmAS_IS, strike = XmAS_IS;
    Arg args[4];
    Cardinal n = 0;
    XtSetArg(args[n], XmNrenditionForeground, &foreground);
    ++n;
    XtSetArg(args[n], XmNfontName, &fontName);
    ++n;
    XtSetArg(args[n], XmNunderlineType, &underline);
    ++n;
    XtSetArg(args[n], XmNstrikethruType, &strike);
    ++n;
    XmRenditionRetrieve(rendition, args, n);
    self->loadColorSwatch(self->m_color, foreground);
    char bold = 0, italic = 0;
    // A font name left at XmAS_IS counts as no name.
    RenderAttribute::getFontProperties(fontName == (char *)XmAS_IS ? nullptr : fontName, &bold, &italic);
    XmToggleButtonSetState(self->m_strike, strike == XmSINGLE_LINE, False);
    XmToggleButtonSetState(self->m_under, underline == XmSINGLE_LINE, False);
    XmToggleButtonSetState(self->m_bold, bold ? True : False, False);
    XmToggleButtonSetState(self->m_italic, italic ? True : False, False);
    XmRenditionFree(rendition);
}

// Applies one toggle to the selected attribute's rendition. The modified flag is raised before the
// rendition lookup, so it can be set even when no rendition is found. Bold and italic are rebuilt
// together from both toggles into one font name; strike and underline each set their own line
// type.
void OptionsDialog::attributeToggleSelected(Widget w, XtPointer client, XtPointer)
{
    auto *self = static_cast<OptionsDialog *>(client);
    if (!self->m_render_table || self->selectedAttribute() < 0)
        return;
    self->m_format_modified = 1;
    XmRendition rendition = self->selectedRendition();
    if (!rendition)
        return;
    const char *name = XtName(w);
    Arg args[3];
    Cardinal n = 0;
    if (!std::strcmp(name, "bold") || !std::strcmp(name, "italic")) {
        const char *fontName = RenderAttribute::getFontName(XmToggleButtonGetState(self->m_bold) ? 1 : 0,
                                                            XmToggleButtonGetState(self->m_italic) ? 1 : 0);
        XtSetArg(args[n], XmNfontName, (XtArgVal)fontName);
        ++n;
        // The font the name is drawn in goes with it: given a name alone the
        // toolkit loads it itself, and warns when the server lacks it.
        XmFontType retrieved = XmFONT_IS_FONT; // the toolkit writes the whole enumeration
        Arg type;
        XtSetArg(type, XmNfontType, &retrieved);
        XmRenditionRetrieve(rendition, &type, 1);
        unsigned char fontType = (unsigned char)retrieved;
        // When no font comes back only the name is set, and the toolkit loads that font itself.
        if (XtPointer font = RenderAttribute::getInstance()->getFont(fontName, fontType)) {
            XtSetArg(args[n], XmNfontType, fontType);
            ++n;
            XtSetArg(args[n], XmNfont, font);
            ++n;
        }
    } else if (!std::strcmp(name, "strike")) {
        XtSetArg(args[n], XmNstrikethruType, XmToggleButtonGetState(w) ? XmSINGLE_LINE : XmNO_LINE);
        ++n;
    } else {
        XtSetArg(args[n], XmNunderlineType, XmToggleButtonGetState(w) ? XmSINGLE_LINE : XmNO_LINE);
        ++n;
    }
    // The update goes to the retrieved rendition, which is then merged back into the table and
    // freed.
    XmRenditionUpdate(rendition, args, n);
    self->mergeRendition(rendition);
    XmRenditionFree(rendition);
}

// Preselects the attribute's current colour in the chooser when a colour name for its pixel is
// known. On the first answer with a colour obtained, the swatch is repainted; the rendition is
// changed, and the colour marked modified, only when the attribute had a rendition.
void OptionsDialog::colorButtonSelected(Widget button, XtPointer client, XtPointer)
{
    auto *self = static_cast<OptionsDialog *>(client);
    if (self->selectedAttribute() < 0)
        return;
    ColorChooser *chooser = ColorChooser::getInstance(self->m_app);
    chooser->setTitle(message(XKM_COLORS));
    XmRendition rendition = self->selectedRendition();
    if (rendition) {
        Pixel foreground = 0;
        Arg arg;
        XtSetArg(arg, XmNrenditionForeground, &foreground);
        XmRenditionRetrieve(rendition, &arg, 1);
        PLOX_CString name;
        if (UserPreferenceManager::getInstance(self->m_app)->getColorNameByPixel(foreground, name))
            chooser->setCurrentColor(name);
    }
    chooser->setButtonLabels(message(XKM_OK), message(XKM_CANCEL));
    PLOX_CString name;
    Pixel pixel = 0;
    if (chooser->postAndWait(nullptr, button) == VK_ANSWER_FIRST && chooser->getColor(name, pixel)) {
        self->loadColorSwatch(self->m_color, pixel);
        if (rendition) {
            Arg arg;
            XtSetArg(arg, XmNrenditionForeground, pixel);
            XmRenditionUpdate(rendition, &arg, 1);
            self->mergeRendition(rendition);
            self->m_color_modified = 1;
        }
    }
    if (rendition)
        XmRenditionFree(rendition);
}

// Records OK and unmanages the dialog, which ends postAndWait's loop.
void OptionsDialog::okCallback(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<OptionsDialog *>(client);
    self->m_result = 0;
    XtUnmanageChild(self->m_dialog);
}

// Records Cancel, then ends the loop the same way.
void OptionsDialog::cancelCallback(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<OptionsDialog *>(client);
    self->m_result = 1;
    XtUnmanageChild(self->m_dialog);
}

// The window manager's close gives the same result as Cancel.
void OptionsDialog::handleWMDeleteCallback(Widget w, XtPointer client, XtPointer call)
{
    cancelCallback(w, client, call);
}

// Paints the label's own pixmap in one colour. Nothing happens without a real pixmap or outside a
// post, when no context exists. The pixmap is set again and the window cleared with exposures, so
// the label redraws even though the pixmap id has not changed.
void OptionsDialog::loadColorSwatch(Widget label, Pixel pixel)
{
    Pixmap pixmap = XmUNSPECIFIED_PIXMAP;
    XtVaGetValues(label, XmNlabelPixmap, &pixmap, nullptr);
    if (pixmap == XmUNSPECIFIED_PIXMAP || pixmap == 0 || !m_swatch_gc)
        return;
    Display *dpy = XtDisplay(label);
    XSetForeground(dpy, m_swatch_gc, pixel);
    XFillRectangle(dpy, pixmap, m_swatch_gc, 0, 0, SWATCH_WIDTH, SWATCH_HEIGHT);
    XtVaSetValues(label, XmNlabelPixmap, pixmap, nullptr);
    if (XtIsRealized(label))
        XClearArea(dpy, XtWindow(label), 0, 0, 0, 0, True);
}
