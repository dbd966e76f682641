// Grouping of difference records into merge points, and their decision.
// The command-line merge and the diff class library both go through here.
//
// The stream's records make groups, one per base position (a base run, or
// the inserts before it). Records of one contributor with no unchanged base
// line between them are one edit, except that a move is an edit of its own
// (the pieces of one move continue its moved range) and its two halves, the
// lines taken out and the lines put in, are linked. Where a group is asked
// (it has no automatic decision under the merge's mode) or two contributors'
// edits overlap on it without being the same edit as a whole, the group, the
// whole edits that cover it, the edits that overlap those, and the other
// half of every move among them make one merge point, decided once. Groups
// that touch no such point are decided alone, as the stream made them.
#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <new>
#include <vector>

#include "qmr_internal.h"
#include "qmr_merge_points.h"

namespace {

bool is_insert(int type) { return type == QMR_INSERT || type == QMR_MOVED_INSERT; }
bool is_delete(int type) { return type == QMR_DELETE || type == QMR_MOVED_DELETE; }
bool is_move(int type) { return type == QMR_MOVED_INSERT || type == QMR_MOVED_DELETE; }
bool has_own_lines(int type) { return type == QMR_UNCHANGED || type == QMR_CHANGE || is_insert(type); }
// The record that a contributor gives for a base run (the rest are inserts).
bool is_run_record(int type) { return type >= 0 && !is_insert(type); }

// Two records propose the same thing: same ranges, same type, and for
// changes and inserts the same contributor bytes.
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

bool all_queued(const qmr_merge_queue_t &q)
{
    for (int k = 1; k < q.file_count; ++k)
        if (q.slots[k].type == -1)
            return false;
    return true;
}

// Looks at the next record before it is queued: true when the queued group
// must be decided first, *restart when the next group then starts at the
// record's base first line. *conflict is the record's own conflict, to be
// queued with it; the queued group's conflict flag may be set.
bool queue_before(qmr_merge_queue_t *q, const qmr_diff_t &r, bool *restart, int *conflict)
{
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
    *restart = false;
    if (r.base_first == q->group_start)
        return (q->queued > 0 && (r_insert ? 1 : 0) != q->insert_group) || q->slots[r.contrib].type != -1;
    *restart = true;
    return true;
}

void queue_add(qmr_merge_queue_t *q, const qmr_diff_t &r, int conflict)
{
    q->slots[r.contrib] = r;
    ++q->queued;
    q->insert_group = is_insert(r.type) ? 1 : 0;
    if ((unsigned)r.base_last > q->group_end)
        q->group_end = (unsigned)r.base_last;
    if (conflict)
        q->conflict = 1;
}

} // namespace

void qmr_merge_queue_empty(qmr_merge_queue_t *q)
{
    for (int k = 1; k < q->file_count; ++k)
        q->slots[k].type = -1;
    q->queued = 0;
    q->insert_group = 0;
    q->conflict = 0;
}

void qmr_merge_queue_start(qmr_merge_queue_t *q, int file_count, int start)
{
    q->file_count = file_count > QMR_MAX_FILES ? QMR_MAX_FILES : file_count;
    q->group_start = start;
    q->group_end = (unsigned)start;
    qmr_merge_queue_empty(q);
}

namespace {
// Decided without asking: a candidate and no conflict among three files
// or more, unless the mode asks every time or wants the last file's.
int outcome(int candidate, int conflict, int file_count, int mode)
{
    if (candidate >= 0 && !conflict && file_count > 2 && mode != QMR_MERGE_ASK_ALL &&
        (mode != QMR_MERGE_AUTO_LAST || candidate == file_count - 1))
        return QMR_DECIDE_AUTOMATIC;
    return QMR_DECIDE_OPEN;
}
} // namespace

int qmr_merge_decide(qmr_session_t *session, qmr_merge_queue_t *q, int mode, int *candidate, int *conflict)
{
    *candidate = -1;
    *conflict = 0;
    if (q->queued == 0)
        return -1;
    int c = q->conflict;
    q->conflict = 0;

    bool all_unchanged = true;
    for (int k = 1; k < q->file_count; ++k)
        if (q->slots[k].type != QMR_UNCHANGED)
            all_unchanged = false;
    if (all_unchanged)
        return QMR_DECIDE_UNCHANGED;

    *candidate = find_candidate(session, q);
    if (all_queued(*q))
        c = 0;
    *conflict = c;
    return outcome(*candidate, c, q->file_count, mode);
}

int qmr_merge_decide_point(qmr_session_t *session, qmr_merge_point_t &point, int mode, int *candidate, int *conflict)
{
    if (!point.joined) {
        qmr_merge_queue_t q = point.parts[0];
        return qmr_merge_decide(session, &q, mode, candidate, conflict);
    }
    // The candidate is the contributor whose records are every part's
    // candidate: taking it gives each part its automatic result.
    const int n = point.parts[0].file_count;
    std::vector<int> each;
    for (const auto &part : point.parts)
        each.push_back(find_candidate(session, &part));
    *candidate = -1;
    for (int k = n - 1; k >= 1 && *candidate < 0; --k) {
        bool fits = true;
        for (size_t i = 0; i < point.parts.size() && fits; ++i) {
            const qmr_merge_queue_t &part = point.parts[i];
            int c = each[i];
            fits = c >= 0 && (c == k || (part.slots[k].type != -1 && identical(session, part.slots[c], part.slots[k])));
        }
        if (fits)
            *candidate = k;
    }
    *conflict = point.conflict;
    return outcome(*candidate, point.conflict, n, mode);
}

namespace {

// A group waiting to be handed out, its records and covers apart.
struct Held {
    int group_start;
    unsigned group_end;
    int queued;
    int insert_group;
    int conflict;
    int settled; // 0 not yet, 1 a merge point alone, 2 part of a joined point
    std::shared_ptr<qmr_merge_point_t> point;
    int part;
};

// One contributor's edit: its pieces lie in the groups from `first` to
// `last`, and it covers every group between them.
struct Edit {
    int k;
    long first, last;
    bool open;
    int move;                    // 0, or the type of a move's pieces
    int moved_first, moved_last; // a move's lines on the other side
    std::vector<long> partners;  // a move's other half
    unsigned mark = 0;           // met while a merge point is gathered
};

// What kept the front group from being handed out, so that it is looked
// at again only once that has changed.
struct Blocker {
    enum Kind { NONE, EDIT, BASE_DONE, CONTRIB_DONE, GROUP } kind = NONE;
    long id = 0; // the edit or group
    int k = 0, line = 0;
};

} // namespace

class qmr_merge_grouper_t {
public:
    qmr_merge_grouper_t(qmr_session_t *session, int file_count, int start, int join_mode);
    void set_join_mode(int mode) { m_join_mode = mode; }
    void add(const qmr_diff_t &r);
    void end();
    bool take(qmr_merge_part_ref_t *part);
    long last_added() const { return m_next_id - 1; }

private:
    size_t index_of(long id) const { return (size_t)(id - m_first_id); }
    bool is_held(long id) const { return id >= m_first_id && index_of(id) < m_held.size(); }
    const qmr_diff_t &record_of(long id, int k) const
    {
        return m_records[(size_t)(m_n - 1) * index_of(id) + (size_t)(k - 1)];
    }
    long &cover_of(long id, int k) { return m_covers[(size_t)(m_n - 1) * index_of(id) + (size_t)(k - 1)]; }
    Edit &edit(long id) { return m_edits[(size_t)(id - m_first_edit)]; }
    bool is_kept_edit(long id) const { return id >= m_first_edit && (size_t)(id - m_first_edit) < m_edits.size(); }

    void complete();
    void end_edits(const qmr_diff_t &r);
    void close(int k);
    void extend(long e, const qmr_diff_t &r);
    long start_edit(const qmr_diff_t &r);
    void link_move(long e, const qmr_diff_t &r);
    void link(long a, long b);
    bool move_complete(const Edit &e, Blocker *why) const;
    bool still_blocked() const;
    bool collect(long front, std::vector<long> &members);
    bool contested(long id);
    bool same_edit(long a, long b);
    bool same_pieces(long a, long b);
    void load(long id, qmr_merge_queue_t *q) const;
    void combine(long first, long last, qmr_merge_queue_t *q, int *conflict) const;
    void settle(long front);
    void hand_out_to(long id);

    qmr_session_t *m_session;
    int m_n;
    int m_join_mode;
    bool m_ended = false;
    qmr_merge_queue_t m_q; // the group being filled
    long m_filling = -1;   // its id; -1 while the queue is empty
    long m_fill_cover[QMR_MAX_FILES];
    long m_next_id = 0;
    // Complete groups not handed out yet: group first_id + i at i.
    std::vector<Held> m_held;
    std::vector<qmr_diff_t> m_records; // n - 1 per group
    std::vector<long> m_covers;        // n - 1 per group: the edit covering it, or -1
    long m_first_id = 0;
    size_t m_handed = 0;
    // Edits, numbered from 0 in the order they start.
    std::deque<Edit> m_edits;
    long m_first_edit = 0;
    long m_next_edit = 0;
    long m_open[QMR_MAX_FILES];
    int m_last_type[QMR_MAX_FILES];
    int m_last_base_first[QMR_MAX_FILES];
    int m_base_done[QMR_MAX_FILES];    // last base line of the contributor's run records
    int m_contrib_done[QMR_MAX_FILES]; // its last line given in a record
    // Pieces of moves by where their lines stand on the other side: the
    // first line of the range, its last line and the edit.
    std::map<int, std::pair<int, long>> m_inserts_by_base[QMR_MAX_FILES];
    std::map<int, std::pair<int, long>> m_deletes_by_contrib[QMR_MAX_FILES];
    Blocker m_blocker;
    // Marks of the groups met while a merge point is gathered.
    std::vector<unsigned> m_marks;
    unsigned m_epoch = 0;
};

qmr_merge_grouper_t::qmr_merge_grouper_t(qmr_session_t *session, int file_count, int start, int join_mode)
    : m_session(session), m_join_mode(join_mode)
{
    qmr_merge_queue_start(&m_q, file_count, start);
    m_n = m_q.file_count;
    for (int k = 0; k < QMR_MAX_FILES; ++k) {
        m_fill_cover[k] = -1;
        m_open[k] = -1;
        m_last_type[k] = -1;
        m_last_base_first[k] = -1;
        m_base_done[k] = 0;
        m_contrib_done[k] = 0;
    }
}

// The group being filled is complete: it waits with the others.
void qmr_merge_grouper_t::complete()
{
    if (m_q.queued == 0)
        return;
    m_held.push_back(Held{m_q.group_start, m_q.group_end, m_q.queued, m_q.insert_group, m_q.conflict, 0, nullptr, 0});
    m_records.insert(m_records.end(), m_q.slots + 1, m_q.slots + m_n);
    m_covers.insert(m_covers.end(), m_fill_cover + 1, m_fill_cover + m_n);
    m_marks.push_back(0);
    m_filling = -1;
}

void qmr_merge_grouper_t::close(int k)
{
    if (m_open[k] < 0)
        return;
    edit(m_open[k]).open = false;
    m_open[k] = -1;
}

// The stream gives a base run's records in this order: inserts, then
// changes and deletions by contributor, then unchanged records by
// contributor. So a change or deletion of contributor c tells that every
// contributor before c without a change or deletion at this run left it
// unchanged, and an unchanged record tells it of all: their edits end.
void qmr_merge_grouper_t::end_edits(const qmr_diff_t &r)
{
    if (!is_run_record(r.type))
        return;
    for (int j = 1; j < m_n; ++j) {
        if (j == r.contrib || m_open[j] < 0)
            continue;
        bool at_this_run = is_run_record(m_last_type[j]) && m_last_base_first[j] == r.base_first;
        if (!at_this_run && (r.type == QMR_UNCHANGED || j < r.contrib))
            close(j);
    }
}

// The record is the next piece of edit e, in the group being filled: the
// groups between its last piece and this one lie inside it.
void qmr_merge_grouper_t::extend(long e, const qmr_diff_t &r)
{
    Edit &E = edit(e);
    for (long id = E.last + 1; id < m_filling; ++id)
        if (is_held(id))
            cover_of(id, E.k) = e;
    E.last = m_filling;
    if (E.move)
        E.moved_last = r.moved_last;
    m_fill_cover[E.k] = e;
}

long qmr_merge_grouper_t::start_edit(const qmr_diff_t &r)
{
    Edit E{r.contrib, m_filling, m_filling, true, is_move(r.type) ? r.type : 0, r.moved_first, r.moved_last, {}, 0};
    m_edits.push_back(std::move(E));
    long e = m_next_edit++;
    m_open[r.contrib] = e;
    m_fill_cover[r.contrib] = e;
    return e;
}

void qmr_merge_grouper_t::link(long a, long b)
{
    if (a == b || !is_kept_edit(a) || !is_kept_edit(b))
        return;
    auto &pa = edit(a).partners;
    if (std::find(pa.begin(), pa.end(), b) != pa.end())
        return;
    pa.push_back(b);
    edit(b).partners.push_back(a);
}

// The two halves of a move: lines taken out of the base (type 5, their
// place in the contributor given) and lines put in (type 4, their place in
// the base given) find each other by those places.
void qmr_merge_grouper_t::link_move(long e, const qmr_diff_t &r)
{
    const int k = r.contrib;
    auto overlapping = [&](std::map<int, std::pair<int, long>> &pieces, int first, int last) {
        for (auto it = pieces.upper_bound(last); it != pieces.begin();) {
            --it;
            if (it->second.first < first)
                break;
            link(e, it->second.second);
        }
    };
    if (r.type == QMR_MOVED_DELETE) {
        m_deletes_by_contrib[k][r.moved_first] = {r.moved_last, e};
        overlapping(m_inserts_by_base[k], r.base_first, r.base_last);
    } else {
        m_inserts_by_base[k][r.moved_first] = {r.moved_last, e};
        overlapping(m_deletes_by_contrib[k], r.contrib_first, r.contrib_last);
    }
}

void qmr_merge_grouper_t::add(const qmr_diff_t &r)
{
    bool restart;
    int conflict;
    if (queue_before(&m_q, r, &restart, &conflict)) {
        complete();
        if (restart) {
            qmr_merge_queue_empty(&m_q);
            m_q.group_start = r.base_first;
            m_q.group_end = (unsigned)r.base_first;
        } else {
            qmr_merge_queue_empty(&m_q);
        }
    }
    if (m_q.queued == 0) {
        m_filling = m_next_id++;
        for (int k = 0; k < QMR_MAX_FILES; ++k)
            m_fill_cover[k] = -1;
    }
    end_edits(r);
    const int k = r.contrib;
    if (r.type == QMR_UNCHANGED) {
        close(k);
    } else {
        long e = m_open[k];
        bool continues = false;
        if (e >= 0) {
            const Edit &E = edit(e);
            continues = E.move == 0 ? !is_move(r.type) : E.move == r.type && r.moved_first == E.moved_last + 1;
        }
        if (continues) {
            extend(e, r);
        } else {
            close(k);
            e = start_edit(r);
        }
        if (is_move(r.type))
            link_move(e, r);
    }
    m_last_type[k] = r.type;
    m_last_base_first[k] = r.base_first;
    if (is_run_record(r.type) && r.base_last > m_base_done[k])
        m_base_done[k] = r.base_last;
    if (has_own_lines(r.type) && r.contrib_last > m_contrib_done[k])
        m_contrib_done[k] = r.contrib_last;
    queue_add(&m_q, r, conflict);
}

void qmr_merge_grouper_t::end()
{
    complete();
    qmr_merge_queue_empty(&m_q);
    for (int k = 1; k < m_n; ++k)
        close(k);
    m_ended = true;
}

// Every line of the move's other half has come by: its pieces are known.
bool qmr_merge_grouper_t::move_complete(const Edit &e, Blocker *why) const
{
    if (m_ended)
        return true;
    bool done = e.move == QMR_MOVED_INSERT ? m_base_done[e.k] >= e.moved_last : m_contrib_done[e.k] >= e.moved_last;
    if (!done && why) {
        why->kind = e.move == QMR_MOVED_INSERT ? Blocker::BASE_DONE : Blocker::CONTRIB_DONE;
        why->k = e.k;
        why->line = e.moved_last;
    }
    return done;
}

bool qmr_merge_grouper_t::still_blocked() const
{
    const Blocker &b = m_blocker;
    if (m_ended)
        return false;
    switch (b.kind) {
    case Blocker::EDIT: return is_kept_edit(b.id) && m_edits[(size_t)(b.id - m_first_edit)].open;
    case Blocker::BASE_DONE: return m_base_done[b.k] < b.line;
    case Blocker::CONTRIB_DONE: return m_contrib_done[b.k] < b.line;
    case Blocker::GROUP: return !is_held(b.id);
    default: return false;
    }
}

// Gathers the groups that may make one merge point with the front group:
// those covered by the edits that cover a gathered group, and by the other
// halves of the moves among them. False, with the reason kept, while a
// later record could still add to them.
bool qmr_merge_grouper_t::collect(long front, std::vector<long> &members)
{
    members.clear();
    if (++m_epoch == 0) {
        std::fill(m_marks.begin(), m_marks.end(), 0);
        for (Edit &E : m_edits)
            E.mark = 0;
        m_epoch = 1;
    }
    auto visit = [&](long id) {
        if (!is_held(id)) {
            m_blocker = {Blocker::GROUP, id, 0, 0};
            return false;
        }
        unsigned &mark = m_marks[index_of(id)];
        if (mark != m_epoch) {
            mark = m_epoch;
            members.push_back(id);
        }
        return true;
    };
    auto take_edit = [&](long e) {
        Edit &E = edit(e);
        if (E.mark == m_epoch)
            return true;
        E.mark = m_epoch;
        if (E.open) {
            m_blocker = {Blocker::EDIT, e, 0, 0};
            return false;
        }
        if (E.move && !move_complete(E, &m_blocker))
            return false;
        for (long id = E.first; id <= E.last; ++id)
            if (!visit(id))
                return false;
        return true;
    };
    visit(front);
    long highest = front;
    for (size_t i = 0; i < members.size(); ++i) {
        long id = members[i];
        highest = std::max(highest, id);
        for (int k = 1; k < m_n; ++k) {
            long e = cover_of(id, k);
            if (e < 0)
                continue;
            if (!take_edit(e))
                return false;
            for (long p : edit(e).partners)
                if (!take_edit(p))
                    return false;
        }
    }
    // An edit still open may come to cover a group gathered.
    for (int k = 1; k < m_n; ++k) {
        if (m_open[k] >= 0 && edit(m_open[k]).first <= highest) {
            m_blocker = {Blocker::EDIT, m_open[k], 0, 0};
            return false;
        }
    }
    if (m_filling >= 0 && m_filling <= highest) {
        m_blocker = {Blocker::GROUP, m_filling, 0, 0};
        return false;
    }
    std::sort(members.begin(), members.end());
    return true;
}

// Edits a and b (of two contributors) are the same edit as a whole: every
// piece of one equals the other's piece in the same group, and for moves
// the same holds of their other halves.
bool qmr_merge_grouper_t::same_edit(long a, long b)
{
    if (!same_pieces(a, b))
        return false;
    const Edit &A = edit(a), &B = edit(b);
    if (A.partners.size() != B.partners.size())
        return false;
    for (long pa : A.partners) {
        bool found = false;
        for (long pb : B.partners)
            found = found || (is_kept_edit(pa) && is_kept_edit(pb) && same_pieces(pa, pb));
        if (!found)
            return false;
    }
    return true;
}

bool qmr_merge_grouper_t::same_pieces(long a, long b)
{
    const Edit &A = edit(a), &B = edit(b);
    if (A.first != B.first || A.last != B.last || A.move != B.move)
        return false;
    for (long id = A.first; id <= A.last; ++id) {
        const qmr_diff_t &ra = record_of(id, A.k), &rb = record_of(id, B.k);
        bool piece_a = ra.type != -1 && cover_of(id, A.k) == a, piece_b = rb.type != -1 && cover_of(id, B.k) == b;
        if (piece_a != piece_b || (piece_a && !identical(m_session, ra, rb)))
            return false;
    }
    return true;
}

// The group is asked on its own under the merge's mode, or two
// contributors' edits that cover it differ.
bool qmr_merge_grouper_t::contested(long id)
{
    qmr_merge_queue_t q;
    load(id, &q);
    int candidate, conflict;
    if (qmr_merge_decide(m_session, &q, m_join_mode, &candidate, &conflict) == QMR_DECIDE_OPEN)
        return true;
    for (int a = 1; a < m_n; ++a) {
        long ea = cover_of(id, a);
        if (ea < 0)
            continue;
        for (int b = a + 1; b < m_n; ++b) {
            long eb = cover_of(id, b);
            if (eb >= 0 && !same_edit(ea, eb))
                return true;
        }
    }
    return false;
}

void qmr_merge_grouper_t::load(long id, qmr_merge_queue_t *q) const
{
    const Held &h = m_held[index_of(id)];
    qmr_merge_queue_start(q, m_n, h.group_start);
    q->group_end = h.group_end;
    q->queued = h.queued;
    q->insert_group = h.insert_group;
    q->conflict = h.conflict;
    std::memcpy(q->slots + 1, &record_of(id, 1), sizeof(qmr_diff_t) * (size_t)(m_n - 1));
}

// Adjoining groups first to last as one: one record per contributor over
// the whole region. *conflict: one of them touches a neighbouring change.
void qmr_merge_grouper_t::combine(long first, long last, qmr_merge_queue_t *q, int *conflict) const
{
    bool inserts_only = true;
    int span_first = 0, span_last = 0;
    *conflict = 0;
    for (long id = first; id <= last; ++id) {
        qmr_merge_queue_t g;
        load(id, &g);
        if (g.conflict && !all_queued(g))
            *conflict = 1;
        if (g.insert_group)
            continue;
        for (int k = 1; k < m_n; ++k) {
            const qmr_diff_t &r = record_of(id, k);
            if (r.type == -1 || is_insert(r.type))
                continue;
            if (inserts_only || r.base_first < span_first)
                span_first = r.base_first;
            if (inserts_only || r.base_last > span_last)
                span_last = r.base_last;
            inserts_only = false;
        }
    }
    const int start = m_held[index_of(first)].group_start;
    qmr_merge_queue_start(q, m_n, start);
    for (int k = 1; k < m_n; ++k) {
        const qmr_diff_t *head = nullptr, *tail = nullptr;
        const qmr_diff_t *own_first = nullptr, *own_last = nullptr;
        bool unchanged = true, moved = true;
        for (long id = first; id <= last; ++id) {
            const qmr_diff_t &r = record_of(id, k);
            if (r.type == -1)
                continue;
            if (!head)
                head = &r;
            tail = &r;
            unchanged &= r.type == QMR_UNCHANGED;
            moved &= is_move(r.type);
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
    q->group_start = inserts_only ? start : span_first;
    q->group_end = (unsigned)(inserts_only ? start : span_last);
    q->insert_group = inserts_only ? 1 : 0;
}

// Settles the front group and the groups it makes a merge point with:
// alone, or parts of one joined point.
void qmr_merge_grouper_t::settle(long front)
{
    Held &h = m_held[index_of(front)];
    if (m_join_mode == QMR_JOIN_NONE) {
        h.settled = 1;
        return;
    }
    std::vector<long> members;
    if (!collect(front, members))
        return;
    m_blocker = Blocker();
    bool joined = false;
    if (members.size() > 1) {
        for (long id : members) {
            if (contested(id)) {
                joined = true;
                break;
            }
        }
    }
    if (!joined) {
        for (long id : members)
            m_held[index_of(id)].settled = 1;
        return;
    }
    auto point = std::make_shared<qmr_merge_point_t>();
    point->joined = true;
    for (size_t i = 0; i < members.size();) {
        size_t j = i;
        while (j + 1 < members.size() && members[j + 1] == members[j] + 1)
            ++j;
        qmr_merge_queue_t q;
        int conflict;
        combine(members[i], members[j], &q, &conflict);
        point->conflict |= conflict;
        for (size_t m = i; m <= j; ++m) {
            Held &g = m_held[index_of(members[m])];
            g.settled = 2;
            g.point = point;
            g.part = (int)point->parts.size();
        }
        point->parts.push_back(q);
        point->groups.emplace_back(members[i], members[j]);
        i = j + 1;
    }
}

// Groups up to `id` are handed out: their room is given back now and then,
// with that of the edits that lie wholly before them.
void qmr_merge_grouper_t::hand_out_to(long id)
{
    m_handed = index_of(id) + 1;
    if (m_handed < m_held.size() && !(m_handed > 4096 && 2 * m_handed > m_held.size()))
        return;
    const size_t drop = m_handed;
    m_held.erase(m_held.begin(), m_held.begin() + (long)drop);
    m_records.erase(m_records.begin(), m_records.begin() + (long)(drop * (size_t)(m_n - 1)));
    m_covers.erase(m_covers.begin(), m_covers.begin() + (long)(drop * (size_t)(m_n - 1)));
    m_marks.erase(m_marks.begin(), m_marks.begin() + (long)drop);
    m_first_id += (long)drop;
    m_handed = 0;
    while (!m_edits.empty() && !m_edits.front().open && m_edits.front().last < m_first_id) {
        const Edit &E = m_edits.front();
        if (E.move) {
            auto &pieces = E.move == QMR_MOVED_INSERT ? m_inserts_by_base[E.k] : m_deletes_by_contrib[E.k];
            for (auto it = pieces.lower_bound(E.moved_first); it != pieces.end() && it->first <= E.moved_last;)
                it = it->second.second == m_first_edit ? pieces.erase(it) : std::next(it);
        }
        m_edits.pop_front();
        ++m_first_edit;
    }
}

bool qmr_merge_grouper_t::take(qmr_merge_part_ref_t *part)
{
    if (m_handed >= m_held.size())
        return false;
    const long front = m_first_id + (long)m_handed;
    Held &h = m_held[m_handed];
    if (!h.settled) {
        if (m_blocker.kind != Blocker::NONE && still_blocked())
            return false;
        m_blocker = Blocker();
        settle(front);
        if (!h.settled)
            return false;
    }
    if (h.settled == 1) {
        auto point = std::make_shared<qmr_merge_point_t>();
        point->parts.emplace_back();
        load(front, &point->parts.back());
        point->groups.emplace_back(front, front);
        part->point = std::move(point);
        part->index = 0;
        hand_out_to(front);
        return true;
    }
    part->point = h.point;
    part->index = h.part;
    hand_out_to(h.point->groups[(size_t)h.part].second);
    return true;
}

qmr_merge_grouper_t *qmr_grouper_create(qmr_session_t *session, int file_count, int start, int join_mode)
{
    return new (std::nothrow) qmr_merge_grouper_t(session, file_count, start, join_mode);
}

void qmr_grouper_destroy(qmr_merge_grouper_t *g) { delete g; }

void qmr_grouper_set_join_mode(qmr_merge_grouper_t *g, int join_mode) { g->set_join_mode(join_mode); }

int qmr_grouper_add(qmr_merge_grouper_t *g, const qmr_diff_t *record)
{
    if (record->contrib < 1 || record->contrib >= QMR_MAX_FILES)
        return 0;
    try {
        g->add(*record);
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

int qmr_grouper_end(qmr_merge_grouper_t *g)
{
    try {
        g->end();
    } catch (const std::bad_alloc &) {
        return 1;
    }
    return 0;
}

int qmr_grouper_take(qmr_merge_grouper_t *g, qmr_merge_part_ref_t *part)
{
    try {
        return g->take(part) ? 1 : 0;
    } catch (const std::bad_alloc &) {
        return -1;
    }
}

long qmr_grouper_last_added(const qmr_merge_grouper_t *g) { return g->last_added(); }

extern "C" int qmr_merge_stream_parts(qmr_session_t *session, int what, qmr_part_proc_t proc, void *data)
{
    if (!session || !proc)
        return 1;
    const int n = session->count > QMR_MAX_FILES ? QMR_MAX_FILES : session->count;
    std::unique_ptr<qmr_merge_grouper_t, void (*)(qmr_merge_grouper_t *)> grouper(
        qmr_grouper_create(session, n, (int)session->prefix_lines,
                           what == QMR_PARTS_MERGE ? (int)QMR_MERGE_ASK_ALL : (int)QMR_JOIN_NONE),
        qmr_grouper_destroy);
    if (!grouper)
        return qmr_no_memory();
    long points = 0;
    // Hands out every part that is ready.
    auto give = [&]() {
        qmr_merge_part_ref_t ref;
        int rc;
        while ((rc = qmr_grouper_take(grouper.get(), &ref)) == 1) {
            qmr_merge_point_t &point = *ref.point;
            if (ref.index == 0) {
                point.number = points++;
                point.outcome =
                    qmr_merge_decide_point(session, point, QMR_MERGE_AUTO, &point.candidate, &point.against);
            }
            const qmr_merge_queue_t &q = ref.queue();
            qmr_merge_part_t part;
            part.outcome = point.outcome;
            part.candidate = point.candidate;
            part.conflict = point.candidate < 0 || point.against;
            part.point = point.number;
            part.part = ref.index;
            part.parts = (int)point.parts.size();
            part.insert = q.insert_group;
            part.records = q.slots + 1;
            if (proc(data, &part))
                return 1;
        }
        return rc < 0 ? qmr_no_memory() : 0;
    };
    for (;;) {
        int done = 0;
        qmr_diff_t record;
        qmr_get_next_diff(session, &done, &record);
        if (done)
            break;
        if (qmr_grouper_add(grouper.get(), &record))
            return qmr_no_memory();
        if (give())
            return 1;
    }
    if (qmr_grouper_end(grouper.get()))
        return qmr_no_memory();
    return give();
}
