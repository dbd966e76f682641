// Message table of the text-delta engine. Texts are printed by 0-based
// index; the catalogue numbers skip 13-19 and 29.
#include "vexa/qmr.h"

// B1 and B0 are spliced into the texts by string-literal concatenation. Entry 22, for example,
// becomes "*** ", then the bold-on marker, then "Automatic:", then the bold-off marker and a
// space.
#define B1 IMSG_BOLD_ON
#define B0 IMSG_BOLD_OFF

namespace {

// Each entry is a printf-style format, and the caller of imsg_print supplies its arguments in
// order. Entry 33 takes two ints, and entry 42 takes a string, a long and an int printed in octal.
const char *const texts[] = {
    /* 0 */ "Unable to open file \"%s\": %s\n",
    /* 1 */ "Trouble accessing file \"%s\": %s\n",
    /* 2 */ "Trouble reading file \"%s\": %s\n",
    /* 3 */ "Trouble removing file \"%s\": %s\n",
    /* 4 */ "Trouble writing to file \"%s\": %s\n",
    /* 5 */ "Unexpected end-of-file reading \"%s\".\n",
    /* 6 */ "\"%s\" is not a 'text file': it contains a line exceeding %d bytes.\n",
    /* 7 */ "\"%s\" is not a 'text file': it contains a '\\000'.\n",
    /* 8 */ "Use a different type manager (such as compressed file).\n",
    /* 9 */ "\"%s\" is not a 'text file'.\nUse 'cobbelt' to diff/merge other object types.\n",
    /* 10 */ "Files are different front-to-back but identical back-to-front!\n",
    /* 11 */ "Too few files were specified for diff or merge.\n",
    /* 12 */ "Specified version does not exist\n",
    /* 13 */ "Bad delta control record in '%s' :'%s'\n",
    /* 14 */ "File \"%s\" is not a valid delta file container.\n",
    /* 15 */ "Can't find ancestors of specified version\n",
    /* 16 */ "Found branch/%d expected branch/%d in %s\n",
    /* 17 */ "Can't parse malformed object-id %s\n",
    /* 18 */ "Specified branch does not exist\n",
    /* 19 */ "Unknown/Unexpected type of difference detected in %s\n",
    /* 20 */ "Unknown delta file format number: 0x%x\n",
    /* 21 */ "============\n============\n",
    /* 22 */ "*** " B1 "Automatic:" B0 " ",
    /* 23 */ "*** " B1 "No Automatic Decision Possible" B0 "\n",
    /* 24 */ "*** " B1 "Aborting..." B0 "\n",
    /* 25 */ "Keeping " B1 "ORIGINAL" B0 " text from file 1 (BASE) [%s]\n",
    /* 26 */ "Applying " B1 "CHANGE" B0 " from file %d [%s]\n",
    /* 27 */ "Applying " B1 "INSERT" B0 " from file %d [%s]\n",
    /* 28 */ "Applying " B1 "DELETION" B0 " from file %d [deleting base %s]\n",
    /* 29 */ "Do you want the INSERTION made in file %d? ",
    /* 30 */ "Do you want the CHANGE made in file %d? ",
    /* 31 */ "Do you want the DELETION made in file %d? ",
    /* 32 */ "line %d",
    /* 33 */ "lines %d-%d",
    /* 34 */ "This object's type does not support check-in of binary data.\n",
    /* 35 */ "This object's type does not support diff/merge of binary data.\n",
    /* 36 */ "This object's type (operation \"%s\") does not support binary data.\n",
    /* 37 */ "%s does not support diff/merge of binary data.\n",
    /* 38 */ "This program does not support diff/merge of binary data.\n",
    /* 39 */ "Version 0x%x is not the highest on its branch <0x%x,0x%x> in \"%s\"\n",
    /* 40 */ "Version 0x%x is still active on branch 0x%x in \"%s\"\n",
    /* 41 */ "Branch oid %s is already present in \"%s\"\n",
    /* 42 */ "%s line %ld: Unprintable character found in text: '\\%03o'\n",
    /* 43 */ "CONTAINER_STATUS must be first record in file.\n",
    /* 44 */ "%s line %ld: Bad control record: %s",
    /* 45 */ "Can't create temporary file:  %s\n",
    /* 46 */ "The container appears to be corrupted; it contains excess lines.\n",
    /* 47 */ "Memory allocation failed: %s \n",
    /* 48 */ "The current locale is \"C\" or it's unknown. Disabling any language codeset conversions.\n",
    /* 49 */
    "The current locale's codeset and the specified file's codeset are the the same (%s). "
    "Disabling any codeset conversions.\n",
    /* 50 */ "Unable to create the codeset converter. Disabling any codeset conversions.\n",
    /* 51 */ "Unknown codeset appears in line %s\n",
    /* 52 */ "Unable to convert line %s\n",
};

// Each entry is the catalogue number of the text at the same index. Index 5 is 6, index 12 jumps
// to 20, index 20 is 28, index 21 jumps to 30, and index 52 is 61.
const int numbers[] = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11,
    12, // 0-11: index + 1
    20, 21, 22, 23, 24, 25, 26, 27,
    28, // 12-20: index + 8
    30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,
    45, // 21-52: index + 9
    46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61,
};

// Together with the next assert, this keeps both arrays at exactly 53 entries, the count the table
// declares. Adding a text without its number, or a number without its text, stops the build.
static_assert(sizeof texts / sizeof texts[0] == 53);
static_assert(sizeof numbers / sizeof numbers[0] == 53);

} // namespace

extern "C" {

// This is the table that every imsg_print call in the engine passes by address, together with an
// index into texts. C linkage keeps its name unmangled for C callers.
const _imsg_message_table_t text_file_delta_mgrs = {
    "text_file_delta_mgrs", "qmr", IMSG_TABLE_COUNT_WORD(53), texts, numbers,
};

// It returns the address of the same single table, not a copy.
const _imsg_message_table_t *_qmr_text_file_delta_msg_table_adr(void) { return &text_file_delta_mgrs; }
}
