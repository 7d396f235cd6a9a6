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
#include "base/sizes.h"

struct arena;
struct table_columns;

// The column through which the paragraphs of a table cell see the lines of
// their row: the bytes from start, at most width of them, without trailing
// spaces (see line_at). In columns of bytes a window inside another is
// made one window; in columns of characters (columns.h), where slicing a
// slice does not add up to one slice, a window names the window of the
// row's cell around it, which slices the line first.
struct column_window {
    std::uint64_t start;
    std::uint64_t width;
    const column_window* outer;  // the window that slices first, or none
    bool characters : 1;             // it counts characters
    bool overslices;             // the node under it has slices, not bounds
};

// A line of text, its line end removed. Its bytes lie in an input block, in
// the document's text (a paragraph whose tabs were expanded for a table) or
// among a table row's cells, and later stages change them in place (a list
// marker becomes spaces). A line read from the input keeps its tabs: the
// column of each byte is that of the tab stops (read/tabs.h), and only a
// paragraph that a table looks at has them expanded to spaces.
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

// The elements of containers; tag_none, 0, is a text paragraph's.
enum element : std::uint8_t {
    tag_none,
    tag_ul,
    tag_ol,
    tag_li,
    tag_blockquote,
    tag_table,
    tag_tr,
    tag_th,
    tag_td,
};

// A node of the tree: a text paragraph (lines, no tag) or a container (an
// element and a list of children). Siblings are doubly linked; a container
// reaches its first child through `children`, and no child links back to
// its parent.
struct node {
    node* prev;
    node* next;
    union {
        node* children;  // of a container
        char* text;      // of a node with lines: where their bounds count from
    };
    // The lines of a text paragraph, and of a table row until its cells are
    // cut. A paragraph of the document, and of a cell of a large row, has
    // bounds: line i is the bytes from text + bounds[i] up to the byte
    // before text + bounds[i + 1], which is the line's end, so that its
    // lines lie one after the other, each but the last followed by its line
    // end, as the input has them. A paragraph of a cell of a large row
    // shares the bounds of its row and sees them through a column window.
    // A paragraph of a cell of a row of few lines has the slices of its
    // row's lines themselves, one for each line (window: sliced_lines):
    // few enough that they are cheaper to hold than to cut again.
    union {
        const std::uint32_t* bounds;
        const std::span<char>* slices;
    };
    union {
        const column_window* window;   // of a node with lines: its column, or none
        const table_columns* columns;  // of a table
    };
    std::uint64_t indent;  // columns of indentation of the body
    // The line of the input, from 1, where its first line is (of a
    // container, its first member's).
    std::uint64_t firstline;
    // A paragraph holds fewer than 2^32 lines, and fewer than 2^32 bytes of
    // text (sizes.h).
    std::uint32_t nlines;
    element tag;  // of a container; tag_none in a text paragraph
    listkind listtype;
    std::uint8_t heading;  // 1 to 3 once the paragraph is known as "h1" to "h3"; else 0
    // Columns are counted in characters (TEXTWEAVE_CHARACTER_COLUMNS) where
    // a line holds a byte from 0x80 up; the table pass clears it on a
    // paragraph that it finds holds none, which then counts bytes, the same.
    bool characters : 1;
    bool tabs : 1;  // a line holds a tab (read/tabs.h)
    // With diagnostics, the lines are known to hold no ']', and so no
    // Markdown link (read/line_checks.h); false where it is not known.
    bool nobracket : 1;
    // The byte's other bits, named so that a node made whole sets the byte
    // with one store.
    std::uint8_t spare : 5;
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

// l as the window w sees it, where w or a window around it counts
// characters (columns.h).
[[gnu::cold]] line window_slice(line l, const column_window* w);

// The window of a node whose lines are slices (node::slices).
inline constexpr column_window sliced_lines{0, 0, nullptr, false, true};

// Line i of p, which has bounds, before any window.
[[gnu::always_inline]] inline line stored_line(const node* p, std::uint64_t i)
{
    std::uint32_t b = p->bounds[i];
    return line(p->text + b, p->bounds[i + 1] - b - 1);
}

// Whether p sees its lines without window_slice: it has no window, or has
// slices, or a window in bytes that stands alone, as every node has but
// those inside a table cell that counts characters.
[[gnu::always_inline]] inline bool has_plain_lines(const node* p)
{
    const column_window* w = p->window;
    return !w || w == &sliced_lines || !(w->outer || w->characters);
}

// Line i of p, which has a window, before the window: its slice, or the
// line that its bounds give.
[[gnu::always_inline]] inline line line_under_window(const node* p, std::uint64_t i)
{
    return p->window->overslices ? p->slices[i] : stored_line(p, i);
}

// Line i of p, which has plain lines, as p sees it. Code that reads many
// lines calls this once it knows, so that it calls no function for them.
[[gnu::always_inline]] inline line plain_line_at(const node* p, std::uint64_t i)
{
    const column_window* w = p->window;
    if (!w)
        return stored_line(p, i);
    if (w == &sliced_lines)
        return p->slices[i];
    return column_slice(line_under_window(p, i), w->start, w->width);
}

// Line i of p, which has a window, as p sees it.
line line_through_window(const node* p, std::uint64_t i);

// Line i of p as p sees it.
[[gnu::always_inline]] inline line line_at(const node* p, std::uint64_t i)
{
    if constexpr (small_code) {
        const column_window* w = p->window;
        if (!w)
            return stored_line(p, i);
        if (w == &sliced_lines)
            return p->slices[i];
        return line_through_window(p, i);
    }
    if (!has_plain_lines(p)) [[unlikely]]
        return window_slice(line_under_window(p, i), p->window);
    return plain_line_at(p, i);
}

// Calls f(l) with each line l of p from line from on, in order, until it
// returns false; gives whether it never did. Each way of holding lines has
// its loop, so that a line of a paragraph of the document costs one load.
template <class F>
[[gnu::always_inline]] inline bool each_line(const node* p, std::uint64_t from, F f)
{
    const column_window* w = p->window;
    if (small_code) {
        for (std::uint64_t i = from; i < p->nlines; ++i)
            if (!f(line_at(p, i)))
                return false;
        return true;
    }
    if (!w) {
        const char* text = p->text;
        const std::uint32_t* bounds = p->bounds;
        std::uint32_t start = bounds[from];
        for (std::uint64_t i = from; i < p->nlines; ++i) {
            std::uint32_t next = bounds[i + 1];
            if (!f(line(const_cast<char*>(text) + start, next - start - 1)))
                return false;
            start = next;
        }
        return true;
    }
    if (w == &sliced_lines) {
        for (std::uint64_t i = from; i < p->nlines; ++i)
            if (!f(p->slices[i]))
                return false;
        return true;
    }
    for (std::uint64_t i = from; i < p->nlines; ++i)
        if (!f(line_at(p, i)))
            return false;
    return true;
}

// The text of the lines of p, which has bounds, from line i to line j - 1
// (i < j) as one run, line ends between them.
inline line stored_run(const node* p, std::uint64_t i, std::uint64_t j)
{
    return line(p->text + p->bounds[i], p->bounds[j] - p->bounds[i] - 1);
}

// Gives q the lines of p from line i on.
inline void share_lines(node* q, const node* p, std::uint64_t i)
{
    if (p->window && p->window->overslices)
        q->slices = p->slices + i;
    else
        q->bounds = p->bounds + i;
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
node* new_container(arena& a, element tag, node_list children);

// Wraps the run of siblings from first to last into a container with the
// given tag, in place: first becomes the container, and its former content
// moves into a new node that heads the container's children. With reindent,
// each child's indent is made relative to first's. Returns first.
node* create_container(arena& a, element tag, node* first, node* last, bool reindent);

// create_container from first to the end of the list l, which then ends
// with the container.
node* wrap_end(arena& a, node_list& l, element tag, node* first);

// The names of the elements. Each is padded with NUL bytes to
// element_name_size bytes, so that the writer can copy a name as one fixed
// block.
inline constexpr std::size_t element_name_size = 16;
using element_name = char[element_name_size];
inline constexpr element_name element_names[] = {"", "ul", "ol", "li", "blockquote", "table", "tr", "th", "td"};

#endif
