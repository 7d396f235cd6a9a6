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

#include "base/columns.h"
#include "base/diagnostics.h"
#include "base/node.h"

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
    // Some line holds a byte from 0x80 up, where the paragraph counts
    // characters: its positions are those of columns.h.
    bool characters = false;
};

// Where the table pass takes what it makes: expanded text (with the slack
// of lines) from text, nodes and their arrays from nodes.
struct table_memory {
    arena& text;
    arena& nodes;
};

// True when the text paragraph p opens a table: some line after the first is
// made of dashes and spaces, with a space, and every one of its spaces stands
// at a blank position. L is then filled in; otherwise its content is of no
// use. A paragraph with tabs that has a line of that form has them expanded
// first (read/tabs.h). With diagnostics (d), a separator candidate that the
// paragraph's lines refuse is reported.
bool paragraph_is_start_of_table(node* p, table_layout& L, table_memory m, diagnostics* d = nullptr);

// The columns of L, in arrays from a.
const table_columns* make_columns(const table_layout& L, arena& a);

// The table pass over a sibling list, run one paragraph at a time: each
// paragraph either joins the table being gathered as a row or may open a new
// table.
struct table_pass {
    explicit table_pass(arena& text) : text(&text) {}

    arena* text;            // where the tabs of the paragraphs it looks at are expanded
    node* first = nullptr;  // the table's first paragraph, while one is gathered
    node* last = nullptr;   // its last row paragraph so far
    table_layout layout;
    std::uint64_t linevisits = 0;  // the lines it has looked at, a measure of its work
    diagnostics* diag = nullptr;   // where what almost made a table or a row is reported, if anywhere
};

// Where the table pass put a paragraph.
enum class placed {
    row,          // a row of the table being gathered
    opens_table,  // the first paragraph of a new table
    outside,      // outside every table, settled (classify.h)
};

// Adds p, the next paragraph of the sibling list l, at the end of l: as a
// row of the table being gathered when it fits the table's columns; else
// after the table, which is made (one node of l, its rows inside it), where
// p opens a new table or stands outside every table.
placed table_pass_step(table_pass& t, node_list& l, node* p, arena& a);

// Ends the pass over l: the table being gathered, if any, is made. Each
// table's rows keep their lines, to be cut into cells when they are needed.
void end_table_pass(table_pass& t, node_list& l, arena& a);

// The table pass over a list in which no table can form, as no line after
// a paragraph's first may be a separator: every paragraph stands outside
// tables where it is.
void pass_without_tables(node_list l, diagnostics* d);

// Cuts the rows of one table into their cells, one cell at a time, each a
// list of classified paragraphs. With copy, the slices of a cell's lines
// are copied, one after another with a line end after each, into one run
// of text for the cell, each paragraph its part of it; without, the
// paragraphs share the row's lines and see them through the cell's column,
// so that tables nested in cells share the lines of the row that holds
// them, and so do the cells of a row too large to copy. A row of the
// document is cut from the lines that reach each column, which are the
// lines that reached the column before it less those that end before it:
// a row of many short lines costs no visit of every column per line, and
// only the cell being cut holds memory. A row of a table in a cell, whose
// lines are seen through the cell's column, is cut from all its lines each
// time, so that nested tables keep no list of lines for each level.
//
// A row that counts characters (node::characters) is cut in columns of
// characters (columns.h): where it copies, each line is walked once across
// the cells, from where the cell before left it; where it shares its lines,
// the cells see them through windows in characters.
struct row_cutter {
    const table_columns* columns = nullptr;
    const node* row = nullptr;
    bool copy = false;
    bool characters = false;           // the row's lines are cut in columns of characters
    column_cursor* cursors = nullptr;  // of a row that copies them, where the walk over each line stands
    std::uint64_t next = 0;            // the column of the next cell
    std::uint32_t* reaching = nullptr;  // of a row of the document: the indices of the lines that reach the column before it
    std::uint64_t nreaching = 0;
    std::uint64_t linevisits = 0;      // the lines it has looked at, a measure of its work
};

// Starts cutting row, a row of table, with memory from a (for the row, and
// then for each cell as it is cut; a holds the slack of lines). A row of
// the document (document) copies its cells' slices when it is small
// enough. Returns the number of its cells.
std::uint64_t start_row(row_cutter& rc, arena& a, const node* table, const node* row, bool document);

// The paragraphs of the row's next cell, and whether a table, a list or a
// quote may form among them (the paragraphs of cells that are no list item
// have indent 0).
struct cell_paragraphs {
    node_list paragraphs;
    bool tables;
    bool lists;
};
cell_paragraphs next_cell(row_cutter& rc, arena& a);

#endif
