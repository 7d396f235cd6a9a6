// SPDX-License-Identifier: MIT
#include "read/reader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "base/arena.h"
#include "read/classify.h"
#include "read/columns.h"
#include "base/kernels.h"
#include "base/sizes.h"

namespace {

// The column of the first tab stop after column.
std::size_t next_tab_stop(std::size_t column)
{
    return (column / tab_stop + 1) * tab_stop;
}

char* find_byte(char* from, char* end, char c)
{
    if (from == end)
        return end;  // also before the first block, when both are none
    void* p = std::memchr(from, c, std::size_t(end - from));
    return p ? static_cast<char*>(p) : end;
}

// Drops, from the n bytes at s, every run that starts at a NUL byte and ends
// before the next newline, as nothing reads them. skipping tells whether the
// bytes at s continue such a run, and is left telling whether the next
// bytes will. Returns the number of bytes kept, which now open s.
std::size_t drop_after_nul(char* s, std::size_t n, bool& skipping)
{
    char* out = s;
    char* p = s;
    char* e = s + n;
    while (p < e) {
        if (skipping) {
            p = find_byte(p, e, '\n');
            if (p == e)
                break;
            skipping = false;
        }
        char* nul = find_byte(p, e, '\0');
        if (out != p)
            std::memmove(out, p, std::size_t(nul - p));
        out += nul - p;
        if (nul == e)
            break;
        p = nul + 1;
        skipping = true;
    }
    return std::size_t(out - s);
}

// Reads into buf from the file or memory of r, up to n bytes. Returns what
// it read, 0 at the end of a file, or -1 with errno set.
ssize_t read_source(reader& r, char* buf, std::size_t n)
{
    if (r.in.fd < 0) {
        std::memcpy(buf, r.in.text + (r.in.length - r.unread), n);
        return ssize_t(n);
    }
    for (;;) {
        ssize_t got = r.in.read ? r.in.read(r.in.readcontext, r.in.fd, buf, n) : ::read(r.in.fd, buf, n);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

// The last line end among the n bytes at s, or none. A block holds many
// lines, so the search is short.
char* last_newline(char* s, std::size_t n)
{
    for (char* p = s + n; p != s;)
        if (*--p == '\n')
            return p;
    return nullptr;
}

// Makes room after a full block of the chain that read_whole fills, whose
// length bytes are all taken: the unfinished line at its end moves to the
// start of the next block, and length becomes its length; a block that
// holds no line end grows instead. Gives the block to fill on.
char* make_room_after(reader& r, char* block, std::size_t& length)
{
    char* last = last_newline(block, length);
    if (!last)
        return grow_last_block(*r.blocks, 2 * r.size, r.size);
    std::size_t lines = std::size_t(last + 1 - block);
    std::size_t unfinished = length - lines;
    r.filled.push_back(lines);
    char* next = take_block_ahead(*r.blocks, 2 * unfinished, r.size);
    std::memcpy(next, last + 1, unfinished);
    length = unfinished;
    return next;
}

// Reads all of r's file descriptor before any of it is converted, into a
// chain of input blocks like those of a file, each taken ahead of its use
// and reached by read_more in turn: memory grows with the input, never by
// copying all of it into a larger block. Returns 0 or the error number.
int read_whole(reader& r)
{
    char* block = take_block_ahead(*r.blocks, r.blocksize, r.size);
    std::size_t length = 0;
    for (;;) {
        if (length == r.size)
            block = make_room_after(r, block, length);
        ssize_t got = read_source(r, block + length, r.size - length);
        if (got < 0)
            return errno ? errno : EIO;
        if (got == 0)
            break;
        length += drop_after_nul(block + length, std::size_t(got), r.skipping);
    }
    r.filled.push_back(length);
    for (std::size_t n : r.filled)
        r.unread += n;
    return 0;
}

// Reaches the next block of the chain that read_whole filled, when the
// lines of the one before have all been read. Returns false when it holds
// nothing.
bool reach_next_block(reader& r)
{
    std::size_t length = r.filled[r.blocks->reached];
    r.block = use_next_block(*r.blocks, r.size);
    r.pos = r.block;
    r.end = r.block + length;
    r.nexttab = find_byte(r.pos, r.end, '\t');
    r.unread -= length;
    return length > 0;
}

// The size of fd when it is a regular file whose size can be trusted to
// tell what a reading gives; else -1. The files that the system makes
// afresh at each reading say 0.
off_t trusted_size(int fd)
{
    struct stat st;
    return fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0 ? st.st_size : -1;
}

// Reads r's file through to its end, only to see that it can be read, and
// counts its bytes into r.unread, in the first input block; then goes back
// to where it started. Returns 0 or the error number.
int read_through(reader& r, off_t start)
{
    r.block = take_block(*r.blocks, r.blocksize, r.size);
    r.unread = 0;
    for (;;) {
        ssize_t got = read_source(r, r.block, r.size);
        if (got < 0)
            return errno ? errno : EIO;
        if (got == 0)
            break;
        r.unread += std::uint64_t(got);
    }
    return lseek(r.in.fd, start, SEEK_SET) == start ? 0 : errno;
}

// Once a regular file has given the bytes that its first reading found:
// whether it holds more, which is a change like a file cut short.
bool grew(reader& r)
{
    char byte;
    ssize_t got = read_source(r, &byte, 1);
    if (got < 0)
        r.error = errno ? errno : EIO;
    else if (got > 0)
        r.changed = true;
    return got != 0;
}

// Reads more of the input after the unfinished line at pos; in a stream
// read whole, which has no unfinished line there, reaches the next block. The unfinished
// line moves to the start of a new block, unless it begins its block, which
// then only grows when the line fills it; the block is then filled as far
// as the input goes. Returns false when nothing more could be read: at the
// end of the input, or on a failed read.
[[gnu::noinline]] bool read_more(reader& r)
{
    if (r.blocks->reached < r.filled.size())
        return reach_next_block(r);
    std::size_t unfinished = std::size_t(r.end - r.pos);
    if (r.block && r.pos == r.block) {
        if (unfinished == r.size)
            r.block = grow_last_block(*r.blocks, 2 * r.size, r.size);
    } else {
        char* block = take_block(*r.blocks, 2 * unfinished, r.size);
        if (unfinished)
            std::memcpy(block, r.pos, unfinished);
        r.block = block;
    }
    r.pos = r.block;
    r.end = r.block + unfinished;
    bool more = false;
    while (r.unread > 0 && r.end < r.block + r.size) {
        std::size_t room = std::size_t(std::min<std::uint64_t>(std::size_t(r.block + r.size - r.end), r.unread));
        ssize_t got = read_source(r, r.end, room);
        if (got <= 0) {
            if (got < 0)
                r.error = errno ? errno : EIO;
            else
                r.changed = true;  // the file was cut while it was converted
            r.unread = 0;
            break;
        }
        r.unread -= std::uint64_t(got);
        std::size_t kept = drop_after_nul(r.end, std::size_t(got), r.skipping);
        r.end += kept;
        more |= kept > 0;
        if (r.unread == 0 && r.in.fd >= 0 && grew(r))
            break;
    }
    r.nexttab = find_byte(r.pos, r.end, '\t');
    return more;
}

bool failed(const reader& r)
{
    return r.error || r.changed;
}

// Gives the next line, without its newline, and whether it holds a tab.
// Returns false at the end of the input, or after a failed read.
inline bool read_line(reader& r, line& l, bool& hastab)
{
    std::size_t searched = 0;  // bytes after pos known to hold no newline
    char* newline;
    for (;;) {
        newline = find_byte(r.pos + searched, r.end, '\n');
        if (newline != r.end || r.unread == 0)
            break;
        searched = std::size_t(r.end - r.pos);
        if (!read_more(r) && r.unread == 0) {
            newline = r.end;
            break;
        }
    }
    if (failed(r) || r.pos == r.end)
        return false;  // a line that a failed read cut short is no line
    char* start = r.pos;
    r.pos = newline == r.end ? r.end : newline + 1;
    hastab = r.nexttab < newline;
    if (r.nexttab < r.pos)
        r.nexttab = find_byte(r.pos, r.end, '\t');
    l = line(start, newline);
    return true;
}

// True when the line, which has lead leading spaces, holds nothing but
// spaces and tabs.
inline bool is_empty_line(line l, bool hastab, std::size_t lead)
{
    if (!hastab)
        return lead == l.size();
    for (std::size_t k = lead; k < l.size(); ++k)
        if (l[k] != ' ' && l[k] != '\t')
            return false;
    return true;
}

}  // namespace

int open_input(reader& r, const source& in, arena& blocks, arena& text, std::size_t blocksize)
{
    r.in = in;
    r.blocks = &blocks;
    r.text = &text;
    r.blocksize = blocksize;
    if (in.fd < 0) {
        r.unread = in.length;
        return 0;
    }
    off_t size = in.whole ? -1 : trusted_size(in.fd);
    off_t start = size < 0 ? -1 : lseek(in.fd, 0, SEEK_CUR);
    if (start < 0)
        return read_whole(r);
    if (int e = read_through(r, start))
        return e;
    if (start <= size && r.unread != std::uint64_t(size - start)) {
        // It held another number of bytes than its size: its readings
        // cannot be trusted to repeat.
        release_all(blocks);
        r.unread = 0;
        return read_whole(r);
    }
    r.pos = r.end = r.nexttab = r.block;
    return 0;
}

namespace {

// Room for a line of n bytes in text, with a NUL byte after it, as no line
// end is there: the byte after a line is read to tell whether lines
// follow each other in memory.
char* line_room(arena& text, std::size_t n)
{
    char* out = static_cast<char*>(allocate(text, n + 1));
    out[n] = '\0';
    return out;
}

// The bytes of l with its tabs expanded in columns of characters, written
// to o when it is not none. Returns their number.
std::size_t expand_in_characters(line l, char* o)
{
    const auto* s = reinterpret_cast<const unsigned char*>(l.data());
    const auto* e = s + l.size();
    std::size_t size = 0;
    std::size_t col = 0;
    for (const unsigned char* p = s; p < e;) {
        character c = character_at(p, e);
        if (*p == '\t') {
            std::size_t stop = next_tab_stop(col);
            if (o)
                std::memset(o + size, ' ', stop - col);
            size += stop - col;
            col = stop;
        } else {
            if (o)
                std::memcpy(o + size, p, c.length);
            size += c.length;
            col += c.width;
        }
        p += c.length;
    }
    return size;
}

// expand_tabs for a line that holds a byte from 0x80 up, in columns of
// characters: once to count the bytes of the expanded line, once to write
// them.
[[gnu::noinline]] line expand_tabs_in_characters(arena& text, line l)
{
    std::size_t size = expand_in_characters(l, nullptr);
    char* out = line_room(text, size);
    expand_in_characters(l, out);
    return line(out, size);
}

}  // namespace

line expand_tabs(arena& text, line l, bool characters)
{
    if (characters && has_high_byte(l.data(), l.size()))
        return expand_tabs_in_characters(text, l);
    std::size_t width = 0;
    for (char c : l)
        width = c == '\t' ? next_tab_stop(width) : width + 1;
    char* out = line_room(text, width);
    std::size_t col = 0;
    for (char c : l) {
        if (c != '\t') {
            out[col++] = c;
            continue;
        }
        std::size_t stop = next_tab_stop(col);
        std::memset(out + col, ' ', stop - col);
        col = stop;
    }
    return line(out, width);
}

node* read_paragraph(reader& r, arena& nodes)
{
    line l;
    bool hastab;
    std::size_t lead;
    do {
        if (!read_line(r, l, hastab))
            return nullptr;
        lead = leading_spaces(l);
    } while (is_empty_line(l, hastab, lead));

    r.lines.clear();
    std::uint64_t indent = 0;
    for (;;) {
        if (hastab) {
            l = expand_tabs(*r.text, l, r.characters);
            lead = leading_spaces(l);
        }
        // A one-line paragraph is indented as its line; a longer one as the
        // least indented of its lines after the first.
        if (r.lines.size() < 2 || lead < indent)
            indent = lead;
        if (r.lines.size() == max_paragraph_lines)
            throw std::bad_alloc();  // see node::nlines
        r.lines.push_back(l);
        if (!read_line(r, l, hastab))
            break;
        lead = leading_spaces(l);
        if (is_empty_line(l, hastab, lead))
            break;
    }
    if (failed(r))
        return nullptr;

    node* p = new_node(nodes);
    p->nlines = std::uint32_t(r.lines.size());
    p->lines = allocate_array<line>(nodes, r.lines.size());
    std::copy(r.lines.begin(), r.lines.end(), p->lines);
    p->indent = indent;
    p->characters = r.characters;
    classify_paragraph(p);
    return p;
}
