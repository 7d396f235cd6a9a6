// SPDX-License-Identifier: MIT
// The generated inputs of the pathological suite. Each is written straight to
// a file, never held whole in memory, so that the process that runs the
// converter stays small.
#ifndef TEXTWEAVE_TESTS_PATHOLOGICAL_INPUTS_H
#define TEXTWEAVE_TESTS_PATHOLOGICAL_INPUTS_H

#include <cstddef>
#include <cstdio>
#include <string_view>

// Lists nested levels deep: item k has its bullet at column k + 1, the
// indentation written with tabs.
void write_nested_lists(std::FILE* f, std::size_t levels);

// Quotes nested levels deep: paragraph k at column k + 1, likewise.
void write_nested_quotes(std::FILE* f, std::size_t levels);

// Tables nested levels deep, each in the first header cell of the one
// around it; the outermost separator is 2 × levels + 1 bytes long.
void write_nested_tables(std::FILE* f, std::size_t levels);

// The same tables over lines lines of "x": the innermost header cell is one
// paragraph of all of them, and every table around it holds them too.
void write_nested_tables_after_lines(std::FILE* f, std::size_t lines, std::size_t levels);

// One line of about bytes bytes: words, with some characters to escape.
void write_long_line(std::FILE* f, std::size_t bytes);

// One paragraph of lines lines, each "w *** x": strong opens and closes.
void write_many_lines(std::FILE* f, std::size_t lines);

// paragraphs paragraphs alternating between the margin and column 2: every
// other one opens a quote and the next closes it.
void write_alternating_quotes(std::FILE* f, std::size_t paragraphs);

// One paragraph of words words, ten a line, drawn from the markup tokens and
// plain words: unmatched and mismatched openers of every kind.
void write_markup_words(std::FILE* f, std::size_t words);

// A table of columns one-byte columns: its header and separator line only,
// or with a body row of bodylines lines of one byte each.
void write_wide_table(std::FILE* f, std::size_t columns, std::size_t bodylines);

// A table of columns one-byte columns, then rows rows of two lines, each
// line a byte in every column.
void write_wide_table_two_line_rows(std::FILE* f, std::size_t columns, std::size_t rows);

// About bytes bytes of the nesting that costs the most time: lines lines of
// "x" under separators that nest a table in the first header cell of the
// one around it, as many as the square root of a third of the lines.
void write_nested_tables_square(std::FILE* f, std::size_t bytes);

// About bytes bytes of prose: paragraphs of wrapped lines of plain words.
void write_prose(std::FILE* f, std::size_t bytes);

// A table of columns one-dash columns, its header "x" in the first, then rows
// one-byte rows, each a paragraph: every row has columns cells, all but the
// first empty.
void write_wide_table_many_rows(std::FILE* f, std::size_t columns, std::size_t rows);

// A table of one column width bytes wide, then rows one-byte rows, each a
// paragraph of its own.
void write_one_column_table(std::FILE* f, std::size_t width, std::size_t rows);

// A table whose body row has 2 × pairs lines: its first column alternates a
// line of text and an empty slice, its second has text on every line.
void write_tall_alternating_row(std::FILE* f, std::size_t pairs);

// A paragraph of a short word then candidates separator candidates, each
// rejected because its space stands under the word.
void write_rejected_separators(std::FILE* f, std::size_t candidates);

// bytes bytes of fixed pseudo-random data, rich in line ends, spaces, tabs,
// NUL bytes, carriage returns, markup characters and bytes above 127.
void write_random_bytes(std::FILE* f, std::size_t bytes);

// The word "word", a NUL byte, then bytes bytes of words and markup on the
// same line, which never ends.
void write_nul_then_long_line(std::FILE* f, std::size_t bytes);

// bytes NUL bytes and no line end, as a sparse file: made by setting the
// file's length, not by writing them.
void write_sparse_nul_file(std::FILE* f, std::size_t bytes);

// About bytes bytes of a fixed pseudo-random document of every kind of
// paragraph: prose, headings, list items and quotes at several indents,
// small tables and inline markup; none holds a piece open for long.
void write_mixed_document(std::FILE* f, std::size_t bytes);

// rows rows of a table of two columns, each row a paragraph of lines lines.
void write_tall_rows(std::FILE* f, std::size_t rows, std::size_t lines);

// A paragraph at the margin, then paragraphs paragraphs that alternate
// between a bulleted item at the margin and a paragraph at the margin.
void write_margin_items_after_a_paragraph(std::FILE* f, std::size_t paragraphs);

// One paragraph of the line unit (its line end included) repeated to bytes
// bytes: lines of one byte ("a\n"), of one character of two bytes, of 8
// tabs and a letter.
void write_repeated_lines(std::FILE* f, std::string_view unit, std::size_t bytes);

// A line "x", then one line of tabs and a letter, bytes in all.
void write_line_of_tabs(std::FILE* f, std::size_t bytes);

// Lines of unit (its line end included) to about bytes bytes, under tables
// nested levels deep: write_nested_tables_after_lines with other lines.
void write_nested_tables_over(std::FILE* f, std::string_view unit, std::size_t bytes, std::size_t levels);

#endif
