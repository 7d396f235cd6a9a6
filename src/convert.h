// The conversion from start to end: the whole input is read, then the
// document is restructured and written piece by piece.
#ifndef TEXTWEAVE_CONVERT_H
#define TEXTWEAVE_CONVERT_H

#include <cstdio>

// Converts the text on in to HTML on out. Returns the exit status: 0, or 1
// after a read error or a write error, whose message goes to err; after a
// read error nothing is written to out (but for a regular file that fails
// only when it is read the second time). With onepiece, the document is
// restructured as a whole before anything is written, which gives the same
// output with more memory: the tests and the fuzz target use it to check
// that cutting the document into pieces changes nothing.
int convert(std::FILE* in, std::FILE* out, std::FILE* err, bool onepiece = false);

#endif
