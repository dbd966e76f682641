// Status, progress reports, blocks and merge blocks.
#include <algorithm>
#include <cstddef>
#include <mutex>
#include <vector>

#include "dcl/dcl.h"
#include "dcl_internal.h"

void DCL_Status::set(int code, const char *message, const char *path)
{
    m_code = code;
    m_message = message ? message : "";
    m_path = path ? path : "";
}

void DCL_Progress::set_progress_report_interval(const PLOX_CTimeSpan &span)
{
    m_interval = std::chrono::seconds(span.GetTotalSeconds() < 0 ? 0 : span.GetTotalSeconds());
}

void DCL_Progress::progress_report(int, const PLOX_CString &) {}

void DCL_Progress::report_progress(int percent, const PLOX_CString &text)
{
    auto now = std::chrono::steady_clock::now();
    if (m_reported && now - m_last < m_interval)
        return;
    m_reported = true;
    m_last = now;
    DCL_MessageCapture::Pause pause;
    progress_report(std::clamp(percent, 0, 100), text);
}

namespace {

// Each thread keeps a pool of its own, so that taking a slot needs no lock:
// slots given back, then the rest of the current slab. Slabs are never
// given back: a session made again takes their slots once more.
struct FreeSlot {
    FreeSlot *next;
};

thread_local FreeSlot *free_slots = nullptr;
thread_local char *slab_at = nullptr;
thread_local char *slab_end = nullptr;
thread_local size_t next_slab = 64 * 1024;

std::mutex slabs_lock;
std::vector<void *> slabs; // keeps the slabs reachable

const size_t slot_size =
    (sizeof(DCL_Block) + alignof(std::max_align_t) - 1) / alignof(std::max_align_t) * alignof(std::max_align_t);

// The address sanitizer sees every block of its own.
#if defined(__SANITIZE_ADDRESS__)
const bool pooled = false;
#else
const bool pooled = true;
#endif

void *take_slot()
{
    if (FreeSlot *slot = free_slots) {
        free_slots = slot->next;
        return slot;
    }
    if (slab_end - slab_at < (ptrdiff_t)slot_size) {
        const size_t size = next_slab;
        // Up to slabs of a few huge pages each; their pages are touched
        // only as slots are taken.
        if (next_slab < 8 * 1024 * 1024)
            next_slab *= 2;
        slab_at = static_cast<char *>(dcl_allocate_large(size));
        slab_end = slab_at + size;
        std::lock_guard<std::mutex> hold(slabs_lock);
        slabs.push_back(slab_at);
    }
    void *slot = slab_at;
    slab_at += slot_size;
    return slot;
}

} // namespace

void *DCL_Block::operator new(size_t size)
{
    return pooled && size == sizeof(DCL_Block) ? take_slot() : ::operator new(size);
}

void DCL_Block::operator delete(void *block, size_t size)
{
    if (!block)
        return;
    if (!pooled || size != sizeof(DCL_Block)) {
        ::operator delete(block);
        return;
    }
    auto *slot = static_cast<FreeSlot *>(block);
    slot->next = free_slots;
    free_slots = slot;
}

const char *const DCL_Block::ATTRIBUTE_NAMES[DCL_Block::NUM_ATTRIBUTE_NAMES] = {
    "default",        "unchanged",     "changed", "inserted", "deleted",        "changed_oid",
    "inserted_moved", "deleted_moved", "padding", "trailing", "resolved_merge", "merge",
};

const char *DCL_Block::get_attribute_name(int code)
{
    if (code < 0 || code >= NUM_ATTRIBUTE_NAMES)
        code = DEFAULT;
    return ATTRIBUTE_NAMES[code];
}

DCL_Block::DCL_Block(const DCL_Block *other)
{
    if (other)
        *this = *other;
}

DCL_Block *DCL_Block::duplicate() const { return new DCL_Block(this); }

const char *DCL_Block::get_display_name() const { return get_string_name(); }

DCL_MergeBlock::DCL_MergeBlock(const DCL_MergeBlock *other)
{
    if (other)
        *this = *other;
}

DCL_Block *DCL_MergeBlock::duplicate() const { return new DCL_MergeBlock(this); }

const DCL_MergeChoice *DCL_MergeBlock::get_choice(int i) const
{
    if (i < 0 || i >= (int)m_choices.size())
        return nullptr;
    return &m_choices[(size_t)i];
}

int DCL_MergeBlock::get_resolved_choices(int *out, int max) const
{
    int n = 0;
    for (int c : m_chosen) {
        if (n >= max)
            break;
        out[n++] = c;
    }
    return n;
}

void DCL_MergeBlock::set_choices(std::vector<DCL_MergeChoice> choices, int default_choice, int conflict)
{
    m_choices = std::move(choices);
    m_default = default_choice;
    m_conflict = conflict;
    m_chosen.clear();
    m_resolved = 0;
    set_attribute(MERGE);
}

// Two choices bring the same content.
bool DCL_MergeBlock::same_choice(int a, int b) const
{
    if (a == b)
        return true;
    const DCL_MergeChoice &x = m_choices[(size_t)a], &y = m_choices[(size_t)b];
    if (dcl_is_deletion(x) || dcl_is_deletion(y))
        return dcl_is_deletion(x) && dcl_is_deletion(y);
    if (auto *fx = dynamic_cast<const DCL_SourceFile *>(x.source.get())) {
        auto *fy = dynamic_cast<const DCL_SourceFile *>(y.source.get());
        return fy && fx->text() == fy->text();
    }
    auto *dx = dynamic_cast<const DCL_SourceDir *>(x.source.get());
    auto *dy = dynamic_cast<const DCL_SourceDir *>(y.source.get());
    if (!dx || !dy || dx->get_num_items() != dy->get_num_items())
        return false;
    for (int i = 0; i < dx->get_num_items(); ++i) {
        const DCL_DirEntryData &p = dx->get_item(i)->data(), &q = dy->get_item(i)->data();
        if (p.name != q.name || p.object != q.object || p.type != q.type || p.link != q.link)
            return false;
    }
    return true;
}

int DCL_MergeBlock::can_choose(DCL_Status &status, int i) const
{
    status.clear();
    if (i < 0 || i >= (int)m_choices.size()) {
        status.set(DCL_Status::BAD_ARGUMENT);
        return 0;
    }
    for (int c : m_chosen) {
        if (dcl_is_deletion(m_choices[(size_t)c])) {
            status.set(DCL_Status::ON_DELETED);
            return 0;
        }
    }
    for (int c : m_chosen) {
        if (same_choice(c, i)) {
            status.set(DCL_Status::IDENTICAL_CHOICE);
            return 0;
        }
    }
    // Removing lines cannot be added to lines already chosen; and a point
    // of several parts takes one contributor, or the lines of a move would
    // stand where they went and again, as another has them, where they were.
    if (!m_chosen.empty() && (dcl_is_deletion(m_choices[(size_t)i]) || !m_point_regions.empty())) {
        status.set(DCL_Status::ONE_RESOLUTION);
        return 0;
    }
    return 1;
}

int DCL_MergeBlock::set_choice(DCL_Status &status, int i, int)
{
    if (!can_choose(status, i))
        return 0;
    m_chosen.push_back(i);
    return 1;
}

void DCL_MergeBlock::set_resolve_state(int resolved)
{
    m_resolved = resolved ? 1 : 0;
    if (!m_resolved)
        m_chosen.clear();
    set_attribute(m_resolved ? RESOLVED_MERGE : MERGE);
}
