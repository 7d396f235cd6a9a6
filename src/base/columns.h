// SPDX-License-Identifier: MIT
// Columns counted in characters (TEXTWEAVE_CHARACTER_COLUMNS), as a
// terminal or an editor in a monospaced font shows them: text is read as
// UTF-8, and each character takes the columns of the table that
// tools/gen_widths.py makes from Unicode's data (2 for East Asian Wide and
// Fullwidth, 0 for nonspacing and enclosing marks, format characters and
// default-ignorable code points, 1 for the others); each byte that is not
// part of valid UTF-8 (a stray continuation byte, an overlong form, a
// surrogate, a code point above U+10FFFF, a sequence cut short) is one
// column, and is written as it is.
//
// Table positions in characters: a character of width w starting at
// column c covers positions c to c + w - 1 and belongs to the table column
// in which it starts; a character of no width belongs with the character
// before it and stands at that character's first position (at position 0
// when it opens its line). A line reaches the positions up to its width in
// columns, and at least position 0 when it holds any byte. Every byte of
// ASCII is one character of one column, so that a line of ASCII has the
// same positions as in bytes.
//
// The functions here walk a text a character at a time, and each run of
// ASCII at once; the stages call them only for lines that hold a byte from
// 0x80 up (has_high_byte). Those that take a line, or the bytes of one,
// read them as the byte kernels do, with a line's slack (node.h);
// character_at reads only the bytes it is given.
#ifndef TEXTWEAVE_COLUMNS_H
#define TEXTWEAVE_COLUMNS_H

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/kernels.h"

// The version of Unicode whose data the widths come from.
extern const char* const character_width_unicode_version;

// The columns that the code point c takes (at most U+10FFFF; surrogates,
// which are no characters in UTF-8, give 1).
unsigned code_point_width(std::uint32_t c);

// One character of a text: its bytes (1 to 4) and its columns.
struct character {
    std::uint32_t length;
    std::uint32_t width;
};

// The character that opens the bytes from s to e (s < e): a valid UTF-8
// sequence, or a single byte that begins none, which takes 1 column.
character character_at(const unsigned char* s, const unsigned char* e);

// The columns that the n bytes at s take: the sum of their widths.
std::uint64_t text_columns(const char* s, std::size_t n);

// The table positions that the n bytes at s reach: their columns, but at
// least 1 when n is not 0.
std::uint64_t line_reach(const char* s, std::size_t n);

// The bytes of l whose characters stand at the positions from start, at
// most width of them, without their trailing spaces: column_slice (node.h)
// in characters.
std::span<char> character_slice(std::span<char> l, std::uint64_t start, std::uint64_t width);

// Where a walk over a line stands: the byte and the column of the next
// character, and the position of the last character with a width.
struct column_cursor {
    std::size_t offset = 0;
    std::size_t high = 0;  // the first byte from 0x80 up from offset on, once known
    std::uint64_t column = 0;
    std::uint64_t base = 0;
};

// A walk at the start of l, which knows where its first byte from 0x80 up
// is.
column_cursor line_start(std::span<char> l);

// character_slice walking from at, which stands at a character that comes
// no later than the slice's first, and leaving at after its last, for the
// next slice to the right.
std::span<char> walk_to_slice(std::span<char> l, std::uint64_t start, std::uint64_t width, column_cursor& at);

inline std::span<char> character_slice(std::span<char> l, std::uint64_t start, std::uint64_t width,
                                       column_cursor& at)
{
    // Where the rest of the line is ASCII, as the walk has found, its bytes
    // are its positions.
    if (at.high < l.size() || start < at.column)
        return walk_to_slice(l, start, width, at);
    std::size_t from = at.offset + std::size_t(start - at.column);
    if (from >= l.size())
        return std::span<char>();
    std::size_t n = width < l.size() - from ? std::size_t(width) : l.size() - from;
    at = {from + n, l.size(), start + n, start + n - 1};
    return std::span<char>(l.data() + from, n - trailing_spaces(l.data() + from, n));
}

// clear_blank_under_text (kernels.h) in characters: blank holds an entry
// for each position that the n bytes at s reach, and widest_vector more.
// This and characters_fit_blank read the bytes as the byte kernels do,
// with a line's slack (node.h).
void clear_blank_under_characters(unsigned char* blank, const char* s, std::size_t n);

// Whether the n bytes at s reach no further than tablewidth positions and
// hold a space at each blank position that they reach: fits_blank
// (kernels.h) in characters. blank holds tablewidth entries, and
// widest_vector more.
bool characters_fit_blank(const char* s, std::size_t n, const unsigned char* blank, std::uint64_t tablewidth);

#endif
