/* SPDX-License-Identifier: MIT */
/* The write loop and the gatherer of common/sinks.h as C compiles them, for
 * the bindings (sinks_test.cpp holds them in C++): a write that takes
 * nothing is an error, EIO; a short or interrupted write goes on; the room
 * doubles past twice the first, every byte kept. Prints each failure and
 * the count, and exits 1 when any failed. */
#include <stdio.h>
#include <string.h>

#include "sinks.h"

static int passed, failed;

#define CHECK(condition)                                                   \
    do {                                                                   \
        if (condition) {                                                   \
            ++passed;                                                      \
        } else {                                                           \
            ++failed;                                                      \
            fprintf(stderr, "sinks_c_test.c:%d: %s\n", __LINE__, #condition); \
        }                                                                  \
    } while (0)

/* A device that takes at most take bytes a write, fails with -1 and EINTR
 * at the writes that interrupted names, and takes nothing from the write
 * numbered empty_at on (from 1; 0 for never). */
static struct {
    size_t take;
    int interrupted[4];
    int empty_at;
    int calls;
    char written[256];
    size_t length;
} device;

static ssize_t scripted_write(int fd, const void *bytes, size_t length)
{
    (void)fd;
    ++device.calls;
    for (int i = 0; i < 4; ++i)
        if (device.interrupted[i] == device.calls) {
            errno = EINTR;
            return -1;
        }
    if (device.empty_at && device.calls >= device.empty_at)
        return 0;
    size_t n = length < device.take ? length : device.take;
    memcpy(device.written + device.length, bytes, n);
    device.length += n;
    return (ssize_t)n;
}

static void writes(void)
{
    static const char text[] = "0123456789abcdefghij";
    size_t length = sizeof text - 1;

    memset(&device, 0, sizeof device);
    device.take = 100;
    device.empty_at = 1;
    CHECK(write_all_with(scripted_write, 1, text, length) == EIO);
    CHECK(device.calls == 1);

    memset(&device, 0, sizeof device);
    device.take = 3;
    device.interrupted[0] = 2;
    device.interrupted[1] = 3;
    CHECK(write_all_with(scripted_write, 1, text, length) == 0);
    CHECK(device.length == length && memcmp(device.written, text, length) == 0);
    CHECK(device.calls == 9); /* 7 writes of 3 bytes or fewer, 2 interrupted */

    memset(&device, 0, sizeof device);
    device.take = 4;
    device.empty_at = 3;
    CHECK(write_all_with(scripted_write, 1, text, length) == EIO);
    CHECK(device.length == 8 && memcmp(device.written, text, 8) == 0);
    CHECK(device.calls == 3);
}

static void gathers(void)
{
    struct gathered g = {NULL, 0, 16};
    char expected[200];
    size_t length = 0;
    static const size_t blocks[] = {1, 14, 1, 1, 48, 7, 16};
    for (size_t i = 0; i < sizeof blocks / sizeof blocks[0]; ++i) {
        char block[64];
        memset(block, 'a' + (int)i, blocks[i]);
        CHECK(gather(&g, block, blocks[i]) == 0);
        memcpy(expected + length, block, blocks[i]);
        length += blocks[i];
        size_t room = 16;
        while (room <= length)
            room *= 2;
        CHECK(g.room == room);
    }
    CHECK(gather_end(&g) == 0);
    CHECK(length > 2 * 16);
    CHECK(g.length == length && memcmp(g.bytes, expected, length) == 0 && g.bytes[length] == '\0');
    char *before = g.bytes;
    CHECK(gather(&g, "never read", SIZE_MAX - 3) == TEXTWEAVE_ERROR_MEMORY);
    CHECK(g.bytes == before && g.length == length);
    free(g.bytes);
}

int main(void)
{
    writes();
    gathers();
    printf("sinks_c_test: %d passed, %d failed\n", passed, failed);
    return failed ? 1 : 0;
}
