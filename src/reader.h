// The paragraph reader: the whole input in memory, cut into paragraphs of
// lines with their indentation and list markers.
#ifndef TEXTWEAVE_READER_H
#define TEXTWEAVE_READER_H

#include <cstdio>

#include "paragraph.h"

// A position in the input. Lines handed out point into the input buffer,
// which lives until the next call of read_input.
struct reader {
    char* pos;      // next byte to read
    char* end;      // end of the input
    char* nextnul;  // first NUL byte at or after pos, or end
    char* nexttab;  // first tab at or after pos, or end
};

// Reads all of stream into the input buffer and sets r to its start. Returns
// 0, or the error number of a failed read.
int read_input(std::FILE* stream, reader& r);

// Gives the next line, without its newline and cut at its first NUL byte, and
// whether it holds a tab. Returns false at the end of the input.
bool read_line(reader& r, line& l, bool& hastab);

// True when the line holds nothing but spaces and tabs.
bool is_blank_line(line l);

// Gives the line with its tabs expanded to stops every 8 columns, as a copy
// in the arena.
line expand_tabs(line l);

// Gives the next paragraph of the input, classified, or none when no
// paragraph is left. Lines and node are allocated in the arena.
paragraph* read_paragraph(reader& r);

// Sets firstindent, recognises a list marker on the first line (setting
// listtype and listvalue and overwriting the marker with spaces), and lowers
// indent to the leading spaces of any later line that starts further left.
void classify_paragraph(paragraph* p);

#endif
