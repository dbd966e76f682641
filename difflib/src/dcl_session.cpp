// Sessions: what text and directory sessions share, the layout of the
// contributor documents, path checks and message capture.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "dcl_internal.h"

DCL_MessageCapture *DCL_MessageCapture::s_active = nullptr;

// Flushes stderr first so that text already buffered reaches the real terminal and not the
// temporary file. If tmpfile, dup or dup2 fails, the capture stays inactive: m_file is null,
// finish() answers an empty string, and s_active is left alone so a Pause does nothing for it.
DCL_MessageCapture::DCL_MessageCapture()
{
    std::fflush(stderr);
    m_file = std::tmpfile();
    if (!m_file)
        return;
    // dup keeps the real stderr descriptor and dup2 points descriptor 2 at the temporary file.
    // That catches both stdio output and direct writes to descriptor 2.
    m_saved = dup(STDERR_FILENO);
    if (m_saved < 0 || dup2(fileno(m_file), STDERR_FILENO) < 0) {
        if (m_saved >= 0)
            close(m_saved);
        m_saved = -1;
        std::fclose(m_file);
        m_file = nullptr;
        return;
    }
    // The capture is registered only once the redirection has worked. Captures form a stack
    // through m_outer, and finish() pops back to the outer one, so they must end in the reverse
    // order of their creation.
    m_outer = s_active;
    s_active = this;
}

DCL_MessageCapture::~DCL_MessageCapture() { finish(); }

// Can be called more than once: after the first call m_file is null and an empty string is
// answered. The destructor calls it, so standard error is always given back.
std::string DCL_MessageCapture::finish()
{
    std::string text;
    if (!m_file)
        return text;
    // stderr is flushed before descriptor 2 is switched back, so stdio-buffered engine text still
    // lands in the file.
    std::fflush(stderr);
    dup2(m_saved, STDERR_FILENO);
    close(m_saved);
    m_saved = -1;
    s_active = m_outer;
    std::rewind(m_file);
    char chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, m_file)) > 0)
        text.append(chunk, n);
    std::fclose(m_file);
    m_file = nullptr;
    // Only trailing line ends and spaces go, so a caught "cannot open x\n" becomes "cannot open
    // x"; inner line ends stay.
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    return text;
}

// Acts on the innermost live capture. It points descriptor 2 at that capture's saved real stderr,
// and the destructor points it at the temporary file again. The flush before each switch keeps
// each text on its own side; with no live capture both steps do nothing.
DCL_MessageCapture::Pause::Pause() : m_paused(s_active)
{
    if (m_paused) {
        std::fflush(stderr);
        dup2(m_paused->m_saved, STDERR_FILENO);
    }
}

DCL_MessageCapture::Pause::~Pause()
{
    if (m_paused) {
        std::fflush(stderr);
        dup2(fileno(m_paused->m_file), STDERR_FILENO);
    }
}

// Stops at the first path that fails, naming it in status; the checks run in the order stat,
// regular file, readable. An empty array passes, and status is cleared only when every path
// passes.
bool dcl_check_paths(DCL_Status &status, const PLOX_CStringArray &paths)
{
    for (int i = 0; i < paths.GetSize(); ++i) {
        const char *path = paths.ElementAt(i);
        struct stat st;
        if (stat(path, &st) != 0) {
            // A missing file or a forbidden folder is worded from the code;
            // any other failure (a link loop, a name too long) by the system.
            const int err = errno;
            status.set(err == EACCES ? DCL_Status::NO_PERMISSION : DCL_Status::NO_FILE,
                       err == EACCES || err == ENOENT ? "" : std::strerror(err), path);
            return false;
        }
        if (!S_ISREG(st.st_mode)) {
            status.set(DCL_Status::NOT_REGULAR, "", path);
            return false;
        }
        // A directory was already turned away by S_ISREG, so only read permission on a regular
        // file is left to test here.
        if (access(path, R_OK) != 0) {
            status.set(DCL_Status::NO_PERMISSION, "", path);
            return false;
        }
    }
    status.clear();
    return true;
}

DCL_Session::~DCL_Session() = default;

// An index out of range answers null rather than failing; the session keeps ownership of the
// document.
DCL_DiffObj *DCL_Session::get_contributor(int i) const
{
    if (i < 0 || i >= (int)m_contributors.size())
        return nullptr;
    return m_contributors[(size_t)i].get();
}

// The shown builders make documents and blocks only through these four factories.
DCL_DiffObj *DCL_Session::create_diff_obj() { return new DCL_DiffObj(); }
DCL_MergeObj *DCL_Session::create_merge_obj() { return new DCL_MergeObj(); }
DCL_Block *DCL_Session::create_block() { return new DCL_Block(); }
DCL_MergeBlock *DCL_Session::create_merge_block() { return new DCL_MergeBlock(); }

// A null merge or a count of zero or less adds nothing. A run of common lines grows the last plain
// DEFAULT block, so 3 then 2 lines make one block of 5. A merge block breaks the run, so the
// common lines after a merge point start a new block at total_lines() + 1.
void DCL_Session::insert_common_merge_block(DCL_MergeObj *merge, long lines)
{
    if (!merge || lines <= 0)
        return;
    auto &blocks = merge->get_block_manager()->m_blocks;
    long start = merge->get_block_manager()->total_lines() + 1;
    // Neighbouring common parts make one block.
    if (!blocks.empty() && !blocks.back()->is_a_merge() && blocks.back()->get_attribute() == DCL_Block::DEFAULT) {
        blocks.back()->set_num_lines(blocks.back()->get_num_lines() + lines);
        return;
    }
    DCL_Block *b = create_block();
    b->set_start_pos(start);
    b->set_num_lines(lines);
    b->set_attribute(DCL_Block::DEFAULT);
    b->set_first_line_number(start);
    blocks.emplace_back(b);
}

// Counts blocks, not lines, per attribute over every contributor; the regions document and the
// merge result are not counted. The attribute is used as an index without a check.
void DCL_Session::gather_statistics()
{
    std::fill(std::begin(m_statistics), std::end(m_statistics), 0);
    for (const auto &c : m_contributors) {
        for (const auto &b : c->get_block_manager()->m_blocks)
            ++m_statistics[b->get_attribute()];
    }
}

// An attribute outside 0..NUM_ATTRIBUTE_NAMES-1 answers 0 instead of reading out of range.
long DCL_Session::get_statistic(int attribute) const
{
    return attribute >= 0 && attribute < DCL_Block::NUM_ATTRIBUTE_NAMES ? m_statistics[attribute] : 0;
}

// Empties everything a build fills, so a failed create leaves an empty session, not half of one.
void DCL_Session::reset()
{
    m_identical = 0;
    m_contributors.clear();
    m_merge.reset();
    m_regions.get_block_manager()->clear();
    std::fill(std::begin(m_statistics), std::end(m_statistics), 0);
    restart_progress();
}

// The session is reset before any check, so even a refused call leaves it empty. One path or 33
// paths give BAD_ARGUMENT; progress 0 is reported only once every path passes.
int DCL_Session::begin_create(DCL_Status &status, const PLOX_CStringArray &paths)
{
    reset();
    status.clear();
    if (paths.GetSize() < 2 || paths.GetSize() > 32) {
        status.set(DCL_Status::BAD_ARGUMENT, "Two to 32 contributors are needed.", "");
        return 0;
    }
    if (!dcl_check_paths(status, paths))
        return 0;
    report_progress(0, m_progress_text);
    return 1;
}

// A std::exception thrown while building, such as bad_alloc, becomes a FAILED status carrying
// e.what(). The partial documents are dropped through reset().
int DCL_Session::guarded_create(DCL_Status &status, const std::function<int()> &build)
{
    try {
        return build();
    } catch (const std::exception &e) {
        reset();
        status.set(DCL_Status::FAILED, e.what(), "");
        return 0;
    }
}

// Contributor k takes path k, so the contributors must have been made in path order. Statistics
// are counted only once the geometry is complete.
int DCL_Session::end_create(const PLOX_CStringArray &paths)
{
    for (size_t k = 0; k < m_contributors.size(); ++k)
        m_contributors[k]->set_path_name(paths.ElementAt((int)k));
    gather_statistics();
    report_progress(100, m_progress_text);
    return 1;
}

DCL_Block *DCL_Session::make_block(long start, long lines, int attribute, int region, long first_number)
{
    DCL_Block *b = create_block();
    b->set_start_pos(start);
    b->set_num_lines(lines);
    b->set_attribute(attribute);
    b->set_region(region);
    b->set_first_line_number(first_number);
    return b;
}

// Appends `count` contributors after the ones already there; begin_create's reset makes index k
// match path k.
DCL_Layout::DCL_Layout(DCL_Session &session, int count) : m_session(session), m_count(count)
{
    for (int k = 0; k < count; ++k) {
        m_session.m_contributors.emplace_back(m_session.create_diff_obj());
        m_session.m_contributors.back()->m_block_prototype.reset(m_session.create_block());
    }
}

void DCL_Layout::reserve(size_t blocks)
{
    for (int k = 0; k < m_count; ++k) {
        auto &list = m_session.m_contributors[(size_t)k]->get_block_manager()->m_blocks;
        list.reserve(list.size() + blocks);
    }
    auto &list = m_session.m_regions.get_block_manager()->m_blocks;
    list.reserve(list.size() + blocks);
}

// Zero or fewer lines add no block, which is how an empty part or a zero padding is skipped. A
// common block joins the previous one only when the own numbers continue: after first 10 with 5
// lines, first 15 joins to make 10 lines, while first 20 starts a new block.
DCL_Block *DCL_Layout::append(DCL_BlockManager &m, long lines, int attribute, int region, long first)
{
    if (lines <= 0)
        return nullptr;
    if (region == 0 && attribute == DCL_Block::DEFAULT && !m.m_blocks.empty()) {
        DCL_Block &last = *m.m_blocks.back();
        if (last.get_region() == 0 && last.get_attribute() == DCL_Block::DEFAULT &&
            last.get_first_line_number() + last.get_num_lines() == first) {
            last.set_num_lines(last.get_num_lines() + lines);
            return &last;
        }
    }
    DCL_Block *b = m_session.make_block(m_line, lines, attribute, region, first);
    m.m_blocks.emplace_back(b);
    // m_regions keeps the first block of each region. Every region is at least one line tall, so
    // each document gets a block of it (own lines or padding), and indexes arrive 1, 2, 3 with no
    // gaps.
    if (region > (int)m.m_regions.size())
        m.m_regions.push_back(b);
    return b;
}

void DCL_Layout::common(long lines, const std::vector<long> &first)
{
    if (lines <= 0)
        return;
    for (int k = 0; k < m_count; ++k)
        append(*m_session.m_contributors[(size_t)k]->get_block_manager(), lines, DCL_Block::DEFAULT, 0,
               first[(size_t)k]);
    append(*m_session.m_regions.get_block_manager(), lines, DCL_Block::DEFAULT, 0, m_line);
    m_line += lines;
}

// Parts must hold one entry per contributor. If every part is empty, no region index is used and 0
// is answered. Example with parts of 2, 0 and 3 lines at line L: height is 3; document 0 gets 2
// lines at L and 1 padding line at L+2, document 1 gets 3 padding lines at L, document 2 gets 3
// lines at L, and the next band starts at L+3.
int DCL_Layout::region(const std::vector<DCL_BandPart> &parts, int session_attribute)
{
    long height = 0;
    for (const auto &p : parts)
        height = std::max(height, p.lines);
    if (height == 0)
        return 0;
    int index = ++m_regions;
    for (int k = 0; k < m_count; ++k) {
        DCL_BlockManager &m = *m_session.m_contributors[(size_t)k]->get_block_manager();
        const DCL_BandPart &p = parts[(size_t)k];
        long start = m_line;
        append(m, p.lines, p.attribute, index, p.first_number);
        // m_line moves only so that the padding starts after this document's own lines; it is set
        // back so that every document starts the band on the same line.
        m_line += p.lines;
        append(m, height - p.lines, DCL_Block::PADDING, index, -2);
        m_line = start;
    }
    append(*m_session.m_regions.get_block_manager(), height, session_attribute, index, m_line);
    m_line += height;
    return index;
}

// One line numbered -3 in every document and in the regions document, added after all bands.
void DCL_Layout::trailing()
{
    for (int k = 0; k < m_count; ++k)
        append(*m_session.m_contributors[(size_t)k]->get_block_manager(), 1, DCL_Block::TRAILING, 0, -3);
    append(*m_session.m_regions.get_block_manager(), 1, DCL_Block::TRAILING, 0, -3);
    m_line += 1;
}

// Only the contributors are finished here; a merge result is finished by its builder.
void DCL_Layout::finish()
{
    for (auto &c : m_session.m_contributors)
        c->finish_geometry();
}

// The session takes ownership through m_merge, and any earlier merge result is released. The
// session's own marker is used unless it is empty.
DCL_MergeObj *DCL_Layout::start_merge(DCL_Session &session, bool dir, const char *default_marker)
{
    DCL_MergeObj *merge = session.create_merge_obj();
    session.m_merge.reset(merge);
    merge->m_block_prototype.reset(session.create_block());
    merge->m_is_dir = dir;
    merge->m_marker = session.m_marker.IsEmpty() ? default_marker : (const char *)session.m_marker;
    return merge;
}

// The point's region index is the merge result's region count plus one. Merge points are therefore
// numbered in the order they are added, apart from the layout's region indexes.
DCL_MergeBlock *DCL_Layout::add_merge_point(DCL_Session &session, DCL_MergeObj *merge,
                                            std::vector<DCL_MergeChoice> choices, int default_choice, int conflict)
{
    DCL_BlockManager &m = *merge->get_block_manager();
    DCL_MergeBlock *b = session.create_merge_block();
    b->set_start_pos(m.total_lines() + 1);
    b->set_num_lines(1);
    b->set_region((int)m.m_regions.size() + 1);
    b->set_first_line_number(-2);
    b->set_choices(std::move(choices), default_choice, conflict);
    m.m_blocks.emplace_back(b);
    m.m_regions.push_back(b);
    // Each point is a segment of its own. Because that segment's merge is set, the next common
    // block starts a new segment.
    DCL_MergeObj::Segment seg;
    seg.merge = b;
    merge->m_segments.push_back(std::move(seg));
    return b;
}
