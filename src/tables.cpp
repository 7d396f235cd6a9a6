// SPDX-License-Identifier: MIT
#include "tables.h"

#include <algorithm>
#include <cassert>
#include <new>

#include "arena.h"
#include "kernels.h"
#include "classify.h"

namespace {

// Most lines open with neither a space nor a dash, and are let go without
// the call.
bool is_candidate(line l)
{
    return !l.empty() && (l[0] == ' ' || l[0] == '-') && is_separator_candidate(l.data(), l.size());
}

void find_columns(table_layout& L)
{
    L.columnstart.clear();
    L.columnwidth.clear();
    for (std::uint64_t k = 0; k < L.tablewidth; ++k) {
        if (L.blank[k])
            continue;
        std::uint64_t start = k;
        while (k < L.tablewidth && !L.blank[k])
            ++k;
        L.columnstart.push_back(start);
        L.columnwidth.push_back(k - start);
    }
}

}  // namespace

bool paragraph_is_start_of_table(const node* p, table_layout& L)
{
    // Most paragraphs have no candidate at all and are let go at once.
    std::uint64_t candidate = 1;
    while (candidate < p->nlines && !is_candidate(line_at(p, candidate)))
        ++candidate;
    if (candidate >= p->nlines)
        return false;

    L.tablewidth = 0;
    for (std::uint64_t i = 0; i < p->nlines; ++i)
        L.tablewidth = std::max<std::uint64_t>(L.tablewidth, line_at(p, i).size());
    L.blank.assign(L.tablewidth + widest_vector, 1);
    unsigned char* blank = L.blank.data();
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = line_at(p, i);
        clear_blank_under_text(blank, l.data(), l.size());
    }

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
    find_columns(L);
    // The separator holds a dash, so there is a column.
    assert(!L.columnstart.empty());
    return true;
}

namespace {

// What becomes of a paragraph that the pass leaves outside every table.
inline void stand_outside_tables(node* p)
{
    settle_paragraph(p);
}

// Takes q as a row of the table being gathered when it fits the columns.
// Returns whether it did.
bool join_table(table_pass& t, node* q)
{
    if (!t.first)
        return false;
    // A list item joins only when it is more indented than the table.
    if (q->listtype != listkind::none && !(q->indent > t.first->indent))
        return false;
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

    std::size_t n = L.columnstart.size();
    std::uint64_t* start = allocate_array<std::uint64_t>(a, n);
    std::uint64_t* width = allocate_array<std::uint64_t>(a, n);
    std::copy(L.columnstart.begin(), L.columnstart.end(), start);
    std::copy(L.columnwidth.begin(), L.columnwidth.end(), width);
    auto* columns = new (allocate(a, sizeof(table_columns))) table_columns{n, start, width};

    // The lines below the separator are the first body row, a node of its
    // own after the header row, which keeps the lines above it.
    if (P->nlines > L.separator + 1) {
        node* body = copy_node(a, P);
        body->lines = P->lines + L.separator + 1;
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
    if (join_table(t, p)) {
        append(l, p);
        return placed::row;
    }
    if (t.first)
        close_table(t, l, a);
    append(l, p);
    if (paragraph_is_start_of_table(p, t.layout)) {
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
    for (node* p = l.first; p; p = p->next)
        stand_outside_tables(p);
}

namespace {

// The column of a cell, seen through the row's own column if it has one.
const column_window* cell_window(arena& a, const node* row, std::uint64_t start, std::uint64_t width)
{
    column_window w{start, width};
    if (row->window)
        w = {row->window->start + start, std::min(width, row->window->width - start)};
    return new (allocate(a, sizeof(column_window))) column_window(w);
}

// Gives each paragraph of a cell an array of its slices, from the cell's
// slices in line order.
void copy_slices(const std::vector<line>& slices, node_list paragraphs, arena& a)
{
    const line* s = slices.data();
    for (node* q = paragraphs.first; q; q = q->next) {
        q->lines = allocate_array<line>(a, q->nlines);
        q->window = nullptr;
        std::copy(s, s + q->nlines, q->lines);
        s += q->nlines;
    }
}

}  // namespace

// Rows of no more lines are cut from all their lines for each cell, which
// costs less than keeping the list of those that reach it.
constexpr std::uint64_t few_lines = 16;

std::uint64_t start_row(row_cutter& rc, arena& a, const node* table, const node* row, bool copy)
{
    rc.columns = table->columns;
    rc.row = row;
    rc.copy = copy;
    rc.next = 0;
    rc.nreaching = row->nlines;
    rc.reaching = nullptr;
    if (copy && row->nlines > few_lines) {
        rc.reaching = allocate_array<std::uint32_t>(a, row->nlines);
        for (std::uint32_t i = 0; i < row->nlines; ++i)
            rc.reaching[i] = i;
    }
    return rc.columns->count;
}

cell_paragraphs next_cell(row_cutter& rc, arena& a)
{
    const table_columns& C = *rc.columns;
    const node* row = rc.row;
    std::uint64_t start = C.start[rc.next], width = C.width[rc.next];
    ++rc.next;
    cell_paragraphs cell{{}, false, false};
    const column_window* window = nullptr;
    rc.slices.clear();
    // Slices of consecutive lines make one paragraph; an empty slice ends it.
    std::uint64_t lastline = UINT64_MAX;  // index of the last line with text here, plus 1
    std::uint64_t kept = 0;
    for (std::uint64_t k = 0; k < rc.nreaching; ++k) {
        std::uint32_t i = rc.reaching ? rc.reaching[k] : std::uint32_t(k);
        line l = line_at(row, i);
        if (l.size() <= start)
            continue;  // nor does it reach any column after this one
        if (rc.reaching)
            rc.reaching[kept++] = i;
        line text = column_slice(l, start, width);
        if (text.empty())
            continue;
        if (cell.paragraphs.last && lastline == i) {
            ++cell.paragraphs.last->nlines;
            cell.tables |= is_candidate(text);
        } else {
            if (!window && !rc.copy)
                window = cell_window(a, row, start, width);
            node* q = new_node(a);
            q->lines = row->lines + i;
            q->nlines = 1;
            q->window = window;
            append(cell.paragraphs, q);
        }
        lastline = std::uint64_t(i) + 1;
        if (rc.copy)
            rc.slices.push_back(text);
    }
    if (rc.reaching)
        rc.nreaching = kept;
    if (rc.copy)
        copy_slices(rc.slices, cell.paragraphs, a);
    for (node* q = cell.paragraphs.first; q; q = q->next) {
        classify_paragraph(q);
        cell.lists |= q->listtype != listkind::none;
    }
    return cell;
}
