// SPDX-License-Identifier: MIT
// Tables: a paragraph of aligned text whose header lines are closed by a
// line of dashes and spaces, the paragraphs after it that fit its columns as
// further rows, and the cutting of a row into cells, each a small document
// of its own whose paragraphs the structure passes then take.
#ifndef TEXTWEAVE_TABLES_H
#define TEXTWEAVE_TABLES_H

#include <cstddef>
#include <cstdint>
#include <vector>

#include "node.h"

// The columns of one table, kept with its node for cutting its rows.
struct table_columns {
    std::uint64_t count;
    const std::uint64_t* start;
    const std::uint64_t* width;
};

// The layout of one table. A position is blank when every line that reaches
// it holds a space there; the columns are the maximal runs of positions that
// are not blank.
struct table_layout {
    std::uint64_t tablewidth = 0;      // length of the longest line
    std::vector<unsigned char> blank;  // 1 at each blank position, then widest_vector more
    std::uint64_t separator = 0;       // index of the separator line
    std::vector<std::uint64_t> columnstart;
    std::vector<std::uint64_t> columnwidth;
};

// True when the text paragraph p opens a table: some line after the first is
// made of dashes and spaces, with a space, and every one of its spaces stands
// at a blank position. L is then filled in; otherwise its content is of no use.
bool paragraph_is_start_of_table(const node* p, table_layout& L);

// The table pass over a sibling list, run one paragraph at a time: each
// paragraph either joins the table being gathered as a row or may open a new
// table.
struct table_pass {
    node* first = nullptr;  // the table's first paragraph, while one is gathered
    node* last = nullptr;   // its last row paragraph so far
    table_layout layout;
};

// Takes q, the sibling after the last paragraph given to the pass, as a row
// of the table being gathered when it fits the columns. Returns whether it did.
bool join_table(table_pass& t, node* q);

// Starts gathering a table at p when p opens one. Returns whether it does.
bool open_table(table_pass& t, node* p);

// Makes the table being gathered, if any, and returns its node, which is its
// first paragraph; none when no table is gathered. The table's rows keep
// their lines: each is cut into cells by cut_row when it is needed.
node* close_table(table_pass& t, arena& a);

// A cell in which a structure pass may find something: a table when a line
// after one of its paragraphs' first may be a separator, a list or a quote
// when one of its paragraphs is a list item (the others have indent 0).
struct cell_work {
    node* cell;
    bool tables;
    bool lists;
};

// Working space of cut_row, kept from row to row.
struct row_cutter {
    struct column_cells {
        node_list paragraphs;
        const column_window* window;  // of the cell's paragraphs, once one is made
        std::uint64_t lastline;  // index of the row's last line with text here, plus 1
        std::uint64_t filled;    // lines stored in the paragraph being filled
        bool tables;
        bool lists;
    };
    std::vector<column_cells> columns;
    // The row's slices with text, in line order, with their columns.
    struct slice {
        std::uint64_t column;
        line text;
    };
    std::vector<slice> slices;
};

// Cuts row, a row of the table, into its cells: one per column, tagged
// celltag. With copy, each paragraph of a cell gets an array of its slices
// of the row's lines, made once; without, it shares the row's lines and
// sees them through the cell's column, so that tables nested in cells,
// however deep, share the lines of the row that holds them. The paragraphs
// are classified, and those of a cell where no table can form are settled;
// cells that a pass may change go to work. Returns the first cell.
node* cut_row(row_cutter& rc, arena& a, const node* table, const node* row, const char* celltag, bool copy,
              std::vector<cell_work>& work);

#endif
