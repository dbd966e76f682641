// The find dialog over two text panes, driven by real typing and clicks:
// forward and backward through adjacent occurrences, the end of the text
// in either direction, a string that does not occur, an empty field, the
// pane chosen in the combo box, and the dialog staying up after Find.
#include "dialog_test_support.h"

#include "vexa_FileDocViewer.h"
#include "vexa_FindDialog.h"
#include "vexa_MessageAreaAdapter.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"

#include <Xm/ComboBox.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/RendText.h>
#include <Xm/TextF.h>

using namespace dialogtest;

namespace {

class NoMessages : public MessageAreaAdapter {
public:
    void displayMessage(const char *) override {}
    void displayStatistics(const char *) override {}
};

const char *message(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// Two panes: "abab" twice in a row on the first line of each, once more
// later in the first.
struct Panes {
    Panes()
    {
        a = files.write("a.txt", "abab x\nline two\nfoo abab\n");
        b = files.write("b.txt", "abab y\nline two\nbar\n");
        session = viewertest::compare({a, b});
        for (int i = 0; i < 2; ++i) {
            auto *v = new FileDocViewer(i ? "pane_b" : "pane_a", &host, &messages,
                                        RenderAttribute::getInstance(theApplication), i, 1, 0);
            XtVaSetValues(v->baseWidget(), XmNtopAttachment, XmATTACH_FORM, XmNbottomAttachment, XmATTACH_FORM,
                          XmNleftAttachment, XmATTACH_POSITION, XmNleftPosition, 50 * i, XmNrightAttachment,
                          XmATTACH_POSITION, XmNrightPosition, 50 * (i + 1), nullptr);
            v->show();
            viewers[i] = v;
        }
        host.popup();
        for (int i = 0; i < 2; ++i)
            viewers[i]->loadDocument(session.get(), session->get_contributor(i), 0);
        guitest::pumpIdle();
    }
    ~Panes()
    {
        for (FileDocViewer *v : viewers)
            delete v;
    }
    viewertest::Files files;
    std::string a, b;
    std::unique_ptr<DCL_SessionText> session;
    viewertest::Host host{"find_host", 600, 240};
    NoMessages messages;
    FileDocViewer *viewers[2] = {nullptr, nullptr};
};

struct Span {
    XmTextPosition left = -1, right = -1;
    bool operator==(const Span &o) const { return left == o.left && right == o.right; }
};

Span selection(FileDocViewer *v)
{
    Span s;
    if (!XmRendTextGetSelectionPosition(v->getDocRendererWidget(), &s.left, &s.right))
        s.left = s.right = -1;
    return s;
}

std::string records(size_t from)
{
    std::string all;
    const auto &r = VkTestHook::instance()->records();
    for (size_t i = from; i < r.size(); ++i)
        all += r[i] + "\n";
    return all;
}

size_t recordCount() { return VkTestHook::instance()->records().size(); }

Widget findButton(FindDialog &d) { return XmMessageBoxGetChild(d.baseWidget(), XmDIALOG_OK_BUTTON); }

} // namespace

TEST(FindDialog, FindsForwardAndBackwardThroughAdjacentOccurrences)
{
    Panes panes;
    DocViewer *viewers[2] = {panes.viewers[0], panes.viewers[1]};
    FindDialog dialog(message(XKM_FIND), viewers, 2);
    // Built at once (not at the first post), once.
    Widget built = dialog.build(panes.host.baseWidget());
    ASSERT_NE(built, nullptr);
    EXPECT_EQ(dialog.build(nullptr), built);

    // Posted with no viewer and no text: the first pane, an empty field.
    dialog.doFind(nullptr, nullptr);
    guitest::pumpIdle();
    EXPECT_EQ(dialog.baseWidget(), built);
    ASSERT_TRUE(viewable(dialog.baseWidget()));
    EXPECT_EQ(dialog.buttonLabel(VK_ANSWER_FIRST), "Find");
    EXPECT_EQ(dialog.buttonLabel(VK_ANSWER_SECOND), "Close");
    int position = 0;
    XtVaGetValues(dialog.viewerCombo(), XmNselectedPosition, &position, nullptr);
    EXPECT_EQ(position, 0);
    viewertest::screenshot(XtParent(dialog.baseWidget()), "find");

    // An empty field searches nothing.
    size_t before = recordCount();
    click(findButton(dialog));
    EXPECT_NE(
        records(before).find(std::string("dialog information name=Information text=") + message(XKM_FIND_NEEDS_TEXT)),
        std::string::npos)
        << records(before);
    EXPECT_EQ(selection(panes.viewers[0]), (Span{-1, -1}));

    // Typed, then Return (the default button) and the Find button.
    click(dialog.textField());
    type("ab");
    key(XK_Return);
    EXPECT_EQ(selection(panes.viewers[0]), (Span{0, 2}));
    const Span forward[] = {{2, 4}, {20, 22}, {22, 24}};
    for (const Span &expected : forward) {
        click(findButton(dialog));
        EXPECT_EQ(selection(panes.viewers[0]), expected);
    }
    EXPECT_TRUE(dialog.isPosted());
    EXPECT_TRUE(viewable(dialog.baseWidget()));

    // Past the last one: no more in this direction, the match stays.
    before = recordCount();
    click(findButton(dialog));
    EXPECT_NE(records(before).find(message(XKM_NO_MORE_OCCURRENCES)), std::string::npos) << records(before);
    EXPECT_EQ(selection(panes.viewers[0]), (Span{22, 24}));

    // Backward from there, down to the start of the text and no further.
    click(XtNameToWidget(dialog.baseWidget(), "*backward"));
    const Span backward[] = {{22, 24}, {20, 22}, {2, 4}, {0, 2}};
    for (const Span &expected : backward) {
        click(findButton(dialog));
        EXPECT_EQ(selection(panes.viewers[0]), expected);
    }
    before = recordCount();
    click(findButton(dialog));
    EXPECT_NE(records(before).find(message(XKM_NO_MORE_OCCURRENCES)), std::string::npos) << records(before);
    EXPECT_EQ(selection(panes.viewers[0]), (Span{0, 2}));

    // A string that is nowhere.
    // Past the multi-click time, so that the click is a single one.
    guitest::settle((int)XtGetMultiClickTime(display()) + 100);
    click(dialog.textField());
    key(XK_End);
    type("zz");
    before = recordCount();
    click(findButton(dialog));
    EXPECT_NE(records(before).find(std::string(message(XKM_CANT_FIND)) + " \"abzz\""), std::string::npos)
        << records(before);

    // The second pane, chosen in the combo box by the user.
    guitest::settle((int)XtGetMultiClickTime(display()) + 100);
    click(dialog.textField());
    key(XK_End);
    for (int i = 0; i < 2; ++i)
        key(XK_BackSpace);
    click(XtNameToWidget(dialog.baseWidget(), "*forward"));
    Widget combo = dialog.viewerCombo();
    Dimension width = 0, height = 0;
    XtVaGetValues(combo, XmNwidth, &width, XmNheight, &height, nullptr);
    click(combo, width - 8, height / 2);
    Widget list = nullptr;
    XtVaGetValues(combo, XmNlist, &list, nullptr);
    ASSERT_TRUE(guitest::pumpUntil([list] { return viewable(list); }));
    int x = 0, y = 0;
    ASSERT_TRUE(itemCentre(list, 2, &x, &y));
    click(list, x, y);
    click(findButton(dialog));
    EXPECT_EQ(selection(panes.viewers[1]), (Span{0, 2}));
    EXPECT_EQ(selection(panes.viewers[0]), (Span{-1, -1})); // one primary selection

    // Posted again for a pane with its selected text; Close takes it down.
    dialog.doFind(panes.viewers[0], "line");
    guitest::pumpIdle();
    XtVaGetValues(dialog.viewerCombo(), XmNselectedPosition, &position, nullptr);
    EXPECT_EQ(position, 0);
    char *text = XmTextFieldGetString(dialog.textField());
    EXPECT_STREQ(text, "line");
    XtFree(text);
    click(findButton(dialog));
    EXPECT_EQ(selection(panes.viewers[0]), (Span{7, 11}));
    click(XmMessageBoxGetChild(dialog.baseWidget(), XmDIALOG_CANCEL_BUTTON));
    EXPECT_FALSE(dialog.isPosted());
}

// Posted for a pane that the list lacks (the merge result, which is not
// searched), the dialog chooses no pane, without a word on standard error,
// and Find asks for one; posted again for a listed pane, it chooses that.
TEST(FindDialog, APaneOutsideTheListChoosesNone)
{
    Panes panes;
    DocViewer *listed[1] = {panes.viewers[0]};
    FindDialog dialog(message(XKM_FIND), listed, 1);
    dialog.build(panes.host.baseWidget());
    Widget list = nullptr;
    XtVaGetValues(dialog.viewerCombo(), XmNlist, &list, nullptr);
    auto chosen = [list] {
        int *positions = nullptr, count = 0;
        if (!XmListGetSelectedPos(list, &positions, &count))
            return 0;
        const int first = positions[0];
        XtFree((char *)positions);
        return first;
    };
    for (const DocViewer *viewer : {(const DocViewer *)panes.viewers[0], (const DocViewer *)panes.viewers[1]}) {
        SCOPED_TRACE(viewer->name());
        const std::string err = viewertest::stderrOf([&] {
            dialog.doFind(viewer, "abab");
            guitest::pumpIdle();
        });
        EXPECT_EQ(err, "");
        const bool inList = viewer == panes.viewers[0];
        EXPECT_EQ(chosen(), inList ? 1 : 0);
        XmString shown = nullptr;
        XtVaGetValues(dialog.viewerCombo(), XmNselectedItem, &shown, nullptr);
        char *text = shown
            ? (char *)XmStringUnparse(shown, nullptr, XmCHARSET_TEXT, XmCHARSET_TEXT, nullptr, 0, XmOUTPUT_ALL)
            : nullptr;
        EXPECT_STREQ(text ? text : "", inList ? "pane_a" : "");
        XtFree(text);
        XmStringFree(shown); // a copy
        if (!inList)
            viewertest::screenshot(XtParent(dialog.baseWidget()), "find_no_pane");
        const size_t before = recordCount();
        const Span was = selection(panes.viewers[0]);
        click(findButton(dialog));
        EXPECT_EQ(records(before).find(message(XKM_FIND_NEEDS_TEXT)) != std::string::npos, !inList) << records(before);
        EXPECT_EQ(selection(panes.viewers[0]), inList ? (Span{0, 4}) : was) << "nothing searched";
        EXPECT_EQ(selection(panes.viewers[1]), (Span{-1, -1}));
    }
}

int main(int argc, char **argv) { return viewertest::runAll(argc, argv); }
