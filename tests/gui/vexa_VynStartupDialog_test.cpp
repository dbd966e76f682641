// The startup dialog on a real X server: its parts, its texts, and the
// progress scale filling from the left as the percentage grows, read back
// as pixels.
#include "gui_test_support.h"

#include "gu/PixmapLoader.h"
#include "gu/XmStringObj.h"
#include "vexa_DiffMergeApp.h"
#include "vexa_VynStartupDialog.h"
#include "vkext/Vkext.h"
#include "vk/VkXmText.h"
#include "xkestrin_msg.h"

#include <Xm/MessageB.h>
#include <Xm/Scale.h>
#include <Xm/ScrollBar.h>
#include <X11/Shell.h>

#include <cstdio>

using guitest::lastRecord;
using guitest::pumpIdle;

namespace {

VkextApp *theApp = nullptr;

// The scale is looked up by path as the second widget named message under progresss; the first one
// is the label, as the test below checks.
Widget scaleOf() { return VkTestHook::findWidget("progresss/message#2"); }

// The scale draws its fill in a scroll bar child, so pixels are read from that child's window;
// this returns the first scroll bar among the children, or null when there is none.
Widget scrollBarOf(Widget scale)
{
    WidgetList children = nullptr;
    Cardinal count = 0;
    XtVaGetValues(scale, XmNchildren, &children, XmNnumChildren, &count, nullptr);
    for (Cardinal i = 0; i < count; ++i)
        if (XmIsScrollBar(children[i]))
            return children[i];
    return nullptr;
}

// The scroll bar's middle row inside its shadows: the share drawn in the
// colour of a full scale, and where that colour starts (-1 nowhere). The
// filled part has a shadow of its own at its edges.
struct Fill {
    double share = -1;
    int first = -1;
    int runs = 0;
};

// Reads one row at half the bar's height, between the left and right shadows. It counts pixels
// equal to fill, notes the first one and counts where runs of fill begin. For a row fill, fill,
// other, fill it gives share 0.75, first 0 and runs 2.
Fill fillOf(Widget bar, unsigned long fill)
{
    Dimension width = 0, height = 0, shadow = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow, nullptr);
    vexa::xtest::Pixels p =
        vexa::xtest::read_pixels(XtDisplay(bar), XtWindow(bar), shadow, height / 2, width - 2 * shadow, 1);
    Fill f;
    // An empty read leaves share at -1, which fails every share expectation below.
    if (p.width == 0)
        return f;
    int filled = 0;
    for (int x = 0; x < p.width; ++x) {
        bool in = p.at(x, 0) == fill;
        filled += in;
        if (in && f.first < 0)
            f.first = x;
        // A run starts at the row's left end or right after a pixel of another colour.
        if (in && (x == 0 || p.at(x - 1, 0) != fill))
            ++f.runs;
    }
    f.share = double(filled) / p.width;
    return f;
}

// A picture of the window for a person to look at.
void savePicture(Widget shell, const std::string &path)
{
    Dimension width = 0, height = 0;
    XtVaGetValues(shell, XmNwidth, &width, XmNheight, &height, nullptr);
    vexa::xtest::Pixels p = vexa::xtest::read_pixels(XtDisplay(shell), XtWindow(shell), 0, 0, width, height);
    EXPECT_TRUE(vexa::xtest::write_png(p, path)) << path;
}

TEST(StartupDialog, PartsTextsAndTitle)
{
    VynStartupDialog dialog("xkestrin", theApp);
    dialog.post();
    // The hook logs the posted dialog at once, before any event is handled, with empty text and no
    // buttons.
    EXPECT_EQ(lastRecord(), "dialog template name=xkestrin text= buttons= answer=none");
    // Pending events are handled first, so the widgets read below hold their settled values.
    ASSERT_TRUE(pumpIdle());
    Widget box = dialog.baseWidget();
    ASSERT_NE(box, nullptr);
    char *title = nullptr;
    // The title is set on the dialog's shell, which is the box's parent.
    XtVaGetValues(XtParent(box), XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "xkestrin");
    // None of the message box's three standard buttons is shown.
    for (unsigned char child : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON})
        EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, child)));
    Pixmap symbol = 0;
    XtVaGetValues(box, XmNsymbolPixmap, &symbol, nullptr);
    EXPECT_NE(symbol, (Pixmap)XmUNSPECIFIED_PIXMAP);
    EXPECT_EQ(VkTestHook::widgetState(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL)),
              "sensitive=1 managed=1 label=" + VkTestHook::escape(theApp->getAppInfoString()));

    // The default value of 0 is checked here, before setProgress changes it.
    Widget scale = scaleOf();
    ASSERT_NE(scale, nullptr);
    EXPECT_NE(VkTestHook::findWidget("progresss/message"), scale); // the label comes first
    int minimum = -1, maximum = -1, value = -1;
    unsigned char mode = 0, orientation = 0;
    Boolean editable = True;
    XtVaGetValues(scale, XmNminimum, &minimum, XmNmaximum, &maximum, XmNvalue, &value, XmNslidingMode, &mode,
                  XmNorientation, &orientation, XmNeditable, &editable, nullptr);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 100);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(mode, XmTHERMOMETER);
    EXPECT_EQ(orientation, XmHORIZONTAL);
    EXPECT_FALSE(editable);

    const char *texts[] = {"Comparing...", "Loading Window...", "Done"};
    for (const char *text : texts) {
        dialog.setMessage(text);
        EXPECT_EQ(VkTestHook::widgetState(VkTestHook::findWidget("progresss/message")),
                  std::string("sensitive=1 managed=1 label=") + text);
    }
    // Outside 0..100 the scale shows its nearest end.
    struct Case {
        int percent;
        int shown;
    } cases[] = {{40, 40}, {150, 100}, {-3, 0}, {100, 100}, {0, 0}};
    for (const Case &c : cases) {
        dialog.setProgress(c.percent);
        XmScaleGetValue(scale, &value);
        EXPECT_EQ(value, c.shown) << c.percent;
    }
    dialog.hide();
}

TEST(StartupDialog, WithoutAnApplicationShowsTheProductNotice)
{
    // With no application there is no info string, so the label shows the product notice from the
    // message table.
    VynStartupDialog dialog("xkestrin", nullptr);
    dialog.post();
    ASSERT_TRUE(pumpIdle());
    EXPECT_EQ(VkTestHook::widgetState(XmMessageBoxGetChild(dialog.baseWidget(), XmDIALOG_MESSAGE_LABEL)),
              "sensitive=1 managed=1 label=" + VkTestHook::escape(_xkestrin_msg_table.texts[XKM_PRODUCT_NOTICE]));
}

// The scale fills from the left in proportion to the percentage; 100 fills
// it completely.
TEST(StartupDialog, ScaleFillsFromTheLeft)
{
    VynStartupDialog dialog("xkestrin", theApp);
    dialog.post();
    dialog.setMessage("Comparing...");
    Widget bar = scrollBarOf(scaleOf());
    ASSERT_NE(bar, nullptr);
    // The fill colour is taken from the middle of a full scale, so the test does not depend on the
    // colour scheme in use.
    dialog.setProgress(100);
    ASSERT_TRUE(pumpIdle());
    Dimension width = 0, height = 0, shadow = 0;
    XtVaGetValues(bar, XmNwidth, &width, XmNheight, &height, XmNshadowThickness, &shadow, nullptr);
    vexa::xtest::Pixels full =
        vexa::xtest::read_pixels(XtDisplay(bar), XtWindow(bar), shadow, height / 2, width - 2 * shadow, 1);
    ASSERT_GT(full.width, 0);
    unsigned long fill = full.at(full.width / 2, 0);
    // The 0.97 threshold leaves room for the filled part's own shadow at its edges.
    EXPECT_GT(fillOf(bar, fill).share, 0.97);

    for (int percent : {0, 25, 40, 75}) {
        dialog.setProgress(percent);
        ASSERT_TRUE(pumpIdle());
        Fill f = fillOf(bar, fill);
        // The tolerance is 0.03 of the row. For example, 25 percent of a 200-pixel row is 50
        // pixels, and 44 to 56 filled pixels pass.
        EXPECT_NEAR(f.share, percent / 100.0, 0.03) << percent;
        if (percent > 0) {
            // Up to three pixels of the fill's own shadow may come before the first pixel in the
            // fill colour.
            EXPECT_LE(f.first, 3) << percent; // from the left edge
            EXPECT_EQ(f.runs, 1) << percent;  // in one piece
        }
    }

    dialog.setProgress(40);
    ASSERT_TRUE(pumpIdle());
    // The picture is taken at 40 percent so that both the filled and the empty part can be seen.
    savePicture(XtParent(dialog.baseWidget()), VEXA_BINARY_DIR "/startup_dialog.png");
    dialog.hide();
}

} // namespace

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto *env = new guitest::Environment();
    // The lambda stores the application in theApp as well as returning it, and the tests reach the
    // application through that variable.
    env->makeApp = [](int *ac, char **av) -> VkApp * {
        theApp = new VkextApp("xkestrin", ac, av, "Corvane Diff Merge Tool");
        // The version string is the program's banner text, so the dialog shows the same banner as
        // the program itself.
        theApp->setVersionString(DiffMergeApp::bannerText());
        return theApp;
    };
    ::testing::AddGlobalTestEnvironment(env);
    return RUN_ALL_TESTS();
}
