// SPDX-License-Identifier: MIT
// The write loop and the gatherer of common/sinks.h as C++ compiles them,
// for the program and the library's textweave_to_html; sinks_c_test.c
// holds the same rules as C compiles them, for the bindings.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "sinks.h"
#include "textweave.h"

namespace {

// A device whose writes follow a script: each step takes at most `take`
// bytes, or fails with -1 when take is negative, leaving errno at `error`
// either way; once the script is done, a write takes all.
struct step {
    long take;
    int error;
};
struct scripted_device {
    std::vector<step> script;
    std::size_t calls = 0;
    std::string written;
};
scripted_device device;

void run_script(std::vector<step> script)
{
    device = scripted_device();
    device.script = std::move(script);
}

ssize_t scripted_write(int, const void* bytes, std::size_t length)
{
    step s = device.calls < device.script.size() ? device.script[device.calls] : step{long(length), 0};
    ++device.calls;
    errno = s.error;
    if (s.take < 0)
        return -1;
    std::size_t n = std::size_t(s.take) < length ? std::size_t(s.take) : length;
    device.written.append(static_cast<const char*>(bytes), n);
    return ssize_t(n);
}

TEST(Sinks, WriteAllTakesWhatTheDeviceTakesAndStopsWhereItTakesNothing)
{
    const std::string text = "0123456789abcdefghij";
    struct write_case {
        const char* name;
        std::vector<step> script;
        int status;
        std::size_t calls;
        std::size_t written;  // bytes of text, from its start
    };
    const write_case cases[] = {
        {"a write that takes nothing", {{0, 0}}, EIO, 1, 0},
        {"one that takes nothing and tells why", {{0, ENOSPC}}, ENOSPC, 1, 0},
        {"short writes, then one that takes nothing", {{3, 0}, {5, 0}, {0, 0}}, EIO, 3, 8},
        {"short writes", {{1, 0}, {3, 0}, {2, 0}}, 0, 4, 20},
        {"interrupted, again and again", {{-1, EINTR}, {4, 0}, {-1, EINTR}}, 0, 4, 20},
        {"an error", {{7, 0}, {-1, EPIPE}}, EPIPE, 2, 7},
        {"an error that errno does not tell", {{-1, 0}}, EIO, 1, 0},
    };
    for (const write_case& c : cases) {
        SCOPED_TRACE(c.name);
        run_script(c.script);
        EXPECT_EQ(write_all_with(scripted_write, 1, text.data(), text.size()), c.status);
        EXPECT_EQ(device.calls, c.calls);
        EXPECT_EQ(device.written, text.substr(0, c.written));
    }
    run_script({{0, 0}});
    EXPECT_EQ(write_all_with(scripted_write, 1, text.data(), 0), 0);
    EXPECT_EQ(device.calls, 0u) << "nothing to write is no write";
}

// The least room, doubled from first, that holds length bytes and a NUL.
std::size_t doubled_room(std::size_t first, std::size_t length)
{
    std::size_t room = first;
    while (room <= length)
        room *= 2;
    return room;
}

TEST(Sinks, GatherDoublesTheRoomAndKeepsEveryByte)
{
    // First rooms of a power of two and of none, and the default; blocks
    // that fill the room to its last byte, pass it by one, and pass twice
    // the room at once.
    for (std::size_t first : {std::size_t(16), std::size_t(100), std::size_t(0)}) {
        SCOPED_TRACE("first room " + std::to_string(first));
        std::size_t start = first ? first : GATHER_FIRST_ROOM;
        gathered g = {nullptr, 0, first};
        std::string expected;
        std::vector<std::size_t> lengths = {1, start - 2, 1, 1, 3 * start, 7, start};
        for (std::size_t i = 0; i < lengths.size(); ++i) {
            std::string block(lengths[i], char('a' + i));
            ASSERT_EQ(gather(&g, block.data(), block.size()), 0);
            expected += block;
            EXPECT_EQ(g.room, doubled_room(start, expected.size())) << "after block " << i;
        }
        ASSERT_EQ(gather_end(&g), 0);
        EXPECT_GT(expected.size(), 2 * start);
        EXPECT_EQ(std::string(g.bytes, g.length), expected);
        EXPECT_EQ(g.bytes[g.length], '\0');
        std::free(g.bytes);
    }
}

TEST(Sinks, GatherEndsAnEmptyFragment)
{
    gathered g = {nullptr, 0, 0};
    ASSERT_EQ(gather_end(&g), 0);
    ASSERT_NE(g.bytes, nullptr);
    EXPECT_EQ(g.length, 0u);
    EXPECT_EQ(g.room, GATHER_FIRST_ROOM);
    EXPECT_EQ(g.bytes[0], '\0');
    std::free(g.bytes);
}

TEST(Sinks, GatherOfMoreThanAnyRoomIsOutOfMemory)
{
    // A block that no room can hold: the gatherer says so before it
    // touches the block, and keeps what it has.
    gathered g = {nullptr, 0, 16};
    ASSERT_EQ(gather(&g, "abc", 3), 0);
    char* before = g.bytes;
    for (std::size_t length : {std::size_t(PTRDIFF_MAX), SIZE_MAX - 3, SIZE_MAX}) {
        EXPECT_EQ(gather(&g, "never read", length), TEXTWEAVE_ERROR_MEMORY) << length;
        EXPECT_EQ(g.bytes, before);
        EXPECT_EQ(g.length, 3u);
        EXPECT_EQ(g.room, 16u);
    }
    std::free(g.bytes);
}

int take(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

// textweave_to_html through the gatherer: a fragment of many times its
// first room, as textweave_convert writes it.
TEST(Sinks, ToHtmlGathersAFragmentOfManyRooms)
{
    std::string input(3 * GATHER_FIRST_ROOM, '<');
    std::string expected = "<p>";
    for (std::size_t i = 0; i < input.size(); ++i)
        expected += "&lt;";
    expected += "</p>\n";
    std::string streamed;
    ASSERT_EQ(textweave_convert(input.data(), input.size(), take, &streamed), 0);
    ASSERT_EQ(streamed, expected);
    std::size_t length = 0;
    char* html = textweave_to_html(input.data(), input.size(), &length);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(std::string(html, length), streamed);
    EXPECT_EQ(html[length], '\0');
    textweave_free(html);
}

}  // namespace
