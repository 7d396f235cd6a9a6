// The fuzz target: each input is converted in-process, as the program would
// convert it, and again with the whole document restructured as one piece.
// Both must succeed silently, agree byte for byte, and give HTML that this
// program can write. The reader's and writer's buffers are shared by every
// conversion of the process, so a run also tries them on any sequence of
// documents.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "convert.h"
#include "html_check.h"

namespace {

struct conversion {
    int status;
    char* out;
    std::size_t outsize;
    char* err;
    std::size_t errsize;
};

[[noreturn]] void violation(const char* what, std::size_t at)
{
    std::fprintf(stderr, "fuzz_convert: %s (output byte %zu)\n", what, at);
    std::abort();
}

conversion convert_bytes(const std::uint8_t* data, std::size_t size, bool onepiece)
{
    // fmemopen reads a buffer of size 0 as an empty stream; it never writes
    // to a stream opened for reading, so the input is not changed.
    static char empty[1];
    void* buffer = size ? const_cast<std::uint8_t*>(data) : static_cast<void*>(empty);
    std::FILE* in = fmemopen(buffer, size, "r");
    conversion c{};
    std::FILE* out = open_memstream(&c.out, &c.outsize);
    std::FILE* err = open_memstream(&c.err, &c.errsize);
    if (!in || !out || !err)
        violation("cannot open the streams", 0);
    c.status = convert(in, out, err, onepiece);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    return c;
}

void check_conversion(const conversion& c)
{
    if (c.status != 0)
        violation("the status is not 0", 0);
    if (c.errsize != 0)
        violation("something was written to the error stream", 0);
    html_fault f = check_html(std::string_view(c.out, c.outsize));
    if (f.what)
        violation(f.what, f.at);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    conversion pieces = convert_bytes(data, size, false);
    check_conversion(pieces);
    conversion whole = convert_bytes(data, size, true);
    check_conversion(whole);
    std::string_view a(pieces.out, pieces.outsize), b(whole.out, whole.outsize);
    if (a != b) {
        std::size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        violation("the output converted in pieces differs from the output converted whole", at);
    }
    std::free(pieces.out);
    std::free(pieces.err);
    std::free(whole.out);
    std::free(whole.err);
    return 0;
}
