// Memory for the document tree: nodes, line arrays and line text come from
// large blocks instead of a heap allocation each. The tree is converted in
// pieces, and the blocks of a written piece are taken back for the next one.
#ifndef TEXTWEAVE_ARENA_H
#define TEXTWEAVE_ARENA_H

#include <cstddef>

#include "paragraph.h"

// Gives n bytes aligned for any node or array, valid until they are released.
void* arena_alloc(std::size_t n);

// A point in the arena's history: arena_release_before(arena_mark()) later on
// takes back what was allocated before the mark, and only that (the block in
// which the mark fell is kept whole).
std::size_t arena_mark();
void arena_release_before(std::size_t mark);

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

inline char* new_text(std::size_t n)
{
    return static_cast<char*>(arena_alloc(n));
}

#endif
