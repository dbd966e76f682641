/* LIBZORVANT: the POSIX file and process calls of the Windows build, over
 * the C runtime and Win32. Files are opened in binary mode; calls that have
 * no meaning on Windows (close-on-exec, symbolic links, signals the system
 * never raises) succeed without effect. */
#ifndef NT_UNIX_NT_H
#define NT_UNIX_NT_H

#include <stddef.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef int unix_nt_uid_t;
typedef unsigned long long unix_nt_sigset_t;
typedef long long unix_nt_ssize_t;

struct unix_nt_sigaction {
    void (*sa_handler)(int);
    unix_nt_sigset_t sa_mask;
    int sa_flags;
};

/* Files. */
int unix_nt_open(const char *path, int flags, ...);
int unix_nt_close(int fd);
FILE *unix_nt_fopen(const char *path, const char *mode);
int unix_nt_fclose(FILE *stream);
int unix_nt_access(const char *path, int mode);
int unix_nt_unlink(const char *path);
int unix_nt_mkostemps(char *path_template, int suffix_length, int flags);
unix_nt_ssize_t unix_nt_pread(int fd, void *buffer, size_t size, long long offset);
int unix_nt_fcntl(int fd, int command, ...);
/* As fstat, with st_dev and st_ino equal for two descriptors exactly when
 * they are the same file (the runtime leaves st_ino 0 for every file). */
int unix_nt_fstat(int fd, struct stat *status);
int unix_nt_fchmod(int fd, int mode);
/* A second name for a file; fails with EEXIST when `to` exists. */
int unix_nt_link(const char *from, const char *to);

/* Strings, streams and time. */
void *unix_nt_memrchr(const void *block, int byte, size_t size);
char *unix_nt_strcasestr(const char *haystack, const char *needle);
unix_nt_ssize_t unix_nt_getline(char **line, size_t *size, FILE *stream);
int unix_nt_wcwidth(wchar_t ch);
struct tm *unix_nt_localtime_r(const time_t *t, struct tm *out);

/* Process. */
const char *unix_nt_program_short_name(void);
unix_nt_uid_t unix_nt_geteuid(void);
int unix_nt_sigaction(int signal_number, const struct unix_nt_sigaction *action, struct unix_nt_sigaction *old);
int unix_nt_sigprocmask(int how, const unix_nt_sigset_t *set, unix_nt_sigset_t *old);
int unix_nt_sigemptyset(unix_nt_sigset_t *set);
int unix_nt_sigaddset(unix_nt_sigset_t *set, int signal_number);
unsigned int unix_nt_sleep(unsigned int seconds);

#ifdef __cplusplus
}
#endif
#endif
