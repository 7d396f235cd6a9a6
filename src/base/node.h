// SPDX-License-Identifier: MIT
// The document tree: lines, nodes, element names, and the operations that
// link nodes, which every stage uses.
#ifndef TEXTWEAVE_NODE_H
#define TEXTWEAVE_NODE_H

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/kernels.h"

struct arena;
struct table_columns;

// The column through which the paragraphs of a table cell see the lines of
// their row: the bytes from start, at most width of them, without trailing
// spaces (see line_at). Only lines that are cut in bytes are seen through
// windows (see row_cutter).
struct column_window {
    std::uint64_t start;
    std::uint64_t width;
};

// A line of text: tabs expanded to spaces, line end removed. Its bytes lie in
// an input block or in the arena's text, and later stages change them in
// place (a list marker becomes spaces).
//
// Slack: where a line's bytes lie, the byte before the line and line_slack
// bytes after its end can be read too. They lie in the same block of memory,
// whatever they hold, and the byte kernels, which read whole vectors from
// anywhere in a line, leave them out of what they compute. Every block that
// holds line text keeps this room at its start and end.
using line = std::span<char>;
inline constexpr std::size_t line_slack_before = 1;
inline constexpr std::size_t line_slack = widest_vector;

enum class listkind : std::uint8_t { none, bulleted, numbered };

// A node of the tree: a text paragraph (lines, no tag) or a container (an
// element name and a list of children). Siblings are doubly linked; a
// container reaches its first child through `children`, and no child links
// back to its parent.
struct node {
    const char* tag;  // element name of a container; none in a text paragraph
    node* prev;
    node* next;
    node* children;
    // The lines of a text paragraph, and of a table row until its cells are
    // cut. The paragraphs of a cell of a table in the document have arrays
    // of their slices of the row's lines; those of a cell of a table in a
    // cell, and that table's rows, share the lines of the row above them and
    // see them through a column window. Other nodes see their lines whole.
    line* lines;
    union {
        const column_window* window;   // of a node with lines: its column, or none
        const table_columns* columns;  // of a table
    };
    std::uint64_t indent;  // columns of indentation of the body
    // A paragraph holds fewer than 2^32 lines: more would want a line array
    // of 64 GB, and count as running out of memory.
    std::uint32_t nlines;
    listkind listtype;
    std::uint8_t heading;  // 1 to 3 once the paragraph is known as "h1" to "h3"; else 0
    // Columns are counted in characters (TEXTWEAVE_CHARACTER_COLUMNS) where
    // a line holds a byte from 0x80 up; the table pass clears it on a
    // paragraph that it finds holds none, which then counts bytes, the same.
    bool characters;
};

// Nodes are cut from blocks by the hundred thousand: they stay small.
static_assert(sizeof(node) <= 64);

// The bytes of l from start, at most width of them, without their trailing
// spaces; nothing when l ends before start.
[[gnu::always_inline]] inline line column_slice(line l, std::uint64_t start, std::uint64_t width)
{
    if (l.size() <= start)
        return line();
    std::size_t n = std::size_t(std::min<std::uint64_t>(width, l.size() - start));
    return line(l.data() + start, n - trailing_spaces(l.data() + start, n));
}

// The spaces that open l from its byte from on.
inline std::size_t leading_spaces(line l, std::size_t from = 0)
{
    return leading_spaces(l.data() + from, l.size() - from);
}

// Line i of p as p sees it.
[[gnu::always_inline]] inline line line_at(const node* p, std::uint64_t i)
{
    line l = p->lines[i];
    if (!p->window)
        return l;
    return column_slice(l, p->window->start, p->window->width);
}

// A sibling list being built at its end.
struct node_list {
    node* first = nullptr;
    node* last = nullptr;
};

// A zero-filled node.
node* new_node(arena& a);

// A copy of p, its links too, for the caller to link anew.
node* copy_node(arena& a, const node* p);

// Adds p at the end of the list.
void append(node_list& l, node* p);

// Puts q into the list l right after p.
void insert_after(node_list& l, node* p, node* q);

// Cuts l before p, one of its nodes after the first: l keeps p and what
// follows it, and the nodes before p are returned as a list of their own.
node_list split_before(node_list& l, node* p);

// A new container with the given tag around the list of children.
node* new_container(arena& a, const char* tag, node_list children);

// Wraps the run of siblings from first to last into a container with the
// given tag, in place: first becomes the container, and its former content
// moves into a new node that heads the container's children. With reindent,
// each child's indent is made relative to first's. Returns first.
node* create_container(arena& a, const char* tag, node* first, node* last, bool reindent);

// create_container from first to the end of the list l, which then ends
// with the container.
node* wrap_end(arena& a, node_list& l, const char* tag, node* first);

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
