/* SPDX-License-Identifier: MIT */
/* Loaded into the program with LD_PRELOAD, for faults that a test cannot
   make otherwise, and for events that a test wants at a chosen point of the
   program's work rather than after a while; each is asked for by an
   environment variable of the test's:

   SHIM_ZERO_WRITE: a write to standard output takes nothing and tells no
     error, as a broken device might.
   SHIM_CUT_INPUT=N:SIZE:PATH: the Nth read of standard input after the one
     that found its end first cuts the file PATH to SIZE bytes; the program
     reads a regular file through once, then again as it converts it, so
     this is a cut in the second reading.
   SHIM_SLOW_RENAME=FILE: a rename makes FILE, then waits half a second
     before it is done, so that a signal comes while it is under way. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

static ssize_t (*next_write)(int, const void *, size_t);
static ssize_t (*next_read)(int, void *, size_t);
static int (*next_renameat)(int, const char *, int, const char *);

/* The settings, read once, before the program starts any thread. */
static int zero_write;
static long cut_at_read;  /* 0: no cut */
static off_t cut_size;
static const char *cut_path;

/* What the calls have seen so far; several threads may make them. */
static int input_ended;
static long reads_after_end;

__attribute__((constructor)) static void start_shim(void)
{
    *(void **)&next_write = dlsym(RTLD_NEXT, "write");
    *(void **)&next_read = dlsym(RTLD_NEXT, "read");
    *(void **)&next_renameat = dlsym(RTLD_NEXT, "renameat");
    zero_write = getenv("SHIM_ZERO_WRITE") != NULL;
    const char *cut = getenv("SHIM_CUT_INPUT");
    if (cut) {
        char *end;
        cut_at_read = strtol(cut, &end, 10);
        cut_size = (off_t)strtoll(end + (*end == ':'), &end, 10);
        cut_path = end + (*end == ':');
    }
}

ssize_t write(int fd, const void *bytes, size_t length)
{
    if (fd == STDOUT_FILENO && zero_write)
        return 0;
    return next_write(fd, bytes, length);
}

ssize_t read(int fd, void *bytes, size_t length)
{
    if (fd == STDIN_FILENO && cut_at_read > 0 && __atomic_load_n(&input_ended, __ATOMIC_SEQ_CST) &&
        __atomic_add_fetch(&reads_after_end, 1, __ATOMIC_SEQ_CST) == cut_at_read &&
        truncate(cut_path, cut_size) != 0)
        _exit(98);  /* no cut: the test would see a whole conversion */
    ssize_t n = next_read(fd, bytes, length);
    if (fd == STDIN_FILENO && n == 0)
        __atomic_store_n(&input_ended, 1, __ATOMIC_SEQ_CST);
    return n;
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
    return next_renameat(from_dir, from, to_dir, to);
}
