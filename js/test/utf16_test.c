// SPDX-License-Identifier: MIT
// textweave_js_utf16_length held to the count of units that
// textweave_js_utf16 writes, and to its -1 for bytes that are not UTF-8:
// every sequence of up to three pieces (characters of each width, and the
// ways bytes fail to be UTF-8) after every length of ASCII up to 33, so
// that the pieces cross the 16-byte blocks at each place, and before
// ASCII of a few lengths.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

ptrdiff_t textweave_js_utf16(const uint8_t *bytes, size_t length, uint8_t *units, int *wide);
ptrdiff_t textweave_js_utf16_length(const uint8_t *bytes, size_t length);

static const char *const pieces[] = {
    "a", "\xC3\xA9", "\xC3\xBF", "\xC4\x80", "\xE6\xBC\xA2", "\xF0\x9F\x98\x80",  // a, é, ÿ, Ā, 漢, 😀
    "\x80", "\xC3", "\xF0\x9F", "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80",   // not UTF-8
};
enum { piece_count = sizeof pieces / sizeof pieces[0] };

static int failures;

static void check(const uint8_t *bytes, size_t length)
{
    static uint16_t units[256];
    int wide = 0;
    ptrdiff_t want = textweave_js_utf16(bytes, length, (uint8_t *)units, &wide);
    ptrdiff_t got = textweave_js_utf16_length(bytes, length);
    if (got != want && failures++ < 20) {
        printf("%td units, expected %td, for", got, want);
        for (size_t i = 0; i < length; i++)
            printf(" %02x", bytes[i]);
        printf("\n");
    }
}

int main(void)
{
    static uint8_t text[128] __attribute__((aligned(16)));
    size_t cases = 0;
    for (size_t lead = 0; lead <= 33; lead++) {
        for (int count = 0; count <= 3; count++) {
            int limit = 1;
            for (int k = 0; k < count; k++)
                limit *= piece_count;
            for (int which = 0; which < limit; which++) {
                size_t length = lead;
                memset(text, 'x', lead);
                for (int k = 0, w = which; k < count; k++, w /= piece_count) {
                    size_t size = strlen(pieces[w % piece_count]);
                    memcpy(text + length, pieces[w % piece_count], size);
                    length += size;
                }
                for (size_t tail = 0; tail <= 17; tail += 8) {
                    memset(text + length, 'y', tail);
                    check(text, length + tail);
                    cases++;
                }
            }
        }
    }
    printf("%zu cases, %d failed\n", cases, failures);
    return failures != 0;
}
