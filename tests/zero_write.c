/* SPDX-License-Identifier: MIT */
/* Loaded with LD_PRELOAD: a write to standard output takes nothing and
   tells no error, as a broken device or file system might. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <unistd.h>

ssize_t write(int fd, const void *bytes, size_t length)
{
    if (fd == STDOUT_FILENO)
        return 0;
    ssize_t (*next)(int, const void *, size_t);
    *(void **)&next = dlsym(RTLD_NEXT, "write");
    return next(fd, bytes, length);
}
