// The engine's text merge run over files through its own interface, each
// question answered by the test, what it prints kept off the terminal.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "test_support.h"
#include "vexa/qmr.h"

namespace merge_run {

// Standard output off while a merge prints its decisions.
class Quiet {
public:
    Quiet() : saved_(dup(1))
    {
        fflush(stdout);
        int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        close(null);
    }
    ~Quiet()
    {
        fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    Quiet(const Quiet &) = delete;
    Quiet &operator=(const Quiet &) = delete;

private:
    int saved_;
};

using Answer = std::function<int(const qmr_diff_t &)>;

// Answers yes to the questions about contributor `side` (a file index),
// no to the others.
inline Answer for_side(int side)
{
    return [side](const qmr_diff_t &r) { return r.contrib == side ? QMR_ANSWER_YES : QMR_ANSWER_NO; };
}

struct Merged {
    bool compared = false; // the comparison ran
    bool failed = true;
    std::string result;
    std::vector<qmr_diff_t> asked; // the records asked about, in turn
};

namespace detail {
inline Answer &answer()
{
    static Answer a;
    return a;
}
inline std::vector<qmr_diff_t> &asked()
{
    static std::vector<qmr_diff_t> a;
    return a;
}
inline int ask(qmr_session_t *, const qmr_diff_t *r, int)
{
    asked().push_back(*r);
    return answer()(*r);
}
} // namespace detail

// The engine's merge of the files (the first is the base) into `out` under
// `mode`, each question answered by `answer`.
inline Merged merge_files(const std::vector<std::string> &paths, const std::string &out, int mode, const Answer &answer)
{
    std::vector<std::string> copies = paths;
    std::vector<char *> argv;
    for (auto &p : copies)
        argv.push_back(p.data());
    Merged m;
    qmr_session_t *session = nullptr;
    int identical = 0, prefix = 0, suffix = 0;
    m.compared =
        qmr_create_session((int)argv.size(), argv.data(), &session) == 0 && qmr_compare(session, &identical) == 0;
    if (!m.compared || identical) {
        // Identical files merge into the first.
        if (session)
            qmr_destroy_session(session);
        m.failed = !m.compared;
        m.result = m.compared ? vexa_test::read_file(paths[0]) : "";
        return m;
    }
    qmr_init_diff_stream(session, &prefix, &suffix);
    std::remove(out.c_str());
    detail::answer() = answer;
    detail::asked().clear();
    int failed;
    {
        Quiet quiet;
        qmr_merge_report_t *report = qmr_merge_init_report(session, out.c_str(), mode, detail::ask, nullptr, 0);
        failed = report ? 0 : 1;
        for (int done = 0; report && !failed;) {
            qmr_diff_t record;
            qmr_get_next_diff(session, &done, &record);
            if (done)
                break;
            failed = qmr_merge_queue_diff(report, &record);
        }
        if (report)
            failed |= qmr_merge_term(report, failed);
    }
    qmr_destroy_session(session);
    m.failed = failed != 0;
    m.result = vexa_test::read_file(out);
    m.asked = detail::asked();
    return m;
}

} // namespace merge_run
