/* The text merge's merge points, for the diff class library: the stream
 * grouped and decided as the command-line merge groups and decides it,
 * through the same code, so that the two never differ. Published with the
 * engine's headers for the diff class library; the programs need only
 * qmr.h. */
#ifndef VEXA_QMR_MERGE_POINTS_H
#define VEXA_QMR_MERGE_POINTS_H

#include "vexa/qmr.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Outcomes of a merge point's decision. */
enum {
    QMR_DECIDE_UNCHANGED = 0, /* every contributor left the base as it is */
    QMR_DECIDE_AUTOMATIC = 1, /* the candidate is taken without a question */
    QMR_DECIDE_OPEN = 2       /* no automatic decision */
};

/* What the parts are. */
enum {
    QMR_PARTS_GROUPS = 0, /* the stream's groups as they come, no merge points */
    QMR_PARTS_MERGE = 1   /* merge points: each edit whole, overlapping edits
                             together, the two halves of a move linked */
};

/* One part of a merge point: a base region (or an insertion place) with one
 * record per contributor over it. A merge point is one part, or several
 * where a move links places apart; its parts come out in stream order, and
 * the first tells how many there are. */
typedef struct qmr_merge_part {
    int outcome;   /* QMR_DECIDE_*, of the whole merge point */
    int candidate; /* contributor of the automatic decision, -1 none */
    int conflict;  /* no single candidate, or a conflict stands against it */
    long point;    /* merge point number, from 0; its parts share it */
    int part;      /* 0-based part of its merge point */
    int parts;     /* parts of its merge point */
    int insert;    /* the part is an insertion place */
    /* Contributor k's record at records[k - 1] for k = 1 to count - 1;
     * type -1 where it has none. Valid during the call. */
    const qmr_diff_t *records;
} qmr_merge_part_t;

/* Given each part in turn; nonzero stops the stream. */
typedef int (*qmr_part_proc_t)(void *data, const qmr_merge_part_t *part);

/* Reads the difference stream from its start (after qmr_init_diff_stream)
 * to its end and hands every part to `proc`, decided as a merge without
 * questions decides it (mode QMR_MERGE_AUTO). 0; 1 without memory or when
 * `proc` stopped it. */
QMR_EXPORT int qmr_merge_stream_parts(qmr_session_t *session, int what, qmr_part_proc_t proc, void *data);

#ifdef __cplusplus
}
#endif
#endif
