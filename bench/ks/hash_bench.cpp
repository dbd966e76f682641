// Time of entering and finding a million distinct line texts in a dynamic
// string table, against the standard library's unordered_map measured in
// the same run. Usage: ks_hash_bench [count]
#include "ks/hash.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <vector>

int main(int argc, char **argv)
{
    long count = argc > 1 ? atol(argv[1]) : 1000000;
    std::vector<std::string> keys;
    keys.reserve(static_cast<size_t>(count));
    // Keys are built before either clock starts. i * 7919 differs for each i, so all count keys
    // are distinct and every find should hit.
    for (long i = 0; i < count; i++)
        keys.push_back("line number " + std::to_string(i * 7919) + " of the text\n");
    using clock = std::chrono::steady_clock;

    // The table's time runs from its creation through hash_delete_ht, so setup and teardown are
    // charged to it.
    auto t0 = clock::now();
    hash_table_t *t = hash_str_create(1023, 16 + 4 * 2, 1);
    hash_set_dynamic(t, 4);
    for (const auto &k : keys) {
        void *record = nullptr;
        hash_str_enter(t, k.c_str(), nullptr, &record);
    }
    long found = 0;
    for (const auto &k : keys)
        found += hash_str_find(t, k.c_str()) != nullptr;
    hash_delete_ht(&t);
    double ours = std::chrono::duration<double>(clock::now() - t0).count();

    auto t1 = clock::now();
    std::unordered_map<std::string, long> m;
    for (const auto &k : keys)
        m.emplace(k, 0);
    long found_std = 0;
    for (const auto &k : keys)
        found_std += m.count(k) != 0;
    double theirs = std::chrono::duration<double>(clock::now() - t1).count();

    printf("%ld keys: hash_ %.3f s, unordered_map %.3f s, ratio %.2f (found %ld/%ld)\n", count, ours, theirs,
           ours / theirs, found, found_std);
    // Exit status 0 only when the string table found all count keys; the map's count is printed,
    // not checked.
    return found == count ? 0 : 1;
}
