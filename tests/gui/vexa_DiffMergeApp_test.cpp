// The application object: the command line (the real program for the
// errors, the object in a child process for what it keeps), the saved
// preferences across processes, names and titles, toolkit warnings and the
// exit status of the framework's own quit.
#include <gtest/gtest.h>

#include "app_child.h"
#include "xkestrin_input.h"

#include "dcl/dcl.h"
#include "gu/UserPreferenceManager.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_DocViewer.h"
#include "vexa_VynStartupDialog.h"
#include "vk/VkTestHook.h"
#include "xkestrin_msg.h"

#include <sstream>

namespace {

const char *msg(int index) { return _xkestrin_msg_table.texts[index]; }

// The hook's record of the command-line error dialog for an error text.
std::string usageDialog(const std::string &error)
{
    return "dialog error name=Error text=" + VkTestHook::escape(error + "\n\n\n" + msg(XKM_USAGE)) +
        " buttons=OK answer=1";
}

// The hook's record of a session that failed on a missing file.
std::string missingFileDialog(const std::string &path)
{
    return "dialog error name=Error text=" + VkTestHook::escape(path + "\n" + msg(XKM_FILE_DOES_NOT_EXIST)) +
        " buttons=OK answer=1";
}

std::vector<std::string> paths(int n)
{
    std::vector<std::string> p;
    for (int i = 1; i <= n; ++i)
        p.push_back("p" + std::to_string(i));
    return p;
}

using Gui = xkrun::Test;

// Every command-line error: one error dialog with the error, three newlines
// and the usage; nothing else starts (no startup dialog) and the status is 1.
TEST_F(Gui, CommandLineErrorsShowTheUsageAndExitOne)
{
    std::vector<std::string> thirtyThree = paths(33);
    struct Case {
        std::vector<std::string> args;
        std::string error;
    } cases[] = {
        {{"a"}, msg(XKM_TOO_FEW_FILES)},
        {{"-out"}, msg(XKM_TOO_FEW_FILES)}, // checked before any option
        {{"a", "b", "-out"}, msg(XKM_OUT_NEEDS_PATH)},
        {{"-out", "-b", "a", "b"}, msg(XKM_OUT_NEEDS_PATH)},
        {{"a", "-base", "b", "c"}, msg(XKM_BASE_FIRST)},
        {{"a", "b", "-base"}, msg(XKM_BASE_FIRST)},
        {{"a", "b", "-fname"}, msg(XKM_FNAME_NEEDS_NAME)},
        {{"a", "b", "-favor_contrib"}, msg(XKM_FAVOR_NEEDS_VALUE)},
        {{"-favor_contrib", "x", "a", "b"}, std::string(msg(XKM_FAVOR_BAD_VALUE)) + "x"},
        {{"-favor_contrib", "2x", "-zz", "a", "b"}, std::string(msg(XKM_FAVOR_BAD_VALUE)) + "2x"},
        {{"-zz", "a", "b"}, std::string(msg(XKM_UNKNOWN_OPTION)) + "zz"},
        {{"-bl", "a", "b"}, std::string(msg(XKM_UNKNOWN_OPTION)) + "bl"},
        // Short forms are whole words, not any beginning of the long one,
        // and a part counts only whole.
        {{"-qu", "a", "b"}, std::string(msg(XKM_UNKNOWN_OPTION)) + "qu"},
        {{"-quer", "a", "b"}, std::string(msg(XKM_UNKNOWN_OPTION)) + "quer"},
        {{"-favo", "1", "a", "b"}, std::string(msg(XKM_UNKNOWN_OPTION)) + "favo"},
        {{"-zz", "-yy", "a", "b"}, std::string(msg(XKM_UNKNOWN_OPTION)) + "yy"}, // the last one found
        {{"-zz", "-out"}, msg(XKM_OUT_NEEDS_PATH)},
        {{"-qall", "-query", "a", "b"}, msg(XKM_QALL_AND_QUERY)},
        {{"-q", "-xqalx", "a", "b"}, msg(XKM_QALL_AND_QUERY)}, // a word holding "qal" is -qall
        {{"-qall", "-query", "-html", "-directory", "a", "b"}, msg(XKM_QALL_AND_QUERY)}, // checked first
        {{"-base", "b", "a"}, msg(XKM_MERGE_NEEDS_OUT)},
        {{"-out", "r", "a"}, msg(XKM_TOO_FEW_FILES)},
        {thirtyThree, msg(XKM_TOO_MANY_FILES)},
        {{"-html", "-directory", "a", "b"}, msg(XKM_HTML_NOT_IN_DIR)},
        {{"-html", "-xdir", "a", "b"}, msg(XKM_HTML_NOT_IN_DIR)},
        {{"-xdirx", "-html", "a", "b"}, msg(XKM_HTML_NOT_IN_DIR)},
        {{"-favor_contrib", "2", "-out", "r", "a", "b"}, msg(XKM_FAVOR_ONLY_IGNORE_MERGE)},
        {{"-b", "-favor_contrib", "1", "a", "b"}, msg(XKM_FAVOR_ONLY_IGNORE_MERGE)},
        {{"-b", "-favor_contrib", "3", "-out", "r", "a", "b"}, msg(XKM_FAVOR_OUT_OF_RANGE)},
        {{"-b", "-favor_contrib", "0", "-out", "r", "a", "b"}, msg(XKM_FAVOR_OUT_OF_RANGE)},
        // Checked as the long it was read as: 2^32 + 2 is not 2.
        {{"-b", "-favor_contrib", "4294967298", "-out", "r", "a", "b"}, msg(XKM_FAVOR_OUT_OF_RANGE)},
        {{"-b", "-out", "r", "a", "b"}, msg(XKM_FAVOR_NEEDED)},
    };
    for (const Case &c : cases) {
        std::string line;
        for (const std::string &a : c.args)
            line += a + " ";
        xkrun::Run r = xkrun::run(dir, c.args, "answer 1\n");
        EXPECT_EQ(r.status, 1) << line;
        EXPECT_EQ(r.log, usageDialog(c.error) + "\n") << line;
        EXPECT_EQ(r.err, "") << line;
    }
}

// Lines that pass the checks go on to compare; files that do not exist end
// the run at the session, with the library's status.
TEST_F(Gui, AcceptedCommandLinesGoOnToTheSession)
{
    std::vector<std::string> thirtyTwo = paths(32);
    struct Case {
        std::vector<std::string> args;
        std::string missing;
    } cases[] = {
        {thirtyTwo, "p1"},
        {{"-favorite", "2", "-b", "-out", "r", "a", "b"}, "a"},
        {{"-b", "-favor_contrib", "2", "-out", "r", "a", "b"}, "a"},
        {{"-base", "b", "-query", "-out", "r", "m", "t"}, "b"},
        {{"-tiny", "-tin", "-hstack", "-vst", "-abort", "-pause", "-fname", "x", "a", "b"}, "a"},
        {{"-qal", "-html", "a", "b"}, "a"},
    };
    for (const Case &c : cases) {
        xkrun::Run r = xkrun::run(dir, c.args, "answer 1\n");
        EXPECT_EQ(r.status, 1) << c.args[0];
        EXPECT_EQ(r.log,
                  "dialog template name=xkestrin text= buttons= answer=none\n" + missingFileDialog(c.missing) + "\n")
            << c.args[0];
    }
}

// What the object keeps of a valid command line, as one line of text.
std::string describe(DiffMergeApp *app)
{
    std::ostringstream s;
    s << "merge=" << app->isMergeOperation() << " out=" << app->getOutputPath().GetString() << " names=";
    PLOX_CStringArray *names = app->getContributorNames();
    for (int i = 0; i < names->GetSize(); ++i)
        s << (i ? "|" : "") << names->GetAt(i).GetString();
    s << " titles=";
    PLOX_CString title;
    for (int i = 0; app->getContributorTitle(i, title); ++i)
        s << (i ? "|" : "") << title.GetString();
    s << " query=" << app->getDefaultQueryStyle() << " favor=" << app->getBMergeFavorContrib()
      << " ignore=" << app->getDefaultIsIgnoreBlank() << " html=" << app->getHtmlMode()
      << " tiny=" << app->getUseSmallestFont() << " layout=" << (int)app->getDefaultLayoutOrientation();
    return s.str();
}

std::string parsed(const std::string &dir, const std::vector<std::string> &args)
{
    appchild::Result r = appchild::inChild(dir, [&] {
        appchild::Args a(args);
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        return describe(&app) + " argc=" + std::to_string(a.argc);
    });
    return r.status == 0 ? r.text : "status " + std::to_string(r.status) + ": " + r.err;
}

TEST_F(Gui, CommandLineResultsInTheApplication)
{
    struct Case {
        std::vector<std::string> args;
        std::string expected;
    } cases[] = {
        {{"-base", "b", "-query", "-out", "r", "m", "t"},
         "merge=1 out=r names=b|m|t titles= query=2 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
        {{"-bas", "b", "-out", "r", "m", "t"},
         "merge=1 out=r names=b|m|t titles= query=1 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
        {{"-out", "r", "m", "t"}, "merge=1 out=r names=m|t titles= query=0 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
        {{"-base", "b", "-qall", "-out", "r", "m", "t"},
         "merge=1 out=r names=b|m|t titles= query=0 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
        {{"-b", "-favor_contrib", "2", "-out", "r", "a", "b"},
         "merge=1 out=r names=a|b titles= query=0 favor=1 ignore=1 html=0 tiny=0 layout=1"},
        {{"-blank_ignore", "-favor", "+1", "-out", "r", "a", "b"},
         "merge=1 out=r names=a|b titles= query=0 favor=0 ignore=1 html=0 tiny=0 layout=1"},
        {{"-fname", "One", "-vstack", "-tiny", "-html", "a", "b"},
         "merge=0 out= names=a|b titles=One query=0 favor=-1 ignore=0 html=1 tiny=1 layout=0"},
        {{"-vst", "-hst", "-fname", "1", "-fname", "2", "-directory", "-abort", "a", "b"},
         "merge=0 out= names=a|b titles=1|2 query=0 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
        {{"-b", "a", "b"}, "merge=0 out= names=a|b titles= query=0 favor=-1 ignore=1 html=0 tiny=0 layout=1"},
        // A word that several options take is the first one's: "vstdir" is
        // -vstack (no -directory beside -html), "qalvst" -qall.
        {{"-html", "-vstdir", "a", "b"},
         "merge=0 out= names=a|b titles= query=0 favor=-1 ignore=0 html=1 tiny=0 layout=0"},
        {{"-base", "b", "-qalvst", "-out", "r", "m", "t"},
         "merge=1 out=r names=b|m|t titles= query=0 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
        {{"-pause", "-q", "-out", "r", "a", "b"},
         "merge=1 out=r names=a|b titles= query=2 favor=-1 ignore=0 html=0 tiny=0 layout=1"},
    };
    for (const Case &c : cases) {
        std::string expected = c.expected + " argc=" + std::to_string(c.args.size());
        EXPECT_EQ(parsed(dir, c.args), expected) << c.args[0];
    }
}

std::string prefsPath(const std::string &dir) { return dir + "/vexa/xkestrin.prefs"; }

void writePrefs(const std::string &dir, const std::string &text)
{
    mkdir((dir + "/vexa").c_str(), 0700);
    xkrun::writeFile(prefsPath(dir), text);
}

// Ignoring white space saved as a preference: a merge keeps the first
// contributor's wording, whatever -favor_contrib says; -b on the line is
// the user's own choice and needs the option.
TEST_F(Gui, SavedIgnoreWhiteSpaceMeetsTheCommandLine)
{
    writePrefs(dir, "text_file_op*persist_ignore: true\ntext_file_op*ignore_blanks: true\n");
    EXPECT_EQ(parsed(dir, {"-out", "r", "a", "b"}),
              "merge=1 out=r names=a|b titles= query=0 favor=0 ignore=1 html=0 tiny=0 layout=1 argc=4");
    EXPECT_EQ(parsed(dir, {"-favor_contrib", "2", "-out", "r", "a", "b"}),
              "merge=1 out=r names=a|b titles= query=0 favor=0 ignore=1 html=0 tiny=0 layout=1 argc=6");
    EXPECT_EQ(parsed(dir, {"a", "b"}),
              "merge=0 out= names=a|b titles= query=0 favor=-1 ignore=1 html=0 tiny=0 layout=1 argc=2");
    appchild::Result r = appchild::inChild(dir, [] {
        appchild::Args a({"-b", "-out", "r", "a", "b"});
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        return std::string("not reached");
    });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.text, "");

    // Not persisted: the saved flag is not taken.
    writePrefs(dir, "text_file_op*persist_ignore: false\ntext_file_op*ignore_blanks: true\n");
    EXPECT_EQ(parsed(dir, {"-out", "r", "a", "b"}),
              "merge=1 out=r names=a|b titles= query=0 favor=-1 ignore=0 html=0 tiny=0 layout=1 argc=4");
    // The directory application keeps its own keys.
    writePrefs(dir, "directory_op*persist_ignore: true\ndirectory_op*ignore_blanks: true\n");
    EXPECT_EQ(parsed(dir, {"-out", "r", "a", "b"}),
              "merge=1 out=r names=a|b titles= query=0 favor=-1 ignore=0 html=0 tiny=0 layout=1 argc=4");
}

// The display settings one process saves, the next one reads.
std::string settings(DiffMergeApp *app)
{
    std::ostringstream s;
    s << "lines=" << app->getDefaultShowLineNumber() << " tips=" << app->getDefaultShowTooltips()
      << " cr=" << app->getDefaultShowCR() << " persist=" << app->getPersistIgnoreBlank()
      << " ignore=" << app->getDefaultIsIgnoreBlank() << " layout=" << (int)app->getDefaultLayoutOrientation()
      << " below=" << app->getDefaultMergePanelArrangement() << " size=" << app->getPaneAreaWidth() << "x"
      << app->getPaneAreaHeight() << " tab=" << DocViewer::getSpacePerTab() << " crsub=";
    // The substitute's bytes.
    const std::string &cr = DocViewer::getCRSubstitute();
    for (size_t i = 0; i < cr.size(); ++i)
        s << (i ? "." : "") << (int)(unsigned char)cr[i];
    return s.str();
}

std::string readSettings(const std::string &dir)
{
    appchild::Result r = appchild::inChild(dir, [] {
        appchild::Args a({"a", "b"});
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        return settings(&app);
    });
    return r.status == 0 ? r.text : "status " + std::to_string(r.status) + ": " + r.err;
}

TEST_F(Gui, PreferencesSavedAreReadBackByTheNextProcess)
{
    EXPECT_EQ(readSettings(dir),
              "lines=1 tips=1 cr=0 persist=0 ignore=0 layout=1 below=0 size=850x620 tab=8 crsub=172");
    appchild::Result saved = appchild::inChild(dir, [] {
        appchild::Args a({"a", "b"});
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        app.setDefaultShowLineNumber(0);
        app.setDefaultShowTooltips(0);
        app.setDefaultShowCR(1);
        app.setPersistIgnoreBlank(1);
        app.setDefaultIsIgnoreBlank(1);
        app.setDefaultLayoutOrientation(PanedLayoutManager::TopToBottom);
        app.setDefaultMergePanelArrangement(1);
        DocViewer::setSpacePerTab(4);
        DocViewer::setCRSubstitute("+");
        app.savePreferences();
        return std::string("saved");
    });
    ASSERT_EQ(saved.status, 0) << saved.err;
    std::string file = xkrun::readFile(prefsPath(dir));
    for (const char *line :
         {"enable_tooltips_showing: false\n", "show_line_numbers: false\n", "show_carriage_returns: true\n",
          "text_file_op*persist_ignore: true\n", "text_file_op*ignore_blanks: true\n",
          "text_file_op*dimensions: 850 620\n", "text_file_op*arrange_contributor_panels: ArrangeTopToBottom\n",
          "text_file_op*arrange_merge_panel: ArrangeBelow\n", "tab_size: 4\n", "<CR>_substitute: +\n"})
        EXPECT_NE(file.find(line), std::string::npos) << line << " in\n" << file;
    EXPECT_EQ(readSettings(dir), "lines=0 tips=0 cr=1 persist=1 ignore=1 layout=0 below=1 size=850x620 tab=4 crsub=43");

    // The real program, as a later process, takes the saved ignore setting:
    // -favor_contrib without -b is accepted in a merge and the run goes on
    // to compare (where the missing file stops it).
    xkrun::Run run = xkrun::run(dir, {"-favor_contrib", "2", "-out", "r", "a", "b"}, "answer 1\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.log, "dialog template name=xkestrin text= buttons= answer=none\n" + missingFileDialog("a") + "\n");
}

// Stored values are checked as they are read: what is not a valid value
// leaves the setting as it was, and nothing a file holds stops the program.
TEST_F(Gui, DamagedPreferenceValuesAreIgnored)
{
    struct Case {
        std::string file;
        std::string expected;
    } cases[] = {
        {"text_file_op*dimensions: 12\n", "size=850x620"},
        {"text_file_op*dimensions: wide high\n", "size=850x620"},
        {"text_file_op*dimensions: -5 300\n", "size=850x620"},
        {"text_file_op*dimensions: 900 70000\n", "size=850x620"},
        {"text_file_op*dimensions: 1000 700\n", "size=1000x700"},
        {"text_file_op*arrange_contributor_panels: arrangetoptobottom\n", "layout=1"},
        {"text_file_op*arrange_merge_panel: below\n", "below=0"},
        {"show_line_numbers: maybe\n", "lines=1"},
        {"tab_size: 40\n", "tab=8"},
        {"tab_size: 1\n", "tab=8"},
        {"tab_size: 99999999999999999999\n", "tab=8"},
        {"tab_size: four\n", "tab=8"},
        {"tab_size: 15\n", "tab=15"},
        {"tab_size: 2\n", "tab=2"},
        {"<CR>_substitute: \n", "crsub=172"},
        {"<CR>_substitute: #x\n", "crsub=35"},
        // A line end would split the shown lines: refused as the empty text is.
        {"<CR>_substitute: \\n\n", "crsub=172"},
        {"<CR>_substitute: \\x0D\n", "crsub=172"},
        {"text_file_op*persist_ignore: false\ntext_file_op*ignore_blanks: true\n", "ignore=0"},
    };
    for (const Case &c : cases) {
        writePrefs(dir, c.file);
        std::string got = readSettings(dir);
        EXPECT_NE(got.find(c.expected), std::string::npos) << c.file << " gave " << got;
    }

    // Quitting writes ignore_blanks false when ignoring is not persisted.
    writePrefs(dir, "text_file_op*persist_ignore: false\ntext_file_op*ignore_blanks: true\n");
    appchild::Result saved = appchild::inChild(dir, [] {
        appchild::Args a({"-b", "a", "b"});
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        app.savePreferences();
        return std::to_string(app.getDefaultIsIgnoreBlank());
    });
    EXPECT_EQ(saved.text, "1");
    EXPECT_NE(xkrun::readFile(prefsPath(dir)).find("text_file_op*ignore_blanks: false\n"), std::string::npos);
}

// A line of the preference file that cannot be read is skipped with one
// warning; the settings around it hold, in the object and in the real
// program, whose exit then leaves the file as it was.
TEST_F(Gui, DamagedPreferenceLinesAreSkippedAndTheFileKept)
{
    const std::string prefs = "show_line_numbers: false\nthis line has no colon\n"
                              "text_file_op*arrange_contributor_panels: ArrangeTopToBottom\n";
    writePrefs(dir, prefs);
    appchild::Result r = appchild::inChild(dir, [] {
        appchild::Args a({"a", "b"});
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        return settings(&app);
    });
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.text, "lines=0 tips=1 cr=0 persist=0 ignore=0 layout=0 below=0 size=850x620 tab=8 crsub=172");
    const std::string warning = "xkestrin: warning: Ignoring 1 line(s) of the preference file " + prefsPath(dir) +
        " that cannot be read (the first is line 2); the file is left as it is.\n";
    EXPECT_EQ(r.err, warning);

    xkrun::writeFile(dir + "/a", "one\ntwo\n");
    xkrun::writeFile(dir + "/b", "one\n2\n");
    xkrun::Running running =
        xkrun::start(dir, {"a", "b"}, "geometry mainWindow\ngeometry header_label#1\ngeometry header_label#2\n");
    xkinput::Geometry window = xkinput::geometryOf(running, "mainWindow");
    xkinput::Geometry first = xkinput::geometryOf(running, "header_label#1");
    xkinput::Geometry second = xkinput::geometryOf(running, "header_label#2");
    ASSERT_TRUE(window.ok && first.ok && second.ok) << xkrun::logOf(running);
    // The panes one above the other, as the kept line says.
    EXPECT_EQ(first.x, second.x);
    EXPECT_GT(second.y, first.y + first.height);
    xkinput::Input input;
    ASSERT_TRUE(input.ok());
    input.focus(input.topLevelOf(window.window));
    input.key(XK_F4, {XK_Alt_L});
    xkrun::Run run = xkrun::finish(running);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(xkrun::readFile(prefsPath(dir)), prefs);
    size_t at = run.err.find(warning);
    EXPECT_NE(at, std::string::npos) << run.err;
    EXPECT_EQ(run.err.find(warning, at + 1), std::string::npos) << "said once\n" << run.err;
}

TEST_F(Gui, ProgramNameAndCompatibility)
{
    struct Case {
        const char *argv0;
        const char *expected;
    } cases[] = {
        {"/opt/tools/zazuda", "zazuda 1"},
        {"zazirore", "zazirore 1"},
        {"/opt/tools/zazuda2", "zazuda2 0"},
        {"vexa_xkestrin", "vexa_xkestrin 0"},
    };
    for (const Case &c : cases) {
        appchild::Result r = appchild::inChild(dir, [&] {
            appchild::Args a({"a", "b"}, c.argv0);
            DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
            return std::string(app.getProgramName().GetString()) + " " + std::to_string(app.getCompatibility());
        });
        EXPECT_EQ(r.text, c.expected) << c.argv0;
    }
}

TEST(Names, TruncatedDisplayNameKeepsTheVersionSuffix)
{
    std::string longDir(1500, 'd');
    struct Case {
        std::string path;
        std::string expected;
    } cases[] = {
        {"/src/lib/file.c", "file.c"},
        {"file.c", "file.c"},
        {"/src/lib/file.c@~/main/3", "file.c@~/main/3"},
        {"rel/dir/@~x", "@~x"}, // no name before the marker: no suffix
        {"/" + longDir + "/leaf.txt", "leaf.txt"},
        {"/" + longDir + "/" + longDir, longDir},
    };
    for (const Case &c : cases) {
        PLOX_CString name;
        DiffMergeApp::truncatedDisplayName(c.path.c_str(), name);
        EXPECT_EQ(std::string(name.GetString()), c.expected) << c.path.substr(0, 40);
    }
}

// Warnings about fonts and keys never reach standard error; others do, one
// a line; none while warnings are suppressed.
TEST_F(Gui, ToolkitWarningsAboutFontsAreDropped)
{
    appchild::Result r = appchild::inChild(dir, [] {
        appchild::Args a({"a", "b"});
        DiffMergeFileApp app("xkestrin", &a.argc, a.argv(), nullptr, 0);
        for (const char *w : {"Cannot load font \"x\"", "unknown keysym name: Foo", "translation <Key>F99 ignored",
                              "XmRendition missing", "plain warning"})
            XtAppWarning(app.appContext(), w);
        DiffMergeApp::m_surpress_warnings = 1;
        XtAppWarning(app.appContext(), "suppressed warning");
        DiffMergeApp::m_surpress_warnings = 0;
        XtAppWarning(app.appContext(), "another warning");
        return std::string("done");
    });
    EXPECT_EQ(r.text, "done");
    EXPECT_EQ(r.err, "plain warning\nanother warning\n");
}

// Text sessions for the exit-status cases, without a main window.
class NoWindowApp : public DiffMergeFileApp {
public:
    using DiffMergeFileApp::DiffMergeFileApp;
    void createMainWindow() override {}
};

// The framework's own quit (a window closed, a scripted quit) ends the run
// with the application's status: 1 without a session, 0 for identical
// files when comparing, 1 for different ones.
TEST_F(Gui, FrameworkQuitEndsWithTheApplicationsStatus)
{
    xkrun::writeFile(dir + "/a", "same\n");
    xkrun::writeFile(dir + "/b", "same\n");
    xkrun::writeFile(dir + "/c", "other\n");
    struct Case {
        std::vector<std::string> args;
        bool compare;
        int status;
    } cases[] = {
        {{"a", "b"}, false, 1},
        {{"a", "b"}, true, 0},
        {{"a", "c"}, true, 1},
        {{"-out", "r", "a", "b"}, true, 1}, // a merge is never saved here
    };
    for (const Case &c : cases) {
        appchild::Result r = appchild::inChild(dir, [&] {
            if (chdir(dir.c_str()) != 0)
                return std::string("no dir");
            appchild::Args a(c.args);
            auto *app = new NoWindowApp("xkestrin", &a.argc, a.argv(), nullptr, 0);
            DCL_Status status;
            if (c.compare)
                app->createSession(status);
            if (!status.is_ok())
                return std::string("session failed");
            app->quitYourself();
            return std::string("quit returned");
        });
        EXPECT_EQ(r.status, c.status) << c.args[0] << " " << c.compare << " " << r.text;
        EXPECT_EQ(r.text, "");
    }
}

} // namespace
