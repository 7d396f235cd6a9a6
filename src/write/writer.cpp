// SPDX-License-Identifier: MIT
#include "write/writer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <new>

#include "read/classify.h"
#include "write/inline.h"
#include "base/kernels.h"

void scratch_buffer::release::operator()(char* p) const
{
    std::free(p);
}

writer::writer(write_function* write, void* context) : out(write, context) {}

namespace {

char* with_room(scratch_buffer& b, std::size_t n)
{
    if (n > b.size) {
        void* p = std::realloc(b.bytes.get(), n);
        if (!p)
            throw std::bad_alloc();
        (void)b.bytes.release();
        b.bytes.reset(static_cast<char*>(p));
        b.size = n;
    }
    return b.bytes.get();
}

// The room that the escaped text of n bytes may take: every byte an entity,
// and the bytes that escaping writes past its end.
constexpr std::size_t worst_case(std::size_t n)
{
    return longest_entity * n + escape_overrun;
}

// without_edge_blanks for a text that begins or ends with a blank.
[[gnu::noinline]] line trim_edge_blanks(line text)
{
    char* b = text.data();
    char* e = b + text.size();
    for (;;) {
        b += leading_spaces(b, std::size_t(e - b));
        if (b == e || *b != '\n')
            break;
        ++b;
    }
    for (;;) {
        e -= trailing_spaces(b, std::size_t(e - b));
        if (e == b || e[-1] != '\n')
            break;
        --e;
    }
    return line(b, e);
}

// The text without the blanks at either end.
[[gnu::always_inline]] inline line without_edge_blanks(line text)
{
    if (text.empty() || (!is_blank(text.front()) && !is_blank(text.back())))
        return text;  // most texts
    return trim_edge_blanks(text);
}

// Escapes text, which neither begins nor ends with a blank, to o; sets
// markup when it holds markup characters. Returns the end of what it wrote.
[[gnu::always_inline]] inline char* escape(line text, char* o, bool& markup)
{
    const auto* s = reinterpret_cast<const unsigned char*>(text.data());
    // Short texts, as most cells are, are escaped right here, without a call.
    if (text.size() <= sizeof(narrow_vector))
        return escape_text_in<narrow_vector>(s, text.size(), o, markup);
    return escape_text(s, text.size(), o, markup);
}

// The lines of p as one run, as they lie (node::bounds) or, where p sees
// them through a column window, copied together into the join buffer with
// the slack that escaping reads around them; none when that run is longer
// than limit.
[[gnu::always_inline]] inline line one_run(writer& w, const node* p, std::size_t limit)
{
    const column_window* window = p->window;
    if (!window || p->nlines == 1) {
        line text = !window                     ? stored_run(p, 0, p->nlines)
                    : window == &sliced_lines ? p->slices[0]
                                              : line_at(p, 0);
        return text.size() <= limit ? text : line();
    }
    std::size_t n = 0;
    for (std::uint64_t i = 0; i < p->nlines; ++i)
        n += line_at(p, i).size() + 1;
    if (n > limit)
        return line();
    char* o = with_room(w.joined, line_slack_before + n + line_slack);
    *o++ = '\n';
    char* start = o;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = line_at(p, i);
        std::memcpy(o, l.data(), l.size());
        o += l.size();
        *o++ = '\n';
    }
    return line(start, o - 1);
}

// Escapes the lines of p one by one into the escape buffer, sized for the
// most that they can become, the runs of spaces and line ends made single
// spaces. Returns the length of the escaped text.
std::size_t escape_lines(writer& w, const node* p, bool& markup)
{
    std::size_t room = escape_overrun;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = line_at(p, i);
        room += escaped_length(l.data(), l.size()) + 1;
    }
    char* base = with_room(w.escaped, room);
    char* o = base;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line words = without_edge_blanks(line_at(p, i));
        if (words.empty())
            continue;  // a line of spaces
        if (o != base)
            *o++ = ' ';
        o = escape(words, o, markup);
    }
    return std::size_t(o - base);
}

// The longest text whose escaping fits the output buffer at its worst.
static_assert(output_buffer_size > escape_overrun + longest_entity);
constexpr std::size_t longest_text = (output_buffer_size - escape_overrun) / longest_entity;

// Writes the words of a text paragraph, escaped, on one line, separated by
// single spaces; no element around them and no line end after them. The
// text is escaped as one run, line ends and all, straight into the output
// buffer; only a text too long for that buffer is escaped line by line.
void write_text(writer& w, const node* p)
{
    output& out = w.out;
    bool markup = false;
    line text = one_run(w, p, longest_text);
    if (text.data()) {
        text = without_edge_blanks(text);
        char* o = room_for(out, worst_case(text.size()));
        std::size_t n = std::size_t(escape(text, o, markup) - o);
        if (!markup) {
            out.used += n;
            return;
        }
        // The words are written from a copy, as writing them moves the
        // output buffer past where they were escaped.
        char* copy = static_cast<char*>(std::memcpy(with_room(w.escaped, n + widest_vector), o, n));
        write_words(out, copy, copy + n, w.wordflags);
        return;
    }
    std::size_t n = escape_lines(w, p, markup);
    const char* s = w.escaped.bytes.get();
    if (markup)
        write_words(out, s, s + n, w.wordflags);
    else
        put(out, s, n);
}

// The first byte of the word of p after k words, and the index of its
// line: a word of p's escaped text where p's lines hold it.
struct word_place {
    std::uint64_t line;
    const char* at;
};

word_place word_in_lines(const node* p, std::size_t k)
{
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = line_at(p, i);
        for (std::size_t j = 0; j < l.size();) {
            if (l[j] == ' ') {
                ++j;
                continue;
            }
            if (k-- == 0)
                return {i, l.data() + j};
            while (j < l.size() && l[j] != ' ')
                ++j;
        }
    }
    return {0, nullptr};
}

// write_text with diagnostics: what the markup did that the author may not
// have meant is reported at the words of p that did it.
[[gnu::noinline]] void write_text_noting(writer& w, const node* p)
{
    // Every text paragraph that is no list item comes here once, of the
    // document and of cells alike, its first line as classify_paragraph
    // left it.
    report_marker_near_miss(*w.diag, p);
    output& out = w.out;
    bool markup = false;
    std::vector<word_note> notes;
    const char* s;  // the escaped text, as write_text makes it
    std::size_t n;
    line text = one_run(w, p, longest_text);
    if (text.data()) {
        text = without_edge_blanks(text);
        char* o = room_for(out, worst_case(text.size()));
        n = std::size_t(escape(text, o, markup) - o);
        s = o;
        if (markup) {
            char* copy = static_cast<char*>(std::memcpy(with_room(w.escaped, n + widest_vector), o, n));
            write_words_noting(out, copy, copy + n, w.wordflags, notes);
            s = copy;
        } else {
            out.used += n;  // nothing is put after it while its notes are made
            if (!p->nobracket)
                note_markdown_links(s, s + n, notes);
        }
    } else {
        n = escape_lines(w, p, markup);
        s = w.escaped.bytes.get();
        if (markup) {
            write_words_noting(out, s, s + n, w.wordflags, notes);
        } else {
            if (!p->nobracket)
                note_markdown_links(s, s + n, notes);
            put(out, s, n);
        }
    }
    for (const word_note& note : notes) {
        // The words of the escaped text lie one space apart, as they follow
        // one another in p's lines.
        word_place place = word_in_lines(p, std::size_t(std::count(s, note.word, ' ')));
        report(*w.diag, p->firstline + place.line, place.at, note.code, note.message);
    }
}

// write_text, or with diagnostics write_text_noting: the walks with
// attributes look at it.
template <bool attributes>
[[gnu::always_inline]] inline void write_paragraph_text(writer& w, const node* p)
{
    if constexpr (attributes) {
        if (w.diag) [[unlikely]] {
            write_text_noting(w, p);
            return;
        }
    }
    write_text(w, p);
}

constexpr element_name tag_p = "p";
constexpr element_name heading_tags[4] = {"", "h1", "h2", "h3"};

// The length of an element name: the index of its first NUL byte, found in
// one vector.
inline std::size_t name_length(const char* tag)
{
    static_assert(element_name_size == sizeof(narrow_vector));
    narrow_vector name;
    load_vector(name, tag);
    return std::size_t(std::countr_zero(lane_bits(narrow_vector(name == 0))));
}

// Inlined, so that the sizes of the fixed parts are known where it is used.
[[gnu::always_inline]] inline void put_tag(output& out, std::string_view opening, const char* tag, std::string_view closing)
{
    static_assert(2 + element_name_size + 2 <= output_buffer_size);
    char* o = room_for(out, opening.size() + element_name_size + closing.size());
    std::memcpy(o, opening.data(), opening.size());
    o += opening.size();
    std::memcpy(o, tag, element_name_size);
    o += name_length(tag);
    std::memcpy(o, closing.data(), closing.size());
    out.used = std::size_t(o + closing.size() - out.buffer.get());
}

// Writes the opening tag of an element of p, with the attributes that the
// options ask for: a heading's id, and with source lines the line where p's
// text starts, where lined tells it takes one. closing follows.
[[gnu::noinline]] void put_opening(writer& w, const char* name, const node* p, bool lined, std::string_view closing)
{
    output& out = w.out;
    char* o = room_for(out, 1 + element_name_size);
    *o = '<';
    std::memcpy(o + 1, name, element_name_size);
    out.used += 1 + name_length(name);
    if (w.headingids && !p->tag && p->heading) {
        put(out, " id=\"");
        put(out, next_heading_id(w.ids, line_at(p, 0)));
        put(out, '"');
    }
    if (w.sourcelines && lined) {
        // The attribute in one piece, its digits copied as a whole buffer
        // (of which the bytes past them are written over after).
        constexpr std::string_view attribute = " data-line=\"";
        char digits[20];
        std::size_t ndigits = std::size_t(std::to_chars(digits, std::end(digits), p->firstline).ptr - digits);
        o = room_for(out, attribute.size() + sizeof digits + 1);
        std::memcpy(o, attribute.data(), attribute.size());
        std::memcpy(o + attribute.size(), digits, sizeof digits);
        o[attribute.size() + ndigits] = '"';
        out.used += attribute.size() + ndigits + 1;
    }
    put(out, closing);
}

// The opening tag of p's element, the container's or the paragraph's name;
// every element but a table cell takes a line. The walks come in two
// versions, with attributes and without, so that the one that most
// conversions take looks at no option at each element.
template <bool attributes>
[[gnu::always_inline]] inline void open_element(writer& w, const char* name, const node* p, std::string_view closing)
{
    if constexpr (attributes) {
        // The walk with attributes also writes with diagnostics alone, and
        // most elements take no id, and cells no line.
        bool lined = p->tag != tag_td && p->tag != tag_th;
        if ((w.sourcelines && lined) || (w.headingids && !p->tag && p->heading)) {
            put_opening(w, name, p, lined, closing);
            return;
        }
    }
    put_tag(w.out, "<", name, closing);
}

template <bool attributes>
void write_text_paragraph(writer& w, const node* p, bool singlechild)
{
    if (p->nlines == 0)
        return;
    const char* element = p->heading ? heading_tags[p->heading] : singlechild ? nullptr : tag_p;
    if (!element) {
        write_paragraph_text<attributes>(w, p);
        return;
    }
    open_element<attributes>(w, element, p, ">");
    write_paragraph_text<attributes>(w, p);
    put_tag(w.out, "</", element, ">\n");
}

// Whether a container whose children start at first is written whole by
// write_whole: it has no child, or one text paragraph of one line, not a
// heading, as most cells hold.
inline bool is_plain(const node* first)
{
    return !first || (first->next == nullptr && !first->tag && first->nlines == 1 && !first->heading);
}

// Writes the element of the container p (none for a cell that is not yet a
// node, whose tag is given) around the content from first, which is plain:
// that text bare, or nothing.
template <bool attributes>
[[gnu::always_inline]] inline void write_plain(writer& w, element tag, const node* p, const node* first)
{
    if (p)
        open_element<attributes>(w, element_names[tag], p, ">\n");
    else
        put_tag(w.out, "<", element_names[tag], ">\n");
    if (first)
        write_paragraph_text<attributes>(w, first);
    put_tag(w.out, "</", element_names[tag], ">\n");
}

// Writes the container p whole when its content is plain, and else its
// opening tag. Returns whether that wrote all of p.
template <bool attributes>
inline bool write_whole(writer& w, const node* p)
{
    if (is_plain(p->children)) {
        write_plain<attributes>(w, p->tag, p, p->children);
        return true;
    }
    open_element<attributes>(w, element_names[p->tag], p, ">\n");
    return false;
}

// Leaves the container p, whose opening tag is written, open: its children
// are walked next.
inline void open_container(writer& w, node* p)
{
    w.open.push_back(p);
    w.singlechild = !p->children->next;
    w.at = p->children;
}

// Writes from where the walk stands until it stops. Each version is a
// function of its own, so that walk adds nothing to the version it calls.
template <bool attributes>
[[gnu::noinline]] const node* walk_in(writer& w)
{
    output& out = w.out;
    for (;;) {
        while (node* p = w.at) {
            if (out.error)
                return nullptr;
            if (!p->tag) {
                write_text_paragraph<attributes>(w, p, w.singlechild);
                w.at = p->next;
                continue;
            }
            if (p->tag == tag_table) {
                open_element<attributes>(w, element_names[p->tag], p, ">\n");
                w.open.push_back(p);
                return p;
            }
            if (write_whole<attributes>(w, p))
                w.at = p->next;
            else
                open_container(w, p);
        }
        node* p = w.open.back();
        w.open.pop_back();
        if (!p)
            return nullptr;
        put_tag(out, "</", element_names[p->tag], ">\n");
        w.at = p->next;
        w.singlechild = false;  // a list with a node after its first has more than one
    }
}

inline const node* walk(writer& w)
{
    return w.attributes ? walk_in<true>(w) : walk_in<false>(w);
}

}  // namespace

const node* write_list(writer& w, node* first)
{
    w.open.clear();
    w.open.push_back(nullptr);
    w.at = first;
    w.singlechild = false;
    return walk(w);
}

bool write_plain_cell(writer& w, element tag, const node* content)
{
    if (!is_plain(content))
        return false;
    // A cell's tag takes no attribute.
    if (w.attributes)
        write_plain<true>(w, tag, nullptr, content);
    else
        write_plain<false>(w, tag, nullptr, content);
    return true;
}

const node* write_cell(writer& w, node* cell)
{
    if (w.attributes ? write_whole<true>(w, cell) : write_whole<false>(w, cell))
        return nullptr;
    w.open.push_back(nullptr);
    open_container(w, cell);
    return walk(w);
}

const node* write_after_table(writer& w)
{
    w.at = nullptr;  // the table's rows are written: the table is closed next
    return walk(w);
}

void write_row_start(writer& w, const node* row)
{
    if (w.attributes)
        open_element<true>(w, element_names[row->tag], row, ">\n");
    else
        open_element<false>(w, element_names[row->tag], row, ">\n");
}

void write_row_end(writer& w, const node* row)
{
    put_tag(w.out, "</", element_names[row->tag], ">\n");
}
