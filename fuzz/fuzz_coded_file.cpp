// libFuzzer target for the coded directory file reader. Any input must be
// read without a crash or a sanitizer report; whatever is read must write
// back and read again unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <unistd.h>

#include "vexa/ddiff.h"

namespace {

std::string scratch_dir()
{
    static std::string dir = [] {
        char tmpl[] = "/tmp/ddiff-fuzz-XXXXXX";
        if (!::mkdtemp(tmpl))
            std::abort();
        return std::string(tmpl);
    }();
    return dir;
}

struct Entry {
    std::string name, object, link, attribute;
    bool has_link;
    int kind, time;
    bool operator==(const Entry &) const = default;
};

// Reads a whole file; false when it cannot be opened. `complete` tells a
// clean end from a read error.
bool read_all(const std::string &path, stg_area_t *pool, std::string *title, std::vector<Entry> *out, bool *complete)
{
    char *t = nullptr;
    ddiff_coded_file_t *f = nullptr;
    if (ddiff_open_coded_file(path.c_str(), pool, 0, &t, &f))
        return false;
    *title = t;
    int status = 0;
    while (ddiff_entry_t *e = ddiff_read_coded_file(f, pool, &status)) {
        if (e->dir_index != -1 || !e->name || !e->object || !e->attribute)
            std::abort();
        out->push_back(Entry{e->name, e->object, e->link_text ? e->link_text : "", e->attribute,
                             e->link_text != nullptr, e->kind, e->time});
    }
    *complete = status == 2;
    ddiff_close_coded_file(f);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string in = scratch_dir() + "/in", again = scratch_dir() + "/again";
    FILE *f = std::fopen(in.c_str(), "wb");
    if (!f)
        std::abort();
    std::fwrite(data, 1, size, f);
    std::fclose(f);

    stg_area_t *pool = stg_create_area(1024);
    std::string title;
    std::vector<Entry> entries;
    bool complete = false;
    if (read_all(in, pool, &title, &entries, &complete)) {
        // Round trip of what was read.
        ::unlink(again.c_str());
        char *t = title.data();
        ddiff_coded_file_t *w = nullptr;
        if (ddiff_open_coded_file(again.c_str(), pool, 1, &t, &w))
            std::abort();
        for (const Entry &e : entries) {
            ddiff_entry_t x{};
            x.name = const_cast<char *>(e.name.c_str());
            x.object = const_cast<char *>(e.object.c_str());
            x.kind = e.kind;
            x.link_text = e.has_link ? const_cast<char *>(e.link.c_str()) : nullptr;
            x.time = e.time;
            x.attribute = const_cast<char *>(e.attribute.c_str());
            if (ddiff_write_coded_file(w, &x))
                std::abort();
        }
        if (ddiff_close_coded_file(w))
            std::abort();
        std::string title2;
        std::vector<Entry> entries2;
        bool complete2 = false;
        if (!read_all(again, pool, &title2, &entries2, &complete2) || !complete2 || title2 != title ||
            entries2 != entries)
            std::abort();
    }
    stg_delete_area(&pool);
    return 0;
}
