/* String-keyed hash tables with fixed-size records. Stored keys and records
 * never move once entered, so callers may keep pointers to them. */
#ifndef KS_HASH_H
#define KS_HASH_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct hash_table hash_table_t;

/* `size` buckets to start with, records of `record_size` bytes (zeroed when
 * fresh); `copy_keys` 1 stores a copy of each key. Null on failure. */
hash_table_t *hash_str_create(int size, size_t record_size, int copy_keys);
/* Let the table grow by `factor` when its load passes one entry per bucket. */
int hash_set_dynamic(hash_table_t *table, int factor);
/* Keys that differ only in white space (strutl_cmp_ignore_whitespace) are
 * the same key. Must be set before the first entry. */
int hash_str_ignore_spaces(hash_table_t *table);

enum { HASH_ENTERED = 0, HASH_FOUND = 1, HASH_FAILED = 2 };
/* Enter `key`: answers HASH_ENTERED with a fresh record, HASH_FOUND with
 * the existing one, HASH_FAILED when memory ran out. */
int hash_str_enter(hash_table_t *table, const char *key, const char **stored_key, void **record);
/* Same with an explicit key length (the key need not be terminated). */
int hash_str_enter_len(hash_table_t *table, const char *key, size_t length, const char **stored_key, void **record);
/* Entering in batches: the hash under which `table` keeps `key` (only the
 * table's settings decide it, so other threads may hash keys while one
 * thread enters them), a hint to load the key's slot some keys ahead of
 * entering it, and hash_str_enter_len for a key of known hash. */
unsigned long long hash_str_hash(const hash_table_t *table, const char *key, size_t length);
void hash_str_prefetch(const hash_table_t *table, unsigned long long hash);
int hash_str_enter_hashed(hash_table_t *table, unsigned long long hash, const char *key, size_t length,
                          const char **stored_key, void **record);
/* No key is entered or looked up any more: the index is given back, while
 * the entries and records stay. Entering and finding fail from then on. */
void hash_str_release_index(hash_table_t *table);
/* Look up without entering: the record or null. */
void *hash_str_find(const hash_table_t *table, const char *key);
size_t hash_count(const hash_table_t *table);
void hash_delete_ht(hash_table_t **table);

#ifdef __cplusplus
}
#endif
#endif
