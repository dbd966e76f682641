// Checks of the POSIX layer of the Windows build, run under wine by
// windows_build_test (GoogleTest is not built for Windows here). Prints one
// line per failed check and ends with the number of failures.
#include "nt/unix_nt.h"
#include "sys/mman.h"

#include <windows.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <string>
#include <sys/stat.h>

namespace {

// Counted by check and printed and returned by main at the end.
int failures = 0;

void check(bool ok, const char *what)
{
    if (!ok) {
        std::printf("FAILED: %s\n", what);
        ++failures;
    }
}

// Reads through the layer's fopen one character at a time. "<unreadable>" never equals an expected
// content, so an open failure fails the check that compares it.
std::string slurp(const char *path)
{
    std::string text;
    FILE *f = unix_nt_fopen(path, "r");
    if (!f)
        return "<unreadable>";
    int c;
    while ((c = std::fgetc(f)) != EOF)
        text += static_cast<char>(c);
    unix_nt_fclose(f);
    return text;
}

} // namespace

int main(int argc, char **argv)
{
    // argv[1] becomes the current directory, so every relative name below lands there. Usage
    // errors return 2, kept apart from the 1 of failed checks.
    if (argc != 2 || SetCurrentDirectoryA(argv[1]) == 0) {
        std::printf("usage: nt_layer_check <empty directory>\n");
        return 2;
    }

    // Descriptors are binary: line ends pass untouched both ways.
    int fd = unix_nt_open("lines", O_WRONLY | O_CREAT | O_EXCL, 0666);
    check(fd >= 0, "open creates a new file");
    // Five bytes "a\nb\r\n" carry both line-end forms, so any translation would change the count
    // or the content.
    check(_write(fd, "a\nb\r\n", 5) == 5, "write through the descriptor");
    check(unix_nt_close(fd) == 0, "close");
    check(slurp("lines") == "a\nb\r\n", "fopen reads the bytes as written");
    // errno is reset so a stale EEXIST cannot satisfy the check.
    errno = 0;
    check(unix_nt_open("lines", O_WRONLY | O_CREAT | O_EXCL, 0666) < 0 && errno == EEXIST,
          "open with O_EXCL refuses an existing file");

    // "x" is exclusive, "e" is accepted and ignored.
    FILE *f = unix_nt_fopen("lines", "wxe");
    // "lines" exists from the first step, so the exclusive mode must fail with EEXIST.
    check(f == nullptr && errno == EEXIST, "fopen \"wx\" refuses an existing file");
    f = unix_nt_fopen("fresh", "wxe");
    check(f != nullptr, "fopen \"wx\" creates a new file");
    if (f) {
        std::fputs("x\n", f);
        unix_nt_fclose(f);
    }
    check(slurp("fresh") == "x\n", "fopen writes binary");

    // Access: execute is asked as existence.
    check(unix_nt_access("lines", 4) == 0, "access R_OK");
    check(unix_nt_access("lines", 1) == 0, "access X_OK on an existing file");
    check(unix_nt_access("missing", 0) < 0 && errno == ENOENT, "access of a missing file");

    // A read-only file is removed as on POSIX.
    SetFileAttributesA("fresh", FILE_ATTRIBUTE_READONLY);
    check(unix_nt_unlink("fresh") == 0, "unlink removes a read-only file");
    check(unix_nt_access("fresh", 0) < 0, "the read-only file is gone");
    check(unix_nt_unlink("fresh") < 0 && errno == ENOENT, "unlink of a missing file");

    // File identity: same file equal, different files not.
    int a1 = unix_nt_open("lines", O_RDONLY), a2 = unix_nt_open(".\\lines", O_RDONLY);
    int b = unix_nt_open("other", O_RDWR | O_CREAT, 0600);
    struct stat s1, s2, s3;
    check(unix_nt_fstat(a1, &s1) == 0 && unix_nt_fstat(a2, &s2) == 0 && unix_nt_fstat(b, &s3) == 0, "fstat");
    check(s1.st_dev == s2.st_dev && s1.st_ino == s2.st_ino, "one file under two names is the same");
    check(!(s1.st_dev == s3.st_dev && s1.st_ino == s3.st_ino), "two files are not the same");
    // 5 is the byte count written at the start, which also shows that no line ends were added.
    check(s1.st_size == 5, "fstat size");
    char buffer[8] = {};
    // Offset 2 of "a\nb\r\n" is "b\r\n"; offset 5 is the end, so pread returns 0.
    check(unix_nt_pread(a1, buffer, 3, 2) == 3 && std::memcmp(buffer, "b\r\n", 3) == 0, "pread at an offset");
    check(unix_nt_pread(a1, buffer, 3, 5) == 0, "pread at the end");
    unix_nt_close(a1);
    unix_nt_close(a2);
    unix_nt_close(b);

    // Temporary names: the suffix stays, the file is new each time.
    char t1[] = "tmp.XXXXXX.html", t2[] = "tmp.XXXXXX.html", bad[] = "tmp.XXXXX";
    int f1 = unix_nt_mkostemps(t1, 5, 0), f2 = unix_nt_mkostemps(t2, 5, 0);
    check(f1 >= 0 && f2 >= 0 && std::strcmp(t1, t2) != 0, "mkostemps makes two new files");
    check(std::strcmp(t1 + 10, ".html") == 0 && std::strncmp(t1, "tmp.", 4) == 0, "mkostemps keeps the suffix");
    check(unix_nt_mkostemps(bad, 0, 0) < 0 && errno == EINVAL, "mkostemps refuses a template without XXXXXX");
    unix_nt_close(f1);
    unix_nt_close(f2);
    check(std::getenv("TMPDIR") && *std::getenv("TMPDIR"), "TMPDIR is set for the kernel services");

    // Lines of any length, the last without its end.
    f = unix_nt_fopen("long", "w");
    // 10000 'z' plus '\n' makes getline return 10001 with the newline at index 10000. "last" then
    // returns 4 with no newline, and the third call returns -1. The buffer and size are reused
    // across calls and freed once.
    std::string longline(10000, 'z');
    std::fprintf(f, "%s\nlast", longline.c_str());
    unix_nt_fclose(f);
    f = unix_nt_fopen("long", "r");
    char *line = nullptr;
    size_t size = 0;
    check(unix_nt_getline(&line, &size, f) == 10001 && line[10000] == '\n', "getline reads a long line");
    check(unix_nt_getline(&line, &size, f) == 4 && std::strcmp(line, "last") == 0, "getline reads an unended line");
    check(unix_nt_getline(&line, &size, f) == -1, "getline at the end");
    std::free(line);
    unix_nt_fclose(f);

    const char text[] = "abcabc";
    // In "abcabc" the last 'a' is at index 3.
    check(unix_nt_memrchr(text, 'a', 6) == text + 3, "memrchr finds the last");
    check(unix_nt_memrchr(text, 'z', 6) == nullptr, "memrchr without a match");
    check(unix_nt_strcasestr("Hello World", "WORLD") != nullptr, "strcasestr ignores case");
    check(unix_nt_wcwidth(L'a') == 1 && unix_nt_wcwidth(0x3042) == 2 && unix_nt_wcwidth(0x301) == 0,
          "wcwidth of narrow, wide and combining characters");

    // A mapping trimmed at both ends, as the hash tables do, then freed.
    const size_t page = 64 * 1024;
    char *block = static_cast<char *>(
        unix_nt_mmap(nullptr, 4 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    check(block != MAP_FAILED, "mmap of an anonymous block");
    if (block != MAP_FAILED) {
        block[0] = 1;
        check(unix_nt_munmap(block, page) == 0, "munmap of the head");
        check(unix_nt_munmap(block + 3 * page, page) == 0, "munmap of the tail");
        block[page] = 2;
        check(unix_nt_munmap(block + page, 2 * page) == 0, "munmap of the rest");
        MEMORY_BASIC_INFORMATION info;
        check(VirtualQuery(block, &info, sizeof info) != 0 && info.State == MEM_FREE,
              "the reservation is given back once empty");
    }
    // Descriptor 3 without MAP_ANONYMOUS asks for a file mapping, which must fail with ENODEV.
    check(unix_nt_mmap(nullptr, page, PROT_READ, MAP_PRIVATE, 3, 0) == MAP_FAILED && errno == ENODEV,
          "mmap of a file is refused");

    // windows_build_test expects exactly "0 failed" on this line, line ends aside.
    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
