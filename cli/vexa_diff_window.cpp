// Terminal-window mode: the comparison re-run inside an xterm of its own.
// The two processes talk only through two empty marker files: the done
// file lives while the run in the window works, the status file stays
// unless that run ended with 0.
#include "vexa_diff_window.h"

#include "diff_msg.h"
#include "ks/ks.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const _imsg_message_table_t *const table = &_diff_diff_msg_table;

const char *const fixed_terminals[] = {"/usr/openwin/bin/xterm", "/usr/bin/X11/xterm"};

bool display_reachable()
{
    Display *display = XOpenDisplay(nullptr);
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

bool exists(const char *path, int flag)
{
    fileutl_status_t status;
    return fileutl_stat(path, flag, &status) == 0;
}

// A new empty marker file; its path goes to `path`. It is made and put on
// the list of files that a signal ending the run removes while no signal
// can come in between, so a marker that exists always goes with the run.
bool make_marker(char *path, int size)
{
    pfm_inhibit();
    FILE *stream = fileutl_tmpfile_ext(nullptr, 0, nullptr, path, size);
    struct stat made;
    bool ok = stream && fstat(fileno(stream), &made) == 0 && fileutl_remove_on_signal(path, &made) == 0;
    int err = errno;
    if (stream) {
        std::fclose(stream);
        if (!ok)
            std::remove(path);
    }
    pfm_enable();
    errno = err;
    return ok;
}

void drop_marker(const char *path)
{
    std::remove(path);
    fileutl_keep_on_signal(path);
}

// `request` carries the arguments and their split; the rest is filled here.
int run_window(diff_xterm_request_t request)
{
    if (!isatty(1) || !display_reachable()) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_NO_XWINDOWS);
        return 1;
    }

    // Looked up before the fork so that the child only execs.
    char terminal[4096];
    if (diff_find_terminal("xterm", std::getenv("PATH"), terminal, sizeof terminal) != 0) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_NO_XTERM, imsg_strerror(ENOENT));
        return 1;
    }

    char done_file[1024], status_file[1024];
    request.terminal = terminal;
    request.offset = static_cast<int>(std::time(nullptr) % 64) + 1;
    request.done_file = done_file;
    request.status_file = status_file;

    if (!make_marker(done_file, sizeof done_file)) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_NO_XTERM, imsg_strerror(errno));
        return 1;
    }
    if (!make_marker(status_file, sizeof status_file)) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_NO_XTERM, imsg_strerror(errno));
        drop_marker(done_file);
        return 1;
    }

    diff_xterm_text_t text;
    std::vector<const char *> vector(static_cast<size_t>(std::max(request.argc, 1)) + 19);
    diff_xterm_build_argv(&request, &text, vector.data(), static_cast<int>(vector.size()));

    // Nothing buffered may be written twice by the child.
    std::fflush(stdout);
    std::fflush(stderr);
    errno = 0;
    pid_t child = fork();
    if (child < 0) {
        imsg_print(IMSG_ERROR, table, DIFF_MSG_NO_XTERM, imsg_strerror(errno));
        drop_marker(done_file);
        drop_marker(status_file);
        return 1;
    }
    if (child == 0) {
        execv(terminal, const_cast<char *const *>(vector.data()));
        imsg_print(IMSG_ERROR, table, DIFF_MSG_NO_XTERM, imsg_strerror(errno));
        _exit(1);
    }

    sleep(5);
    for (;;) {
        if (!exists(done_file, 0))
            break;
        if (waitpid(child, nullptr, WNOHANG) != 0)
            break;
        sleep(2);
    }

    drop_marker(done_file);
    const bool failed = exists(status_file, 0);
    drop_marker(status_file);
    return failed ? 1 : 0;
}

} // namespace

extern "C" int diff_xterm_build_argv(const diff_xterm_request_t *r, diff_xterm_text_t *text, const char **vector,
                                     int room)
{
    int argc = std::max(r->argc, 0);
    if (room < std::max(argc, 1) + 19)
        return -1;
    // Never outside the argument array, whatever the counts say.
    int split = r->argfile_index > 0 && r->argfile_index < argc
        ? r->argfile_index
        : argc - std::clamp(r->operand_count, 0, std::max(argc - 1, 0));
    int skip = r->columns_index > 0 && r->columns_index + 1 < argc ? r->columns_index : -2;
    std::snprintf(text->geometry, sizeof text->geometry, r->tiny ? "=%dx60+%d+%d" : "=%dx40+%d+%d", r->columns,
                  2 * r->offset, 2 * r->offset);
    std::snprintf(text->columns, sizeof text->columns, "%d", r->columns);

    int n = 0;
    auto put = [&](const char *word) { vector[n++] = word; };
    auto put_args = [&](int from, int to) {
        for (int i = from; i < to; ++i)
            if (i != skip && i != skip + 1)
                put(r->argv[i]);
    };
    put(r->terminal);
    put("-n");
    put(r->leaf);
    put("-sb");
    put("-sl");
    put("5000");
    if (r->tiny) {
        put("-fn");
        put("-misc-fixed-medium-r-normal--10-*-*-*-*-*-*-*");
        put("-fb");
        put("-misc-fixed-bold-r-normal--10-*-*-*-*-*-*-*");
    }
    put("-g");
    put(text->geometry);
    put("-e");
    put_args(0, split);
    if (r->columns_index >= 0) {
        put("-col");
        put(text->columns);
    }
    put("-RECURSIVE");
    put(r->done_file);
    put(r->status_file);
    put_args(split, argc);
    vector[n] = nullptr;
    return n;
}

namespace {
bool copy_path(const std::string &path, char *out, size_t size)
{
    if (path.size() + 1 > size)
        return false;
    std::memcpy(out, path.c_str(), path.size() + 1);
    return true;
}
} // namespace

extern "C" int diff_find_terminal(const char *name, const char *search_path, char *out, size_t size)
{
    for (const char *candidate : fixed_terminals)
        if (exists(candidate, 1))
            return copy_path(candidate, out, size) ? 0 : -1;
    return diff_find_in_path(name, search_path, out, size);
}

extern "C" int diff_find_in_path(const char *name, const char *search_path, char *out, size_t size)
{
    // Only absolute entries: an empty or relative one would run whatever
    // program of that name lies in the current directory.
    std::string entries = search_path ? search_path : "";
    size_t start = 0;
    while (start <= entries.size()) {
        size_t end = entries.find(':', start);
        if (end == std::string::npos)
            end = entries.size();
        std::string dir = entries.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/')
            continue;
        std::string path = dir + (dir.back() == '/' ? "" : "/") + name;
        fileutl_status_t status;
        if (fileutl_stat(path.c_str(), 1, &status) == 0 && status.type == FILEUTL_TYPE_REGULAR &&
            access(path.c_str(), X_OK) == 0)
            return copy_path(path, out, size) ? 0 : -1;
    }
    return -1;
}

extern "C" int run_in_xterm(int argc, char **argv, int, const char *leaf, int operand_count, int tiny, int columns)
{
    diff_xterm_request_t request{};
    request.argc = argc;
    request.argv = argv;
    request.leaf = leaf;
    request.operand_count = operand_count;
    request.tiny = tiny;
    request.columns = columns;
    return run_window(request);
}

extern "C" int diff_run_window(const diff_settings_t *s, int argc, char **argv)
{
    diff_xterm_request_t request{};
    request.argc = argc;
    request.argv = argv;
    request.leaf = s->leaf;
    request.operand_count = s->operand_count;
    request.argfile_index = s->argfile_index;
    request.columns_index = s->columns_index;
    request.tiny = s->tiny;
    request.columns = s->columns;
    return run_window(request);
}
