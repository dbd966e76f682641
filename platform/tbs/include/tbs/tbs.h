/* Tool services shared by the programs and the engine. */
#ifndef TBS_TBS_H
#define TBS_TBS_H

#include "ks/imsg.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The shared message table, printed with imsg_print_shared under the
 * caller's group name (the group names the application in the prefix when
 * no application name was set). Indexes in use, with their arguments: */
enum {
    TBS_MSG_CANNOT_OPEN = 18,    /* path, system error text */
    TBS_MSG_CANNOT_REMOVE = 23,  /* path, system error text */
    TBS_MSG_OUT_OF_MEMORY = 39,  /* none */
    TBS_MSG_SYSCALL_FAILED = 46, /* call name, system error text */
    TBS_MSG_TOO_MANY_NAMES = 70, /* none */
    TBS_MSG_TOO_MANY_PATHS = 71, /* the most allowed */
    TBS_MSG_NOT_REGULAR = 72,    /* argument file path */
    TBS_MSG_TOO_LARGE = 73,      /* argument file path, the most bytes allowed */
    TBS_MSG_WRITE_FAILED = 74,   /* system error text */
    TBS_MSG_NO_TEMPORARY = 127   /* system error text */
};
extern const _imsg_message_table_t tbs_shared_msg_table;

/* Text of a system error number. */
const char *tbs_strerror(int err);

#ifdef __cplusplus
}
#endif
#endif
