// SPDX-License-Identifier: MIT
// Tables: where the columns are, which paragraphs become rows, what the
// cells hold, and how tables meet lists and quotes.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "tables.h"

namespace {


// The header row of a table of one-line header cells, then its body rows.
std::string table(std::initializer_list<std::string_view> header, std::string_view body = "")
{
    std::string s = "<table>\n<tr>\n";
    for (std::string_view h : header) {
        s += "<th>\n";
        s += h;
        s += "</th>\n";
    }
    s += "</tr>\n";
    s += body;
    return s + "</table>\n";
}

// A body row of cells holding the given HTML each.
std::string row(std::initializer_list<std::string_view> cells)
{
    std::string s = "<tr>\n";
    for (std::string_view c : cells) {
        s += "<td>\n";
        s += c;
        s += "</td>\n";
    }
    return s + "</tr>\n";
}

INSTANTIATE_TEST_SUITE_P(Layout, ConvertCase, testing::Values(
    io_case{"underline_without_space_is_heading", doc({"Title", "-----"}), "<h2>Title</h2>\n"},
    io_case{"trailing_space_makes_one_column", doc({"Title", "----- "}), table({"Title"})},
    io_case{"two_columns", doc({"Name  Value", "----  -----"}), table({"Name", "Value"})},
    io_case{"columns_split_beyond_separator", doc({"a   b   c", "-   -", "x   y   z"}),
            table({"a", "b", "c"}, row({"x", "y", "z"}))},
    io_case{"first_candidate_rejected", doc({"ab  cd", "-- - -", "xy  zz", "-- ---"}),
            table({"ab -- xy", "cd - - zz"})},
    io_case{"text_under_separator_space_in_header", doc({"Name   Value", "long header text", "----   -----"}),
            "<p>Name Value long header text ---- -----</p>\n"},
    io_case{"text_under_separator_space_in_body", doc({"Full name    Age", "---------    ---", "John Smith   42"}),
            "<p>Full name Age --------- --- John Smith 42</p>\n"},
    io_case{"column_without_header_text", doc({"x", "- -"}), table({"x", ""})},
    io_case{"one_line_is_never_a_table", doc({"-- --"}), "<p>-- --</p>\n"},
    io_case{"carriage_return_spoils_separator", "Name  Value\r\n----  -----\r\n",
            "<p>Name Value\r ---- -----\r</p>\n"},
    io_case{"other_byte_spoils_separator", doc({"Name  Value", "----  ==---"}), "<p>Name Value ---- ==---</p>\n"},
    io_case{"list_item_opens_table", doc({"* Name   Value", "  ----   -----"}), table({"Name", "Value"})},
    io_case{"tabs_expanded_before_layout", doc({"a\tb", "-\t-"}), table({"a", "b"})},
    // Body lines of the first paragraph count for the blank positions too.
    io_case{"body_lines_split_columns", doc({"k    v", "-    -", "a    long value"}),
            table({"k", "v", ""}, row({"a", "long", "value"}))}
), case_name);

INSTANTIATE_TEST_SUITE_P(Assembly, ConvertCase, testing::Values(
    io_case{"header_lines_body_lines_and_joined_row",
            doc({"Name     Value", "key      unit", "----     -----", "foo      1", "bar      2", "", "baz      3"}),
            table({"Name key", "Value unit"}, row({"foo bar", "1 2"}) + row({"baz", "3"}))},
    io_case{"rows_as_paragraphs", doc({"Name    Value", "----    -----", "", "foo     1", "", "bar     2"}),
            table({"Name", "Value"}, row({"foo", "1"}) + row({"bar", "2"}))},
    io_case{"paragraph_too_long_to_join", doc({"Name    Value", "----    -----", "foo     1", "", "bar     2 and more"}),
            table({"Name", "Value"}, row({"foo", "1"})) + "<p>bar 2 and more</p>\n"},
    io_case{"text_at_blank_position_does_not_join", doc({"Name    Value", "----    -----", "", "The end of it."}),
            table({"Name", "Value"}) + "<p>The end of it.</p>\n"},
    io_case{"short_paragraph_joins", doc({"Name    Value", "----    -----", "", "end"}),
            table({"Name", "Value"}, row({"end", ""}))},
    io_case{"item_not_deeper_than_table_stays_out", doc({"    Name    Value", "    ----    -----", "", "  * foo     1"}),
            table({"Name", "Value"}) + "<p>foo 1</p>\n"},
    io_case{"deeper_item_joins_as_row", doc({"Name    Value", "----    -----", "", "* a     3"}),
            table({"Name", "Value"}, row({"a", "3"}))},
    io_case{"empty_cell", doc({"A    B", "-    -", "1"}), table({"A", "B"}, row({"1", ""}))},
    io_case{"cell_split_into_paragraphs", doc({"A    B", "-    -", "1    x", "     y", "2    z", "     w", "3"}),
            table({"A", "B"}, row({"<p>1</p>\n<p>2</p>\n<p>3</p>\n", "x y z w"}))},
    io_case{"table_in_a_cell",
            doc({"Outer header      Other", "----------------  -----", "a  b              x", "-  -", "1  2              y"}),
            table({"Outer header", "Other"}, row({table({"a", "b"}, row({"1", "2"})), "<p>x</p>\n<p>y</p>\n"}))},
    io_case{"heading_in_a_cell", doc({"Name          Value", "----          -----", "Sub           x", "---"}),
            table({"Name", "Value"}, row({"<h2>Sub</h2>\n", "x"}))},
    io_case{"markup_in_a_cell", doc({"Name      Value", "------    -----", "*** b     <x>"}),
            table({"Name", "Value"}, row({"<strong> b</strong>", "&lt;x&gt;"}))},
    io_case{"table_after_table", doc({"A  B", "-  -", "", "The end of it.", "", "C  D", "-  -"}),
            table({"A", "B"}) + "<p>The end of it.</p>\n" + table({"C", "D"})},
    io_case{"table_ends_document_first", doc({"x", "", "A  B", "-  -"}), "<p>x</p>\n" + table({"A", "B"})}
), case_name);

// A paragraph that opens with a number and a space is a numbered item. To a
// table its number is text: the columns are found, rows are tested and cells
// are cut with the number in place, so a number that reaches into a gap
// keeps its paragraph out of the table, which then is an item without it.
INSTANTIATE_TEST_SUITE_P(Numbers, ConvertCase, testing::Values(
    io_case{"numbers_in_first_column_of_rows", doc({"Year   Count", "----   -----", "", "2000   200", "", "2001   210"}),
            table({"Year", "Count"}, row({"2000", "200"}) + row({"2001", "210"}))},
    io_case{"number_shorter_than_its_column", doc({"Year   Count", "----   -----", "", "200    300"}),
            table({"Year", "Count"}, row({"200", "300"}))},
    io_case{"number_one_past_its_column", doc({"Year   Count", "----   -----", "", "20000  300"}),
            table({"Year", "Count"}) + "<ol>\n<li>\n300</li>\n</ol>\n"},
    io_case{"indented_number_into_gap", doc({"Year   Count", "----   -----", "", " 2000  200"}),
            table({"Year", "Count"}) + "<ol>\n<li>\n200</li>\n</ol>\n"},
    io_case{"header_starting_with_number", doc({"1     Alice", "---   -----", "2     Bob"}),
            table({"1", "Alice"}, row({"2", "Bob"}))},
    io_case{"number_in_header_rejects_separator", doc({"12  x", " -  -"}), "<ol>\n<li>\nx - -</li>\n</ol>\n"},
    io_case{"numbered_with_full_stop", doc({"Rank   Name", "----   ----", "", "1.     Ann"}),
            table({"Rank", "Name"}, row({"1.", "Ann"}))},
    io_case{"bullet_stays_blanked", doc({"Name    Value", "----    -----", "", "* a     3"}),
            table({"Name", "Value"}, row({"a", "3"}))},
    io_case{"numbered_item_in_a_cell", doc({"Who        Note", "---        ----", "x          1. Alice"}),
            table({"Who", "Note"}, row({"x", "<ol>\n<li>\nAlice</li>\n</ol>\n"}))},
    // In a cell, too, the number counts where a separator is looked for.
    io_case{"number_in_a_cell_rejects_separator", doc({"Outer   B", "-----   -", "12 x    y", " - -"}),
            table({"Outer", "B"}, row({"<ol>\n<li>\nx - -</li>\n</ol>\n", "y"}))},
    io_case{"number_in_a_cell_heads_nested_table", doc({"Outer   B", "-----   -", "1  a    y", "-  -"}),
            table({"Outer", "B"}, row({table({"1", "a"}), "y"}))}
), case_name);

// The words of the lines, separated by single spaces, as a paragraph's text
// is written.
std::string words(std::initializer_list<std::string_view> lines)
{
    std::string w;
    for (std::string_view l : lines) {
        for (std::size_t at; (at = l.find_first_not_of(' ')) != std::string_view::npos;) {
            l.remove_prefix(at);
            std::size_t end = std::min(l.find(' '), l.size());
            if (!w.empty())
                w += ' ';
            w.append(l.data(), end);
            l.remove_prefix(end);
        }
    }
    return w;
}

// The separator and row checks read a line a vector at a time and mask the
// lanes past its end. Lines of these lengths have their last vector full,
// or holding one lane, or one short, for vectors of 16 and of 32 bytes; the
// byte that decides stands in the first or the last lane of the last vector,
// and the byte after each line is its newline, which no mask may take in.
std::vector<io_case> lane_cases()
{
    std::vector<io_case> cases;
    for (std::size_t n : {15, 16, 17, 31, 32, 33}) {
        std::string at = "_" + std::to_string(n);
        std::size_t last = n - 1;
        std::size_t first = 16 * (last / 16);  // the first lane of the last 16 bytes
        std::string x(n, 'x'), dashes(n, '-');

        // A separator whose one space stands in its last lane, or in the
        // first lane of its last vector.
        cases.push_back({"separator_space_in_last_lane" + at, doc({x.substr(1), dashes.substr(1) + " "}),
                         table({x.substr(1)})});
        std::string header = x, separator = dashes;
        header[first] = separator[first] = ' ';
        std::string left = x.substr(0, first), right = x.substr(first + 1);
        if (first != last)
            cases.push_back({"separator_space_in_first_lane" + at, doc({header, separator}),
                         first ? table({left, right}) : table({right})});
        // A separator spoilt by one byte in its last lane, or in the first
        // lane of its last vector: no table.
        for (std::size_t bad : {last, first}) {
            if (bad == first && first == last)
                continue;
            std::size_t space = bad == last ? last - 1 : last;
            header = x;
            separator = dashes;
            header[space] = separator[space] = ' ';
            separator[bad] = '=';
            cases.push_back({std::string(bad == last ? "separator_spoilt_in_last_lane" : "separator_spoilt_in_first_lane") + at,
                             doc({header, separator}), "<p>" + words({header, separator}) + "</p>\n"});
        }
        // A separator whose one space stands under text of the header, in its
        // last lane or in the first lane of its last vector: no table.
        for (bool inlast : {true, false}) {
            std::size_t lane = inlast ? last : first;
            if (!inlast && (first == 0 || first == last))
                continue;  // a space that opens the line is an indent
            separator = dashes;
            separator[lane] = ' ';
            cases.push_back({std::string(inlast ? "separator_space_under_text_in_last_lane"
                                                : "separator_space_under_text_in_first_lane") + at,
                             doc({x, separator}), "<p>" + words({x, separator}) + "</p>\n"});
        }

        // Every position of a row up to n is blank: text in the row's last
        // lane, or in the first lane of its last vector, keeps it out.
        std::string wide(n, ' ');
        std::string blanks = doc({wide + "H", wide + "-"});
        for (std::size_t lane : {last, first}) {
            if (lane == first && first == last)
                continue;
            std::string r(n, ' ');
            r[lane] = 'r';
            cases.push_back({std::string(lane == last ? "row_text_in_last_lane" : "row_text_in_first_lane") + at,
                             blanks + "\n" + r + "\n", table({"H"}) + "<p>r</p>\n"});
        }
        // A row of n bytes, the table's blank positions right after it: it
        // joins, and so does its newline no check.
        std::string gapped = doc({x + "  y", dashes + "  -"});
        std::string rs(n, 'r');
        cases.push_back({"row_ends_before_blank" + at, gapped + "\n" + rs + "\n", table({x, "y"}, row({rs, ""}))});
        // Longer than the table by trailing spaces only: no row.
        cases.push_back({"row_longer_by_trailing_spaces" + at, gapped + "\n" + rs + "    \n",
                         table({x, "y"}) + "<p>" + rs + "</p>\n"});
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Lanes, ConvertCase, testing::ValuesIn(lane_cases()),
                         case_name);

INSTANTIATE_TEST_SUITE_P(WithListsAndQuotes, ConvertCase, testing::Values(
    io_case{"table_joins_item", doc({"- item", "", "  Name   Value", "  ----   -----"}),
            "<ul>\n<li>\n<p>item</p>\n" + table({"Name", "Value"}) + "</li>\n</ul>\n"},
    io_case{"list_in_a_cell", doc({"Name     Notes", "----     -----", "a        - one", "", "         - two"}),
            table({"Name", "Notes"}, row({"a", "<ul>\n<li>\none</li>\n</ul>\n"}) + row({"", "two"}))},
    io_case{"table_joins_quote", doc({"a", "", "    quoted", "", "    Name   Value", "    ----   -----"}),
            "<p>a</p>\n<blockquote>\n<p>quoted</p>\n" + table({"Name", "Value"}) + "</blockquote>\n"},
    io_case{"indented_table_is_not_quoted", doc({"a", "", "    Name   Value", "    ----   -----", "", "    after"}),
            "<p>a</p>\n" + table({"Name", "Value"}) + "<p>after</p>\n"},
    io_case{"first_paragraph_table_is_first_node", doc({"A  B", "-  -", "", "- item"}),
            table({"A", "B"}) + "<ul>\n<li>\nitem</li>\n</ul>\n"}
), case_name);

TEST(TableLayout, ColumnStartsAndWidths)
{
    auto read = first_paragraph(doc({"a   bb   c", "-   --   -", "x"}));
    table_layout L;
    ASSERT_TRUE(paragraph_is_start_of_table(read->first, L));
    EXPECT_EQ(L.tablewidth, 10u);
    EXPECT_EQ(L.separator, 1u);
    EXPECT_EQ(L.columnstart, (std::vector<std::uint64_t>{0, 4, 9}));
    EXPECT_EQ(L.columnwidth, (std::vector<std::uint64_t>{1, 2, 1}));
}

}  // namespace
