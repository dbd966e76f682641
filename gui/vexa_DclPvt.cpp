#include "vexa_DclPvt.h"
#include "vexa_DiffMergeApp.h"
#include "vexa_VynStartupDialog.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "ks/pfm.h"

#include <Xm/Xm.h>
#include <array>
#include <cstdio>
#include <stdexcept>

namespace {

// Display names by block attribute code, taken from the message table the
// first time one is asked for: during static initialisation neither the
// table's users nor the locale are ready.
const char *displayName(int code)
{
    static const std::array<const char *, DCL_Block::NUM_ATTRIBUTE_NAMES> names = [] {
        static const int messages[DCL_Block::NUM_ATTRIBUTE_NAMES] = {XKM_BLOCK_DEFAULT,
                                                                     XKM_BLOCK_UNCHANGED,
                                                                     XKM_BLOCK_CHANGED,
                                                                     XKM_BLOCK_INSERTED,
                                                                     XKM_BLOCK_DELETED,
                                                                     XKM_BLOCK_CHANGED_OID,
                                                                     XKM_BLOCK_INSERT_MOVED,
                                                                     XKM_BLOCK_DELETE_MOVED,
                                                                     XKM_BLOCK_PADDING,
                                                                     -1,
                                                                     XKM_BLOCK_RESOLVED_MERGE_POINT,
                                                                     XKM_BLOCK_MERGE_POINT};
        std::array<const char *, DCL_Block::NUM_ATTRIBUTE_NAMES> texts{};
        for (int i = 0; i < DCL_Block::NUM_ATTRIBUTE_NAMES; ++i)
            texts[(size_t)i] = messages[i] < 0 ? "" : Imsg::getString(&_xkestrin_msg_table, messages[i]);
        return texts;
    }();
    return code >= 0 && code < DCL_Block::NUM_ATTRIBUTE_NAMES ? names[(size_t)code] : "";
}

// The X connection was lost while a session was being made.
bool connectionLost = false;

struct ConnectionLost : std::runtime_error {
    ConnectionLost() : std::runtime_error("The connection to the X server was lost.") {}
};

int noteLostConnection(Display *display)
{
    connectionLost = true;
    std::fprintf(stderr, "X connection to %s broken.\n", DisplayString(display));
    return 0;
}

void stayAfterLostConnection(Display *, void *) {}

// While a session is made, a lost X connection does not end the process
// from inside Xlib: the next progress report throws, so that the making
// unwinds and frees all it made (the engine's session too), and then the
// process ends with status 1 as it would have.
class ConnectionWatch {
public:
    explicit ConnectionWatch(DiffMergeApp *app) : m_display(app ? app->display() : nullptr)
    {
        if (!m_display)
            return;
        m_previous = XSetIOErrorHandler(noteLostConnection);
        XSetIOErrorExitHandler(m_display, stayAfterLostConnection, nullptr);
    }
    ConnectionWatch(const ConnectionWatch &) = delete;
    ConnectionWatch &operator=(const ConnectionWatch &) = delete;
    // Xlib's handlers again; the end when the connection was lost.
    int finish(int made)
    {
        if (m_display) {
            XSetIOErrorHandler(m_previous);
            XSetIOErrorExitHandler(m_display, nullptr, nullptr);
        }
        if (connectionLost)
            pfm_exit(1);
        return made;
    }

private:
    Display *m_display;
    XIOErrorHandler m_previous = nullptr;
};

// While the library compares: the startup dialog (while it exists) shows
// its text and percentage, and the display stays alive. The exposures that
// the new text and value cause are drawn at once: the library may not
// report again for a while.
void reportProgress(DiffMergeApp *app, int percent, const PLOX_CString &text)
{
    if (!app)
        return;
    if (VynStartupDialog *dialog = app->getStartupDialog()) {
        dialog->setMessage(text);
        dialog->setProgress(percent);
    }
    app->handlePendingEvents();
    if (connectionLost)
        throw ConnectionLost();
    XmUpdateDisplay(app->baseWidget());
}

// The library reports at most once a second.
const time_t kReportSeconds = 1;

} // namespace

DCL_SessionTextPvt::DCL_SessionTextPvt(DiffMergeApp *app, int favouredContributor)
    : DCL_SessionText(favouredContributor), m_app(app)
{
    set_progress_report_interval(PLOX_CTimeSpan(kReportSeconds));
}

DCL_SessionTextPvt::~DCL_SessionTextPvt() = default;

int DCL_SessionTextPvt::create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignoreBlanks,
                               int compatibility, const char *programName)
{
    ConnectionWatch watch(m_app);
    return watch.finish(DCL_SessionText::create(status, paths, merge, ignoreBlanks, compatibility, programName));
}

void DCL_SessionTextPvt::progress_report(int percent, const PLOX_CString &text)
{
    reportProgress(m_app, percent, text);
}

DCL_Block *DCL_SessionTextPvt::create_block() { return new DCL_BlockPvt(); }

DCL_MergeBlock *DCL_SessionTextPvt::create_merge_block() { return new DCL_MergeBlockPvt(); }

DCL_SessionDirPvt::DCL_SessionDirPvt(DiffMergeApp *app) : m_app(app)
{
    set_progress_report_interval(PLOX_CTimeSpan(kReportSeconds));
}

DCL_SessionDirPvt::~DCL_SessionDirPvt() = default;

int DCL_SessionDirPvt::create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignoreBlanks,
                              int compatibility, const char *programName)
{
    ConnectionWatch watch(m_app);
    return watch.finish(DCL_SessionDir::create(status, paths, merge, ignoreBlanks, compatibility, programName));
}

void DCL_SessionDirPvt::progress_report(int percent, const PLOX_CString &text) { reportProgress(m_app, percent, text); }

DCL_Block *DCL_SessionDirPvt::create_block() { return new DCL_BlockPvt(); }

DCL_MergeBlock *DCL_SessionDirPvt::create_merge_block() { return new DCL_MergeBlockPvt(); }

DCL_BlockPvt::DCL_BlockPvt(const DCL_BlockPvt *other) : DCL_Block(other) {}

DCL_BlockPvt::~DCL_BlockPvt() = default;

DCL_Block *DCL_BlockPvt::duplicate() const { return new DCL_BlockPvt(this); }

const char *DCL_BlockPvt::get_display_name() const { return displayName(get_attribute()); }

DCL_MergeBlockPvt::DCL_MergeBlockPvt(const DCL_MergeBlockPvt *other) : DCL_MergeBlock(other) {}

DCL_MergeBlockPvt::~DCL_MergeBlockPvt() = default;

DCL_Block *DCL_MergeBlockPvt::duplicate() const { return new DCL_MergeBlockPvt(this); }

const char *DCL_MergeBlockPvt::get_display_name() const { return displayName(get_attribute()); }
