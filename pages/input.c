/* SPDX-License-Identifier: MIT */
/* The input of pages_write that is a file descriptor (none in WebAssembly). */
#include <errno.h>
#include <sys/stat.h>
#include <unistd.h>

#include "pages.h"

static long long nanoseconds(struct timespec t)
{
    return (long long)t.tv_sec * 1000000000 + t.tv_nsec;
}

int pages_convert_fd(void *self, unsigned options, textweave_write_fn *write, textweave_keep_fn *keep,
                     void *context, textweave_report_fn *report, void *report_context)
{
    struct pages_fd *in = self;
    struct stat st;
    if (in->converted++ == 0) {
        if (fstat(in->fd, &st) == 0) {
            in->size = st.st_size;
            in->modified = nanoseconds(st.st_mtim);
            in->changed = nanoseconds(st.st_ctim);
        }
        in->start = lseek(in->fd, 0, SEEK_CUR);
    } else {
        if (fstat(in->fd, &st) != 0 || lseek(in->fd, (off_t)in->start, SEEK_SET) < 0)
            return TEXTWEAVE_ERROR_READ;
        if (st.st_size != in->size || nanoseconds(st.st_mtim) != in->modified ||
            nanoseconds(st.st_ctim) != in->changed)
            return TEXTWEAVE_ERROR_CHANGED;
    }
    if (keep)
        return textweave_convert_fd_keeping(in->fd, in->flags, options, keep, context, report, report_context);
    if (report)
        return textweave_convert_fd_reporting(in->fd, in->flags, options, write, context, report, report_context);
    return textweave_convert_fd_with(in->fd, in->flags, options, write, context);
}

size_t pages_fd_hold(int fd)
{
    struct stat st;
    int e = errno;
    size_t hold = PAGES_HOLD_ALL;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 && lseek(fd, 0, SEEK_CUR) >= 0)
        hold = pages_hold_for((size_t)st.st_size);
    errno = e;
    return hold;
}
