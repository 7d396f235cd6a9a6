// SPDX-License-Identifier: MIT
#include "base/diagnostics.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/columns.h"
#include "base/sizes.h"

void hold_paragraph(diagnostics& d, const node* p)
{
    d.paragraphs.push_back({p->firstline, p->nlines, p->characters, p->text, p->bounds, p->text, p->bounds});
}

namespace {

// The paragraph held that holds line lineno, or none.
const diagnostics::paragraph* paragraph_of(const diagnostics& d, std::uint64_t lineno)
{
    auto after = std::upper_bound(d.paragraphs.begin(), d.paragraphs.end(), lineno,
                                  [](std::uint64_t l, const diagnostics::paragraph& p) { return l < p.firstline; });
    if (after == d.paragraphs.begin())
        return nullptr;
    const diagnostics::paragraph& p = after[-1];
    return lineno - p.firstline < p.nlines ? &p : nullptr;
}

// Whether at lies in line i of the text with these bounds, its line end
// included.
bool within(const char* text, const std::uint32_t* bounds, std::uint64_t i, const char* at)
{
    return at >= text + bounds[i] && at < text + bounds[i + 1];
}

// The byte of the line raw, as read, that holds the byte at offset in the
// same line with its tabs expanded: a tab becomes the spaces up to the next
// tab stop, the columns before it counted in characters where the
// paragraph counts them; every other byte is copied.
std::size_t raw_offset(const char* raw, std::size_t n, std::uint64_t offset, bool characters)
{
    std::uint64_t column = 0;    // of the byte looked at
    std::uint64_t expanded = 0;  // its offset in the expanded line
    const char* s = raw;
    const char* e = raw + n;
    while (s < e) {
        const char* tab = static_cast<const char*>(std::memchr(s, '\t', std::size_t(e - s)));
        std::size_t run = std::size_t((tab ? tab : e) - s);
        if (offset < expanded + run)
            return std::size_t(s - raw) + std::size_t(offset - expanded);
        expanded += run;
        column += characters && has_high_byte(s, run) ? text_columns(s, run) : run;
        if (!tab)
            break;
        std::uint64_t spaces = (column / tab_stop + 1) * tab_stop - column;
        if (offset < expanded + spaces)
            return std::size_t(tab - raw);
        expanded += spaces;
        column += spaces;
        s = tab + 1;
    }
    return n + std::size_t(offset - expanded);
}

// The columns of the n bytes at s, a part of a line from its start, tabs at
// their stops.
std::uint64_t columns_of(const char* s, std::size_t n, bool characters)
{
    std::uint64_t column = 0;
    const char* e = s + n;
    while (s < e) {
        const char* tab = static_cast<const char*>(std::memchr(s, '\t', std::size_t(e - s)));
        std::size_t run = std::size_t((tab ? tab : e) - s);
        column += characters && has_high_byte(s, run) ? text_columns(s, run) : run;
        if (!tab)
            break;
        column = (column / tab_stop + 1) * tab_stop;
        s = tab + 1;
    }
    return column;
}

}  // namespace

std::uint64_t rule_column(const diagnostics& d, std::uint64_t lineno, const char* at)
{
    const diagnostics::paragraph* p = paragraph_of(d, lineno);
    if (!p)
        return 1;
    std::uint64_t i = lineno - p->firstline;
    for (const auto& [text, bounds] : {std::pair(p->text, p->bounds), std::pair(p->raw, p->rawbounds)})
        if (within(text, bounds, i, at))
            return columns_of(text + bounds[i], std::size_t(at - (text + bounds[i])), p->characters) + 1;
    return 1;
}

void hold_expanded(diagnostics& d, const node* p)
{
    auto k = std::lower_bound(d.paragraphs.begin(), d.paragraphs.end(), p->firstline,
                              [](const diagnostics::paragraph& q, std::uint64_t l) { return q.firstline < l; });
    if (k != d.paragraphs.end() && k->firstline == p->firstline) {
        k->text = p->text;
        k->bounds = p->bounds;
    }
}

std::uint64_t column_of(const diagnostics& d, std::uint64_t lineno, const char* at)
{
    const diagnostics::paragraph* p = paragraph_of(d, lineno);
    if (!p)
        return 1;
    std::uint64_t i = lineno - p->firstline;
    if (within(p->raw, p->rawbounds, i, at))
        return std::uint64_t(at - (p->raw + p->rawbounds[i])) + 1;
    if (p->text == p->raw || !within(p->text, p->bounds, i, at))
        return 1;
    std::uint64_t offset = std::uint64_t(at - (p->text + p->bounds[i]));
    const char* raw = p->raw + p->rawbounds[i];
    std::size_t n = p->rawbounds[i + 1] - p->rawbounds[i] - 1;
    return raw_offset(raw, n, offset, p->characters) + 1;
}

void report(diagnostics& d, std::uint64_t lineno, const char* at, const char* code, std::string message)
{
    if (d.stopped)
        return;
    d.reports.push_back({lineno, column_of(d, lineno, at), code, std::move(message)});
}

int hand_on_all_before(diagnostics& d, std::uint64_t line)
{
    auto held = std::upper_bound(d.paragraphs.begin(), d.paragraphs.end(), line,
                                 [](std::uint64_t l, const diagnostics::paragraph& p) { return l <= p.firstline; });
    d.paragraphs.erase(d.paragraphs.begin(), held);
    if (d.reports.empty())
        return 0;
    auto place = [](const diagnostics::pending& a, const diagnostics::pending& b) {
        if (a.line != b.line)
            return a.line < b.line;
        if (a.column != b.column)
            return a.column < b.column;
        return std::strcmp(a.code, b.code) < 0;
    };
    auto due = std::partition(d.reports.begin(), d.reports.end(),
                              [&](const diagnostics::pending& r) { return r.line < line; });
    std::sort(d.reports.begin(), due, place);
    for (auto r = d.reports.begin(); r != due && !d.stopped; ++r) {
        if (r != d.reports.begin() && !place(r[-1], *r))
            continue;  // the same place and code, reported again
        d.stopped = d.report(d.context, diagnostic{r->line, r->column, r->code, r->message.c_str()});
    }
    d.reports.erase(d.reports.begin(), due);
    return d.stopped;
}

std::string decimal(std::uint64_t n)
{
    char digits[20];
    return std::string(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
}

namespace {

// "U+" or "0x" and the hex digits of b, at least four for a code point.
std::string hex(const char* prefix, unsigned b, int digits)
{
    std::string text = prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4)
        text += "0123456789ABCDEF"[(b >> shift) & 0xf];
    return text;
}

}  // namespace

std::string quoted_character(const char* s, const char* e)
{
    auto b = static_cast<unsigned char>(*s);
    if (b >= 0x20 && b < 0x7f)
        return std::string("'") + char(b) + "'";
    if (b < 0x80)
        return hex("U+", b, 4);
    character c = character_at(reinterpret_cast<const unsigned char*>(s), reinterpret_cast<const unsigned char*>(e));
    if (c.length == 1)
        return hex("the byte 0x", b, 2);
    // A C1 control, U+0080 to U+009F, shows nothing.
    if (c.length == 2 && b == 0xc2 && static_cast<unsigned char>(s[1]) < 0xa0)
        return hex("U+", static_cast<unsigned char>(s[1]), 4);
    return "'" + std::string(s, c.length) + "'";
}
