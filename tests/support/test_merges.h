// Generated merges for property tests of the text merge: a base and one to
// five contributors whose edits (changes, deletions, insertions, moved
// blocks, now and then the same edit twice, a file in CR LF or without its
// last line end) overlap each other or lie apart at random, with the edits
// that made them as the oracle's record.
#pragma once

#include <string>
#include <vector>

namespace vexa_test {

// One contributor's edit of the base. Lines and places are 0-based: place
// p lies before base line p (n: after the last).
struct MergeEdit {
    enum Kind { CHANGE, DELETE, INSERT, MOVE };
    int contributor = 0; // file index, 1 to files - 1
    Kind kind = CHANGE;
    int at = 0;                     // first base line taken, or the place of an insertion
    int removed = 0;                // base lines taken: changed, deleted or moved
    int to = 0;                     // MOVE: the place the lines go to
    std::vector<std::string> added; // CHANGE, INSERT: the lines put in, without line ends
};

struct GeneratedMerge {
    // Every file's lines, each with its own line end (none on a last line
    // that lacks it); files[0] is the base.
    std::vector<std::vector<std::string>> files;
    std::vector<MergeEdit> edits;
    int base_lines = 0;
};

// The merge of `seed`, of `count` files (2 to 6).
GeneratedMerge generate_merge(unsigned seed, int count);

// A file's text: its lines one after the other.
std::string text_of_lines(const std::vector<std::string> &lines);

// A text's lines without their line ends (a last line without one too).
std::vector<std::string> lines_of_text(const std::string &text);

// Two edits of different contributors overlap: they take a base line both,
// one puts lines in strictly inside the lines the other takes, or both put
// lines in at one place.
bool edits_overlap(const MergeEdit &a, const MergeEdit &b);

// The same edit: the same kind, lines, place and lines put in.
bool same_edit(const MergeEdit &a, const MergeEdit &b);

} // namespace vexa_test
