// The Windows program hands out its message tables through functions
// rather than as exported data.
#include "diff_msg.h"
#include "tbs/tbs.h"
#include "vexa/ddiff.h"

extern "C" const _imsg_message_table_t *_diff_diff_msg_table_adr(void) { return &_diff_diff_msg_table; }

extern "C" const _imsg_message_table_t *_ddiff_directory_mgrs_msg_table_adr(void) { return &directory_mgrs; }

extern "C" const _imsg_message_table_t *_tbs_shared_msg_table_adr(void) { return &tbs_shared_msg_table; }
