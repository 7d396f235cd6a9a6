// Runs the conversion in-process on strings.
#ifndef TEXTWEAVE_TESTS_HARNESS_H
#define TEXTWEAVE_TESTS_HARNESS_H

#include <cstdio>
#include <initializer_list>
#include <ostream>
#include <string>
#include <string_view>

#include "paragraph.h"

struct conversion {
    int status;
    std::string out;
    std::string err;
};

// Converts input as the program does with a file, or with the whole document
// restructured as one piece.
conversion convert_text(std::string_view input, bool onepiece = false);

// Converts input as the program does with a pipe: read whole first.
conversion convert_piped(std::string_view input);

// Converts what in gives, and closes it.
conversion convert_stream(std::FILE* in, bool onepiece);

// Just the output, checked to be the same when converted as one piece and
// when read from a pipe.
std::string html(std::string_view input);

// Lines joined by newlines, each ended by one.
std::string doc(std::initializer_list<std::string_view> lines);

// A stream that reads the given text (binary-safe, of any length).
std::FILE* text_stream(std::string_view text);

// The first paragraph of the text, as read and classified.
paragraph* first_paragraph(std::string_view text);

// One end-to-end case: input bytes, expected output bytes.
struct io_case {
    std::string name;
    std::string input;
    std::string expected;
};

// Test names show a case by its name, not as bytes.
inline void PrintTo(const io_case& c, std::ostream* os)
{
    *os << c.name;
}

#endif
