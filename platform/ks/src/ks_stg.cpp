// Heap blocks and pools freed as a whole.
#include "ks/stg.h"
#include "ks_internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

struct stg_area {
    // A block's data follows its header, aligned for any type.
    struct alignas(std::max_align_t) Block {
        Block *next;
        size_t size;
        size_t used;
        unsigned char *data() { return reinterpret_cast<unsigned char *>(this) + sizeof(Block); }
    };
    size_t block_size;
    size_t next_size; // grows with the pool, up to kLargestBlock
    Block *blocks;
};

namespace {

const size_t kAlign = alignof(std::max_align_t);
const size_t kLargestBlock = 4 * 1024 * 1024;

size_t round_up(size_t n) { return (n + kAlign - 1) & ~(kAlign - 1); }

stg_area::Block *new_block(size_t size)
{
    size_t bytes = sizeof(stg_area::Block) + size;
    if (bytes < size)
        return nullptr;
    auto *b = static_cast<stg_area::Block *>(malloc(bytes));
    if (!b)
        return nullptr;
    b->next = nullptr;
    b->size = size;
    b->used = 0;
    return b;
}

} // namespace

namespace ks_internal {

void *pool_alloc(stg_area_t *pool, size_t size, size_t align)
{
    if (!pool || pool == STG_HEAP)
        return nullptr;
    size_t need = size ? size : 1;
    need = (need + align - 1) & ~(align - 1);
    if (need < size)
        return nullptr;
    stg_area::Block *b = pool->blocks;
    size_t offset = b ? (b->used + align - 1) & ~(align - 1) : 0;
    if (!b || offset > b->size || b->size - offset < need) {
        if (need > pool->block_size / 4) {
            // A large request gets a block of its own, kept behind the
            // current one so that the current block's free room stays usable.
            stg_area::Block *own = new_block(need);
            if (!own)
                return nullptr;
            own->used = need;
            if (b) {
                own->next = b->next;
                b->next = own;
            } else {
                pool->blocks = own;
            }
            return own->data();
        }
        // A pool that keeps growing gets larger blocks: fewer of them, and
        // large ones are mapped whole, with fewer page faults.
        b = new_block(pool->next_size);
        if (!b)
            return nullptr;
        if (pool->next_size < kLargestBlock)
            pool->next_size *= 2;
        b->next = pool->blocks;
        pool->blocks = b;
        offset = 0;
    }
    void *p = b->data() + offset;
    b->used = offset + need;
    return p;
}

} // namespace ks_internal

extern "C" {

void *stg_malloc(size_t size) { return malloc(size ? size : 1); }

void *stg_realloc(void *block, size_t size) { return realloc(block, size ? size : 1); }

char *stg_strdup(const char *text) { return text ? strdup(text) : nullptr; }

void stg_free(void *block) { free(block); }

stg_area_t *stg_create_area(size_t block_size)
{
    auto *pool = static_cast<stg_area_t *>(malloc(sizeof(stg_area_t)));
    if (!pool)
        return nullptr;
    pool->block_size = round_up(block_size < 256 ? 256 : block_size);
    pool->next_size = pool->block_size;
    pool->blocks = nullptr;
    return pool;
}

void *stg_alloc(stg_area_t *pool, size_t size)
{
    if (pool == STG_HEAP)
        return stg_malloc(size);
    return ks_internal::pool_alloc(pool, size, kAlign);
}

char *stg_area_strdup(stg_area_t *pool, const char *text)
{
    if (!text)
        return nullptr;
    size_t n = strlen(text) + 1;
    auto *copy = static_cast<char *>(stg_alloc(pool, n));
    if (copy)
        memcpy(copy, text, n);
    return copy;
}

void stg_delete_area(stg_area_t **pool)
{
    if (!pool || !*pool || *pool == STG_HEAP)
        return;
    for (stg_area::Block *b = (*pool)->blocks; b;) {
        stg_area::Block *next = b->next;
        free(b);
        b = next;
    }
    free(*pool);
    *pool = nullptr;
}

} // extern "C"
