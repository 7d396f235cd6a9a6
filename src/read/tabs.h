// SPDX-License-Identifier: MIT
// Tabs. A line read from the input keeps its tabs: a tab advances to the
// next multiple of tab_stop columns, and these functions tell the columns
// that follow from it. Only the table pass needs a paragraph's tabs made
// spaces, which expand_tabs does; once the table pass has left a
// paragraph outside every table, its columns no longer matter, and its tabs
// become single spaces in place (blank_tabs), which the writer, collapsing
// every run of blanks into one space, writes alike.
#ifndef TEXTWEAVE_TABS_H
#define TEXTWEAVE_TABS_H

#include <cstddef>
#include <cstdint>

#include "base/node.h"
#include "base/sizes.h"

struct arena;

// The column of the first tab stop after column.
inline std::uint64_t next_tab_stop(std::uint64_t column)
{
    return (column / tab_stop + 1) * tab_stop;
}

// The blanks that open l, its spaces and tabs: their bytes and the columns
// they take.
struct leading_blanks {
    std::size_t bytes;
    std::uint64_t columns;
};
leading_blanks blanks_at_start(line l);

// The column after the blanks of l that start at byte from, at column
// column; sets from to the byte after them.
std::uint64_t column_after_blanks(line l, std::size_t& from, std::uint64_t column);

// The columns that l takes, its tabs at their stops: each byte one column,
// or with characters each character its width (base/columns.h).
std::uint64_t line_columns(line l, bool characters);

// Makes p's lines, which are its own (no window), their tabs expanded to
// spaces, one run of text from text and its bounds from nodes; clears
// p->tabs.
void expand_tabs(node* p, arena& text, arena& nodes);

// Makes each tab of p's lines a space, in place, and clears p->tabs.
void blank_tabs(node* p);

#endif
