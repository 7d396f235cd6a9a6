#include "harness.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <gtest/gtest.h>

#include "convert.h"
#include "reader.h"

std::FILE* text_stream(std::string_view text)
{
    std::FILE* f = std::tmpfile();
    if (!f)
        std::abort();
    std::fwrite(text.data(), 1, text.size(), f);
    std::rewind(f);
    return f;
}

namespace {

ssize_t read_string(void* cookie, char* buf, std::size_t size)
{
    auto* rest = static_cast<std::string_view*>(cookie);
    std::size_t n = std::min(size, rest->size());
    std::memcpy(buf, rest->data(), n);
    rest->remove_prefix(n);
    return static_cast<ssize_t>(n);
}

}  // namespace

conversion convert_text(std::string_view input, bool onepiece)
{
    return convert_stream(text_stream(input), onepiece);
}

conversion convert_piped(std::string_view input)
{
    // A stream without a file behind it, which is read whole into memory
    // first, as a pipe is.
    cookie_io_functions_t io{};
    io.read = read_string;
    return convert_stream(fopencookie(&input, "r", io), false);
}

conversion convert_stream(std::FILE* in, bool onepiece)
{
    char* outbuf = nullptr;
    std::size_t outsize = 0;
    char* errbuf = nullptr;
    std::size_t errsize = 0;
    std::FILE* out = open_memstream(&outbuf, &outsize);
    std::FILE* err = open_memstream(&errbuf, &errsize);
    int status = convert(in, out, err, onepiece);
    std::fclose(in);
    std::fclose(out);
    std::fclose(err);
    conversion c{status, std::string(outbuf, outsize), std::string(errbuf, errsize)};
    std::free(outbuf);
    std::free(errbuf);
    return c;
}

std::string html(std::string_view input)
{
    conversion pieces = convert_text(input);
    conversion whole = convert_text(input, true);
    EXPECT_EQ(pieces.status, 0);
    EXPECT_EQ(pieces.err, "");
    EXPECT_EQ(pieces.out, whole.out) << "cutting the document into pieces changed the output";
    EXPECT_EQ(pieces.out, convert_piped(input).out) << "reading from a pipe changed the output";
    return pieces.out;
}

std::string doc(std::initializer_list<std::string_view> lines)
{
    std::string s;
    for (std::string_view l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

paragraph* first_paragraph(std::string_view text)
{
    std::FILE* f = text_stream(text);
    reader r;
    if (open_input(f, r, true) != 0)
        std::abort();
    paragraph* p = read_paragraph(r);
    std::fclose(f);
    return p;
}
