// libFuzzer target for the text engine: the input is decoded into a set of
// two to five files (shared lines, repeated lines, lines at the length
// limit, NUL bytes, CR LF line ends, a last line without its line end)
// that go through one session. A file with a NUL byte or a line past the
// limit must fail the comparison and be the one named; otherwise the
// comparison says "identical" exactly when the bytes are, and for every
// contributor the difference stream covers the base's and its own middle
// lines once, in order, so that both files are rebuilt byte for byte from
// the unchanged prefix and suffix and the records' lines.
#include <fuzzer/FuzzedDataProvider.h>

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "vexa/qmr.h"

namespace {

// Content bytes a line may hold before its newline (QMR_LINE_LIMIT - 3).
const size_t kLineContentLimit = QMR_LINE_LIMIT - 3;

void check(bool holds, const char *what)
{
    if (!holds) {
        std::fprintf(stderr, "text session fuzz: %s\n", what);
        std::abort();
    }
}

std::string scratch_dir()
{
    static const std::string dir = [] {
        const char *tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/qmr-fuzz-XXXXXX";
        check(mkdtemp(templ.data()) != nullptr, "cannot make a scratch folder");
        return templ;
    }();
    return dir;
}

// One line of the shared pool, without its line end.
std::string pool_line(FuzzedDataProvider &in)
{
    switch (in.ConsumeIntegralInRange(0, 7)) {
    case 0: // a line about as long as a line may be, either side of the limit
        return std::string(kLineContentLimit - 8 + in.ConsumeIntegralInRange<size_t>(0, 16),
                           in.ConsumeIntegralInRange<char>('a', 'z'));
    case 1: { // a NUL byte somewhere in it
        std::string text = in.ConsumeRandomLengthString(12);
        text.insert(in.ConsumeIntegralInRange<size_t>(0, text.size()), 1, '\0');
        return text;
    }
    case 2: // blanks only, or nothing
        return std::string(in.ConsumeIntegralInRange(0, 3), in.ConsumeBool() ? ' ' : '\t');
    default: { // a short line, without line ends of its own
        std::string text = in.ConsumeRandomLengthString(24);
        for (char &c : text)
            if (c == '\n')
                c = 'n';
        return text;
    }
    }
}

struct Generated {
    std::vector<std::string> texts;
    std::vector<long> line_counts;
};

// The base is a sequence of pool lines; every other file is the base with
// a few edits (lines changed, removed, inserted, repeated, moved).
Generated generate(FuzzedDataProvider &in, int files)
{
    std::vector<std::string> pool(in.ConsumeIntegralInRange<size_t>(1, 12));
    for (std::string &line : pool)
        line = pool_line(in);
    auto pick = [&] { return in.ConsumeIntegralInRange<size_t>(0, pool.size() - 1); };

    std::vector<size_t> base(in.ConsumeIntegralInRange<size_t>(0, 40));
    for (size_t &line : base)
        line = pick();
    Generated g;
    for (int f = 0; f < files; ++f) {
        std::vector<size_t> lines = base;
        for (int edits = f == 0 ? 0 : in.ConsumeIntegralInRange(0, 4); edits > 0; --edits) {
            size_t at = in.ConsumeIntegralInRange<size_t>(0, lines.size());
            size_t count = in.ConsumeIntegralInRange<size_t>(1, 6);
            size_t end = std::min(lines.size(), at + count);
            switch (in.ConsumeIntegralInRange(0, 4)) {
            case 0:
                for (size_t i = at; i < end; ++i)
                    lines[i] = pick();
                break;
            case 1: lines.erase(lines.begin() + long(at), lines.begin() + long(end)); break;
            case 2:
                for (size_t i = 0; i < count; ++i)
                    lines.insert(lines.begin() + long(at), pick());
                break;
            case 3:
                if (at < lines.size())
                    lines.insert(lines.begin() + long(at), count, lines[at]);
                break;
            default: { // the block moves to the end
                std::vector<size_t> block(lines.begin() + long(at), lines.begin() + long(end));
                lines.erase(lines.begin() + long(at), lines.begin() + long(end));
                lines.insert(lines.end(), block.begin(), block.end());
                break;
            }
            }
        }
        bool crlf = in.ConsumeBool();
        bool open_end = in.ConsumeBool();
        std::string text;
        for (size_t i = 0; i < lines.size(); ++i) {
            text += pool[lines[i]];
            if (i + 1 < lines.size() || !open_end)
                text += crlf ? "\r\n" : "\n";
        }
        long count = 0;
        for (char c : text)
            count += c == '\n';
        if (!text.empty() && text.back() != '\n')
            ++count;
        g.texts.push_back(text);
        g.line_counts.push_back(count);
    }
    return g;
}

// What the engine must refuse: a NUL byte, or a line past the limit.
bool refused(const std::string &text)
{
    if (text.find('\0') != std::string::npos)
        return true;
    size_t start = 0;
    while (start < text.size()) {
        size_t nl = text.find('\n', start);
        size_t end = nl == std::string::npos ? text.size() : nl;
        if (end - start > kLineContentLimit)
            return true;
        start = end + 1;
    }
    return false;
}

void write_file(const std::string &path, const std::string &text)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    check(f != nullptr, "cannot write an input");
    check(std::fwrite(text.data(), 1, text.size(), f) == text.size() && std::fclose(f) == 0, "cannot write an input");
}

// The lines [first, last] of a file as the session holds them.
void append_lines(qmr_session_t *s, int file, int first, int last, std::string *to)
{
    for (int line = first; line <= last; ++line) {
        const char *text = qmr_get_line_text(s, file, line);
        check(text != nullptr, "a record names a line the session does not have");
        *to += text;
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    // Texts are compared as bytes: no codeset conversion.
    unsetenv("QV_LANG_CODESET");
    unsetenv("KS_CODESET_LOCALE");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    int files = in.ConsumeIntegralInRange(2, 5);
    bool blanks = in.ConsumeBool();
    Generated g = generate(in, files);

    std::vector<std::string> paths;
    std::vector<char *> argv;
    for (int f = 0; f < files; ++f) {
        paths.push_back(scratch_dir() + "/f" + std::to_string(f));
        write_file(paths.back(), g.texts[f]);
    }
    for (std::string &p : paths)
        argv.push_back(p.data());

    qmr_session_t *s = nullptr;
    check(qmr_create_session(files, argv.data(), &s) == 0, "the session cannot be created");
    qmr_set_operation_context(s, 1, "compare");
    if (blanks)
        qmr_set_ignore_blanks(s);
    int identical = -1;
    int rc = qmr_compare(s, &identical);

    bool any_refused = false;
    for (const std::string &text : g.texts)
        any_refused = any_refused || refused(text);
    check((rc != 0) == any_refused, any_refused ? "a refused input was compared" : "a good comparison failed");
    if (rc != 0) {
        int failed = qmr_get_failed_file(s);
        check(failed >= 0 && failed < files && refused(g.texts[failed]), "the failed file is not a refused one");
        qmr_destroy_session(s);
        return 0;
    }

    bool all_equal = true;
    for (const std::string &text : g.texts)
        all_equal = all_equal && text == g.texts[0];
    if (!blanks)
        check(identical == (all_equal ? 1 : 0), "identical is not what the bytes say");
    else if (all_equal)
        check(identical == 1, "equal files not identical ignoring blanks");
    if (identical) {
        qmr_destroy_session(s);
        return 0;
    }

    int prefix_lines = -1, suffix_lines = -1;
    check(qmr_init_diff_stream(s, &prefix_lines, &suffix_lines) == 0, "the stream cannot start");
    std::vector<qmr_diff_t> records;
    long bound = 4;
    for (long count : g.line_counts)
        bound += 2 * count + 2;
    for (int done = 0;;) {
        qmr_diff_t d{};
        check(qmr_get_next_diff(s, &done, &d) == 0, "the stream failed");
        if (done)
            break;
        records.push_back(d);
        check(long(records.size()) <= bound * files, "the stream does not end");
    }

    unsigned long long base_prefix = 0, base_suffix = 0;
    qmr_get_unchanged_bytes(s, 0, &base_prefix, &base_suffix);
    const std::string &base = g.texts[0];
    for (int k = 1; k < files; ++k) {
        const std::string &own = g.texts[k];
        int base_next = prefix_lines + 1, own_next = prefix_lines + 1;
        std::string base_middle, own_middle;
        for (const qmr_diff_t &d : records) {
            if (d.contrib != k)
                continue;
            check(d.type >= QMR_UNCHANGED && d.type <= QMR_MOVED_DELETE, "a record of no known type");
            bool base_lines =
                d.type == QMR_UNCHANGED || d.type == QMR_CHANGE || d.type == QMR_DELETE || d.type == QMR_MOVED_DELETE;
            bool own_lines =
                d.type == QMR_UNCHANGED || d.type == QMR_CHANGE || d.type == QMR_INSERT || d.type == QMR_MOVED_INSERT;
            if (d.type == QMR_INSERT || d.type == QMR_DELETE)
                check(d.moved_first == 0 && d.moved_last == 0, "a plain insert or deletion has a moved range");
            if (base_lines) {
                check(d.base_first == base_next && d.base_last >= d.base_first, "base lines out of order");
                append_lines(s, 0, d.base_first, d.base_last, &base_middle);
                base_next = d.base_last + 1;
            }
            if (own_lines) {
                check(d.contrib_first == own_next && d.contrib_last >= d.contrib_first,
                      "contributor lines out of order");
                append_lines(s, k, d.contrib_first, d.contrib_last, &own_middle);
                own_next = d.contrib_last + 1;
            }
            if (d.type == QMR_UNCHANGED)
                check(d.base_last - d.base_first == d.contrib_last - d.contrib_first, "unchanged ranges differ");
        }
        check(base_next == g.line_counts[0] - suffix_lines + 1, "base lines not all covered");
        check(own_next == g.line_counts[k] - suffix_lines + 1, "contributor lines not all covered");

        unsigned long long own_prefix = 0, own_suffix = 0;
        qmr_get_unchanged_bytes(s, k, &own_prefix, &own_suffix);
        check(base_prefix + base_suffix <= base.size() && own_prefix + own_suffix <= own.size(),
              "unchanged bytes exceed a file");
        check(base.substr(0, base_prefix) + base_middle + base.substr(base.size() - base_suffix) == base,
              "the stream does not rebuild the base");
        check(own.substr(0, own_prefix) + own_middle + own.substr(own.size() - own_suffix) == own,
              "the stream does not rebuild a contributor");
    }
    qmr_destroy_session(s);
    return 0;
}
