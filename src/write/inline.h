// SPDX-License-Identifier: MIT
// Inline markup: the words of a paragraph's escaped text, with the tokens,
// images, links and bare addresses among them turned into HTML.
#ifndef TEXTWEAVE_INLINE_H
#define TEXTWEAVE_INLINE_H

#include <string>
#include <vector>

#include "write/output.h"

// How write_words writes a text: with safe_links, a link or image whose
// address has a scheme other than the allowed ones is written as typed, as
// text; link_text marks a link's text, in which an address is text, as a
// link holds no link.
enum word_flags : unsigned { safe_links = 1, link_text = 2 };

// Writes the escaped text [b, e), words separated by single spaces and none
// at either end, with its markup: one space after every word but the last.
// The widest_vector bytes after e can be read, as the byte kernels read.
// The strong, emphasis and citation switches start off, and every element
// they open is closed by the end of the text.
void write_words(output& out, const char* b, const char* e, unsigned flags);

// What a word of a text did that its author may not have meant.
struct word_note {
    const char* word;  // where the word starts, in the escaped text
    const char* code;
    std::string message;
};

// write_words, noting each place where the markup does not do what it may
// seem to: an element that nothing closes before the end of its run, an
// image or a link that does not form, a markup word that touches other
// characters, and Markdown's forms of strong text, emphasis, links and
// images.
void write_words_noting(output& out, const char* b, const char* e, unsigned flags, std::vector<word_note>& notes);

// Notes Markdown's links and images among the words of the escaped text
// [b, e), which write_words_noting notes too: a text without markup
// characters may hold them.
void note_markdown_links(const char* b, const char* e, std::vector<word_note>& notes);

#endif
