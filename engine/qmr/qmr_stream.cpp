// The difference stream: walks the base's middle part run by run and hands
// out, per run, each contributor's inserts, then its changes and deletions,
// then its unchanged records.
#include <algorithm>

#include "qmr_internal.h"

namespace {

const int mask_unchanged = 1 << QMR_UNCHANGED;
const int mask_insert = 1 << QMR_INSERT;
const int mask_moved_insert = 1 << QMR_MOVED_INSERT;
const int mask_changes = (1 << QMR_CHANGE) | (1 << QMR_DELETE) | (1 << QMR_MOVED_DELETE);
// Moves closer than this are taken at face value; farther ones are weighed.
const int near_move = 24;
const int far_move = 48;
const int further_runs = 3;

// Run of a map from s, at most `limit` long (the run lengths were measured
// once per map after matching).
int map_run(const uint16_t *runs, int count, int s, int limit)
{
    if (s >= count)
        return 0;
    int r = qmr_run_at(runs, s);
    if (r > limit)
        r = limit;
    return r < 1 ? 1 : r;
}

void measure_base_run(qmr_session_t *s)
{
    int c0 = s->cursor[0];
    for (int k = 1; k < s->count; k++) {
        s->consumed[k] = 0;
        s->run[k] = 0;
    }
    if (c0 >= s->base_count) {
        s->run[0] = 0;
        return;
    }
    int r = s->base_count - c0;
    for (int k = 1; k < s->count; k++) {
        r = std::min(r, qmr_run_at(s->base_runs[k], c0));
    }
    s->run[0] = r;
}

// How many paired runs a map shows from p before it reaches `stop`.
int count_paired_runs(const int *map, const uint16_t *runs, int count, int p, int stop)
{
    int g = 1;
    for (int t = 0; t < further_runs; t++) {
        if (p == stop)
            break;
        int len = map_run(runs, count, p, count - p);
        if (len == 0)
            break;
        if (map[p] >= 0)
            g++;
        p += len;
    }
    return g;
}

int classify(const qmr_session_t *s, int k)
{
    int c0 = s->cursor[0], r0 = s->run[0];
    int ck = s->cursor[k], rk = s->run[k];
    int e = ck < s->counts[k] ? s->file_to_base[k][ck] : -1;
    int f = c0 < s->base_count ? s->base_to_file[k][c0] : -1;
    if (r0 == 0)
        return e < 0 ? QMR_INSERT : QMR_MOVED_INSERT;
    if (rk == 0)
        return f < 0 ? QMR_DELETE : QMR_MOVED_DELETE;
    if (f < 0)
        return e >= 0 ? QMR_DELETE : QMR_CHANGE;
    if (e < 0)
        return QMR_INSERT;
    if (f == ck)
        return QMR_UNCHANGED;
    if (f < ck)
        return QMR_MOVED_DELETE;
    if (e < c0)
        return QMR_MOVED_INSERT;
    if (e - c0 >= far_move && f - ck <= near_move)
        return QMR_MOVED_INSERT;
    if (e - c0 <= near_move && f - ck >= far_move)
        return QMR_MOVED_DELETE;
    int g = count_paired_runs(s->base_to_file[k], s->base_runs[k], s->base_count, c0 + r0, e);
    int h = count_paired_runs(s->file_to_base[k], s->file_runs[k], s->counts[k], ck + rk, f);
    if (h < g)
        return QMR_MOVED_INSERT;
    if (h > g)
        return QMR_MOVED_DELETE;
    return e - c0 <= f - ck ? QMR_MOVED_DELETE : QMR_MOVED_INSERT;
}

void fill(const qmr_session_t *s, int k, int type, qmr_diff_t *d)
{
    int P = static_cast<int>(s->prefix_lines);
    int c0 = s->cursor[0], r0 = s->run[0];
    int ck = s->cursor[k], rk = s->run[k];
    d->type = type;
    d->contrib = k;
    switch (type) {
    case QMR_UNCHANGED:
    case QMR_CHANGE:
        d->base_first = P + c0 + 1;
        d->base_last = P + c0 + r0;
        d->contrib_first = P + ck + 1;
        d->contrib_last = P + ck + rk;
        d->moved_first = d->moved_last = 0;
        break;
    case QMR_INSERT:
    case QMR_MOVED_INSERT:
        d->base_first = d->base_last = P + c0;
        d->contrib_first = P + ck + 1;
        d->contrib_last = P + ck + rk;
        d->moved_first = d->moved_last = 0;
        if (type == QMR_MOVED_INSERT) {
            int m = s->file_to_base[k][ck];
            d->moved_first = P + m + 1;
            d->moved_last = P + m + rk;
        }
        break;
    default: // deletions
        d->base_first = P + c0 + 1;
        d->base_last = P + c0 + r0;
        d->contrib_first = d->contrib_last = P + ck;
        d->moved_first = d->moved_last = 0;
        if (type == QMR_MOVED_DELETE) {
            int m = s->base_to_file[k][c0];
            d->moved_first = P + m + 1;
            d->moved_last = P + m + r0;
        }
        break;
    }
}

// First contributor whose record's type is in `mask`; -1 when none.
int search(qmr_session_t *s, int mask, qmr_diff_t *d)
{
    bool base_done = s->cursor[0] >= s->base_count;
    for (int k = 1; k < s->count; k++) {
        if (!base_done && s->consumed[k])
            continue;
        if (s->run[k] == 0 && s->cursor[k] < s->counts[k]) {
            int ck = s->cursor[k];
            bool with_base = !base_done && s->file_to_base[k][ck] == s->cursor[0];
            int limit = with_base ? s->run[0] : s->counts[k] - ck;
            s->run[k] = map_run(s->file_runs[k], s->counts[k], ck, limit);
        }
        if (s->run[k] == 0 && s->run[0] == 0) {
            s->consumed[k] = 1;
            continue;
        }
        int type = classify(s, k);
        fill(s, k, type, d);
        if (mask & (1 << type))
            return k;
    }
    return -1;
}

} // namespace

extern "C" {

int qmr_init_diff_stream(qmr_session_t *session, int *prefix_lines, int *suffix_lines)
{
    if (!session)
        return 1;
    for (int i = 0; i < QMR_MAX_FILES; i++) {
        session->cursor[i] = 0;
        session->run[i] = 0;
        session->consumed[i] = 1;
    }
    if (prefix_lines)
        *prefix_lines = static_cast<int>(session->prefix_lines);
    if (suffix_lines)
        *suffix_lines = static_cast<int>(session->suffix_lines);
    return 0;
}

int qmr_get_next_diff(qmr_session_t *session, int *done, qmr_diff_t *record)
{
    if (!session || !done || !record)
        return 1;
    *done = 0;
    qmr_session_t *s = session;
    // Without maps (identical files, or a failed comparison) there is
    // nothing to hand out.
    bool have_maps = s->count >= 2;
    for (int k = 1; k < s->count && have_maps; k++)
        have_maps = s->file_runs[k] && s->base_runs[k];
    if (!have_maps) {
        *done = 1;
        return 0;
    }
    if (s->cursor[0] >= s->base_count) {
        s->run[0] = 0;
    } else {
        bool all_consumed = true;
        for (int k = 1; k < s->count; k++)
            all_consumed = all_consumed && s->consumed[k];
        if (all_consumed) {
            s->cursor[0] += s->run[0];
            measure_base_run(s);
        }
    }
    int first = s->moved_insert_pref ? mask_moved_insert : mask_insert;
    int second = s->moved_insert_pref ? mask_insert : mask_moved_insert;
    int k = search(s, first, record);
    if (k < 0)
        k = search(s, second, record);
    if (k >= 0) {
        s->moved_insert_pref = record->type == QMR_MOVED_INSERT;
    } else {
        s->moved_insert_pref = 0;
        k = search(s, mask_changes, record);
        if (k < 0)
            k = search(s, mask_unchanged, record);
    }
    if (k < 0) {
        *done = 1;
        return 0;
    }
    switch (record->type) {
    case QMR_UNCHANGED:
    case QMR_CHANGE:
        s->consumed[k] = 1;
        s->cursor[k] += s->run[k];
        s->run[k] = 0;
        break;
    case QMR_INSERT:
    case QMR_MOVED_INSERT:
        s->cursor[k] += s->run[k];
        s->run[k] = 0;
        break;
    default: s->consumed[k] = 1; break;
    }
    return 0;
}

} // extern "C"
