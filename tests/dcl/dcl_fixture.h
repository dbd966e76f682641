// Helpers of the diff class library tests: files written into a scratch
// directory, sessions over them and documents drawn as short texts.
#ifndef TESTS_DCL_FIXTURE_H
#define TESTS_DCL_FIXTURE_H

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dcl/dcl.h"
#include "test_support.h"

namespace dcl_test {

using namespace vexa_test;

// Blocks of a document as "attribute x lines" words: "0x1 2x1 8x1 9x1".
inline std::string blocks_of(DCL_DiffObj &doc)
{
    std::string s;
    for (DCL_Block *b = doc.traverse_block(TRAVERSE_FIRST); b; b = doc.traverse_block(TRAVERSE_NEXT)) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(b->get_attribute()) + "x" + std::to_string(b->get_num_lines());
    }
    return s;
}

// Region index of every line: "0 1 1 0 0".
inline std::string regions_of(DCL_DiffObj &doc)
{
    std::string s;
    for (long line = 1; line <= doc.get_total_lines(); ++line) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(doc.get_block_by_line_pos(line, 0)->get_region());
    }
    return s;
}

// Own line numbers of every line: "1 2 -2 3 -3".
inline std::string numbers_of(const DCL_DiffObj &doc)
{
    std::string s;
    for (long line = 1; line <= doc.get_total_lines(); ++line) {
        if (!s.empty())
            s += ' ';
        s += std::to_string(doc.get_line_number(line));
    }
    return s;
}

// The text as get_source gives it; copy_text writes the same bytes and a
// NUL into the block it asks for.
inline std::string text_of(const DCL_DiffObj &doc)
{
    DCL_SourceFile source;
    doc.get_source(&source, 0);
    std::vector<char> block;
    long length = doc.copy_text([&](size_t size) {
        block.assign(size, 'X');
        return block.data();
    });
    EXPECT_EQ(length, (long)source.text().size());
    EXPECT_EQ(std::string(block.begin(), block.end()), source.text() + '\0');
    return source.text();
}

class Scratch : public testing::Test {
protected:
    void SetUp() override { dir_ = scratch_dir(testing::UnitTest::GetInstance()->current_test_info()->name()); }

    // Files f0, f1, ... with the texts; their paths.
    PLOX_CStringArray files(const std::vector<std::string> &texts)
    {
        PLOX_CStringArray paths;
        for (size_t i = 0; i < texts.size(); ++i) {
            std::string p = dir_ + "/f" + std::to_string(i);
            write_file(p, texts[i]);
            paths.Add(p.c_str());
        }
        return paths;
    }

    std::unique_ptr<DCL_SessionText> text_session(const std::vector<std::string> &texts, int merge = 1,
                                                  int ignore_blanks = 0, int favoured = 0)
    {
        auto s = std::make_unique<DCL_SessionText>(favoured);
        DCL_Status status;
        EXPECT_TRUE(s->create(status, files(texts), merge, ignore_blanks, 0, "xkestrin"));
        EXPECT_TRUE(status.is_ok()) << status.get_message();
        return s;
    }

    std::string dir_;
};

} // namespace dcl_test
#endif
