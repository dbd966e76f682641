/* Heap blocks and pools freed as a whole. */
#ifndef KS_STG_H
#define KS_STG_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

void *stg_malloc(size_t size); /* null on failure */
void *stg_realloc(void *block, size_t size);
char *stg_strdup(const char *text); /* null on failure */
void stg_free(void *block);         /* takes null */

typedef struct stg_area stg_area_t;
/* Pool 1 stands for the plain heap in stg_alloc and stg_area_strdup. */
#define STG_HEAP ((stg_area_t *)1)

stg_area_t *stg_create_area(size_t block_size); /* null on failure */
void *stg_alloc(stg_area_t *pool, size_t size); /* aligned for any type; null on failure */
char *stg_area_strdup(stg_area_t *pool, const char *text);
void stg_delete_area(stg_area_t **pool); /* frees everything, sets *pool to null */

/* Large blocks filled from start to end: with two-megabyte pages, filling
 * one costs a page fault per huge page rather than one per 4 KiB. */
#define STG_HUGE_PAGE ((size_t)2 * 1024 * 1024)
/* A zeroed mapping of `length` bytes (rounded up to whole small pages),
 * aligned to a huge page and marked for huge pages over its whole ones.
 * Null on failure; given back by stg_unmap_large with the same length. */
void *stg_map_large(size_t length);
void stg_unmap_large(void *block, size_t length);
/* Marks the whole huge pages inside a block of two huge pages or more (a
 * smaller one is left as it is); a hint the system may ignore. */
void stg_advise_huge(void *block, size_t length);

#ifdef __cplusplus
}
#endif
#endif
