// SPDX-License-Identifier: MIT
#include "html_check.h"

#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace {

// What an element may hold. A flow element holds block elements, or the bare
// text of its only paragraph, never both.
enum class content { text, flow, items, rows, cells };

struct element {
    std::string_view name;
    content holds;
};

// The block elements; every tag of them is written with a newline after it,
// except the opening tag of a text block.
constexpr element blocks[] = {
    {"p", content::text}, {"h1", content::text}, {"h2", content::text}, {"h3", content::text},
    {"ul", content::items}, {"ol", content::items}, {"li", content::flow}, {"blockquote", content::flow},
    {"table", content::rows}, {"tr", content::cells}, {"th", content::flow}, {"td", content::flow},
};

// Inline elements that come in pairs; "a" is opened with its address.
enum inline_kind { strong, em, cite, anchor, ninline };
constexpr std::string_view inline_names[ninline] = {"strong", "em", "cite", "a"};

// An open block element and what it has held so far.
struct open_block {
    const element* e = nullptr;
    bool hasblocks = false;
    bool hastext = false;
    std::size_t children = 0;
    std::size_t firstrowcells = 0;  // of a table: the cells of its header row
    bool cellsareheaders = false;   // of a row: its first cell was a "th"
    std::size_t inlinebase = 0;     // the open inline elements when it opened
};

// A letter as lower case, as a browser reads a scheme.
char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c;
}

bool starts_with_ignoring_case(std::string_view s, std::string_view prefix)
{
    if (s.size() < prefix.size())
        return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (lower(s[i]) != prefix[i])
            return false;
    return true;
}

// The scheme of an attribute's value as a browser reads it, lower case, or
// empty for a relative address: entities decoded; C0 controls and spaces at
// either end dropped, tabs and line ends dropped everywhere; then a letter
// followed by letters, digits, "+", "-" and ".", up to a ":". rest is set to
// what follows the ":".
std::string browser_scheme(std::string_view value, std::string& rest)
{
    std::string url;
    for (std::size_t i = 0; i < value.size(); ++i) {
        char c = value[i];
        if (c == '&') {
            for (auto [entity, text] : {std::pair{'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}})
                if (value.substr(i).starts_with(text)) {
                    c = entity;
                    i += std::string_view(text).size() - 1;
                    break;
                }
        }
        if (c != '\t' && c != '\n' && c != '\r')
            url += c;
    }
    auto edge = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
    while (!url.empty() && edge(url.front()))
        url.erase(url.begin());
    while (!url.empty() && edge(url.back()))
        url.pop_back();
    std::string scheme;
    for (std::size_t i = 0; i < url.size(); ++i) {
        char c = lower(url[i]);
        bool letter = c >= 'a' && c <= 'z';
        if (c == ':' && i > 0) {
            rest = url.substr(i + 1);
            return scheme;
        }
        if (!(letter || (i > 0 && ((c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))))
            return "";
        scheme += c;
    }
    return "";
}

// True when a browser would follow the address, or load the image source,
// value only with a scheme that safe links allow.
bool safe_address(std::string_view value, bool image)
{
    std::string rest;
    std::string scheme = browser_scheme(value, rest);
    if (scheme.empty() || scheme == "http" || scheme == "https" || scheme == "ftp" || scheme == "mailto")
        return true;
    if (!image || scheme != "data")
        return false;
    for (std::string_view type : {"image/png", "image/gif", "image/jpeg", "image/webp"})
        if (starts_with_ignoring_case(rest, type) && rest.size() > type.size() &&
            (rest[type.size()] == ';' || rest[type.size()] == ','))
            return true;
    return false;
}

struct checker {
    std::string_view s;
    bool safelinks = false;
    bool ids = false;
    bool lines = false;
    std::unordered_set<std::string_view> given;  // the ids so far
    std::size_t at = 0;
    std::vector<open_block> stack;
    std::vector<int> inlines;  // the open inline elements, innermost last
    html_fault fault{nullptr, 0};

    bool fail(const char* what, std::size_t where)
    {
        if (!fault.what)
            fault = {what, where};
        return false;
    }

    bool next_is(std::string_view literal) const { return s.substr(at, literal.size()) == literal; }

    bool take(std::string_view literal)
    {
        if (!next_is(literal))
            return false;
        at += literal.size();
        return true;
    }

    content context() const { return stack.empty() ? content::flow : stack.back().e->holds; }

    // Escaped text up to the next "<", or up to the closing quote of an
    // attribute value.
    bool escaped_text(bool attribute)
    {
        while (at < s.size()) {
            char c = s[at];
            if (c == '<' && !attribute)
                return true;
            if (c == '"' && attribute)
                return true;
            if (c == '<' || c == '>' || c == '"')
                return fail("a raw <, > or \" in text or an attribute value", at);
            if (c == '\0')
                return fail("a NUL byte", at);
            if (c == '\n')
                return fail("a newline that follows no block tag", at);
            if (c == '&' && !(take("&amp;") || take("&lt;") || take("&gt;") || take("&quot;")))
                return fail("an & that starts no entity", at);
            if (c != '&')
                ++at;
        }
        return !attribute || fail("an attribute value without its closing quote", at);
    }

    bool attribute_value(std::string_view after)
    {
        std::size_t start = at;
        if (!escaped_text(true))
            return false;
        if (!take(after))
            return fail("an attribute value not closed as the writer closes it", start);
        return true;
    }

    // An address, href or src, then what follows it.
    bool address_value(std::string_view after, bool image)
    {
        std::size_t start = at;
        if (!attribute_value(after))
            return false;
        if (safelinks && !safe_address(s.substr(start, at - after.size() - start), image))
            return fail("an address with a scheme that safe links do not allow", start);
        return true;
    }

    // Inline content is allowed in a text block, or bare in a flow element
    // that holds no block element.
    bool inline_here(std::size_t where)
    {
        if (stack.empty() || (context() != content::text && context() != content::flow))
            return fail("text or an inline element outside a paragraph or cell", where);
        open_block& b = stack.back();
        if (b.hasblocks)
            return fail("bare text beside block elements", where);
        b.hastext = true;
        return true;
    }

    bool open_inline(int kind, std::size_t where)
    {
        if (!inline_here(where))
            return false;
        if (kind == anchor)
            for (std::size_t i = stack.back().inlinebase; i < inlines.size(); ++i)
                if (inlines[i] == anchor)
                    return fail("a link inside a link", where);
        inlines.push_back(kind);
        return true;
    }

    // Inline elements nest: a closing tag closes the innermost one.
    bool close_inline(int kind, std::size_t where)
    {
        if (!inline_here(where))
            return false;
        std::size_t base = stack.back().inlinebase;
        if (inlines.size() > base && inlines.back() == kind) {
            inlines.pop_back();
            return true;
        }
        for (std::size_t i = base; i < inlines.size(); ++i)
            if (inlines[i] == kind)
                return fail("an inline element closed while one opened inside it is open", where);
        return fail("an inline element closed that was not open", where);
    }

    bool open_element(const element& e, std::size_t where)
    {
        content c = context();
        bool isitem = e.name == "li";
        bool isrow = e.name == "tr";
        bool iscell = e.name == "th" || e.name == "td";
        if ((c == content::items) != isitem || (c == content::rows) != isrow || (c == content::cells) != iscell ||
            c == content::text)
            return fail("a block element where it cannot stand", where);
        if (!stack.empty()) {
            open_block& parent = stack.back();
            if (parent.hastext)
                return fail("a block element beside bare text", where);
            parent.hasblocks = true;
            if (iscell) {
                bool header = e.name == "th";
                if (parent.children == 0)
                    parent.cellsareheaders = header;
                else if (parent.cellsareheaders != header)
                    return fail("a row that mixes th and td cells", where);
            }
            ++parent.children;
        }
        open_block b;
        b.e = &e;
        b.inlinebase = inlines.size();
        stack.push_back(b);
        return true;
    }

    bool close_element(const element& e, std::size_t where)
    {
        if (stack.empty() || stack.back().e != &e)
            return fail("a closing tag that closes no open element", where);
        if (inlines.size() > stack.back().inlinebase)
            return fail("an inline element left open at the end of its block", where);
        open_block b = stack.back();
        stack.pop_back();
        if ((b.e->holds == content::items || b.e->holds == content::rows || b.e->holds == content::cells) &&
            b.children == 0)
            return fail("an empty list, table or row", where);
        if (b.e->holds == content::cells) {
            open_block& table = stack.back();
            bool header = table.children == 1;
            if (header != b.cellsareheaders)
                return fail("th cells outside the first row, or td cells in it", where);
            if (header)
                table.firstrowcells = b.children;
            else if (b.children != table.firstrowcells)
                return fail("a row whose number of cells differs from the header row's", where);
        }
        return true;
    }

    // The attributes of an opening tag of e that the options ask for, up to
    // its ">"; at is after the element's name.
    bool block_attributes(const element& e)
    {
        bool heading = e.name.size() == 2 && e.name[0] == 'h';
        bool cell = e.name == "th" || e.name == "td";
        if (heading && ids) {
            std::size_t start = at;
            if (!take(" id=\""))
                return fail("a heading without its id", start);
            std::size_t value = at;
            while (at < s.size() && s[at] != '"') {
                char c = s[at];
                if (c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '<' || c == '>' || c == '&')
                    return fail("an id that holds whitespace, <, > or &", at);
                ++at;
            }
            std::string_view id = s.substr(value, at - value);
            if (!take("\""))
                return fail("an attribute value without its closing quote", at);
            if (id.empty())
                return fail("an empty id", value);
            if (!given.insert(id).second)
                return fail("an id that an earlier heading has", value);
        }
        if (lines && !cell) {
            std::size_t start = at;
            if (!take(" data-line=\""))
                return fail("a block element without its data-line", start);
            std::size_t digits = at;
            while (at < s.size() && s[at] >= '0' && s[at] <= '9')
                ++at;
            if (at == digits || s[digits] == '0' || !take("\""))
                return fail("a data-line that is no line number", digits);
        }
        return true;
    }

    bool block_tag(std::size_t where)
    {
        for (const element& e : blocks) {
            std::size_t save = at;
            bool closing = take("</");
            if (closing || take("<")) {
                // A tag cut off before its newline by the fragment's end is
                // read whole, so that the end's own faults are the ones told.
                bool newline = closing || e.holds != content::text;
                if (take(e.name) && (next_is(">") || (!closing && next_is(" ")))) {
                    if (!closing && !block_attributes(e))
                        return false;
                    if (take(">") && (!newline || take("\n") || at == s.size()))
                        return closing ? close_element(e, where) : open_element(e, where);
                }
            }
            at = save;
        }
        return fail("a tag that this program never writes", where);
    }

    bool tag()
    {
        std::size_t where = at;
        for (int k = strong; k < anchor; ++k) {
            std::string_view n = inline_names[k];
            std::size_t save = at;
            if (take("<") && take(n) && take(">"))
                return open_inline(k, where);
            at = save;
            if (take("</") && take(n) && take(">"))
                return close_inline(k, where);
            at = save;
        }
        if (take("<br>"))
            return inline_here(where);
        if (take("</a>"))
            return close_inline(anchor, where);
        if (take("<a href=\""))
            return address_value("\">", false) && open_inline(anchor, where);
        if (take("<img src=\""))
            return address_value("\" alt=\"", true) && attribute_value("\">") && inline_here(where);
        return block_tag(where);
    }

    void run()
    {
        while (at < s.size()) {
            if (s[at] == '<') {
                if (!tag())
                    return;
                continue;
            }
            std::size_t start = at;
            if (!escaped_text(false))
                return;
            if (at > start && !inline_here(start))
                return;
        }
        if (!stack.empty())
            fail("an element left open at the end", s.size());
        else if (!s.empty() && s.back() != '\n')
            fail("output that does not end with a newline", s.size());
    }
};

}  // namespace

html_fault check_html(std::string_view html, bool safelinks)
{
    html_expected expected;
    expected.safelinks = safelinks;
    return check_html(html, expected);
}

html_fault check_html(std::string_view html, const html_expected& expected)
{
    checker c;
    c.s = html;
    c.safelinks = expected.safelinks;
    c.ids = expected.heading_ids;
    c.lines = expected.source_lines;
    c.run();
    return c.fault;
}
