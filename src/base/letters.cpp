// SPDX-License-Identifier: MIT
#include "base/letters.h"

#include <algorithm>
#include <iterator>

#include "base/letter_table.h"

bool is_letter_or_digit(std::uint32_t c)
{
    if (c < 0x80)
        return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    // The last run that starts at or before c.
    const std::uint32_t* after = std::upper_bound(std::begin(letter_run_first), std::end(letter_run_first), c);
    if (after == std::begin(letter_run_first))
        return false;
    std::size_t k = std::size_t(after - std::begin(letter_run_first)) - 1;
    return c - letter_run_first[k] < letter_run_count[k];
}

std::uint32_t simple_lowercase(std::uint32_t c)
{
    if (c < 0x80)
        return c >= 'A' && c <= 'Z' ? c + 0x20 : c;
    const lower_run* after = std::upper_bound(std::begin(lower_runs), std::end(lower_runs), c,
                                              [](std::uint32_t x, const lower_run& r) { return x < r.first; });
    if (after == std::begin(lower_runs))
        return c;
    const lower_run& r = after[-1];
    std::uint32_t offset = c - r.first;
    if (offset % r.stride != 0 || offset / r.stride >= r.count)
        return c;
    return std::uint32_t(std::int64_t(c) + r.delta);
}
