// LIBZORVANT: POSIX calls of the Windows build over the C runtime and Win32.
#include "nt/unix_nt.h"
#include "sys/mman.h"

#include <windows.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <map>
#include <string>
#include <utility>
#include <sys/stat.h>

namespace {

// The runtime refuses X_OK; a file that exists is as runnable as it gets.
const int ACCESS_EXECUTE = 1;

// Temporary files go where Windows keeps them unless TMPDIR says otherwise;
// the kernel services' default of /tmp does not exist here.
struct TemporaryDirectory {
    // Runs during static initialization as the constructor of temporary_directory; an existing
    // non-empty TMPDIR is left alone.
    TemporaryDirectory()
    {
        const char *tmp = std::getenv("TMPDIR");
        if (tmp && *tmp)
            return;
        char path[MAX_PATH + 1];
        DWORD n = GetTempPathA(sizeof path, path);
        // 0 is a failure and a value above MAX_PATH is the size the path would need, so both leave
        // TMPDIR unset.
        if (n == 0 || n > MAX_PATH)
            return;
        // Trailing separators are dropped, but a root such as "C:\" keeps its own: "C:\Temp\"
        // becomes "C:\Temp".
        while (n > 3 && (path[n - 1] == '\\' || path[n - 1] == '/'))
            path[--n] = '\0';
        _putenv_s("TMPDIR", path);
    }
} temporary_directory;

// The mask recorded by unix_nt_sigprocmask, one bit per signal number; in this file only that
// function reads it.
unix_nt_sigset_t blocked_signals = 0;

// The signals passed on to std::signal by unix_nt_sigaction; any other number is accepted there
// without effect.
bool runtime_signal(int signal_number)
{
    switch (signal_number) {
    case SIGINT:
    case SIGILL:
    case SIGFPE:
    case SIGSEGV:
    case SIGTERM:
    case SIGBREAK:
    case SIGABRT: return true;
    default: return false;
    }
}

} // namespace

extern "C" {

int unix_nt_open(const char *path, int flags, ...)
{
    int mode = 0;
    // The mode argument is present only with O_CREAT, so the variadic list is read only then.
    if (flags & O_CREAT) {
        va_list args;
        va_start(args, flags);
        mode = va_arg(args, int);
        va_end(args);
    }
    // Permission bits beyond read and write mean nothing to the runtime.
    int pmode = ((mode & 0400) ? _S_IREAD : 0) | ((mode & 0200) ? _S_IWRITE : 0);
    // Example: 0600 gives read and write, 0444 gives read only, and 0 still creates a readable
    // file.
    if (flags & O_CREAT && pmode == 0)
        pmode = _S_IREAD;
    return _open(path, flags | _O_BINARY | _O_NOINHERIT, pmode);
}

int unix_nt_close(int fd) { return _close(fd); }

FILE *unix_nt_fopen(const char *path, const char *mode)
{
    // "e" (close on exec) has no meaning here; "x" (exclusive) is done
    // through the open flags; every stream is binary.
    std::string m;
    bool exclusive = false;
    for (const char *p = mode; *p; ++p) {
        if (*p == 'e' || *p == 'b' || *p == 't')
            continue;
        if (*p == 'x') {
            exclusive = true;
            continue;
        }
        m += *p;
    }
    m += 'b';
    if (!exclusive)
        return std::fopen(path, m.c_str());
    // Exclusive opens use O_EXCL so an existing file fails with EEXIST: "wx" becomes "wb" with
    // create, exclusive and write-only flags, and "w+x" opens read-write.
    int flags = _O_CREAT | _O_EXCL | (m.find('+') != std::string::npos ? _O_RDWR : _O_WRONLY);
    if (m[0] == 'a')
        flags |= _O_APPEND;
    int fd = unix_nt_open(path, flags, 0666);
    if (fd < 0)
        return nullptr;
    FILE *stream = _fdopen(fd, m.c_str());
    // The file was just created by this call, so it is removed again when no stream can be made;
    // the errno from _fdopen is kept.
    if (!stream) {
        int err = errno;
        _close(fd);
        _unlink(path);
        errno = err;
    }
    return stream;
}

int unix_nt_fclose(FILE *stream) { return std::fclose(stream); }

// Mode bit 1, execute, is dropped because the runtime rejects it; a file that exists passes.
int unix_nt_access(const char *path, int mode) { return _access(path, mode & ~ACCESS_EXECUTE); }

int unix_nt_unlink(const char *path)
{
    if (_unlink(path) == 0)
        return 0;
    // A read-only file is removed as on POSIX, where only the directory's
    // permission counts.
    if (errno != EACCES)
        return -1;
    DWORD attributes = GetFileAttributesA(path);
    // Only a read-only file that is not a directory gets the second try; anything else keeps the
    // EACCES.
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_READONLY) ||
        (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        errno = EACCES;
        return -1;
    }
    SetFileAttributesA(path, attributes & ~FILE_ATTRIBUTE_READONLY);
    if (_unlink(path) == 0)
        return 0;
    int err = errno;
    SetFileAttributesA(path, attributes);
    errno = err;
    return -1;
}

int unix_nt_mkostemps(char *path_template, int suffix_length, int flags)
{
    size_t length = std::strlen(path_template);
    // The template needs six X characters just before a suffix of suffix_length bytes, as in
    // "logXXXXXX.txt" with a suffix of 4.
    if (suffix_length < 0 || length < static_cast<size_t>(suffix_length) + 6) {
        errno = EINVAL;
        return -1;
    }
    char *x = path_template + length - suffix_length - 6;
    if (std::strncmp(x, "XXXXXX", 6) != 0) {
        errno = EINVAL;
        return -1;
    }
    static const char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    static unsigned long long counter = 0;
    // Up to 1000 names are tried; only EEXIST leads to another try, and a success or any other
    // failure returns at once.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        LARGE_INTEGER now;
        QueryPerformanceCounter(&now);
        // The timer, a call counter and the process id feed the six letters, each picked by the
        // value modulo 36.
        unsigned long long v = static_cast<unsigned long long>(now.QuadPart) * 6364136223846793005ULL +
            (++counter << 20) + GetCurrentProcessId();
        for (int i = 0; i < 6; ++i) {
            x[i] = letters[v % 36];
            v /= 36;
        }
        // O_APPEND is the only caller flag kept; the file is created exclusively, opened for
        // reading and writing, with mode 0600.
        int fd = unix_nt_open(path_template, _O_RDWR | _O_CREAT | _O_EXCL | (flags & _O_APPEND), 0600);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    errno = EEXIST;
    return -1;
}

unix_nt_ssize_t unix_nt_pread(int fd, void *buffer, size_t size, long long offset)
{
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    if (handle == INVALID_HANDLE_VALUE) {
        errno = EBADF;
        return -1;
    }
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset & 0xffffffffULL);
    at.OffsetHigh = static_cast<DWORD>(static_cast<unsigned long long>(offset) >> 32);
    // One call asks for at most 1 GiB, so a larger size returns a short count and callers must
    // loop.
    DWORD want = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD got = 0;
    // The offset is passed through OVERLAPPED; reading at or past the end reports
    // ERROR_HANDLE_EOF, which maps to 0.
    if (!ReadFile(handle, buffer, want, &got, &at)) {
        if (GetLastError() == ERROR_HANDLE_EOF)
            return 0;
        errno = EIO;
        return -1;
    }
    return got;
}

// Accepts every command and does nothing, so F_SETFL with O_NONBLOCK, which the Windows build
// defines as 0, succeeds.
int unix_nt_fcntl(int, int, ...) { return 0; }

int unix_nt_fstat(int fd, struct stat *status)
{
    if (fstat(fd, status) != 0)
        return -1;
    // Each file met gets a number of its own; a descriptor that is not a
    // disk file gets a new one every time, so that it equals nothing.
    static std::map<std::pair<unsigned long, unsigned long long>, unsigned> files;
    static unsigned next = 1;
    BY_HANDLE_FILE_INFORMATION info;
    HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    unsigned number;
    // A disk file is keyed by volume serial number and file index, so two descriptors of one file
    // get the same number.
    if (handle != INVALID_HANDLE_VALUE && GetFileType(handle) == FILE_TYPE_DISK &&
        GetFileInformationByHandle(handle, &info)) {
        auto key = std::make_pair(static_cast<unsigned long>(info.dwVolumeSerialNumber),
                                  (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow);
        auto found = files.find(key);
        if (found == files.end())
            found = files.emplace(key, next++).first;
        number = found->second;
    } else {
        number = next++;
    }
    // st_ino is 16 bits wide here: the rest of the number goes to st_dev.
    status->st_ino = static_cast<decltype(status->st_ino)>(number & 0xffff);
    // Example: number 70000 is stored as st_ino 4464 and st_dev 1, since 70000 = 65536 + 4464.
    status->st_dev = static_cast<decltype(status->st_dev)>(number >> 16);
    return 0;
}

int unix_nt_fchmod(int, int) { return 0; }

int unix_nt_link(const char *from, const char *to)
{
    // CreateHardLinkA takes the new name first, hence to before from.
    if (CreateHardLinkA(to, from, nullptr))
        return 0;
    switch (GetLastError()) {
    case ERROR_ALREADY_EXISTS:
    case ERROR_FILE_EXISTS: errno = EEXIST; break;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
    case ERROR_ACCESS_DENIED: errno = EACCES; break;
    default: errno = EPERM; break; // a file system without hard links
    }
    return -1;
}

void *unix_nt_memrchr(const void *block, int byte, size_t size)
{
    const unsigned char *p = static_cast<const unsigned char *>(block);
    while (size > 0) {
        --size;
        if (p[size] == static_cast<unsigned char>(byte))
            return const_cast<unsigned char *>(p + size);
    }
    return nullptr;
}

char *unix_nt_strcasestr(const char *haystack, const char *needle)
{
    size_t n = std::strlen(needle);
    for (const char *p = haystack; *p; ++p)
        if (_strnicmp(p, needle, n) == 0)
            return const_cast<char *>(p);
    // An empty needle matches at the start, even in an empty haystack, which the loop never
    // enters.
    return n == 0 ? const_cast<char *>(haystack) : nullptr;
}

unix_nt_ssize_t unix_nt_getline(char **line, size_t *size, FILE *stream)
{
    if (!line || !size || !stream) {
        errno = EINVAL;
        return -1;
    }
    size_t length = 0;
    for (;;) {
        int c = std::fgetc(stream);
        if (c == EOF)
            break;
        // Grows before each byte so there is room for it and the closing NUL: a buffer under 128
        // bytes becomes 128, and a larger one doubles.
        if (length + 2 > *size || !*line) {
            size_t room = *size < 128 ? 128 : *size * 2;
            char *grown = static_cast<char *>(std::realloc(*line, room));
            if (!grown) {
                errno = ENOMEM;
                return -1;
            }
            *line = grown;
            *size = room;
        }
        (*line)[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    // End of file with nothing read gives -1, as does a read error; a last line without a newline
    // is returned as it is.
    if (length == 0)
        return -1;
    (*line)[length] = '\0';
    return static_cast<unix_nt_ssize_t>(length);
}

int unix_nt_wcwidth(wchar_t ch)
{
    unsigned c = static_cast<unsigned>(ch);
    if (c == 0)
        return 0;
    if (c < 0x20 || (c >= 0x7f && c < 0xa0))
        return -1;
    if ((c >= 0x300 && c < 0x370) || (c >= 0x200b && c <= 0x200f))
        return 0;
    // East Asian wide and full-width ranges.
    if ((c >= 0x1100 && c <= 0x115f) || (c >= 0x2e80 && c <= 0xa4cf && c != 0x303f) || (c >= 0xac00 && c <= 0xd7a3) ||
        (c >= 0xf900 && c <= 0xfaff) || (c >= 0xfe30 && c <= 0xfe4f) || (c >= 0xff00 && c <= 0xff60) ||
        (c >= 0xffe0 && c <= 0xffe6))
        return 2;
    return 1;
}

struct tm *unix_nt_localtime_r(const time_t *t, struct tm *out) { return localtime_s(out, t) == 0 ? out : nullptr; }

const char *unix_nt_program_short_name(void)
{
    static char name[MAX_PATH + 1];
    // Worked out on the first call and kept: "C:\bin\Tool.EXE" gives "Tool".
    if (!name[0]) {
        char path[MAX_PATH + 1];
        DWORD n = GetModuleFileNameA(nullptr, path, MAX_PATH);
        path[n <= MAX_PATH ? n : MAX_PATH] = '\0';
        const char *leaf = path;
        for (const char *p = path; *p; ++p)
            if (*p == '\\' || *p == '/')
                leaf = p + 1;
        std::strncpy(name, leaf, MAX_PATH);
        size_t len = std::strlen(name);
        if (len > 4 && _stricmp(name + len - 4, ".exe") == 0)
            name[len - 4] = '\0';
    }
    return name;
}

unix_nt_uid_t unix_nt_geteuid(void) { return 0; }

int unix_nt_sigaction(int signal_number, const struct unix_nt_sigaction *action, struct unix_nt_sigaction *old)
{
    if (old)
        std::memset(old, 0, sizeof *old);
    if (!runtime_signal(signal_number) || !action)
        return 0;
    return std::signal(signal_number, action->sa_handler) == SIG_ERR ? -1 : 0;
}

int unix_nt_sigprocmask(int how, const unix_nt_sigset_t *set, unix_nt_sigset_t *old)
{
    // Only recorded: the signals that the runtime raises arrive on their
    // own thread and are not held back.
    if (old)
        *old = blocked_signals;
    if (set) {
        // 0, 1 and 2 are SIG_BLOCK, SIG_UNBLOCK and SIG_SETMASK of the Windows build; any other
        // how replaces the mask.
        if (how == 0)
            blocked_signals |= *set;
        else if (how == 1)
            blocked_signals &= ~*set;
        else
            blocked_signals = *set;
    }
    return 0;
}

int unix_nt_sigemptyset(unix_nt_sigset_t *set)
{
    *set = 0;
    return 0;
}

int unix_nt_sigaddset(unix_nt_sigset_t *set, int signal_number)
{
    // Bits 1 to 63 fit the 64-bit set; 0 and 64 or more are refused.
    if (signal_number <= 0 || signal_number >= 64) {
        errno = EINVAL;
        return -1;
    }
    *set |= 1ULL << signal_number;
    return 0;
}

void *unix_nt_mmap(void *address, size_t length, int protection, int flags, int fd, long long)
{
    // Only a fresh anonymous mapping with no descriptor and no address hint is supported; the
    // offset is not used.
    if (!(flags & MAP_ANONYMOUS) || fd != -1 || address != nullptr || length == 0) {
        errno = ENODEV;
        return MAP_FAILED;
    }
    // PROT_WRITE implies read access; PROT_NONE gives a committed block that cannot be touched.
    DWORD access = (protection & PROT_WRITE) ? PAGE_READWRITE
        : (protection & PROT_READ)           ? PAGE_READONLY
                                             : PAGE_NOACCESS;
    void *block = VirtualAlloc(nullptr, length, MEM_RESERVE | MEM_COMMIT, access);
    if (!block) {
        errno = ENOMEM;
        return MAP_FAILED;
    }
    return block;
}

int unix_nt_munmap(void *address, size_t length)
{
    MEMORY_BASIC_INFORMATION info;
    if (length == 0 || VirtualQuery(address, &info, sizeof info) == 0 || info.State == MEM_FREE) {
        errno = EINVAL;
        return -1;
    }
    char *base = static_cast<char *>(info.AllocationBase);
    // The pages are decommitted first; the reservation is released only when a walk over every
    // region of the same allocation finds none still committed.
    if (!VirtualFree(address, length, MEM_DECOMMIT)) {
        errno = EINVAL;
        return -1;
    }
    for (char *p = base; VirtualQuery(p, &info, sizeof info) != 0 && info.AllocationBase == base; p += info.RegionSize)
        if (info.State == MEM_COMMIT)
            return 0;
    VirtualFree(base, 0, MEM_RELEASE);
    return 0;
}

unsigned int unix_nt_sleep(unsigned int seconds)
{
    // Always returns 0, as if the whole time had been slept.
    Sleep(seconds * 1000U);
    return 0;
}

} // extern "C"
