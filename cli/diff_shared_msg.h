/* Messages of the tool services' shared table, printed by the program under
 * the group name "diff". */
#ifndef VEXA_CLI_DIFF_SHARED_MSG_H
#define VEXA_CLI_DIFF_SHARED_MSG_H

#include "ks/imsg.h"
#include "tbs/tbs.h"

#define diff_print_shared(severity, index, ...) \
    imsg_print_shared((severity), "diff", &tbs_shared_msg_table, (index)__VA_OPT__(, ) __VA_ARGS__)

#endif
