// SPDX-License-Identifier: MIT
#include "read/reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>

#include <sys/stat.h>
#include <unistd.h>

#include "base/arena.h"
#include "base/kernels.h"
#include "base/sizes.h"
#include "read/classify.h"
#include "read/line_checks.h"
#include "read/tabs.h"

reader::~reader()
{
    std::free(bounds);
}

namespace {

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

file_stamp stamp_of(const struct stat& st)
{
    return {st.st_size, st.st_mtim, st.st_ctim};
}

bool operator==(const timespec& a, const timespec& b)
{
    return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

// Compares the watched file's stamp with the one it had before it was first
// read: a change sets r.changed, a failure r.error. Returns whether either
// came.
bool file_changed(reader& r)
{
    struct stat st;
    if (fstat(r.in.fd, &st) != 0) {
        r.error = errno ? errno : EIO;
        return true;
    }
    file_stamp now = stamp_of(st);
    if (now.size != r.stamp.size || !(now.modified == r.stamp.modified) || !(now.changed == r.stamp.changed)) {
        r.changed = true;
        return true;
    }
    return false;
}

// Whether the line of the n bytes at s holds nothing but spaces and tabs.
bool is_blank_text(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] != ' ' && s[i] != '\t')
            return false;
    return true;
}

// The byte after the line end of the last blank line among the n bytes at
// s (a line that a line end ends, and that holds nothing but spaces and
// tabs), or none. Most blocks have one among their last lines.
char* after_last_blank_line(char* s, std::size_t n)
{
    char* e = s + n;
    while (e > s && e[-1] != '\n')
        --e;  // the last line, cut by the block's end, may go on
    while (e > s) {
        char* lineend = e - 1;  // a newline
        char* start = lineend;
        while (start > s && start[-1] != '\n')
            --start;
        if (is_blank_text(start, std::size_t(lineend - start)))
            return e;
        e = start;
    }
    return nullptr;
}

// Makes room after a full block of the chain that read_whole fills, whose
// length bytes are all taken: the lines after its last blank line, a
// paragraph that may go on, move to the start of the next block, and
// length becomes their length; a block that holds no blank line, all of it
// one paragraph, grows instead. Gives the block to fill on.
char* make_room_after(reader& r, char* block, std::size_t& length)
{
    char* after = after_last_blank_line(block, length);
    if (!after)
        return grow_last_block(*r.blocks, 2 * r.size, r.size);
    std::size_t done = std::size_t(after - block);
    std::size_t unfinished = length - done;
    r.filled.push_back(done);
    char* next = take_block_ahead(*r.blocks, 2 * unfinished, r.size);
    std::memcpy(next, after, unfinished);
    length = unfinished;
    return next;
}

// Reads all of r's file descriptor before any of it is converted, into a
// chain of input blocks like those of a file, each taken ahead of its use
// and reached by read_more in turn: memory grows with the input, never by
// copying all of it into a larger block. A watched file's stamp is then
// compared. Returns 0 or the error number.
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
    if (r.watched && file_changed(r) && r.error)
        return r.error;
    return 0;
}

// Reaches the next block of the chain that read_whole filled, when the
// lines of the one before have all been read. No paragraph goes on from
// one block of the chain to the next. Returns false when it holds nothing.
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

// Reads more of the input after what is unfinished at its end: the
// paragraph being read, or else the line at pos; in a stream read whole,
// which has nothing unfinished there, reaches the next block. What is
// unfinished moves to the start of a new block, unless it begins its
// block, which then only grows when it fills it; the block is then filled
// as far as the input goes. Returns false when nothing more could be read:
// at the end of the input, or on a failed read.
[[gnu::noinline]] bool read_more(reader& r)
{
    if (r.blocks->reached < r.filled.size())
        return reach_next_block(r);
    char* from = r.keep ? r.keep : r.pos;
    std::size_t unfinished = std::size_t(r.end - from);
    char* block = r.block;
    if (block && from == block) {
        if (unfinished == r.size)
            block = grow_last_block(*r.blocks, 2 * r.size, r.size);
    } else {
        block = take_block(*r.blocks, 2 * unfinished, r.size);
        if (unfinished)
            std::memcpy(block, from, unfinished);
    }
    r.pos = block + (r.pos - from);
    if (r.keep)
        r.keep = block;
    r.block = block;
    r.end = block + unfinished;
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
        if (r.watched && file_changed(r)) {
            r.unread = 0;
            break;
        }
        std::size_t kept = drop_after_nul(r.end, std::size_t(got), r.skipping);
        r.end += kept;
        more |= kept > 0;
        if (r.unread == 0 && r.in.fd >= 0 && (grew(r) || (r.watched && file_changed(r))))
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
// The first line end at or after scanned in the block, or end, for a line
// that the vectors' first look did not end: found as memchr finds it, and
// scanned moved past it, which is the last of the bits.
[[gnu::noinline]] char* far_line_end(reader& r)
{
    char* newline = r.scanned < r.end ? find_byte(r.scanned, r.end, '\n') : r.end;
    if (newline == r.end) {
        r.scanned = r.end;
        return r.end;
    }
    r.scanned = newline + 1;
    r.lineends = std::uint32_t(1) << (widest_vector - 1);
    return newline;
}

// The first line end at or after pos in the block, or end: the bits of the
// vector looked at before, else those of the next few, else from memchr,
// which finds the end of a long line faster.
inline char* next_line_end(reader& r)
{
    if (r.lineends)
        return r.scanned - widest_vector + std::countr_zero(r.lineends);
    char* s = r.scanned;
    char* end = r.end;
    for (int look = 0; look < 4; ++look) {
        if (s >= end) {
            r.scanned = s;
            return end;
        }
        std::uint32_t bits = line_end_bits(s, std::size_t(end - s));
        s += widest_vector;
        if (bits) {
            r.scanned = s;
            r.lineends = bits;
            return s - widest_vector + std::countr_zero(bits);
        }
    }
    r.scanned = s;
    return far_line_end(r);
}

inline bool read_line(reader& r, line& l, bool& hastab)
{
    char* newline;
    for (;;) {
        newline = next_line_end(r);
        if (newline != r.end || r.unread == 0)
            break;
        std::size_t searched = std::size_t(r.end - r.pos);  // bytes after pos that hold no newline
        bool more = read_more(r);
        r.scanned = r.pos + searched;
        r.lineends = 0;
        // Only reading more fails: a line that a failed read cut short is
        // no line.
        if (failed(r))
            return false;
        if (!more && r.unread == 0) {
            newline = r.end;
            break;
        }
    }
    if (r.pos == r.end)
        return false;
    char* start = r.pos;
    if (newline == r.end) {
        r.pos = r.end;
    } else {
        r.pos = newline + 1;
        r.lineends &= r.lineends - 1;
    }
    hastab = r.nexttab < newline;
    if (r.nexttab < r.pos)
        r.nexttab = find_byte(r.pos, r.end, '\t');
    l = line(start, newline);
    return true;
}

// The columns that open l, which holds a tab when hastab tells, or ~0 when
// it is a blank line: nothing but spaces and tabs.
inline std::uint64_t lead_of(line l, bool hastab)
{
    constexpr std::uint64_t blank = ~std::uint64_t(0);
    if (!hastab) {
        std::size_t spaces = leading_spaces(l);
        return spaces == l.size() ? blank : spaces;
    }
    leading_blanks b = blanks_at_start(l);
    return b.bytes == l.size() ? blank : b.columns;
}

// Room for at least n bounds in r's array, which doubles; more than a
// paragraph may hold count as running out of memory (node::nlines).
[[gnu::noinline]] void grow_bounds(reader& r, std::size_t n)
{
    if (n - 1 > max_paragraph_lines)
        throw std::bad_alloc();
    std::size_t room = std::max<std::size_t>({n, 2 * r.boundsroom, 64});
    void* p = std::realloc(r.bounds, room * sizeof *r.bounds);
    if (!p)
        throw std::bad_alloc();
    r.bounds = static_cast<std::uint32_t*>(p);
    r.boundsroom = room;
}

// Bounds arrays of more bytes than this are handed to the arena whole, as
// a block of its own, rather than copied into it.
constexpr std::size_t bounds_handed_over = document_block / own_block_fraction;

// The n bounds of the paragraph just read, as the node keeps them: copied
// into nodes, or, when they are many, the reader's array itself, which
// nodes then owns.
const std::uint32_t* take_bounds(reader& r, arena& nodes, std::size_t n)
{
    std::size_t bytes = n * sizeof *r.bounds;
    if (bytes <= bounds_handed_over) {
        auto* b = allocate_array<std::uint32_t>(nodes, n);
        std::memcpy(b, r.bounds, bytes);
        return b;
    }
    // Shrunk to its size first: a large array's room beyond it is given
    // back to the system.
    void* shrunk = std::realloc(r.bounds, bytes);
    auto* b = static_cast<std::uint32_t*>(shrunk ? shrunk : r.bounds);
    r.bounds = nullptr;
    r.boundsroom = 0;
    adopt_block(nodes, reinterpret_cast<char*>(b), bytes);
    return b;
}

// With diagnostics: p, just read and classified, is held, and what its
// lines hold is reported.
[[gnu::noinline]] void report_paragraph(diagnostics& d, node* p)
{
    hold_paragraph(d, p);
    p->nobracket = !report_lines(d, p);
}

}  // namespace

int open_input(reader& r, const source& in, arena& blocks, std::size_t blocksize)
{
    r.in = in;
    r.blocks = &blocks;
    r.blocksize = blocksize;
    if (in.fd < 0) {
        r.unread = in.length;
        return 0;
    }
    struct stat st;
    bool regular = fstat(in.fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
    if (regular) {
        r.watched = true;
        r.stamp = stamp_of(st);
    }
    off_t start = !regular || in.whole ? -1 : lseek(in.fd, 0, SEEK_CUR);
    if (start < 0)
        return read_whole(r);
    if (int e = read_through(r, start))
        return e;
    if (start <= st.st_size && r.unread != std::uint64_t(st.st_size - start)) {
        // It held another number of bytes than its size: its readings
        // cannot be trusted to repeat, and its stamp tells whether it
        // changed.
        release_all(blocks);
        r.unread = 0;
        return read_whole(r);
    }
    r.pos = r.end = r.nexttab = r.scanned = r.block;
    return 0;
}

node* read_paragraph(reader& r, arena& nodes)
{
    line l;
    bool hastab;
    std::uint64_t lead;
    r.keep = nullptr;
    std::uint64_t firstline = r.line;  // the line before the paragraph's first, until that is read
    do {
        if (!read_line(r, l, hastab))
            return nullptr;
        ++firstline;
        lead = lead_of(l, hastab);
    } while (lead == ~std::uint64_t(0));

    r.keep = l.data();
    std::size_t n = 0;
    std::uint64_t indent = 0;
    bool tabs = false;
    // The lines follow one another, each after the line end of the one
    // before: each starts where the last one's end left off. Each offset
    // is no more than the last, which is checked at the end.
    std::uint64_t next = 0;
    std::uint32_t* bounds = r.bounds;
    std::size_t room = r.boundsroom;
    for (;;) {
        // A one-line paragraph is indented as its line; a longer one as the
        // least indented of its lines after the first.
        if (n < 2 || lead < indent)
            indent = lead;
        tabs |= hastab;
        if (n + 2 > room) {
            grow_bounds(r, n + 2);
            bounds = r.bounds;
            room = r.boundsroom;
        }
        bounds[n++] = std::uint32_t(next);
        next += l.size() + 1;
        if (!read_line(r, l, hastab))
            break;
        lead = lead_of(l, hastab);
        if (lead == ~std::uint64_t(0))
            break;
    }
    if (failed(r))
        return nullptr;
    // The lines read so far: the paragraph's, and the blank line after it,
    // which at the end of the input is none, when no paragraph follows.
    r.line = firstline + n;
    if (next > max_paragraph_bytes)
        throw std::bad_alloc();  // see max_paragraph_bytes
    bounds[n] = std::uint32_t(next);

    // Made whole, its flags in one store.
    node* p = new (allocate(nodes, sizeof(node))) node{.prev = nullptr,
                                                         .next = nullptr,
                                                         .text = r.keep,
                                                         .bounds = take_bounds(r, nodes, n + 1),
                                                         .window = nullptr,
                                                         .indent = indent,
                                                         .firstline = firstline,
                                                         .nlines = std::uint32_t(n),
                                                         .tag = tag_none,
                                                         .listtype = listkind::none,
                                                         .heading = 0,
                                                         .characters = r.characters,
                                                         .tabs = tabs,
                                                         .nobracket = false,
                                                         .spare = 0};
    r.keep = nullptr;
    classify_paragraph(p);
    if (r.diag) [[unlikely]]
        report_paragraph(*r.diag, p);
    return p;
}
