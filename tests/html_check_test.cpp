// SPDX-License-Identifier: MIT
// The fuzz target's checks of the output: fragments that break each of its
// rules, each rejected for that rule's fault, with what an HTML5 parser
// makes of them; fragments the program writes, accepted; and the addresses
// that safe links allow.
#include <ostream>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "harness.h"
#include "html5_check.h"
#include "html_check.h"

namespace {

using namespace std::string_literals;

// The faults, as check_html names them.
constexpr const char* raw = "a raw <, > or \" in text or an attribute value";
constexpr const char* unclosedvalue = "an attribute value without its closing quote";
constexpr const char* valueend = "an attribute value not closed as the writer closes it";
constexpr const char* noentity = "an & that starts no entity";
constexpr const char* nul = "a NUL byte";
constexpr const char* newline = "a newline that follows no block tag";
constexpr const char* unknowntag = "a tag that this program never writes";
constexpr const char* closesnothing = "a closing tag that closes no open element";
constexpr const char* inlinenotopen = "an inline element closed that was not open";
constexpr const char* overlapping = "an inline element closed while one opened inside it is open";
constexpr const char* inlineleftopen = "an inline element left open at the end of its block";
constexpr const char* linkinlink = "a link inside a link";
constexpr const char* unsafe = "an address with a scheme that safe links do not allow";
constexpr const char* leftopen = "an element left open at the end";
constexpr const char* misplaced = "a block element where it cannot stand";
constexpr const char* textoutside = "text or an inline element outside a paragraph or cell";
constexpr const char* empty = "an empty list, table or row";
constexpr const char* cellcount = "a row whose number of cells differs from the header row's";
constexpr const char* headerplace = "th cells outside the first row, or td cells in it";
constexpr const char* mixedrow = "a row that mixes th and td cells";
constexpr const char* blockbesidetext = "a block element beside bare text";
constexpr const char* textbesideblocks = "bare text beside block elements";
constexpr const char* nofinalnewline = "output that does not end with a newline";

// Whether an HTML5 parser finds a parse error in a fragment: many of the
// faults are HTML that a browser reads without complaint, but that this
// program never writes.
enum class html5 { valid, error };

struct bad_fragment {
    std::string name;
    std::string html;
    const char* what;  // the fault it must be rejected for
    html5 parser = html5::valid;
};

void PrintTo(const bad_fragment& b, std::ostream* os)
{
    *os << b.name;
}

class BadFragment : public testing::TestWithParam<bad_fragment> {};

TEST_P(BadFragment, IsRejectedForItsFault)
{
    html_fault f = check_html(GetParam().html);
    ASSERT_NE(f.what, nullptr) << "accepted: " << GetParam().html;
    EXPECT_STREQ(f.what, GetParam().what) << "at byte " << f.at << " of: " << GetParam().html;
    EXPECT_LE(f.at, GetParam().html.size());
}

// The check and an HTML5 parser agree where a fragment breaks the rules of
// HTML itself.
TEST_P(BadFragment, IsParsedAsAnHtml5ParserParsesIt)
{
    html_fault f = check_html5(GetParam().html, GetParam().html);
    EXPECT_EQ(f.what ? html5::error : html5::valid, GetParam().parser)
        << (f.what ? f.what : "no parse error") << " at byte " << f.at << " of: " << GetParam().html;
}

std::string bad_name(const testing::TestParamInfo<bad_fragment>& info)
{
    return info.param.name;
}

// Fragments of one table: a header row of two cells, then body rows.
std::string table_of(std::string_view rows)
{
    return "<table>\n<tr>\n<th>\na</th>\n<th>\nb</th>\n</tr>\n"s + std::string(rows) + "</table>\n";
}

INSTANTIATE_TEST_SUITE_P(Escaping, BadFragment, testing::Values(
    // A raw "<" in text cannot be told from the start of a tag.
    bad_fragment{"less_than_in_text", "<p>a < b</p>\n", unknowntag, html5::error},
    bad_fragment{"less_than_in_address", "<p><a href=\"a<b\">x</a></p>\n", raw},
    bad_fragment{"less_than_in_alt", "<p><img src=\"a\" alt=\"<\"></p>\n", raw},
    bad_fragment{"greater_than_in_text", "<p>a > b</p>\n", raw},
    bad_fragment{"greater_than_in_address", "<p><a href=\"a>b\">x</a></p>\n", raw},
    bad_fragment{"greater_than_in_src", "<p><img src=\">\" alt=\"\"></p>\n", raw},
    bad_fragment{"quote_in_text", "<p>say \"so\"</p>\n", raw},
    bad_fragment{"quote_in_a_cell", "<table>\n<tr>\n<th>\n\"</th>\n</tr>\n</table>\n", raw},
    // A quote inside a value ends it early, before what the writer puts
    // after it.
    bad_fragment{"quote_in_address", "<p><a href=\"a\"b\">x</a></p>\n", valueend, html5::error},
    bad_fragment{"quote_in_src", "<p><img src=\"a\"b\" alt=\"\"></p>\n", valueend, html5::error},
    bad_fragment{"address_never_closed", "<p><a href=\"abc", unclosedvalue, html5::error},
    bad_fragment{"bare_ampersand", "<p>R&D</p>\n", noentity},
    bad_fragment{"ampersand_ending_the_text", "<p>a &</p>\n", noentity},
    bad_fragment{"entity_without_semicolon", "<p>&amp</p>\n", noentity, html5::error},
    bad_fragment{"entity_never_written", "<p>&nbsp;</p>\n", noentity},
    bad_fragment{"numeric_entity", "<p>&#38;</p>\n", noentity},
    bad_fragment{"entity_in_upper_case", "<p>&AMP;</p>\n", noentity},
    bad_fragment{"bare_ampersand_in_address", "<p><a href=\"?a=1&b=2\">x</a></p>\n", noentity},
    bad_fragment{"bare_ampersand_in_alt", "<p><img src=\"a\" alt=\"&\"></p>\n", noentity},
    bad_fragment{"nul_in_text", "<p>a\0b</p>\n"s, nul, html5::error},
    bad_fragment{"nul_in_address", "<p><a href=\"a\0\">x</a></p>\n"s, nul, html5::error},
    bad_fragment{"nul_between_blocks", "<p>a</p>\n\0"s, nul, html5::error}
), bad_name);

INSTANTIATE_TEST_SUITE_P(Newlines, BadFragment, testing::Values(
    bad_fragment{"newline_in_a_paragraph", "<p>a\nb</p>\n", newline},
    bad_fragment{"newline_after_a_paragraph_tag", "<p>\na</p>\n", newline},
    bad_fragment{"newline_after_a_line_break", "<p>a<br>\nb</p>\n", newline},
    bad_fragment{"newline_in_an_item", "<ul>\n<li>\na\nb</li>\n</ul>\n", newline},
    bad_fragment{"newline_in_an_address", "<p><a href=\"a\nb\">x</a></p>\n", newline},
    bad_fragment{"blank_line_between_blocks", "<p>a</p>\n\n<p>b</p>\n", newline},
    bad_fragment{"no_newline_at_the_end", "<p>a</p>", nofinalnewline},
    bad_fragment{"no_newline_after_the_last_list", "<ul>\n<li>\na</li>\n</ul>", nofinalnewline}
), bad_name);

INSTANTIATE_TEST_SUITE_P(Tags, BadFragment, testing::Values(
    bad_fragment{"div", "<div>\n</div>\n", unknowntag},
    bad_fragment{"span", "<p><span>a</span></p>\n", unknowntag},
    bad_fragment{"h4", "<h4>a</h4>\n", unknowntag},
    bad_fragment{"bold", "<p><b>a</b></p>\n", unknowntag},
    bad_fragment{"upper_case", "<P>a</P>\n", unknowntag},
    bad_fragment{"paragraph_with_attribute", "<p class=\"x\">a</p>\n", unknowntag},
    bad_fragment{"table_with_attribute", "<table border=\"1\">\n</table>\n", unknowntag},
    bad_fragment{"table_body", "<table>\n<tbody>\n</tbody>\n</table>\n", unknowntag},
    bad_fragment{"self_closed_break", "<p>a<br/>b</p>\n", unknowntag},
    bad_fragment{"closing_break", "<p>a</br>b</p>\n", unknowntag, html5::error},
    bad_fragment{"closing_image", "<p><img src=\"a\" alt=\"\"></img></p>\n", unknowntag, html5::error},
    bad_fragment{"image_without_alt", "<p><img src=\"a\"></p>\n", valueend},
    bad_fragment{"image_alt_first", "<p><img alt=\"\" src=\"a\"></p>\n", unknowntag},
    bad_fragment{"anchor_without_address", "<p><a>x</a></p>\n", unknowntag},
    bad_fragment{"address_in_single_quotes", "<p><a href='x'>x</a></p>\n", unknowntag},
    bad_fragment{"anchor_with_title", "<p><a href=\"x\" title=\"y\">x</a></p>\n", valueend},
    bad_fragment{"space_before_the_bracket", "<p><strong >a</strong></p>\n", unknowntag},
    bad_fragment{"comment", "<!-- a -->\n", unknowntag},
    bad_fragment{"list_tag_without_its_newline", "<ul><li>\na</li>\n</ul>\n", unknowntag},
    bad_fragment{"closing_tag_without_its_newline", "<p>a</p><p>b</p>\n", unknowntag},
    bad_fragment{"closing_tag_with_a_carriage_return", "<p>a</p>\r\n", unknowntag}
), bad_name);

INSTANTIATE_TEST_SUITE_P(Nesting, BadFragment, testing::Values(
    bad_fragment{"closing_paragraph_first", "</p>\n", closesnothing, html5::error},
    bad_fragment{"closing_list_first", "</ul>\n", closesnothing, html5::error},
    bad_fragment{"closing_another_text_block", "<p>a</h1>\n", closesnothing, html5::error},
    bad_fragment{"closing_list_with_item_open", "<ul>\n<li>\na</ul>\n", closesnothing},
    bad_fragment{"closing_row_with_cell_open", "<table>\n<tr>\n<th>\na</tr>\n</table>\n", closesnothing},
    bad_fragment{"closing_paragraph_twice", "<p>a</p>\n</p>\n", closesnothing, html5::error},
    // A parser drops an end tag of strong, em, cite or a that closes
    // nothing; Gumbo does not report it.
    bad_fragment{"emphasis_never_opened", "<p>a</em></p>\n", inlinenotopen},
    bad_fragment{"other_kind_closed", "<p><em>a</strong></em></p>\n", inlinenotopen},
    bad_fragment{"closed_twice", "<p><cite>a</cite></cite></p>\n", inlinenotopen, html5::error},
    bad_fragment{"anchor_never_opened", "<p>a</a></p>\n", inlinenotopen},
    // Each paragraph starts with no inline element open.
    bad_fragment{"closed_in_the_next_paragraph", "<p><strong>a</p>\n<p>b</strong></p>\n", inlineleftopen, html5::error},
    bad_fragment{"closed_in_the_next_item", "<ul>\n<li>\n<em>a</li>\n<li>\nb</em></li>\n</ul>\n", inlineleftopen, html5::error},
    // A browser carries an element still open at "</p>" into every
    // paragraph after it.
    bad_fragment{"strong_open_at_the_paragraph_end", "<p><strong>a</p>\n<p>b</p>\n", inlineleftopen, html5::error},
    bad_fragment{"link_open_at_the_item_end", "<ul>\n<li>\n<a href=\"x\">b</li>\n</ul>\n", inlineleftopen, html5::error},
    bad_fragment{"citation_open_at_the_cell_end", "<table>\n<tr>\n<th>\n<cite>a</th>\n</tr>\n</table>\n", inlineleftopen, html5::error},
    bad_fragment{"overlapping_elements", "<p><strong> <em> </strong> </em></p>\n", overlapping, html5::error},
    bad_fragment{"overlapping_link", "<p><em><a href=\"x\">a</em></a></p>\n", overlapping, html5::error},
    bad_fragment{"link_inside_a_link", "<p><a href=\"x\">a <a href=\"y\">b</a></a></p>\n", linkinlink, html5::error},
    bad_fragment{"link_inside_emphasis_inside_a_link", "<p><a href=\"x\"><em><a href=\"y\">b</a></em></a></p>\n", linkinlink, html5::error},
    bad_fragment{"paragraph_left_open", "<p>a", leftopen},
    bad_fragment{"item_left_open", "<ul>\n<li>\na</li>\n", leftopen, html5::error},
    bad_fragment{"quote_left_open", "<blockquote>\n<p>a</p>\n", leftopen, html5::error},
    bad_fragment{"table_left_open", "<table>\n<tr>\n<th>\na</th>\n</tr>\n", leftopen, html5::error},
    bad_fragment{"opening_tag_last", "<p>a</p>\n<ul>", leftopen, html5::error}
), bad_name);

INSTANTIATE_TEST_SUITE_P(Placement, BadFragment, testing::Values(
    bad_fragment{"text_in_a_list", "<ul>\na</ul>\n", textoutside},
    bad_fragment{"paragraph_in_a_list", "<ul>\n<p>a</p>\n</ul>\n", misplaced},
    bad_fragment{"quote_in_a_list", "<ol>\n<blockquote>\na</blockquote>\n</ol>\n", misplaced},
    bad_fragment{"item_outside_a_list", "<li>\na</li>\n", misplaced},
    bad_fragment{"item_in_a_quote", "<blockquote>\n<li>\na</li>\n</blockquote>\n", misplaced},
    bad_fragment{"item_in_an_item", "<ul>\n<li>\n<li>\na</li>\n</li>\n</ul>\n", misplaced, html5::error},
    bad_fragment{"row_outside_a_table", "<tr>\n<td>\na</td>\n</tr>\n", misplaced, html5::error},
    bad_fragment{"row_in_a_cell", "<table>\n<tr>\n<th>\n<tr>\n", misplaced, html5::error},
    bad_fragment{"cell_outside_a_row", "<table>\n<td>\na</td>\n</table>\n", misplaced, html5::error},
    bad_fragment{"cell_in_an_item", "<ul>\n<li>\n<th>\na</th>\n</li>\n</ul>\n", misplaced, html5::error},
    bad_fragment{"paragraph_in_a_table", "<table>\n<p>a</p>\n</table>\n", misplaced, html5::error},
    bad_fragment{"table_in_a_row", "<table>\n<tr>\n<table>\n", misplaced, html5::error},
    bad_fragment{"paragraph_in_a_paragraph", "<p><p>a</p>\n</p>\n", misplaced, html5::error},
    bad_fragment{"list_in_a_heading", "<h1><ul>\n<li>\na</li>\n</ul>\n</h1>\n", misplaced},
    bad_fragment{"text_in_a_table", "<table>\na</table>\n", textoutside},
    bad_fragment{"text_in_a_row", "<table>\n<tr>\na</tr>\n</table>\n", textoutside},
    bad_fragment{"text_at_the_top", "<p>a</p>\nb<p>c</p>\n", textoutside},
    bad_fragment{"text_alone", "a", textoutside},
    bad_fragment{"emphasis_at_the_top", "<em>a</em>", textoutside},
    bad_fragment{"break_in_a_list", "<ul>\n<br></ul>\n", textoutside},
    bad_fragment{"image_in_a_row", "<table>\n<tr>\n<img src=\"a\" alt=\"\"></tr>\n</table>\n", textoutside, html5::error},
    bad_fragment{"block_after_text_in_an_item", "<ul>\n<li>\na<p>b</p>\n</li>\n</ul>\n", blockbesidetext},
    bad_fragment{"block_after_emphasis_in_a_quote", "<blockquote>\n<em>a</em><p>b</p>\n</blockquote>\n", blockbesidetext},
    bad_fragment{"list_after_text_in_a_cell", table_of("<tr>\n<td>\na<ul>\n<li>\nb</li>\n</ul>\n</td>\n<td>\nc</td>\n</tr>\n"), blockbesidetext},
    bad_fragment{"text_after_a_block_in_an_item", "<ul>\n<li>\n<p>a</p>\nb</li>\n</ul>\n", textbesideblocks},
    bad_fragment{"break_after_a_block_in_a_quote", "<blockquote>\n<p>a</p>\n<br></blockquote>\n", textbesideblocks}
), bad_name);

INSTANTIATE_TEST_SUITE_P(Containers, BadFragment, testing::Values(
    bad_fragment{"empty_bulleted_list", "<ul>\n</ul>\n", empty},
    bad_fragment{"empty_numbered_list", "<ol>\n</ol>\n", empty},
    bad_fragment{"empty_list_in_an_item", "<ul>\n<li>\n<ul>\n</ul>\n</li>\n</ul>\n", empty},
    bad_fragment{"empty_table", "<table>\n</table>\n", empty},
    bad_fragment{"empty_header_row", "<table>\n<tr>\n</tr>\n</table>\n", empty},
    bad_fragment{"empty_body_row", table_of("<tr>\n</tr>\n"), empty},
    bad_fragment{"fewer_cells_than_the_header", table_of("<tr>\n<td>\n1</td>\n</tr>\n"), cellcount},
    bad_fragment{"more_cells_than_the_header", table_of("<tr>\n<td>\n1</td>\n<td>\n2</td>\n<td>\n3</td>\n</tr>\n"), cellcount},
    bad_fragment{"second_body_row_differs", table_of("<tr>\n<td>\n1</td>\n<td>\n2</td>\n</tr>\n<tr>\n<td>\n3</td>\n</tr>\n"), cellcount},
    // A table in a cell has rows of its own length, checked against its own
    // header.
    bad_fragment{"inner_table_rows_differ",
                 table_of("<tr>\n<td>\n<table>\n<tr>\n<th>\nx</th>\n</tr>\n<tr>\n<td>\n1</td>\n<td>\n2</td>\n</tr>\n"
                          "</table>\n</td>\n<td>\n3</td>\n</tr>\n"),
                 cellcount},
    bad_fragment{"header_cells_in_a_body_row", table_of("<tr>\n<th>\n1</th>\n<th>\n2</th>\n</tr>\n"), headerplace},
    bad_fragment{"data_cells_in_the_first_row", "<table>\n<tr>\n<td>\na</td>\n</tr>\n</table>\n", headerplace},
    bad_fragment{"row_of_th_then_td", "<table>\n<tr>\n<th>\na</th>\n<td>\nb</td>\n</tr>\n</table>\n", mixedrow},
    bad_fragment{"row_of_td_then_th", table_of("<tr>\n<td>\n1</td>\n<th>\n2</th>\n</tr>\n"), mixedrow}
), bad_name);

// Every element the program writes, nested as it nests them: lists in
// items, quotes, a table in a cell, an empty cell, and every inline element
// and escape.
const std::string every_element =
    "<h1>Title</h1>\n"
    "<h2>Part</h2>\n"
    "<h3>Section</h3>\n"
    "<p>Some <strong>strong</strong>, <em>emphasis</em>, <cite>citation</cite>, a<br>break, "
    "<img src=\"a.png\" alt=\"a &amp; b\"> and <a href=\"http://x.org/?a=1&amp;b=&quot;2&quot;\">a &lt;link&gt;</a>.</p>\n"
    "<ul>\n<li>\none</li>\n<li>\n<p>two</p>\n<ol>\n<li>\nthree</li>\n</ol>\n</li>\n</ul>\n"
    "<blockquote>\nquoted</blockquote>\n"
    "<blockquote>\n<p>a</p>\n<blockquote>\n<p>b</p>\n</blockquote>\n</blockquote>\n"
    "<table>\n<tr>\n<th>\nA</th>\n<th>\nB</th>\n</tr>\n"
    "<tr>\n<td>\n1</td>\n<td>\n</td>\n</tr>\n"
    "<tr>\n<td>\n<table>\n<tr>\n<th>\nx</th>\n</tr>\n<tr>\n<td>\n<em>y</em></td>\n</tr>\n</table>\n</td>\n"
    "<td>\n<ul>\n<li>\nz</li>\n</ul>\n</td>\n</tr>\n</table>\n";

TEST(GoodFragment, EmptyIsAccepted)
{
    EXPECT_EQ(check_html("").what, nullptr);
}

TEST(GoodFragment, EveryElementIsAccepted)
{
    html_fault f = check_html(every_element);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at;
}

TEST(GoodFragment, EveryElementIsValidHtml5)
{
    html_fault f = check_html5(every_element, "");
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at;
}

// Elements that nest, the same one inside itself included.
TEST(GoodFragment, NestedInlineElementsAreAccepted)
{
    std::string_view nested = "<p><strong> <a href=\"p\"><strong> x</strong></a> </strong><em><cite>a</cite></em></p>\n";
    html_fault f = check_html(nested);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at;
    f = check_html5(nested, "");
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at;
}

// With safe links, every address and image source that a browser reads
// with a scheme must have one of the allowed schemes.
TEST(SafeLinksCheck, AllowedAddressesAreAccepted)
{
    for (std::string_view address : {"page.html", "http://x/", "HTTPS://x/", "Ftp://x", "mailto:a@b", "/a:b", "?a:b",
                                     "#a:b", "a/b:c", "1a:b", "javascript&amp;#58;x", ""}) {
        std::string a = "<p><a href=\"" + std::string(address) + "\">x</a></p>\n";
        html_fault f = check_html(a, true);
        EXPECT_EQ(f.what, nullptr) << f.what << ": " << a;
    }
    for (std::string_view source : {"i.png", "data:image/png;base64,AA", "DATA:Image/GIF,x", "data:image/jpeg;a",
                                    "data:image/webp,", "http://x/i.png"}) {
        std::string i = "<p><img src=\"" + std::string(source) + "\" alt=\"\"></p>\n";
        html_fault f = check_html(i, true);
        EXPECT_EQ(f.what, nullptr) << f.what << ": " << i;
    }
}

TEST(SafeLinksCheck, OtherSchemesAreRejected)
{
    // A browser drops control bytes and spaces at either end, and tabs and
    // line ends everywhere, before it reads the scheme.
    for (std::string_view address : {"javascript:x", "JavaScript:x", "\x01javascript:x", "\fjavascript:x",
                                     "java\rscript:x", "vbscript:x", "data:text/html,x", "data:image/png;x", "file:///x",
                                     "x-y.z+w:q"}) {
        std::string a = "<p><a href=\"" + std::string(address) + "\">x</a></p>\n";
        EXPECT_STREQ(check_html(a, true).what, unsafe) << a;
        EXPECT_EQ(check_html(a).what, nullptr) << a;
    }
    for (std::string_view source : {"javascript:x", "data:image/svg+xml,x", "data:image/pngx,x", "data:image/png",
                                    "data:text/html,x"}) {
        std::string i = "<p><img src=\"" + std::string(source) + "\" alt=\"\"></p>\n";
        EXPECT_STREQ(check_html(i, true).what, unsafe) << i;
    }
}

// What the program writes for a document with every construct passes, so
// that the check and the writer agree on the tags' exact form.
TEST(GoodFragment, ProgramOutputIsAccepted)
{
    std::string out = html(doc({
        "Title", "=====", "",
        "Part", "----", "",
        "Some *** strong *** and /// emphasis /// and ### citation ### text \\\\\\ with a break,",
        "an image ||| a.png ||| and ___ a link ___ page.html?a=1&b=\"2\" to <http://x.org/>.", "",
        "- one", "", "- two", "", "  1. three", "",
        "Plain.", "", "    quoted", "",
        "Name   Value", "----   -----", "a      1", "", "b      2",
    }));
    html_fault f = check_html(out);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
    f = check_html5(out, "");
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
    for (std::string_view tag : {"<h1>", "<h2>", "<strong>", "<em>", "<cite>", "<br>", "<img ", "<a ", "<ul>", "<ol>",
                                 "<blockquote>", "<table>", "<th>", "<td>"})
        EXPECT_NE(out.find(tag), std::string::npos) << tag << " missing from:\n" << out;
}

}  // namespace
