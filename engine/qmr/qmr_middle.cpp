// Reading the middle parts of a session's files into the line table.
//
// A middle part is read a block at a time. The lines of a block are found,
// checked (every byte: no NUL, no line over the limit) and hashed first;
// then they are entered into the line table in file order, the table slot
// of a line being loaded some lines ahead of its turn, so that the cache
// misses of the table overlap instead of queuing. While one block is
// entered, a helper thread prepares the next one. Entering stays in line
// order on the caller's thread, so the table, and every result, is the
// same with one thread or more.
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

#include "ks/thr.h"
#include "qmr_internal.h"

namespace {

// Bytes read at a time, and the middle parts' bytes per thread: a helper
// starts from four blocks on.
const size_t block_size = 1 << 20;
const uint64_t bytes_per_thread = 2 * block_size;
// Lines ahead of its turn at which a line's slot is loaded (8 to 64 were
// alike in a benchmark of a million lines, each twice as fast as none).
const size_t slot_ahead = 16;
// Content bytes a line may hold before its newline.
const size_t max_content = QMR_LINE_LIMIT - 3;

// Reads whole blocks; 0 at the end of the file, -1 with errno on failure.
ssize_t read_at(int fd, char *to, size_t want, uint64_t offset)
{
    for (;;) {
        ssize_t got = pread(fd, to, want, static_cast<off_t>(offset));
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// Lines in the middle part of file i (between prefix and suffix), a last
// one without a line end included; -1 when it cannot be read (the reader
// then reports).
int64_t count_middle_lines(const qmr_session_t *s, int i, char *buf)
{
    const qmr_file_t *f = &s->files[i];
    uint64_t from = s->prefix_bytes[i];
    uint64_t unchanged = s->prefix_bytes[i] + s->suffix_bytes[i];
    uint64_t left = f->size > unchanged ? f->size - unchanged : 0;
    int64_t lines = 0;
    char last = '\n';
    while (left > 0) {
        size_t want = left < block_size ? static_cast<size_t>(left) : block_size;
        ssize_t got = read_at(fileno(f->stream), buf, want, from);
        if (got <= 0)
            return -1;
        lines += static_cast<int64_t>(strutl_count_char(buf, static_cast<size_t>(got), '\n'));
        last = buf[got - 1];
        from += static_cast<uint64_t>(got);
        left -= static_cast<uint64_t>(got);
    }
    return lines + (last != '\n');
}

// One line of a block: where it starts, its length with its newline, and
// its hash in the line table.
struct line_span {
    uint32_t offset;
    uint32_t length;
    unsigned long long hash;
};

// Why a block's lines end before its bytes do.
enum block_fault { FAULT_NONE, FAULT_NUL, FAULT_LONG_LINE, FAULT_READ };

// A block of a middle part: the start of a line carried over from the block
// before, then what was read; its whole lines, checked and hashed.
struct middle_block {
    std::unique_ptr<char[]> bytes;
    size_t size = 0;
    std::vector<line_span> lines;
    size_t rest = 0; // start of the unfinished last line, carried on
    block_fault fault = FAULT_NONE;
    int read_errno = 0;
    bool at_end = false; // the file holds nothing more
};

// Reads a file's middle part block after block.
class middle_reader {
public:
    middle_reader(const qmr_session_t *s, int i)
        : table_(s->line_table),
          fd_(fileno(s->files[i].stream)),
          pos_(s->prefix_bytes[i]),
          stop_(s->files[i].size - s->suffix_bytes[i])
    {}

    // Whether a block after `b` has anything to read or carry.
    bool more_after(const middle_block &b) const
    {
        if (b.at_end || b.fault != FAULT_NONE)
            return false;
        return pos_ < stop_ || b.rest < b.size;
    }

    // Fills `b` with the next block; `before` is the block before it, or
    // null for the first. Throws only std::bad_alloc.
    void prepare(middle_block &b, const middle_block *before)
    {
        if (!b.bytes)
            b.bytes.reset(new char[block_size + max_content + 2]);
        size_t carry = before ? before->size - before->rest : 0;
        if (carry)
            memmove(b.bytes.get(), before->bytes.get() + before->rest, carry);
        b.size = carry;
        b.lines.clear();
        b.rest = 0;
        b.fault = FAULT_NONE;
        b.read_errno = 0;
        b.at_end = false;
        // Up to the end of the middle part; past it only while a line that
        // runs over it is unfinished (a file that changed since it was
        // measured), as a line-by-line reader would.
        size_t want = block_size;
        if (pos_ < stop_ && stop_ - pos_ < want)
            want = static_cast<size_t>(stop_ - pos_);
        if (pos_ >= stop_ && carry == 0) {
            b.at_end = true;
            return;
        }
        ssize_t got = read_at(fd_, b.bytes.get() + carry, want, pos_);
        if (got < 0) {
            b.fault = FAULT_READ;
            b.read_errno = errno;
            b.rest = b.size;
            return;
        }
        pos_ += static_cast<uint64_t>(got);
        b.size += static_cast<size_t>(got);
        b.at_end = got == 0;
        split(b);
    }

private:
    // Finds, checks and hashes the block's lines. Every byte of a line up to
    // the first one past the limit is looked at for NUL, then its length.
    void split(middle_block &b)
    {
        const char *bytes = b.bytes.get();
        const char *nul = static_cast<const char *>(memchr(bytes, '\0', b.size));
        size_t p = 0;
        for (;;) {
            const char *nl = static_cast<const char *>(memchr(bytes + p, '\n', b.size - p));
            size_t length;
            if (nl) {
                length = static_cast<size_t>(nl - bytes) + 1 - p;
            } else if (b.at_end && p < b.size) {
                length = b.size - p; // a last line without a line end
            } else {
                // Unfinished: carried on, unless it is over the limit already.
                b.rest = p;
                size_t content = b.size - p;
                if (content > max_content)
                    b.fault = nul && nul < bytes + p + max_content + 1 ? FAULT_NUL : FAULT_LONG_LINE;
                return;
            }
            size_t content = length - (nl ? 1 : 0);
            size_t checked = content > max_content ? max_content + 1 : content;
            if (nul && nul < bytes + p + checked) {
                b.fault = FAULT_NUL;
                b.rest = p;
                return;
            }
            if (content > max_content) {
                b.fault = FAULT_LONG_LINE;
                b.rest = p;
                return;
            }
            b.lines.push_back(
                {static_cast<uint32_t>(p), static_cast<uint32_t>(length), hash_str_hash(table_, bytes + p, length)});
            p += length;
            if (!nl) {
                b.rest = b.size;
                return;
            }
        }
    }

    const hash_table_t *table_;
    int fd_;
    uint64_t pos_;
    uint64_t stop_;
};

// Enters file i's middle lines from the prepared blocks, in file order.
class middle_enterer {
public:
    middle_enterer(qmr_session_t *s, int i)
        : s_(s),
          i_(i),
          f_(&s->files[i]),
          f0_(&s->files[0]),
          remaining_(static_cast<int64_t>(f_->size) - static_cast<int64_t>(s->suffix_bytes[i]) -
                     static_cast<int64_t>(s->prefix_bytes[i]))
    {}

    bool done() const { return remaining_ <= 0 || failed_ || ended_; }
    bool failed() const { return failed_; }

    // Enters the block's lines while the middle part lasts; then a fault
    // that stopped the block is reported, or the end of the file noted.
    void enter(const middle_block &b)
    {
        const std::vector<line_span> &lines = b.lines;
        for (size_t k = 0; k < lines.size() && remaining_ > 0; k++) {
            if (k + slot_ahead < lines.size())
                hash_str_prefetch(s_->line_table, lines[k + slot_ahead].hash);
            if (enter_line(b.bytes.get() + lines[k].offset, lines[k].length, lines[k].hash) != 0) {
                failed_ = true;
                return;
            }
            remaining_ -= lines[k].length;
        }
        if (remaining_ <= 0)
            return;
        switch (b.fault) {
        case FAULT_NONE: ended_ = b.at_end; return;
        case FAULT_NUL: qmr_report_binary(f_); break;
        case FAULT_LONG_LINE:
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_LONG_LINE, f_->path, QMR_LINE_LIMIT);
            imsg_print(IMSG_CONTINUE, &text_file_delta_mgrs, QMR_MSG_TYPE_MANAGER);
            break;
        case FAULT_READ:
            imsg_print(IMSG_ERROR, &text_file_delta_mgrs, QMR_MSG_ACCESS, f_->path, imsg_strerror(b.read_errno));
            break;
        }
        s_->failed_file = i_;
        failed_ = true;
    }

    // The file's same-as-base flag, once every line is in.
    void finish() { f_->same_as_base = same_ && f_->last_middle == f0_->last_middle; }

private:
    int enter_line(const char *text, size_t length, unsigned long long hash)
    {
        int j = f_->last_middle + 1;
        if (s_->convert && s_->text_codeset == KS_CODESET_ASCII) {
            std::string line(text, length); // the warning prints it whole
            qmr_detect_line_codeset(s_, line.c_str(), static_cast<int>(length));
        }
        const char *stored = nullptr;
        void *record = nullptr;
        int entered = hash_str_enter_hashed(s_->line_table, hash, text, length, &stored, &record);
        if (entered == HASH_FAILED)
            return qmr_no_memory();
        auto *rec = static_cast<qmr_line_t *>(record);
        if (entered == HASH_ENTERED) {
            rec->dup_bits = 0;
            rec->text = stored;
            for (int k = 0; k < s_->count; k++)
                rec->first[k] = -1;
        }
        if (rec->first[i_] == -1)
            rec->first[i_] = j;
        else
            rec->dup_bits |= 1u << i_;
        if (qmr_grow(s_, reinterpret_cast<void **>(&f_->lines), &f_->lines_capacity, j + 1, sizeof(qmr_line_t *)) != 0)
            return 1;
        if (s_->ignore_blanks) {
            const char *exact = rec->text;
            if (entered == HASH_FOUND && (strncmp(rec->text, text, length) != 0 || rec->text[length] != '\0')) {
                void *unused = nullptr;
                if (hash_str_enter_len(s_->exact_table, text, length, &exact, &unused) == HASH_FAILED)
                    return qmr_no_memory();
            }
            // Kept per line so that a line's own text is found at once.
            if (qmr_grow(s_, reinterpret_cast<void **>(&f_->exact), &f_->exact_capacity, j + 1, sizeof(const char *)) !=
                0)
                return 1;
            f_->exact[j] = exact;
        }
        f_->lines[j] = rec;
        f_->last_middle = j;
        if (j > f0_->last_middle || f0_->lines[j] != rec)
            same_ = false;
        return 0;
    }

    qmr_session_t *s_;
    int i_;
    qmr_file_t *f_;
    const qmr_file_t *f0_;
    int64_t remaining_;
    bool same_ = true;
    bool failed_ = false;
    bool ended_ = false;
};

// Reads file i's middle part into the line table; the helper prepares a
// block while the one before it is entered.
int read_middle(qmr_session_t *s, int i, ks::helper &help, middle_block *blocks)
{
    middle_enterer enterer(s, i);
    middle_reader reader(s, i);
    if (!enterer.done()) {
        reader.prepare(blocks[0], nullptr);
        for (int cur = 0;; cur = 1 - cur) {
            const middle_block &b = blocks[cur];
            bool more = reader.more_after(b);
            bool no_memory = false;
            if (more)
                help.run([&] {
                    try {
                        reader.prepare(blocks[1 - cur], &b);
                    } catch (const std::bad_alloc &) {
                        no_memory = true;
                    }
                });
            // The helper's job uses this frame: it ends before the frame.
            try {
                enterer.enter(b);
            } catch (const std::bad_alloc &) {
                no_memory = true;
            }
            if (more)
                help.wait();
            if (no_memory)
                return qmr_no_memory();
            if (enterer.failed())
                return 1;
            if (enterer.done() || !more)
                break;
        }
    }
    enterer.finish();
    return 0;
}

} // namespace

int qmr_count_middle_lines(qmr_session_t *s, int64_t *lines)
{
    try {
        uint64_t bytes = 0;
        for (int i = 0; i < s->count; i++) {
            uint64_t unchanged = s->prefix_bytes[i] + s->suffix_bytes[i];
            bytes += s->files[i].size > unchanged ? s->files[i].size - unchanged : 0;
        }
        std::unique_ptr<char[]> mine(new char[block_size]), theirs(new char[block_size]);
        // The helper counts every second file.
        ks::helper help(s->count > 1 && thr_count(bytes, bytes_per_thread, 2) > 1);
        help.run([&] {
            for (int i = 1; i < s->count; i += 2)
                lines[i] = count_middle_lines(s, i, theirs.get());
        });
        for (int i = 0; i < s->count; i += 2)
            lines[i] = count_middle_lines(s, i, mine.get());
        help.wait();
        return 0;
    } catch (const std::bad_alloc &) {
        return qmr_no_memory();
    }
}

int qmr_read_middles(qmr_session_t *s)
{
    try {
        uint64_t bytes = 0;
        for (int i = 0; i < s->count; i++) {
            uint64_t unchanged = s->prefix_bytes[i] + s->suffix_bytes[i];
            bytes += s->files[i].size > unchanged ? s->files[i].size - unchanged : 0;
        }
        middle_block blocks[2]; // outlives the helper that fills them
        ks::helper help(thr_count(bytes, bytes_per_thread, 2) > 1);
        for (int i = 0; i < s->count; i++) {
            if (read_middle(s, i, help, blocks) != 0)
                return 1;
        }
        return 0;
    } catch (const std::bad_alloc &) {
        return qmr_no_memory();
    }
}
