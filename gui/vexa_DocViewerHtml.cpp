// A pane's text shown in a web browser: written to a temporary file beside
// the document, the browser started on it, its output relayed to the user,
// and every such file of the run removed when the program exits or a
// signal ends it.
#include "vexa_DocViewer.h"

#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "ks/fileutl.h"
#include "ks/imsg.h"
#include "ks/pfm.h"
#include "ks/stg.h"
#include "ks/strutl.h"
#include "tbs/tbs_gui.h"
#include "vk/VkApp.h"
#include "vk/VkDialogManager.h"

#include <Xm/RendText.h>
#include <Xm/Text.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Never destroyed: the exit handler that walks the list may run after the
// program's statics are gone (an exit from inside Xlib, say).
PLOX_CStringArray &DocViewer::htmlTmpFiles = *new PLOX_CStringArray;

namespace {

// Output gathered this long before it is shown, so that what a browser
// writes in one burst (to either pipe) comes up in one dialog.
const unsigned long GATHER_MS = 250;
const unsigned long CHECK_MS = 10000;
const size_t READ_SIZE = 4096;

// One browser started from a pane, from its start until it has ended and
// all its output was shown.
struct WebSubprocess {
    tbs_subprocess_t proc = {};
    int *out = nullptr; // the pipe descriptors inside proc
    int *err = nullptr;
    XtInputId outId = 0; // 0 while not watched
    XtInputId errId = 0;
    XtAppContext context = nullptr;
    bool outDone = false; // end of file or a read error
    bool errDone = false;
    std::string outText; // gathered, not shown yet
    std::string errText;
    XtIntervalId showTimer = 0;
    bool showing = false;
    bool checking = false; // the 10 s watch of the process runs
};

// Identity of each temporary file when it was written: the clean-up
// removes a path only while it still names that file (a file made under
// the same name since may even reuse the inode number, not its change time).
struct FileId {
    dev_t dev;
    ino_t ino;
    struct timespec ctime;
};
bool sameFile(const struct stat &st, const FileId &id)
{
    return st.st_dev == id.dev && st.st_ino == id.ino && st.st_ctim.tv_sec == id.ctime.tv_sec &&
        st.st_ctim.tv_nsec == id.ctime.tv_nsec;
}
std::vector<FileId> &tmpFileIds()
{
    // Lives as long as the list it goes with.
    static std::vector<FileId> &ids = *new std::vector<FileId>;
    return ids;
}

// pfm_on_exit handlers take no arguments.
void removeTmpFilesAtExit() { DocViewer::rmTmpHTMLFiles(0, nullptr); }

void showError(VkDialogManager *dialog, int index, const char *detail)
{
    char *text =
        detail ? Imsg::sprintf(&_xkestrin_msg_table, index, detail) : Imsg::sprintf(&_xkestrin_msg_table, index);
    if (dialog)
        dialog->postAndWait(text ? text : Imsg::getString(&_xkestrin_msg_table, index));
    stg_free(text);
}

// Writes all of the text, across short writes; false with errno set.
bool writeAll(int fd, const char *text, size_t length)
{
    while (length > 0) {
        const ssize_t n = write(fd, text, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        if (n == 0) {
            errno = EIO;
            return false;
        }
        text += n;
        length -= (size_t)n;
    }
    return true;
}

void watch(WebSubprocess *web);
void showOutput(XtPointer, XtIntervalId *);

// Ends the record once the browser has ended and nothing is left to show.
void finishIfEnded(WebSubprocess *web)
{
    if (!web->outDone || !web->errDone || web->showing || web->showTimer || web->checking)
        return;
    if (tbs_web_check_subprocess(&web->proc, &web->out, &web->err) == 1) {
        delete web;
        return;
    }
    web->checking = true;
    XtAppAddTimeOut(web->context, CHECK_MS, DocViewer::checkWebSubprocess, web);
}

void scheduleShow(WebSubprocess *web)
{
    if (web->showing)
        return;
    if (web->showTimer) {
        if (!web->outDone || !web->errDone)
            return;
        // Both pipes are finished: nothing more can come, show it now.
        XtRemoveTimeOut(web->showTimer);
    }
    web->showTimer = XtAppAddTimeOut(web->context, web->outDone && web->errDone ? 0 : GATHER_MS, showOutput, web);
}

void unwatch(WebSubprocess *web)
{
    if (web->outId)
        XtRemoveInput(web->outId);
    if (web->errId)
        XtRemoveInput(web->errId);
    web->outId = web->errId = 0;
}

void watch(WebSubprocess *web)
{
    if (!web->outDone && !web->outId)
        web->outId = XtAppAddInput(web->context, *web->out, (XtPointer)XtInputReadMask, DocViewer::handleWebInput, web);
    if (!web->errDone && !web->errId)
        web->errId = XtAppAddInput(web->context, *web->err, (XtPointer)XtInputReadMask, DocViewer::handleWebInput, web);
}

// Shows what was gathered: the standard output in the information dialog,
// then the standard error in the error dialog, one at a time. The pipes
// are not watched while one is up.
void showOutput(XtPointer client, XtIntervalId *)
{
    auto *web = static_cast<WebSubprocess *>(client);
    web->showTimer = 0;
    while (!web->outText.empty() || !web->errText.empty()) {
        const bool out = !web->outText.empty();
        VkDialogManager *dialog =
            out ? static_cast<VkDialogManager *>(theInfoDialog) : static_cast<VkDialogManager *>(theErrorDialog);
        if (!dialog)
            break;
        if (dialog->isPosted()) {
            // The dialog serves someone else now: try again shortly.
            web->showTimer = XtAppAddTimeOut(web->context, GATHER_MS, showOutput, web);
            return;
        }
        std::string text;
        text.swap(out ? web->outText : web->errText);
        web->showing = true;
        unwatch(web);
        dialog->postAndWait(text.c_str());
        web->showing = false;
        watch(web);
    }
    web->outText.clear();
    web->errText.clear();
    finishIfEnded(web);
}

} // namespace

void DocViewer::handleRenderHTML(Widget, XtPointer client, XtPointer)
{
    auto *self = static_cast<DocViewer *>(client);
    Widget text = self->getDocRendererWidget();
    if (!text || !(XmIsText(text) || XmIsRendText(text)) || !self->m_diff_obj)
        return;

    static char marker[TBS_VERSION_MARKER_SIZE];
    static int markerLength = 0;
    static bool exitHandlerSet = false;
    if (markerLength == 0)
        markerLength = tbs_version_ext_pname(marker, 0, 0) == 0 && *marker ? (int)std::strlen(marker) : -1;

    std::string document = (const char *)self->m_diff_obj->get_path_name();
    int at = 0;
    if (markerLength > 0 && strutl_find_str(document.c_str(), 0, marker, &at) && at >= 0)
        document.resize((size_t)at);

    // A path too long for the buffers counts as one that cannot be made
    // absolute, rather than naming a cut-off directory.
    char directory[PATH_MAX], leaf[NAME_MAX + 1], absolute[PATH_MAX], path[PATH_MAX];
    if (fileutl_strip_leaf(document.c_str(), sizeof directory, directory, sizeof leaf, leaf) != 0 ||
        fileutl_abspn(*directory ? directory : ".", absolute, sizeof absolute) < 0) {
        showError(theErrorDialog, XKM_HTML_NO_ABSOLUTE_PATH, nullptr);
        return;
    }

    // Beside the document only, where the page's relative links hold.
    FILE *file = fileutl_tmpfile_ext(absolute, 0, leaf, path, sizeof path);
    if (!file) {
        showError(theErrorDialog, XKM_HTML_CANT_CREATE, imsg_strerror(errno));
        return;
    }

    // A signal from here on takes the file with it.
    fileutl_remove_on_signal(path, nullptr);
    char *value = XmIsRendText(text) ? XmRendTextGetString(text) : XmTextGetString(text);
    const size_t length = value ? std::strlen(value) : 0;
    int writeError = 0;
    {
        pfm_xfsz_guard sizeLimit;
        if (length == 0)
            writeError = ENODATA;
        else if (!writeAll(fileno(file), value, length))
            writeError = errno;
    }
    XtFree(value);
    struct stat made = {};
    fstat(fileno(file), &made);
    if (fclose(file) != 0)
        showError(theWarningDialog, XKM_HTML_CANT_CLOSE, imsg_strerror(errno));
    if (writeError) {
        showError(theErrorDialog, XKM_HTML_CANT_WRITE, imsg_strerror(writeError));
        unlink(path);
        fileutl_keep_on_signal(path);
        return;
    }

    // Written: from now on a signal removes it only while it is this file.
    fileutl_remove_on_signal(path, &made);

    auto *web = new WebSubprocess();
    if (tbs_web_display_url(path, &web->proc, &web->out, &web->err) != 0) {
        const int startError = errno;
        showError(theErrorDialog, XKM_CANT_START_BROWSER, imsg_strerror(startError));
        unlink(path);
        fileutl_keep_on_signal(path);
        delete web;
        return;
    }
    web->context = XtWidgetToApplicationContext(self->m_html_button ? self->m_html_button : text);
    watch(web);
    if (!exitHandlerSet) {
        pfm_on_exit(removeTmpFilesAtExit);
        exitHandlerSet = true;
    }
    htmlTmpFiles.Add(path);
    tmpFileIds().push_back({made.st_dev, made.st_ino, made.st_ctim});
}

void DocViewer::handleWebInput(XtPointer client, int *fd, XtInputId *id)
{
    auto *web = static_cast<WebSubprocess *>(client);
    const bool isOut = web->outId == *id;
    // One byte more than is read, for the terminator.
    char buffer[READ_SIZE + 1];
    ssize_t n;
    do {
        n = read(*fd, buffer, READ_SIZE);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        buffer[n] = '\0';
        {
            pfm_xfsz_guard sizeLimit;
            imsg_print(isOut ? IMSG_OUTPUT : IMSG_CONTINUE, "%s", -1, buffer);
        }
        (isOut ? web->outText : web->errText).append(buffer, (size_t)n);
        scheduleShow(web);
        return;
    }
    if (n < 0)
        imsg_print(IMSG_ERROR, &_xkestrin_msg_table, isOut ? XKM_STDOUT_READ_FAILED : XKM_STDERR_READ_FAILED,
                   imsg_strerror(errno));
    // End of file or a failed read: the pipe is finished and closed.
    XtRemoveInput(*id);
    int *pipe = isOut ? web->out : web->err;
    if (*pipe >= 0) {
        close(*pipe);
        *pipe = -1;
    }
    (isOut ? web->outId : web->errId) = 0;
    (isOut ? web->outDone : web->errDone) = true;
    if (!web->outText.empty() || !web->errText.empty())
        scheduleShow(web);
    else
        finishIfEnded(web);
}

void DocViewer::checkWebSubprocess(XtPointer client, XtIntervalId *)
{
    auto *web = static_cast<WebSubprocess *>(client);
    if (tbs_web_check_subprocess(&web->proc, &web->out, &web->err) != 1) {
        XtAppAddTimeOut(web->context, CHECK_MS, checkWebSubprocess, web);
        return;
    }
    web->checking = false;
    finishIfEnded(web);
}

void DocViewer::rmTmpHTMLFiles(int, void *)
{
    std::vector<FileId> &ids = tmpFileIds();
    for (int i = 0; i < htmlTmpFiles.GetSize(); ++i) {
        const char *path = htmlTmpFiles.ElementAt(i);
        struct stat now = {};
        if (lstat(path, &now) != 0) {
            if (errno != ENOENT)
                imsg_print(IMSG_WARNING, &_xkestrin_msg_table, XKM_CANT_REMOVE_TEMP, path, imsg_strerror(errno));
            continue;
        }
        // Another file under that name now is someone else's.
        if ((size_t)i < ids.size() && !sameFile(now, ids[(size_t)i]))
            continue;
        if (unlink(path) != 0 && errno != ENOENT)
            imsg_print(IMSG_WARNING, &_xkestrin_msg_table, XKM_CANT_REMOVE_TEMP, path, imsg_strerror(errno));
    }
    // Off the signals' list only once gone.
    for (int i = 0; i < htmlTmpFiles.GetSize(); ++i)
        fileutl_keep_on_signal(htmlTmpFiles.ElementAt(i));
    htmlTmpFiles.RemoveAll();
    ids.clear();
}
