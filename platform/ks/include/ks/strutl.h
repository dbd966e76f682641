/* String utilities. */
#ifndef KS_STRUTL_H
#define KS_STRUTL_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The one white-space rule shared by comparisons and hashing: blank, tab,
 * carriage return, line feed, vertical tab and form feed. */
int strutl_is_white(int c);

int strutl_stricoll(const char *a, const char *b);              /* 0 when equal ignoring case */
int strutl_cmp_ignore_whitespace(const char *a, const char *b); /* 0 when equal ignoring white space */
int strutl_strtol(const char *text, int base, long *value);     /* 0 when the whole text is a number */

char *strutl_concat_heap(int count, ...); /* a new heap text (stg_free) or null */
/* Whole text of a file as a new heap text, or null. */
char *strutl_read(int flags, const char *path, int a, int b, int c);

/* Nonzero when found; *position is the 0-based offset. */
int strutl_find_str(const char *text, int flags, const char *pattern, int *position);
int strutl_find_char(const char *text, int character, int *position);

/* Bytes equal to `character` among the `size` bytes at `data`; a block at a
 * time, for counting the lines of large files. */
size_t strutl_count_char(const char *data, size_t size, int character);
/* The offset just past the `count`th line feed at `data` (0 when count is 0),
 * or `size` when fewer follow; *found, when given, gets how many were passed. */
size_t strutl_skip_lines(const char *data, size_t size, size_t count, size_t *found);

#ifdef __cplusplus
}
#endif
#endif
