// SPDX-License-Identifier: MIT
// The module's memchr held to a loop a byte at a time: every length up to
// 80 at every offset from a 16-byte boundary, the byte absent or at each
// place, with the byte before and after the range, where it must not be
// found, and a range that ends at the end of memory.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <emscripten/heap.h>

static const unsigned char *plain_memchr(const unsigned char *s, unsigned char c, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        if (s[i] == c)
            return s + i;
    return NULL;
}

static int failures;

static void check(const unsigned char *s, unsigned char c, size_t n)
{
    const void *got = memchr(s, c, n);
    const void *want = plain_memchr(s, c, n);
    if (got != want) {
        printf("memchr of %zu bytes at offset %zu for %d: %td, expected %td\n", n, (size_t)((uintptr_t)s & 15), c,
               got ? (const unsigned char *)got - s : -1, want ? (const unsigned char *)want - s : -1);
        ++failures;
    }
}

int main(void)
{
    static unsigned char memory[16 + 16 + 80 + 16] __attribute__((aligned(16)));
    size_t cases = 0;
    for (size_t offset = 0; offset < 16; ++offset) {
        for (size_t n = 0; n <= 80; ++n) {
            unsigned char *s = memory + 16 + offset;
            for (long place = -1; place < (long)n; ++place) {
                memset(memory, '\n', sizeof memory);  // the byte all around the range
                memset(s, 'a', n);
                if (place >= 0)
                    s[place] = '\n';
                if (place + 1 < (long)n)
                    s[n - 1] = (unsigned char)(place < 0 ? 'b' : '\n');  // a second one after the first
                check(s, '\n', n);
                check(s, 'a', n);
                check(s, 0x80, n);  // a byte whose top bit is set, never there
                cases += 3;
            }
        }
    }
    // The last bytes of memory: the vector reads stop at its end.
    unsigned char *end = (unsigned char *)emscripten_get_heap_size();
    for (size_t n = 0; n <= 40; ++n) {
        memset(end - 64, 'x', 64);
        check(end - n, 'y', n);
        if (n > 0) {
            end[-1] = 'y';
            check(end - n, 'y', n);
        }
        cases += 2;
    }
    printf("%zu cases, %d failed\n", cases, failures);
    return failures != 0;
}
