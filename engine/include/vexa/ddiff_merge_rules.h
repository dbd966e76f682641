/* Grouping and agreement rules of the directory merge, shared with the
 * diff class library so that both form and decide groups alike. Published
 * with the engine's headers for the diff class library; the programs need
 * only ddiff.h. */
#ifndef VEXA_DDIFF_MERGE_RULES_H
#define VEXA_DDIFF_MERGE_RULES_H

#include "vexa/ddiff.h"

#ifdef __cplusplus
extern "C" {
#endif

/* 1 when `record` does not belong to the group that `first` leads. */
DDIFF_EXPORT int ddiff_merge_starts_group(const ddiff_diff_t *first, const ddiff_diff_t *record);
/* 1 when the changed records of a group agree, so that the first is
 * applied without a question: all removals, or all additions or object
 * changes to one object. */
DDIFF_EXPORT int ddiff_merge_agree(const ddiff_diff_t *queue, int count);

/* The names a merge result holds so far: no name is held twice. */
typedef struct ddiff_name_set ddiff_name_set_t;
/* An empty set, or NULL when out of memory (no message). */
DDIFF_EXPORT ddiff_name_set_t *ddiff_name_set_create(void);
DDIFF_EXPORT void ddiff_name_set_destroy(ddiff_name_set_t *set);
/* Takes the next entry of a result, in result order, and answers the name
 * it keeps: its own, or when an earlier entry holds that name already,
 * name.object (extended by .object while that is taken too). The text
 * belongs to the set. NULL when out of memory (no message). */
DDIFF_EXPORT const char *ddiff_merge_unique_name(ddiff_name_set_t *set, const char *name, const char *object);

#ifdef __cplusplus
}
#endif
#endif
