// Engine phase of a text-file run, in the engine's fixed call order, and
// the outline that text and directory runs share.
#include "diff_text_run.h"

#include <cerrno>
#include <csignal>
#include <cstdio>

#include "diff_msg.h"
#include "diff_report.h"
#include "diff_run.h"
#include "ks/ks.h"
#include "vexa/qmr.h"

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;
const int kFirstFile = 44; // "<<< file %d: %s\n"
const int kOtherFile = 45; // ">>> file %d: %s\n"

void print_input_list(const diff_engine_t *e, const diff_settings_t *s)
{
    imsg_print(IMSG_OUTPUT, table, DIFF_MSG_STARS);
    imsg_print(IMSG_OUTPUT, table, e->first_input_message, 1, e->input_names[0]);
    for (int i = 2; i <= s->path_count; ++i)
        imsg_print(IMSG_OUTPUT, table, e->other_input_message, i, e->input_names[i - 1]);
    imsg_print(IMSG_OUTPUT, table, DIFF_MSG_STARS);
}

// Streams the records to the merge (when merging) and to the report.
// Answers the run's result.
int stream_differences(diff_engine_t *e, diff_settings_t *s)
{
    if (e->init_stream(e) != 0)
        return 1;
    if (s->merge && e->init_merge(e, s) != 0)
        return 1;
    for (;;) {
        int done = 0;
        if (e->next(e, &done) != 0)
            return 1;
        if (done)
            return s->merge ? 0 : 1;
        // The merge sees the record first, so its questions and decisions
        // come before the report of the record that triggered them (a text
        // merge reports its records itself, beside their decisions).
        if (s->merge && e->queue(e) != 0)
            return 1;
        // A report that cannot be written is not worth computing further.
        if (e->report(e, s) != 0 || (std::ferror(stdout) && diff_output_failed()))
            return 1;
    }
}

int run_session(diff_engine_t *e, diff_settings_t *s)
{
    int identical = 0;
    if (e->compare(e, s, &identical) != 0)
        return 1;
    if (identical) {
        if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet && !s->status_only)
            imsg_print(IMSG_OUTPUT, table, e->identical_message);
        if (s->merge && !s->status_only && copy_to_output(s->paths[0], s->out) != 0)
            return 1;
        return 0;
    }
    if (s->status_only)
        return 1;
    s->report.two_files = s->path_count == 2;
    if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet)
        print_input_list(e, s);
    return stream_differences(e, s);
}

// The text engine's calls, in its fixed order.
struct TextEngine {
    diff_engine_t calls;
    qmr_diff_t record;
    diff_settings_t *settings;
};

TextEngine *text_of(diff_engine_t *e) { return reinterpret_cast<TextEngine *>(e); }
qmr_session_t *session_of(diff_engine_t *e) { return static_cast<qmr_session_t *>(e->session); }

int text_create(diff_engine_t *e, diff_settings_t *s)
{
    qmr_session_t *session = nullptr;
    int rc = qmr_create_session(s->path_count, const_cast<char **>(s->paths), &session);
    e->session = session;
    e->input_names = s->display_names;
    return rc;
}

int text_compare(diff_engine_t *e, diff_settings_t *s, int *identical)
{
    qmr_set_operation_context(session_of(e), s->operation, s->leaf);
    if (s->blank_ignore)
        qmr_set_ignore_blanks(session_of(e));
    return qmr_compare(session_of(e), identical);
}

int text_init_stream(diff_engine_t *e)
{
    int prefix_lines = 0, suffix_lines = 0;
    qmr_init_diff_stream(session_of(e), &prefix_lines, &suffix_lines);
    return 0;
}

int show_record(void *data, const qmr_diff_t *record)
{
    auto *e = static_cast<diff_engine_t *>(data);
    return diff_report_diff(session_of(e), record, &text_of(e)->settings->report) != 0 ||
        (std::ferror(stdout) && diff_output_failed());
}

int text_init_merge(diff_engine_t *e, diff_settings_t *s)
{
    e->merge = qmr_merge_init_report(session_of(e), s->out, s->text_merge_mode, nullptr, nullptr, s->favoured_file);
    if (!e->merge)
        return 1;
    // The merge shows each record beside its decision: a group may be
    // decided only after later records came in.
    text_of(e)->settings = s;
    return qmr_merge_set_show(static_cast<qmr_merge_report_t *>(e->merge), show_record, e);
}

int text_next(diff_engine_t *e, int *done) { return qmr_get_next_diff(session_of(e), done, &text_of(e)->record); }

int text_queue(diff_engine_t *e)
{
    return qmr_merge_queue_diff(static_cast<qmr_merge_report_t *>(e->merge), &text_of(e)->record);
}

int text_report(diff_engine_t *e, diff_settings_t *s)
{
    if (e->merge)
        return 0;
    return diff_report_diff(session_of(e), &text_of(e)->record, &s->report);
}

int text_term(diff_engine_t *e, int result)
{
    return qmr_merge_term(static_cast<qmr_merge_report_t *>(e->merge), result);
}

void text_destroy(diff_engine_t *e) { qmr_destroy_session(session_of(e)); }

} // namespace

extern "C" int diff_run_engine(diff_engine_t *e, diff_settings_t *s)
{
    if (s->merge) {
        // A closed pipe on standard output or a file-size limit must not
        // kill the run halfway through writing its result: the write fails
        // instead, and the merge removes what it wrote.
        pfm_signal(SIGPIPE, SIG_IGN);
        pfm_signal(SIGXFSZ, SIG_IGN);
    }
    e->session = nullptr;
    e->merge = nullptr;
    int result = 1;
    if (e->create(e, s) == 0)
        result = run_session(e, s);
    // A merge whose report was lost fails, and leaves no result.
    if (e->merge && result == 0 && diff_output_failed())
        result = 1;
    if (e->merge && e->term(e, result) != 0)
        result = 1;
    if (e->session)
        e->destroy(e);
    s->result = result;
    return result;
}

extern "C" int copy_to_output(const char *source, const char *output)
{
    // The copy takes its name only once it is whole.
    fileutl_new_t *copy = fileutl_new_open(output);
    if (copy) {
        bool closed = std::fclose(copy->stream) == 0;
        copy->stream = nullptr;
        if (closed && fileutl_cp(source, copy->temp_path, 4096) == 0) {
            if (fileutl_new_commit(copy) == 0)
                return 0;
        } else {
            int err = errno;
            fileutl_new_discard(copy);
            errno = err;
        }
    }
    imsg_print(IMSG_ERROR, table, DIFF_MSG_TROUBLE_ACCESSING, output, imsg_strerror(errno));
    return -1;
}

extern "C" int diff_run_text(diff_settings_t *s)
{
    TextEngine text{};
    text.calls = {DIFF_MSG_FILES_IDENTICAL,
                  kFirstFile,
                  kOtherFile,
                  nullptr,
                  nullptr,
                  nullptr,
                  text_create,
                  text_compare,
                  text_init_stream,
                  text_init_merge,
                  text_next,
                  text_queue,
                  text_report,
                  text_term,
                  text_destroy};
    return diff_run_engine(&text.calls, s);
}
