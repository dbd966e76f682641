// Inside the diff class library: message capture, writing new files and
// the builders of the session documents.
#ifndef DCL_INTERNAL_H
#define DCL_INTERNAL_H

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dcl/dcl.h"
#include "ks/fileutl.h"

// Catches what the engine prints on standard error while it lives, so that
// its message can travel in a status instead of reaching the terminal.
class DCL_MessageCapture {
public:
    DCL_MessageCapture();
    ~DCL_MessageCapture();
    DCL_MessageCapture(const DCL_MessageCapture &) = delete;
    DCL_MessageCapture &operator=(const DCL_MessageCapture &) = delete;
    // Ends the capture and answers the text caught.
    std::string finish();

    // Gives standard error back while it lives, so that what a caller's
    // progress report prints is not taken for the engine's message.
    class Pause {
    public:
        Pause();
        ~Pause();
        Pause(const Pause &) = delete;
        Pause &operator=(const Pause &) = delete;

    private:
        DCL_MessageCapture *m_paused;
    };

private:
    FILE *m_file = nullptr;
    int m_saved = -1;
    DCL_MessageCapture *m_outer = nullptr;
    static DCL_MessageCapture *s_active; // the library runs on one thread
};

// Writes a new file at `path` through `fill` (given the open temporary
// file beside it), which takes the name only when whole: never over an
// existing file unless `replace` (status EXISTS when one is there, also
// one that came meanwhile). A file-size limit fails the write instead of
// ending the program; on failure nothing new is left and the reason is in
// status.
bool dcl_write_new_file(DCL_Status &status, const char *path, int replace,
                        const std::function<bool(fileutl_new_t *file, int &err)> &fill);

// A choice that brings no lines: choosing it removes what the point holds.
inline bool dcl_is_deletion(const DCL_MergeChoice &c)
{
    return !c.source || c.attribute == DCL_Block::DELETED || c.attribute == DCL_Block::DELETED_MOVED;
}

// Codes 3, 4 and 5 for paths that are missing, not regular files or not
// readable; true when every path can be read.
bool dcl_check_paths(DCL_Status &status, const PLOX_CStringArray &paths);

// Room for `size` bytes in `text`, which is about to be filled from start to
// end: a large one is marked for huge pages, so that filling it costs a
// page fault per 2 MiB rather than per 4 KiB.
void dcl_reserve(std::string &text, size_t size);

// Blocks for arrays that grow while a session is built: a large one is
// mapped on two-megabyte pages of its own, so that filling it costs a page
// fault per 2 MiB rather than per 4 KiB; a small one comes from the heap.
void *dcl_allocate_large(size_t bytes);
void dcl_free_large(void *block, size_t bytes);

template <class T> struct DCL_LargeAllocator {
    using value_type = T;
    DCL_LargeAllocator() = default;
    template <class U> DCL_LargeAllocator(const DCL_LargeAllocator<U> &) {}
    T *allocate(size_t n) { return static_cast<T *>(dcl_allocate_large(n * sizeof(T))); }
    void deallocate(T *p, size_t n) { dcl_free_large(p, n * sizeof(T)); }
    template <class U> bool operator==(const DCL_LargeAllocator<U> &) const { return true; }
};

template <class T> using DCL_LargeVector = std::vector<T, DCL_LargeAllocator<T>>;

// A text as pieces of immutable buffers that it keeps alive: a file's bytes
// kept once for every document that shows them, or a text of its own.
class DCL_Text {
public:
    DCL_Text() = default;
    explicit DCL_Text(std::string text);
    // Keeps `buffer` alive as long as the text; pieces may point into it.
    void keep(const std::shared_ptr<const std::string> &buffer);
    // Bytes of a kept buffer. Joins the last piece when it ends where they
    // start, unless seal() came in between.
    void append(std::string_view bytes);
    void append_line_ends(size_t count);
    // Room for `pieces` more pieces.
    void reserve(size_t pieces) { m_pieces.reserve(m_pieces.size() + pieces); }
    // The next piece starts a new one.
    void seal() { m_sealed = true; }
    size_t size() const { return m_size; }
    size_t piece_count() const { return m_pieces.size(); }
    // The last byte; a line end for an empty text.
    char back() const;
    // Appends pieces [first, first + count) to `out`.
    void append_to(std::string &out, size_t first, size_t count) const;
    // Writes all size() bytes to `out`.
    void copy_to(char *out) const;
    std::string str() const;

private:
    // Copies `bytes` bytes from byte `skip` of piece `piece` on.
    void copy_span(size_t piece, size_t skip, size_t bytes, char *out) const;

    struct Piece {
        const char *data; // null: `size` line ends
        size_t size;
    };
    DCL_LargeVector<Piece> m_pieces;
    std::vector<std::shared_ptr<const std::string>> m_buffers;
    size_t m_size = 0;
    bool m_sealed = false;
};

// One part of a band of the common geometry for one contributor.
struct DCL_BandPart {
    long lines = 0;         // own lines in the band
    int attribute = 0;      // their attribute code
    long first_number = -2; // own number of the first of them
};

// Lays the contributor documents out band by band: a common band gives
// every document the same lines; a region band gives each its own lines,
// padded to the tallest.
class DCL_Layout {
public:
    DCL_Layout(DCL_Session &session, int count);
    // Room for `blocks` more blocks in every document.
    void reserve(size_t blocks);
    // Common lines: `lines` in every document, numbered from first[k].
    void common(long lines, const std::vector<long> &first);
    // A difference region; answers its 1-based index.
    int region(const std::vector<DCL_BandPart> &parts, int session_attribute);
    // Adds the trailing empty line to every document.
    void trailing();
    void finish();

    // The merge result of a session, made by its factory and owned by it.
    static DCL_MergeObj *start_merge(DCL_Session &session, bool dir, const char *default_marker);
    // Appends an unresolved merge point (one marker line) to a merge result
    // under construction.
    static DCL_MergeBlock *add_merge_point(DCL_Session &session, DCL_MergeObj *merge,
                                           std::vector<DCL_MergeChoice> choices, int default_choice, int conflict);

private:
    DCL_Block *append(DCL_BlockManager &m, long lines, int attribute, int region, long first);
    DCL_Session &m_session;
    int m_count;
    long m_line = 1; // next line of the common geometry
    int m_regions = 0;
};

#endif
