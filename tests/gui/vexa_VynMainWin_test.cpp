// The main window base in-process, in a child per case: tool-bar rows and
// the menus that mirror them, the Edit menu following the panes' selection
// events, the display settings and what the options and properties dialogs
// hand back.
#include <gtest/gtest.h>

#include "app_child.h"

#include "dcl/dcl.h"
#include "gu/PanedLayoutManager.h"
#include "gu/ToolTipManager.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_DocViewer.h"
#include "vexa_VynMainWin.h"
#include "vk/VkApp.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <Xm/PushB.h>
#include <Xm/RendText.h>
#include <sstream>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

std::string stateOf(const char *name)
{
    Widget w = VkTestHook::findWidget(name);
    return w ? VkTestHook::widgetState(w) : std::string("missing");
}

bool sensitive(const char *name)
{
    Widget w = VkTestHook::findWidget(name);
    return w && XtIsSensitive(w);
}

std::string paneText(DocViewer *v)
{
    char *text = XmRendTextGetString(v->getDocRendererWidget());
    std::string s = text ? text : "";
    XtFree(text);
    return s;
}

class MainWindow : public xkrun::Test {
protected:
    void SetUp() override
    {
        xkrun::Test::SetUp();
        xkrun::writeFile(dir + "/a", "one\ntwo\nthree\n");
        xkrun::writeFile(dir + "/b", "one\n  two\nthree\n");
        xkrun::writeFile(dir + "/crlf", "one\r\ntwo\r\nthree\r\n");
    }
    // The application with its session and main window, in a child.
    appchild::Result withWindow(const std::vector<std::string> &args,
                                const std::function<std::string(DiffMergeFileApp &, VynMainWindow &)> &body)
    {
        return appchild::withApp<DiffMergeFileApp>(dir, args, [&](DiffMergeFileApp &app) {
            DCL_Status status;
            app.createSession(status);
            if (!status.is_ok() || !app.getMainWindow())
                return std::string("no window");
            return body(app, *app.getMainWindow());
        });
    }
};

// Rows follow one another, separated; a row of the tool bar gets a menu
// pane of its buttons; a widget elsewhere gets the warning and no menu.
TEST_F(MainWindow, ToolBarRowsAndTheirMenus)
{
    appchild::Result r = withWindow({"a", "b"}, [](DiffMergeFileApp &, VynMainWindow &w) {
        std::ostringstream out;
        Widget row = w.getToolBarContainer("extra");
        w.addButton(row, "first", nullptr, nullptr);
        w.addToggle(row, "second", nullptr, nullptr);
        VkMenu *pane = w.registerToolBar(row, nullptr, nullptr);
        out << (pane ? pane->name() : "none") << ":";
        for (int i = 0; pane && i < pane->numItems(); ++i)
            out << " " << pane->item(i)->name();
        out << " button=" << XtName(w.getToolButton(row, "second")) << " nothing=" << (w.getToolButton(row, "x") == 0);
        Widget sep = VkTestHook::findWidget("toolbar/tool_sep#2");
        Widget left = nullptr;
        XtVaGetValues(row, XmNleftWidget, &left, nullptr);
        out << " separated=" << (sep && left == sep);
        out << " foreign=" << (w.registerToolBar(w.mainForm(), nullptr, nullptr) == nullptr);
        return out.str();
    });
    EXPECT_EQ(r.text, "extra: first second button=second nothing=1 separated=1 foreign=1");
    EXPECT_NE(r.err.find("VynMainWin: toolbar is not a child of the adapter's widget\n"), std::string::npos) << r.err;
}

// Each window builds its own menu tables: the exported rows stay as they
// are, and a window's items call that window.
TEST_F(MainWindow, MenusAreTheWindowsOwn)
{
    appchild::Result r = withWindow({"a", "b"}, [](DiffMergeFileApp &, VynMainWindow &w) {
        std::ostringstream out;
        for (const VkMenuDesc *table : {File_Menu, Edit_Menu, View_Menu, Tools_Menu})
            for (const VkMenuDesc *row = table; row->menuType != END; ++row)
                if (row->callback || row->clientData)
                    out << " written:" << row->name;
        for (const char *name : {"exit", "find", "lock_all", "options"}) {
            XtCallbackList callbacks = nullptr;
            XtVaGetValues(w.menu()->findNamedItem(name)->baseWidget(), XmNactivateCallback, &callbacks, nullptr);
            out << " " << name << "=" << (callbacks && callbacks[0].closure == (XtPointer)&w);
        }
        return out.str();
    });
    EXPECT_EQ(r.text, " exit=1 find=1 lock_all=1 options=1") << r.err;
}

// Copy follows a selection in a pane, cut also needs an editable pane, and
// paste an editable paste target; a second pane's selection drops the
// first one's.
TEST_F(MainWindow, EditMenuFollowsTheSelectionEvents)
{
    appchild::Result r = withWindow({"a", "b"}, [](DiffMergeFileApp &, VynMainWindow &w) {
        std::ostringstream out;
        w.show(); // selections need windows
        theApplication->handlePendingEvents();
        DocViewer *one = w.viewer(0), *two = w.viewer(1);
        auto items = [&] {
            return std::string("copy=") + (sensitive("copy") ? "1" : "0") + " cut=" + (sensitive("cut") ? "1" : "0") +
                " paste=" + (sensitive("paste") ? "1" : "0");
        };
        w.documentSelected(one, DocumentSelectionListener::SELECTION_MADE);
        out << "none: " << items() << "\n";
        XmRendTextSetSelection(one->getDocRendererWidget(), 0, 3, CurrentTime);
        w.documentSelected(one, DocumentSelectionListener::SELECTION_MADE);
        out << "read-only: " << items() << "\n";
        w.documentSelected(two, DocumentSelectionListener::PASTE_TARGET);
        out << "target read-only: " << items() << " holder=" << (w.selectionViewer() == nullptr) << "\n";
        // Selecting moves the cursor of the editable pane: it reports itself
        // as the paste target again.
        XmRendTextSetEditable(two->getDocRendererWidget(), True);
        XmRendTextSetSelection(one->getDocRendererWidget(), 4, 7, CurrentTime);
        w.documentSelected(one, DocumentSelectionListener::SELECTION_MADE);
        XmRendTextSetSelection(two->getDocRendererWidget(), 0, 3, CurrentTime);
        w.documentSelected(two, DocumentSelectionListener::SELECTION_MADE);
        PLOX_CString text;
        out << "editable: " << items() << " first kept=" << (int)one->getSelection(text) << "\n";
        w.documentSelected(two, DocumentSelectionListener::PASTE_TARGET);
        out << "target editable: " << items() << "\n";
        w.documentSelected(two, DocumentSelectionListener::PASTE_TARGET_LOST);
        w.documentSelected(two, DocumentSelectionListener::SELECTION_LOST);
        out << "lost: " << items();
        return out.str();
    });
    EXPECT_EQ(r.text,
              "none: copy=0 cut=0 paste=0\n"
              "read-only: copy=1 cut=0 paste=0\n"
              "target read-only: copy=0 cut=0 paste=0 holder=1\n"
              "editable: copy=1 cut=1 paste=1 first kept=0\n"
              "target editable: copy=1 cut=1 paste=1\n"
              "lost: copy=0 cut=0 paste=0")
        << r.err;
}

// The display settings reach every pane and the application; carriage
// returns are shown with the substitute character.
TEST_F(MainWindow, DisplaySettingsReachThePanes)
{
    appchild::Result r = withWindow({"a", "crlf"}, [](DiffMergeFileApp &app, VynMainWindow &w) {
        std::ostringstream out;
        w.setShowLineNumbers(0);
        out << "numbers=" << (int)DocViewer::isShowingLineNumber() << app.getDefaultShowLineNumber();
        w.setTabSize(4);
        int tab = 0;
        XtVaGetValues(w.viewer(1)->getDocRendererWidget(), XmNtabSize, &tab, nullptr);
        out << " tab=" << DocViewer::getSpacePerTab() << tab;
        w.setDiffPanelLayout(1);
        out << " layout=" << w.getContributorLayout()->getLayout() << app.getDefaultLayoutOrientation();
        w.setMergePanelArrangement(1);
        out << " below=" << app.getDefaultMergePanelArrangement();
        DocViewer::setCRSubstitute("+");
        w.setShowCRs(1);
        out << " cr=" << app.getDefaultShowCR() << " [" << paneText(w.viewer(1)) << "]";
        w.setShowCRs(0);
        out << " [" << paneText(w.viewer(1)) << "]";
        return out.str();
    });
    EXPECT_EQ(r.text, "numbers=00 tab=44 layout=00 below=1 cr=1 [one+\ntwo+\nthree+\n] [one\r\ntwo\r\nthree\r\n]")
        << r.err;
}

// What the options dialog hands back is applied as one change; a
// cancelled dialog only says so.
TEST_F(MainWindow, OptionsAreAppliedOrCanceled)
{
    appchild::Result r = withWindow({"a", "crlf"}, [](DiffMergeFileApp &app, VynMainWindow &w) {
        std::ostringstream out;
        w.optionsCanceled();
        out << stateOf("message") << "\n";
        DisplayOptions o;
        o.topToBottom = 1;
        o.mergeBelow = 1;
        o.showCRs = 0;
        o.showLineNumbers = 0;
        o.showToolTips = 0;
        o.crSubstitute = DocViewer::getCRSubstitute();
        o.spacesPerTab = 3;
        w.applyDisplayOptions(o, nullptr, false, false);
        out << "layout=" << app.getDefaultLayoutOrientation() << " below=" << app.getDefaultMergePanelArrangement()
            << " numbers=" << app.getDefaultShowLineNumber() << " tips=" << app.getDefaultShowTooltips()
            << ToolTipManager::CLASS_ENABLE << " tab=" << DocViewer::getSpacePerTab() << " busy=" << app.busyLevel()
            << "\n";
        o.showCRs = 1;
        o.crSubstitute = "#";
        w.applyDisplayOptions(o, nullptr, false, false);
        out << "[" << paneText(w.viewer(1)) << "]";
        return out.str();
    });
    EXPECT_EQ(r.text,
              std::string("sensitive=1 managed=1 label=") + msg(XKM_CANCELED) +
                  "\nlayout=0 below=1 numbers=0 tips=00 tab=3 busy=0\n[one#\ntwo#\nthree#\n]")
        << r.err;
}

// Properties: ignoring white space makes the session again at once in a
// comparison, and the persistence choice is kept; the contributor labels
// are the panes' names of the paths' leaves.
TEST_F(MainWindow, PropertiesMakeTheSessionAgain)
{
    appchild::Result r = withWindow({"a", "b"}, [this](DiffMergeFileApp &app, VynMainWindow &w) {
        std::ostringstream out;
        DCL_Session *first = app.getSession();
        out << "identical=" << first->is_identical();
        w.applyProperties(0, 1, 1, 0);
        out << " new=" << (app.getSession() != first) << " identical=" << app.getSession()->is_identical()
            << " ignore=" << app.getDefaultIsIgnoreBlank() << " persist=" << app.getPersistIgnoreBlank() << " "
            << stateOf("tool_status#2");
        PLOX_CStringArray labels;
        w.contributorLabels(labels);
        for (int i = 0; i < labels.GetSize(); ++i)
            out << " <" << labels.GetAt(i).GetString() << ">";
        return out.str();
    });
    EXPECT_EQ(r.text,
              std::string("identical=0 new=1 identical=1 ignore=1 persist=1 sensitive=1 managed=1 label=0 ") +
                  msg(XKM_DIFFERENCES) + " <[1] a> <[2] b>")
        << r.err;
}

// The application owns its main window and the window its panes,
// controllers and dialogs: deleting the application after the window was
// used takes them all down, each before what it knows.
TEST_F(MainWindow, DeletingTheApplicationTakesTheWindowDown)
{
    for (const std::vector<std::string> &args :
         {std::vector<std::string>{"a", "b"}, std::vector<std::string>{"-out", "r", "a", "b"}}) {
        appchild::Result r = appchild::withApp<DiffMergeFileApp>(
            dir, args, [](DiffMergeFileApp &app) { return appchild::useWindowThenDelete(&app); });
        EXPECT_EQ(r.status, 0) << args[0] << r.err;
        EXPECT_EQ(r.text, "deleted") << args[0];
    }
}

} // namespace
