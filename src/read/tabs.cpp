// SPDX-License-Identifier: MIT
#include "read/tabs.h"

#include <cstring>

#include "base/arena.h"
#include "base/columns.h"
#include "base/kernels.h"

leading_blanks blanks_at_start(line l)
{
    std::size_t from = 0;
    std::uint64_t columns = column_after_blanks(l, from, 0);
    return {from, columns};
}

std::uint64_t column_after_blanks(line l, std::size_t& from, std::uint64_t column)
{
    std::size_t i = from;
    for (; i < l.size(); ++i) {
        if (l[i] == ' ')
            ++column;
        else if (l[i] == '\t')
            column = next_tab_stop(column);
        else
            break;
    }
    from = i;
    return column;
}

namespace {

// Calls bytes(from, n, column) for each run of the n bytes of l from from
// that holds no tab, and tab(column, stop) for each tab, with the columns
// at which they stand, counted in characters with characters; gives the
// columns of the whole line.
template <class Bytes, class Tab>
std::uint64_t each_tab_run(line l, bool characters, Bytes bytes, Tab tab)
{
    std::uint64_t column = 0;
    const char* s = l.data();
    const char* e = s + l.size();
    while (s < e) {
        const char* t = static_cast<const char*>(std::memchr(s, '\t', std::size_t(e - s)));
        const char* run_end = t ? t : e;
        std::size_t n = std::size_t(run_end - s);
        bytes(s, n, column);
        column += characters && has_high_byte(s, n) ? text_columns(s, n) : n;
        if (!t)
            break;
        std::uint64_t stop = next_tab_stop(column);
        tab(column, stop);
        column = stop;
        s = t + 1;
    }
    return column;
}

}  // namespace

std::uint64_t line_columns(line l, bool characters)
{
    return each_tab_run(l, characters, [](const char*, std::size_t, std::uint64_t) {},
                        [](std::uint64_t, std::uint64_t) {});
}

void expand_tabs(node* p, arena& text, arena& nodes)
{
    // Each line's bytes once expanded: its bytes less its tabs, and the
    // spaces of each tab.
    std::uint64_t total = 0;
    for (std::uint32_t i = 0; i < p->nlines; ++i) {
        line l = stored_line(p, i);
        each_tab_run(
            l, p->characters, [&](const char*, std::size_t n, std::uint64_t) { total += n; },
            [&](std::uint64_t column, std::uint64_t stop) { total += stop - column; });
        total += 1;  // its line end
    }
    if (total > max_paragraph_bytes)
        throw std::bad_alloc();  // see node::nlines
    char* out = static_cast<char*>(allocate(text, std::size_t(total)));
    auto* bounds = allocate_array<std::uint32_t>(nodes, std::size_t(p->nlines) + 1);
    char* o = out;
    for (std::uint32_t i = 0; i < p->nlines; ++i) {
        bounds[i] = std::uint32_t(o - out);
        line l = stored_line(p, i);
        each_tab_run(
            l, p->characters,
            [&](const char* s, std::size_t n, std::uint64_t) {
                std::memcpy(o, s, n);
                o += n;
            },
            [&](std::uint64_t column, std::uint64_t stop) {
                std::memset(o, ' ', std::size_t(stop - column));
                o += stop - column;
            });
        *o++ = '\n';
    }
    bounds[p->nlines] = std::uint32_t(o - out);
    p->text = out;
    p->bounds = bounds;
    p->tabs = false;
}

void blank_tabs(node* p)
{
    // A vector at a time; the last reads into the lines' slack, whose bytes
    // it leaves as they are.
    line run = stored_run(p, 0, p->nlines);
    constexpr std::size_t width = sizeof(narrow_vector);
    const lane_constants<narrow_vector>& k = lanes<narrow_vector>();
    for (std::size_t i = 0; i < run.size(); i += width) {
        narrow_vector c;
        load_vector(c, run.data() + i);
        narrow_vector tabs = c == k.tab;
        if (run.size() - i < width) {
            narrow_vector inside;
            first_lanes(inside, run.size() - i);
            tabs &= inside;
        }
        if (!lane_bits(tabs))
            continue;
        c = (c & ~tabs) | (k.space & tabs);
        std::memcpy(run.data() + i, &c, width);
    }
    p->tabs = false;
}
