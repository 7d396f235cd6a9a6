/* SPDX-License-Identifier: MIT */
/*
 * UTF-8 to and from the characters of a Python str, made without the
 * interpreter's lock. A str holds its characters in an array of 1, 2 or 4
 * bytes each, its kind, the smallest that holds its largest character; the
 * functions here need nothing of Python. Runs of ASCII go 8 bytes at a
 * time, as most text is mostly ASCII.
 */
#ifndef TEXTWEAVE_PYTHON_UTF8_H
#define TEXTWEAVE_PYTHON_UTF8_H

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

static inline uint64_t load64(const void *p)
{
    uint64_t w;
    memcpy(&w, p, sizeof w);
    return w;
}

/* Any character above ASCII in 8 bytes, 4 characters of 2 bytes, or 2 of 4. */
#define ABOVE_ASCII_1 UINT64_C(0x8080808080808080)
#define ABOVE_ASCII_2 UINT64_C(0xFF80FF80FF80FF80)
#define ABOVE_ASCII_4 UINT64_C(0xFFFFFF80FFFFFF80)

/* Writes the UTF-8 of c at *p and moves *p past it. Returns -1, writing
 * nothing, when c is a surrogate, which UTF-8 cannot hold; else 0. */
static inline int put_character(uint32_t c, unsigned char **p)
{
    unsigned char *q = *p;
    if (c < 0x80) {
        *q++ = (unsigned char)c;
    } else if (c < 0x800) {
        *q++ = (unsigned char)(0xC0 | c >> 6);
        *q++ = (unsigned char)(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        if (c >= 0xD800 && c <= 0xDFFF)
            return -1;
        *q++ = (unsigned char)(0xE0 | c >> 12);
        *q++ = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        *q++ = (unsigned char)(0x80 | (c & 0x3F));
    } else {
        *q++ = (unsigned char)(0xF0 | c >> 18);
        *q++ = (unsigned char)(0x80 | (c >> 12 & 0x3F));
        *q++ = (unsigned char)(0x80 | (c >> 6 & 0x3F));
        *q++ = (unsigned char)(0x80 | (c & 0x3F));
    }
    *p = q;
    return 0;
}

/* The number of ASCII characters that s begins with, of at most count:
 * ASCII_RUN(type, mask) for characters of that type, 32 bytes at a time
 * while all are ASCII, then 8, then the place of the first that is not. */
#if defined(__GNUC__) && defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
#define FIRST_ABOVE(w, type) ((size_t)__builtin_ctzll(w) / (8 * sizeof(type)))
#else
#define FIRST_ABOVE(w, type) ((size_t)0) /* the loop after it finds the place */
#endif
#define ASCII_RUN(type, mask)                                                                           \
    static size_t ascii_run_##type(const type *s, size_t count)                                        \
    {                                                                                                  \
        const size_t step = 8 / sizeof(type);                                                          \
        size_t i = 0;                                                                                  \
        while (count - i >= 4 * step &&                                                                \
               !((load64(s + i) | load64(s + i + step) | load64(s + i + 2 * step) |                    \
                  load64(s + i + 3 * step)) &                                                          \
                 mask))                                                                                \
            i += 4 * step;                                                                             \
        for (; count - i >= step; i += step) {                                                         \
            uint64_t w = load64(s + i) & mask;                                                         \
            if (w) {                                                                                   \
                i += FIRST_ABOVE(w, type);                                                             \
                break;                                                                                 \
            }                                                                                          \
        }                                                                                              \
        while (i < count && s[i] < 0x80)                                                               \
            ++i;                                                                                       \
        return i;                                                                                      \
    }
ASCII_RUN(uint8_t, ABOVE_ASCII_1)
ASCII_RUN(uint16_t, ABOVE_ASCII_2)
ASCII_RUN(uint32_t, ABOVE_ASCII_4)

/* ENCODE_FROM(type) encodes characters of that type: each run of ASCII
 * copied (narrowed) at once, then the character after it. Returns -1 at a
 * surrogate, else 0. */
#define ENCODE_FROM(type)                                                                        \
    static int encode_from_##type(const type *s, size_t count, unsigned char **end)             \
    {                                                                                            \
        unsigned char *p = *end;                                                                 \
        size_t i = 0;                                                                            \
        while (i < count) {                                                                      \
            size_t run = ascii_run_##type(s + i, count - i);                                     \
            for (size_t k = 0; k < run; ++k)                                                     \
                p[k] = (unsigned char)s[i + k];                                                  \
            p += run;                                                                            \
            i += run;                                                                            \
            if (i < count && put_character(s[i++], &p) < 0)                                      \
                return -1;                                                                       \
        }                                                                                        \
        *end = p;                                                                                \
        return 0;                                                                                \
    }
ENCODE_FROM(uint8_t)
ENCODE_FROM(uint16_t)
ENCODE_FROM(uint32_t)

/*
 * The UTF-8 of count characters of the given kind, in a new buffer *out
 * (the caller frees it) of *length bytes. Returns 0; 1 when a character is
 * a surrogate, with nothing made; -1 when memory ran out.
 */
static int utf8_encode(int kind, const void *characters, size_t count, char **out, size_t *length)
{
    size_t most = count * (size_t)(kind == 1 ? 2 : kind == 2 ? 3 : 4);
    unsigned char *start = malloc(most ? most : 1), *end = start;
    if (!start)
        return -1;
    int e = kind == 1   ? encode_from_uint8_t(characters, count, &end)
            : kind == 2 ? encode_from_uint16_t(characters, count, &end)
                        : encode_from_uint32_t(characters, count, &end);
    if (e < 0) {
        free(start);
        return 1;
    }
    *out = (char *)start;
    *length = (size_t)(end - start);
    return 0;
}

/*
 * The character of the UTF-8 sequence at s, before end, in *c, and the
 * sequence's length; 0 when the bytes there are no UTF-8 (a byte that
 * cannot begin a sequence, a sequence cut short, an overlong form, a
 * surrogate, a value past U+10FFFF).
 */
static inline size_t next_character(const unsigned char *s, const unsigned char *end, uint32_t *c)
{
    uint32_t b = s[0];
    ptrdiff_t left = end - s;
    if (b < 0x80) {
        *c = b;
        return 1;
    }
    if (b < 0xC2)
        return 0;
    if (b < 0xE0) {
        if (left < 2 || (s[1] & 0xC0) != 0x80)
            return 0;
        *c = (b & 0x1F) << 6 | (s[1] & 0x3Fu);
        return 2;
    }
    if (b < 0xF0) {
        if (left < 3 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80)
            return 0;
        uint32_t v = (b & 0x0F) << 12 | (s[1] & 0x3Fu) << 6 | (s[2] & 0x3Fu);
        if (v < 0x800 || (v >= 0xD800 && v <= 0xDFFF))
            return 0;
        *c = v;
        return 3;
    }
    if (b < 0xF5) {
        if (left < 4 || (s[1] & 0xC0) != 0x80 || (s[2] & 0xC0) != 0x80 || (s[3] & 0xC0) != 0x80)
            return 0;
        uint32_t v = (b & 0x07) << 18 | (s[1] & 0x3Fu) << 12 | (s[2] & 0x3Fu) << 6 | (s[3] & 0x3Fu);
        if (v < 0x10000 || v > 0x10FFFF)
            return 0;
        *c = v;
        return 4;
    }
    return 0;
}

/* Writes the characters of the UTF-8 from s to end, which utf8_measure found
 * good, as an array of the given type: each run of ASCII copied (widened) at
 * once, then the character after it. */
#define DECODE_AS(type)                                                                        \
    static void decode_as_##type(const unsigned char *s, const unsigned char *end, type *out) \
    {                                                                                          \
        uint32_t c = 0;                                                                        \
        while (s < end) {                                                                      \
            size_t run = ascii_run_uint8_t(s, (size_t)(end - s));                              \
            for (size_t k = 0; k < run; ++k)                                                   \
                out[k] = s[k];                                                                 \
            s += run;                                                                          \
            out += run;                                                                        \
            if (s < end) {                                                                     \
                s += next_character(s, end, &c);                                               \
                *out++ = (type)c;                                                              \
            }                                                                                  \
        }                                                                                      \
    }
DECODE_AS(uint8_t)
DECODE_AS(uint16_t)
DECODE_AS(uint32_t)

/* What utf8_measure finds in a text. */
struct utf8_text {
    int valid;        /* the bytes are UTF-8; nothing else is set when not */
    size_t count;     /* the characters */
    uint32_t maxchar; /* the largest, or 127 when all are ASCII */
};

/* Checks that the length bytes at bytes are UTF-8, and counts their
 * characters and finds the largest, for a str to be made for them. */
static void utf8_measure(const char *bytes, size_t length, struct utf8_text *t)
{
    const unsigned char *s = (const unsigned char *)bytes, *end = s + length;
    size_t count = 0;
    uint32_t maxchar = 127, c;
    memset(t, 0, sizeof *t);
    while (s < end) {
        size_t run = ascii_run_uint8_t(s, (size_t)(end - s));
        s += run;
        count += run;
        if (s == end)
            break;
        size_t n = next_character(s, end, &c);
        if (n == 0)
            return;
        if (c > maxchar)
            maxchar = c;
        s += n;
        ++count;
    }
    t->valid = 1;
    t->count = count;
    t->maxchar = maxchar;
}

/* Writes the characters of the length bytes at bytes, which utf8_measure
 * found good, into characters, an array of the kind (1, 2 or 4 bytes a
 * character) that their largest needs. */
static void utf8_decode(const char *bytes, size_t length, int kind, void *characters)
{
    const unsigned char *s = (const unsigned char *)bytes;
    if (kind == 1)
        decode_as_uint8_t(s, s + length, characters);
    else if (kind == 2)
        decode_as_uint16_t(s, s + length, characters);
    else
        decode_as_uint32_t(s, s + length, characters);
}

#endif
