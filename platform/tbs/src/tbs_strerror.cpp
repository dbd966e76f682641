/*
 * Maps a system error number to its text through the C library's strerror.
 */
#include "tbs/tbs.h"

#include <cstring>

extern "C" const char *tbs_strerror(int err) { return strerror(err); }
