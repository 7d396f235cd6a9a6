// SPDX-License-Identifier: MIT
#include "structure/tables.h"

#include <algorithm>
#include <cassert>
#include <new>
#include <string>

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

// Where a line stands against a table's blank positions: its first byte
// that no row may hold there, a character that is no space on a blank
// position or one that reaches past the table's width, and that position.
struct misfit {
    const char* at = nullptr;  // none when the line fits
    std::uint64_t position = 0;
    bool beyond = false;       // past the table's width, not on a blank position
};

misfit first_misfit(line l, const unsigned char* blank, std::uint64_t tablewidth, bool characters)
{
    const auto* s = reinterpret_cast<const unsigned char*>(l.data());
    const auto* e = s + l.size();
    std::uint64_t column = 0;
    for (const unsigned char* c = s; c < e;) {
        character ch = characters && *c >= 0x80 ? character_at(c, e) : character{1, 1};
        const char* at = reinterpret_cast<const char*>(c);
        c += ch.length;
        if (ch.width == 0)
            continue;  // it stands with the character before it
        if (column + ch.width > tablewidth)
            return {at, std::max(column, tablewidth), true};
        if (*at != ' ')
            for (std::uint64_t k = column; k < column + ch.width; ++k)
                if (blank[k])
                    return {at, k, false};
        column += ch.width;
    }
    return {};
}

// The first byte of the character of l that covers position k, or none.
const char* covering(line l, std::uint64_t k, bool characters)
{
    const auto* s = reinterpret_cast<const unsigned char*>(l.data());
    const auto* e = s + l.size();
    std::uint64_t column = 0;
    for (const unsigned char* c = s; c < e;) {
        character ch = characters && *c >= 0x80 ? character_at(c, e) : character{1, 1};
        if (k < column + ch.width)
            return reinterpret_cast<const char*>(c);
        column += ch.width;
        c += ch.length;
    }
    return nullptr;
}

// Columns from 1, for a message: "column 5" or "columns 5 to 7".
std::string columns_named(std::uint64_t from, std::uint64_t to)
{
    return from == to ? "column " + decimal(from) : "columns " + decimal(from) + " to " + decimal(to);
}

// The run of blank positions around k, a position of a line whose first
// position is the column after base, for a message.
std::string gap_around(const unsigned char* blank, std::uint64_t k, std::uint64_t tablewidth, std::uint64_t base)
{
    std::uint64_t from = k, to = k;
    while (from > 0 && blank[from - 1])
        --from;
    while (to + 1 < tablewidth && blank[to + 1])
        ++to;
    return columns_named(base + from + 1, base + to + 1);
}

// The character of l that holds the byte at, for a message: the whole of a
// character of several bytes.
std::string character_named(line l, const char* at)
{
    const char* start = at;
    while (start > l.data() && (static_cast<unsigned char>(*start) & 0xc0) == 0x80 && at - start < 3)
        --start;
    std::string shown = quoted_character(start, l.data() + l.size());
    return shown.starts_with("the byte") ? quoted_character(at, l.data() + l.size()) : shown;
}

// What to add where the byte at, of a line whose columns count bytes, is
// one of several of a character: columns of characters count it as one.
std::string bytes_hint(line l, const char* at, bool characters)
{
    if (characters || static_cast<unsigned char>(*at) < 0x80)
        return "";
    (void)l;
    return "; the columns count bytes here, and --columns=characters counts characters";
}

// A paragraph with a separator candidate that opens no table: the first
// space of the first candidate that stands on a position that is not
// blank, and the first line that holds text there.
[[gnu::noinline]] void report_refused_separator(diagnostics& d, const node* p, const table_layout& L,
                                                std::uint64_t candidate)
{
    line separator = line_at(p, candidate);
    const unsigned char* blank = L.blank.data();
    // A gap between its dashes: the spaces around them indent it, or end it.
    std::size_t first = leading_spaces(separator);
    std::size_t end = separator.size() - trailing_spaces(separator.data(), separator.size());
    std::uint64_t k = first;
    while (k < end && (separator[k] != ' ' || blank[k]))
        ++k;
    if (k >= end)
        return;
    // The separator's gap at k, as if only the separator said where.
    std::uint64_t from = k, to = k;
    while (from > 0 && separator[from - 1] == ' ')
        --from;
    while (to + 1 < separator.size() && separator[to + 1] == ' ')
        ++to;
    std::uint64_t sepline = p->firstline + candidate;
    std::string gap = columns_named(rule_column(d, sepline, separator.data() + from),
                                    rule_column(d, sepline, separator.data() + to));
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        if (i == candidate)
            continue;
        line l = line_at(p, i);
        const char* at = covering(l, k, p->characters);
        if (!at || *at == ' ')
            continue;
        std::uint64_t lineno = p->firstline + i;
        report(d, lineno, at, "separator-rejected",
               "no table: " + character_named(l, at) + " at column " + decimal(rule_column(d, lineno, at)) +
                   " stands under the gap at " + gap + " of the separator on line " + decimal(sepline) +
                   ", where every line of a table holds a space: move it out of the gap, or move the gap" +
                   bytes_hint(l, at, p->characters));
        return;
    }
}

// Whether a line looks like a row of a table: it holds two texts or more
// apart by two spaces or more.
bool looks_like_row(line l)
{
    std::size_t k = leading_spaces(l);
    std::size_t end = l.size() - trailing_spaces(l.data(), l.size());
    for (std::size_t spaces = 0; k < end; ++k) {
        if (l[k] != ' ') {
            if (spaces >= 2)
                return true;
            spaces = 0;
        } else {
            ++spaces;
        }
    }
    return false;
}

// Whether every line of q fits the table's columns.
bool fits_table(const table_pass& t, const node* q)
{
    for (std::uint64_t i = 0; i < q->nlines; ++i)
        if (first_misfit(line_at(q, i), t.layout.blank.data(), t.layout.tablewidth, q->characters).at)
            return false;
    return true;
}

// A paragraph after a table that did not join it, looked at as a row that
// almost fits: a list item not indented past the table, a line that
// reaches past the table's width, or text on a gap between its columns.
[[gnu::noinline]] void report_row_outside(diagnostics& d, const table_pass& t, const node* q)
{
    const table_layout& L = t.layout;
    std::uint64_t firstcolumn = 0;
    while (firstcolumn < L.tablewidth && L.blank[firstcolumn])
        ++firstcolumn;
    const char* code = "row-outside-columns";
    std::string outside = "this paragraph does not join the table above as a row: ";
    if (q->listtype != listkind::none && !(q->indent > t.first->indent)) {
        if (!q->tabs && fits_table(t, q))
            report(d, q->firstline, line_at(q, 0).data() + leading_spaces(line_at(q, 0)), code,
                   "this list item fits the columns of the table above but does not join it, as a list item joins a "
                   "table only when its text is indented more than the table (" + decimal(t.first->indent) +
                       "): indent it further");
        return;
    }
    for (std::uint64_t i = 0; i < q->nlines; ++i) {
        line l = line_at(q, i);
        misfit m = first_misfit(l, L.blank.data(), L.tablewidth, q->characters);
        if (!m.at)
            continue;
        if (!m.beyond && m.position < firstcolumn)
            return;  // it starts left of the table
        std::uint64_t lineno = q->firstline + i;
        std::uint64_t base = rule_column(d, lineno, l.data()) - 1;  // the column before the row's first
        std::size_t text = l.size() - trailing_spaces(l.data(), l.size());
        std::string hint = bytes_hint(l, m.at, q->characters);
        if (m.beyond && m.at >= l.data() + text) {
            report(d, lineno, m.at, code,
                   outside + "its trailing spaces reach past column " + decimal(base + L.tablewidth) +
                       ", the table's last: remove them");
        } else if (!looks_like_row(l)) {
            return;
        } else if (m.beyond) {
            report(d, lineno, m.at, code,
                   outside + "its text reaches past column " + decimal(base + L.tablewidth) +
                       ", the table's last (its first paragraph's longest line ends there): widen the table, a "
                       "longer run of dashes in the separator for its last column" + hint);
        } else {
            report(d, lineno, m.at, code,
                   outside + character_named(l, m.at) + " at column " + decimal(rule_column(d, lineno, m.at)) +
                       " stands in the gap at " + gap_around(L.blank.data(), m.position, L.tablewidth, base) +
                       " between the table's columns, which a row leaves blank: move it, or widen its column in "
                       "the table's first paragraph" + hint);
        }
        return;
    }
}

}  // namespace

bool paragraph_is_start_of_table(node* p, table_layout& L, table_memory m, diagnostics* d)
{
    if (p->tabs) {
        if (!has_candidate_with_tabs(p))
            return false;
        expand_tabs(p, m.text, m.nodes);
        if (d)
            hold_expanded(*d, p);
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
    if (s == p->nlines) {
        if (d) [[unlikely]]
            report_refused_separator(*d, p, L, candidate);
        return false;
    }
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
inline void stand_outside_tables(const table_pass& t, node* p)
{
    settle_paragraph(p, t.diag);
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

// Expands the tabs of q, which may join the table, for its columns.
[[gnu::noinline]] void expand_row_tabs(const table_pass& t, node* q, arena& a)
{
    expand_tabs(q, *t.text, a);
    if (t.diag)
        hold_expanded(*t.diag, q);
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
        expand_row_tabs(t, q, a);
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
    if (t.first) {
        if (t.diag) [[unlikely]]
            report_row_outside(*t.diag, t, p);
        close_table(t, l, a);
    }
    append(l, p);
    t.linevisits += p->nlines;
    if (paragraph_is_start_of_table(p, t.layout, {*t.text, a}, t.diag)) {
        p->characters = t.layout.characters;
        t.first = t.last = p;
        return placed::opens_table;
    }
    stand_outside_tables(t, p);
    return placed::outside;
}

void end_table_pass(table_pass& t, node_list& l, arena& a)
{
    if (t.first)
        close_table(t, l, a);
}

void pass_without_tables(node_list l, diagnostics* d)
{
    // The paragraphs of a cell, cut from lines whose tabs are expanded.
    if (d) [[unlikely]] {
        for (node* p = l.first; p; p = p->next)
            settle_paragraph_without_tabs(p, d);
        return;
    }
    for (node* p = l.first; p; p = p->next)
        settle_paragraph_without_tabs(p, nullptr);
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
