/* A full disk on demand, for fault tests: preloaded into a program (LD_PRELOAD), it lets the
 * program's write() calls on the chosen files succeed for VELMORA_ENOSPC_AFTER bytes in all and
 * then fail with ENOSPC, as a file system does when it runs out of room: the write that crosses
 * the limit is cut short at it (a short write), and every later one fails.
 *
 *   VELMORA_ENOSPC_AFTER  bytes that may still be written (unset: no limit)
 *   VELMORA_ENOSPC_MATCH  only files whose path contains this text count and fail (unset: every
 *                         regular file; pipes, terminals and sockets are never touched)
 *   VELMORA_ENOSPC_ERRNO  "EIO": the writes past the limit fail with EIO instead, as on a disk
 *                         that has gone bad or away (unset: ENOSPC)
 *   VELMORA_FAIL_CLOSE    "EIO" or "ENOSPC": close() of a chosen file closes it and then reports
 *                         that error, as a network file system does with a delayed write error
 *
 * write(), pwrite() and pwrite64() all count: SQLite writes its files with the positioned ones.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

typedef ssize_t (*write_fn)(int, const void*, size_t);
typedef ssize_t (*pwrite_fn)(int, const void*, size_t, off_t);
typedef ssize_t (*pwrite64_fn)(int, const void*, size_t, off64_t);
typedef int (*close_fn)(int);

static long long budget = -1; /* -1: not read yet; -2: no limit */

static long long remaining_budget(void)
{
    if (budget == -1) {
        const char* after = getenv("VELMORA_ENOSPC_AFTER");
        budget = after && *after ? atoll(after) : -2;
    }
    return budget;
}

static int chosen(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return 0;
    const char* match = getenv("VELMORA_ENOSPC_MATCH");
    if (!match || !*match)
        return 1;
    char link[64];
    char target[PATH_MAX];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n < 0)
        return 0;
    target[n] = '\0';
    return strstr(target, match) != NULL;
}

static int failure_errno(void)
{
    const char* which = getenv("VELMORA_ENOSPC_ERRNO");
    return which && strcmp(which, "EIO") == 0 ? EIO : ENOSPC;
}

/* How many of size bytes a chosen write may still write: -1 (with errno set) when none. */
static ssize_t allowance(int fd, size_t size)
{
    const long long left = remaining_budget();
    if (left == -2 || size == 0 || !chosen(fd))
        return (ssize_t)size;
    if (left == 0) {
        errno = failure_errno();
        return -1;
    }
    return (ssize_t)((unsigned long long)left < size ? (size_t)left : size);
}

static ssize_t spent(ssize_t written, int fd)
{
    if (written > 0 && remaining_budget() != -2 && chosen(fd))
        budget -= written;
    return written;
}

ssize_t write(int fd, const void* data, size_t size)
{
    static write_fn real_write;
    if (!real_write)
        *(void**)(&real_write) = dlsym(RTLD_NEXT, "write"); /* POSIX: dlsym gives functions so */
    const ssize_t allowed = allowance(fd, size);
    if (allowed < 0)
        return -1;
    return spent(real_write(fd, data, (size_t)allowed), fd);
}

ssize_t pwrite(int fd, const void* data, size_t size, off_t offset)
{
    static pwrite_fn real_pwrite;
    if (!real_pwrite)
        *(void**)(&real_pwrite) = dlsym(RTLD_NEXT, "pwrite");
    const ssize_t allowed = allowance(fd, size);
    if (allowed < 0)
        return -1;
    return spent(real_pwrite(fd, data, (size_t)allowed, offset), fd);
}

ssize_t pwrite64(int fd, const void* data, size_t size, off64_t offset)
{
    static pwrite64_fn real_pwrite64;
    if (!real_pwrite64)
        *(void**)(&real_pwrite64) = dlsym(RTLD_NEXT, "pwrite64");
    const ssize_t allowed = allowance(fd, size);
    if (allowed < 0)
        return -1;
    return spent(real_pwrite64(fd, data, (size_t)allowed, offset), fd);
}

int close(int fd)
{
    static close_fn real_close;
    if (!real_close)
        *(void**)(&real_close) = dlsym(RTLD_NEXT, "close");
    const char* fail = getenv("VELMORA_FAIL_CLOSE");
    const int inject = fail && *fail && chosen(fd);
    const int rc = real_close(fd);
    if (rc == 0 && inject) {
        errno = strcmp(fail, "ENOSPC") == 0 ? ENOSPC : EIO;
        return -1;
    }
    return rc;
}
