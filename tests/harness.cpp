#include "harness.h"

#include <cstdlib>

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

conversion convert_text(std::string_view input, bool onepiece)
{
    std::FILE* in = text_stream(input);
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
    if (read_input(f, r) != 0)
        std::abort();
    std::fclose(f);
    return read_paragraph(r);
}
