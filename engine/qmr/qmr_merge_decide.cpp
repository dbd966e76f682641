// Grouping of difference records and the automatic decision of a group.
// The command-line merge and the diff class library both go through here.
#include <cstring>

#include "qmr_internal.h"
#include "vexa/qmr_merge_decide.h"

namespace {

bool is_insert(int type) { return type == QMR_INSERT || type == QMR_MOVED_INSERT; }
bool is_delete(int type) { return type == QMR_DELETE || type == QMR_MOVED_DELETE; }

// Two queued records propose the same thing: same ranges, same type, and
// for changes and inserts the same contributor bytes.
bool identical(qmr_session_t *session, const qmr_diff_t &a, const qmr_diff_t &b)
{
    if (a.base_first != b.base_first || a.base_last != b.base_last || a.type != b.type ||
        a.contrib_last - a.contrib_first != b.contrib_last - b.contrib_first)
        return false;
    if (a.type != QMR_CHANGE && !is_insert(a.type))
        return true;
    int saved = session->convert;
    session->convert = 0;
    bool same = true;
    for (int i = 0; same && i <= a.contrib_last - a.contrib_first; ++i) {
        const char *ta = qmr_get_line_text(session, a.contrib, a.contrib_first + i);
        const char *tb = qmr_get_line_text(session, b.contrib, b.contrib_first + i);
        same = (ta == tb) || (ta && tb && std::strcmp(ta, tb) == 0);
    }
    session->convert = saved;
    return same;
}

// Slot index of the candidate of automatic decision, or -1.
int find_candidate(qmr_session_t *session, const qmr_merge_queue_t *q)
{
    int candidate = -1;
    bool inserts_only = true;
    for (int k = 1; k < q->file_count; ++k) {
        const qmr_diff_t &r = q->slots[k];
        if (r.type == -1)
            continue;
        if (!is_insert(r.type)) {
            inserts_only = false;
            break;
        }
        if (candidate >= 0 && !identical(session, q->slots[candidate], r)) {
            inserts_only = false;
            break;
        }
        candidate = k;
    }
    if (inserts_only && candidate >= 0)
        return candidate;
    candidate = -1;
    for (int k = 1; k < q->file_count; ++k) {
        const qmr_diff_t &r = q->slots[k];
        if (r.type != QMR_CHANGE && !is_delete(r.type))
            continue;
        if (candidate >= 0 && !identical(session, q->slots[candidate], r))
            return -1;
        candidate = k;
    }
    return candidate;
}

} // namespace

extern "C" void qmr_merge_queue_empty(qmr_merge_queue_t *q)
{
    for (int k = 1; k < q->file_count; ++k)
        q->slots[k].type = -1;
    q->queued = 0;
    q->insert_group = 0;
    q->conflict = 0;
}

extern "C" void qmr_merge_queue_start(qmr_merge_queue_t *q, int file_count, int start)
{
    q->file_count = file_count > QMR_MAX_FILES ? QMR_MAX_FILES : file_count;
    q->group_start = start;
    q->group_end = (unsigned)start;
    qmr_merge_queue_empty(q);
}

extern "C" int qmr_merge_queue_before(qmr_merge_queue_t *q, const qmr_diff_t *record, int *restart, int *conflict)
{
    const qmr_diff_t &r = *record;
    bool r_insert = is_insert(r.type);

    *conflict = 0;
    if (q->insert_group && r.type == QMR_CHANGE && q->group_end + 1 == (unsigned)r.base_first) {
        // The queued inserts lie directly before the changed lines.
        q->conflict = 1;
    } else if (r_insert && q->queued > 0 && !q->insert_group && q->group_end == (unsigned)r.base_first) {
        for (int k = 1; k < q->file_count; ++k) {
            if (k != r.contrib && q->slots[k].type != QMR_UNCHANGED) {
                *conflict = 1;
                break;
            }
        }
    }

    *restart = 0;
    if (r.base_first == q->group_start)
        return (q->queued > 0 && (r_insert ? 1 : 0) != q->insert_group) || q->slots[r.contrib].type != -1;
    *restart = 1;
    return 1;
}

extern "C" void qmr_merge_queue_restart(qmr_merge_queue_t *q, const qmr_diff_t *record)
{
    qmr_merge_queue_empty(q);
    q->group_start = record->base_first;
    q->group_end = (unsigned)record->base_first;
}

extern "C" void qmr_merge_queue_add(qmr_merge_queue_t *q, const qmr_diff_t *record, int conflict)
{
    const qmr_diff_t &r = *record;
    q->slots[r.contrib] = r;
    ++q->queued;
    q->insert_group = is_insert(r.type) ? 1 : 0;
    if ((unsigned)r.base_last > q->group_end)
        q->group_end = (unsigned)r.base_last;
    if (conflict)
        q->conflict = 1;
}

extern "C" int qmr_merge_decide(qmr_session_t *session, qmr_merge_queue_t *q, int mode, int *candidate, int *conflict)
{
    *candidate = -1;
    *conflict = 0;
    if (q->queued == 0)
        return QMR_DECIDE_EMPTY;
    int c = q->conflict;
    q->conflict = 0;

    bool all_queued = true;
    bool all_unchanged = true;
    for (int k = 1; k < q->file_count; ++k) {
        if (q->slots[k].type == -1)
            all_queued = false;
        if (q->slots[k].type != QMR_UNCHANGED)
            all_unchanged = false;
    }
    if (all_unchanged)
        return QMR_DECIDE_UNCHANGED;

    *candidate = find_candidate(session, q);
    if (all_queued)
        c = 0;
    *conflict = c;
    if (*candidate >= 0 && !c && q->file_count > 2 && mode != QMR_MERGE_ASK_ALL &&
        (mode != QMR_MERGE_AUTO_LAST || *candidate == q->file_count - 1))
        return QMR_DECIDE_AUTOMATIC;
    return QMR_DECIDE_OPEN;
}
