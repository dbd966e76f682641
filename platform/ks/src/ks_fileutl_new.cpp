// New files that take their name only once they are whole: written beside
// their place under a temporary name, then given their name without ever
// replacing a file. A signal that ends the process removes what is still
// unfinished, so no run leaves half a file or a stray temporary behind.
#include "ks/fileutl.h"
#include "ks/pfm.h"
#include "ks/stg.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Temporary files not yet named or removed, for the signal handler: fixed
// slots, since a handler may neither allocate nor take locks.
struct Unfinished {
    volatile sig_atomic_t used;
    char path[4096];
};
Unfinished unfinished[8];

const int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP};
struct sigaction previous[sizeof kEndingSignals / sizeof kEndingSignals[0]];
bool handlers_installed = false;

extern "C" void remove_unfinished_and_end(int signal_number)
{
    for (Unfinished &u : unfinished)
        if (u.used)
            unlink(u.path);
    // End as the signal would have without us: its earlier disposition
    // takes it once this handler returns.
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i)
        if (kEndingSignals[i] == signal_number)
            sigaction(signal_number, &previous[i], nullptr);
    raise(signal_number);
}

// A signal that was ignored (nohup, a background job) stays ignored.
void install_handlers()
{
    if (handlers_installed)
        return;
    handlers_installed = true;
    for (size_t i = 0; i < sizeof kEndingSignals / sizeof kEndingSignals[0]; ++i) {
        if (sigaction(kEndingSignals[i], nullptr, &previous[i]) != 0 || previous[i].sa_handler == SIG_IGN)
            continue;
        struct sigaction action {};
        action.sa_handler = remove_unfinished_and_end;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        sigaction(kEndingSignals[i], &action, nullptr);
    }
}

bool remember(const char *path)
{
    size_t length = std::strlen(path);
    for (Unfinished &u : unfinished) {
        if (u.used)
            continue;
        if (length >= sizeof u.path) {
            errno = ENAMETOOLONG;
            return false;
        }
        std::memcpy(u.path, path, length + 1);
        u.used = 1;
        return true;
    }
    errno = EMFILE;
    return false;
}

void forget(const char *path)
{
    for (Unfinished &u : unfinished)
        if (u.used && std::strcmp(u.path, path) == 0)
            u.used = 0;
}

// ".leaf.XXXXXX" in the folder of `path`, so that the final step is a
// rename within one file system.
std::string temporary_template(const std::string &path)
{
#ifdef _WIN32
    size_t slash = path.find_last_of("/\\");
#else
    size_t slash = path.rfind('/');
#endif
    size_t leaf = slash == std::string::npos ? 0 : slash + 1;
    return path.substr(0, leaf) + "." + path.substr(leaf) + ".XXXXXX";
}

// Gives `from` the name `to` unless a file of that name exists.
int rename_without_replacing(const char *from, const char *to)
{
#ifdef RENAME_NOREPLACE
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
#endif
    // A file system without that rename: a second name, then the first goes.
    if (link(from, to) != 0)
        return -1;
    unlink(from);
    return 0;
}

void release(fileutl_new_t *file)
{
    stg_free(file->path);
    stg_free(file->temp_path);
    stg_free(file);
}

// Closes the stream; false with errno set when something written was lost.
bool close_stream(fileutl_new_t *file)
{
    if (!file->stream)
        return true;
    bool ok = std::fflush(file->stream) == 0 && !std::ferror(file->stream);
    int err = errno;
    if (std::fclose(file->stream) != 0 && ok) {
        ok = false;
        err = errno;
    }
    file->stream = nullptr;
    errno = err;
    return ok;
}

} // namespace

extern "C" {

fileutl_new_t *fileutl_new_open(const char *path)
{
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    struct stat st;
    if (lstat(path, &st) == 0) {
        errno = EEXIST;
        return nullptr;
    }
    auto *file = static_cast<fileutl_new_t *>(stg_malloc(sizeof(fileutl_new_t)));
    if (!file) {
        errno = ENOMEM;
        return nullptr;
    }
    std::memset(file, 0, sizeof *file);
    std::string temporary = temporary_template(path);
    file->path = stg_strdup(path);
    file->temp_path = stg_strdup(temporary.c_str());
    if (!file->path || !file->temp_path) {
        release(file);
        errno = ENOMEM;
        return nullptr;
    }
    install_handlers();
    // Made and remembered while no signal can come in between.
    pfm_inhibit();
    int fd = mkostemps(file->temp_path, 0, O_CLOEXEC);
    if (fd >= 0 && !remember(file->temp_path)) {
        int err = errno;
        unlink(file->temp_path);
        close(fd);
        errno = err;
        fd = -1;
    }
    pfm_enable();
    if (fd < 0) {
        int err = errno;
        release(file);
        errno = err;
        return nullptr;
    }
    // The mode a plain creation with 0666 would give.
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    file->stream = fdopen(fd, "wb");
    if (!file->stream) {
        int err = errno;
        close(fd);
        fileutl_new_discard(file);
        errno = err;
        return nullptr;
    }
    return file;
}

int fileutl_new_commit(fileutl_new_t *file)
{
    if (!file)
        return 0;
    int result = 0;
    if (!close_stream(file) || rename_without_replacing(file->temp_path, file->path) != 0) {
        int err = errno;
        unlink(file->temp_path);
        errno = err;
        result = -1;
    }
    forget(file->temp_path);
    release(file);
    return result;
}

int fileutl_new_discard(fileutl_new_t *file)
{
    if (!file)
        return 0;
    close_stream(file);
    int result = unlink(file->temp_path) == 0 || errno == ENOENT ? 0 : -1;
    int err = errno;
    forget(file->temp_path);
    release(file);
    errno = err;
    return result;
}

} // extern "C"
