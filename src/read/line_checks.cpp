// SPDX-License-Identifier: MIT
#include "read/line_checks.h"

#include <algorithm>

#include "base/columns.h"
#include "base/kernels.h"

namespace {

// The first of each paragraph, and how many more lines hold one.
struct first_place {
    std::uint64_t line = 0;  // of p, from 0
    const char* at = nullptr;
    const char* end = nullptr;  // of its line
    std::uint64_t more = 0;
    std::uint64_t lastline = 0;

    void note(std::uint64_t i, const char* where, const char* lineend)
    {
        if (!at) {
            line = lastline = i;
            at = where;
            end = lineend;
        } else if (i != lastline) {
            ++more;
            lastline = i;
        }
    }
};

std::string more_lines(std::uint64_t more)
{
    if (more == 0)
        return "";
    return " (" + decimal(more) + (more == 1 ? " more line" : " more lines") + " of this paragraph hold one)";
}

void report_first(diagnostics& d, const node* p, const first_place& f, const char* code, const std::string& message)
{
    report(d, p->firstline + f.line, f.at, code, message + more_lines(f.more));
}

// Control characters, and the controls U+0080 to U+009F. Returns whether
// a line holds a ']', which find_control finds too.
[[gnu::always_inline]] inline bool report_controls(diagnostics& d, const node* p)
{
    line run = stored_run(p, 0, p->nlines);
    const char* s = run.data();
    const char* e = s + run.size();
    first_place f;
    bool bracket = false;
    std::uint64_t i = 0;  // the line of the byte looked at
    for (const char* c = s + find_control(s, run.size()); c < e; c += 1 + find_control(c + 1, std::size_t(e - c - 1))) {
        auto b = static_cast<unsigned char>(*c);
        if (b == ']') {
            bracket = true;
            continue;
        }
        if (b == '\f' || b == '\r')
            continue;  // text in HTML
        if (b == 0xc2 && !(c + 1 < e && static_cast<unsigned char>(c[1]) >= 0x80 && static_cast<unsigned char>(c[1]) < 0xa0))
            continue;
        while (c >= p->text + p->bounds[i + 1])
            ++i;
        f.note(i, c, e);
    }
    if (f.at)
        report_first(d, p, f, "control-character",
                     quoted_character(f.at, f.end) + " is a control character, which HTML does not allow in text: remove it");
    return bracket;
}

// Bytes that are no UTF-8, where the paragraph counts characters.
void report_invalid_utf8(diagnostics& d, const node* p)
{
    first_place f;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = stored_line(p, i);
        if (!has_high_byte(l.data(), l.size()))
            continue;
        const auto* s = reinterpret_cast<const unsigned char*>(l.data());
        const auto* e = s + l.size();
        for (const auto* c = s; c < e;) {
            character ch = character_at(c, e);
            if (*c >= 0x80 && ch.length == 1) {
                f.note(i, reinterpret_cast<const char*>(c), reinterpret_cast<const char*>(e));
                break;
            }
            c += ch.length;
        }
    }
    if (f.at)
        report_first(d, p, f, "invalid-utf-8",
                     quoted_character(f.at, f.end) +
                         " is not UTF-8, so columns of characters count it as one column: save the text as UTF-8");
}

// Indentation that holds a space before a tab.
void report_tab_after_spaces(diagnostics& d, const node* p)
{
    first_place f;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = stored_line(p, i);
        bool space = false;
        for (std::size_t k = 0; k < l.size() && (l[k] == ' ' || l[k] == '\t'); ++k) {
            if (l[k] == ' ') {
                space = true;
            } else if (space) {
                f.note(i, l.data() + k, l.data() + l.size());
                break;
            }
        }
    }
    if (f.at)
        report_first(d, p, f, "tab-after-spaces",
                 "a tab after spaces in the indentation: it goes to the next multiple of 8 columns, which an editor "
                 "with other tab stops shows elsewhere, and the indentation decides lists and quotes; indent with "
                 "spaces alone or tabs alone");
}

}  // namespace

bool report_lines(diagnostics& d, const node* p)
{
    bool bracket = report_controls(d, p);
    if (p->characters)
        report_invalid_utf8(d, p);
    if (p->tabs)
        report_tab_after_spaces(d, p);
    return bracket;
}
