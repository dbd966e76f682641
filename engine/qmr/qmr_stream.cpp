// The difference stream: walks the base's middle part run by run and hands
// out, per run, each contributor's inserts, then its changes and deletions,
// then its unchanged records.
#include <algorithm>

#include "qmr_internal.h"

namespace {

// Each record type has one bit, so a single search call can accept a set of types.
const int mask_unchanged = 1 << QMR_UNCHANGED;
const int mask_insert = 1 << QMR_INSERT;
const int mask_moved_insert = 1 << QMR_MOVED_INSERT;
const int mask_changes = (1 << QMR_CHANGE) | (1 << QMR_DELETE) | (1 << QMR_MOVED_DELETE);
// Moves closer than this are taken at face value; farther ones are weighed.
const int near_move = 24;
// Together with near_move, this lets classify settle a move when one side is far and the other
// near.
const int far_move = 48;
// count_paired_runs looks at most this many runs ahead.
const int further_runs = 3;

// Run of a map from `start`, at most `limit` long (the run lengths were
// measured once per map after matching).
int map_run(const uint16_t *runs, int count, int start, int limit)
{
    if (start >= count)
        return 0;
    int run = qmr_run_at(runs, start);
    if (run > limit)
        run = limit;
    return run < 1 ? 1 : run;
}

// Each contributor's consumed flag and run are cleared. The base run is the shortest run from c0
// over all contributors' base maps, bounded by the base lines left. With base_count 50, c0 40 and
// runs 7 and 4, run[0] is 4.
void measure_base_run(qmr_session_t *session)
{
    int c0 = session->cursor[0];
    for (int k = 1; k < session->count; k++) {
        session->consumed[k] = 0;
        session->run[k] = 0;
    }
    if (c0 >= session->base_count) {
        session->run[0] = 0;
        return;
    }
    int run = session->base_count - c0;
    for (int k = 1; k < session->count; k++) {
        run = std::min(run, qmr_run_at(session->base_runs[k], c0));
    }
    session->run[0] = run;
}

// How many paired runs a map shows from `pos` before it reaches `stop`.
int count_paired_runs(const int *map, const uint16_t *runs, int count, int pos, int stop)
{
    // The count starts at 1 and adds one for each of up to three runs, before stop, whose first
    // line has a partner. The result is therefore 1 to 4.
    int paired = 1;
    for (int step = 0; step < further_runs; step++) {
        if (pos == stop)
            break;
        int len = map_run(runs, count, pos, count - pos);
        if (len == 0)
            break;
        if (map[pos] >= 0)
            paired++;
        pos += len;
    }
    return paired;
}

// Exhausted sides are handled first, then unpaired lines, then in-order pairs as unchanged. A
// partner lying behind the other cursor makes a move. For two forward partners, with c0 10, ck 10,
// base_of_contrib 70 and contrib_of_base 15, the distances are 60 and 5, giving QMR_MOVED_INSERT.
// Otherwise the side showing fewer paired runs ahead is the one treated as moved, and a tie goes
// by the shorter distance.
int classify(const qmr_session_t *session, int k)
{
    int c0 = session->cursor[0], r0 = session->run[0];
    int ck = session->cursor[k], rk = session->run[k];
    int base_of_contrib = ck < session->counts[k] ? session->file_to_base[k][ck] : -1;
    int contrib_of_base = c0 < session->base_count ? session->base_to_file[k][c0] : -1;
    if (r0 == 0)
        return base_of_contrib < 0 ? QMR_INSERT : QMR_MOVED_INSERT;
    if (rk == 0)
        return contrib_of_base < 0 ? QMR_DELETE : QMR_MOVED_DELETE;
    if (contrib_of_base < 0)
        return base_of_contrib >= 0 ? QMR_DELETE : QMR_CHANGE;
    if (base_of_contrib < 0)
        return QMR_INSERT;
    if (contrib_of_base == ck)
        return QMR_UNCHANGED;
    if (contrib_of_base < ck)
        return QMR_MOVED_DELETE;
    if (base_of_contrib < c0)
        return QMR_MOVED_INSERT;
    if (base_of_contrib - c0 >= far_move && contrib_of_base - ck <= near_move)
        return QMR_MOVED_INSERT;
    if (base_of_contrib - c0 <= near_move && contrib_of_base - ck >= far_move)
        return QMR_MOVED_DELETE;
    int base_paired = count_paired_runs(session->base_to_file[k], session->base_runs[k], session->base_count, c0 + r0,
                                        base_of_contrib);
    int contrib_paired = count_paired_runs(session->file_to_base[k], session->file_runs[k], session->counts[k], ck + rk,
                                           contrib_of_base);
    if (contrib_paired < base_paired)
        return QMR_MOVED_INSERT;
    if (contrib_paired > base_paired)
        return QMR_MOVED_DELETE;
    return base_of_contrib - c0 <= contrib_of_base - ck ? QMR_MOVED_DELETE : QMR_MOVED_INSERT;
}

// Ranges are 1-based and shifted by prefix_lines, because the maps cover only the middle part.
// With prefix 5, c0 0 and r0 3, the base range is 6 to 8. Inserts get an empty base range at
// prefix+c0, and deletions get an empty contributor range at prefix+ck.
void fill(const qmr_session_t *session, int k, int type, qmr_diff_t *record)
{
    int prefix = static_cast<int>(session->prefix_lines);
    int c0 = session->cursor[0], r0 = session->run[0];
    int ck = session->cursor[k], rk = session->run[k];
    record->type = type;
    record->contrib = k;
    switch (type) {
    case QMR_UNCHANGED:
    case QMR_CHANGE:
        record->base_first = prefix + c0 + 1;
        record->base_last = prefix + c0 + r0;
        record->contrib_first = prefix + ck + 1;
        record->contrib_last = prefix + ck + rk;
        record->moved_first = record->moved_last = 0;
        break;
    case QMR_INSERT:
    case QMR_MOVED_INSERT:
        record->base_first = record->base_last = prefix + c0;
        record->contrib_first = prefix + ck + 1;
        record->contrib_last = prefix + ck + rk;
        record->moved_first = record->moved_last = 0;
        if (type == QMR_MOVED_INSERT) {
            int moved_from = session->file_to_base[k][ck];
            record->moved_first = prefix + moved_from + 1;
            record->moved_last = prefix + moved_from + rk;
        }
        break;
    default: // deletions
        record->base_first = prefix + c0 + 1;
        record->base_last = prefix + c0 + r0;
        record->contrib_first = record->contrib_last = prefix + ck;
        record->moved_first = record->moved_last = 0;
        if (type == QMR_MOVED_DELETE) {
            int moved_to = session->base_to_file[k][c0];
            record->moved_first = prefix + moved_to + 1;
            record->moved_last = prefix + moved_to + r0;
        }
        break;
    }
}

// First contributor whose record's type is in `mask`; -1 when none.
int search(qmr_session_t *session, int mask, qmr_diff_t *record)
{
    bool base_done = session->cursor[0] >= session->base_count;
    for (int k = 1; k < session->count; k++) {
        if (!base_done && session->consumed[k])
            continue;
        if (session->run[k] == 0 && session->cursor[k] < session->counts[k]) {
            int ck = session->cursor[k];
            bool with_base = !base_done && session->file_to_base[k][ck] == session->cursor[0];
            int limit = with_base ? session->run[0] : session->counts[k] - ck;
            session->run[k] = map_run(session->file_runs[k], session->counts[k], ck, limit);
        }
        // When both runs are empty, this contributor has nothing left.
        if (session->run[k] == 0 && session->run[0] == 0) {
            session->consumed[k] = 1;
            continue;
        }
        int type = classify(session, k);
        fill(session, k, type, record);
        if (mask & (1 << type))
            return k;
    }
    return -1;
}

} // namespace

extern "C" {

// Every consumed flag is set to 1 and every run to 0. The first qmr_get_next_diff therefore
// advances the base cursor by 0 and measures the first base run.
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

// The base cursor advances only after every contributor has consumed the current run. Inserts come
// first, followed by changes and deletions, then unchanged records. Moved inserts are tried ahead
// of plain inserts right after a moved insert, which keeps a moved block together.
int qmr_get_next_diff(qmr_session_t *session, int *done, qmr_diff_t *record)
{
    if (!session || !done || !record)
        return 1;
    *done = 0;
    // Without maps (identical files, or a failed comparison) there is
    // nothing to hand out.
    bool have_maps = session->count >= 2;
    for (int k = 1; k < session->count && have_maps; k++)
        have_maps = session->file_runs[k] && session->base_runs[k];
    if (!have_maps) {
        *done = 1;
        return 0;
    }
    if (session->cursor[0] >= session->base_count) {
        session->run[0] = 0;
    } else {
        bool all_consumed = true;
        for (int k = 1; k < session->count; k++)
            all_consumed = all_consumed && session->consumed[k];
        if (all_consumed) {
            session->cursor[0] += session->run[0];
            measure_base_run(session);
        }
    }
    int first = session->moved_insert_pref ? mask_moved_insert : mask_insert;
    int second = session->moved_insert_pref ? mask_insert : mask_moved_insert;
    int contrib = search(session, first, record);
    if (contrib < 0)
        contrib = search(session, second, record);
    if (contrib >= 0) {
        session->moved_insert_pref = record->type == QMR_MOVED_INSERT;
    } else {
        session->moved_insert_pref = 0;
        contrib = search(session, mask_changes, record);
        if (contrib < 0)
            contrib = search(session, mask_unchanged, record);
    }
    if (contrib < 0) {
        *done = 1;
        return 0;
    }
    // Unchanged and change records consume both sides. An insert advances only its contributor and
    // leaves it unconsumed, so further inserts from it can follow. A deletion marks the
    // contributor consumed without moving its cursor.
    switch (record->type) {
    case QMR_UNCHANGED:
    case QMR_CHANGE:
        session->consumed[contrib] = 1;
        session->cursor[contrib] += session->run[contrib];
        session->run[contrib] = 0;
        break;
    case QMR_INSERT:
    case QMR_MOVED_INSERT:
        session->cursor[contrib] += session->run[contrib];
        session->run[contrib] = 0;
        break;
    default: session->consumed[contrib] = 1; break;
    }
    return 0;
}

} // extern "C"
