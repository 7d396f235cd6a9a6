// SPDX-License-Identifier: MIT
// The arenas: blocks given back and taken again, around allocations that get
// blocks of their own; the blocks and bytes that a known sequence takes, the
// lists of blocks grown by doubling, giving back that allocates nothing, and
// blocks taken ahead and never reached freed (which the debug build's
// LeakSanitizer sees).
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#endif

#include "base/arena.h"
#include "harness.h"
#include "base/sizes.h"

namespace {

struct allocation {
    unsigned char* p;
    std::size_t n;
    unsigned char fill;
};

// Fills every byte of an allocation, so that the sanitized build sees one
// that is smaller than asked for, and any build one that two allocations
// share.
allocation take(arena& a, std::size_t n, std::vector<allocation>& live)
{
    auto* p = static_cast<unsigned char*>(allocate(a, n));
    unsigned char fill = static_cast<unsigned char>(live.size() * 7 + 1);
    std::memset(p, fill, n);
    live.push_back({p, n, fill});
    return live.back();
}

bool intact(const std::vector<allocation>& live)
{
    for (const allocation& x : live)
        for (std::size_t i = 0; i < x.n; ++i)
            if (x.p[i] != x.fill)
                return false;
    return true;
}

// A row's way: marks, allocations of every size around one of a block of
// its own (just over the share of a block that gets one, half a block, a
// block, three), everything after the mark given back, and again; then the
// document's way, everything before a mark given back. Whatever came back
// is taken again, and each allocation keeps its bytes.
TEST(Arena, BlocksGivenBackAfterBlocksOfTheirOwnAreTakenAgainWhole)
{
    constexpr std::size_t block = 4096;
    const std::size_t own_sizes[] = {block / own_block_fraction + 8, block / 2, block, 3 * block};
    for (std::size_t own : own_sizes) {
        arena a{block, 1, 32};
        std::vector<allocation> live;
        take(a, 64, live);
        for (int round = 0; round < 4; ++round) {
            arena_mark m = mark(a);
            std::size_t kept = live.size();
            for (int i = 0; i < 100; ++i)
                take(a, 48, live);
            take(a, own, live);
            for (int i = 0; i < 200; ++i)
                take(a, 48 + 8 * (i % 5), live);
            ASSERT_TRUE(intact(live)) << own << " bytes of their own, round " << round;
            release_after(a, m);
            live.resize(kept);
        }
        for (int i = 0; i < 300; ++i)
            take(a, 200, live);
        take(a, own, live);
        std::vector<allocation> after;
        arena_mark later = mark(a);
        for (int i = 0; i < 300; ++i)
            take(a, 200, after);
        release_before(a, later);
        for (int i = 0; i < 600; ++i)
            take(a, 120, after);
        EXPECT_TRUE(intact(after)) << own << " bytes of their own, given back from the front";
    }
}

// The same through a conversion: ordinary paragraphs between ones whose
// lines, line arrays and expanded text each take blocks of their own, so
// that blocks come back around them piece after piece.
TEST(Arena, ParagraphsBetweenLargeOnesConvert)
{
    std::string input, expected;
    std::string longline(300000, 'w');
    for (int i = 0; i < 40; ++i) {
        for (int k = 0; k < 500; ++k) {
            input += "a paragraph " + std::to_string(k) + "\n\n";
            expected += "<p>a paragraph " + std::to_string(k) + "</p>\n";
        }
        switch (i % 3) {
        case 0:  // a long line: its text
            input += longline + "\n\n";
            expected += "<p>" + longline + "</p>\n";
            break;
        case 1:  // a tab: the expanded copy of a long line
            input += "\t" + longline + "\n\n";
            expected += "<blockquote>\n" + longline + "</blockquote>\n";
            break;
        default:  // many lines: the paragraph's line array
            for (int k = 0; k < 20000; ++k) {
                input += "x\n";
                expected += k ? " x" : "<p>x";
            }
            input += "\n";
            expected += "</p>\n";
            break;
        }
    }
    EXPECT_EQ(html(input), expected);
}

// What an arena's lists hold and where: a change of a list's storage is an
// allocation (or a free) of the list's.
struct list_storage {
    const void* data;
    std::size_t capacity;
    bool operator==(const list_storage&) const = default;
};
struct arena_storage {
    list_storage blocks, own, spare, ahead;
    bool operator==(const arena_storage&) const = default;
};

template <class T>
list_storage storage_of(const std::vector<T>& v)
{
    return {v.data(), v.capacity()};
}

arena_storage storage_of(const arena& a)
{
    return {storage_of(a.blocks), storage_of(a.own), storage_of(a.spare), storage_of(a.ahead)};
}

// How often each list's storage changed while entries were added, one
// step at a time.
struct list_growth {
    arena_storage last{};
    int blocks = 0, own = 0, spare = 0, ahead = 0;

    void see(const arena& a)
    {
        arena_storage now = storage_of(a);
        blocks += !(now.blocks == last.blocks);
        own += !(now.own == last.own);
        spare += !(now.spare == last.spare);
        ahead += !(now.ahead == last.ahead);
        last = now;
    }
};

// 1,000 entries added one at a time to each list take at most 11 storages
// each (1, 2, 4, ... 1,024 entries): a list grown to what it needs, one
// entry more each time, would be copied 1,000 times, a quadratic cost in a
// document of many blocks.
TEST(Arena, ListsOfBlocksGrowByDoubling)
{
    constexpr std::size_t block = 4096;
    constexpr int count = 1000;
    constexpr int doublings = 11;
    std::vector<char*> taken;
    {
        // Standard blocks, of allocations that fill them; then given back
        // from the front, and taken again from the spares.
        arena a{block, 16, 32};
        list_growth g;
        for (int i = 0; i < count * int(own_block_fraction); ++i) {
            allocate(a, block / own_block_fraction);
            g.see(a);
        }
        EXPECT_EQ(a.blocks.size(), std::size_t(count));
        EXPECT_LE(g.blocks, doublings);
        EXPECT_LE(g.spare, doublings);
        release_before(a, mark(a));
        list_growth again;
        again.last = storage_of(a);
        for (int i = 0; i < count * int(own_block_fraction); ++i) {
            allocate(a, block / own_block_fraction);
            again.see(a);
        }
        EXPECT_EQ(again.blocks + again.spare, 0) << "the lists had room for the blocks taken again";
    }
    {
        // Blocks of their own: large allocations, and adopted ones.
        arena a{block, 0, 0};
        list_growth g;
        for (int i = 0; i < count; ++i) {
            allocate(a, block / 2);
            g.see(a);
        }
        EXPECT_EQ(a.own.size(), std::size_t(count));
        EXPECT_LE(g.own, doublings);
        EXPECT_LE(g.spare, doublings);
        arena b{block, 0, 0};
        list_growth adopted;
        for (int i = 0; i < count; ++i) {
            adopt_block(b, static_cast<char*>(std::malloc(64)), 64);
            adopted.see(b);
        }
        EXPECT_LE(adopted.own, doublings);
        EXPECT_LE(adopted.spare, doublings);
    }
    {
        // Blocks taken whole, taken ahead, and brought into use.
        arena a{block, 0, 0};
        list_growth g;
        std::size_t size;
        for (int i = 0; i < count; ++i) {
            take_block(a, block, size);
            g.see(a);
        }
        EXPECT_LE(g.blocks, doublings);
        arena b{block, 0, 0};
        list_growth ahead;
        for (int i = 0; i < count; ++i) {
            take_block_ahead(b, block, size);
            ahead.see(b);
        }
        EXPECT_LE(ahead.ahead, doublings);
        list_growth reached;
        reached.last = storage_of(b);
        for (int i = 0; i < count; ++i) {
            use_next_block(b, size);
            reached.see(b);
        }
        EXPECT_LE(reached.blocks, doublings);
        EXPECT_EQ(reached.ahead, 0);
    }
}

// The bytes of every block that an arena holds, in use or spare.
std::size_t bytes_held(const arena& a)
{
    std::size_t n = 0;
    for (const std::vector<memory_block>* list : {&a.blocks, &a.own, &a.ahead})
        for (const memory_block& b : *list)
            n += b.size;
    return n + a.spare.size() * (a.front + a.blocksize + a.back);
}

// A known sequence and the blocks it takes: allocations that fill 15
// blocks and part of a 16th, and large ones, the first in the room left
// there and the others in blocks of their own; all before a mark given
// back, the standard blocks kept as spares and the others freed; as many
// small allocations again, which take the spares and one block more.
TEST(Arena, BlocksAndBytesTakenForAKnownSequence)
{
    constexpr std::size_t block = 4096, front = 16, back = 32;
    constexpr std::size_t whole = front + block + back;
    arena a{block, front, back};
    for (int i = 0; i < 1000; ++i)
        std::memset(allocate(a, 64), 1, 64);  // 64 to a block
    EXPECT_EQ(a.blocks.size(), 16u);
    for (const memory_block& b : a.blocks)
        EXPECT_EQ(b.size, whole);
    for (int i = 0; i < 10; ++i)
        std::memset(allocate(a, 1000), 2, 1000);  // the first in the 1,536 bytes left
    EXPECT_EQ(a.blocks.size(), 16u) << "a large allocation took a standard block";
    ASSERT_EQ(a.own.size(), 9u);
    for (const memory_block& b : a.own)
        EXPECT_EQ(b.size, front + 1000 + back);
    EXPECT_EQ(bytes_held(a), 16 * whole + 9 * (front + 1000 + back));

    release_before(a, mark(a));
    EXPECT_EQ(a.blocks.size(), 1u) << "the block that the mark fell in stays";
    EXPECT_EQ(a.own.size(), 0u);
    ASSERT_EQ(a.spare.size(), 15u) << "the standard blocks given back are kept for reuse";
    EXPECT_EQ(bytes_held(a), 16 * whole) << "the blocks of their own are freed";
    std::set<char*> spares(a.spare.begin(), a.spare.end());

    // 8 allocations fill the block that stayed; 992 more take 16 blocks,
    // the 15 spares and a new one.
    for (int i = 0; i < 1000; ++i)
        std::memset(allocate(a, 64), 3, 64);
    EXPECT_EQ(a.blocks.size(), 17u);
    EXPECT_EQ(a.spare.size(), 0u);
    std::size_t reused = 0;
    for (const memory_block& b : a.blocks)
        reused += spares.count(b.base);
    EXPECT_EQ(reused, 15u);
    EXPECT_EQ(bytes_held(a), 17 * whole);

    release_all(a);
    EXPECT_EQ(a.blocks.size() + a.own.size() + a.ahead.size(), 0u);
    EXPECT_EQ(a.spare.size(), 17u);
    EXPECT_EQ(bytes_held(a), 17 * whole);
}

// Every way of giving back, after lists of every kind were filled, leaves
// every list's storage where it was: giving back cannot fail. Blocks taken
// ahead, for which the spares keep no room, come into use and are given
// back, more standard blocks than the spares have room for: those are
// freed.
TEST(Arena, GivingBackAllocatesNothing)
{
    constexpr std::size_t block = 4096;
    struct give_back_case {
        const char* name;
        void (*give_back)(arena&, arena_mark);
    };
    const give_back_case ways[] = {
        {"release_before", release_before},
        {"release_after", release_after},
        {"release_blocks_after", release_blocks_after},
        {"release_all", [](arena& a, arena_mark) { release_all(a); }},
    };
    for (const give_back_case& way : ways) {
        for (bool from_start : {true, false}) {
            SCOPED_TRACE(std::string(way.name) + (from_start ? ", a mark at the start" : ", a mark at the end"));
            arena a{block, 8, 8};
            std::size_t size;
            arena_mark start = mark(a);
            for (int i = 0; i < 40; ++i)
                allocate(a, 256);  // 16 to a block
            for (int i = 0; i < 5; ++i)
                allocate(a, 2 * block);
            adopt_block(a, static_cast<char*>(std::malloc(100)), 100);
            take_block(a, block, size);
            for (int i = 0; i < 200; ++i)
                take_block_ahead(a, i % 3 ? block : 3 * block, size);
            grow_last_block(a, 5 * block, size);
            for (int i = 0; i < 150; ++i)
                use_next_block(a, size);
            arena_storage before = storage_of(a);
            way.give_back(a, from_start ? start : mark(a));
            EXPECT_TRUE(storage_of(a) == before) << "a list's storage changed while blocks were given back";
            before = storage_of(a);
            release_all(a);
            EXPECT_TRUE(storage_of(a) == before) << "a list's storage changed in release_all";
            EXPECT_EQ(a.spare.size(), a.spare.capacity()) << "more blocks given back than the spares have room for";
        }
    }
}

// The blocks taken ahead and never reached, in every state the reader
// leaves them: none reached, some, the last grown, of standard and larger
// sizes; the arena destroyed, or all given back and then destroyed. What
// is not freed is a leak, which the debug build's LeakSanitizer reports
// here and at the process's end.
[[gnu::noinline]] void take_blocks_ahead_and_leave_them()
{
    constexpr std::size_t block = 1 << 16;
    std::size_t size;
    for (int reached = 0; reached < 3; ++reached) {
        for (bool given_back : {false, true}) {
            arena a{block, 4, 32};
            std::memset(allocate(a, 100), 1, 100);
            for (std::size_t n : {block, 3 * block, block, block / 2}) {
                char* taken = take_block_ahead(a, n, size);
                std::memset(taken, 2, size);
            }
            char* grown = grow_last_block(a, 4 * block, size);
            std::memset(grown, 3, size);
            for (int i = 0; i < reached; ++i)
                use_next_block(a, size);
            if (given_back) {
                release_all(a);
                EXPECT_EQ(a.ahead.size() + a.blocks.size() + a.own.size(), 0u);
                EXPECT_EQ(a.reached, 0u);
                char* again = take_block_ahead(a, block, size);  // and once more, left for the destructor
                std::memset(again, 4, size);
            }
        }
    }
}

TEST(Arena, BlocksTakenAheadAndNeverReachedAreFreed)
{
    take_blocks_ahead_and_leave_them();
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "blocks were left unfreed (LeakSanitizer's report above)";
#endif
}

}  // namespace
