// SPDX-License-Identifier: MIT
#include "read/classify.h"

#include "base/columns.h"
#include "base/sizes.h"
#include "read/tabs.h"

namespace {

bool is_bullet(char c)
{
    return c == '*' || c == '+' || c == '-' || c == '.';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Overwrites a numbered item's number, and its full stop, with spaces.
void blank_number(node* p)
{
    line first = line_at(p, 0);
    std::size_t k = p->tabs ? blanks_at_start(first).bytes : leading_spaces(first);
    for (std::size_t i = k; i < first.size() && first[i] != ' ' && first[i] != '\t'; ++i)
        first[i] = ' ';
}

// 1, 2 or 3 when the paragraph is two lines whose second opens with a run of
// "=", "-" or "~" exactly as long as the first line (which is not empty):
// in bytes, or, where the paragraph counts characters, in columns, which
// are fewer than its bytes where it holds a byte from 0x80 up; else 0.
// Out of line: most paragraphs of two lines are no heading.
[[gnu::noinline]] std::uint8_t heading_level(const node* p)
{
    if (p->nlines != 2)
        return 0;
    line title = line_at(p, 0);
    line underline = line_at(p, 1);
    if (underline.empty())
        return 0;
    char c = underline[0];
    std::uint8_t level = c == '=' ? 1 : c == '-' ? 2 : c == '~' ? 3 : 0;
    if (!level)
        return 0;
    std::size_t run = 1;
    while (run < underline.size() && underline[run] == c)
        ++run;
    if (p->tabs)
        return run == line_columns(title, p->characters) ? level : 0;
    // A title has no more columns than bytes.
    if (!p->characters || run > title.size())
        return run == title.size() ? level : 0;
    return run == text_columns(title.data(), title.size()) ? level : 0;
}

}  // namespace

void settle_number_and_heading(node* p)
{
    if (p->listtype == listkind::numbered)
        blank_number(p);
    if ((p->heading = heading_level(p)))
        p->nlines = 1;  // the underline is not written
}

void settle_tabs(node* p)
{
    settle_number_and_heading(p);
    blank_tabs(p);
}

namespace {

bool is_blank_byte(char c)
{
    return c == ' ' || c == '\t';
}

// classify_paragraph for a paragraph whose lines hold tabs: the same, each
// column that of the tab stops, a tab after a marker as good as a space.
[[gnu::noinline]] void classify_with_tabs(node* p)
{
    line first = line_at(p, 0);
    leading_blanks lead = blanks_at_start(first);
    std::size_t k = lead.bytes;
    char c = k < first.size() ? first[k] : '\0';
    std::size_t marker = 0;  // bytes of the marker
    if (is_bullet(c) && k + 1 < first.size() && is_blank_byte(first[k + 1])) {
        p->listtype = listkind::bulleted;
        marker = 1;
        first[k] = ' ';
    } else if (is_digit(c)) {
        std::size_t d = 1;
        while (k + d < first.size() && is_digit(first[k + d]))
            ++d;
        std::size_t after = k + d;
        if (after < first.size() && is_blank_byte(first[after]))
            marker = d;
        else if (after + 1 < first.size() && first[after] == '.' && is_blank_byte(first[after + 1]))
            marker = d + 1;
        if (marker)
            p->listtype = listkind::numbered;
    }
    if (marker) {
        std::size_t from = k + marker;
        p->indent = column_after_blanks(first, from, lead.columns + marker);
    }
    for (std::uint64_t i = 1; i < p->nlines && p->indent > 0; ++i) {
        std::uint64_t columns = blanks_at_start(line_at(p, i)).columns;
        if (columns < p->indent)
            p->indent = columns;
    }
}

}  // namespace

namespace {

// classify_paragraph for a paragraph without tabs, its lines read with
// line_of(p, i).
template <class Lines>
[[gnu::always_inline]] inline void classify_without_tabs(node* p, Lines line_of)
{
    line first = line_of(p, 0);
    std::size_t k = leading_spaces(first);
    char c = k < first.size() ? first[k] : '\0';

    if (is_bullet(c) && k + 1 < first.size() && first[k + 1] == ' ') {
        p->listtype = listkind::bulleted;
        p->indent = k + 1 + leading_spaces(first, k + 1);
        first[k] = ' ';
    } else if (is_digit(c)) {
        std::size_t d = 1;
        while (k + d < first.size() && is_digit(first[k + d]))
            ++d;
        std::size_t after = k + d;  // the byte after the digits
        std::size_t marker = 0;     // bytes of the marker: digits and full stop
        if (after < first.size() && first[after] == ' ')
            marker = d;
        else if (after + 1 < first.size() && first[after] == '.' && first[after + 1] == ' ')
            marker = d + 1;
        if (marker) {
            p->listtype = listkind::numbered;
            p->indent = k + marker + leading_spaces(first, k + marker);
        }
    }

    for (std::uint64_t i = 1; i < p->nlines && p->indent > 0; ++i) {
        std::uint64_t lead = leading_spaces(line_of(p, i));
        if (lead < p->indent)
            p->indent = lead;
    }
}

// classify_without_tabs for each way in which a paragraph holds its lines,
// a function each, in which reading a line is one way alone.
[[gnu::noinline]] void classify_stored(node* p)
{
    classify_without_tabs(p, stored_line);
}


[[gnu::noinline]] void classify_through_window(node* p)
{
    classify_without_tabs(p, plain_line_at);
}

[[gnu::noinline]] void classify_through_windows(node* p)
{
    classify_without_tabs(p, line_at);
}

}  // namespace

void classify_cell_slices(node* p)
{
    if (small_code)
        return classify_paragraph(p);
    classify_without_tabs(p, [](const node* q, std::uint64_t i) { return q->slices[i]; });
}

void classify_paragraph(node* p)
{
    if (p->nlines == 0)
        return;
    const column_window* w = p->window;
    if (p->tabs) [[unlikely]]
        return classify_with_tabs(p);
    if (small_code)
        return classify_through_windows(p);
    if (!w)
        return classify_stored(p);
    if (w == &sliced_lines)
        return classify_cell_slices(p);
    if (!w->outer && !w->characters)
        return classify_through_window(p);
    classify_through_windows(p);
}
