// SPDX-License-Identifier: MIT
// Runs the conversion in-process on strings, the ways the program and the
// library do.
#ifndef TEXTWEAVE_TESTS_HARNESS_H
#define TEXTWEAVE_TESTS_HARNESS_H

#include <memory>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "base/arena.h"
#include "convert.h"
#include "base/node.h"
#include "read/reader.h"

struct converted {
    int status;  // what the conversion gave: 0, an error of textweave.h, or the write function's
    std::string out;
};

// Where the harness's write function gathers the output. It holds every call
// to the write function's contract: a block of one byte at least, and no
// call after one that returned nonzero. With stop_after, the call of that
// number returns stop_status.
struct checked_sink {
    std::string out;
    long calls = 0;
    long stop_after = -1;  // never, when negative
    int stop_status = 9;
};
int checked_write(void* context, const char* bytes, std::size_t length);

// Appends a block that textweave_convert_keeping gives to the std::string
// at context, and frees it.
int keep_block(void* context, char* block, std::size_t length);

// Converts input as the program converts a regular file: read through,
// then read again in blocks as it is converted.
converted convert_file(std::string_view input, const convert_options& options = {});

// Converts input from a regular file read whole first, as a pipe is.
converted convert_whole(std::string_view input, const convert_options& options = {});

// Converts input held in memory, through the library's interface.
converted convert_memory(std::string_view input);

// Converts what source gives.
converted convert_source(const source& in, const convert_options& options = {});

// The output for input, converted with the options word of textweave.h,
// after checking that every way of converting it agrees: from a file, read
// whole, in memory, as one piece, and with tiny input blocks; that a write
// function that stops at its first call stops the conversion; and that it
// is valid HTML.
std::string html(std::string_view input, unsigned options = 0);

// Checks that out, the output for input with options, is HTML that the
// program may write, safe links as they allow, and that an HTML5 parser
// reads without error.
void expect_valid_html(std::string_view out, std::string_view input, unsigned options = 0);

// Lines joined by newlines, each ended by one.
std::string doc(std::initializer_list<std::string_view> lines);

// The diagnostics of input, each "LINE:COLUMN CODE", in order. Checks that
// every way of converting gives the same ones, the same HTML as without
// them, and places within the input: a line of it, a column of that line or
// the one after its end.
std::vector<std::string> diagnosed(std::string_view input, unsigned options = 0);

// The same, with each message after its code: "LINE:COLUMN CODE: MESSAGE".
std::vector<std::string> diagnosed_with_messages(std::string_view input, unsigned options = 0);

// A regular file, unlinked, holding text; open for reading at its start.
int file_holding(std::string_view text);

// The first paragraph of a text, as read and classified, with the memory
// that holds it.
struct read_back {
    arena nodes{1 << 16, 0, 0};
    arena text{1 << 16, line_slack_before, line_slack};
    arena blocks{1 << 16, line_slack_before, line_slack};
    reader r;
    node* first = nullptr;
};
std::unique_ptr<read_back> first_paragraph(std::string_view text);

// One end-to-end case: input bytes, expected output bytes.
struct io_case {
    std::string name;
    std::string input;
    std::string expected;
    unsigned options = 0;  // the options word of textweave.h that the case converts with
    std::vector<std::string> diagnostics;  // what it reports, each "LINE:COLUMN CODE", in order
};

// The program's arguments for an options word: the flags of common/options.tsv.
std::vector<std::string> program_options(unsigned options);

// The cases of one group of a file of tests/cases, in order. A file or
// group that is missing or malformed stops the test program with a message.
std::vector<io_case> load_cases(const std::string& file, const std::string& group);

// Every case of every file of tests/cases, named "file group name".
std::vector<io_case> every_case();

// Test names show a case by its name, not as bytes.
inline void PrintTo(const io_case& c, std::ostream* os)
{
    *os << c.name;
}

// The cases of tests/cases: each test file instantiates it with its own
// groups, named by case_name.
class ConvertCase : public testing::TestWithParam<io_case> {};

inline std::string case_name(const testing::TestParamInfo<io_case>& info)
{
    return info.param.name;
}

#endif
