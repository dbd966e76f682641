// Diff class library: comparison and merge results for the graphical
// program, computed by the text engine (qmr_) and the directory engine
// (ddiff_). Plain C++, no X.
//
// A session compares its contributors (file 0 is the base) and hands out
// one document per contributor, all with the same line geometry: inside a
// difference region every document is as tall as the tallest contributor
// there, the shorter ones padded. Regions are numbered from 1 in the same
// order in the session, in every document and in the merge result, where
// each region is one merge point.
#ifndef DCL_DCL_H
#define DCL_DCL_H

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mcl/plox.h"

// Fields of one directory row.
struct DCL_DirEntryData {
    std::string name;
    std::string object;
    int type = 3;     // 0 file, 1 directory, 2 link, 3 empty
    std::string user; // the entry's attribute text
    long time = -1;
    std::string link;
};

// Cursor movements of the region maps.
enum TraverseType {
    TRAVERSE_RESET = 0,
    TRAVERSE_FIRST = 1,
    TRAVERSE_LAST = 2,
    TRAVERSE_NEXT = 3,
    TRAVERSE_PREVIOUS = 4,
    TRAVERSE_TO_INDEX = 5,
    TRAVERSE_CURRENT = 6
};

// Result of an operation: code 0 is success. Codes 3, 4 and 5 come with
// the path and an empty message (the caller words them); the others carry
// a message.
class DCL_Status {
public:
    enum Code {
        OK = 0,
        FAILED = 1, // the engine failed; its message is carried
        NO_FILE = 3,
        NOT_REGULAR = 4,
        NO_PERMISSION = 5,
        WRITE_FAILED = 6,
        UNRESOLVED = 7, // a directory result with open merge points
        BAD_ARGUMENT = 8,
        EXISTS = 9,            // a new file's name is taken
        ON_DELETED = 12,       // a choice on top of a deleted resolution
        IDENTICAL_CHOICE = 13, // the choice equals one already made
        ONE_RESOLUTION = 14    // a removal on top of lines already chosen
    };
    DCL_Status() = default;
    int is_ok() const { return m_code == OK; }
    int get_code() const { return m_code; }
    const PLOX_CString &get_message() const { return m_message; }
    const PLOX_CString &get_path() const { return m_path; }
    void set(int code, const char *message = "", const char *path = "");
    void clear() { set(OK); }

private:
    int m_code = OK;
    PLOX_CString m_message;
    PLOX_CString m_path;
};

// Progress reports while a session is created: at most one per interval,
// the percentage clamped to 0..100.
class DCL_Progress {
public:
    virtual ~DCL_Progress() = default;
    void set_progress_report_interval(const PLOX_CTimeSpan &span);
    virtual void progress_report(int percent, const PLOX_CString &text);

protected:
    // Passes a report on when the interval has run out since the last one
    // (the first always passes).
    void report_progress(int percent, const PLOX_CString &text);
    void restart_progress() { m_reported = false; }

private:
    std::chrono::steady_clock::duration m_interval{};
    std::chrono::steady_clock::time_point m_last{};
    bool m_reported = false;
};

// A run of lines (text) or rows (directory) of one document with one
// attribute code.
class DCL_Block {
public:
    enum Attribute {
        DEFAULT = 0,
        UNCHANGED = 1,
        CHANGED = 2,
        INSERTED = 3,
        DELETED = 4,
        CHANGED_OID = 5,
        INSERTED_MOVED = 6,
        DELETED_MOVED = 7,
        PADDING = 8,
        TRAILING = 9,
        RESOLVED_MERGE = 10,
        MERGE = 11
    };
    static constexpr int NUM_ATTRIBUTE_NAMES = 12;
    static const char *const ATTRIBUTE_NAMES[NUM_ATTRIBUTE_NAMES];
    // Name of an attribute code; the name of 0 for a code out of range.
    static const char *get_attribute_name(int code);

    DCL_Block() = default;
    explicit DCL_Block(const DCL_Block *other);
    virtual ~DCL_Block() = default;
    // A large comparison makes hundreds of thousands of blocks: blocks of
    // this size come from a pool of their own, in large slabs.
    static void *operator new(size_t size);
    static void operator delete(void *block, size_t size);
    virtual DCL_Block *duplicate() const;
    virtual const char *get_display_name() const;
    virtual int is_a_merge() const { return 0; }

    long get_start_pos() const { return m_start; }
    long get_num_lines() const { return m_lines; }
    long get_end_pos() const { return m_start + m_lines - 1; }
    int get_attribute() const { return m_attribute; }
    const char *get_string_name() const { return get_attribute_name(m_attribute); }
    // 1-based region index; 0 outside every region.
    int get_region() const { return m_region; }
    // Own line number of the block's first line in its contributor; below 0
    // for lines without one (-2 padding, -3 the trailing empty line).
    long get_first_line_number() const { return m_first_number; }

    void set_start_pos(long start) { m_start = start; }
    void set_num_lines(long lines) { m_lines = lines; }
    void set_attribute(int code) { m_attribute = code; }
    void set_region(int region) { m_region = region; }
    void set_first_line_number(long number) { m_first_number = number; }

private:
    long m_start = 1;
    long m_lines = 0;
    int m_attribute = DEFAULT;
    int m_region = 0;
    long m_first_number = -2;
};

class DCL_Source;
class DCL_DirItem;
class DCL_Text;

// What choosing one contributor at a merge point brings: its source (null
// when it has no lines there), the number of lines and its attribute.
struct DCL_MergeChoice {
    std::shared_ptr<DCL_Source> source;
    long num_lines = 0;
    int attribute = DCL_Block::UNCHANGED;
    const DCL_Source *get_source() const { return source.get(); }
    long get_num_lines() const { return num_lines; }
    int get_attribute() const { return attribute; }
};

// One merge point of the merge result (attribute 11 unresolved, 10
// resolved) with a choice per contributor, the base included.
class DCL_MergeBlock : public DCL_Block {
public:
    DCL_MergeBlock() = default;
    explicit DCL_MergeBlock(const DCL_MergeBlock *other);
    DCL_Block *duplicate() const override;
    int is_a_merge() const override { return 1; }

    int is_resolved() const { return m_resolved; }
    int get_num_resolved_choices() const { return (int)m_chosen.size(); }
    int get_num_contributors() const { return (int)m_choices.size(); }
    // Choice of contributor i, or null out of range.
    const DCL_MergeChoice *get_choice(int i) const;
    // Copies at most max chosen contributors, in the order chosen; answers
    // how many were copied.
    int get_resolved_choices(int *out, int max) const;
    // The contributor that the automatic merge would take, or -1.
    int get_default_choice() const { return m_default; }
    int has_conflict() const { return m_conflict; }
    // Adds contributor i to the resolution; nonzero when done, else 0 with
    // the refusal in status (codes 12, 13, 14).
    int set_choice(DCL_Status &status, int i, int flags);
    // 1 resolved, 0 unresolved (which also forgets the choices).
    void set_resolve_state(int resolved);

    // Filled by the session.
    void set_choices(std::vector<DCL_MergeChoice> choices, int default_choice, int conflict);

    // A merge point whose edits reach from one place to another (the two
    // halves of a move) has a part at each, chosen and withdrawn together:
    // the regions of all its parts, this one's included, in order; empty
    // for a point of one part.
    const std::vector<int> &get_point_regions() const { return m_point_regions; }
    void set_point_regions(std::vector<int> regions) { m_point_regions = std::move(regions); }
    // Whether set_choice would take contributor i: nonzero, else 0 with the
    // refusal in status. Changes nothing.
    int can_choose(DCL_Status &status, int i) const;

private:
    bool same_choice(int a, int b) const;
    std::vector<DCL_MergeChoice> m_choices;
    std::vector<int> m_chosen;
    int m_default = -1;
    int m_conflict = 0;
    int m_resolved = 0;
    std::vector<int> m_point_regions;
};

// The blocks of one document in line order, and its region cursor.
class DCL_BlockManager {
public:
    int get_num_diff_regions() const { return (int)m_regions.size(); }
    int get_num_blocks() const { return (int)m_blocks.size(); }
    DCL_Block *get_block(int i) const;
    // The cursor is on the first (last) region; true without regions.
    int is_first_diff() const;
    int is_last_diff() const;

private:
    friend class DCL_DiffRegionMap;
    friend class DCL_DiffObj;
    friend class DCL_MergeObj;
    friend class DCL_Session;
    friend class DCL_Layout;

    std::vector<std::unique_ptr<DCL_Block>> m_blocks;
    std::vector<DCL_Block *> m_regions; // head block of each region
    int m_current = -1;                 // 0-based region, -1 none
    int m_block_cursor = -1;

    void copy_from(const DCL_BlockManager &other);
    void clear();
    void reindex(); // rebuild m_regions from the blocks
    long total_lines() const;
    int index_at_line(long line) const; // block index, -1 none
};

// Region cursor over a block manager.
class DCL_DiffRegionMap {
public:
    virtual ~DCL_DiffRegionMap() = default;
    DCL_Block *traverse_diff_block(int type, long index);
    // 1-based position of the cursor, 0 on no region.
    int get_current_diff_position() const { return m_manager.m_current + 1; }
    // The block holding the line; with make_current the cursor moves to its
    // region (to none for a line outside every region).
    DCL_Block *get_block_by_line_pos(long line, int make_current);
    DCL_BlockManager *get_block_manager() { return &m_manager; }
    const DCL_BlockManager *get_block_manager() const { return &m_manager; }
    int get_num_diff_regions() const { return m_manager.get_num_diff_regions(); }

protected:
    DCL_BlockManager m_manager;
};

// One contributor's document: path, geometry, line numbers and content.
class DCL_DiffObj : public DCL_DiffRegionMap {
public:
    enum LastLineTerminateType { TERMINATE_KEEP = 0, TERMINATE_NONE = 1, TERMINATE_NEWLINE = 2 };
    enum LineEnd { LINE_END_UNKNOWN = 0, LINE_END_UNIX = 1, LINE_END_WINDOWS = 2, LINE_END_MIXED = 3 };

    DCL_DiffObj() = default;
    DCL_DiffObj(const DCL_DiffObj &other);
    DCL_DiffObj &operator=(const DCL_DiffObj &) = delete;

    const PLOX_CString &get_path_name() const { return m_path; }
    void set_path_name(const char *path) { m_path = path; }
    long get_total_lines() const { return m_total; }
    // Line ends of the contributor file: 1 LF only, 2 CR LF only, 3 both,
    // 0 none (no line end, or a directory).
    int get_line_end_type() const { return m_line_end; }
    int uses_crlf() const { return m_line_end == LINE_END_WINDOWS || m_line_end == LINE_END_MIXED; }
    // The file's last line has a line end.
    int has_final_newline() const { return m_final_newline; }

    DCL_Block *traverse_block(int type);
    // Fills the source with the document (text or rows); nonzero when done.
    virtual int get_source(DCL_Source *source, int flags) const;
    // A text document's bytes as get_source gives them, written into a
    // block that the caller owns: `alloc` is given the size and answers
    // the block, which gets the text and a terminating NUL. Answers the
    // text's length, or -1 for a listing or a failed allocation.
    virtual long copy_text(const std::function<char *(size_t)> &alloc) const;
    // Own line number of a line: -1 outside the document, -2 padding, -3 the
    // trailing empty line, else the contributor's 1-based number.
    virtual long get_line_number(long line) const;
    // Lines added (count may be negative) or removed at a line; the block
    // holding it grows or shrinks and those below move.
    void add_lines(long line, long count, int terminate);
    void delete_lines(long line, long count, int terminate);

protected:
    friend class DCL_Session;
    friend class DCL_Layout;
    friend class DCL_TextBuilder;
    friend class DCL_DirBuilder;

    // Shows or hides the block of the empty line behind a final line end.
    void set_trailing(bool present);
    // A block made the way the session makes them (its create_block), for
    // the blocks the document adds itself; a plain block without a session.
    DCL_Block *new_block() const;
    void finish_geometry(); // totals from the blocks
    // Text documents: every displayed line, as pieces of texts that the
    // session keeps once for all its documents; shared by copies.
    std::shared_ptr<const DCL_Text> m_text;
    // Directory documents: rows, shared by copies (they never change).
    std::shared_ptr<const std::vector<DCL_DirEntryData>> m_rows;
    bool m_is_dir = false;
    PLOX_CString m_path;
    long m_total = 0;
    int m_line_end = LINE_END_UNKNOWN;
    int m_final_newline = 1;
    std::shared_ptr<const DCL_Block> m_block_prototype;
};

// The merge result: common text plus one marker line per unresolved merge
// point. Its regions are its merge blocks.
class DCL_MergeObj : public DCL_DiffObj {
public:
    DCL_MergeObj() = default;
    DCL_MergeObj(const DCL_MergeObj &other);

    DCL_MergeBlock *traverse_merge_block(int type, long index);
    int any_unresolved_merges_after_cursor() const;
    int any_unresolved_merges_before_cursor() const;
    DCL_MergeBlock *get_next_unresolved_merge();
    DCL_MergeBlock *get_prev_unresolved_merge();
    // The parts of the merge point that `block` belongs to, in order: the
    // block alone for a point of one part.
    std::vector<DCL_MergeBlock *> get_point_blocks(DCL_MergeBlock *block);
    int get_total_unresolved_merges() const;
    // The merged result from the common parts and the chosen contributors
    // (markers dropped); a directory result needs every point resolved.
    // Nonzero when done.
    int get_result_source(DCL_Status &status, DCL_Source *source) const;
    int get_source(DCL_Source *source, int flags) const override;
    long copy_text(const std::function<char *(size_t)> &alloc) const override;
    // Result lines count from 1; -3 for the trailing empty line.
    long get_line_number(long line) const override;

private:
    friend class DCL_Layout;
    friend class DCL_TextBuilder;
    friend class DCL_DirBuilder;

    // The content between and at merge points.
    struct Segment {
        DCL_MergeBlock *merge = nullptr; // null: common part
        size_t first_piece = 0;          // common text: these pieces
        size_t piece_count = 0;          // of m_common
        size_t first_row = 0;            // common rows: these of the
        size_t row_count = 0;            // base listing's document
    };
    std::vector<Segment> m_segments;
    std::shared_ptr<const DCL_Text> m_common; // the common text
    std::string m_marker;
    std::shared_ptr<const std::vector<DCL_DirEntryData>> m_base_rows;

    void copy_segments(const DCL_MergeObj &other);
    size_t text_size() const; // at least the bytes of the result text
    void append_common_text(std::string &out, const Segment &seg) const;
    void append_common_rows(std::vector<DCL_DirItem> &items, const Segment &seg) const;
};

// A document's content for display, editing and writing.
class DCL_Source {
public:
    enum WriteDataStyleType { WRITE_AS_IS = 0, WRITE_LF = 1, WRITE_CRLF = 2 };
    virtual ~DCL_Source() = default;
    // The whole text (empty for a listing).
    virtual const char *get_text() const { return ""; }
    // The last line ends with a line end (always for a listing).
    virtual int ends_with_newline() const { return 1; }
    // The content runs to the end of the contributor file it came from.
    virtual int runs_to_end_of_file() const { return 0; }
    virtual long get_num_lines() const = 0;
    virtual void clear() = 0;
    // Writes to a new file beside the path that takes the path's name only
    // when whole, so a failure leaves any old file as it was. A file of
    // that name is replaced only when `replace` is nonzero; else the
    // status is EXISTS, also when one came while the file was written.
    // Nonzero when done.
    virtual int write(DCL_Status &status, const char *path, int style, int replace = 0) const = 0;
};

class DCL_SourceFile : public DCL_Source {
public:
    DCL_SourceFile() = default;
    explicit DCL_SourceFile(const char *text) : m_text(text ? text : "") {}
    DCL_SourceFile(const char *text, long length) : m_text(text, (size_t)length) {}

    const char *get_text() const override { return m_text.c_str(); }
    long get_length() const { return (long)m_text.size(); }
    const std::string &text() const { return m_text; }
    void set_text(std::string text) { m_text = std::move(text); }
    // An empty text counts as ended.
    int ends_with_newline() const override { return m_text.empty() || m_text.back() == '\n'; }
    int runs_to_end_of_file() const override { return m_to_end; }
    void set_runs_to_end_of_file(int to_end) { m_to_end = to_end; }

    long get_num_lines() const override;
    void clear() override { m_text.clear(); }
    int write(DCL_Status &status, const char *path, int style, int replace = 0) const override;

private:
    std::string m_text;
    int m_to_end = 0;
};

class DCL_DirItem {
public:
    DCL_DirItem() = default;
    explicit DCL_DirItem(const DCL_DirEntryData &data) : m_data(data) {}
    void get_attrs(PLOX_CString &name, int &type, PLOX_CString &user, PLOX_CTime &time, PLOX_CString &link) const;
    void set_attrs(const char *name, int type, const char *user, const PLOX_CTime &time, const char *link);
    // An empty placeholder row (type 3).
    void set_empty();
    const char *get_object() const { return m_data.object.c_str(); }
    void set_object(const char *object) { m_data.object = object ? object : ""; }
    const DCL_DirEntryData &data() const { return m_data; }

private:
    DCL_DirEntryData m_data;
};

class DCL_SourceDir : public DCL_Source {
public:
    DCL_SourceDir() = default;
    int get_num_items() const { return (int)m_items.size(); }
    DCL_DirItem *get_item(int i);
    const DCL_DirItem *get_item(int i) const;
    std::vector<DCL_DirItem> &get_items() { return m_items; }
    const std::vector<DCL_DirItem> &get_items() const { return m_items; }
    // Inserts before index i (appends for i at or past the end).
    void add_item_at(int i, const DCL_DirItem &item);
    void delete_item(int i);
    // Title written into the coded directory file.
    void set_title(const char *title) { m_title = title ? title : ""; }

    long get_num_lines() const override { return (long)m_items.size(); }
    void clear() override { m_items.clear(); }
    // Writes a coded directory file; empty placeholder rows are left out.
    // A listing whose merge could not be built is never written.
    int write(DCL_Status &status, const char *path, int style, int replace = 0) const override;
    void set_build_failed(const DCL_Status &status) { m_build_failed = status; }

private:
    std::vector<DCL_DirItem> m_items;
    std::string m_title;
    DCL_Status m_build_failed;
};

// A comparison over 2 to 32 contributors (the first is the base).
class DCL_Session : public DCL_Progress {
public:
    DCL_Session() = default;
    DCL_Session(const DCL_Session &) = delete;
    DCL_Session &operator=(const DCL_Session &) = delete;
    ~DCL_Session() override;

    void set_progress_text(const char *text) { m_progress_text = text ? text : ""; }
    const PLOX_CString &get_progress_text() const { return m_progress_text; }
    void set_merge_needed_marker(const char *marker) { m_marker = marker ? marker : ""; }
    const PLOX_CString &get_merge_needed_marker() const { return m_marker; }

    // Compares the paths; nonzero when done, else 0 with the reason in status.
    virtual int create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks,
                       int compatibility, const char *program_name) = 0;

    int is_identical() const { return m_identical; }
    int get_num_contributors() const { return (int)m_contributors.size(); }
    DCL_DiffObj *get_contributor(int i) const;
    DCL_MergeObj *get_merge_result() const { return m_merge.get(); }
    DCL_DiffRegionMap *get_region_map() { return &m_regions; }
    int get_num_diff_regions() const { return m_regions.get_num_diff_regions(); }

    // Counts of blocks per attribute code over every contributor.
    virtual void gather_statistics();
    long get_statistic(int attribute) const;

    // Factories: every block, merge block, document and source of the
    // session is made through them.
    virtual DCL_DiffObj *create_diff_obj();
    virtual DCL_MergeObj *create_merge_obj();
    virtual DCL_Block *create_block();
    virtual DCL_MergeBlock *create_merge_block();
    virtual DCL_Source *create_source_obj() = 0;
    // Appends a common part to the merge result under construction.
    virtual void insert_common_merge_block(DCL_MergeObj *merge, long lines);

protected:
    // Forgets the previous result and checks the paths; nonzero to go on.
    int begin_create(DCL_Status &status, const PLOX_CStringArray &paths);
    // Names the documents and reports the end; answers 1.
    int end_create(const PLOX_CStringArray &paths);
    // Runs a creation; running out of memory fails it with a status
    // rather than an exception.
    int guarded_create(DCL_Status &status, const std::function<int()> &build);
    void reset();
    DCL_Block *make_block(long start, long lines, int attribute, int region, long first_number);

    PLOX_CString m_progress_text;
    PLOX_CString m_marker;
    int m_identical = 0;
    std::vector<std::unique_ptr<DCL_DiffObj>> m_contributors;
    std::unique_ptr<DCL_MergeObj> m_merge;
    DCL_DiffRegionMap m_regions;
    long m_statistics[DCL_Block::NUM_ATTRIBUTE_NAMES] = {};

    friend class DCL_Layout;
    friend class DCL_TextBuilder;
    friend class DCL_DirBuilder;
};

class DCL_SessionText : public DCL_Session {
public:
    explicit DCL_SessionText(int favoured_contributor = 0) : m_favoured(favoured_contributor) {}
    int create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks, int compatibility,
               const char *program_name) override;
    DCL_Source *create_source_obj() override { return new DCL_SourceFile(); }
    int get_favoured_contributor() const { return m_favoured; }

private:
    int build(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks, int compatibility,
              const char *program_name);
    int m_favoured;
};

class DCL_SessionDir : public DCL_Session {
public:
    DCL_SessionDir() = default;
    int create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks, int compatibility,
               const char *program_name) override;
    DCL_Source *create_source_obj() override { return new DCL_SourceDir(); }

private:
    int build(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignore_blanks, int compatibility,
              const char *program_name);
};

#endif
