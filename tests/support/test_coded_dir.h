// Coded directory files written by hand: a format line, the title, and one
// line of six coded strings ("length:bytes ") per entry.
#pragma once

#include <string>
#include <vector>

namespace vexa_test {

// One entry line's fields as texts, written exactly as given.
struct Row {
    std::string name, object, kind = "0", link, time = "-1", attr;
};

using Listing = std::vector<Row>;

// A file entry with a name and an object and nothing else.
inline Row entry(const std::string &name, const std::string &object) { return Row{name, object, "0", "", "-1", ""}; }

// One coded string: its length, a colon, the bytes and a blank.
inline std::string coded(const std::string &text) { return std::to_string(text.size()) + ":" + text + " "; }

// The whole coded file of a listing.
inline std::string listing_text(const std::string &title, const Listing &rows)
{
    std::string s = "DDIFF_Format: 1\n" + coded(title) + "\n";
    for (const Row &row : rows)
        s += coded(row.name) + coded(row.object) + coded(row.kind) + coded(row.link) + coded(row.time) +
            coded(row.attr) + "\n";
    return s;
}

} // namespace vexa_test
