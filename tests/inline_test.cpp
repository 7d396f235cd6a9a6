// SPDX-License-Identifier: MIT
// Inline markup: tokens, images, links and bare addresses, as the words of
// one paragraph.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The end-to-end cases of tests/cases/inline.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Tokens, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Tokens")), case_name);
INSTANTIATE_TEST_SUITE_P(Images, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Images")), case_name);
INSTANTIATE_TEST_SUITE_P(Links, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Links")), case_name);
INSTANTIATE_TEST_SUITE_P(Addresses, ConvertCase, testing::ValuesIn(load_cases("inline.json", "Addresses")), case_name);

TEST(Inline, StatesStartOffInEachParagraph)
{
    EXPECT_EQ(html("*** open /// em\n\nnext *** ///\n"),
              "<p><strong> open <em> em</p>\n<p>next <strong> <em></p>\n");
}

TEST(Inline, LinkTextHasStatesOfItsOwn)
{
    EXPECT_EQ(html("*** ___ *** x ___ p ***\n"),
              "<p><strong> <a href=\"p\"><strong> x</a> </strong></p>\n");
}

}  // namespace
