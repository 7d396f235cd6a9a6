// The paragraph reader: the whole input in memory, cut into paragraphs of
// lines with their indentation and list markers.
#ifndef TEXTWEAVE_READER_H
#define TEXTWEAVE_READER_H

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "paragraph.h"

// A position in the input. A regular file is read in blocks as the
// conversion goes; anything else is read whole into memory first.
struct reader {
    std::FILE* stream;    // where more input is read from, or none
    char* block;          // the input block being read, when reading from stream
    std::size_t blocksize;
    char* pos;            // next byte to read
    char* end;            // end of the input read so far
    char* nextnul;        // first NUL byte at or after pos, or end
    char* nexttab;        // first tab at or after pos, or end
    std::uint64_t unread;  // bytes of the stream still to read
    int error;             // error number of a failed read, or 0
};

// Prepares r to read stream. With reread, a regular file is read through
// once, so that a read error shows before anything is written, and then
// read again in blocks as lines are asked for, up to the length that the
// first reading found: memory holds only the blocks whose lines are still in
// use, and the result is that of reading it whole. Any other stream is read
// whole into memory now. Returns 0, or the error number of a failed read.
int open_input(std::FILE* stream, reader& r, bool reread);

// Gives the line with its tabs expanded to stops every 8 columns, as a copy
// in the arena.
line expand_tabs(line l);

// Gives the next paragraph of the input, classified, or none when no
// paragraph is left. Lines and node are allocated in the arena.
paragraph* read_paragraph(reader& r);

// Sets firstindent, recognises a list marker on the first line (setting
// listtype and listvalue), and lowers indent to the leading spaces of any
// later line that starts further left. A bullet is overwritten with a space
// at once; a number stays in the line, as the table pass reads it as text
// (see blank_number).
void classify_paragraph(paragraph* p);

// Overwrites a numbered item's number, and its full stop, with spaces. The
// table pass calls it for each paragraph that it leaves outside tables, once
// it has decided so: a table's layout, its rows and their cells all see the
// number in place, so that a column of numbers keeps its digits.
void blank_number(paragraph* p);

#endif
