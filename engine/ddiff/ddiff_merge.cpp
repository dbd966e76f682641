// Directory merge: records of one name are collected into a group, each
// group is decided when the next begins, and the chosen entries are written
// to a new coded directory file.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>

#include "ks/fileutl.h"
#include "ddiff_internal.h"
#include "vexa/ddiff_merge_rules.h"

namespace {

constexpr int queue_size = 32;

} // namespace

struct ddiff_merge_report {
    void *context;
    stg_area_t *pool;
    ddiff_coded_file_t *output;
    // The file that `output` writes: beside its place until the merge ends
    // well, so that no signal or failure leaves part of it under its name.
    fileutl_new_t *result;
    char *output_path;
    ddiff_ask_proc_t ask;
    ddiff_output_proc_t output_proc;
    int mode;
    ddiff_diff_t queue[queue_size];
    int queue_count;
};

// The steps of the merge, called only from here. They have plain names
// because the Windows program exports them under these names.
extern "C" {
int decide_now(ddiff_merge_report_t *m);
int apply_unchanged(ddiff_merge_report_t *m, int automatic);
int single_change(ddiff_merge_report_t *m, int i, int automatic);
int conflict_merge(ddiff_merge_report_t *m);
int double_check(ddiff_merge_report_t *m);
int recreate_rename_outfile(ddiff_merge_report_t *m);
}

namespace {

using Merge = ddiff_merge_report_t;

// A scratch pool for texts read back from the output, released on every way
// out.
struct ScratchPool {
    stg_area_t *pool = stg_create_area(1024);
    ScratchPool() = default;
    ScratchPool(const ScratchPool &) = delete;
    ScratchPool &operator=(const ScratchPool &) = delete;
    ~ScratchPool() { stg_delete_area(&pool); }
};

// An answer of abort (given, or the answers ran out) ends the merge, and
// says so as the text merge does.
int aborted()
{
    ddiff::error(ddiff::ABORTING);
    return 1;
}

int report(Merge *m, const ddiff_diff_t *record, int base_kept, int automatic)
{
    return m->output_proc(m, m->context, record, base_kept, automatic) != 0;
}

enum class Pass { failed, applied, skipped };

// One question of the passes over changed objects, renames and removals.
Pass ask_and_apply(Merge *m, int i, int *default_answer)
{
    int answer = m->ask(m->context, &m->queue[i], *default_answer);
    if (answer == DDIFF_ANSWER_ABORT) {
        aborted();
        return Pass::failed;
    }
    if (answer != DDIFF_ANSWER_YES)
        return Pass::skipped;
    if (single_change(m, i, 0))
        return Pass::failed;
    *default_answer = DDIFF_ANSWER_NO;
    return Pass::applied;
}

// Asks about every record of `type` in queue order; -1 on failure, else the
// number applied.
int ask_pass(Merge *m, int type, int *default_answer)
{
    int applied = 0;
    for (int i = 0; i < m->queue_count; ++i) {
        if (m->queue[i].type != type)
            continue;
        Pass p = ask_and_apply(m, i, default_answer);
        if (p == Pass::failed)
            return -1;
        applied += p == Pass::applied;
    }
    return applied;
}

// Drops an unfinished result file; 1 after the message when it stays.
int discard(fileutl_new_t *file)
{
    if (!file)
        return 0;
    std::string temporary = file->temp_path;
    if (fileutl_new_discard(file) == 0)
        return 0;
    ddiff::cannot_remove(temporary.c_str(), errno);
    return 1;
}

} // namespace

// Keeps the first listing's entry of the group (nothing for additions).
int apply_unchanged(Merge *m, int automatic)
{
    const ddiff_diff_t &first = m->queue[0];
    if (!first.entry_0)
        return 0;
    if (ddiff_write_coded_file(m->output, first.entry_0))
        return 1;
    ddiff_diff_t kept = first;
    kept.type = DDIFF_UNCHANGED;
    return report(m, &kept, 1, automatic);
}

// Applies record i; asked first in mode 1 unless a question was already put.
int single_change(Merge *m, int i, int automatic)
{
    const ddiff_diff_t &record = m->queue[i];
    if (m->mode == DDIFF_MERGE_ASK_ALL && automatic) {
        int answer = m->ask(m->context, &record, DDIFF_ANSWER_YES);
        if (answer == DDIFF_ANSWER_NO)
            return apply_unchanged(m, 0);
        if (answer == DDIFF_ANSWER_ABORT)
            return aborted();
        automatic = 0;
    }
    // A removal writes nothing: the entry leaves the result.
    if (record.entry_k && ddiff_write_coded_file(m->output, record.entry_k))
        return 1;
    return report(m, &record, 0, automatic);
}

int conflict_merge(Merge *m)
{
    if (ddiff_merge_agree(m->queue, m->queue_count))
        return single_change(m, 0, 1);

    if (m->mode == DDIFF_MERGE_ABORT) {
        ddiff::error(ddiff::NO_AUTOMATIC);
        return aborted();
    }

    int default_answer = DDIFF_ANSWER_YES;
    bool any_addition = false;
    for (int i = 0; i < m->queue_count; ++i) {
        if (m->queue[i].type != DDIFF_ADDED)
            continue;
        any_addition = true;
        int answer = m->ask(m->context, &m->queue[i], default_answer);
        if (answer == DDIFF_ANSWER_ABORT)
            return aborted();
        if (answer == DDIFF_ANSWER_YES) {
            if (single_change(m, i, 0))
                return 1;
            default_answer = DDIFF_ANSWER_NO;
        } else if (answer != DDIFF_ANSWER_NO) {
            ddiff::error(ddiff::UNEXPECTED);
            return 1;
        }
    }
    if (any_addition)
        return 0;

    default_answer = DDIFF_ANSWER_YES;
    int changed = ask_pass(m, DDIFF_CHANGED, &default_answer);
    if (changed < 0)
        return 1;
    int renamed = ask_pass(m, DDIFF_RENAME, &default_answer);
    if (renamed < 0)
        return 1;
    if (changed + renamed > 0)
        return 0;
    int removed = ask_pass(m, DDIFF_REMOVED, &default_answer);
    if (removed < 0)
        return 1;
    if (removed > 0)
        return 0;
    return apply_unchanged(m, 0);
}

int decide_now(Merge *m)
{
    if (m->queue_count == 0)
        return 0;
    int changes = 0, at = 0;
    for (int i = 0; i < m->queue_count; ++i)
        if (m->queue[i].type != DDIFF_UNCHANGED) {
            ++changes;
            at = i;
        }
    int failed = changes == 0 ? apply_unchanged(m, 1) : changes == 1 ? single_change(m, at, 1) : conflict_merge(m);
    if (failed)
        return 1;
    m->queue_count = 0;
    return 0;
}

// Rewrites the result with every repeated name made unique as name.object
// (extended further while that is taken too). The rewrite is a new file
// that takes the old one's place only when it is whole.
int recreate_rename_outfile(Merge *m)
{
    ScratchPool scratch;
    stg_area_t *pool = scratch.pool;
    if (!pool) {
        ddiff::no_memory();
        return 1;
    }
    char *title = nullptr;
    ddiff_coded_file_t *in = nullptr;
    if (ddiff_open_coded_file(m->result->temp_path, pool, 0, &title, &in))
        return 1;
    fileutl_new_t *rewrite = fileutl_new_open(m->output_path);
    if (!rewrite) {
        ddiff::cannot_make_tmpfile(errno);
        ddiff_close_coded_file(in);
        return 1;
    }

    int failed = 0;
    ddiff_coded_file_t *out = nullptr;
    if (ddiff::adopt_output_stream(rewrite->stream, pool, title, &out)) {
        ddiff::error(ddiff::CANNOT_WRITE);
        failed = 1;
    } else {
        rewrite->stream = nullptr; // the coded file closes it now
        try {
            std::unordered_set<std::string> names;
            for (;;) {
                int status = 0;
                ddiff_entry_t *entry = ddiff_read_coded_file(in, pool, &status);
                if (status == 2)
                    break;
                if (status != 0) {
                    failed = 1;
                    break;
                }
                if (names.count(entry->name)) {
                    std::string renamed = std::string(entry->name) + "." + entry->object;
                    while (names.count(renamed))
                        renamed += std::string(".") + entry->object;
                    imsg_print(IMSG_WARNING, &directory_mgrs, ddiff::NAME_CONFLICT, entry->name, renamed.c_str());
                    entry->name = stg_area_strdup(pool, renamed.c_str());
                    if (!entry->name) {
                        ddiff::no_memory();
                        failed = 1;
                        break;
                    }
                }
                names.insert(entry->name);
                if (ddiff_write_coded_file(out, entry)) {
                    failed = 1;
                    break;
                }
            }
        } catch (...) {
            ddiff::no_memory();
            failed = 1;
        }
        failed = ddiff_close_coded_file(out) || failed;
    }
    ddiff_close_coded_file(in);
    if (failed) {
        discard(rewrite);
        return 1;
    }
    failed = discard(m->result);
    m->result = rewrite;
    return failed;
}

// Looks for any name that the result holds twice, and renames if so. Only
// hashes of the names are kept; a collision merely costs a rewrite that
// renames nothing.
int double_check(Merge *m)
{
    bool duplicate = false;
    int status = 0;
    {
        ScratchPool header;
        if (!header.pool) {
            ddiff::no_memory();
            return 1;
        }
        char *title = nullptr;
        ddiff_coded_file_t *in = nullptr;
        if (ddiff_open_coded_file(m->result->temp_path, header.pool, 0, &title, &in))
            return 1;
        try {
            std::unordered_set<uint64_t> names;
            std::hash<std::string_view> hash;
            while (!duplicate && status == 0) {
                // Entries are dropped a batch at a time.
                ScratchPool batch;
                if (!batch.pool) {
                    ddiff::no_memory();
                    status = 1;
                    break;
                }
                for (int i = 0; i < 4096 && !duplicate; ++i) {
                    ddiff_entry_t *entry = ddiff_read_coded_file(in, batch.pool, &status);
                    if (status != 0)
                        break;
                    duplicate = !names.insert(hash(entry->name)).second;
                }
            }
        } catch (...) {
            ddiff::no_memory();
            status = 1;
        }
        ddiff_close_coded_file(in);
    }
    if (duplicate)
        return recreate_rename_outfile(m);
    return status == 1;
}

namespace {

// The state lives in its own pool: release it through a copy of the handle.
void release(Merge *m)
{
    stg_area_t *pool = m->pool;
    stg_delete_area(&pool);
}

// Ends a failed merge: its unfinished output is removed.
int end_failed(Merge *m)
{
    ddiff_close_coded_file(m->output);
    discard(m->result);
    release(m);
    return 1;
}

} // namespace

extern "C" ddiff_merge_report_t *ddiff_merge_init_report(ddiff_session_t *, const char *output_path, int mode,
                                                         ddiff_ask_proc_t ask, ddiff_output_proc_t output)
{
    stg_area_t *pool = stg_create_area(1024);
    if (!pool) {
        ddiff::no_memory();
        return nullptr;
    }
    auto *m = static_cast<Merge *>(stg_alloc(pool, sizeof(Merge)));
    if (!m) {
        ddiff::no_memory();
        stg_delete_area(&pool);
        return nullptr;
    }
    std::memset(static_cast<void *>(m), 0, sizeof *m);
    m->pool = pool;
    m->mode = mode;
    if (!ask || !output) {
        ddiff::error(ddiff::NO_PROCEDURES);
        stg_delete_area(&pool);
        return nullptr;
    }
    m->ask = ask;
    m->output_proc = output;
    m->output_path = stg_area_strdup(pool, output_path);
    if (!m->output_path) {
        ddiff::no_memory();
        stg_delete_area(&pool);
        return nullptr;
    }
    m->result = fileutl_new_open(output_path);
    if (!m->result) {
        int err = errno;
        ddiff::cannot_open(output_path, err);
        ddiff::cannot_open(output_path, err);
        stg_delete_area(&pool);
        return nullptr;
    }
    // The title is the output's path.
    if (ddiff::adopt_output_stream(m->result->stream, pool, m->output_path, &m->output)) {
        ddiff::cannot_open(output_path, errno);
        discard(m->result);
        stg_delete_area(&pool);
        return nullptr;
    }
    m->result->stream = nullptr; // the coded file closes it
    m->queue_count = 0;
    return m;
}

extern "C" int ddiff_merge_change_mq(ddiff_merge_report_t *merge, int mode)
{
    merge->mode = mode;
    return 0;
}

extern "C" int ddiff_merge_queue_diff(ddiff_merge_report_t *merge, const ddiff_diff_t *record)
{
    try {
        if (merge->queue_count > 0 && ddiff_merge_starts_group(&merge->queue[0], record) && decide_now(merge))
            return 1;
        if (merge->queue_count == queue_size) {
            ddiff::error(ddiff::UNEXPECTED);
            return 1;
        }
        merge->queue[merge->queue_count++] = *record;
        return 0;
    } catch (...) {
        ddiff::no_memory();
        return 1;
    }
}

extern "C" int ddiff_merge_term(ddiff_merge_report_t *merge, int failed)
{
    if (!merge)
        return 1;
    if (failed || decide_now(merge))
        return end_failed(merge);
    if (ddiff_close_coded_file(merge->output)) {
        merge->output = nullptr;
        return end_failed(merge);
    }
    merge->output = nullptr;
    // From here a failure leaves the output as it was written.
    int result;
    try {
        result = double_check(merge);
    } catch (...) {
        ddiff::no_memory();
        result = 1;
    }
    if (fileutl_new_commit(merge->result) != 0) {
        ddiff::cannot_open(merge->output_path, errno);
        result = 1;
    }
    merge->result = nullptr;
    release(merge);
    return result;
}

struct ddiff_name_set {
    std::unordered_set<std::string> names; // nodes: the texts stay put
};

extern "C" ddiff_name_set_t *ddiff_name_set_create(void) { return new (std::nothrow) ddiff_name_set_t; }

extern "C" void ddiff_name_set_destroy(ddiff_name_set_t *set) { delete set; }

extern "C" const char *ddiff_merge_unique_name(ddiff_name_set_t *set, const char *name, const char *object)
{
    try {
        std::string unique(name ? name : "");
        if (set->names.count(unique)) {
            std::string suffix = std::string(".") + (object ? object : "");
            unique += suffix;
            while (set->names.count(unique))
                unique += suffix;
        }
        return set->names.insert(std::move(unique)).first->c_str();
    } catch (...) {
        return nullptr;
    }
}

// A group holds the records of one base entry, or the additions of one name.
// A record of another base entry (such as a rename found from the other
// side) or an addition after base records, or the reverse, starts a new one.
extern "C" int ddiff_merge_starts_group(const ddiff_diff_t *first_p, const ddiff_diff_t *record_p)
{
    const ddiff_diff_t &first = *first_p, &record = *record_p;
    if (record.k == 1)
        return true;
    bool first_added = first.type == DDIFF_ADDED, record_added = record.type == DDIFF_ADDED;
    if (first_added != record_added)
        return true;
    if (first_added)
        return std::strcmp(first.entry_k->name, record.entry_k->name) != 0;
    return first.entry_0 != record.entry_0;
}

extern "C" int ddiff_merge_agree(const ddiff_diff_t *queue, int count)
{
    const ddiff_diff_t &first = queue[0];
    bool agree = first.type == DDIFF_REMOVED || first.type == DDIFF_ADDED || first.type == DDIFF_CHANGED;
    for (int i = 1; agree && i < count; ++i) {
        const ddiff_diff_t &r = queue[i];
        agree = r.type == first.type &&
            (r.type == DDIFF_REMOVED || std::strcmp(r.entry_k->object, first.entry_k->object) == 0);
    }
    return agree;
}
