// String-keyed hash tables. Entries live in a pool and never move; the
// bucket array is rebuilt larger when the table is dynamic and its load
// passes one entry per bucket, so lookups stay constant-time. Each entry
// keeps its full hash, so a chain is walked without touching other keys.
#include "ks/hash.h"
#include "ks/stg.h"
#include "ks/strutl.h"
#include "ks_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct Node {
    Node *next;
    uint64_t hash;
    const char *key;
    size_t key_length;
    // The record follows, aligned for any type.
    void *record() { return reinterpret_cast<unsigned char *>(this) + sizeof(Node); }
};
static_assert(sizeof(Node) % alignof(std::max_align_t) == 0, "records must stay aligned");

const size_t kPoolBlock = 64 * 1024;

uint64_t hash_bytes(const char *key, size_t length, bool ignore_white)
{
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < length; i++) {
        auto c = static_cast<unsigned char>(key[i]);
        if (ignore_white && strutl_is_white(c))
            continue;
        h ^= c;
        h *= 1099511628211ULL;
    }
    return h;
}

// Bucket counts are powers of two; the index is taken from the high bits
// of a multiplicative mix, which spreads FNV's weak low bits.
inline size_t bucket_of(uint64_t h, unsigned shift)
{
    return static_cast<size_t>((h * 0x9E3779B97F4A7C15ULL) >> shift);
}

} // namespace

struct hash_table {
    Node **buckets;
    size_t bucket_count; // a power of two
    unsigned shift;      // 64 - log2(bucket_count)
    size_t count;
    size_t record_size;
    size_t node_size;
    bool copy_keys;
    bool ignore_white;
    int grow_factor; // 0: fixed size
    stg_area_t *pool;
};

namespace {

bool same_key(const hash_table *t, const Node *n, uint64_t h, const char *key, size_t length)
{
    if (n->hash != h)
        return false;
    if (t->ignore_white)
        return ks_internal::equal_ignoring_white(n->key, n->key_length, key, length);
    return n->key_length == length && memcmp(n->key, key, length) == 0;
}

void grow(hash_table *t)
{
    // The factor is rounded down to a power of two so that counts stay powers.
    unsigned step = 1;
    while ((2u << step) <= static_cast<unsigned>(t->grow_factor))
        step++;
    if (t->shift <= step + 1)
        return;
    size_t new_count = t->bucket_count << step;
    unsigned new_shift = t->shift - step;
    auto **fresh = static_cast<Node **>(calloc(new_count, sizeof(Node *)));
    if (!fresh)
        return; // keep working with the old array, only slower
    for (size_t i = 0; i < t->bucket_count; i++) {
        for (Node *n = t->buckets[i]; n;) {
            Node *next = n->next;
            size_t b = bucket_of(n->hash, new_shift);
            n->next = fresh[b];
            fresh[b] = n;
            n = next;
        }
    }
    free(t->buckets);
    t->buckets = fresh;
    t->bucket_count = new_count;
    t->shift = new_shift;
}

} // namespace

extern "C" {

hash_table_t *hash_str_create(int size, size_t record_size, int copy_keys)
{
    auto *t = static_cast<hash_table_t *>(calloc(1, sizeof(hash_table_t)));
    if (!t)
        return nullptr;
    t->bucket_count = 1;
    t->shift = 64;
    while (t->bucket_count < static_cast<size_t>(size > 16 ? size : 16) && t->shift > 34) {
        t->bucket_count <<= 1;
        t->shift--;
    }
    t->buckets = static_cast<Node **>(calloc(t->bucket_count, sizeof(Node *)));
    t->pool = stg_create_area(kPoolBlock);
    if (!t->buckets || !t->pool) {
        free(t->buckets);
        stg_delete_area(&t->pool);
        free(t);
        return nullptr;
    }
    t->record_size = record_size;
    const size_t align = alignof(std::max_align_t);
    t->node_size = sizeof(Node) + (record_size + align - 1) / align * align;
    t->copy_keys = copy_keys != 0;
    return t;
}

int hash_set_dynamic(hash_table_t *table, int factor)
{
    if (!table)
        return 1;
    table->grow_factor = factor < 2 ? 2 : factor;
    return 0;
}

int hash_str_ignore_spaces(hash_table_t *table)
{
    if (!table || table->count > 0)
        return 1;
    table->ignore_white = true;
    return 0;
}

int hash_str_enter_len(hash_table_t *table, const char *key, size_t length, const char **stored_key, void **record)
{
    if (!table || !key)
        return HASH_FAILED;
    uint64_t h = hash_bytes(key, length, table->ignore_white);
    size_t b = bucket_of(h, table->shift);
    for (Node *n = table->buckets[b]; n; n = n->next) {
        if (same_key(table, n, h, key, length)) {
            if (stored_key)
                *stored_key = n->key;
            if (record)
                *record = n->record();
            return HASH_FOUND;
        }
    }
    auto *n = static_cast<Node *>(stg_alloc(table->pool, table->node_size));
    if (!n)
        return HASH_FAILED;
    const char *kept = key;
    if (table->copy_keys) {
        auto *copy = static_cast<char *>(stg_alloc(table->pool, length + 1));
        if (!copy)
            return HASH_FAILED;
        memcpy(copy, key, length);
        copy[length] = '\0';
        kept = copy;
    }
    n->hash = h;
    n->key = kept;
    n->key_length = length;
    memset(n->record(), 0, table->record_size);
    n->next = table->buckets[b];
    table->buckets[b] = n;
    table->count++;
    if (table->grow_factor && table->count > table->bucket_count)
        grow(table);
    if (stored_key)
        *stored_key = kept;
    if (record)
        *record = n->record();
    return HASH_ENTERED;
}

int hash_str_enter(hash_table_t *table, const char *key, const char **stored_key, void **record)
{
    return hash_str_enter_len(table, key, key ? strlen(key) : 0, stored_key, record);
}

void *hash_str_find(const hash_table_t *table, const char *key)
{
    if (!table || !key)
        return nullptr;
    size_t length = strlen(key);
    uint64_t h = hash_bytes(key, length, table->ignore_white);
    for (Node *n = table->buckets[bucket_of(h, table->shift)]; n; n = n->next)
        if (same_key(table, n, h, key, length))
            return n->record();
    return nullptr;
}

size_t hash_count(const hash_table_t *table)
{
    return table ? table->count : 0;
}

void hash_delete_ht(hash_table_t **table)
{
    if (!table || !*table)
        return;
    free((*table)->buckets);
    stg_delete_area(&(*table)->pool);
    free(*table);
    *table = nullptr;
}

} // extern "C"
