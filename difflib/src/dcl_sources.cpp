// Sources: the text or the listing of a document, and writing them.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "dcl/dcl.h"
#include "dcl_internal.h"
#include "ks/fileutl.h"
#include "ks/pfm.h"
#include "ks/stg.h"
#include "vexa/ddiff.h"

namespace {

// Records the system's error text for `path` as a write failure and returns false, so callers can
// return its result directly.
bool fail(DCL_Status &status, const char *path, int err)
{
    status.set(DCL_Status::WRITE_FAILED, std::strerror(err), path);
    return false;
}

// Writes everything; EINTR and short writes are retried.
bool write_all(int fd, const char *data, size_t size)
{
    // On any error other than EINTR, errno is left as `write` set it; callers read it right after
    // a false return.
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
    // Reserves room for the text plus a sixteenth for added CRs, capped at one piece; a small text
    // then fits without regrowing.
    out.reserve(std::min(text.size() + text.size() / 16, piece) + 2);
    const char *p = text.data();
    const char *end = p + text.size();
    while (p < end) {
        const char *nl = static_cast<const char *>(std::memchr(p, '\n', (size_t)(end - p)));
        if (!nl) {
            out.append(p, end);
            break;
        }
        // Drops a CR just before the LF, so CR LF and lone LF both become a bare line before the
        // style's end is added: "a\r\nb\nc" gives "a\r\nb\r\nc" for WRITE_CRLF and "a\nb\nc" for
        // WRITE_LF, and a last line with no LF is written as it is.
        out.append(p, nl > p && nl[-1] == '\r' ? nl - 1 : nl);
        out += style == DCL_Source::WRITE_CRLF ? "\r\n" : "\n";
        p = nl + 1;
        // Flushes once the buffer reaches a megabyte; lines are never split, so one longer line
        // makes the buffer grow past it.
        if (out.size() >= piece) {
            if (!write_all(fd, out.data(), out.size()))
                return false;
            out.clear();
        }
    }
    // Writes whatever remains, possibly nothing.
    return write_all(fd, out.data(), out.size());
}

} // namespace

bool dcl_write_new_file(DCL_Status &status, const char *path, int replace,
                        const std::function<bool(fileutl_new_t *file, int &err)> &fill)
{
    pfm_xfsz_guard size_limit;
    // Refused for both a null and an empty path.
    if (!path || !*path) {
        status.set(DCL_Status::BAD_ARGUMENT, "No output path.", "");
        return false;
    }
    struct stat st;
    // An existing directory, device or other non-regular file is refused before any temporary file
    // is made; a path that does not exist yet passes.
    if (stat(path, &st) == 0 && !S_ISREG(st.st_mode)) {
        status.set(DCL_Status::NOT_REGULAR, "", path);
        return false;
    }
    // The name taken, at the start or meanwhile, unless it was to be
    // replaced; else the system's reason.
    auto refused = [&](int err) {
        if (err == EEXIST && !replace)
            status.set(DCL_Status::EXISTS, std::strerror(EEXIST), path);
        else
            fail(status, path, err);
        return false;
    };
    // The new file only takes the name on commit; with replace set, the commit may overwrite an
    // existing file.
    fileutl_new_t *file = fileutl_new_open_ext(path, replace ? FILEUTL_NEW_REPLACE : 0);
    if (!file)
        return refused(errno);
    int err = 0;
    bool ok = fill(file, err);
    // fsync runs only while the callback leaves the stream open; a callback that closed it and set
    // it to null skips this step.
    if (ok && file->stream && fsync(fileno(file->stream)) != 0)
        ok = false, err = errno;
    if (!ok) {
        fileutl_new_discard(file);
        // A failure that reported no errno is given as EIO.
        return fail(status, path, err ? err : EIO);
    }
    // The name can be taken between the stat check and the commit; refused turns EEXIST into
    // EXISTS when not replacing.
    if (fileutl_new_commit(file) != 0)
        return refused(errno);
    status.clear();
    return true;
}

long DCL_SourceFile::get_num_lines() const
{
    // Counts LFs plus one for a final unterminated line: "a\nb" and "a\nb\n" both give 2, and ""
    // gives 0.
    long n = (long)std::count(m_text.begin(), m_text.end(), '\n');
    return n + (m_text.empty() || m_text.back() == '\n' ? 0 : 1);
}

int DCL_SourceFile::write(DCL_Status &status, const char *path, int style, int replace) const
{
    // Any other style value writes the text byte for byte.
    const bool convert = style == WRITE_LF || style == WRITE_CRLF;
    return dcl_write_new_file(status, path, replace, [&](fileutl_new_t *file, int &err) {
        const int fd = fileno(file->stream);
        if (convert ? write_with_line_ends(fd, m_text, style) : write_all(fd, m_text.data(), m_text.size()))
            return true;
        // Taken right after the failed write, so the status carries that call's system reason.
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
    // Null strings are stored as empty ones; the time is kept as a long.
    m_data.name = name ? name : "";
    m_data.type = type;
    m_data.user = user ? user : "";
    m_data.time = (long)time.GetTime();
    m_data.link = link ? link : "";
}

void DCL_DirItem::set_empty() { m_data = DCL_DirEntryData(); }

DCL_DirItem *DCL_SourceDir::get_item(int i)
{
    // An index out of range gives nullptr rather than an error; the pointer lasts only until the
    // list changes.
    return i >= 0 && i < (int)m_items.size() ? &m_items[(size_t)i] : nullptr;
}

const DCL_DirItem *DCL_SourceDir::get_item(int i) const
{
    return i >= 0 && i < (int)m_items.size() ? &m_items[(size_t)i] : nullptr;
}

void DCL_SourceDir::add_item_at(int i, const DCL_DirItem &item)
{
    // Out-of-range positions are clamped: -3 inserts at the front, and 10 in a list of 4 appends.
    if (i < 0)
        i = 0;
    if (i > (int)m_items.size())
        i = (int)m_items.size();
    m_items.insert(m_items.begin() + i, item);
}

void DCL_SourceDir::delete_item(int i)
{
    // An index out of range leaves the list unchanged.
    if (i >= 0 && i < (int)m_items.size())
        m_items.erase(m_items.begin() + i);
}

int DCL_SourceDir::write(DCL_Status &status, const char *path, int, int replace) const
{
    // A failure saved while building the listing is returned as it is, and no file is touched.
    if (!m_build_failed.is_ok()) {
        status = m_build_failed;
        return 0;
    }
    DCL_MessageCapture capture;
    std::string messages;
    bool writer_failed = false;
    int writer_err = 0;
    bool written = dcl_write_new_file(status, path, replace, [&](fileutl_new_t *file, int &err) {
        // The coded-file writer makes its file itself, never over one that
        // exists: it takes the temporary name over, which stays registered
        // for removal all along.
        std::fclose(file->stream);
        // With the stream null, dcl_write_new_file skips its fsync after this callback returns.
        file->stream = nullptr;
        unlink(file->temp_path);
        stg_area_t *pool = stg_create_area(1024);
        bool ok = pool != nullptr;
        ddiff_coded_file_t *coded = nullptr;
        // Without a title, the output path is used; the copy lives in the pool handed to the coded
        // writer.
        char *title = pool ? stg_area_strdup(pool, m_title.empty() ? path : m_title.c_str()) : nullptr;
        // Cleared so that a call failing without setting errno leaves err at 0, which later lets
        // the writer's captured messages become the status.
        errno = 0;
        if (ok && title && ddiff_open_coded_file(file->temp_path, pool, 1, &title, &coded) == 0) {
            for (const auto &item : m_items) {
                const DCL_DirEntryData &d = item.data();
                // Only types 0 to 2 are written; entries of any other type are left out without
                // notice.
                if (d.type < 0 || d.type > 2)
                    continue;
                ddiff_entry_t e{};
                e.name = const_cast<char *>(d.name.c_str());
                e.object = const_cast<char *>(d.object.c_str());
                e.kind = d.type;
                e.link_text = d.link.empty() ? nullptr : const_cast<char *>(d.link.c_str());
                e.dir_index = 0;
                // The stored long time is narrowed to int here.
                e.time = (int)d.time;
                e.attribute = const_cast<char *>(d.user.c_str());
                errno = 0;
                if (ddiff_write_coded_file(coded, &e)) {
                    ok = false;
                    err = errno;
                    break;
                }
            }
            errno = 0;
            // Closed even after a failed entry; a close error is recorded only if nothing failed
            // before, so err keeps the first reason.
            if (ddiff_close_coded_file(coded) && ok) {
                ok = false;
                err = errno;
            }
        } else {
            ok = false;
            err = errno;
        }
        // The pool is freed on every path, success or failure.
        stg_delete_area(&pool);
        // The coded file was created by another writer, so it is given the mode the new-file
        // helper chose.
        if (ok && chmod(file->temp_path, file->mode) != 0)
            ok = false, err = errno;
        // Messages are collected whether or not the writer failed; they are used only when it
        // failed without an errno.
        messages = capture.finish();
        writer_failed = !ok;
        writer_err = err;
        return ok;
    });
    // The system's reason (a full disk, a size limit) says more than the
    // writer's own message; without one, the writer's.
    if (!written && writer_failed && !writer_err && !messages.empty())
        status.set(DCL_Status::WRITE_FAILED, messages.c_str(), path);
    return written ? 1 : 0;
}
