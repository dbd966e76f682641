// String-keyed hash tables. Entries live in a pool and never move. The
// slot array is open-addressed (linear probing) and each slot holds the
// entry's address with 16 bits of its hash in the unused top bits, so a
// probe that is not a match is rejected without touching the entry: a
// lookup costs one random memory access for the slot and, for a hit, one
// for the entry, whose key copy follows its record. Any slot count works
// (the index is the hash scaled to the count), so a table sized by its
// caller takes no more than it asked for.
#include "ks/hash.h"
#include "ks/stg.h"
#include "ks/strutl.h"
#include "ks_internal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <sys/mman.h>

namespace {

// An entry: the record (a multiple of eight bytes) at its start, then the
// key. A copied key without NUL bytes follows the record directly, with its
// terminator, and its length is where that terminator is; any other key
// (one holding a NUL byte, a key that is not copied, any key of a table
// that ignores white space) has its length (32 bits) first, then the copy
// or the caller's key address. Slots mark the entries with a length. The
// hash is not kept: a growing table hashes its keys again. Entries are
// aligned to eight bytes, which is what the records of these tables hold
// (pointers and integers).
using Entry = unsigned char;
const size_t kEntryAlign = 8;

const size_t kPoolBlock = 64 * 1024;
const unsigned kAddressBits = 48; // user-space addresses fit below this
const uint64_t kAddressMask = (uint64_t(1) << kAddressBits) - 1;
const uint64_t kHasLength = uint64_t(1) << kAddressBits; // the lowest tag bit
const size_t kMostSlots = size_t(1) << 32;               // the slot index comes from 32 hash bits

inline uint64_t mix(uint64_t a, uint64_t b)
{
    unsigned __int128 r = static_cast<unsigned __int128>(a) * b;
    return static_cast<uint64_t>(r) ^ static_cast<uint64_t>(r >> 64);
}

const uint64_t kP0 = 0xa0761d6478bd642fULL;
const uint64_t kP1 = 0xe7037ed1a0b428dbULL;
const uint64_t kP2 = 0x8ebc6af09c88c6e3ULL;

inline uint64_t load8(const char *p)
{
    uint64_t v;
    memcpy(&v, p, sizeof v);
    return v;
}

inline bool has_zero_byte(uint64_t w) { return ((w - 0x0101010101010101ULL) & ~w & 0x8080808080808080ULL) != 0; }

// Eight bytes per step; a short tail is read as the last eight bytes of
// the key (shifted) when the key is long enough, byte by byte otherwise.
// Also tells whether the key holds a NUL byte.
uint64_t hash_exact(const char *key, size_t length, bool *nul)
{
    uint64_t h = kP0 ^ (length * kP1);
    bool zero = false;
    size_t i = 0;
    for (; i + 8 <= length; i += 8) {
        uint64_t w = load8(key + i);
        zero |= has_zero_byte(w);
        h = mix(h ^ w ^ kP1, kP2);
    }
    size_t rest = length - i;
    if (rest) {
        uint64_t w;
        if (length >= 8) {
            uint64_t last = load8(key + length - 8);
            zero |= has_zero_byte(last);
            w = last >> (8 * (8 - rest));
        } else {
            w = 0;
            for (size_t k = 0; k < rest; k++) {
                auto c = static_cast<unsigned char>(key[i + k]);
                zero |= c == 0;
                w |= static_cast<uint64_t>(c) << (8 * k);
            }
        }
        h = mix(h ^ w ^ kP1, kP2);
    }
    *nul = zero;
    return mix(h ^ kP0, kP1);
}

// Keys that differ only in white space must hash alike: white bytes are
// skipped one by one.
uint64_t hash_ignoring_white(const char *key, size_t length)
{
    uint64_t h = 1469598103934665603ULL;
    for (size_t i = 0; i < length; i++) {
        auto c = static_cast<unsigned char>(key[i]);
        if (strutl_is_white(c))
            continue;
        h ^= c;
        h *= 1099511628211ULL;
    }
    return mix(h ^ kP0, kP1);
}

const size_t kHugePage = STG_HUGE_PAGE;

// Zeroed slots. A large array is mapped on its own for huge pages: its
// accesses are random, and with small pages nearly every one would miss
// the address cache as well as the data cache.
uint64_t *new_slots(size_t count)
{
    if (count * sizeof(uint64_t) < kHugePage)
        return static_cast<uint64_t *>(calloc(count, sizeof(uint64_t)));
    return static_cast<uint64_t *>(stg_map_large(count * sizeof(uint64_t)));
}

void free_slots(uint64_t *slots, size_t count)
{
    if (count * sizeof(uint64_t) < kHugePage)
        free(slots);
    else if (slots)
        stg_unmap_large(slots, count * sizeof(uint64_t));
}

inline uint64_t tag_of(uint64_t h, bool has_length)
{
    return (h & ~kAddressMask & ~kHasLength) | (has_length ? kHasLength : 0);
}

} // namespace

struct hash_table {
    uint64_t *slots; // 0: empty; else tag | entry address
    size_t slot_count;
    size_t count;
    size_t limit;       // the count past which the table grows
    size_t record_size; // rounded up to kEntryAlign
    bool copy_keys;
    bool ignore_white;
    int grow_factor; // 0: fixed size (still doubles when nearly full)
    stg_area_t *pool;
};

namespace {

// The hash of a key and whether its entry keeps the length (see Entry).
inline uint64_t hash_of(const hash_table *t, const char *key, size_t length, bool *has_length)
{
    if (t->ignore_white) {
        *has_length = true;
        return hash_ignoring_white(key, length);
    }
    bool nul = false;
    uint64_t h = hash_exact(key, length, &nul);
    *has_length = nul || !t->copy_keys;
    return h;
}

inline size_t index_of(uint32_t low_hash, size_t slot_count)
{
    return static_cast<size_t>((static_cast<uint64_t>(low_hash) * slot_count) >> 32);
}

inline Entry *entry_of(uint64_t slot) { return reinterpret_cast<Entry *>(static_cast<uintptr_t>(slot & kAddressMask)); }

inline const char *key_of(const hash_table *t, Entry *e, bool has_length)
{
    char *after = reinterpret_cast<char *>(e + t->record_size);
    if (!has_length)
        return after;
    after += sizeof(uint32_t);
    if (t->copy_keys)
        return after;
    const char *key;
    memcpy(&key, after, sizeof key);
    return key;
}

inline size_t length_of(const hash_table *t, Entry *e, bool has_length)
{
    if (!has_length)
        return strlen(reinterpret_cast<const char *>(e + t->record_size));
    uint32_t length;
    memcpy(&length, e + t->record_size, sizeof length);
    return length;
}

// The tags keep a probe cheap until late: a slot that is not the match is
// passed without touching its entry, and eight slots share a cache line.
size_t limit_for(size_t slot_count) { return slot_count / 20 * 17; }

// `slot` and the key have the same tag, so both have a length or neither.
bool same_key(const hash_table *t, uint64_t slot, const char *key, size_t length)
{
    Entry *e = entry_of(slot);
    if (!(slot & kHasLength)) {
        // Neither holds a NUL byte: the stored copy ends at its terminator,
        // and the comparison stops there.
        const char *stored = key_of(t, e, false);
        return strncmp(stored, key, length) == 0 && stored[length] == '\0';
    }
    if (t->ignore_white)
        return ks_internal::equal_ignoring_white(key_of(t, e, true), length_of(t, e, true), key, length);
    return length_of(t, e, true) == length && memcmp(key_of(t, e, true), key, length) == 0;
}

// Finds the entry of `key`, or the empty slot where it would go.
inline uint64_t *probe(const hash_table *t, uint64_t h, bool has_length, const char *key, size_t length)
{
    const uint64_t tag = tag_of(h, has_length);
    size_t i = index_of(static_cast<uint32_t>(h), t->slot_count);
    for (;;) {
        uint64_t *slot = &t->slots[i];
        if (*slot == 0)
            return slot;
        if ((*slot & ~kAddressMask) == tag && same_key(t, *slot, key, length))
            return slot;
        if (++i == t->slot_count)
            i = 0;
    }
}

bool rebuild(hash_table *t, size_t slot_count)
{
    uint64_t *fresh = new_slots(slot_count);
    if (!fresh)
        return false;
    for (size_t i = 0; i < t->slot_count; i++) {
        uint64_t s = t->slots[i];
        if (!s)
            continue;
        Entry *e = entry_of(s);
        bool has_length = (s & kHasLength) != 0;
        uint64_t h = hash_of(t, key_of(t, e, has_length), length_of(t, e, has_length), &has_length);
        size_t j = index_of(static_cast<uint32_t>(h), slot_count);
        while (fresh[j])
            if (++j == slot_count)
                j = 0;
        fresh[j] = s;
    }
    free_slots(t->slots, t->slot_count);
    t->slots = fresh;
    t->slot_count = slot_count;
    t->limit = limit_for(slot_count);
    return true;
}

// Makes room for one more entry; false only when the table is full and
// cannot grow.
bool make_room(hash_table *t)
{
    if (t->count < t->limit)
        return true;
    size_t factor = t->grow_factor < 2 ? 2 : static_cast<size_t>(t->grow_factor);
    size_t slot_count = t->slot_count > kMostSlots / factor ? kMostSlots : t->slot_count * factor;
    if (slot_count > t->slot_count && rebuild(t, slot_count))
        return true;
    // Cannot grow: keep filling while at least one slot stays empty, which
    // ends every probe.
    return t->count + 2 < t->slot_count;
}

} // namespace

extern "C" {

hash_table_t *hash_str_create(int size, size_t record_size, int copy_keys)
{
    auto *t = static_cast<hash_table_t *>(calloc(1, sizeof(hash_table_t)));
    if (!t)
        return nullptr;
    // `size` entries fit before the table first grows.
    size_t entries = size > 16 ? static_cast<size_t>(size) : 16;
    t->slot_count = entries / 17 * 20 + 20;
    t->limit = limit_for(t->slot_count);
    t->slots = new_slots(t->slot_count);
    t->pool = stg_create_area(kPoolBlock);
    if (!t->slots || !t->pool) {
        free_slots(t->slots, t->slot_count);
        stg_delete_area(&t->pool);
        free(t);
        return nullptr;
    }
    t->record_size = (record_size + kEntryAlign - 1) / kEntryAlign * kEntryAlign;
    t->copy_keys = copy_keys != 0;
    t->grow_factor = 0;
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

// A hash handed out carries the entry's length flag in the bit that the
// tags keep for it; the slot index comes from the low 32 bits.
unsigned long long hash_str_hash(const hash_table_t *table, const char *key, size_t length)
{
    if (!table || !key)
        return 0;
    bool has_length = false;
    uint64_t h = hash_of(table, key, length, &has_length);
    return (h & ~kHasLength) | (has_length ? kHasLength : 0);
}

// Loading the entry as well, once its slot is in, was measured to cost more
// than it saves: that needs the slot, and waits for it.
void hash_str_prefetch(const hash_table_t *table, unsigned long long hash)
{
    if (table && table->slots)
        __builtin_prefetch(&table->slots[index_of(static_cast<uint32_t>(hash), table->slot_count)]);
}

int hash_str_enter_len(hash_table_t *table, const char *key, size_t length, const char **stored_key, void **record)
{
    if (!table || !key || length > UINT32_MAX)
        return HASH_FAILED;
    return hash_str_enter_hashed(table, hash_str_hash(table, key, length), key, length, stored_key, record);
}

int hash_str_enter_hashed(hash_table_t *table, unsigned long long hash, const char *key, size_t length,
                          const char **stored_key, void **record)
{
    if (!table || !key || length > UINT32_MAX || !table->slots)
        return HASH_FAILED;
    bool has_length = (hash & kHasLength) != 0;
    uint64_t h = hash;
    uint64_t *slot = probe(table, h, has_length, key, length);
    if (*slot) {
        Entry *e = entry_of(*slot);
        if (stored_key)
            *stored_key = key_of(table, e, has_length);
        if (record)
            *record = e;
        return HASH_FOUND;
    }
    if (table->count >= table->limit) {
        if (!make_room(table))
            return HASH_FAILED;
        slot = probe(table, h, has_length, key, length); // the slots were rebuilt
    }
    size_t tail = (has_length ? sizeof(uint32_t) : 0) + (table->copy_keys ? length + 1 : sizeof(const char *));
    auto *e = static_cast<Entry *>(ks_internal::pool_alloc(table->pool, table->record_size + tail, kEntryAlign));
    if (!e || (reinterpret_cast<uintptr_t>(e) & ~kAddressMask) != 0)
        return HASH_FAILED;
    memset(e, 0, table->record_size);
    char *after = reinterpret_cast<char *>(e + table->record_size);
    if (has_length) {
        auto length32 = static_cast<uint32_t>(length);
        memcpy(after, &length32, sizeof length32);
        after += sizeof length32;
    }
    const char *kept = key;
    if (table->copy_keys) {
        memcpy(after, key, length);
        after[length] = '\0';
        kept = after;
    } else {
        memcpy(after, &key, sizeof key);
    }
    *slot = tag_of(h, has_length) | reinterpret_cast<uintptr_t>(e);
    table->count++;
    if (stored_key)
        *stored_key = kept;
    if (record)
        *record = e;
    return HASH_ENTERED;
}

int hash_str_enter(hash_table_t *table, const char *key, const char **stored_key, void **record)
{
    return hash_str_enter_len(table, key, key ? strlen(key) : 0, stored_key, record);
}

void hash_str_release_index(hash_table_t *table)
{
    if (!table || !table->slots)
        return;
    free_slots(table->slots, table->slot_count);
    table->slots = nullptr;
    table->slot_count = 0;
    table->limit = 0;
}

void *hash_str_find(const hash_table_t *table, const char *key)
{
    if (!table || !key || !table->slots)
        return nullptr;
    size_t length = strlen(key);
    if (length > UINT32_MAX)
        return nullptr;
    bool has_length = false;
    uint64_t h = hash_of(table, key, length, &has_length);
    uint64_t *slot = probe(table, h, has_length, key, length);
    return *slot ? entry_of(*slot) : nullptr;
}

size_t hash_count(const hash_table_t *table) { return table ? table->count : 0; }

void hash_delete_ht(hash_table_t **table)
{
    if (!table || !*table)
        return;
    free_slots((*table)->slots, (*table)->slot_count);
    stg_delete_area(&(*table)->pool);
    free(*table);
    *table = nullptr;
}

} // extern "C"
