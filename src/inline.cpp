// SPDX-License-Identifier: MIT
#include "inline.h"

#include "kernels.h"

// The escaped text of a paragraph: words, separated by single spaces, none
// at the start; a link's text may end in one space, when cutting its
// punctuation emptied its last word. A word is a view into such a text.

namespace {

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
// empty view at e when there is none. Every marker is made of markup
// characters, so the search jumps from one of them to the next.
std::string_view find_word(const char* b, const char* e, std::string_view w, std::string_view marker)
{
    for (const char* p = end_of(w);;) {
        p = find_markup(p, e);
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

// Removes one trailing punctuation character from an escaped word, the bytes
// of "&quot;" counting as one. A word that ends in another entity ends in no
// punctuation. Returns the character removed, or 0.
char cut_trailing_punctuation(std::string_view& w)
{
    constexpr std::string_view quote = entities[quot].text;
    if (w.ends_with(quote)) {
        w.remove_suffix(quote.size());
        return '"';
    }
    if (w.empty() || w.ends_with(entities[amp].text) || w.ends_with(entities[lt].text) || w.ends_with(entities[gt].text))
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
        put(out, entities[quot].text);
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

void write_words(output& out, const char* b, const char* e)
{
    bool strong = false, emphasis = false, citation = false;
    const char* plain = b;  // what is not yet written, up to the next markup word
    for (const char* p = find_markup(b, e); p < e; p = find_markup(p, e)) {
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
