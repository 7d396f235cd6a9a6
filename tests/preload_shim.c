/* SPDX-License-Identifier: MIT */
/* Loaded into the program with LD_PRELOAD, for faults that a test cannot
   make otherwise; each is asked for by an environment variable of the
   test's. SHIM_ZERO_WRITE: a write to standard output takes nothing and
   tells no error, as a broken device might. SHIM_SLOW_RENAME=FILE: a
   rename makes FILE, then waits half a second before it is done, so that
   a signal comes while it is under way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

ssize_t write(int fd, const void *bytes, size_t length)
{
    if (fd == STDOUT_FILENO && getenv("SHIM_ZERO_WRITE"))
        return 0;
    ssize_t (*next)(int, const void *, size_t);
    *(void **)&next = dlsym(RTLD_NEXT, "write");
    return next(fd, bytes, length);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    const char *mark = getenv("SHIM_SLOW_RENAME");
    if (mark) {
        int fd = open(mark, O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0)
            close(fd);
        struct timespec half = {0, 500000000};
        nanosleep(&half, NULL);
    }
    int (*next)(int, const char *, int, const char *);
    *(void **)&next = dlsym(RTLD_NEXT, "renameat");
    return next(from_dir, from, to_dir, to);
}
