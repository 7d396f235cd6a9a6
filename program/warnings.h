// SPDX-License-Identifier: MIT
// The diagnostics on standard error, for --warnings and --check: one line
// each, in the compilers' format that editors read,
//
//   FILE:LINE:COLUMN: warning: MESSAGE [CODE]
//
// or, with --warnings=json, one JSON object a line,
//
//   {"file":"FILE","line":LINE,"column":COLUMN,"code":"CODE","message":"MESSAGE"}
//
// FILE is the operand as given, "<stdin>" for standard input; LINE and
// COLUMN count from 1, the column in bytes of the line as the file holds
// it, as the library gives them.
#ifndef TEXTWEAVE_PROGRAM_WARNINGS_H
#define TEXTWEAVE_PROGRAM_WARNINGS_H

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "textweave.h"

enum class warning_format { text, json };

// What a line begins with for the file name (the operand as given, or
// standard input): in text the name as messages show it (streams.h's
// shown) and a colon; in JSON the object's opening and its "file", the
// name's UTF-8 with U+FFFD for each byte that is not part of valid UTF-8,
// and then, only for such a name, "file_bytes": the name's bytes in base64.
std::string warning_head(warning_format format, std::string_view name, bool standard_input);

// Appends the line of one diagnostic to out, after head.
void append_warning(std::string& out, warning_format format, std::string_view head, const textweave_diagnostic& d);

// The operands of an input that is read as one (several FILEs), each with
// the place in the joined input where its first byte stands: so that a
// place of the joined input is told as the operand's own line and column.
// A file that does not end with a newline runs on into the next one's first
// line, whose columns then start further right.
class input_parts {
public:
    // The next operand starts here.
    void begin();
    // The current operand holds n more bytes.
    void count(const char* bytes, std::size_t n);

    struct place {
        std::size_t part;
        unsigned long long line;
        unsigned long long column;
    };
    // The operand and its own line and column of a place of the joined
    // input: the last operand that holds a byte and starts at or before it.
    place locate(unsigned long long line, unsigned long long column) const;

private:
    struct part {
        unsigned long long line, column;  // where its first byte stands
        std::uint64_t bytes;
    };
    std::vector<part> parts_;
    unsigned long long line_ = 1, column_ = 1;  // of the next byte
};

// Where the diagnostics of one input go, as a textweave_report_fn's
// context. They are gathered and written to fd in large blocks (none
// until flush_warnings when fd is -1, as the batch mode holds a file's
// until the files before it are told).
struct warning_sink {
    warning_format format = warning_format::text;
    std::vector<std::string> heads;      // each operand's warning_head
    const input_parts* parts = nullptr;  // for several operands; none: heads[0]
    int fd = 2;
    std::string held;
    unsigned long long count = 0;  // diagnostics taken
    int error = 0;                 // the error number of a write to fd, after which all stops
    bool out_of_memory = false;    // the same, for want of memory to hold them
};

// A textweave_report_fn over a warning_sink. Returns 0, or nonzero to stop
// the conversion when fd could not be written or memory ran out.
int take_warning(void* sink, const textweave_diagnostic* d) noexcept;

// Writes what sink holds to its fd. Returns 0 or the error number, which
// it keeps in sink.error.
int flush_warnings(warning_sink& sink);

#endif
