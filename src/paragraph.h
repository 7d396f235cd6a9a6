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
    // A numbered item's first line as it was read, number in place (the line
    // itself has it blanked); none otherwise. Same length as lines[0].
    char* origfirstline;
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

// The spaces that open the n bytes at s.
inline std::size_t leading_spaces(const char* s, std::size_t n)
{
    std::size_t k = 0;
    for (; n - k >= 8; k += 8) {
        if (std::uint64_t text = non_spaces(s + k)) {
            if constexpr (std::endian::native == std::endian::little)
                return k + std::size_t(std::countr_zero(text) / 8);
            else
                return k + std::size_t(std::countl_zero(text) / 8);
        }
    }
    while (k < n && s[k] == ' ')
        ++k;
    return k;
}

// The spaces that end the n bytes at s.
inline std::size_t trailing_spaces(const char* s, std::size_t n)
{
    std::size_t k = 0;
    for (; n - k >= 8; k += 8) {
        if (std::uint64_t text = non_spaces(s + n - k - 8)) {
            if constexpr (std::endian::native == std::endian::little)
                return k + std::size_t(std::countl_zero(text) / 8);
            else
                return k + std::size_t(std::countr_zero(text) / 8);
        }
    }
    while (k < n && s[n - k - 1] == ' ')
        ++k;
    return k;
}

// Makes p hold no lines: they have moved to another node, or are no longer
// needed once a row's cells are cut.
inline void drop_lines(paragraph* p)
{
    p->nlines = 0;
    p->lines = nullptr;
    p->origfirstline = nullptr;
}

// Element names; nodes point at these and never copy them.
inline constexpr const char tag_ul[] = "ul";
inline constexpr const char tag_ol[] = "ol";
inline constexpr const char tag_li[] = "li";
inline constexpr const char tag_blockquote[] = "blockquote";
inline constexpr const char tag_table[] = "table";
inline constexpr const char tag_tr[] = "tr";
inline constexpr const char tag_th[] = "th";
inline constexpr const char tag_td[] = "td";

#endif
