// Grouping of the difference stream into merge points and their decision:
// the engine's own, shared by the command-line merge and, through
// qmr_merge_stream_parts, the diff class library. Nothing here is exported.
#ifndef QMR_MERGE_POINTS_H
#define QMR_MERGE_POINTS_H

#include <memory>
#include <vector>

#include "vexa/qmr.h"
#include "vexa/qmr_merge_points.h"

// The records of one group, one slot per contributor (type -1: empty; slot 0
// is not used).
struct qmr_merge_queue_t {
    int file_count;
    int group_start;    // absolute base line at which the group starts
    unsigned group_end; // largest base last line of the queued records
    int queued;
    int insert_group; // the last queued record was an insert
    int conflict;     // the group touches a neighbouring change
    qmr_diff_t slots[QMR_MAX_FILES];
};

// Empties the slots; group start and end become `start`.
void qmr_merge_queue_start(qmr_merge_queue_t *q, int file_count, int start);
// Empties the slots and clears the flags; the group range stays.
void qmr_merge_queue_empty(qmr_merge_queue_t *q);
// Decides a group of the stream alone under `mode`: takes and clears its
// conflict flag. *candidate is the slot of the candidate (-1 none) and
// *conflict whether a conflict stands against it. -1 for an empty group,
// else a QMR_DECIDE_ outcome.
int qmr_merge_decide(qmr_session_t *session, qmr_merge_queue_t *q, int mode, int *candidate, int *conflict);

// A merge point: one group of the stream, or groups joined around
// overlapping edits (then `joined`), in parts of adjoining groups; moves
// link parts apart. Its decision is kept with it for its later parts.
struct qmr_merge_point_t {
    long number = 0;
    bool joined = false;
    int conflict = 0; // a joined point's groups touch a neighbouring change
    std::vector<qmr_merge_queue_t> parts;
    std::vector<std::pair<long, long>> groups; // each part's first and last group
    // Filled where the point is decided, at its first part.
    int outcome = -1;
    int candidate = -1;
    int against = 0; // a conflict stands against the candidate
    int taken = -1;  // the contributor taken where it was asked
};

// Decides a merge point under `mode`: a single group as the stream made it
// by the rules of one group; joined groups as one, their candidate the
// contributor whose records are every part's candidate.
int qmr_merge_decide_point(qmr_session_t *session, qmr_merge_point_t &point, int mode, int *candidate, int *conflict);

// The part of a merge point that the grouper hands out next.
struct qmr_merge_part_ref_t {
    std::shared_ptr<qmr_merge_point_t> point;
    int index = 0;
    const qmr_merge_queue_t &queue() const { return point->parts[(size_t)index]; }
};

// Joining of the stream's groups. `join_mode` is the merge mode that
// decides which groups are asked (those are joined with the whole edits
// they hold); QMR_JOIN_NONE hands the groups out as the stream makes them.
enum { QMR_JOIN_NONE = -1 };

class qmr_merge_grouper_t;
qmr_merge_grouper_t *qmr_grouper_create(qmr_session_t *session, int file_count, int start, int join_mode);
void qmr_grouper_destroy(qmr_merge_grouper_t *g);
void qmr_grouper_set_join_mode(qmr_merge_grouper_t *g, int join_mode);
// Takes the next record of the stream; 1 without memory.
int qmr_grouper_add(qmr_merge_grouper_t *g, const qmr_diff_t *record);
// The stream has ended: every group held is ready; 1 without memory.
int qmr_grouper_end(qmr_merge_grouper_t *g);
// The next part whose merge point is complete: 1, or 0 when none is ready;
// -1 without memory.
int qmr_grouper_take(qmr_merge_grouper_t *g, qmr_merge_part_ref_t *part);
// The stream's groups are numbered from 0 in stream order: the group of the
// record added last.
long qmr_grouper_last_added(const qmr_merge_grouper_t *g);

#endif
