// SPDX-License-Identifier: MIT
#include "read/classify.h"

#include <string>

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

}  // namespace

void blank_number(node* p)
{
    line first = line_at(p, 0);
    std::size_t k = p->tabs ? blanks_at_start(first).bytes : leading_spaces(first);
    for (std::size_t i = k; i < first.size() && first[i] != ' ' && first[i] != '\t'; ++i)
        first[i] = ' ';
}

namespace {

// The columns of a heading's title: its bytes, or, where the paragraph
// counts characters, its columns, which are fewer than its bytes where it
// holds a byte from 0x80 up; the columns of the tab stops where it holds
// a tab.
std::uint64_t title_width(const node* p, line title)
{
    if (p->tabs)
        return line_columns(title, p->characters);
    if (!p->characters)
        return title.size();
    return text_columns(title.data(), title.size());
}

std::uint8_t underline_level(char c)
{
    return c == '=' ? 1 : c == '-' ? 2 : c == '~' ? 3 : 0;
}

}  // namespace

std::uint8_t heading_level(const node* p)
{
    if (p->nlines != 2)
        return 0;
    line title = line_at(p, 0);
    line underline = line_at(p, 1);
    if (underline.empty())
        return 0;
    char c = underline[0];
    std::uint8_t level = underline_level(c);
    if (!level)
        return 0;
    std::size_t run = 1;
    while (run < underline.size() && underline[run] == c)
        ++run;
    // A title has no more columns than bytes.
    if (!p->tabs && (!p->characters || run > title.size()))
        return run == title.size() ? level : 0;
    return run == title_width(p, title) ? level : 0;
}

void settle_tabs(node* p, diagnostics* d)
{
    settle_number_and_heading(p, d);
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

namespace {

// A line that may be meant as an underline: after its leading spaces, a
// run of "=", "-" and "~" at least two long, then only spaces.
struct underline_shape {
    std::size_t lead = 0;    // its leading spaces
    std::size_t length = 0;  // the run's bytes
    char first = 0;          // the run's first character
    char other = 0;          // another character of the run, or 0
};

bool underline_like(line l, underline_shape& u)
{
    u = {};
    u.lead = leading_spaces(l);
    std::size_t end = l.size() - trailing_spaces(l.data(), l.size());
    if (end < u.lead + 2)
        return false;
    u.first = l[u.lead];
    for (std::size_t k = u.lead; k < end; ++k) {
        if (!underline_level(l[k]))
            return false;
        if (l[k] != u.first && !u.other)
            u.other = l[k];
    }
    u.length = end - u.lead;
    return true;
}

std::uint64_t distance(std::uint64_t a, std::uint64_t b)
{
    return a > b ? a - b : b - a;
}

// The underline's length and the title's width, in the message's words,
// with the title's spaces at either end, which count and do not show.
std::string lengths(const node* p, line title, std::uint64_t length, std::uint64_t width)
{
    std::string m = "the underline is " + decimal(length) + " long and the line above it " + decimal(width);
    if (p->characters)
        m += " columns wide";
    std::size_t lead = leading_spaces(title);
    std::size_t trail = lead == title.size() ? 0 : trailing_spaces(title.data(), title.size());
    if (lead || trail) {
        m += " (";
        if (lead)
            m += decimal(lead) + " leading";
        if (lead && trail)
            m += " and ";
        if (trail)
            m += decimal(trail) + " trailing";
        m += (lead + trail == 1 ? " space" : " spaces");
        m += " included)";
    }
    return m;
}

// The near misses of a two-line paragraph that is no heading.
void report_underline(diagnostics& d, const node* p)
{
    line title = line_at(p, 0);
    line under = line_at(p, 1);
    underline_shape u;
    if (!underline_like(under, u))
        return;
    std::uint64_t width = title_width(p, title);
    const char* at = under.data() + u.lead;
    std::uint64_t line = p->firstline + 1;
    if (u.other) {
        if (distance(u.length, width) <= 3)
            report(d, line, at, "underline-mixed",
                   std::string("the underline mixes '") + u.first + "' and '" + u.other +
                       "': a heading's underline is one character, '=' for a heading of the first level, '-' of the "
                       "second, '~' of the third, as long as the line above it");
        return;
    }
    if (u.lead) {
        std::size_t titlelead = leading_spaces(title);
        if (distance(u.length + u.lead, width) <= 3 || distance(u.length, width - std::min<std::uint64_t>(width, titlelead)) <= 3)
            report(d, line, at, "underline-indented",
                   "the underline starts after " + decimal(u.lead) +
                       (u.lead == 1 ? " space" : " spaces") +
                       ": a heading's underline starts where its line does, under the title's spaces too, and is as "
                       "long as the line above it (" + decimal(width) + ")");
        return;
    }
    bool high = !p->characters && has_high_byte(title.data(), title.size());
    if (high && u.length == (p->tabs ? line_columns(title, true) : text_columns(title.data(), title.size()))) {
        report(d, line, at, "underline-length",
               lengths(p, title, u.length, width) + " bytes, " + decimal(u.length) +
                   " characters: --columns=characters counts characters, which makes it a heading; or make the "
                   "underline " + decimal(width) + " long");
        return;
    }
    if (distance(u.length, width) >= 1 && distance(u.length, width) <= 3)
        report(d, line, at, "underline-length",
               lengths(p, title, u.length, width) + ": make them the same length for a heading");
}

// Out of line, as most paragraphs have no underline among their lines.
// Reports the line i of p, u its shape, when it underlines the line above
// as a heading's would; gives whether it did.
[[gnu::noinline]] bool report_title_above(diagnostics& d, const node* p, std::uint64_t i, const underline_shape& u)
{
    {
        line under = line_at(p, i);
        line title = line_at(p, i - 1);
        underline_shape t;
        if (underline_like(title, t) || u.length != title_width(p, title))
            return false;
        const char* fix = i == 1                ? "put a blank line after the underline"
                          : i + 1 == p->nlines ? "put a blank line before the title"
                                               : "put a blank line before the title and one after the underline";
        report(d, p->firstline + i, under.data(), "heading-not-alone",
               std::string("a heading is a paragraph of two lines, its title and its underline: ") + fix);
        return true;
    }
}

// Reports line i of p when it underlines the line above it as a heading's
// would; gives whether it did.
[[gnu::noinline]] bool report_underline_among(diagnostics& d, const node* p, std::uint64_t i)
{
    underline_shape u;
    return underline_like(line_at(p, i), u) && !u.other && report_title_above(d, p, i, u);
}

// A title and its underline among the lines of a longer paragraph.
void report_heading_among_lines(diagnostics& d, const node* p)
{
    // Most lines open with no underline character, and are let go in the
    // loop: where p's lines are stored, by their first bytes alone.
    if (!p->window) {
        const char* text = p->text;
        const std::uint32_t* bound = p->bounds + 1;
        const std::uint32_t* end = p->bounds + p->nlines;
        for (; bound < end; ++bound) {
            char c = text[*bound];
            if ((c == '=' || c == '-' || c == '~') && report_underline_among(d, p, std::uint64_t(bound - p->bounds)))
                return;
        }
        return;
    }
    std::uint64_t i = 0;
    each_line(p, 0, [&](line under) {
        if (i++ == 0 || under.empty() || !underline_level(under[0]))
            return true;
        underline_shape u;
        if (!underline_like(under, u) || u.other)
            return true;
        return !report_title_above(d, p, i - 1, u);
    });
}


bool is_letter_or_digit(char c)
{
    auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80;
}

}  // namespace

void report_heading_near_miss(diagnostics& d, const node* p)
{
    if (p->nlines == 2)
        report_underline(d, p);
    else if (p->nlines > 2)
        report_heading_among_lines(d, p);
}

namespace {

// report_marker_near_miss for a first line that opens, after k blanks, with
// a bullet or a digit.
[[gnu::noinline]] void report_marker_at(diagnostics& d, const node* p, line first, std::size_t k)
{
    if (is_digit(first[k])) {
        std::size_t digits = k + 1;
        while (digits < first.size() && is_digit(first[digits]))
            ++digits;
        if (digits == first.size() || (first[digits] != '.' && first[digits] != '\xc2'))
            return;
    }
    std::size_t end = k;
    while (end < first.size() && first[end] != ' ' && first[end] != '\t')
        ++end;
    std::string_view word(first.data() + k, end - k);
    if (word.size() < 2)
        return;
    // The bytes of the marker that the word opens with: a bullet, or digits
    // and a full stop.
    std::size_t marker = 0;
    if (word[0] == '-' || word[0] == '+') {
        marker = 1;
    } else if (is_digit(word[0])) {
        while (marker < word.size() && is_digit(word[marker]))
            ++marker;
        if (marker < word.size() && word[marker] == '.')
            ++marker;
    }
    if (marker == 0 || marker == word.size())
        return;
    std::string_view rest = std::string_view(word).substr(marker);
    if (rest.starts_with("\xc2\xa0")) {
        report(d, p->firstline, first.data() + k, "marker-without-space",
               "'" + std::string(word.substr(0, marker)) +
                   "' is followed by a no-break space (U+00A0), which is no space to a list marker: type a space");
        return;
    }
    if (is_digit(word[0])) {
        // "1.item"; "1.5" and "2.x" are numbers.
        if (word[marker - 1] != '.' || rest.size() < 2 || is_digit(rest[0]) || !is_letter_or_digit(rest[0]))
            return;
    } else {
        // "-item", a word of letters: "-n", "-c," and "-weak_library" are
        // a program's options more often than items, and so is a word with
        // its text two spaces after it, as options are listed.
        std::size_t letters = 0;
        while (letters < rest.size() && is_letter_or_digit(rest[letters]) && !is_digit(rest[letters]))
            ++letters;
        bool punctuated = letters + 1 == rest.size() && std::string_view(".,:;!?").find(rest.back()) != std::string_view::npos;
        if (letters < 2 || (letters != rest.size() && !punctuated))
            return;
        if (end + 1 < first.size() && first[end] == ' ' && first[end + 1] == ' ')
            return;
    }
    std::string typed(word);
    std::string fixed = std::string(word.substr(0, marker)) + " " + std::string(rest);
    if (typed.size() > 24) {
        std::size_t cut = 20;
        while (cut > 0 && (static_cast<unsigned char>(typed[cut]) & 0xc0) == 0x80)
            --cut;  // not inside a character
        typed = typed.substr(0, cut) + "...";
        fixed = fixed.substr(0, cut + 1) + "...";
    }
    report(d, p->firstline, first.data() + k, "marker-without-space",
           "'" + typed + "' is no list item: a list marker needs a space after it, as in '" + fixed + "'");
}

}  // namespace

void report_marker_near_miss(diagnostics& d, const node* p)
{
    if (p->listtype != listkind::none || p->nlines == 0)
        return;
    line first = line_at(p, 0);
    bool blank = !first.empty() && (first[0] == ' ' || first[0] == '\t');
    std::size_t k = !blank ? 0 : p->tabs ? blanks_at_start(first).bytes : leading_spaces(first);
    // Most paragraphs open with a letter.
    if (k < first.size() && (first[k] == '-' || first[k] == '+' || is_digit(first[k])))
        report_marker_at(d, p, first, k);
}
