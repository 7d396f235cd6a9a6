/* SPDX-License-Identifier: MIT */
/*
 * The two places that a fragment's blocks go once the library has written
 * them: a file descriptor, every byte (write_all), or memory (gather). One
 * loop and one rule of growth for every writer of them: the C interface's
 * textweave_to_html (src/textweave.cpp), the program and its batch mode
 * (C++), and the bindings (C), as static inline functions of C that C++
 * includes as well.
 *
 * common/ holds what those share beside the C interface: it is part of no
 * public interface, is never installed, and knows nothing of the library
 * but textweave.h, so that a binding that includes it still reaches the
 * library through the C interface alone.
 */
#ifndef TEXTWEAVE_COMMON_SINKS_H
#define TEXTWEAVE_COMMON_SINKS_H

#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/types.h>
#include <unistd.h>

#include "textweave.h"

/* A function that writes as write(2) does: the seam through which tests
 * give write_all_with the faults of a device. */
typedef ssize_t write_syscall(int fd, const void *bytes, size_t length);

/*
 * Writes all length bytes at bytes to fd through write_fn, again after an
 * interrupted (EINTR) or partial write. Returns 0, or the error number: a
 * write that fails gives its errno, and one that takes nothing of a buffer
 * that is not empty is an error too, as it would take nothing again; each
 * is EIO when errno tells nothing.
 */
static inline int write_all_with(write_syscall *write_fn, int fd, const char *bytes, size_t length)
{
    while (length > 0) {
        errno = 0;
        ssize_t n = write_fn(fd, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= (size_t)n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            return errno ? errno : EIO;
        }
    }
    return 0;
}

/* write_all_with write(2). */
static inline int write_all(int fd, const char *bytes, size_t length)
{
    return write_all_with(write, fd, bytes, length);
}

/*
 * A fragment gathered in memory by gather: length bytes at bytes, in room
 * bytes from malloc, of which one at least is left after the fragment for
 * a NUL. It starts as {NULL, 0, first}, first being the room to take at
 * the first block (GATHER_FIRST_ROOM when 0); bytes is freed with free.
 */
struct gathered {
    char *bytes;
    size_t length;
    size_t room;
};

#define GATHER_FIRST_ROOM ((size_t)4096)

/*
 * A write function of textweave.h whose context is a struct gathered: it
 * appends the block. The room, the first one or the last, doubles until
 * the fragment fits with a byte to spare; a room past PTRDIFF_MAX, where
 * malloc gives nothing, is out of memory. Returns 0, or
 * TEXTWEAVE_ERROR_MEMORY with what was gathered before kept. A block of 0
 * bytes takes the first room, for an empty fragment's NUL.
 */
static inline int gather(void *context, const char *bytes, size_t length)
{
    struct gathered *g = (struct gathered *)context;
    if (!g->bytes || length >= g->room - g->length) {
        size_t room = g->room ? g->room : GATHER_FIRST_ROOM;
        while (length >= room - g->length) {
            if (room > (size_t)PTRDIFF_MAX / 2)
                return TEXTWEAVE_ERROR_MEMORY;
            room *= 2;
        }
        char *larger = (char *)realloc(g->bytes, room);
        if (!larger)
            return TEXTWEAVE_ERROR_MEMORY;
        g->bytes = larger;
        g->room = room;
    }
    memcpy(g->bytes + g->length, bytes, length);
    g->length += length;
    return 0;
}

/* Ends the gathered fragment with a NUL, after taking room for an empty
 * one. Returns 0, or TEXTWEAVE_ERROR_MEMORY. */
static inline int gather_end(struct gathered *g)
{
    int e = g->bytes ? 0 : gather(g, "", 0);
    if (e == 0)
        g->bytes[g->length] = '\0';
    return e;
}

#endif
