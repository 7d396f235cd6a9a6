// SPDX-License-Identifier: MIT
#include "harness.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include "html5_check.h"
#include "html_check.h"
#include "textweave.h"

int file_holding(std::string_view text)
{
    std::FILE* f = std::tmpfile();
    if (!f)
        std::abort();
    int fd = dup(fileno(f));
    std::fclose(f);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()) || lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

namespace {

int gather(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

converted convert_fd(std::string_view input, bool whole, const convert_options& options)
{
    source in;
    in.fd = file_holding(input);
    in.whole = whole;
    converted c = convert_source(in, options);
    close(in.fd);
    return c;
}

}  // namespace

converted convert_source(const source& in, const convert_options& options)
{
    converted c;
    c.status = convert(in, gather, &c.out, options);
    return c;
}

converted convert_file(std::string_view input, const convert_options& options)
{
    return convert_fd(input, false, options);
}

converted convert_whole(std::string_view input, const convert_options& options)
{
    return convert_fd(input, true, options);
}

converted convert_memory(std::string_view input, unsigned options)
{
    converted c;
    c.status = textweave_convert_with(input.data(), input.size(), options, gather, &c.out);
    return c;
}

std::string html(std::string_view input, unsigned options)
{
    convert_options plain;
    plain.options = options;
    converted file = convert_file(input, plain);
    EXPECT_EQ(file.status, 0);
    convert_options onepiece = plain;
    onepiece.onepiece = true;
    convert_options tiny = plain;
    tiny.inputblock = 64;
    EXPECT_EQ(file.out, convert_file(input, onepiece).out) << "cutting the document into pieces changed the output";
    EXPECT_EQ(file.out, convert_whole(input, plain).out) << "reading the file whole changed the output";
    EXPECT_EQ(file.out, convert_memory(input, options).out) << "converting in memory changed the output";
    EXPECT_EQ(file.out, convert_file(input, tiny).out) << "tiny input blocks changed the output";
    expect_valid_html(file.out, input, options);
    return file.out;
}

void expect_valid_html(std::string_view out, std::string_view input, unsigned options)
{
    html_fault f = check_html(out, options & TEXTWEAVE_SAFE_LINKS);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
    f = check_html5(out, input);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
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

std::unique_ptr<read_back> first_paragraph(std::string_view text)
{
    auto b = std::make_unique<read_back>();
    source in;
    in.text = text.data();
    in.length = text.size();
    if (open_input(b->r, in, b->blocks, b->text, 1 << 16) != 0)
        std::abort();
    b->first = read_paragraph(b->r, b->nodes);
    return b;
}

TEST_P(ConvertCase, Converts)
{
    EXPECT_EQ(html(GetParam().input), GetParam().expected);
}
