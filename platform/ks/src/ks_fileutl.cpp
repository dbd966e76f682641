// File utilities.
#include "ks/fileutl.h"
#include "ks_internal.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

const size_t kCopyBlock = 64 * 1024;

// Copies `text` into a buffer of `size` bytes; false when it was cut.
bool copy_cut(const std::string &text, char *out, int size)
{
    if (!out || size <= 0)
        return text.empty();
    size_t room = static_cast<size_t>(size) - 1;
    size_t n = text.size() < room ? text.size() : room;
    memcpy(out, text.data(), n);
    out[n] = '\0';
    return n == text.size();
}

int close_keeping_errno(int fd)
{
    int err = errno;
    close(fd);
    errno = err;
    return -1;
}

bool write_all(int fd, const char *data, size_t length)
{
    while (length > 0) {
        ssize_t n = write(fd, data, length);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        data += n;
        length -= static_cast<size_t>(n);
    }
    return true;
}

// Reads as much as fits, retrying short reads; -1 on error.
ssize_t read_full(int fd, char *data, size_t length)
{
    size_t got = 0;
    while (got < length) {
        ssize_t n = read(fd, data + got, length - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

int open_readable(const char *path)
{
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0)
        return close_keeping_errno(fd);
    if (S_ISDIR(st.st_mode)) {
        close(fd);
        errno = EISDIR;
        return -1;
    }
    return fd;
}

} // namespace

extern "C" {

int fileutl_stat(const char *path, int flag, fileutl_status_t *status)
{
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    struct stat st {};
    if ((flag ? stat(path, &st) : lstat(path, &st)) != 0)
        return -1;
    if (status) {
        status->type = S_ISREG(st.st_mode) ? FILEUTL_TYPE_REGULAR
            : S_ISDIR(st.st_mode)          ? FILEUTL_TYPE_DIRECTORY
            : S_ISLNK(st.st_mode)          ? FILEUTL_TYPE_LINK
                                           : FILEUTL_TYPE_OTHER;
        status->size = static_cast<unsigned long long>(st.st_size);
        status->size_low = static_cast<unsigned int>(status->size & 0xffffffffULL);
        status->size_high = static_cast<unsigned int>(status->size >> 32);
        status->mode = st.st_mode;
        status->uid = st.st_uid;
        status->mtime = st.st_mtime;
    }
    return 0;
}

// Sizes are kept in 32 bits by the engine: a file of 4 GiB or more is refused.
int fileutl_chk_large_file_overflow(unsigned int, unsigned int high, const char *path)
{
    if (high == 0)
        return 0;
    ks_internal::error("file \"%s\" is too large (4 GiB or more)\n", path ? path : "");
    return 1;
}

// The directory is everything before the last slash ("/" for a leaf at the
// root, empty for a bare leaf); the leaf everything after it. Answers 1
// when a part had to be cut to fit its buffer.
int fileutl_strip_leaf(const char *path, int dir_size, char *dir, int leaf_size, char *leaf)
{
    std::string p = path ? path : "";
#ifdef _WIN32
    size_t slash = p.find_last_of("/\\");
#else
    size_t slash = p.rfind('/');
#endif
    std::string d, l;
    if (slash == std::string::npos) {
        l = p;
    } else {
        d = slash == 0 ? "/" : p.substr(0, slash);
        l = p.substr(slash + 1);
    }
    bool whole = copy_cut(d, dir, dir_size);
    whole = copy_cut(l, leaf, leaf_size) && whole;
    return whole ? 0 : 1;
}

// Absolute and lexically clean ("." and ".." resolved, no repeated
// slashes); symbolic links are not followed. -1 when the current directory
// is unknown or the result does not fit.
int fileutl_abspn(const char *path, char *out, int size)
{
    if (!path || !out || size <= 0) {
        errno = EINVAL;
        return -1;
    }
    std::string full;
    if (path[0] != '/') {
        std::vector<char> cwd(PATH_MAX);
        if (!getcwd(cwd.data(), cwd.size()))
            return -1;
        full = cwd.data();
        full += '/';
    }
    full += path;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i < full.size()) {
        size_t j = full.find('/', i);
        if (j == std::string::npos)
            j = full.size();
        std::string part = full.substr(i, j - i);
        i = j + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (!parts.empty())
                parts.pop_back();
            continue;
        }
        parts.push_back(part);
    }
    std::string clean;
    for (const auto &part : parts) {
        clean += '/';
        clean += part;
    }
    if (clean.empty())
        clean.assign(1, '/');
    if (clean.size() + 1 > static_cast<size_t>(size)) {
        errno = ENAMETOOLONG;
        return -1;
    }
    memcpy(out, clean.c_str(), clean.size() + 1);
    return 0;
}

// The file is made by mkstemp: created exclusively, mode 0600. With a leaf
// the name keeps the leaf's stem and extension ("page.html" gives
// "page.XXXXXX.html") so that other programs recognise its type.
FILE *fileutl_tmpfile_ext(const char *dir, int, const char *leaf, char *path, int size)
{
    std::string d;
    if (dir && *dir) {
        d = dir;
    } else {
        const char *tmp = getenv("TMPDIR");
        d = (tmp && *tmp) ? tmp : "/tmp";
    }
    if (d.size() > 1 && d.back() == '/')
        d.pop_back();
    std::string name = "ks";
    std::string ext;
    if (leaf && *leaf) {
        std::string l = leaf;
        size_t slash = l.rfind('/');
        if (slash != std::string::npos)
            l = l.substr(slash + 1);
        size_t dot = l.rfind('.');
        if (dot != std::string::npos && dot > 0) {
            ext = l.substr(dot);
            l = l.substr(0, dot);
        }
        if (!l.empty())
            name = l;
    }
    std::string templ = (d == "/" ? "" : d) + "/" + name + ".XXXXXX" + ext;
    if (!path || size <= 0 || templ.size() + 1 > static_cast<size_t>(size)) {
        errno = ENAMETOOLONG;
        return nullptr;
    }
    std::vector<char> buffer(templ.begin(), templ.end());
    buffer.push_back('\0');
    int fd = mkostemps(buffer.data(), static_cast<int>(ext.size()), O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    FILE *stream = fdopen(fd, "w+");
    if (!stream) {
        int err = errno;
        unlink(buffer.data());
        close(fd);
        errno = err;
        return nullptr;
    }
    memcpy(path, buffer.data(), buffer.size());
    return stream;
}

// Every failure answers -4 with errno set. A destination created here is
// removed again when the copy fails; one that existed is left to the
// caller. Symbolic links are not followed at the destination, and a copy
// of a file onto itself is refused rather than truncating it.
int fileutl_cp(const char *source, const char *destination, int)
{
    if (!source || !destination) {
        errno = EINVAL;
        return -4;
    }
    int in = open_readable(source);
    if (in < 0)
        return -4;
    bool created = true;
    int out = open(destination, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (out < 0 && errno == EEXIST) {
        created = false;
        out = open(destination, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    }
    if (out < 0) {
        close_keeping_errno(in);
        return -4;
    }
    bool ok = true;
    struct stat si {
    }, so{};
    if (fstat(in, &si) != 0 || fstat(out, &so) != 0) {
        ok = false;
    } else if (si.st_dev == so.st_dev && si.st_ino == so.st_ino) {
        errno = EINVAL;
        ok = false;
    } else if (!created && S_ISREG(so.st_mode) && ftruncate(out, 0) != 0) {
        ok = false;
    }
    std::vector<char> block(kCopyBlock);
    while (ok) {
        ssize_t n = read(in, block.data(), block.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        ok = write_all(out, block.data(), static_cast<size_t>(n));
    }
    int err = errno;
    if (close(out) != 0 && ok) {
        err = errno;
        ok = false;
    }
    close(in);
    if (!ok) {
        if (created)
            unlink(destination);
        errno = err;
        return -4;
    }
    return 0;
}

// Answers 1 after a message when a file cannot be read.
int fileutl_cmp(const char *a, const char *b, int, int *same)
{
    const char *names[2] = {a, b};
    int fds[2] = {-1, -1};
    for (int i = 0; i < 2; i++) {
        fds[i] = names[i] ? open_readable(names[i]) : -1;
        if (fds[i] < 0) {
            int err = names[i] ? errno : EINVAL;
            ks_internal::error("cannot read \"%s\": %s\n", names[i] ? names[i] : "", strerror(err));
            if (i == 1)
                close(fds[0]);
            return 1;
        }
    }
    struct stat sa {
    }, sb{};
    int result = 0;
    bool equal = true;
    bool decided = false;
    if (fstat(fds[0], &sa) == 0 && fstat(fds[1], &sb) == 0) {
        if (sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino) {
            decided = true; // one file under two names
        } else if (S_ISREG(sa.st_mode) && S_ISREG(sb.st_mode) && sa.st_size != sb.st_size) {
            equal = false;
            decided = true;
        }
    }
    std::vector<char> ba(kCopyBlock), bb(kCopyBlock);
    while (!decided) {
        ssize_t na = read_full(fds[0], ba.data(), ba.size());
        ssize_t nb = na < 0 ? 0 : read_full(fds[1], bb.data(), bb.size());
        if (na < 0 || nb < 0) {
            ks_internal::error("cannot read \"%s\": %s\n", na < 0 ? a : b, strerror(errno));
            result = 1;
            break;
        }
        if (na != nb || memcmp(ba.data(), bb.data(), static_cast<size_t>(na)) != 0) {
            equal = false;
            break;
        }
        if (na == 0)
            break;
    }
    close(fds[0]);
    close(fds[1]);
    if (result == 0 && same)
        *same = equal ? 1 : 0;
    return result;
}

} // extern "C"
