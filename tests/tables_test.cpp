// SPDX-License-Identifier: MIT
// Tables: where the columns are, which paragraphs become rows, what the
// cells hold, and how tables meet lists and quotes.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/arena.h"
#include "harness.h"
#include "structure/tables.h"

namespace {

// The end-to-end cases of tests/cases/tables.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Layout, ConvertCase, testing::ValuesIn(load_cases("tables.json", "Layout")), case_name);
INSTANTIATE_TEST_SUITE_P(Assembly, ConvertCase, testing::ValuesIn(load_cases("tables.json", "Assembly")), case_name);
INSTANTIATE_TEST_SUITE_P(Numbers, ConvertCase, testing::ValuesIn(load_cases("tables.json", "Numbers")), case_name);
INSTANTIATE_TEST_SUITE_P(Lanes, ConvertCase, testing::ValuesIn(load_cases("tables.json", "Lanes")), case_name);
INSTANTIATE_TEST_SUITE_P(WithListsAndQuotes, ConvertCase, testing::ValuesIn(load_cases("tables.json", "WithListsAndQuotes")),
                         case_name);

TEST(TableLayout, ColumnStartsAndWidths)
{
    auto read = first_paragraph(doc({"a   bb   c", "-   --   -", "x"}));
    table_layout L;
    ASSERT_TRUE(paragraph_is_start_of_table(read->first, L, {read->text, read->nodes}));
    EXPECT_EQ(L.tablewidth, 10u);
    EXPECT_EQ(L.separator, 1u);
    arena a(4096, 0, 0);
    const table_columns* C = make_columns(L, a);
    EXPECT_EQ(std::vector<std::uint64_t>(C->start, C->start + C->count), (std::vector<std::uint64_t>{0, 4, 9}));
    EXPECT_EQ(std::vector<std::uint64_t>(C->width, C->width + C->count), (std::vector<std::uint64_t>{1, 2, 1}));
}

}  // namespace
