/*
 * Stores one process-wide help root path, set and read through C-linkage functions.
 */
#include "gu/gu.h"

#include <string>

namespace {
std::string helpRoot;
}

// A null path stores an empty root.
extern "C" void gu_set_help_root(const char *path) { helpRoot = path ? path : ""; }

// The pointer stays valid only until the next gu_set_help_root call.
extern "C" const char *gu_get_help_root(void) { return helpRoot.c_str(); }
