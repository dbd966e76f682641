// Middle-button drags over the gadgets of every dialog of the real program
// (labels, toggles and buttons that the dialogs' managers hold): a label is
// nothing to drop anywhere, so none of them starts a drag, and Motif's
// drag icon, which it never gives back, is never made. Under the
// sanitizers a run that made one ends with the leak report.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include <string>
#include <vector>

namespace {

struct Dialog {
    std::string name;                 // its message box, watched until it goes
    std::string open;                 // the script's commands that post it
    std::vector<std::string> menu;    // or menu entries clicked, in turn
    std::vector<std::string> gadgets; // dragged, each from its middle
    std::string close;                // the button clicked after the drags
};

// Waits until the hook saw the widget unmanaged; whether it did.
bool waitUntilGone(const xkrun::Running &r, const std::string &name)
{
    for (int waited = 0; waited < 60000; waited += 20) {
        const std::string log = xkrun::logOf(r);
        for (std::size_t at = log.find("watch " + name + " "); at != std::string::npos;
             at = log.find("watch " + name + " ", at + 1))
            if (log.substr(at, log.find('\n', at) - at).find(" managed=0") != std::string::npos)
                return true;
        if (xkrun::ended(r))
            return false;
        usleep(20000);
    }
    return false;
}

} // namespace

using Drags = xkrun::Test;

TEST_F(Drags, NoGadgetOfADialogStartsADrag)
{
    xkrun::writeFile(dir + "/base.txt", vexa_test::numbered_lines(10, {}));
    xkrun::writeFile(dir + "/mine.txt", vexa_test::numbered_lines(10, {{3, "mine3"}, {7, ""}}));
    xkrun::writeFile(dir + "/theirs.txt", vexa_test::numbered_lines(10, {{5, "theirs5"}}));
    // The modeless find dialog, the modal properties dialog, the options
    // dialog (from the Tools menu, clicked as a person does) and last the
    // question whether to save before quitting (its symbol a pixmap
    // label), whose second button, No, ends the run.
    const std::vector<Dialog> dialogs = {
        {"Find", "activate find\n", {}, {"find_label", "find_in", "forward", "backward", "OK", "Cancel"}, "Cancel"},
        {"Properties",
         "activate properties\nanswer user\n",
         {},
         {"ignore", "persit", "label", "OK", "Cancel"},
         "Cancel"},
        {"options_popup/options", "", {"menuBar/tools", "options"}, {"attr", "color_label", "OK", "Cancel"}, "Cancel"},
        {"Question", "activate exit\nanswer user\n", {}, {"Symbol", "Message", "OK", "Help", "Cancel"}, "Cancel"},
    };
    // First the main window's own: tool buttons and scroll locks with
    // pixmap labels, and a label gadget of the footer.
    const std::vector<std::string> window = {"navigate/to_last", "lock#2", "footer/message"};
    std::string script = "answer 1\n";
    for (const std::string &w : window)
        script += "geometry " + w + "\n";
    script += "await window.done\n";
    for (const Dialog &d : dialogs) {
        script += "watch " + d.name + "\n" + d.open;
        for (const std::string &m : d.menu)
            script += "geometry " + m + "\nawait " + m.substr(m.find('/') + 1) + ".clicked\n";
        for (const std::string &g : d.gadgets)
            script += "geometry " + d.name + "/" + g + "\n";
        if (&d != &dialogs.back())
            script += "await " + d.gadgets.front() + ".done\n";
    }
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", "theirs.txt"}, script);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    auto dragFrom = [&input](const xkinput::Geometry &at) {
        input.focus(input.topLevelOf(at.window));
        input.drag(at.centerX(), at.centerY(), at.centerX() + 40, at.centerY() + 30, 2);
    };
    for (const std::string &w : window) {
        xkinput::Geometry at = xkinput::geometryOf(running, w);
        ASSERT_TRUE(at.ok) << w << "\n" << xkrun::logOf(running);
        dragFrom(at);
    }
    xkrun::release(running, "window.done");
    for (const Dialog &d : dialogs) {
        SCOPED_TRACE(d.name);
        for (const std::string &m : d.menu) {
            xkinput::Geometry item = xkinput::geometryOf(running, m);
            ASSERT_TRUE(item.ok) << m << "\n" << xkrun::logOf(running);
            input.focus(input.topLevelOf(item.window));
            input.click(item);
            xkrun::release(running, m.substr(m.find('/') + 1) + ".clicked");
        }
        xkinput::Geometry close;
        for (const std::string &g : d.gadgets) {
            xkinput::Geometry at = xkinput::geometryOf(running, d.name + "/" + g);
            ASSERT_TRUE(at.ok) << g << "\n" << xkrun::logOf(running);
            dragFrom(at);
            if (g == d.close)
                close = at;
        }
        // Clicked after the drags, and so taken after them: once the dialog
        // is gone, every drag was seen.
        input.click(close);
        if (&d == &dialogs.back())
            break;
        ASSERT_TRUE(waitUntilGone(running, d.name)) << xkrun::logOf(running);
        xkrun::release(running, d.gadgets.front() + ".done");
    }
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1) << run.log << run.err;
    EXPECT_EQ(run.err, "");
}
