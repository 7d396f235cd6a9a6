// Writing: paragraphs, headings, escaping, words, and the only-child rule.
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "arena.h"
#include "harness.h"
#include "writer.h"

namespace {

class WriterCase : public testing::TestWithParam<io_case> {};

TEST_P(WriterCase, Converts)
{
    EXPECT_EQ(html(GetParam().input), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Headings, WriterCase, testing::Values(
    io_case{"h1", "Title\n=====\n", "<h1>Title</h1>\n"},
    io_case{"h2", "Title\n-----\n", "<h2>Title</h2>\n"},
    io_case{"h3", "Title\n~~~~~\n", "<h3>Title</h3>\n"},
    io_case{"underline_too_short", "Title\n====\n", "<p>Title ====</p>\n"},
    io_case{"underline_too_long", "Title\n======\n", "<p>Title ======</p>\n"},
    io_case{"rest_of_underline_dropped", "Title\n=====abc\n", "<h1>Title</h1>\n"},
    io_case{"mixed_underline", "Title\n==-==\n", "<p>Title ==-==</p>\n"},
    io_case{"three_lines", "Title\n=====\nmore\n", "<p>Title ===== more</p>\n"},
    io_case{"underline_alone", "=====\n", "<p>=====</p>\n"},
    io_case{"trailing_spaces_count", "Title  \n=======\n", "<h1>Title</h1>\n"},
    io_case{"trailing_spaces_too_short", "Title  \n=====\n", "<p>Title =====</p>\n"},
    io_case{"bytes_not_characters", "\xc3\x9c" "ber\n=====\n", "<h1>\xc3\x9c" "ber</h1>\n"},
    io_case{"indented_title", "  Title\n=======\n", "<h1>Title</h1>\n"},
    io_case{"indented_underline", "  Title\n  =====\n", "<blockquote>\nTitle =====</blockquote>\n"},
    io_case{"heading_measured_before_escaping", "a<b\n===\n", "<h1>a&lt;b</h1>\n"},
    io_case{"heading_then_paragraph", "Title\n=====\n\ntext\n", "<h1>Title</h1>\n<p>text</p>\n"}
), [](const auto& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(EscapingAndWords, WriterCase, testing::Values(
    io_case{"one_line", "Hello world\n", "<p>Hello world</p>\n"},
    io_case{"spaces_and_line_ends_become_one_space", "a  b\nc d\n", "<p>a b c d</p>\n"},
    io_case{"no_space_at_either_end", "   a   \nb   \n", "<p>a b</p>\n"},
    io_case{"four_escapes", "a<b & \"c\" 'd'\n", "<p>a&lt;b &amp; &quot;c&quot; 'd'</p>\n"},
    io_case{"greater_than", "x>y\n", "<p>x&gt;y</p>\n"},
    io_case{"entities_typed_are_escaped", "&amp; &lt;\n", "<p>&amp;amp; &amp;lt;</p>\n"},
    io_case{"carriage_return_stays_in_word", "a\r\nb\n", "<p>a\r b</p>\n"},
    io_case{"control_bytes_copied", "a\x01\x7f" "b\n", "<p>a\x01\x7f" "b</p>\n"},
    io_case{"two_paragraphs", "one\n\ntwo\n", "<p>one</p>\n<p>two</p>\n"}
), [](const auto& info) { return std::string(info.param.name); });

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
    void TearDown() override { arena_release_all(); }

    static paragraph* text(std::initializer_list<const char*> lines)
    {
        paragraph* p = new_paragraph();
        p->nlines = lines.size();
        p->lines = new_lines(lines.size());
        std::size_t i = 0;
        for (const char* s : lines) {
            std::size_t n = std::char_traits<char>::length(s);
            char* copy = new_text(n);
            std::char_traits<char>::copy(copy, s, n);
            p->lines[i++] = line(copy, n);
        }
        return p;
    }

    static paragraph* container(const char* tag, std::initializer_list<paragraph*> children)
    {
        paragraph* c = new_paragraph();
        c->tag = tag;
        paragraph* last = nullptr;
        for (paragraph* child : children) {
            child->prev = last;
            if (last)
                last->next = child;
            else
                c->children = child;
            last = child;
        }
        return c;
    }

    static std::string written(paragraph* first)
    {
        char* buf = nullptr;
        std::size_t size = 0;
        std::FILE* f = open_memstream(&buf, &size);
        {
            output out(f);
            write_paragraphs(out, first, false);
            flush_output(out);
        }
        std::fclose(f);
        std::string s(buf, size);
        std::free(buf);
        return s;
    }
};

TEST_F(OnlyChild, PlainParagraphIsBare)
{
    EXPECT_EQ(written(container(tag_li, {text({"item text"})})), "<li>\nitem text</li>\n");
}

TEST_F(OnlyChild, TwoParagraphsGetElements)
{
    EXPECT_EQ(written(container(tag_li, {text({"a"}), text({"b"})})), "<li>\n<p>a</p>\n<p>b</p>\n</li>\n");
}

TEST_F(OnlyChild, HeadingKeepsElement)
{
    EXPECT_EQ(written(container(tag_td, {text({"Name", "----"})})), "<td>\n<h2>Name</h2>\n</td>\n");
}

TEST_F(OnlyChild, EmptyContainer)
{
    EXPECT_EQ(written(container(tag_td, {})), "<td>\n</td>\n");
}

TEST_F(OnlyChild, NestedContainers)
{
    paragraph* list = container(tag_ul, {container(tag_li, {text({"one"})}), container(tag_li, {text({"two"})})});
    EXPECT_EQ(written(list), "<ul>\n<li>\none</li>\n<li>\ntwo</li>\n</ul>\n");
}

TEST_F(OnlyChild, OnlyChildInsideListOfTwo)
{
    // The flag reaches the one node of a single-node list, and not its siblings'.
    paragraph* quote = container(tag_blockquote, {container(tag_ul, {container(tag_li, {text({"x"})})}), text({"after"})});
    EXPECT_EQ(written(quote), "<blockquote>\n<ul>\n<li>\nx</li>\n</ul>\n<p>after</p>\n</blockquote>\n");
}

TEST_F(OnlyChild, TopLevelAlwaysGetsElements)
{
    EXPECT_EQ(written(text({"alone"})), "<p>alone</p>\n");
}

}  // namespace
