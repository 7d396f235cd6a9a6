// Tables: a paragraph of aligned text whose header lines are closed by a
// line of dashes and spaces, the paragraphs after it that fit its columns as
// further rows, and cells that are small documents of their own.
#ifndef TEXTWEAVE_TABLES_H
#define TEXTWEAVE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "paragraph.h"

// Bytes after the blank positions of a table, so that a line can be checked
// against them a vector at a time.
inline constexpr std::size_t blank_room = 32;

// The columns of one table. A position is blank when every line that reaches
// it holds a space there; the columns are the maximal runs of positions that
// are not blank.
struct table_layout {
    std::uint64_t tablewidth = 0;           // length of the longest line
    std::vector<unsigned char> blank;       // 1 at each blank position, and blank_room bytes more
    std::uint64_t separator = 0;            // index of the separator line
    std::uint64_t ntablecolumns = 0;
    std::vector<std::uint64_t> columnstart;
    std::vector<std::uint64_t> columnwidth;
};

// True when the text paragraph p opens a table: some line after the first is
// made of dashes and spaces, with a space, and every one of its spaces stands
// at a blank position. L is then filled in; otherwise its content is of no use.
bool paragraph_is_start_of_table(const paragraph* p, table_layout* L);

// The table pass over a sibling list, run one paragraph at a time: each
// paragraph either joins the table being gathered as a row or may open a new
// table.
struct table_pass {
    paragraph* first = nullptr;  // the table's first paragraph, while one is gathered
    paragraph* last = nullptr;   // its last row paragraph so far
    table_layout layout;
};

// Takes q, the sibling after the last paragraph given to the pass, as a row
// of the table being gathered when it fits the columns. Returns whether it did.
bool join_table(table_pass& t, paragraph* q);

// Starts gathering a table at p when p opens one. Otherwise p is text from
// here on, and a numbered item's number is blanked.
void open_table(table_pass& t, paragraph* p);

// Builds the table being gathered, if any, and runs the structure passes
// (tables, lists, quotes) on every cell, which nothing later changes.
// Returns the table node, which is its first paragraph, or none.
paragraph* close_table(table_pass& t);

#endif
