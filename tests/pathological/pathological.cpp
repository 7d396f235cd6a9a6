// SPDX-License-Identifier: MIT
// The pathological suite: one generated input per case, converted by the
// textweave executable in a process of its own, its input from a file or
// through a pipe, under a time-out that kills it and a cap on its address
// space, then checked for its shape. Each case prints its input size, time
// and peak memory.
//
//   pathological CASE TEXTWEAVE WORKDIR [SCALE]
//
// SCALE multiplies the case's size (default 1), to see how its cost grows.
// The case harness_kills_sleep instead runs "sleep 600" under a time-out of
// one second, to show that the time-out really kills.
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "html_check.h"
#include "inputs.h"
#include "limited_run.h"
#include "base/sizes.h"

namespace {

#if defined(TEXTWEAVE_SANITIZED_CONVERTER)
constexpr bool caps_memory = false;  // the sanitizer reserves terabytes of address space
#else
constexpr bool caps_memory = true;
#endif

// Far above what any case takes on a slow machine: it is there to catch a hang
// or a quadratic cost, not a slow run.
constexpr double time_out_seconds = 120;

constexpr std::size_t mib = std::size_t(1) << 20;
#ifdef TEXTWEAVE_TINY_BUFFERS
constexpr std::size_t sparse_nul_bytes = 256 * mib;
#else
constexpr std::size_t sparse_nul_bytes = 4096 * mib;
#endif

struct expected_count {
    std::string_view text;  // counted where it occurs, without overlap
    std::size_t n;
};
using counts = std::vector<expected_count>;

struct pathological_case {
    const char* name;
    std::size_t size;                        // the n given to write and expected
    void (*write)(std::FILE* f, std::size_t n);
    counts (*expected)(std::size_t n);
    // The address space allowed: multiple times the input's size plus base
    // MiB. The program needs about 8 MiB for a tiny input.
    double multiple = 6;
    std::size_t base = 64;
    // The most resident memory allowed, in MiB, outside sanitizer builds: a
    // promise of docs/performance.md held as a property of every document
    // of a shape; 0 for none.
    std::size_t peak = 0;
    bool pipe = false;  // the input comes through a pipe, not from a file
    const char* option = nullptr;  // an option for the program
};

// A stream is held whole, in at most 1.1 times its size plus 16 MiB in all
// (the promise of docs/performance.md); in blocks of 64 bytes, each with its
// slack and its entry in the list of blocks, in a few times its size.
#ifdef TEXTWEAVE_TINY_BUFFERS
constexpr double stream_multiple = 4;
#else
constexpr double stream_multiple = 1.1;
#endif

// A case of a shape of input, at 4 and at 16 MiB, held within 8 times its
// size and 16 MiB of address space.
#define SHAPE(name, write, expected, option)                                                                       \
    {#name "_4_mib", 4 * mib, [](std::FILE* f, std::size_t n) { write; }, [](std::size_t) { return expected; }, 8, \
     16, 0, false, option},                                                                                       \
    {                                                                                                             \
        #name "_16_mib", 16 * mib, [](std::FILE* f, std::size_t n) { write; }, [](std::size_t) { return expected; }, \
            8, 16, 0, false, option                                                                               \
    }

// Tables nested n deep stop at the depth limit: the cell of the deepest
// holds the rest as text.
std::size_t nested_depth(std::size_t n)
{
    return std::min(n, max_table_depth);
}

// Headings of 30 quotes each, 63 bytes: a table of contents lists every
// one.
const std::string heading_of_quotes = std::string(30, '"') + "\n" + std::string(30, '=') + "\n\n";

void write_headings_of_quotes(std::FILE* f, std::size_t n)
{
    write_repeated_lines(f, heading_of_quotes, n);
}

counts headings_of_quotes(std::size_t n)
{
    std::size_t headings = n / heading_of_quotes.size();
    return {{"<li><a href=\"#section", headings}, {"<h1 id=\"section", headings}};
}

const pathological_case cases[] = {
    // Tabs make deep indents cheap to write, but each expands to up to 8
    // spaces: these 6 MB become 50 MB of lines, and need 64 MiB of address
    // space (measured).
    {"nested_lists", 10000, write_nested_lists,
     [](std::size_t n) { return counts{{"<ul>\n", n}, {"<li>\n", n}, {"</li>\n</ul>\n", n}}; }, 10},
    {"nested_quotes", 10000, write_nested_quotes,
     [](std::size_t n) { return counts{{"<blockquote>\n", n}, {"</blockquote>\n", n}}; }, 10},
    // Tables nest at most max_table_depth deep (sizes.h): the separators of
    // the 1,000 tables that this input asks for beyond it are text in the
    // deepest cell, and the conversion takes milliseconds (it took 0.15, 1.1
    // and 5.3 s at 500, 1,000 and 2,000 levels without the limit).
    {"nested_tables", 1000, write_nested_tables,
     [](std::size_t n) {
         std::size_t d = nested_depth(n);
         return counts{{"<table>\n", d}, {"<th>\n", 2 * d}, {"</table>\n", d}};
     }},
    {"long_line", 100000000, write_long_line,
     [](std::size_t) { return counts{{"<p>", 1}, {"</p>\n", 1}}; }},
    // Lines of 8 bytes, each 16 bytes in the list of lines being gathered and
    // again in the paragraph's array, and escaped into room for their worst
    // case: these 8 MB need 87 MiB of address space (measured).
    {"many_lines", 1000000, write_many_lines,
     [](std::size_t n) { return counts{{"<p>", 1}, {"<strong>", n / 2}, {"</strong>", n / 2}}; }, 16},
    {"alternating_quotes", 1000000, write_alternating_quotes,
     [](std::size_t n) { return counts{{"<blockquote>\nquoted</blockquote>\n", n / 2}, {"<p>margin</p>\n", n / 2}}; }},
    {"markup_words", 1000000, write_markup_words,
     [](std::size_t) { return counts{{"<p>", 1}, {"</p>\n", 1}}; }},
    // A row holds only the cell being written; the table keeps its columns,
    // 16 bytes for the 4 bytes of input of each, and its blank positions:
    // 6 MiB of address space (measured) for these 400 KB, 12 MiB with the
    // tall row; 33 and 47 MiB when a row held all its cells.
    {"wide_table", 100000, [](std::FILE* f, std::size_t n) { write_wide_table(f, n, 0); },
     [](std::size_t n) { return counts{{"<tr>\n", 1}, {"<th>\nx</th>\n", n}}; }, 8, 16},
    {"wide_table_tall_row", 100000, [](std::FILE* f, std::size_t n) { write_wide_table(f, n, n); },
     [](std::size_t n) { return counts{{"<tr>\n", 2}, {"<th>\nx</th>\n", n}, {"<td>\n", n}, {"<td>\n</td>\n", n - 1}}; },
     8, 16},
    // A header of 2^20 + 1 one-byte columns, 4 MB: within 8 times its size.
    // One column past a power of two, where the table's arrays have just
    // doubled: 30 MiB of address space (measured), 26 MiB at 2^20 itself;
    // 262 MB resident when a row held all its cells.
    {"wide_header_million_columns", (std::size_t(1) << 20) + 1, [](std::FILE* f, std::size_t n) { write_wide_table(f, n, 0); },
     [](std::size_t n) { return counts{{"<tr>\n", 1}, {"<th>\nx</th>\n", n}}; }, 8, 8},
    // 1,000 one-byte columns, then 4,000 rows of two lines, 16 MB: 20 MiB of
    // address space (measured); 954 MB resident when a row held all its cells.
    {"wide_rows", 4000, [](std::FILE* f, std::size_t n) { write_wide_table_two_line_rows(f, 1000, n); },
     [](std::size_t n) { return counts{{"<tr>\n", n + 1}, {"<td>\ny y</td>\n", 1000 * n}}; }, 2, 16},
    // A row of 3 bytes of input is a paragraph node, held until the table
    // ends: 16 MiB of address space (measured) for these 2.3 MB.
    {"one_column_table", 100000, [](std::FILE* f, std::size_t n) { write_one_column_table(f, 10 * n, n); },
     [](std::size_t n) { return counts{{"<tr>\n", n + 1}, {"<th>\n", 1}, {"<td>\nr</td>\n", n}}; }, 6, 24},
    // A cell paragraph for every 12 bytes of input, in the cell being
    // written: 24 MiB of address space (measured) for these 1.2 MB.
    {"tall_alternating_row", 100000, write_tall_alternating_row,
     [](std::size_t n) { return counts{{"<tr>\n", 2}, {"<td>\n", 2}, {"<p>x</p>\n", n}}; }, 8, 24},
    {"rejected_separators", 100000, write_rejected_separators,
     [](std::size_t) { return counts{{"<p>", 1}, {"<table>", 0}}; }},
    {"random_bytes", 8 * mib, write_random_bytes, [](std::size_t) { return counts{}; }},
    // Shapes whose memory must stay linear in the input, at most 32 times its
    // size plus 64 MiB, and far less where it can; "before" is the peak of the
    // converter that held more than that, which each cap stops.
    //
    // 9 million cells from 15 KB, none kept past its row: 2.3 MiB, 0.46 s (measured); 622 MiB before.
    {"table_rows_times_columns", 3000, [](std::FILE* f, std::size_t n) { write_wide_table_many_rows(f, n, n); },
     [](std::size_t n) {
         return counts{{"<table>\n", 1},      {"<tr>\n", n + 1},      {"<th>\n", n},
                       {"<th>\nx</th>\n", 1}, {"<th>\n</th>\n", n - 1}, {"<td>\n", n * n},
                       {"<td>\ny</td>\n", n}, {"<td>\n</td>\n", n * (n - 1)}};
     },
     32, 16},
    // Tables around one cell of 60,000 lines, which none copies, as deep as
    // the limit; the deepest cell holds the lines and the 292 separators
    // beyond it as text: 4.8 MiB, 0.03 s (measured); 283 MiB before cells
    // shared their row's lines.
    {"nested_tables_many_lines", 300,
     [](std::FILE* f, std::size_t n) { write_nested_tables_after_lines(f, 200 * n, n); },
     [](std::size_t n) {
         std::size_t d = nested_depth(n);
         bool text = n > d;  // separators beyond the limit follow the lines
         return counts{{"<table>\n", d}, {"<th>\n", 2 * d}, {"</table>\n", d}, {"<th>\nx x", 1},
                       {"x", 200 * n},  {"x ", 200 * n - !text}, {"x</th>\n", !text}, {"-</th>\n", text}};
     },
     6, 16},
    // Some 80 bytes a 3-byte row, a row, a cell and its paragraph, so the cap is the bound itself: 81 MiB,
    // 0.40 s (measured); 242 MiB before.
    {"one_column_table_million_rows", 1000000, [](std::FILE* f, std::size_t n) { write_one_column_table(f, 1, n); },
     [](std::size_t n) { return counts{{"<tr>\n", n + 1}, {"<th>\nH</th>\n", 1}, {"<td>\nr</td>\n", n}}; }, 32, 64},
    // The bytes after a NUL are dropped as they are read, however long the line: 1.8 MiB, 0.10 s (measured);
    // 258 MiB before.
    {"nul_then_long_line", 256 * mib, write_nul_then_long_line,
     [](std::size_t) { return counts{{"<p>word</p>\n", 1}, {"<", 2}, {"&", 0}, {"\n", 1}}; }, 0, 16},
    // Likewise for 4 GiB of NUL bytes, never written: 1.4 MiB, 5.5 to 11 s (measured); 4.0 GiB before.
    // Read in 64-byte blocks, 256 MiB take as long.
    {"sparse_nul_file", sparse_nul_bytes, write_sparse_nul_file,
     [](std::size_t) { return counts{{"<", 0}, {"\n", 0}}; }, 0, 16},
    // Memory from a file stays what docs/performance.md says whatever the size, the
    // output written to a file beside the input: 3.7 MiB resident for 69 MB (measured).
    {"mixed_document", 64 * mib, write_mixed_document, [](std::size_t) { return counts{}; }, 0, 24, 8},
    // A stream is read whole before anything is written, into blocks like a
    // file's, given back as it is converted: memory grows with the input at
    // every size, not only at a power of two. Just above one, 33.8 and 66.5
    // MiB take 37.3 and 70.0 MiB resident (measured); 65 and 129 MiB before,
    // when the stream went into one block that doubled by copying.
    {"stream_33_mib", 33 * mib, write_mixed_document, [](std::size_t) { return counts{}; }, stream_multiple, 16, 0,
     true},
    {"stream_65_mib", 65 * mib, write_mixed_document, [](std::size_t) { return counts{}; }, stream_multiple, 16, 0,
     true},
    // A line longer than a block grows its block: a stream of one line is
    // one block, 225 MiB resident for 100 MB (measured), as from a file.
    {"stream_long_line", 100000000, write_long_line, [](std::size_t) { return counts{{"<p>", 1}, {"</p>\n", 1}}; }, 6,
     64, 0, true},
    // Rows of 20,000 lines: each row's cells take blocks of their own, given
    // back with the row; the table is held until it ends: 48 MiB for 14 MB (measured).
    {"tall_rows", 100, [](std::FILE* f, std::size_t n) { write_tall_rows(f, n, 20000); },
     [](std::size_t n) { return counts{{"<tr>\n", n + 1}, {"<td>\n", 2 * n}}; }, 6, 64, 64},
    // Items at the margin after a first paragraph that is none open no list
    // that goes on: the document is still cut into pieces: 3.4 MiB for 52 MB (measured).
    {"margin_items_after_a_paragraph", 2000000, write_margin_items_after_a_paragraph,
     [](std::size_t n) { return counts{{"<ul>\n", n / 2}, {"<p>a paragraph at the margin</p>\n", n / 2}}; }, 0, 24, 8},
    // Every shape within 8 times its size and 16 MiB of address space, at 4
    // and at 16 MiB: a paragraph of one-byte lines (4 bytes of offset and 2
    // of text a line), of two-byte characters, of lines of 8 tabs and a
    // letter, which are kept as they are read, and one line of tabs; tables
    // nested 8 deep over one-byte lines, whose cells share their lines, in
    // columns of bytes and over two-byte characters in columns of
    // characters. They took 18, 13, 12, 9, 28 and 139 times their size when
    // lines were 16 bytes each and tabs were expanded as they were read.
    SHAPE(one_byte_lines, write_repeated_lines(f, "a\n", n), (counts{{"<p>", 1}, {"</p>\n", 1}}), nullptr),
    SHAPE(character_lines, write_repeated_lines(f, "\xc3\xa9\n", n), (counts{{"<p>", 1}, {"</p>\n", 1}}), nullptr),
    SHAPE(tab_lines, write_repeated_lines(f, "\t\t\t\t\t\t\t\ta\n", n), (counts{{"<blockquote>\na a", 1}}), nullptr),
    SHAPE(line_of_tabs, write_line_of_tabs(f, n), (counts{{"<blockquote>\nx y</blockquote>\n", 1}}), nullptr),
    SHAPE(nested_tables_over_one_byte_lines, write_nested_tables_over(f, "x\n", n, max_table_depth),
          (counts{{"<table>\n", max_table_depth}, {"</table>\n", max_table_depth}}), nullptr),
    SHAPE(nested_tables_over_characters, write_nested_tables_over(f, "\xc3\xa9\n", n, max_table_depth),
          (counts{{"<table>\n", max_table_depth}, {"</table>\n", max_table_depth}}), "--columns=characters"),
    // A table of contents of headings of quotes, written 210 bytes for each
    // 63 of the input and listed in 215 more: what is held passes 4 times
    // the input and 4 MiB, so the input is converted again, once for the
    // contents and once for the body; from a file and, copied into a
    // temporary file first, through a pipe. A page is titled by its first
    // heading, after 16 MiB of paragraphs of a quote each, 3.3 times their
    // size written.
    {"contents_of_headings_of_quotes_4_mib", 4 * mib, write_headings_of_quotes, headings_of_quotes, 8, 16, 0, false,
     "--toc"},
    {"contents_of_headings_of_quotes_16_mib", 16 * mib, write_headings_of_quotes, headings_of_quotes, 8, 16, 0, false,
     "--toc"},
    {"contents_of_headings_of_quotes_through_a_pipe", 16 * mib, write_headings_of_quotes, headings_of_quotes, 8, 16, 0,
     true, "--toc"},
    {"page_titled_after_paragraphs_of_quotes", 32 * mib,
     [](std::FILE* f, std::size_t n) {
         write_repeated_lines(f, "\"\n\n", n / 2);
         write_repeated_lines(f, "Title\n=====\n\n", n / 2);
     },
     [](std::size_t) { return counts{{"<title>&quot;</title>", 0}, {"<title>Title</title>", 1}}; }, 8, 16, 0, false,
     "--page"},
};

const pathological_case* find_case(std::string_view name)
{
    for (const pathological_case& c : cases)
        if (name == c.name)
            return &c;
    return nullptr;
}

std::size_t file_size(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? std::size_t(st.st_size) : 0;
}

bool write_input(const pathological_case& c, std::size_t n, const std::string& path)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    static char buffer[1 << 20];
    std::setvbuf(f, buffer, _IOFBF, sizeof buffer);
    c.write(f, n);
    return std::fclose(f) == 0;
}

std::size_t occurrences(std::string_view html, std::string_view text)
{
    std::size_t n = 0;
    for (std::size_t at = html.find(text); at != std::string_view::npos; at = html.find(text, at + text.size()))
        ++n;
    return n;
}

// Checks the output's shape; prints what is wrong. The output is mapped, not
// read, so that even the largest is cheap to look at.
bool check_output(const pathological_case& c, std::size_t n, const std::string& path)
{
    int fd = open(path.c_str(), O_RDONLY);
    if (fd < 0) {
        std::printf("FAIL: no output file %s\n", path.c_str());
        return false;
    }
    std::size_t size = file_size(path);
    void* mapped = size ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0) : nullptr;
    close(fd);
    if (size && mapped == MAP_FAILED) {
        std::printf("FAIL: cannot map the output: %s\n", std::strerror(errno));
        return false;
    }
    std::string_view html(static_cast<const char*>(mapped), size);
    bool ok = true;
    // A table of contents first, then the fragment, with ids; a page is
    // counted only.
    std::string_view option = c.option ? c.option : "", fragment = html;
    html_expected expected;
    expected.heading_ids = option == "--toc";
    if (expected.heading_ids && fragment.starts_with("<nav>\n"))
        fragment.remove_prefix(fragment.find("</nav>\n") + 7);
    html_fault fault = option == "--page" ? html_fault{nullptr, 0} : check_html(fragment, expected);
    if (fault.what) {
        std::printf("FAIL: %s, at output byte %zu\n", fault.what, fault.at);
        ok = false;
    }
    for (const expected_count& e : c.expected(n)) {
        std::size_t found = occurrences(html, e.text);
        if (found != e.n) {
            std::string shown(e.text);
            for (std::size_t at; (at = shown.find('\n')) != std::string::npos;)
                shown.replace(at, 1, "\\n");
            std::printf("FAIL: \"%s\" occurs %zu times, not %zu\n", shown.c_str(), found, e.n);
            ok = false;
        }
    }
    if (size)
        munmap(mapped, size);
    return ok;
}

bool report_run(const run_result& r)
{
    if (r.killed) {
        std::printf("FAIL: killed after %.0f s\n", time_out_seconds);
        return false;
    }
    if (r.signal) {
        std::printf("FAIL: ended by signal %d (%s)\n", r.signal, strsignal(r.signal));
        return false;
    }
    if (r.status != 0) {
        std::printf("FAIL: exit status %d\n", r.status);
        return false;
    }
    if (!r.fed) {
        std::printf("FAIL: the input did not all go into the pipe\n");
        return false;
    }
    return true;
}

int run_case(const pathological_case& c, const char* textweave, const std::string& workdir, double scale)
{
    std::size_t n = std::size_t(double(c.size) * scale);
    std::string input = workdir + "/" + c.name + ".in";
    std::string output = workdir + "/" + c.name + ".out";
    // Every case writes something: an empty input is a generator that failed.
    if (!write_input(c, n, input) || file_size(input) == 0) {
        std::printf("FAIL: cannot write %s\n", input.c_str());
        return 1;
    }
    std::size_t insize = file_size(input);
    std::size_t cap = caps_memory ? std::size_t(c.multiple * double(insize)) + c.base * mib : 0;

    const char* argv[] = {textweave, c.option, nullptr};
    run_result r = run_limited(argv, input.c_str(), output.c_str(), {time_out_seconds, cap, c.pipe});
    std::printf("%s: input %zu bytes%s, output %zu bytes, %.3f s, peak %.1f MiB resident", c.name, insize,
                c.pipe ? " through a pipe" : "", file_size(output), r.seconds, double(r.peakkb) / 1024);
    if (cap)
        std::printf(", address space capped at %zu MiB\n", cap / mib);
    else
        std::printf(", address space not capped (sanitizer build)\n");

    bool ok = report_run(r) && check_output(c, n, output);
    if (ok && caps_memory && c.peak && std::size_t(r.peakkb) > c.peak * 1024) {
        std::printf("FAIL: peak resident memory %.1f MiB, more than %zu MiB\n", double(r.peakkb) / 1024, c.peak);
        ok = false;
    }
    if (!ok) {
        std::printf("input and output kept: %s, %s\n", input.c_str(), output.c_str());
        return 1;
    }
    std::remove(input.c_str());
    std::remove(output.c_str());
    return 0;
}

// The time-out must end a command that would run far longer, by killing it.
int prove_time_out()
{
    const char* argv[] = {"sleep", "600", nullptr};
    run_result r = run_limited(argv, nullptr, nullptr, {1, 0});
    std::printf("harness_kills_sleep: sleep 600 ended after %.3f s, %s\n", r.seconds,
                r.killed ? "killed by the time-out" : "not killed");
    if (!r.killed || r.signal != SIGKILL) {
        std::printf("FAIL: the time-out did not kill sleep (status %d, signal %d)\n", r.status, r.signal);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "harness_kills_sleep")
        return prove_time_out();
    const pathological_case* c = argc >= 4 ? find_case(argv[1]) : nullptr;
    double scale = argc >= 5 ? std::atof(argv[4]) : 1;
    if (!c || scale <= 0) {
        std::fprintf(stderr, "usage: pathological CASE TEXTWEAVE WORKDIR [SCALE]\n       pathological harness_kills_sleep\n");
        return 2;
    }
    return run_case(*c, argv[2], argv[3], scale);
}
