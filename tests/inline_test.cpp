// SPDX-License-Identifier: MIT
// Inline markup: tokens, images, links and bare addresses, as the words of
// one paragraph.
#include <string>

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
