// SPDX-License-Identifier: MIT
// The arenas: blocks given back and taken again, around allocations that get
// blocks of their own.
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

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

}  // namespace
