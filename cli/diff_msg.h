/* The command-line program's message table (group "diff_bin", application
 * "diff") and the indexes the driver prints by name. */
#ifndef VEXA_CLI_DIFF_MSG_H
#define VEXA_CLI_DIFF_MSG_H

#include "ks/imsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Defined with C linkage in the table file, so C and C++ modules link to one object; each module
   takes its address and prints by index. */
extern const _imsg_message_table_t _diff_diff_msg_table;

enum {
    /* The number of text slots, 0 to 84; it sizes both the text array and the number array, so a
       new text at the end means raising it. Only indexes the driver prints by name are listed
       here. */
    DIFF_MSG_COUNT = 85,
    DIFF_MSG_DIRECTORIES_IDENTICAL = 29,
    DIFF_MSG_FILES_IDENTICAL = 30,
    DIFF_MSG_NEED_PATHNAME = 33,
    DIFF_MSG_NEED_COLUMNS = 34,
    DIFF_MSG_NO_XWINDOWS = 35,
    DIFF_MSG_NO_XTERM = 36,
    DIFF_MSG_TOO_FEW_FILES = 37,
    DIFF_MSG_MERGE_NEEDS_OUT = 38,
    DIFF_MSG_COMPARE_NO_OUT = 39,
    DIFF_MSG_OUT_EXISTS = 40,
    DIFF_MSG_TROUBLE_ACCESSING = 41,
    DIFF_MSG_NO_BASE = 42,
    DIFF_MSG_STARS = 43,
    DIFF_MSG_TROUBLE_REMOVING = 46,
    DIFF_MSG_TYPE_CTRL_C = 47,
    DIFF_MSG_CENTRE = 53,
    DIFF_MSG_USAGE = 81,
    DIFF_MSG_NEED_INTEGER = 82,
    DIFF_MSG_FAVOR_RANGE = 83,
    DIFF_MSG_FAVOR_NEEDS_BLANK_MERGE = 84
};

#ifdef __cplusplus
}
#endif
#endif
