/* The codeset functions' message table. */
#include "vexa/ks_codeset.h"

namespace {

// Texts are listed in index order. The index constants in ks_codeset_internal.h and in the Windows
// backend select entries here; for example, 9 is the not-supported text. Entries with a
// printf-style placeholder take the caller's extra argument.
const char *const texts[] = {
    "Invalid lang object\n",
    "iconv_open failed\n",
    "Error initializing COM. Please report this error code (0x%08LX)\n",
    "COM Object create Instance failed\n",
    "Creating converter failed.  Cannot continue.  Please report this error code (0x%081X)\n",
    "Codeset conversion failed.  Returned code is S_FALSE.\n",
    "Codeset conversion failed.  Returned code is E_FAIL.\n",
    "Codeset conversion failed. Please report this error code (0x%08LX)\n",
    "JIS X0212 characters were detected. Those characters might not be able to converted "
    "successfully to Shift JIS encoding.\n",
    "The conversion specified is not supported by the operating system.  Make sure you are "
    "using the localized operating system.\n",
    "iconv converter allocation failed.\n",
};

// Each text at index n carries the number n+1.
const int numbers[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};

// These asserts keep both arrays at the 11 entries declared in the table, so a text added without
// a number fails to compile.
static_assert(sizeof texts / sizeof texts[0] == 11);
static_assert(sizeof numbers / sizeof numbers[0] == 11);

} // namespace

// The table is extern "C", so both backends refer to this one definition by name.
extern "C" const _imsg_message_table_t _ks_codeset_jpn_codeset_msg_table = {"jpn_codeset_lib", "ks_codeset",
                                                                            IMSG_TABLE_COUNT_WORD(11), texts, numbers};
