// SPDX-License-Identifier: MIT
// The fragment's UTF-8 as the units of a JavaScript string, for index.js
// under Node.js, whose Buffer makes a string of one-byte units (latin1) or
// of 16-bit units (utf16le) at the speed of a copy, where its decoder of
// UTF-8 takes a few nanoseconds a byte once a text holds a character from
// 0x80 up. Runs of ASCII go 16 bytes at a time in WebAssembly's vectors.
#include <stddef.h>
#include <stdint.h>

#include <emscripten.h>
#include <wasm_simd128.h>

// The code point of the sequence of two to four bytes at p, p[0] >= 0x80,
// and its length in *size; -1 when it is not UTF-8 (a stray continuation,
// a lead byte without its followers, an overlong form, a surrogate, or a
// code point past 0x10FFFF).
static int32_t code_point(const uint8_t *p, const uint8_t *end, size_t *size)
{
    size_t left = (size_t)(end - p);
    uint32_t lead = p[0];
    if (lead < 0xC2 || lead > 0xF4)
        return -1;
    size_t length = lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    if (left < length)
        return -1;
    uint32_t c = lead & (0x7Fu >> length);
    for (size_t k = 1; k < length; k++) {
        if ((p[k] & 0xC0) != 0x80)
            return -1;
        c = (c << 6) | (p[k] & 0x3F);
    }
    if ((length == 3 && (c < 0x800 || (c >= 0xD800 && c <= 0xDFFF))) || (length == 4 && (c < 0x10000 || c > 0x10FFFF)))
        return -1;
    *size = length;
    return (int32_t)c;
}

// The number of ASCII bytes that a block of 16 at p starts with, 16 when
// it is all ASCII; the block is copied to narrow (as bytes) or to wide (as
// 16-bit units), whichever is not null, whole.
static size_t ascii_block(const uint8_t *p, uint8_t *narrow, uint16_t *wide)
{
    v128_t block = wasm_v128_load(p);
    if (narrow)
        wasm_v128_store(narrow, block);
    else {
        wasm_v128_store(wide, wasm_u16x8_extend_low_u8x16(block));
        wasm_v128_store(wide + 8, wasm_u16x8_extend_high_u8x16(block));
    }
    uint32_t high = (uint32_t)wasm_i8x16_bitmask(block);
    return high ? (size_t)__builtin_ctz(high) : 16;
}

// Widens the count bytes at units to 16-bit units in place, from the end.
static void widen(uint8_t *units, size_t count)
{
    uint16_t *wide = (uint16_t *)units;
    size_t k = count;
    for (; k >= 16; k -= 16) {
        v128_t block = wasm_v128_load(units + k - 16);
        wasm_v128_store(wide + k - 16, wasm_u16x8_extend_low_u8x16(block));
        wasm_v128_store(wide + k - 8, wasm_u16x8_extend_high_u8x16(block));
    }
    while (k > 0) {
        k--;
        wide[k] = units[k];
    }
}

// Decodes the length bytes of UTF-8 at bytes into units, which has room
// for 2 * length bytes (16-bit aligned) and does not overlap them: one
// byte a unit while every code point is below 0x100, and 16-bit units
// (surrogate pairs past 0xFFFF) from the first that is not, on which *wide
// is set to 1. Gives the number of units, or -1 when the bytes are not
// UTF-8.
EMSCRIPTEN_KEEPALIVE ptrdiff_t textweave_js_utf16(const uint8_t *bytes, size_t length, uint8_t *units, int *wide)
{
    const uint8_t *end = bytes + length;
    const uint8_t *p = bytes;
    uint16_t *out = (uint16_t *)units;
    int is_wide = 0;
    size_t n = 0;
    for (;;) {
        while (end - p >= 16) {
            size_t ascii = is_wide ? ascii_block(p, NULL, out + n) : ascii_block(p, units + n, NULL);
            p += ascii;
            n += ascii;
            if (ascii < 16)
                break;
        }
        if (p == end)
            break;
        int32_t c = *p;
        size_t size = 1;
        if (c >= 0x80 && (c = code_point(p, end, &size)) < 0)
            return -1;
        p += size;
        if (!is_wide && c > 0xFF) {
            widen(units, n);
            is_wide = 1;
        }
        if (!is_wide)
            units[n++] = (uint8_t)c;
        else if (c < 0x10000)
            out[n++] = (uint16_t)c;
        else {
            out[n++] = (uint16_t)(0xD800 + ((c - 0x10000) >> 10));
            out[n++] = (uint16_t)(0xDC00 + (c & 0x3FF));
        }
    }
    *wide = is_wide;
    return (ptrdiff_t)n;
}

// The number of units that textweave_js_utf16 gives for the length bytes
// of UTF-8 at bytes, found without writing them, or -1 when the bytes are
// not UTF-8.
EMSCRIPTEN_KEEPALIVE ptrdiff_t textweave_js_utf16_length(const uint8_t *bytes, size_t length)
{
    const uint8_t *end = bytes + length;
    const uint8_t *p = bytes;
    size_t n = 0;
    for (;;) {
        while (end - p >= 16) {
            uint32_t high = (uint32_t)wasm_i8x16_bitmask(wasm_v128_load(p));
            size_t ascii = high ? (size_t)__builtin_ctz(high) : 16;
            p += ascii;
            n += ascii;
            if (ascii < 16)
                break;
        }
        if (p == end)
            break;
        size_t size = 1;
        if (*p >= 0x80 && code_point(p, end, &size) < 0)
            return -1;
        p += size;
        n += size == 4 ? 2 : 1;  // past 0xFFFF, a surrogate pair
    }
    return (ptrdiff_t)n;
}
