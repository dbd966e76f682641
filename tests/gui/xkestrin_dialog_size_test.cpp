// The real program's dialogs under Xvfb, as a person meets them: the
// options dialog keeps its size from one use to the next and its OK
// clears what a Cancel said, the properties dialog shows whole
// contributor names, and dialogs with very long texts stay on the screen.
#include <gtest/gtest.h>

#include "xkestrin_input.h"

#include "xkestrin_msg.h"

#include <algorithm>
#include <map>
#include <sys/stat.h>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

// A label's text in a state record: the rest of the record.
std::string labelOf(const std::string &record)
{
    std::size_t at = record.find(" label=");
    return at == std::string::npos ? "<none>" : record.substr(at + 7);
}

// Waits for the nth "geometry NAME" record.
xkinput::Geometry placeOf(const xkrun::Running &r, const std::string &name, int nth = 1)
{
    return xkinput::parseGeometry(xkrun::waitForRecord(r, "geometry " + name + " ", nth));
}

// Whether a rectangle lies on the test server's 1024 by 768 screen.
bool onScreen(const xkinput::Geometry &g)
{
    return g.ok && g.x >= 0 && g.y >= 0 && g.x + g.width <= 1024 && g.y + g.height <= 768;
}

std::string where(const xkinput::Geometry &g)
{
    return std::to_string(g.x) + "," + std::to_string(g.y) + " " + std::to_string(g.width) + "x" +
        std::to_string(g.height);
}

using DialogSize = xkrun::Test;

// Tools "options" twice, by clicks: closed with Escape the first time
// (the message area says "Canceled"), with Return the second (the message
// is gone). Both times the dialog has one size and its buttons one place.
TEST_F(DialogSize, OptionsKeepTheirSizeAndOkClearsCanceled)
{
    xkrun::writeFile(dir + "/a.txt", "one\ntwo\n");
    xkrun::writeFile(dir + "/b.txt", "one\n2\n");
    std::string script = "geometry mainWindow\ngeometry menuBar/tools\n";
    for (int i = 1; i <= 2; ++i) {
        const std::string n = std::to_string(i);
        script += "await open" + n + "\ngeometry options\nawait posted" + n +
            "\ngeometry options_popup\ngeometry options_popup/OK\nawait closed" + n + "\nstate footer/message\n";
    }
    xkrun::Running running = xkrun::start(dir, {"a.txt", "b.txt"}, script + "quit\n");
    xkinput::Geometry window = placeOf(running, "mainWindow");
    xkinput::Geometry tools = placeOf(running, "menuBar/tools");
    ASSERT_TRUE(window.ok && tools.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    std::vector<xkinput::Geometry> dialogs, oks;
    std::vector<std::string> messages;
    for (int i = 1; i <= 2; ++i) {
        const std::string n = std::to_string(i);
        input.focus(input.topLevelOf(window.window));
        input.click(tools);
        xkrun::release(running, "open" + n);
        xkinput::Geometry item = placeOf(running, "options", i);
        ASSERT_TRUE(item.ok) << xkrun::logOf(running);
        input.click(item);
        xkrun::release(running, "posted" + n);
        dialogs.push_back(placeOf(running, "options_popup", i));
        oks.push_back(placeOf(running, "options_popup/OK", i));
        ASSERT_TRUE(dialogs.back().ok && oks.back().ok) << xkrun::logOf(running);
        if (i == 1)
            input.screenshot(dialogs.back().window, "options_dialog_first_post");
        // Away from the panes, whose hover help also writes messages.
        input.moveTo(1000, 760);
        input.focus(input.topLevelOf(dialogs.back().window));
        input.key(i == 1 ? XK_Escape : XK_Return);
        xkrun::release(running, "closed" + n);
        messages.push_back(labelOf(xkrun::waitForRecord(running, "state footer/message", i)));
    }
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_EQ(dialogs[1].width, dialogs[0].width);
    EXPECT_EQ(dialogs[1].height, dialogs[0].height);
    EXPECT_EQ(oks[1].y - dialogs[1].y, oks[0].y - dialogs[0].y);
    EXPECT_EQ(messages[0], msg(XKM_CANCELED));
    EXPECT_EQ(messages[1], "");
}

// Columns from the first to the last of a window's text: pixels unlike
// its background (its commonest pixel) away from its edges.
std::pair<int, int> inkColumns(Display *display, const xkinput::Geometry &g)
{
    vexa::xtest::Pixels p = vexa::xtest::read_pixels(display, (Window)g.window, 0, 0, g.width, g.height);
    int first = -1, last = -1;
    if (p.width == 0)
        return {first, last};
    std::map<unsigned long, int> counts;
    for (unsigned long pixel : p.data)
        ++counts[pixel];
    const unsigned long background =
        std::max_element(counts.begin(), counts.end(), [](auto &a, auto &b) { return a.second < b.second; })->first;
    for (int y = 3; y < p.height - 3; ++y)
        for (int x = 3; x < p.width - 3; ++x)
            if (p.at(x, y) != background) {
                first = first < 0 ? x : std::min(first, x);
                last = std::max(last, x);
            }
    return {first, last};
}

// Edit "properties" in a merge: the contributor chosen for white space,
// "[3:To Version]" and a long file name, shows whole in its box, as wide
// as in the pane's title.
TEST_F(DialogSize, PropertiesShowWholeContributorNames)
{
    const std::string theirs = "theirs-with-a-long-name.txt";
    xkrun::writeFile(dir + "/base.txt", "a\nb c\nd\n");
    xkrun::writeFile(dir + "/mine.txt", "a\nb  c\nd\n");
    xkrun::writeFile(dir + "/" + theirs, "a\nb\tc\nd\n");
    // Panes wide enough for the whole title.
    mkdir((dir + "/vexa").c_str(), 0700);
    xkrun::writeFile(dir + "/vexa/xkestrin.prefs", "text_file_op*dimensions: 1010 620\n");
    xkrun::Running running =
        xkrun::start(dir, {"-base", "base.txt", "-out", "result.txt", "mine.txt", theirs},
                     "geometry mainWindow\ngeometry menuBar/edit\ngeometry header_label#4\n"
                     "await open\ngeometry properties\nanswer user\n"
                     "geometry Properties_form\ngeometry ignore\ngeometry contrib\n"
                     "await on\nawait list\nitem contrib/List 3\nawait chosen\ngeometry contrib/Text\n"
                     "await done\nquit\n");
    xkinput::Geometry window = placeOf(running, "mainWindow");
    xkinput::Geometry edit = placeOf(running, "menuBar/edit");
    xkinput::Geometry title = placeOf(running, "header_label#4");
    ASSERT_TRUE(window.ok && edit.ok && title.ok) << xkrun::logOf(running);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    input.click(edit);
    xkrun::release(running, "open");
    xkinput::Geometry item = placeOf(running, "properties");
    ASSERT_TRUE(item.ok) << xkrun::logOf(running);
    input.click(item);
    xkinput::Geometry form = placeOf(running, "Properties_form");
    xkinput::Geometry ignore = placeOf(running, "ignore");
    xkinput::Geometry combo = placeOf(running, "contrib");
    ASSERT_TRUE(form.ok && ignore.ok && combo.ok) << xkrun::logOf(running);
    input.focus(input.topLevelOf(form.window));
    input.click(ignore);
    xkrun::release(running, "on");
    input.click(combo.x + combo.width - 8, combo.centerY()); // its arrow
    xkrun::release(running, "list");
    xkinput::Geometry third = xkinput::parseGeometry(xkrun::waitForRecord(running, "item contrib/List 3 "));
    ASSERT_TRUE(third.ok) << xkrun::logOf(running);
    input.click(third);
    xkrun::release(running, "chosen");
    xkinput::Geometry field = placeOf(running, "contrib/Text");
    ASSERT_TRUE(field.ok) << xkrun::logOf(running);
    usleep(200 * 1000);
    input.screenshot(form.window, "properties_long_name");
    const std::pair<int, int> inTitle = inkColumns(input.display(), title);
    const std::pair<int, int> inField = inkColumns(input.display(), field);
    ASSERT_GE(inTitle.first, 0);
    ASSERT_GE(inField.first, 0);
    EXPECT_LE(std::abs((inField.second - inField.first) - (inTitle.second - inTitle.first)), 2)
        << "the name shows " << inField.second - inField.first + 1 << " pixels wide in the box, "
        << inTitle.second - inTitle.first + 1 << " in the title";
    input.key(XK_Escape); // Cancel
    xkrun::release(running, "done");
    xkrun::Run r = xkrun::finish(running);
    EXPECT_EQ(r.status, 1) << r.log;
}

// A browser that writes a line of 10 kB and a result path of more than a
// thousand bytes: their dialogs, and their OK buttons, stay on the screen,
// wrapping or cutting the text.
TEST_F(DialogSize, LongTextsStayOnTheScreen)
{
    const std::string standin = dir + "/standin";
    xkrun::writeFile(standin,
                     "#!/bin/sh\n"
                     "i=0; while [ $i -lt 100 ]; do printf 'output%094d' $i; i=$((i+1)); done\n"
                     "printf '\\nand a short line\\n'\n");
    chmod(standin.c_str(), 0755);
    xkrun::writeFile(dir + "/a.txt", "one\ntwo\n");
    xkrun::writeFile(dir + "/b.txt", "one\n2\n");
    setenv("BROWSER", standin.c_str(), 1);
    xkrun::Running browsing =
        xkrun::start(dir, {"-html", "a.txt", "b.txt"},
                     "geometry mainWindow\ngeometry render_html#1\nanswer user\ngeometry Information_popup\n"
                     "geometry Information/OK\nawait browsed\nquit\n");
    unsetenv("BROWSER");
    xkinput::Geometry window = placeOf(browsing, "mainWindow");
    xkinput::Geometry button = placeOf(browsing, "render_html#1");
    ASSERT_TRUE(window.ok && button.ok) << xkrun::logOf(browsing);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    input.click(button);
    xkinput::Geometry dialog = placeOf(browsing, "Information_popup");
    xkinput::Geometry ok = placeOf(browsing, "Information/OK");
    ASSERT_TRUE(dialog.ok && ok.ok) << xkrun::logOf(browsing);
    EXPECT_TRUE(onScreen(dialog)) << where(dialog);
    EXPECT_TRUE(onScreen(ok)) << where(ok);
    input.screenshot(ok.window, "browser_output_dialog");
    // Its OK, clicked where it shows, closes it.
    input.click(ok);
    xkrun::release(browsing, "browsed");
    xkrun::Run r = xkrun::finish(browsing);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("dialog information name=Information text=output"), std::string::npos) << r.log;
    EXPECT_NE(r.log.find("answer=user"), std::string::npos) << r.log;

    // A merge saved to a path in a folder that does not exist.
    xkrun::writeFile(dir + "/base.txt", "a\nb\n");
    xkrun::writeFile(dir + "/theirs.txt", "a\nB\n");
    std::string out = dir + "/missing";
    while (out.size() < 1100)
        out += "/a-folder-of-a-long-path";
    out += "/result.txt";
    xkrun::Running saving = xkrun::start(dir, {"-base", "base.txt", "-out", out, "base.txt", "theirs.txt"},
                                         "answer 1\ngeometry mainWindow\nawait save\nanswer user\n"
                                         "geometry Error_popup\ngeometry Error/OK\nawait saved\nquit\n");
    window = placeOf(saving, "mainWindow");
    ASSERT_TRUE(window.ok) << xkrun::logOf(saving);
    input.focus(input.topLevelOf(window.window));
    xkrun::release(saving, "save");
    input.key(XK_s, {XK_Control_L});
    dialog = placeOf(saving, "Error_popup");
    ok = placeOf(saving, "Error/OK");
    ASSERT_TRUE(dialog.ok && ok.ok) << xkrun::logOf(saving);
    EXPECT_TRUE(onScreen(dialog)) << where(dialog);
    EXPECT_TRUE(onScreen(ok)) << where(ok);
    input.screenshot(ok.window, "long_path_error_dialog");
    input.click(ok);
    xkrun::release(saving, "saved");
    r = xkrun::finish(saving);
    EXPECT_EQ(r.status, 1) << r.log;
    EXPECT_NE(r.log.find("dialog error name=Error text=" + out), std::string::npos) << r.log;
}

} // namespace
