// The node of the document tree, shared by every stage.
#ifndef TEXTWEAVE_PARAGRAPH_H
#define TEXTWEAVE_PARAGRAPH_H

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

// A line of text: tabs expanded to spaces, line end removed. Its bytes lie in
// the input buffer or in the arena; later stages change them in place.
using line = std::span<char>;

// Where a line's bytes lie, the byte before the line and line_slack bytes
// after it can be read too, so that the writer can read whole vectors of
// 32 bytes from anywhere in a line.
inline constexpr std::size_t line_slack = 64;

// Either a text paragraph (lines, no tag) or a container (an element name and
// a list of children). Siblings are doubly linked; a container reaches its
// first child through `children`, and no child links back to its parent.
struct paragraph {
    std::uint64_t nlines;       // at least 1 in a text paragraph, 0 in a container
    line* lines;
    std::uint64_t indent;       // columns of indentation of the body
    std::uint64_t firstindent;  // spaces that open the first line
    std::int32_t listtype;      // 0 no list item, 1 bulleted, 2 numbered
    std::int32_t listvalue;     // bullet character or number of an item, else 0
    const char* tag;            // element name of a container, else none
    paragraph* prev;
    paragraph* next;
    paragraph* children;
};

// Spaces are counted eight bytes at a time, as indentation and the padding
// of table columns run long: the bytes of a word that are no space are the
// nonzero ones of word ^ eight_spaces, the first in memory the least
// significant on a little-endian machine.
inline constexpr std::uint64_t eight_spaces = 0x2020202020202020;

inline std::uint64_t non_spaces(const char* s)
{
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return word ^ eight_spaces;
}

// The first n bytes (n < 8) of a word read from memory; its other bytes
// are cleared.
inline std::uint64_t first_bytes(std::uint64_t word, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::little)
        return word & ((std::uint64_t(1) << (8 * n)) - 1);
    else
        return n ? word & ~(~std::uint64_t(0) >> (8 * n)) : 0;
}

// The index of the first and of the last byte in memory of a word's
// nonzero bytes; the word is not zero.
inline std::size_t first_nonzero_byte(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t(std::countr_zero(word) / 8);
    else
        return std::size_t(std::countl_zero(word) / 8);
}

inline std::size_t last_nonzero_byte(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t(7 - std::countl_zero(word) / 8);
    else
        return std::size_t(7 - std::countr_zero(word) / 8);
}

// The spaces that open the n bytes at s.
inline std::size_t leading_spaces(const char* s, std::size_t n)
{
    if (n == 0 || s[0] != ' ')
        return 0;  // most lines
    std::size_t k = 0;
    for (; n - k >= 8; k += 8)
        if (std::uint64_t text = non_spaces(s + k))
            return k + first_nonzero_byte(text);
    while (k < n && s[k] == ' ')
        ++k;
    return k;
}

// The spaces that end the n bytes at s, a word at a time from the end. The
// few bytes before the last whole word are read as one word too, which may
// reach up to 7 bytes past the n: lines have the room for that.
inline std::size_t trailing_spaces(const char* s, std::size_t n)
{
    if (n == 0 || s[n - 1] != ' ')
        return 0;
    std::size_t k = 0;
    for (; n - k >= 8; k += 8)
        if (std::uint64_t text = non_spaces(s + n - k - 8))
            return k + 7 - last_nonzero_byte(text);
    std::size_t rest = n - k;
    if (rest == 0)
        return n;
    if (std::uint64_t text = first_bytes(non_spaces(s), rest))
        return k + rest - 1 - last_nonzero_byte(text);
    return n;
}

// Makes p hold no lines: they have moved to another node, or are no longer
// needed once a row's cells are cut.
inline void drop_lines(paragraph* p)
{
    p->nlines = 0;
    p->lines = nullptr;
}

// Element names; nodes point at these and never copy them. Each is padded
// with NUL bytes to element_name_size bytes, so that the writer can copy a
// name as one fixed block.
inline constexpr std::size_t element_name_size = 16;
using element_name = char[element_name_size];
inline constexpr element_name tag_ul = "ul";
inline constexpr element_name tag_ol = "ol";
inline constexpr element_name tag_li = "li";
inline constexpr element_name tag_blockquote = "blockquote";
inline constexpr element_name tag_table = "table";
inline constexpr element_name tag_tr = "tr";
inline constexpr element_name tag_th = "th";
inline constexpr element_name tag_td = "td";

#endif
