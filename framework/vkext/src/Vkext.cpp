/*
 * Opens a help page in a Web browser and owns the parts of the application around it: an About
 * dialog and a question dialog with an optional Help button. displayHelp builds the page path and
 * checks that it is a regular file, then starts the browser. Each started browser gets a
 * HelpBrowser record whose output and error pipes are watched through Xt inputs and passed on as
 * messages. Once both pipes have closed, the process is checked every ten seconds until the check
 * returns 1, and then the record is freed.
 */
#include "vkext/Vkext.h"

#include "gu/PixmapLoader.h"
#include "gu/gu.h"
#include "ks/imsg.h"
#include "tbs/tbs_gui.h"

#include <Xm/MessageB.h>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A browser showing a help page: its output is passed on, and it is reaped.
struct HelpBrowser {
    tbs_subprocess_t proc;
    int *out = nullptr;
    int *err = nullptr;
    XtInputId outId = 0;
    XtInputId errId = 0;
};

void checkBrowser(XtPointer clientData, XtIntervalId *)
{
    auto *b = static_cast<HelpBrowser *>(clientData);
    // On any other result the same record is checked again ten seconds later, so it stays
    // allocated until the check returns 1.
    if (tbs_web_check_subprocess(&b->proc, &b->out, &b->err) == 1)
        delete b;
    else
        XtAppAddTimeOut(theApplication->appContext(), 10000, checkBrowser, b);
}

void browserOutput(XtPointer clientData, int *fd, XtInputId *id)
{
    auto *b = static_cast<HelpBrowser *>(clientData);
    char buf[4096];
    ssize_t n;
    do {
        // One byte is held back so the text can end with a NUL before it is printed; a read cut
        // short by a signal is retried.
        n = read(*fd, buf, sizeof buf - 1);
    } while (n < 0 && errno == EINTR);
    // The input ID tells which pipe this is: the output pipe prints as output and the error pipe
    // as continued message text.
    bool isOut = b->outId == *id;
    if (n > 0) {
        buf[n] = '\0';
        imsg_print(isOut ? IMSG_OUTPUT : IMSG_CONTINUE, "%s", -1, buf);
        return;
    }
    // End of data or a read error ends the watch on this pipe only; reaping waits until both IDs
    // are zero.
    XtRemoveInput(*id);
    (isOut ? b->outId : b->errId) = 0;
    if (!b->outId && !b->errId)
        checkBrowser(b, nullptr);
}

} // namespace

VkextHelp::~VkextHelp() = default;

std::string VkextHelp::helpPath() const
{
    const char *root = gu_get_help_root();
    // An unset help root or an empty help ID gives "", which displayHelp reports as no help. For
    // example, root "/usr/help" and ID "a.html" give "/usr/help/a.html".
    if (!root || !*root || _helpID.empty())
        return "";
    std::string path = root;
    if (path.back() != '/')
        path += '/';
    return path + _helpID;
}

void VkextHelp::displayHelp()
{
    std::string path = helpPath();
    std::string problem;
    struct stat st;
    if (path.empty())
        problem = "No help is available: the help directory is not set.";
    else if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        problem = "The help page " + path + " is not available.";
    if (problem.empty()) {
        // The record is freed right away if the browser cannot start; otherwise the input
        // callbacks and checkBrowser own it.
        auto *b = new HelpBrowser();
        if (tbs_web_display_url(path.c_str(), &b->proc, &b->out, &b->err) != 0) {
            problem = std::string("Unable to start Web browser:\n  ") + imsg_strerror(errno);
            delete b;
        } else {
            XtAppContext c = theApplication->appContext();
            b->outId = XtAppAddInput(c, *b->out, (XtPointer)XtInputReadMask, browserOutput, b);
            b->errId = XtAppAddInput(c, *b->err, (XtPointer)XtInputReadMask, browserOutput, b);
        }
    }
    // Each problem is shown only when an error dialog exists; otherwise it is dropped.
    if (!problem.empty() && theErrorDialog)
        theErrorDialog->postAndWait(problem.c_str());
}

void VkextHelp::helpActivated(Widget, XtPointer clientData, XtPointer)
{
    if (clientData)
        static_cast<VkextHelp *>(clientData)->displayHelp();
}

VkextApp::VkextApp(const char *name, int *argc, char **argv, const char *title, XrmOptionDescRec *options,
                   int numOptions)
    : VkApp(name, argc, argv, options, numOptions), _title(title ? title : "")
{}

VkextApp::~VkextApp() { delete _about; }

const char *VkextApp::className() { return "VkextApp"; }

const char *VkextApp::getAppInfoString()
{
    // The text is kept in _info, so the returned pointer stays valid until the next call.
    _info = *versionString() ? versionString() : _title;
    if (!_extra.empty())
        _info += "\n" + _extra;
    return _info.c_str();
}

void VkextApp::createAboutDialog()
{
    if (_about)
        return;
    _about = new VkInfoDialog("about");
}

void VkextApp::showAboutDialog()
{
    createAboutDialog();
    std::string title = "About " + (_title.empty() ? std::string(name()) : _title);
    _about->setTitle(title.c_str());
    _about->setButtonLabels("OK");
    // The symbol picture is loaded once and cached; while loading fails it is tried again on each
    // showing.
    Widget box = _about->post(getAppInfoString());
    // The program's own picture in place of the information symbol.
    if (_symbol == XmUNSPECIFIED_PIXMAP)
        _symbol = PixmapLoader::load(box, name());
    if (_symbol != XmUNSPECIFIED_PIXMAP)
        XtVaSetValues(box, XmNsymbolPixmap, _symbol, nullptr);
}

int VkextGenericDialog::ask(Widget parent, const char *text)
{
    // The Help button is offered only when a help ID is set. OK gives 1; any other answer gives 0.
    setButtonLabels("OK", "Cancel", *getHelpID() ? "Help" : nullptr);
    return postAndWait(text, parent) == VK_ANSWER_FIRST ? 1 : 0;
}

void VkextGenericDialog::apply(Widget, XtPointer) { displayHelp(); }
