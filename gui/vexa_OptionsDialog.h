// The options dialog: per block attribute the colour and text style of a
// copy of the render table ("Format" page), and the layout and display
// settings of the main window ("Display" page). It runs its own modal loop;
// the caller fills it, posts it and reads back what the user accepted.
#ifndef VEXA_OPTIONSDIALOG_H
#define VEXA_OPTIONSDIALOG_H

#include "vk/VkCheckBox.h"
#include "vkext/Vkext.h"

#include <Xm/Xm.h>

#include <memory>
#include <string>

class VkApp;

// A radio box that reports both the toggle set and the one released.
class VkPvtRadioBox : public VkRadioBox {
public:
    VkPvtRadioBox(const char *name, Widget parent) : VkRadioBox(name, parent) {}
    bool valueChanged(Widget w, XtPointer callData) override { return VkCheckBox::valueChanged(w, callData); }
};

class OptionsDialog : public VkextHelp {
public:
    // The name is not used: the dialog is always "options".
    OptionsDialog(VkApp *app, const char *name);
    // Takes its callbacks back and destroys the dialog it made.
    ~OptionsDialog() override;
    OptionsDialog(const OptionsDialog &) = delete;
    OptionsDialog &operator=(const OptionsDialog &) = delete;

    // The dialog and its two pages, built once by the constructor.
    Widget createDialog(Widget parent);
    Widget createDisplayPage(Widget parent);
    Widget createFormatPage(Widget parent);

    // Shows the dialog and runs its loop: 0 after OK, 1 after Cancel or the
    // window manager's close.
    int postAndWait();

    // The table edited: the caller's for one use. A colour change replaces
    // it by a new table (the old one is freed then), so the caller frees
    // what getRenditionAttributes answers afterwards, never what it passed.
    void setRenditionAttributes(XmRenderTable table) { m_render_table = table; }
    XmRenderTable getRenditionAttributes() const { return m_render_table; }
    // Whether a style or a colour changed during the last post.
    char formatAttributeModified() const { return m_format_modified; }
    char colorAttributeModified() const { return m_color_modified; }

    // Arrangement 1 top-to-bottom, else left-to-right; merge pane 1 below,
    // else above; then the carriage-return, line-number and tool-tip toggles.
    void setDisplayOptions(int arrangement, int mergePane, char showCRs, char lineNumbers, char toolTips);
    void getDisplayOptions(int *arrangement, int *mergePane, char *showCRs, char *lineNumbers, char *toolTips);
    // The choices of the substitute, each the bytes of one character, up
    // to `count` or the first empty one.
    void setCRSubstituteChars(const std::string *chars, int count);
    // The chosen substitute's bytes; "+" when none is given.
    std::string getCRSubstituteChar();
    // Selects the tab size when it is one of the choices.
    void setSpacePerTab(short n);
    // The chosen tab size; 8 when none or outside 2 to 15.
    short getSpacePerTab();
    void showMergeOptionsSensitive(char on);
    void showFileOptionsSensitive(char on);
    void showCROptionSensitive(char on);

    Widget dialog() const { return m_dialog; }
    // Paints the swatch label's pixmap in a colour.
    void loadColorSwatch(Widget label, Pixel pixel);

    static void showCRSelected(Widget, XtPointer, XtPointer);
    static void attributeListSelected(Widget, XtPointer, XtPointer);
    static void attributeToggleSelected(Widget, XtPointer, XtPointer);
    static void colorButtonSelected(Widget, XtPointer, XtPointer);
    static void okCallback(Widget, XtPointer, XtPointer);
    static void cancelCallback(Widget, XtPointer, XtPointer);
    static void handleWMDeleteCallback(Widget, XtPointer, XtPointer);

private:
    // Attribute code of the selected list entry, -1 for none.
    int selectedAttribute() const;
    // A copy handle of the selected attribute's rendition (free it), or null.
    XmRendition selectedRendition() const;
    // Puts a changed rendition back into the table under its tag.
    void mergeRendition(XmRendition rendition);
    static Widget textFieldOf(Widget combo);
    static Widget listOf(Widget combo);

    VkApp *m_app;
    Widget m_dialog = nullptr;
    std::unique_ptr<VkPvtRadioBox> m_arrangement;
    std::unique_ptr<VkPvtRadioBox> m_merge_pane;
    Widget m_cr = nullptr;
    Widget m_cr_sub = nullptr;
    Widget m_tabs = nullptr;
    Widget m_lineno = nullptr;
    Widget m_tooltip = nullptr;
    Widget m_list = nullptr;
    Widget m_color = nullptr;
    Widget m_bold = nullptr;
    Widget m_italic = nullptr;
    Widget m_strike = nullptr;
    Widget m_under = nullptr;
    XmRenderTable m_render_table = nullptr;
    GC m_swatch_gc = nullptr;
    char m_format_modified = 0;
    char m_color_modified = 0;
    char m_file_options = 1;
    int m_result = 1;
};

#endif
