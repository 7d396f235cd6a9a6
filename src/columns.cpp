// SPDX-License-Identifier: MIT
#include "columns.h"

#include <cstring>

#include "kernels.h"
#include "width_table.h"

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
    return i < n && s[i] >= lo && s[i] <= hi;
}

inline std::uint32_t payload(unsigned char b)
{
    return b & 0x3fu;
}

// Eight bytes of ASCII at s.
inline bool ascii_word(const unsigned char* s)
{
    std::uint64_t word;
    std::memcpy(&word, s, sizeof word);
    return (word & 0x8080808080808080) == 0;
}

// A walk over a text, a character at a time, that knows where each
// character stands.
struct walk {
    const unsigned char* p;
    const unsigned char* e;
    std::uint64_t column = 0;  // after the characters walked
    std::uint64_t base = 0;    // the position of the last character walked that has a width

    walk(const char* s, std::size_t n) : p(reinterpret_cast<const unsigned char*>(s)), e(p + n) {}

    // The next character, not yet walked over.
    character next() const { return *p < 0x80 ? character{1, 1} : character_at(p, e); }

    // Where a character stands.
    std::uint64_t position(character c) const { return c.width ? column : base; }

    void step(character c)
    {
        if (c.width) {
            base = column;
            column += c.width;
        }
        p += c.length;
    }

    // Walks over eight bytes at once when they are ASCII, all of them
    // standing before limit, and the text holds them; returns whether it did.
    bool skip_ascii(std::uint64_t limit)
    {
        if (e - p < 8 || limit < column + 8 || !ascii_word(p))
            return false;
        p += 8;
        column += 8;
        base = column - 1;
        return true;
    }

    // Walks over the characters that stand before limit.
    void walk_before(std::uint64_t limit)
    {
        while (p < e) {
            if (skip_ascii(limit))
                continue;
            character c = next();
            if (position(c) >= limit)
                break;
            step(c);
        }
    }
};

// Calls cover(from, to) with the positions that each character other than
// a space covers.
template <class Cover>
[[gnu::always_inline]] inline bool each_text_position(const char* s, std::size_t n, Cover cover)
{
    walk w(s, n);
    while (w.p < w.e) {
        if (*w.p < 0x80) {
            if (*w.p != ' ' && !cover(w.column, w.column + 1))
                return false;
            w.base = w.column++;
            ++w.p;
            continue;
        }
        character c = w.next();
        std::uint64_t at = w.position(c);
        if (!cover(at, at + (c.width ? c.width : 1)))
            return false;
        w.step(c);
    }
    return true;
}

}  // namespace

character character_at(const unsigned char* s, const unsigned char* e)
{
    unsigned b = s[0];
    std::size_t n = std::size_t(e - s);
    if (b < 0x80)
        return {1, 1};
    if (b >= 0xc2 && b <= 0xdf) {
        if (continues(s, n, 1, 0x80, 0xbf))
            return {2, code_point_width((b & 0x1fu) << 6 | payload(s[1]))};
    } else if (b >= 0xe0 && b <= 0xef) {
        // No overlong forms, no surrogates.
        unsigned lo = b == 0xe0 ? 0xa0 : 0x80, hi = b == 0xed ? 0x9f : 0xbf;
        if (continues(s, n, 1, lo, hi) && continues(s, n, 2, 0x80, 0xbf))
            return {3, code_point_width((b & 0x0fu) << 12 | payload(s[1]) << 6 | payload(s[2]))};
    } else if (b >= 0xf0 && b <= 0xf4) {
        // No overlong forms, nothing above U+10FFFF.
        unsigned lo = b == 0xf0 ? 0x90 : 0x80, hi = b == 0xf4 ? 0x8f : 0xbf;
        if (continues(s, n, 1, lo, hi) && continues(s, n, 2, 0x80, 0xbf) && continues(s, n, 3, 0x80, 0xbf))
            return {4, code_point_width((b & 0x07u) << 18 | payload(s[1]) << 12 | payload(s[2]) << 6 |
                                        payload(s[3]))};
    }
    return {1, 1};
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
    walk w(l.data(), l.size());
    w.walk_before(start);
    const unsigned char* from = w.p;
    w.walk_before(width > UINT64_MAX - start ? UINT64_MAX : start + width);
    char* text = l.data() + (from - reinterpret_cast<const unsigned char*>(l.data()));
    std::size_t n = std::size_t(w.p - from);
    return std::span<char>(text, n - trailing_spaces(text, n));
}

void clear_blank_under_characters(unsigned char* blank, const char* s, std::size_t n)
{
    each_text_position(s, n, [blank](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t k = from; k < to; ++k)
            blank[k] = 0;
        return true;
    });
}

bool characters_fit_blank(const char* s, std::size_t n, const unsigned char* blank)
{
    return each_text_position(s, n, [blank](std::uint64_t from, std::uint64_t to) {
        for (std::uint64_t k = from; k < to; ++k)
            if (blank[k])
                return false;
        return true;
    });
}
