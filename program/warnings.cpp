// SPDX-License-Identifier: MIT
#include "warnings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <new>

#include "streams.h"

namespace {

const char hex_digits[] = "0123456789abcdef";

// The bytes of the character at s, before e, when they are valid UTF-8,
// controls included; 0 for a byte that is not part of any.
std::size_t utf8_length(const unsigned char* s, const unsigned char* e)
{
    if (std::size_t n = plain_length(s, e))
        return n;
    if (*s < 0x80)
        return 1;  // a control or DEL
    if (*s == 0xc2 && e - s >= 2 && s[1] >= 0x80 && s[1] < 0xa0)
        return 2;  // a C1 control
    return 0;
}

bool is_utf8(std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = p + text.size();
    for (std::size_t n; p < e; p += n) {
        if ((n = utf8_length(p, e)) == 0)
            return false;
    }
    return true;
}

// Appends text as the body of a JSON string: '"', '\' and the controls
// escaped, valid UTF-8 as it is, U+FFFD for each byte that is not part of
// it, so that the line is valid JSON whatever the bytes.
void append_json_string(std::string& out, std::string_view text)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* e = p + text.size();
    while (p < e) {
        const auto* run = p;  // of printable ASCII that stays as it is
        while (p < e && *p >= 0x20 && *p < 0x7f && *p != '"' && *p != '\\')
            ++p;
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        if (p == e)
            break;
        std::size_t n = utf8_length(p, e);
        unsigned code = n == 1 ? *p : n == 2 && *p == 0xc2 && p[1] < 0xa0 ? p[1] : 0x100;
        if (n == 0) {
            out += "\xef\xbf\xbd";
            n = 1;
        } else if (code == '"' || code == '\\') {
            out += '\\';
            out += char(code);
        } else if (code == '\n') {
            out += "\\n";
        } else if (code == '\t') {
            out += "\\t";
        } else if (code < 0x20 || (code >= 0x7f && code < 0x100)) {
            out += "\\u00";
            out += hex_digits[code >> 4];
            out += hex_digits[code & 15];
        } else {
            out.append(reinterpret_cast<const char*>(p), n);
        }
        p += n;
    }
}

void append_base64(std::string& out, std::string_view bytes)
{
    static constexpr char digits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size();
    for (std::size_t i = 0; i < n; i += 3) {
        unsigned v = unsigned(p[i]) << 16 | (i + 1 < n ? unsigned(p[i + 1]) << 8 : 0) | (i + 2 < n ? p[i + 2] : 0);
        out += digits[v >> 18];
        out += digits[(v >> 12) & 63];
        out += i + 1 < n ? digits[(v >> 6) & 63] : '=';
        out += i + 2 < n ? digits[v & 63] : '=';
    }
}

// Appends a message for a terminal: each byte of a control character or of
// no valid UTF-8 as \xNN, all else as it is. (The library's messages quote
// the words they are about, which may hold such bytes.)
void append_shown_message(std::string& out, std::string_view message)
{
    const auto* p = reinterpret_cast<const unsigned char*>(message.data());
    const auto* e = p + message.size();
    while (p < e) {
        const auto* run = p;  // of printable ASCII
        while (p < e && *p >= 0x20 && *p < 0x7f)
            ++p;
        out.append(reinterpret_cast<const char*>(run), std::size_t(p - run));
        if (p == e)
            break;
        std::size_t n = plain_length(p, e);
        if (n > 0) {
            out.append(reinterpret_cast<const char*>(p), n);
            p += n;
            continue;
        }
        for (std::size_t k = std::max<std::size_t>(utf8_length(p, e), 1); k > 0; --k, ++p) {
            out += "\\x";
            out += hex_digits[*p >> 4];
            out += hex_digits[*p & 15];
        }
    }
}

void append_number(std::string& out, unsigned long long n)
{
    char digits[24];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, std::size_t(end - digits));
}

}  // namespace

std::string warning_head(warning_format format, std::string_view name, bool standard_input)
{
    if (standard_input)
        name = "<stdin>";
    if (format == warning_format::text)
        return (standard_input ? std::string(name) : shown(name)) + ":";
    std::string head = "{\"file\":\"";
    append_json_string(head, name);
    head += '"';
    if (!is_utf8(name)) {
        head += ",\"file_bytes\":\"";
        append_base64(head, name);
        head += '"';
    }
    return head;
}

void append_warning(std::string& out, warning_format format, std::string_view head, const textweave_diagnostic& d)
{
    out += head;
    if (format == warning_format::text) {
        append_number(out, d.line);
        out += ':';
        append_number(out, d.column);
        out += ": warning: ";
        append_shown_message(out, d.message);
        out += " [";
        out += d.code;
        out += "]\n";
        return;
    }
    out += ",\"line\":";
    append_number(out, d.line);
    out += ",\"column\":";
    append_number(out, d.column);
    out += ",\"code\":\"";
    append_json_string(out, d.code);
    out += "\",\"message\":\"";
    append_json_string(out, d.message);
    out += "\"}\n";
}

void input_parts::begin()
{
    parts_.push_back({line_, column_, 0});
}

void input_parts::count(const char* bytes, std::size_t n)
{
    parts_.back().bytes += n;
    std::size_t lines = 0;
    const char* last = nullptr;  // the last newline
    for (const char* p = bytes; (p = static_cast<const char*>(std::memchr(p, '\n', std::size_t(bytes + n - p))));
         ++p) {
        ++lines;
        last = p;
    }
    if (last) {
        line_ += lines;
        column_ = 1 + std::size_t(bytes + n - last - 1);
    } else {
        column_ += n;
    }
}

input_parts::place input_parts::locate(unsigned long long line, unsigned long long column) const
{
    // The first part that starts after the place; the one before it that
    // holds a byte is the place's.
    auto after = std::upper_bound(parts_.begin(), parts_.end(), std::pair(line, column),
                                  [](const std::pair<unsigned long long, unsigned long long>& at, const part& p) {
                                      return at.first < p.line || (at.first == p.line && at.second < p.column);
                                  });
    std::size_t i = std::size_t(after - parts_.begin());
    while (i > 0 && parts_[i - 1].bytes == 0)
        --i;
    if (i == 0)
        return {0, line, column};  // before every byte: the place as it is
    const part& p = parts_[i - 1];
    if (line == p.line)
        return {i - 1, 1, column - p.column + 1};
    return {i - 1, line - p.line + 1, column};
}

int take_warning(void* context, const textweave_diagnostic* d) noexcept
{
    warning_sink& s = *static_cast<warning_sink*>(context);
    try {
        std::size_t part = 0;
        textweave_diagnostic told = *d;
        if (s.parts) {
            input_parts::place at = s.parts->locate(d->line, d->column);
            part = at.part;
            told.line = at.line;
            told.column = at.column;
        }
        append_warning(s.held, s.format, s.heads[part], told);
    } catch (const std::bad_alloc&) {
        s.out_of_memory = true;
        return ENOMEM;
    }
    ++s.count;
    if (s.fd >= 0 && s.held.size() >= std::size_t(1) << 16)
        return flush_warnings(s);
    return 0;
}

int flush_warnings(warning_sink& s)
{
    if (s.error == 0 && s.fd >= 0 && !s.held.empty())
        s.error = write_all(s.fd, s.held.data(), s.held.size());
    s.held.clear();
    return s.error;
}
