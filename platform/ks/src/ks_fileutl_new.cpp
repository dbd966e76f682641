// New files that take their name only once they are whole: written beside
// their place under a temporary name, then given their name without
// replacing a file unless the caller asked for that. A signal that ends the
// process removes what is still unfinished (and whatever else was
// registered for that), so no run leaves half a file or a stray temporary
// behind.
#include "ks/fileutl.h"
#include "ks/pfm.h"
#include "ks/stg.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Paths that an ending signal removes. The handler may neither allocate
// nor lock, so it walks a list whose records are never freed: a record is
// claimed (free -> filling), filled, then published (filling -> used);
// the handler reads used ones only. A record freed again is taken by a
// later path that fits.
enum { FREE = 0, FILLING = 1, USED = 2 };
struct Doomed {
    Doomed *next = nullptr; // fixed once the record is in the list
    std::atomic<int> state{FREE};
    volatile sig_atomic_t folder = 0; // set by the handler: unlink met a folder
    bool has_id = false;
    dev_t dev = 0;
    ino_t ino = 0;
    time_t ctime_sec = 0;
    long ctime_nsec = 0;
    size_t capacity = 0;
    char *path = nullptr;
};
std::atomic<Doomed *> doomed{nullptr};
// The paths on the list; while any is, the ending signals left to their
// default have our handler, and with none left they have it no more.
int registered = 0;

std::atomic<fileutl_new_observer_t> observer{nullptr};

void identity_of(const struct stat &st, time_t &sec, long &nsec)
{
#ifdef _WIN32
    sec = st.st_ctime;
    nsec = 0;
#else
    sec = st.st_ctim.tv_sec;
    nsec = st.st_ctim.tv_nsec;
#endif
}

// Still the file that was registered (a file made under that name since
// may even reuse the inode number, not its change time).
bool still_ours(const Doomed &d)
{
    if (!d.has_id)
        return true;
    struct stat st;
    if (lstat(d.path, &st) != 0)
        return false;
    time_t sec = 0;
    long nsec = 0;
    identity_of(st, sec, nsec);
    return st.st_dev == d.dev && st.st_ino == d.ino && sec == d.ctime_sec && nsec == d.ctime_nsec;
}

// A signal's default action again (only calls that a handler may make).
void restore_default(int signal_number)
{
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal_number, &fallback, nullptr);
}

extern "C" void remove_doomed_and_end(int signal_number)
{
    for (Doomed *d = doomed.load(); d; d = d->next)
        if (d->state.load() == USED && still_ours(*d) && unlink(d->path) != 0 && errno == EISDIR)
            d->folder = 1;
    // Folders once what they held is gone.
    for (Doomed *d = doomed.load(); d; d = d->next)
        if (d->state.load() == USED && d->folder)
            rmdir(d->path);
    // End as the signal would have without us, so that the status tells
    // it: its default action takes it once this handler returns.
    restore_default(signal_number);
    raise(signal_number);
}

// Only the signals left to their default action, which ends the process,
// are taken, as each path is registered: one that is ignored (nohup, a
// background job, a write that is to fail instead) stays ignored, and one
// that the program or a tool around it catches stays theirs, since it
// need not end the run.
void take_signals()
{
    int count = 0;
    const int *ending = pfm_ending_signals(&count);
    // One clean-up at a time: another ending signal waits for it.
    sigset_t all_ending;
    sigemptyset(&all_ending);
    for (int i = 0; i < count; ++i)
        sigaddset(&all_ending, ending[i]);
    for (int i = 0; i < count; ++i) {
        struct sigaction now {};
        if (sigaction(ending[i], nullptr, &now) != 0 || now.sa_handler != SIG_DFL)
            continue;
#ifdef SA_SIGINFO
        if (now.sa_flags & SA_SIGINFO)
            continue;
#endif
        struct sigaction action {};
        action.sa_handler = remove_doomed_and_end;
        action.sa_mask = all_ending;
        action.sa_flags = SA_RESTART;
        sigaction(ending[i], &action, nullptr);
    }
}

// Back to their default once no path is left, unless the program set
// another disposition meanwhile.
void give_signals_back()
{
    int count = 0;
    const int *ending = pfm_ending_signals(&count);
    for (int i = 0; i < count; ++i) {
        struct sigaction now {};
        if (sigaction(ending[i], nullptr, &now) == 0 && now.sa_handler == remove_doomed_and_end)
            restore_default(ending[i]);
    }
}

// A free record with room for `length` bytes and the terminator, claimed;
// null when memory runs out.
Doomed *claim(size_t length)
{
    for (Doomed *d = doomed.load(); d; d = d->next) {
        int expected = FREE;
        if (d->capacity > length && d->state.compare_exchange_strong(expected, FILLING))
            return d;
    }
    auto *d = new (std::nothrow) Doomed;
    if (!d)
        return nullptr;
    d->capacity = length < 255 ? 256 : length + 1;
    d->path = new (std::nothrow) char[d->capacity];
    if (!d->path) {
        delete d;
        return nullptr;
    }
    d->state.store(FILLING);
    d->next = doomed.load();
    while (!doomed.compare_exchange_weak(d->next, d)) {}
    return d;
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

fileutl_new_t *fileutl_new_open(const char *path) { return fileutl_new_open_ext(path, 0); }

fileutl_new_t *fileutl_new_open_ext(const char *path, int flags)
{
    if (!path || !*path) {
        errno = ENOENT;
        return nullptr;
    }
    // The mode a plain creation with 0666 would give, or the mode of the
    // file that is replaced.
    mode_t mask = umask(0);
    umask(mask);
    mode_t mode = 0666 & ~mask;
    struct stat st;
    if (lstat(path, &st) == 0) {
        if (!(flags & FILEUTL_NEW_REPLACE)) {
            errno = EEXIST;
            return nullptr;
        }
        if (stat(path, &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
        if (S_ISREG(st.st_mode))
            mode = st.st_mode & 07777;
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
    file->mode = mode;
    file->flags = flags;
    if (!file->path || !file->temp_path) {
        release(file);
        errno = ENOMEM;
        return nullptr;
    }
    // Made and registered while no signal can come in between.
    pfm_inhibit();
    int fd = mkostemps(file->temp_path, 0, O_CLOEXEC);
    if (fd >= 0 && fileutl_remove_on_signal(file->temp_path, nullptr) != 0) {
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
    fchmod(fd, mode);
    file->stream = fdopen(fd, "wb");
    if (!file->stream) {
        int err = errno;
        close(fd);
        fileutl_new_discard(file);
        errno = err;
        return nullptr;
    }
    if (fileutl_new_observer_t watcher = observer.load())
        watcher(file->temp_path, file->path);
    return file;
}

int fileutl_new_commit(fileutl_new_t *file)
{
    if (!file)
        return 0;
    int result = 0;
    const bool replace = file->flags & FILEUTL_NEW_REPLACE;
    if (!close_stream(file) ||
        (replace ? rename(file->temp_path, file->path) : rename_without_replacing(file->temp_path, file->path)) != 0) {
        int err = errno;
        unlink(file->temp_path);
        errno = err;
        result = -1;
    }
    fileutl_keep_on_signal(file->temp_path);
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
    fileutl_keep_on_signal(file->temp_path);
    release(file);
    errno = err;
    return result;
}

int fileutl_remove_on_signal(const char *path, const struct stat *made)
{
    if (!path || !*path) {
        errno = EINVAL;
        return -1;
    }
    // A path registered again keeps its record and takes the new identity
    // (the handler passes it over for that moment).
    Doomed *d = nullptr;
    for (Doomed *r = doomed.load(); r && !d; r = r->next) {
        int expected = USED;
        if (std::strcmp(r->path, path) == 0 && r->state.compare_exchange_strong(expected, FILLING))
            d = r;
    }
    if (!d) {
        d = claim(std::strlen(path));
        if (!d) {
            errno = ENOMEM;
            return -1;
        }
        ++registered;
    }
    std::strcpy(d->path, path);
    d->has_id = made != nullptr;
    if (made) {
        d->dev = made->st_dev;
        d->ino = made->st_ino;
        identity_of(*made, d->ctime_sec, d->ctime_nsec);
    }
    d->folder = 0;
    d->state.store(USED);
    take_signals();
    return 0;
}

void fileutl_keep_on_signal(const char *path)
{
    if (!path)
        return;
    for (Doomed *d = doomed.load(); d; d = d->next)
        if (d->state.load() == USED && std::strcmp(d->path, path) == 0) {
            d->state.store(FREE);
            if (--registered == 0)
                give_signals_back();
            return;
        }
}

void fileutl_new_set_observer(fileutl_new_observer_t watcher) { observer.store(watcher); }

} // extern "C"
