// Printing the directory engine's own and the tool services' shared messages.
#include <cstdarg>

#include "tbs/tbs.h"
#include "ddiff_internal.h"

namespace {
// Group under which the shared tool-services messages below are printed.
const char group[] = "ddiff";
}

void ddiff::error(int index, ...)
{
    va_list args;
    va_start(args, index);
    // Arguments pass through unchanged, so callers must supply what the indexed text's %s fields
    // expect, such as the path for TROUBLE_OPENING.
    imsg_vprint(IMSG_ERROR, &directory_mgrs, index, args);
    va_end(args);
}

void ddiff::no_memory() { imsg_print_shared(IMSG_ERROR, group, &tbs_shared_msg_table, TBS_MSG_OUT_OF_MEMORY); }

void ddiff::cannot_open(const char *path, int err)
{
    // err is an errno value, printed as text after the path.
    imsg_print_shared(IMSG_ERROR, group, &tbs_shared_msg_table, TBS_MSG_CANNOT_OPEN, path, tbs_strerror(err));
}

void ddiff::cannot_remove(const char *path, int err)
{
    imsg_print_shared(IMSG_ERROR, group, &tbs_shared_msg_table, TBS_MSG_CANNOT_REMOVE, path, imsg_strerror(err));
}

void ddiff::cannot_make_tmpfile(int err)
{
    imsg_print_shared(IMSG_ERROR, group, &tbs_shared_msg_table, TBS_MSG_NO_TEMPORARY, imsg_strerror(err));
}
