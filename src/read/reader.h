// SPDX-License-Identifier: MIT
// Reading: the input, from memory or from a file, cut into paragraphs of
// lines with their indentation and list markers.
#ifndef TEXTWEAVE_READER_H
#define TEXTWEAVE_READER_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include <sys/types.h>

#include "base/node.h"

struct arena;

// How the reader reads a file descriptor: the system's read, or a test's
// that fails where the test wants.
using read_function = ssize_t(void* context, int fd, void* buffer, std::size_t n);

// Where the input comes from: bytes in memory, or a file descriptor.
struct source {
    const char* text = nullptr;  // the bytes, when fd is -1
    std::uint64_t length = 0;    // their number
    int fd = -1;
    bool whole = false;          // read all of fd before converting any of it
    read_function* read = nullptr;  // how fd is read; none for the system's read
    void* readcontext = nullptr;
};

// A position in the input. Input in memory and a regular file are read in
// blocks as the conversion goes (a regular file whose size reads as 0, as
// the files that the system makes afresh at each reading do, or that held
// another number of bytes than its size, is read whole instead); anything
// else is read whole first, into a chain of blocks that the conversion then
// reads in turn. Either way, blocks whose lines are no longer in use are
// given back. A line never straddles two blocks. The bytes from a NUL byte
// up to the line end after it are dropped as they are read: a NUL ends its
// line.
struct reader {
    source in;
    arena* blocks;       // the input blocks
    arena* text;         // lines whose tabs are expanded
    std::size_t blocksize;
    char* block = nullptr;   // the input block being read
    std::size_t size = 0;    // its room
    char* pos = nullptr;     // the next byte to read
    char* end = nullptr;     // the end of the input in the block
    char* nexttab = nullptr; // the first tab at or after pos, or end
    std::uint64_t unread = 0;  // bytes of the source not yet in a block, or in the blocks ahead
    std::vector<std::size_t> filled;  // bytes in each block taken ahead, of a stream read whole
    bool skipping = false;     // the next bytes to read follow a NUL in their line
    int error = 0;             // error number of a failed read, or 0
    // A regular file held fewer or more bytes at its second reading than at
    // its first.
    bool changed = false;
    // Columns are counted in characters (TEXTWEAVE_CHARACTER_COLUMNS): in
    // tabs' stops, and in each paragraph's node::characters.
    bool characters = false;
    std::vector<line> lines;   // of the paragraph being read
};

// Prepares r to read in, with input blocks of blocksize bytes from blocks.
// A regular file is read through once, so that a read error shows before
// anything is written, and then read again in blocks as lines are asked
// for, up to the length that the first reading found, which must then be
// all that it holds; anything but memory and such a regular file, and a
// file read whole, is read whole now. Returns 0,
// or the error number of a failed read.
int open_input(reader& r, const source& in, arena& blocks, arena& text, std::size_t blocksize);

// Gives the line with its tabs expanded to stops every 8 columns, as a copy
// in text; with characters, columns of characters (columns.h).
line expand_tabs(arena& text, line l, bool characters = false);

// Gives the next paragraph of the input, classified (classify.h), or none when no
// paragraph is left or a read failed (r.error or r.changed tells). A
// paragraph that a failed read cuts short is dropped. The node and its line
// array come from nodes.
node* read_paragraph(reader& r, arena& nodes);

#endif
