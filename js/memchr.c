// SPDX-License-Identifier: MIT
// memchr in WebAssembly's 128-bit vectors, in place of the C library's,
// which reads a word at a time: the reader looks for the end of every line
// with it, and the C library's took a quarter of a conversion's time.
//
// It reads whole aligned blocks of 16 bytes, so up to 15 bytes before the
// range and after it; an aligned block lies inside the module's memory,
// whose size is a multiple of 64 KB, whenever one of its bytes does.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <wasm_simd128.h>

// The lanes of the block at p that hold the byte, as bits.
static uint32_t lanes_holding(const unsigned char *p, v128_t byte)
{
    return wasm_i8x16_bitmask(wasm_i8x16_eq(wasm_v128_load(p), byte));
}

void *memchr(const void *s, int c, size_t n)
{
    const unsigned char *p = s;
    if (n == 0)
        return NULL;
    v128_t byte = wasm_i8x16_splat((char)c);
    size_t before = (uintptr_t)p & 15;
    const unsigned char *block = p - before;
    uint32_t bits = lanes_holding(block, byte) >> before;
    size_t at = 0;  // the offset from p of the lane that bit 0 stands for
    for (;;) {
        if (bits) {
            at += (size_t)__builtin_ctz(bits);
            return at < n ? (void *)(p + at) : NULL;
        }
        at = (size_t)(block - p) + 16;
        if (at >= n)
            return NULL;
        block += 16;
        bits = lanes_holding(block, byte);
    }
}
