// SPDX-License-Identifier: MIT
#include "harness.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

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

int checked_write(void* context, const char* bytes, std::size_t length)
{
    auto* sink = static_cast<checked_sink*>(context);
    EXPECT_GE(length, 1u) << "the write function was called with no bytes";
    EXPECT_TRUE(sink->stop_after < 0 || sink->calls < sink->stop_after)
        << "the write function was called again after it returned " << sink->stop_status;
    sink->out.append(bytes, length);
    return ++sink->calls == sink->stop_after ? sink->stop_status : 0;
}

converted convert_source(const source& in, const convert_options& options)
{
    checked_sink sink;
    int status = convert(in, checked_write, &sink, options);
    return {status, std::move(sink.out)};
}

converted convert_file(std::string_view input, const convert_options& options)
{
    return convert_fd(input, false, options);
}

converted convert_whole(std::string_view input, const convert_options& options)
{
    return convert_fd(input, true, options);
}

converted convert_memory(std::string_view input)
{
    checked_sink sink;
    int status = textweave_convert(input.data(), input.size(), checked_write, &sink);
    return {status, std::move(sink.out)};
}

std::string html(std::string_view input)
{
    converted file = convert_file(input);
    EXPECT_EQ(file.status, 0);
    convert_options onepiece;
    onepiece.onepiece = true;
    convert_options tiny;
    tiny.inputblock = 64;
    EXPECT_EQ(file.out, convert_file(input, onepiece).out) << "cutting the document into pieces changed the output";
    EXPECT_EQ(file.out, convert_whole(input).out) << "reading the file whole changed the output";
    EXPECT_EQ(file.out, convert_memory(input).out) << "converting in memory changed the output";
    EXPECT_EQ(file.out, convert_file(input, tiny).out) << "tiny input blocks changed the output";
    if (!file.out.empty()) {
        checked_sink stops;
        stops.stop_after = 1;
        EXPECT_EQ(textweave_convert(input.data(), input.size(), checked_write, &stops), stops.stop_status);
        EXPECT_EQ(stops.calls, 1);
    }
    return file.out;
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
