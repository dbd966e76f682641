// The properties dialog driven by real clicks while it waits for its
// answer: line termination, ignoring white space and its preference, the
// favoured contributor of a merge, Cancel keeping the widgets' state, and
// what a directory comparison leaves out.
#include "dialog_test_support.h"

#include "vexa_OptionsDialog.h"
#include "vexa_PropertiesDialog.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"

#include <Xm/ComboBox.h>
#include <Xm/MessageB.h>
#include <Xm/ToggleBG.h>

using namespace dialogtest;

namespace {

const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

Widget childOf(PropertiesDialog &d, const char *name)
{
    Widget w = XtNameToWidget(d.baseWidget(), name);
    EXPECT_NE(w, nullptr) << name;
    return w;
}

// Asks the dialog while the script runs; the script's time-out cancels.
int ask(PropertiesDialog &d, Script &script)
{
    VkTestHook::instance()->command("answer user");
    script.start([&d] { d.pressButton(VK_ANSWER_SECOND); });
    int answer = d.ask();
    EXPECT_TRUE(script.finished()) << "script stopped at step " << script.stepsDone();
    return answer;
}

int selectedContributor(Widget combo)
{
    int position = -1;
    XtVaGetValues(combo, XmNselectedPosition, &position, nullptr);
    return position;
}

} // namespace

TEST(PropertiesDialog, MergeOfFilesTakesTheUsersChoices)
{
    PropertiesDialog d(message(XKM_PROPERTIES), 1, 1);
    // Before the first post the getters answer what was stored.
    d.setIgnoreBlankOption(1, 0);
    EXPECT_EQ(d.getIgnoreBlankOption(), 1);
    EXPECT_EQ(d.getIsPersistIgnoreBlank(), 0);
    EXPECT_EQ(d.getOutputStyle(), 0);
    PLOX_CStringArray names;
    for (const char *n : {"1: base.txt", "2: mine.txt", "3: theirs.txt"})
        names.Add(n);
    d.setContributors(names, 7); // beyond the last: the first
    EXPECT_EQ(d.getBMergeFavorContributor(), 0);

    Script s;
    s.until([&d] { return viewable(d.baseWidget()); });
    s.then([&d] {
        EXPECT_TRUE(XtIsSensitive(d.lineTermination()->baseWidget()));
        EXPECT_TRUE(d.lineTermination()->getValue(0));
        EXPECT_TRUE(XtIsManaged(d.contribCombo()));
        EXPECT_TRUE(XtIsSensitive(d.contribCombo()));
        EXPECT_EQ(selectedContributor(d.contribCombo()), 0);
        viewertest::screenshot(XtParent(d.baseWidget()), "properties");
        sendClick(d.lineTermination()->item(2));
    });
    s.then([&d] { sendClick(childOf(d, "*ignore")); });
    // Turned off in a merge: the contributor choice goes insensitive at once.
    s.until([&d] { return !XtIsSensitive(d.contribCombo()); });
    s.then([&d] { sendClick(childOf(d, "*ignore")); });
    s.until([&d] { return XtIsSensitive(d.contribCombo()); });
    chooseInCombo(
        s, [&d] { return d.contribCombo(); }, 3);
    s.until([&d] { return selectedContributor(d.contribCombo()) == 2; });
    s.then([&d] { sendClick(childOf(d, "*persit")); });
    s.then([&d] { sendClick(XmMessageBoxGetChild(d.baseWidget(), XmDIALOG_OK_BUTTON)); });
    EXPECT_EQ(ask(d, s), 1);
    EXPECT_EQ(d.getOutputStyle(), 2);
    EXPECT_EQ(d.getIgnoreBlankOption(), 1);
    EXPECT_EQ(d.getIsPersistIgnoreBlank(), 1);
    EXPECT_EQ(d.getBMergeFavorContributor(), 2);

    // Cancel answers 0; the widgets keep what the user chose before.
    Script cancel;
    cancel.until([&d] { return viewable(d.baseWidget()); });
    cancel.then([&d] { sendClick(d.lineTermination()->item(1)); });
    cancel.then([&d] { sendClick(XmMessageBoxGetChild(d.baseWidget(), XmDIALOG_CANCEL_BUTTON)); });
    EXPECT_EQ(ask(d, cancel), 0);
    EXPECT_EQ(d.getOutputStyle(), 1);

    // Set from outside after the first post: the toggle follows, the
    // contributor choice keeps its sensitivity.
    d.setIgnoreBlankOption(0, 0);
    EXPECT_EQ(d.getIgnoreBlankOption(), 0);
    EXPECT_EQ(d.getIsPersistIgnoreBlank(), 0);
    EXPECT_TRUE(XtIsSensitive(d.contribCombo()));
}

// Directory listings: no line termination, no white space, and no
// contributor choice outside a merge.
TEST(PropertiesDialog, DirectoryComparisonLeavesTheTextChoicesOut)
{
    PropertiesDialog d(message(XKM_PROPERTIES), 0, 0);
    Script s;
    s.until([&d] { return viewable(d.baseWidget()); });
    s.then([&d] {
        EXPECT_FALSE(XtIsSensitive(d.lineTermination()->baseWidget()));
        EXPECT_FALSE(XtIsSensitive(childOf(d, "*ignore")));
        EXPECT_FALSE(XtIsManaged(d.contribCombo()));
        EXPECT_FALSE(XtIsManaged(childOf(d, "*label")));
        sendClick(XmMessageBoxGetChild(d.baseWidget(), XmDIALOG_OK_BUTTON));
    });
    EXPECT_EQ(ask(d, s), 1);
    EXPECT_EQ(d.getOutputStyle(), 0);

    // A merge of listings shows the contributor choice, insensitive while
    // white space counts.
    PropertiesDialog m(message(XKM_PROPERTIES), 1, 0);
    Script t;
    t.until([&m] { return viewable(m.baseWidget()); });
    t.then([&m] {
        EXPECT_FALSE(XtIsSensitive(m.lineTermination()->baseWidget()));
        EXPECT_TRUE(XtIsManaged(m.contribCombo()));
        EXPECT_FALSE(XtIsSensitive(m.contribCombo()));
        sendClick(XmMessageBoxGetChild(m.baseWidget(), XmDIALOG_CANCEL_BUTTON));
    });
    EXPECT_EQ(ask(m, t), 0);
}

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
