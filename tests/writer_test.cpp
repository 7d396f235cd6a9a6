// SPDX-License-Identifier: MIT
// Writing: paragraphs, headings, escaping, words, and the only-child rule.
#include <algorithm>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "base/arena.h"
#include "harness.h"
#include "read/classify.h"
#include "write/writer.h"

namespace {

// The end-to-end cases of tests/cases/writer.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Headings, ConvertCase, testing::ValuesIn(load_cases("writer.json", "Headings")), case_name);
INSTANTIATE_TEST_SUITE_P(EscapingAndWords, ConvertCase, testing::ValuesIn(load_cases("writer.json", "EscapingAndWords")),
                         case_name);

TEST(Writer, EscapeBufferHoldsAnyMix)
{
    std::string quotes(1000, '"');
    std::string expected;
    for (int i = 0; i < 1000; ++i)
        expected += "&quot;";
    EXPECT_EQ(html(quotes + "\n"), "<p>" + expected + "</p>\n");

    // A line longer than the writer sizes for its worst case.
    std::string big;
    std::string bigexpected;
    for (int i = 0; i < 40000; ++i) {
        big += "<&\"> ";
        bigexpected += i ? " &lt;&amp;&quot;&gt;" : "&lt;&amp;&quot;&gt;";
    }
    EXPECT_EQ(html(big + "\n"), "<p>" + bigexpected + "</p>\n");
}

// Texts whose escaped form, at its worst (every byte "&quot;"), ends right
// at the end of the output buffer, just before or past it, with the buffer
// filled to every point around the one where the text no longer fits: the
// writer escapes a text in place only where its worst case has room, and
// the sanitized build sees any byte written past the buffer.
TEST(Writer, TextsAtTheEndOfTheOutputBuffer)
{
    constexpr std::size_t room = output_buffer_size - escape_overrun;
    constexpr std::size_t longest = room / longest_entity;  // the longest text escaped in place
    for (std::size_t n : {longest - 1, longest, longest + 1}) {
        std::string text(n, '"');
        std::string escaped;
        for (std::size_t i = 0; i < n; ++i)
            escaped += "&quot;";
        // Before the text: a paragraph that fills the buffer up to where the
        // text's worst case just fits, and a few bytes on either side.
        std::size_t fits = output_buffer_size - (longest_entity * std::min(n, longest) + escape_overrun);
        for (std::size_t used : {std::size_t(0), std::size_t(1), fits, fits + 1, fits + 7}) {
            std::string input = text + "\n";
            std::string expected = "<p>" + escaped + "</p>\n";
            constexpr std::size_t tags = 8 + 3;  // "<p></p>\n" around it, and the next "<p>"
            if (used > tags) {
                std::string before(used - tags, 'a');
                input = before + "\n\n" + input;
                expected = "<p>" + before + "</p>\n" + expected;
            }
            converted file = convert_file(input);
            EXPECT_EQ(file.status, 0);
            EXPECT_EQ(file.out, expected) << n << " quotes after " << used << " bytes";
            EXPECT_EQ(convert_memory(input).out, expected) << n << " quotes after " << used << " bytes";
        }
    }
}

TEST(Writer, ManyWordsInOrder)
{
    std::string input, expected;
    for (int i = 0; i < 250; ++i) {
        input += 'w';
        input += std::to_string(i);
        input += i % 7 == 6 ? "\n" : "  ";
        expected += i ? " w" : "w";
        expected += std::to_string(i);
    }
    EXPECT_EQ(html(input), "<p>" + expected + "</p>\n");
}

// The only-child rule on a tree built by hand: a container whose one child
// is a plain paragraph holds its text bare, a heading keeps its element, and
// a list of two nodes gets "p" elements.
class OnlyChild : public testing::Test {
protected:
    arena nodes{1 << 16, 0, 0};
    arena text{1 << 16, line_slack_before, line_slack};

    node* paragraph(std::initializer_list<const char*> lines)
    {
        node* p = new_node(nodes);
        p->nlines = lines.size();
        std::string run;
        auto* bounds = allocate_array<std::uint32_t>(nodes, lines.size() + 1);
        std::size_t i = 0;
        for (const char* s : lines) {
            bounds[i++] = std::uint32_t(run.size());
            run.append(s).push_back('\n');
        }
        bounds[i] = std::uint32_t(run.size());
        p->text = static_cast<char*>(allocate(text, run.size()));
        std::char_traits<char>::copy(p->text, run.data(), run.size());
        p->bounds = bounds;
        settle_paragraph(p, nullptr);
        return p;
    }

    node* container(element tag, std::initializer_list<node*> children)
    {
        node* c = new_node(nodes);
        c->tag = tag;
        node_list list;
        for (node* child : children)
            append(list, child);
        c->children = list.first;
        return c;
    }

    static std::string written(node* first)
    {
        std::string out;
        writer w([](void* context, const char* bytes, std::size_t n) {
            static_cast<std::string*>(context)->append(bytes, n);
            return 0;
        }, &out);
        EXPECT_EQ(write_list(w, first), nullptr);
        write_buffer(w.out);
        return out;
    }
};

TEST_F(OnlyChild, PlainParagraphIsBare)
{
    EXPECT_EQ(written(container(tag_li, {paragraph({"item text"})})), "<li>\nitem text</li>\n");
}

TEST_F(OnlyChild, TwoParagraphsGetElements)
{
    EXPECT_EQ(written(container(tag_li, {paragraph({"a"}), paragraph({"b"})})), "<li>\n<p>a</p>\n<p>b</p>\n</li>\n");
}

TEST_F(OnlyChild, HeadingKeepsElement)
{
    EXPECT_EQ(written(container(tag_td, {paragraph({"Name", "----"})})), "<td>\n<h2>Name</h2>\n</td>\n");
}

TEST_F(OnlyChild, EmptyContainer)
{
    EXPECT_EQ(written(container(tag_td, {})), "<td>\n</td>\n");
}

TEST_F(OnlyChild, NestedContainers)
{
    node* list = container(tag_ul, {container(tag_li, {paragraph({"one"})}), container(tag_li, {paragraph({"two"})})});
    EXPECT_EQ(written(list), "<ul>\n<li>\none</li>\n<li>\ntwo</li>\n</ul>\n");
}

TEST_F(OnlyChild, OnlyChildInsideListOfTwo)
{
    // The flag reaches the one node of a single-node list, and not its siblings'.
    node* quote = container(tag_blockquote, {container(tag_ul, {container(tag_li, {paragraph({"x"})})}), paragraph({"after"})});
    EXPECT_EQ(written(quote), "<blockquote>\n<ul>\n<li>\nx</li>\n</ul>\n<p>after</p>\n</blockquote>\n");
}

TEST_F(OnlyChild, TopLevelAlwaysGetsElements)
{
    EXPECT_EQ(written(paragraph({"alone"})), "<p>alone</p>\n");
}

}  // namespace
