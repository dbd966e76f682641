// Coded directory files: a header line, a coded title and one line of six
// coded strings ("<length>:<bytes> ") per entry.
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ddiff_internal.h"

#ifndef O_NOFOLLOW
#define O_NOFOLLOW 0
#endif

#if defined(_WIN32)
#define ddiff_getc(s) _fgetc_nolock(s)
#else
#define ddiff_getc(s) getc_unlocked(s)
#endif

struct ddiff_coded_file {
    FILE *stream;
    int version;
    int writing;
};

namespace {

const char format_tag[] = "DDIFF_Format:";
constexpr size_t tag_length = sizeof format_tag - 1;
constexpr size_t header_limit = 255;

bool is_white(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

enum class Read { ok, none, end, failed };

// Reads one coded string into `text`. A length of 0 gives Read::none, and
// nothing but white space to the end of the file Read::end. A malformed
// string (no length, negative or oversized length, a line end or NUL
// inside the bytes, no blank after them) fails, and so does one cut by the
// end of the file. The blank that ends the string is taken; at the very
// end of the file it may be missing.
Read read_coded_string(FILE *stream, std::string &text)
{
    int c;
    do {
        c = ddiff_getc(stream);
    } while (c != EOF && is_white(c));
    if (c == EOF && !std::ferror(stream))
        return Read::end;
    if (c < '0' || c > '9')
        return Read::failed;
    long long length = 0;
    while (c >= '0' && c <= '9') {
        length = length * 10 + (c - '0');
        if (length > INT_MAX)
            return Read::failed;
        c = ddiff_getc(stream);
    }
    if (c != ':')
        return Read::failed;
    // In chunks, so that a bogus length costs no more memory than the file.
    text.clear();
    size_t want = static_cast<size_t>(length);
    while (text.size() < want) {
        size_t at = text.size(), chunk = std::min<size_t>(want - at, 65536);
        text.resize(at + chunk);
        size_t got = std::fread(&text[at], 1, chunk, stream);
        if (got < chunk || std::memchr(&text[at], '\n', chunk) || std::memchr(&text[at], '\0', chunk))
            return Read::failed;
    }
    c = ddiff_getc(stream);
    if (c != ' ' && c != EOF)
        return Read::failed;
    return length == 0 ? Read::none : Read::ok;
}

// A whole decimal int (optional minus sign), as the writer puts kinds and
// times.
bool parse_int(const std::string &text, int *value)
{
    if (text.empty())
        return false;
    errno = 0;
    char *end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || is_white(static_cast<unsigned char>(text[0])) || text[0] == '+' || v < INT_MIN ||
        v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

void drop_rest_of_line(FILE *stream)
{
    int c;
    do {
        c = ddiff_getc(stream);
    } while (c != EOF && c != '\n');
}

// Every text written must read back the same: no line end, and the texts
// that the reader requires must not be empty.
bool writable(const char *text, bool required)
{
    if (!text)
        return !required;
    if (required && *text == '\0')
        return false;
    return std::strchr(text, '\n') == nullptr;
}

void append_coded_string(std::string &line, const char *text)
{
    if (!text)
        text = "";
    size_t length = std::strlen(text);
    line += std::to_string(length);
    line += ':';
    line.append(text, length);
    line += ' ';
}

int write_coded_string(FILE *stream, const char *text)
{
    std::string s;
    append_coded_string(s, text);
    return std::fwrite(s.data(), 1, s.size(), stream) != s.size();
}

int write_header(ddiff_coded_file_t *file, const char *title)
{
    if (std::fprintf(file->stream, "%s %d\n", format_tag, 1) < 0)
        return 1;
    file->version = 1;
    if (!writable(title, true) || write_coded_string(file->stream, title))
        return 1;
    return std::fputc('\n', file->stream) == EOF;
}

// Header line: the tag, optional blanks, a decimal version, the line end.
int read_header(FILE *stream, const char *path, int *version)
{
    std::string line;
    int c;
    while ((c = ddiff_getc(stream)) != EOF && c != '\n') {
        if (line.size() == header_limit) {
            ddiff::error(ddiff::NOT_CODED_FORMAT, path);
            return 1;
        }
        line.push_back(static_cast<char>(c));
    }
    if (line.compare(0, tag_length, format_tag) != 0) {
        ddiff::error(ddiff::NOT_CODED_FORMAT, path);
        return 1;
    }
    size_t at = tag_length;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t'))
        ++at;
    size_t end = line.size();
    while (end > at && is_white(static_cast<unsigned char>(line[end - 1])))
        --end;
    std::string digits = line.substr(at, end - at);
    errno = 0;
    char *stop = nullptr;
    long v = digits.empty() ? 0 : std::strtol(digits.c_str(), &stop, 10);
    if (digits.empty() || *stop != '\0' || digits[0] == '+' || is_white(static_cast<unsigned char>(digits[0]))) {
        ddiff::error(ddiff::NOT_CODED_FORMAT, path);
        return 1;
    }
    if (errno == ERANGE || v > 1) {
        ddiff::error(ddiff::NEWER_FORMAT);
        return 1;
    }
    *version = static_cast<int>(v);
    return 0;
}

// A listing is a regular file; anything else is refused before it is
// read, and opening never waits (a FIFO would wait for a writer).
FILE *open_for_reading(const char *path)
{
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        ddiff::cannot_open(path, errno);
        return nullptr;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        ddiff::cannot_open(path, errno);
        ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(st.st_mode)) {
        ddiff::error(ddiff::NOT_CODED_FORMAT, path);
        ::close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    FILE *stream = fdopen(fd, "r");
    if (!stream) {
        ddiff::cannot_open(path, errno);
        ::close(fd);
    }
    return stream;
}

char *pool_copy(stg_area_t *pool, const std::string &text) { return stg_area_strdup(pool, text.c_str()); }

} // namespace

int ddiff::adopt_output_stream(FILE *stream, stg_area_t *pool, const char *title, ddiff_coded_file_t **file)
{
    *file = nullptr;
    auto *f = static_cast<ddiff_coded_file_t *>(stg_alloc(pool, sizeof(ddiff_coded_file_t)));
    if (!f) {
        no_memory();
        return 1;
    }
    f->stream = stream;
    f->writing = 1;
    if (write_header(f, title))
        return 1;
    *file = f;
    return 0;
}

extern "C" int ddiff_open_coded_file(const char *path, stg_area_t *pool, int write, char **title,
                                     ddiff_coded_file_t **file)
{
    try {
        *file = nullptr;
        auto *f = static_cast<ddiff_coded_file_t *>(stg_alloc(pool, sizeof(ddiff_coded_file_t)));
        if (!f) {
            ddiff::no_memory();
            return 1;
        }
        f->writing = write ? 1 : 0;
        f->version = 0;
        if (write) {
            // A new file only: never through a link, never over what exists.
            int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0666);
            if (fd < 0) {
                ddiff::cannot_open(path, errno);
                return 1;
            }
            f->stream = fdopen(fd, "w");
            if (!f->stream) {
                ddiff::cannot_open(path, errno);
                ::close(fd);
                ::unlink(path);
                return 1;
            }
            if (write_header(f, *title)) {
                int err = writable(*title, true) ? errno : EINVAL;
                std::fclose(f->stream);
                ::unlink(path);
                errno = err;
                return 1;
            }
            *file = f;
            return 0;
        }
        // Reading only: a listing that may not be written can still be compared.
        f->stream = open_for_reading(path);
        if (!f->stream)
            return 1;
        std::string text;
        if (read_header(f->stream, path, &f->version)) {
            std::fclose(f->stream);
            return 1;
        }
        if (read_coded_string(f->stream, text) != Read::ok) {
            ddiff::error(ddiff::NOT_CODED_FORMAT, path);
            std::fclose(f->stream);
            return 1;
        }
        char *copy = pool_copy(pool, text);
        if (!copy) {
            ddiff::no_memory();
            std::fclose(f->stream);
            return 1;
        }
        *title = copy;
        *file = f;
        return 0;
    } catch (...) {
        ddiff::no_memory();
        return 1;
    }
}

extern "C" ddiff_entry_t *ddiff_read_coded_file(ddiff_coded_file_t *file, stg_area_t *pool, int *status)
{
    try {
        auto *entry = static_cast<ddiff_entry_t *>(stg_alloc(pool, sizeof(ddiff_entry_t)));
        if (!entry) {
            ddiff::no_memory();
            *status = 1;
            return nullptr;
        }
        std::memset(entry, 0, sizeof *entry);
        bool ok = false;
        if (file->version > 1) {
            ddiff::error(ddiff::NEWER_FORMAT);
        } else {
            std::string text;
            Read name = read_coded_string(file->stream, text);
            if (name == Read::end) {
                // The listing ended after a whole entry.
                *status = 2;
                return nullptr;
            }
            ok = name == Read::ok && (entry->name = pool_copy(pool, text)) &&
                read_coded_string(file->stream, text) == Read::ok && (entry->object = pool_copy(pool, text)) &&
                read_coded_string(file->stream, text) == Read::ok && parse_int(text, &entry->kind);
            if (ok) {
                Read r = read_coded_string(file->stream, text);
                ok = r == Read::none || (r == Read::ok && (entry->link_text = pool_copy(pool, text)));
            }
            if (ok) {
                Read r = read_coded_string(file->stream, text);
                entry->time = -1;
                ok = r == Read::none || (r == Read::ok && parse_int(text, &entry->time));
            }
            if (ok) {
                Read r = read_coded_string(file->stream, text);
                if (r == Read::none)
                    text.clear();
                ok = (r == Read::ok || r == Read::none) && (entry->attribute = pool_copy(pool, text));
            }
        }
        if (!ok) {
            // An entry cut short by the end of the file is malformed too: it
            // must not pass for an entry that was removed.
            ddiff::error(ddiff::BAD_CODED_STRING);
            *status = 1;
            return nullptr;
        }
        drop_rest_of_line(file->stream);
        entry->dir_index = -1;
        *status = 0;
        return entry;
    } catch (...) {
        ddiff::no_memory();
        *status = 1;
        return nullptr;
    }
}

extern "C" int ddiff_write_coded_file(ddiff_coded_file_t *file, const ddiff_entry_t *entry)
{
    bool ok = writable(entry->name, true) && writable(entry->object, true) && writable(entry->link_text, false) &&
        writable(entry->attribute, false);
    if (ok) {
        try {
            // One line, one write.
            thread_local std::string line;
            line.clear();
            append_coded_string(line, entry->name);
            append_coded_string(line, entry->object);
            append_coded_string(line, std::to_string(entry->kind).c_str());
            append_coded_string(line, entry->link_text);
            append_coded_string(line, std::to_string(entry->time).c_str());
            append_coded_string(line, entry->attribute);
            line += '\n';
            ok = std::fwrite(line.data(), 1, line.size(), file->stream) == line.size();
        } catch (...) {
            ok = false;
        }
    }
    if (!ok) {
        ddiff::error(ddiff::CANNOT_WRITE);
        return 1;
    }
    return 0;
}

extern "C" int ddiff_close_coded_file(ddiff_coded_file_t *file)
{
    if (!file || !file->stream)
        return 0;
    bool failed = std::ferror(file->stream) != 0;
    failed = std::fclose(file->stream) != 0 || failed;
    file->stream = nullptr;
    // Output that never reached the disk must not pass for a whole file.
    if (failed && file->writing) {
        ddiff::error(ddiff::CANNOT_WRITE);
        return 1;
    }
    return 0;
}
