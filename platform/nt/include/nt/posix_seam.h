/* The one seam of the Windows build: included ahead of every source file
 * (-include), it takes in the runtime's headers and then points the POSIX
 * names that the sources use at LIBZORVANT, so that the sources stay the
 * same for both systems. */
#ifndef NT_POSIX_SEAM_H
#define NT_POSIX_SEAM_H

#ifndef _WIN32
#error "posix_seam.h belongs to the Windows build"
#endif

/* The runtime's own declarations come first: the names below must not
 * reach them. */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <limits.h>
#include <locale.h>
#include <process.h>
#include <pthread.h>
#include <signal.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>
#include <wchar.h>
#ifdef __cplusplus
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <climits>
#include <clocale>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <cwchar>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>
#endif

#include "nt/unix_nt.h"

typedef unix_nt_uid_t uid_t;
#ifndef _POSIX
typedef unix_nt_sigset_t sigset_t;
#endif

/* Flags without meaning here. */
#define O_CLOEXEC 0
#define O_NOFOLLOW 0
#define O_NONBLOCK 0
#define F_GETFL 3
#define F_SETFL 4
#define S_ISLNK(mode) 0

/* Signals that Windows never raises. */
#define SIGHUP 1
#define SIGQUIT 3
#define SIGPIPE 13
#define SIGALRM 14
#define SIGXFSZ 25
#define SIGUSR1 30
#define SIGUSR2 31
#define SA_RESTART 0x10000000
#define SIG_BLOCK 0
#define SIG_UNBLOCK 1
#define SIG_SETMASK 2

#define open(...) unix_nt_open(__VA_ARGS__)
#define close(fd) unix_nt_close(fd)
#define fopen(path, mode) unix_nt_fopen(path, mode)
#define fclose(stream) unix_nt_fclose(stream)
#define access(path, mode) unix_nt_access(path, mode)
#define unlink(path) unix_nt_unlink(path)
#define link(from, to) unix_nt_link(from, to)
#define lstat(path, status) stat(path, status)
#define fstat(fd, status) unix_nt_fstat(fd, status)
#define mkostemps(path, suffix, flags) unix_nt_mkostemps(path, suffix, flags)
#define pread(fd, buffer, size, offset) unix_nt_pread(fd, buffer, size, offset)
#define fcntl(...) unix_nt_fcntl(__VA_ARGS__)
#define fchmod(fd, mode) unix_nt_fchmod(fd, mode)
#define memrchr(block, byte, size) unix_nt_memrchr(block, byte, size)
#define strcasestr(haystack, needle) unix_nt_strcasestr(haystack, needle)
#define getline(line, size, stream) unix_nt_getline(line, size, stream)
#define wcwidth(ch) unix_nt_wcwidth(ch)
#define localtime_r(t, out) unix_nt_localtime_r(t, out)
#define flockfile(stream) _lock_file(stream)
#define funlockfile(stream) _unlock_file(stream)
#define fputs_unlocked(text, stream) fputs(text, stream)
#define fwrite_unlocked(data, size, count, stream) fwrite(data, size, count, stream)
#define program_invocation_short_name (unix_nt_program_short_name())
#define geteuid() unix_nt_geteuid()
#define sigaction unix_nt_sigaction
#define sigprocmask(how, set, old) unix_nt_sigprocmask(how, set, old)
#define sigemptyset(set) unix_nt_sigemptyset(set)
#define sigaddset(set, signal_number) unix_nt_sigaddset(set, signal_number)
#define sleep(seconds) unix_nt_sleep(seconds)

#ifdef __cplusplus
/* For the sources that call them as std::fopen and std::fclose. */
namespace std {
using ::unix_nt_fclose;
using ::unix_nt_fopen;
}
#endif

#endif
