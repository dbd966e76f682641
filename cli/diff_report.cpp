// Report formatter for text differences.
#include "diff_report.h"

#include <charconv>
#include <cstring>
#include <string>

#include "diff_msg.h"
#include "ks/imsg.h"
#include "vexa/qmr.h"

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;

// Indexes into the shared table. DIFF names serve the diff format, SER the serial format and P the
// parallel format. They must stay in step with the texts, e.g. 72 is "< %s" and 73 is "> %s".
enum {
    M_FILE_NOTE = 48,
    M_DIFF_CHANGE = 49,
    M_DIFF_SEP = 50,
    M_DIFF_DELETE = 51,
    M_DIFF_INSERT = 52,
    M_P_HEADER = 53,
    M_P_CHANGED = 54,
    M_P_CHANGED_TO = 55,
    M_P_DELETED = 56,
    M_P_DEL_AFTER = 57,
    M_P_DEL_MOVED = 58,
    M_P_DEL_MOVED_AFTER = 59,
    M_P_INS_AFTER = 60,
    M_P_INSERTED = 61,
    M_P_INS_MOVED_AFTER = 62,
    M_P_INS_MOVED = 63,
    M_P_LEFT = 64,
    M_P_LEFT_CUT = 65,
    M_P_LEFT_END = 66,
    M_P_RIGHT = 67,
    M_P_RIGHT_CUT = 68,
    M_P_RIGHT_END = 69,
    M_SER_DEL_LINE = 70,
    M_SER_INS_LINE = 71,
    M_DIFF_DEL_LINE = 72,
    M_DIFF_INS_LINE = 73,
    M_SER_CHANGE = 74,
    M_SER_SEP = 75,
    M_SER_DELETE = 76,
    M_SER_DEL_MOVED = 77,
    M_SER_INSERT = 78,
    M_SER_INS_MOVED = 79
};

// Capacity of each side label that print_parallel_header builds before centring it.
constexpr int LABEL_SIZE = 160;

// Row and header buffers live for the whole run and only grow, so the
// report loop allocates nothing once the longest line has been seen.
std::string g_left_copy; // left text of a change row, fetched before the right one
// Expanded left cell of a parallel row; print_p_line pads it with spaces after expansion.
std::string g_left_cell;
std::string g_right_cell;
// The current text with its line end stripped, as handed to the expansion.
std::string g_plain;
// Dash-filled halves of the last parallel header.
std::string g_header_left;
std::string g_header_right;

const char *text_or_empty(const char *text) { return text ? text : ""; }

// Expands `text` (without its line end) to at most `width` columns into
// `cell`; answers 1 when it fit whole. The buffer is sized so that the
// expansion can never be cut by the buffer, only by the width.
int expand_cell(const char *text, int width, std::string &cell, int *columns)
{
    // One "\n" and then one "\r" are dropped, so "a\n" and "a\r\n" both become "a". The newline
    // must go first, or the "\r" of "\r\n" would never be reached.
    size_t len = std::strlen(text);
    if (len > 0 && text[len - 1] == '\n')
        --len;
    if (len > 0 && text[len - 1] == '\r')
        --len;
    g_plain.assign(text, len);
    // For example, len 10 and width 40 give size 66, and the cell grows to at least 106. Any bytes
    // kept stay under size, and at most width pad spaces follow, so print_p_line never writes past
    // the cell.
    size_t size = len + (size_t)width + 16;
    if (cell.size() < size + (size_t)width)
        cell.resize(size + (size_t)width);
    int bytes = 0;
    *columns = 0;
    // Writes the expansion into `cell`, sets the columns and bytes used, and answers whether the
    // whole text fit in `width` columns.
    int fit = imsg_detabify(g_plain.c_str(), width, (int)size, cell.data(), columns, &bytes);
    // Clamps the byte count to the range 0 to size-1, so the terminator written next stays within
    // the buffer handed to the expansion.
    if (bytes < 0)
        bytes = 0;
    if ((size_t)bytes >= size)
        bytes = (int)size - 1;
    cell[(size_t)bytes] = '\0';
    // A text that fits whole keeps nothing beyond its own bytes.
    return fit;
}

void fill_half(std::string &half, const char *label, int half_width)
{
    label = text_or_empty(label);
    // Pad counts display columns. Example: half_width 40 and a label 11 wide give pad 29, with 14
    // dashes on the left and 15 on the right.
    int pad = half_width - imsg_strwidth(label);
    if (pad < 0)
        pad = 0;
    half.assign((size_t)(pad / 2), '-');
    half.append(label);
    half.append((size_t)(pad - pad / 2), '-');
    // A label wider than the half gets no dashes and is cut here, by bytes rather than columns.
    if (half.size() > (size_t)half_width)
        half.resize((size_t)half_width);
}

int report_format(const diff_report_t *report)
{
    // Every other format value is treated as parallel, so callers need only these three cases.
    if (report->format == DIFF_FORMAT_DIFF || report->format == DIFF_FORMAT_SERIAL)
        return report->format;
    return DIFF_FORMAT_PARALLEL;
}

// Prints the contributor lines of `record` as inserted lines.
void insert_body(qmr_session_t *session, const qmr_diff_t *record, const diff_report_t *report)
{
    int format = report_format(report);
    int first = record->contrib_first;
    int last = record->contrib_last;
    // An inclusive range. In parallel, the first row's left column carries the end mark "-|",
    // because the base has no lines here.
    for (int line = first; line <= last; ++line) {
        const char *text = text_or_empty(qmr_get_line_text(session, record->contrib, line));
        if (format == DIFF_FORMAT_DIFF)
            imsg_print(IMSG_OUTPUT, table, M_DIFF_INS_LINE, text);
        else if (format == DIFF_FORMAT_SERIAL)
            imsg_print(IMSG_OUTPUT, table, M_SER_INS_LINE, text);
        else
            print_p_line(report, nullptr, text, line == first, 0);
    }
    // A closing row with an empty left column and the right end mark "-".
    if (format == DIFF_FORMAT_PARALLEL)
        print_p_line(report, nullptr, nullptr, 0, 1);
}

// Prints the base lines of `record` as deleted lines.
void delete_body(qmr_session_t *session, const qmr_diff_t *record, const diff_report_t *report)
{
    int format = report_format(report);
    int first = record->base_first;
    int last = record->base_last;
    for (int line = first; line <= last; ++line) {
        // File 0 of the session is the base.
        const char *text = text_or_empty(qmr_get_line_text(session, 0, line));
        if (format == DIFF_FORMAT_DIFF)
            imsg_print(IMSG_OUTPUT, table, M_DIFF_DEL_LINE, text);
        else if (format == DIFF_FORMAT_SERIAL)
            imsg_print(IMSG_OUTPUT, table, M_SER_DEL_LINE, text);
        else
            print_p_line(report, text, nullptr, 0, line == first);
    }
    if (format == DIFF_FORMAT_PARALLEL)
        print_p_line(report, nullptr, nullptr, 1, 0);
}

void change_rows(qmr_session_t *session, const qmr_diff_t *record, const diff_report_t *report)
{
    // Example: nl 2 and nr 3 give rows 3, and the loop runs i from 0 to 3. The left end mark falls
    // on row 2 and the right one on row 3. With nl equal to nr, both marks share the final row.
    int nl = record->base_last - record->base_first + 1;
    int nr = record->contrib_last - record->contrib_first + 1;
    int rows = nl > nr ? nl : nr;
    for (int i = 0; i <= rows; ++i) {
        const char *left = nullptr;
        if (i < nl) {
            // While codeset conversion is on, the next fetch reuses the
            // session's one buffer: keep our own copy of the left text.
            g_left_copy.assign(text_or_empty(qmr_get_line_text(session, 0, record->base_first + i)));
            left = g_left_copy.c_str();
        }
        const char *right = nullptr;
        if (i < nr)
            right = text_or_empty(qmr_get_line_text(session, record->contrib, record->contrib_first + i));
        // A side past its last line passes a null text, which prints as a blank column.
        print_p_line(report, left, right, i == nl, i == nr);
    }
}

// What every header is built from: the annotations (empty with two files)
// and the three line ranges in the report's notation.
struct header_parts {
    // The notes start empty so that two-file runs print no annotation. The three ranges are always
    // filled by collect_header_parts.
    char base_note[64] = "";
    char contrib_note[64] = "";
    char base_range[32];
    char contrib_range[32];
    char moved_range[32];
};

void collect_header_parts(const diff_report_t *report, const qmr_diff_t *record, header_parts *parts)
{
    if (!report->two_files) {
        imsg_snprintf(parts->base_note, sizeof parts->base_note, table, M_FILE_NOTE, 1);
        // The base is file 1 and a contributor is contrib + 1, since contrib counts the base as 0.
        imsg_snprintf(parts->contrib_note, sizeof parts->contrib_note, table, M_FILE_NOTE, record->contrib + 1);
    }
    format_range(report, parts->base_range, record->base_first, record->base_last);
    format_range(report, parts->contrib_range, record->contrib_first, record->contrib_last);
    // Only the serial and parallel headers for moved lines use this range.
    format_range(report, parts->moved_range, record->moved_first, record->moved_last);
}

// The classic line-range notation: "3c3", "5d4", "7a7"; the diff format
// carries only the contributor's annotation and no moved range.
void print_diff_header(const qmr_diff_t *record, const header_parts &p)
{
    switch (record->type) {
    case QMR_CHANGE:
        imsg_print(IMSG_OUTPUT, table, M_DIFF_CHANGE, p.base_range, p.contrib_range, p.contrib_note);
        break;
    case QMR_INSERT:
    case QMR_MOVED_INSERT:
        imsg_print(IMSG_OUTPUT, table, M_DIFF_INSERT, record->base_first, p.contrib_range, p.contrib_note);
        break;
    case QMR_DELETE:
    case QMR_MOVED_DELETE:
        // A delete names the contributor line it would follow, e.g. "5,6d4".
        imsg_print(IMSG_OUTPUT, table, M_DIFF_DELETE, p.base_range, record->contrib_first, p.contrib_note);
        break;
    default: break;
    }
}

// One framed line, "-----[3 changed to 3]-----"; moved lines name where
// they came from or went to.
void print_serial_header(const qmr_diff_t *record, const header_parts &p)
{
    switch (record->type) {
    case QMR_CHANGE:
        imsg_print(IMSG_OUTPUT, table, M_SER_CHANGE, p.base_range, p.base_note, p.contrib_range, p.contrib_note);
        break;
    case QMR_INSERT:
        imsg_print(IMSG_OUTPUT, table, M_SER_INSERT, record->base_first, p.base_note, p.contrib_range, p.contrib_note);
        break;
    case QMR_DELETE:
        imsg_print(IMSG_OUTPUT, table, M_SER_DELETE, p.base_range, p.base_note, record->contrib_first, p.contrib_note);
        break;
    case QMR_MOVED_INSERT:
        imsg_print(IMSG_OUTPUT, table, M_SER_INS_MOVED, record->base_first, p.base_note, p.contrib_range, p.moved_range,
                   p.contrib_note);
        break;
    case QMR_MOVED_DELETE:
        imsg_print(IMSG_OUTPUT, table, M_SER_DEL_MOVED, p.base_range, p.base_note, record->contrib_first, p.moved_range,
                   p.contrib_note);
        break;
    default: break;
    }
}

// A label for each side, centred in dashes over its column.
void print_parallel_header(const diff_report_t *report, const qmr_diff_t *record, const header_parts &p)
{
    char left[LABEL_SIZE];
    char right[LABEL_SIZE];
    switch (record->type) {
    case QMR_CHANGE:
        imsg_snprintf(left, sizeof left, table, M_P_CHANGED, p.base_range, p.base_note);
        imsg_snprintf(right, sizeof right, table, M_P_CHANGED_TO, p.contrib_range, p.contrib_note);
        break;
    case QMR_INSERT:
        imsg_snprintf(left, sizeof left, table, M_P_INS_AFTER, record->base_first, p.base_note);
        imsg_snprintf(right, sizeof right, table, M_P_INSERTED, p.contrib_range, p.contrib_note);
        break;
    case QMR_DELETE:
        imsg_snprintf(left, sizeof left, table, M_P_DELETED, p.base_range, p.base_note);
        imsg_snprintf(right, sizeof right, table, M_P_DEL_AFTER, record->contrib_first, p.contrib_note);
        break;
    case QMR_MOVED_INSERT:
        imsg_snprintf(left, sizeof left, table, M_P_INS_MOVED_AFTER, record->base_first, p.moved_range, p.base_note);
        imsg_snprintf(right, sizeof right, table, M_P_INS_MOVED, p.contrib_range, p.contrib_note);
        break;
    case QMR_MOVED_DELETE:
        imsg_snprintf(left, sizeof left, table, M_P_DEL_MOVED, p.base_range, p.base_note);
        imsg_snprintf(right, sizeof right, table, M_P_DEL_MOVED_AFTER, record->contrib_first, p.moved_range,
                      p.contrib_note);
        break;
    // Other types print no header line at all.
    default: return;
    }
    print_p_header(report, left, right);
}

void print_header(const diff_report_t *report, const qmr_diff_t *record)
{
    header_parts parts;
    collect_header_parts(report, record, &parts);
    switch (report_format(report)) {
    case DIFF_FORMAT_DIFF: print_diff_header(record, parts); break;
    case DIFF_FORMAT_SERIAL: print_serial_header(record, parts); break;
    default: print_parallel_header(report, record, parts); break;
    }
}

} // namespace

// Called twice or three times per record: the numbers are written directly.
extern "C" void format_range(const diff_report_t *report, char *buffer, int first, int last)
{
    // Leaves the last byte of the 32-byte buffer for the terminator.
    char *end = buffer + 31;
    char *p = std::to_chars(buffer, end, first).ptr;
    if (first != last) {
        *p++ = report->format == DIFF_FORMAT_DIFF ? ',' : '-';
        p = std::to_chars(p, end, last).ptr;
    }
    *p = '\0';
}

extern "C" void print_p_header(const diff_report_t *report, const char *left_label, const char *right_label)
{
    // Both halves have the same width and are joined by "-|-" from message 53.
    fill_half(g_header_left, left_label, report->half_width);
    fill_half(g_header_right, right_label, report->half_width);
    imsg_print(IMSG_OUTPUT, table, M_P_HEADER, g_header_left.c_str(), g_header_right.c_str());
}

extern "C" void print_p_line(const diff_report_t *report, const char *left_text, const char *right_text, int left_end,
                             int right_end)
{
    int half = report->half_width;
    // A missing text or an end row shows half_width spaces; left_end selects the "-|" marker
    // instead of " |".
    if (left_end || !left_text) {
        g_left_cell.assign((size_t)half, ' ');
        imsg_print(IMSG_OUTPUT, table, left_end ? M_P_LEFT_END : M_P_LEFT, g_left_cell.c_str());
    } else {
        int columns = 0;
        int fit = expand_cell(left_text, half, g_left_cell, &columns);
        size_t len = std::strlen(g_left_cell.c_str());
        // Pads by display columns after tab expansion. Example: half 40 and 25 columns used add 15
        // spaces.
        if (columns < half) {
            std::memset(g_left_cell.data() + len, ' ', (size_t)(half - columns));
            len += (size_t)(half - columns);
        }
        g_left_cell[len] = '\0';
        // A cut cell ends in "+|", so a reader can see that the text went on.
        imsg_print(IMSG_OUTPUT, table, fit ? M_P_LEFT : M_P_LEFT_CUT, g_left_cell.c_str());
    }

    // The right column ends the line, so it is not padded. Its end row prints only "-".
    if (right_end) {
        imsg_print(IMSG_OUTPUT, table, M_P_RIGHT_END);
    } else if (!right_text) {
        imsg_print(IMSG_OUTPUT, table, M_P_RIGHT, "");
    } else {
        int columns = 0;
        int fit = expand_cell(right_text, half, g_right_cell, &columns);
        imsg_print(IMSG_OUTPUT, table, fit ? M_P_RIGHT : M_P_RIGHT_CUT, g_right_cell.c_str());
    }
}

extern "C" int diff_report_diff(qmr_session_t *session, const qmr_diff_t *record, const diff_report_t *report)
{
    // Record types other than these five print nothing and still answer 0.
    switch (record->type) {
    case QMR_CHANGE:
    case QMR_INSERT:
    case QMR_DELETE:
    case QMR_MOVED_INSERT:
    case QMR_MOVED_DELETE: break;
    default: return 0;
    }
    print_header(report, record);
    // The header is always printed; headers_only stops before the body.
    if (report->headers_only)
        return 0;
    switch (record->type) {
    case QMR_INSERT:
    case QMR_MOVED_INSERT: insert_body(session, record, report); break;
    case QMR_DELETE:
    case QMR_MOVED_DELETE: delete_body(session, record, report); break;
    case QMR_CHANGE:
        // Parallel shows the base and the contributor side by side in one block. Diff and serial
        // print the deleted lines, a separator, then the inserted lines.
        if (report_format(report) == DIFF_FORMAT_PARALLEL) {
            change_rows(session, record, report);
        } else {
            delete_body(session, record, report);
            // Both separators read "---", but each format prints its own index.
            imsg_print(IMSG_OUTPUT, table, report_format(report) == DIFF_FORMAT_DIFF ? M_DIFF_SEP : M_SER_SEP);
            insert_body(session, record, report);
        }
        break;
    default: break;
    }
    return 0;
}
