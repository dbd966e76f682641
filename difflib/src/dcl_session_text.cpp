// Text sessions: the engine compares, the stream is grouped the way the
// command-line merge groups it, and each group becomes common lines or a
// difference region (a merge point of the merge result).
//
// The documents are laid out once the engine is gone, from the files'
// bytes, and hold no copy of their lines: a document is pieces of the
// bytes that the session keeps once for all of its documents. Lines that
// every file holds alike are kept once, as the base file's; of the other
// files only the lines of their differences are kept (every byte of every
// file when white space does not count, since each document then shows its
// own wording).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "dcl_internal.h"
#include "ks/stg.h"
#include "ks/strutl.h"
#include "vexa/qmr.h"
#include "vexa/qmr_merge_points.h"

namespace {

const char default_marker[] = "<<< Merge Needed >>>\n";
const size_t read_block = 1 << 20;
const size_t max_group_room = 1 << 22; // groups times contributors

bool is_insert(int type) { return type == QMR_INSERT || type == QMR_MOVED_INSERT; }

// Records of these types show the contributor's own lines.
bool has_own_lines(int type) { return type == QMR_UNCHANGED || type == QMR_CHANGE || is_insert(type); }

// One part of a merge point (or a group of the stream, when not merging) as
// the merge decided it; its records (one per contributor, type -1 for none)
// follow in a flat array.
struct DecidedGroup {
    int outcome;
    int candidate;
    int conflict;
    long point; // the merge point that the part belongs to
    int part;   // which part of it, from 0
    int parts;  // parts of that point
    size_t first_record;
};

// The difference stream of different files, grouped and decided as the
// command-line merge groups and decides it.
struct GroupedStream {
    int prefix = 0;
    int suffix = 0;
    DCL_LargeVector<DecidedGroup> groups;
    DCL_LargeVector<qmr_diff_t> records; // one per contributor and group
};

// The descriptors of the contributors, opened before the engine reads them,
// so that the documents show the files that were compared.
class OpenFiles {
public:
    OpenFiles() = default;
    OpenFiles(const OpenFiles &) = delete;
    OpenFiles &operator=(const OpenFiles &) = delete;
    ~OpenFiles()
    {
        for (int fd : m_fds)
            if (fd >= 0)
                close(fd);
    }
    // False with the reason in status.
    bool open_all(DCL_Status &status, const PLOX_CStringArray &paths)
    {
        for (int k = 0; k < paths.GetSize(); ++k) {
            int fd = open(paths.ElementAt(k), O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                status.set(errno == EACCES ? DCL_Status::NO_PERMISSION : DCL_Status::FAILED, std::strerror(errno),
                           paths.ElementAt(k));
                return false;
            }
            m_fds.push_back(fd);
        }
        return true;
    }
    int fd(int k) const { return m_fds[(size_t)k]; }

private:
    std::vector<int> m_fds;
};

// Line ends of a file as they are counted, a block at a time.
struct LineEndCount {
    bool lf = false, crlf = false;
    char last = '\0'; // the last byte seen
    long lines = 0;   // line ends seen
    void add(const char *data, size_t size)
    {
        if (size > 0 && data[0] == '\n') { // it may end a CR LF split between blocks
            (last == '\r' ? crlf : lf) = true;
            ++lines;
            last = '\n';
            ++data;
            --size;
        }
        if (size == 0)
            return;
        // Most files hold no carriage return: their line ends are counted
        // a block at a time.
        if (memchr(data, '\r', size)) {
            for (const char *p = data, *end = data + size; (p = static_cast<const char *>(memchr(p, '\n', end - p)));
                 ++p) {
                bool cr = p > data ? p[-1] == '\r' : last == '\r';
                (cr ? crlf : lf) = true;
                ++lines;
            }
        } else if (size_t n = strutl_count_char(data, size, '\n')) {
            lf = true;
            lines += (long)n;
        }
        last = data[size - 1];
    }
    int type() const
    {
        return crlf && lf ? DCL_DiffObj::LINE_END_MIXED
            : crlf        ? DCL_DiffObj::LINE_END_WINDOWS
            : lf          ? DCL_DiffObj::LINE_END_UNIX
                          : DCL_DiffObj::LINE_END_UNKNOWN;
    }
    // Lines, a last one without a line end included.
    long total() const { return lines + (last != '\0' && last != '\n' ? 1 : 0); }
    bool final_newline() const { return last == '\0' || last == '\n'; }
};

// Reads a descriptor from its start to its end through `take`, a `block`
// (read_block bytes) at a time; false with errno on failure.
bool read_through(int fd, char *block, const std::function<void(const char *, size_t)> &take)
{
    for (off_t at = 0;;) {
        ssize_t n = pread(fd, block, read_block, at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        take(block, (size_t)n);
        at += n;
    }
}

// What the documents need of one file: its line count and line ends, and
// its bytes, whole or only the line ranges asked for.
class FileLines {
public:
    // Reads the whole file through `block`.
    bool read_whole(int fd, char *block)
    {
        auto bytes = std::make_shared<std::string>();
        struct stat st;
        if (fstat(fd, &st) == 0 && st.st_size > 0)
            dcl_reserve(*bytes, (size_t)st.st_size);
        if (!read_through(fd, block, [&](const char *data, size_t size) { bytes->append(data, size); }))
            return false;
        m_ends.add(bytes->data(), bytes->size());
        m_bytes = std::move(bytes);
        m_whole = true;
        return true;
    }

    // Reads the file through `block` and keeps only the lines of `ranges`
    // (1-based, in ascending order, apart from each other).
    bool read_ranges(int fd, char *block, std::vector<std::pair<long, long>> ranges)
    {
        auto bytes = std::make_shared<std::string>();
        m_ranges.clear();
        size_t r = 0;
        long line = 1;          // the line that the next byte belongs to
        bool inside = false;    // that line is kept
        size_t range_start = 0; // where the kept range starts in `bytes`
        auto enter = [&] {
            inside = r < ranges.size() && line >= ranges[r].first && line <= ranges[r].second;
            if (inside && line == ranges[r].first)
                range_start = bytes->size();
        };
        enter();
        bool ok = read_through(fd, block, [&](const char *data, size_t size) {
            m_ends.add(data, size);
            // Lines are passed a block of bytes at a time up to the next
            // range, and a range's lines are taken whole.
            for (size_t at = 0; at < size && r < ranges.size();) {
                long target = inside ? ranges[r].second + 1 : ranges[r].first;
                size_t want = target > line ? (size_t)(target - line) : 0, found = 0;
                size_t n = strutl_skip_lines(data + at, size - at, want, &found);
                if (inside)
                    bytes->append(data + at, n);
                at += n;
                line += (long)found;
                if (found < want)
                    return;
                if (inside) {
                    m_ranges.push_back({ranges[r].first, ranges[r].second, range_start, bytes->size() - range_start});
                    ++r;
                } else if (line > ranges[r].second) {
                    ++r; // behind already: never kept
                }
                enter();
            }
        });
        if (!ok)
            return false;
        // A last range that ends with the file's last line, without a line end.
        if (inside && r < ranges.size())
            m_ranges.push_back({ranges[r].first, line, range_start, bytes->size() - range_start});
        m_bytes = std::move(bytes);
        m_whole = false;
        return true;
    }

    long lines() const { return m_ends.total(); }
    int line_end_type() const { return m_ends.type(); }
    bool final_newline() const { return m_ends.final_newline(); }
    const std::shared_ptr<const std::string> &bytes() const { return m_bytes; }

    // Lines first..last (1-based) as in the file; empty when the file does
    // not hold them (it changed after it was compared).
    std::string_view range(long first, long last)
    {
        if (first < 1 || last < first)
            return {};
        const std::string &b = *m_bytes;
        if (!m_whole) {
            auto it = std::lower_bound(m_ranges.begin(), m_ranges.end(), first,
                                       [](const Kept &k, long f) { return k.first < f; });
            if (it == m_ranges.end() || it->first != first)
                return {};
            return std::string_view(b).substr(it->offset, it->length);
        }
        // The documents ask for lines in ascending order: a cursor serves.
        if (first < m_cursor_line) {
            m_cursor_line = 1;
            m_cursor = 0;
        }
        m_cursor = skip(m_cursor, first - m_cursor_line);
        m_cursor_line = first;
        size_t end = skip(m_cursor, last - first + 1);
        return std::string_view(b).substr(m_cursor, end - m_cursor);
    }

private:
    // The offset `count` lines after `at`, or the end.
    size_t skip(size_t at, long count) const
    {
        const std::string &b = *m_bytes;
        if (count <= 0 || at >= b.size())
            return at;
        return at + strutl_skip_lines(b.data() + at, b.size() - at, (size_t)count, nullptr);
    }

    struct Kept {
        long first, last;
        size_t offset, length;
    };
    std::shared_ptr<const std::string> m_bytes = std::make_shared<const std::string>();
    bool m_whole = false;
    std::vector<Kept> m_ranges;
    LineEndCount m_ends;
    long m_cursor_line = 1;
    size_t m_cursor = 0;
};

void destroy_engine(qmr_session_t *s)
{
    if (s)
        qmr_destroy_session(s);
}

using EngineSession = std::unique_ptr<qmr_session_t, void (*)(qmr_session_t *)>;

// The engine's comparison of the paths; null with the engine's message in
// status.
EngineSession compare_files(DCL_Status &status, const PLOX_CStringArray &paths, int ignore_blanks, int compatibility,
                            const char *program_name, int &identical)
{
    int n = paths.GetSize();
    std::vector<char *> argv;
    for (int k = 0; k < n; ++k)
        argv.push_back(const_cast<char *>(paths.ElementAt(k).GetString()));
    qmr_session_t *created = nullptr;
    EngineSession engine(nullptr, destroy_engine);
    DCL_MessageCapture capture;
    bool ok = qmr_create_session(n, argv.data(), &created) == 0 && created;
    engine.reset(created);
    if (ok) {
        qmr_set_operation_context(created, compatibility, program_name);
        if (ignore_blanks)
            qmr_set_ignore_blanks(created);
        ok = qmr_compare(created, &identical) == 0;
    }
    std::string messages = capture.finish();
    if (!ok) {
        // The status names the file that the engine refused.
        int failed = qmr_get_failed_file(created);
        status.set(DCL_Status::FAILED, messages.c_str(),
                   failed >= 0 && failed < n ? paths.ElementAt(failed).GetString() : "");
        engine.reset();
    }
    return engine;
}

// The base's lines: its common prefix, its middle part up to the last line
// that has a text (found by halving) and its common suffix. Only asked
// while texts are handed out as they are (a converted text could warn).
long base_lines(qmr_session_t *engine, long prefix, long suffix)
{
    long low = prefix, high = prefix + 1;
    while (qmr_get_line_text(engine, 0, (int)high) && high < (1L << 30))
        high = 2 * high;
    while (high - low > 1) {
        long mid = low + (high - low) / 2;
        (qmr_get_line_text(engine, 0, (int)mid) ? low : high) = mid;
    }
    return low + suffix;
}

// `estimate` stands for the base's lines, for the progress, while the
// engine converts its texts. Merging, the parts are those of the merge's
// points; else the stream's groups.
GroupedStream group_stream(qmr_session_t *engine, int n, bool merge, long estimate,
                           const std::function<void(int percent)> &progress)
{
    GroupedStream stream;
    qmr_init_diff_stream(engine, &stream.prefix, &stream.suffix);
    ks_codeset_t from, to;
    long total = std::max(
        1L, qmr_get_codeset_info(engine, &from, &to) ? estimate : base_lines(engine, stream.prefix, stream.suffix));
    // Room for a group every fourth line, up to a limit, is only address
    // space until it is filled; grown by copies instead, the arrays would
    // take fresh pages time and again.
    const size_t room = std::min<size_t>((size_t)total / 4 + 1, max_group_room / (size_t)n);
    stream.groups.reserve(room);
    stream.records.reserve(room * (size_t)(n - 1));
    struct Taker {
        GroupedStream &stream;
        int n;
        long total;
        const std::function<void(int percent)> &progress;
        bool failed = false; // out of memory
    } taker{stream, n, total, progress};
    auto take = [](void *data, const qmr_merge_part_t *part) {
        auto &t = *static_cast<Taker *>(data);
        try {
            DecidedGroup g{part->outcome, part->candidate, part->conflict,         part->point,
                           part->part,    part->parts,     t.stream.records.size()};
            t.stream.groups.push_back(g);
            t.stream.records.insert(t.stream.records.end(), part->records, part->records + (t.n - 1));
        } catch (const std::bad_alloc &) {
            t.failed = true;
            return 1;
        }
        int line = -1;
        for (int k = 1; k < t.n && line < 0; ++k)
            if (part->records[k - 1].type != -1)
                line = part->records[k - 1].base_first;
        t.progress((int)(50 + 40L * std::min<long>(std::max(line, 0), t.total) / t.total));
        return 0;
    };
    if (qmr_merge_stream_parts(engine, merge ? QMR_PARTS_MERGE : QMR_PARTS_GROUPS, take, &taker) != 0 || taker.failed)
        throw std::bad_alloc();
    return stream;
}

// Reads what the documents need of every file: the base whole, and the
// others whole when white space does not count (each document shows its
// own wording) or else only the lines of their differences (their common
// lines are the base's, byte for byte). False with the reason in status.
bool read_files(DCL_Status &status, const PLOX_CStringArray &paths, const OpenFiles &open, bool identical,
                bool ignore_blanks, const GroupedStream &stream, std::vector<FileLines> &files)
{
    int n = paths.GetSize();
    files.resize((size_t)n);
    // One block serves every file: each fresh one would cost page faults.
    std::unique_ptr<char[]> block(new char[read_block]);
    for (int k = 0; k < n; ++k) {
        bool ok;
        if (k == 0 || ignore_blanks) {
            ok = files[(size_t)k].read_whole(open.fd(k), block.get());
        } else {
            std::vector<std::pair<long, long>> ranges;
            if (!identical) {
                for (const auto &g : stream.groups) {
                    if (g.outcome == QMR_DECIDE_UNCHANGED)
                        continue;
                    const qmr_diff_t &r = stream.records[g.first_record + (size_t)k - 1];
                    if (has_own_lines(r.type) && r.contrib_last >= r.contrib_first)
                        ranges.emplace_back(r.contrib_first, r.contrib_last);
                }
            }
            ok = files[(size_t)k].read_ranges(open.fd(k), block.get(), std::move(ranges));
        }
        if (!ok) {
            status.set(DCL_Status::FAILED, std::strerror(errno), paths.ElementAt(k));
            return false;
        }
    }
    return true;
}

} // namespace

// Builds the documents of a text session from the grouped stream.
class DCL_TextBuilder {
public:
    DCL_TextBuilder(DCL_SessionText &session, std::vector<FileLines> &files, int base_index, bool merge,
                    bool ignore_blanks)
        : m_session(session),
          m_files(files),
          m_n((int)files.size()),
          m_base(base_index),
          m_own_common(ignore_blanks),
          m_layout(session, (int)files.size()),
          m_texts((size_t)m_n)
    {
        for (int k = 0; k < m_n; ++k) {
            m_texts[(size_t)k] = std::make_shared<DCL_Text>();
            m_texts[(size_t)k]->keep(files[(size_t)k].bytes());
            m_texts[(size_t)k]->keep(files[0].bytes());
        }
        if (merge) {
            m_merge = DCL_Layout::start_merge(session, false, default_marker);
            m_common = std::make_shared<DCL_Text>();
            m_common->keep(files[(size_t)m_base].bytes());
            m_common->keep(files[0].bytes());
        }
    }

    // Lays the documents out: common lines, the decided groups, common
    // lines again.
    void lay_out(bool identical, const GroupedStream &stream)
    {
        if (identical) {
            m_session.m_identical = 1;
            common(m_files[0].lines(), std::vector<long>((size_t)m_n, 1));
            return;
        }
        // A group adds at most two blocks to a document (its lines and
        // their padding) and three pieces to its text (lines, the line end
        // of a last line, padding); the prefix, the suffix and the
        // trailing line add one each. Room made at once is filled without
        // copies.
        const size_t groups = stream.groups.size();
        m_layout.reserve(2 * groups + 3);
        for (auto &text : m_texts)
            text->reserve(3 * groups + 3);
        common(stream.prefix, std::vector<long>((size_t)m_n, 1));
        for (const auto &g : stream.groups)
            group(g, stream.records.data() + g.first_record);
        std::vector<long> from((size_t)m_n);
        for (int k = 0; k < m_n; ++k)
            from[(size_t)k] = m_files[(size_t)k].lines() - stream.suffix + 1;
        common(stream.suffix, from);
    }

    // Ends the documents; with convert, shown in codeset `to`.
    void finish(int convert, ks_codeset_t from, ks_codeset_t to)
    {
        m_layout.trailing();
        m_layout.finish();
        _ks_codeset_language_t *handle = convert ? ks_codeset_init_language() : nullptr;
        for (int k = 0; k < m_n; ++k) {
            DCL_DiffObj &d = *m_session.m_contributors[(size_t)k];
            if (handle)
                d.m_text = std::make_shared<const DCL_Text>(converted(handle, from, to, m_texts[(size_t)k]->str()));
            else
                d.m_text = std::move(m_texts[(size_t)k]);
            d.m_line_end = m_files[(size_t)k].line_end_type();
            d.m_final_newline = m_files[(size_t)k].final_newline();
        }
        if (m_merge) {
            if (m_merge_text_ends_with_newline)
                m_merge->set_trailing(true);
            m_merge->finish_geometry();
            m_merge->m_common = std::move(m_common);
            m_merge->m_line_end = m_files[(size_t)m_base].line_end_type();
            m_merge->m_final_newline = m_files[(size_t)m_base].final_newline();
        }
        if (handle)
            ks_codeset_exit(handle);
    }

private:
    // Lines `first`..`last` of file k, as the documents show them: the
    // base's bytes for lines that every file holds alike.
    std::string_view lines_of(int k, long first, long last) { return m_files[(size_t)k].range(first, last); }

    // Appends lines to a text, each ending with a line end.
    static void put_lines(DCL_Text &text, std::string_view lines)
    {
        text.append(lines);
        if (!lines.empty() && lines.back() != '\n')
            text.append_line_ends(1);
    }

    // Every file's lines from[k] on, `lines` of them, are common.
    void common(long lines, const std::vector<long> &from)
    {
        if (lines <= 0)
            return;
        m_layout.common(lines, from);
        std::string_view base = lines_of(0, from[0], from[0] + lines - 1);
        for (int k = 0; k < m_n; ++k) {
            long first = from[(size_t)k];
            put_lines(*m_texts[(size_t)k], k == 0 || !m_own_common ? base : lines_of(k, first, first + lines - 1));
        }
        // The merge result has them in the favoured contributor's own
        // wording, as the command-line merge writes them.
        if (m_merge) {
            long first = from[(size_t)m_base];
            add_common_text(m_base == 0 || !m_own_common ? base : lines_of(m_base, first, first + lines - 1), lines);
        }
    }

    // A decided group; records[k - 1] is contributor k's.
    void group(const DecidedGroup &g, const qmr_diff_t *records)
    {
        int outcome = g.outcome, candidate = g.candidate, conflict = g.conflict;
        if (outcome == QMR_DECIDE_UNCHANGED) {
            unchanged(records);
            return;
        }
        const qmr_diff_t &any = first_record(records);
        bool inserts = is_insert(any.type);
        std::vector<DCL_BandPart> parts((size_t)m_n);
        std::vector<DCL_MergeChoice> choices((size_t)m_n);
        std::vector<std::string_view> own((size_t)m_n);
        int base_attribute = DCL_Block::UNCHANGED;
        bool changed = false, deleted = false, moved = false;
        for (int k = 1; k < m_n; ++k) {
            const qmr_diff_t &r = records[k - 1];
            changed |= r.type == QMR_CHANGE;
            deleted |= r.type == QMR_DELETE;
            moved |= r.type == QMR_MOVED_DELETE;
            int attribute = r.type == QMR_UNCHANGED ? DCL_Block::UNCHANGED
                : r.type == QMR_CHANGE              ? DCL_Block::CHANGED
                : r.type == QMR_INSERT              ? DCL_Block::INSERTED
                : r.type == QMR_MOVED_INSERT        ? DCL_Block::INSERTED_MOVED
                : r.type == QMR_DELETE              ? DCL_Block::DELETED
                : r.type == QMR_MOVED_DELETE        ? DCL_Block::DELETED_MOVED
                                                    : DCL_Block::UNCHANGED;
            bool has_lines = has_own_lines(r.type);
            set_part(k, has_lines ? r.contrib_first : 0, has_lines ? r.contrib_last : -1, attribute, parts, choices,
                     own);
        }
        if (changed)
            base_attribute = DCL_Block::CHANGED;
        else if (deleted)
            base_attribute = DCL_Block::DELETED;
        else if (moved)
            base_attribute = DCL_Block::DELETED_MOVED;
        if (inserts)
            set_part(0, 0, -1, DCL_Block::UNCHANGED, parts, choices, own);
        else
            set_part(0, any.base_first, any.base_last, base_attribute, parts, choices, own);
        // The choice of the base keeps its lines: never a deletion.
        choices[0].attribute = DCL_Block::UNCHANGED;

        int session_attribute = inserts ? DCL_Block::INSERTED : changed ? DCL_Block::CHANGED : DCL_Block::DELETED;
        if (!m_layout.region(parts, session_attribute))
            return;
        long height = 0;
        for (const auto &p : parts)
            height = std::max(height, p.lines);
        for (int k = 0; k < m_n; ++k) {
            DCL_Text &doc = *m_texts[(size_t)k];
            put_lines(doc, own[(size_t)k]);
            doc.append_line_ends((size_t)(height - parts[(size_t)k].lines));
        }
        if (m_merge) {
            int default_choice = outcome == QMR_DECIDE_AUTOMATIC ? candidate : -1;
            DCL_MergeBlock *block = DCL_Layout::add_merge_point(m_session, m_merge, std::move(choices), default_choice,
                                                                candidate < 0 || conflict);
            if (g.parts > 1)
                link_part(g, block);
            m_merge_text_ends_with_newline = m_merge->m_marker.empty() || m_merge->m_marker.back() == '\n';
        }
    }

    // A document shown in the locale's codeset, line by line as the engine
    // converts its line texts; a line that cannot be converted stays as it
    // is. The merge result keeps the files' own bytes.
    static std::string converted(_ks_codeset_language_t *handle, ks_codeset_t from, ks_codeset_t to,
                                 const std::string &text)
    {
        std::string out;
        out.reserve(text.size());
        char *buffer = nullptr;
        int size = 0;
        size_t pos = 0;
        while (pos < text.size()) {
            size_t end = text.find('\n', pos);
            end = end == std::string::npos ? text.size() : end + 1;
            int length = 0;
            const char *line =
                qmr_convert_codeset(handle, from, to, text.data() + pos, (int)(end - pos), &buffer, &size, &length);
            if (line)
                out.append(line, (size_t)length);
            else
                out.append(text, pos, end - pos);
            pos = end;
        }
        stg_free(buffer);
        return out;
    }

    const qmr_diff_t &first_record(const qmr_diff_t *records) const
    {
        for (int k = 1; k < m_n; ++k)
            if (records[k - 1].type != -1)
                return records[k - 1];
        return records[0];
    }

    void unchanged(const qmr_diff_t *records)
    {
        const qmr_diff_t &r1 = records[0];
        std::vector<long> from((size_t)m_n);
        from[0] = r1.base_first;
        for (int k = 1; k < m_n; ++k)
            from[(size_t)k] = records[k - 1].contrib_first;
        common(r1.base_last - r1.base_first + 1, from);
    }

    void set_part(int k, long first, long last, int attribute, std::vector<DCL_BandPart> &parts,
                  std::vector<DCL_MergeChoice> &choices, std::vector<std::string_view> &own)
    {
        DCL_BandPart &p = parts[(size_t)k];
        DCL_MergeChoice &c = choices[(size_t)k];
        c.attribute = attribute;
        if (last < first) {
            p.lines = 0;
            p.attribute = attribute;
            return;
        }
        p.lines = last - first + 1;
        p.attribute = attribute;
        p.first_number = first;
        own[(size_t)k] = lines_of(k, first, last);
        c.num_lines = p.lines;
        // Only a merge point offers the lines as a choice.
        if (!m_merge)
            return;
        auto source = std::make_shared<DCL_SourceFile>();
        source->set_text(std::string(own[(size_t)k]));
        source->set_runs_to_end_of_file(last == m_files[(size_t)k].lines());
        c.source = std::move(source);
    }

    // The parts of a merge point are chosen together: each knows them all
    // once the last has come. Points whose parts lie apart may nest.
    void link_part(const DecidedGroup &g, DCL_MergeBlock *block)
    {
        auto &parts = m_points[g.point];
        parts.push_back(block);
        if (g.part + 1 < g.parts)
            return;
        std::vector<int> regions;
        for (DCL_MergeBlock *b : parts)
            regions.push_back(b->get_region());
        for (DCL_MergeBlock *b : parts)
            b->set_point_regions(regions);
        m_points.erase(g.point);
    }

    void add_common_text(std::string_view text, long lines)
    {
        m_session.insert_common_merge_block(m_merge, lines);
        auto &segs = m_merge->m_segments;
        if (segs.empty() || segs.back().merge) {
            m_common->seal();
            segs.emplace_back();
            segs.back().first_piece = m_common->piece_count();
        }
        m_merge_text_ends_with_newline = !text.empty() && text.back() == '\n';
        m_common->append(text);
        segs.back().piece_count = m_common->piece_count() - segs.back().first_piece;
    }

    DCL_SessionText &m_session;
    std::vector<FileLines> &m_files;
    int m_n;
    int m_base;
    bool m_own_common; // common lines in each file's own wording
    DCL_Layout m_layout;
    std::vector<std::shared_ptr<DCL_Text>> m_texts;
    std::shared_ptr<DCL_Text> m_common;
    DCL_MergeObj *m_merge = nullptr;
    bool m_merge_text_ends_with_newline = true;
    // The merge points whose parts are being laid out.
    std::map<long, std::vector<DCL_MergeBlock *>> m_points;
};

int DCL_SessionText::create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks,
                            int compatibility, const char *program_name)
{
    return guarded_create(status,
                          [&] { return build(status, paths, merge, ignore_blanks, compatibility, program_name); });
}

int DCL_SessionText::build(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks,
                           int compatibility, const char *program_name)
{
    if (!begin_create(status, paths))
        return 0;
    int n = paths.GetSize();
    OpenFiles open;
    if (!open.open_all(status, paths))
        return 0;

    // The engine compares, and its stream is grouped and decided while it
    // lives; the files are read for the documents once it is gone, so that
    // the two never take memory at the same time.
    int identical = 0;
    GroupedStream stream;
    ks_codeset_t from_codeset = 0, to_codeset = 0;
    int convert = 0;
    {
        EngineSession engine = compare_files(status, paths, ignore_blanks, compatibility, program_name, identical);
        if (!engine)
            return 0;
        report_progress(50, m_progress_text);
        if (!identical) {
            struct stat st;
            long estimate = fstat(open.fd(0), &st) == 0 ? (long)(st.st_size / 40) : 1;
            stream = group_stream(engine.get(), n, merge != 0, estimate,
                                  [&](int percent) { report_progress(percent, m_progress_text); });
        }
        convert = qmr_get_codeset_info(engine.get(), &from_codeset, &to_codeset);
    }
    report_progress(90, m_progress_text);

    std::vector<FileLines> files;
    if (!read_files(status, paths, open, identical != 0, ignore_blanks != 0, stream, files))
        return 0;
    int base_index = m_favoured >= 0 && m_favoured < n ? m_favoured : 0;
    DCL_TextBuilder builder(*this, files, base_index, merge != 0, ignore_blanks != 0);
    builder.lay_out(identical != 0, stream);
    stream = GroupedStream();
    builder.finish(convert, from_codeset, to_codeset);
    return end_create(paths);
}
