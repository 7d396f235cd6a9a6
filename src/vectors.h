// Bytes compared many at a time, for the passes that look at every byte of
// a text: escaping, the search for markup words, and the checks of table
// lines.
#ifndef TEXTWEAVE_VECTORS_H
#define TEXTWEAVE_VECTORS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Vectors in the compilers' vector type. Every 64-bit processor has vectors
// of 16 bytes (SSE2, NEON); those with AVX2 have 32. Code over vectors is
// written once, as inline templates on the vector type, and compiled into one
// version for each (see WITH_VECTOR_VERSIONS).
using narrow_vector = unsigned char __attribute__((vector_size(16)));
using wide_vector = unsigned char __attribute__((vector_size(32)));

// The lanes of v that are set (0xff), as bits, lane 0 the lowest. On x86
// each 16 bytes' top bits are gathered by one instruction.
inline std::uint32_t lane_bits(const narrow_vector& v)
{
#if defined(__SSE2__)
    return std::uint32_t(_mm_movemask_epi8(__m128i(v)));
#else
    std::uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Each set lane's top bit, gathered into the top byte by one multiply.
        std::uint64_t words[sizeof v / 8];
        std::memcpy(words, &v, sizeof words);
        for (std::size_t k = 0; k < sizeof v / 8; ++k)
            bits |= std::uint32_t(((words[k] & 0x8080808080808080) * 0x0002040810204081) >> 56) << (8 * k);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i)
            bits |= std::uint32_t(v[i] & 1) << i;
    }
    return bits;
#endif
}

inline std::uint32_t lane_bits(const wide_vector& v)
{
    narrow_vector low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    narrow_vector high = __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return lane_bits(low) | lane_bits(high) << 16;
}

template <class V>
inline void load_vector(V& v, const void* s)
{
    std::memcpy(&v, s, sizeof v);
}

// Sets the first n lanes of mask (n less than a vector) and clears the rest.
template <class V>
inline void first_lanes(V& mask, std::size_t n)
{
    static constexpr std::array<unsigned char, 2 * sizeof(wide_vector)> ramp = [] {
        std::array<unsigned char, 2 * sizeof(wide_vector)> r{};
        for (std::size_t i = 0; i < sizeof(wide_vector); ++i)
            r[i] = 0xff;
        return r;
    }();
    load_vector(mask, ramp.data() + sizeof(wide_vector) - n);
}

// Defines name, called as `type name params`, as name_in<V> args, V the
// widest vector that the processor has: on x86, a version for AVX2 and one
// for the others, the one to call chosen when the program starts (a build
// for testing the narrow one can choose it always).
#if defined(TEXTWEAVE_NARROW_VECTORS)
#define WIDE_VECTORS_USABLE() false
#else
#define WIDE_VECTORS_USABLE() (__builtin_cpu_init(), __builtin_cpu_supports("avx2"))
#endif

#if defined(__x86_64__)
#define WITH_VECTOR_VERSIONS(type, name, params, args)                                              \
    __attribute__((target("avx2"))) type name##_wide params                                         \
    {                                                                                               \
        return name##_in<wide_vector> args;                                                         \
    }                                                                                               \
    type name##_narrow params                                                                       \
    {                                                                                               \
        return name##_in<narrow_vector> args;                                                       \
    }                                                                                               \
    type(*const name) params = WIDE_VECTORS_USABLE() ? name##_wide : name##_narrow;
#else
#define WITH_VECTOR_VERSIONS(type, name, params, args) \
    type name params                                   \
    {                                                  \
        return name##_in<narrow_vector> args;          \
    }
#endif

#endif
