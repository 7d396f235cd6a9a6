#include "writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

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

constexpr std::string_view entities[] = {"", "", "&quot;", "&amp;", "&lt;", "&gt;"};
constexpr std::size_t growth[] = {0, 0, 5, 4, 3, 3};  // bytes an entity adds
constexpr std::size_t longest_entity = 6;

// Lines up to this length are escaped into room for their worst case; a
// longer one has its escaped length counted first, so that the buffer grows
// with the text and not with six times its length.
constexpr std::size_t worst_case_limit = std::size_t(1) << 16;

std::size_t escaped_length(line l)
{
    std::size_t n = l.size();
    for (char c : l)
        n += growth[byte_class.of[static_cast<unsigned char>(c)]];
    return n;
}

// The escape buffer and the word list, shared by every paragraph: they only
// grow, and what one paragraph leaves in them the next overwrites.
std::vector<char> escaped;
std::vector<std::string_view> words;

bool is_token_char(char c)
{
    return c == '\\' || c == '*' || c == '/' || c == '#' || c == '|' || c == '_';
}

bool starts_with(std::string_view w, std::string_view prefix)
{
    return w.size() >= prefix.size() && std::memcmp(w.data(), prefix.data(), prefix.size()) == 0;
}

// True when the word is, or begins with, something write_words treats
// differently from plain text. Every token is one character three times.
bool may_be_markup(const char* w, std::size_t n)
{
    if (n == 3)
        return is_token_char(w[0]) && w[1] == w[0] && w[2] == w[0];
    std::string_view word(w, n);
    return starts_with(word, "http://") || starts_with(word, "ftp://");
}

// What the line check looks for: bytes that escaping changes, bytes that
// markup is made of, and spaces (two in a row need work).
struct attention_bytes {
    unsigned char of[256] = {};
    constexpr attention_bytes()
    {
        for (unsigned char c : {'&', '<', '>', '"', '\\', '*', '/', '#', '|', '_'})
            of[c] = 1;
        of[static_cast<unsigned char>(' ')] = 2;
    }
};
constexpr attention_bytes attention;

bool is_plain_scalar(const unsigned char* s, std::size_t n)
{
    unsigned found = 0, previous = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned k = attention.of[s[i]];
        found |= (k & 1) | (k & previous);
        previous = k;
    }
    return !found;
}

// Thirty-two bytes at a time in the compilers' vector type, which becomes
// SSE2 or NEON code, and AVX2 code where the processor has it (chosen when
// the program starts): the line check is the one pass over every byte of
// the text that the writer makes, so it is worth the width.
using byte_vector = unsigned char __attribute__((vector_size(32)));

#if defined(__x86_64__)
#define WITH_AVX2_CLONE __attribute__((target_clones("avx2", "default")))
#else
#define WITH_AVX2_CLONE
#endif

inline void add_needs_work(byte_vector& found, const unsigned char* s)
{
    byte_vector c, previous;
    std::memcpy(&c, s, sizeof c);
    std::memcpy(&previous, s - 1, sizeof previous);
    found |= (c == '&') | (c == '<') | (c == '>') | (c == '"') | (c == '\\') | (c == '*') | (c == '/') | (c == '#') |
             (c == '|') | (c == '_') | ((c == ' ') & (previous == ' '));
}

// True when the n bytes at s, which neither begin nor end with a space, are
// written as they are: nothing to escape, no two spaces in a row, and none
// of the characters that markup is made of, so that no word can be markup.
WITH_AVX2_CLONE bool is_plain(const unsigned char* s, std::size_t n)
{
    constexpr std::size_t width = sizeof(byte_vector);
    if (n <= width)
        return is_plain_scalar(s, n);
    if (attention.of[s[0]] & 1)
        return false;
    // Each block is checked against the byte before it; the last block
    // overlaps the one before so that it ends at the line's end.
    byte_vector found{};
    add_needs_work(found, s + n - width);
    for (std::size_t i = 1; i + width <= n; i += width)
        add_needs_work(found, s + i);
    std::uint64_t words[width / 8];
    std::memcpy(words, &found, sizeof words);
    std::uint64_t any = 0;
    for (std::uint64_t w : words)
        any |= w;
    return !any;
}

line without_edge_spaces(line l)
{
    std::size_t b = 0, e = l.size();
    while (b < e && l[b] == ' ')
        ++b;
    while (e > b && l[e - 1] == ' ')
        --e;
    return l.subspan(b, e - b);
}

// Escapes one line at o, its words separated by single spaces and preceded by
// one unless o is at the start of the paragraph. Returns the end; sets markup
// when some word may be markup.
char* escape_line(line l, char* paragraph_start, char* o, bool& markup)
{
    const char* s = l.data();
    const char* e = s + l.size();
    while (s < e) {
        if (*s == ' ') {
            ++s;
            continue;
        }
        if (o != paragraph_start)
            *o++ = ' ';
        char* w = o;
        do {
            unsigned char k = byte_class.of[static_cast<unsigned char>(*s)];
            if (k == copied) {
                *o++ = *s++;
                continue;
            }
            if (k == word_end)
                break;
            std::memcpy(o, entities[k].data(), entities[k].size());
            o += entities[k].size();
            ++s;
        } while (s < e);
        if (!markup && may_be_markup(w, std::size_t(o - w)))
            markup = true;
    }
    return o;
}

// Escapes the lines of p into the escape buffer with every run of spaces and
// line ends made one space, and none at either end: the paragraph as written
// when no word is markup. Returns its length; markup is set when some word
// may be markup.
std::size_t escape_paragraph(const paragraph* p, bool& markup)
{
    std::size_t used = 0;
    markup = false;
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = p->lines[i];
        std::size_t room = l.size() <= worst_case_limit ? longest_entity * l.size() : escaped_length(l);
        if (escaped.size() < used + room + 1)
            escaped.resize(std::max(used + room + 1, 2 * escaped.size()));
        char* base = escaped.data();
        char* o = base + used;
        line words = without_edge_spaces(l);
        if (words.empty())
            continue;  // a line of spaces, or an emptied underline
        // Most lines are words with single spaces between them: between its
        // first and last word such a line is written as it stands.
        if (is_plain(reinterpret_cast<const unsigned char*>(words.data()), words.size())) {
            if (o != base)
                *o++ = ' ';
            std::memcpy(o, words.data(), words.size());
            o += words.size();
        } else {
            o = escape_line(words, base, o, markup);
        }
        used = std::size_t(o - base);
    }
    return used;
}

// Cuts the escaped paragraph into the word list.
std::size_t split_words(std::size_t length)
{
    words.clear();
    const char* s = escaped.data();
    const char* e = s + length;
    while (s < e) {
        const char* space = static_cast<const char*>(std::memchr(s, ' ', std::size_t(e - s)));
        if (!space)
            space = e;
        words.emplace_back(s, std::size_t(space - s));
        s = space + 1;
    }
    return words.size();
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

// "|||", the source, the alternative text, "|||". Returns the position of the
// closing marker, or i when there is none and the opener is dropped.
std::size_t write_image(output& out, std::string_view* w, std::size_t n, std::size_t i)
{
    std::size_t j = i + 1;
    while (j < n && w[j] != "|||")
        ++j;
    if (j == n)
        return i;
    put(out, "<img src=\"");
    put(out, w[i + 1]);
    put(out, "\" alt=\"");
    for (std::size_t k = i + 2; k < j; ++k) {
        put(out, w[k]);
        put(out, ' ');
    }
    put(out, "\">");
    return j;
}

// "___", the link text, "___", the address. The text is at least one word,
// and its first word is never the closing marker. Returns the position of the
// address, or i when there is no closing marker and the opener is dropped.
std::size_t write_link(output& out, std::string_view* w, std::size_t n, std::size_t i)
{
    std::size_t c = i + 2;
    while (c + 1 < n && w[c] != "___")
        ++c;
    if (c + 1 >= n)
        return i;
    put_anchor(out, w[c + 1]);
    char moved = cut_trailing_punctuation(w[c - 1]);
    write_words(out, w + i + 1, c - i - 1);
    put(out, "</a>");
    if (moved == '"')
        put(out, "&quot;");
    else if (moved)
        put(out, moved);
    return c + 1;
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

void write_words(output& out, std::string_view* w, std::size_t n)
{
    bool strong = false, emphasis = false, citation = false;
    for (std::size_t i = 0; i < n; ++i) {
        std::string_view word = w[i];
        if (word.empty())
            continue;
        if (word == "\\\\\\")
            put(out, "<br>");
        else if (word == "***")
            put_switch(out, strong, "<strong>", "</strong>");
        else if (word == "///")
            put_switch(out, emphasis, "<em>", "</em>");
        else if (word == "###")
            put_switch(out, citation, "<cite>", "</cite>");
        else if (word == "|||")
            i = write_image(out, w, n, i);
        else if (starts_with(word, "http://") || starts_with(word, "ftp://")) {
            put_anchor(out, word);
            put(out, word);
            put(out, "</a>");
        } else if (word == "___")
            i = write_link(out, w, n, i);
        else
            put(out, word);
        if (i + 1 < n)
            put(out, ' ');
    }
}

namespace {

// The paragraph's text as one run of bytes, when its lines stand one after
// the other in memory, each ended by its newline, as lines read from the
// input without tabs do, and none begins or ends with a space: that run,
// its newlines made spaces, is then the paragraph as written if it is plain.
// Gives an empty line otherwise.
line contiguous_text(const paragraph* p)
{
    for (std::uint64_t i = 0; i < p->nlines; ++i) {
        line l = p->lines[i];
        if (l.empty() || l.front() == ' ' || l.back() == ' ')
            return line();
        if (i + 1 < p->nlines && (p->lines[i + 1].data() != l.data() + l.size() + 1 || l.data()[l.size()] != '\n'))
            return line();
    }
    line last = p->lines[p->nlines - 1];
    return line(p->lines[0].data(), last.data() + last.size());
}

// Writes a paragraph whose text is plain straight into the output buffer,
// its lines joined by single spaces. Returns false, having written nothing,
// when it is not plain or does not fit the buffer.
bool write_plain_paragraph(output& out, const paragraph* p)
{
    line text = contiguous_text(p);
    if (text.empty() || text.size() > output_buffer_size ||
        !is_plain(reinterpret_cast<const unsigned char*>(text.data()), text.size()))
        return false;
    if (text.size() > output_buffer_size - out.used)
        write_buffer(out);
    char* o = out.buffer + out.used;
    std::memcpy(o, text.data(), text.size());
    for (std::uint64_t i = 0; i + 1 < p->nlines; ++i)
        o[p->lines[i].data() + p->lines[i].size() - text.data()] = ' ';
    out.used += text.size();
    return true;
}

}  // namespace

void write_text(output& out, paragraph* p)
{
    if (write_plain_paragraph(out, p))
        return;
    bool markup;
    std::size_t length = escape_paragraph(p, markup);
    if (!markup) {
        put(out, escaped.data(), length);
        return;
    }
    std::size_t n = split_words(length);
    write_words(out, words.data(), n);
}

namespace {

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
    } levels[] = {{'=', "h1"}, {'-', "h2"}, {'~', "h3"}};
    for (const auto& level : levels) {
        std::size_t run = 0;
        while (run < underline.size() && underline[run] == level.c)
            ++run;
        if (run == length)
            return level.tag;
    }
    return nullptr;
}

void put_tag(output& out, std::string_view opening, const char* tag, std::string_view closing)
{
    put(out, opening);
    put(out, tag, std::strlen(tag));
    put(out, closing);
}

void write_text_paragraph(output& out, paragraph* p, bool singlechild)
{
    if (p->nlines == 0)
        return;
    const char* element = heading_level(p);
    if (element)
        p->lines[1] = line();
    else if (!singlechild)
        element = "p";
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
