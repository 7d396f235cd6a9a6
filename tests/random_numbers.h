// SPDX-License-Identifier: MIT
// Random numbers that are the same on every platform and library
// (splitmix64), so that a failing case comes back on the next run.
#ifndef TEXTWEAVE_TESTS_RANDOM_NUMBERS_H
#define TEXTWEAVE_TESTS_RANDOM_NUMBERS_H

#include <cstddef>
#include <cstdint>
#include <string_view>

struct random_numbers {
    std::uint64_t state;

    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
    // A number below n, which is below 2^32.
    std::size_t below(std::size_t n) { return std::size_t(((next() >> 32) * n) >> 32); }
    unsigned char pick(std::string_view from) { return static_cast<unsigned char>(from[below(from.size())]); }
};

#endif
