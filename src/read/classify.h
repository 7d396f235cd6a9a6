// SPDX-License-Identifier: MIT
// Paragraph classification: what a paragraph is by its first line's marker
// and its lines' indentation, for the paragraphs of the input and those of
// table cells alike.
#ifndef TEXTWEAVE_CLASSIFY_H
#define TEXTWEAVE_CLASSIFY_H

#include "base/diagnostics.h"
#include "base/node.h"

// Recognises a list marker on the first line of p (setting listtype) and
// sets indent: an item's to the column of its text, and any paragraph's
// lowered to the leading spaces of a later line that starts further left.
// A bullet is overwritten with a space at once; a number stays in the line,
// as tables read it as text, until settle_paragraph.
void classify_paragraph(node* p);

// classify_paragraph for a paragraph of a table cell whose lines are
// slices (node::slices), as the cells of most rows have: they hold no tab.
void classify_cell_slices(node* p);

// The last look at a text paragraph, once the table pass has left it
// outside any table: a numbered item's number and full stop become spaces,
// and a heading is recognised, its level recorded and its underline
// dropped; its tabs, whose columns matter no more, become spaces. With
// diagnostics (d not none), what almost made a heading is reported first.
inline void settle_number_and_heading(node* p, diagnostics* d);

// settle_number_and_heading for a paragraph whose lines hold tabs, which
// then become spaces (read/tabs.h: blank_tabs).
void settle_tabs(node* p, diagnostics* d);

// settle_paragraph for a paragraph without tabs, as those of table cells
// are.
inline void settle_paragraph_without_tabs(node* p, diagnostics* d)
{
    // Only numbered items and paragraphs of two lines have anything to
    // settle; with diagnostics, every paragraph of more lines is looked at.
    if (p->listtype == listkind::numbered || p->nlines == 2 || (d && p->nlines > 2))
        settle_number_and_heading(p, d);
}

inline void settle_paragraph(node* p, diagnostics* d)
{
    if (p->tabs) [[unlikely]] {
        settle_tabs(p, d);
        return;
    }
    settle_paragraph_without_tabs(p, d);
}

// Overwrites a numbered item's number, and its full stop, with spaces.
void blank_number(node* p);

// 1, 2 or 3 when the paragraph is two lines whose second opens with a run
// of "=", "-" or "~" exactly as long as the first line (which is not
// empty) is wide; else 0. Out of line: most paragraphs of two lines are no
// heading.
[[gnu::noinline]] std::uint8_t heading_level(const node* p);

// Reports what almost made a heading of p, a text paragraph that is no
// heading: an underline that differs from its title's width by a little,
// mixes its characters or is indented, or a title and its underline among
// other lines of one paragraph.
void report_heading_near_miss(diagnostics& d, const node* p);

inline void settle_number_and_heading(node* p, diagnostics* d)
{
    if (p->listtype == listkind::numbered)
        blank_number(p);
    if ((p->heading = heading_level(p)))
        p->nlines = 1;  // the underline is not written
    else if (d && p->nlines >= 2) [[unlikely]]
        report_heading_near_miss(*d, p);
}

// Reports a first line of p, classified and no list item, that opens with
// what would be a list marker but for the space after it ("-item", "1.item").
void report_marker_near_miss(diagnostics& d, const node* p);

#endif
