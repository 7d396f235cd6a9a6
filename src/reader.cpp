#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include <sys/stat.h>

#include "arena.h"

namespace {

// The input buffer: made on first use, grown with realloc (which moves large
// blocks by remapping their pages rather than copying them), never shrunk.
char* input_bytes = nullptr;
std::size_t input_capacity = 0;

constexpr std::size_t first_input_capacity = std::size_t(1) << 16;

void grow_input(std::size_t capacity)
{
    void* p = std::realloc(input_bytes, capacity);
    if (!p)
        throw std::bad_alloc();
    input_bytes = static_cast<char*>(p);
    input_capacity = capacity;
}

// The size a regular file tells, so that it is read into one allocation; 0
// for anything else.
std::size_t regular_file_size(std::FILE* stream)
{
    struct stat st;
    int fd = fileno(stream);
    if (fd < 0 || fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < 0)
        return 0;
    return std::size_t(st.st_size);
}

char* find_byte(char* from, char* end, char c)
{
    void* p = std::memchr(from, c, std::size_t(end - from));
    return p ? static_cast<char*>(p) : end;
}

std::size_t leading_spaces(line l, std::size_t from = 0)
{
    std::size_t k = from;
    while (k < l.size() && l[k] == ' ')
        ++k;
    return k - from;
}

// The value of a digit run, as a 32-bit signed number. A run too large for
// it counts as the largest 32-bit value (list numbers are never written).
std::int32_t digit_value(line digits)
{
    std::int64_t v = 0;
    for (char c : digits) {
        v = v * 10 + (c - '0');
        if (v > INT32_MAX)
            return INT32_MAX;
    }
    return std::int32_t(v);
}

bool is_bullet(char c)
{
    return c == '*' || c == '+' || c == '-' || c == '.';
}

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// Lines of the paragraph being read; its final line array is sized to fit.
std::vector<line> paragraph_lines;

}  // namespace

int read_input(std::FILE* stream, reader& r)
{
    std::size_t length = 0;
    std::size_t wanted = regular_file_size(stream) + 1;
    if (input_capacity < wanted)
        grow_input(std::max(wanted, first_input_capacity));
    for (;;) {
        if (length == input_capacity)
            grow_input(input_capacity * 2);
        std::size_t room = input_capacity - length;
        std::size_t got = std::fread(input_bytes + length, 1, room, stream);
        length += got;
        if (got < room) {
            if (std::ferror(stream))
                return errno ? errno : EIO;
            if (std::feof(stream))
                break;
        }
    }
    r.pos = input_bytes;
    r.end = input_bytes + length;
    r.nextnul = find_byte(r.pos, r.end, '\0');
    r.nexttab = find_byte(r.pos, r.end, '\t');
    return 0;
}

bool read_line(reader& r, line& l, bool& hastab)
{
    if (r.pos == r.end)
        return false;
    char* start = r.pos;
    char* newline = find_byte(start, r.end, '\n');
    char* stop = std::min(newline, r.nextnul);
    r.pos = newline == r.end ? r.end : newline + 1;
    if (r.nextnul < r.pos)
        r.nextnul = find_byte(r.pos, r.end, '\0');
    hastab = r.nexttab < stop;
    if (r.nexttab < r.pos)
        r.nexttab = find_byte(r.pos, r.end, '\t');
    l = line(start, stop);
    return true;
}

bool is_blank_line(line l)
{
    for (char c : l)
        if (c != ' ' && c != '\t')
            return false;
    return true;
}

line expand_tabs(line l)
{
    std::size_t width = 0;
    for (char c : l)
        width = c == '\t' ? (width / 8 + 1) * 8 : width + 1;
    char* out = new_text(width);
    std::size_t col = 0;
    for (char c : l) {
        if (c != '\t') {
            out[col++] = c;
            continue;
        }
        std::size_t stop = (col / 8 + 1) * 8;
        std::memset(out + col, ' ', stop - col);
        col = stop;
    }
    return line(out, width);
}

paragraph* read_paragraph(reader& r)
{
    line l;
    bool hastab;
    do {
        if (!read_line(r, l, hastab))
            return nullptr;
    } while (is_blank_line(l));

    paragraph_lines.clear();
    std::uint64_t indent = 0;
    do {
        if (hastab)
            l = expand_tabs(l);
        std::uint64_t lead = leading_spaces(l);
        // A one-line paragraph is indented as its line; a longer one as the
        // least indented of its lines after the first.
        if (paragraph_lines.size() < 2 || lead < indent)
            indent = lead;
        paragraph_lines.push_back(l);
    } while (read_line(r, l, hastab) && !is_blank_line(l));

    paragraph* p = new_paragraph();
    p->nlines = paragraph_lines.size();
    p->lines = new_lines(paragraph_lines.size());
    std::copy(paragraph_lines.begin(), paragraph_lines.end(), p->lines);
    p->indent = indent;
    classify_paragraph(p);
    return p;
}

void classify_paragraph(paragraph* p)
{
    if (p->nlines == 0)
        return;
    line first = p->lines[0];
    std::size_t k = leading_spaces(first);
    p->firstindent = k;
    char c = k < first.size() ? first[k] : '\0';

    if (is_bullet(c) && k + 1 < first.size() && first[k + 1] == ' ') {
        p->listtype = 1;
        p->listvalue = static_cast<unsigned char>(c);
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
            p->listtype = 2;
            p->listvalue = digit_value(first.subspan(k, d));
            p->indent = k + marker + leading_spaces(first, k + marker);
            p->origfirstline = new_text(first.size());
            std::memcpy(p->origfirstline, first.data(), first.size());
            std::memset(first.data() + k, ' ', marker);
        }
    }

    for (std::uint64_t i = 1; i < p->nlines; ++i) {
        std::uint64_t lead = leading_spaces(p->lines[i]);
        if (lead < p->indent)
            p->indent = lead;
    }
}
