// SPDX-License-Identifier: MIT
// Reading: the input, from memory or from a file, cut into paragraphs of
// lines with their indentation and list markers.
#ifndef TEXTWEAVE_READER_H
#define TEXTWEAVE_READER_H

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <vector>

#include <sys/types.h>

#include "base/diagnostics.h"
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

// What tells that a regular file has changed: its size, and the times of
// its last change of content and of its inode, as the file system keeps
// them.
struct file_stamp {
    off_t size = 0;
    timespec modified{};
    timespec changed{};
};

// A position in the input. Input in memory and a regular file are read in
// blocks as the conversion goes (a regular file whose size reads as 0, as
// the files that the system makes afresh at each reading do, or that held
// another number of bytes than its size, is read whole instead); anything
// else is read whole first, into a chain of blocks that the conversion then
// reads in turn. Either way, blocks whose lines are no longer in use are
// given back. A paragraph never straddles two blocks: its lines are one run
// of text, as it is in the input. The bytes from a NUL byte up to the line
// end after it are dropped as they are read: a NUL ends its line.
//
// A regular file whose size is not 0 is watched: its stamp is taken before
// it is first read and compared after each reading, and one that differs
// is a file that changed while it was read.
struct reader {
    reader() = default;
    ~reader();
    reader(const reader&) = delete;
    reader& operator=(const reader&) = delete;

    source in;
    arena* blocks;       // the input blocks
    std::size_t blocksize;
    char* block = nullptr;   // the input block being read
    std::size_t size = 0;    // its room
    char* pos = nullptr;     // the next byte to read
    char* end = nullptr;     // the end of the input in the block
    char* nexttab = nullptr; // the first tab at or after pos, or end
    // Line ends are looked for a vector at a time: the bytes before scanned
    // have been looked at, and lineends holds, as bits from scanned -
    // widest_vector, the line ends among them at or after pos.
    char* scanned = nullptr;
    std::uint32_t lineends = 0;
    // The first byte of the paragraph being read, which moves with its lines
    // when they must go to another block; none between paragraphs.
    char* keep = nullptr;
    std::uint64_t unread = 0;  // bytes of the source not yet in a block, or in the blocks ahead
    std::uint64_t line = 0;    // the lines read so far
    std::vector<std::size_t> filled;  // bytes in each block taken ahead, of a stream read whole
    bool skipping = false;     // the next bytes to read follow a NUL in their line
    int error = 0;             // error number of a failed read, or 0
    // A regular file held fewer or more bytes at its second reading than at
    // its first, or its stamp changed.
    bool changed = false;
    bool watched = false;      // the source is a regular file whose stamp is compared
    file_stamp stamp;
    // Columns are counted in characters (TEXTWEAVE_CHARACTER_COLUMNS), in
    // each paragraph's node::characters.
    bool characters = false;
    // The bounds of the lines of the paragraph being read (node::bounds),
    // and their room; the array is kept for the next paragraph, unless a
    // paragraph of many lines takes it.
    std::uint32_t* bounds = nullptr;
    std::size_t boundsroom = 0;
    // Where each paragraph is held and what its lines hold is reported, with
    // diagnostics; none without.
    diagnostics* diag = nullptr;
};

// Prepares r to read in, with input blocks of blocksize bytes from blocks.
// A regular file is read through once, so that a read error shows before
// anything is written, and then read again in blocks as lines are asked
// for, up to the length that the first reading found, which must then be
// all that it holds; anything but memory and such a regular file, and a
// file read whole, is read whole now. Returns 0, or the error number of a
// failed read; a file that changed while it was read whole sets r.changed.
int open_input(reader& r, const source& in, arena& blocks, std::size_t blocksize);

// Gives the next paragraph of the input, classified (classify.h), or none
// when no paragraph is left or a read failed (r.error or r.changed tells).
// A paragraph that a failed read cuts short is dropped. The node and the
// bounds of its lines come from nodes; its text stays in the input block.
node* read_paragraph(reader& r, arena& nodes);

#endif
