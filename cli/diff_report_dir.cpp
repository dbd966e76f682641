// Report of directory difference records: the diff and serial formats share
// a framed header with "<" and ">" entry lines; the parallel format reuses
// the side-by-side header and row of the text report.
#include "diff_dir.h"

#include <cstring>
#include <new>
#include <string>

#include "diff_msg.h"
#include "diff_shared_msg.h"
#include "ks/ks.h"

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;

enum {
    kOldLinkText = 11,    // "[ old link text %s]"
    kNewLinkText = 12,    // "[ new link text %s]"
    kLinkChanged = 13,    // "-----[ %sLink text changed from %s]-----\n"
    kUnknownKind = 14,    // "File type of entry \"%s\" unknown.\n"
    kObjectChanged = 15,  // "-----[ %sObject changed from %s]-----\n"
    kOldObject = 16,      // "[ old object %s]"
    kNewObject = 17,      // "[ new object %s]"
    kRemovedLabel = 18,   // "[ removed %s]"
    kPlainLabel = 19,     // "[ %s]"
    kDeleted = 20,        // "-----[ %sdeleted %s]-----\n"
    kAddedLabel = 21,     // "[ added %s]"
    kAdded = 22,          // "-----[ %sadded %s]-----\n"
    kRenamedLabel = 23,   // "[ renamed %s]"
    kRenamedToLabel = 24, // "[ renamed to %s]"
    kRenamedTo = 25,      // "-----[ %srenamed to %s]-----\n"
    kAnnotation = 26,     // "directory %d "
    kOldLine = 70,        // "< %s"
    kNewLine = 71,        // "> %s"
    kSeparator = 75,      // "---\n"
};

#ifdef _WIN32
const char *const kDirectorySuffix = "\\";
#else
const char *const kDirectorySuffix = "/";
#endif

// Labels and annotations are short: a message and at most one number.
const size_t kLabelSize = 128;

// Whether a changed record is a symbolic link whose target alone changed.
bool link_text_changed(const ddiff_diff_t *record)
{
    const ddiff_entry_t *a = record->entry_0, *b = record->entry_k;
    return a && b && a->kind == DDIFF_KIND_LINK && b->kind == DDIFF_KIND_LINK && a->link_text && b->link_text &&
        std::strcmp(a->link_text, b->link_text) != 0;
}

// Builds the display line of `entry` into `line`; false after a message.
bool build_entry_line(const ddiff_entry_t *entry, std::string &line)
{
    const char *suffix = nullptr;
    const char *link = "";
    switch (entry->kind) {
    case DDIFF_KIND_FILE: suffix = " "; break;
    case DDIFF_KIND_DIRECTORY: suffix = kDirectorySuffix; break;
    case DDIFF_KIND_LINK:
        if (entry->link_text && entry->link_text[0]) {
            suffix = " -> ";
            link = entry->link_text;
        } else {
            suffix = " ";
        }
        break;
    default: imsg_print(IMSG_ERROR, table, kUnknownKind, entry->name ? entry->name : ""); return false;
    }
    try {
        line.assign(entry->name ? entry->name : "");
        line.append(suffix).append(link);
        if (entry->time != -1) // the date text is static in the kernel services: used at once
            line.append(" ").append(date_fmt_token_short_date_time(static_cast<time_t>(entry->time)));
        if (entry->attribute && std::strcmp(entry->attribute, "unknown") != 0)
            line.append(" ").append(entry->attribute);
        line.append("\n");
    } catch (const std::bad_alloc &) {
        diff_print_shared(IMSG_ERROR, TBS_MSG_OUT_OF_MEMORY);
        return false;
    }
    return true;
}

// Display lines of the report, kept for the whole run so that the report
// loop allocates nothing once they have grown; two, since a row shows both.
std::string g_old_line;
std::string g_new_line;

// The display line of an entry that may be missing, in `buffer`; empty when
// missing or after a message.
const char *entry_line(const ddiff_entry_t *entry, std::string &buffer)
{
    if (!entry || !build_entry_line(entry, buffer))
        return "";
    return buffer.c_str();
}

void print_marked(int index, const ddiff_entry_t *entry)
{
    imsg_print(IMSG_OUTPUT, table, index, entry_line(entry, g_old_line));
}

void print_header(const ddiff_diff_t *record, const diff_report_t *report)
{
    char a0[kLabelSize] = "", ak[kLabelSize] = "";
    if (!report->two_files) {
        imsg_snprintf(a0, sizeof a0, table, kAnnotation, 1);
        imsg_snprintf(ak, sizeof ak, table, kAnnotation, record->k + 1);
    }
    int framed = 0, left = -1, right = -1;
    switch (record->type) {
    case DDIFF_RENAME: framed = kRenamedTo, left = kRenamedLabel, right = kRenamedToLabel; break;
    case DDIFF_ADDED: framed = kAdded, left = report->two_files ? -1 : kPlainLabel, right = kAddedLabel; break;
    case DDIFF_REMOVED: framed = kDeleted, left = kRemovedLabel, right = report->two_files ? -1 : kPlainLabel; break;
    case DDIFF_CHANGED:
        if (link_text_changed(record))
            framed = kLinkChanged, left = kOldLinkText, right = kNewLinkText;
        else
            framed = kObjectChanged, left = kOldObject, right = kNewObject;
        break;
    default: return;
    }
    if (report->format == DIFF_FORMAT_DIFF || report->format == DIFF_FORMAT_SERIAL) {
        imsg_print(IMSG_OUTPUT, table, framed, a0, ak);
        return;
    }
    char left_label[kLabelSize] = "", right_label[kLabelSize] = "";
    if (left >= 0)
        imsg_snprintf(left_label, sizeof left_label, table, left, a0);
    if (right >= 0)
        imsg_snprintf(right_label, sizeof right_label, table, right, ak);
    print_p_header(report, left_label, right_label);
}

void print_body(const ddiff_diff_t *record, const diff_report_t *report)
{
    bool parallel = report->format != DIFF_FORMAT_DIFF && report->format != DIFF_FORMAT_SERIAL;
    switch (record->type) {
    case DDIFF_ADDED:
        if (parallel)
            print_p_line(report, nullptr, entry_line(record->entry_k, g_new_line), 1, 0);
        else
            print_marked(kNewLine, record->entry_k);
        return;
    case DDIFF_REMOVED:
        if (parallel)
            print_p_line(report, entry_line(record->entry_0, g_old_line), nullptr, 0, 1);
        else
            print_marked(kOldLine, record->entry_0);
        return;
    case DDIFF_RENAME:
    case DDIFF_CHANGED:
        if (parallel) {
            const char *old_line = entry_line(record->entry_0, g_old_line);
            print_p_line(report, old_line, entry_line(record->entry_k, g_new_line), 0, 0);
        } else {
            print_marked(kOldLine, record->entry_0);
            imsg_print(IMSG_OUTPUT, table, kSeparator);
            print_marked(kNewLine, record->entry_k);
        }
        return;
    default: return;
    }
}

} // namespace

extern "C" char *format_entry(const ddiff_entry_t *entry)
{
    std::string line;
    if (!build_entry_line(entry, line))
        return nullptr;
    char *copy = stg_strdup(line.c_str());
    if (!copy)
        diff_print_shared(IMSG_ERROR, TBS_MSG_OUT_OF_MEMORY);
    return copy;
}

extern "C" int diff_report_ddiff(ddiff_session_t *, const ddiff_diff_t *record, const diff_report_t *report)
{
    if (!record)
        return 0;
    print_header(record, report);
    if (!report->headers_only)
        print_body(record, report);
    return 0;
}
