#include "vexa_DiffMergeApp.h"
#include "vexa_DiffMainWin.h"
#include "vexa_DocViewer.h"
#include "vexa_MergeMainWin.h"
#include "vexa_RenderAttribute.h"
#include "vexa_VynStartupDialog.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "fxds/fxStr.h"
#include "gu/Imsg.h"
#include "gu/ToolTipManager.h"
#include "gu/UserPreferenceManager.h"
#include "ks/ks.h"
#include "tbs/tbs_gui.h"

#include <Xm/Display.h>
#include <Xm/RendText.h>
#include <Xm/Xm.h>
#include <X11/Xresource.h>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

int DiffMergeApp::m_surpress_warnings = 0;

namespace {

const char *msg(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// Preference texts of the layout and the merge-pane arrangement.
const char kTopToBottom[] = "ArrangeTopToBottom";
const char kLeftToRight[] = "ArrangeLeftToRight";
const char kBelow[] = "ArrangeBelow";
const char kAbove[] = "ArrangeAbove";

// A stored "tab_size" outside this range reads as the default.
const int kMinTabSize = 2;
const int kMaxTabSize = 15;
const int kDefaultTabSize = 8;

// Two integers that fit the 16-bit pane-area size, as "%d %d" wrote them.
bool parseDimensions(const char *text, unsigned short &width, unsigned short &height)
{
    long w = 0, h = 0;
    if (std::sscanf(text, "%ld%ld", &w, &h) != 2)
        return false;
    if (w < 0 || w > USHRT_MAX || h < 0 || h > USHRT_MAX)
        return false;
    width = (unsigned short)w;
    height = (unsigned short)h;
    return true;
}

} // namespace

const char *DiffMergeApp::bannerText()
{
    static const std::string banner = std::string(msg(XKM_APP_TITLE)) + " (VEXA version)";
    return banner.c_str();
}

DiffMergeApp::DiffMergeApp(const char *name, int *argc, char **argv, XrmOptionDescRec *options, int numOptions)
    : VkextApp(name, argc, argv, msg(XKM_APP_TITLE), options, numOptions)
{
    mergeApplicationDefaults();
    disableLabelDrags();
    // The merge result opens the input method that the shells left closed.
    XmRendTextSetInputMethodOpener(VkApp::openInputMethod);
    RenderAttribute::setToolkitFonts(baseWidget(), argc ? *argc : 0, argv);

    // Buffers as long as the path: the whole leaf names the program.
    std::string program = argv && argv[0] ? argv[0] : "";
    std::vector<char> dir(program.size() + 1), leaf(program.size() + 1);
    fileutl_strip_leaf(program.c_str(), (int)dir.size(), dir.data(), (int)leaf.size(), leaf.data());
    if (std::strcmp(leaf.data(), "zazirore") == 0 || std::strcmp(leaf.data(), "zazuda") == 0)
        m_compatibility = 1;
    m_programName = leaf.data();

    XtAppSetWarningHandler(appContext(), xtErrorRedirect);
    m_startupDialog = std::make_unique<VynStartupDialog>(msg(XKM_APP_NAME), this);
    setVersionString(bannerText());
}

DiffMergeApp::~DiffMergeApp()
{
    // The application lives for the whole process; this only runs in tests.
    // The window shows the session's documents: it goes first.
    m_mergeWindow = nullptr;
    m_mainWindow.reset();
}

// Application defaults found on the usual search path, under what the
// display's database already holds.
void DiffMergeApp::mergeApplicationDefaults()
{
    fxStr path;
    path += "/%L/%T/%N%S:";
    path += "/%l/%T/%N%S:";
    path += "/%T/%N%S";
    String appName = nullptr;
    String appClass = nullptr;
    XtGetApplicationNameAndClass(display(), &appName, &appClass);
    char *file = XtResolvePathname(display(), "app-defaults", appClass, "", path, nullptr, 0, nullptr);
    if (!file)
        return;
    XrmDatabase db = XtDatabase(display());
    XrmCombineFileDatabase(file, &db, False);
    XtFree(file);
}

// No label, button or toggle of the program, widget or gadget, is a drag
// source: a label is nothing to drop anywhere, and Motif loses the drag
// icon it makes for a pixmap label (a widget it never destroys) at every
// middle-button drag.
void DiffMergeApp::disableLabelDrags()
{
    XtVaSetValues(XmGetXmDisplay(display()), XmNenableUnselectableDrag, False, nullptr);
}

void DiffMergeApp::xtErrorRedirect(char *message)
{
    static const char *const dropped[] = {"keysym", "<Key>", "XmRendition", "rendition"};
    if (m_surpress_warnings)
        return;
    const char *text = message ? message : "";
    for (const char *word : dropped)
        if (std::strstr(text, word))
            return;
    // Warnings about fonts ("FontStruct", "FontSet" and the like among
    // them) are for tracing: the render attributes fall back on their own.
    if (strcasestr(text, "font") && !RenderAttribute::tracingFonts())
        return;
    std::fprintf(stderr, "%s\n", text);
}

void DiffMergeApp::terminate(int) { quitAndExit(); }

UserPreferenceManager *DiffMergeApp::preferences()
{
    if (!m_preferenceManager)
        m_preferenceManager = UserPreferenceManager::getInstance(this, nullptr);
    return m_preferenceManager;
}

std::string DiffMergeApp::modeKey(const char *key) { return std::string(className()) + "*" + key; }

void DiffMergeApp::getUserSavedPreferences()
{
    UserPreferenceManager *prefs = preferences();
    if (prefs->getBooleanResource("enable_tooltips_showing", m_showTooltips))
        ToolTipManager::setEnable(m_showTooltips != 0);
    prefs->getBooleanResource("show_line_numbers", m_showLineNumbers);
    prefs->getBooleanResource("show_carriage_returns", m_showCR);

    // Stored texts are checked here: a damaged value reads as the default
    // (or is ignored) instead of reaching the viewers.
    PLOX_CString text;
    if (prefs->getStringResource("<CR>_substitute", text)) {
        const std::string substitute = DocViewer::crSubstituteFromText(text);
        if (!substitute.empty())
            DocViewer::setCRSubstitute(substitute);
    }
    if (prefs->getStringResource("tab_size", text)) {
        long size = 0;
        if (strutl_strtol(text, 10, &size) != 0 || size < kMinTabSize || size > kMaxTabSize)
            size = kDefaultTabSize;
        DocViewer::setSpacePerTab((short)size);
    }
    if (prefs->getStringResource(modeKey("dimensions").c_str(), text))
        parseDimensions(text, m_paneWidth, m_paneHeight);
    if (prefs->getStringResource(modeKey("arrange_contributor_panels").c_str(), text) && text == kTopToBottom)
        m_layout = PanedLayoutManager::TopToBottom;
    if (prefs->getStringResource(modeKey("arrange_merge_panel").c_str(), text) && text == kBelow)
        m_mergePanelArrangement = 1;
    prefs->getBooleanResource(modeKey("persist_ignore").c_str(), m_persistIgnoreBlank);
    int ignore = 0;
    if (prefs->getBooleanResource(modeKey("ignore_blanks").c_str(), ignore))
        m_ignoreBlank = ignore && m_persistIgnoreBlank;
}

void DiffMergeApp::savePreferences()
{
    UserPreferenceManager *prefs = preferences();
    prefs->putBooleanResource("enable_tooltips_showing", m_showTooltips != 0);
    prefs->putBooleanResource("show_line_numbers", m_showLineNumbers != 0);
    prefs->putBooleanResource("show_carriage_returns", m_showCR != 0);
    prefs->putBooleanResource(modeKey("persist_ignore").c_str(), m_persistIgnoreBlank != 0);
    prefs->putBooleanResource(modeKey("ignore_blanks").c_str(), m_persistIgnoreBlank && m_ignoreBlank);
    prefs->putStringResource("<CR>_substitute", DocViewer::getCRSubstitute().c_str());
    char number[64];
    std::snprintf(number, sizeof number, "%d", (int)DocViewer::getSpacePerTab());
    prefs->putStringResource("tab_size", number);
    std::snprintf(number, sizeof number, "%d %d", (int)m_paneWidth, (int)m_paneHeight);
    prefs->putStringResource(modeKey("dimensions").c_str(), number);
    prefs->putStringResource(modeKey("arrange_contributor_panels").c_str(),
                             m_layout == PanedLayoutManager::TopToBottom ? kTopToBottom : kLeftToRight);
    prefs->putStringResource(modeKey("arrange_merge_panel").c_str(), m_mergePanelArrangement == 1 ? kBelow : kAbove);
    RenderAttribute::getInstance(this, 0)->saveAttributePreferences();
    prefs->save(nullptr);
}

int DiffMergeApp::exitStatus() const
{
    if (!m_session)
        return 1;
    if (!m_mergeOperation)
        return m_session->is_identical() ? 0 : 1;
    // A merge ends with 0 only when the merge window reports it completed
    // and saved.
    return m_mergeWindow && m_mergeWindow->mergeCompleted() && m_mergeWindow->mergeSaved() ? 0 : 1;
}

void DiffMergeApp::quitAndExit()
{
    if (m_mainWindow) {
        // The pane area as the user left it, whichever way the run ends.
        m_mainWindow->updatePaneAreaSize();
        m_paneWidth = m_mainWindow->getWindowWidth();
        m_paneHeight = m_mainWindow->getWindowHeight();
        savePreferences();
    }
    pfm_exit(exitStatus());
}

void DiffMergeApp::createMainWindow()
{
    if (m_mergeOperation) {
        auto merge = std::make_unique<MergeMainWindow>(this, m_programName, m_paneWidth, m_paneHeight);
        m_mergeWindow = merge.get();
        m_mainWindow = std::move(merge);
    } else {
        m_mainWindow = std::make_unique<DiffMainWindow>(this, m_programName, m_paneWidth, m_paneHeight);
    }
    ToolTipManager::getInstance()->setDelayPopupTime(1000);
}

bool DiffMergeApp::askSessionRestart()
{
    if (!m_mergeOperation)
        return true;
    return theQuestionDialog->postAndWait(msg(XKM_IGNORE_RESTART_QUESTION)) == VK_ANSWER_FIRST;
}

bool DiffMergeApp::recreateSession(int ignoreBlank, int favoured)
{
    const int oldIgnore = m_ignoreBlank;
    const int oldFavoured = m_favorContrib;
    busy();
    XmUpdateDisplay(baseWidget());
    m_favorContrib = favoured;
    setDefaultIsIgnoreBlank(ignoreBlank);
    DCL_Status status;
    createSession(status);
    if (status.is_ok()) {
        // The windows show the new session before the old one goes.
        m_mainWindow->refreshSession();
        releasePreviousSession();
    }
    notBusy();
    if (status.is_ok())
        return true;
    displayErrorStatus(status);
    m_favorContrib = oldFavoured;
    setDefaultIsIgnoreBlank(oldIgnore);
    return false;
}

void DiffMergeApp::deleteStartupDialog() { m_startupDialog.reset(); }

void DiffMergeApp::showStartupMessage(int message)
{
    if (m_startupDialog)
        m_startupDialog->setMessage(msg(message));
}

void DiffMergeApp::adoptSession(std::unique_ptr<DCL_Session> session, const char *source)
{
    m_previousSession = std::move(m_session);
    m_session = std::move(session);
    if (m_mergeOperation) {
        DCL_MergeObj *merge_doc = m_session->get_merge_result();
        if (!merge_doc)
            pfm_assert_fail("merge_doc", source, __LINE__);
        merge_doc->set_path_name(m_outputPath);
    }
    if (!m_mainWindow) {
        showStartupMessage(XKM_LOADING_WINDOW);
        handlePendingEvents();
        createMainWindow();
        if (m_mainWindow)
            mainWindowCreated();
        showStartupMessage(XKM_DONE);
    }
}

void DiffMergeApp::releasePreviousSession() { m_previousSession.reset(); }

bool DiffMergeApp::getContributorTitle(int which, PLOX_CString &title) const
{
    if (which < 0 || which >= m_titles.GetSize())
        return false;
    title = m_titles.GetAt(which);
    return true;
}

void DiffMergeApp::truncatedDisplayName(const char *path, PLOX_CString &name)
{
    std::string whole = path ? path : "";
    std::string suffix;
    int index = 0;
    if (tbs_pname_contains_version_suffix_at_index(whole.c_str(), &index)) {
        suffix = whole.substr((size_t)index);
        whole.resize((size_t)index);
    }
    // Buffers as long as the path: a long path keeps its whole leaf.
    std::vector<char> dir(whole.size() + 1), leaf(whole.size() + 1);
    fileutl_strip_leaf(whole.c_str(), (int)dir.size(), dir.data(), (int)leaf.size(), leaf.data());
    name = leaf.data();
    name += suffix.c_str();
}

namespace {

// Codes of the option table.
enum {
    OPT_OUT,
    OPT_BASE,
    OPT_FNAME,
    OPT_FAVOR,
    OPT_BLANK_IGNORE,
    OPT_QALL,
    OPT_QUERY,
    OPT_TINY,
    OPT_HSTACK,
    OPT_VSTACK,
    OPT_HTML,
    OPT_DIRECTORY,
    OPT_ABORT,
    OPT_COUNT
};

// A row of the option table. Its keyword lists, split by '|', what names
// the row: a whole word (the argument after its '-'), or "*part*" for any
// word that holds the part. A row that takes a value (the next argument,
// unless there is none or it is an option) gives the message for a
// missing one, else -1. The rows between the marker rows of an exclusion
// group exclude each other; the group's first marker row gives the
// message for two of them given.
struct OptionRow {
    const char *keyword;
    int code;
    int message;
};

const char START_EXCLUSION[] = "Start Mutual Exclusion";
const char END_EXCLUSION[] = "End Mutual Exclusion";

// Tried in this order: a word that several rows take is the first one's.
// No other row takes "html", so it stands in its group beside the
// directory option.
const OptionRow options[] = {
    {"out", OPT_OUT, XKM_OUT_NEEDS_PATH},
    {"base|bas", OPT_BASE, XKM_BASE_FIRST},
    {"fname", OPT_FNAME, XKM_FNAME_NEEDS_NAME},
    {"favor_contrib|*favor*", OPT_FAVOR, XKM_FAVOR_NEEDS_VALUE},
    {"blank_ignore|b", OPT_BLANK_IGNORE, -1},
    {START_EXCLUSION, -1, XKM_QALL_AND_QUERY},
    {"qall|*qal*", OPT_QALL, -1},
    {"query|q", OPT_QUERY, -1},
    {END_EXCLUSION, -1, -1},
    {"tiny|tin", OPT_TINY, -1},
    {"hstack|*hst*", OPT_HSTACK, -1},
    {"vstack|*vst*", OPT_VSTACK, -1},
    {START_EXCLUSION, -1, XKM_HTML_NOT_IN_DIR},
    {"html", OPT_HTML, -1},
    {"directory|*dir*", OPT_DIRECTORY, -1},
    {END_EXCLUSION, -1, -1},
    {"abort|pause", OPT_ABORT, -1},
};

bool isMarker(const OptionRow &row) { return row.code < 0; }

bool names(const char *keyword, const std::string &word)
{
    const std::string k = keyword;
    for (size_t from = 0; from <= k.size();) {
        size_t bar = k.find('|', from);
        if (bar == std::string::npos)
            bar = k.size();
        const std::string alternative = k.substr(from, bar - from);
        const size_t n = alternative.size();
        if (n > 2 && alternative.front() == '*' && alternative.back() == '*'
                ? word.find(alternative.substr(1, n - 2)) != std::string::npos
                : word == alternative)
            return true;
        from = bar + 1;
    }
    return false;
}

const OptionRow *optionNamed(const std::string &word)
{
    for (const OptionRow &row : options)
        if (!isMarker(row) && names(row.keyword, word))
            return &row;
    return nullptr;
}

// Whether two options of the exclusion group with that message were given.
bool excluded(int message, const bool *given)
{
    int count = 0;
    bool inside = false;
    for (const OptionRow &row : options) {
        if (isMarker(row))
            inside = row.keyword == START_EXCLUSION && row.message == message;
        else if (inside && given[row.code])
            ++count;
    }
    return count > 1;
}

} // namespace

void DiffMergeApp::parseCmdLineArgs(int *argc, char **argv)
{
    const int count = *argc;
    --*argc; // the program name
    bool error = false;
    PLOX_CString errorText;
    int savedIgnore = m_ignoreBlank;
    bool given[OPT_COUNT] = {};
    // Kept as the long the parser gave until it is checked: a value beyond
    // int is out of range, not wrapped into it.
    long favor = m_favorContrib;

    auto fail = [&](const char *text) {
        error = true;
        errorText = text;
    };
    if (count <= 2) {
        fail(msg(XKM_TOO_FEW_FILES));
    } else {
        for (int i = 1; i < count; ++i) {
            const char *arg = argv[i];
            if (arg[0] != '-') {
                m_contributorNames.Add(arg);
                continue;
            }
            const std::string word = arg + 1;
            const OptionRow *row = optionNamed(word);
            if (!row) {
                // The scan goes on; a later error replaces this one.
                fail((PLOX_CString(msg(XKM_UNKNOWN_OPTION)) + word.c_str()).GetString());
                continue;
            }
            given[row->code] = true;
            const char *value = nullptr;
            // The base comes before every other contributor.
            if (row->message >= 0 && (row->code != OPT_BASE || m_contributorNames.IsEmpty()) && i + 1 < count &&
                argv[i + 1][0] != '-')
                value = argv[++i];
            if (row->message >= 0 && !value) {
                fail(msg(row->message));
                break;
            }
            long number = 0;
            bool stop = false;
            switch (row->code) {
            case OPT_OUT:
                m_outputPath = value;
                m_mergeOperation = 1;
                break;
            case OPT_BASE:
                m_contributorNames.Add(value);
                m_mergeOperation = 1;
                break;
            case OPT_FNAME: m_titles.Add(value); break;
            case OPT_FAVOR:
                if (strutl_strtol(value, 10, &number) != 0) {
                    fail((PLOX_CString(msg(XKM_FAVOR_BAD_VALUE)) + value).GetString());
                    stop = true;
                } else {
                    favor = number;
                }
                break;
            case OPT_BLANK_IGNORE:
                m_ignoreBlank = 1;
                savedIgnore = 0;
                break;
            case OPT_TINY: m_useSmallestFont = 1; break;
            case OPT_HSTACK: m_layout = PanedLayoutManager::LeftToRight; break;
            case OPT_VSTACK: m_layout = PanedLayoutManager::TopToBottom; break;
            case OPT_HTML: m_htmlMode = 1; break;
            default: break; // -qall, -query and -directory are only noted; -abort and -pause do nothing
            }
            if (stop)
                break;
        }
    }

    // Ignoring white space came from the saved preferences: a merge then
    // keeps the first contributor's wording.
    if (m_ignoreBlank && savedIgnore && m_mergeOperation)
        favor = 1;

    // The checks, in this order; the first that fails gives the error.
    const int contributors = m_contributorNames.GetSize();
    const bool favoured = favor != -1;
    const struct {
        int message;
        bool fails;
    } checks[] = {
        {XKM_QALL_AND_QUERY, excluded(XKM_QALL_AND_QUERY, given)},
        {XKM_MERGE_NEEDS_OUT, m_mergeOperation && m_outputPath.IsEmpty()},
        {XKM_TOO_FEW_FILES, contributors <= 1},
        {XKM_TOO_MANY_FILES, contributors > 32},
        {XKM_HTML_NOT_IN_DIR, excluded(XKM_HTML_NOT_IN_DIR, given)},
        {XKM_FAVOR_ONLY_IGNORE_MERGE, favoured && (!m_ignoreBlank || !m_mergeOperation)},
        {XKM_FAVOR_OUT_OF_RANGE, favoured && (favor < 1 || favor > contributors)},
        {XKM_FAVOR_NEEDED, !favoured && m_ignoreBlank && m_mergeOperation},
    };
    for (const auto &check : checks)
        if (!error && check.fails)
            fail(msg(check.message));

    if (error) {
        PLOX_CString text = errorText;
        text += "\n\n\n";
        text += msg(XKM_USAGE);
        theErrorDialog->postAndWait(text);
        quitAndExit();
    }
    m_favorContrib = favoured ? (int)favor - 1 : -1;
    if (given[OPT_BASE])
        m_queryStyle = 1;
    if (given[OPT_QUERY])
        m_queryStyle = 2;
    if (given[OPT_QALL])
        m_queryStyle = 0;
}

PLOX_CString statusReason(const DCL_Status &status)
{
    if (!status.get_message().IsEmpty())
        return status.get_message();
    switch (status.get_code()) {
    case DCL_Status::NO_FILE: return msg(XKM_FILE_DOES_NOT_EXIST);
    case DCL_Status::NOT_REGULAR: return msg(XKM_FILE_NOT_REGULAR);
    case DCL_Status::NO_PERMISSION: return msg(XKM_FILE_NO_PERMISSION);
    default: return msg(XKM_FILE_SYSTEM_ERROR);
    }
}

void displayErrorStatus(DCL_Status &status)
{
    if (status.is_ok())
        return;
    PLOX_CString text = status.get_path();
    text += "\n";
    text += statusReason(status);
    theErrorDialog->postAndWait(text);
}
