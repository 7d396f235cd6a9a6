// Memory for the document tree: nodes, line arrays and line text come from
// large blocks instead of a heap allocation each. The tree is converted in
// pieces, and the blocks of a written piece are taken back for the next one.
#ifndef TEXTWEAVE_ARENA_H
#define TEXTWEAVE_ARENA_H

#include <cstddef>

#include "paragraph.h"

// The free room of the block that node allocations are cut from.
struct arena_room {
    char* cursor;
    char* limit;
};
extern arena_room node_room;

// Takes n bytes (a multiple of the alignment) from a new block, or from a
// block of their own when n is large.
void* arena_alloc_slow(std::size_t n);

// Gives n bytes aligned for any node or array, valid until they are released.
inline void* arena_alloc(std::size_t n)
{
    n = (n + alignof(paragraph) - 1) & ~(alignof(paragraph) - 1);
    if (std::size_t(node_room.limit - node_room.cursor) < n)
        return arena_alloc_slow(n);
    void* p = node_room.cursor;
    node_room.cursor += n;
    return p;
}

// Gives n bytes for line text. Text is kept apart from nodes, so that walks
// over the tree touch as little memory as they can.
char* new_text(std::size_t n);

// Gives a block of at least n bytes to read input into, after every earlier
// one, and sets size to its size. The last input block is the one being read.
char* new_input_block(std::size_t n, std::size_t& size);

// Makes the last input block at least n bytes large, its content kept, and
// sets size to its size. Gives its new address.
char* grow_input_block(std::size_t n, std::size_t& size);

// A point in the arena's history: arena_release_before(arena_mark()) later on
// takes back what was allocated before the mark, and only that (the blocks in
// which the mark fell are kept whole).
struct arena_position {
    std::size_t nodes;
    std::size_t text;
    std::size_t input;
};
arena_position arena_mark();
void arena_release_before(arena_position mark);

// Takes back everything; the blocks stay for the next document.
void arena_release_all();

// A zero-filled node.
inline paragraph* new_paragraph()
{
    return new (arena_alloc(sizeof(paragraph))) paragraph{};
}

inline line* new_lines(std::size_t n)
{
    return static_cast<line*>(arena_alloc(n * sizeof(line)));
}

#endif
