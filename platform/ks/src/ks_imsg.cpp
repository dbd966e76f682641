// Message printing: severities, prefixes, bold markup, logs and traces.
//
// Choices fixed here and relied on by every caller:
// - severity 0 goes to standard output; 4, 6, 7 and 8 to standard error;
// - severities 4, 6 and 8 carry the prefix "<app>: warning: ", "<app>: error: "
//   or "<app>: trace: " on the first line of the message only; 7 has none;
// - <app> is the name given to imsg_set_app_name, else the application name
//   of the message table, else the program's own name;
// - bold markup in a message text becomes terminal bold when the stream is
//   a terminal and is dropped otherwise; markup inside arguments is data and
//   passes untouched;
// - standard output is flushed before anything goes to standard error, and
//   standard error after, so that both keep their order in a shared file.
#include "ks/ks.h"
#include "ks_internal.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <pthread.h>
#include <unistd.h>
#include <vector>

namespace {

struct MessageState {
    std::string app_name;
    bool app_name_set = false;
    FILE *log = nullptr;
    std::vector<std::string> log_modules;
};

MessageState &state()
{
    static MessageState s;
    return s;
}

const char *prefix_word(int severity)
{
    switch (severity) {
    case IMSG_WARNING: return "warning";
    case IMSG_ERROR: return "error";
    case IMSG_TRACE: return "trace";
    default: return nullptr;
    }
}

const char *table_format(const void *table, int index, const char **app)
{
    *app = nullptr;
    if (index == -1)
        return static_cast<const char *>(table);
    const auto *t = static_cast<const _imsg_message_table_t *>(table);
    if (!t || !t->texts || index < 0 || index >= IMSG_TABLE_COUNT(t))
        return nullptr;
    *app = t->app_name;
    return t->texts[index];
}

void report_bad_message(const void *table, int index)
{
    const auto *t = static_cast<const _imsg_message_table_t *>(table);
    ks_internal::error("message %d of table \"%s\" does not exist\n", index, (t && t->group) ? t->group : "(none)");
}

// What a format holds, learned once per text of a message table (those
// texts are constant; a format passed by the caller may be a buffer that
// changes, and is looked at every time).
enum FormatKind : unsigned char { kUnknown, kStringsOnly, kOther };

bool only_strings(const char *format)
{
    for (const char *p = std::strchr(format, '%'); p; p = std::strchr(p + 2, '%'))
        if (p[1] != 's')
            return false;
    return true;
}

FormatKind kind_of(const char *format)
{
    return !std::strchr(format, '\001') && only_strings(format) ? kStringsOnly : kOther;
}

FormatKind table_format_kind(const char *format)
{
    // One word per entry: the kind in the top byte above the address, which
    // fits below it (or is not remembered).
    static std::atomic<uint64_t> known[256];
    const auto address = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(format));
    if (address >> 56)
        return kind_of(format);
    std::atomic<uint64_t> &k = known[(address >> 3) & 255];
    uint64_t word = k.load(std::memory_order_relaxed);
    if ((word & ((uint64_t(1) << 56) - 1)) == address)
        return static_cast<FormatKind>(word >> 56);
    FormatKind kind = kind_of(format);
    k.store(uint64_t(kind) << 56 | address, std::memory_order_relaxed);
    return kind;
}

// Prints a format whose only conversions are "%s" without going through
// printf, as printf would print it.
void print_strings(FILE *stream, const char *format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    flockfile(stream);
    for (const char *p = format;;) {
        const char *percent = std::strchr(p, '%');
        if (!percent) {
            fputs_unlocked(p, stream);
            break;
        }
        fwrite_unlocked(p, 1, static_cast<size_t>(percent - p), stream);
        const char *text = va_arg(copy, const char *);
        fputs_unlocked(text ? text : "(null)", stream);
        p = percent + 2;
    }
    funlockfile(stream);
    va_end(copy);
}

int print_from(int severity, const void *table, int index, const char *fallback_app, va_list args)
{
    const char *app = nullptr;
    const char *format = table_format(table, index, &app);
    if (!format) {
        report_bad_message(table, index);
        return 1;
    }
    FILE *stream = severity == IMSG_OUTPUT ? stdout : stderr;
    // Plain output of strings (the report loop's) goes straight to the stream.
    const bool plain_output = severity == IMSG_OUTPUT && !state().log;
    if (plain_output && (index >= 0 ? table_format_kind(format) : kind_of(format)) == kStringsOnly) {
        print_strings(stdout, format, args);
        return 0;
    }
    // Markup is resolved in the format only, so that file texts passed as
    // arguments are printed byte for byte. Rendering never lengthens a
    // text, so a format without markup is used as it is and a short one
    // is rendered on the stack.
    char small[1024];
    std::string large;
    const char *rendered = format;
    if (std::strchr(format, '\001')) {
        bool terminal = ks_internal::is_terminal(stream);
        size_t length = std::strlen(format);
        if (length < sizeof small) {
            ks_internal::render_bold_into(format, terminal, small);
            rendered = small;
        } else {
            large = ks_internal::render_bold(format, terminal);
            rendered = large.c_str();
        }
    }
    if (plain_output) {
        vfprintf(stdout, rendered, args);
        return 0;
    }
    ks_internal::emit(severity, fallback_app ? fallback_app : app, ks_internal::vformat(rendered, args));
    return 0;
}

} // namespace

namespace ks_internal {

std::string vformat(const char *format, va_list args)
{
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::string out(static_cast<size_t>(n) + 1, '\0');
    vsnprintf(out.data(), out.size(), format, args);
    out.resize(static_cast<size_t>(n));
    return out;
}

std::string format(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    std::string s = vformat(format, args);
    va_end(args);
    return s;
}

namespace {

const size_t kMarker = 4; // the markup and its terminal form are both four bytes

inline bool at_marker(const char *p)
{
    return p[0] == '\001' && p[1] == '\001' && (p[2] == '1' || p[2] == '0') && p[3] == 'B';
}

} // namespace

std::string render_bold(const char *text, bool to_terminal)
{
    std::string out;
    for (const char *p = text; *p;) {
        if (at_marker(p)) {
            if (to_terminal)
                out += p[2] == '1' ? "\033[1m" : "\033[0m";
            p += kMarker;
        } else {
            out += *p++;
        }
    }
    return out;
}

size_t render_bold_into(const char *text, bool to_terminal, char *out)
{
    char *o = out;
    for (const char *p = text; *p;) {
        if (at_marker(p)) {
            if (to_terminal) {
                std::memcpy(o, p[2] == '1' ? "\033[1m" : "\033[0m", kMarker);
                o += kMarker;
            }
            p += kMarker;
        } else {
            *o++ = *p++;
        }
    }
    *o = '\0';
    return static_cast<size_t>(o - out);
}

// Whether standard output and standard error are terminals is asked once
// per stream and descriptor: a word per stream holds the descriptor and the
// answer. Reopened or duplicated streams are asked again after
// imsg_redirect_output, and a forked child asks afresh, since it commonly
// puts other descriptors in place before printing.
namespace {

std::atomic<long> g_terminal_answers[2]; // 0: not asked; else (fd + 1) * 4 | 2 | answer

void forget_terminal_answers()
{
    g_terminal_answers[0].store(0, std::memory_order_relaxed);
    g_terminal_answers[1].store(0, std::memory_order_relaxed);
}

} // namespace

bool is_terminal(FILE *stream)
{
    static const bool registered = pthread_atfork(nullptr, nullptr, forget_terminal_answers) == 0;
    (void)registered;
    std::atomic<long> *answer = stream == stdout ? &g_terminal_answers[0]
        : stream == stderr                       ? &g_terminal_answers[1]
                                                 : nullptr;
    int fd = fileno(stream);
    if (!answer)
        return isatty(fd) == 1;
    long known = answer->load(std::memory_order_relaxed);
    if (known != 0 && known >> 2 == fd + 1L)
        return (known & 1) != 0;
    bool terminal = isatty(fd) == 1;
    answer->store((fd + 1L) * 4 | 2 | (terminal ? 1 : 0), std::memory_order_relaxed);
    return terminal;
}

void forget_terminals() { forget_terminal_answers(); }

void emit(int severity, const char *fallback_app, const std::string &text)
{
    MessageState &s = state();
    std::string line;
    if (const char *word = prefix_word(severity)) {
        const char *app = s.app_name_set ? s.app_name.c_str() : fallback_app;
        if (!app || !*app)
            app = program_invocation_short_name;
        line = format("%s: %s: ", app, word);
    }
    line += text;
    if (severity == IMSG_OUTPUT) {
        fwrite(line.data(), 1, line.size(), stdout);
    } else {
        fflush(stdout);
        fwrite(line.data(), 1, line.size(), stderr);
        fflush(stderr);
    }
    if (s.log) {
        std::string plain = render_bold(line.c_str(), false);
        fwrite(plain.data(), 1, plain.size(), s.log);
        fflush(s.log);
    }
}

void error(const char *format, ...)
{
    va_list args;
    va_start(args, format);
    emit(IMSG_ERROR, nullptr, vformat(format, args));
    va_end(args);
}

} // namespace ks_internal

extern "C" {

void imsg_set_app_name(const char *name)
{
    MessageState &s = state();
    s.app_name = name ? name : "";
    s.app_name_set = name != nullptr;
}

const char *imsg_get_app_name(void)
{
    MessageState &s = state();
    return s.app_name_set ? s.app_name.c_str() : program_invocation_short_name;
}

int imsg_vprint(int severity, const void *table, int index, va_list args)
{
    return print_from(severity, table, index, nullptr, args);
}

int imsg_print(int severity, const void *table, int index, ...)
{
    va_list args;
    va_start(args, index);
    int rc = print_from(severity, table, index, nullptr, args);
    va_end(args);
    return rc;
}

int imsg_print_shared(int severity, const char *group, const _imsg_message_table_t *table, int index, ...)
{
    va_list args;
    va_start(args, index);
    int rc = print_from(severity, table, index, group, args);
    va_end(args);
    return rc;
}

int imsg_snprintf(char *buffer, size_t size, const void *table, int index, ...)
{
    const char *app = nullptr;
    const char *format = table_format(table, index, &app);
    if (!format) {
        if (buffer && size)
            buffer[0] = '\0';
        report_bad_message(table, index);
        return 0;
    }
    va_list args;
    va_start(args, index);
    int n = vsnprintf(buffer, size, format, args);
    va_end(args);
    return n < 0 ? 0 : n;
}

int imsg_sprintf(char *buffer, const void *table, int index, ...)
{
    const char *app = nullptr;
    const char *format = table_format(table, index, &app);
    if (!format) {
        buffer[0] = '\0';
        report_bad_message(table, index);
        return 0;
    }
    // The interface knows no buffer size: format once to learn the length,
    // then copy; callers size their buffers for their own texts.
    va_list args;
    va_start(args, index);
    std::string text = ks_internal::vformat(format, args);
    va_end(args);
    memcpy(buffer, text.c_str(), text.size() + 1);
    return static_cast<int>(text.size());
}

const char *imsg_strerror(int err) { return strerror(err); }

int imsg_redirect_output(int, int, int, int)
{
    // Messages are written through stdout and stderr at each call and both
    // are flushed around every message to standard error, so reopened
    // streams and a shared descriptor are followed; only whether they are
    // terminals must be asked again.
    fflush(stdout);
    fflush(stderr);
    ks_internal::forget_terminals();
    return 0;
}

// Logs: KS_LOG names a file to which every message printed while a log is
// open is appended as well (without markup), headed by the module's name.
int imsg_start_log(const char *module, int)
{
    MessageState &s = state();
    s.log_modules.push_back(module ? module : "");
    if (s.log_modules.size() == 1) {
        const char *path = getenv("KS_LOG");
        if (path && *path)
            s.log = fopen(path, "ae");
    }
    if (s.log)
        fprintf(s.log, "--- start of log \"%s\"\n", s.log_modules.back().c_str());
    return 0;
}

void imsg_end_log(void)
{
    MessageState &s = state();
    if (s.log_modules.empty())
        return;
    if (s.log)
        fprintf(s.log, "--- end of log \"%s\"\n", s.log_modules.back().c_str());
    s.log_modules.pop_back();
    if (s.log_modules.empty() && s.log) {
        fclose(s.log);
        s.log = nullptr;
    }
}

// Traces. KS_VERBOSITY is the desired verbosity (a decimal number, 0 when
// unset or not a number). KS_TRACE lists the traced modules, separated by
// commas or blanks, each as "module" (every level) or "module:level"
// (levels up to that one); "all" stands for every module.
int imsg_get_desired_verbosity(void)
{
    const char *text = getenv("KS_VERBOSITY");
    long value = 0;
    if (!text || strutl_strtol(text, 10, &value) != 0 || value < 0)
        return 0;
    return value > 1000 ? 1000 : static_cast<int>(value);
}

int imsg_should_trace(const char *module, int level)
{
    const char *wanted = getenv("KS_TRACE");
    if (!wanted || !module)
        return 0;
    std::string all(wanted);
    size_t start = 0;
    while (start < all.size()) {
        size_t end = all.find_first_of(", \t", start);
        if (end == std::string::npos)
            end = all.size();
        std::string item = all.substr(start, end - start);
        start = end + 1;
        if (item.empty())
            continue;
        long max_level = -1;
        size_t colon = item.find(':');
        std::string name = item.substr(0, colon);
        if (colon != std::string::npos && strutl_strtol(item.c_str() + colon + 1, 10, &max_level) != 0)
            continue;
        if (name != module && name != "all")
            continue;
        if (max_level < 0 || level <= max_level)
            return 1;
    }
    return 0;
}

} // extern "C"
