// Lists and block quotes, the container operation under them, and nesting
// as deep as the input makes it.
#include <string>

#include <gtest/gtest.h>

#include "arena.h"
#include "harness.h"
#include "markup.h"

namespace {

class MarkupCase : public testing::TestWithParam<io_case> {};

TEST_P(MarkupCase, Converts)
{
    EXPECT_EQ(html(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Lists, MarkupCase, testing::Values(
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
), [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(BlockQuotes, MarkupCase, testing::Values(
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
), [](const auto& info) { return std::string(info.param.name); });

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
    EXPECT_EQ(convert_text(nested_input(deep, "- ")).out, expected);
}

TEST(Depth, QuotesNestedTenThousandLevels)
{
    std::string expected = repeat("<blockquote>\n<p>x</p>\n", deep - 1) + "<blockquote>\nx</blockquote>\n" +
                           repeat("</blockquote>\n", deep - 1);
    EXPECT_EQ(convert_text(nested_input(deep, "")).out, expected);
}

// Documents made of random pieces of every kind, converted in pieces and as
// a whole: the two must agree byte for byte.
TEST(Pieces, NeverChangeTheOutput)
{
    const char* fragments[] = {
        "Plain prose at the margin.\n",
        "prose\nover two lines\n",
        "    indented prose\n",
        "  less indented\n",
        "first at margin\n      rest indented\n",
        "- bullet\n",
        "  - nested bullet\n",
        "- bullet\ncontinued at the margin\n",
        "1. number\n",
        "12 number\ncontinued at margin\n",
        "    * deep bullet\n",
        "Title\n=====\n",
        "Name    Value\n----    -----\n",
        "Name    Value\n----    -----\nfoo     1\n",
        "bar     2\n",
        "2000    3\n",
        "  * it  4\n",
        "end\n",
        "    A  B\n    -  -\n",
        "x *** y ___ link ___ z.html\n",
    };
    unsigned seed = 12345;
    auto next = [&seed] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int document = 0; document < 3000; ++document) {
        std::string input;
        int n = 1 + int(next() % 12);
        for (int i = 0; i < n; ++i) {
            input += fragments[next() % std::size(fragments)];
            input += "\n";
        }
        ASSERT_EQ(convert_text(input).out, convert_text(input, true).out) << input;
    }
}

// create_container on siblings built by hand, for the links and indents that
// the output does not show.
class CreateContainer : public testing::Test {
protected:
    void TearDown() override { arena_release_all(); }

    // Siblings with the given indents, linked in order.
    static std::vector<paragraph*> siblings(std::initializer_list<std::uint64_t> indents)
    {
        std::vector<paragraph*> nodes;
        for (std::uint64_t indent : indents) {
            paragraph* p = new_paragraph();
            p->indent = indent;
            p->nlines = 1;
            p->lines = new_lines(1);
            if (!nodes.empty()) {
                p->prev = nodes.back();
                nodes.back()->next = p;
            }
            nodes.push_back(p);
        }
        return nodes;
    }
};

TEST_F(CreateContainer, RunOfOne)
{
    auto n = siblings({2, 5, 7});
    line* lines = n[1]->lines;
    paragraph* c = create_container(tag_li, n[1], n[1], 1);
    ASSERT_EQ(c, n[1]);
    EXPECT_EQ(c->tag, tag_li);
    EXPECT_EQ(c->nlines, 0u);
    EXPECT_EQ(c->lines, nullptr);
    EXPECT_EQ(c->indent, 5u);
    EXPECT_EQ(c->prev, n[0]);
    EXPECT_EQ(c->next, n[2]);
    EXPECT_EQ(n[2]->prev, c);
    paragraph* child = c->children;
    EXPECT_EQ(child->lines, lines);
    EXPECT_EQ(child->nlines, 1u);
    EXPECT_EQ(child->indent, 0u);
    EXPECT_EQ(child->prev, nullptr);
    EXPECT_EQ(child->next, nullptr);
}

TEST_F(CreateContainer, RunToTheEndWithReindent)
{
    auto n = siblings({0, 2, 5, 3});
    paragraph* c = create_container(tag_blockquote, n[1], n[3], 1);
    EXPECT_EQ(n[0]->next, c);
    EXPECT_EQ(c->next, nullptr);
    paragraph* child = c->children;
    EXPECT_EQ(child->indent, 0u);
    EXPECT_EQ(child->next, n[2]);
    EXPECT_EQ(n[2]->prev, child);
    EXPECT_EQ(n[2]->indent, 3u);
    EXPECT_EQ(n[3]->indent, 1u);
    EXPECT_EQ(n[3]->next, nullptr);
}

TEST_F(CreateContainer, WithoutReindentIndentsStay)
{
    auto n = siblings({4, 1, 9});
    paragraph* c = create_container(tag_table, n[0], n[1], 0);
    EXPECT_EQ(c->indent, 4u);
    EXPECT_EQ(c->children->indent, 4u);
    EXPECT_EQ(n[1]->indent, 1u);
    EXPECT_EQ(c->prev, nullptr);
    EXPECT_EQ(c->next, n[2]);
    EXPECT_EQ(n[2]->prev, c);
}

TEST_F(CreateContainer, WrappingAContainerMovesItDown)
{
    auto n = siblings({3, 6});
    paragraph* inner = create_container(tag_ul, n[0], n[1], 1);
    paragraph* grandchild = inner->children->next;
    paragraph* outer = create_container(tag_blockquote, inner, inner, 1);
    ASSERT_EQ(outer, n[0]);
    paragraph* moved = outer->children;
    EXPECT_EQ(moved->tag, tag_ul);
    EXPECT_EQ(moved->indent, 0u);
    EXPECT_EQ(moved->children->next, grandchild);
    EXPECT_EQ(grandchild->indent, 3u);  // grandchildren keep their indents
}

}  // namespace
