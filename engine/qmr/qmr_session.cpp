// Text-delta sessions: creating and destroying them, opening the input
// files, the operation context and the reader of one input line.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

#include "qmr_internal.h"

namespace {

// The line buffer starts at 64 bytes and grows in steps of 63, capped at QMR_LINE_LIMIT. A
// 100-byte line needs 101 bytes with its terminator, so the buffer grows from 64 to 127.
const int first_line_buffer = 64;
const int line_buffer_step = 63;
// The conversion buffer is allocated with this size, and the same size is recorded in conv_size.
const int conversion_buffer_size = 265;
// This 64 KiB size is used for both the copy block in copy_whole and each file's read-ahead block.
const size_t read_ahead_size = 1 << 16;
// Each opened file's lines array starts with this many slots, taken from the session arena.
const int first_middle_capacity = 1024;

// This text is not in the message table. qmr_create_session passes it to imsg_print where a table
// would go, with QMR_MAX_FILES as its argument.
const char too_many_files[] = "Too many files were specified for diff or merge (at most %d).\n";

} // namespace

// The binary-file explanation depends on how the caller was invoked.
void qmr_report_binary(const qmr_file_t *file)
{
    // The first message names the file. Each branch below then adds one continuation, or two for
    // create_version.
    imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NUL, file->path);
    const char *name = file->op_name;
    // A nonzero op_value means the name is an operation. Without one, a non-null name is reported
    // as the program.
    if (file->op_value) {
        if (name && strcmp(name, "create_version") == 0) {
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_BINARY_CHECKIN);
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_TYPE_MANAGER);
        } else if (name &&
                   (strcmp(name, "compare") == 0 || strcmp(name, "merge") == 0 || strcmp(name, "zazirore") == 0 ||
                    strcmp(name, "zazuda") == 0)) {
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_BINARY_TYPE);
        } else if (name) {
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_BINARY_OPERATION, name);
        } else {
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_BINARY);
        }
    } else if (name) {
        imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_BINARY_PROGRAM, name);
    } else {
        imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_BINARY);
    }
}

namespace {

// The function frees the stream, the line buffer, the read-ahead block and the path, then zeroes
// the struct. A second call on the same slot then finds only nulls. The lines array is not freed
// here because it lives in the session arena.
void close_file(qmr_file_t *file)
{
    if (file->stream) {
        fclose(file->stream);
        file->stream = nullptr;
    }
    stg_free(file->buf);
    stg_free(file->ahead);
    stg_free(file->path);
    memset(file, 0, sizeof *file);
}

// Whether the file holds exactly `size` bytes. Files under /proc report 0
// or a page whatever they hold, and a file that grows while it is opened
// holds more than its size said.
bool size_is_exact(int fd, uint64_t size)
{
    // Reading at offset size must hit end of file, and reading at size-1 must get a byte. A file
    // that claims 4096 bytes but holds 100 fails both reads. A /proc file that claims 0 bytes
    // fails the first read.
    char byte;
    if (pread(fd, &byte, 1, static_cast<off_t>(size)) != 0)
        return false;
    return size == 0 || pread(fd, &byte, 1, static_cast<off_t>(size - 1)) == 1;
}

// What a file of unknown size holds, read to its end into an anonymous
// temporary file that the session reads in its place. Reading stops past
// 4 GiB, which the size check then refuses. Null after message 45 or 1.
FILE *copy_whole(int fd, const char *path, uint64_t *size)
{
    // tmpfile gives an anonymous file that closing it removes.
    FILE *copy = tmpfile();
    if (!copy) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NO_TEMPORARY, imsg_strerror(errno));
        return nullptr;
    }
    // The nothrow new turns an allocation failure into the engine's memory message instead of an
    // exception. The unique_ptr releases the block on every return.
    std::unique_ptr<char[]> block(new (std::nothrow) char[read_ahead_size]);
    if (!block) {
        fclose(copy);
        qmr_no_memory();
        return nullptr;
    }
    uint64_t total = 0;
    // The loop runs while total is at most UINT32_MAX, so at most one block past 4 GiB is copied
    // before it stops.
    while (total <= UINT32_MAX) {
        ssize_t got = read(fd, block.get(), read_ahead_size);
        // An interrupted read is simply retried.
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0) {
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, path, imsg_strerror(errno));
            fclose(copy);
            return nullptr;
        }
        // A zero-byte read means the source has no more data.
        if (got == 0)
            break;
        if (fwrite(block.get(), 1, static_cast<size_t>(got), copy) != static_cast<size_t>(got)) {
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NO_TEMPORARY, imsg_strerror(errno));
            fclose(copy);
            return nullptr;
        }
        total += static_cast<uint64_t>(got);
    }
    // Buffered writes must reach the file before it is reread from the start. rewind also clears
    // the stream's error indicator.
    if (fflush(copy) != 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NO_TEMPORARY, imsg_strerror(errno));
        fclose(copy);
        return nullptr;
    }
    rewind(copy);
    *size = total;
    return copy;
}

// Opens one input to be read to its end: a file whose size is known is
// read in place, any other through a copy of what it holds.
int open_file(qmr_session_t *s, qmr_file_t *file, const char *path)
{
    // The slot is zeroed first, so close_file on any failure path frees only what this call has
    // set.
    memset(file, 0, sizeof *file);
    file->last_middle = -1;
    struct stat st;
    // qmr_open_regular prints its own message when it fails.
    int fd = qmr_open_regular(path, &st);
    if (fd < 0)
        return 1;
    uint64_t size = static_cast<uint64_t>(st.st_size);
    // When the size is exact, fdopen wraps the descriptor itself. From then on the stream owns it,
    // and close_file's fclose closes it.
    if (size_is_exact(fd, size)) {
        file->stream = fdopen(fd, "rb");
        if (!file->stream) {
            // errno is saved because close() may overwrite it before the message is printed.
            int err = errno;
            close(fd);
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_OPEN, path, imsg_strerror(err));
            return 1;
        }
    } else {
        // The original descriptor is closed whether or not the copy succeeded, because reading
        // continues from the temporary file.
        file->stream = copy_whole(fd, path, &size);
        file->copied = true;
        close(fd);
        if (!file->stream)
            return 1;
    }
    // The size is passed as low and high 32-bit words. For 5 GiB (0x140000000), the low word is
    // 0x40000000 and the high word is 1.
    if (fileutl_chk_large_file_overflow(static_cast<unsigned int>(size & 0xffffffffu),
                                        static_cast<unsigned int>(size >> 32), path) != 0) {
        close_file(file);
        return 1;
    }
    file->size = size;
    file->path = stg_strdup(path);
    // The lines array comes from the session arena, so it is released by stg_delete_area in
    // free_session, not by close_file.
    file->lines = static_cast<qmr_line_t **>(stg_alloc(s->arrays, sizeof(qmr_line_t *) * first_middle_capacity));
    // One check covers both allocations, and close_file frees whichever of them succeeded.
    if (!file->path || !file->lines) {
        close_file(file);
        return qmr_no_memory();
    }
    file->lines_capacity = first_middle_capacity;
    file->last_middle = -1;
    return 0;
}

// The log is ended first. Then every one of the QMR_MAX_FILES slots is closed, including slots
// never opened, which the session memset left zero. The session struct is freed last, after
// everything that reads its fields.
void free_session(qmr_session_t *s)
{
    qmr_end_log(s);
    for (int i = 0; i < QMR_MAX_FILES; i++)
        close_file(&s->files[i]);
    hash_delete_ht(&s->line_table);
    hash_delete_ht(&s->exact_table);
    stg_free(s->op_name);
    if (s->codeset)
        ks_codeset_exit(s->codeset);
    stg_free(s->conv_buf);
    stg_delete_area(&s->arrays);
    stg_free(s);
}

// Only the same-codeset warning uses this name.
const char *codeset_name(ks_codeset_t c)
{
    switch (c) {
    case KS_CODESET_EUCJP: return "EUCJP";
    case KS_CODESET_SJIS: return "SJIS";
    default: return "Unknown";
    }
}

// Conversion is asked for by QV_LANG_CODESET; it stays off unless the
// locale's codeset is Japanese and differs from the files'.
void set_up_conversion(qmr_session_t *s)
{
    // Without the variable, convert stays 0 and no converter is created.
    const char *wanted = getenv("QV_LANG_CODESET");
    if (!wanted)
        return;
    s->locale_codeset = ks_codeset_get_locale_codeset();
    // Only "EUC" and "SJIS" set text_codeset. Any other value leaves it as the session memset left
    // it.
    if (strcmp(wanted, "EUC") == 0)
        s->text_codeset = KS_CODESET_EUCJP;
    else if (strcmp(wanted, "SJIS") == 0)
        s->text_codeset = KS_CODESET_SJIS;
    // An ASCII or unknown locale turns both codesets off and warns.
    if (s->locale_codeset == KS_CODESET_ASCII || s->locale_codeset == KS_CODESET_UNKNOWN) {
        s->text_codeset = s->locale_codeset = 0;
        imsg_print(IMSG_WARNING, &text_file_delta_mgrs, QMR_MSG_LOCALE_C);
        return;
    }
    // The warning is printed before the codesets are zeroed so that it can name the shared
    // codeset.
    if (s->locale_codeset == s->text_codeset) {
        imsg_print(IMSG_WARNING, &text_file_delta_mgrs, QMR_MSG_SAME_CODESET, codeset_name(s->text_codeset));
        s->text_codeset = s->locale_codeset = 0;
        return;
    }
    // If the converter cannot be created, an error is printed but convert stays 0, so the session
    // continues without conversion.
    s->codeset = ks_codeset_init_language();
    if (!s->codeset) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NO_CONVERTER);
        return;
    }
    // If the buffer cannot be allocated, the converter is released and nulled so that free_session
    // does not exit it a second time.
    s->conv_buf = static_cast<char *>(stg_malloc(conversion_buffer_size));
    if (!s->conv_buf) {
        qmr_no_memory();
        ks_codeset_exit(s->codeset);
        s->codeset = nullptr;
        return;
    }
    // convert is set last, so it is 1 only when both the converter and the buffer exist.
    s->conv_buf[0] = '\0';
    s->conv_size = conversion_buffer_size;
    s->convert = 1;
}

} // namespace

// The path must name a regular file, and the opened descriptor is checked
// again so that a file swapped after the first look is still refused.
// Opening never waits: a FIFO is refused, not waited on.
int qmr_open_regular(const char *path, struct stat *st)
{
    // The first check goes by path. The checks after open go by the descriptor that was actually
    // obtained.
    fileutl_status_t status;
    if (fileutl_stat(path, 1, &status) != 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, path, imsg_strerror(errno));
        return -1;
    }
    if (status.type != FILEUTL_TYPE_REGULAR) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NOT_TEXT, path);
        return -1;
    }
    // With O_NONBLOCK, opening a FIFO that replaced the file returns at once instead of waiting
    // for a writer.
    int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_OPEN, path, imsg_strerror(errno));
        return -1;
    }
    // fstat describes the opened object itself, so a path swapped after fileutl_stat is still
    // caught by S_ISREG.
    if (fstat(fd, st) != 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, path, imsg_strerror(errno));
        close(fd);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NOT_TEXT, path);
        close(fd);
        return -1;
    }
    // Non-blocking mode is cleared for later reads. The results of both fcntl calls are not
    // checked.
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

// It always returns 1, so callers can write "return qmr_no_memory();".
int qmr_no_memory()
{
    imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_NO_MEMORY, imsg_strerror(ENOMEM));
    return 1;
}

// The log_open flag ensures imsg_end_log runs once per started log, even though free_session calls
// this function again.
void qmr_end_log(qmr_session_t *session)
{
    if (session->log_open) {
        session->log_open = 0;
        imsg_end_log();
    }
}

// Buffered read-ahead bytes belong to the old position. If they were kept, the next
// qmr_read_long_line would return stale bytes after the seek.
int qmr_seek_file(qmr_file_t *file, uint64_t offset)
{
    file->ahead_pos = file->ahead_len = 0;
    if (fseeko(file->stream, static_cast<off_t>(offset), SEEK_SET) != 0) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, file->path, imsg_strerror(errno));
        return 1;
    }
    return 0;
}

// A request for 0 bytes becomes 1, so a null result can only mean failure.
void *qmr_array_alloc(qmr_session_t *session, size_t bytes)
{
    void *block = stg_alloc(session->arrays, bytes ? bytes : 1);
    if (!block)
        qmr_no_memory();
    return block;
}

// The capacity doubles, or jumps straight to needed if that is larger. Capacity 1024 needing 1025
// becomes 2048, and capacity 0 needing 5 becomes 5. The old block stays in the arena until the
// arena is deleted. Only the first *capacity elements are copied.
int qmr_grow(qmr_session_t *session, void **data, int *capacity, int needed, size_t elem)
{
    if (needed <= *capacity)
        return 0;
    long long want = 2LL * *capacity;
    if (want < needed)
        want = needed;
    // This bound keeps the byte count within INT32_MAX. With 8-byte elements, at most 268435455
    // are allowed.
    if (want > INT32_MAX / static_cast<long long>(elem))
        return qmr_no_memory();
    void *grown = qmr_array_alloc(session, static_cast<size_t>(want) * elem);
    if (!grown)
        return 1;
    if (*capacity > 0)
        memcpy(grown, *data, static_cast<size_t>(*capacity) * elem);
    *data = grown;
    *capacity = static_cast<int>(want);
    return 0;
}

extern "C" {

// A count above QMR_MAX_FILES, a negative count, or a missing paths array is refused before
// anything is allocated. A count of 0 yields a session with no files.
int qmr_create_session(int count, char **paths, qmr_session_t **session)
{
    if (!session)
        return 1;
    *session = nullptr;
    if (count > QMR_MAX_FILES) {
        imsg_print(IMSG_ERROR, too_many_files, -1, QMR_MAX_FILES);
        return 1;
    }
    if (count < 0 || (count > 0 && !paths)) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_TOO_FEW);
        return 1;
    }
    auto *s = static_cast<qmr_session_t *>(stg_malloc(sizeof(qmr_session_t)));
    if (!s)
        return qmr_no_memory();
    memset(s, 0, sizeof *s);
    // -1 means no file has been recorded as failed.
    s->failed_file = -1;
    s->arrays = stg_create_area(64 * 1024);
    if (!s->arrays) {
        stg_free(s);
        return qmr_no_memory();
    }
    // The log is started before conversion setup and file opening, so their messages go to it.
    // log_open lets free_session end it.
    imsg_start_log("qmr", 1);
    s->log_open = 1;
    set_up_conversion(s);
    int failed = 0;
    // Opening stops at the first failure. A null path counts as a failure without a message of its
    // own. s->count counts only the files actually opened, which is what free_session's closing
    // relies on.
    for (int i = 0; i < count && !failed; i++) {
        if (!paths[i] || open_file(s, &s->files[i], paths[i]) != 0)
            failed = 1;
        else
            s->count++;
    }
    if (!failed) {
        // The size of each record in the line table depends on how many files take part.
        s->line_table = hash_str_create(1023, qmr_line_record_size(count), 1);
        if (!s->line_table || hash_set_dynamic(s->line_table, 4) != 0)
            failed = qmr_no_memory();
    }
    if (failed) {
        pfm_inhibit();
        free_session(s);
        pfm_enable();
        return 1;
    }
    *session = s;
    return 0;
}

// A null session is accepted, and the result is always 0.
int qmr_destroy_session(qmr_session_t *session)
{
    if (session)
        free_session(session);
    return 0;
}

// Repeated calls do nothing once ignore_blanks is set. On failure ignore_blanks stays 0 and broken
// is set.
void qmr_set_ignore_blanks(qmr_session_t *session)
{
    if (!session || session->ignore_blanks)
        return;
    session->exact_table = hash_str_create(1023, 0, 1);
    if (!session->exact_table || hash_set_dynamic(session->exact_table, 4) != 0) {
        // qmr_compare refuses to run on a half-prepared session.
        session->broken = 1;
        qmr_no_memory();
        return;
    }
    session->ignore_blanks = 1;
}

// The name is copied once, and every opened file points at the session's copy rather than owning
// one. close_file never frees op_name, and free_session frees it once. If stg_strdup fails,
// op_name stays null and files report as if no name had been given.
void qmr_set_operation_context(qmr_session_t *session, int value, const char *name)
{
    if (!session)
        return;
    stg_free(session->op_name);
    session->op_name = nullptr;
    if (name) {
        session->op_name = stg_strdup(name);
        if (!session->op_name)
            qmr_no_memory();
    }
    session->op_value = value;
    for (int i = 0; i < session->count; i++) {
        session->files[i].op_value = value;
        session->files[i].op_name = session->op_name;
    }
    // Once create_version turns conversion off, a later call with another name does not turn it
    // back on.
    if (session->convert && name && strcmp(name, "create_version") == 0)
        session->convert = 0;
}

// Only indices of opened files, 0 to count-1, are accepted.
int qmr_is_same_as_base(qmr_session_t *session, int file, int *same)
{
    if (!session || !same || file < 0 || file >= session->count)
        return 1;
    *same = session->files[file].same_as_base;
    return 0;
}

// -1 is returned both for a null session and when no file has failed.
int qmr_get_failed_file(qmr_session_t *session) { return session ? session->failed_file : -1; }

// The unsigned cast also rejects negative indices: -1 becomes a huge value that is never below
// count.
int qmr_get_unchanged_bytes(qmr_session_t *session, int file, unsigned long long *prefix_bytes,
                            unsigned long long *suffix_bytes)
{
    if (!session || static_cast<unsigned>(file) >= session->count)
        return 1;
    if (prefix_bytes)
        *prefix_bytes = session->prefix_bytes[file];
    if (suffix_bytes)
        *suffix_bytes = session->suffix_bytes[file];
    return 0;
}

// Reads through a block of its own so that lines are found with memchr;
// every byte of a line is looked at for NUL, also in a last line without a
// line end. A line holds at most QMR_LINE_LIMIT - 3 bytes before its
// newline.
int qmr_read_long_line(qmr_file_t *file, int *eof)
{
    if (!file || !eof)
        return 1;
    *eof = 0;
    if (file->buf_size == 0) {
        file->buf = static_cast<char *>(stg_malloc(first_line_buffer));
        if (!file->buf)
            return qmr_no_memory();
        file->buf_size = first_line_buffer;
    }
    // buf is emptied before any error return below, so a failed call does not leave the previous
    // line in it.
    file->buf[0] = '\0';
    file->buf_len = 0;
    if (!file->stream) {
        imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, file->path, imsg_strerror(EBADF));
        return 1;
    }
    if (!file->ahead) {
        file->ahead = static_cast<char *>(stg_malloc(read_ahead_size));
        if (!file->ahead)
            return qmr_no_memory();
        file->ahead_pos = file->ahead_len = 0;
    }
    const size_t max_content = QMR_LINE_LIMIT - 3;
    size_t n = 0;
    for (;;) {
        // When fread returns nothing without an error, that is end of file, and the bytes gathered
        // so far form the last line.
        if (file->ahead_pos == file->ahead_len) {
            size_t got = fread(file->ahead, 1, read_ahead_size, file->stream);
            if (got == 0) {
                if (ferror(file->stream)) {
                    // errno is saved before clearerr and the message call can change it.
                    int err = errno;
                    clearerr(file->stream);
                    imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, file->path, imsg_strerror(err));
                    return 1;
                }
                break;
            }
            file->ahead_pos = 0;
            file->ahead_len = got;
            // One look per block; lines are searched for NUL only in the
            // rare block that has one.
            file->ahead_has_nul = memchr(file->ahead, '\0', got) != nullptr;
        }
        const char *start = file->ahead + file->ahead_pos;
        size_t avail = file->ahead_len - file->ahead_pos;
        const char *nl = static_cast<const char *>(memchr(start, '\n', avail));
        // take includes the newline and content excludes it. With 10 bytes available and a newline
        // at offset 3, take is 4 and content is 3.
        size_t take = nl ? static_cast<size_t>(nl - start) + 1 : avail;
        size_t content = take - (nl ? 1 : 0);
        // Bytes up to the first one past the limit are checked for NUL first.
        size_t checked = n + content > max_content ? max_content - n + 1 : take;
        if (checked > take)
            checked = take;
        if (file->ahead_has_nul && memchr(start, '\0', checked)) {
            qmr_report_binary(file);
            return 1;
        }
        if (n + content > max_content) {
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_LONG_LINE, file->path, QMR_LINE_LIMIT);
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_TYPE_MANAGER);
            return 1;
        }
        // The check makes room for take plus the terminator.
        if (n + take + 1 > static_cast<size_t>(file->buf_size)) {
            int size = file->buf_size;
            while (static_cast<size_t>(size) < n + take + 1)
                size = size + line_buffer_step > QMR_LINE_LIMIT ? QMR_LINE_LIMIT : size + line_buffer_step;
            char *grown = static_cast<char *>(stg_realloc(file->buf, static_cast<size_t>(size)));
            if (!grown) {
                // The old buffer is kept, terminated after what it already held.
                file->buf[n] = '\0';
                return qmr_no_memory();
            }
            file->buf = grown;
            file->buf_size = size;
        }
        memcpy(file->buf + n, start, take);
        n += take;
        file->ahead_pos += take;
        // Without a newline in this block, the line continues into the next block.
        if (nl)
            break;
    }
    file->buf[n] = '\0';
    file->buf_len = static_cast<int>(n);
    if (n == 0)
        *eof = 1;
    return 0;
}

} // extern "C"
