// Message table of the command-line program. Indexes are fixed: other
// modules print by number, so a text never moves. 31, 32 and 80 are unused.
#include "diff_msg.h"

// Short names for the bold markers, so the table's literals can concatenate them around the words
// to be shown bold, as in entries 1 to 6.
#define B_ON IMSG_BOLD_ON
#define B_OFF IMSG_BOLD_OFF

namespace {

// Sized by DIFF_MSG_COUNT, so more than 85 initialisers is a compile error. Some texts repeat
// under separate indexes (50 and 75, 57 and 60, 70 and 72, 71 and 73) because each format prints
// by its own number.
const char *const diff_texts[DIFF_MSG_COUNT] = {
    /*  0 */ "Diff kind unknown (%d)\n",
    /*  1 */ B_ON "*** Automatic:" B_OFF " ",
    /*  2 */ "Keeping " B_ON "ORIGINAL" B_OFF " entry from file 1 (BASE)\n",
    /*  3 */ "Applying " B_ON "REMOVE" B_OFF " from directory %d\n",
    /*  4 */ "Applying " B_ON "ADDITION" B_OFF " from directory %d\n",
    /*  5 */ "Applying " B_ON "RENAME" B_OFF " from directory %d\n",
    /*  6 */ "Applying " B_ON "NEW OBJECT" B_OFF " from directory %d\n",
    /*  7 */ "Do you want the DELETE made in dir %d? ",
    /*  8 */ "Do you want the RENAME made in dir %d? ",
    /*  9 */ "Do you want the INSERT made in dir %d? ",
    /* 10 */ "Do you want the NEW OBJECT made in dir %d? ",
    /* 11 */ "[ old link text %s]",
    /* 12 */ "[ new link text %s]",
    /* 13 */ "-----[ %sLink text changed from %s]-----\n",
    /* 14 */ "File type of entry \"%s\" unknown.\n",
    /* 15 */ "-----[ %sObject changed from %s]-----\n",
    /* 16 */ "[ old object %s]",
    /* 17 */ "[ new object %s]",
    /* 18 */ "[ removed %s]",
    /* 19 */ "[ %s]",
    /* 20 */ "-----[ %sdeleted %s]-----\n",
    /* 21 */ "[ added %s]",
    /* 22 */ "-----[ %sadded %s]-----\n",
    /* 23 */ "[ renamed %s]",
    /* 24 */ "[ renamed to %s]",
    /* 25 */ "-----[ %srenamed to %s]-----\n",
    /* 26 */ "directory %d ",
    /* 27 */ "<<< directory %d: %s\n",
    /* 28 */ ">>> directory %d: %s\n",
    /* 29 */ "Directories are identical\n",
    /* 30 */ "Files are identical\n",
    /* 31 */ "",
    /* 32 */ "",
    /* 33 */ "Option requires a pathname as an argument.\n",
    /* 34 */ "Option requires an integer number of columns.\n",
    /* 35 */ "Output device is a file or does not support X-windows.\n",
    /* 36 */ "Unable to invoke \"xterm\": %s\n",
    /* 37 */ "Too few files were specified for compare or merge.\n",
    /* 38 */ "An output pathname must be specified to Merge.\n",
    /* 39 */ "An output pathname may NOT be given to Compare.\n",
    /* 40 */ "Output file already exists \"%s\".\n",
    /* 41 */ "Trouble accessing file \"%s\": %s\n",
    /* 42 */ "No base file specified: no automatic decisions will be made.\n",
    /* 43 */ "********************************\n",
    /* 44 */ "<<< file %d: %s\n",
    /* 45 */ ">>> file %d: %s\n",
    /* 46 */ "Trouble removing file \"%s\": %s\n",
    /* 47 */ "\nType ^C to exit ...\n",
    /* 48 */ " file %d",
    /* 49 */ "%sc%s%s\n",
    /* 50 */ "---\n",
    /* 51 */ "%sd%d%s\n",
    /* 52 */ "%da%s%s\n",
    /* 53 */ "%s-|-%s\n",
    /* 54 */ "[changed %s%s]",
    /* 55 */ "[changed to %s%s]",
    /* 56 */ "[deleted %s%s]",
    /* 57 */ "[after %d%s]",
    /* 58 */ "[deleted/moved %s%s]",
    /* 59 */ "[after %d now %s%s]",
    /* 60 */ "[after %d%s]",
    /* 61 */ "[inserted %s%s]",
    /* 62 */ "[after %d was %s%s]",
    /* 63 */ "[inserted/moved %s%s]",
    /* 64 */ "%s |",
    /* 65 */ "%s+|",
    /* 66 */ "%s-|",
    /* 67 */ " %s\n",
    /* 68 */ " %s+\n",
    /* 69 */ "-\n",
    /* 70 */ "< %s",
    /* 71 */ "> %s",
    /* 72 */ "< %s",
    /* 73 */ "> %s",
    /* 74 */ "-----[%s%s changed to %s%s]-----\n",
    /* 75 */ "---\n",
    /* 76 */ "-----[deleted %s%s after %d%s]-----\n",
    /* 77 */ "-----[deleted/moved %s%s after %d (now at %s)%s]-----\n",
    /* 78 */ "-----[after %d%s inserted %s%s]-----\n",
    /* 79 */ "-----[after %d%s inserted/moved %s (was at %s)%s]-----\n",
    /* 80 */ "",
    /* 81 */
    "Usage: kestrin [-tiny | -window] [-diff_format | -serial_format | -columns n]\n"
    "                 [-headers_only | -quiet | -status_only]\n"
    " diff only:      [-blank_ignore]\n"
    " merge only:     -out merge_result [-base pathname] [-q | -qall | -abort]\n"
    "                 [-blank_ignore] [-favor_contrib n (base=1,...)]\n"
    "                 pathname pathname [pathname ...]\n",
    /* 82 */ "Option requires an integer as an argument.\n",
    /* 83 */ "The favor_contrib option is out of range.\n",
    /* 84 */ "A favor_contrib option may only be given in a blank_ignore Merge.\n",
};

// Catalogue numbers are the index plus one.
constexpr auto make_numbers()
{
    // The array is wrapped in a struct because a constexpr function can return a struct by value
    // but not a bare array.
    struct Numbers {
        int n[DIFF_MSG_COUNT];
    } numbers{};
    // Example: index 0 gets catalogue number 1 and index 84 gets 85.
    for (int i = 0; i < DIFF_MSG_COUNT; ++i)
        numbers.n[i] = i + 1;
    return numbers;
}
// Evaluated at compile time, so the table points at constant data that needs no start-up code; it
// has exactly DIFF_MSG_COUNT entries, matching diff_texts one for one.
constexpr auto diff_numbers = make_numbers();

} // namespace

// Group, application, count, texts and numbers in that order; the count and both arrays must
// agree, which DIFF_MSG_COUNT guarantees. The extern "C" matches the header so C callers link to
// this definition.
extern "C" const _imsg_message_table_t _diff_diff_msg_table = {
    "diff_bin", "diff", IMSG_TABLE_COUNT_WORD(DIFF_MSG_COUNT), diff_texts, diff_numbers.n,
};
