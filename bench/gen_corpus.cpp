// SPDX-License-Identifier: MIT
// gen_corpus: writes sample texts for the benchmarks, using the input
// conventions the way a writer of plain text does. The same arguments give
// the same bytes on every machine.
//
//   gen_corpus KIND SIZE [SEED] > file
//   gen_corpus documents COUNT DIRECTORY [SEED]
//
// KIND is "mixed" (mostly prose, with headings, lists, quotes, tables and
// inline markup), "prose" (wrapped paragraphs only) or "tables" (table-heavy),
// or one of them followed by "-multilingual": the same shapes with a third of
// the words in other scripts (accented Latin, Greek, Cyrillic, Chinese,
// Japanese and Korean), laid out in the columns that a terminal shows them
// in, for conversion with --columns=characters.
// SIZE is in megabytes (10^6 bytes), or in kilobytes (10^3 bytes) with a "k"
// after the number; the text ends at the first paragraph boundary past it.
//
// "documents" writes COUNT small texts into DIRECTORY, which must exist, as a
// site's pages or an editor's buffers are: each of a size drawn between 1 and
// 16 KB (and no longer than 16 KB), eight in ten of them mixed, one prose and
// one tables, named by their number and kind ("007-mixed.txt"), so that
// sorting the names keeps their order.
//
// One line goes to standard error: the census of the HTML elements that the
// text must give, as "census: name=count ...", for checking against the
// converter's output; for "documents", the sum over all of them, each
// converted on its own.
#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// splitmix64. Not <random>'s distributions: their results differ between
// standard libraries, and the text must not.
struct random_source {
    std::uint64_t state;
    std::uint64_t next()
    {
        std::uint64_t z = (state += 0x9e3779b97f4a7c15);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9;
        z = (z ^ (z >> 27)) * 0x94d049bb133111eb;
        return z ^ (z >> 31);
    }
};

std::size_t below(random_source& r, std::size_t n)
{
    return std::size_t(r.next() % n);
}

std::size_t between(random_source& r, std::size_t lo, std::size_t hi)
{
    return lo + below(r, hi - lo + 1);
}

bool chance(random_source& r, unsigned permille)
{
    return below(r, 1000) < permille;
}

template <std::size_t N>
std::string_view pick(random_source& r, const std::string_view (&words)[N])
{
    return words[below(r, N)];
}

// Picks early entries more often than late ones, roughly as word frequencies
// fall off in English.
template <std::size_t N>
std::string_view pick_frequent(random_source& r, const std::string_view (&words)[N])
{
    return words[below(r, below(r, N) + 1)];
}

constexpr std::string_view function_words[] = {
    "the", "of", "and", "to", "a", "in", "is", "that", "for", "it", "as", "with", "on", "by", "be", "this",
    "are", "from", "at", "or", "an", "which", "not", "but", "its", "can", "one", "has", "have", "all", "each",
    "when", "more", "was", "their", "so", "if", "than", "into", "only", "no", "they", "there", "then", "these",
    "other", "what", "some", "any", "where", "how", "been", "may", "we", "would", "should", "must", "also",
    "between", "after", "before", "over", "under", "while", "both", "such", "every", "most", "very", "just",
    "like", "through", "about", "without", "again", "still", "even", "much", "here", "once", "until",
};

constexpr std::string_view content_words[] = {
    "text", "line", "word", "reader", "paragraph", "writer", "page", "time", "table", "file", "list", "way",
    "program", "column", "first", "new", "last", "long", "small", "next", "same", "make", "made", "take",
    "written", "read", "work", "part", "end", "case", "number", "place", "people", "world", "year", "day",
    "hand", "point", "order", "system", "letter", "book", "story", "water", "house", "morning", "evening",
    "little", "great", "old", "good", "right", "left", "short", "early", "later", "plain", "simple", "whole",
    "kept", "found", "given", "shown", "known", "called", "used", "seen", "turned", "moved", "left", "held",
    "brought", "began", "looked", "asked", "wanted", "seemed", "followed", "opened", "closed", "changed",
    "question", "answer", "reason", "rule", "sign", "mark", "space", "margin", "edge", "field", "river",
    "street", "window", "door", "garden", "village", "city", "country", "road", "station", "train", "ship",
    "engine", "machine", "printer", "paper", "ink", "pencil", "desk", "office", "library", "manual", "note",
    "notes", "record", "account", "report", "draft", "copy", "version", "change", "error", "message", "index",
    "chapter", "section", "heading", "title", "name", "author", "editor", "reader's", "writer's", "it's",
    "don't", "isn't", "doesn't", "careful", "quiet", "quickly", "slowly", "clearly", "nearly", "usually",
    "often", "never", "always", "perhaps", "certain", "several", "enough", "within", "toward", "against",
    "weather", "winter", "summer", "autumn", "spring", "light", "shadow", "stone", "wood", "glass", "iron",
    "bread", "salt", "coffee", "letters", "lines", "words", "pages", "tables", "columns", "stages", "inputs",
    "outputs", "measure", "measured", "counted", "checked", "printed", "sorted", "joined", "split", "wrapped",
    "aligned", "indented", "quoted", "nested", "escaped", "entire", "common", "rare", "odd", "even", "exact",
    "narrow", "wide", "deep", "shallow", "heavy", "empty", "full", "open", "closed", "ready", "late",
};

// A few words that are not ASCII, for the bytes from 128 up.
constexpr std::string_view foreign_words[] = {
    "café", "naïve", "Zürich", "façade", "déjà", "São", "Ærø", "smörgåsbord", "Ōsaka", "über",
};

// The words in other scripts of the multilingual corpora: letters of one
// column, each of two bytes, and ideographs and syllables of two columns,
// each of three.
constexpr std::string_view accented_words[] = {
    "café", "naïve", "Zürich", "façade", "déjà", "São", "Ærø", "smörgåsbord", "Ōsaka", "über", "ñandú", "Łódź",
    "crème", "brûlée", "señor", "Ålesund", "Kraków", "élan", "piñata", "Škoda", "garçon", "Düsseldorf",
};
constexpr std::string_view greek_words[] = {
    "λόγος", "κείμενο", "γραμμή", "σελίδα", "πίνακας", "στήλη", "λέξη", "βιβλίο", "θάλασσα", "ήλιος", "νύχτα",
    "δρόμος", "πόλη", "χώρα", "και", "το", "της",
};
constexpr std::string_view cyrillic_words[] = {
    "текст", "строка", "слово", "страница", "таблица", "столбец", "книга", "письмо", "город", "улица", "время",
    "ночь", "море", "дорога", "и", "в", "не",
};
constexpr std::string_view cjk_words[] = {
    "文字", "行", "単語", "表", "列", "本", "手紙", "都市", "時間", "夜", "海", "道", "中文", "漢字", "東京",
    "日本語", "한국어", "글자", "ひらがな", "カタカナ",
};

constexpr std::string_view numbers[] = {
    "42", "1998", "3.5", "12%", "0.25", "1,024", "7", "64", "2024", "19", "350", "8.75",
};

constexpr std::string_view special_words[] = {
    "R&D", "&", "<none>", "a<b", "x>y", "salt&pepper", "<br>", "AT&T", "->", "<=", "Q&A", "\"as",
};

constexpr std::string_view hosts[] = {
    "example.org", "example.com", "example.net", "docs.example.org", "files.example.com",
};

constexpr std::string_view path_words[] = {
    "docs", "manual", "guide", "notes", "index", "archive", "2024", "tables", "lists", "reader", "news",
};

constexpr std::string_view image_names[] = {
    "figure.png", "logo.svg", "map.jpg", "chart.png", "photo.jpg", "diagram.svg", "plate-3.png",
};

constexpr std::string_view name_headers[] = {"Name", "Item", "Part", "Stage", "Place", "Owner", "Source"};
constexpr std::string_view value_headers[] = {"Kind", "Status", "Result", "State", "Colour", "Last change"};
constexpr std::string_view number_headers[] = {"Size", "Count", "Cost", "Time", "Weight", "Rate", "Version"};
constexpr std::string_view notes_headers[] = {"Notes", "Comment", "Remarks", "Description"};

constexpr std::string_view short_values[] = {
    "yes", "no", "stage", "draft", "open", "closed", "ready", "n/a", "pending", "done", "unknown", "mixed",
    "red", "blue", "kept", "dropped", "manual", "auto", "none", "-",
};

// What the text is made of, counted as the elements it must give.
struct census {
    std::uint64_t h1 = 0, h2 = 0, h3 = 0;
    std::uint64_t table = 0, tr = 0, th = 0, td = 0;
    std::uint64_t ul = 0, ol = 0, li = 0;
    std::uint64_t blockquote = 0;
    std::uint64_t strong = 0, em = 0, cite = 0, br = 0, img = 0, a = 0;
};

struct corpus {
    random_source random;
    bool markup = false;  // inline markup in the prose
    bool multilingual = false;  // a third of the words in other scripts, laid out in their columns
    std::string buffer;
    std::uint64_t written = 0;
    census count;
    std::FILE* out = stdout;
    std::string outname = "standard output";
};

using words = std::vector<std::string>;
using lines = std::vector<std::string>;

std::string concat(std::initializer_list<std::string_view> parts)
{
    std::string s;
    for (std::string_view p : parts)
        s += p;
    return s;
}

constexpr std::size_t flush_size = std::size_t(1) << 20;

[[noreturn]] void fail(const std::string& name)
{
    std::fprintf(stderr, "gen_corpus: %s: %s\n", name.c_str(), std::strerror(errno ? errno : EIO));
    std::exit(1);
}

void flush(corpus& c)
{
    if (std::fwrite(c.buffer.data(), 1, c.buffer.size(), c.out) != c.buffer.size())
        fail(c.outname);
    c.buffer.clear();
}

// Writes the lines of one paragraph and the blank line after it.
void put_paragraph(corpus& c, const lines& ls)
{
    for (const std::string& l : ls) {
        c.buffer += l;
        c.buffer += '\n';
        c.written += l.size() + 1;
    }
    c.buffer += '\n';
    c.written += 1;
    if (c.buffer.size() >= flush_size)
        flush(c);
}

// The columns that a text takes: its bytes, or in a multilingual corpus,
// whose words are made of the characters above, one for each letter of one
// or two bytes and two for each character of three or four.
std::size_t width_of(const corpus& c, std::string_view s)
{
    if (!c.multilingual)
        return s.size();
    std::size_t columns = 0;
    for (unsigned char b : s) {
        if (b < 0x80 || (b >= 0xc0 && b < 0xe0))
            columns += 1;
        else if (b >= 0xe0)
            columns += 2;
    }
    return columns;
}

// The start of w that takes at most width columns, whole characters.
std::string first_columns(const corpus& c, const std::string& w, std::size_t width)
{
    std::size_t n = 0, columns = 0;
    while (n < w.size()) {
        std::size_t length = 1;
        while (n + length < w.size() && (static_cast<unsigned char>(w[n + length]) & 0xc0) == 0x80)
            ++length;
        std::size_t more = width_of(c, std::string_view(w).substr(n, length));
        if (columns + more > width)
            break;
        columns += more;
        n += length;
    }
    return w.substr(0, n);
}

// In a multilingual corpus, a word in another script in place of one word
// in three, each script as often.
bool other_script(corpus& c, std::string& w)
{
    if (!c.multilingual || !chance(c.random, 333))
        return false;
    switch (below(c.random, 4)) {
    case 0:
        w = pick(c.random, accented_words);
        break;
    case 1:
        w = pick(c.random, greek_words);
        break;
    case 2:
        w = pick(c.random, cyrillic_words);
        break;
    default:
        w = pick(c.random, cjk_words);
    }
    return true;
}

std::string capitalised(std::string_view w)
{
    std::string s(w);
    if (!s.empty() && s[0] >= 'a' && s[0] <= 'z')
        s[0] = char(s[0] - 'a' + 'A');
    return s;
}

std::string plain_word(corpus& c)
{
    random_source& r = c.random;
    if (std::string w; other_script(c, w))
        return w;
    if (chance(r, 450))
        return std::string(pick_frequent(r, function_words));
    return std::string(pick_frequent(r, content_words));
}

std::string address(corpus& c)
{
    random_source& r = c.random;
    std::string a = "http://";
    a += pick(r, hosts);
    for (std::size_t i = between(r, 0, 2); i > 0; --i) {
        a += '/';
        a += pick(r, path_words);
    }
    a += chance(r, 500) ? "/" : ".html";
    return a;
}

// Appends the words of one run of inline markup, or none: about one word in
// seventy starts one.
bool add_markup(corpus& c, words& ws)
{
    random_source& r = c.random;
    unsigned roll = unsigned(below(r, 2000));
    auto add_plain = [&](std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            ws.push_back(plain_word(c));
    };
    if (roll < 8) {
        ws.push_back("***");
        add_plain(between(r, 1, 3));
        ws.push_back("***");
        ++c.count.strong;
    } else if (roll < 14) {
        ws.push_back("///");
        add_plain(between(r, 1, 2));
        ws.push_back("///");
        ++c.count.em;
    } else if (roll < 16) {
        ws.push_back("###");
        ws.push_back("The");
        ws.push_back(capitalised(pick(r, content_words)));
        ws.push_back("of");
        ws.push_back(capitalised(pick(r, content_words)));
        ws.push_back("###");
        ++c.count.cite;
    } else if (roll < 18) {
        ws.push_back("\\\\\\");
        ++c.count.br;
    } else if (roll < 20) {
        ws.push_back("|||");
        ws.push_back(concat({"images/", pick(r, image_names)}));
        ws.push_back("the");
        add_plain(between(r, 1, 3));
        ws.push_back("|||");
        ++c.count.img;
    } else if (roll < 25) {
        ws.push_back("___");
        add_plain(between(r, 1, 3));
        if (chance(r, 300))
            ws.back() += '.';
        ws.push_back("___");
        ws.push_back(chance(r, 500) ? address(c) : concat({pick(r, path_words), ".html"}));
        ++c.count.a;
    } else if (roll < 29) {
        ws.push_back(address(c));
        ++c.count.a;
    } else {
        return false;
    }
    return true;
}

// Appends one sentence: a capitalised first word, ordinary punctuation, now
// and then a quotation, a parenthesis, a number, a word that is not ASCII or
// one of & < > ", and, when the corpus has it, inline markup.
void add_sentence(corpus& c, words& ws)
{
    random_source& r = c.random;
    std::size_t n = between(r, 6, 20);
    ws.push_back(capitalised(pick(r, content_words)));
    for (std::size_t i = 1; i < n; ++i) {
        // The last word is plain, as the final punctuation goes onto it.
        if (c.markup && i + 1 < n && add_markup(c, ws))
            continue;
        unsigned roll = unsigned(below(r, 1000));
        if (roll < 10) {
            ws.push_back(concat({"\"", pick(r, content_words), "\""}));
        } else if (roll < 20) {
            ws.push_back(concat({"(", plain_word(c)}));
            ws.push_back(concat({plain_word(c), ")"}));
        } else if (roll < 35) {
            ws.push_back(std::string(pick(r, numbers)));
        } else if (roll < 40) {
            ws.push_back(std::string(pick(r, foreign_words)));
        } else if (roll < 44) {
            ws.push_back(std::string(pick(r, special_words)));
        } else {
            ws.push_back(plain_word(c));
            if (i + 1 < n && chance(r, 80))
                ws.back() += chance(r, 850) ? "," : ";";
        }
    }
    unsigned end = unsigned(below(r, 100));
    ws.back() += end < 88 ? "." : end < 95 ? "?" : end < 98 ? "!" : ":";
}

words sentences(corpus& c, std::size_t bytes)
{
    words ws;
    std::size_t length = 0;
    while (length < bytes) {
        std::size_t before = ws.size();
        add_sentence(c, ws);
        for (std::size_t i = before; i < ws.size(); ++i)
            length += ws[i].size() + 1;
    }
    return ws;
}

// Columns that a line prefix takes, a tab going to the next multiple of 8.
std::size_t columns(std::string_view prefix)
{
    std::size_t col = 0;
    for (char ch : prefix)
        col = ch == '\t' ? (col / 8 + 1) * 8 : col + 1;
    return col;
}

// Fills lines of at most 68 to 78 columns (chosen line by line), the first
// opened by first and the others by rest. A word longer than a line gets one
// of its own.
lines wrap(corpus& c, const words& ws, std::string_view first, std::string_view rest)
{
    lines ls;
    std::string l(first);
    std::size_t column = columns(first);
    std::size_t limit = between(c.random, 68, 78);
    bool empty = true;
    for (const std::string& w : ws) {
        if (!empty && column + 1 + width_of(c, w) > limit) {
            ls.push_back(l);
            l = rest;
            column = columns(rest);
            limit = between(c.random, 68, 78);
            empty = true;
        }
        if (!empty) {
            l += ' ';
            ++column;
        }
        l += w;
        column += width_of(c, w);
        empty = false;
    }
    ls.push_back(l);
    return ls;
}

// A paragraph of roughly minlines to maxlines lines, opened by the given
// prefixes.
lines prose_lines(corpus& c, std::string_view first, std::string_view rest, std::size_t minlines,
                  std::size_t maxlines)
{
    std::size_t n = between(c.random, minlines, maxlines);
    std::size_t width = 72 - columns(rest);
    return wrap(c, sentences(c, n * width - width / 2), first, rest);
}

void put_prose(corpus& c)
{
    put_paragraph(c, prose_lines(c, "", "", 2, 8));
}

std::string heading_title(corpus& c)
{
    random_source& r = c.random;
    std::string t = capitalised(pick(r, content_words));
    for (std::size_t i = between(r, 1, 5); i > 0; --i) {
        t += ' ';
        if (chance(r, 40))
            t += pick(r, special_words);
        else
            t += plain_word(c);
    }
    return t;
}

// A title over its underline: = for the first level, - and ~ below it.
void put_heading(corpus& c, const std::string& title)
{
    unsigned roll = unsigned(below(c.random, 10));
    char underline = roll < 1 ? '=' : roll < 6 ? '-' : '~';
    (underline == '=' ? c.count.h1 : underline == '-' ? c.count.h2 : c.count.h3)++;
    put_paragraph(c, {title, std::string(width_of(c, title), underline)});
}

std::string spaces(std::size_t n)
{
    return std::string(n, ' ');
}

// A list at the given column: items as paragraphs of their own, each one's
// later lines at its text column, some with a further paragraph at that
// column, some with a list nested under their text.
void put_list(corpus& c, std::size_t column, int depth)
{
    random_source& r = c.random;
    bool numbered = chance(r, 350);
    char bullet = "-*+"[below(r, 3)];
    (numbered ? c.count.ol : c.count.ul)++;
    // Up to nine items, so that every number is one digit and the text column
    // stays the same.
    std::size_t n = between(r, 2, depth == 0 ? 7 : 4);
    for (std::size_t i = 1; i <= n; ++i) {
        ++c.count.li;
        std::string marker = numbered ? concat({std::to_string(i), ". "}) : concat({{&bullet, 1}, " "});
        std::size_t text = column + marker.size();
        put_paragraph(c, prose_lines(c, spaces(column) + marker, spaces(text), 1, 3));
        if (chance(r, 200))
            put_paragraph(c, prose_lines(c, spaces(text), spaces(text), 1, 4));
        if (depth < 2 && chance(r, depth == 0 ? 250 : 120)) {
            put_list(c, text, depth + 1);
            if (chance(r, 300))
                put_paragraph(c, prose_lines(c, spaces(text), spaces(text), 1, 2));
        }
    }
}

// An indented quote of one to four paragraphs, some nested one step further,
// some of those indented with a tab.
void put_quote(corpus& c)
{
    random_source& r = c.random;
    ++c.count.blockquote;
    put_paragraph(c, prose_lines(c, spaces(4), spaces(4), 1, 5));
    // A run of paragraphs one step further in is one nested quote.
    bool nested = false;
    for (std::size_t i = between(r, 0, 3); i > 0; --i) {
        bool inner = chance(r, nested ? 500 : 300);
        if (inner && !nested)
            ++c.count.blockquote;
        nested = inner;
        std::string prefix = inner ? (chance(r, 400) ? "\t" : spaces(8)) : spaces(4);
        put_paragraph(c, prose_lines(c, prefix, prefix, 1, 5));
    }
}

// A quote written with a tab alone.
void put_tab_quote(corpus& c)
{
    ++c.count.blockquote;
    put_paragraph(c, prose_lines(c, "\t", "\t", 1, 3));
}

// The text of one table cell, as the lines it takes in its column.
using cell = lines;

enum column_kind { name_column, value_column, number_column, notes_column };

cell name_cell(corpus& c)
{
    std::string name;
    if (!other_script(c, name))
        name = pick(c.random, content_words);
    if (chance(c.random, 300))
        name += concat({" ", pick(c.random, content_words)});
    return {name};
}

// Notes run over several lines of a column of the given width.
cell notes_cell(corpus& c, std::size_t width)
{
    random_source& r = c.random;
    words ws;
    // Without markup: cutting the sentence short could drop a closing marker.
    bool markup = c.markup;
    c.markup = false;
    add_sentence(c, ws);
    c.markup = markup;
    std::size_t keep = between(r, 2, 12);
    if (ws.size() > keep) {
        ws.resize(keep);
        while (!ws.back().empty() && (ws.back().back() == ',' || ws.back().back() == ';'))
            ws.back().pop_back();
        ws.back() += '.';
    }
    cell lines_of_cell;
    std::string l;
    for (const std::string& w : ws) {
        if (!l.empty() && width_of(c, l) + 1 + width_of(c, w) > width) {
            lines_of_cell.push_back(l);
            l.clear();
        }
        if (!l.empty())
            l += ' ';
        // A word wider than the column is cut, so that the text keeps to it.
        l += first_columns(c, w, width);
    }
    lines_of_cell.push_back(l);
    return lines_of_cell;
}

// A number followed by a space would open a numbered item in the cell, so a
// unit is written without one.
cell number_cell(corpus& c)
{
    std::string number(pick(c.random, numbers));
    if (chance(c.random, 300))
        number += "ms";
    return {number};
}

std::string_view column_header(corpus& c, column_kind kind)
{
    switch (kind) {
    case name_column:
        return pick(c.random, name_headers);
    case value_column:
        return pick(c.random, value_headers);
    case number_column:
        return pick(c.random, number_headers);
    case notes_column:
        return pick(c.random, notes_headers);
    }
    return {};
}

cell make_cell(corpus& c, column_kind kind, std::size_t notes_width)
{
    random_source& r = c.random;
    switch (kind) {
    case name_column:
        return name_cell(c);
    case value_column:
        if (chance(r, 50))
            return {};
        return {std::string(pick(r, short_values))};
    case number_column:
        return number_cell(c);
    case notes_column:
        return notes_cell(c, notes_width);
    }
    return {};
}

std::size_t widest(const corpus& c, const cell& ls)
{
    std::size_t w = 0;
    for (const std::string& l : ls)
        w = std::max(w, width_of(c, l));
    return w;
}

// Lines of one row: each cell's lines from its column's start, trailing
// spaces cut.
lines row_lines(const corpus& c, const std::vector<cell>& cells, const std::vector<std::size_t>& start)
{
    std::size_t height = 0;
    for (const cell& ls : cells)
        height = std::max(height, ls.size());
    lines out(height);
    for (std::size_t k = 0; k < height; ++k) {
        std::string& l = out[k];
        for (std::size_t i = 0; i < cells.size(); ++i) {
            if (k >= cells[i].size() || cells[i][k].empty())
                continue;
            l.append(start[i] - width_of(c, l), ' ');
            l += cells[i][k];
        }
    }
    return out;
}

// A table: header cells over a line of dashes as wide as each column's widest
// text, columns two or three spaces apart, each row a paragraph of its own
// (the first one sometimes under the header, in its paragraph). Gives the
// width of the first column: a following paragraph that keeps to it would
// join the table as a row.
std::size_t put_table(corpus& c, std::size_t mincolumns, std::size_t maxcolumns, std::size_t maxrows)
{
    random_source& r = c.random;
    std::size_t ncolumns = between(r, mincolumns, maxcolumns);
    std::vector<column_kind> kinds(ncolumns, value_column);
    kinds[0] = name_column;
    for (std::size_t i = 1; i < ncolumns; ++i) {
        unsigned roll = unsigned(below(r, 10));
        kinds[i] = roll < 3 ? number_column : roll < 7 ? value_column : notes_column;
    }
    if (chance(r, 600))
        kinds[ncolumns - 1] = notes_column;
    std::size_t notes_width = between(r, 16, ncolumns > 4 ? 22 : 30);

    // Header cells: one line, or now and then two.
    std::vector<cell> header(ncolumns);
    bool tall_header = chance(r, 150);
    for (std::size_t i = 0; i < ncolumns; ++i) {
        header[i] = {std::string(column_header(c, kinds[i]))};
        if (tall_header && chance(r, 500))
            header[i].push_back(concat({"(", pick(r, content_words), ")"}));
    }
    std::size_t nrows = between(r, 2, maxrows);
    std::vector<std::vector<cell>> rows(nrows, std::vector<cell>(ncolumns));
    for (auto& row : rows)
        for (std::size_t i = 0; i < ncolumns; ++i)
            row[i] = make_cell(c, kinds[i], notes_width);

    std::vector<std::size_t> width(ncolumns), start(ncolumns);
    for (std::size_t i = 0; i < ncolumns; ++i) {
        width[i] = widest(c, header[i]);
        for (const auto& row : rows)
            width[i] = std::max(width[i], widest(c, row[i]));
    }
    std::size_t gap = between(r, 2, 3);
    std::string separator;
    for (std::size_t i = 0; i < ncolumns; ++i) {
        if (i > 0)
            separator += spaces(gap);
        start[i] = separator.size();
        separator += std::string(width[i], '-');
    }

    lines first = row_lines(c, header, start);
    first.push_back(separator);
    std::size_t row = 0;
    if (chance(r, 400)) {
        lines body = row_lines(c, rows[0], start);
        first.insert(first.end(), body.begin(), body.end());
        row = 1;
    }
    put_paragraph(c, first);
    for (; row < nrows; ++row)
        put_paragraph(c, row_lines(c, rows[row], start));

    ++c.count.table;
    c.count.tr += 1 + nrows;
    c.count.th += ncolumns;
    c.count.td += ncolumns * nrows;
    return width[0];
}

// A sentence longer than the given column: it reaches past the blanks after
// a table's first column with single spaces, so it cannot join that table.
void put_sentence_after(corpus& c, std::size_t firstwidth)
{
    words ws;
    std::size_t length = 0;
    while (length < firstwidth + 3) {
        ws.clear();
        add_sentence(c, ws);
        length = 0;
        for (const std::string& w : ws)
            length += width_of(c, w) + 1;
    }
    put_paragraph(c, wrap(c, ws, "", ""));
}

void write_prose(corpus& c, std::uint64_t size)
{
    while (c.written < size)
        put_prose(c);
}

void write_mixed(corpus& c, std::uint64_t size)
{
    c.markup = true;
    random_source& r = c.random;
    while (c.written < size) {
        if (chance(r, 150))
            put_heading(c, heading_title(c));
        // Every structure follows a paragraph at the margin, which its
        // indentation is measured against.
        for (std::size_t i = between(r, 1, 3); i > 0; --i)
            put_prose(c);
        unsigned roll = unsigned(below(r, 100));
        if (roll < 14) {
            put_list(c, 0, 0);
        } else if (roll < 21) {
            put_quote(c);
        } else if (roll < 23) {
            put_tab_quote(c);
        } else if (roll < 28) {
            put_table(c, 2, 4, 6);
            // Prose lines are long and single-spaced, so they break the table.
            put_prose(c);
        }
    }
}

void write_tables(corpus& c, std::uint64_t size)
{
    random_source& r = c.random;
    std::size_t firstwidth = 0;
    while (c.written < size) {
        // Now and then a heading: one whose underline reaches past the last
        // table's first column, so that it does not join the table.
        bool heading = chance(r, 250);
        if (heading) {
            std::string title = heading_title(c);
            while (width_of(c, title) <= firstwidth)
                title += concat({" ", plain_word(c)});
            put_heading(c, title);
        }
        if (!heading || chance(r, 300))
            put_sentence_after(c, firstwidth);
        firstwidth = put_table(c, 2, 6, 20);
    }
}

// Writes a text of the kind into c's buffer, which is flushed from a
// megabyte on; false for an unknown kind.
bool write_text(corpus& c, std::string_view kind, std::uint64_t size)
{
    constexpr std::string_view multilingual = "-multilingual";
    if (kind.size() > multilingual.size() && kind.substr(kind.size() - multilingual.size()) == multilingual) {
        c.multilingual = true;
        kind.remove_suffix(multilingual.size());
    }
    if (kind == "mixed")
        write_mixed(c, size);
    else if (kind == "prose")
        write_prose(c, size);
    else if (kind == "tables")
        write_tables(c, size);
    else
        return false;
    return true;
}

constexpr std::uint64_t smallest_document = 1000;
constexpr std::uint64_t largest_document = 16000;

std::string_view document_kind(random_source& r)
{
    unsigned roll = unsigned(below(r, 10));
    return roll < 8 ? "mixed" : roll < 9 ? "prose" : "tables";
}

// One document of the kind, of a size drawn between the smallest and the
// largest, with a seed of its own drawn from r, so that its text does not
// depend on those before it. A text that runs past the largest size, as a
// long list or table at its end can, is drawn again. The document is left in
// the buffer, which it is too short to have flushed; its census is added to
// before.
corpus make_document(random_source& r, std::string_view kind, const census& before)
{
    for (;;) {
        corpus c;
        std::uint64_t size = between(r, smallest_document, largest_document);
        c.random.state = r.next();
        c.count = before;
        write_text(c, kind, size);
        if (c.written <= largest_document)
            return c;
    }
}

// The documents, into files of the directory; gives the census of all of
// them.
census write_documents(std::uint64_t count, const std::string& directory, std::uint64_t seed)
{
    random_source r{seed};
    std::size_t digits = std::to_string(count > 0 ? count - 1 : 0).size();
    census total;
    for (std::uint64_t i = 0; i < count; ++i) {
        std::string_view kind = document_kind(r);
        corpus c = make_document(r, kind, total);
        std::string number = std::to_string(i);
        c.outname = concat({directory, "/", std::string(digits - number.size(), '0'), number, "-", kind, ".txt"});
        c.out = std::fopen(c.outname.c_str(), "wb");
        if (!c.out)
            fail(c.outname);
        flush(c);
        if (std::fclose(c.out) != 0)
            fail(c.outname);
        total = c.count;
    }
    return total;
}

void print_census(const census& n)
{
    const std::pair<const char*, std::uint64_t> counts[] = {
        {"h1", n.h1}, {"h2", n.h2}, {"h3", n.h3},
        {"table", n.table}, {"tr", n.tr}, {"th", n.th}, {"td", n.td},
        {"ul", n.ul}, {"ol", n.ol}, {"li", n.li}, {"blockquote", n.blockquote},
        {"strong", n.strong}, {"em", n.em}, {"cite", n.cite}, {"br", n.br}, {"img", n.img}, {"a", n.a},
    };
    std::fputs("census:", stderr);
    for (auto [name, count] : counts)
        std::fprintf(stderr, " %s=%" PRIu64, name, count);
    std::fputc('\n', stderr);
}

int usage()
{
    std::fprintf(stderr,
                 "usage: gen_corpus mixed|prose|tables[-multilingual] SIZE_IN_MB[k] [SEED] > file\n"
                 "       gen_corpus documents COUNT DIRECTORY [SEED]\n");
    return 2;
}

bool parse_number(const char* s, std::uint64_t& value)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long v = std::strtoull(s, &end, 10);
    if (*s == '\0' || *end != '\0' || errno != 0)
        return false;
    value = v;
    return true;
}

// A size in megabytes, or in kilobytes with a "k" after the number, in bytes.
bool parse_size(const char* s, std::uint64_t& bytes)
{
    std::string number(s);
    std::uint64_t unit = 1000000;
    if (!number.empty() && number.back() == 'k') {
        number.pop_back();
        unit = 1000;
    }
    if (!parse_number(number.c_str(), bytes))
        return false;
    bytes *= unit;
    return true;
}

// gen_corpus documents COUNT DIRECTORY [SEED]
int documents_main(int argc, char** argv)
{
    std::uint64_t count = 0, seed = 1;
    if (argc < 4 || argc > 5 || !parse_number(argv[2], count) || (argc == 5 && !parse_number(argv[4], seed)))
        return usage();
    print_census(write_documents(count, argv[3], seed));
    return 0;
}

// gen_corpus KIND SIZE [SEED] > file
int corpus_main(int argc, char** argv)
{
    std::uint64_t size = 0, seed = 1;
    if (argc < 3 || argc > 4 || !parse_size(argv[2], size) || (argc == 4 && !parse_number(argv[3], seed)))
        return usage();
    corpus c;
    c.random.state = seed;
    if (!write_text(c, argv[1], size))
        return usage();
    flush(c);
    if (std::fflush(stdout) != 0)
        fail(c.outname);
    print_census(c.count);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc > 1 && std::string_view(argv[1]) == "documents")
        return documents_main(argc, argv);
    return corpus_main(argc, argv);
}
