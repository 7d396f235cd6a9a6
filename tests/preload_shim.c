/* SPDX-License-Identifier: MIT */
/* Loaded into the program with LD_PRELOAD, for faults that a test cannot
   make otherwise, and for events that a test wants at a chosen point of the
   program's work rather than after a while; each is asked for by an
   environment variable of the test's:

   SHIM_ZERO_WRITE: a write to standard output, or to another descriptor
     of the same file (as /dev/stdout opens), takes nothing and tells no
     error, as a broken device might.
   SHIM_NO_TMPFILE: opening an unnamed file (O_TMPFILE) fails with
     EOPNOTSUPP, as on a file system that has none.
   SHIM_CUT_INPUT=N:SIZE:PATH: the Nth read of standard input after the one
     that found its end first cuts the file PATH to SIZE bytes; the program
     reads a regular file through once, then again as it converts it, so
     this is a cut in the second reading.
   SHIM_SIGNAL_ON_EMPTY_FIFO=SIGNAL: the first read of a FIFO that holds
     nothing, which would wait for more, sends the signal and never
     returns: the process is to end by the signal meanwhile.
   SHIM_SIGNAL_IN_RENAME=SIGNAL:before or SIGNAL:after: a rename sends the
     signal before it is made, or once it is made, and never returns: the
     process is to end by the signal meanwhile.
   SHIM_SIGNALS_AFTER_PAGES=SIGNAL,SIGNAL,...: once the kth page (a name
     ending in ".html") has been linked or renamed into place, the kth
     signal of the list is sent; unless the process ignores it, the link or
     rename then never returns.

   Signals are sent to the process, as another process would send them,
   not to the thread that makes the call. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

static ssize_t (*next_write)(int, const void *, size_t);
static ssize_t (*next_read)(int, void *, size_t);
static int (*next_open)(const char *, int, ...);
static int (*next_openat)(int, const char *, int, ...);
static int (*next_renameat)(int, const char *, int, const char *);
static int (*next_linkat)(int, const char *, int, const char *, int);

/* The settings, read once, before the program starts any thread. */
static int zero_write;
static struct stat zero_write_file; /* standard output's, as the shim starts */
static int zero_write_known;        /* and it could be told */
static int no_tmpfile;
static long cut_at_read;  /* 0: no cut */
static off_t cut_size;
static const char *cut_path;
static int fifo_signal;
static int rename_signal;
static int rename_first;  /* the rename is made before the signal */
static int page_signals[16];
static int page_signal_count;

/* What the calls have seen so far; several threads may make them. */
static int input_ended;
static long reads_after_end;
static int fifo_signalled;
static int pages_placed;

__attribute__((constructor)) static void start_shim(void)
{
    *(void **)&next_write = dlsym(RTLD_NEXT, "write");
    *(void **)&next_read = dlsym(RTLD_NEXT, "read");
    *(void **)&next_open = dlsym(RTLD_NEXT, "open");
    *(void **)&next_openat = dlsym(RTLD_NEXT, "openat");
    *(void **)&next_renameat = dlsym(RTLD_NEXT, "renameat");
    *(void **)&next_linkat = dlsym(RTLD_NEXT, "linkat");
    zero_write = getenv("SHIM_ZERO_WRITE") != NULL;
    zero_write_known = zero_write && fstat(STDOUT_FILENO, &zero_write_file) == 0;
    no_tmpfile = getenv("SHIM_NO_TMPFILE") != NULL;
    const char *cut = getenv("SHIM_CUT_INPUT");
    if (cut) {
        char *end;
        cut_at_read = strtol(cut, &end, 10);
        cut_size = (off_t)strtoll(end + (*end == ':'), &end, 10);
        cut_path = end + (*end == ':');
    }
    const char *fifo = getenv("SHIM_SIGNAL_ON_EMPTY_FIFO");
    if (fifo)
        fifo_signal = atoi(fifo);
    const char *rename = getenv("SHIM_SIGNAL_IN_RENAME");
    if (rename) {
        rename_signal = atoi(rename);
        rename_first = strstr(rename, ":after") != NULL;
    }
    for (const char *p = getenv("SHIM_SIGNALS_AFTER_PAGES"); p && *p && page_signal_count < 16;) {
        char *end;
        page_signals[page_signal_count++] = (int)strtol(p, &end, 10);
        p = end + (*end == ',');
    }
}

/* Waits for the process to be ended by the signal that the caller sent. A
   minute on, it ends the process with status 99, which no test expects,
   rather than leave the test to wait for ever. */
static void wait_for_the_end(void)
{
    sleep(60);
    _exit(99);
}

static int is_page(const char *name)
{
    size_t n = strlen(name);
    return n >= 5 && strcmp(name + n - 5, ".html") == 0;
}

static void placed_page(void)
{
    int k = __atomic_fetch_add(&pages_placed, 1, __ATOMIC_SEQ_CST);
    if (k >= page_signal_count)
        return;
    kill(getpid(), page_signals[k]);
    struct sigaction now;
    if (sigaction(page_signals[k], NULL, &now) == 0 && now.sa_handler != SIG_IGN)
        wait_for_the_end();
}

/* Whether fd is standard output, or another descriptor of its file. */
static int is_standard_output(int fd)
{
    struct stat st;
    return fd == STDOUT_FILENO || (zero_write_known && fstat(fd, &st) == 0 && st.st_dev == zero_write_file.st_dev &&
                                   st.st_ino == zero_write_file.st_ino);
}

ssize_t write(int fd, const void *bytes, size_t length)
{
    if (zero_write && is_standard_output(fd))
        return 0;
    return next_write(fd, bytes, length);
}

ssize_t read(int fd, void *bytes, size_t length)
{
    if (fd == STDIN_FILENO && cut_at_read > 0 && __atomic_load_n(&input_ended, __ATOMIC_SEQ_CST) &&
        __atomic_add_fetch(&reads_after_end, 1, __ATOMIC_SEQ_CST) == cut_at_read &&
        truncate(cut_path, cut_size) != 0)
        _exit(98);  /* no cut: the test would see a whole conversion */
    if (fifo_signal && !__atomic_load_n(&fifo_signalled, __ATOMIC_SEQ_CST)) {
        struct stat st;
        int unread = -1;
        if (fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode) && ioctl(fd, FIONREAD, &unread) == 0 && unread == 0 &&
            !__atomic_exchange_n(&fifo_signalled, 1, __ATOMIC_SEQ_CST)) {
            kill(getpid(), fifo_signal);
            wait_for_the_end();
        }
    }
    ssize_t n = next_read(fd, bytes, length);
    if (fd == STDIN_FILENO && n == 0)
        __atomic_store_n(&input_ended, 1, __ATOMIC_SEQ_CST);
    return n;
}

static int refused(int flags)
{
    if (no_tmpfile && (flags & O_TMPFILE) == O_TMPFILE) {
        errno = EOPNOTSUPP;
        return 1;
    }
    return 0;
}

int open(const char *path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(more, mode_t) : 0;
    va_end(more);
    return refused(flags) ? -1 : next_open(path, flags, mode);
}

int openat(int at, const char *path, int flags, ...)
{
    va_list more;
    va_start(more, flags);
    mode_t mode = (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(more, mode_t) : 0;
    va_end(more);
    return refused(flags) ? -1 : next_openat(at, path, flags, mode);
}

int renameat(int from_dir, const char *from, int to_dir, const char *to)
{
    if (rename_signal && !rename_first) {
        kill(getpid(), rename_signal);
        wait_for_the_end();
    }
    int result = next_renameat(from_dir, from, to_dir, to);
    if (rename_signal) {
        kill(getpid(), rename_signal);
        wait_for_the_end();
    }
    if (result == 0 && is_page(to))
        placed_page();
    return result;
}

int linkat(int from_dir, const char *from, int to_dir, const char *to, int flags)
{
    int result = next_linkat(from_dir, from, to_dir, to, flags);
    if (result == 0 && is_page(to))
        placed_page();
    return result;
}
