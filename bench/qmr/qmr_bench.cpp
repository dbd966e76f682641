// Times the text engine alone on two or more files: session, comparison and
// the whole difference stream, with the peak memory of the process.
// Usage: qmr_bench base file...
#include <chrono>
#include <cstdio>

#include <sys/resource.h>

#include "vexa/qmr.h"

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s base file...\n", argv[0]);
        return 2;
    }
    auto start = std::chrono::steady_clock::now();
    qmr_session_t *s = nullptr;
    // argv + 1 passes the base and every other file, argc - 1 of them. Session creation and the
    // comparison together make the compare figure.
    if (qmr_create_session(argc - 1, argv + 1, &s) != 0)
        return 1;
    int identical = 0;
    if (qmr_compare(s, &identical) != 0)
        return 1;
    double compared = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    long records = 0, lines = 0;
    // Identical inputs skip the stream, leaving records and lines at 0.
    if (!identical) {
        int prefix = 0, suffix = 0, done = 0;
        qmr_init_diff_stream(s, &prefix, &suffix);
        for (;;) {
            qmr_diff_t d;
            qmr_get_next_diff(s, &done, &d);
            if (done)
                break;
            records++;
            // Records other than unchanged, delete and moved-delete have each line from
            // contrib_first to contrib_last inclusive fetched, so reading the text is part of the
            // total. A range of 10 to 12 counts three lines.
            if (d.type != QMR_UNCHANGED && d.type != QMR_DELETE && d.type != QMR_MOVED_DELETE) {
                for (int l = d.contrib_first; l <= d.contrib_last; l++)
                    lines += qmr_get_line_text(s, d.contrib, l) != nullptr;
            }
        }
    }
    qmr_destroy_session(s);
    double total = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    std::printf("compare %.3f s, total %.3f s, %ld records, %ld new lines, peak %ld MB\n", compared, total, records,
                lines, u.ru_maxrss / 1024);
    return 0;
}
