// Heap blocks and pools freed as a whole.
#include "ks/stg.h"
#include "ks_internal.h"

#include <cstddef>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

struct stg_area {
    // A block's data follows its header, aligned for any type.
    struct alignas(std::max_align_t) Block {
        Block *next;
        size_t size;
        size_t used;
        bool mapped; // from stg_map_large, else from malloc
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

// A block of most of a huge page or more is mapped for huge pages: a pool
// is written once from start to end, and each small page would cost a page
// fault of its own. A block of the pool's own size takes the rest of its
// last huge page; a block made for one large request does so only when
// little of that page would stay unused (it would count all the same).
stg_area::Block *new_block(size_t size, bool whole_pages)
{
    const size_t huge = STG_HUGE_PAGE;
    size_t bytes = sizeof(stg_area::Block) + size;
    if (bytes < size)
        return nullptr;
    bool mapped = bytes >= huge / 4 * 3;
    if (mapped) {
        size_t rounded = (bytes + huge - 1) / huge * huge;
        if (rounded < bytes)
            return nullptr;
        if (whole_pages || rounded - bytes <= huge / 4) {
            bytes = rounded;
            size = bytes - sizeof(stg_area::Block);
        }
    }
    auto *b = static_cast<stg_area::Block *>(mapped ? stg_map_large(bytes) : malloc(bytes));
    if (!b)
        return nullptr;
    b->next = nullptr;
    b->size = size;
    b->used = 0;
    b->mapped = mapped;
    return b;
}

void free_block(stg_area::Block *b)
{
    if (b->mapped)
        stg_unmap_large(b, sizeof(stg_area::Block) + b->size);
    else
        free(b);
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
            stg_area::Block *own = new_block(need, false);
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
        b = new_block(pool->next_size, true);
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

namespace {

const size_t kSmallPage = 4096;
const size_t kHugePage = STG_HUGE_PAGE;

size_t mapped_length(size_t length) { return (length + kSmallPage - 1) / kSmallPage * kSmallPage; }

// Whole huge pages inside [start, start + length): a hint only.
void advise_inside(uintptr_t start, size_t length)
{
    const uintptr_t first = (start + kHugePage - 1) / kHugePage * kHugePage;
    const uintptr_t end = (start + length) / kHugePage * kHugePage;
    if (end > first)
        madvise(reinterpret_cast<void *>(first), end - first, MADV_HUGEPAGE);
}

} // namespace

extern "C" {

// Mapped with a huge page to spare and trimmed to an aligned start.
void *stg_map_large(size_t length)
{
    length = mapped_length(length);
    void *p = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    auto at = reinterpret_cast<uintptr_t>(p);
    uintptr_t start = (at + kHugePage - 1) / kHugePage * kHugePage;
    if (start > at)
        munmap(p, start - at);
    munmap(reinterpret_cast<void *>(start + length), kHugePage - (start - at));
    advise_inside(start, length);
    return reinterpret_cast<void *>(start);
}

void stg_unmap_large(void *block, size_t length) { munmap(block, mapped_length(length)); }

void stg_advise_huge(void *block, size_t length)
{
    if (length >= 2 * kHugePage)
        advise_inside(reinterpret_cast<uintptr_t>(block), length);
}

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
        free_block(b);
        b = next;
    }
    free(*pool);
    *pool = nullptr;
}

} // extern "C"
