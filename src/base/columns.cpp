// SPDX-License-Identifier: MIT
#include "base/columns.h"

#include <cstring>

#include "base/kernels.h"
#include "base/width_table.h"

const char* const character_width_unicode_version = width_unicode_version;

unsigned code_point_width(std::uint32_t c)
{
    const std::uint8_t* block = width_blocks[width_block_of[c >> width_block_bits]];
    std::uint32_t i = c & ((1u << width_block_bits) - 1);
    return (block[i / 4] >> (2 * (i % 4))) & 3;
}

namespace {

// Whether byte i of the n at s lies between lo and hi: a continuation byte
// of a valid sequence.
inline bool continues(const unsigned char* s, std::size_t n, std::size_t i, unsigned lo, unsigned hi)
{
    return i < n && unsigned(s[i]) - lo <= hi - lo;
}

inline std::uint32_t payload(unsigned char b)
{
    return b & 0x3fu;
}

// character_at, inline in the walks.
[[gnu::always_inline]] inline character decode(const unsigned char* s, const unsigned char* e)
{
    unsigned b = s[0];
    std::size_t n = std::size_t(e - s);
    if (b < 0x80)
        return {1, 1};
    if (b >= 0xc2 && b <= 0xdf) {
        if (continues(s, n, 1, 0x80, 0xbf)) {
            if (width_one_two_byte_leads >> (b - 0xc0) & 1)
                return {2, 1};  // most letters of Latin, Greek and Cyrillic
            return {2, code_point_width((b & 0x1fu) << 6 | payload(s[1]))};
        }
    } else if (b >= 0xe0 && b <= 0xef) {
        // No overlong forms, no surrogates.
        unsigned lo = b == 0xe0 ? 0xa0 : 0x80, hi = b == 0xed ? 0x9f : 0xbf;
        if (continues(s, n, 1, lo, hi) && continues(s, n, 2, 0x80, 0xbf)) {
            if (width_two_three_byte_leads >> (b - 0xe0) & 1)
                return {3, 2};  // most ideographs
            return {3, code_point_width((b & 0x0fu) << 12 | payload(s[1]) << 6 | payload(s[2]))};
        }
    } else if (b >= 0xf0 && b <= 0xf4) {
        // No overlong forms, nothing above U+10FFFF.
        unsigned lo = b == 0xf0 ? 0x90 : 0x80, hi = b == 0xf4 ? 0x8f : 0xbf;
        if (continues(s, n, 1, lo, hi) && continues(s, n, 2, 0x80, 0xbf) && continues(s, n, 3, 0x80, 0xbf))
            return {4, code_point_width((b & 0x07u) << 18 | payload(s[1]) << 12 | payload(s[2]) << 6 |
                                        payload(s[3]))};
    }
    return {1, 1};
}

// The first byte from 0x80 up from p on, or e: 16 bytes at a time, the
// last vector reading into the line's slack.
inline const unsigned char* first_high_byte(const unsigned char* p, const unsigned char* e)
{
    const lane_constants<narrow_vector>& k = lanes<narrow_vector>();
    for (; p < e; p += 16) {
        narrow_vector c;
        load_vector(c, p);
        if (std::uint32_t bits = lane_bits(narrow_vector((c & k.high) != 0)))
            return p + std::countr_zero(bits) < e ? p + std::countr_zero(bits) : e;
    }
    return e;
}

// A walk over a text that knows where each character stands. It goes over
// each run of ASCII bytes at once, as each of them is a character of one
// column, and over the other characters one at a time.
struct walk {
    const unsigned char* s;
    const unsigned char* p;
    const unsigned char* e;
    const unsigned char* high;  // the first byte from 0x80 up from p on, or e, once known
    std::uint64_t column = 0;   // after the characters walked
    std::uint64_t base = 0;     // the position of the last character walked that has a width

    walk(const char* text, std::size_t n) : walk(text, n, column_cursor{}) {}
    walk(const char* text, std::size_t n, const column_cursor& at)
        : s(reinterpret_cast<const unsigned char*>(text)),
          p(s + at.offset),
          e(s + n),
          high(s + at.high),
          column(at.column),
          base(at.base)
    {
        find_high();
    }

    column_cursor cursor() const
    {
        return {std::size_t(p - s), std::size_t(high - s), column, base};
    }

    [[gnu::always_inline]] void find_high()
    {
        if (high < p || (high == p && p < e && *p < 0x80))
            high = first_high_byte(p, e);
    }

    // The ASCII bytes from p on.
    std::size_t ascii_run() const { return std::size_t(high - p); }

    void skip_ascii(std::size_t n)
    {
        p += n;
        column += n;
        base = column - 1;
    }

    // The character at p, which is no ASCII. (The walks' steps stay inline
    // in their loops, which a link-time inliner does not always see.)
    [[gnu::always_inline]] character next() const { return decode(p, e); }

    // Where a character stands.
    std::uint64_t position(character c) const { return c.width ? column : base; }

    [[gnu::always_inline]] void step(character c)
    {
        if (c.width) {
            base = column;
            column += c.width;
        }
        p += c.length;
        // In a word of another script the next byte is most often high too.
        if (p < e && *p >= 0x80)
            high = p;
        else
            find_high();
    }

    // Walks over the characters that stand before limit.
    void walk_before(std::uint64_t limit)
    {
        while (p < e) {
            if (std::size_t run = ascii_run()) {
                if (column >= limit)
                    break;
                std::size_t n = limit - column < run ? std::size_t(limit - column) : run;
                skip_ascii(n);
                if (n < run)
                    break;
                continue;
            }
            character c = next();
            if (position(c) >= limit)
                break;
            step(c);
        }
    }
};

// Calls ascii(column, bytes, n) with each run of ASCII bytes and the column
// at which it starts, and other(from, to) with the positions that each
// other character covers, until one returns false; gives whether none did,
// and sets columns to those of the text walked.
template <class Ascii, class Other>
[[gnu::always_inline]] inline bool each_text_position(const char* s, std::size_t n, std::uint64_t& columns,
                                                      Ascii ascii, Other other)
{
    walk w(s, n);
    while (w.p < w.e) {
        if (std::size_t run = w.ascii_run()) {
            if (!ascii(w.column, reinterpret_cast<const char*>(w.p), run))
                return false;
            w.skip_ascii(run);
            continue;
        }
        character c = w.next();
        std::uint64_t at = w.position(c);
        if (!other(at, at + (c.width ? c.width : 1)))
            return false;
        w.step(c);
    }
    columns = w.column;
    return true;
}

}  // namespace

character character_at(const unsigned char* s, const unsigned char* e)
{
    return decode(s, e);
}

std::uint64_t text_columns(const char* s, std::size_t n)
{
    walk w(s, n);
    w.walk_before(UINT64_MAX);
    return w.column;
}

std::uint64_t line_reach(const char* s, std::size_t n)
{
    std::uint64_t columns = text_columns(s, n);
    return columns == 0 && n > 0 ? 1 : columns;
}

std::span<char> character_slice(std::span<char> l, std::uint64_t start, std::uint64_t width)
{
    column_cursor at;
    return walk_to_slice(l, start, width, at);
}

column_cursor line_start(std::span<char> l)
{
    const auto* s = reinterpret_cast<const unsigned char*>(l.data());
    return {0, std::size_t(first_high_byte(s, s + l.size()) - s), 0, 0};
}

std::span<char> walk_to_slice(std::span<char> l, std::uint64_t start, std::uint64_t width, column_cursor& at)
{
    walk w(l.data(), l.size(), at);
    w.walk_before(start);
    const unsigned char* from = w.p;
    w.walk_before(width > UINT64_MAX - start ? UINT64_MAX : start + width);
    at = w.cursor();
    char* text = l.data() + (from - reinterpret_cast<const unsigned char*>(l.data()));
    std::size_t n = std::size_t(w.p - from);
    return std::span<char>(text, n - trailing_spaces(text, n));
}

void clear_blank_under_characters(unsigned char* blank, const char* s, std::size_t n)
{
    std::uint64_t columns;
    each_text_position(
        s, n, columns,
        [blank](std::uint64_t column, const char* run, std::size_t length) {
            clear_blank_under_text(blank + column, run, length);
            return true;
        },
        [blank](std::uint64_t from, std::uint64_t to) {
            for (std::uint64_t k = from; k < to; ++k)
                blank[k] = 0;
            return true;
        });
}

bool characters_fit_blank(const char* s, std::size_t n, const unsigned char* blank, std::uint64_t tablewidth)
{
    std::uint64_t columns;
    bool fits = each_text_position(
        s, n, columns,
        [blank, tablewidth](std::uint64_t column, const char* run, std::size_t length) {
            return column + length <= tablewidth && fits_blank(run, length, blank + column);
        },
        [blank, tablewidth](std::uint64_t from, std::uint64_t to) {
            if (to > tablewidth)
                return false;
            for (std::uint64_t k = from; k < to; ++k)
                if (blank[k])
                    return false;
            return true;
        });
    // A line of no width reaches position 0, which it covers.
    return fits && columns <= tablewidth;
}
