// SPDX-License-Identifier: MIT
// The least work any converter of this kind must do: one pass over standard
// input that escapes & < > " and writes the result, in large blocks.
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace {

constexpr std::size_t block_size = std::size_t(1) << 20;
constexpr std::size_t longest_entity = 6;  // &quot;
constexpr std::size_t copy_width = 8;      // bytes stored per entity

// The entity of each byte that has one, padded to copy_width so that every
// entity is stored with one fixed-size copy; length 0 for a byte copied as it
// is.
struct escape_table {
    char text[256][copy_width] = {};
    unsigned char length[256] = {};
    constexpr escape_table()
    {
        set('&', "&amp;");
        set('<', "&lt;");
        set('>', "&gt;");
        set('"', "&quot;");
    }
    constexpr void set(unsigned char c, const char* entity)
    {
        unsigned char n = 0;
        for (; entity[n]; ++n)
            text[c][n] = entity[n];
        length[c] = n;
    }
};
constexpr escape_table escape;

char in[block_size];
// Room for the worst case, and for the padding of the last entity's store.
char out[block_size * longest_entity + copy_width];

bool has_entity(unsigned char c)
{
    return escape.length[c] != 0;
}

// The end of the run of bytes without an entity that starts at i, before n.
// Eight bytes are looked up per step, which keeps the loop about as fast as
// the table lookups themselves.
std::size_t run_end(const unsigned char* s, std::size_t i, std::size_t n)
{
    while (i + 8 <= n &&
           !(has_entity(s[i]) | has_entity(s[i + 1]) | has_entity(s[i + 2]) | has_entity(s[i + 3]) |
             has_entity(s[i + 4]) | has_entity(s[i + 5]) | has_entity(s[i + 6]) | has_entity(s[i + 7])))
        i += 8;
    while (i < n && !has_entity(s[i]))
        ++i;
    return i;
}

// Escapes n bytes of in into out; gives the number of bytes written. Runs of
// bytes without an entity, most of any text, are copied whole.
std::size_t escape_block(std::size_t n)
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(in);
    char* o = out;
    std::size_t i = 0;
    while (i < n) {
        std::size_t run = run_end(s, i, n);
        std::memcpy(o, in + i, run - i);
        o += run - i;
        if (run == n)
            break;
        std::memcpy(o, escape.text[s[run]], copy_width);
        o += escape.length[s[run]];
        i = run + 1;
    }
    return std::size_t(o - out);
}

int fail(const char* stream)
{
    std::fprintf(stderr, "floor: %s: %s\n", stream, std::strerror(errno ? errno : EIO));
    return 1;
}

}  // namespace

int main()
{
    std::size_t n;
    while ((n = std::fread(in, 1, block_size, stdin)) > 0) {
        std::size_t m = escape_block(n);
        if (std::fwrite(out, 1, m, stdout) != m)
            return fail("standard output");
    }
    if (std::ferror(stdin))
        return fail("standard input");
    if (std::fflush(stdout) != 0)
        return fail("standard output");
    return 0;
}
