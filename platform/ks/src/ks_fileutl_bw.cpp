// Reading a stream backwards one whole line at a time. Blocks are read from
// the end towards the start and kept until their lines are handed out; a
// line longer than a block makes the reader fetch earlier blocks (each as
// large as what it already holds) until the line's start is in memory.
#include "ks/fileutl.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <string>
#include <sys/types.h>

namespace {
const size_t kBlock = 64 * 1024;
}

struct fileutl_bw {
    FILE *stream;
    off_t cache_start; // file offset of data[0]
    off_t end;         // end of the part not yet handed out
    std::string data;  // the bytes from cache_start to end
};

namespace {

// Prepends the bytes before cache_start; false with errno on failure.
bool load_earlier(fileutl_bw_t *r)
{
    size_t want = r->data.size() > kBlock ? r->data.size() : kBlock;
    if (static_cast<off_t>(want) > r->cache_start)
        want = static_cast<size_t>(r->cache_start);
    off_t from = r->cache_start - static_cast<off_t>(want);
    std::string block(want, '\0');
    if (fseeko(r->stream, from, SEEK_SET) != 0)
        return false;
    size_t got = fread(block.data(), 1, want, r->stream);
    if (got != want) {
        if (errno == 0)
            errno = EIO; // the file shrank under us
        return false;
    }
    r->data.insert(0, block);
    r->cache_start = from;
    return true;
}

} // namespace

extern "C" {

fileutl_bw_t *fileutl_bw_start(FILE *stream, int)
{
    if (!stream) {
        errno = EINVAL;
        return nullptr;
    }
    if (fseeko(stream, 0, SEEK_END) != 0)
        return nullptr;
    off_t size = ftello(stream);
    if (size < 0)
        return nullptr;
    auto *r = new (std::nothrow) fileutl_bw_t{stream, size, size, std::string()};
    if (!r)
        errno = ENOMEM;
    return r;
}

// A line that does not fit `size` bytes with its terminator answers null
// with errno EOVERFLOW and stays unread, so a caller may retry with a
// larger buffer.
char *fileutl_bw_fgets(char *buffer, int size, fileutl_bw_t *reader, int *, int *at_start)
{
    if (!buffer || size <= 0 || !reader) {
        errno = EINVAL;
        return nullptr;
    }
    buffer[0] = '\0';
    if (reader->end == 0) {
        if (at_start)
            *at_start = 1;
        return nullptr;
    }
    off_t start = 0;
    for (;;) {
        // The last byte is this line's own end; look for the one before.
        const char *base = reader->data.data();
        size_t span = reader->data.empty() ? 0 : reader->data.size() - 1;
        const void *hit = span ? memrchr(base, '\n', span) : nullptr;
        if (hit) {
            start = reader->cache_start + (static_cast<const char *>(hit) - base) + 1;
            break;
        }
        if (reader->cache_start == 0) {
            start = 0;
            break;
        }
        errno = 0;
        try {
            if (!load_earlier(reader))
                return nullptr;
        } catch (const std::bad_alloc &) {
            errno = ENOMEM;
            return nullptr;
        }
    }
    size_t length = static_cast<size_t>(reader->end - start);
    if (length + 1 > static_cast<size_t>(size)) {
        errno = EOVERFLOW;
        return nullptr;
    }
    size_t offset = static_cast<size_t>(start - reader->cache_start);
    memcpy(buffer, reader->data.data() + offset, length);
    buffer[length] = '\0';
    reader->data.resize(offset);
    reader->end = start;
    return buffer;
}

void fileutl_bw_stop(fileutl_bw_t *reader) { delete reader; }

} // extern "C"
