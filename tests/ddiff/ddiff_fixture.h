// Helpers of the directory-engine tests: a scratch directory, listings
// written by hand in the coded format (tests/support), and reading a
// result back.
#ifndef TESTS_DDIFF_FIXTURE_H
#define TESTS_DDIFF_FIXTURE_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_support.h"
#include "vexa/ddiff.h"

namespace ddiff_test {

using vexa_test::coded;
using vexa_test::exists;
using vexa_test::Listing;
using vexa_test::listing_text;
using vexa_test::Row;

// An entry with a name and an object and nothing else.
inline Row r(const std::string &name, const std::string &object) { return vexa_test::entry(name, object); }

inline std::string slurp(const std::string &path) { return vexa_test::read_file(path); }

class ScratchDir : public ::testing::Test {
protected:
    vexa_test::TempDir temp{"ddiff-test"};
    std::string dir = temp.path();

    void SetUp() override {}
    void TearDown() override {}
    std::string path(const std::string &leaf) const { return temp.path(leaf); }
    std::string write(const std::string &leaf, const std::string &content) const { return temp.write(leaf, content); }
    std::string listing(const std::string &leaf, const std::vector<Row> &rows) const
    {
        return write(leaf, listing_text(leaf, rows));
    }
};

} // namespace ddiff_test

#endif
