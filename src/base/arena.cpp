// SPDX-License-Identifier: MIT
#include "base/arena.h"

#include <cstdlib>
#include <new>

#include "base/sizes.h"

namespace {

char* allocate_block(std::size_t size)
{
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

// Room in v for n entries, grown by doubling, so that lists of many blocks
// are not copied once for each block added.
template <class T>
void make_room(std::vector<T>& v, std::size_t n)
{
    if (v.capacity() < n)
        v.reserve(n > 2 * v.capacity() ? n : 2 * v.capacity());
}

std::size_t whole(const arena& a, std::size_t room)
{
    return a.front + room + a.back;
}

// Giving back allocates nothing, so that it cannot fail: the spares have
// room for every block in use (see new_block), and a block that finds none
// is freed, as most blocks taken ahead are: nothing more is read once they
// are.
void give_back(arena& a, const memory_block& b)
{
    if (b.size == whole(a, a.blocksize) && a.spare.size() < a.spare.capacity())
        a.spare.push_back(b.base);
    else
        std::free(b.base);
}

// A block of the given room, standard ones from the spares when there are.
memory_block new_block(arena& a, std::size_t room)
{
    std::size_t size = whole(a, room);
    make_room(a.spare, a.spare.size() + a.blocks.size() + a.own.size() + 1);
    if (room == a.blocksize && !a.spare.empty()) {
        char* base = a.spare.back();
        a.spare.pop_back();
        return {base, size};
    }
    return {allocate_block(size), size};
}

void give_back(arena& a, std::vector<memory_block>& blocks, std::size_t from, std::size_t to)
{
    if (from == to)
        return;  // most pieces take up no more than the block they began in
    for (std::size_t i = from; i < to; ++i)
        give_back(a, blocks[i]);
    blocks.erase(blocks.begin() + std::ptrdiff_t(from), blocks.begin() + std::ptrdiff_t(to));
}

}  // namespace

arena::arena(std::size_t size, std::size_t before, std::size_t after) : blocksize(size), front(before), back(after) {}

arena::~arena()
{
    release_all(*this);
    for (char* b : spare)
        std::free(b);
}

void* allocate_slow(arena& a, std::size_t n)
{
    if (n > a.blocksize / own_block_fraction) {
        make_room(a.own, a.own.size() + 1);
        memory_block b = new_block(a, n);
        a.own.push_back(b);
        return b.base + a.front;
    }
    make_room(a.blocks, a.blocks.size() + 1);
    memory_block b = new_block(a, a.blocksize);
    a.blocks.push_back(b);
    a.cursor = b.base + a.front + n;
    a.limit = b.base + a.front + a.blocksize;
    return b.base + a.front;
}

void adopt_block(arena& a, char* base, std::size_t size)
{
    try {
        make_room(a.own, a.own.size() + 1);
        make_room(a.spare, a.spare.size() + a.blocks.size() + a.own.size() + 1);  // see give_back
    } catch (const std::bad_alloc&) {
        std::free(base);
        throw;
    }
    a.own.push_back({base, size});
}

char* take_block(arena& a, std::size_t n, std::size_t& size)
{
    make_room(a.blocks, a.blocks.size() + 1);
    memory_block b = new_block(a, n > a.blocksize ? n : a.blocksize);
    a.blocks.push_back(b);
    size = b.size - a.front - a.back;
    a.cursor = a.limit = b.base + b.size;  // no room for allocations
    return b.base + a.front;
}

char* take_block_ahead(arena& a, std::size_t n, std::size_t& size)
{
    make_room(a.ahead, a.ahead.size() + 1);
    memory_block b = new_block(a, n > a.blocksize ? n : a.blocksize);
    a.ahead.push_back(b);
    size = b.size - a.front - a.back;
    return b.base + a.front;
}

char* use_next_block(arena& a, std::size_t& size)
{
    make_room(a.blocks, a.blocks.size() + 1);
    const memory_block& b = a.ahead[a.reached++];
    a.blocks.push_back(b);
    a.cursor = a.limit = b.base + b.size;  // no room for allocations
    size = b.size - a.front - a.back;
    return b.base + a.front;
}

char* grow_last_block(arena& a, std::size_t n, std::size_t& size)
{
    memory_block& last = a.ahead.empty() ? a.blocks.back() : a.ahead.back();
    if (whole(a, n) > last.size) {
        void* p = std::realloc(last.base, whole(a, n));
        if (!p)
            throw std::bad_alloc();
        last = {static_cast<char*>(p), whole(a, n)};
        a.cursor = a.limit = last.base + last.size;
    }
    size = last.size - a.front - a.back;
    return last.base + a.front;
}

void release_before(arena& a, arena_mark m)
{
    if (m.blocks > 0)
        give_back(a, a.blocks, 0, m.blocks - 1);
    give_back(a, a.own, 0, m.own);
}

void release_blocks_after(arena& a, arena_mark m)
{
    give_back(a, a.own, m.own, a.own.size());
    if (m.blocks == 0 && !a.blocks.empty() && a.blocks[0].size == whole(a, a.blocksize)) {
        // The first block stays, empty, for what comes next: rows made and
        // given back one after another need no block taken each time.
        give_back(a, a.blocks, 1, a.blocks.size());
        m = {1, a.blocks[0].base + a.front, m.own};
    }
    give_back(a, a.blocks, m.blocks, a.blocks.size());
    if (a.blocks.empty()) {
        a.cursor = a.limit = nullptr;
        return;
    }
    const memory_block& last = a.blocks.back();
    a.cursor = m.cursor;
    a.limit = last.size == whole(a, a.blocksize) ? last.base + a.front + a.blocksize : last.base + last.size;
}

void release_all(arena& a)
{
    give_back(a, a.blocks, 0, a.blocks.size());
    give_back(a, a.own, 0, a.own.size());
    give_back(a, a.ahead, a.reached, a.ahead.size());
    a.ahead.clear();
    a.reached = 0;
    a.cursor = a.limit = nullptr;
}
