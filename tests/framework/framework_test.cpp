// The framework over Motif on a real X server: menus, dialogs answered through
// the test hook, the busy state, tool tips, pictures, layouts and boxes.
#include "gui_test_support.h"

#include "gu/ColorChooser.h"
#include "gu/Imsg.h"
#include "gu/PanedLayoutManager.h"
#include "gu/PixmapLoader.h"
#include "gu/ToolTipManager.h"
#include "gu/UserPreferenceManager.h"
#include "gu/XmStringObj.h"
#include "gu/gu.h"
#include "ks/stg.h"
#include "vk/VkCheckBox.h"
#include "vk/VkDialogManager.h"
#include "vk/VkWidgetList.h"
#include "vk/VkWindow.h"
#include "vkext/Vkext.h"

#include <Xm/Form.h>
#include <Xm/Label.h>
#include <Xm/LabelG.h>
#include <Xm/List.h>
#include <Xm/MessageB.h>
#include <Xm/PushB.h>
#include <Xm/RowColumn.h>
#include <Xm/Scale.h>
#include <X11/Shell.h>
#include <X11/extensions/XTest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

using guitest::lastRecord;
using guitest::pumpUntil;
using guitest::settle;

namespace {

// Collects one entry per menu callback in call order, each as the client-data tag, a colon and the
// widget name, for example "edit:copy". Tests clear it before the step they check.
std::vector<std::string> activated;

// The client data is one of the tag arrays below and the widget name comes from XtName, so one
// callback serves every pane and item.
void menuCallback(Widget w, XtPointer clientData, XtPointer)
{
    activated.push_back(std::string(static_cast<const char *>(clientData)) + ":" + XtName(w));
}

// Counts activations of the window's push button. The Busy test resets it to 0 and expects it to
// stay 0 while input is discarded.
int pressed = 0;

void countPress(Widget, XtPointer, XtPointer) { ++pressed; }

// The tags are arrays with static storage, so the pointers kept in the menu descriptors stay valid
// as long as the menus exist.
char fileTag[] = "file";
char editTag[] = "edit";

// The table ends at END and holds two actions around a separator. The Menus test expects three
// items, so the separator counts as an item and END does not.
VkMenuDesc File_Menu[] = {
    {ACTION, "open", menuCallback, nullptr, fileTag, nullptr},
    {SEPARATOR, nullptr, nullptr, nullptr, nullptr, nullptr},
    {ACTION, "exit", menuCallback, nullptr, fileTag, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};
// Three actions and a toggle. The Menus test also reuses this table to build a second, removable
// "extra" pane.
VkMenuDesc Edit_Menu[] = {
    {ACTION, "cut", menuCallback, nullptr, editTag, nullptr},
    {ACTION, "copy", menuCallback, nullptr, editTag, nullptr},
    {ACTION, "paste", menuCallback, nullptr, editTag, nullptr},
    {TOGGLE, "wrap", menuCallback, nullptr, editTag, nullptr},
    {END, nullptr, nullptr, nullptr, nullptr, nullptr},
};

// A window with menus, a push button and a label gadget.
class TestWindow : public VkWindow {
public:
    // The two panes are added before the form is created and handed to addView as the window's
    // view.
    TestWindow() : VkWindow("test_window")
    {
        file = addMenuPane("file", File_Menu);
        edit = addMenuPane("edit", Edit_Menu);
        // The form is 300 by 200, which leaves room for the button in the top left corner and the
        // gadget in the bottom right.
        form = XtVaCreateWidget("main_form", xmFormWidgetClass, mainWindowWidget(), XmNwidth, 300, XmNheight, 200,
                                nullptr);
        // A fixed 120 by 40 size with XmNrecomputeSize off keeps the button's centre where
        // rootCenter computes it, so synthetic clicks land on it.
        button = XtVaCreateManagedWidget("target", xmPushButtonWidgetClass, form, XmNtopAttachment, XmATTACH_FORM,
                                         XmNleftAttachment, XmATTACH_FORM, XmNwidth, 120, XmNheight, 40,
                                         XmNrecomputeSize, False, nullptr);
        XtAddCallback(button, XmNactivateCallback, countPress, nullptr);
        // A label gadget has no X window of its own. rootCenter and the "geometry gadget" hook
        // check must therefore go through its parent form.
        gadget = XtVaCreateManagedWidget("gadget", xmLabelGadgetClass, form, XmNbottomAttachment, XmATTACH_FORM,
                                         XmNrightAttachment, XmATTACH_FORM, XmNwidth, 100, XmNheight, 40,
                                         XmNrecomputeSize, False, nullptr);
        addView(form);
    }
    // Counts realizations. The Menus test expects exactly 1, because window() realizes the shared
    // window only once.
    void afterRealizeHook() override { ++realized; }
    // Only counts the close request and does not hide or destroy the window. The Windows test
    // checks that the window stays visible.
    void handleWmDeleteMessage() override { ++closeRequests; }
    int closeRequests = 0;
    VkSubMenu *file;
    VkSubMenu *edit;
    Widget form, button, gadget;
    int realized = 0;
};

// Creates the shared test window on first use and reuses it in every later test. It is never
// deleted. The first call shows it, pumps until the shell is realized, then pumps until idle, so
// callers start with a mapped and settled window.
TestWindow *window()
{
    static TestWindow *w = nullptr;
    if (!w) {
        w = new TestWindow();
        w->show();
        pumpUntil([] { return XtIsRealized(w->shellWidget()); });
        EXPECT_TRUE(guitest::pumpIdle());
    }
    return w;
}

// Computes the root-window coordinates of a widget's centre. For example, a gadget at x=200, y=160
// inside a form whose origin is at root (100,50), sized 100 by 40, gives (100+200+50, 50+160+20) =
// (350,230).
void rootCenter(Widget w, int *x, int *y)
{
    Position rx = 0, ry = 0;
    Dimension width = 0, height = 0;
    XtVaGetValues(w, XmNwidth, &width, XmNheight, &height, nullptr);
    // XtTranslateCoords needs an object with a window. A gadget fails XtIsWidget, so the parent's
    // origin is translated instead and the gadget's own x and y are added below.
    XtTranslateCoords(XtIsWidget(w) ? w : XtParent(w), 0, 0, &rx, &ry);
    if (!XtIsWidget(w)) {
        Position gx = 0, gy = 0;
        XtVaGetValues(w, XmNx, &gx, XmNy, &gy, nullptr);
        rx += gx;
        ry += gy;
    }
    *x = rx + width / 2;
    *y = ry + height / 2;
}

// Moves the pointer with the XTest extension to absolute root coordinates on screen 0, with no
// delay. The flush sends the request now rather than at the next buffered round trip.
void movePointer(int x, int y)
{
    Display *dpy = theApplication->display();
    XTestFakeMotionEvent(dpy, 0, x, y, 0);
    XFlush(dpy);
}

// Clicks button 1 at the widget's centre: a move, then a press and a release. XSync waits until
// the server has processed them, so the resulting events are already queued when the caller starts
// pumping.
void click(Widget w)
{
    int x, y;
    rootCenter(w, &x, &y);
    Display *dpy = theApplication->display();
    movePointer(x, y);
    XTestFakeButtonEvent(dpy, 1, True, 0);
    XTestFakeButtonEvent(dpy, 1, False, 0);
    XSync(dpy, False);
}

// What the window manager sends when the user closes a window.
void sendClose(Widget shell)
{
    // The message is a WM_PROTOCOLS client message carrying WM_DELETE_WINDOW in data.l[0]. Format
    // 32 is required because the data is read as longs.
    XClientMessageEvent ev = {};
    ev.type = ClientMessage;
    ev.display = XtDisplay(shell);
    ev.window = XtWindow(shell);
    ev.message_type = XInternAtom(ev.display, "WM_PROTOCOLS", False);
    ev.format = 32;
    ev.data.l[0] = (long)XInternAtom(ev.display, "WM_DELETE_WINDOW", False);
    ev.data.l[1] = CurrentTime;
    // With an empty event mask and propagate False, XSendEvent delivers the event to the client
    // that created the shell's window, which is this application.
    XSendEvent(ev.display, ev.window, False, NoEventMask, (XEvent *)&ev);
}

// Timer form of sendClose. It lets the close arrive while postAndWait is running its own nested
// event loop.
void closeLater(XtPointer shell, XtIntervalId *) { sendClose(static_cast<Widget>(shell)); }

// Builds a three-entry message table, so valid indexes are 0 to 2. The Texts test shows that 3 and
// -1 give "". The table is static, so the returned pointer stays valid for the whole run.
const _imsg_message_table_t *testTable()
{
    static const char *const texts[] = {"Edit", "Difference %d of %d", "two\nlines"};
    static const int numbers[] = {1, 2, 3};
    // The count passed to the macro matches the three entries in each of the text and number
    // arrays.
    static const _imsg_message_table_t table = {"test", "vexatest", IMSG_TABLE_COUNT_WORD(3), texts, numbers};
    return &table;
}

} // namespace

TEST(Menus, TablesBuildPanesWhoseItemsActivateAndDeactivateByName)
{
    // This is the first call for most test orders, so realized counts the one realization done by
    // window().
    TestWindow *w = window();
    EXPECT_EQ(w->realized, 1);
    VkTestHook *hook = VkTestHook::instance();
    VkMenuBar *bar = w->menu();
    // The bar holds exactly the two panes added in the constructor, in order: file, then edit.
    ASSERT_EQ(bar->numItems(), 2);
    EXPECT_STREQ(bar->item(0)->name(), "file");
    EXPECT_EQ(w->file->numItems(), 3);
    // Index 1 of the file pane is the separator between "open" and "exit".
    EXPECT_EQ(w->file->item(1)->menuType(), SEPARATOR);

    // Found through the bar, in its panes; with and without regard to case.
    EXPECT_EQ(bar->findNamedItem("copy"), w->edit->item(1));
    // A second argument of 1 makes the match ignore case. With the defaults, "COPY" is not found.
    EXPECT_EQ(bar->findNamedItem("COPY", 1), w->edit->item(1));
    EXPECT_EQ(bar->findNamedItem("COPY"), nullptr);
    // A third argument of 0 stops the search from reaching the items inside the panes, so "copy"
    // in the edit pane is not found.
    EXPECT_EQ(bar->findNamedItem("copy", 0, 0), nullptr);
    EXPECT_EQ(bar->findNamedItem("nothing"), nullptr);

    activated.clear();
    // Hook commands run later, from the event loop, so the test pumps until the callback has fired
    // before reading the record.
    hook->command("activate copy");
    ASSERT_TRUE(pumpUntil([] { return !activated.empty(); }));
    EXPECT_EQ(activated, std::vector<std::string>{"edit:copy"});
    EXPECT_EQ(lastRecord(), "activate copy ok");

    // deactivateItem returns the item it changed, or nullptr for a name the pane does not have.
    ASSERT_NE(w->edit->deactivateItem("copy"), nullptr);
    EXPECT_EQ(w->edit->deactivateItem("absent"), nullptr);
    // Activating an insensitive item is recorded as "insensitive" and does not call the callback,
    // which is why activated still holds one entry below.
    hook->command("activate copy");
    hook->command("state edit_pane/copy");
    // The state record is the last one. The refused activation is therefore the record just before
    // it, at size minus 2.
    ASSERT_TRUE(pumpUntil([] { return lastRecord().rfind("state", 0) == 0; }));
    const auto &r = hook->records();
    EXPECT_EQ(r[r.size() - 2], "activate copy insensitive");
    EXPECT_EQ(r.back(), "state edit_pane/copy sensitive=0 managed=1 label=copy");
    EXPECT_EQ(activated.size(), 1u);

    w->edit->activateItem("copy");
    // Sets the pane's label from table entry 0, "Edit". The later "state edit" record reports it.
    Imsg::setLabelString(w->edit->baseWidget(), testTable(), 0);
    w->edit->findNamedItem("copy")->setLabel("Copy");
    hook->command("activate copy");
    hook->command("state edit");
    hook->command("state copy");
    ASSERT_TRUE(pumpUntil([] { return lastRecord().rfind("state copy", 0) == 0; }));
    EXPECT_EQ(activated.back(), "edit:copy");
    // Both state commands have run by the time "state copy" is recorded, so "state edit" is second
    // from last.
    EXPECT_EQ(r[r.size() - 2], "state edit sensitive=1 managed=1 label=Edit");
    EXPECT_EQ(r.back(), "state copy sensitive=1 managed=1 label=Copy");

    // Items added later land at their position and dispatch by widget name.
    static char saveTag[] = "late";
    // Position 0 inserts the new action ahead of "open". XmNpositionIndex confirms that the widget
    // itself sits at row 0.
    w->file->addAction("save", menuCallback, saveTag, 0);
    ASSERT_STREQ(w->file->item(0)->name(), "save");
    short index = -1;
    XtVaGetValues(w->file->item(0)->baseWidget(), XmNpositionIndex, &index, nullptr);
    EXPECT_EQ(index, 0);
    // Setting the toggle calls its callback with the edit tag. The check at the end searches all
    // entries because "late:save" is the last one.
    hook->command("set wrap 1");
    hook->command("activate save");
    ASSERT_TRUE(pumpUntil([] { return activated.back() == "late:save"; }));
    EXPECT_TRUE(static_cast<VkMenuToggle *>(w->edit->findNamedItem("wrap"))->getState());
    EXPECT_NE(std::find(activated.begin(), activated.end(), "edit:wrap"), activated.end());
    // A pane removed goes with its items and its pull-down.
    VkSubMenu *extra = w->menu()->addSubmenu("extra", Edit_Menu);
    ASSERT_NE(VkTestHook::findWidget("extra_pane"), nullptr);
    w->menu()->removeItem("extra");
    EXPECT_EQ(VkTestHook::findWidget("extra_pane"), nullptr);
    EXPECT_EQ(w->menu()->numItems(), 2);
    (void)extra;
    // A command naming no existing widget is answered with the record "missing" rather than being
    // dropped.
    hook->command("activate no_such_widget");
    ASSERT_TRUE(pumpUntil([] { return lastRecord() == "activate no_such_widget missing"; }));
}

TEST(Windows, WindowManagerCloseReachesTheWindow)
{
    TestWindow *w = window();
    // The close goes through the real X server as a client message, not through a direct call.
    sendClose(w->shellWidget());
    // The overridden handler counts the request and the window stays up, as checked on the next
    // line.
    ASSERT_TRUE(pumpUntil([w] { return w->closeRequests == 1; }));
    EXPECT_TRUE(w->isVisible());
}

TEST(Dialogs, QuestionAnsweredWithEachButton)
{
    VkTestHook *hook = VkTestHook::instance();
    // The answer numbers map to buttons as 1 for the first, 0 for the second and 2 for the third.
    // That is why "answer 0" picks "No" or "Windows".
    struct Case {
        int answer;
        const char *labels[3];
        const char *buttons;
    } cases[] = {
        {1, {"Yes", "No", "Cancel"}, "Yes|No|Cancel"},
        {0, {"Yes", "No", "Cancel"}, "Yes|No|Cancel"},
        {2, {"Yes", "No", "Cancel"}, "Yes|No|Cancel"},
        {1, {"UNIX <LF>", "Windows <CR><LF>", nullptr}, "UNIX <LF>|Windows <CR><LF>"},
        {0, {"UNIX <LF>", "Windows <CR><LF>", nullptr}, "UNIX <LF>|Windows <CR><LF>"},
    };
    for (const Case &c : cases) {
        // A null third label gives a two-button dialog, which the record lists as two names.
        theQuestionDialog->setButtonLabels(c.labels[0], c.labels[1], c.labels[2]);
        hook->command(("answer " + std::to_string(c.answer)).c_str());
        // The queued answer is consumed by this post. The record shows the newline of the text
        // escaped as a backslash and n.
        EXPECT_EQ(theQuestionDialog->postAndWait("Save the result?\nNow"), c.answer);
        EXPECT_EQ(lastRecord(),
                  std::string("dialog question name=Question text=Save the result?\\nNow buttons=") + c.buttons +
                      " answer=" + std::to_string(c.answer));
        // After answering, the dialog is no longer posted.
        EXPECT_FALSE(theQuestionDialog->isPosted());
    }
    // Labels hold for one post only.
    hook->command("answer 1");
    // After a post the labels return to OK and Cancel, even though the last case set different
    // ones.
    EXPECT_EQ(theQuestionDialog->postAndWait("Again?"), 1);
    EXPECT_EQ(lastRecord(), "dialog question name=Question text=Again? buttons=OK|Cancel answer=1");
    // A third answer to a two-button dialog closes it as the window manager would.
    hook->command("answer 2");
    // Answer 2 names no button in a two-button dialog. It is reported as an error and the dialog
    // returns 0, the second button's answer, as a close would.
    EXPECT_EQ(theQuestionDialog->postAndWait("Two buttons"), 0);
    EXPECT_EQ(lastRecord(), "error answer 2 names no button");
    // No answer waiting: recorded and closed, never a hang.
    EXPECT_EQ(theQuestionDialog->postAndWait("Nobody answers"), 0);
    EXPECT_EQ(lastRecord(), "dialog question name=Question text=Nobody answers buttons=OK|Cancel answer=unanswered");
    theErrorDialog->setTitle("Oops");
    hook->command("answer 1");
    EXPECT_EQ(theErrorDialog->postAndWait("File does not exist."), 1);
    EXPECT_EQ(lastRecord(), "dialog error name=Error text=File does not exist. buttons=OK answer=1");
    char *title = nullptr;
    // The title is a resource of the dialog's shell, which is the parent of the message box.
    XtVaGetValues(XtParent(theErrorDialog->baseWidget()), XmNtitle, &title, nullptr);
    EXPECT_STREQ(title, "Oops");
}

TEST(Dialogs, UserClickAnswersAndWindowCloseCancels)
{
    // A real click on the second button, while the application is busy:
    // input to the dialog that waits for the user passes.
    struct Clicker {
        // Runs from a timer inside the nested loop of postAndWait. The cancel child of the message
        // box carries the second label, "No", so a real click on it answers 0.
        static void at(XtPointer, XtIntervalId *)
        {
            Widget no = XmMessageBoxGetChild(theQuestionDialog->baseWidget(), XmDIALOG_CANCEL_BUTTON);
            click(no);
        }
    };
    window();
    // The test expects input to a dialog waiting for the user to pass even while the application
    // is busy.
    theApplication->busy();
    XtAppAddTimeOut(theApplication->appContext(), 300, Clicker::at, nullptr);
    theQuestionDialog->setButtonLabels("Yes", "No");
    // "answer user" leaves the dialog to real input instead of answering it from the queue.
    VkTestHook::instance()->command("answer user");
    EXPECT_EQ(theQuestionDialog->postAndWait("Really?"), 0);
    EXPECT_FALSE(theQuestionDialog->closedByWindowManager());
    EXPECT_EQ(lastRecord(), "dialog question name=Question text=Really? buttons=Yes|No answer=user");
    theApplication->notBusy();

    // The window manager's close answers the second button, or the third
    // when there is one.
    for (int third = 0; third < 2; ++third) {
        // The first pass gives two buttons and the second gives three. The close then answers 0 or
        // 2.
        theQuestionDialog->setButtonLabels("Yes", "No", third ? "Cancel" : nullptr);
        VkTestHook::instance()->command("answer user");
        // The close goes to the dialog's shell, the parent of the message box.
        XtAppAddTimeOut(theApplication->appContext(), 300, closeLater, XtParent(theQuestionDialog->baseWidget()));
        EXPECT_EQ(theQuestionDialog->postAndWait("Close me"), third ? 2 : 0);
        // Callers that must tell the close from the second button can.
        EXPECT_TRUE(theQuestionDialog->closedByWindowManager());
    }
}

TEST(Busy, UserInputIsDiscardedWhileBusy)
{
    TestWindow *w = window();
    pressed = 0;
    // Two busy calls make level 2, so one notBusy below leaves the application busy at level 1.
    theApplication->busy();
    theApplication->busy();
    // The click lands while busy, and settle lets its events be handled, so any leak would already
    // show in pressed.
    click(w->button);
    settle(300);
    theApplication->notBusy();
    EXPECT_EQ(theApplication->busyLevel(), 1);
    // This second click is made while the level is still 1. handlePendingEvents processes it while
    // busy, so it must be discarded too.
    click(w->button);
    theApplication->handlePendingEvents();
    theApplication->notBusy();
    settle(300);
    EXPECT_EQ(pressed, 0) << "input reached the window while busy";
    EXPECT_EQ(theApplication->busyLevel(), 0);
    // An extra notBusy at level 0 is ignored. Busy and notBusy then balance back to 0, as the
    // check at the end shows.
    theApplication->notBusy(); // unbalanced: ignored
    // Busy with a text posts a working dialog named Busy. It is recorded with no buttons and no
    // answer.
    theApplication->busy("Loading Window...");
    EXPECT_EQ(lastRecord(), "dialog working name=Busy text=Loading Window... buttons= answer=none");
    theApplication->notBusy();
    EXPECT_EQ(theApplication->busyLevel(), 0);

    click(w->button);
    // Once the level is 0, input flows again, and a lost click shows up as a timeout here.
    ASSERT_TRUE(pumpUntil([] { return pressed == 1; })) << "input after the busy state was lost";
}

// A watch sees changes made while the application handles pending events
// (as during long work before the main loop), finds the second widget of a
// name with "#2", and records the last state as the widget is destroyed.
TEST(Hook, WatchRecordsEachChangeAndTheStateAtDestruction)
{
    VkTestHook *hook = VkTestHook::instance();
    // One watch names the label by its shell path; the other names the second widget called "twin"
    // by index.
    hook->command("watch twin_shell/twin");
    hook->command("watch twin#2");
    std::size_t before = hook->records().size();
    theApplication->handlePendingEvents();
    // Before the widgets exist, handlePendingEvents adds no records.
    EXPECT_EQ(hook->records().size(), before); // nothing to watch yet

    Widget shell = XtVaCreatePopupShell("twin_shell", topLevelShellWidgetClass, theApplication->baseWidget(), nullptr);
    Widget form = XtVaCreateManagedWidget("form", xmFormWidgetClass, shell, nullptr);
    Widget label = XtVaCreateManagedWidget("twin", xmLabelWidgetClass, form, nullptr);
    Widget scale =
        XtVaCreateManagedWidget("twin", xmScaleWidgetClass, form, XmNminimum, 0, XmNmaximum, 100, XmNorientation,
                                XmHORIZONTAL, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget, label, nullptr);
    // The "#n" index counts from 1 in creation order. Index 0 and an index beyond the two widgets
    // find nothing.
    EXPECT_EQ(VkTestHook::findWidget("twin#1"), label);
    EXPECT_EQ(VkTestHook::findWidget("form/twin#2"), scale);
    EXPECT_EQ(VkTestHook::findWidget("twin#3"), nullptr);
    EXPECT_EQ(VkTestHook::findWidget("twin#0"), nullptr);
    XtPopup(shell, XtGrabNone);

    auto setLabel = [label](const char *text) {
        XmStringObj s(text);
        XtVaSetValues(label, XmNlabelString, (XmString)s, nullptr);
    };
    setLabel("Comparing...");
    theApplication->handlePendingEvents();
    // The scale starts at value=0, which gives the first record. The repeated 20 adds no second
    // record, because a watch records only changes.
    for (int value : {20, 20, 70}) {
        XmScaleSetValue(scale, value);
        theApplication->handlePendingEvents();
    }
    setLabel("Done");
    // The shell is destroyed right after the label becomes "Done", with no pumping in between. The
    // "Done" record then comes from the state taken at destruction.
    XtDestroyWidget(shell);
    theApplication->handlePendingEvents();

    // Only records beginning with "watch " are kept, because other records may fall in between.
    std::vector<std::string> watched;
    for (std::size_t i = before; i < hook->records().size(); ++i)
        if (hook->records()[i].rfind("watch ", 0) == 0)
            watched.push_back(hook->records()[i]);
    EXPECT_EQ(watched,
              (std::vector<std::string>{
                  "watch twin_shell/twin sensitive=1 managed=1 label=Comparing...",
                  "watch twin#2 sensitive=1 managed=1 value=0",
                  "watch twin#2 sensitive=1 managed=1 value=20",
                  "watch twin#2 sensitive=1 managed=1 value=70",
                  "watch twin_shell/twin sensitive=1 managed=1 label=Done",
              }));
}

// "item" places a list's item on the screen as XmListPosToBounds does;
// "geometry" of a gadget names the window that holds it.
TEST(Hook, ItemAndGadgetPlacesOnTheScreen)
{
    TestWindow *w = window();
    XmStringObj a("alpha"), b("beta"), c("gamma");
    XmString items[] = {a, b, c};
    // Three items with two visible means position 3 lies below the shown rows, which gives the
    // "not-shown" case.
    Widget list = XtVaCreateManagedWidget("places", xmListWidgetClass, w->form, XmNitems, items, XmNitemCount, 3,
                                          XmNvisibleItemCount, 2, XmNtopAttachment, XmATTACH_WIDGET, XmNtopWidget,
                                          w->button, nullptr);
    guitest::pumpIdle();
    Position x = 0, y = 0, rx = 0, ry = 0;
    Dimension width = 0, height = 0;
    // Positions are 1-based and the bounds are relative to the list, so they are translated to
    // root coordinates for the expected record.
    ASSERT_TRUE(XmListPosToBounds(list, 2, &x, &y, &width, &height));
    XtTranslateCoords(list, x, y, &rx, &ry);
    char expected[200];
    std::snprintf(expected, sizeof expected, "item places 2 window=0x%lx x=%d y=%d width=%d height=%d",
                  (unsigned long)XtWindow(list), (int)rx, (int)ry, (int)width, (int)height);
    const struct {
        const char *command;
        std::string record;
    } cases[] = {
        {"item places 2", expected},
        {"item places 3", "item places 3 not-shown"}, // below the two shown
        {"item target 1", "item target 1 not-a-list"},
        {"item nowhere 1", "item nowhere 1 missing"},
    };
    for (const auto &c : cases) {
        VkTestHook::instance()->command(c.command);
        // Each case waits for a record beginning with its own command, so a late record from an
        // earlier case cannot match.
        ASSERT_TRUE(pumpUntil([&c] { return lastRecord().rfind(c.command, 0) == 0; })) << c.command;
        EXPECT_EQ(lastRecord(), c.record);
    }
    // The gadget has no window, so its geometry must name the window of its parent form.
    VkTestHook::instance()->command("geometry gadget");
    ASSERT_TRUE(pumpUntil([] { return lastRecord().rfind("geometry gadget ", 0) == 0; }));
    char window[40];
    std::snprintf(window, sizeof window, " window=0x%lx ", (unsigned long)XtWindow(w->form));
    EXPECT_NE(lastRecord().find(window), std::string::npos) << lastRecord();
    XtDestroyWidget(list);
}

TEST(Dialogs, InterruptDialogReportsCancel)
{
    VkTestHook *hook = VkTestHook::instance();
    // The interrupt dialog is posted while the application is very busy; notBusy at the end closes
    // that state.
    theApplication->veryBusy();
    // The queued "interrupt" is consumed by the next post. It records "interrupt ok" and marks the
    // dialog as interrupted.
    hook->command("interrupt");
    theInterruptDialog->post("Press \"Cancel\" to stop.");
    EXPECT_EQ(lastRecord(), "interrupt ok");
    EXPECT_TRUE(theInterruptDialog->wasInterrupted());
    theInterruptDialog->hide();

    // This post has nothing queued, so it is not interrupted until button 0, Cancel, is pressed
    // directly. Pressing it also unposts the dialog.
    theInterruptDialog->post("Again");
    EXPECT_FALSE(theInterruptDialog->wasInterrupted());
    EXPECT_EQ(theInterruptDialog->buttonLabel(0), "Cancel");
    EXPECT_TRUE(theInterruptDialog->pressButton(0));
    EXPECT_TRUE(theInterruptDialog->wasInterrupted());
    EXPECT_FALSE(theInterruptDialog->isPosted());
    theApplication->notBusy();
}

TEST(ToolTips, ShownOverAButtonAndAGadget)
{
    TestWindow *w = window();
    ToolTipManager *tips = ToolTipManager::getInstance();
    struct Calls {
        // The enter and leave counts go into calls[0] and calls[1] through the client data. The
        // array is static so the stored pointer stays valid after the test.
        static void enter(Widget, XtPointer cd, XtPointer) { ++static_cast<int *>(cd)[0]; }
        static void leave(Widget, XtPointer cd, XtPointer) { ++static_cast<int *>(cd)[1]; }
    };
    static int calls[2] = {0, 0};
    // A delay of 100 ms keeps the waits below short.
    tips->setDelayPopupTime(100);
    tips->addManage(w->button, "Go to the next difference", Calls::enter, Calls::leave, calls);
    tips->addManage(w->gadget, "A gadget's tip");
    EXPECT_STREQ(tips->getHelpMessage(w->button), "Go to the next difference");
    // A widget that was never added has no message and gives nullptr.
    EXPECT_EQ(tips->getHelpMessage(w->form), nullptr);

    // The point (600,600) serves throughout as a place away from the button and gadget, so the
    // next move is a fresh entry.
    movePointer(600, 600);
    settle(100);
    int x, y;
    rootCenter(w->button, &x, &y);
    movePointer(x, y);
    ASSERT_TRUE(pumpUntil([&] { return tips->isShown(); })) << "no tip over the button";
    EXPECT_EQ(tips->shownText(), "Go to the next difference");
    EXPECT_EQ(calls[0], 1);
    settle(100);
    XWindowAttributes attrs;
    ASSERT_TRUE(XGetWindowAttributes(theApplication->display(), XtWindow(tips->tipShell()), &attrs));
    EXPECT_EQ(attrs.map_state, IsViewable);
    // The tip window must sit below and to the right of the point the pointer entered.
    EXPECT_GT(attrs.x, x);
    EXPECT_GT(attrs.y, y);
    // The tip is drawn: its middle row shows the tip's pale background.
    Window label = XtWindow(XtNameToWidget(tips->tipShell(), "tip"));
    auto pixels =
        vexa::xtest::read_pixels(theApplication->display(), label, 0, attrs.height / 2, (unsigned)attrs.width, 1);
    ASSERT_EQ(pixels.width, attrs.width);
    unsigned long pale = vexa::xtest::named_pixel(theApplication->display(), "#FFFFE0");
    EXPECT_NE(std::find(pixels.data.begin(), pixels.data.end(), pale), pixels.data.end());

    movePointer(600, 600);
    ASSERT_TRUE(pumpUntil([&] { return !tips->isShown(); }));
    EXPECT_EQ(calls[1], 1);

    rootCenter(w->gadget, &x, &y);
    movePointer(x, y);
    ASSERT_TRUE(pumpUntil([&] { return tips->isShown(); })) << "no tip over the gadget";
    EXPECT_EQ(tips->shownText(), "A gadget's tip");
    movePointer(600, 600);
    ASSERT_TRUE(pumpUntil([&] { return !tips->isShown(); }));

    // With tips disabled no tip appears, but the enter callback still runs, which takes calls[0]
    // from 1 to 2.
    ToolTipManager::setEnable(false);
    rootCenter(w->button, &x, &y);
    movePointer(x, y);
    settle(400);
    EXPECT_FALSE(tips->isShown());
    EXPECT_EQ(calls[0], 2); // the enter callback still reports
    ToolTipManager::setEnable(true);
    movePointer(600, 600);
    settle(100);
}

TEST(Pictures, EveryNameTheProgramLoads)
{
    Widget base = window()->form;
    std::vector<std::string> names = {"lock",         "unlock",           "render_html", "merge_advance",
                                      "ignore_blank", "ignore_blank.sel", "file",        "folder",
                                      "symlink",      "xkestrin"};
    // Each navigation picture also has an "_ins" variant.
    for (const char *n : {"to_first", "previous", "current", "next", "to_last", "prev_unresolve", "next_unresolve"}) {
        names.push_back(n);
        names.push_back(std::string(n) + "_ins");
    }
    // Each of these has an "_hl" variant, giving two names per entry.
    for (const char *n :
         {"nochange", "change", "insert", "delete", "insertmove", "deletemove", "padding", "merged", "merging"}) {
        names.push_back(n);
        names.push_back(std::string(n) + "_hl");
    }
    for (const std::string &n : names) {
        unsigned int width = 0, height = 0;
        Pixmap p = PixmapLoader::load(base, n.c_str(), &width, &height);
        // XmUNSPECIFIED_PIXMAP is the failure value. Every listed name must load with a non-zero
        // size.
        ASSERT_NE(p, (Pixmap)XmUNSPECIFIED_PIXMAP) << n;
        EXPECT_GT(width, 0u) << n;
        EXPECT_GT(height, 0u) << n;
        // The caller owns each loaded pixmap and frees it here.
        XFreePixmap(theApplication->display(), p);
    }
    // An empty name, an unknown name and "lock_hl" all fail. "lock" has no "_hl" variant.
    for (const char *n : {"", "nosuch", "lock_hl"})
        EXPECT_EQ(PixmapLoader::load(base, n), (Pixmap)XmUNSPECIFIED_PIXMAP) << n;
    // Without a widget to take a screen from, loading fails even for a known name.
    EXPECT_EQ(PixmapLoader::load(nullptr, "lock"), (Pixmap)XmUNSPECIFIED_PIXMAP);
}

TEST(Preferences, ColoursByNameAndPixel)
{
    window();
    // The reset makes the instance below a fresh one, so nothing stored by earlier tests carries
    // over.
    UserPreferenceManager::resetInstance();
    UserPreferenceManager *m = UserPreferenceManager::getInstance(theApplication);
    Pixel navy = 0;
    ASSERT_TRUE(m->lookupColor("navy", navy));
    // The looked-up pixel equals the one the X server allocates for "navy".
    EXPECT_EQ(navy, vexa::xtest::named_pixel(theApplication->display(), "navy"));
    PLOX_CString name;
    ASSERT_TRUE(m->getColorNameByPixel(navy, name));
    EXPECT_STREQ(name, "navy");
    Pixel none = 0;
    EXPECT_FALSE(m->lookupColor("no such colour", none));
    // The pixel is stored under its colour name, so both the string and the colour read back below
    // match.
    EXPECT_TRUE(m->putColorResource("changed*foreground", navy));
    PLOX_CString stored;
    EXPECT_TRUE(m->getStringResource("changed*foreground", stored));
    EXPECT_STREQ(stored, "navy");
    Pixel back = 0;
    EXPECT_TRUE(m->getColorResource("changed*foreground", back));
    EXPECT_EQ(back, navy);
    // A pixel never named is written as #RRGGBB.
    Pixel odd = vexa::xtest::named_pixel(theApplication->display(), "#123456");
    // This pixel was never named, so it is stored in hex form and read back as the same string.
    EXPECT_TRUE(m->putColorResource("odd", odd));
    EXPECT_TRUE(m->getStringResource("odd", stored));
    EXPECT_STREQ(stored, "#123456");
}

TEST(Boxes, RadioReportsTheNewChoiceCheckReportsEvery)
{
    TestWindow *w = window();
    static std::vector<std::string> seen;
    struct Cb {
        static void on(Widget t, XtPointer, XtPointer) { seen.push_back(XtName(t)); }
    };
    // Calling the check-box version of valueChanged makes this radio box report both the item
    // turned off and the item turned on.
    struct PvtRadioBox : VkRadioBox {
        using VkRadioBox::VkRadioBox;
        bool valueChanged(Widget t, XtPointer cd) override { return VkCheckBox::valueChanged(t, cd); }
    };
    VkRadioBox radio("Contributor Panes", w->form);
    radio.addItem("l_r", true, Cb::on);
    radio.addItem("t_b", false, Cb::on);
    radio.show();
    PvtRadioBox pvt("Merge Result Pane", w->form);
    pvt.addItem("above", true, Cb::on);
    pvt.addItem("below", false, Cb::on);
    pvt.show();
    settle(100);

    seen.clear();
    // In the plain radio box only the newly chosen item's callback runs, and the old choice is
    // cleared.
    VkTestHook::instance()->command("set t_b 1");
    ASSERT_TRUE(pumpUntil([] { return lastRecord() == "set t_b ok"; }));
    EXPECT_EQ(seen, std::vector<std::string>{"t_b"});
    EXPECT_FALSE(radio.getValue(0));
    EXPECT_TRUE(radio.getValue(1));

    seen.clear();
    // The derived box reports both items, the old one first.
    VkTestHook::instance()->command("set below 1");
    ASSERT_TRUE(pumpUntil([] { return lastRecord() == "set below ok"; }));
    EXPECT_EQ(seen, (std::vector<std::string>{"above", "below"}));

    seen.clear();
    // A false third argument sets the value without calling any callback, so seen stays empty.
    radio.setValue(0, true, false);
    EXPECT_TRUE(seen.empty());
    EXPECT_TRUE(radio.getValue(0));
    // An index beyond the two items reads as false.
    EXPECT_FALSE(radio.getValue(7));
}

TEST(Layout, PanesFollowDirectionAndPosition)
{
    struct Pane : VkComponent {
        // A minimal component whose base widget is an unmanaged label.
        Pane(const char *n, Widget parent) : VkComponent(n)
        {
            _baseWidget = XtVaCreateWidget(n, xmLabelWidgetClass, parent, nullptr);
            // The destroy handler is installed after the base widget has been created.
            installDestroyHandler();
        }
    };
    TestWindow *w = window();
    // The layout is 280 by 150 and starts out left to right.
    PanedLayoutManager layout(w->form, PanedLayoutManager::LeftToRight, 280, 150);
    // "stranger" is a child of the form, not of the layout, so add refuses it. Adding "a" twice is
    // refused as well.
    Pane a("a", layout.baseWidget()), b("b", layout.baseWidget()), stranger("s", w->form);
    EXPECT_TRUE(layout.add(&a));
    EXPECT_TRUE(layout.add(&b));
    EXPECT_FALSE(layout.add(&a));
    EXPECT_FALSE(layout.add(&stranger));
    layout.doLayout();
    layout.show();
    settle(200);
    auto pos = [](VkComponent &c, bool horizontal) {
        Position x = 0, y = 0;
        XtVaGetValues(c.baseWidget(), XmNx, &x, XmNy, &y, nullptr);
        return horizontal ? x : y;
    };
    auto size = [](VkComponent &c) {
        Dimension width = 0, height = 0;
        XtVaGetValues(c.baseWidget(), XmNwidth, &width, XmNheight, &height, nullptr);
        return std::make_pair((int)width, (int)height);
    };
    // In left-to-right order, a lies left of b.
    EXPECT_LT(pos(a, true), pos(b, true));
    // The panes share the room the gap between them leaves: the layout
    // keeps its size.
    EXPECT_EQ(size(layout), std::make_pair(280, 150));
    // Switching the direction keeps the order, so a is now above b, and the overall size stays 280
    // by 150.
    layout.setLayout(PanedLayoutManager::TopToBottom);
    settle(200);
    EXPECT_LT(pos(a, false), pos(b, false));
    EXPECT_EQ(size(layout), std::make_pair(280, 150));
    // Moving b to position 0 makes it the first child, so it lies above a.
    layout.setPosition(&b, 0);
    settle(200);
    EXPECT_EQ(layout.child(0), &b);
    EXPECT_LT(pos(b, false), pos(a, false));
    // A component that was never added has index -1.
    EXPECT_EQ(layout.indexOf(&stranger), -1);
}

TEST(Widgets, DefaultResourcesApplyWithoutOverriding)
{
    TestWindow *w = window();
    Display *dpy = theApplication->display();
    XrmDatabase db = XtDatabase(dpy);
    // This user entry is under the application name, vexatest, and is put straight into the
    // display's resource database.
    XrmPutLineResource(&db, "vexatest*kept.labelString: From the user");
    static const char *const defaults[] = {"*late.labelString: From the defaults", "*kept.labelString: Never shown",
                                           nullptr};
    // The defaults must be set before the widgets are created, because resources are read at
    // creation.
    w->setDefaultResources(w->form, defaults);
    Widget late = XtVaCreateWidget("late", xmLabelWidgetClass, w->form, nullptr);
    Widget kept = XtVaCreateWidget("kept", xmLabelWidgetClass, w->form, nullptr);
    EXPECT_EQ(VkTestHook::widgetState(late), "sensitive=1 managed=0 label=From the defaults");
    // The "kept" entry from the defaults loses to the user's entry, so defaults only fill
    // resources that are missing.
    EXPECT_EQ(VkTestHook::widgetState(kept), "sensitive=1 managed=0 label=From the user");
    XtDestroyWidget(late);
    XtDestroyWidget(kept);
}

namespace {
// Knows widgets named "table" only.
class TableDescription : public VkTestDescribed {
public:
    // An empty string adds no field. The Hook test shows widgets not named "table" keep their
    // plain state.
    std::string describeForTest(Widget w) override { return std::strcmp(XtName(w), "table") == 0 ? "rows=3" : ""; }
};
} // namespace

TEST(Hook, DescribedObjectsAddTheirFieldsWhileTheyLive)
{
    TestWindow *w = window();
    Widget table = XtVaCreateWidget("table", xmLabelWidgetClass, w->form, nullptr);
    Widget other = XtVaCreateWidget("other", xmLabelWidgetClass, w->form, nullptr);
    const std::string before = VkTestHook::widgetState(table);
    {
        // The description adds its fields only while it exists. After the block ends, the state
        // returns to the string taken before.
        TableDescription description;
        EXPECT_EQ(VkTestHook::widgetState(table), before + " rows=3");
        EXPECT_EQ(VkTestHook::widgetState(other), "sensitive=1 managed=0 label=other");
    }
    EXPECT_EQ(VkTestHook::widgetState(table), before) << "not asked once it is gone";
    XtDestroyWidget(table);
    XtDestroyWidget(other);
}

// Another process acts as soon as it reads a record: a dialog that its
// input posts before the application is idle again finds the answer after
// the await that follows the record.
TEST(Hook, AnAwaitIsInForceOnceTheRecordBeforeItIsMade)
{
    // The input, as a timer due at once, comes with the record of the
    // button's state.
    struct InputWithTheRecord : VkTestDescribed {
        // The target widget, whose state record starts the input.
        Widget target = nullptr;
        // Makes sure the timer is scheduled only once, even if the target is described again.
        bool sent = false;
        int answer = -1;
        std::string describeForTest(Widget w) override
        {
            // The input is scheduled while the state record of the button is being built, so it is
            // due before the commands that follow have run.
            if (w == target && !sent) {
                sent = true;
                XtAppAddTimeOut(theApplication->appContext(), 0, post, this);
            }
            return "";
        }
        static void post(XtPointer self, XtIntervalId *)
        {
            // postAndWait runs from the timer. Its answer comes from "answer 1", which was queued
            // after the await.
            static_cast<InputWithTheRecord *>(self)->answer = theQuestionDialog->postAndWait("Go on?");
        }
    } input;
    input.target = window()->button;
    vexa_test::TempDir temp("hook_await");
    const std::string gate = temp.path("gate");
    VkTestHook *hook = VkTestHook::instance();
    // The three commands are queued in order: state, then await on a gate file that does not exist
    // yet, then answer 1.
    for (const std::string &line : {std::string("state target"), "await " + gate, std::string("answer 1")})
        hook->command(line.c_str());
    // answer starts at -1, and any value of 0 or more means the dialog has returned.
    ASSERT_TRUE(pumpUntil([&input] { return input.answer >= 0; }));
    EXPECT_EQ(input.answer, 1);
    EXPECT_EQ(lastRecord(), "dialog question name=Question text=Go on? buttons=OK|Cancel answer=1");
    // The script goes on once the gate is there.
    temp.write("gate", "");
    hook->command("state gadget");
    EXPECT_TRUE(pumpUntil([] { return lastRecord().rfind("state gadget ", 0) == 0; }));
}

TEST(Widgets, ListForgetsDestroyedWidgets)
{
    TestWindow *w = window();
    VkWidgetList list;
    Widget a = XtVaCreateWidget("a", xmLabelWidgetClass, w->form, nullptr);
    Widget b = XtVaCreateWidget("b", xmLabelWidgetClass, w->form, nullptr);
    list.add(a);
    list.add(b);
    // A second add of the same widget and an add of nullptr are both ignored, which leaves two
    // entries.
    list.add(a);
    list.add(nullptr);
    EXPECT_EQ(list.size(), 2);
    // Destroying a widget removes it from the list. The settle lets the destruction finish before
    // the size is checked.
    XtDestroyWidget(a);
    settle(50);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list[0], b);
    // An index past the end gives nullptr.
    EXPECT_EQ(list[5], nullptr);
    list.removeLast();
    EXPECT_EQ(list.size(), 0);
    XtDestroyWidget(b);
}

TEST(Texts, MessageTableStringsAndCompoundStrings)
{
    const _imsg_message_table_t *t = testTable();
    EXPECT_STREQ(Imsg::getString(t, 0), "Edit");
    // Index 3 is one past the last entry. It gives "", as do a negative index and a null table.
    EXPECT_STREQ(Imsg::getString(t, 3), "");
    EXPECT_STREQ(Imsg::getString(t, -1), "");
    EXPECT_STREQ(Imsg::getString(nullptr, 0), "");
    // Entry 1 is formatted with 3 and 12. The result is a new string released with stg_free.
    char *s = Imsg::sprintf(t, 1, 3, 12);
    EXPECT_STREQ(s, "Difference 3 of 12");
    stg_free(s);
    // adopt takes ownership of the compound string returned by getXmString. The copy that follows
    // has the same text.
    XmStringObj two = XmStringObj::adopt(Imsg::getXmString(t, 2));
    EXPECT_EQ(two.text(), "two\nlines");
    XmStringObj copy = two;
    EXPECT_EQ(copy.text(), "two\nlines");
    PLOX_CStringArray names;
    names.Add("[1:Base] a");
    names.Add("[2:To Version] b");
    XmStringTableObj table(names);
    ASSERT_EQ(table.count(), 2);
    // The entry is copied before being adopted, so the table keeps its own string.
    EXPECT_EQ(XmStringObj::adopt(XmStringCopy(table[1])).text(), "[2:To Version] b");
    // Index 2 is past the two entries and gives nullptr.
    EXPECT_EQ(table[2], nullptr);
}

TEST(Extension, GenericDialogAsksAndAboutShowsTheInformation)
{
    // The cast holds because main's makeApp creates a VkextApp.
    auto *app = static_cast<VkextApp *>(theApplication);
    app->setVersionString("Platform Test (test version)");
    EXPECT_STREQ(app->getAppInfoString(), "Platform Test (test version)");
    app->createAboutDialog();
    app->showAboutDialog();
    // The about dialog does not wait, so it is recorded with answer "none".
    EXPECT_EQ(lastRecord(), "dialog information name=about text=Platform Test (test version) buttons=OK answer=none");
    app->aboutDialog()->hide();

    VkextGenericDialog dialog("props");
    VkTestHook::instance()->command("answer 1");
    EXPECT_EQ(dialog.ask(), 1);
    EXPECT_EQ(lastRecord(), "dialog template name=props text= buttons=OK|Cancel answer=1");
    // Once a help ID is set, the dialog shows a third button, Help, as the next record shows.
    dialog.setHelpID("xkestrin/props_dialog_general_tab.htm");
    VkTestHook::instance()->command("answer 0");
    EXPECT_EQ(dialog.ask(nullptr, "Settings"), 0);
    EXPECT_EQ(lastRecord(), "dialog template name=props text=Settings buttons=OK|Cancel|Help answer=0");
}

// Like the program's startup dialog: a symbol, a text and no buttons.
TEST(Extension, GenericDialogWithSymbolAndNoButtons)
{
    struct Startup : VkGenericDialog {
        Startup() : VkGenericDialog("startup") {}
        Widget createDialog(Widget parent) override
        {
            // The base box is built first, then the symbol and message are set on it, then every
            // button is removed.
            Widget box = VkGenericDialog::createDialog(parent);
            symbol = PixmapLoader::load(box, "xkestrin");
            XmStringObj text("Platform Test");
            XtVaSetValues(box, XmNsymbolPixmap, symbol, XmNmessageString, (XmString)text, nullptr);
            setButtonLabels(nullptr, nullptr, nullptr);
            return box;
        }
        Pixmap symbol = 0;
    } dialog;
    dialog.setTitle("xkestrin");
    dialog.post();
    // The record shows empty text and no buttons, while the message label shows the string set in
    // createDialog.
    EXPECT_EQ(lastRecord(), "dialog template name=startup text= buttons= answer=none");
    settle(200);
    Widget box = dialog.baseWidget();
    Widget symbolLabel = XmMessageBoxGetChild(box, XmDIALOG_SYMBOL_LABEL);
    ASSERT_NE(symbolLabel, nullptr);
    EXPECT_TRUE(XtIsManaged(symbolLabel));
    Pixmap shown = 0;
    XtVaGetValues(box, XmNsymbolPixmap, &shown, nullptr);
    EXPECT_EQ(shown, dialog.symbol);
    for (unsigned char child : {XmDIALOG_OK_BUTTON, XmDIALOG_CANCEL_BUTTON, XmDIALOG_HELP_BUTTON})
        EXPECT_FALSE(XtIsManaged(XmMessageBoxGetChild(box, child)));
    EXPECT_EQ(VkTestHook::widgetState(XmMessageBoxGetChild(box, XmDIALOG_MESSAGE_LABEL)),
              "sensitive=1 managed=1 label=Platform Test");
    dialog.hide();
    EXPECT_FALSE(dialog.isPosted());
}

TEST(Extension, HelpPagesOpenInTheBrowser)
{
    vexa_test::TempDir temp("guiplat_help");
    std::string root = temp.path();
    ASSERT_EQ(mkdir((root + "/xkestrin").c_str(), 0700), 0);
    std::ofstream(root + "/xkestrin/options_dialog.htm") << "<p>help</p>";
    std::string browser = root + "/browser", args = root + "/args";
    // The script writes its arguments to a temporary file and then renames it. The polled file
    // therefore appears only once it is complete.
    std::ofstream(browser) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << args << ".tmp'\nmv '" << args << ".tmp' '"
                           << args << "'\n";
    chmod(browser.c_str(), 0755);
    // The help code is expected to start the program named in BROWSER.
    setenv("BROWSER", browser.c_str(), 1);

    VkextHelp help;
    help.setHelpID("xkestrin/options_dialog.htm");
    // With no help root, displayHelp posts an error dialog instead of starting the browser. The
    // queued answer closes it.
    gu_set_help_root(nullptr);
    VkTestHook::instance()->command("answer 1");
    help.displayHelp();
    EXPECT_EQ(lastRecord(),
              "dialog error name=Error text=No help is available: the help directory is not set. "
              "buttons=OK answer=1");

    gu_set_help_root(root.c_str());
    // The static callback takes the help object as client data, the way a button's help callback
    // would.
    VkextHelp::helpActivated(nullptr, &help, nullptr);
    // The browser runs as a separate process, so the wait is longer, up to 5000 ms.
    ASSERT_TRUE(pumpUntil([&] { return access(args.c_str(), F_OK) == 0; }, 5000));
    std::ifstream in(args);
    std::string url;
    std::getline(in, url);
    // The page is opened as a file URL built from the help root and the help ID.
    EXPECT_EQ(url, "file://" + root + "/xkestrin/options_dialog.htm");

    // A page missing under the root gives an error naming its full path.
    help.setHelpID("xkestrin/missing.htm");
    VkTestHook::instance()->command("answer 1");
    help.displayHelp();
    EXPECT_EQ(lastRecord(),
              "dialog error name=Error text=The help page " + root +
                  "/xkestrin/missing.htm is not available. buttons=OK answer=1");
    // Unset so that later tests do not start the script.
    unsetenv("BROWSER");
}

TEST(Extension, ColorChooserRefusesUnknownNames)
{
    window();
    ColorChooser *chooser = ColorChooser::getInstance(theApplication);
    chooser->setCurrentColor("navy");
    VkTestHook::instance()->command("answer 1");
    // Answer 1 presses OK, and the chosen colour keeps the name "navy".
    EXPECT_EQ(chooser->postAndWait(), 1);
    PLOX_CString name;
    Pixel pixel = 0;
    ASSERT_TRUE(chooser->getColor(name, pixel));
    EXPECT_STREQ(name, "navy");

    // OK on a name that is no colour: an error, the chooser stays up; then Cancel.
    chooser->setCurrentColor("no such colour");
    VkTestHook *hook = VkTestHook::instance();
    // The three answers are used in turn: OK on the chooser, OK on the error about the unknown
    // name, then Cancel on the chooser, which returns 0.
    hook->command("answer 1");
    hook->command("answer 1");
    hook->command("answer 0");
    EXPECT_EQ(chooser->postAndWait(), 0);
    const auto &r = hook->records();
    // The error is second from last, because the chooser's Cancel is recorded after it.
    EXPECT_EQ(r[r.size() - 2], "dialog error name=Error text=Unknown color: \"no such colour\". buttons=OK answer=1");
    // After the cancel, getColor reports no colour.
    EXPECT_FALSE(chooser->getColor(name, pixel));
}

int main(int argc, char **argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    auto *env = new guitest::Environment();
    // The environment builds the application through this hook. Its name, vexatest, is the one the
    // Widgets test uses for its resource entry.
    env->makeApp = [](int *ac, char **av) -> VkApp * { return new VkextApp("vexatest", ac, av, "Platform Test"); };
    ::testing::AddGlobalTestEnvironment(env);
    return RUN_ALL_TESTS();
}
