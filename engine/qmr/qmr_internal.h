// Records of the text-delta engine shared by its source files (session,
// input files, line table, difference-stream state). Not installed.
#ifndef VEXA_QMR_INTERNAL_H
#define VEXA_QMR_INTERNAL_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <sys/stat.h>

#include "ks/ks.h"
#include "vexa/ks_codeset.h"
#include "vexa/qmr.h"

// Indexes into text_file_delta_mgrs used by the engine.
enum {
    QMR_MSG_OPEN = 0,           // path, error text
    QMR_MSG_ACCESS = 1,         // path, error text
    QMR_MSG_REMOVE = 3,         // path, error text
    QMR_MSG_UNEXPECTED_EOF = 5, // path
    QMR_MSG_LONG_LINE = 6,      // path, limit
    QMR_MSG_NUL = 7,            // path
    QMR_MSG_TYPE_MANAGER = 8,
    QMR_MSG_NOT_TEXT = 9, // path
    QMR_MSG_TOO_FEW = 11,
    QMR_MSG_SEPARATOR = 21,
    QMR_MSG_AUTOMATIC = 22,
    QMR_MSG_NO_AUTOMATIC = 23,
    QMR_MSG_ABORTING = 24,
    QMR_MSG_KEEP_ORIGINAL = 25, // range text
    QMR_MSG_APPLY_CHANGE = 26,  // file number, range text
    QMR_MSG_APPLY_INSERT = 27,  // file number, range text
    QMR_MSG_APPLY_DELETE = 28,  // file number, range text
    QMR_MSG_ASK_INSERT = 29,    // file number
    QMR_MSG_ASK_CHANGE = 30,    // file number
    QMR_MSG_ASK_DELETE = 31,    // file number
    QMR_MSG_LINE = 32,          // line
    QMR_MSG_LINES = 33,         // first, last
    QMR_MSG_BINARY_CHECKIN = 34,
    QMR_MSG_BINARY_TYPE = 35,
    QMR_MSG_BINARY_OPERATION = 36, // operation name
    QMR_MSG_BINARY_PROGRAM = 37,   // program name
    QMR_MSG_BINARY = 38,
    QMR_MSG_NO_TEMPORARY = 45, // error text
    QMR_MSG_NO_MEMORY = 47,    // error text
    QMR_MSG_LOCALE_C = 48,
    QMR_MSG_SAME_CODESET = 49, // codeset name
    QMR_MSG_NO_CONVERTER = 50,
    QMR_MSG_UNKNOWN_CODESET = 51, // line text
    QMR_MSG_CONVERT_FAILED = 52,  // line text
};

// One distinct line text of the middle parts, shared by all files. The
// record lives in the line table; its size depends on the file count. It
// is kept small: a large comparison holds one per distinct line. (In
// ignore-blanks mode each file keeps its own text per line in `exact`.)
struct qmr_line_t {
    const char *text;  // stored key (first text entered)
    uint32_t dup_bits; // bit i: text occurs more than once in file i
    int first[];       // per file: first middle index, -1 if absent
};

// Size of a line record for `count` files: `first` starts inside the
// padding that sizeof would add, so count from its offset.
inline size_t qmr_line_record_size(int count)
{
    size_t size = offsetof(qmr_line_t, first) + sizeof(int) * static_cast<size_t>(count);
    return (size + alignof(qmr_line_t) - 1) / alignof(qmr_line_t) * alignof(qmr_line_t);
}

struct qmr_file {
    FILE *stream;        // "rb"; null once qmr_compare has closed it
    int op_value;        // copy of the session's
    const char *op_name; // the session's copy (not owned)
    char *buf;           // line buffer of qmr_read_long_line
    int buf_size;
    int buf_len; // bytes of the last line read
    char *ahead; // read-ahead block of the line reader
    size_t ahead_pos, ahead_len;
    bool ahead_has_nul; // the block holds a NUL byte somewhere
    uint64_t size;      // size at open
    bool copied;        // the stream is a copy: the file's size was not known
    char *path;
    int last_middle; // last middle line index, -1 when none
    int same_as_base;
    qmr_line_t **lines; // middle lines, in file order
    int lines_capacity;
    const char **exact; // ignore-blanks: this file's own text per middle line
    int exact_capacity;
};

struct qmr_session {
    uint16_t count;
    int broken;      // set-up failed: qmr_compare refuses to run
    int compared;    // qmr_compare has run
    int failed_file; // the file whose reading failed qmr_compare, or -1
    int log_open;    // the engine's log, started at creation
    int ignore_blanks;
    int op_value;
    char *op_name;
    stg_area_t *arrays; // the large arrays below and the files'
    hash_table_t *line_table;
    hash_table_t *exact_table;
    uint32_t prefix_lines;
    uint64_t prefix_bytes[QMR_MAX_FILES];
    uint32_t suffix_lines;
    uint64_t suffix_bytes[QMR_MAX_FILES];
    int *base_to_file[QMR_MAX_FILES]; // per contributor, one entry per base middle line
    int base_count;
    int *file_to_base[QMR_MAX_FILES]; // per contributor, one entry per own middle line
    int counts[QMR_MAX_FILES];
    // Length of the run of each map starting at each line, computed once
    // after matching so that the stream never measures a run twice.
    // Kept in 16 bits (see qmr_run_at).
    uint16_t *base_runs[QMR_MAX_FILES];
    uint16_t *file_runs[QMR_MAX_FILES];
    int cursor[QMR_MAX_FILES]; // difference stream, slot 0 the base
    int run[QMR_MAX_FILES];
    int consumed[QMR_MAX_FILES];
    int moved_insert_pref;
    qmr_file_t files[QMR_MAX_FILES];
    int convert;
    _ks_codeset_language_t *codeset;
    ks_codeset_t text_codeset;
    ks_codeset_t locale_codeset;
    char *conv_buf;
    int conv_size;
};

// A run length stored as qmr_run_cap means "at least that long": the run
// then goes on past the line qmr_run_cap - 1 further, whose own entry holds
// the rest. Two bytes per line instead of four, for a hop per 65534 lines.
const int qmr_run_cap = UINT16_MAX;

// Length of the run of a map from line `s` (within the map).
inline int qmr_run_at(const uint16_t *runs, int s)
{
    int length = 0;
    for (; runs[s] == qmr_run_cap; s += qmr_run_cap - 1)
        length += qmr_run_cap - 1;
    return length + runs[s];
}

// Prints the out-of-memory message; always answers 1 so callers can
// `return qmr_no_memory();`.
int qmr_no_memory();

// The session's large arrays (middle lines, maps, runs) come from its
// own memory area: they live as long as the session, and the area maps
// large blocks for huge pages, so that filling an array costs a page fault
// per 2 MiB rather than per 4 KiB. Null after the out-of-memory message.
void *qmr_array_alloc(qmr_session_t *session, size_t bytes);

// Grows an array of the session's area, of `elem` bytes per entry, to hold
// `needed` entries: to the larger of twice the capacity and `needed`; the
// old block stays with the area. 0, or 1 after the out-of-memory message.
int qmr_grow(qmr_session_t *session, void **data, int *capacity, int needed, size_t elem);

// Ends the log that the session started, once.
void qmr_end_log(qmr_session_t *session);

// Opens `path` for reading when it names a regular file, without ever
// waiting; the descriptor (its status in `st`), or -1 after message 1, 9
// or 0.
int qmr_open_regular(const char *path, struct stat *st);

// Positions the line reader of `file` at `offset`; 0, or 1 after message 1.
int qmr_seek_file(qmr_file_t *file, uint64_t offset);

// The middle lines of every file, counted for sizing (-1 for a file that
// cannot be read); 0, or 1 after the out-of-memory message.
int qmr_count_middle_lines(qmr_session_t *session, int64_t *lines);

// Reads every file's middle part into the line table, file 0 first; 0, or
// 1 after the message (a file that is not text, a read error, memory).
int qmr_read_middles(qmr_session_t *session);

// Message 7 and the explanation that fits the operation context.
void qmr_report_binary(const qmr_file_t *file);

// While conversion is on and the files' codeset is still open, detects it
// from one line (warning 51 for a line of unknown codeset).
void qmr_detect_line_codeset(qmr_session_t *session, const char *text, int length);

#endif
