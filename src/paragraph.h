// The node of the document tree, shared by every stage.
#ifndef TEXTWEAVE_PARAGRAPH_H
#define TEXTWEAVE_PARAGRAPH_H

#include <cstddef>
#include <cstdint>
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
