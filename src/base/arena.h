// SPDX-License-Identifier: MIT
// Memory in blocks: nodes, line arrays and line text are cut from large
// blocks instead of a heap allocation each, and given back a block at a time.
// A conversion holds a few arenas: the document's, whose blocks are given
// back from the front as pieces of the document have been written, and the
// rows', which gives back from the end what was made for a table row once
// the row has been written.
#ifndef TEXTWEAVE_ARENA_H
#define TEXTWEAVE_ARENA_H

#include <cstddef>
#include <vector>

struct memory_block {
    char* base;
    std::size_t size;
};

struct arena {
    // Blocks of blocksize bytes of room, with front bytes kept free before
    // the room and back bytes after it (the slack of line text).
    arena(std::size_t blocksize, std::size_t front, std::size_t back);
    ~arena();
    arena(const arena&) = delete;
    arena& operator=(const arena&) = delete;

    std::size_t blocksize;
    std::size_t front;
    std::size_t back;
    std::vector<memory_block> blocks;  // in the order they were taken; the last is being filled
    std::vector<memory_block> own;     // blocks of their own, of large allocations, in order
    std::vector<char*> spare;          // given back standard blocks, for reuse
    std::vector<memory_block> ahead;   // blocks taken ahead of their use (take_block_ahead), in order
    std::size_t reached = 0;           // of them, those that have come into use (use_next_block)
    char* cursor = nullptr;            // free room of the last block
    char* limit = nullptr;
};

// Allocations are aligned for any node or array of pointers.
inline constexpr std::size_t arena_alignment = alignof(void*) > 8 ? alignof(void*) : 8;

// Takes n bytes (a multiple of the alignment) from a new block, or from a
// block of their own when n is large. Throws std::bad_alloc when memory has
// run out.
void* allocate_slow(arena& a, std::size_t n);

// n bytes, aligned, valid until they are given back.
[[gnu::always_inline]] inline void* allocate(arena& a, std::size_t n)
{
    n = (n + arena_alignment - 1) & ~(arena_alignment - 1);
    if (std::size_t(a.limit - a.cursor) < n)
        return allocate_slow(a, n);
    void* p = a.cursor;
    a.cursor += n;
    return p;
}

template <class T>
T* allocate_array(arena& a, std::size_t n)
{
    return static_cast<T*>(allocate(a, n * sizeof(T)));
}

// A block of at least n bytes of room for the caller to fill as a whole, after
// every block before it; size is set to its room. Nothing else is allocated
// from it.
char* take_block(arena& a, std::size_t n, std::size_t& size);

// A block like take_block's, taken ahead of its use, after every block
// ahead before it: it is filled now, and comes into use (it joins the
// blocks, marks fall in it, and those before it may be given back) only
// when use_next_block reaches it. Blocks ahead are given back only once
// they have come into use, or with release_all.
char* take_block_ahead(arena& a, std::size_t n, std::size_t& size);

// Brings the first of the blocks ahead that has not come into use into use;
// sets size to its room and gives its address.
char* use_next_block(arena& a, std::size_t& size);

// Makes the last block taken with take_block, or with take_block_ahead while
// there are blocks ahead, at least n bytes large, its content kept, and sets
// size to its room. Gives its new address.
char* grow_last_block(arena& a, std::size_t n, std::size_t& size);

// Makes the size bytes at base, allocated with malloc, a block of the
// arena's own, given back as the blocks of large allocations are (freed by
// free). If it cannot, it frees them and throws std::bad_alloc.
void adopt_block(arena& a, char* base, std::size_t size);

// A point in an arena's history.
struct arena_mark {
    std::size_t blocks;
    char* cursor;
    std::size_t own;
};

inline arena_mark mark(const arena& a)
{
    return {a.blocks.size(), a.cursor, a.own.size()};
}

// Gives back what was allocated before the mark, and only that: the block in
// which the mark fell is kept whole. Marks taken before this one are void.
void release_before(arena& a, arena_mark m);

// release_after when blocks are to be given back too.
void release_blocks_after(arena& a, arena_mark m);

// Gives back what was allocated after the mark.
inline void release_after(arena& a, arena_mark m)
{
    if (m.blocks == a.blocks.size() && m.own == a.own.size() && m.cursor) {
        a.cursor = m.cursor;  // all of it in the block the mark fell in
        return;
    }
    release_blocks_after(a, m);
}

// Gives back everything; the standard blocks stay for reuse.
void release_all(arena& a);

#endif
