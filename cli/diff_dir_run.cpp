// Engine phase of a -directory run: the directory engine's calls, in its
// fixed order, for the outline that text runs share.
#include "diff_dir.h"
#include "diff_msg.h"
#include "diff_run.h"
#include "ks/ks.h"

namespace {

const int kFirstDirectory = 27; // "<<< directory %d: %s\n"
const int kOtherDirectory = 28; // ">>> directory %d: %s\n"

// The engine runner is handed `calls` and passes it back to each function below, and
// `directory_of` casts it back to the whole struct, so `calls` must stay the first member;
// `record` keeps the current difference between `directory_next` and the queue or report call that
// follows it.
struct DirectoryEngine {
    diff_engine_t calls;
    ddiff_diff_t record;
};

DirectoryEngine *directory_of(diff_engine_t *e) { return reinterpret_cast<DirectoryEngine *>(e); }
ddiff_session_t *session_of(diff_engine_t *e) { return static_cast<ddiff_session_t *>(e->session); }

// Directories are listed by the titles of their coded files; -fname names
// belong to text files.
int directory_create(diff_engine_t *e, diff_settings_t *s)
{
    ddiff_session_t *session = nullptr;
    char **titles = nullptr;
    // The titles returned here become the engine's input names, so they replace any -fname names.
    int rc = ddiff_create_session(s->path_count, const_cast<char **>(s->paths), &titles, &session);
    e->session = session;
    e->input_names = titles;
    return rc;
}

int directory_compare(diff_engine_t *e, diff_settings_t *, int *identical)
{
    return ddiff_compare(session_of(e), identical);
}

int directory_init_stream(diff_engine_t *e) { return ddiff_init_diff_stream(session_of(e)); }

int directory_init_merge(diff_engine_t *e, diff_settings_t *s)
{
    // The merge report asks its questions through `diff_ask_proc` and prints each applied decision
    // through `diff_output_proc`; a null report makes this step answer 1.
    e->merge = ddiff_merge_init_report(session_of(e), s->out, s->directory_merge_mode, diff_ask_proc, diff_output_proc);
    return e->merge ? 0 : 1;
}

int directory_next(diff_engine_t *e, int *done)
{
    // The record is cleared before each fetch so that no field of the previous difference remains
    // in it.
    directory_of(e)->record = ddiff_diff_t{};
    return ddiff_get_next_diff(session_of(e), done, &directory_of(e)->record);
}

int directory_queue(diff_engine_t *e)
{
    return ddiff_merge_queue_diff(static_cast<ddiff_merge_report_t *>(e->merge), &directory_of(e)->record);
}

int directory_report(diff_engine_t *e, diff_settings_t *s)
{
    return diff_report_ddiff(session_of(e), &directory_of(e)->record, &s->report);
}

int directory_term(diff_engine_t *e, int result)
{
    return ddiff_merge_term(static_cast<ddiff_merge_report_t *>(e->merge), result);
}

void directory_destroy(diff_engine_t *e) { ddiff_destroy_session(session_of(e)); }

} // namespace

extern "C" int diff_run_dir(diff_settings_t *s)
{
    DirectoryEngine directory{};
    // Positional initialisation: the order must match the fields of diff_engine_t, with the
    // message numbers first and the three null slots left unset.
    directory.calls = {DIFF_MSG_DIRECTORIES_IDENTICAL,
                       kFirstDirectory,
                       kOtherDirectory,
                       nullptr,
                       nullptr,
                       nullptr,
                       directory_create,
                       directory_compare,
                       directory_init_stream,
                       directory_init_merge,
                       directory_next,
                       directory_queue,
                       directory_report,
                       directory_term,
                       directory_destroy};
    // `directory` is a local, so the session and record exist only for this one run.
    return diff_run_engine(&directory.calls, s);
}
