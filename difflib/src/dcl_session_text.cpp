// Text sessions: the engine compares, the stream is grouped the way the
// command-line merge groups it, and each group becomes common lines or a
// difference region (a merge point of the merge result).
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dcl_internal.h"
#include "ks/stg.h"
#include "vexa/qmr.h"
#include "vexa/qmr_merge_decide.h"

// A contributor file's bytes and where its lines start.
struct DCL_FileText {
    std::string data;
    std::vector<size_t> starts; // line starts, then the size
    long lines() const { return (long)starts.size() - 1; }
    // Lines first..last (1-based), as in the file.
    std::string range(long first, long last) const
    {
        if (first < 1 || last < first || last > lines())
            return std::string();
        return data.substr(starts[(size_t)first - 1], starts[(size_t)last] - starts[(size_t)first - 1]);
    }
};

namespace {

const char default_marker[] = "<<< Merge Needed >>>\n";

bool read_file(const char *path, DCL_FileText &f, int &err)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        err = errno;
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > 0)
        f.data.reserve((size_t)st.st_size);
    char chunk[1 << 16];
    for (;;) {
        ssize_t n = read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            err = errno;
            close(fd);
            return false;
        }
        if (n == 0)
            break;
        f.data.append(chunk, (size_t)n);
    }
    close(fd);
    f.starts.reserve((size_t)std::count(f.data.begin(), f.data.end(), '\n') + 2);
    f.starts.push_back(0);
    for (size_t i = 0; i < f.data.size(); ++i)
        if (f.data[i] == '\n')
            f.starts.push_back(i + 1);
    if (f.starts.back() != f.data.size())
        f.starts.push_back(f.data.size());
    return true;
}

int line_end_type(const std::string &data)
{
    bool lf = false, crlf = false;
    for (size_t i = 0; i < data.size(); ++i) {
        if (data[i] != '\n')
            continue;
        if (i > 0 && data[i - 1] == '\r')
            crlf = true;
        else
            lf = true;
    }
    return crlf && lf ? DCL_DiffObj::LINE_END_MIXED
        : crlf        ? DCL_DiffObj::LINE_END_WINDOWS
        : lf          ? DCL_DiffObj::LINE_END_UNIX
                      : DCL_DiffObj::LINE_END_UNKNOWN;
}

// Appends lines to a document's text, each ending with a line end.
void put_lines(std::string &doc, const std::string &text)
{
    doc += text;
    if (!text.empty() && text.back() != '\n')
        doc += '\n';
}

bool is_insert(int type) { return type == QMR_INSERT || type == QMR_MOVED_INSERT; }

// One group of the stream as the merge decided it; its records (one per
// contributor, type -1 for none) follow in a flat array.
struct DecidedGroup {
    int outcome;
    int candidate;
    int conflict;
    size_t first_record;
};

void destroy_engine(qmr_session_t *s)
{
    if (s)
        qmr_destroy_session(s);
}

using EngineSession = std::unique_ptr<qmr_session_t, void (*)(qmr_session_t *)>;

// Reads every contributor's bytes; false with the reason in status.
bool read_files(DCL_Status &status, const PLOX_CStringArray &paths, std::vector<DCL_FileText> &files)
{
    files.resize((size_t)paths.GetSize());
    for (int k = 0; k < paths.GetSize(); ++k) {
        int err = 0;
        if (!read_file(paths.ElementAt(k), files[(size_t)k], err)) {
            status.set(err == EACCES ? DCL_Status::NO_PERMISSION : DCL_Status::FAILED, std::strerror(err),
                       paths.ElementAt(k));
            return false;
        }
    }
    return true;
}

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

// The difference stream of different files, grouped and decided as the
// command-line merge groups and decides it.
struct GroupedStream {
    int prefix = 0;
    int suffix = 0;
    std::vector<DecidedGroup> groups;
    std::vector<qmr_diff_t> records; // one per contributor and group
};

GroupedStream group_stream(qmr_session_t *engine, int n, long base_lines,
                           const std::function<void(int percent)> &progress)
{
    GroupedStream stream;
    qmr_init_diff_stream(engine, &stream.prefix, &stream.suffix);
    qmr_merge_queue_t q;
    qmr_merge_queue_start(&q, n, stream.prefix);
    auto keep = [&] {
        DecidedGroup g{};
        g.outcome = qmr_merge_decide(engine, &q, QMR_MERGE_AUTO, &g.candidate, &g.conflict);
        if (g.outcome == QMR_DECIDE_EMPTY)
            return;
        g.first_record = stream.records.size();
        stream.groups.push_back(g);
        stream.records.insert(stream.records.end(), q.slots + 1, q.slots + n);
    };
    for (;;) {
        int done = 0;
        qmr_diff_t record;
        qmr_get_next_diff(engine, &done, &record);
        if (done)
            break;
        int restart, conflict;
        if (qmr_merge_queue_before(&q, &record, &restart, &conflict)) {
            keep();
            if (restart)
                qmr_merge_queue_restart(&q, &record);
            else
                qmr_merge_queue_empty(&q);
            progress((int)(50 + 40L * record.base_first / base_lines));
        }
        qmr_merge_queue_add(&q, &record, conflict);
    }
    keep();
    return stream;
}

} // namespace

// Builds the documents of a text session from the engine's stream.
class DCL_TextBuilder {
public:
    DCL_TextBuilder(DCL_SessionText &session, std::vector<DCL_FileText> &files, int base_index, bool merge)
        : m_session(session),
          m_files(files),
          m_n((int)files.size()),
          m_base(base_index),
          m_layout(session, (int)files.size()),
          m_texts((size_t)m_n)
    {
        // A document is its file plus a little padding: one allocation
        // rather than a doubling series.
        for (int k = 0; k < m_n; ++k)
            m_texts[(size_t)k].reserve(files[(size_t)k].data.size() + files[(size_t)k].data.size() / 16 + 64);
        if (merge)
            m_merge = DCL_Layout::start_merge(session, false, default_marker);
    }

    // Every file's lines from[k] on, `lines` of them, are common.
    void common(long lines, const std::vector<long> &from)
    {
        if (lines <= 0)
            return;
        m_layout.common(lines, from);
        for (int k = 0; k < m_n; ++k)
            put_lines(m_texts[(size_t)k], m_files[(size_t)k].range(from[(size_t)k], from[(size_t)k] + lines - 1));
        // The merge result has them in the favoured contributor's own
        // wording, as the command-line merge writes them.
        if (m_merge) {
            long first = from[(size_t)m_base];
            add_common_text(m_files[(size_t)m_base].range(first, first + lines - 1), lines);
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
        std::vector<std::string> own((size_t)m_n);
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
            bool has_lines = r.type == QMR_UNCHANGED || r.type == QMR_CHANGE || is_insert(r.type);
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
            std::string &doc = m_texts[(size_t)k];
            put_lines(doc, own[(size_t)k]);
            doc.append((size_t)(height - parts[(size_t)k].lines), '\n');
        }
        if (m_merge) {
            int default_choice = outcome == QMR_DECIDE_AUTOMATIC ? candidate : -1;
            DCL_Layout::add_merge_point(m_session, m_merge, std::move(choices), default_choice,
                                        candidate < 0 || conflict);
            m_merge_text_ends_with_newline = m_merge->m_marker.empty() || m_merge->m_marker.back() == '\n';
        }
    }

    // Ends the documents; with convert, shown in codeset `to`.
    void finish(int convert, ks_codeset_t from, ks_codeset_t to)
    {
        m_layout.trailing();
        m_layout.finish();
        _ks_codeset_language_t *handle = convert ? ks_codeset_init_language() : nullptr;
        for (int k = 0; k < m_n; ++k) {
            DCL_DiffObj &d = *m_session.m_contributors[(size_t)k];
            d.m_text = handle ? converted(handle, from, to, m_texts[(size_t)k]) : std::move(m_texts[(size_t)k]);
            const std::string &data = m_files[(size_t)k].data;
            d.m_line_end = line_end_type(data);
            d.m_final_newline = data.empty() || data.back() == '\n';
        }
        if (m_merge) {
            if (m_merge_text_ends_with_newline)
                m_merge->set_trailing(true);
            m_merge->finish_geometry();
            const std::string &data = m_files[(size_t)m_base].data;
            m_merge->m_line_end = line_end_type(data);
            m_merge->m_final_newline = data.empty() || data.back() == '\n';
        }
        if (handle)
            ks_codeset_exit(handle);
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
        common(stream.prefix, std::vector<long>((size_t)m_n, 1));
        for (const auto &g : stream.groups)
            group(g, stream.records.data() + g.first_record);
        std::vector<long> from((size_t)m_n);
        for (int k = 0; k < m_n; ++k)
            from[(size_t)k] = m_files[(size_t)k].lines() - stream.suffix + 1;
        common(stream.suffix, from);
    }

private:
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
                  std::vector<DCL_MergeChoice> &choices, std::vector<std::string> &own)
    {
        DCL_BandPart &p = parts[(size_t)k];
        DCL_MergeChoice &c = choices[(size_t)k];
        c.attribute = attribute;
        if (last < first) {
            p.lines = 0;
            p.attribute = attribute;
            return;
        }
        const DCL_FileText &f = m_files[(size_t)k];
        p.lines = last - first + 1;
        p.attribute = attribute;
        p.first_number = first;
        own[(size_t)k] = f.range(first, last);
        auto source = std::make_shared<DCL_SourceFile>();
        source->set_text(own[(size_t)k]);
        source->set_runs_to_end_of_file(last == f.lines());
        c.source = std::move(source);
        c.num_lines = p.lines;
    }

    void add_common_text(std::string text, long lines)
    {
        m_session.insert_common_merge_block(m_merge, lines);
        auto &segs = m_merge->m_segments;
        if (segs.empty() || segs.back().merge)
            segs.emplace_back();
        m_merge_text_ends_with_newline = !text.empty() && text.back() == '\n';
        segs.back().text += text;
    }

    DCL_SessionText &m_session;
    std::vector<DCL_FileText> &m_files;
    int m_n;
    int m_base;
    DCL_Layout m_layout;
    std::vector<std::string> m_texts;
    DCL_MergeObj *m_merge = nullptr;
    bool m_merge_text_ends_with_newline = true;

    friend class DCL_SessionText;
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
    std::vector<DCL_FileText> files;
    if (!read_files(status, paths, files))
        return 0;

    // The stream is grouped and decided while the engine lives; the
    // documents are laid out once it is gone, so that the two never take
    // memory at the same time.
    int identical = 0;
    GroupedStream stream;
    ks_codeset_t from_codeset = 0, to_codeset = 0;
    int convert = 0;
    {
        EngineSession engine = compare_files(status, paths, ignore_blanks, compatibility, program_name, identical);
        if (!engine)
            return 0;
        report_progress(50, m_progress_text);
        if (!identical)
            stream = group_stream(engine.get(), n, std::max(1L, files[0].lines()),
                                  [&](int percent) { report_progress(percent, m_progress_text); });
        convert = qmr_get_codeset_info(engine.get(), &from_codeset, &to_codeset);
    }
    report_progress(90, m_progress_text);

    int base_index = m_favoured >= 0 && m_favoured < n ? m_favoured : 0;
    DCL_TextBuilder builder(*this, files, base_index, merge != 0);
    builder.lay_out(identical != 0, stream);
    stream = GroupedStream();
    builder.finish(convert, from_codeset, to_codeset);
    return end_create(paths);
}
