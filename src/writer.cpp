#include "writer.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "vectors.h"

namespace {

constexpr std::size_t output_buffer_size = std::size_t(1) << 18;

void write_block(output& out, const char* s, std::size_t n)
{
    if (out.error || n == 0)
        return;
    if (std::fwrite(s, 1, n, out.stream) != n)
        out.error = errno ? errno : EIO;
}

void write_buffer(output& out)
{
    write_block(out, out.buffer, out.used);
    out.used = 0;
}

void spill(output& out, const char* s, std::size_t n)
{
    write_buffer(out);
    if (n >= output_buffer_size) {
        write_block(out, s, n);
        return;
    }
    std::memcpy(out.buffer, s, n);
    out.used = n;
}

inline void put(output& out, const char* s, std::size_t n)
{
    if (n > output_buffer_size - out.used) {
        spill(out, s, n);
        return;
    }
    std::memcpy(out.buffer + out.used, s, n);
    out.used += n;
}

inline void put(output& out, std::string_view s)
{
    put(out, s.data(), s.size());
}

inline void put(output& out, char c)
{
    if (out.used == output_buffer_size)
        write_buffer(out);
    out.buffer[out.used++] = c;
}

// What escaping does to a byte: 0 copies it, 1 is a space (it ends a word),
// and 2 to 5 name its entity.
enum : unsigned char { copied, word_end, quot, amp, lt, gt };

struct byte_classes {
    unsigned char of[256] = {};
    constexpr byte_classes()
    {
        of[static_cast<unsigned char>(' ')] = word_end;
        of[static_cast<unsigned char>('"')] = quot;
        of[static_cast<unsigned char>('&')] = amp;
        of[static_cast<unsigned char>('<')] = lt;
        of[static_cast<unsigned char>('>')] = gt;
    }
};
constexpr byte_classes byte_class;

// The entity of each class from quot on, in eight bytes so that it is stored
// with one fixed copy, and its length.
struct entity {
    char text[8];
    std::size_t length;
};
constexpr entity entities[] = {{"", 0}, {"", 0}, {"&quot;", 6}, {"&amp;", 5}, {"&lt;", 4}, {"&gt;", 4}};
constexpr std::size_t longest_entity = 6;

std::size_t escaped_length(line l)
{
    std::size_t n = 0;
    for (char c : l) {
        unsigned char k = byte_class.of[static_cast<unsigned char>(c)];
        n += k >= quot ? entities[k].length : 1;
    }
    return n;
}

// The escape buffer, shared by every paragraph: made on first use, it only
// grows (without clearing what it gains), and what one paragraph leaves in it
// the next overwrites.
struct escape_buffer {
    char* bytes = nullptr;
    std::size_t size = 0;

    ~escape_buffer() { std::free(bytes); }

    char* with_room(std::size_t n)
    {
        if (n > size) {
            void* p = std::realloc(bytes, n);
            if (!p)
                throw std::bad_alloc();
            bytes = static_cast<char*>(p);
            size = n;
        }
        return bytes;
    }
};
escape_buffer escaped;

// The characters that markup words are made of: every token is one of them
// three times, and an address prefix holds "/".
constexpr std::string_view markup_characters = "\\*/#|_";

// A word that begins with a web or file-transfer address prefix.
bool is_address(std::string_view w)
{
    return w.starts_with("http://") || w.starts_with("ftp://");
}

// True when the word is something write_words treats differently from plain
// text: a token or an address.
bool may_be_markup(std::string_view w)
{
    if (w.size() == 3)
        return markup_characters.find(w[0]) != std::string_view::npos && w[1] == w[0] && w[2] == w[0];
    return is_address(w);
}

// Escaping is the one pass over every byte of the text that the writer
// makes, in vectors, as wide as the processor has them. The bytes it looks
// for are those that escaping changes, the space, the line end, and
// markup_characters.

// Each byte the passes look for, in every lane of a vector of type V, kept
// in memory: the comparisons read them from there, which costs less than
// making them afresh in every block.
template <class V>
struct lane_constants {
    V quote, ampersand, less, greater, space, newline;
    static constexpr std::size_t nmarkup = 6;
    static_assert(nmarkup == markup_characters.size());
    V markup[nmarkup];  // markup_characters

    lane_constants()
    {
        for (std::size_t i = 0; i < sizeof(V); ++i) {
            quote[i] = '"';
            ampersand[i] = '&';
            less[i] = '<';
            greater[i] = '>';
            space[i] = ' ';
            newline[i] = '\n';
            for (std::size_t k = 0; k < nmarkup; ++k)
                markup[k][i] = static_cast<unsigned char>(markup_characters[k]);
        }
    }
};
template <class V>
const lane_constants<V> lanes;

// Marks in found, as 0xff, the bytes of c that markup words are made of.
template <class V>
[[gnu::always_inline]] inline void mark_markup_bytes(V& found, const V& c)
{
    const V* m = lanes<V>.markup;
    found |= (c == m[0]) | (c == m[1]) | (c == m[2]) | (c == m[3]) | (c == m[4]) | (c == m[5]);
}

// Marks in found the bytes of the block at s, whose bytes are c, that
// escaping changes: those that become entities, and the spaces and line ends
// that follow a space or a line end. Sets c's line ends to spaces.
template <class V>
[[gnu::always_inline]] inline void mark_escaping_bytes(V& found, V& c, const unsigned char* s)
{
    const lane_constants<V>& k = lanes<V>;
    V previous;
    load_vector(previous, s - 1);
    V newline = c == k.newline;
    found |= (c == k.ampersand) | (c == k.less) | (c == k.greater) | (c == k.quote) |
             ((newline | (c == k.space)) & ((previous == k.space) | (previous == k.newline)));
    c ^= newline & (k.newline ^ k.space);
}

// The text without the spaces and line ends at either end.
inline line without_edge_blanks(line text)
{
    if (text.empty())
        return text;
    char* b = text.data();
    char* e = b + text.size();
    auto blank = [](char c) { return c == ' ' || c == '\n'; };
    if (!blank(b[0]) && !blank(e[-1]))
        return text;  // most texts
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

// Escapes the n bytes of the block at s (n at most a block of width bytes,
// and s the first half of two blocks' room), whose bytes that need work are
// marked in special: entities, and spaces after a space, which go. The runs
// between them are copied with whole blocks, which write past the end into
// room that the escaping keeps. Returns the end of what it wrote.
template <std::size_t width>
[[gnu::always_inline]] inline char* escape_block(const unsigned char* s, std::size_t n, std::uint32_t special, char* o)
{
    std::size_t from = 0;
    while (special) {
        std::size_t k = std::size_t(std::countr_zero(special));
        special &= special - 1;
        std::memcpy(o, s + from, width);
        o += k - from;
        unsigned char e = byte_class.of[s[k]];
        if (e != word_end) {
            std::memcpy(o, entities[e].text, sizeof entities[e].text);
            o += entities[e].length;
        }
        from = k + 1;
    }
    std::memcpy(o, s + from, width);
    return o + (n - from);
}

// Escapes the n bytes at s, which neither begin nor end with a space or a
// line end, to o, every run of spaces and line ends made one space, and sets
// markup when they hold characters that markup words are made of. A block
// with nothing to escape is copied whole, the short last block too: its bytes
// after the text (the slack of lines) are left out of the check, and what
// they put after the text is written over or not counted, the room for
// escaping having a block to spare. Returns the end of the text written.
template <class V>
[[gnu::always_inline]] inline char* escape_text_in(const unsigned char* s, std::size_t n, char* o, bool& markup)
{
    constexpr std::size_t width = sizeof(V);
    V markup_bytes{};
    // A block with work in it, its line ends made spaces, is escaped from
    // here; the copies of escape_block read past it into the second half,
    // what they put after the text is not counted.
    unsigned char block[2 * width];
    for (std::size_t i = 0; i < n; i += width) {
        V c, escaping{}, block_markup{};
        load_vector(c, s + i);
        mark_markup_bytes(block_markup, c);
        mark_escaping_bytes(escaping, c, s + i);
        std::size_t length = std::min(width, n - i);
        if (length < width) {
            V inside;
            first_lanes(inside, length);
            escaping &= inside;
            block_markup &= inside;
        }
        markup_bytes |= block_markup;
        if (std::uint32_t special = lane_bits(escaping)) {
            std::memcpy(block, &c, width);
            o = escape_block<width>(block, length, special, o);
        } else {
            std::memcpy(o, &c, width);
            o += length;
        }
    }
    markup |= lane_bits(markup_bytes) != 0;
    return o;
}

WITH_VECTOR_VERSIONS(char*, escape_text, (const unsigned char* s, std::size_t n, char* o, bool& markup),
                     (s, n, o, markup))

// The widest block that escaping writes past its text.
constexpr std::size_t escape_overrun = sizeof(wide_vector);

// Room for the escaped text of p and its spaces, and for the whole blocks
// that escaping writes: the worst case when that fits the output buffer, the
// exact length otherwise, so that room grows with the text and not with six
// times its length.
std::size_t escaped_room(const paragraph* p)
{
    std::size_t room = escape_overrun;
    for (std::uint64_t i = 0; i < p->nlines; ++i)
        room += longest_entity * p->lines[i].size() + 1;
    if (room <= output_buffer_size)
        return room;
    room = escape_overrun;
    for (std::uint64_t i = 0; i < p->nlines; ++i)
        room += escaped_length(p->lines[i]) + 1;
    return room;
}

// Escapes the lines of p at base, which has escaped_room(p) bytes, with every
// run of spaces and line ends made one space, and none at either end: the
// paragraph as written when no word is markup. Returns its length; markup is
// set when some word may be markup.
std::size_t escape_paragraph(const paragraph* p, char* base, bool& markup)
{
    char* o = base;
    markup = false;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line words = without_edge_blanks(p->lines[i]);
        if (words.empty())
            continue;  // a line of spaces, or an emptied underline
        if (o != base)
            *o++ = ' ';
        o = escape_text(reinterpret_cast<const unsigned char*>(words.data()), words.size(), o, markup);
    }
    return std::size_t(o - base);
}

// The escaped text of a paragraph: words, separated by single spaces, none
// at the start; a link's text may end in one space, when cutting its
// punctuation emptied its last word. A word is a view into such a text.

struct trigger_bytes {
    bool of[256] = {};
    constexpr trigger_bytes()
    {
        for (char c : markup_characters)
            of[static_cast<unsigned char>(c)] = true;
    }
};
constexpr trigger_bytes trigger;

// The first byte at or after p that a markup word holds, or e. Every token
// is made of such bytes, and every address holds "/". The text is searched
// a vector at a time, its last bytes one by one.
template <class V>
[[gnu::always_inline]] inline const char* find_trigger_in(const char* p, const char* e)
{
    while (std::size_t(e - p) >= sizeof(V)) {
        V c, found{};
        load_vector(c, p);
        mark_markup_bytes(found, c);
        if (std::uint32_t bits = lane_bits(found))
            return p + std::countr_zero(bits);
        p += sizeof c;
    }
    while (p < e && !trigger.of[static_cast<unsigned char>(*p)])
        ++p;
    return p;
}

WITH_VECTOR_VERSIONS(const char*, find_trigger, (const char* p, const char* e), (p, e))

// The word of the text [b, e) that holds the byte at p.
std::string_view word_at(const char* b, const char* e, const char* p)
{
    const char* start = p;
    while (start > b && start[-1] != ' ')
        --start;
    const char* end = p;
    while (end < e && *end != ' ')
        ++end;
    return std::string_view(start, std::size_t(end - start));
}

const char* end_of(std::string_view w)
{
    return w.data() + w.size();
}

// The word after w, which has one; it is empty at the end of a link's text
// that ends in a space.
std::string_view word_after(std::string_view w, const char* e)
{
    const char* start = end_of(w) + 1;
    const char* end = start;
    while (end < e && *end != ' ')
        ++end;
    return std::string_view(start, std::size_t(end - start));
}

// The first word equal to marker after the word w of the text [b, e), or an
// empty view at e when there is none.
std::string_view find_word(const char* b, const char* e, std::string_view w, std::string_view marker)
{
    for (const char* p = end_of(w);;) {
        p = find_trigger(p, e);
        if (p == e)
            return std::string_view(e, 0);
        std::string_view candidate = word_at(b, e, p);
        if (candidate == marker)
            return candidate;
        p = end_of(candidate);
    }
}

// The characters that leave the end of a link's text, to be written after it.
constexpr std::string_view trailing_punctuation = "\"`'.,;:()[]?!";

// Removes one trailing punctuation character from an escaped word, the six
// bytes of "&quot;" counting as one. A word that ends in another entity ends
// in no punctuation. Returns the character removed, or 0.
char cut_trailing_punctuation(std::string_view& w)
{
    if (w.ends_with("&quot;")) {
        w.remove_suffix(6);
        return '"';
    }
    if (w.empty() || w.ends_with("&amp;") || w.ends_with("&lt;") || w.ends_with("&gt;"))
        return 0;
    char c = w.back();
    if (trailing_punctuation.find(c) == std::string_view::npos)
        return 0;
    w.remove_suffix(1);
    return c;
}

void put_anchor(output& out, std::string_view address)
{
    put(out, "<a href=\"");
    put(out, address);
    put(out, "\">");
}

// The opener "|||" of the text [b, e), then the source, the alternative
// text and "|||": the first "|||" after the opener closes it, and with it
// right after the opener, it is the source itself. Returns the end of the
// closing marker, or of the opener when there is none and it is dropped.
const char* write_image(output& out, const char* b, const char* e, std::string_view opener)
{
    std::string_view closing = find_word(b, e, opener, "|||");
    if (closing.data() == e)
        return end_of(opener);
    std::string_view source = word_after(opener, e);
    // Each word of the alternative text is followed by one space, the last
    // one too: the text from after the source up to the closing marker.
    const char* alt = source.data() == closing.data() ? closing.data() : end_of(source) + 1;
    put(out, "<img src=\"");
    put(out, source);
    put(out, "\" alt=\"");
    put(out, alt, std::size_t(closing.data() - alt));
    put(out, "\">");
    return end_of(closing);
}

// Writes the escaped words of the text [b, e), separated by single spaces,
// with their markup: one space after every word but the last.
void write_words(output& out, const char* b, const char* e);

// The opener "___" of the text [b, e), then the link text, "___" and the
// address. The link text is one word at least, so its first word is never
// the closing marker, and an address must follow the closing marker.
// Returns the end of the address, or of the opener when there is no closing
// marker and it is dropped.
const char* write_link(output& out, const char* b, const char* e, std::string_view opener)
{
    if (end_of(opener) == e)
        return end_of(opener);
    std::string_view first = word_after(opener, e);
    if (end_of(first) == e)
        return end_of(opener);
    std::string_view closing = find_word(b, e, first, "___");
    if (closing.data() == e || end_of(closing) == e)
        return end_of(opener);
    std::string_view address = word_after(closing, e);
    put_anchor(out, address);
    // The link text's last word loses its trailing punctuation, which is
    // written after the link.
    const char* text_end = closing.data() - 1;
    std::string_view last = word_at(first.data(), text_end, text_end - 1);
    char moved = cut_trailing_punctuation(last);
    write_words(out, first.data(), end_of(last));
    put(out, "</a>");
    if (moved == '"')
        put(out, "&quot;");
    else if (moved)
        put(out, moved);
    return end_of(address);
}

void put_switch(output& out, bool& on, std::string_view open, std::string_view close)
{
    put(out, on ? close : open);
    on = !on;
}

}  // namespace

output::output(std::FILE* s) : stream(s), buffer(new char[output_buffer_size]) {}

output::~output()
{
    delete[] buffer;
}

int flush_output(output& out)
{
    write_buffer(out);
    if (std::fflush(out.stream) != 0 && !out.error)
        out.error = errno ? errno : EIO;
    return out.error;
}

namespace {

void write_words(output& out, const char* b, const char* e)
{
    bool strong = false, emphasis = false, citation = false;
    const char* plain = b;  // what is not yet written, up to the next markup word
    for (const char* p = find_trigger(b, e); p < e; p = find_trigger(p, e)) {
        std::string_view word = word_at(b, e, p);
        p = end_of(word);
        if (!may_be_markup(word))
            continue;
        // The plain words before it go out as they stand, and so does the
        // space before it; the space after it goes with the next plain words,
        // which is the one space written after each word but the last.
        put(out, plain, std::size_t(word.data() - plain));
        if (word == "\\\\\\")
            put(out, "<br>");
        else if (word == "***")
            put_switch(out, strong, "<strong>", "</strong>");
        else if (word == "///")
            put_switch(out, emphasis, "<em>", "</em>");
        else if (word == "###")
            put_switch(out, citation, "<cite>", "</cite>");
        else if (word == "|||")
            p = write_image(out, b, e, word);
        else if (word == "___")
            p = write_link(out, b, e, word);
        else {
            put_anchor(out, word);
            put(out, word);
            put(out, "</a>");
        }
        plain = p;
    }
    put(out, plain, std::size_t(e - plain));
}

// The paragraph's lines as one run of bytes, line ends between them, when
// they stand one after the other in memory, each ended by its newline, as
// lines read from the input without tabs do. Gives an empty line otherwise.
line contiguous_text(const paragraph* p)
{
    for (std::uint64_t i = 0; i + 1 < p->nlines; ++i) {
        line l = p->lines[i];
        if (p->lines[i + 1].data() != l.data() + l.size() + 1 || l.data()[l.size()] != '\n')
            return line();
    }
    line last = p->lines[p->nlines - 1];
    return line(p->lines[0].data(), last.data() + last.size());
}

// Lines copied one after the other, with line ends between them, so that
// they are escaped as one text.
escape_buffer joining;

// The lines of p as contiguous_text gives them, copied into the join buffer,
// with the byte before and a block after them that escaping reads. Gives an
// empty line when they are longer than limit.
line joined_lines(const paragraph* p, std::size_t limit)
{
    std::size_t n = 0;
    for (std::uint64_t i = 0; i < p->nlines; ++i)
        n += p->lines[i].size() + 1;
    if (n > limit)
        return line();
    char* o = joining.with_room(1 + n + escape_overrun);
    *o++ = '\n';
    char* start = o;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = p->lines[i];
        if (!l.empty())
            o = static_cast<char*>(std::memcpy(o, l.data(), l.size())) + l.size();
        *o++ = '\n';
    }
    return line(start, o - 1);
}

// Writes the escaped words at text, of the given length, with their markup
// when some word may be markup. A text escaped in the output buffer is
// written there already; otherwise it is in the escape buffer.
void write_escaped(output& out, char* text, std::size_t length, bool markup, bool in_output)
{
    if (!markup) {
        if (in_output)
            out.used += length;
        else
            put(out, text, length);
        return;
    }
    // The words are written from the escape buffer, as writing them moves
    // the output buffer past where they were escaped.
    if (in_output)
        text = static_cast<char*>(std::memcpy(escaped.with_room(length), text, length));
    write_words(out, text, text + length);
}

// Writes the words of a text paragraph, escaped, on one line, separated by
// single spaces; no element around them and no line end after them.
void write_text(output& out, paragraph* p)
{
    // The lines are escaped as one text, line ends and all, in the output
    // buffer: as they stand in the input when they stand one after the other
    // there, as most do, or else copied so.
    constexpr std::size_t longest_text = (output_buffer_size - escape_overrun) / longest_entity;
    line text = contiguous_text(p);
    if (text.empty())
        text = joined_lines(p, longest_text);
    bool markup = false;
    if (!text.empty() && text.size() <= longest_text) {
        text = without_edge_blanks(text);
        if (longest_entity * text.size() + escape_overrun > output_buffer_size - out.used)
            write_buffer(out);
        char* o = out.buffer + out.used;
        const auto* s = reinterpret_cast<const unsigned char*>(text.data());
        // Short texts, as most cells are, are escaped right here, without
        // the call.
        char* end = text.size() <= sizeof(narrow_vector) ? escape_text_in<narrow_vector>(s, text.size(), o, markup)
                                                          : escape_text(s, text.size(), o, markup);
        std::size_t length = std::size_t(end - o);
        write_escaped(out, o, length, markup, true);
        return;
    }
    // A long text is escaped line by line, in the output buffer when it fits
    // there.
    std::size_t room = escaped_room(p);
    bool in_output = room <= output_buffer_size;
    if (in_output && room > output_buffer_size - out.used)
        write_buffer(out);
    char* o = in_output ? out.buffer + out.used : escaped.with_room(room);
    std::size_t length = escape_paragraph(p, o, markup);
    write_escaped(out, o, length, markup, in_output);
}

constexpr element_name tag_h1 = "h1";
constexpr element_name tag_h2 = "h2";
constexpr element_name tag_h3 = "h3";
constexpr element_name tag_p = "p";

// "h1", "h2" or "h3" when the paragraph is two lines whose second opens with
// a run of "=", "-" or "~" exactly as long as the first line; else none.
const char* heading_level(const paragraph* p)
{
    if (p->nlines != 2)
        return nullptr;
    std::size_t length = p->lines[0].size();
    line underline = p->lines[1];
    static constexpr struct {
        char c;
        const char* tag;
    } levels[] = {{'=', tag_h1}, {'-', tag_h2}, {'~', tag_h3}};
    for (const auto& level : levels) {
        std::size_t run = 0;
        while (run < underline.size() && underline[run] == level.c)
            ++run;
        if (run == length)
            return level.tag;
    }
    return nullptr;
}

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
    if (output_buffer_size - out.used < opening.size() + element_name_size + closing.size())
        write_buffer(out);
    char* o = out.buffer + out.used;
    std::memcpy(o, opening.data(), opening.size());
    o += opening.size();
    std::memcpy(o, tag, element_name_size);
    o += name_length(tag);
    std::memcpy(o, closing.data(), closing.size());
    out.used = std::size_t(o + closing.size() - out.buffer);
}

void write_text_paragraph(output& out, paragraph* p, bool singlechild)
{
    if (p->nlines == 0)
        return;
    const char* element = heading_level(p);
    if (element)
        p->lines[1] = line();
    else if (!singlechild)
        element = tag_p;
    if (!element) {
        write_text(out, p);
        return;
    }
    put_tag(out, "<", element, ">");
    write_text(out, p);
    put_tag(out, "</", element, ">\n");
}

// Containers whose closing tag is still to be written, innermost last: the
// tree is walked without recursion, so nesting is limited only by memory.
std::vector<paragraph*> open_containers;

}  // namespace

void write_paragraphs(output& out, paragraph* p, bool singlechild)
{
    std::size_t base = open_containers.size();
    for (;;) {
        while (p) {
            if (!p->tag) {
                write_text_paragraph(out, p, singlechild);
                p = p->next;
                continue;
            }
            put_tag(out, "<", p->tag, ">\n");
            if (paragraph* only = p->children; only && !only->next && !only->tag && only->nlines == 1) {
                // A one-line paragraph alone in its container, as most cells
                // hold: no heading, and no "p" element.
                write_text(out, only);
                put_tag(out, "</", p->tag, ">\n");
                p = p->next;
                continue;
            }
            if (p->children) {
                open_containers.push_back(p);
                singlechild = !p->children->next;
                p = p->children;
                continue;
            }
            put_tag(out, "</", p->tag, ">\n");
            p = p->next;
        }
        if (open_containers.size() == base)
            return;
        p = open_containers.back();
        open_containers.pop_back();
        put_tag(out, "</", p->tag, ">\n");
        p = p->next;
        singlechild = false;  // a list with a node after its first has more than one
    }
}
