// Engine phase of a -directory run, in the directory engine's fixed call
// order.
#include <csignal>

#include "diff_dir.h"
#include "diff_msg.h"
#include "diff_text_run.h"
#include "ks/ks.h"

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;
const int kFirstDirectory = 27; // "<<< directory %d: %s\n"
const int kOtherDirectory = 28; // ">>> directory %d: %s\n"

// Directories are listed by the titles of their coded files; -fname names
// belong to text files.
void print_directory_list(const diff_settings_t *s, char **titles)
{
    imsg_print(IMSG_OUTPUT, table, DIFF_MSG_STARS);
    imsg_print(IMSG_OUTPUT, table, kFirstDirectory, 1, titles[0]);
    for (int i = 2; i <= s->path_count; ++i)
        imsg_print(IMSG_OUTPUT, table, kOtherDirectory, i, titles[i - 1]);
    imsg_print(IMSG_OUTPUT, table, DIFF_MSG_STARS);
}

// Streams the records to the merge (when merging) and to the report.
// Answers the run's result.
int stream_differences(diff_settings_t *s, ddiff_session_t *session, ddiff_merge_report_t **merge)
{
    if (ddiff_init_diff_stream(session) != 0)
        return 1;
    if (s->merge) {
        *merge = ddiff_merge_init_report(session, s->out, s->directory_merge_mode, diff_ask_proc, diff_output_proc);
        if (!*merge)
            return 1;
    }
    for (;;) {
        int done = 0;
        ddiff_diff_t record{};
        if (ddiff_get_next_diff(session, &done, &record) != 0)
            return 1;
        if (done)
            return s->merge ? 0 : 1;
        // Questions and decisions come before the report of the record
        // that triggered them.
        if (s->merge && ddiff_merge_queue_diff(*merge, &record) != 0)
            return 1;
        if (diff_report_ddiff(session, &record, &s->report) != 0)
            return 1;
    }
}

int run_session(diff_settings_t *s, ddiff_session_t *session, char **titles, ddiff_merge_report_t **merge)
{
    int identical = 0;
    if (ddiff_compare(session, &identical) != 0)
        return 1;
    if (identical) {
        if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet && !s->status_only)
            imsg_print(IMSG_OUTPUT, table, DIFF_MSG_DIRECTORIES_IDENTICAL);
        if (s->merge && !s->status_only && copy_to_output(s->paths[0], s->out) != 0)
            return 1;
        return 0;
    }
    if (s->status_only)
        return 1;
    s->report.two_files = s->path_count == 2;
    if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet)
        print_directory_list(s, titles);
    return stream_differences(s, session, merge);
}

} // namespace

extern "C" int diff_run_dir(diff_settings_t *s)
{
    if (s->merge) {
        // A closed output pipe or a file-size limit must fail the merge
        // through its writes, which then removes the output, rather than
        // kill the process halfway through.
        pfm_signal(SIGPIPE, SIG_IGN);
        pfm_signal(SIGXFSZ, SIG_IGN);
    }
    ddiff_session_t *session = nullptr;
    ddiff_merge_report_t *merge = nullptr;
    char **titles = nullptr;
    int result = 1;
    if (ddiff_create_session(s->path_count, const_cast<char **>(s->paths), &titles, &session) == 0)
        result = run_session(s, session, titles, &merge);
    if (merge && ddiff_merge_term(merge, result) != 0)
        result = 1;
    if (session)
        ddiff_destroy_session(session);
    s->result = result;
    return result;
}
