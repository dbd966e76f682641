// Directory sessions: all listings' entries in one sorted array, and the
// difference stream over it with renames found by equal objects.
#include <algorithm>
#include <cstdint>
#include <string_view>
#include <cstring>
#include <new>
#include <vector>

#include "ddiff_internal.h"

struct ddiff_session {
    stg_area_t *pool = nullptr;
    std::vector<ddiff_entry_t *> entries;
    int n = 0;
    char **titles = nullptr;
    // Stream cursor.
    int candidate_offset = 1;
    int dir_k = 1;
    int base_pos = 0;
    // The sorted entries ordered by (hash of the object, listing, position),
    // so that a rename search is a binary search rather than a scan. Built
    // at the first search of a stream.
    struct ObjectKey {
        uint64_t hash;
        int dir;
        int pos;
    };
    std::vector<ObjectKey> by_object;
    bool indexed = false;
};

namespace {

bool name_less(const ddiff_entry_t *a, const ddiff_entry_t *b)
{
    // strcmp compares as unsigned bytes.
    int c = std::strcmp(a->name, b->name);
    return c != 0 ? c < 0 : a->dir_index < b->dir_index;
}

bool same_name(const ddiff_entry_t *a, const ddiff_entry_t *b) { return std::strcmp(a->name, b->name) == 0; }

bool same_object(const ddiff_entry_t *a, const ddiff_entry_t *b) { return std::strcmp(a->object, b->object) == 0; }

uint64_t object_hash(const char *object) { return std::hash<std::string_view>{}(object); }

bool key_less(const ddiff_session::ObjectKey &a, const ddiff_session::ObjectKey &b)
{
    if (a.hash != b.hash)
        return a.hash < b.hash;
    return a.dir != b.dir ? a.dir < b.dir : a.pos < b.pos;
}

void build_object_index(ddiff_session_t *s)
{
    const auto &e = s->entries;
    s->by_object.resize(e.size());
    for (size_t i = 0; i < e.size(); ++i)
        s->by_object[i] = {object_hash(e[i]->object), e[i]->dir_index, static_cast<int>(i)};
    std::sort(s->by_object.begin(), s->by_object.end(), key_less);
    s->indexed = true;
}

// The first entry after the base position that lies in listing `dir`, has
// `b`'s object, and whose successor in the sorted array has another name
// (that is, its name is not also listed further on).
ddiff_entry_t *find_rename_partner(ddiff_session_t *s, const ddiff_entry_t *b, int dir)
{
    if (!s->indexed)
        build_object_index(s);
    const auto &e = s->entries;
    const int count = static_cast<int>(e.size());
    const ddiff_session::ObjectKey from{object_hash(b->object), dir, s->base_pos + 1};
    for (auto it = std::lower_bound(s->by_object.begin(), s->by_object.end(), from, key_less);
         it != s->by_object.end() && it->hash == from.hash && it->dir == dir; ++it) {
        ddiff_entry_t *cand = e[it->pos];
        if (!same_object(cand, b))
            continue; // another object with the same hash
        if (it->pos + 1 >= count || !same_name(e[it->pos + 1], cand))
            return cand;
    }
    return nullptr;
}

void reset_cursor(ddiff_session_t *s)
{
    s->base_pos = 0;
    s->dir_k = 1;
    s->candidate_offset = 1;
}

int read_listing(ddiff_session_t *s, int i, const char *path)
{
    char *title = nullptr;
    ddiff_coded_file_t *file = nullptr;
    if (ddiff_open_coded_file(path, s->pool, 0, &title, &file)) {
        ddiff::error(ddiff::TROUBLE_OPENING, path);
        return 1;
    }
    s->titles[i] = title;
    for (;;) {
        int status = 0;
        ddiff_entry_t *entry = ddiff_read_coded_file(file, s->pool, &status);
        if (status == 2)
            break;
        if (status != 0) {
            ddiff::error(ddiff::TROUBLE_READING, path);
            ddiff_close_coded_file(file);
            return 1;
        }
        entry->dir_index = i;
        s->entries.push_back(entry);
    }
    ddiff_close_coded_file(file);
    return 0;
}

} // namespace

extern "C" int ddiff_create_session(int n, char **paths, char ***titles, ddiff_session_t **session)
{
    if (n < 2) {
        std::printf("not enough dir-files to perform comparison!\n");
        return 1;
    }
    try {
        auto *s = new (std::nothrow) ddiff_session;
        if (!s || !(s->pool = stg_create_area(1024))) {
            delete s;
            ddiff::no_memory();
            return 1;
        }
        *session = s;
        s->n = n;
        s->entries.reserve(20);
        s->titles = static_cast<char **>(stg_alloc(s->pool, sizeof(char *) * static_cast<size_t>(n)));
        if (!s->titles) {
            ddiff::no_memory();
            return 1;
        }
        for (int i = 0; i < n; ++i)
            s->titles[i] = nullptr;
        *titles = s->titles;
        for (int i = 0; i < n; ++i)
            if (read_listing(s, i, paths[i]))
                return 1;
        return 0;
    } catch (...) {
        ddiff::no_memory();
        return 1;
    }
}

extern "C" int ddiff_destroy_session(ddiff_session_t *session)
{
    if (!session)
        return 0;
    stg_delete_area(&session->pool);
    delete session;
    return 0;
}

extern "C" int ddiff_compare(ddiff_session_t *session, int *identical)
{
    try {
        auto &e = session->entries;
        std::stable_sort(e.begin(), e.end(), name_less);
        // Identical: every name is listed exactly once in each listing, always
        // with one object.
        *identical = 1;
        const size_t n = static_cast<size_t>(session->n);
        for (size_t g = 0; g < e.size(); g += n) {
            bool good = g + n <= e.size();
            for (size_t j = 0; good && j < n; ++j) {
                const ddiff_entry_t *x = e[g + j];
                good = x->dir_index == static_cast<int>(j) && (j == 0 || (same_name(x, e[g]) && same_object(x, e[g])));
            }
            if (good && g + n < e.size() && same_name(e[g + n], e[g]))
                good = false;
            if (!good) {
                *identical = 0;
                break;
            }
        }
        return 0;
    } catch (...) {
        ddiff::no_memory();
        return 1;
    }
}

extern "C" int ddiff_init_diff_stream(ddiff_session_t *session)
{
    try {
        for (ddiff_entry_t *x : session->entries)
            x->paired = 0;
        reset_cursor(session);
        session->by_object.clear();
        session->indexed = false;
        return 0;
    } catch (...) {
        ddiff::no_memory();
        return 1;
    }
}

namespace {

int next_diff(ddiff_session_t *session, int *done, ddiff_diff_t *record)
{
    ddiff_session_t *s = session;
    const auto &e = s->entries;
    const int count = static_cast<int>(e.size());
    *done = 0;
    if (s->dir_k >= s->n) {
        ++s->base_pos;
        s->dir_k = 1;
    }
    if (s->base_pos < count && e[s->base_pos]->paired) {
        while (s->base_pos < count && e[s->base_pos]->paired)
            ++s->base_pos;
        s->dir_k = 1;
        s->candidate_offset = 1;
    }
    if (s->base_pos >= count) {
        reset_cursor(s);
        *done = 1;
        return 0;
    }
    // Step over rename partners already reported; the last entry stays a
    // candidate even when paired.
    while (s->base_pos + s->candidate_offset < count && e[s->base_pos + s->candidate_offset]->paired &&
           s->base_pos + s->candidate_offset + 1 < count)
        ++s->candidate_offset;

    ddiff_entry_t *b = e[s->base_pos];
    if (b->dir_index != 0) {
        // Only outside the first listing: an addition, or the new name of a
        // base entry that no longer appears under its own name.
        record->type = DDIFF_ADDED;
        record->entry_0 = nullptr;
        record->entry_k = b;
        record->k = b->dir_index;
        if (ddiff_entry_t *partner = find_rename_partner(s, b, 0)) {
            partner->paired = 1;
            record->type = DDIFF_RENAME;
            record->entry_0 = partner;
        }
        ++s->base_pos;
        s->dir_k = 1;
        s->candidate_offset = 1;
        return 0;
    }
    const int k = s->dir_k;
    if (s->base_pos + s->candidate_offset < count) {
        ddiff_entry_t *c = e[s->base_pos + s->candidate_offset];
        if (same_name(c, b)) {
            if (c->dir_index == k) {
                record->type = same_object(b, c) ? DDIFF_UNCHANGED : DDIFF_CHANGED;
                record->entry_0 = b;
                record->entry_k = c;
                record->k = k;
                c->paired = 1;
                ++s->candidate_offset;
                ++s->dir_k;
                return 0;
            }
            if (c->dir_index < k) {
                // Out of order: one listing names this entry twice.
                ddiff::error(ddiff::UNEXPECTED);
                return 1;
            }
        }
    }
    record->type = DDIFF_REMOVED;
    record->entry_0 = b;
    record->entry_k = nullptr;
    record->k = k;
    if (ddiff_entry_t *partner = find_rename_partner(s, b, k)) {
        partner->paired = 1;
        record->type = DDIFF_RENAME;
        record->entry_k = partner;
    }
    ++s->dir_k;
    return 0;
}

} // namespace

extern "C" int ddiff_get_next_diff(ddiff_session_t *session, int *done, ddiff_diff_t *record)
{
    try {
        return next_diff(session, done, record);
    } catch (...) {
        ddiff::no_memory();
        return 1;
    }
}
