// SPDX-License-Identifier: MIT
// What the program's units share: writing to a file descriptor
// (common/sinks.h), its messages on standard error, and what a
// conversion's failure means. The program reaches the converter through
// textweave.h alone.
#ifndef TEXTWEAVE_PROGRAM_STREAMS_H
#define TEXTWEAVE_PROGRAM_STREAMS_H

#include <cstddef>
#include <string>
#include <string_view>

#include "sinks.h"  // write_all(fd, bytes, length), which the bindings write with too

// Writes the line "textweave: message", or "textweave: what: why", to
// standard error, in one write.
void report(std::string_view message);
void report(std::string_view what, std::string_view why);

// A file's or a folder's name as a message shows it: as it is, unless it
// holds a control character (below 32, 127, or U+0080 to U+009F) or a
// byte that is not part of valid UTF-8, which a terminal could act on or
// show as something else; then quoted as the shell reads it, as GNU
// coreutils quotes names in its messages: 'a'$'\n''b', 'x'$'\033'']0;t'.
std::string shown(std::string_view name);

// The bytes of the character at s, before e, that a message may show as
// they are: a valid UTF-8 sequence of a character that is no control; 0
// for a byte to be escaped.
std::size_t plain_length(const unsigned char* s, const unsigned char* e);

// Text from the command line between quotes in a message: 'text', or as
// shown() quotes it where it holds such bytes.
std::string quoted(std::string_view text);

// A file descriptor moved above standard input, output and error, where
// open() gave one of them because it was closed: so that the program never
// writes to a file of its own as if it were standard output. Gives fd, the
// new one, or -1 with errno set.
int above_standard_streams(int fd);

// Why a conversion gave the nonzero value e, and whose fault it was: the
// input's (a read error, or a file that changed), the output's (the write
// function's error number) or neither (memory, or a bit that the library
// does not know). read_errno is errno as the conversion left it.
struct failure {
    enum { input, output, neither } side;
    std::string why;
};
failure conversion_failure(int e, int read_errno);

#endif
