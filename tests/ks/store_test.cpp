// Pools, hash tables and string utilities.
#include "test_support.h"
#include "ks/ks.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <fstream>
#include <sys/mman.h>

using namespace vexa_test;

namespace {

TEST(Stg, PoolBlocksAreAlignedDistinctAndFreedAsAWhole)
{
    stg_area_t *pool = stg_create_area(1024);
    ASSERT_NE(pool, nullptr);
    std::vector<unsigned char *> blocks;
    // Sizes run from 1 byte to 200000, far past the 1024 given to stg_create_area, and small sizes
    // recur after large ones.
    for (size_t size : {1u, 3u, 7u, 16u, 100u, 1000u, 5000u, 1u, 200000u, 2u}) {
        auto *p = static_cast<unsigned char *>(stg_alloc(pool, size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        // Each block is filled with its own index byte so that any overlap shows later as a wrong
        // byte.
        memset(p, static_cast<int>(blocks.size()), size);
        blocks.push_back(p);
    }
    // Nothing overlapped: every block still holds its own byte.
    size_t sizes[] = {1, 3, 7, 16, 100, 1000, 5000, 1, 200000, 2};
    for (size_t i = 0; i < blocks.size(); i++)
        for (size_t j = 0; j < sizes[i]; j++)
            ASSERT_EQ(blocks[i][j], static_cast<unsigned char>(i)) << i;
    // The copy is never freed on its own; stg_delete_area takes it with the blocks and sets pool
    // to null.
    char *copy = stg_area_strdup(pool, "text");
    EXPECT_STREQ(copy, "text");
    stg_delete_area(&pool);
    EXPECT_EQ(pool, nullptr);
    stg_delete_area(&pool); // a second delete is harmless
}

// Blocks of megabytes (mapped for huge pages) are as usable as small ones:
// aligned, apart from each other and from the pool's ordinary blocks, and
// writable to their last byte.
TEST(Stg, LargeBlocksAreWholeAndApart)
{
    stg_area_t *pool = stg_create_area(64 * 1024);
    ASSERT_NE(pool, nullptr);
    // Megabyte blocks alternate with small ones in one pool, so large and ordinary blocks sit side
    // by side.
    const size_t sizes[] = {100, 3u << 20, 1600u << 10, 5000, 2u << 20, 8u << 20, 70000, 4u << 20};
    std::vector<unsigned char *> blocks;
    for (size_t size : sizes) {
        auto *p = static_cast<unsigned char *>(stg_alloc(pool, size));
        ASSERT_NE(p, nullptr) << size;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        // Fill values start at 1 so that a zero-filled mapping cannot pass for a written block.
        memset(p, static_cast<int>(blocks.size() + 1), size);
        blocks.push_back(p);
    }
    for (size_t i = 0; i < blocks.size(); i++) {
        // The memset to the last byte already proved each block writable. An overlap with a later
        // block would have changed these first and last bytes.
        EXPECT_EQ(blocks[i][0], i + 1) << sizes[i];
        EXPECT_EQ(blocks[i][sizes[i] - 1], i + 1) << sizes[i];
    }
    stg_delete_area(&pool);
}

TEST(Stg, HeapStandsForPoolOne)
{
    // With STG_HEAP, each block is released by itself with stg_free.
    void *p = stg_alloc(STG_HEAP, 10);
    ASSERT_NE(p, nullptr);
    stg_free(p);
    char *s = stg_area_strdup(STG_HEAP, "heap");
    EXPECT_STREQ(s, "heap");
    stg_free(s);
    // Null is accepted by stg_free and gives null back from stg_strdup.
    stg_free(nullptr);
    EXPECT_EQ(stg_strdup(nullptr), nullptr);
    char *d = stg_strdup("dup");
    // Growing to 100 bytes keeps the old contents.
    d = static_cast<char *>(stg_realloc(d, 100));
    EXPECT_STREQ(d, "dup");
    stg_free(d);
}

// The ranges of this process's memory marked for huge pages that overlap
// [from, to), as offsets from `from`.
std::vector<std::pair<size_t, size_t>> huge_ranges(uintptr_t from, uintptr_t to)
{
    std::vector<std::pair<size_t, size_t>> out;
    std::ifstream maps("/proc/self/smaps");
    std::string line;
    uintptr_t start = 0, end = 0;
    while (std::getline(maps, line)) {
        unsigned long a, b;
        // A mapping header starts with start-end in hex. A field line like "Rss:" has its colon
        // before its first space, which rules it out, while a header's first colon comes after
        // spaces.
        if (sscanf(line.c_str(), "%lx-%lx ", &a, &b) == 2 && line.find(':') > line.find(' ')) {
            start = a, end = b;
        } else if (line.rfind("VmFlags:", 0) == 0 && line.find(" hg") != std::string::npos && start < to &&
                   end > from) {
            out.push_back({std::max(start, from) - from, std::min(end, to) - from});
        }
    }
    return out;
}

// The cases below are built in multiples of this huge page size.
const size_t kHuge = STG_HUGE_PAGE;

// Only the whole huge pages inside a block are marked, and only in a block
// of two huge pages or more.
TEST(Stg, HugePagesAskedForTheWholeOnesInside)
{
    if (!exists("/sys/kernel/mm/transparent_hugepage"))
        GTEST_SKIP() << "no huge pages in this kernel";
    // Each case advises a range starting offset bytes past a huge-page boundary. Only lengths of
    // at least 2 * kHuge mark anything, and then only the whole pages inside. For example, offset
    // kHuge / 2 with length 3 * kHuge covers [kHuge / 2, 3.5 * kHuge), whose whole pages are
    // [kHuge, 3 * kHuge). Length 2 * kHuge - 1 marks nothing, although it too contains [kHuge, 2 *
    // kHuge).
    const struct {
        size_t offset, length;
        std::vector<std::pair<size_t, size_t>> marked; // from the aligned start
    } cases[] = {
        {0, 4 * kHuge, {{0, 4 * kHuge}}},
        {kHuge / 2, 3 * kHuge, {{kHuge, 3 * kHuge}}},
        {kHuge / 2, 2 * kHuge + 1, {{kHuge, 2 * kHuge}}},
        {kHuge / 2, 2 * kHuge - 1, {}},
        {0, 2 * kHuge - 4096, {}},
    };
    for (const auto &c : cases) {
        // Six pages are mapped so that an aligned window of four fits wherever mmap places the
        // mapping.
        const size_t span = 6 * kHuge;
        void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        ASSERT_NE(p, MAP_FAILED);
        // This rounds up to a multiple of kHuge; if kHuge were 0x200000, 0x1234000 would become
        // 0x1400000.
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(p) + kHuge - 1) / kHuge * kHuge;
        stg_advise_huge(reinterpret_cast<char *>(aligned) + c.offset, c.length);
        // Four pages from aligned hold every case's range, since the largest ends at 3.5 * kHuge.
        EXPECT_EQ(huge_ranges(aligned, aligned + 4 * kHuge), c.marked) << c.offset << " " << c.length;
        munmap(p, span);
    }
}

// A large mapping starts on a huge page, is zeroed, writable to its last
// byte and marked over its whole huge pages.
TEST(Stg, LargeMappingsAlignedAndMarked)
{
    // The lengths are exactly one page, a length past two pages that is not a multiple of 4096,
    // and five pages.
    for (size_t length : {kHuge, 2 * kHuge + 4096 + 3, 5 * kHuge}) {
        auto *p = static_cast<unsigned char *>(stg_map_large(length));
        ASSERT_NE(p, nullptr);
        const auto at = reinterpret_cast<uintptr_t>(p);
        EXPECT_EQ(at % kHuge, 0u);
        // The OR of the three samples is zero only if each byte is zero.
        EXPECT_EQ(p[0] | p[length / 2] | p[length - 1], 0);
        p[length - 1] = 1;
        if (exists("/sys/kernel/mm/transparent_hugepage")) {
            // The expected marked range is the whole pages from the start; for 2 * kHuge + 4096 +
            // 3 that is [0, 2 * kHuge).
            const std::vector<std::pair<size_t, size_t>> whole = {{0, length / kHuge * kHuge}};
            EXPECT_EQ(huge_ranges(at, at + length), whole) << length;
        }
        stg_unmap_large(p, length);
    }
}

TEST(Hash, EnterFindsAndKeepsRecordsInPlace)
{
    // The table starts at size 7 with 24-byte records and copied keys. Making it dynamic lets 5000
    // entries force many growths.
    hash_table_t *t = hash_str_create(7, 24, 1);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(hash_set_dynamic(t, 4), 0);
    std::vector<void *> records;
    std::vector<const char *> keys;
    char key[32];
    for (int i = 0; i < 5000; i++) {
        snprintf(key, sizeof key, "line %d", i);
        const char *stored = nullptr;
        void *record = nullptr;
        ASSERT_EQ(hash_str_enter(t, key, &stored, &record), HASH_ENTERED);
        EXPECT_NE(stored, key); // a copy
        EXPECT_STREQ(stored, key);
        for (int b = 0; b < 24; b++)
            ASSERT_EQ(static_cast<unsigned char *>(record)[b], 0) << "fresh records are zeroed";
        *static_cast<int *>(record) = i;
        records.push_back(record);
        keys.push_back(stored);
    }
    EXPECT_EQ(hash_count(t), 5000u);
    // After many growths the same records and keys come back.
    for (int i = 0; i < 5000; i++) {
        snprintf(key, sizeof key, "line %d", i);
        const char *stored = nullptr;
        void *record = nullptr;
        // Entering an existing key returns HASH_FOUND with the original record and stored key
        // rather than a new pair.
        ASSERT_EQ(hash_str_enter(t, key, &stored, &record), HASH_FOUND);
        EXPECT_EQ(record, records[static_cast<size_t>(i)]);
        EXPECT_EQ(stored, keys[static_cast<size_t>(i)]);
        EXPECT_EQ(*static_cast<int *>(record), i);
        EXPECT_EQ(hash_str_find(t, key), record);
    }
    // A key never entered is absent, and find returns null instead of entering it.
    EXPECT_EQ(hash_str_find(t, "line 5000"), nullptr);
    hash_delete_ht(&t);
    EXPECT_EQ(t, nullptr);
}

TEST(Hash, KeysWithLengthsAndUncopiedKeys)
{
    // With record size 0 and no key copy, the stored pointer is the caller's own buffer.
    hash_table_t *t = hash_str_create(1023, 0, 0);
    const char text[] = "abcabd";
    const char *stored = nullptr;
    void *record = nullptr;
    EXPECT_EQ(hash_str_enter_len(t, text, 3, &stored, &record), HASH_ENTERED);
    EXPECT_EQ(stored, text); // not copied
    // Length-bounded keys "abc" and "abd" come from one buffer and are distinct; a separate "abc"
    // literal then matches the first by content.
    EXPECT_EQ(hash_str_enter_len(t, text + 3, 3, &stored, &record), HASH_ENTERED);
    EXPECT_EQ(hash_str_enter_len(t, "abc", 3, &stored, &record), HASH_FOUND);
    // The empty string is a key of its own, so the count of 3 covers "abc", "abd" and "".
    EXPECT_EQ(hash_str_enter(t, "", &stored, &record), HASH_ENTERED);
    EXPECT_EQ(hash_str_enter(t, "", &stored, &record), HASH_FOUND);
    EXPECT_EQ(hash_count(t), 3u);
    hash_delete_ht(&t);
}

TEST(Hash, IgnoringSpacesFollowsTheComparisonRule)
{
    hash_table_t *t = hash_str_create(1023, 8, 1);
    // The call returns 0 when the switch is accepted on a table that has no entries yet.
    ASSERT_EQ(hash_str_ignore_spaces(t), 0);
    void *first = nullptr;
    const char *stored = nullptr;
    ASSERT_EQ(hash_str_enter(t, "int  x = 1;\n", &stored, &first), HASH_ENTERED);
    // Any kind and amount of white space is dropped, even between words as "intx=1;" shows, but
    // other characters, including a doubled semicolon, still count.
    struct Case {
        const char *key;
        int answer;
    } cases[] = {
        {"int x = 1;\n", HASH_FOUND},   {"\tint x=1;  \r\n", HASH_FOUND}, {"intx=1;", HASH_FOUND},
        {"int y = 1;\n", HASH_ENTERED}, {"int x = 1;;", HASH_ENTERED},
    };
    for (const auto &c : cases) {
        void *record = nullptr;
        EXPECT_EQ(hash_str_enter(t, c.key, &stored, &record), c.answer) << c.key;
        // The table and the comparison agree on every pair.
        EXPECT_EQ(strutl_cmp_ignore_whitespace(c.key, "int  x = 1;\n") == 0, c.answer == HASH_FOUND) << c.key;
        if (c.answer == HASH_FOUND) {
            EXPECT_EQ(record, first);
            EXPECT_STREQ(stored, "int  x = 1;\n"); // the first text stays the record's
        }
    }
    EXPECT_EQ(hash_str_ignore_spaces(t), 1) << "too late once entries exist";
    hash_delete_ht(&t);
}

// A table that was not made dynamic still takes any number of entries, and
// records stay aligned for the pointers they hold, whatever the key lengths.
TEST(Hash, FixedSizeTableTakesManyMoreEntriesThanItsSize)
{
    // The table has size 3, 12-byte records, and is never made dynamic.
    hash_table_t *t = hash_str_create(3, 12, 1);
    ASSERT_NE(t, nullptr);
    for (int i = 0; i < 3000; i++) {
        // Prefixes of 0 to 22 'k's vary the key length; for example, i = 25 gives "kk25".
        std::string key(static_cast<size_t>(i % 23), 'k');
        key += std::to_string(i);
        void *record = nullptr;
        // Null is accepted for the stored-key output.
        ASSERT_EQ(hash_str_enter(t, key.c_str(), nullptr, &record), HASH_ENTERED) << key;
        ASSERT_EQ(reinterpret_cast<uintptr_t>(record) % alignof(void *), 0u) << key;
        *static_cast<int *>(record) = i;
    }
    for (int i = 0; i < 3000; i++) {
        std::string key(static_cast<size_t>(i % 23), 'k');
        key += std::to_string(i);
        auto *record = static_cast<int *>(hash_str_find(t, key.c_str()));
        ASSERT_NE(record, nullptr) << key;
        EXPECT_EQ(*record, i);
    }
    EXPECT_EQ(hash_count(t), 3000u);
    hash_delete_ht(&t);
}

// Keys holding NUL bytes are whole keys of their own length, distinct from
// their prefixes, in tables that copy their keys and in tables that do not.
TEST(Hash, KeysWithNulBytesAreDistinctFromTheirPrefixes)
{
    // Pairs such as "ab" and "ab\0", or "0123456789" and its NUL-extended form, differ only past a
    // NUL, so treating keys as C strings would merge them.
    static const std::string keys[] = {"",
                                       std::string("\0", 1),
                                       "ab",
                                       std::string("ab\0", 3),
                                       std::string("ab\0c", 4),
                                       std::string("a\0b", 3),
                                       "abc",
                                       std::string("0123456789\0abcdef", 17),
                                       "0123456789"};
    // Both copying and non-copying tables are tried; the keys are static, so uncopied pointers
    // stay valid throughout.
    for (int copy : {1, 0}) {
        hash_table_t *t = hash_str_create(3, 8, copy);
        ASSERT_NE(t, nullptr);
        std::vector<void *> records;
        for (const auto &k : keys) {
            const char *stored = nullptr;
            void *record = nullptr;
            ASSERT_EQ(hash_str_enter_len(t, k.data(), k.size(), &stored, &record), HASH_ENTERED) << copy;
            // stored is read over k.size() bytes because building a string from the pointer alone
            // would stop at the first NUL.
            EXPECT_EQ(std::string(stored, k.size()), k);
            records.push_back(record);
        }
        for (size_t i = 0; i < std::size(keys); i++) {
            std::string again = keys[i]; // another buffer with the same bytes
            const char *stored = nullptr;
            void *record = nullptr;
            ASSERT_EQ(hash_str_enter_len(t, again.data(), again.size(), &stored, &record), HASH_FOUND) << i;
            EXPECT_EQ(record, records[i]) << i;
            EXPECT_EQ(std::string(stored, again.size()), keys[i]);
        }
        EXPECT_EQ(hash_count(t), std::size(keys));
        hash_delete_ht(&t);
    }
}

// Speed with a million keys is measured by bench/ks/hash_bench.
TEST(Hash, ManyKeysThroughManyGrowths)
{
    // Filling to 200000 entries from a start of 1023 drives many growths; afterwards, every 997th
    // key is checked.
    hash_table_t *t = hash_str_create(1023, 16, 1);
    hash_set_dynamic(t, 4);
    char key[32];
    for (int i = 0; i < 200000; i++) {
        snprintf(key, sizeof key, "%d\n", i);
        void *record = nullptr;
        ASSERT_EQ(hash_str_enter(t, key, nullptr, &record), HASH_ENTERED);
        *static_cast<int *>(record) = i;
    }
    EXPECT_EQ(hash_count(t), 200000u);
    for (int i = 0; i < 200000; i += 997) {
        snprintf(key, sizeof key, "%d\n", i);
        auto *record = static_cast<int *>(hash_str_find(t, key));
        ASSERT_NE(record, nullptr) << i;
        EXPECT_EQ(*record, i);
    }
    hash_delete_ht(&t);
}

// Entering in batches (hash first, slot loaded ahead, then
// entered with the hash) keeps the keys exactly as entering one by one,
// in plain and white-space-blind tables alike; once the index is given
// back, the records stay and nothing more is entered or found.
TEST(Hash, BatchesEnterAsOneByOneAndTheIndexCanGo)
{
    for (int blind = 0; blind < 2; blind++) {
        SCOPED_TRACE(blind ? "white space blind" : "plain");
        // Two tables are built alike, one filled key by key and one through the hashed path, so
        // their answers can be compared at every step.
        hash_table_t *one = hash_str_create(15, 8, 1), *batch = hash_str_create(15, 8, 1);
        hash_set_dynamic(one, 2);
        hash_set_dynamic(batch, 2);
        if (blind) {
            hash_str_ignore_spaces(one);
            hash_str_ignore_spaces(batch);
        }
        std::vector<std::string> keys;
        for (int i = 0; i < 20000; i++)
            keys.push_back((i % 3 ? "key " : "key  ") + std::to_string(i % 7000) + (i % 5 ? "\n" : ""));
        // A key with an inner NUL and the empty key close the list.
        keys.push_back(std::string("nul\0inside", 11));
        keys.push_back("");
        std::vector<unsigned long long> hashes;
        for (const auto &k : keys)
            hashes.push_back(hash_str_hash(batch, k.data(), k.size()));
        for (size_t i = 0; i < keys.size(); i++) {
            // The slot for the key eight ahead is loaded while the current key is entered; the
            // guard keeps that index inside the list.
            if (i + 8 < keys.size())
                hash_str_prefetch(batch, hashes[i + 8]);
            const char *stored_one = nullptr, *stored_batch = nullptr;
            void *record_one = nullptr, *record_batch = nullptr;
            int a = hash_str_enter_len(one, keys[i].data(), keys[i].size(), &stored_one, &record_one);
            int b =
                hash_str_enter_hashed(batch, hashes[i], keys[i].data(), keys[i].size(), &stored_batch, &record_batch);
            ASSERT_EQ(a, b) << i;
            ASSERT_EQ(strcmp(stored_one, stored_batch), 0) << i;
            // A new record stores its key's index. A found record must point back to a key whose
            // text equals the stored one, the first of its equal group.
            if (a == HASH_ENTERED)
                *static_cast<size_t *>(record_batch) = i;
            else
                EXPECT_EQ(strcmp(keys[*static_cast<size_t *>(record_batch)].c_str(), stored_batch), 0) << i;
        }
        EXPECT_EQ(hash_count(one), hash_count(batch));
        void *kept = hash_str_find(batch, "key 1\n");
        ASSERT_NE(kept, nullptr);
        size_t value = *static_cast<size_t *>(kept);
        hash_str_release_index(batch);
        hash_str_release_index(batch); // a second time does nothing
        EXPECT_EQ(*static_cast<size_t *>(kept), value);
        EXPECT_EQ(hash_str_find(batch, "key 1\n"), nullptr);
        void *record = nullptr;
        EXPECT_EQ(hash_str_enter(batch, "new key", nullptr, &record), HASH_FAILED);
        // Prefetching on a table whose index is gone is still accepted.
        hash_str_prefetch(batch, hashes[0]);
        EXPECT_EQ(hash_count(batch), hash_count(one));
        hash_delete_ht(&one);
        hash_delete_ht(&batch);
    }
}

TEST(Strutl, Comparisons)
{
    // stricoll ignores only case and cmp_ignore_whitespace ignores only white space, so "-Ver"
    // against "-Version" differs under both.
    struct Case {
        const char *a, *b;
        bool equal_case_blind, equal_white_blind;
    } cases[] = {
        {"-Version", "-version", true, false}, {"-VERALL", "-VerAll", true, false},
        {"-Ver", "-Version", false, false},    {"a b", "ab", false, true},
        {" a\tb\r\n", "ab", false, true},      {"", "  \n", false, true},
        {"ab", "abc", false, false},           {"same", "same", true, true},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(strutl_stricoll(c.a, c.b) == 0, c.equal_case_blind) << c.a << "|" << c.b;
        EXPECT_EQ(strutl_cmp_ignore_whitespace(c.a, c.b) == 0, c.equal_white_blind) << c.a << "|" << c.b;
    }
    for (int c : {' ', '\t', '\r', '\n', '\v', '\f'})
        EXPECT_TRUE(strutl_is_white(c)) << c;
    // Only ASCII white space counts: NUL, 0xa0 and underscore are not white.
    for (int c : {int('a'), 0, 0xa0, int('_')})
        EXPECT_FALSE(strutl_is_white(c)) << c;
}

// Counting and skipping lines a block at a time agrees with a byte-by-byte
// walk, whatever the offsets, the counter overflow point (255 steps of 16
// bytes) and the skipping step of 1024 bytes.
TEST(Strutl, CountsAndSkipsLines)
{
    std::string text;
    // A fixed linear congruential seed gives the same text on every run, with about one byte in
    // nine a line feed. The run of extra line feeds near 9000 and the 5000 at the end add dense
    // stretches.
    uint32_t seed = 7;
    for (size_t i = 0; i < 20000; i++) {
        seed = seed * 1103515245u + 12345u;
        text += (seed >> 16) % 9 == 0 ? '\n' : static_cast<char>('a' + (seed >> 20) % 26);
        if (i > 9000 && i < 9400)
            text += '\n';
    }
    text += std::string(5000, '\n');
    auto count = [](const std::string &t, size_t from, size_t to) {
        size_t n = 0;
        for (size_t i = from; i < to; i++)
            n += t[i] == '\n';
        return n;
    };
    for (size_t from : {0u, 1u, 15u, 17u, 4079u, 9001u}) {
        // Ends past the text are skipped for the larger starting offsets.
        for (size_t to : {from, from + 1, from + 16, from + 4080, from + 4081, text.size()}) {
            if (to > text.size())
                continue;
            // Lengths 0, 1, 16, 4080 and 4081 sit at and just past the 16-byte step and the 255 *
            // 16 = 4080 overflow point.
            EXPECT_EQ(strutl_count_char(text.data() + from, to - from, '\n'), count(text, from, to))
                << from << " " << to;
        }
    }
    EXPECT_EQ(strutl_count_char("a\rb\r", 4, '\r'), 2u);
    for (size_t from : {0u, 3u, 9000u}) {
        size_t total = count(text, from, text.size());
        // total - 1 and total stop inside the text, while total + 1 and total + 100 find only
        // total line feeds.
        for (size_t lines : {size_t(0), size_t(1), size_t(2), size_t(30), size_t(31), size_t(700), total - 1, total,
                             total + 1, total + 100}) {
            // The expected offset: just past the lines-th line feed.
            size_t expected = from, seen = 0;
            while (seen < lines && expected < text.size())
                seen += text[expected++] == '\n';
            // Asking for more lines than exist leaves the offset at the end of the text.
            if (seen < lines)
                expected = text.size();
            // found starts at 99 so that a call that never writes it fails the check.
            size_t found = 99;
            EXPECT_EQ(from + strutl_skip_lines(text.data() + from, text.size() - from, lines, &found), expected)
                << from << " " << lines;
            // found reports the lines actually skipped, capped at total.
            EXPECT_EQ(found, std::min(lines, total)) << from << " " << lines;
        }
    }
    EXPECT_EQ(strutl_skip_lines("ab", 2, 1, nullptr), 2u); // a last line without a line end
}

TEST(Strutl, WholeTextNumbers)
{
    // Only a whole text that is a base-10 number in range returns 0; leading or trailing spaces,
    // stray characters, an empty text and overflow return 1.
    struct Case {
        const char *text;
        int rc;
        long value;
    } cases[] = {
        {"80", 0, 80}, {"-1", 0, -1}, {"+7", 0, 7}, {"0", 0, 0},  {"", 1, 0},
        {"12x", 1, 0}, {"x", 1, 0},   {" 5", 1, 0}, {"5 ", 1, 0}, {"99999999999999999999", 1, 0},
    };
    for (const auto &c : cases) {
        // value starts at 12345 and is checked only for cases that succeed.
        long value = 12345;
        EXPECT_EQ(strutl_strtol(c.text, 10, &value), c.rc) << c.text;
        if (c.rc == 0) {
            EXPECT_EQ(value, c.value) << c.text;
        }
    }
}

TEST(Strutl, JoinReadAndFind)
{
    // The first argument counts the strings that follow; a count of 0 yields an empty string that
    // is still freed with stg_free.
    char *joined = strutl_concat_heap(4, "a", "", "bc", "d");
    EXPECT_STREQ(joined, "abcd");
    stg_free(joined);
    joined = strutl_concat_heap(0);
    EXPECT_STREQ(joined, "");
    stg_free(joined);

    std::string dir = make_temp_dir();
    std::string big(200000, 'x');
    write_file(dir + "/f", "-ser a b\n" + big);
    // A file of over 200000 bytes checks that the whole content comes back, with its first line
    // intact.
    char *text = strutl_read(1, (dir + "/f").c_str(), 0, 0, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text), "-ser a b\n" + big);
    stg_free(text);
    write_file(dir + "/empty", "");
    // An empty file gives an empty string, not null.
    text = strutl_read(1, (dir + "/empty").c_str(), 0, 0, 0);
    ASSERT_NE(text, nullptr);
    EXPECT_STREQ(text, "");
    stg_free(text);
    // errno is cleared so that ENOENT can only come from the failed read.
    errno = 0;
    EXPECT_EQ(strutl_read(1, (dir + "/missing").c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(errno, ENOENT);
    // A directory is refused, with errno set to EISDIR.
    EXPECT_EQ(strutl_read(1, dir.c_str(), 0, 0, 0), nullptr);
    EXPECT_EQ(errno, EISDIR);
    remove_tree(dir);

    int at = -1;
    // A nonzero return means found, with the offset written to at: ".htm" starts at 6 in
    // "report.html". A second argument of 1 makes the match ignore case, as the next two checks
    // show.
    EXPECT_NE(strutl_find_str("report.html", 0, ".htm", &at), 0);
    EXPECT_EQ(at, 6);
    EXPECT_EQ(strutl_find_str("report.html", 0, ".HTM", &at), 0);
    EXPECT_NE(strutl_find_str("report.html", 1, ".HTM", &at), 0);
    // The first '\r' is at index 1, and a character that is absent makes strutl_find_char return
    // 0.
    EXPECT_NE(strutl_find_char("a\rb\r", '\r', &at), 0);
    EXPECT_EQ(at, 1);
    EXPECT_EQ(strutl_find_char("abc", '\n', &at), 0);
}

} // namespace
