// SPDX-License-Identifier: MIT
#include "read/classify.h"

#include "read/columns.h"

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
    std::size_t k = leading_spaces(first);
    for (std::size_t i = k; i < first.size() && first[i] != ' '; ++i)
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

void classify_paragraph(node* p)
{
    if (p->nlines == 0)
        return;
    line first = line_at(p, 0);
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
        std::uint64_t lead = leading_spaces(line_at(p, i));
        if (lead < p->indent)
            p->indent = lead;
    }
}
