// vexa_xkestrin: the graphical diff and merge tool. Start-up compares the
// contributors before any main window is shown; afterwards everything runs
// in the event loop, and every way out goes through the application's
// quitAndExit.
#include "vexa_DiffMergeDirApp.h"
#include "vexa_DiffMergeFileApp.h"
#include "vexa_VynStartupDialog.h"
#include "xkestrin_msg.h"

#include "dcl/dcl.h"
#include "gu/Imsg.h"
#include "gu/gu.h"
#include "ks/ks.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

DiffMergeApp *App = nullptr;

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

} // namespace

int main(int argc, char **argv)
{
    DCL_Status status;
    char banner[256];
    std::snprintf(banner, sizeof banner, "%s", DiffMergeApp::bannerText());

    // Next step: the X error handler, installed here.

    ks_system_init();
    const char *name = Imsg::getString(&_xkestrin_msg_table, XKM_APP_NAME);
    imsg_set_app_name(name);

    if (argc > 1 && isVersionRequest(argv[1])) {
        imsg_print(IMSG_OUTPUT, "%s\n", -1, banner);
        pfm_exit(0);
    }
    if (const char *root = std::getenv("VEXAHELPROOT"))
        gu_set_help_root(root);

    if (isTextFileOperation(argc, argv))
        App = new DiffMergeFileApp(name, &argc, argv, nullptr, 0);
    else
        App = new DiffMergeDirApp(name, &argc, argv, nullptr, 0);

    App->getStartupDialog()->post();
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

    // Next step, with the main windows: show the main window, and in a merge
    // with a query style run the automatic merge once, busy.

    App->run();
    return 0;
}
