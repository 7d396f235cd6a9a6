// SPDX-License-Identifier: MIT
// Letters and digits of every script, as Unicode's general categories tell
// them (L and N), and their simple lowercase mappings, from the table that
// tools/gen_letters.py makes from Unicode's data.
#ifndef TEXTWEAVE_LETTERS_H
#define TEXTWEAVE_LETTERS_H

#include <cstdint>

// Whether the code point c (at most U+10FFFF) is a letter or a digit: its
// general category is one of Lu, Ll, Lt, Lm, Lo, Nd, Nl and No.
bool is_letter_or_digit(std::uint32_t c);

// c lowered by its simple lowercase mapping; c itself when it has none.
std::uint32_t simple_lowercase(std::uint32_t c);

#endif
