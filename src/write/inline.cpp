// SPDX-License-Identifier: MIT
#include "write/inline.h"

#include "base/kernels.h"

// The escaped text of a paragraph: words, separated by single spaces, none
// at the start; a link's text may end in one space, when cutting its
// punctuation emptied its last word. A word is a view into such a text.

namespace {

// A word that begins with a web or file-transfer address prefix. Most words
// that reach here hold a "/" and begin with neither letter.
bool is_address(std::string_view w)
{
    if (w.size() < 6 || (w[0] != 'h' && w[0] != 'f'))
        return false;
    return w.starts_with("http://") || w.starts_with("ftp://");
}

// True when the word is something write_words treats differently from plain
// text: a token or an address.
[[gnu::always_inline]] inline bool may_be_markup(std::string_view w)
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
// empty view at e when there is none. Every marker is a markup word, so the
// search jumps from one place where one may stand to the next.
std::string_view find_word(const char* b, const char* e, std::string_view w, std::string_view marker)
{
    for (const char* p = end_of(w);;) {
        p = find_markup_word(p, e);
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

// A letter of either case, as the same lower-case letter; any other byte as
// it is.
constexpr char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// True when w is name, a word of lower-case letters and "/", in any case.
bool equals_ignoring_case(std::string_view w, std::string_view name)
{
    if (w.size() != name.size())
        return false;
    for (std::size_t i = 0; i < w.size(); ++i)
        if (lower(w[i]) != name[i])
            return false;
    return true;
}

// The media types of data that an image's source may hold.
constexpr std::string_view image_types[] = {"image/png", "image/gif", "image/jpeg", "image/webp"};

// True when an escaped address may be written as a link's address, or as an
// image's source, with safe links: it has no scheme, or an allowed one. Its
// scheme is what comes before its first ":" when no "/", "?" or "#" comes
// before that; the entities of escaping hold none of the four, so the
// escaped address has the same scheme as the typed one. A scheme that is no
// allowed name, bytes that are no scheme's among them (a control byte, a
// carriage return, an entity), refuses it: a browser drops some of them and
// reads what is left as a scheme.
bool allowed_address(std::string_view address, bool image)
{
    std::size_t end = address.find_first_of(":/?#");
    if (end == std::string_view::npos || address[end] != ':')
        return true;  // a relative address
    std::string_view scheme = address.substr(0, end);
    for (std::string_view allowed : {"http", "https", "ftp", "mailto"})
        if (equals_ignoring_case(scheme, allowed))
            return true;
    if (!image || !equals_ignoring_case(scheme, "data"))
        return false;
    // data:image/png;base64,... or data:image/png,...
    std::string_view data = address.substr(end + 1);
    for (std::string_view type : image_types)
        if (data.size() > type.size() && equals_ignoring_case(data.substr(0, type.size()), type) &&
            (data[type.size()] == ';' || data[type.size()] == ','))
            return true;
    return false;
}

// The switches: each opens its element when it is off and closes it when it
// is on.
enum switch_kind : unsigned char { strong, emphasis, citation, nswitches };

// A tag of a switch, padded so that it is copied in one move of fixed size.
struct switch_tag {
    char bytes[16];
    std::size_t size;
};

constexpr switch_tag opening_tags[nswitches] = {{"<strong>", 8}, {"<em>", 4}, {"<cite>", 6}};
constexpr switch_tag closing_tags[nswitches] = {{"</strong>", 9}, {"</em>", 5}, {"</cite>", 7}};

[[gnu::always_inline]] inline void put(output& out, const switch_tag& t)
{
    char* o = room_for(out, sizeof t.bytes);
    std::memcpy(o, t.bytes, sizeof t.bytes);
    out.used += t.size;
}

// The elements that the switches of a run of words hold open, so that they
// nest: a stack of kinds, two bits each, the last opened in the lowest
// bits. Small enough to stay in registers: a local of the word writer whose
// address is taken would cost it a stack guard at every call.
struct open_elements {
    unsigned stack = 0;
    unsigned on = 0;  // a bit for each kind that is open

    switch_kind last() const { return switch_kind(stack & 3); }
};

// Closes the element of kind k, which is open but not the last opened:
// those opened after it are closed first and opened again right after,
// which is what an HTML parser makes of elements that overlap.
[[nodiscard]] open_elements close_overlapping(output& out, open_elements open, switch_kind k)
{
    unsigned above = 0;  // the elements opened after it
    while (switch_kind(open.stack >> (2 * above) & 3) != k)
        put(out, closing_tags[open.stack >> (2 * above++) & 3]);
    put(out, closing_tags[k]);
    for (unsigned i = above; i > 0; --i)
        put(out, opening_tags[open.stack >> (2 * (i - 1)) & 3]);
    unsigned mask = (1u << (2 * above)) - 1;
    open.stack = (open.stack & mask) | (open.stack >> 2 & ~mask);
    open.on &= ~(1u << k);
    return open;
}

// Turns the switch of kind k on or off.
[[gnu::always_inline]] inline void flip(output& out, open_elements& open, switch_kind k)
{
    unsigned bit = 1u << k;
    if (!(open.on & bit)) {
        put(out, opening_tags[k]);
        open.stack = open.stack << 2 | k;
        open.on |= bit;
    } else if (open.last() == k) {
        put(out, closing_tags[k]);
        open.stack >>= 2;
        open.on &= ~bit;
    } else {
        open = close_overlapping(out, open, k);
    }
}

// Closes what is open at the end of a run, the last opened first.
void close_all(output& out, open_elements open)
{
    for (; open.on; open.stack >>= 2) {
        put(out, closing_tags[open.last()]);
        open.on &= ~(1u << open.last());
    }
}

// What a construct of several words did: where the words after it start,
// and whether it was refused and stands as text.
struct construct {
    const char* end;
    bool astext = false;
};

// The opener "|||" of the text [b, e), then the source, the alternative
// text and "|||": the first "|||" after the opener closes it, and with it
// right after the opener, it is the source itself. Ends at the closing
// marker, or at the opener when there is none and it is dropped.
construct write_image(output& out, const char* b, const char* e, std::string_view opener, unsigned flags)
{
    std::string_view closing = find_word(b, e, opener, "|||");
    if (closing.data() == e)
        return {end_of(opener)};
    std::string_view source = word_after(opener, e);
    if ((flags & safe_links) && !allowed_address(source, true))
        return {end_of(closing), true};
    // Each word of the alternative text is followed by one space, the last
    // one too: the text from after the source up to the closing marker.
    const char* alt = source.data() == closing.data() ? closing.data() : end_of(source) + 1;
    put(out, "<img src=\"");
    put(out, source);
    put(out, "\" alt=\"");
    put(out, alt, std::size_t(closing.data() - alt));
    put(out, "\">");
    return {end_of(closing)};
}

// The opener "___" of the text [b, e), then the link text, "___" and the
// address. The link text is one word at least, so its first word is never
// the closing marker, and an address must follow the closing marker. Ends at
// the address, or at the opener when there is no closing marker and it is
// dropped.
template <bool noting>
void write_words_in(output& out, const char* b, const char* e, unsigned flags, std::vector<word_note>* notes);

[[gnu::always_inline]] inline construct write_link(output& out, const char* b, const char* e,
                                                   std::string_view opener, unsigned flags,
                                                   std::vector<word_note>* notes)
{
    if (end_of(opener) == e)
        return {end_of(opener)};
    std::string_view first = word_after(opener, e);
    if (end_of(first) == e)
        return {end_of(opener)};
    std::string_view closing = find_word(b, e, first, "___");
    if (closing.data() == e || end_of(closing) == e)
        return {end_of(opener)};
    std::string_view address = word_after(closing, e);
    if ((flags & safe_links) && !allowed_address(address, false))
        return {end_of(address), true};
    put_anchor(out, address);
    // The link text's last word loses its trailing punctuation, which is
    // written after the link.
    const char* text_end = closing.data() - 1;
    std::string_view last = word_at(first.data(), text_end, text_end - 1);
    char moved = cut_trailing_punctuation(last);
    if (notes) [[unlikely]]
        write_words_in<true>(out, first.data(), end_of(last), flags | link_text, notes);
    else
        write_words(out, first.data(), end_of(last), flags | link_text);
    put(out, "</a>");
    if (moved == '"')
        put(out, entities[quot].text);
    else if (moved)
        put(out, moved);
    return {end_of(address)};
}

// The names of what the switches open, for messages.
constexpr const char* switch_names[nswitches] = {"strong text", "emphasis", "a citation"};
constexpr const char* switch_words[nswitches] = {"***", "///", "###"};

// Why the link that opener opens did not form, in the escaped text [b, e).
std::string why_no_link(const char* b, const char* e, std::string_view opener)
{
    const char* form = "a link is ___ text ___ address";
    if (end_of(opener) == e)
        return std::string("'___' opens a link, but nothing follows it, and it is dropped: ") + form;
    std::string_view first = word_after(opener, e);
    if (end_of(first) == e || find_word(b, e, first, "___").data() == e)
        return std::string("'___' opens a link that has no closing '___', and it is dropped: ") + form;
    return std::string("'___' opens a link whose closing '___' has no address after it, and both are dropped: ") +
           form;
}

// Notes w, a word that is no markup word, when it opens or ends with one,
// touching the rest: "***bold***", "///this". An address is let be.
void note_touching(std::string_view w, std::vector<word_note>& notes);

template <bool noting>
void write_words_in(output& out, const char* b, const char* e, unsigned flags, std::vector<word_note>* notes)
{
    open_elements open;
    [[maybe_unused]] const char* opened[nswitches] = {};  // where each open element was opened
    [[maybe_unused]] const char* quiet = nullptr;  // a closing "___" already told of
    const char* plain = b;  // what is not yet written, up to the next markup word
    for (const char* p = find_markup_word(b, e); p < e; p = find_markup_word(p, e)) {
        std::string_view word = word_at(b, e, p);
        p = end_of(word);
        if (!may_be_markup(word)) {
            if constexpr (noting)
                note_touching(word, *notes);
            continue;
        }
        bool address = word.size() != 3;  // every token has three bytes, no address prefix has
        if (address && (flags & link_text))
            continue;
        // The plain words before it go out as they stand, and so does the
        // space before it; the space after it goes with the next plain words,
        // which is the one space written after each word but the last.
        put(out, plain, std::size_t(word.data() - plain));
        if (address) {
            put_anchor(out, word);
            put(out, word);
            put(out, "</a>");
            plain = p;
            continue;
        }
        // A token: three times the same markup character.
        construct c{p};
        switch (word[0]) {
        case '\\':
            put(out, "<br>");
            break;
        case '*':
            if constexpr (noting)
                if (!(open.on & 1u << strong))
                    opened[strong] = word.data();
            flip(out, open, strong);
            break;
        case '/':
            if constexpr (noting)
                if (!(open.on & 1u << emphasis))
                    opened[emphasis] = word.data();
            flip(out, open, emphasis);
            break;
        case '#':
            if constexpr (noting)
                if (!(open.on & 1u << citation))
                    opened[citation] = word.data();
            flip(out, open, citation);
            break;
        case '|':
            c = write_image(out, b, e, word, flags);
            if constexpr (noting)
                if (c.end == p && !c.astext)
                    notes->push_back({word.data(), "markup-not-a-word",
                                      "'|||' opens an image that has no closing '|||', and it is dropped: an image is "
                                      "||| address alternative text |||"});
            break;
        default:  // "___"
            c = write_link(out, b, e, word, flags, notes);
            if constexpr (noting) {
                if (c.end == p && !c.astext && word.data() != quiet) {
                    notes->push_back({word.data(), "markup-not-a-word", why_no_link(b, e, word)});
                    std::string_view after = word_after(word, e);
                    if (end_of(word) != e && end_of(after) != e)
                        quiet = find_word(b, e, after, "___").data();
                }
            }
            break;
        }
        p = c.end;
        // A refused image or link stays in what is written, as text.
        plain = c.astext ? word.data() : p;
    }
    put(out, plain, std::size_t(e - plain));
    if constexpr (noting) {
        for (unsigned k = 0; k < nswitches; ++k)
            if (open.on & 1u << k)
                notes->push_back({opened[k], "markup-unclosed",
                                  std::string("'") + switch_words[k] + "' opens " + switch_names[k] +
                                      " that nothing closes before the end of " +
                                      (flags & link_text ? "the link's text" : "its paragraph") +
                                      ", where it ends: close it with '" + switch_words[k] + "'"});
    }
    close_all(out, open);
}

// The bytes of an escaped word as they were typed.
std::string unescaped(std::string_view w)
{
    std::string s;
    for (std::size_t k = 0; k < w.size();) {
        bool entity = false;
        if (w[k] == '&') {
            for (unsigned char e : {quot, amp, lt, gt}) {
                std::string_view text(entities[e].text, entities[e].length);
                if (w.substr(k, text.size()) == text) {
                    s += e == quot ? '"' : e == amp ? '&' : e == lt ? '<' : '>';
                    k += text.size();
                    entity = true;
                    break;
                }
            }
        }
        if (!entity)
            s += w[k++];
    }
    return s;
}

// A text for a message, cut short when long.
std::string shown(std::string_view w)
{
    std::string s = unescaped(w);
    if (s.size() <= 40)
        return s;
    std::size_t cut = 36;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xc0) == 0x80)
        --cut;  // not inside a character
    return s.substr(0, cut) + "...";
}

bool is_letter_or_digit(char c)
{
    auto b = static_cast<unsigned char>(c);
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80;
}

// Whether w opens with three times the markup character c and more after
// them, or ends so; the other end as it is.
bool opens_with_token(std::string_view w)
{
    return w.size() > 3 && markup_characters.find(w[0]) != std::string_view::npos && w[1] == w[0] && w[2] == w[0] &&
           w[3] != w[0];
}

bool ends_with_token(std::string_view w)
{
    std::size_t n = w.size();
    return n > 3 && markup_characters.find(w[n - 1]) != std::string_view::npos && w[n - 2] == w[n - 1] &&
           w[n - 3] == w[n - 1] && w[n - 4] != w[n - 1];
}

void note_touching(std::string_view w, std::vector<word_note>& notes)
{
    bool opens = opens_with_token(w), ends = ends_with_token(w);
    if (!(opens || ends) || w.find("://") != std::string_view::npos)
        return;
    // Each run of three markup characters in the word, as "***bold***x"
    // has one inside it, gets a space on either side where it touches.
    std::string fix = unescaped(w);
    for (std::size_t i = fix.size(); i >= 3; --i) {
        std::size_t at = i - 3;
        char c = fix[at];
        if (markup_characters.find(c) == std::string_view::npos || fix[at + 1] != c || fix[at + 2] != c ||
            (at > 0 && fix[at - 1] == c) || (i < fix.size() && fix[i] == c))
            continue;
        if (i < fix.size())
            fix.insert(i, " ");
        if (at > 0)
            fix.insert(at, " ");
        i = at + 1;  // on before the run
    }
    notes.push_back({w.data(), "markup-not-a-word",
                     "markup words stand alone, a space on either side: write '" + shown(fix) + "'"});
}

// The first c of [from, e), or e.
const char* next_in(const char* from, const char* e, char c)
{
    const void* found = from < e ? std::memchr(from, c, std::size_t(e - from)) : nullptr;
    return found ? static_cast<const char*>(found) : e;
}

// Notes that [opener, end) is Markdown's what, which is written fix here.
void note_markdown(std::vector<word_note>& notes, const char* opener, const char* end, const char* what,
                   const std::string& fix)
{
    notes.push_back({opener, "markup-not-a-word",
                     "'" + shown(std::string_view(opener, std::size_t(end - opener))) + "' is Markdown's " + what +
                         ": here it is written '" + fix + "'"});
}

// The words of [b, e) that hold the characters of Markdown's forms of
// markup, which do not work here.
void note_forms(const char* b, const char* e, std::vector<word_note>& notes)
{
    auto markdown = [&](const char* opener, const char* end, const char* what, const std::string& fix) {
        note_markdown(notes, opener, end, what, fix);
    };
    auto next = [e](const char* from, char c) { return next_in(from, e, c); };

    // Markdown's strong text and emphasis: a word that opens with "**" or
    // "*" before a letter, up to one that closes with a letter before the
    // same marker, punctuation after it.
    const char* strong = nullptr;
    const char* emphasis = nullptr;
    for (const char* q = next(b, '*'); q < e;) {
        std::string_view w = word_at(b, e, q);
        q = next(end_of(w), '*');
        if (w.size() >= 3 && w[0] == '*' && w[1] == '*' && is_letter_or_digit(w[2]))
            strong = w.data();
        else if (w.size() >= 2 && w[0] == '*' && is_letter_or_digit(w[1]))
            emphasis = w.data();
        std::string_view c = w;
        while (!c.empty() && std::string_view(".,;:!?)'").find(c.back()) != std::string_view::npos)
            c.remove_suffix(1);
        if (c.ends_with(entities[quot].text))
            c.remove_suffix(entities[quot].length);
        std::size_t n = c.size();
        auto inner = [&](const char* opener, std::size_t marker) {
            return shown(std::string_view(opener + marker, std::size_t(end_of(c) - marker - (opener + marker))));
        };
        if (strong && n >= 3 && c[n - 1] == '*' && c[n - 2] == '*' && is_letter_or_digit(c[n - 3])) {
            markdown(strong, end_of(c), "strong text", "*** " + inner(strong, 2) + " ***");
            strong = emphasis = nullptr;
        } else if (emphasis && n >= 2 && c[n - 1] == '*' && c[n - 2] != '*' && is_letter_or_digit(c[n - 2])) {
            markdown(emphasis, end_of(c), "emphasis", "/// " + inner(emphasis, 1) + " ///");
            strong = emphasis = nullptr;
        }
    }

    note_markdown_links(b, e, notes);
}

}  // namespace

void write_words(output& out, const char* b, const char* e, unsigned flags)
{
    write_words_in<false>(out, b, e, flags, nullptr);
}


void note_markdown_links(const char* b, const char* e, std::vector<word_note>& notes)
{
    if (e - b < 6)
        return;  // shorter than "[a](b)", as most cells are
    auto markdown = [&](const char* opener, const char* end, const char* what, const std::string& fix) {
        note_markdown(notes, opener, end, what, fix);
    };
    auto next = [e](const char* from, char c) { return next_in(from, e, c); };
    // Markdown's links and images: "[text](address)" and "![text](address)",
    // the text from a word that opens with "[".
    for (const char* q = next(b, ']'); q < e; q = next(q + 1, ']')) {
        if (q + 1 == e || q[1] != '(')
            continue;
        std::string_view w = word_at(b, e, q);
        const char* close = next(q + 2, ')');
        if (close >= end_of(w))
            continue;
        // The "[" that opens a word, within a few hundred bytes and no "]"
        // between, so that a text of many "](" costs no more than it is long.
        const char* open = q - 1;
        auto opens_word = [b](const char* c) {
            return c == b || c[-1] == ' ' || (c[-1] == '!' && (c - 1 == b || c[-2] == ' '));
        };
        while (open > b && q - open < 256 && *open != ']' && !(*open == '[' && opens_word(open)))
            --open;
        if (open < b || *open != '[' || !opens_word(open))
            continue;
        bool image = open > b && open[-1] == '!';
        std::string text = shown(std::string_view(open + 1, std::size_t(q - open - 1)));
        std::string address = shown(std::string_view(q + 2, std::size_t(close - q - 2)));
        if (image)
            markdown(open - 1, close + 1, "image", "||| " + address + " " + text + " |||");
        else
            markdown(open, close + 1, "link", "___ " + text + " ___ " + address);
    }
}

void write_words_noting(output& out, const char* b, const char* e, unsigned flags, std::vector<word_note>& notes)
{
    note_forms(b, e, notes);
    write_words_in<true>(out, b, e, flags, &notes);
}
