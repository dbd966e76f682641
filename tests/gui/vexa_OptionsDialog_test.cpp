// The options dialog driven by real clicks inside its own modal loop: the
// attribute list, style toggles and colour chooser editing the caller's
// table, the display page's choices read back, Cancel and the window
// manager's close, the tab sizes taken back, and the carriage-return
// substitute in the locale's encoding (this binary runs under C.UTF-8).
#include "dialog_test_support.h"

#include "vexa_DocViewer.h"
#include "vexa_FileDocViewer.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_OptionsDialog.h"
#include "vexa_RenderAttribute.h"

#include "dcl/dcl.h"
#include "gu/ColorChooser.h"
#include "gu/XmStringObj.h"

#include <Xm/MessageB.h>
#include <Xm/RendText.h>
#include <Xm/TextF.h>
#include <Xm/ToggleB.h>

#include <cstdlib>

using namespace dialogtest;

namespace {

RenderAttribute *attributes() { return RenderAttribute::getInstance(theApplication); }

OptionsDialog *theDialog()
{
    attributes();
    static OptionsDialog *dialog = new OptionsDialog(theApplication, "options");
    return dialog;
}

Widget child(const char *name)
{
    Widget w = XtNameToWidget(theDialog()->dialog(), name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Fills the dialog as the main window does for a text comparison.
XmRenderTable fill(OptionsDialog *d, char merge = 0, char files = 1)
{
    XmRenderTable table = attributes()->duplicateRenderTable();
    d->setRenditionAttributes(table);
    d->showMergeOptionsSensitive(merge);
    d->showFileOptionsSensitive(files);
    const std::string subs[] = {DocViewer::crSubstituteText((char)0xAC), "+"};
    d->setCRSubstituteChars(subs, 2);
    d->showCROptionSensitive(1);
    d->setSpacePerTab(8);
    d->setDisplayOptions(0, 0, 0, 1, 1);
    return table;
}

struct Look {
    Pixel foreground = 0;
    unsigned char underline = XmAS_IS;
    unsigned char strike = XmAS_IS;
    std::string font;
};

Look lookOf(XmRenderTable table, int code)
{
    Look look;
    XmRendition r = XmRenderTableGetRendition(table, (XmStringTag)DCL_Block::get_attribute_name(code));
    EXPECT_NE(r, nullptr);
    if (!r)
        return look;
    char *font = nullptr;
    Arg a[4];
    XtSetArg(a[0], XmNrenditionForeground, &look.foreground);
    XtSetArg(a[1], XmNunderlineType, &look.underline);
    XtSetArg(a[2], XmNstrikethruType, &look.strike);
    XtSetArg(a[3], XmNfontName, &font);
    XmRenditionRetrieve(r, a, 4);
    if (font && font != (char *)XmAS_IS)
        look.font = font;
    XmRenditionFree(r);
    return look;
}

// Runs the dialog with the script; the script's time-out cancels it.
int run(Script &script)
{
    OptionsDialog *d = theDialog();
    script.start([d] { XtUnmanageChild(d->dialog()); });
    int result = d->postAndWait();
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.stepsDone();
    return result;
}

Script &clickItem(Script &s, Widget list, int position)
{
    return s.until([list, position] {
        int x = 0, y = 0;
        if (!viewable(list) || !itemCentre(list, position, &x, &y))
            return false;
        sendClick(list, x, y);
        return true;
    });
}

void screenshot(Widget w, const char *name) { viewertest::screenshot(w, name); }

} // namespace

// Inserted lines: the list shows their look, the style toggles and the
// colour chooser change it in the caller's table; the display page's
// choices come back; OK answers 0 with both modified flags.
TEST(OptionsDialog, EditsTheTableAndDisplayChoicesByClicks)
{
    OptionsDialog *d = theDialog();
    fill(d);
    const Pixel red3 = viewertest::named("red3"), blue3 = viewertest::named("blue3"),
                orange = viewertest::named("dark orange");
    Widget list = child("*list"), color = child("*color"), under = child("*under"), strike = child("*strike");
    int orangePosition = 0, count = 0;
    const char *const *names = ColorChooser::colorNames(&count);
    for (int i = 0; i < count; ++i)
        if (std::string(names[i]) == "dark orange")
            orangePosition = i + 1;
    ASSERT_GT(orangePosition, 0);

    Script s;
    // The first entry ("Changed") is selected at post: its colour shows.
    s.until([color, red3] { return viewable(color) && pixelsOf(color, red3) > 0; });
    clickItem(s, list, 3);
    s.until([color, blue3] { return pixelsOf(color, blue3) > 0; });
    s.then([under, strike] {
        EXPECT_TRUE(XmToggleButtonGetState(under));
        EXPECT_FALSE(XmToggleButtonGetState(strike));
        sendClick(under);
    });
    s.then([strike] { sendClick(strike); });
    s.then([] {
        VkTestHook::instance()->command("answer user");
        sendClick(child("*color_button"));
    });
    s.until([orangePosition] {
        Widget colors = VkTestHook::findWidget("color_chooser/colors");
        if (!viewable(colors))
            return false;
        XmListSetBottomPos(colors, orangePosition);
        int x = 0, y = 0;
        if (!itemCentre(colors, orangePosition, &x, &y))
            return false;
        sendClick(colors, x, y);
        return true;
    });
    s.then([] {
        Widget box = VkTestHook::findWidget("color_chooser");
        sendClick(XmMessageBoxGetChild(box, XmDIALOG_OK_BUTTON));
    });
    s.until([color, orange] { return pixelsOf(color, orange) > 0; });
    s.then([] { screenshot(XtParent(theDialog()->dialog()), "options_format"); });
    s.then([] { sendClick(child("*Display")); });
    s.until([] { return viewable(child("*lineno")); });
    chooseInCombo(s, child("*tab.tabs"), 9); // 14
    s.then([] { sendClick(child("*lineno")); });
    s.then([] { sendClick(child("*t_b")); });
    s.until([] { return !XmToggleButtonGetState(child("*lineno")); });
    s.then([] { screenshot(XtParent(theDialog()->dialog()), "options_display"); });
    s.then([] { sendClick(XmMessageBoxGetChild(theDialog()->dialog(), XmDIALOG_OK_BUTTON)); });

    EXPECT_EQ(run(s), 0);
    EXPECT_TRUE(d->formatAttributeModified());
    EXPECT_TRUE(d->colorAttributeModified());
    EXPECT_EQ(d->getSpacePerTab(), 14);
    int arrangement = -1, mergePane = -1;
    char crs = -1, lineNumbers = -1, tips = -1;
    d->getDisplayOptions(&arrangement, &mergePane, &crs, &lineNumbers, &tips);
    EXPECT_EQ(arrangement, 1);
    EXPECT_EQ(mergePane, 0);
    EXPECT_EQ(crs, 0);
    EXPECT_EQ(lineNumbers, 0);
    EXPECT_EQ(tips, 1);

    // The colour went into a new table (the one handed in was freed then, so
    // the new one may sit at its old address: compare contents, not pointers).
    XmRenderTable edited = d->getRenditionAttributes();
    Look inserted = lookOf(edited, DCL_Block::INSERTED);
    EXPECT_EQ(inserted.foreground, orange);
    EXPECT_EQ(inserted.underline, XmNO_LINE);
    EXPECT_EQ(inserted.strike, XmSINGLE_LINE);
    // Other attributes are as they were.
    Look changed = lookOf(edited, DCL_Block::CHANGED);
    EXPECT_EQ(changed.foreground, red3);
    EXPECT_NE(changed.font.find("bold"), std::string::npos);
    XmRenderTableFree(edited);
    d->setRenditionAttributes(nullptr);
}

// A style toggled and then Cancel: 1, with the format flag telling the
// caller that its table (which it discards) was touched. The window
// manager's close does the same as Cancel.
TEST(OptionsDialog, CancelAndCloseAnswerOne)
{
    OptionsDialog *d = theDialog();
    fill(d);
    Widget list = child("*list"), bold = child("*bold");
    Script s;
    // The dialog shows the page it was left on.
    s.until([] { return viewable(theDialog()->dialog()); });
    s.then([] { sendClick(child("*Format")); });
    clickItem(s, list, 2); // Default
    s.until([bold] { return XtIsSensitive(bold) && !XmToggleButtonGetState(bold); });
    s.then([bold] { sendClick(bold); });
    s.until([bold] { return XmToggleButtonGetState(bold); });
    s.then([] { sendClick(XmMessageBoxGetChild(theDialog()->dialog(), XmDIALOG_CANCEL_BUTTON)); });
    EXPECT_EQ(run(s), 1);
    EXPECT_TRUE(d->formatAttributeModified());
    EXPECT_FALSE(d->colorAttributeModified());
    Look look = lookOf(d->getRenditionAttributes(), DCL_Block::DEFAULT);
    EXPECT_NE(look.font.find("bold"), std::string::npos);
    XmRenderTableFree(d->getRenditionAttributes());

    // Nothing touched, closed through the window manager's protocol.
    fill(d);
    Script close;
    close.until([] { return viewable(theDialog()->dialog()); });
    close.then([] {
        Widget shell = XtParent(theDialog()->dialog());
        XClientMessageEvent e = {};
        e.type = ClientMessage;
        e.window = XtWindow(shell);
        e.message_type = XInternAtom(display(), "WM_PROTOCOLS", False);
        e.format = 32;
        e.data.l[0] = (long)XInternAtom(display(), "WM_DELETE_WINDOW", False);
        e.data.l[1] = CurrentTime;
        XSendEvent(display(), XtWindow(shell), False, NoEventMask, (XEvent *)&e);
        XFlush(display());
    });
    EXPECT_EQ(run(close), 1);
    EXPECT_FALSE(d->formatAttributeModified());
    XmRenderTableFree(d->getRenditionAttributes());
    d->setRenditionAttributes(nullptr);
}

// Sizes offered but outside 2 to 15 read as 8; a size not offered selects
// nothing and the field keeps its text.
TEST(OptionsDialog, TabSizesTakenBack)
{
    OptionsDialog *d = theDialog();
    const struct {
        short offered;
        short read;
    } cases[] = {{16, 8}, {1, 8}, {0, 8}, {14, 14}, {2, 2}, {8, 8}};
    for (const auto &c : cases) {
        d->setSpacePerTab(c.offered);
        EXPECT_EQ(d->getSpacePerTab(), c.read) << c.offered;
    }
    d->setSpacePerTab(12);
    d->setSpacePerTab(3);
    EXPECT_EQ(d->getSpacePerTab(), 12);
}

// Options that only text comparisons use stay insensitive in a directory
// comparison, bold included, at every post; the merge pane box follows the
// merge flag and the substitute box follows the carriage-return toggle.
TEST(OptionsDialog, SensitivityFollowsTheComparison)
{
    OptionsDialog *d = theDialog();
    fill(d, 1, 0);
    Script s;
    s.until([] { return viewable(theDialog()->dialog()); });
    s.then([] {
        for (const char *name : {"*tab.tabs", "*lineno", "*bold", "*italic", "*strike", "*under"})
            EXPECT_FALSE(XtIsSensitive(child(name))) << name;
        EXPECT_TRUE(XtIsSensitive(child("*Merge Result Pane")));
        EXPECT_TRUE(XtIsSensitive(child("*cr")));
        EXPECT_FALSE(XtIsSensitive(child("*cr_sub")));
        sendClick(child("*Display"));
    });
    s.until([] { return viewable(child("*cr")); });
    s.then([] { sendClick(child("*cr")); });
    s.until([] { return XtIsSensitive(child("*cr_sub")); });
    s.then([] { sendClick(XmMessageBoxGetChild(theDialog()->dialog(), XmDIALOG_CANCEL_BUTTON)); });
    EXPECT_EQ(run(s), 1);
    XmRenderTableFree(d->getRenditionAttributes());

    d->showCROptionSensitive(0);
    EXPECT_FALSE(XtIsSensitive(child("*cr")));
    EXPECT_FALSE(XtIsSensitive(child("*cr_sub")));
    fill(d, 0, 1);
    EXPECT_FALSE(XtIsSensitive(child("*Merge Result Pane")));
    EXPECT_TRUE(XtIsSensitive(child("*tab.tabs")));
    XmRenderTableFree(d->getRenditionAttributes());
    d->setRenditionAttributes(nullptr);
}

// The substitute is offered, chosen and read back as the bytes of one
// character of the locale (UTF-8 here), the not sign as its UTF-8; an
// empty field reads as '+'.
TEST(OptionsDialog, CarriageReturnSubstituteInTheLocalesEncoding)
{
    ASSERT_GT(MB_CUR_MAX, 1u) << "this binary runs under a UTF-8 locale";
    OptionsDialog *d = theDialog();
    fill(d);
    Widget combo = child("*cr_sub");
    Widget list = nullptr, field = nullptr;
    XtVaGetValues(combo, XmNlist, &list, XmNtextField, &field, nullptr);
    XmStringTable items = nullptr;
    int count = 0;
    XtVaGetValues(list, XmNitems, &items, XmNitemCount, &count, nullptr);
    ASSERT_EQ(count, 2);
    char *first = (char *)XmStringUnparse(items[0], nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL);
    EXPECT_STREQ(first, "\xC2\xAC");
    XtFree(first);
    EXPECT_EQ(d->getCRSubstituteChar(), "\xC2\xAC");
    // A character beyond one byte comes back whole.
    const std::string accented[] = {"\xC3\xA9", "+"};
    d->setCRSubstituteChars(accented, 2);
    EXPECT_EQ(d->getCRSubstituteChar(), "\xC3\xA9");
    const std::string offered[] = {DocViewer::crSubstituteText((char)0xAC), "+"};
    d->setCRSubstituteChars(offered, 2);

    Script s;
    s.until([] { return viewable(theDialog()->dialog()); });
    s.then([] { sendClick(child("*Display")); });
    s.until([] { return viewable(child("*cr")); });
    s.then([] { sendClick(child("*cr")); });
    chooseInCombo(s, combo, 2);
    s.until([field] {
        char *v = XmTextFieldGetString(field);
        bool plus = v && std::string(v) == "+";
        XtFree(v);
        return plus;
    });
    s.then([] { sendClick(XmMessageBoxGetChild(theDialog()->dialog(), XmDIALOG_OK_BUTTON)); });
    EXPECT_EQ(run(s), 0);
    EXPECT_EQ(d->getCRSubstituteChar(), "+");
    XmRenderTableFree(d->getRenditionAttributes());
    d->setRenditionAttributes(nullptr);

    XmTextFieldSetString(field, (char *)"");
    EXPECT_EQ(d->getCRSubstituteChar(), "+");

    EXPECT_EQ(DocViewer::crSubstituteText((char)0xAC), "\xC2\xAC");
    EXPECT_EQ(DocViewer::crSubstituteText('+'), "+");
    // The first character whole, whatever its code; a stray byte alone.
    EXPECT_EQ(DocViewer::crSubstituteFromText("\xC2\xACx"), "\xC2\xAC");
    EXPECT_EQ(DocViewer::crSubstituteFromText("\xE2\x86\xB5"), "\xE2\x86\xB5");
    EXPECT_EQ(DocViewer::crSubstituteFromText("\xE9t\xE9"), "\xE9");
    EXPECT_EQ(DocViewer::crSubstituteFromText("\n"), "");
}

namespace {
class NoMessages : public MessageAreaAdapter {
public:
    void displayMessage(const char *) override {}
    void displayStatistics(const char *) override {}
};
} // namespace

// A pane showing carriage returns shows the substitute as a character of
// the locale's encoding at each line end of a CR LF file.
TEST(OptionsDialog, PaneShowsTheSubstituteInTheLocalesEncoding)
{
    viewertest::Files files;
    std::string a = files.write("a.txt", "one\r\ntwo\r\n"), b = files.write("b.txt", "one\r\nTWO\r\n");
    auto session = viewertest::compare({a, b});
    viewertest::Host host("cr_host", 400, 200);
    NoMessages messages;
    FileDocViewer viewer("cr_pane", &host, &messages, attributes(), 0, 1, 0);
    host.fill(viewer.baseWidget());
    viewer.show();
    host.popup();
    DCL_DiffObj *doc = session->get_contributor(0);
    ASSERT_NE(doc, nullptr);
    const struct {
        const char *substitute;
        char show;
        const char *text;
    } cases[] = {{"\xC2\xAC", 1, "one\xC2\xAC\ntwo\xC2\xAC\n"},
                 {"+", 1, "one+\ntwo+\n"},
                 {"\xE2\x86\xB5", 1, "one\xE2\x86\xB5\ntwo\xE2\x86\xB5\n"},
                 {"\xC2\xAC", 0, "one\r\ntwo\r\n"}};
    for (const auto &c : cases) {
        DocViewer::setCRSubstitute(c.substitute);
        viewer.loadDocument(session.get(), doc, c.show);
        char *value = XmRendTextGetString(viewer.getDocRendererWidget());
        EXPECT_STREQ(value, c.text);
        XtFree(value);
        if (c.show && c.substitute[0] == '\xC2') {
            guitest::pumpIdle();
            screenshot(host.shell(), "options_cr_substitute");
        }
    }
    DocViewer::setCRSubstitute("\xC2\xAC");
}

// The dialog goes with the object that made it: nothing of it is left to
// call the object back.
TEST(OptionsDialog, DeletedDialogTakesItsWidgetsAlong)
{
    auto dialog = std::make_unique<OptionsDialog>(theApplication, "options");
    Widget shell = XtParent(dialog->dialog());
    bool destroyed = false;
    XtAddCallback(
        shell, XmNdestroyCallback, [](Widget, XtPointer flag, XtPointer) { *static_cast<bool *>(flag) = true; },
        &destroyed);
    dialog.reset();
    guitest::pumpIdle();
    EXPECT_TRUE(destroyed);
}

int main(int argc, char **argv) { return viewertest::runAll(argc, argv, "C.UTF-8"); }
