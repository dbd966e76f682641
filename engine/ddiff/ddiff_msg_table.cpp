// Message table of the directory engine.
#include "vexa/ddiff.h"

namespace {

// Looked up by the Msg index, so the order must match that enum: NAME_CONFLICT (11) takes the
// twelfth text, whose two %s fields get the old and the new name.
const char *const texts[13] = {
    "File is not in ddiff coded format: \"%s\"\n",
    "Unable to read the new directory diff format of this file.\n",
    "Unable to read a coded string from this file.\n",
    "Trouble reading ddiff coded file \"%s\"\n",
    "Trouble opening ddiff coded file \"%s\"\n",
    "An unexpected error has occurred.\n",
    "",
    "Unable to write a coded string from this file.\n",
    "ask or output procedure not defined.\n",
    "*** " IMSG_BOLD_ON "Aborting..." IMSG_BOLD_OFF "\n",
    "*** " IMSG_BOLD_ON "No Automatic Decision Possible" IMSG_BOLD_OFF "\n",
    "Name conflict: \"%s\" had to be renamed to \"%s\".\n",
    "",
};

// Each index's message number is the index plus one.
const int numbers[13] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13};

} // namespace

// The count 13 must match both arrays' length.
extern "C" const _imsg_message_table_t directory_mgrs = {
    "directory_mgrs", "ddiff", IMSG_TABLE_COUNT_WORD(13), texts, numbers,
};
