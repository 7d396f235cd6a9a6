// SPDX-License-Identifier: MIT
#include "structure/tables.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "base/arena.h"
#include "read/classify.h"
#include "read/tabs.h"
#include "base/columns.h"
#include "base/kernels.h"

namespace {

// Most lines open with neither a space nor a dash, and are let go without
// the call.
bool is_candidate(line l)
{
    return !l.empty() && (l[0] == ' ' || l[0] == '-') && is_separator_candidate(l.data(), l.size());
}

// Calls f(start, width) for each column of L, left to right.
template <class F>
void for_each_column(const table_layout& L, F f)
{
    const unsigned char* blank = L.blank.data();
    for (std::uint64_t k = 0; k < L.tablewidth; ++k) {
        if (blank[k])
            continue;
        std::uint64_t start = k;
        while (k < L.tablewidth && !blank[k])
            ++k;
        f(start, k - start);
    }
}

}  // namespace

namespace {

// Whether a line of p after the first, whose lines hold tabs, is made of
// dashes, spaces and tabs, with a space or a tab: once its tabs are
// expanded, the form of a separator.
[[gnu::noinline]] bool has_candidate_with_tabs(const node* p)
{
    for (std::uint64_t i = 1; i < p->nlines; ++i) {
        line l = line_at(p, i);
        // Its blanks first, and then a dash, as few indented lines have.
        std::size_t k = blanks_at_start(l).bytes;
        bool blank = k > 0;
        if (k == l.size() || l[k] != '-')
            continue;
        for (; k < l.size() && (l[k] == '-' || l[k] == ' ' || l[k] == '\t'); ++k)
            blank |= l[k] != '-';
        if (blank && k == l.size())
            return true;
    }
    return false;
}

// The index of the first line of p after its first that may be a
// separator, or nlines: most lines begin with neither a space nor a dash,
// and most that are indented have no dash after their spaces, which are let
// go without the kernel's call.
[[gnu::noinline]] std::uint64_t first_candidate(const node* p)
{
    std::uint64_t candidate = 1;
    each_line(p, 1, [&](line l) {
        if (l[0] == ' ') {
            std::size_t k = leading_spaces(l);
            if (k == l.size() || l[k] != '-')
                return ++candidate != 0;
        } else if (l[0] != '-') {
            return ++candidate != 0;
        }
        return !is_separator_candidate(l.data(), l.size()) && ++candidate;
    });
    return candidate;
}

}  // namespace

bool paragraph_is_start_of_table(node* p, table_layout& L, table_memory m)
{
    if (p->tabs) {
        if (!has_candidate_with_tabs(p))
            return false;
        expand_tabs(p, m.text, m.nodes);
    }
    // Most paragraphs have no candidate at all and are let go at once.
    std::uint64_t candidate = first_candidate(p);
    if (candidate >= p->nlines)
        return false;

    // One pass over the lines: the positions that a longer line reaches
    // start blank, as every line before it ended before them.
    // A line that holds a byte from 0x80 up, where p counts characters,
    // reaches as far as its columns, and covers the positions of columns.h.
    L.tablewidth = 0;
    L.characters = false;
    L.blank.assign(widest_vector, 1);
    each_line(p, 0, [&](line l) {
        bool characters = p->characters && has_high_byte(l.data(), l.size());
        std::uint64_t reach = characters ? line_reach(l.data(), l.size()) : l.size();
        if (reach > L.tablewidth) {
            L.tablewidth = reach;
            L.blank.resize(L.tablewidth + widest_vector, 1);
        }
        if (characters) {
            L.characters = true;
            clear_blank_under_characters(L.blank.data(), l.data(), l.size());
        } else {
            clear_blank_under_text(L.blank.data(), l.data(), l.size());
        }
        return true;
    });
    const unsigned char* blank = L.blank.data();

    std::uint64_t s = candidate;
    while (s < p->nlines) {
        line l = line_at(p, s);
        if (is_candidate(l) && spaces_are_blank(l.data(), l.size(), blank))
            break;
        ++s;
    }
    if (s == p->nlines)
        return false;
    L.separator = s;
    return true;
}

const table_columns* make_columns(const table_layout& L, arena& a)
{
    // Counted first, so that the arrays are made once, at their size: a
    // header of millions of columns holds them once.
    std::uint64_t n = 0;
    for_each_column(L, [&](std::uint64_t, std::uint64_t) { ++n; });
    // The separator holds a dash, so there is a column.
    assert(n > 0);
    std::uint64_t* start = allocate_array<std::uint64_t>(a, n);
    std::uint64_t* width = allocate_array<std::uint64_t>(a, n);
    std::uint64_t k = 0;
    for_each_column(L, [&](std::uint64_t s, std::uint64_t w) {
        start[k] = s;
        width[k] = w;
        ++k;
    });
    return new (allocate(a, sizeof(table_columns))) table_columns{n, start, width};
}

namespace {

// What becomes of a paragraph that the pass leaves outside every table.
inline void stand_outside_tables(node* p)
{
    settle_paragraph(p);
}

// join_table for q, which counts characters, once it may join: it does
// when it fits the columns, the lines that hold a byte from 0x80 up in
// characters, the others in bytes. Clears q's characters when none holds
// such a byte.
[[gnu::noinline]] bool join_in_characters(table_pass& t, node* q)
{
    std::uint64_t tablewidth = t.layout.tablewidth;
    const unsigned char* blank = t.layout.blank.data();
    bool characters = false;
    for (std::uint64_t i = 0; i < q->nlines; ++i) {
        line l = line_at(q, i);
        // A line longer than the table in bytes may be no longer in columns.
        fit f = l.size() <= tablewidth                 ? fits_blank_ascii(l.data(), l.size(), blank)
                : has_high_byte(l.data(), l.size()) ? fit::high
                                                     : fit::no;
        if (f == fit::no)
            return false;
        if (f == fit::high) {
            characters = true;
            if (!characters_fit_blank(l.data(), l.size(), blank, tablewidth))
                return false;
        }
    }
    q->characters = characters;
    t.last = q;
    return true;
}

// Takes q as a row of the table being gathered when it fits the columns.
// Returns whether it did.
bool join_table(table_pass& t, node* q, arena& a)
{
    if (!t.first)
        return false;
    // A list item joins only when it is more indented than the table.
    if (q->listtype != listkind::none && !(q->indent > t.first->indent))
        return false;
    t.linevisits += q->nlines;
    if (q->tabs)
        expand_tabs(q, *t.text, a);
    if (q->characters)
        return join_in_characters(t, q);
    for (std::uint64_t i = 0; i < q->nlines; ++i) {
        line l = line_at(q, i);
        if (l.size() > t.layout.tablewidth || !fits_blank(l.data(), l.size(), t.layout.blank.data()))
            return false;
    }
    t.last = q;
    return true;
}

// Makes the table being gathered at the end of l. Its node is its first
// paragraph; the rows keep their lines.
[[gnu::noinline]] void close_table(table_pass& t, node_list& l, arena& a)
{
    node* P = t.first;
    node* lastrow = t.last;
    t.first = t.last = nullptr;
    const table_layout& L = t.layout;
    const table_columns* columns = make_columns(L, a);

    // The lines below the separator are the first body row, a node of its
    // own after the header row, which keeps the lines above it.
    if (P->nlines > L.separator + 1) {
        node* body = copy_node(a, P);
        share_lines(body, P, L.separator + 1);
        body->firstline = P->firstline + L.separator + 1;
        body->nlines = P->nlines - L.separator - 1;
        insert_after(l, P, body);
        if (lastrow == P)
            lastrow = body;
    }
    P->nlines = L.separator;
    for (node* row = P;; row = row->next) {
        row->tag = tag_tr;
        if (row == lastrow)
            break;
    }
    node* table = wrap_end(a, l, tag_table, P);
    table->columns = columns;
}

}  // namespace

placed table_pass_step(table_pass& t, node_list& l, node* p, arena& a)
{
    if (join_table(t, p, a)) {
        append(l, p);
        return placed::row;
    }
    if (t.first)
        close_table(t, l, a);
    append(l, p);
    t.linevisits += p->nlines;
    if (paragraph_is_start_of_table(p, t.layout, {*t.text, a})) {
        p->characters = t.layout.characters;
        t.first = t.last = p;
        return placed::opens_table;
    }
    stand_outside_tables(p);
    return placed::outside;
}

void end_table_pass(table_pass& t, node_list& l, arena& a)
{
    if (t.first)
        close_table(t, l, a);
}

void pass_without_tables(node_list l)
{
    // The paragraphs of a cell, cut from lines whose tabs are expanded.
    for (node* p = l.first; p; p = p->next)
        settle_paragraph_without_tabs(p);
}

namespace {

// The column of a cell, seen through the row's own column if it has one.
// In bytes the two make one window; so do two in characters where the
// row's starts at the line's start, as the positions in its slice are then
// those of the line. Otherwise the row's window slices first.
[[gnu::noinline]] const column_window* cell_window(arena& a, const node* row, std::uint64_t start, std::uint64_t width,
                                 bool characters)
{
    column_window w{start, width, nullptr, characters, false};
    if (const column_window* outer = row->window) {
        w.overslices = outer->overslices;
        if (outer == &sliced_lines)
            ;  // the row's slices, seen through the cell's column
        else if (!outer->outer && outer->characters == characters && (!characters || outer->start == 0))
            w = {outer->start + start, std::min(width, outer->width - start), nullptr, characters, outer->overslices};
        else
            w.outer = outer;
    }
    return new (allocate(a, sizeof(column_window))) column_window(w);
}

}  // namespace

// Rows of no more lines are cut from all their lines for each cell, which
// costs less than keeping the list of those that reach it.
constexpr std::uint64_t few_lines = 16;

std::uint64_t start_row(row_cutter& rc, arena& a, const node* table, const node* row, bool document)
{
    rc.columns = table->columns;
    rc.row = row;
    rc.characters = row->characters;
    rc.copy = document && row->nlines <= copied_row_lines;
    // Each cell is cut from at most all the lines.
    rc.linevisits += std::uint64_t(row->nlines) * rc.columns->count;
    rc.next = 0;
    rc.nreaching = row->nlines;
    rc.reaching = nullptr;
    rc.cursors = nullptr;
    if (rc.characters && rc.copy) {
        rc.cursors = allocate_array<column_cursor>(a, row->nlines);
        for (std::uint32_t i = 0; i < row->nlines; ++i)
            new (rc.cursors + i) column_cursor(line_start(stored_line(row, i)));
    }
    if (document && row->nlines > few_lines) {
        rc.reaching = allocate_array<std::uint32_t>(a, row->nlines);
        for (std::uint32_t i = 0; i < row->nlines; ++i)
            rc.reaching[i] = i;
    }
    return rc.columns->count;
}

namespace {

// The slice of the line of rc.row at index i in the column from start,
// width positions wide, and that line as the row sees it.
template <bool copy, bool characters>
[[gnu::always_inline]] inline line slice_of(const row_cutter& rc, std::uint32_t i, line l, std::uint64_t start,
                                            std::uint64_t width)
{
    if constexpr (!characters)
        return column_slice(l, start, width);
    else if constexpr (copy)
        return character_slice(l, start, width, rc.cursors[i]);
    else
        return character_slice(l, start, width);
}

// Cuts the cell of the column from start, width positions wide, from the
// lines of rc.row that reach it, keeping in rc.reaching those that reach
// it when rc keeps that list. Slices of consecutive lines make one
// paragraph; an empty slice ends it. With copy, the cell's slices are
// copied into one run of text, each paragraph its part; without, the
// paragraphs share the row's lines through the cell's window. With
// characters the lines are cut in columns of characters.
template <bool copy, bool characters>
inline cell_paragraphs cut_cell(row_cutter& rc, arena& a, std::uint64_t start, std::uint64_t width)
{
    const node* row = rc.row;
    cell_paragraphs cell{{}, false, false};
    const column_window* window = nullptr;
    line* slices = copy ? allocate_array<line>(a, rc.nreaching) : nullptr;
    std::uint64_t nslices = 0;
    std::uint64_t lastline = UINT64_MAX;  // index of the last line with text here, plus 1
    std::uint64_t kept = 0;
    for (std::uint64_t k = 0; k < rc.nreaching; ++k) {
        std::uint32_t i = rc.reaching ? rc.reaching[k] : std::uint32_t(k);
        // A row that copies is one of the document, its lines stored whole.
        line l = copy ? stored_line(row, i) : line_at(row, i);
        if (l.size() <= start)
            continue;  // nor does it reach any column after this one
        if (rc.reaching)
            rc.reaching[kept++] = i;
        // A line that ends before start in bytes does so in characters too;
        // one that does not may still hold nothing here.
        line text = slice_of<copy, characters>(rc, i, l, start, width);
        if (text.empty())
            continue;
        if (cell.paragraphs.last && lastline == i) {
            ++cell.paragraphs.last->nlines;
            cell.tables |= is_candidate(text);
        } else {
            if (!copy && !window)
                window = cell_window(a, row, start, width, characters);
            node* q = new_node(a);
            if constexpr (copy) {
                q->slices = slices + nslices;
                q->window = &sliced_lines;
            } else {
                q->text = row->text;
                share_lines(q, row, i);
                q->window = window;
            }
            q->nlines = 1;
            q->firstline = row->firstline + i;
            if constexpr (characters)
                q->characters = true;
            append(cell.paragraphs, q);
        }
        lastline = std::uint64_t(i) + 1;
        if (copy)
            slices[nslices++] = text;
    }
    if (rc.reaching)
        rc.nreaching = kept;
    for (node* q = cell.paragraphs.first; q; q = q->next) {
        if constexpr (copy)
            classify_cell_slices(q);
        else
            classify_paragraph(q);
        cell.lists |= q->listtype != listkind::none;
    }
    return cell;
}

}  // namespace

// Cuts of rows that most tables do not have, out of line.
template <bool copy, bool characters>
[[gnu::noinline]] cell_paragraphs cut_cell_out_of_line(row_cutter& rc, arena& a, std::uint64_t start,
                                                      std::uint64_t width)
{
    return cut_cell<copy, characters>(rc, a, start, width);
}

cell_paragraphs next_cell(row_cutter& rc, arena& a)
{
    const table_columns& C = *rc.columns;
    std::uint64_t start = C.start[rc.next], width = C.width[rc.next];
    ++rc.next;
    if (rc.characters)
        return rc.copy ? cut_cell<true, true>(rc, a, start, width) : cut_cell_out_of_line<false, true>(rc, a, start, width);
    return rc.copy ? cut_cell<true, false>(rc, a, start, width) : cut_cell_out_of_line<false, false>(rc, a, start, width);
}
