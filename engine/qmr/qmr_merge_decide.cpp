// Grouping of difference records and the automatic decision of a group.
// The command-line merge and the diff class library both go through here.
#include <cstring>
#include <deque>
#include <new>
#include <vector>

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
    q->joined = 0;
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
    if (all_queued && !q->joined)
        c = 0;
    *conflict = c;
    if (*candidate >= 0 && !c && q->file_count > 2 && mode != QMR_MERGE_ASK_ALL &&
        (mode != QMR_MERGE_AUTO_LAST || *candidate == q->file_count - 1))
        return QMR_DECIDE_AUTOMATIC;
    return QMR_DECIDE_OPEN;
}

namespace {

bool has_own_lines(int type) { return type == QMR_UNCHANGED || type == QMR_CHANGE || is_insert(type); }
// The record that a contributor gives for a base run (the rest are inserts).
bool is_run_record(int type) { return !is_insert(type); }

// A group waiting for its decision, its records apart.
struct Held {
    int group_start;
    unsigned group_end;
    int queued;
    int insert_group;
    int conflict;
    int has_conflict; // -1 not yet known
};

// Groups that may yet be joined into one: consecutive ids.
struct Segment {
    long first, last;
    int joined; // -1 not yet known
};

} // namespace

struct qmr_merge_grouper {
    qmr_session_t *session;
    int n;
    qmr_merge_queue_t q; // the group being filled
    long filling;        // its id; -1 when the queue is empty
    long next_id;
    long taken_through; // the last group id handed out
    bool ended;
    // Complete groups not handed out yet (and a front part handed out):
    // held[i] has the id first_id + i and the records at (n - 1) * i.
    std::vector<Held> held;
    std::vector<qmr_diff_t> records;
    long first_id;
    size_t handed;
    std::deque<Segment> segments; // every held group and the one being filled
    // Per contributor: the group of its last record when that record was an
    // edit (its edit may go on), else -1; the type and base line of that
    // record.
    long open_edit[QMR_MAX_FILES];
    int last_type[QMR_MAX_FILES];
    int last_base_first[QMR_MAX_FILES];
};

namespace {

void load(const qmr_merge_grouper_t *g, size_t i, qmr_merge_queue_t *q)
{
    const Held &h = g->held[i];
    qmr_merge_queue_start(q, g->n, h.group_start);
    q->group_end = h.group_end;
    q->queued = h.queued;
    q->insert_group = h.insert_group;
    q->conflict = h.conflict;
    std::memcpy(q->slots + 1, &g->records[(size_t)(g->n - 1) * i], sizeof(qmr_diff_t) * (size_t)(g->n - 1));
}

const qmr_diff_t &record_of(const qmr_merge_grouper_t *g, size_t i, int k)
{
    return g->records[(size_t)(g->n - 1) * i + (size_t)(k - 1)];
}

size_t index_of(const qmr_merge_grouper_t *g, long id) { return (size_t)(id - g->first_id); }

// Whether the held group would not be decided alone for want of a single
// candidate, whatever the mode.
bool has_conflict(qmr_merge_grouper_t *g, size_t i)
{
    Held &h = g->held[i];
    if (h.has_conflict < 0) {
        qmr_merge_queue_t q;
        load(g, i, &q);
        int candidate, conflict;
        int outcome = qmr_merge_decide(g->session, &q, QMR_MERGE_AUTO, &candidate, &conflict);
        h.has_conflict = outcome != QMR_DECIDE_EMPTY && outcome != QMR_DECIDE_UNCHANGED && (candidate < 0 || conflict);
    }
    return h.has_conflict != 0;
}

// The group being filled is complete: it waits with the others.
void complete(qmr_merge_grouper_t *g)
{
    if (g->q.queued == 0)
        return;
    g->held.push_back(Held{g->q.group_start, g->q.group_end, g->q.queued, g->q.insert_group, g->q.conflict, -1});
    g->records.insert(g->records.end(), g->q.slots + 1, g->q.slots + g->n);
    g->filling = -1;
}

// The group being filled and the group `id` are parts of one edit: every
// segment from the one that holds `id` on becomes one.
void join(qmr_merge_grouper_t *g, long id)
{
    auto &s = g->segments;
    while (s.size() >= 2 && s[s.size() - 2].last >= id) {
        s[s.size() - 2].last = s.back().last;
        s.pop_back();
    }
    s.back().joined = -1;
}

// The stream gives a base run's records in this order: inserts, then
// changes and deletions by contributor, then unchanged records by
// contributor. So a change or deletion of contributor c tells that every
// contributor before c without a change or deletion at this run left it
// unchanged, and an unchanged record tells it of all: their edits end.
void end_edits(qmr_merge_grouper_t *g, const qmr_diff_t &r)
{
    if (!is_run_record(r.type))
        return;
    for (int j = 1; j < g->n; ++j) {
        if (j == r.contrib || g->open_edit[j] < 0)
            continue;
        bool at_this_run = is_run_record(g->last_type[j]) && g->last_base_first[j] == r.base_first;
        if (!at_this_run && (r.type == QMR_UNCHANGED || j < r.contrib))
            g->open_edit[j] = -1;
    }
}

// No later record can join the segment.
bool is_final(const qmr_merge_grouper_t *g, const Segment &s)
{
    if (g->filling >= 0 && s.last >= g->filling)
        return false;
    if (g->ended)
        return true;
    for (int k = 1; k < g->n; ++k)
        if (g->open_edit[k] >= 0 && g->open_edit[k] <= s.last)
            return false;
    return true;
}

// The records of the segment's groups as one group: one record per
// contributor over the whole region.
void combine(const qmr_merge_grouper_t *g, const Segment &s, qmr_merge_queue_t *q)
{
    size_t first = index_of(g, s.first), last = index_of(g, s.last);
    bool inserts_only = true;
    int span_first = 0, span_last = 0;
    for (size_t i = first; i <= last; ++i) {
        if (g->held[i].insert_group)
            continue;
        for (int k = 1; k < g->n; ++k) {
            const qmr_diff_t &r = record_of(g, i, k);
            if (r.type == -1 || is_insert(r.type))
                continue;
            if (inserts_only || r.base_first < span_first)
                span_first = r.base_first;
            if (inserts_only || r.base_last > span_last)
                span_last = r.base_last;
            inserts_only = false;
        }
    }
    qmr_merge_queue_start(q, g->n, g->held[first].group_start);
    for (int k = 1; k < g->n; ++k) {
        const qmr_diff_t *head = nullptr, *tail = nullptr;
        const qmr_diff_t *own_first = nullptr, *own_last = nullptr;
        bool unchanged = true, moved = true;
        for (size_t i = first; i <= last; ++i) {
            const qmr_diff_t &r = record_of(g, i, k);
            if (r.type == -1)
                continue;
            if (!head)
                head = &r;
            tail = &r;
            unchanged &= r.type == QMR_UNCHANGED;
            moved &= r.type == QMR_MOVED_INSERT || r.type == QMR_MOVED_DELETE;
            if (has_own_lines(r.type)) {
                if (!own_first)
                    own_first = &r;
                own_last = &r;
            }
        }
        if (!head)
            continue;
        qmr_diff_t c{};
        c.contrib = k;
        if (inserts_only) {
            c.type = moved ? QMR_MOVED_INSERT : QMR_INSERT;
            c.base_first = c.base_last = head->base_first;
        } else {
            c.type = unchanged ? QMR_UNCHANGED : own_first ? QMR_CHANGE : moved ? QMR_MOVED_DELETE : QMR_DELETE;
            c.base_first = span_first;
            c.base_last = span_last;
        }
        if (own_first) {
            c.contrib_first = own_first->contrib_first;
            c.contrib_last = own_last->contrib_last;
        } else {
            c.contrib_first = c.contrib_last = head->contrib_first;
        }
        if (moved) {
            c.moved_first = head->moved_first;
            c.moved_last = tail->moved_last;
        }
        q->slots[k] = c;
        ++q->queued;
    }
    q->group_start = inserts_only ? g->held[first].group_start : span_first;
    q->group_end = (unsigned)(inserts_only ? g->held[first].group_start : span_last);
    q->insert_group = inserts_only ? 1 : 0;
    q->conflict = 1;
    q->joined = 1;
}

// Groups up to `id` are handed out: their room is given back now and then.
void hand_out_to(qmr_merge_grouper_t *g, long id)
{
    g->handed = index_of(g, id) + 1;
    if (g->handed == g->held.size() || (g->handed > 4096 && 2 * g->handed > g->held.size())) {
        g->held.erase(g->held.begin(), g->held.begin() + (long)g->handed);
        g->records.erase(g->records.begin(), g->records.begin() + (long)(g->handed * (size_t)(g->n - 1)));
        g->first_id += (long)g->handed;
        g->handed = 0;
    }
}

} // namespace

extern "C" qmr_merge_grouper_t *qmr_merge_grouper_create(qmr_session_t *session, int file_count, int start)
{
    auto *g = new (std::nothrow) qmr_merge_grouper_t();
    if (!g)
        return nullptr;
    g->session = session;
    qmr_merge_queue_start(&g->q, file_count, start);
    g->n = g->q.file_count;
    g->filling = -1;
    g->next_id = 0;
    g->taken_through = -1;
    g->ended = false;
    g->first_id = 0;
    g->handed = 0;
    for (int k = 0; k < QMR_MAX_FILES; ++k) {
        g->open_edit[k] = -1;
        g->last_type[k] = -1;
        g->last_base_first[k] = -1;
    }
    return g;
}

extern "C" void qmr_merge_grouper_destroy(qmr_merge_grouper_t *g) { delete g; }

extern "C" int qmr_merge_grouper_add(qmr_merge_grouper_t *g, const qmr_diff_t *record)
{
    const qmr_diff_t &r = *record;
    if (r.contrib < 1 || r.contrib >= g->n)
        return 0;
    try {
        int restart, conflict;
        if (qmr_merge_queue_before(&g->q, &r, &restart, &conflict)) {
            complete(g);
            if (restart)
                qmr_merge_queue_restart(&g->q, &r);
            else
                qmr_merge_queue_empty(&g->q);
        }
        if (g->q.queued == 0) {
            g->filling = g->next_id++;
            g->segments.push_back(Segment{g->filling, g->filling, -1});
        }
        end_edits(g, r);
        int k = r.contrib;
        if (r.type != QMR_UNCHANGED) {
            if (g->open_edit[k] >= 0)
                join(g, g->open_edit[k]);
            g->open_edit[k] = g->filling;
        } else {
            g->open_edit[k] = -1;
        }
        g->last_type[k] = r.type;
        g->last_base_first[k] = r.base_first;
        qmr_merge_queue_add(&g->q, &r, conflict);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

extern "C" int qmr_merge_grouper_end(qmr_merge_grouper_t *g)
{
    try {
        complete(g);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    qmr_merge_queue_empty(&g->q);
    g->ended = true;
    return 0;
}

extern "C" int qmr_merge_grouper_take(qmr_merge_grouper_t *g, qmr_merge_queue_t *q)
{
    if (g->segments.empty() || !is_final(g, g->segments.front()))
        return 0;
    Segment &s = g->segments.front();
    if (s.first == s.last) {
        load(g, index_of(g, s.first), q);
    } else {
        if (s.joined < 0) {
            s.joined = 0;
            for (long id = s.first; id <= s.last && !s.joined; ++id)
                s.joined = has_conflict(g, index_of(g, id));
        }
        if (s.joined) {
            combine(g, s, q);
            long last = s.last;
            g->segments.pop_front();
            hand_out_to(g, last);
            g->taken_through = last;
            return 1;
        }
        load(g, index_of(g, s.first), q);
    }
    long id = s.first++;
    if (s.first > s.last)
        g->segments.pop_front();
    hand_out_to(g, id);
    g->taken_through = id;
    return 1;
}

extern "C" long qmr_merge_grouper_last_added(const qmr_merge_grouper_t *g) { return g->next_id - 1; }

extern "C" long qmr_merge_grouper_taken_through(const qmr_merge_grouper_t *g) { return g->taken_through; }
