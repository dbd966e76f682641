// Engine phase of a text-file run, in the engine's fixed call order.
#include "diff_text_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

#include "diff_msg.h"
#include "diff_report.h"
#include "ks/ks.h"
#include "vexa/qmr.h"

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;
const int kFirstFile = 44; // "<<< file %d: %s\n"
const int kOtherFile = 45; // ">>> file %d: %s\n"

void print_file_list(const diff_settings_t *s)
{
    imsg_print(IMSG_OUTPUT, table, DIFF_MSG_STARS);
    imsg_print(IMSG_OUTPUT, table, kFirstFile, 1, s->display_names[0]);
    for (int i = 2; i <= s->path_count; ++i)
        imsg_print(IMSG_OUTPUT, table, kOtherFile, i, s->display_names[i - 1]);
    imsg_print(IMSG_OUTPUT, table, DIFF_MSG_STARS);
}

// Streams the records to the merge (when merging) and to the report.
// Answers the run's result.
int stream_differences(diff_settings_t *s, qmr_session_t *session, qmr_merge_report_t **merge)
{
    int prefix_lines = 0, suffix_lines = 0;
    qmr_init_diff_stream(session, &prefix_lines, &suffix_lines);
    if (s->merge) {
        *merge = qmr_merge_init_report(session, s->out, s->text_merge_mode, nullptr, nullptr, s->favoured_file);
        if (!*merge)
            return 1;
    }
    for (;;) {
        int done = 0;
        qmr_diff_t record;
        if (qmr_get_next_diff(session, &done, &record) != 0)
            return 1;
        if (done)
            return s->merge ? 0 : 1;
        // The merge sees the record first, so its questions and decisions
        // come before the report of the record that triggered them.
        if (s->merge && qmr_merge_queue_diff(*merge, &record) != 0)
            return 1;
        if (diff_report_diff(session, &record, &s->report) != 0)
            return 1;
    }
}

int run_session(diff_settings_t *s, qmr_session_t *session, qmr_merge_report_t **merge)
{
    qmr_set_operation_context(session, s->operation, s->leaf);
    if (s->blank_ignore)
        qmr_set_ignore_blanks(session);
    int identical = 0;
    if (qmr_compare(session, &identical) != 0)
        return 1;
    if (identical) {
        if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet && !s->status_only)
            imsg_print(IMSG_OUTPUT, table, DIFF_MSG_FILES_IDENTICAL);
        if (s->merge && !s->status_only && copy_to_output(s->paths[0], s->out) != 0)
            return 1;
        return 0;
    }
    if (s->status_only)
        return 1;
    s->report.two_files = s->path_count == 2;
    if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet)
        print_file_list(s);
    return stream_differences(s, session, merge);
}

} // namespace

extern "C" int copy_to_output(const char *source, const char *output)
{
    int fd = open(output, O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_TROUBLE_ACCESSING, output, imsg_strerror(errno));
        return -1;
    }
    close(fd);
    if (fileutl_cp(source, output, 4096) != 0) {
        int err = errno;
        imsg_print(IMSG_ERROR, table, DIFF_MSG_TROUBLE_ACCESSING, output, imsg_strerror(err));
        std::remove(output);
        return -1;
    }
    return 0;
}

extern "C" int diff_run_text(diff_settings_t *s)
{
    if (s->merge) {
        // A closed pipe on standard output or a file-size limit must not
        // kill the run halfway through writing its result: the write fails
        // instead, and the merge removes what it wrote.
        pfm_signal(SIGPIPE, SIG_IGN);
        pfm_signal(SIGXFSZ, SIG_IGN);
    }
    qmr_session_t *session = nullptr;
    qmr_merge_report_t *merge = nullptr;
    int result = 1;
    if (qmr_create_session(s->path_count, const_cast<char **>(s->paths), &session) == 0)
        result = run_session(s, session, &merge);
    if (merge && qmr_merge_term(merge, result) != 0)
        result = 1;
    if (session)
        qmr_destroy_session(session);
    s->result = result;
    return result;
}
