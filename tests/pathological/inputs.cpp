// SPDX-License-Identifier: MIT
#include "inputs.h"

#include <cmath>
#include <cstdint>
#include <iterator>
#include <string_view>

#include <sys/types.h>
#include <unistd.h>

namespace {

void put(std::FILE* f, std::string_view s)
{
    std::fwrite(s.data(), 1, s.size(), f);
}

void put_repeated(std::FILE* f, char c, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        std::fputc(c, f);
}

// Spaces up to column n, as tabs (stops every 8 columns) and spaces.
void put_indent(std::FILE* f, std::size_t n)
{
    put_repeated(f, '\t', n / 8);
    put_repeated(f, ' ', n % 8);
}

void write_nested(std::FILE* f, std::size_t levels, std::string_view marker)
{
    for (std::size_t k = 0; k < levels; ++k) {
        put_indent(f, k + 1);
        put(f, marker);
        put(f, "x\n\n");
    }
}

// A fixed sequence, the same on every machine.
struct random_numbers {
    std::uint64_t state = 0x2545f4914f6cdd1dULL;
    std::uint32_t next()
    {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return std::uint32_t(state >> 33);
    }
};

// The innermost table is the lines written before these separators, over
// "- -". Each table around it puts the one inside above a separator whose
// first run of dashes covers it: the space after that run is blank, as no
// line above reaches it, while each inner separator's space stands under a
// dash of the next and is rejected.
void put_nested_separators(std::FILE* f, std::size_t levels)
{
    for (std::size_t k = 0; k < levels; ++k) {
        put_repeated(f, '-', 2 * k + 1);
        put(f, " -\n");
    }
}

}  // namespace

void write_nested_lists(std::FILE* f, std::size_t levels)
{
    write_nested(f, levels, "- ");
}

void write_nested_quotes(std::FILE* f, std::size_t levels)
{
    write_nested(f, levels, "");
}

void write_nested_tables(std::FILE* f, std::size_t levels)
{
    put(f, "x\n");
    put_nested_separators(f, levels);
}

void write_nested_tables_after_lines(std::FILE* f, std::size_t lines, std::size_t levels)
{
    for (std::size_t i = 0; i < lines; ++i)
        put(f, "x\n");
    put_nested_separators(f, levels);
}

void write_long_line(std::FILE* f, std::size_t bytes)
{
    constexpr std::string_view phrase = "plain words of a line that never ends, and a<b & \"c\" > d; ";
    for (std::size_t n = 0; n < bytes; n += phrase.size())
        put(f, phrase);
    put(f, "\n");
}

void write_many_lines(std::FILE* f, std::size_t lines)
{
    for (std::size_t i = 0; i < lines; ++i)
        put(f, "w *** x\n");
}

void write_alternating_quotes(std::FILE* f, std::size_t paragraphs)
{
    for (std::size_t i = 0; i < paragraphs; ++i)
        put(f, i % 2 ? "  quoted\n\n" : "margin\n\n");
}

void write_markup_words(std::FILE* f, std::size_t words)
{
    constexpr std::string_view vocabulary[] = {"___", "|||", "***", "///", "###", "\\\\\\",
                                               "word", "http://a/", "x.", "a<b"};
    random_numbers r;
    for (std::size_t i = 0; i < words; ++i) {
        put(f, vocabulary[r.next() % std::size(vocabulary)]);
        put(f, i % 10 == 9 ? "\n" : " ");
    }
    put(f, "\n");
}

void write_wide_table(std::FILE* f, std::size_t columns, std::size_t bodylines)
{
    for (std::size_t c = 0; c < columns; ++c)
        put(f, c ? " x" : "x");
    put(f, "\n");
    for (std::size_t c = 0; c < columns; ++c)
        put(f, c ? " -" : "-");
    put(f, "\n");
    for (std::size_t i = 0; i < bodylines; ++i)
        put(f, "y\n");
}

void write_wide_table_two_line_rows(std::FILE* f, std::size_t columns, std::size_t rows)
{
    write_wide_table(f, columns, 0);
    for (std::size_t i = 0; i < rows; ++i) {
        put(f, "\n");
        for (int k = 0; k < 2; ++k) {
            for (std::size_t c = 0; c < columns; ++c)
                put(f, c ? " y" : "y");
            put(f, "\n");
        }
    }
}

void write_nested_tables_square(std::FILE* f, std::size_t bytes)
{
    // The lines take 2 bytes each and the separators about a third of that.
    std::size_t lines = 3 * bytes / 7;
    write_nested_tables_after_lines(f, lines, std::size_t(std::sqrt(double(lines) / 3)));
}

void write_prose(std::FILE* f, std::size_t bytes)
{
    constexpr std::string_view words[] = {"the", "plain", "text", "of", "a", "paragraph", "wrapped", "at",
                                          "seventy", "columns", "with", "nothing", "marked", "up,", "words."};
    random_numbers r;
    std::size_t written = 0, column = 0, lines = 0;
    while (written < bytes) {
        std::string_view w = words[r.next() % std::size(words)];
        if (column + w.size() > 70) {
            put(f, ++lines % 6 ? "\n" : "\n\n");
            written += lines % 6 ? 1 : 2;
            column = 0;
        } else if (column) {
            put(f, " ");
            ++written;
            ++column;
        }
        put(f, w);
        written += w.size();
        column += w.size();
    }
    put(f, "\n");
}

void write_wide_table_many_rows(std::FILE* f, std::size_t columns, std::size_t rows)
{
    put(f, "x\n");
    for (std::size_t c = 0; c < columns; ++c)
        put(f, "- ");
    put(f, "\n");
    for (std::size_t i = 0; i < rows; ++i)
        put(f, "\ny\n");
}

void write_one_column_table(std::FILE* f, std::size_t width, std::size_t rows)
{
    put_repeated(f, 'H', width);
    put(f, "\n");
    put_repeated(f, '-', width);
    put(f, " \n");  // the trailing space makes the dashes a separator
    for (std::size_t i = 0; i < rows; ++i)
        put(f, "\nr\n");
}

void write_tall_alternating_row(std::FILE* f, std::size_t pairs)
{
    put(f, "A   B\n-   -\n");
    for (std::size_t i = 0; i < pairs; ++i)
        put(f, "x   y\n    y\n");
}

void write_rejected_separators(std::FILE* f, std::size_t candidates)
{
    put(f, "word\n");
    for (std::size_t i = 0; i < candidates; ++i)
        put(f, "-- --\n");
}

void write_random_bytes(std::FILE* f, std::size_t bytes)
{
    using namespace std::string_view_literals;
    constexpr std::string_view common = "\n\n\n\n    \t\t\0\r*/#|_-=~.1&<>\""sv;  // the NUL too
    random_numbers r;
    for (std::size_t i = 0; i < bytes; ++i) {
        std::uint32_t v = r.next();
        std::uint32_t pick = v % 64;
        char c = pick < common.size() ? common[pick] : char((v >> 8) & 0xff);
        std::fputc(c, f);
    }
}

void write_nul_then_long_line(std::FILE* f, std::size_t bytes)
{
    using namespace std::string_view_literals;
    put(f, "word\0"sv);
    constexpr std::string_view phrase = "words *after* the NUL, a<b & \"c\" > d, http://e/ f_g_ ";
    for (std::size_t n = 0; n < bytes; n += phrase.size())
        put(f, phrase.substr(0, bytes - n));
}

void write_sparse_nul_file(std::FILE* f, std::size_t bytes)
{
    std::fflush(f);
    if (ftruncate(fileno(f), off_t(bytes)) != 0)
        std::perror("ftruncate");
}

void write_mixed_document(std::FILE* f, std::size_t bytes)
{
    constexpr std::string_view words[] = {"the", "plain", "text", "a<b", "&", "\"quoted\"", "***", "///", "###",
                                          "http://a.example/", "___", "link", "|||", "x.png", "word,", "end."};
    random_numbers r;
    std::size_t written = 0;
    auto sentence = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) {
            std::string_view w = words[r.next() % std::size(words)];
            put(f, w);
            put(f, i + 1 < n ? " " : "\n");
            written += w.size() + 1;
        }
    };
    while (written < bytes) {
        switch (r.next() % 8) {
        case 0:  // a heading
            put(f, "A heading\n=========\n\n");
            written += 22;
            break;
        case 1:  // items, some nested
        case 2:
            for (std::uint32_t k = 0, n = 1 + r.next() % 4; k < n; ++k) {
                put(f, k % 2 ? "  - " : "1. ");
                sentence(6);
                put(f, "\n");
            }
            break;
        case 3:  // a quote
            put(f, "    ");
            sentence(12);
            put(f, "\n");
            break;
        case 4:  // a small table
            put(f, "Name   Value\n----   -----\nab     12\n\ncd     34\n       56\n\n");
            written += 60;
            break;
        default:  // prose
            for (std::uint32_t k = 0, n = 1 + r.next() % 5; k < n; ++k)
                sentence(10);
            put(f, "\n");
            break;
        }
        written += 1;
    }
}

void write_tall_rows(std::FILE* f, std::size_t rows, std::size_t lines)
{
    put(f, "A    B\n-    -\n");
    for (std::size_t i = 0; i < rows; ++i) {
        for (std::size_t k = 0; k < lines; ++k)
            put(f, "x    y\n");
        put(f, "\n");
    }
}

void write_margin_items_after_a_paragraph(std::FILE* f, std::size_t paragraphs)
{
    put(f, "A paragraph first.\n\n");
    for (std::size_t i = 0; i < paragraphs; ++i)
        put(f, i % 2 ? "a paragraph at the margin\n\n" : "- an item at the margin\n\n");
}

void write_repeated_lines(std::FILE* f, std::string_view unit, std::size_t bytes)
{
    for (std::size_t n = 0; n + unit.size() <= bytes; n += unit.size())
        put(f, unit);
}

void write_line_of_tabs(std::FILE* f, std::size_t bytes)
{
    put(f, "x\n");
    put_repeated(f, '\t', bytes > 4 ? bytes - 4 : 0);
    put(f, "y\n");
}

void write_nested_tables_over(std::FILE* f, std::string_view unit, std::size_t bytes, std::size_t levels)
{
    write_repeated_lines(f, unit, bytes);
    put_nested_separators(f, levels);
}

