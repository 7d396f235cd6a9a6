#include "arena.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <vector>

namespace {

// Blocks of this size are kept for reuse; an allocation of more than an eighth
// of it gets a block of its own, freed when it is released.
constexpr std::size_t block_size = std::size_t(1) << 20;
constexpr std::size_t own_block_threshold = block_size / 8;
// Input is read in smaller blocks, which stay in the processor's cache while
// their lines are converted.
constexpr std::size_t input_block_size = std::size_t(64) << 10;
constexpr std::size_t alignment = alignof(paragraph);  // enough for nodes, lines and pointers

struct block {
    char* base;
    std::size_t size;
};

struct arena {
    explicit arena(std::size_t standard_size) : standard(standard_size) {}

    std::size_t standard;  // the size of the blocks kept for reuse
    // Blocks holding data, in the order of what they hold: the block being
    // filled, if any, is the last, and a block of its own goes in before it.
    std::vector<block> used;
    std::vector<char*> spare;  // released blocks of the standard size
    char* cursor = nullptr;    // free room of the block being filled
    char* limit = nullptr;

    ~arena()
    {
        release_all();
        for (char* b : spare)
            std::free(b);
    }

    void release(const block& b)
    {
        if (b.size == standard)
            spare.push_back(b.base);
        else
            std::free(b.base);
    }

    void release_all()
    {
        for (const block& b : used)
            release(b);
        used.clear();
        cursor = limit = nullptr;
    }
};

arena nodes(block_size);
arena text(block_size);
arena input(input_block_size);  // whole blocks; cursor marks the last as the one being read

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
        base = allocate_block(a.standard);
    }
    a.used.push_back({base, a.standard});
    a.cursor = base;
    a.limit = base + a.standard;
}

void* allocate(arena& a, std::size_t n)
{
    n = (n + alignment - 1) & ~(alignment - 1);
    if (n > own_block_threshold) {
        char* base = allocate_block(n);
        a.used.insert(a.cursor ? a.used.end() - 1 : a.used.end(), {base, n});
        return base;
    }
    if (std::size_t(a.limit - a.cursor) < n)
        start_block(a);
    void* p = a.cursor;
    a.cursor += n;
    return p;
}

std::size_t mark(const arena& a)
{
    return a.cursor ? a.used.size() - 1 : a.used.size();
}

void release_before(arena& a, std::size_t mark)
{
    for (std::size_t i = 0; i < mark; ++i)
        a.release(a.used[i]);
    a.used.erase(a.used.begin(), a.used.begin() + mark);
}

}  // namespace

void* arena_alloc(std::size_t n)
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
        base = allocate_block(size);
    }
    a.used.push_back({base, size});
    a.cursor = a.limit = base;
    return base;
}

char* grow_input_block(std::size_t n, std::size_t& size)
{
    block& last = input.used.back();
    if (n > last.size) {
        void* p = std::realloc(last.base, n);
        if (!p)
            throw std::bad_alloc();
        last = {static_cast<char*>(p), n};
        input.cursor = input.limit = last.base;
    }
    size = last.size;
    return last.base;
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
