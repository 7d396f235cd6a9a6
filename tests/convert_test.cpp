// SPDX-License-Identifier: MIT
// The driver: reads that fail, files that change while they are read, and
// what has been written by then.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/sizes.h"
#include "convert.h"
#include "harness.h"
#include "inputs.h"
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

// A file whose times are long past, so that any change of it shows in its
// stamp whatever the resolution of the file system's clock.
int file_from_long_ago(std::string_view text)
{
    int fd = file_holding(text);
    const timespec past[2] = {{1000000000, 0}, {1000000000, 0}};
    if (futimens(fd, past) != 0)
        std::abort();
    return fd;
}

// What a test does to a file while it is read.
enum class change { same_size, cut_and_restored, grown, shrunk };

const char* name_of(change c)
{
    const char* names[] = {"rewritten in place", "cut and written again", "grown", "shrunk"};
    return names[int(c)];
}

void make_change(int fd, change what, std::string_view text)
{
    std::string other(text.size(), 'z');
    bool ok = true;
    switch (what) {
    case change::same_size:
        ok = pwrite(fd, other.data(), other.size(), 0) == ssize_t(other.size());
        break;
    case change::cut_and_restored:
        ok = ftruncate(fd, 0) == 0 && pwrite(fd, text.data(), text.size(), 0) == ssize_t(text.size());
        break;
    case change::grown:
        ok = pwrite(fd, "more\n", 5, off_t(text.size())) == 5;
        break;
    case change::shrunk:
        ok = ftruncate(fd, off_t(text.size() / 2)) == 0;
        break;
    }
    if (!ok)
        std::abort();
}

// Reads a file, changing it at the read of a chosen number, and counts the
// bytes given before it.
struct changing_reads {
    std::string_view text;
    change what;
    int at;  // the read that changes the file first; -1 for none
    // The first reading ends after this many bytes, as if the file held no
    // more than its size said, so that it is read again whole.
    std::uint64_t firstlimit = UINT64_MAX;
    int reads = 0;
    std::uint64_t given = 0;
    std::uint64_t givenbefore = 0;  // bytes given before the change, of the reading that saw it
    bool first = true;
};

ssize_t read_and_change(void* context, int fd, void* buffer, std::size_t n)
{
    auto* c = static_cast<changing_reads*>(context);
    if (c->reads++ == c->at) {
        c->givenbefore = c->given;
        make_change(fd, c->what, c->text);
    }
    if (c->first && c->given >= c->firstlimit) {
        c->first = false;
        c->given = 0;
        return 0;
    }
    if (c->first)
        n = std::size_t(std::min<std::uint64_t>(n, c->firstlimit - c->given));
    ssize_t got = read(fd, buffer, n);
    if (got == 0)
        c->first = false;
    if (got > 0)
        c->given += std::uint64_t(got);
    else if (got == 0 && c->reads <= c->at)
        c->given = 0;  // the end of a reading: the next starts again
    return got;
}

enum class reading { blocks, whole, misled };

converted convert_changing(changing_reads& reads, reading how)
{
    if (how == reading::misled)
        reads.firstlimit = reads.text.size() / 3;
    source in;
    in.fd = file_from_long_ago(reads.text);
    in.whole = how == reading::whole;
    in.read = read_and_change;
    in.readcontext = &reads;
    convert_options tiny;
    tiny.inputblock = 64;
    converted c = convert_source(in, tiny);
    close(in.fd);
    return c;
}

// A file that changes at any read, while it is read through first, while it
// is read again to be converted, or read whole (as asked, or because its
// first reading gave fewer bytes than its size), changed in place to bytes
// of the same size, cut and written again as it was, grown or shrunk, is
// an error: never a page converted from what it held at some of its
// readings. What was written is the beginning of the output of the whole.
TEST(ReadError, FileChangedAtAnyReadIsAnError)
{
    std::string input;
    for (int i = 0; i < 40; ++i)
        input += "paragraph " + std::to_string(i) + "\n\n";
    std::string whole = convert_memory(input).out;
    for (reading how : {reading::blocks, reading::whole, reading::misled}) {
        changing_reads count{input, change::same_size, -1};
        ASSERT_EQ(convert_changing(count, how).out, whole);
        for (change what : {change::same_size, change::cut_and_restored, change::grown, change::shrunk}) {
            for (int at = 0; at < count.reads; ++at) {
                SCOPED_TRACE(std::string(name_of(what)) + " at read " + std::to_string(at) + " of " +
                             std::to_string(count.reads) + ", reading " + std::to_string(int(how)));
                changing_reads reads{input, what, at};
                converted c = convert_changing(reads, how);
                EXPECT_EQ(c.status, TEXTWEAVE_ERROR_CHANGED);
                EXPECT_EQ(whole.compare(0, c.out.size(), c.out), 0);
                EXPECT_LT(c.out.size(), whole.size());
            }
        }
    }
}

// Once a change is seen nothing more is written, not even the piece of the
// document that was complete but for the paragraph that would end it: a
// paragraph at the margin ends the piece before it once it is read to its
// end, so what is written is the output of the paragraphs before the last
// that was read whole when the read that saw the change came.
TEST(ReadError, NothingUnfinishedIsWrittenOnceAChangeIsSeen)
{
    std::string input;
    for (int i = 0; i < 200; ++i)
        input += "paragraph " + std::to_string(i) + "\n\n";
    changing_reads count{input, change::grown, -1};
    convert_changing(count, reading::blocks);
    // The reads of the second reading begin after the first's, which are as
    // many and one that finds the end; its last, which looks for more past
    // the end, comes in the read of the block before it, whose lines go
    // unread too.
    for (int at = count.reads / 2 + 1; at < count.reads - 1; ++at) {
        changing_reads reads{input, change::grown, at};
        converted c = convert_changing(reads, reading::blocks);
        ASSERT_EQ(c.status, TEXTWEAVE_ERROR_CHANGED);
        std::string_view read = std::string_view(input).substr(0, std::size_t(reads.givenbefore));
        std::size_t end = read.rfind("\n\n");  // of the last paragraph read whole
        std::size_t last = end == read.npos ? 0 : read.rfind("paragraph ", end);
        EXPECT_EQ(c.out, convert_memory(input.substr(0, last)).out)
            << "changed at read " << at << ", after " << reads.givenbefore << " bytes";
    }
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

// The times text occurs in s, without overlap.
std::size_t occurrences(std::string_view s, std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t at = s.find(text); at != std::string_view::npos; at = s.find(text, at + text.size()))
        ++n;
    return n;
}

// The bytes that write(f, n) writes.
std::string generated(void (*write)(std::FILE*, std::size_t), std::size_t n)
{
    char* bytes = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&bytes, &size);
    write(f, n);
    std::fclose(f);
    std::string s(bytes, size);
    std::free(bytes);
    return s;
}

// The work of tables nested in cells, counted as the lines that the table
// pass and the cutting of rows look at: at each depth of tables, up to
// max_table_depth, each line of a cell is looked at a few times, so that
// the shape that nests the most tables over the most lines takes a fixed
// number of looks a line at every size. (Without the depth limit, the
// 1,500 tables of these 16 MB each read all 6.9 million lines again.)
TEST(Limits, NestedTablesLookAtEachLineAFewTimesAtEachDepth)
{
    for (std::size_t bytes : {4000000, 16000000}) {
        std::string input = generated(write_nested_tables_square, bytes);
        std::uint64_t lines = std::uint64_t(std::count(input.begin(), input.end(), '\n'));
        std::uint64_t visits = 0;
        convert_options counted;
        counted.linevisits = &visits;
        converted c = convert_file(input, counted);
        ASSERT_EQ(c.status, 0);
        EXPECT_EQ(occurrences(c.out, "<table>\n"), max_table_depth);
        EXPECT_LE(visits, 4 * max_table_depth * lines) << bytes << " bytes, " << lines << " lines";
        EXPECT_GE(visits, lines);
    }
}

}  // namespace
