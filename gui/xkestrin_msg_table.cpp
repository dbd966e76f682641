// Message table of the graphical program. Indexes are fixed: every module
// fetches its texts by number, so a text never moves.
#include "xkestrin_msg.h"

namespace {

const char *const xkestrin_texts[XKM_COUNT] = {
    /*   0 */ "File",
    /*   1 */ "Edit",
    /*   2 */ "Tools",
    /*   3 */ "View",
    /*   4 */ "Cut",
    /*   5 */ "Copy",
    /*   6 */ "Paste",
    /*   7 */ "Find...",
    /*   8 */ "Options...",
    /*   9 */ "Properties",
    /*  10 */ "Save",
    /*  11 */ "Save As...",
    /*  12 */ "Exit",
    /*  13 */ "Restart Merge",
    /*  14 */ "Undo Difference Resolution",
    /*  15 */ "Accept All Automatic Diffs",
    /*  16 */ "Navigate",
    /*  17 */ "First Difference",
    /*  18 */ "Previous Unresolved Difference",
    /*  19 */ "Previous Difference",
    /*  20 */ "Current Difference",
    /*  21 */ "Next Difference",
    /*  22 */ "Next Unresolved Difference",
    /*  23 */ "Last Difference",
    /*  24 */ "Find",
    /*  25 */ "Properties",
    /*  26 */ "Colors",
    /*  27 */ "Options",
    /*  28 */ "Default",
    /*  29 */ "Unchanged",
    /*  30 */ "Changed",
    /*  31 */ "Inserted",
    /*  32 */ "Insert Moved",
    /*  33 */ "Deleted",
    /*  34 */ "Delete Moved",
    /*  35 */ "Merge Point",
    /*  36 */ "Resolved Merge Point",
    /*  37 */ "Type",
    /*  38 */ "Object ID",
    /*  39 */ "Name",
    /*  40 */ "Creation Date",
    /*  41 */ "User Name",
    /*  42 */ " --> ",
    /*  43 */ "<<< resolved, item removed >>>",
    /*  44 */ "<<< differences resolved, line(s) Deleted >>>\n",
    /*  45 */ "<<< Merge Needed >>>",
    /*  46 */ "Yes",
    /*  47 */ "No",
    /*  48 */ "OK",
    /*  49 */ "Cancel",
    /*  50 */ "Apply",
    /*  51 */ "Help",
    /*  52 */ "Close",
    /*  53 */ "Bold",
    /*  54 */ "Italic",
    /*  55 */ "Overstrike",
    /*  56 */ "Underline",
    /*  57 */ "Contributor Panes",
    /*  58 */ "Arrange Left-to-Right",
    /*  59 */ "Arrange Top-to-Bottom",
    /*  60 */ "Merge Result Pane",
    /*  61 */ "Show Above Contributor Panes",
    /*  62 */ "Show Below Contributor Panes",
    /*  63 */ "Show Line Numbers",
    /*  64 */ "Show Carriage Returns In\nContributors As",
    /*  65 */ "Color: ",
    /*  66 */ "Output Line Termination",
    /*  67 */ "Ignore white space in comparison",
    /*  68 */ "Same As Contributors",
    /*  69 */ "UNIX-Style <LF>",
    /*  70 */ "Window-Style <CR><LF>",
    /*  71 */ "In:",
    /*  72 */ "Forward",
    /*  73 */ "Backward",
    /*  74 */ "xkestrin",
    /*  75 */ "Differences",
    /*  76 */ "Format",
    /*  77 */ "Display",
    /*  78 */ "Markers",
    /*  79 */ "Set Color...",
    /*  80 */ "Canceled",
    /*  81 */ "Total Differences: ",
    /*  82 */ "Total Lines: ",
    /*  83 */ "You must supply at least two files to compare.",
    /*  84 */ "The \"-out\" option must be followed by a valid path name.",
    /*  85 */ "The \"-base\" option must be specified before all other contributors.",
    /*  86 */ "Can't specify both \"-qall\" and \"-query\"",
    /*  87 */
    "You must supply the \"-favor_contrib\" option when the \"-blank_ignore\" option is used in "
    "merge mode.",
    /*  88 */ "Must supply an output filename for merging.",
    /*  89 */ "The \"-fname\" option must be followed by a file name.",
    /*  90 */ "Comparing...",
    /*  91 */ "Loading Window...",
    /*  92 */ "Done",
    /*  93 */ "Click to select region",
    /*  94 */ "Can't find string",
    /*  95 */ "Must enter a string and select a target for the find.",
    /*  96 */ "There are still unresolved merges. Save the file anyway without those resolutions?",
    /*  97 */ "There are still unresolved merges. Okay to quit?",
    /*  98 */ "Do you want to save the merge results before quitting?",
    /*  99 */ "non-conflicting merge points have been automatically resolved.",
    /* 100 */ "merge points left to be resolved.",
    /* 101 */ "conflicting merge points were detected.",
    /* 102 */ "You can return to any resolved merge point and revise the choice that was made.",
    /* 103 */ "Press \"Cancel\" to stop the automatic merge.",
    /* 104 */
    "There are still unresolved merges. Can't save the result. \nResolve all merges before saving "
    "the result.",
    /* 105 */
    "Restarting the merge will undo all resolved merges and \nany edits you may have done so far. "
    "Really restart the merge?",
    /* 106 */ "All merge points have been resolved. No more merges to do.",
    /* 107 */ "Difference %d of %d",
    /* 108 */ "No Differences",
    /* 109 */ "\nalready exists. Overwrite the file with the new results?",
    /* 110 */
    "You can't choose another resolution on top of a deleted resolution.\nDeselect the deleted "
    "choice before making another one.",
    /* 111 */ "This choice is identical to the resolution already made.",
    /* 112 */ "You can't select more than one resolution.",
    /* 113 */
    "Usage: xkestrin\n"
    "    [ -out output-pname ]\n"
    "    [ -b/lank_ignore ]\n"
    "    [ -favor/_contrib [ contributor # (base = 1, ...) ] ]\n"
    "    [ -bas/e pname ]\n"
    "    [ -tiny ]\n"
    "    [ -html ]\n"
    "    [ -hst/ack | -vst/ack ]\n"
    "    [ -q/uery | -qal/l ]\n"
    "    \n"
    "contrib-pname ...",
    /* 114 */ "Corvane Diff Merge Tool\nCompares and merges text files and directory listings.",
    /* 115 */ "General",
    /* 116 */ "Enable Popup Tool Tips Help",
    /* 117 */ "Number of spaces per Tab",
    /* 118 */ "Base",
    /* 119 */ "To Version",
    /* 120 */ "UNIX <LF>",
    /* 121 */ "Windows <CR><LF>",
    /* 122 */ "Accept only \"To Version\" Automatic Diffs",
    /* 123 */ "Go to the first difference",
    /* 124 */ "Go to the last difference",
    /* 125 */ "Go to the next difference",
    /* 126 */ "Go to the previous difference",
    /* 127 */ "Go to the next unresolved merge",
    /* 128 */ "Go to the previous unresolved merge",
    /* 129 */ "Go to the current difference",
    /* 130 */ "Toggle resolve and advance mode",
    /* 131 */ "Accept change from file",
    /* 132 */ "Toggle lock scrolling with other panes",
    /* 133 */
    "Changing the ignore white spaces setting requires restarting the current session. \nYou'll "
    "lose all of the merges you've done so far. Continue with the setting change?",
    /* 134 */
    "Line termination style is different among contributors.\nSome use UNIX line termination style "
    "(<LF> only) and some use Windows line termination style (<CR><LF>).\nYou must choose a line "
    "termination style for the merge result.",
    /* 135 */ "Can't save result to file.",
    /* 136 */
    "There's no newline character at the end of the selected block of text.\nA newline character "
    "will be inserted near line",
    /* 137 */ "Do you want to exit now?",
    /* 138 */ "Directories are identical. ",
    /* 139 */ "Files are identical. ",
    /* 140 */ "Merge point resolved with contributor(s):",
    /* 141 */ "File does not exist.",
    /* 142 */ "File is not a regular file.",
    /* 143 */ "No permission to access the file.",
    /* 144 */ "File system error. Can't access file.",
    /* 145 */ "You can't compare or merge more then thirty two (32) files.",
    /* 146 */ "The \"-html\" option is not valid in \"-dir\" mode.",
    /* 147 */ "Render HTML in Web browser",
    /* 148 */ "Read on stdout pipe from subprocess failed:\n  %s\n",
    /* 149 */ "Read on stderr pipe from subprocess failed:\n  %s\n",
    /* 150 */ "<!-- Merge Needed -->",
    /* 151 */ "Unable to construct absolute pathname to temp HTML file.",
    /* 152 */ "Unable to create temporary HTML file:\n  %s",
    /* 153 */ "Unable to close temporary HTML file:\n  %s",
    /* 154 */ "Unable to write to temporary HTML file:\n  %s",
    /* 155 */ "Unable to start Web browser:\n  %s",
    /* 156 */ "<!-- differences resolved, line(s) Deleted -->\n",
    /* 157 */ "No more occurrences in the specified find direction.",
    /* 158 */ "Unknown option: ",
    /* 159 */ "Lock Scroll All Contributor Panes",
    /* 160 */ "Padding",
    /* 161 */ "Changed OID",
    /* 162 */ "Unable to remove temporary file, \"%s\":  %s\n",
    /* 163 */ "Corvane Diff Merge Tool",
    /* 164 */ "Missing charsets in String to FontSet conversion",
    /* 165 */ "No merge favor contributor is specified.",
    /* 166 */ "Bad merge favor contributor is specified. Unknown value: ",
    /* 167 */ "You should only specify the favor_contrib option when you are\ndoing a \"ignore_blank\" merge.",
    /* 168 */ "The favor_contrib option specified is out of range.",
    /* 169 */ "Take white space changes from:",
    /* 170 */ "[White space changes taken from contributor %d] ",
    /* 171 */ "Save as preference",
    /* 172 */ "Ignore White Space",
    /* 173 */ " - On",
    /* 174 */ " - Off",
};

// Catalogue numbers are the index plus one, and the index plus six from
// 164 on.
constexpr auto make_numbers()
{
    // The array is wrapped in a local struct because a function cannot return a plain array, while
    // a struct can be returned by value in a constant expression. The empty braces
    // value-initialise every element, which a constexpr variable needs before the loop writes to
    // it.
    struct Numbers {
        // One catalogue number per text, at the same index as in xkestrin_texts, so a lookup reads
        // both from one position.
        int n[XKM_COUNT];
    } numbers{};
    // Worked through: index 0 gets 1, index 163 gets 164, index 164 gets 170, and index 174 gets
    // 180. The numbers 165 to 169 therefore belong to no text, and a text added at the end still
    // takes index plus six.
    for (int i = 0; i < XKM_COUNT; ++i)
        numbers.n[i] = i >= 164 ? i + 6 : i + 1;
    // Returned by value; because the result initialises a constexpr variable, the whole loop runs
    // during compilation.
    return numbers;
}
// As a constant, the array is filled before any dynamic initialisation runs, so a static object
// elsewhere that fetches a message at start-up already sees the numbers. No code runs at start-up
// to build it.
constexpr auto xkestrin_numbers = make_numbers();

} // namespace

// The record joins two fixed name strings, a count word made from XKM_COUNT, the texts and the
// numbers. The texts and numbers are two parallel arrays of the same length, and modules pass the
// record's address with an index, as msg() in the window's dialog code does. A const object at
// namespace scope would otherwise have internal linkage. extern gives it external linkage so other
// files can reach it, and "C" keeps its name unmangled for C callers.
extern "C" const _imsg_message_table_t _xkestrin_msg_table = {
    "bin_pinq_unix", "xkestrin", IMSG_TABLE_COUNT_WORD(XKM_COUNT), xkestrin_texts, xkestrin_numbers.n,
};
