// SPDX-License-Identifier: MIT
// The driver: reads that fail, files that change while they are read, and
// what has been written by then.
#include <cerrno>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness.h"
#include "textweave.h"

namespace {

// Reads a file descriptor, but fails once limit bytes have been given,
// counting the reading through and the reading again of a regular file.
struct failing_reads {
    std::uint64_t limit;
    std::uint64_t given = 0;
};

ssize_t read_until_limit(void* context, int fd, void* buffer, std::size_t n)
{
    auto* f = static_cast<failing_reads*>(context);
    if (f->given >= f->limit) {
        errno = EIO;
        return -1;
    }
    n = std::size_t(std::min<std::uint64_t>(n, f->limit - f->given));
    ssize_t got = read(fd, buffer, n);
    if (got > 0)
        f->given += std::uint64_t(got);
    return got;
}

converted convert_failing(std::string_view input, std::uint64_t limit, bool whole, const convert_options& options = {})
{
    failing_reads f{limit};
    source in;
    in.fd = file_holding(input);
    in.whole = whole;
    in.read = read_until_limit;
    in.readcontext = &f;
    converted c = convert_source(in, options);
    close(in.fd);
    return c;
}

// A read that fails while a stream is read whole: nothing is written, also
// when many blocks of it, lines longer than a block among them, have been
// read.
TEST(ReadError, ReadWholeWritesNothing)
{
    std::string input = "one\n\ntwo\n\nthree and a partial line";
    std::string many;
    for (int i = 0; i < 100; ++i)
        many += "paragraph " + std::to_string(i) + (i % 7 ? "\n\n" : std::string(150, 'x') + "\n\n");
    struct failure {
        const std::string& input;
        std::uint64_t limit;
        std::size_t block;  // the input block's size
    };
    const std::size_t standard = convert_options{}.inputblock;
    for (const failure& f : {failure{input, 0, standard}, failure{input, 4, standard}, failure{input, 11, standard},
                             failure{input, 33, standard}, failure{many, 1000, 64}, failure{many, many.size() - 1, 64}}) {
        convert_options options;
        options.inputblock = f.block;
        errno = 0;
        converted c = convert_failing(f.input, f.limit, true, options);
        EXPECT_EQ(c.status, TEXTWEAVE_ERROR_READ) << f.limit;
        EXPECT_EQ(errno, EIO) << f.limit;
        EXPECT_EQ(c.out, "") << f.limit;
    }
}

TEST(ReadError, FirstReadingOfAFileWritesNothing)
{
    std::string input = "one\n\ntwo\n\nthree";
    for (std::uint64_t limit = 0; limit < input.size(); ++limit) {
        converted c = convert_failing(input, limit, false);
        EXPECT_EQ(c.status, TEXTWEAVE_ERROR_READ) << limit;
        EXPECT_EQ(c.out, "") << limit;
    }
}

// A read that fails during the second reading of a file, at any byte:
// what was written by then is the beginning of the output of the whole
// file. The paragraph that the failure cuts looks, when cut after its first
// line, as if it stood at the margin, which would close the quote before it.
TEST(ReadError, SecondReadingWritesABeginningOfTheOutput)
{
    std::string input = doc({"Intro at the margin.", "", "    A quote,", "    of two lines.", "", "first line at the margin",
                             "    and the rest indented", "    so that it joins the quote.", "", "The end."});
    for (int i = 0; i < 40; ++i)
        input += doc({"", "Name    Value", "----    -----", "", "a       1", "", "    quoted " + std::to_string(i), "",
                      "- item", "", "  more of it", "", "plain at the margin"});
    std::string whole = convert_file(input).out;
    convert_options tiny;
    tiny.inputblock = 64;
    for (std::uint64_t at = 0; at < input.size(); ++at) {
        converted c = convert_failing(input, input.size() + at, false, tiny);
        EXPECT_EQ(c.status, TEXTWEAVE_ERROR_READ) << at;
        ASSERT_EQ(whole.compare(0, c.out.size(), c.out), 0) << "failing at byte " << at << " wrote:\n" << c.out;
    }
}

// Cuts the file short when the second reading has begun.
struct cutting_reads {
    std::uint64_t length;  // of the file
    std::uint64_t cutto;
    std::uint64_t given = 0;
};

ssize_t read_and_cut(void* context, int fd, void* buffer, std::size_t n)
{
    auto* c = static_cast<cutting_reads*>(context);
    if (c->given >= c->length && ftruncate(fd, off_t(c->cutto)) != 0)
        return -1;
    ssize_t got = read(fd, buffer, n);
    if (got > 0)
        c->given += std::uint64_t(got);
    return got;
}

TEST(ReadError, FileCutShortWhileConverted)
{
    std::string input;
    for (int i = 0; i < 2000; ++i)
        input += "paragraph " + std::to_string(i) + "\n\n";
    cutting_reads cut{input.size(), input.size() / 2};
    source in;
    in.fd = file_holding(input);
    in.read = read_and_cut;
    in.readcontext = &cut;
    convert_options tiny;
    tiny.inputblock = 64;
    converted c = convert_source(in, tiny);
    close(in.fd);
    EXPECT_EQ(c.status, TEXTWEAVE_ERROR_CHANGED);
    std::string whole = convert_memory(input).out;
    EXPECT_LT(c.out.size(), whole.size());
    EXPECT_EQ(whole.compare(0, c.out.size(), c.out), 0);
}

// Appends to the file once the first reading has ended.
struct growing_reads {
    std::uint64_t length;  // of the file
    bool ended = false;    // a reading has come to the file's end
    bool grown = false;
};

ssize_t read_and_grow(void* context, int fd, void* buffer, std::size_t n)
{
    auto* g = static_cast<growing_reads*>(context);
    if (g->ended && !g->grown) {
        static constexpr char more[] = "second line being written\n";
        if (pwrite(fd, more, sizeof more - 1, off_t(g->length)) != ssize_t(sizeof more - 1))
            return -1;
        g->grown = true;
    }
    ssize_t got = read(fd, buffer, n);
    g->ended |= got == 0;
    return got;
}

// A file that grows between the readings is an error, never output cut at
// the length of the first reading; what was written is a beginning of the
// output.
TEST(ReadError, FileGrownWhileConverted)
{
    for (std::size_t paragraphs : {1, 2000}) {
        std::string input;
        for (std::size_t i = 0; i < paragraphs; ++i)
            input += "paragraph " + std::to_string(i) + "\n\n";
        input += "first line";
        growing_reads grow{input.size()};
        source in;
        in.fd = file_holding(input);
        in.read = read_and_grow;
        in.readcontext = &grow;
        convert_options tiny;
        tiny.inputblock = 64;
        converted c = convert_source(in, tiny);
        close(in.fd);
        EXPECT_EQ(c.status, TEXTWEAVE_ERROR_CHANGED) << paragraphs;
        std::string whole = convert_memory(input).out;
        EXPECT_LT(c.out.size(), whole.size());
        EXPECT_EQ(whole.compare(0, c.out.size(), c.out), 0);
    }
}

// Counts the bytes that the readings give, and gives fewer than the file
// holds at its first reading when told to.
struct counted_reads {
    std::uint64_t firstlimit = UINT64_MAX;  // bytes the first reading gives
    std::uint64_t given = 0;
    bool first = true;
};

ssize_t read_counted(void* context, int fd, void* buffer, std::size_t n)
{
    auto* c = static_cast<counted_reads*>(context);
    if (c->first && c->given >= c->firstlimit) {
        c->first = false;
        return 0;
    }
    if (c->first)
        n = std::size_t(std::min<std::uint64_t>(n, c->firstlimit - c->given));
    ssize_t got = read(fd, buffer, n);
    if (got > 0)
        c->given += std::uint64_t(got);
    else if (got == 0)
        c->first = false;
    return got;
}

// A file whose size reads as 0, as those that the system makes afresh at
// each reading do, is read once, whole.
TEST(ReadError, FileOfSizeZeroIsReadOnce)
{
    int fd = open("/proc/self/comm", O_RDONLY);
    if (fd < 0)
        GTEST_SKIP() << "no /proc/self/comm";
    struct stat st;
    ASSERT_EQ(fstat(fd, &st), 0);
    ASSERT_EQ(st.st_size, 0);
    counted_reads count;
    source in;
    in.fd = fd;
    in.read = read_counted;
    in.readcontext = &count;
    converted c = convert_source(in);
    close(fd);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out.substr(0, 3), "<p>");
    EXPECT_EQ(count.given, c.out.size() - 8 + 1) << "read more than once";  // the name and its line end
}

// A file whose first reading gives another number of bytes than its size
// says is read again whole, and converted whole.
TEST(ReadError, FileThatReadsShorterThanItsSizeIsReadWhole)
{
    std::string input;
    for (int i = 0; i < 2000; ++i)
        input += "paragraph " + std::to_string(i) + "\n\n";
    counted_reads count;
    count.firstlimit = input.size() / 2;
    source in;
    in.fd = file_holding(input);
    in.read = read_counted;
    in.readcontext = &count;
    converted c = convert_source(in);
    close(in.fd);
    EXPECT_EQ(c.status, 0);
    EXPECT_EQ(c.out, convert_memory(input).out);
}

// Documents made of random pieces of every kind, converted in pieces and as
// a whole: the two must agree byte for byte.
TEST(Pieces, NeverChangeTheOutput)
{
    const char* fragments[] = {
        "Plain prose at the margin.\n",
        "prose\nover two lines\n",
        "    indented prose\n",
        "  less indented\n",
        "first at margin\n      rest indented\n",
        "- bullet\n",
        "  - nested bullet\n",
        "- bullet\ncontinued at the margin\n",
        "1. number\n",
        "12 number\ncontinued at margin\n",
        "    * deep bullet\n",
        "Title\n=====\n",
        "Name    Value\n----    -----\n",
        "Name    Value\n----    -----\nfoo     1\n",
        "bar     2\n",
        "2000    3\n",
        "  * it  4\n",
        "end\n",
        "    A  B\n    -  -\n",
        "x *** y ___ link ___ z.html\n",
    };
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    convert_options onepiece;
    onepiece.onepiece = true;
    for (int document = 0; document < 3000; ++document) {
        std::string input;
        int n = 1 + int(next() % 12);
        for (int i = 0; i < n; ++i) {
            input += fragments[next() % std::size(fragments)];
            input += "\n";
        }
        ASSERT_EQ(convert_file(input).out, convert_file(input, onepiece).out) << input;
    }
}

}  // namespace
