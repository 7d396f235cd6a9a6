#include "reader.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include <sys/mman.h>
#include <sys/stat.h>

#include "arena.h"

namespace {

// A stream that is read whole goes into one input block, grown by doubling
// with realloc (which moves large blocks by remapping their pages rather than
// copying them). It is faulted in page by page as the input is read into it;
// huge pages, where the system has them, make that a few faults per 2 MB
// instead of one per 4 KB.
void ask_for_huge_pages(char* start, std::size_t size)
{
#ifdef MADV_HUGEPAGE
    const std::uintptr_t page = 4096;
    std::uintptr_t first = (reinterpret_cast<std::uintptr_t>(start) + page - 1) & ~(page - 1);
    std::uintptr_t last = (reinterpret_cast<std::uintptr_t>(start) + size) & ~(page - 1);
    if (last > first)
        madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)start;
    (void)size;
#endif
}

char* find_byte(char* from, char* end, char c)
{
    void* p = std::memchr(from, c, std::size_t(end - from));
    return p ? static_cast<char*>(p) : end;
}

// The number of spaces from position `from` on.
std::size_t leading_spaces(line l, std::size_t from = 0)
{
    return ::leading_spaces(l.data() + from, l.size() - from);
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

bool is_regular_file(std::FILE* stream)
{
    struct stat st;
    int fd = fileno(stream);
    return fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
}

// Reads stream through to its end into block, only to see that it can be
// read, and counts its bytes. Returns 0 or the error number.
int read_through(std::FILE* stream, char* block, std::size_t size, std::uint64_t& length)
{
    length = 0;
    std::size_t got;
    while ((got = std::fread(block, 1, size, stream)) > 0)
        length += got;
    return std::ferror(stream) ? (errno ? errno : EIO) : 0;
}

void find_nul_and_tab(reader& r)
{
    r.nextnul = find_byte(r.pos, r.end, '\0');
    r.nexttab = find_byte(r.pos, r.end, '\t');
}

// Reads the whole of stream into one input block. Returns 0 or the error
// number.
int read_whole(std::FILE* stream, reader& r)
{
    r.block = new_input_block(0, r.blocksize);
    std::size_t length = 0;
    for (;;) {
        if (length == r.blocksize) {
            r.block = grow_input_block(2 * r.blocksize, r.blocksize);
            ask_for_huge_pages(r.block, r.blocksize);
        }
        std::size_t room = r.blocksize - length;
        std::size_t got = std::fread(r.block + length, 1, room, stream);
        length += got;
        if (got < room && (std::ferror(stream) || std::feof(stream)))
            break;
    }
    if (std::ferror(stream))
        return errno ? errno : EIO;
    r.pos = r.block;
    r.end = r.block + length;
    find_nul_and_tab(r);
    return 0;
}

// Reads more of the stream after the unfinished line at pos. Lines never
// straddle blocks: the unfinished line moves to the start of a new block,
// unless it begins its block, which then only grows when the line fills it.
// Returns false when nothing more could be read: at the end of the input,
// or on a read error.
[[gnu::noinline]] bool read_more(reader& r)
{
    std::size_t unfinished = std::size_t(r.end - r.pos);
    if (r.pos == r.block) {
        if (unfinished == r.blocksize)
            r.block = grow_input_block(2 * r.blocksize, r.blocksize);
    } else {
        char* block = new_input_block(2 * unfinished, r.blocksize);
        std::memcpy(block, r.pos, unfinished);
        r.block = block;
    }
    r.pos = r.block;
    r.end = r.block + unfinished;
    std::size_t room = std::min<std::uint64_t>(r.blocksize - unfinished, r.unread);
    std::size_t got = std::fread(r.end, 1, room, r.stream);
    r.end += got;
    r.unread -= got;
    if (got < room || r.unread == 0) {
        if (std::ferror(r.stream))
            r.error = errno ? errno : EIO;
        r.stream = nullptr;
    }
    find_nul_and_tab(r);
    return got > 0;
}

// Gives the next line, without its newline and cut at its first NUL byte, and
// whether it holds a tab. Returns false at the end of the input, or after a
// read error (r.error tells it).
inline bool read_line(reader& r, line& l, bool& hastab)
{
    std::size_t searched = 0;  // bytes after pos known to hold no newline
    char* newline;
    for (;;) {
        newline = find_byte(r.pos + searched, r.end, '\n');
        if (newline != r.end || !r.stream)
            break;
        searched = std::size_t(r.end - r.pos);
        if (!read_more(r)) {
            if (r.error)
                return false;
            newline = r.end;  // the input ends with an unfinished line
            break;
        }
    }
    if (r.pos == r.end)
        return false;
    char* start = r.pos;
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

// True when the line, which has lead leading spaces, holds nothing but
// spaces and tabs.
inline bool is_blank_line(line l, bool hastab, std::size_t lead)
{
    if (!hastab)
        return lead == l.size();
    for (std::size_t k = lead; k < l.size(); ++k)
        if (l[k] != ' ' && l[k] != '\t')
            return false;
    return true;
}

}  // namespace

int open_input(std::FILE* stream, reader& r, bool reread)
{
    r = reader{};
    off_t start = reread && is_regular_file(stream) ? ftello(stream) : -1;
    if (start >= 0) {
        r.block = new_input_block(0, r.blocksize);
        if (int e = read_through(stream, r.block, r.blocksize, r.unread))
            return e;
        if (fseeko(stream, start, SEEK_SET) != 0)
            return errno;
        r.stream = r.unread ? stream : nullptr;
        r.pos = r.end = r.nextnul = r.nexttab = r.block;
        return 0;
    }
    return read_whole(stream, r);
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
    std::size_t lead;
    do {
        if (!read_line(r, l, hastab))
            return nullptr;
        lead = leading_spaces(l);
    } while (is_blank_line(l, hastab, lead));

    paragraph_lines.clear();
    std::uint64_t indent = 0;
    for (;;) {
        if (hastab) {
            l = expand_tabs(l);
            lead = leading_spaces(l);
        }
        // A one-line paragraph is indented as its line; a longer one as the
        // least indented of its lines after the first.
        if (paragraph_lines.size() < 2 || lead < indent)
            indent = lead;
        paragraph_lines.push_back(l);
        if (!read_line(r, l, hastab))
            break;
        lead = leading_spaces(l);
        if (is_blank_line(l, hastab, lead))
            break;
    }

    paragraph* p = new_paragraph();
    p->nlines = paragraph_lines.size();
    p->lines = new_lines(paragraph_lines.size());
    std::copy(paragraph_lines.begin(), paragraph_lines.end(), p->lines);
    p->indent = indent;
    classify_paragraph(p);
    return p;
}

void blank_number(paragraph* p)
{
    if (p->listtype != 2)
        return;
    line first = p->lines[0];
    std::size_t k = leading_spaces(first);
    for (std::size_t i = k; i < first.size() && first[i] != ' '; ++i)
        first[i] = ' ';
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
        }
    }

    for (std::uint64_t i = 1; i < p->nlines && p->indent > 0; ++i) {
        std::uint64_t lead = leading_spaces(p->lines[i]);
        if (lead < p->indent)
            p->indent = lead;
    }
}
