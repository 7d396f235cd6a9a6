// SPDX-License-Identifier: MIT
// Lists and block quotes, nesting as deep as the input makes it, and the
// cutting of the document into pieces.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The end-to-end cases of tests/cases/lists.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Lists, ConvertCase, testing::ValuesIn(load_cases("lists.json", "Lists")), case_name);
INSTANTIATE_TEST_SUITE_P(BlockQuotes, ConvertCase, testing::ValuesIn(load_cases("lists.json", "BlockQuotes")),
                         case_name);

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
