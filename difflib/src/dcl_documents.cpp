// Block managers, region maps, contributor documents and the merge result.
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "dcl/dcl.h"
#include "dcl_internal.h"
#include "ks/stg.h"
#include "ks/thr.h"
#include "vexa/ddiff_merge_rules.h"

namespace {

// Two huge pages is the threshold: a request below it goes to the global operator new, one at or
// above it is mapped directly by stg_map_large.
bool is_large(size_t bytes) { return bytes >= 2 * STG_HUGE_PAGE; }

// A large block is mapped in whole huge pages, its last one included.
size_t whole_pages(size_t bytes) { return (bytes + STG_HUGE_PAGE - 1) / STG_HUGE_PAGE * STG_HUGE_PAGE; }

// copy_to passes these to thr_count as the most threads and the smallest part, so a text only a
// little over one megabyte is not split among four threads.
const int max_copy_threads = 4;
const size_t min_copy_part = 1024 * 1024;

} // namespace

// The hint is given after reserve, so data() already names the buffer that will hold size bytes
// rather than the old, smaller one.
void dcl_reserve(std::string &text, size_t size)
{
    text.reserve(size);
    stg_advise_huge(text.data(), size);
}

// The byte count alone decides the path, so a block must be freed with dcl_free_large and the same
// count; a failed mapping becomes std::bad_alloc instead of a null return.
void *dcl_allocate_large(size_t bytes)
{
    if (!is_large(bytes))
        return ::operator new(bytes);
    void *block = stg_map_large(whole_pages(bytes));
    if (!block)
        throw std::bad_alloc();
    return block;
}

// The same size test as in dcl_allocate_large picks the matching release; a null block is skipped
// only on the mapped path.
void dcl_free_large(void *block, size_t bytes)
{
    if (!is_large(bytes))
        ::operator delete(block);
    else if (block)
        stg_unmap_large(block, whole_pages(bytes));
}

// The string is moved into a shared buffer that keep holds, so the view passed to append stays
// valid for as long as this text lives.
DCL_Text::DCL_Text(std::string text)
{
    auto buffer = std::make_shared<const std::string>(std::move(text));
    keep(buffer);
    append(*buffer);
}

// Buffers are compared as shared pointers, so a buffer kept twice is stored once.
void DCL_Text::keep(const std::shared_ptr<const std::string> &buffer)
{
    if (std::find(m_buffers.begin(), m_buffers.end(), buffer) == m_buffers.end())
        m_buffers.push_back(buffer);
}

// Empty views are dropped, so no data piece ever has size zero; back relies on that when it reads
// its last byte.
void DCL_Text::append(std::string_view bytes)
{
    if (bytes.empty())
        return;
    // A view that starts exactly where the last data piece ends widens that piece: a piece at p of
    // 10 bytes followed by bytes at p+10 of 5 becomes one piece of 15. A line-end run, whose data
    // is null, is never widened this way.
    if (!m_sealed && !m_pieces.empty() && m_pieces.back().data &&
        m_pieces.back().data + m_pieces.back().size == bytes.data())
        m_pieces.back().size += bytes.size();
    else
        m_pieces.push_back({bytes.data(), bytes.size()});
    // Any append clears the seal, so the following append may join this piece again.
    m_sealed = false;
    m_size += bytes.size();
}

// Line ends are kept as pieces with null data whose size is a count of '\n' bytes, so many blank
// lines cost one piece.
void DCL_Text::append_line_ends(size_t count)
{
    if (count == 0)
        return;
    if (!m_sealed && !m_pieces.empty() && !m_pieces.back().data)
        m_pieces.back().size += count;
    else
        m_pieces.push_back({nullptr, count});
    m_sealed = false;
    m_size += count;
}

// An empty text and a text ending in a line-end run both report '\n'.
char DCL_Text::back() const
{
    if (m_pieces.empty())
        return '\n';
    const Piece &p = m_pieces.back();
    return p.data ? p.data[p.size - 1] : '\n';
}

// first and count are piece indices, not byte offsets; the end is clamped to the number of pieces.
void DCL_Text::append_to(std::string &out, size_t first, size_t count) const
{
    size_t end = std::min(m_pieces.size(), first + count);
    for (size_t i = first; i < end; ++i) {
        const Piece &p = m_pieces[i];
        if (p.data)
            out.append(p.data, p.size);
        else
            out.append(p.size, '\n');
    }
}

// Starts skip bytes into the given piece and walks forward; the caller must ask for no more bytes
// than the pieces from there hold, since the piece index is not checked.
void DCL_Text::copy_span(size_t piece, size_t skip, size_t bytes, char *out) const
{
    while (bytes > 0) {
        const Piece &p = m_pieces[piece++];
        const size_t n = std::min(p.size - skip, bytes);
        if (p.data)
            std::memcpy(out, p.data + skip, n);
        else
            std::memset(out, '\n', n);
        out += n;
        bytes -= n;
        skip = 0;
    }
}

// Each part is defined by a starting piece, a skip into it, an output offset and a length, all
// found in one pass before any copying begins.
void DCL_Text::copy_to(char *out) const
{
    // Filling fresh pages costs more than the copy itself: a large text is
    // copied in parts of some megabytes each, by threads of their own.
    const int parts = thr_count(m_size, min_copy_part, max_copy_threads);
    struct Part {
        size_t piece, skip, from, bytes;
    };
    std::vector<Part> where((size_t)parts);
    size_t piece = 0, piece_start = 0;
    for (size_t k = 0; k < where.size(); ++k) {
        // Boundaries are m_size*k/parts: 10 bytes in 3 parts give offsets 0, 3 and 6 with lengths
        // 3, 3 and 4. Because from only grows, the piece scan below never goes back.
        const size_t from = m_size * k / where.size(), to = m_size * (k + 1) / where.size();
        // The from < m_size test keeps the scan from reading past the last piece when a part
        // starts at the very end, as with an empty text.
        while (from < m_size && piece_start + m_pieces[piece].size <= from)
            piece_start += m_pieces[piece++].size;
        where[k] = {piece, from - piece_start, from, to - from};
    }
    // Each part writes only its own byte range of out, so the parts share no output.
    ks::run_parts(parts, [&](int k) {
        const Part &p = where[(size_t)k];
        copy_span(p.piece, p.skip, p.bytes, out + p.from);
    });
}

// Reserving the full size first lets append_to fill the string without reallocating.
std::string DCL_Text::str() const
{
    std::string out;
    dcl_reserve(out, m_size);
    append_to(out, 0, m_pieces.size());
    return out;
}

DCL_Block *DCL_BlockManager::get_block(int i) const
{
    if (i < 0 || i >= (int)m_blocks.size())
        return nullptr;
    return m_blocks[(size_t)i].get();
}

// With no regions the cursor counts as both first and last; with regions and a current of -1 it
// counts as neither.
int DCL_BlockManager::is_first_diff() const { return m_regions.empty() || m_current == 0; }

int DCL_BlockManager::is_last_diff() const { return m_regions.empty() || m_current == (int)m_regions.size() - 1; }

// duplicate keeps each block's dynamic type, so merge blocks stay merge blocks; reindex then
// points the regions at the new blocks before the cursors are copied over.
void DCL_BlockManager::copy_from(const DCL_BlockManager &other)
{
    m_blocks.clear();
    m_blocks.reserve(other.m_blocks.size());
    for (const auto &b : other.m_blocks)
        m_blocks.emplace_back(b->duplicate());
    reindex();
    m_current = other.m_current;
    m_block_cursor = other.m_block_cursor;
}

void DCL_BlockManager::clear()
{
    m_blocks.clear();
    m_regions.clear();
    m_current = -1;
    m_block_cursor = -1;
}

// Blocks in region 0 belong to no region; a block whose region number exceeds the regions found so
// far starts the next one. Regions 0,1,1,0,2 give two entries, the second and fifth blocks.
void DCL_BlockManager::reindex()
{
    m_regions.clear();
    for (const auto &b : m_blocks) {
        int r = b->get_region();
        if (r > (int)m_regions.size())
            m_regions.push_back(b.get());
    }
    // A current region that no longer exists drops back to none.
    if (m_current >= (int)m_regions.size())
        m_current = -1;
}

// Blocks are kept in line order, so the last block's end is the line count.
long DCL_BlockManager::total_lines() const { return m_blocks.empty() ? 0 : m_blocks.back()->get_end_pos(); }

// Lines are 1-based; the binary search needs block end positions in nondecreasing order, which
// relayout provides.
int DCL_BlockManager::index_at_line(long line) const
{
    if (line < 1 || m_blocks.empty() || line > total_lines())
        return -1;
    // First block that ends at or after the line; empty blocks are skipped.
    auto it = std::lower_bound(m_blocks.begin(), m_blocks.end(), line,
                               [](const std::unique_ptr<DCL_Block> &b, long l) { return b->get_end_pos() < l; });
    while (it != m_blocks.end() && (*it)->get_num_lines() == 0)
        ++it;
    if (it == m_blocks.end())
        return -1;
    return (int)(it - m_blocks.begin());
}

namespace {

// Where a cursor over n items goes; -1 when the movement leads nowhere (the
// cursor then stays), -2 for a reset.
int moved_cursor(int current, int n, int type, long index)
{
    // Example: NEXT from -1 goes to 0, PREVIOUS from -1 stays at -1, and LAST over zero items
    // gives -1.
    int to;
    switch (type) {
    case TRAVERSE_RESET: return -2;
    case TRAVERSE_FIRST: to = 0; break;
    case TRAVERSE_LAST: to = n - 1; break;
    case TRAVERSE_NEXT: to = current + 1; break;
    case TRAVERSE_PREVIOUS: to = current < 0 ? -1 : current - 1; break;
    case TRAVERSE_TO_INDEX: to = index < 0 || index >= n ? -1 : (int)index; break;
    case TRAVERSE_CURRENT: to = current; break;
    default: return -1;
    }
    return to < 0 || to >= n ? -1 : to;
}

} // namespace

// A reset clears the current region and returns null; any other movement that leads nowhere leaves
// it unchanged.
DCL_Block *DCL_DiffRegionMap::traverse_diff_block(int type, long index)
{
    DCL_BlockManager &m = m_manager;
    int to = moved_cursor(m.m_current, (int)m.m_regions.size(), type, index);
    if (to == -2)
        m.m_current = -1;
    if (to < 0)
        return nullptr;
    m.m_current = to;
    return m.m_regions[(size_t)to];
}

// With make_current, a block in region 0 sets the current region to -1, meaning none.
DCL_Block *DCL_DiffRegionMap::get_block_by_line_pos(long line, int make_current)
{
    int i = m_manager.index_at_line(line);
    if (i < 0)
        return nullptr;
    DCL_Block *b = m_manager.m_blocks[(size_t)i].get();
    if (make_current)
        m_manager.m_current = b->get_region() - 1;
    return b;
}

// The base is default-constructed and the block manager is then copied deeply, so this copy's
// cursors and regions point at its own blocks.
DCL_DiffObj::DCL_DiffObj(const DCL_DiffObj &other)
    : DCL_DiffRegionMap(),
      m_text(other.m_text),
      m_rows(other.m_rows),
      m_is_dir(other.m_is_dir),
      m_path(other.m_path),
      m_total(other.m_total),
      m_line_end(other.m_line_end),
      m_final_newline(other.m_final_newline),
      m_block_prototype(other.m_block_prototype)
{
    m_manager.copy_from(other.m_manager);
}

// The prototype sets the block's dynamic type only: every position and attribute it held is reset
// here.
DCL_Block *DCL_DiffObj::new_block() const
{
    DCL_Block *b = m_block_prototype ? m_block_prototype->duplicate() : new DCL_Block();
    b->set_start_pos(1);
    b->set_num_lines(0);
    b->set_attribute(DCL_Block::DEFAULT);
    b->set_region(0);
    b->set_first_line_number(-2);
    return b;
}

// TRAVERSE_TO_INDEX is mapped to an unknown movement, so it returns null and leaves the block
// cursor where it was.
DCL_Block *DCL_DiffObj::traverse_block(int type)
{
    DCL_BlockManager &m = m_manager;
    int to = moved_cursor(m.m_block_cursor, (int)m.m_blocks.size(), type == TRAVERSE_TO_INDEX ? -1 : type, -1);
    if (to == -2)
        m.m_block_cursor = -1;
    if (to < 0)
        return nullptr;
    m.m_block_cursor = to;
    return m.m_blocks[(size_t)to].get();
}

// A file source asked of a listing, or a directory source asked of a text, gives 0 and leaves the
// source untouched.
int DCL_DiffObj::get_source(DCL_Source *source, int) const
{
    if (auto *file = dynamic_cast<DCL_SourceFile *>(source)) {
        if (m_is_dir)
            return 0;
        file->set_text(m_text ? m_text->str() : std::string());
        return 1;
    }
    if (auto *dir = dynamic_cast<DCL_SourceDir *>(source)) {
        if (!m_is_dir)
            return 0;
        dir->clear();
        if (m_rows) {
            dir->get_items().reserve(m_rows->size());
            for (const auto &row : *m_rows)
                dir->get_items().emplace_back(row);
        }
        return 1;
    }
    return 0;
}

// alloc receives the size plus one for the terminating null; -1 is returned for a listing or when
// alloc returns null.
long DCL_DiffObj::copy_text(const std::function<char *(size_t)> &alloc) const
{
    if (m_is_dir)
        return -1;
    const size_t size = m_text ? m_text->size() : 0;
    char *out = alloc(size + 1);
    if (!out)
        return -1;
    if (m_text)
        m_text->copy_to(out);
    out[size] = '\0';
    return (long)size;
}

long DCL_DiffObj::get_line_number(long line) const
{
    int i = m_manager.index_at_line(line);
    if (i < 0)
        return -1;
    const DCL_Block &b = *m_manager.m_blocks[(size_t)i];
    long first = b.get_first_line_number();
    return first < 0 ? first : first + (line - b.get_start_pos());
}

void DCL_DiffObj::finish_geometry() { m_total = m_manager.total_lines(); }

// Shows or hides the block of the empty line behind a final line end.
void DCL_DiffObj::set_trailing(bool present)
{
    auto &blocks = m_manager.m_blocks;
    // Only the last block is checked for the trailing attribute.
    bool has = !blocks.empty() && blocks.back()->get_attribute() == DCL_Block::TRAILING;
    // A listing has no empty line behind its last row.
    if (present && !has && !m_is_dir) {
        DCL_Block *b = new_block();
        // The trailing block starts one line past the last counted line and covers exactly one.
        b->set_start_pos(m_manager.total_lines() + 1);
        b->set_num_lines(1);
        b->set_attribute(DCL_Block::TRAILING);
        b->set_first_line_number(-3);
        blocks.emplace_back(b);
    } else if (!present && has) {
        blocks.pop_back();
        if (m_manager.m_block_cursor >= (int)blocks.size())
            m_manager.m_block_cursor = -1;
    }
    finish_geometry();
}

namespace {

// Starts follow from the line counts, from line 1.
void relayout(std::vector<std::unique_ptr<DCL_Block>> &blocks)
{
    // Line counts 3, 0 and 2 give starts 1, 4 and 4: an empty block shares its start with the
    // block after it.
    long start = 1;
    for (auto &b : blocks) {
        b->set_start_pos(start);
        start += b->get_num_lines();
    }
}

} // namespace

// A negative count deletes -count lines instead.
void DCL_DiffObj::add_lines(long line, long count, int terminate)
{
    auto &blocks = m_manager.m_blocks;
    if (count < 0) {
        delete_lines(line, -count, terminate);
        return;
    }
    if (count > 0 && !blocks.empty()) {
        // An emptied merge point at the line is the one that grows.
        int i = -1;
        // This is searched before index_at_line, which skips empty blocks and would never return
        // the emptied point.
        for (size_t j = 0; j < blocks.size() && i < 0; ++j)
            if (blocks[j]->get_num_lines() == 0 && blocks[j]->get_start_pos() == line)
                i = (int)j;
        if (i < 0)
            i = m_manager.index_at_line(line);
        // A line past the end grows the last block.
        if (i < 0)
            i = (int)blocks.size() - 1;
        // The new block is inserted at i, so i now names it and the trailing block moves one place
        // on; reindex updates the regions because blocks have moved.
        if (blocks[(size_t)i]->get_attribute() == DCL_Block::TRAILING) {
            // Typing on the trailing empty line makes text of its own.
            DCL_Block *b = new_block();
            b->set_first_line_number(-2);
            blocks.emplace(blocks.begin() + i, b);
            m_manager.reindex();
        }
        DCL_Block &b = *blocks[(size_t)i];
        b.set_num_lines(b.get_num_lines() + count);
        relayout(blocks);
        // A trailing block is added only when the grown block is last, that is, when none existed
        // yet.
        if (terminate == TERMINATE_NEWLINE && (size_t)i == blocks.size() - 1)
            set_trailing(true);
    }
    if (terminate == TERMINATE_NONE)
        set_trailing(false);
    finish_geometry();
}

void DCL_DiffObj::delete_lines(long line, long count, int terminate)
{
    auto &blocks = m_manager.m_blocks;
    int i = m_manager.index_at_line(line);
    if (i >= 0 && count > 0) {
        long left = count;
        long pos = line;
        for (size_t j = (size_t)i; left > 0 && j < blocks.size(); ++j) {
            DCL_Block &b = *blocks[j];
            long end = b.get_end_pos();
            long take = std::min(left, end - pos + 1);
            // take is zero or less for a block that ends before pos, such as an empty one, which
            // is passed over.
            if (take <= 0)
                continue;
            b.set_num_lines(b.get_num_lines() - take);
            left -= take;
            pos = end + 1;
        }
        // An emptied plain block goes; a merge point stays, if empty.
        std::erase_if(blocks,
                      [](const std::unique_ptr<DCL_Block> &b) { return b->get_num_lines() == 0 && !b->is_a_merge(); });
        // Removed blocks leave gaps, so starts are recomputed; reindex follows because a removed
        // block may have headed a region.
        relayout(blocks);
        m_manager.reindex();
        if (m_manager.m_block_cursor >= (int)blocks.size())
            m_manager.m_block_cursor = -1;
    }
    if (terminate == TERMINATE_NONE)
        set_trailing(false);
    finish_geometry();
}

// The base copy has already duplicated the blocks, so copy_segments can then aim segments at this
// object's own merge blocks.
DCL_MergeObj::DCL_MergeObj(const DCL_MergeObj &other)
    : DCL_DiffObj(other), m_common(other.m_common), m_marker(other.m_marker), m_base_rows(other.m_base_rows)
{
    copy_segments(other);
}

// Segments point at this object's own merge blocks, in region order.
void DCL_MergeObj::copy_segments(const DCL_MergeObj &other)
{
    // Merge segments are matched to regions by order: the r-th merge segment gets the r-th region,
    // or null if there are fewer regions.
    m_segments = other.m_segments;
    size_t r = 0;
    for (auto &seg : m_segments) {
        if (!seg.merge)
            continue;
        seg.merge = r < m_manager.m_regions.size() ? static_cast<DCL_MergeBlock *>(m_manager.m_regions[r]) : nullptr;
        ++r;
    }
}

// Every region of a merge object is taken to be a merge block.
DCL_MergeBlock *DCL_MergeObj::traverse_merge_block(int type, long index)
{
    return static_cast<DCL_MergeBlock *>(traverse_diff_block(type, index));
}

namespace {

bool unresolved(const DCL_Block *b) { return !static_cast<const DCL_MergeBlock *>(b)->is_resolved(); }

} // namespace

// With no current region the search starts at the first region; at the last region the range is
// empty.
int DCL_MergeObj::any_unresolved_merges_after_cursor() const
{
    const auto &r = m_manager.m_regions;
    return std::any_of(r.begin() + (m_manager.m_current + 1), r.end(), unresolved);
}

int DCL_MergeObj::any_unresolved_merges_before_cursor() const
{
    const auto &r = m_manager.m_regions;
    if (m_manager.m_current <= 0)
        return 0;
    return std::any_of(r.begin(), r.begin() + m_manager.m_current, unresolved);
}

// On success the found point becomes current; on failure the cursor stays.
DCL_MergeBlock *DCL_MergeObj::get_next_unresolved_merge()
{
    const auto &r = m_manager.m_regions;
    for (int i = m_manager.m_current + 1; i < (int)r.size(); ++i) {
        if (unresolved(r[(size_t)i])) {
            m_manager.m_current = i;
            return static_cast<DCL_MergeBlock *>(r[(size_t)i]);
        }
    }
    return nullptr;
}

DCL_MergeBlock *DCL_MergeObj::get_prev_unresolved_merge()
{
    const auto &r = m_manager.m_regions;
    // With no current region the search starts from the last region.
    int from = m_manager.m_current < 0 ? (int)r.size() : m_manager.m_current;
    for (int i = from - 1; i >= 0; --i) {
        if (unresolved(r[(size_t)i])) {
            m_manager.m_current = i;
            return static_cast<DCL_MergeBlock *>(r[(size_t)i]);
        }
    }
    return nullptr;
}

// Point regions are 1-based region numbers; numbers out of range are ignored, and a block with
// none stands for itself.
std::vector<DCL_MergeBlock *> DCL_MergeObj::get_point_blocks(DCL_MergeBlock *block)
{
    std::vector<DCL_MergeBlock *> blocks;
    const auto &regions = m_manager.m_regions;
    for (int r : block->get_point_regions())
        if (r >= 1 && r <= (int)regions.size())
            blocks.push_back(static_cast<DCL_MergeBlock *>(regions[(size_t)r - 1]));
    if (blocks.empty())
        blocks.push_back(block);
    return blocks;
}

int DCL_MergeObj::get_total_unresolved_merges() const
{
    const auto &r = m_manager.m_regions;
    return (int)std::count_if(r.begin(), r.end(), unresolved);
}

namespace {

// Calls f with each chosen contributor's choice, in the order chosen.
template <class F> void for_each_chosen(const DCL_MergeBlock &b, F f)
{
    // At most 32 chosen contributors are visited; any beyond that are ignored.
    int chosen[32];
    int n = b.get_resolved_choices(chosen, 32);
    for (int k = 0; k < n; ++k) {
        if (const DCL_MergeChoice *c = b.get_choice(chosen[k]))
            f(*c);
    }
}

// A name that an earlier entry holds already is changed by the directory
// merge's own rule, so that the listing agrees with the command line's.
// False when out of memory.
bool rename_repeats(std::vector<DCL_DirItem> &items)
{
    // The set is destroyed when this function returns, on every path.
    std::unique_ptr<ddiff_name_set_t, void (*)(ddiff_name_set_t *)> names(ddiff_name_set_create(),
                                                                          ddiff_name_set_destroy);
    if (!names)
        return false;
    for (auto &item : items) {
        const DCL_DirEntryData &d = item.data();
        // As the code treats it, a null name means the set ran out of memory.
        const char *name = ddiff_merge_unique_name(names.get(), d.name.c_str(), d.object.c_str());
        if (!name)
            return false;
        // Only an entry whose name changed is rebuilt, so the others stay as they are.
        if (d.name != name) {
            DCL_DirEntryData renamed = d;
            renamed.name = name;
            item = DCL_DirItem(renamed);
        }
    }
    return true;
}

} // namespace

// The size is an estimate for reserve: each merge point counts a marker plus 64 bytes, enough for
// the deletion marker, and each chosen text one extra byte for a line end that may be added.
size_t DCL_MergeObj::text_size() const
{
    size_t size = m_common ? m_common->size() : 0;
    for (const auto &seg : m_segments) {
        if (!seg.merge)
            continue;
        size += m_marker.size() + 64; // a marker, or the deletion marker
        for_each_chosen(*seg.merge, [&](const DCL_MergeChoice &c) {
            if (auto *text = dynamic_cast<const DCL_SourceFile *>(c.get_source()))
                size += text->text().size() + 1;
        });
    }
    return size;
}

void DCL_MergeObj::append_common_text(std::string &out, const Segment &seg) const
{
    if (m_common)
        m_common->append_to(out, seg.first_piece, seg.piece_count);
}

void DCL_MergeObj::append_common_rows(std::vector<DCL_DirItem> &items, const Segment &seg) const
{
    if (!m_base_rows)
        return;
    // Rows are clamped to the base listing, so a segment reaching past it copies only what exists.
    size_t end = std::min(m_base_rows->size(), seg.first_row + seg.row_count);
    for (size_t i = seg.first_row; i < end; ++i)
        items.emplace_back((*m_base_rows)[i]);
}

// A text result leaves open points out altogether, while a listing result is refused until every
// point is resolved.
int DCL_MergeObj::get_result_source(DCL_Status &status, DCL_Source *source) const
{
    status.clear();
    if (auto *file = dynamic_cast<DCL_SourceFile *>(source)) {
        if (m_is_dir) {
            status.set(DCL_Status::BAD_ARGUMENT);
            return 0;
        }
        std::string out;
        dcl_reserve(out, text_size());
        for (const auto &seg : m_segments) {
            if (!seg.merge) {
                append_common_text(out, seg);
                continue;
            }
            if (!seg.merge->is_resolved())
                continue;
            for_each_chosen(*seg.merge, [&](const DCL_MergeChoice &c) {
                auto *text = dynamic_cast<const DCL_SourceFile *>(c.get_source());
                // A deletion adds nothing to the result text.
                if (!text || dcl_is_deletion(c))
                    return;
                // A chosen text without a final line end gets one where
                // more text follows, that of the line before it, as the
                // command-line merge writes it.
                if (!out.empty() && out.back() != '\n') {
                    // The line end copies that of the last complete line: for "a\r\nb" the last
                    // '\n' is at index 2, preceded by '\r', so "\r\n" is added.
                    size_t end = out.rfind('\n');
                    out += end != std::string::npos && end > 0 && out[end - 1] == '\r' ? "\r\n" : "\n";
                }
                out += text->text();
            });
        }
        file->set_text(std::move(out));
        return 1;
    }
    auto *dir = dynamic_cast<DCL_SourceDir *>(source);
    if (!dir || !m_is_dir) {
        status.set(DCL_Status::BAD_ARGUMENT);
        return 0;
    }
    // On failure the directory is emptied and carries the status, so a caller cannot mistake it
    // for a result.
    if (get_total_unresolved_merges() > 0) {
        status.set(DCL_Status::UNRESOLVED, "The merge has unresolved merge points.", get_path_name());
        dir->clear();
        dir->set_build_failed(status);
        return 0;
    }
    std::vector<DCL_DirItem> items;
    for (const auto &seg : m_segments) {
        if (!seg.merge) {
            append_common_rows(items, seg);
            continue;
        }
        for_each_chosen(*seg.merge, [&](const DCL_MergeChoice &c) {
            if (auto *rows = dynamic_cast<const DCL_SourceDir *>(c.get_source()))
                items.insert(items.end(), rows->get_items().begin(), rows->get_items().end());
        });
    }
    // Duplicate names are made unique only once every row has been gathered, since a clash may
    // span segments.
    if (!rename_repeats(items)) {
        status.set(DCL_Status::FAILED, std::strerror(ENOMEM), get_path_name());
        dir->clear();
        dir->set_build_failed(status);
        return 0;
    }
    // A successful build also clears any earlier failure status on the directory.
    dir->clear();
    dir->set_build_failed(DCL_Status());
    dir->get_items() = std::move(items);
    dir->set_title(get_path_name());
    return 1;
}

namespace {

// What a resolution that removes everything shows in the result: one line.
const char deleted_text_marker[] = "<<< differences resolved, line(s) Deleted >>>\n";
const char deleted_row_marker[] = "<<< resolved, item removed >>>";

// A marker row carries only a name; its other entry fields keep their defaults.
DCL_DirItem marker_row(const std::string &name)
{
    DCL_DirEntryData d;
    d.name = name;
    return DCL_DirItem(d);
}

} // namespace

// The result as the merge pane shows it: common parts, a marker line for
// every open point and for every resolution that removes everything, and
// the chosen contributors' lines.
int DCL_MergeObj::get_source(DCL_Source *source, int) const
{
    auto *file = dynamic_cast<DCL_SourceFile *>(source);
    auto *dir = dynamic_cast<DCL_SourceDir *>(source);
    // The source's kind must match the object's: a listing needs a directory source and a text
    // needs a file source.
    if ((m_is_dir && !dir) || (!m_is_dir && !file))
        return 0;
    std::string out;
    if (file)
        dcl_reserve(out, text_size());
    std::vector<DCL_DirItem> items;
    for (const auto &seg : m_segments) {
        if (!seg.merge) {
            append_common_text(out, seg);
            append_common_rows(items, seg);
            continue;
        }
        // An open point shows the marker both as a text line and as a listing row; only the one
        // matching the source's kind is handed over at the end.
        if (!seg.merge->is_resolved()) {
            out += m_marker;
            items.push_back(marker_row(m_marker));
            continue;
        }
        for_each_chosen(*seg.merge, [&](const DCL_MergeChoice &c) {
            if (dcl_is_deletion(c)) {
                out += deleted_text_marker;
                items.push_back(marker_row(deleted_row_marker));
            } else if (auto *text = dynamic_cast<const DCL_SourceFile *>(c.get_source())) {
                out += text->text();
            } else if (auto *rows = dynamic_cast<const DCL_SourceDir *>(c.get_source())) {
                items.insert(items.end(), rows->get_items().begin(), rows->get_items().end());
            }
        });
    }
    if (file)
        file->set_text(std::move(out));
    else
        dir->get_items() = std::move(items);
    return 1;
}

// The text comes from get_source, so it is the display form with markers, not the result form of
// get_result_source.
long DCL_MergeObj::copy_text(const std::function<char *(size_t)> &alloc) const
{
    DCL_SourceFile source;
    if (m_is_dir || !get_source(&source, 0))
        return -1;
    const std::string &text = source.text();
    char *out = alloc(text.size() + 1);
    if (!out)
        return -1;
    std::memcpy(out, text.c_str(), text.size() + 1);
    return (long)text.size();
}

long DCL_MergeObj::get_line_number(long line) const
{
    int i = m_manager.index_at_line(line);
    if (i < 0)
        return -1;
    // A merge result's line numbers are its own line positions, except on the trailing empty line.
    return m_manager.m_blocks[(size_t)i]->get_attribute() == DCL_Block::TRAILING ? -3 : line;
}
