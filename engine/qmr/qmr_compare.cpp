// Comparison of a session's files: the common prefix and suffix, and the
// line table built from the middle parts.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <unistd.h>

#include "qmr_internal.h"

namespace {

enum pass_result { PASS_FAILED, PASS_DIFFERENT, PASS_IDENTICAL };

const char identical_backwards[] = "**** Files are different front-to-back but identical back-to-front!";
const char already_compared[] = "The files of this session were already compared.\n";
// Bytes the suffix leaves between itself and the prefix.
const uint64_t suffix_margin = 512;

int access_error(const qmr_file_t *file, int err)
{
    imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, file->path, imsg_strerror(err));
    return 1;
}

bool lines_equal(const qmr_session_t *s, const char *a, int len_a, const char *b, int len_b)
{
    if (s->ignore_blanks)
        return strutl_cmp_ignore_whitespace(a, b) == 0;
    return len_a == len_b && memcmp(a, b, static_cast<size_t>(len_a)) == 0;
}

// Result of reading one line in a pass: its length, or one of these.
const int line_end_of_file = 0;
const int line_failed = -1;
// A line that must not join the suffix: one beyond the line limit, or one
// holding a NUL byte (its text then ends before the line does). It stays
// in the middle part, whose reader refuses it.
const int line_stop = -2;

// The cycle shared by both passes: while the next line of every file is the
// same, count it and add each file's line length to `bytes`.
template <class Source> pass_result common_lines(qmr_session_t *s, Source &source, uint32_t *counter, uint64_t *bytes)
{
    int lens[QMR_MAX_FILES] = {};
    *counter = 0;
    for (bool first = true;; first = false) {
        if (source.exhausted())
            return PASS_DIFFERENT;
        const char *text0 = nullptr;
        int len0 = source.next(0, first, &text0);
        if (len0 == line_failed) {
            s->failed_file = 0;
            return PASS_FAILED;
        }
        if (len0 < 0)
            return PASS_DIFFERENT;
        qmr_detect_line_codeset(s, text0, len0);
        for (int i = 1; i < s->count; i++) {
            const char *text = nullptr;
            int len = source.next(i, first, &text);
            if (len == line_failed) {
                s->failed_file = i;
                return PASS_FAILED;
            }
            if (len0 == line_end_of_file && len == line_end_of_file)
                continue;
            if (len0 == line_end_of_file || len <= 0 || !lines_equal(s, text0, len0, text, len))
                return PASS_DIFFERENT;
            lens[i] = len;
            qmr_detect_line_codeset(s, text, len);
        }
        if (len0 == line_end_of_file)
            return PASS_IDENTICAL;
        lens[0] = len0;
        if (*counter == INT32_MAX) // line numbers are int
            return PASS_DIFFERENT;
        ++*counter;
        for (int i = 0; i < s->count; i++)
            bytes[i] += static_cast<uint64_t>(lens[i]);
    }
}

struct forward_source {
    qmr_session_t *s;
    bool exhausted() const { return false; }
    int next(int i, bool, const char **text)
    {
        int eof = 0;
        if (qmr_read_long_line(&s->files[i], &eof) != 0)
            return line_failed;
        *text = s->files[i].buf;
        return s->files[i].buf_len;
    }
};

// True when the file ends with exactly these bytes after a line end (or
// the file start): the last line, read first, has no newline to show that
// it was read whole.
bool is_whole_last_line(const qmr_file_t *f, const char *text, int len)
{
    if (static_cast<uint64_t>(len) > f->size)
        return false;
    bool at_start = static_cast<uint64_t>(len) == f->size;
    size_t want = static_cast<size_t>(len) + (at_start ? 0 : 1);
    std::unique_ptr<char[]> tail(new (std::nothrow) char[want]);
    if (!tail)
        return false;
    off_t from = static_cast<off_t>(f->size - want);
    if (pread(fileno(f->stream), tail.get(), want, from) != static_cast<ssize_t>(want))
        return false;
    const char *bytes = tail.get() + (at_start ? 0 : 1);
    return (at_start || tail[0] == '\n') && memcmp(bytes, text, static_cast<size_t>(len)) == 0;
}

// Lines from the end of every file; the suffix takes a further line only
// while every file has more than the margin between prefix and suffix.
struct backward_source {
    explicit backward_source(qmr_session_t *session) : s(session) {}
    qmr_session_t *s;
    fileutl_bw_t *readers[QMR_MAX_FILES] = {};
    std::unique_ptr<char[]> buf0, bufi; // file 0's line stays while the others are read

    // 0, or 1 after the message.
    int start()
    {
        buf0.reset(new (std::nothrow) char[QMR_LINE_LIMIT]);
        bufi.reset(new (std::nothrow) char[QMR_LINE_LIMIT]);
        if (!buf0 || !bufi)
            return qmr_no_memory();
        for (int i = 0; i < s->count; i++) {
            readers[i] = fileutl_bw_start(s->files[i].stream, 1);
            if (!readers[i]) {
                s->failed_file = i;
                return access_error(&s->files[i], errno);
            }
        }
        return 0;
    }
    ~backward_source()
    {
        for (fileutl_bw_t *r : readers) {
            if (r)
                fileutl_bw_stop(r);
        }
    }
    bool exhausted() const
    {
        for (int i = 0; i < s->count; i++) {
            if (s->prefix_bytes[i] + s->suffix_bytes[i] + suffix_margin >= s->files[i].size)
                return true;
        }
        return false;
    }
    int next(int i, bool first, const char **text)
    {
        qmr_file_t *f = &s->files[i];
        char *buf = i == 0 ? buf0.get() : bufi.get();
        *text = buf;
        int unused = 0, at_start = 0;
        errno = 0;
        if (!fileutl_bw_fgets(buf, QMR_LINE_LIMIT, readers[i], &unused, &at_start)) {
            if (at_start)
                return line_end_of_file;
            if (errno == EOVERFLOW)
                return line_stop;
            access_error(f, errno);
            return line_failed;
        }
        int len = static_cast<int>(strlen(buf));
        bool newline = len > 0 && buf[len - 1] == '\n';
        if (len - newline > QMR_LINE_LIMIT - 3)
            return line_stop;
        if (!newline && !(first && len > 0 && is_whole_last_line(f, buf, len)))
            return line_stop;
        return len;
    }
};

pass_result forward_pass(qmr_session_t *s)
{
    for (int i = 0; i < s->count; i++) {
        if (qmr_seek_file(&s->files[i], 0) != 0) {
            s->failed_file = i;
            return PASS_FAILED;
        }
    }
    forward_source source{s};
    return common_lines(s, source, &s->prefix_lines, s->prefix_bytes);
}

pass_result backward_pass(qmr_session_t *s)
{
    backward_source source(s);
    if (source.start() != 0)
        return PASS_FAILED;
    return common_lines(s, source, &s->suffix_lines, s->suffix_bytes);
}

// Sizes a file's per-line array for `lines` entries at once, so that
// reading the middle part never doubles it.
int reserve_lines(qmr_session_t *s, void **data, int *capacity, int64_t lines, size_t elem)
{
    if (lines <= 0 || lines > INT32_MAX || lines <= *capacity)
        return 0;
    void *sized = qmr_array_alloc(s, static_cast<size_t>(lines) * elem);
    if (!sized)
        return 1;
    *data = sized;
    *capacity = static_cast<int>(lines);
    return 0;
}

// Once the middle parts are known, the still empty line table is made
// again to hold the distinct lines without growing: versions of one file
// share most lines, so about the largest file's lines and half of the
// others'. A file whose lines could not be counted counts its bytes / 20.
int size_line_table(qmr_session_t *s, const int64_t *lines)
{
    const uint64_t most = 1u << 26;
    uint64_t largest = 0, sum = 0;
    for (int i = 0; i < s->count; i++) {
        uint64_t n = static_cast<uint64_t>(lines[i]);
        if (lines[i] < 0) {
            uint64_t unchanged = s->prefix_bytes[i] + s->suffix_bytes[i];
            n = (s->files[i].size > unchanged ? s->files[i].size - unchanged : 0) / 20;
        }
        largest = std::max(largest, n);
        sum += n;
    }
    uint64_t size = largest + (sum - largest) / 2;
    if (size <= 1023 || hash_count(s->line_table) != 0)
        return 0;
    hash_table_t *sized =
        hash_str_create(static_cast<int>(size > most ? most : size), qmr_line_record_size(s->count), 1);
    // A table sized too small doubles, which costs less than growing 4 times.
    if (!sized || hash_set_dynamic(sized, 2) != 0) {
        hash_delete_ht(&sized);
        return qmr_no_memory();
    }
    hash_delete_ht(&s->line_table);
    s->line_table = sized;
    return 0;
}

// Natural run length of a map from every index: how many lines from there
// are unpaired together or paired with consecutive lines.
uint16_t *map_runs(qmr_session_t *s, const int *map, int count)
{
    auto *runs =
        static_cast<uint16_t *>(qmr_array_alloc(s, sizeof(uint16_t) * static_cast<size_t>(count > 0 ? count : 1)));
    if (!runs)
        return nullptr;
    runs[0] = 1;
    for (int i = count - 1; i >= 0; i--) {
        bool joined = i + 1 < count && ((map[i] < 0 && map[i + 1] < 0) || (map[i] >= 0 && map[i + 1] == map[i] + 1));
        runs[i] = static_cast<uint16_t>(joined ? std::min(runs[i + 1] + 1, qmr_run_cap) : 1);
    }
    return runs;
}

} // namespace

void qmr_detect_line_codeset(qmr_session_t *s, const char *text, int length)
{
    if (!s->convert || s->text_codeset != KS_CODESET_ASCII || length <= 0)
        return;
    ks_codeset_t found = ks_codeset_detect_codeset(text, length);
    if (found == KS_CODESET_UNKNOWN)
        imsg_print(IMSG_WARNING, &text_file_delta_mgrs, QMR_MSG_UNKNOWN_CODESET, text);
    else
        s->text_codeset = found;
}

extern "C" {

int qmr_engine_enter(qmr_session_t *session, int *identical)
{
    if (!session || !identical)
        return 1;
    *identical = 0;
    if (session->count < 2) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_TOO_FEW);
        return 1;
    }
    switch (forward_pass(session)) {
    case PASS_FAILED: return 1;
    case PASS_IDENTICAL: *identical = 1; return 0;
    case PASS_DIFFERENT: break;
    }
    switch (backward_pass(session)) {
    case PASS_FAILED: return 1;
    case PASS_IDENTICAL: imsg_print(IMSG_OUTPUT, "%s", -1, identical_backwards); return 1;
    case PASS_DIFFERENT: break;
    }
    int64_t lines[QMR_MAX_FILES];
    if (qmr_count_middle_lines(session, lines) != 0 || size_line_table(session, lines) != 0)
        return 1;
    if (session->ignore_blanks && hash_str_ignore_spaces(session->line_table) != 0)
        return qmr_no_memory();
    for (int i = 0; i < session->count; i++) {
        qmr_file_t *f = &session->files[i];
        if (reserve_lines(session, reinterpret_cast<void **>(&f->lines), &f->lines_capacity, lines[i],
                          sizeof(qmr_line_t *)) != 0 ||
            (session->ignore_blanks &&
             reserve_lines(session, reinterpret_cast<void **>(&f->exact), &f->exact_capacity, lines[i],
                           sizeof(const char *)) != 0))
            return 1;
    }
    if (qmr_read_middles(session) != 0)
        return 1;
    // Every line is in: the tables' indexes are of no further use, and
    // their room is taken by the maps that come next.
    hash_str_release_index(session->line_table);
    hash_str_release_index(session->exact_table);
    return 0;
}

int qmr_compare(qmr_session_t *session, int *identical)
{
    if (!session || !identical)
        return 1;
    *identical = 0;
    int rc = 0;
    if (session->broken) {
        rc = 1;
    } else if (session->compared) {
        imsg_print(IMSG_ERROR, already_compared, -1);
        rc = 1;
    } else {
        session->compared = 1;
        rc = qmr_engine_enter(session, identical);
    }
    if (rc == 0 && *identical) {
        for (int i = 1; i < session->count; i++)
            session->files[i].same_as_base = 1;
    } else if (rc == 0) {
        for (int i = 1; i < session->count && rc == 0; i++) {
            rc = qmr_engine_match(session, 0, i, &session->base_to_file[i], &session->base_count,
                                  &session->file_to_base[i], &session->counts[i]);
            if (rc == 0) {
                session->base_runs[i] = map_runs(session, session->base_to_file[i], session->base_count);
                session->file_runs[i] = map_runs(session, session->file_to_base[i], session->counts[i]);
                if (!session->base_runs[i] || !session->file_runs[i])
                    rc = 1;
            }
        }
        if (rc == 0) {
            // A copy stays open until the session ends: it is all that is
            // left of a file that cannot be read the same way twice, and a
            // merge takes its base from it.
            for (int i = 0; i < session->count; i++) {
                if (session->files[i].copied)
                    continue;
                fclose(session->files[i].stream);
                session->files[i].stream = nullptr;
            }
        }
    }
    if (session->convert && session->text_codeset == KS_CODESET_ASCII)
        session->convert = 0;
    qmr_end_log(session);
    return rc;
}

} // extern "C"
