// Small helpers for the engine tests: files in a private temporary
// directory, a session over them, and the whole difference stream.
#ifndef VEXA_TESTS_QMR_FIXTURE_H
#define VEXA_TESTS_QMR_FIXTURE_H

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "qmr_internal.h"
#include "test_support.h"
#include "vexa/qmr.h"

namespace qmrtest {

using vexa_test::TempDir;

// Lines joined with a newline after each.
inline std::string lines(const std::vector<std::string> &v)
{
    std::string s;
    for (const auto &l : v)
        s += l + "\n";
    return s;
}

// n numbered lines "<prefix><i>\n", i from `from`.
inline std::string numbered(const std::string &prefix, int from, int n)
{
    std::string s;
    for (int i = from; i < from + n; i++)
        s += prefix + std::to_string(i) + "\n";
    return s;
}

struct Session {
    qmr_session_t *s = nullptr;
    int identical = -1;
    int rc = -1;
    ~Session() { qmr_destroy_session(s); }
    // Opens and compares; rc is create's failure or compare's result.
    int run(const std::vector<std::string> &paths, bool ignore_blanks = false)
    {
        std::vector<char *> argv;
        for (const auto &p : paths)
            argv.push_back(const_cast<char *>(p.c_str()));
        if (qmr_create_session(static_cast<int>(argv.size()), argv.data(), &s) != 0)
            return rc = 1;
        qmr_set_operation_context(s, 1, "compare");
        if (ignore_blanks)
            qmr_set_ignore_blanks(s);
        return rc = qmr_compare(s, &identical);
    }
    std::vector<qmr_diff_t> diffs()
    {
        std::vector<qmr_diff_t> out;
        int p = 0, q = 0, done = 0;
        qmr_init_diff_stream(s, &p, &q);
        for (long guard = 0; guard < 100000000L; guard++) {
            qmr_diff_t d{};
            qmr_get_next_diff(s, &done, &d);
            if (done)
                break;
            out.push_back(d);
        }
        EXPECT_EQ(done, 1) << "stream did not end";
        return out;
    }
};

// Compact text of a record: "T bf-bl cf-cl [mf-ml] #k".
inline std::string show(const qmr_diff_t &d)
{
    std::ostringstream o;
    o << d.type << " " << d.base_first << "-" << d.base_last << " " << d.contrib_first << "-" << d.contrib_last;
    if (d.type == QMR_MOVED_INSERT || d.type == QMR_MOVED_DELETE)
        o << " m" << d.moved_first << "-" << d.moved_last;
    o << " #" << d.contrib;
    return o.str();
}

inline std::vector<std::string> show_all(const std::vector<qmr_diff_t> &v)
{
    std::vector<std::string> out;
    for (const auto &d : v)
        out.push_back(show(d));
    return out;
}

} // namespace qmrtest

#endif
