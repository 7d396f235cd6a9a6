// SPDX-License-Identifier: MIT
#include "streams.h"

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

#include "textweave.h"

void report(std::string_view message)
{
    std::string line = "textweave: ";
    line.append(message).append("\n");
    write_all(STDERR_FILENO, line.data(), line.size());
}

void report(std::string_view what, std::string_view why)
{
    report(std::string(what).append(": ").append(why));
}

// The bytes of the character at s, before e, that a message may show as
// they are: a valid UTF-8 sequence of a character that is no control; 0
// for a byte to be escaped.
std::size_t plain_length(const unsigned char* s, const unsigned char* e)
{
    unsigned c = *s;
    if (c >= 0x20 && c < 0x7f)
        return 1;
    if (c < 0xc2 || c > 0xf4)
        return 0;  // a control, DEL, a byte that begins no character, or an overlong one
    std::size_t n = c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    if (std::size_t(e - s) < n)
        return 0;
    for (std::size_t k = 1; k < n; ++k) {
        if ((s[k] & 0xc0) != 0x80)
            return 0;
    }
    unsigned next = s[1];
    if ((c == 0xc2 && next < 0xa0)      // U+0080 to U+009F, the C1 controls
        || (c == 0xe0 && next < 0xa0)   // overlong
        || (c == 0xed && next >= 0xa0)  // a surrogate
        || (c == 0xf0 && next < 0x90)   // overlong
        || (c == 0xf4 && next >= 0x90)) // past U+10FFFF
        return 0;
    return n;
}

namespace {

// Appends byte c as $'...' writes it: a C escape for the controls that have
// one, three octal digits for any other.
void append_escape(std::string& out, unsigned char c)
{
    static constexpr char named[] = "abtnvfr";  // 7 to 13
    out += '\\';
    if (c >= 7 && c <= 13) {
        out += named[c - 7];
    } else {
        out += char('0' + (c >> 6));
        out += char('0' + ((c >> 3) & 7));
        out += char('0' + (c & 7));
    }
}

bool is_plain(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = p + text.size();
    while (p < e) {
        std::size_t n = plain_length(p, e);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

}  // namespace

std::string shown(std::string_view name)
{
    if (is_plain(name))
        return std::string(name);
    // Between single quotes, a quote written as '\'', and each run of bytes
    // to escape as a $'...' between the quoted parts.
    const auto* p = reinterpret_cast<const unsigned char*>(name.data());
    const auto* e = p + name.size();
    std::string out = "'";
    bool escaping = false;  // in a $'...'
    while (p < e) {
        std::size_t n = plain_length(p, e);
        if (n == 0) {
            if (!escaping)
                out += "'$'";
            escaping = true;
            append_escape(out, *p++);
            continue;
        }
        if (*p == '\'') {
            out += "'\\''";
        } else {
            if (escaping)
                out += "''";
            out.append(reinterpret_cast<const char*>(p), n);
        }
        escaping = false;
        p += n;
    }
    out += '\'';
    return out;
}

std::string quoted(std::string_view text)
{
    return is_plain(text) ? "'" + std::string(text) + "'" : shown(text);
}

int above_standard_streams(int fd)
{
    if (fd < 0 || fd > STDERR_FILENO)
        return fd;
    int moved = fcntl(fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
    int e = errno;
    close(fd);
    errno = e;
    return moved;
}

failure conversion_failure(int e, int read_errno)
{
    switch (e) {
    case TEXTWEAVE_ERROR_READ:
        return {failure::input, std::strerror(read_errno)};
    case TEXTWEAVE_ERROR_CHANGED:
        return {failure::input, textweave_error_message(e)};
    case TEXTWEAVE_ERROR_MEMORY:
        return {failure::neither, "out of memory"};
    case TEXTWEAVE_ERROR_OPTION:
    case TEXTWEAVE_ERROR_ARGUMENT:
        return {failure::neither, textweave_error_message(e)};
    default:
        return {failure::output, std::strerror(e)};
    }
}
