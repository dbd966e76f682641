// Directory sessions over coded directory files: the stream is grouped the
// way the directory merge groups it (the records of one base entry, or the
// additions of one name); each group becomes a common row or a region.
#include <algorithm>
#include <cstring>

#include "dcl_internal.h"
#include "vexa/ddiff.h"
#include "vexa/ddiff_merge_rules.h"

namespace {

// The marker used when the session has none of its own.
const char default_marker[] = "<<< Merge Needed >>>";

// Null strings become empty strings; `e` itself must not be null.
DCL_DirEntryData row_of(const ddiff_entry_t *e)
{
    DCL_DirEntryData d;
    d.name = e->name ? e->name : "";
    d.object = e->object ? e->object : "";
    d.type = e->kind;
    d.user = e->attribute ? e->attribute : "";
    d.time = e->time;
    d.link = e->link_text ? e->link_text : "";
    return d;
}

// Every other type, DDIFF_CHANGED among them, shows as CHANGED_OID.
int attribute_of(int type)
{
    switch (type) {
    case DDIFF_UNCHANGED: return DCL_Block::UNCHANGED;
    case DDIFF_RENAME: return DCL_Block::CHANGED;
    case DDIFF_ADDED: return DCL_Block::INSERTED;
    case DDIFF_REMOVED: return DCL_Block::DELETED;
    default: return DCL_Block::CHANGED_OID;
    }
}

void destroy_engine(ddiff_session_t *s)
{
    if (s)
        ddiff_destroy_session(s);
}

} // namespace

// Builds directory documents from the stream's groups. Row i of a document matches line i of its
// layout, with padding rows default-constructed. m_numbers holds each directory's next own row
// number, from 1.
class DCL_DirBuilder {
public:
    DCL_DirBuilder(DCL_SessionDir &session, int n, bool merge)
        : m_session(session), m_n(n), m_layout(session, n), m_rows((size_t)n), m_numbers((size_t)n, 1)
    {
        if (merge)
            m_merge = DCL_Layout::start_merge(session, true, default_marker);
    }

    // A group whose records are all unchanged becomes one common row; any other group becomes a
    // region. `at` is the first changed record, used when it is the only change.
    void group(const std::vector<ddiff_diff_t> &g)
    {
        if (g.empty())
            return;
        int changes = 0, at = -1;
        for (size_t i = 0; i < g.size(); ++i)
            if (g[i].type != DDIFF_UNCHANGED) {
                ++changes;
                if (at < 0)
                    at = (int)i;
            }
        if (changes == 0) {
            common(g);
            return;
        }
        // Rows of each directory in this group.
        std::vector<std::vector<DCL_DirEntryData>> rows((size_t)m_n);
        std::vector<int> attribute((size_t)m_n, DCL_Block::UNCHANGED);
        bool removed = false, changed_oid = false, renamed = false;
        // A removed record shows no row of its own; the base entry is shown once, in rows[0].
        for (const auto &r : g) {
            removed |= r.type == DDIFF_REMOVED;
            changed_oid |= r.type == DDIFF_CHANGED;
            renamed |= r.type == DDIFF_RENAME;
            attribute[(size_t)r.k] = attribute_of(r.type);
            if (r.entry_k && r.type != DDIFF_REMOVED)
                rows[(size_t)r.k].push_back(row_of(r.entry_k));
        }
        const ddiff_entry_t *base = g[0].entry_0;
        if (base)
            rows[0].push_back(row_of(base));
        // The base's attribute goes by precedence, removal first: if one directory removes an
        // entry and another renames it, the base shows DELETED.
        attribute[0] = removed ? DCL_Block::DELETED
            : changed_oid      ? DCL_Block::CHANGED_OID
            : renamed          ? DCL_Block::CHANGED
                               : DCL_Block::UNCHANGED;

        std::vector<DCL_BandPart> parts((size_t)m_n);
        long height = 0;
        for (int k = 0; k < m_n; ++k) {
            DCL_BandPart &p = parts[(size_t)k];
            p.lines = (long)rows[(size_t)k].size();
            p.attribute = attribute[(size_t)k];
            p.first_number = m_numbers[(size_t)k];
            height = std::max(height, p.lines);
        }
        // A group with no base entry holds additions only, so the region shows as INSERTED.
        int session_attribute = base ? attribute[0] : DCL_Block::INSERTED;
        // No directory has a row: nothing is laid out, the numbers stay, and no merge point is
        // added.
        if (!m_layout.region(parts, session_attribute))
            return;
        for (int k = 0; k < m_n; ++k) {
            auto &doc = m_rows[(size_t)k];
            doc.insert(doc.end(), rows[(size_t)k].begin(), rows[(size_t)k].end());
            // Padding rows keep every document as tall as the region. Row counts of 1, 2 and 0
            // give height 2 and pads of 1, 0 and 2.
            doc.resize(doc.size() + (size_t)(height - parts[(size_t)k].lines));
            m_numbers[(size_t)k] += parts[(size_t)k].lines;
        }
        if (!m_merge)
            return;
        std::vector<DCL_MergeChoice> choices((size_t)m_n);
        for (int k = 0; k < m_n; ++k) {
            DCL_MergeChoice &c = choices[(size_t)k];
            c.attribute = k == 0 ? DCL_Block::UNCHANGED : attribute[(size_t)k];
            c.num_lines = (long)rows[(size_t)k].size();
            // A choice with no rows gets no source, so dcl_is_deletion counts it as a deletion.
            if (c.num_lines == 0)
                continue;
            auto source = std::make_shared<DCL_SourceDir>();
            for (const auto &row : rows[(size_t)k])
                source->get_items().emplace_back(row);
            c.source = std::move(source);
        }
        // A single change is taken by default. Several changes are taken from the first record's
        // directory when ddiff_merge_agree finds that they agree; otherwise the point is a
        // conflict with no default.
        int default_choice = -1, conflict = 0;
        if (changes == 1)
            default_choice = g[(size_t)at].k;
        else if (ddiff_merge_agree(g.data(), (int)g.size()))
            default_choice = g[0].k;
        else
            conflict = 1;
        DCL_Layout::add_merge_point(m_session, m_merge, std::move(choices), default_choice, conflict);
    }

    // Moves the rows into the documents, which leaves m_rows empty, so it is called once. The
    // merge result shares the base's rows.
    void finish()
    {
        m_layout.finish();
        for (int k = 0; k < m_n; ++k) {
            DCL_DiffObj &d = *m_session.m_contributors[(size_t)k];
            d.m_is_dir = true;
            d.m_rows = std::make_shared<const std::vector<DCL_DirEntryData>>(std::move(m_rows[(size_t)k]));
            d.m_line_end = DCL_DiffObj::LINE_END_UNKNOWN;
        }
        if (m_merge) {
            m_merge->m_base_rows = m_session.m_contributors[0]->m_rows;
            m_merge->finish_geometry();
            m_merge->m_line_end = DCL_DiffObj::LINE_END_UNKNOWN;
        }
    }

private:
    // Every directory of the group gets one row and the next own number. Consecutive common rows
    // form one merge segment, starting at the base's row index and ended by the next merge point.
    void common(const std::vector<ddiff_diff_t> &g)
    {
        const ddiff_entry_t *base = g[0].entry_0;
        std::vector<long> first(m_numbers.begin(), m_numbers.end());
        m_layout.common(1, first);
        size_t base_row = m_rows[0].size();
        m_rows[0].push_back(row_of(base));
        for (const auto &r : g)
            m_rows[(size_t)r.k].push_back(row_of(r.entry_k));
        for (auto &n : m_numbers)
            ++n;
        if (!m_merge)
            return;
        m_session.insert_common_merge_block(m_merge, 1);
        auto &segs = m_merge->m_segments;
        if (segs.empty() || segs.back().merge) {
            segs.emplace_back();
            segs.back().first_row = base_row;
        }
        ++segs.back().row_count;
    }

    DCL_SessionDir &m_session;
    int m_n;
    DCL_Layout m_layout;
    std::vector<std::vector<DCL_DirEntryData>> m_rows;
    std::vector<long> m_numbers;
    DCL_MergeObj *m_merge = nullptr;
};

int DCL_SessionDir::create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks,
                           int compatibility, const char *program_name)
{
    return guarded_create(status,
                          [&] { return build(status, paths, merge, ignore_blanks, compatibility, program_name); });
}

int DCL_SessionDir::build(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int, int, const char *)
{
    if (!begin_create(status, paths))
        return 0;
    int n = paths.GetSize();

    std::vector<char *> argv;
    for (int k = 0; k < n; ++k)
        argv.push_back(const_cast<char *>(paths.ElementAt(k).GetString()));
    // Declared before the builder, so the engine is destroyed only after the builder when build
    // returns.
    std::unique_ptr<ddiff_session_t, void (*)(ddiff_session_t *)> engine(nullptr, destroy_engine);
    DCL_DirBuilder builder(*this, n, merge != 0);
    {
        DCL_MessageCapture capture;
        char **titles = nullptr;
        int identical = 0;
        ddiff_session_t *created = nullptr;
        // Each step runs only when the ones before it succeeded; ok records the first failure.
        bool ok = ddiff_create_session(n, argv.data(), &titles, &created) == 0;
        engine.reset(created);
        ok = ok && created && ddiff_compare(engine.get(), &identical) == 0 && ddiff_init_diff_stream(engine.get()) == 0;
        m_identical = identical;
        if (ok)
            report_progress(50, m_progress_text);
        std::vector<ddiff_diff_t> group;
        while (ok) {
            int done = 0;
            ddiff_diff_t record;
            if (ddiff_get_next_diff(engine.get(), &done, &record) != 0) {
                ok = false;
                break;
            }
            if (done)
                break;
            // A record opens a new group when ddiff_merge_starts_group says so against the current
            // group's first record. A group is laid out only when the next one starts, and the
            // last one after the stream ends.
            if (!group.empty() && ddiff_merge_starts_group(&group[0], &record)) {
                builder.group(group);
                group.clear();
            }
            group.push_back(record);
        }
        // group() ignores an empty group, so a stream without records adds nothing.
        if (ok)
            builder.group(group);
        std::string messages = capture.finish();
        // The layout has already made contributors and possibly a merge result, so both are
        // dropped. What the engine printed becomes the status text.
        if (!ok) {
            status.set(DCL_Status::FAILED, messages.c_str(), "");
            m_contributors.clear();
            m_merge.reset();
            m_identical = 0;
            return 0;
        }
    }
    builder.finish();
    return end_create(paths);
}
