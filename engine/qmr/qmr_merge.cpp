// Text merge: turns the difference stream into a merged file, deciding each
// group of records automatically, by asking, or by aborting.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "ks/fileutl.h"
#include "ks/imsg.h"
#include "ks/stg.h"
#include "qmr_internal.h"
#include "qmr_merge_points.h"
#include "vexa/qmr.h"

struct qmr_merge_report {
    qmr_session_t *session;
    FILE *base_stream;
    const char *base_path;
    qmr_ask_proc_t ask;
    qmr_output_proc_t output;
    char *output_path;
    FILE *output_stream; // the new output's stream while it is open
    int mode;
    int base_index;
    // The stream's merge points, and the part being decided: its range,
    // flags and one slot per contributor.
    qmr_merge_grouper_t *grouper;
    qmr_merge_queue_t q;
    // Records waiting to be shown, with their groups' ids (there while
    // `show` is set).
    qmr_show_proc_t show;
    void *show_data;
    struct Unshown {
        qmr_diff_t record;
        long group;
        bool shown; // shown early, with a merge point that it is a later part of
    };
    std::deque<Unshown> *unshown;
    long handed_through; // the last group whose part was taken
    // The output's last line has no line end yet; the line end of the
    // line before it.
    int open_line;
    const char *line_end;
    // The output, written beside its place until the merge succeeds: no
    // signal or failure leaves part of it under its name.
    fileutl_new_t *result_file;
};

namespace {

bool is_insert(int type) { return type == QMR_INSERT || type == QMR_MOVED_INSERT; }
bool is_delete(int type) { return type == QMR_DELETE || type == QMR_MOVED_DELETE; }

// Range text of a decision message; one buffer that each use overwrites.
const char *range_text(int first, int last)
{
    static char buffer[64];
    if (first == last)
        imsg_snprintf(buffer, sizeof buffer, &text_file_delta_mgrs, QMR_MSG_LINE, first);
    else
        imsg_snprintf(buffer, sizeof buffer, &text_file_delta_mgrs, QMR_MSG_LINES, first, last);
    return buffer;
}

int write_failed(const char *path)
{
    imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, path, imsg_strerror(errno));
    return 1;
}

// The output's last line has no line end yet: the line end of the line
// before it ends it now, before more text follows. A chosen text that lacks
// its final line end gets one where lines follow.
int end_open_line(qmr_merge_report_t *m)
{
    if (!m->open_line)
        return 0;
    m->open_line = 0;
    if (std::fputs(m->line_end, m->output_stream) == EOF)
        return write_failed(m->output_path);
    return 0;
}

// Notes whether the text written last, of n bytes, left its line open.
void note_line_end(qmr_merge_report_t *m, const char *text, size_t n)
{
    if (n == 0)
        return;
    m->open_line = text[n - 1] != '\n';
    if (!m->open_line)
        m->line_end = n > 1 && text[n - 2] == '\r' ? "\r\n" : "\n";
}

// Writes n bytes of text to the output.
int put_text(qmr_merge_report_t *m, const char *text, size_t n)
{
    if (n == 0)
        return 0;
    if (end_open_line(m))
        return 1;
    if (std::fwrite(text, 1, n, m->output_stream) != n)
        return write_failed(m->output_path);
    note_line_end(m, text, n);
    return 0;
}

// Copies at most `most` lines of the base, from where its stream stands,
// to the output, each line whole; *copied gets their count.
int copy_base_lines(qmr_merge_report_t *m, unsigned long most, unsigned long *copied)
{
    char *line = nullptr;
    size_t room = 0;
    ssize_t n = 0;
    int failed = 0;
    *copied = 0;
    while (*copied < most && (n = getline(&line, &room, m->base_stream)) > 0) {
        if (put_text(m, line, (size_t)n)) {
            failed = 1;
            break;
        }
        ++*copied;
    }
    std::free(line);
    if (!failed && std::ferror(m->base_stream)) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, m->base_path, imsg_strerror(errno));
        failed = 1;
    }
    return failed;
}

// Copies the common prefix (P complete lines) from the start of the base
// file to the output; its last line may be the base's last, without a
// line end. An empty prefix copies nothing.
int copy_prefix(qmr_merge_report_t *m)
{
    if (!m->output_stream)
        return 0;
    if (std::fseek(m->base_stream, 0, SEEK_SET) != 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, m->base_path, imsg_strerror(errno));
        return 1;
    }
    const unsigned long prefix = m->session->prefix_lines;
    unsigned long copied = 0;
    if (copy_base_lines(m, prefix, &copied))
        return 1;
    if (copied < prefix) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_UNEXPECTED_EOF, m->base_path);
        return 1;
    }
    return 0;
}

// Copies the common suffix (its bytes at the end of the base file).
int copy_suffix(qmr_merge_report_t *m)
{
    if (!m->output_stream)
        return 0;
    off_t suffix = (off_t)m->session->suffix_bytes[m->base_index];
    if (fseeko(m->base_stream, -suffix, SEEK_END) != 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, m->base_path, imsg_strerror(errno));
        return 1;
    }
    unsigned long copied = 0;
    return copy_base_lines(m, (unsigned long)-1, &copied);
}

int apply(qmr_merge_report_t *m, const qmr_diff_t &r, int automatic)
{
    int number = r.contrib + 1;
    switch (r.type) {
    case QMR_UNCHANGED: return m->output(m, m->session, &r, 1, automatic);
    case QMR_CHANGE:
        imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_APPLY_CHANGE, number,
                   range_text(r.contrib_first, r.contrib_last));
        return m->output(m, m->session, &r, 0, automatic);
    case QMR_INSERT:
    case QMR_MOVED_INSERT:
        imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_APPLY_INSERT, number,
                   range_text(r.contrib_first, r.contrib_last));
        return m->output(m, m->session, &r, 0, automatic);
    default:
        imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_APPLY_DELETE, number,
                   range_text(r.base_first, r.base_last));
        return 0;
    }
}

int aborted()
{
    imsg_print(IMSG_WARNING, &text_file_delta_mgrs, QMR_MSG_ABORTING);
    return 1;
}

int finish_group(qmr_merge_report_t *m)
{
    qmr_merge_queue_empty(&m->q);
    imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_SEPARATOR);
    return 0;
}

// Nothing of the part was taken: the base's own lines stay. The record
// keeps its slot's range, so the writer does not mistake a declined change
// of the favoured contributor for its unchanged wording.
int keep_original(qmr_merge_report_t *m, const qmr_diff_t &last_seen)
{
    qmr_diff_t keep = last_seen;
    keep.type = QMR_UNCHANGED;
    imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_KEEP_ORIGINAL, range_text(keep.base_first, keep.base_last));
    return apply(m, keep, 0);
}

// One part asked about as the group it is: each record in turn, its answer
// applied at once.
int ask_part(qmr_merge_report_t *m)
{
    if (m->q.insert_group) {
        int answer_default = IMSG_ANSWER_YES;
        for (int k = 1; k < m->q.file_count; ++k) {
            const qmr_diff_t &r = m->q.slots[k];
            if (!is_insert(r.type))
                continue;
            int answer = m->ask(m->session, &r, answer_default);
            if (answer == IMSG_ANSWER_ABORT)
                return aborted();
            if (answer == IMSG_ANSWER_YES) {
                if (apply(m, r, 0))
                    return 1;
                answer_default = IMSG_ANSWER_NO;
            }
        }
        return finish_group(m);
    }

    const qmr_diff_t *last_seen = nullptr;
    bool accepted = false;
    for (int k = 1; k < m->q.file_count; ++k) {
        const qmr_diff_t &r = m->q.slots[k];
        if (r.type == -1)
            continue;
        last_seen = &r;
        if (r.type == QMR_UNCHANGED)
            continue;
        if (accepted && is_delete(r.type))
            continue;
        int answer = m->ask(m->session, &r, accepted ? IMSG_ANSWER_NO : IMSG_ANSWER_YES);
        if (answer == IMSG_ANSWER_ABORT)
            return aborted();
        if (answer == IMSG_ANSWER_YES) {
            if (apply(m, r, 0))
                return 1;
            accepted = true;
        }
    }
    if (!accepted && last_seen && keep_original(m, *last_seen))
        return 1;
    return finish_group(m);
}

// A merge point of several parts, whose edits reach from one part to
// another (a move): each contributor is asked once, about its first record
// there, and its answer holds in every part. One contributor is taken: a
// second would put the moved lines in twice, where they went and, with
// its own lines of their old place, where they were.
int ask_point(qmr_merge_report_t *m, qmr_merge_point_t &point)
{
    for (int k = 1; k < m->q.file_count && point.taken < 0; ++k) {
        const qmr_diff_t *first = nullptr;
        for (const auto &part : point.parts) {
            const qmr_diff_t &r = part.slots[k];
            if (r.type != -1 && r.type != QMR_UNCHANGED) {
                first = &r;
                break;
            }
        }
        if (!first)
            continue;
        int answer = m->ask(m->session, first, IMSG_ANSWER_YES);
        if (answer == IMSG_ANSWER_ABORT)
            return aborted();
        if (answer == IMSG_ANSWER_YES)
            point.taken = k;
    }
    return 0;
}

// Applies, in one part, the edit of the contributor taken for its merge
// point; where it has none there, the base's lines stay.
int apply_taken(qmr_merge_report_t *m, const qmr_merge_point_t &point)
{
    const int k = point.taken;
    const qmr_diff_t *r = k > 0 ? &m->q.slots[k] : nullptr;
    if (r && r->type != -1 && r->type != QMR_UNCHANGED) {
        if (apply(m, *r, 0))
            return 1;
    } else if (!m->q.insert_group) {
        const qmr_diff_t *last_seen = nullptr;
        for (int j = 1; j < m->q.file_count; ++j)
            if (m->q.slots[j].type != -1)
                last_seen = &m->q.slots[j];
        if (last_seen && keep_original(m, *last_seen))
            return 1;
    }
    return finish_group(m);
}

// Decides one part of a merge point: the point's decision is taken at its
// first part and kept for the others.
int decide_part(qmr_merge_report_t *m, const qmr_merge_part_ref_t &ref)
{
    qmr_merge_point_t &point = *ref.point;
    if (ref.index == 0) {
        point.outcome = qmr_merge_decide_point(m->session, point, m->mode, &point.candidate, &point.against);
        if (point.outcome < 0)
            return 0;
        if (point.outcome == QMR_DECIDE_UNCHANGED) {
            int rc = apply(m, m->q.slots[1], 1);
            qmr_merge_queue_empty(&m->q);
            return rc;
        }
        if (point.outcome == QMR_DECIDE_OPEN) {
            if (m->mode == QMR_MERGE_AUTO_ABORT) {
                imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_NO_AUTOMATIC);
                return aborted();
            }
            if (point.parts.size() == 1)
                return ask_part(m);
            if (ask_point(m, point))
                return 1;
        }
    }
    if (point.outcome == QMR_DECIDE_AUTOMATIC) {
        imsg_print(IMSG_OUTPUT, &text_file_delta_mgrs, QMR_MSG_AUTOMATIC);
        if (apply(m, m->q.slots[point.candidate], 1))
            return 1;
        return finish_group(m);
    }
    return apply_taken(m, point);
}

// Shows the waiting records of groups up to `id`.
int show_through(qmr_merge_report_t *m, long id)
{
    while (m->show && !m->unshown->empty() && m->unshown->front().group <= id) {
        if (!m->unshown->front().shown && m->show(m->show_data, &m->unshown->front().record))
            return 1;
        m->unshown->pop_front();
    }
    return 0;
}

// Shows a part's records before its decision; at a merge point's first
// part, the records of its later parts too, since its questions are about
// them as well.
int show_part(qmr_merge_report_t *m, const qmr_merge_part_ref_t &ref)
{
    const qmr_merge_point_t &point = *ref.point;
    if (show_through(m, point.groups[(size_t)ref.index].second))
        return 1;
    if (ref.index != 0 || !m->show)
        return 0;
    for (size_t i = 1; i < point.groups.size(); ++i) {
        for (auto &u : *m->unshown) {
            if (u.group > point.groups[i].second)
                break;
            if (u.group >= point.groups[i].first && !u.shown) {
                if (m->show(m->show_data, &u.record))
                    return 1;
                u.shown = true;
            }
        }
    }
    return 0;
}

// Decides every part that the grouper has ready. A group's records are
// shown before its decision, and no record before the decision of the group
// ahead of its own, as when every group was decided as soon as it ended.
int decide_ready(qmr_merge_report_t *m)
{
    qmr_merge_part_ref_t ref;
    int rc;
    while ((rc = qmr_grouper_take(m->grouper, &ref)) == 1) {
        m->q = ref.queue();
        m->handed_through = ref.point->groups[(size_t)ref.index].second;
        if (show_part(m, ref) || decide_part(m, ref))
            return 1;
    }
    if (rc < 0)
        return qmr_no_memory();
    // Every part taken is decided by now.
    return show_through(m, m->handed_through + 1);
}

int default_ask(qmr_session_t *, const qmr_diff_t *record, int default_answer)
{
    int index;
    if (record->type == QMR_CHANGE)
        index = QMR_MSG_ASK_CHANGE;
    else if (is_insert(record->type))
        index = QMR_MSG_ASK_INSERT;
    else if (is_delete(record->type))
        index = QMR_MSG_ASK_DELETE;
    else
        return IMSG_ANSWER_YES;
    char question[256];
    imsg_snprintf(question, sizeof question, &text_file_delta_mgrs, index, record->contrib + 1);
    return imsg_prompt_yes_no(0, question, 13, default_answer);
}

int write_lines(qmr_merge_report_t *m, int file, int first, int last)
{
    for (int line = first; line <= last; ++line) {
        const char *text = qmr_get_line_text(m->session, file, line);
        if (text && put_text(m, text, std::strlen(text)))
            return 1;
    }
    return 0;
}

int default_output(qmr_merge_report_t *m, qmr_session_t *session, const qmr_diff_t *record, int base_lines, int)
{
    if (!m->output_stream)
        return 0;
    int saved = session->convert;
    session->convert = 0;
    int rc;
    if (!base_lines) {
        rc = write_lines(m, record->contrib, record->contrib_first, record->contrib_last);
    } else if (m->base_index > 0 && m->q.slots[m->base_index].type == QMR_UNCHANGED) {
        // The favoured contributor's own wording of the unchanged lines. Its
        // change or deletion would not be base text: file 0's lines then.
        const qmr_diff_t &own = m->q.slots[m->base_index];
        rc = write_lines(m, m->base_index, own.contrib_first, own.contrib_last);
    } else {
        rc = write_lines(m, 0, record->base_first, record->base_last);
    }
    session->convert = saved;
    return rc;
}

// The base as the session read it: from the session's copy when the file
// had to be copied, else from its path, which must still name a regular
// file. Null after the message.
FILE *open_base(const qmr_file_t *base)
{
    int fd = -1;
    if (base->copied && base->stream) {
        fd = dup(fileno(base->stream));
        if (fd < 0)
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_OPEN, base->path, imsg_strerror(errno));
    } else {
        struct stat st;
        fd = qmr_open_regular(base->path, &st);
    }
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "rb");
    if (!stream) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_OPEN, base->path, imsg_strerror(errno));
        close(fd);
    }
    return stream;
}

// Removes the unfinished output; only a file this merge created.
int discard_output(qmr_merge_report_t *m)
{
    m->output_stream = nullptr; // closed with the output
    if (!m->result_file)
        return 0;
    std::string temporary = m->result_file->temp_path;
    int failed = fileutl_new_discard(m->result_file);
    m->result_file = nullptr;
    if (failed) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_REMOVE, temporary.c_str(), imsg_strerror(errno));
        return 1;
    }
    return 0;
}

void free_state(qmr_merge_report_t *m)
{
    if (m->grouper)
        qmr_grouper_destroy(m->grouper);
    delete m->unshown;
    if (m->base_stream)
        std::fclose(m->base_stream);
    discard_output(m);
    stg_free(m->output_path);
    stg_free(m);
}

} // namespace

extern "C" qmr_merge_report_t *qmr_merge_init_report(qmr_session_t *session, const char *output_path, int mode,
                                                     qmr_ask_proc_t ask, qmr_output_proc_t output, int base_index)
{
    auto *m = static_cast<qmr_merge_report_t *>(stg_malloc(sizeof(qmr_merge_report_t)));
    if (!m) {
        qmr_no_memory();
        return nullptr;
    }
    std::memset(m, 0, sizeof *m);
    m->session = session;
    m->handed_through = -1;
    m->line_end = "\n";
    m->mode = mode;
    m->q.file_count = session->count;
    if (m->q.file_count > QMR_MAX_FILES)
        m->q.file_count = QMR_MAX_FILES;
    m->base_index = (base_index >= 0 && base_index < m->q.file_count) ? base_index : 0;
    m->base_path = session->files[m->base_index].path;
    m->ask = ask ? ask : default_ask;
    m->output = output ? output : default_output;
    m->output_path = stg_strdup(output ? "" : (output_path ? output_path : ""));
    if (!m->output_path) {
        qmr_no_memory();
        stg_free(m);
        return nullptr;
    }

    m->base_stream = open_base(&session->files[m->base_index]);
    if (!m->base_stream) {
        free_state(m);
        return nullptr;
    }
    qmr_merge_queue_empty(&m->q);

    if (!output) {
        m->result_file = fileutl_new_open(m->output_path);
        if (!m->result_file) {
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_OPEN, m->output_path, imsg_strerror(errno));
            free_state(m);
            return nullptr;
        }
        m->output_stream = m->result_file->stream;
        if (copy_prefix(m)) {
            discard_output(m);
            free_state(m);
            return nullptr;
        }
    }
    m->grouper = qmr_grouper_create(session, m->q.file_count, (int)session->prefix_lines, mode);
    if (!m->grouper) {
        qmr_no_memory();
        free_state(m);
        return nullptr;
    }
    return m;
}

extern "C" int qmr_merge_set_show(qmr_merge_report_t *m, qmr_show_proc_t show, void *data)
{
    if (!m)
        return 1;
    if (show && !m->unshown) {
        m->unshown = new (std::nothrow) std::deque<qmr_merge_report::Unshown>();
        if (!m->unshown)
            return qmr_no_memory();
    } else if (!show && m->unshown) {
        m->unshown->clear(); // no longer shown
    }
    m->show = show;
    m->show_data = data;
    return 0;
}

extern "C" void qmr_merge_change_mq(qmr_merge_report_t *merge, int mode)
{
    if (merge) {
        merge->mode = mode;
        if (merge->grouper)
            qmr_grouper_set_join_mode(merge->grouper, mode);
    }
}

extern "C" int qmr_merge_queue_diff(qmr_merge_report_t *m, const qmr_diff_t *record)
{
    if (!m || !record || record->contrib < 1 || record->contrib >= m->q.file_count)
        return 1;
    if (qmr_grouper_add(m->grouper, record))
        return qmr_no_memory();
    if (m->show) {
        try {
            m->unshown->push_back({*record, qmr_grouper_last_added(m->grouper), false});
        } catch (const std::bad_alloc &) {
            return qmr_no_memory();
        }
    }
    return decide_ready(m);
}

extern "C" int qmr_merge_term(qmr_merge_report_t *m, int failed)
{
    if (!m)
        return 1;
    int result = 0;
    if (!failed) {
        if (qmr_grouper_end(m->grouper))
            result = qmr_no_memory();
        else if (decide_ready(m) || copy_suffix(m))
            result = 1;
    }
    if (!failed && !result && m->output_stream) {
        // A full disk or a size limit shows up here at the latest.
        FILE *out = m->output_stream;
        m->output_stream = m->result_file->stream = nullptr;
        int flush_failed = std::fflush(out) != 0 || std::ferror(out);
        int saved = errno;
        int close_failed = std::fclose(out) != 0;
        if (flush_failed || close_failed) {
            if (flush_failed)
                errno = saved;
            write_failed(m->output_path);
            result = 1;
        }
    }
    if (!failed && !result && m->result_file) {
        // Only now does the result take its name, never over a file that
        // came meanwhile.
        int committed = fileutl_new_commit(m->result_file);
        m->result_file = nullptr;
        if (committed != 0) {
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_OPEN, m->output_path, imsg_strerror(errno));
            result = 1;
        }
    }
    if (failed || result) {
        discard_output(m);
        result = 1;
    }
    free_state(m);
    return result;
}
