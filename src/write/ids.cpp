// SPDX-License-Identifier: MIT
#include "write/ids.h"

#include <charconv>

#include "base/letters.h"

namespace {

// Whether a word of a heading is a markup word, which its id leaves out: a
// token, three times one of the characters of markup.
bool is_markup_word(std::string_view w)
{
    return w.size() == 3 && w[0] == w[1] && w[1] == w[2] && std::string_view("\\*/#|_").find(w[0]) != w.npos;
}

// The code point of the UTF-8 sequence that opens the n bytes at s, and its
// length; a length of 0 for a byte that opens no valid sequence (no
// overlong forms, no surrogates, nothing above U+10FFFF).
struct decoded {
    std::uint32_t c;
    std::size_t length;
};

decoded decode(const unsigned char* s, std::size_t n)
{
    unsigned b = s[0];
    auto continues = [&](std::size_t i, unsigned lo, unsigned hi) { return i < n && s[i] >= lo && s[i] <= hi; };
    if (b < 0x80)
        return {b, 1};
    if (b >= 0xc2 && b <= 0xdf && continues(1, 0x80, 0xbf))
        return {(b & 0x1fu) << 6 | (s[1] & 0x3fu), 2};
    if (b >= 0xe0 && b <= 0xef) {
        unsigned lo = b == 0xe0 ? 0xa0 : 0x80, hi = b == 0xed ? 0x9f : 0xbf;
        if (continues(1, lo, hi) && continues(2, 0x80, 0xbf))
            return {(b & 0x0fu) << 12 | (s[1] & 0x3fu) << 6 | (s[2] & 0x3fu), 3};
    }
    if (b >= 0xf0 && b <= 0xf4) {
        unsigned lo = b == 0xf0 ? 0x90 : 0x80, hi = b == 0xf4 ? 0x8f : 0xbf;
        if (continues(1, lo, hi) && continues(2, 0x80, 0xbf) && continues(3, 0x80, 0xbf))
            return {(b & 0x07u) << 18 | (s[1] & 0x3fu) << 12 | (s[2] & 0x3fu) << 6 | (s[3] & 0x3fu), 4};
    }
    return {0, 0};
}

void append_utf8(std::string& out, std::uint32_t c)
{
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xc0 | c >> 6));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else if (c < 0x10000) {
        out.push_back(char(0xe0 | c >> 12));
        out.push_back(char(0x80 | (c >> 6 & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    } else {
        out.push_back(char(0xf0 | c >> 18));
        out.push_back(char(0x80 | (c >> 12 & 0x3f)));
        out.push_back(char(0x80 | (c >> 6 & 0x3f)));
        out.push_back(char(0x80 | (c & 0x3f)));
    }
}

bool is_blank_byte(char c)
{
    return c == ' ' || c == '\t';
}

}  // namespace

std::string id_of_text(line title)
{
    std::string id;
    bool apart = false;  // characters that are neither letters nor digits came after the last kept
    const char* p = title.data();
    const char* e = p + title.size();
    while (p < e) {
        if (is_blank_byte(*p)) {
            apart = true;
            ++p;
            continue;
        }
        const char* end = p;
        while (end < e && !is_blank_byte(*end))
            ++end;
        std::string_view word(p, std::size_t(end - p));
        if (is_markup_word(word)) {
            p = end;
            continue;
        }
        for (const char* q = p; q < end;) {
            if (static_cast<unsigned char>(*q) < 0x80) {
                // ASCII, as most headings are: its letters and digits are
                // Unicode's, and lowered as Unicode lowers them.
                char c = *q++;
                if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))) {
                    apart = true;
                    continue;
                }
                if (apart && !id.empty())
                    id.push_back('-');
                apart = false;
                id.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
                continue;
            }
            decoded d = decode(reinterpret_cast<const unsigned char*>(q), std::size_t(end - q));
            if (d.length == 0) {
                ++q;  // no character: dropped, as if it were not there
                continue;
            }
            q += d.length;
            if (!is_letter_or_digit(d.c)) {
                apart = true;
                continue;
            }
            if (apart && !id.empty())
                id.push_back('-');
            apart = false;
            append_utf8(id, simple_lowercase(d.c));
        }
        p = end;
    }
    return id.empty() ? "section" : id;
}

std::string next_heading_id(heading_ids& ids, line title)
{
    std::string id = id_of_text(title);
    if (ids.taken.insert(id).second)
        return id;
    unsigned long long& n = ids.next.try_emplace(id, 2).first->second;
    for (;; ++n) {
        char digits[20];
        std::string numbered = id + "-";
        numbered.append(digits, std::to_chars(digits, digits + sizeof digits, n).ptr);
        if (ids.taken.insert(numbered).second) {
            ++n;
            return numbered;
        }
    }
}
