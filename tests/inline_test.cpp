// SPDX-License-Identifier: MIT
// Inline markup: tokens, images, links and bare addresses, as the words of
// one paragraph.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "textweave.h"

namespace {

// The end-to-end cases of tests/cases/inline.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Tokens, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Tokens")), case_name);
INSTANTIATE_TEST_SUITE_P(Images, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Images")), case_name);
INSTANTIATE_TEST_SUITE_P(Links, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Links")), case_name);
INSTANTIATE_TEST_SUITE_P(Addresses, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Addresses")), case_name);
INSTANTIATE_TEST_SUITE_P(SafeLinks, ConvertCase, testing::ValuesIn(load_cases("inline.json", "SafeLinks")), case_name);

TEST(Inline, StatesStartOffInEachParagraph)
{
    EXPECT_EQ(html("*** open /// em\n\nnext *** ///\n"),
              "<p><strong> open <em> em</em></strong></p>\n<p>next <strong> <em></em></strong></p>\n");
}

TEST(Inline, LinkTextHasStatesOfItsOwn)
{
    EXPECT_EQ(html("*** ___ *** x ___ p ***\n"),
              "<p><strong> <a href=\"p\"><strong> x</strong></a> </strong></p>\n");
}

// Every sequence of up to six switches, each followed by a word, against a
// plain model of the rule: a switch that is off opens its element; one that
// is on closes the elements opened after it, then its own, and opens those
// again; what is open at the end is closed, the last opened first.
TEST(Inline, SwitchesNestAsTheModelSays)
{
    constexpr std::string_view tokens[] = {"***", "///", "###"};
    constexpr std::string_view names[] = {"strong", "em", "cite"};
    for (int length = 1; length <= 6; ++length) {
        int count = 1;
        for (int i = 0; i < length; ++i)
            count *= 3;
        for (int n = 0; n < count; ++n) {
            std::string input, expected;
            std::vector<int> open;
            for (int i = 0, rest = n; i < length; ++i, rest /= 3) {
                int k = rest % 3;
                input += std::string(tokens[k]) + " w" + std::to_string(i) + " ";
                auto at = std::find(open.begin(), open.end(), k);
                if (at == open.end()) {
                    expected += "<" + std::string(names[k]) + ">";
                    open.push_back(k);
                } else {
                    for (auto j = open.end(); j != at;)
                        expected += "</" + std::string(names[*--j]) + ">";
                    for (auto j = at + 1; j != open.end(); ++j)
                        expected += "<" + std::string(names[*j]) + ">";
                    open.erase(at);
                }
                expected += " w" + std::to_string(i) + (i + 1 < length ? " " : "");
            }
            for (auto j = open.end(); j != open.begin();)
                expected += "</" + std::string(names[*--j]) + ">";
            input.back() = '\n';
            ASSERT_EQ(html(input), "<p>" + expected + "</p>\n") << input;
        }
    }
}

TEST(SafeLinks, OffByDefault)
{
    EXPECT_EQ(html("___ here ___ javascript:alert(1)\n"), "<p><a href=\"javascript:alert(1)\">here</a></p>\n");
}

// Very long addresses and schemes cost their length once.
TEST(SafeLinks, LongAddresses)
{
    std::string scheme(1 << 20, 'j');
    EXPECT_EQ(html("___ a ___ " + scheme + ":x\n", TEXTWEAVE_SAFE_LINKS), "<p>___ a ___ " + scheme + ":x</p>\n");
    std::string path = "http://x/" + std::string(1 << 20, 'p');
    EXPECT_EQ(html("___ a ___ " + path + "\n", TEXTWEAVE_SAFE_LINKS), "<p><a href=\"" + path + "\">a</a></p>\n");
    std::string relative = std::string(1 << 20, 'r') + "/javascript:x";
    EXPECT_EQ(html("||| " + relative + " |||\n", TEXTWEAVE_SAFE_LINKS),
              "<p><img src=\"" + relative + "\" alt=\"\"></p>\n");
}

}  // namespace
