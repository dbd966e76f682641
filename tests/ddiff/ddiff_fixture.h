// Helpers of the directory-engine tests: a scratch directory, listings
// written by hand in the coded format, and reading a result back.
#ifndef TESTS_DDIFF_FIXTURE_H
#define TESTS_DDIFF_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "vexa/ddiff.h"

namespace ddiff_test {

// One entry line's fields as texts, written exactly as given.
struct Row {
    std::string name, object, kind = "0", link, time = "-1", attr;
};

using Listing = std::vector<Row>;

// An entry with a name and an object and nothing else.
inline Row r(const std::string &name, const std::string &object) { return Row{name, object, "0", "", "-1", ""}; }

inline std::string coded(const std::string &text) { return std::to_string(text.size()) + ":" + text + " "; }

inline std::string listing_text(const std::string &title, const std::vector<Row> &rows)
{
    std::string s = "DDIFF_Format: 1\n" + coded(title) + "\n";
    for (const Row &r : rows)
        s += coded(r.name) + coded(r.object) + coded(r.kind) + coded(r.link) + coded(r.time) + coded(r.attr) + "\n";
    return s;
}

inline std::string slurp(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline bool exists(const std::string &path)
{
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0;
}

class ScratchDir : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override
    {
        char tmpl[] = "/tmp/ddiff-test-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    std::string path(const std::string &leaf) const { return dir + "/" + leaf; }
    std::string write(const std::string &leaf, const std::string &content) const
    {
        std::ofstream(path(leaf), std::ios::binary) << content;
        return path(leaf);
    }
    std::string listing(const std::string &leaf, const std::vector<Row> &rows) const
    {
        return write(leaf, listing_text(leaf, rows));
    }
};

} // namespace ddiff_test

#endif
