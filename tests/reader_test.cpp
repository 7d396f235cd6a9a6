// SPDX-License-Identifier: MIT
// Reading: paragraphs, blank lines, line ends, NUL bytes, tabs, indents and
// list markers.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "read/reader.h"
#include "read/tabs.h"

namespace {

// The end-to-end cases of tests/cases/reader.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Reader, ConvertCase, testing::ValuesIn(load_cases("reader.json", "Reader")), case_name);

TEST(Reader, LongLinesAndParagraphs)
{
    std::string word(5000, 'x');
    EXPECT_EQ(html(word + "\n"), "<p>" + word + "</p>\n");

    std::string input, expected = "<p>";
    for (int i = 0; i < 40; ++i) {
        input += "line" + std::to_string(i) + "\n";
        expected += i ? " line" : "line";
        expected += std::to_string(i);
    }
    EXPECT_EQ(html(input), expected + "</p>\n");
}

// A file is read in blocks as it is converted, a pipe whole: lines that
// cross blocks, lines longer than a block, and tabs and NUL bytes on either
// side of a block's end read the same both ways.
TEST(Reader, BlocksReadLikeAWhole)
{
    std::string input;
    unsigned seed = 7;
    auto next = [&seed](unsigned n) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % n;
    };
    while (input.size() < 3000000) {
        std::size_t length = next(10) == 0 ? 70000 + next(200000) : next(120);
        for (std::size_t i = 0; i < length; ++i) {
            unsigned k = next(20000);
            input += k == 0 ? '\0' : k < 100 ? '\t' : k < 3000 ? ' ' : char('a' + k % 26);
        }
        input += next(6) == 0 ? "\n\n" : "\n";
    }
    input += "last line without a newline";
    converted file = convert_file(input);
    EXPECT_EQ(file.status, 0);
    EXPECT_EQ(file.out, convert_whole(input).out);
    EXPECT_EQ(file.out, convert_memory(input).out);
}

// A last line without a newline that ends right where a block of the file
// ends, or just before or after.
TEST(Reader, UnfinishedLastLineAtBlockEnd)
{
    for (std::size_t size : {65535, 65536, 65537, 131072, 200000}) {
        std::string input(size, 'a');
        EXPECT_EQ(convert_file(input).out, "<p>" + input + "</p>\n") << size;
        input[size / 2] = '\n';
        EXPECT_EQ(html(input), "<p>" + input.substr(0, size / 2) + " " + input.substr(size / 2 + 1) + "</p>\n") << size;
    }
}

struct expansion_case {
    std::string input;
    std::string expanded;
};

TEST(Reader, ExpandsTabsToStopsOfEight)
{
    const expansion_case cases[] = {
        {"\tx", "        x"},
        {"a\tb", "a       b"},
        {"1234567\tb", "1234567 b"},
        {"12345678\tb", "12345678        b"},
        {"x\t\t", "x" + std::string(15, ' ')},
        {"ab\t\tc", "ab              c"},
    };
    for (const expansion_case& c : cases) {
        // The line keeps its tabs as it is read; its columns count them at
        // their stops, and expanding them gives those columns as spaces.
        auto read = first_paragraph(c.input + "\nsecond line\n");
        node* p = read->first;
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->tabs);
        EXPECT_EQ(std::string(stored_line(p, 0).data(), stored_line(p, 0).size()), c.input);
        EXPECT_EQ(line_columns(stored_line(p, 0), false), c.expanded.size()) << c.input;
        expand_tabs(p, read->text, read->nodes);
        EXPECT_FALSE(p->tabs);
        EXPECT_EQ(std::string(stored_line(p, 0).data(), stored_line(p, 0).size()), c.expanded) << c.input;
        EXPECT_EQ(std::string(stored_line(p, 1).data(), stored_line(p, 1).size()), "second line");
        EXPECT_EQ(stored_run(p, 0, 2).size(), c.expanded.size() + 1 + 11);
    }
}

// What classify_paragraph leaves in a paragraph read from the input: values
// that the output cannot show.
struct classify_case {
    const char* input;
    std::uint64_t indent;
    listkind listtype;
    const char* firstline;  // as stored: a bullet blanked, a number still in place
};

class ClassifyCase : public testing::TestWithParam<classify_case> {};

TEST_P(ClassifyCase, SetsIndentAndMarker)
{
    const classify_case& c = GetParam();
    auto read = first_paragraph(c.input);
    const node* p = read->first;
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->indent, c.indent);
    EXPECT_EQ(p->listtype, c.listtype);
    line first = stored_line(p, 0);
    EXPECT_EQ(std::string(first.data(), first.size()), c.firstline);
}

constexpr listkind none = listkind::none, bulleted = listkind::bulleted, numbered = listkind::numbered;

INSTANTIATE_TEST_SUITE_P(Classify, ClassifyCase, testing::Values(
    classify_case{"  first\n    second\n      third\n", 4, none, "  first"},
    classify_case{"    first\nsecond\n", 0, none, "    first"},
    classify_case{"  only\n", 2, none, "  only"},
    classify_case{"\tonly\n", 8, none, "\tonly"},
    classify_case{"- item\n  more\n", 2, bulleted, "  item"},
    classify_case{"* a\n", 2, bulleted, "  a"},
    classify_case{"+   a\n", 4, bulleted, "    a"},
    classify_case{". a\n", 2, bulleted, "  a"},
    classify_case{"-item\n", 0, none, "-item"},
    classify_case{"-\n", 0, none, "-"},
    classify_case{"- \n", 2, bulleted, "  "},
    classify_case{"12. twelve\n    cont\n", 4, numbered, "12. twelve"},
    classify_case{"12 twelve\n", 3, numbered, "12 twelve"},
    classify_case{"12.twelve\n", 0, none, "12.twelve"},
    classify_case{"3.5 apples\n", 0, none, "3.5 apples"},
    classify_case{"1) one\n", 0, none, "1) one"},
    classify_case{"300 sheep\n", 4, numbered, "300 sheep"},
    classify_case{"- 1. both\n", 2, bulleted, "  1. both"},
    classify_case{"1. - both\n", 3, numbered, "1. - both"},
    classify_case{"  - x\n y\n", 1, bulleted, "    x"},
    classify_case{"99999999999999999999 big\n", 21, numbered, "99999999999999999999 big"},
    // Tabs stay in the line; a tab after a marker is as good as a space.
    classify_case{"\t- tab\n", 10, bulleted, "\t  tab"},
    classify_case{"-\titem\n", 8, bulleted, " \titem"},
    classify_case{"  \t12.\tx\n", 16, numbered, "  \t12.\tx"},
    classify_case{"7\tseven\n", 8, numbered, "7\tseven"},
    classify_case{"- a\n\tb\n", 2, bulleted, "  a"},
    classify_case{"\tfirst\n  \t second\n", 9, none, "\tfirst"},
    classify_case{"-\t\n", 8, bulleted, " \t"}
));

}  // namespace
