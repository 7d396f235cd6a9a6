#include "tables.h"

#include <algorithm>
#include <cassert>

#include "arena.h"
#include "markup.h"
#include "reader.h"
#include "vectors.h"

namespace {

// A line after the first, made of dashes and spaces only, with a space. A
// vector of bytes at a time (lines have room after their end for that), so
// that indented lines of text are let go almost as soon as the lines that
// open with text.
bool is_separator_candidate(line l)
{
    std::size_t n = l.size();
    if (n == 0 || (l[0] != ' ' && l[0] != '-'))
        return false;  // most lines
    std::uint32_t spaces = 0;
    for (std::size_t k = 0; k < n; k += sizeof(narrow_vector)) {
        narrow_vector c;
        load_vector(c, l.data() + k);
        narrow_vector space = c == ' ';
        std::uint32_t other = lane_bits(narrow_vector(~(space | (c == '-'))));
        std::uint32_t within = n - k < sizeof(narrow_vector) ? (std::uint32_t(1) << (n - k)) - 1 : 0xffff;
        if (other & within)
            return false;
        spaces |= lane_bits(space) & within;
    }
    return spaces != 0;
}

bool spaces_are_blank(line l, const std::vector<unsigned char>& blank)
{
    for (std::size_t k = 0; k < l.size(); ++k)
        if (l[k] == ' ' && !blank[k])
            return false;
    return true;
}

// True when the line, no longer than the table, leaves every blank position
// it reaches a space. A vector of positions at a time: the line has room
// after its end for that, and the blank positions have blank_room more.
template <class V>
[[gnu::always_inline]] inline bool fits_blank_in(const char* text, std::size_t n, const unsigned char* blank)
{
    for (std::size_t k = 0; k < n; k += sizeof(V)) {
        V c, blanks;
        load_vector(c, text + k);
        load_vector(blanks, blank + k);
        std::uint32_t bits = lane_bits(V((c != ' ') & (blanks != 0)));
        if (n - k < sizeof(V))
            bits &= (std::uint32_t(1) << (n - k)) - 1;
        if (bits)
            return false;
    }
    return true;
}

WITH_VECTOR_VERSIONS(bool, fits_blank, (const char* text, std::size_t n, const unsigned char* blank),
                     (text, n, blank))

void count_columns(table_layout* L)
{
    std::uint64_t count = 0;
    for (std::uint64_t k = 0; k < L->tablewidth; ++k)
        count += !L->blank[k] && (k == 0 || L->blank[k - 1]);
    L->ntablecolumns = count;
    L->columnstart.resize(count);
    L->columnwidth.resize(count);
}

}  // namespace

bool paragraph_is_start_of_table(const paragraph* p, table_layout* L)
{
    // Most paragraphs have no candidate at all and are let go at once.
    std::uint64_t candidate = 1;
    while (candidate < p->nlines && !is_separator_candidate(p->lines[candidate]))
        ++candidate;
    if (candidate >= p->nlines)
        return false;

    L->tablewidth = 0;
    for (std::uint64_t i = 0; i < p->nlines; ++i)
        L->tablewidth = std::max<std::uint64_t>(L->tablewidth, p->lines[i].size());
    L->blank.assign(L->tablewidth + blank_room, 1);
    unsigned char* blank = L->blank.data();
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        const char* text = p->lines[i].data();
        std::size_t n = p->lines[i].size();
        for (std::size_t k = 0; k < n; ++k)
            blank[k] &= text[k] == ' ';
    }

    std::uint64_t s = candidate;
    while (s < p->nlines && !(is_separator_candidate(p->lines[s]) && spaces_are_blank(p->lines[s], L->blank)))
        ++s;
    if (s == p->nlines)
        return false;
    L->separator = s;

    count_columns(L);
    std::uint64_t n = 0;
    std::uint64_t start = 0;
    bool inside = false;
    for (std::uint64_t k = 0; k < L->tablewidth; ++k) {
        if (!L->blank[k] && !inside) {
            start = k;
            L->columnstart[n] = k;
            inside = true;
        } else if (L->blank[k] && inside) {
            L->columnwidth[n++] = k - start;
            inside = false;
        }
    }
    if (inside)
        L->columnwidth[n++] = L->tablewidth - start;
    assert(n == L->ntablecolumns);
    return true;
}

namespace {

// A cell's list of paragraphs, with what the structure passes may find in
// it: a table needs a line after a paragraph's first that may be its
// separator, and a list or a quote needs a list item, since a cell paragraph
// that is no item has indent 0.
struct cell_list {
    paragraph* first;
    bool tables;
    bool lists;
};

// Cell lists whose passes are still to run. Cells are handled through this
// list, not by recursion, so tables nest in cells as deep as the lines allow.
std::vector<cell_list> pending_cells;

// Column c's piece of a line that reaches the column, without its trailing
// spaces.
inline line column_slice(line l, const table_layout& L, std::uint64_t c)
{
    std::size_t b = L.columnstart[c];
    std::size_t e = std::min<std::size_t>(b + L.columnwidth[c], l.size());
    return l.subspan(b, e - b - trailing_spaces(l.data() + b, e - b));
}

// The paragraphs of one column of the row being cut.
struct column_cells {
    paragraph* first;
    paragraph* last;        // counting: the last paragraph; filling: the one being filled
    std::uint64_t lastrow;  // counting: index of the last line with text, plus 1
    std::uint64_t filled;   // filling: lines already stored in last
    bool tables;            // a line after a paragraph's first may be a separator
    bool lists;             // a paragraph is a list item
};

// A non-empty piece of a line of the row, in the column it belongs to.
struct slice {
    std::uint64_t column;
    line text;
};

// Working space of cut_row, reused by every row: one entry per column, and
// the row's slices in line order.
std::vector<column_cells> columns;
std::vector<slice> slices;

// Counts the non-empty slice of line i into its column's cells: slices of
// consecutive lines form one paragraph, and an empty slice between them
// starts the next.
void count_slice(column_cells& col, std::uint64_t i)
{
    if (col.last && col.lastrow == i) {
        ++col.last->nlines;
    } else {
        paragraph* q = new_paragraph();
        q->nlines = 1;
        q->prev = col.last;
        if (col.last)
            col.last->next = q;
        else
            col.first = q;
        col.last = q;
    }
    col.lastrow = i + 1;
}

// Stores the slice in the paragraph it was counted into.
void fill_slice(column_cells& col, line text)
{
    if (col.filled == col.last->nlines) {
        col.last = col.last->next;
        col.filled = 0;
    }
    if (col.filled > 0)
        col.tables |= is_separator_candidate(text);
    col.last->lines[col.filled++] = text;
}

// Cuts count lines of p from line `from` on into the columns of L and makes
// one cell per column. A line is cut only in the columns that it reaches, so
// a row of short lines costs no visit of every column per line; the slices
// are counted into paragraphs first, so that each line array is made to the
// size it needs. Cell paragraphs are classified like those of the input, and
// a cell in which a pass may find something is queued. Returns the first cell.
paragraph* cut_row(const paragraph* p, std::uint64_t from, std::uint64_t count, const table_layout& L, const char* celltag)
{
    columns.assign(L.ntablecolumns, column_cells{});
    slices.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
        line l = p->lines[from + i];
        for (std::uint64_t c = 0; c < L.ntablecolumns && L.columnstart[c] < l.size(); ++c) {
            line text = column_slice(l, L, c);
            if (text.empty())
                continue;
            count_slice(columns[c], i);
            slices.push_back({c, text});
        }
    }
    for (column_cells& col : columns) {
        for (paragraph* q = col.first; q; q = q->next)
            q->lines = new_lines(q->nlines);
        col.last = col.first;
    }
    for (const slice& s : slices)
        fill_slice(columns[s.column], s.text);

    paragraph* first = nullptr;
    paragraph* last = nullptr;
    for (column_cells& col : columns) {
        paragraph* cell = new_paragraph();
        cell->tag = celltag;
        cell->children = col.first;
        for (paragraph* q = col.first; q; q = q->next) {
            classify_paragraph(q);
            col.lists |= q->listtype != 0;
            if (!col.tables)
                blank_number(q);  // no table can form in this cell
        }
        if (col.tables || col.lists)
            pending_cells.push_back({col.first, col.tables, col.lists});
        cell->prev = last;
        if (last)
            last->next = cell;
        else
            first = cell;
        last = cell;
    }
    return first;
}

// Turns count lines of p from line `from` on into p's cells: p becomes a row.
void make_row(paragraph* p, std::uint64_t from, std::uint64_t count, const table_layout& L)
{
    p->children = cut_row(p, from, count, L, tag_td);
    p->tag = tag_tr;
    drop_lines(p);
}

// Builds the gathered table without running the structure passes on its
// cells, which are queued instead. Returns the table node, or none.
paragraph* assemble_table(table_pass& t)
{
    paragraph* P = t.first;
    if (!P)
        return nullptr;
    paragraph* lastjoined = t.last;
    t.first = t.last = nullptr;
    const table_layout& L = t.layout;

    paragraph* header = cut_row(P, 0, L.separator, L, tag_th);
    paragraph* lastrow = P;
    if (P->nlines > L.separator + 1) {
        // The lines below the separator make the first body row, a node of
        // its own after P.
        paragraph* body = new_paragraph();
        *body = *P;
        body->prev = P;
        if (P->next)
            P->next->prev = body;
        P->next = body;
        make_row(body, L.separator + 1, body->nlines - L.separator - 1, L);
        lastrow = body;
    }
    P->tag = tag_tr;
    P->children = header;
    drop_lines(P);

    if (lastjoined != P) {
        for (paragraph* q = lastrow->next;; q = q->next) {
            make_row(q, 0, q->nlines, L);
            if (q == lastjoined)
                break;
        }
        lastrow = lastjoined;
    }
    return create_container(tag_table, P, lastrow, 0);
}

}  // namespace

bool join_table(table_pass& t, paragraph* q)
{
    if (!t.first)
        return false;
    // A list item joins only when it is more indented than the table.
    if (q->listtype != 0 && !(q->indent > t.first->indent))
        return false;
    for (std::uint64_t i = 0; i < q->nlines; ++i) {
        line l = q->lines[i];
        if (l.size() > t.layout.tablewidth || !fits_blank(l.data(), l.size(), t.layout.blank.data()))
            return false;
    }
    t.last = q;
    return true;
}

void open_table(table_pass& t, paragraph* p)
{
    if (paragraph_is_start_of_table(p, &t.layout))
        t.first = t.last = p;
    else
        blank_number(p);
}

namespace {

// The table pass over a sibling list of cell paragraphs.
void markup_tables(paragraph* first)
{
    table_pass t;
    for (paragraph* p = first; p; p = p->next) {
        if (join_table(t, p))
            continue;
        assemble_table(t);
        open_table(t, p);
    }
    assemble_table(t);
}

}  // namespace

paragraph* close_table(table_pass& t)
{
    paragraph* table = assemble_table(t);
    while (!pending_cells.empty()) {
        cell_list cells = pending_cells.back();
        pending_cells.pop_back();
        if (cells.tables)
            markup_tables(cells.first);
        if (cells.lists) {
            markup_lists(cells.first);
            markup_blockquotes(cells.first);
        }
    }
    return table;
}
