/* Grouping and automatic decision of the text merge, shared by the
 * command-line merge and the diff class library so that both decide the
 * same way. Published with the engine's headers for the diff class
 * library; the programs need only qmr.h. */
#ifndef VEXA_QMR_MERGE_DECIDE_H
#define VEXA_QMR_MERGE_DECIDE_H

#include "vexa/qmr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The records of one group, one slot per contributor (type -1: empty;
 * slot 0 is not used). */
typedef struct qmr_merge_queue {
    int file_count;
    int group_start;    /* absolute base line at which the group starts */
    unsigned group_end; /* largest base last line of the queued records */
    int queued;
    int insert_group; /* the last queued record was an insert */
    int conflict;     /* the group touches a neighbouring change */
    int joined;       /* several groups joined around a conflict: it stays one */
    qmr_diff_t slots[QMR_MAX_FILES];
} qmr_merge_queue_t;

/* Groups the stream's records and hands the groups out for decision in
 * stream order. Records of one contributor that adjoin, with no unchanged
 * base line between them, are one edit: where a group that holds part of
 * such an edit has a conflict, every group from the edit's first to its
 * last is handed out as one joined group, one record per contributor
 * covering the whole region. A group is therefore held back until it is
 * known that no later record can join it. */
typedef struct qmr_merge_grouper qmr_merge_grouper_t;

/* Outcomes of qmr_merge_decide. */
enum {
    QMR_DECIDE_EMPTY = -1,    /* nothing queued */
    QMR_DECIDE_UNCHANGED = 0, /* every contributor left the base as it is */
    QMR_DECIDE_AUTOMATIC = 1, /* the candidate is applied without a question */
    QMR_DECIDE_OPEN = 2       /* no automatic decision */
};

/* Empties the slots; group start and end become `start`. */
QMR_EXPORT void qmr_merge_queue_start(qmr_merge_queue_t *q, int file_count, int start);
/* Empties the slots and clears the flags; the group range stays. */
QMR_EXPORT void qmr_merge_queue_empty(qmr_merge_queue_t *q);
/* Looks at the next record before it is queued: 1 when the queued group
 * must be decided first. *restart is 1 when the group start then moves to
 * the record's base first line; *conflict is the record's own conflict,
 * to be passed to qmr_merge_queue_add. May set the queued group's conflict
 * flag. */
QMR_EXPORT int qmr_merge_queue_before(qmr_merge_queue_t *q, const qmr_diff_t *record, int *restart, int *conflict);
/* Starts the next group at the record's base first line, once the queued
 * group was decided because qmr_merge_queue_before answered restart:
 * empties the slots and sets the group start and end there. */
QMR_EXPORT void qmr_merge_queue_restart(qmr_merge_queue_t *q, const qmr_diff_t *record);
/* Queues the record in its contributor's slot. */
QMR_EXPORT void qmr_merge_queue_add(qmr_merge_queue_t *q, const qmr_diff_t *record, int conflict);
/* Decides the queued group under `mode`: takes and clears its conflict
 * flag. *candidate is the slot index of the candidate (-1 none) and
 * *conflict whether a conflict stands against it. */
QMR_EXPORT int qmr_merge_decide(qmr_session_t *session, qmr_merge_queue_t *q, int mode, int *candidate, int *conflict);

/* A grouper over `file_count` files whose first group starts at base line
 * `start` (the common prefix line count); NULL without memory. */
QMR_EXPORT qmr_merge_grouper_t *qmr_merge_grouper_create(qmr_session_t *session, int file_count, int start);
QMR_EXPORT void qmr_merge_grouper_destroy(qmr_merge_grouper_t *g);
/* Takes the next record of the stream; 1 without memory. */
QMR_EXPORT int qmr_merge_grouper_add(qmr_merge_grouper_t *g, const qmr_diff_t *record);
/* The stream has ended: every group held is ready; 1 without memory. */
QMR_EXPORT int qmr_merge_grouper_end(qmr_merge_grouper_t *g);
/* Copies the next ready group into *q, to be decided with
 * qmr_merge_decide: 1, or 0 when none is ready yet. */
QMR_EXPORT int qmr_merge_grouper_take(qmr_merge_grouper_t *g, qmr_merge_queue_t *q);
/* Groups as the stream makes them are numbered from 0 in stream order. The
 * group of the record added last, and the last such group that the group
 * taken last covers (a joined group covers several). */
QMR_EXPORT long qmr_merge_grouper_last_added(const qmr_merge_grouper_t *g);
QMR_EXPORT long qmr_merge_grouper_taken_through(const qmr_merge_grouper_t *g);

#ifdef __cplusplus
}
#endif
#endif
