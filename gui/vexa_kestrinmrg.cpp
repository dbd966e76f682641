// vexa_xkestrin: the graphical diff and merge tool. Start-up compares the
// contributors before any main window is shown; afterwards everything runs
// in the event loop, and every way out goes through the application's
// quitAndExit.
#include "tbs_version_id.h"
#include "vexa_DiffMergeDirApp.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_MergeMainWin.h"
#include "vexa_VynStartupDialog.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/gu.h"
#include "ks/ks.h"

#include <X11/Xlib.h>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/stat.h>

// The code of the last X error; the process ends with it.
int x_error_g = 0;

namespace {

DiffMergeApp *App = nullptr;

// Names of the core requests by major opcode; the others (extensions
// above 127, and the unused 120 to 126) have no name here.
const char kInvalidRequest[] = "Oops, invalid request code!";
const char *const x_request_codes[] = {
    kInvalidRequest,
    "X_CreateWindow",
    "X_ChangeWindowAttributes",
    "X_GetWindowAttributes",
    "X_DestroyWindow",
    "X_DestroySubwindows",
    "X_ChangeSaveSet",
    "X_ReparentWindow",
    "X_MapWindow",
    "X_MapSubwindows",
    "X_UnmapWindow",
    "X_UnmapSubwindows",
    "X_ConfigureWindow",
    "X_CirculateWindow",
    "X_GetGeometry",
    "X_QueryTree",
    "X_InternAtom",
    "X_GetAtomName",
    "X_ChangeProperty",
    "X_DeleteProperty",
    "X_GetProperty",
    "X_ListProperties",
    "X_SetSelectionOwner",
    "X_GetSelectionOwner",
    "X_ConvertSelection",
    "X_SendEvent",
    "X_GrabPointer",
    "X_UngrabPointer",
    "X_GrabButton",
    "X_UngrabButton",
    "X_ChangeActivePointerGrab",
    "X_GrabKeyboard",
    "X_UngrabKeyboard",
    "X_GrabKey",
    "X_UngrabKey",
    "X_AllowEvents",
    "X_GrabServer",
    "X_UngrabServer",
    "X_QueryPointer",
    "X_GetMotionEvents",
    "X_TranslateCoords",
    "X_WarpPointer",
    "X_SetInputFocus",
    "X_GetInputFocus",
    "X_QueryKeymap",
    "X_OpenFont",
    "X_CloseFont",
    "X_QueryFont",
    "X_QueryTextExtents",
    "X_ListFonts",
    "X_ListFontsWithInfo",
    "X_SetFontPath",
    "X_GetFontPath",
    "X_CreatePixmap",
    "X_FreePixmap",
    "X_CreateGC",
    "X_ChangeGC",
    "X_CopyGC",
    "X_SetDashes",
    "X_SetClipRectangles",
    "X_FreeGC",
    "X_ClearArea",
    "X_CopyArea",
    "X_CopyPlane",
    "X_PolyPoint",
    "X_PolyLine",
    "X_PolySegment",
    "X_PolyRectangle",
    "X_PolyArc",
    "X_FillPoly",
    "X_PolyFillRectangle",
    "X_PolyFillArc",
    "X_PutImage",
    "X_GetImage",
    "X_PolyText",
    "X_PolyText",
    "X_ImageText",
    "X_ImageText",
    "X_CreateColormap",
    "X_FreeColormap",
    "X_CopyColormapAndFree",
    "X_InstallColormap",
    "X_UninstallColormap",
    "X_ListInstalledColormaps",
    "X_AllocColor",
    "X_AllocNamedColor",
    "X_AllocColorCells",
    "X_AllocColorPlanes",
    "X_FreeColors",
    "X_StoreColors",
    "X_StoreNamedColor",
    "X_QueryColors",
    "X_LookupColor",
    "X_CreateCursor",
    "X_CreateGlyphCursor",
    "X_FreeCursor",
    "X_RecolorCursor",
    "X_QueryBestSize",
    "X_QueryExtension",
    "X_ListExtensions",
    "X_ChangeKeyboardMapping",
    "X_GetKeyboardMapping",
    "X_ChangeKeyboardControl",
    "X_GetKeyboardControl",
    "X_Bell",
    "X_ChangePointerControl",
    "X_GetPointerControl",
    "X_SetScreenSaver",
    "X_GetScreenSaver",
    "X_ChangeHosts",
    "X_ListHosts",
    "X_SetAccessControl",
    "X_SetCloseDownMode",
    "X_KillClient",
    "X_RotateProperties",
    "X_ForceScreenSaver",
    "X_SetPointerMapping",
    "X_GetPointerMapping",
    "X_SetModifierMapping",
    "X_GetModifierMapping",
};
const int kNoOperation = 127;

const char *requestName(int opcode)
{
    if (opcode == kNoOperation)
        return "X_NoOperation";
    if (opcode >= 0 && opcode < (int)(sizeof x_request_codes / sizeof x_request_codes[0]))
        return x_request_codes[opcode];
    return kInvalidRequest;
}

// The six-line report. It sends nothing to the server: the error text
// comes from the local database and the serial from the display record.
void print_x_error(Display *dpy, XErrorEvent *event)
{
    char text[80] = "";
    XGetErrorText(dpy, event->error_code, text, sizeof text);
    std::fprintf(stderr, "X Error of failed request:  %s\n", text);
    std::fprintf(stderr, "Major opcode of failed request:  %d  %s\n", (int)event->request_code,
                 requestName(event->request_code));
    std::fprintf(stderr, "Minor opcode of failed request:  %d\n", (int)event->minor_code);
    std::fprintf(stderr, "Resource id in failed request:  %lu\n", (unsigned long)event->resourceid);
    std::fprintf(stderr, "Serial number of failed request:  %lu\n", event->serial);
    std::fprintf(stderr, "Next serial number to be used:  %lu\n", NextRequest(dpy));
}

// Every X error ends the run with status 1. Inside Xlib's handler no
// further request may be made, so the preferences are not saved here.
int x_error(Display *dpy, XErrorEvent *event)
{
    x_error_g = event->error_code;
    imsg_redirect_output(0, 0, 0, 0);
    print_x_error(dpy, event);
    std::fflush(stderr);
    pfm_exit(1);
    return 0;
}

// A directory run when any option word (argv[0] included) holds "-dir";
// read before the toolkit takes its own options out.
bool isTextFileOperation(int argc, char **argv)
{
    for (int i = 0; i < argc; ++i)
        if (argv[i][0] == '-' && std::strstr(argv[i], "-dir"))
            return false;
    return true;
}

bool isVersionRequest(const char *arg)
{
    return strutl_stricoll(arg, "-Ver") == 0 || strutl_stricoll(arg, "-Version") == 0 ||
        strutl_stricoll(arg, "-VerAll") == 0;
}

// A merge's output must be a regular file or absent (a dangling link is
// an output the save asks about): a folder or a device is refused before
// any work is done, as is a path the system cannot look up.
bool outputUsable(const char *path, DCL_Status &status)
{
    struct stat st;
    if (lstat(path, &st) != 0) {
        if (errno == ENOENT)
            return true;
        status.set(DCL_Status::FAILED, std::strerror(errno), path);
        return false;
    }
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        status.set(DCL_Status::NOT_REGULAR, "", path);
        return false;
    }
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    // Whole documents, their line tables and the comparison's own arrays
    // come and go while the window is built: blocks up to the largest
    // threshold come from the heap, so that freed memory is taken again
    // instead of fresh pages, which cost a page fault each.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);

    DCL_Status status;
    char banner[256];
    std::snprintf(banner, sizeof banner, "%s", DiffMergeApp::bannerText());

    XSetErrorHandler(x_error);

    ks_system_init();
    // A closed standard output (a browser's words relayed to it) fails the
    // write; it never ends the program or changes its status.
    pfm_signal(SIGPIPE, SIG_IGN);
    const char *name = Imsg::getString(&_xkestrin_msg_table, XKM_APP_NAME);
    imsg_set_app_name(name);

    if (argc > 1 && isVersionRequest(argv[1])) {
        imsg_print(IMSG_OUTPUT, "%s\n", -1, banner);
        vexa_xkestrin_print_verid();
        pfm_exit(0);
    }
    if (const char *root = std::getenv("VEXAHELPROOT"))
        gu_set_help_root(root);

    if (isTextFileOperation(argc, argv))
        App = new DiffMergeFileApp(name, &argc, argv, nullptr, 0);
    else
        App = new DiffMergeDirApp(name, &argc, argv, nullptr, 0);

    App->getStartupDialog()->post();
    if (!App->isMergeOperation() || outputUsable(App->getOutputPath(), status))
        App->createSession(status);
    if (!status.is_ok()) {
        displayErrorStatus(status);
        App->quitAndExit();
    }
    App->getStartupDialog()->hide();
    App->deleteStartupDialog();
    App->createAboutDialog();

    if (App->getSession()->is_identical()) {
        theQuestionDialog->setButtonLabels(Imsg::getString(&_xkestrin_msg_table, XKM_YES),
                                           Imsg::getString(&_xkestrin_msg_table, XKM_NO));
        PLOX_CString question = App->getOperatorTypeName();
        question += " ";
        question += Imsg::getString(&_xkestrin_msg_table, XKM_EXIT_NOW_QUESTION);
        if (theQuestionDialog->postAndWait(question) == VK_ANSWER_FIRST)
            App->quitAndExit();
    }

    App->getMainWindow()->show();

    if (App->isMergeOperation() && App->getDefaultQueryStyle() != 0) {
        if (MergeMainWindow *merge = App->getMergeWindow()) {
            App->busy();
            App->handlePendingEvents();
            merge->doAutoMerging(App->getDefaultQueryStyle() == 1);
            App->notBusy();
        }
    }

    App->run();
    return 0;
}
