/* Memory mappings for the Windows build (LIBZORVANT): anonymous private
 * mappings only, over VirtualAlloc. */
#ifndef NT_SYS_MMAN_H
#define NT_SYS_MMAN_H

#include <stddef.h>
#include <sys/types.h>

#ifdef __cplusplus
extern "C" {
#endif

#define PROT_NONE 0
#define PROT_READ 1
#define PROT_WRITE 2
#define MAP_SHARED 1
#define MAP_PRIVATE 2
#define MAP_ANONYMOUS 0x20
#define MAP_ANON MAP_ANONYMOUS
#define MAP_FAILED ((void *)-1)
#define MADV_NORMAL 0
#define MADV_HUGEPAGE 14

/* A new zeroed read-write block; MAP_FAILED with errno ENODEV for anything
 * but an anonymous mapping. */
void *unix_nt_mmap(void *address, size_t length, int protection, int flags, int fd, long long offset);
/* Gives back the pages of the range; the reservation goes once none of its
 * pages is left, so a mapping may be trimmed at both ends. */
int unix_nt_munmap(void *address, size_t length);

#define mmap(address, length, protection, flags, fd, offset) \
    unix_nt_mmap(address, length, protection, flags, fd, offset)
#define munmap(address, length) unix_nt_munmap(address, length)
/* Advice only: nothing to do here. */
static inline int unix_nt_madvise(void *address, size_t length, int advice)
{
    (void)address;
    (void)length;
    (void)advice;
    return 0;
}
#define madvise(address, length, advice) unix_nt_madvise(address, length, advice)

#ifdef __cplusplus
}
#endif
#endif
