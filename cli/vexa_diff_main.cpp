// Driver of the command-line program: option table, option phase and the
// run of one comparison.
#include "vexa_diff_main.h"

#include "diff_dir.h"
#include "diff_msg.h"
#include "diff_text_run.h"
#include "diff_shared_msg.h"
#include "ks/ks.h"
#include "vexa/qmr.h"
#ifndef _WIN32
#include "vexa_diff_window.h"
#endif

#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#ifndef _WIN32
#include <poll.h>
#endif
#include <unistd.h>

// Codes of the option table.
enum {
    OPT_USAGE_OK = 0,
    OPT_RECURSIVE = 1,
    OPT_TINY = 2,
    OPT_WINDOW = 3,
    OPT_DIFF_FORMAT = 4,
    OPT_SERIAL_FORMAT = 5,
    OPT_PARALLEL_FORMAT = 6,
    OPT_COLUMNS = 7,
    OPT_BASE = 8,
    OPT_ABORT = 9,
    OPT_QALL = 10,
    OPT_Q = 11,
    OPT_OUT = 12,
    OPT_HEADERS_ONLY = 13,
    OPT_QUIET = 14,
    OPT_STATUS_ONLY = 15,
    OPT_DIRECTORY = 16,
    OPT_BLANK_IGNORE = 17,
    OPT_FAVOR = 18,
    OPT_ARGFILE = 19,
    OPT_COMPARE_OUT = 20,
    OPT_FNAME = 21,
    OPT_RESULT = 22,
};

// Also read for the text of an -argfile file.
extern "C" const clp_flag_t flags[] = {
    {CLP_START_EXCLUSION, -1, 0},
    {"-t[iny]", OPT_TINY, 0},
    {"-w[indow]", OPT_WINDOW, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {CLP_START_EXCLUSION, -1, 0},
    {"-dif[f_format]", OPT_DIFF_FORMAT, 0},
    {"-ser[ial_format]", OPT_SERIAL_FORMAT, 0},
    {"-par[allel_format]", OPT_PARALLEL_FORMAT, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {"-col[umns]", OPT_COLUMNS, 0},
    {"-dir[ectory]", OPT_DIRECTORY, 0},
    {"-b[lank_ignore]", OPT_BLANK_IGNORE, 0},
    {"-favor[_contrib]", OPT_FAVOR, 0},
    {"-bas[e]", OPT_BASE, 0},
    {"-out", OPT_OUT, 0},
    {"-RECURSIVE", OPT_RECURSIVE, 0},
    {"-argfile", OPT_ARGFILE, 0},
    {"-compare_out", OPT_COMPARE_OUT, 0},
    {"-fname", OPT_FNAME, 1},
    {"-result", OPT_RESULT, 0},
    {CLP_START_EXCLUSION, -1, 0},
    {"-abo[rt]", OPT_ABORT, 0},
    {"-qal[l]", OPT_QALL, 0},
    {"-q[]", OPT_Q, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {CLP_START_EXCLUSION, -1, 0},
    {"-hea[ders_only]", OPT_HEADERS_ONLY, 0},
    {"-sta[tus_only]", OPT_STATUS_ONLY, 0},
    {"-qui[et]", OPT_QUIET, 0},
    {CLP_END_EXCLUSION, -1, 0},
    {nullptr, -1, 0},
};

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;

// An argument file holds options and pathnames: a megabyte is plenty.
const int kMaxArgfileBytes = 1 << 20;

// Messages of our own, for refusals the message table has no text for.
const char msg_recursive_in_argfile[] = "-RECURSIVE is not accepted in an argument file.\n";

void print_usage() { imsg_print(IMSG_OUTPUT, table, DIFF_MSG_USAGE); }

// A value read as a decimal int; false when it is not one or out of range.
bool read_int(const char *text, int *value)
{
    long v = 0;
    if (strutl_strtol(text, 10, &v) != 0 || v < INT_MIN || v > INT_MAX)
        return false;
    *value = static_cast<int>(v);
    return true;
}

// The one place where the option phase decides to end the run.
class OptionPhase {
public:
    OptionPhase(diff_settings_t *s, int *exit_status) : s_(s), exit_status_(exit_status) {}

    int end(int status)
    {
        *exit_status_ = status;
        return 1;
    }
    int usage_end(int status)
    {
        print_usage();
        return end(status);
    }
    int usage_failure(int index)
    {
        imsg_print(IMSG_ERROR, table, index);
        return usage_end(1);
    }
    int literal_usage_failure(const char *text)
    {
        imsg_print(IMSG_ERROR, text, -1);
        return usage_end(1);
    }
    // An option's value; null when the parser has none left.
    const char *value()
    {
        char *text = nullptr;
        if (clp_get_next_arg(s_->parser, &text) != CLP_OK)
            return nullptr;
        return text;
    }

    int read_options(int argc, char **argv);
    int read_operands();
    int check();
    int redirect_and_check_access();
    void settle_modes_and_width();

private:
    int take_option(int code);
    int switch_to_argfile(const char *path);
    // Where a value read from the command line stands in argv; 0 when not there.
    int argv_index(const char *word) const
    {
        for (int i = 1; i < argc_; ++i)
            if (argv_[i] == word)
                return i;
        return 0;
    }

    diff_settings_t *s_;
    int argc_ = 0;
    char **argv_ = nullptr;
    int *exit_status_;
    bool in_argfile_ = false;
};

int OptionPhase::read_options(int argc, char **argv)
{
    argc_ = argc;
    argv_ = argv;
    s_->parser = clp_create_hdl_using_argv(argc - 1, argv + 1, flags, 0);
    if (!s_->parser)
        return usage_end(1);
    for (;;) {
        int code = CLP_CODE_REFUSED;
        if (clp_get_next_flag_value(s_->parser, 0, &code) == CLP_NONE)
            return 0;
        if (take_option(code))
            return 1;
    }
}

int OptionPhase::take_option(int code)
{
    switch (code) {
    case OPT_USAGE_OK: return usage_end(0);
    case OPT_RECURSIVE:
        // Marker files are removed at the end of the run, so they may only
        // come from the program's own arguments, never from a file's text.
        if (in_argfile_)
            return literal_usage_failure(msg_recursive_in_argfile);
        if (!(s_->done_file = value()) || !(s_->status_file = value()))
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        return 0;
    case OPT_TINY:
        s_->tiny = 1;
        s_->window = 1;
        return 0;
    case OPT_WINDOW: s_->window = 1; return 0;
    case OPT_DIFF_FORMAT: s_->report.format = DIFF_FORMAT_DIFF; return 0;
    case OPT_SERIAL_FORMAT: s_->report.format = DIFF_FORMAT_SERIAL; return 0;
    case OPT_PARALLEL_FORMAT: s_->report.format = DIFF_FORMAT_PARALLEL; return 0;
    case OPT_COLUMNS: {
        s_->report.format = DIFF_FORMAT_PARALLEL;
        const char *text = value();
        if (!text || !read_int(text, &s_->columns))
            return usage_failure(DIFF_MSG_NEED_COLUMNS);
        s_->columns_index = in_argfile_ ? -1 : argv_index(text) - 1;
        return 0;
    }
    case OPT_BASE:
        if (!(s_->base = value()))
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        return 0;
    case OPT_ABORT:
        s_->text_merge_mode = DIFF_MERGE_ABORT;
        s_->directory_merge_mode = DIFF_MERGE_ABORT;
        return 0;
    case OPT_QALL:
        s_->text_merge_mode = DIFF_MERGE_ASK_ALL;
        s_->directory_merge_mode = DIFF_MERGE_ASK_ALL;
        return 0;
    case OPT_Q:
        s_->text_merge_mode = DIFF_MERGE_LAST_ONLY;
        s_->directory_merge_mode = DIFF_MERGE_ASK_ALL;
        return 0;
    case OPT_OUT:
        if (!(s_->out = value()))
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        return 0;
    case OPT_HEADERS_ONLY:
        s_->headers_only = 1;
        s_->report.headers_only = 1;
        return 0;
    case OPT_QUIET: s_->quiet = 1; return 0;
    case OPT_STATUS_ONLY: s_->status_only = 1; return 0;
    case OPT_DIRECTORY: s_->directory = 1; return 0;
    case OPT_BLANK_IGNORE: s_->blank_ignore = 1; return 0;
    case OPT_FAVOR: {
        const char *text = value();
        if (!text || !read_int(text, &s_->favoured_file))
            return usage_failure(DIFF_MSG_NEED_INTEGER);
        return 0;
    }
    case OPT_ARGFILE: {
        const char *path = value();
        if (!path)
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        if (!in_argfile_)
            s_->argfile_index = argv_index(path) - 1;
        return switch_to_argfile(path);
    }
    case OPT_COMPARE_OUT:
        if (!(s_->compare_out = value()))
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        return 0;
    case OPT_FNAME:
        if (s_->display_name_count >= DIFF_MAX_PATHS) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_TOO_MANY_NAMES);
            return usage_end(1);
        }
        if (!(s_->display_names[s_->display_name_count] = value()))
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        s_->display_name_count++;
        return 0;
    case OPT_RESULT:
        if (!(s_->result_file = value()))
            return usage_failure(DIFF_MSG_NEED_PATHNAME);
        return 0;
    default: return usage_end(1);
    }
}

// Reading goes on in the file's text; what followed -argfile on the command
// line is not read.
int OptionPhase::switch_to_argfile(const char *path)
{
    // Only a regular file of sane size: a device or a FIFO could be read
    // without end.
    struct stat st;
    if (stat(path, &st) == 0) {
        if (!S_ISREG(st.st_mode)) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_NOT_REGULAR, path);
            return usage_end(1);
        }
        if (st.st_size > kMaxArgfileBytes) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_TOO_LARGE, path, kMaxArgfileBytes);
            return usage_end(1);
        }
    }
    s_->argfile_text = strutl_read(1, path, 0, 0, 0);
    if (!s_->argfile_text) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_TROUBLE_ACCESSING, path, imsg_strerror(errno));
        return usage_end(1);
    }
    // The command line's parser stays alive: values read before -argfile
    // may point into it.
    s_->argv_parser = s_->parser;
    s_->parser = clp_create_hdl_using_string(s_->argfile_text, flags, 0);
    if (!s_->parser)
        return usage_end(1);
    // Options given before -argfile still count for the exclusion groups
    // and the repeat checks of the file's options; so an -argfile inside
    // the file is refused too (a file naming itself would never end).
    clp_inherit_options(s_->parser, s_->argv_parser);
    in_argfile_ = true;
    return 0;
}

int OptionPhase::read_operands()
{
    if (s_->base)
        s_->paths[s_->path_count++] = s_->base;
    char *text = nullptr;
    while (clp_get_next_arg(s_->parser, &text) == CLP_OK) {
        // Dropping the rest would compare fewer files than were named.
        if (s_->path_count == DIFF_MAX_PATHS) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_TOO_MANY_PATHS, DIFF_MAX_PATHS);
            return usage_end(1);
        }
        s_->paths[s_->path_count++] = text;
        s_->operand_count++;
    }
    // -fname names go to the paths in order, the base first; the rest show
    // their own path.
    for (int i = 0; i < s_->path_count; ++i)
        if (i >= s_->display_name_count)
            s_->display_names[i] = s_->paths[i];
    return 0;
}

int OptionPhase::check()
{
    if (s_->path_count < 2)
        return usage_failure(DIFF_MSG_TOO_FEW_FILES);
    if (std::strcmp(s_->leaf, "merge") == 0 && !s_->out)
        return usage_failure(DIFF_MSG_MERGE_NEEDS_OUT);
    if (std::strcmp(s_->leaf, "compare") == 0 && s_->out)
        return usage_failure(DIFF_MSG_COMPARE_NO_OUT);
    if (s_->out) {
        s_->merge = 1;
        if (!s_->status_only && access(s_->out, F_OK) == 0) {
            imsg_print(IMSG_ERROR, table, DIFF_MSG_OUT_EXISTS, s_->out);
            return end(1);
        }
    }
    if (s_->favoured_file >= 0) {
        if (!(s_->merge && s_->blank_ignore))
            return usage_failure(DIFF_MSG_FAVOR_NEEDS_BLANK_MERGE);
        s_->favoured_file -= 1;
        if (s_->favoured_file < 0 || s_->favoured_file >= s_->path_count)
            return usage_failure(DIFF_MSG_FAVOR_RANGE);
    } else {
        s_->favoured_file = 0;
    }
    return 0;
}

int OptionPhase::redirect_and_check_access()
{
    if (const char *f = s_->compare_out) {
        if (!std::freopen(f, "w", stdout)) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_CANNOT_OPEN, f, imsg_strerror(errno));
            return end(1);
        }
#ifdef _WIN32
        const char null_device[] = "NUL";
#else
        const char null_device[] = "/dev/null";
#endif
        if (!std::freopen(null_device, "w", stderr)) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_CANNOT_OPEN, null_device, imsg_strerror(errno));
            return end(1);
        }
        if (dup2(fileno(stdout), fileno(stderr)) < 0) {
            diff_print_shared(IMSG_ERROR, TBS_MSG_SYSCALL_FAILED, "dup2", imsg_strerror(errno));
            return end(1);
        }
        imsg_redirect_output(0, 0, 0, 0);
    }
    for (int i = 0; i < s_->path_count; ++i) {
        if (access(s_->paths[i], R_OK) < 0) {
            imsg_print(IMSG_ERROR, table, DIFF_MSG_TROUBLE_ACCESSING, s_->paths[i], imsg_strerror(errno));
            return end(1);
        }
    }
    return 0;
}

void OptionPhase::settle_modes_and_width()
{
    if (s_->merge && !s_->base) {
        int *mode = s_->directory ? &s_->directory_merge_mode : &s_->text_merge_mode;
        if (*mode != DIFF_MERGE_ABORT)
            *mode = DIFF_MERGE_ASK_ALL;
        imsg_print(IMSG_WARNING, table, DIFF_MSG_NO_BASE);
    }
    if (s_->columns == 0)
        s_->columns = s_->tiny ? 164 : s_->window ? 120 : 80;
    s_->report.half_width = diff_half_width(s_->columns);
}

void remove_marker(const char *path, bool warn)
{
    // Only a regular file of ours: the names came from the command line.
    struct stat st;
    int err = 0;
    if (lstat(path, &st) != 0)
        err = errno;
    else if (!S_ISREG(st.st_mode) || st.st_uid != geteuid())
        err = EPERM;
    else if (std::remove(path) != 0)
        err = errno;
    if (err && warn)
        imsg_print(IMSG_WARNING, table, DIFF_MSG_TROUBLE_REMOVING, path, imsg_strerror(err));
}

// Clean-up of a run that passed the option phase.
int finish_run(diff_settings_t *s)
{
    // The end of the report (a merge's last decisions) may be lost too: the
    // run then fails, and a result it made goes again.
    if (s->result == 0 && diff_output_failed()) {
        if (s->merge && !s->status_only)
            std::remove(s->out);
        s->result = 1;
    }
    if (s->done_file) {
        if (s->result == 0)
            remove_marker(s->status_file, false);
        remove_marker(s->done_file, true);
        imsg_print(IMSG_OUTPUT, table, DIFF_MSG_TYPE_CTRL_C);
        std::fflush(stdout);
        sleep(32000);
    }
    if (s->result_file && s->result == 0 && std::remove(s->result_file) != 0)
        imsg_print(IMSG_WARNING, table, DIFF_MSG_TROUBLE_REMOVING, s->result_file, imsg_strerror(errno));
    return s->result;
}

// Whether two plain files settle the run by their bytes alone. Answers
// true with s->result set when they do.
bool quick_compare(diff_settings_t *s)
{
    // Only regular files: opening anything else could wait for ever (a
    // FIFO), and the engine refuses it with its own message.
    for (int i = 0; i < 2; ++i) {
        struct stat st;
        if (stat(s->paths[i], &st) != 0 || !S_ISREG(st.st_mode))
            return false;
    }
    int same = 0;
    if (fileutl_cmp(s->paths[0], s->paths[1], 0, &same) != 0) {
        s->result = 1;
        return true;
    }
    if (same) {
        s->result = 0;
        if (s->report.format != DIFF_FORMAT_DIFF && !s->quiet && !s->status_only)
            imsg_print(IMSG_OUTPUT, table, DIFF_MSG_FILES_IDENTICAL);
        return true;
    }
    if (s->status_only) {
        s->result = 1;
        return true;
    }
    return false;
}

} // namespace

extern "C" void diff_settings_init(diff_settings_t *s, const char *argv0)
{
    *s = diff_settings_t{};
    s->result = 1;
    s->report.format = DIFF_FORMAT_PARALLEL;
    s->report.half_width = diff_half_width(80);
    s->favoured_file = -1;
    char directory[1024];
    fileutl_strip_leaf(argv0 ? argv0 : "", sizeof directory, directory, sizeof s->leaf, s->leaf);
    s->operation = std::strcmp(s->leaf, "compare") == 0 || std::strcmp(s->leaf, "merge") == 0;
}

extern "C" void diff_settings_release(diff_settings_t *s)
{
    clp_destroy_hdl(&s->parser);
    clp_destroy_hdl(&s->argv_parser);
    stg_free(s->argfile_text);
    s->argfile_text = nullptr;
}

extern "C" int diff_read_settings(int argc, char **argv, diff_settings_t *s, int *exit_status)
{
    OptionPhase phase(s, exit_status);
    if (phase.read_options(argc, argv) || phase.read_operands() || phase.check() || phase.redirect_and_check_access())
        return 1;
    phase.settle_modes_and_width();
    return 0;
}

extern "C" int diff_half_width(int columns)
{
    static char center_str[153600];
    int tmp_center_width = imsg_snprintf(center_str, sizeof center_str, table, DIFF_MSG_CENTRE, "", "");
    if (tmp_center_width < 0 || static_cast<size_t>(tmp_center_width) >= sizeof center_str)
        pfm_assert_fail("tmp_center_width < sizeof center_str", "../vexa_diff_main", 943);
    long half = (static_cast<long>(columns) - (tmp_center_width - 1)) / 2;
    half &= ~1L;
    if (half <= 38)
        return 38;
    if (half > 127)
        return 127;
    return static_cast<int>(half);
}

namespace {

// Whether standard output is a pipe whose reader went away: the reader
// chose to read no further (a comparison ends on SIGPIPE before this),
// and nothing it wanted was lost.
bool reader_gone()
{
#ifdef _WIN32
    return errno == EPIPE;
#else
    struct pollfd out = {fileno(stdout), POLLOUT, 0};
    return poll(&out, 1, 0) == 1 && (out.revents & POLLERR);
#endif
}

} // namespace

extern "C" int diff_output_failed(void)
{
    static bool reported = false;
    errno = 0;
    bool failed = std::fflush(stdout) != 0 || std::ferror(stdout);
    if (!failed || reader_gone())
        return 0;
    if (!reported) {
        reported = true;
        diff_print_shared(IMSG_ERROR, TBS_MSG_WRITE_FAILED, imsg_strerror(errno ? errno : EIO));
    }
    return 1;
}

namespace {

// However the run ends, a report that did not reach its place must not
// end with the status of one that did.
void check_output_at_exit()
{
    if (diff_output_failed()) {
        std::fflush(stderr);
        _exit(1);
    }
}

} // namespace

extern "C" void sigpipe_catcher(int)
{
    // No exit handlers from inside a signal handler.
    _exit(1);
}

extern "C" int export_main(int argc, char **argv)
{
    ks_system_init();
    std::setlocale(LC_ALL, "");

    diff_settings_t s;
    diff_settings_init(&s, argc > 0 ? argv[0] : nullptr);
    imsg_set_app_name(s.leaf);
    static bool output_checked = false;
    if (!output_checked) {
        output_checked = true;
        pfm_on_exit(check_output_at_exit);
    }

    if (argc > 1) {
        if (strutl_stricoll(argv[1], "-Ver") == 0 || strutl_stricoll(argv[1], "-Version") == 0) {
            vexa_kestrin_print_verid();
            pfm_exit(0);
        }
        if (strutl_stricoll(argv[1], "-VerAll") == 0) {
            vexa_kestrin_print_verid();
            libzorvaqmr_print_verid();
            pfm_exit(0);
        }
    }
    if (argc <= 1) {
        print_usage();
        return 1;
    }

    int status = 1;
    if (diff_read_settings(argc, argv, &s, &status)) {
        diff_settings_release(&s);
        return status;
    }

#ifndef _WIN32
    // The run in the window is recognised by its done file.
    if (s.window && !s.done_file) {
        int result = diff_run_window(&s, argc, argv);
        diff_settings_release(&s);
        return result;
    }
#endif

    if (!s.merge)
        pfm_signal(SIGPIPE, sigpipe_catcher);

    // Two plain files are settled by their bytes when they are the same
    // (or when only the status is wanted); otherwise the engine runs.
    bool settled = false;
    if (!s.directory && !s.merge && s.path_count == 2)
        settled = quick_compare(&s);
    if (!settled && !s.directory)
        diff_run_text(&s);
    else if (!settled)
        diff_run_dir(&s);

    int result = finish_run(&s);
    diff_settings_release(&s);
    return result;
}
