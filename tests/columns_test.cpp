// SPDX-License-Identifier: MIT
// Characters as columns (TEXTWEAVE_CHARACTER_COLUMNS): the cases of
// tests/cases/columns.json, how UTF-8 is read and where characters stand,
// and two properties over random documents: ASCII converts the same with
// the option as without, and text in other scripts that takes the same
// columns as ASCII text converts, with the option, as that ASCII text does.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "base/columns.h"
#include "harness.h"
#include "random_numbers.h"
#include "textweave.h"

namespace {

INSTANTIATE_TEST_SUITE_P(ColumnHeadings, ConvertCase, testing::ValuesIn(load_cases("columns.json", "ColumnHeadings")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(ColumnTabs, ConvertCase, testing::ValuesIn(load_cases("columns.json", "ColumnTabs")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(ColumnTables, ConvertCase, testing::ValuesIn(load_cases("columns.json", "ColumnTables")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(ColumnStraddling, ConvertCase,
                         testing::ValuesIn(load_cases("columns.json", "ColumnStraddling")), case_name);
INSTANTIATE_TEST_SUITE_P(ColumnNesting, ConvertCase, testing::ValuesIn(load_cases("columns.json", "ColumnNesting")),
                         case_name);

character read(std::string_view bytes)
{
    const auto* s = reinterpret_cast<const unsigned char*>(bytes.data());
    return character_at(s, s + bytes.size());
}

// The first character of each text: a valid sequence is one character,
// anything else gives its first byte alone, one column wide.
TEST(Utf8, CharacterAtTheStartOfEachText)
{
    struct example {
        std::string_view text;
        std::uint32_t length, width;
    };
    const example examples[] = {
        {"a", 1, 1},
        {"\t", 1, 1},                  // every ASCII byte is one column, controls too
        {"\x7f", 1, 1},
        {"\xc3\xa9", 2, 1},            // U+00E9
        {"\xcc\x81", 2, 0},            // U+0301, a combining accent
        {"\xc2\xad", 2, 0},            // U+00AD, a soft hyphen: format, default-ignorable
        {"\xc2\x85", 2, 1},            // U+0085, a control
        {"\xe4\xb8\xad", 3, 2},        // U+4E2D, wide
        {"\xef\xbc\xa1", 3, 2},        // U+FF21, fullwidth
        {"\xe2\x80\x8b", 3, 0},        // U+200B, zero width space
        {"\xe0\xa4\x83", 3, 1},        // U+0903, a spacing mark (Mc)
        {"\xe3\x82\x99", 3, 0},        // U+3099, a combining mark that East Asian Width lists as wide
        {"\xe3\x85\xa4", 3, 0},        // U+3164, wide and default-ignorable
        {"\xf0\x9f\x98\x80", 4, 2},    // U+1F600, an emoji
        {"\xf3\xa0\x80\x81", 4, 0},    // U+E0001, a tag character
        {"\xf4\x8f\xbf\xbf", 4, 1},    // U+10FFFF
        {"\xc0\xaf", 1, 1},            // overlong forms
        {"\xc1\xbf", 1, 1},
        {"\xe0\x80\xaf", 1, 1},
        {"\xf0\x80\x80\xaf", 1, 1},
        {"\xed\xa0\x80", 1, 1},        // a surrogate
        {"\xf4\x90\x80\x80", 1, 1},    // above U+10FFFF
        {"\xf5\x80\x80\x80", 1, 1},
        {"\xff", 1, 1},
        {"\x80", 1, 1},                // a continuation byte alone
        {"\xe4\xb8", 1, 1},            // cut short by the end of the text
        {"\xe4\xb8" "a", 1, 1},        // or by a byte that does not continue it
        {"\xc3\xc3\xa9", 1, 1},
    };
    for (const example& e : examples) {
        character c = read(e.text);
        EXPECT_EQ(c.length, e.length) << testing::PrintToString(e.text);
        EXPECT_EQ(c.width, e.width) << testing::PrintToString(e.text);
    }
}

// A line's bytes followed by the slack that every line has (node.h), with
// bytes from 0x80 up that would count if they were read as the line's.
struct slack_line {
    std::string bytes;
    std::size_t n;
    explicit slack_line(std::string_view text)
        : bytes(std::string(text) + std::string(line_slack, char(0xe4))), n(text.size())
    {
    }
    char* data() { return bytes.data(); }
    std::size_t size() const { return n; }
};

std::uint64_t columns_of(std::string_view text)
{
    slack_line l(text);
    return text_columns(l.data(), l.size());
}

// Every code point's UTF-8 reads back as one character of its width, the
// decoder's short paths for whole lead bytes included.
TEST(Utf8, EveryCodePointReadsAsItsWidth)
{
    for (std::uint32_t c = 0; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;
        unsigned char b[4];
        std::uint32_t n;
        if (c < 0x80) {
            b[0] = static_cast<unsigned char>(c);
            n = 1;
        } else if (c < 0x800) {
            b[0] = static_cast<unsigned char>(0xc0 | c >> 6);
            n = 2;
        } else if (c < 0x10000) {
            b[0] = static_cast<unsigned char>(0xe0 | c >> 12);
            n = 3;
        } else {
            b[0] = static_cast<unsigned char>(0xf0 | c >> 18);
            n = 4;
        }
        for (std::uint32_t k = 1; k < n; ++k)
            b[k] = static_cast<unsigned char>(0x80 | (c >> (6 * (n - 1 - k)) & 0x3f));
        character got = character_at(b, b + n);
        unsigned want = c < 0x80 ? 1 : code_point_width(c);
        if (got.length != n || got.width != want)
            FAIL() << "U+" << std::hex << c << ": " << got.length << " bytes, " << got.width << " columns";
    }
}

TEST(Utf8, ColumnsOfTexts)
{
    EXPECT_EQ(columns_of(""), 0u);
    EXPECT_EQ(columns_of("plain ASCII text"), 16u);
    EXPECT_EQ(columns_of("plain ASCII text that runs past sixteen bytes"), 45u);
    EXPECT_EQ(columns_of("Caf\xc3\xa9 \xe4\xb8\xad\xe6\x96\x87 e\xcc\x81 \xff\xe4\xb8"), 4u + 1 + 4 + 1 + 1 + 1 + 1 + 2);
    slack_line zero("\xe2\x80\x8b");
    EXPECT_EQ(text_columns(zero.data(), zero.size()), 0u);
    EXPECT_EQ(line_reach(zero.data(), zero.size()), 1u);  // it stands at position 0
}

// Where characters stand: a character belongs to the column in which it
// starts, one of no width with the character before it.
TEST(Utf8, SlicesByColumns)
{
    struct example {
        std::string_view line;
        std::uint64_t start, width;
        std::string_view slice;
    };
    const example examples[] = {
        {"ab  cd", 4, 2, "cd"},
        {"\xe4\xb8\xad\xe6\x96\x87  cd", 6, 2, "cd"},               // 中文 takes 0 to 3
        {"\xe4\xb8\xad\xe6\x96\x87  cd", 0, 4, "\xe4\xb8\xad\xe6\x96\x87"},
        {"\xe4\xb8\xad\xe6\x96\x87  cd", 1, 2, "\xe6\x96\x87"},     // 中 starts before 1; 文 at 2
        {"\xe4\xb8\xad\xe6\x96\x87  cd", 0, 1, "\xe4\xb8\xad"},     // 中 starts inside the window
        {"e\xcc\x81x", 0, 1, "e\xcc\x81"},                          // the accent stays with its letter
        {"e\xcc\x81x", 1, 1, "x"},
        {"\xe4\xb8\xad\xcc\x81x", 1, 1, ""},                        // so with a wide letter
        {"\xe4\xb8\xad\xcc\x81x", 2, 1, "x"},
        {"\xe2\x80\x8b" "ab", 0, 1, "\xe2\x80\x8b" "a"},             // at a line's start, position 0
        {"caf\xc3\xa9   ", 0, 8, "caf\xc3\xa9"},                    // trailing spaces go
        {"ab", 5, 3, ""},
        {"\xff\xfe  x", 4, 1, "x"},                                 // invalid bytes: a column each
    };
    for (const example& e : examples) {
        slack_line text(e.line);
        line l(text.data(), text.size());
        line got = character_slice(l, e.start, e.width);
        EXPECT_EQ(std::string_view(got.data(), got.size()), e.slice)
            << testing::PrintToString(e.line) << " from " << e.start << ", " << e.width;
    }
}

TEST(Utf8, BlankPositionsUnderCharacters)
{
    // A wide character covers both its positions; an accent the position of
    // the character before it, a space's too.
    slack_line text("a\xe4\xb8\xad \xcc\x81  b");
    std::vector<unsigned char> blank(7 + 32, 1);
    clear_blank_under_characters(blank.data(), text.data(), text.size());
    EXPECT_EQ(std::vector<unsigned char>(blank.begin(), blank.begin() + 7),
              (std::vector<unsigned char>{0, 0, 0, 0, 1, 1, 0}));
    std::vector<unsigned char> gap(8 + 32, 0);
    gap[3] = 1;
    EXPECT_FALSE(characters_fit_blank(text.data(), text.size(), gap.data(), 8));  // the accent's space
    gap[3] = 0;
    gap[4] = gap[5] = 1;
    EXPECT_TRUE(characters_fit_blank(text.data(), text.size(), gap.data(), 8));
    EXPECT_TRUE(characters_fit_blank(text.data(), text.size(), gap.data(), 7));
    EXPECT_FALSE(characters_fit_blank(text.data(), text.size(), gap.data(), 6));  // b stands at 6
    slack_line spaces("\xc3\xa9   ");
    EXPECT_FALSE(characters_fit_blank(spaces.data(), spaces.size(), gap.data(), 3));  // so do spaces
}

// Random documents of the shapes the option changes: tables whose rows fit
// or miss, headings whose underline is as long as the title or not, lists,
// quotes, tabs, and lines of odd bytes. They are written with the letters
// z, j and x and the pair yy, which stand for characters of the same
// columns in other scripts, and the ASCII letters and marks that tables,
// headings and lists are made of.
struct random_documents {
    random_numbers r;

    std::size_t below(std::size_t n) { return r.below(n); }
    bool one_in(std::size_t n) { return below(n) == 0; }

    std::string word()
    {
        static constexpr std::string_view parts[] = {"z", "j", "x", "yy", "a", "o", "n", "e"};
        std::string w;
        for (std::size_t n = 1 + below(5); n > 0; --n)
            w += parts[below(std::size(parts))];
        return w;
    }

    std::string words(std::size_t n)
    {
        std::string s;
        for (std::size_t i = 0; i < n; ++i) {
            if (i)
                s += ' ';
            s += word();
        }
        return s;
    }

    // One row of cells at the column starts, each cell's text no wider than
    // its column, or now and then wider, which breaks the layout.
    std::string row(const std::vector<std::size_t>& start, const std::vector<std::size_t>& width)
    {
        std::string l;
        for (std::size_t i = 0; i < start.size(); ++i) {
            if (one_in(4))
                continue;
            std::string cell = word();
            if (cell.size() > width[i] && !one_in(8))
                cell.resize(width[i]);
            if (l.size() > start[i])
                l += ' ';
            l.resize(std::max(l.size(), start[i]), ' ');
            l += cell;
        }
        return l.empty() ? word() : l;
    }

    void table(std::vector<std::string>& lines)
    {
        std::size_t ncolumns = 1 + below(4);
        std::vector<std::size_t> start(ncolumns), width(ncolumns);
        std::string separator;
        for (std::size_t i = 0; i < ncolumns; ++i) {
            if (i)
                separator += std::string(1 + below(3), one_in(6) ? '\t' : ' ');
            start[i] = separator.size();
            width[i] = 1 + below(6);
            separator += std::string(width[i], '-');
        }
        if (one_in(4))
            separator.resize(1 + below(separator.size()));
        std::string indent = one_in(4) ? "* " : one_in(5) ? "  " : "";
        for (std::size_t n = 1 + below(2); n > 0; --n)
            lines.push_back(indent + row(start, width));
        lines.push_back(std::string(indent.size(), ' ') + separator);
        for (std::size_t n = below(3); n > 0; --n)
            lines.push_back(std::string(indent.size(), ' ') + row(start, width));
        for (std::size_t n = below(3); n > 0; --n) {
            lines.push_back("");
            for (std::size_t m = 1 + below(2); m > 0; --m)
                lines.push_back(std::string(indent.size(), ' ') + row(start, width));
        }
    }

    // A table laid out with tabs: columns at the tab stops, cells of up to
    // 7 columns, now and then 8, which puts the next cell a stop further.
    void tab_table(std::vector<std::string>& lines)
    {
        std::size_t ncolumns = 2 + below(3);
        auto line = [&](bool separator) {
            std::string l;
            for (std::size_t i = 0; i < ncolumns; ++i) {
                std::string cell = separator ? std::string(1 + below(7), '-') : word();
                if (cell.size() > 7 && !one_in(8))
                    cell.resize(7);
                l += (i ? "\t" : "") + cell;
            }
            return l;
        };
        lines.push_back(line(false));
        lines.push_back(line(true));
        for (std::size_t n = below(3); n > 0; --n)
            lines.push_back(line(false));
    }

    void heading(std::vector<std::string>& lines)
    {
        std::string title = words(1 + below(3));
        std::size_t length = title.size() + (one_in(3) ? below(3) : 0) - (one_in(4) ? 1 : 0);
        lines.push_back(title);
        lines.push_back(std::string(length, "=-~"[below(3)]));
    }

    void odd_lines(std::vector<std::string>& lines)
    {
        static constexpr std::string_view bytes[] = {"z", "yy", "x", " ", "  ", "-", "=", "\t", "1. ", "- ", "j"};
        for (std::size_t n = 1 + below(4); n > 0; --n) {
            std::string l;
            for (std::size_t k = 1 + below(12); k > 0; --k)
                l += bytes[below(std::size(bytes))];
            lines.push_back(l);
        }
    }

    std::string document()
    {
        std::vector<std::string> lines;
        for (std::size_t n = 1 + below(6); n > 0; --n) {
            switch (below(7)) {
            case 0:
            case 1:
                table(lines);
                break;
            case 6:
                tab_table(lines);
                break;
            case 2:
                heading(lines);
                break;
            case 3:
                lines.push_back((one_in(2) ? "- " : "1. ") + words(2));
                lines.push_back("   " + words(2));
                break;
            case 4:
                lines.push_back((one_in(2) ? "\t" : "    ") + words(3));
                break;
            default:
                odd_lines(lines);
            }
            lines.push_back(one_in(4) ? " \t" : "");
        }
        std::string text;
        for (const std::string& l : lines)
            text += l + "\n";
        return text;
    }
};

// Each ASCII letter or pair for a character of the same columns: an
// accented letter, a Cyrillic one, a letter with a combining accent, a wide
// ideograph. None of them is in an element name.
std::string in_other_scripts(std::string_view text)
{
    static const std::pair<std::string_view, std::string_view> others[] = {
        {"z", "\xc3\xa9"}, {"j", "\xd0\xb6"}, {"x", "x\xcc\x81"}, {"yy", "\xe4\xb8\xad"}};
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        bool replaced = false;
        for (const auto& [ascii, other] : others) {
            if (text.substr(i, ascii.size()) == ascii) {
                out += other;
                i += ascii.size();
                replaced = true;
                break;
            }
        }
        if (!replaced)
            out += text[i++];
    }
    return out;
}

TEST(ColumnProperties, AsciiConvertsTheSameWithTheOption)
{
    random_documents r{{1}};
    for (int i = 0; i < 400; ++i) {
        std::string text = r.document();
        ASSERT_EQ(html(text, TEXTWEAVE_CHARACTER_COLUMNS), html(text)) << testing::PrintToString(text);
    }
}

TEST(ColumnProperties, OtherScriptsConvertAsAsciiOfTheSameColumns)
{
    random_documents r{{2}};
    for (int i = 0; i < 400; ++i) {
        std::string text = r.document();
        std::string other = in_other_scripts(text);
        ASSERT_EQ(html(other, TEXTWEAVE_CHARACTER_COLUMNS), in_other_scripts(html(text)))
            << testing::PrintToString(text);
    }
}

}  // namespace
