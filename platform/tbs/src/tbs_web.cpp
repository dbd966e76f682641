// Starts a web browser on a file and watches it.
#include "tbs/tbs_gui.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawnp so the browser inherits this process's environment.
extern char **environ;

namespace {

// Bytes copied into the URL as they are; '/' is kept so path separators stay readable.
bool unreserved(unsigned char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
        c == '_' || c == '~' || c == '/';
}

// Gives up with getcwd's errno on any error but ERANGE, or once the buffer passes 1 MiB; otherwise
// it doubles the buffer from 4096 bytes. Leading "./" pieces are dropped, so "././x" in /home
// becomes "/home/x"; ".." is kept.
bool absolute_path(const char *path, std::string &out)
{
    if (path[0] == '/') {
        out = path;
        return true;
    }
    std::string cwd(4096, '\0');
    while (!getcwd(cwd.data(), cwd.size())) {
        if (errno != ERANGE || cwd.size() > (1u << 20))
            return false;
        cwd.resize(cwd.size() * 2);
    }
    // Trims the buffer to the text getcwd actually wrote.
    cwd.resize(std::strlen(cwd.c_str()));
    out = cwd;
    // A working directory of "/" already ends in a slash, so none is added.
    if (out.empty() || out.back() != '/')
        out += '/';
    while (path[0] == '.' && path[1] == '/')
        path += 2;
    out += path;
    return true;
}

// Setting -1 makes a second call on the same descriptor do nothing.
void close_fd(int &fd)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
}

} // namespace

extern "C" char *tbs_web_file_url(const char *path)
{
    if (!path || !*path) {
        errno = EINVAL;
        return nullptr;
    }
    std::string abs;
    if (!absolute_path(path, abs))
        return nullptr;
    static const char hex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : abs) {
        if (unreserved(c)) {
            url += (char)c;
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    char *r = (char *)std::malloc(url.size() + 1);
    if (!r) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memcpy(r, url.c_str(), url.size() + 1);
    return r;
}

extern "C" int tbs_web_display_url(const char *path, tbs_subprocess_t *proc, int **stdout_fd, int **stderr_fd)
{
    if (!proc) {
        errno = EINVAL;
        return 1;
    }
    // Reset before any failure, so a failed start leaves pid 0 and both descriptors at -1, and a
    // later check answers 1.
    proc->pid = 0;
    proc->stdout_fd = proc->stderr_fd = -1;
    proc->exit_status = 0;
    if (stdout_fd)
        *stdout_fd = &proc->stdout_fd;
    if (stderr_fd)
        *stderr_fd = &proc->stderr_fd;

    char *url = tbs_web_file_url(path);
    if (!url)
        return 1;
    const char *browser = std::getenv("BROWSER");
    if (!browser || !*browser)
        browser = "xdg-open";

    int out[2] = {-1, -1}, err[2] = {-1, -1};
    // If the second pipe2 fails, only the out pair is open; errno is saved because close may
    // change it.
    if (pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        int e = errno;
        close_fd(out[0]);
        close_fd(out[1]);
        std::free(url);
        errno = e;
        return 1;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // These actions run in the child in order. The dup2 copies on 1 and 2 lose close-on-exec,
    // while the original pipe ends close at exec.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    // The child starts with default signal dispositions and an open mask.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &all);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    char *argv[] = {const_cast<char *>(browser), url, nullptr};
    pid_t pid = 0;
    // posix_spawnp searches PATH and returns its error number instead of setting errno, hence
    // errno = rc below.
    int rc = posix_spawnp(&pid, browser, &actions, &attr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    std::free(url);
    // The parent drops the write ends so its reads see end-of-file once the child's copies close.
    close_fd(out[1]);
    close_fd(err[1]);
    if (rc != 0) {
        close_fd(out[0]);
        close_fd(err[0]);
        errno = rc;
        return 1;
    }
    proc->pid = pid;
    proc->stdout_fd = out[0];
    proc->stderr_fd = err[0];
    return 0;
}

// The pointers are refreshed on every call, even when the child has already ended.
extern "C" int tbs_web_check_subprocess(tbs_subprocess_t *proc, int **stdout_fd, int **stderr_fd)
{
    if (!proc)
        return 1;
    if (stdout_fd)
        *stdout_fd = &proc->stdout_fd;
    if (stderr_fd)
        *stderr_fd = &proc->stderr_fd;
    if (proc->pid > 0) {
        int status = 0;
        pid_t r;
        // WNOHANG keeps this from blocking; EINTR is retried, and r == 0 means the child still
        // runs.
        do {
            r = waitpid(proc->pid, &status, WNOHANG);
        } while (r < 0 && errno == EINTR);
        if (r == 0)
            return 0;
        // Reaped, or no longer our child (ECHILD): either way it has ended.
        proc->exit_status = r > 0 ? status : 0;
        proc->pid = 0;
    }
    // Also reached when pid is already 0, so later calls keep answering 1 without closing anything
    // twice.
    close_fd(proc->stdout_fd);
    close_fd(proc->stderr_fd);
    return 1;
}
