// SPDX-License-Identifier: MIT
// The fuzz target: each input is converted through the library's ways in:
// from memory through the C interface; as one piece; in input blocks of 64
// bytes, so that lines of any input longer than that end at block ends as
// they do in a large file; and, for a quarter of the inputs, from a regular
// file, half of those read whole first. Half of the inputs are converted
// with safe links, and half, another half, with columns of characters; an
// input of ASCII alone must then give what it gives without them; halves
// again with heading ids, whose ids must be unique, and source lines. Every
// conversion must succeed and give the same bytes,
// and those must be HTML that this program can write, with only the
// addresses that safe links allow when they are on, and that an HTML5
// parser reads without error but for the control characters of the input.
// Half the inputs are converted again with diagnostics: the output must be
// the same, and each diagnostic must name a line of the input and a column
// of it or the one after its end, a code and a message, in the order of
// their places.
// The output buffers and the file are kept from one input to the next, so
// the target itself allocates only while its outputs grow, and the parser
// for its parse.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

#include "convert.h"
#include "html5_check.h"
#include "html_check.h"
#include "base/kernels.h"
#include "textweave.h"

namespace {

[[noreturn]] void violation(const char* what, std::size_t at)
{
    std::fprintf(stderr, "fuzz_convert: %s (output byte %zu)\n", what, at);
    std::abort();
}

int gather(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

// The outputs of one input, their room kept for the next.
struct outputs {
    std::string first;
    std::string other;
};

// The regular file that holds the input for the conversions from a file
// descriptor, made on first use.
int input_file()
{
    static int fd = -1;
    if (fd < 0) {
        fd = memfd_create("fuzz_convert", MFD_CLOEXEC);
        if (fd < 0)
            violation("cannot create the input file", 0);
    }
    return fd;
}

// Makes the input file hold exactly the size bytes at data, open at its
// start.
int file_holding(const std::uint8_t* data, std::size_t size)
{
    int fd = input_file();
    if (ftruncate(fd, 0) != 0 || (size && pwrite(fd, data, size, 0) != ssize_t(size)) || lseek(fd, 0, SEEK_SET) != 0)
        violation("cannot write the input file", 0);
    return fd;
}

// Checks that a conversion succeeded and gave the same bytes as the first.
void check_same(int status, const outputs& o, const char* way)
{
    if (status != 0) {
        std::fprintf(stderr, "fuzz_convert: converting %s gave %d\n", way, status);
        std::abort();
    }
    if (o.other != o.first) {
        std::size_t at = 0;
        while (at < o.first.size() && at < o.other.size() && o.first[at] == o.other[at])
            ++at;
        std::fprintf(stderr, "fuzz_convert: converting %s changed the output\n", way);
        violation("the outputs differ", at);
    }
}

int convert_internal(const std::uint8_t* data, std::size_t size, std::string& out, const convert_options& options)
{
    source in;
    in.text = reinterpret_cast<const char*>(data);
    in.length = size;
    out.clear();
    return convert(in, gather, &out, options);
}

int convert_file(const std::uint8_t* data, std::size_t size, std::string& out, unsigned flags, unsigned options)
{
    int fd = file_holding(data, size);
    out.clear();
    return textweave_convert_fd_with(fd, flags, options, gather, &out);
}

// Where a diagnostic may be: the offset of each line's start in the input,
// the offset after its end last.
struct placing {
    std::string_view input;
    std::vector<std::size_t> starts;
    unsigned long long line = 0, column = 0;  // of the diagnostic before
};

int check_diagnostic(void* context, const textweave_diagnostic* d)
{
    auto* p = static_cast<placing*>(context);
    std::size_t lines = p->starts.size() - 1;
    if (d->line < 1 || d->line > lines)
        violation("a diagnostic names a line that the input does not have", 0);
    std::size_t length = p->starts[d->line] - p->starts[d->line - 1] - 1;  // its line end left out
    if (d->column < 1 || d->column > length + 1)
        violation("a diagnostic names a column past its line's end", 0);
    if (!d->code || !*d->code || !d->message || !*d->message)
        violation("a diagnostic has no code or no message", 0);
    if (d->line < p->line || (d->line == p->line && d->column < p->column))
        violation("the diagnostics are not in the order of their places", 0);
    p->line = d->line;
    p->column = d->column;
    return 0;
}

void check_diagnostics(const std::uint8_t* data, std::size_t size, outputs& o, unsigned options)
{
    placing p;
    p.input = std::string_view(reinterpret_cast<const char*>(data), size);
    p.starts.push_back(0);
    for (std::size_t i = 0; i < size; ++i)
        if (data[i] == '\n')
            p.starts.push_back(i + 1);
    if (p.starts.back() != size)
        p.starts.push_back(size + 1);  // a last line without its line end
    o.other.clear();
    check_same(textweave_convert_reporting(p.input.data(), size, options, gather, &o.other, check_diagnostic, &p), o,
               "with diagnostics");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static outputs o;
    // The inputs that go through a file and those with safe links are
    // picked by their size and their first and last bytes, so that a rerun
    // picks the same.
    unsigned pick = unsigned(size) + (size ? data[0] + data[size - 1] : 0);
    html_expected expected;
    expected.safelinks = pick / 8 % 2;
    bool characters = pick / 16 % 2;
    expected.heading_ids = pick / 32 % 2;
    expected.source_lines = pick / 64 % 2;
    unsigned options = (expected.safelinks ? TEXTWEAVE_SAFE_LINKS : 0) | (characters ? TEXTWEAVE_CHARACTER_COLUMNS : 0) |
                       (expected.heading_ids ? TEXTWEAVE_HEADING_IDS : 0) |
                       (expected.source_lines ? TEXTWEAVE_SOURCE_LINES : 0);
    o.first.clear();
    int status = textweave_convert_with(reinterpret_cast<const char*>(data), size, options, gather, &o.first);
    if (status != 0) {
        std::fprintf(stderr, "fuzz_convert: converting in memory gave %d\n", status);
        std::abort();
    }
    html_fault f = check_html(o.first, expected);
    if (f.what)
        violation(f.what, f.at);
    f = check_html5(o.first, std::string_view(reinterpret_cast<const char*>(data), size));
    if (f.what)
        violation(f.what, f.at);

    convert_options onepiece;
    onepiece.options = options;
    onepiece.onepiece = true;
    check_same(convert_internal(data, size, o.other, onepiece), o, "as one piece");

    convert_options tiny;
    tiny.options = options;
    tiny.inputblock = 64;
    check_same(convert_internal(data, size, o.other, tiny), o, "in input blocks of 64 bytes");

    if (characters && !has_high_byte_scalar(reinterpret_cast<const char*>(data), size)) {
        convert_options bytes;
        bytes.options = options & ~TEXTWEAVE_CHARACTER_COLUMNS;
        check_same(convert_internal(data, size, o.other, bytes), o, "of ASCII without columns of characters");
    }

    if (pick / 32 % 2)
        check_diagnostics(data, size, o, options);

    // Reading a file costs system calls: a quarter of the inputs go through
    // one.
    if (pick % 4 == 0) {
        bool whole = pick / 4 % 2;
        check_same(convert_file(data, size, o.other, whole ? TEXTWEAVE_READ_WHOLE : 0, options), o,
                   whole ? "from a file read whole" : "from a file");
    }
    return 0;
}
