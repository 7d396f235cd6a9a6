#include "arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

arena_room node_room{};

namespace {

// Blocks of this size are kept for reuse; an allocation of more than an eighth
// of it gets a block of its own, freed when it is released.
constexpr std::size_t block_size = std::size_t(1) << 20;
constexpr std::size_t own_block_threshold = block_size / 8;
// Input is read in smaller blocks, which stay in the processor's cache while
// their lines are converted.
constexpr std::size_t input_block_size = std::size_t(64) << 10;

struct block {
    char* base;
    std::size_t size;
};

struct arena {
    arena(std::size_t standard_size, arena_room& free_room, std::size_t slack)
        : standard(standard_size), front(slack ? 1 : 0), back(slack), room(free_room)
    {
    }

    std::size_t standard;  // the size of the blocks kept for reuse
    // Bytes kept free before and after the room of each block; for blocks
    // that hold line text, the slack that lines need around them.
    std::size_t front;
    std::size_t back;
    // Blocks holding data, in the order of what they hold: the block being
    // filled, if any, is the last, and a block of its own goes in before it.
    std::vector<block> used;
    std::vector<char*> spare;  // released blocks of the standard size
    arena_room& room;          // free room of the block being filled

    ~arena()
    {
        release_all();
        for (char* b : spare)
            std::free(b);
    }

    std::size_t allocated(std::size_t room_size) const
    {
        return front + room_size + back;
    }

    void release(const block& b)
    {
        if (b.size == allocated(standard))
            spare.push_back(b.base);
        else
            std::free(b.base);
    }

    void release_all()
    {
        for (const block& b : used)
            release(b);
        used.clear();
        room = {nullptr, nullptr};
    }
};

arena_room text_room{};
arena_room input_room{};

arena nodes(block_size, node_room, 0);
arena text(block_size, text_room, line_slack);
arena input(input_block_size, input_room, line_slack);  // whole blocks; a cursor marks the last as the one being read

char* allocate_block(std::size_t size)
{
    void* p = std::malloc(size);
    if (!p)
        throw std::bad_alloc();
    return static_cast<char*>(p);
}

void start_block(arena& a)
{
    char* base;
    if (!a.spare.empty()) {
        base = a.spare.back();
        a.spare.pop_back();
    } else {
        base = allocate_block(a.allocated(a.standard));
    }
    a.used.push_back({base, a.allocated(a.standard)});
    a.room = {base + a.front, base + a.front + a.standard};
}

void* allocate(arena& a, std::size_t n)
{
    if (n > own_block_threshold) {
        char* base = allocate_block(a.allocated(n));
        a.used.insert(a.room.cursor ? a.used.end() - 1 : a.used.end(), {base, a.allocated(n)});
        return base + a.front;
    }
    if (std::size_t(a.room.limit - a.room.cursor) < n)
        start_block(a);
    void* p = a.room.cursor;
    a.room.cursor += n;
    return p;
}

std::size_t mark(const arena& a)
{
    return a.room.cursor ? a.used.size() - 1 : a.used.size();
}

void release_before(arena& a, std::size_t mark)
{
    for (std::size_t i = 0; i < mark; ++i)
        a.release(a.used[i]);
    a.used.erase(a.used.begin(), a.used.begin() + mark);
}

}  // namespace

void* arena_alloc_slow(std::size_t n)
{
    return allocate(nodes, n);
}

char* new_text(std::size_t n)
{
    return static_cast<char*>(allocate(text, n));
}

char* new_input_block(std::size_t n, std::size_t& size)
{
    arena& a = input;
    char* base;
    size = std::max(n, a.standard);
    if (size == a.standard && !a.spare.empty()) {
        base = a.spare.back();
        a.spare.pop_back();
    } else {
        base = allocate_block(a.allocated(size));
    }
    a.used.push_back({base, a.allocated(size)});
    a.room = {base, base};
    return base + a.front;
}

char* grow_input_block(std::size_t n, std::size_t& size)
{
    block& last = input.used.back();
    if (input.allocated(n) > last.size) {
        void* p = std::realloc(last.base, input.allocated(n));
        if (!p)
            throw std::bad_alloc();
        last = {static_cast<char*>(p), input.allocated(n)};
        input.room = {last.base, last.base};
    }
    size = last.size - input.front - input.back;
    return last.base + input.front;
}

arena_position arena_mark()
{
    return {mark(nodes), mark(text), mark(input)};
}

void arena_release_before(arena_position mark)
{
    release_before(nodes, mark.nodes);
    release_before(text, mark.text);
    release_before(input, mark.input);
}

void arena_release_all()
{
    nodes.release_all();
    text.release_all();
    input.release_all();
}
