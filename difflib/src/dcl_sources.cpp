// Sources: the text or the listing of a document, and writing them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dcl/dcl.h"
#include "dcl_internal.h"
#include "ks/stg.h"
#include "vexa/ddiff.h"

namespace {

std::string directory_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string leaf_of(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Mode of the finished file: an existing file's, else what the umask
// leaves of 0666.
mode_t result_mode(const char *path)
{
    struct stat st;
    if (stat(path, &st) == 0 && S_ISREG(st.st_mode))
        return st.st_mode & 07777;
    mode_t mask = umask(0);
    umask(mask);
    return 0666 & ~mask;
}

bool fail(DCL_Status &status, const char *path, int err)
{
    status.set(DCL_Status::WRITE_FAILED, std::strerror(err), path);
    return false;
}

// Writes everything; EINTR and short writes are retried.
bool write_all(int fd, const char *data, size_t size)
{
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= (size_t)n;
    }
    return true;
}

// Writes the text with its line ends converted for the style (1 CR LF to
// LF, 2 a lone LF to CR LF) a line at a time through a buffer of about a
// megabyte: no second copy of a large text.
bool write_with_line_ends(int fd, const std::string &text, int style)
{
    const size_t piece = 1 << 20;
    std::string out;
    out.reserve(std::min(text.size() + text.size() / 16, piece) + 2);
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', (size_t)(end - p)));
        if (!nl) {
            out.append(p, end);
            break;
        }
        out.append(p, nl > p && nl[-1] == '\r' ? nl - 1 : nl);
        out += style == DCL_Source::WRITE_CRLF ? "\r\n" : "\n";
        p = nl + 1;
        if (out.size() >= piece) {
            if (!write_all(fd, out.data(), out.size()))
                return false;
            out.clear();
        }
    }
    return write_all(fd, out.data(), out.size());
}

} // namespace

DCL_SizeLimitGuard::DCL_SizeLimitGuard()
{
    sigset_t xfsz, pending;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    pthread_sigmask(SIG_BLOCK, &xfsz, &m_saved);
    m_was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1;
}

DCL_SizeLimitGuard::~DCL_SizeLimitGuard()
{
    sigset_t xfsz, pending;
    sigemptyset(&xfsz);
    sigaddset(&xfsz, SIGXFSZ);
    if (!m_was_pending && sigpending(&pending) == 0 && sigismember(&pending, SIGXFSZ) == 1) {
        const struct timespec now = {0, 0};
        sigtimedwait(&xfsz, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &m_saved, nullptr);
}

bool dcl_replace_file(DCL_Status &status, const char *path, const std::function<bool(int fd, int &err)> &fill)
{
    DCL_SizeLimitGuard size_limit;
    if (!path || !*path) {
        status.set(DCL_Status::BAD_ARGUMENT, "No output path.", "");
        return false;
    }
    std::string target(path);
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        status.set(DCL_Status::NOT_REGULAR, "", path);
        return false;
    }
    std::string tmp = directory_of(target) + "/." + leaf_of(target) + ".XXXXXX";
    int fd = mkstemp(tmp.data());
    if (fd < 0)
        return fail(status, path, errno);
    int err = 0;
    bool ok = fill(fd, err);
    if (ok && fchmod(fd, result_mode(path)) != 0)
        ok = false, err = errno;
    if (ok && fsync(fd) != 0)
        ok = false, err = errno;
    if (close(fd) != 0 && ok)
        ok = false, err = errno;
    if (ok && rename(tmp.c_str(), path) != 0)
        ok = false, err = errno;
    if (!ok) {
        unlink(tmp.c_str());
        return fail(status, path, err ? err : EIO);
    }
    status.clear();
    return true;
}

long DCL_SourceFile::get_num_lines() const
{
    long n = (long)std::count(m_text.begin(), m_text.end(), '\n');
    return n + (m_text.empty() || m_text.back() == '\n' ? 0 : 1);
}

int DCL_SourceFile::write(DCL_Status &status, const char *path, int style) const
{
    const bool convert = style == WRITE_LF || style == WRITE_CRLF;
    return dcl_replace_file(status, path, [&](int fd, int &err) {
        if (convert ? write_with_line_ends(fd, m_text, style) : write_all(fd, m_text.data(), m_text.size()))
            return true;
        err = errno;
        return false;
    });
}

void DCL_DirItem::get_attrs(PLOX_CString &name, int &type, PLOX_CString &user, PLOX_CTime &time,
                            PLOX_CString &link) const
{
    name = m_data.name.c_str();
    type = m_data.type;
    user = m_data.user.c_str();
    time = PLOX_CTime((time_t)m_data.time);
    link = m_data.link.c_str();
}

void DCL_DirItem::set_attrs(const char *name, int type, const char *user, const PLOX_CTime &time, const char *link)
{
    m_data.name = name ? name : "";
    m_data.type = type;
    m_data.user = user ? user : "";
    m_data.time = (long)time.GetTime();
    m_data.link = link ? link : "";
}

void DCL_DirItem::set_empty() { m_data = DCL_DirEntryData(); }

DCL_DirItem *DCL_SourceDir::get_item(int i)
{
    return i >= 0 && i < (int)m_items.size() ? &m_items[(size_t)i] : nullptr;
}

const DCL_DirItem *DCL_SourceDir::get_item(int i) const
{
    return i >= 0 && i < (int)m_items.size() ? &m_items[(size_t)i] : nullptr;
}

void DCL_SourceDir::add_item_at(int i, const DCL_DirItem &item)
{
    if (i < 0)
        i = 0;
    if (i > (int)m_items.size())
        i = (int)m_items.size();
    m_items.insert(m_items.begin() + i, item);
}

void DCL_SourceDir::delete_item(int i)
{
    if (i >= 0 && i < (int)m_items.size())
        m_items.erase(m_items.begin() + i);
}

int DCL_SourceDir::write(DCL_Status &status, const char *path, int) const
{
    DCL_SizeLimitGuard size_limit;
    // The coded-file writer creates its file itself and never over an
    // existing one: it writes into a fresh directory beside the target, and
    // the finished file is renamed into place.
    if (!m_build_failed.is_ok()) {
        status = m_build_failed;
        return 0;
    }
    if (!path || !*path) {
        status.set(DCL_Status::BAD_ARGUMENT, "No output path.", "");
        return 0;
    }
    struct stat st;
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        status.set(DCL_Status::NOT_REGULAR, "", path);
        return 0;
    }
    std::string target(path);
    std::string dir = directory_of(target) + "/." + leaf_of(target) + ".XXXXXX";
    if (!mkdtemp(dir.data())) {
        fail(status, path, errno);
        return 0;
    }
    std::string tmp = dir + "/" + leaf_of(target);
    DCL_MessageCapture capture;
    stg_area_t *pool = stg_create_area(1024);
    bool ok = pool != nullptr;
    int err = 0; // the system's error where the writer met one
    ddiff_coded_file_t *file = nullptr;
    char *title = pool ? stg_area_strdup(pool, m_title.empty() ? path : m_title.c_str()) : nullptr;
    if (ok && title && ddiff_open_coded_file(tmp.c_str(), pool, 1, &title, &file) == 0) {
        for (const auto &item : m_items) {
            const DCL_DirEntryData &d = item.data();
            if (d.type < 0 || d.type > 2)
                continue;
            ddiff_entry_t e{};
            e.name = const_cast<char *>(d.name.c_str());
            e.object = const_cast<char *>(d.object.c_str());
            e.kind = d.type;
            e.link_text = d.link.empty() ? nullptr : const_cast<char *>(d.link.c_str());
            e.dir_index = 0;
            e.time = (int)d.time;
            e.attribute = const_cast<char *>(d.user.c_str());
            errno = 0;
            if (ddiff_write_coded_file(file, &e)) {
                ok = false;
                err = errno;
                break;
            }
        }
        errno = 0;
        if (ddiff_close_coded_file(file) && ok) {
            ok = false;
            err = errno;
        }
    } else {
        ok = false;
        err = errno;
    }
    stg_delete_area(&pool);
    if (ok) {
        mode_t mode = result_mode(path);
        ok = chmod(tmp.c_str(), mode) == 0 && rename(tmp.c_str(), path) == 0;
        err = errno;
    }
    std::string messages = capture.finish();
    unlink(tmp.c_str());
    rmdir(dir.c_str());
    if (!ok) {
        // The system's reason (a full disk, a size limit) says more than
        // the writer's own message.
        status.set(DCL_Status::WRITE_FAILED,
                   err || messages.empty() ? std::strerror(err ? err : EIO) : messages.c_str(), path);
        return 0;
    }
    status.clear();
    return 1;
}
