/* A full disk on demand, for fault tests: preloaded into a program (LD_PRELOAD), it lets the
 * program's write() calls on the chosen files succeed for VELMORA_ENOSPC_AFTER bytes in all and
 * then fail with ENOSPC, as a file system does when it runs out of room: the write that crosses
 * the limit is cut short at it (a short write), and every later one fails.
 *
 *   VELMORA_ENOSPC_AFTER  bytes that may still be written (unset: no limit)
 *   VELMORA_ENOSPC_MATCH  only files whose path contains this text count and fail (unset: every
 *                         regular file; pipes, terminals and sockets are never touched)
 *   VELMORA_FAIL_CLOSE    "EIO" or "ENOSPC": close() of a chosen file closes it and then reports
 *                         that error, as a network file system does with a delayed write error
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

ssize_t write(int fd, const void* data, size_t size)
{
    static write_fn real_write;
    if (!real_write)
        *(void**)(&real_write) = dlsym(RTLD_NEXT, "write"); /* POSIX: dlsym gives functions so */
    const long long left = remaining_budget();
    if (left == -2 || size == 0 || !chosen(fd))
        return real_write(fd, data, size);
    if (left == 0) {
        errno = ENOSPC;
        return -1;
    }
    const size_t allowed = (unsigned long long)left < size ? (size_t)left : size;
    const ssize_t written = real_write(fd, data, allowed);
    if (written > 0)
        budget -= written;
    return written;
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
