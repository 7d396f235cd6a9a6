// SPDX-License-Identifier: MIT
// Lists and block quotes, nesting as deep as the input makes it, and the
// cutting of the document into pieces.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {


INSTANTIATE_TEST_SUITE_P(Lists, ConvertCase, testing::Values(
    io_case{"nested_bullets_and_numbers",
            doc({"- P1", "", "  - P2", "", "  - P3", "", "- P4", "", "  1. P5", "", "  2. P6", "", "P7"}),
            "<ul>\n<li>\n<p>P1</p>\n<ul>\n<li>\nP2</li>\n<li>\nP3</li>\n</ul>\n</li>\n"
            "<li>\n<p>P4</p>\n<ol>\n<li>\nP5</li>\n<li>\nP6</li>\n</ol>\n</li>\n</ul>\n<p>P7</p>\n"},
    io_case{"paragraph_at_text_column_joins_item", doc({"- item", "", "  more text"}),
            "<ul>\n<li>\n<p>item</p>\n<p>more text</p>\n</li>\n</ul>\n"},
    io_case{"paragraph_at_margin_ends_list", doc({"- item", "", "after"}),
            "<ul>\n<li>\nitem</li>\n</ul>\n<p>after</p>\n"},
    io_case{"marker_lines_without_blank_line_are_one_item", doc({"- a", "- b"}),
            "<ul>\n<li>\na - b</li>\n</ul>\n"},
    io_case{"bullet_characters_mix", doc({"- a", "", "* b", "", "+ c", "", ". d"}),
            "<ul>\n<li>\na</li>\n<li>\nb</li>\n<li>\nc</li>\n<li>\nd</li>\n</ul>\n"},
    io_case{"numbers_not_compared", doc({"7. a", "", "3. b"}),
            "<ol>\n<li>\na</li>\n<li>\nb</li>\n</ol>\n"},
    io_case{"item_ten_nests_under_item_two", doc({"1. a", "", "2. b", "", "10. c"}),
            "<ol>\n<li>\na</li>\n<li>\n<p>b</p>\n<ol>\n<li>\nc</li>\n</ol>\n</li>\n</ol>\n"},
    io_case{"numbered_nests_under_bullet_at_margin", doc({"- a", "", "1. b"}),
            "<ul>\n<li>\n<p>a</p>\n<ol>\n<li>\nb</li>\n</ol>\n</li>\n</ul>\n"},
    io_case{"bullets_after_numbers_at_margin_are_plain", doc({"1. a", "", "2. b", "", "- c", "", "- d"}),
            "<ol>\n<li>\na</li>\n<li>\nb</li>\n</ol>\n<p>c</p>\n<p>d</p>\n"},
    io_case{"other_type_at_same_indent_is_plain", doc({"- a", "", "1 b"}),
            "<ul>\n<li>\na</li>\n</ul>\n<p>b</p>\n"},
    io_case{"item_after_deeper_paragraph_is_plain", doc({"    para", "", "- item"}),
            "<blockquote>\npara</blockquote>\n<p>item</p>\n"},
    io_case{"indented_item_after_paragraph_is_unquoted_list", doc({"para", "", "    - item"}),
            "<p>para</p>\n<ul>\n<li>\nitem</li>\n</ul>\n"},
    io_case{"quote_inside_item", doc({"- item", "", "    quoted", "", "  back"}),
            "<ul>\n<li>\n<p>item</p>\n<blockquote>\nquoted</blockquote>\n<p>back</p>\n</li>\n</ul>\n"},
    io_case{"item_without_text", doc({"- ", "", "- b"}),
            "<ul>\n<li>\n</li>\n<li>\nb</li>\n</ul>\n"},
    // An item whose later lines start at the margin has indent 0; first in
    // the document, its list takes in everything up to an item of the
    // other type at indent 0.
    io_case{"item_at_indent_zero_takes_the_rest", doc({"- a", "b", "", "plain", "", "- c", "", "1. d", "", "- e"}),
            "<ul>\n<li>\n<p>a b</p>\n<p>plain</p>\n<ul>\n<li>\n<p>c</p>\n<ol>\n<li>\nd</li>\n</ol>\n</li>\n"
            "<li>\ne</li>\n</ul>\n</li>\n</ul>\n"},
    io_case{"item_at_indent_zero_ended_by_other_type", doc({"- a", "b", "", "1. c", "d", "", "plain"}),
            "<ul>\n<li>\na b</li>\n</ul>\n<p>c d</p>\n<p>plain</p>\n"},
    io_case{"second_list_after_prose", doc({"- a", "", "text", "", "1. b", "", "2. c"}),
            "<ul>\n<li>\na</li>\n</ul>\n<p>text</p>\n<ol>\n<li>\nb</li>\n<li>\nc</li>\n</ol>\n"}
), case_name);

INSTANTIATE_TEST_SUITE_P(BlockQuotes, ConvertCase, testing::Values(
    io_case{"quoted_paragraph_then_item", doc({"P1", "", "    P2a", "    P2b", "", "- P3", "", "P4"}),
            "<p>P1</p>\n<blockquote>\nP2a P2b</blockquote>\n<p>P3</p>\n<p>P4</p>\n"},
    io_case{"list_inside_quote", doc({"P1", "", "    P2", "", "    - P3", "", "    P4", "", "P5"}),
            "<p>P1</p>\n<blockquote>\n<p>P2</p>\n<ul>\n<li>\nP3</li>\n</ul>\n<p>P4</p>\n</blockquote>\n<p>P5</p>\n"},
    io_case{"nested_quotes", doc({"a", "", "    b", "", "        c", "", "    d", "", "e"}),
            "<p>a</p>\n<blockquote>\n<p>b</p>\n<blockquote>\nc</blockquote>\n<p>d</p>\n</blockquote>\n<p>e</p>\n"},
    io_case{"first_paragraph_quoted", doc({"  a"}), "<blockquote>\na</blockquote>\n"},
    io_case{"indent_from_later_lines", doc({"p", "", "first", "    second"}),
            "<p>p</p>\n<blockquote>\nfirst second</blockquote>\n"},
    io_case{"less_indented_after_quote_is_not_quoted", doc({"a", "", "    b", "", "  c"}),
            "<p>a</p>\n<blockquote>\nb</blockquote>\n<p>c</p>\n"},
    io_case{"item_deeper_than_quote_joins_it", doc({"a", "", "    b", "", "          x", "", "      - c"}),
            "<p>a</p>\n<blockquote>\n<p>b</p>\n<blockquote>\nx</blockquote>\n<p>c</p>\n</blockquote>\n"},
    io_case{"item_as_indented_as_quote_ends_it", doc({"a", "", "      b", "", "    - c"}),
            "<p>a</p>\n<blockquote>\nb</blockquote>\n<p>c</p>\n"},
    io_case{"tab_indents", doc({"a", "", "\tb", "", "\t\tc"}),
            "<p>a</p>\n<blockquote>\n<p>b</p>\n<blockquote>\nc</blockquote>\n</blockquote>\n"},
    io_case{"quotes_open_and_close", doc({"a", "", "  b", "", "c", "", "  d"}),
            "<p>a</p>\n<blockquote>\nb</blockquote>\n<p>c</p>\n<blockquote>\nd</blockquote>\n"}
), case_name);

// A document nested depth levels deep: paragraph k indented k + 1 columns,
// written with tabs, as a list item or as plain text.
std::string nested_input(int depth, const char* marker)
{
    std::string input;
    for (int k = 0; k < depth; ++k) {
        int columns = k + 1;
        input.append(std::size_t(columns / 8), '\t');
        input.append(std::size_t(columns % 8), ' ');
        input += marker;
        input += "x\n\n";
    }
    return input;
}

std::string repeat(const std::string& s, int n)
{
    std::string r;
    r.reserve(s.size() * std::size_t(n));
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

constexpr int deep = 10000;

TEST(Depth, ListNestedTenThousandLevels)
{
    std::string expected = repeat("<ul>\n<li>\n<p>x</p>\n", deep - 1) + "<ul>\n<li>\nx</li>\n</ul>\n" +
                           repeat("</li>\n</ul>\n", deep - 1);
    EXPECT_EQ(convert_file(nested_input(deep, "- ")).out, expected);
}

TEST(Depth, QuotesNestedTenThousandLevels)
{
    std::string expected = repeat("<blockquote>\n<p>x</p>\n", deep - 1) + "<blockquote>\nx</blockquote>\n" +
                           repeat("</blockquote>\n", deep - 1);
    EXPECT_EQ(convert_file(nested_input(deep, "")).out, expected);
}

}  // namespace
