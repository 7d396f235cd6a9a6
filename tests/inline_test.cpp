// SPDX-License-Identifier: MIT
// Inline markup: tokens, images, links and bare addresses, as the words of
// one paragraph.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

struct words_case {
    const char* input;     // the paragraph's text
    const char* expected;  // its words as written, without the "p" element
};

void PrintTo(const words_case& c, std::ostream* os)
{
    *os << c.input;
}

class InlineCase : public testing::TestWithParam<words_case> {};

TEST_P(InlineCase, Writes)
{
    EXPECT_EQ(html(std::string(GetParam().input) + "\n"), "<p>" + std::string(GetParam().expected) + "</p>\n");
}

INSTANTIATE_TEST_SUITE_P(Tokens, InlineCase, testing::Values(
    words_case{"a *** b *** c", "a <strong> b </strong> c"},
    words_case{"/// em /// and ### cite ###", "<em> em </em> and <cite> cite </cite>"},
    words_case{"*** open", "<strong> open"},
    words_case{"*** /// *** ///", "<strong> <em> </strong> </em>"},
    words_case{"***bold*** **** ___x", "***bold*** **** ___x"},
    // Short words of markup characters that are no tokens.
    words_case{"** __ || // ## \\\\ * ____ |||| ////", "** __ || // ## \\\\ * ____ |||| ////"},
    words_case{"one \\\\\\ two", "one <br> two"},
    words_case{"end \\\\\\", "end <br>"},
    words_case{"a ***\nb ***", "a <strong> b </strong>"}
));

INSTANTIATE_TEST_SUITE_P(Images, InlineCase, testing::Values(
    words_case{"x ||| pic.png a picture ||| y", "x <img src=\"pic.png\" alt=\"a picture \"> y"},
    words_case{"||| pic.png |||", "<img src=\"pic.png\" alt=\"\">"},
    words_case{"||| ||| y", "<img src=\"|||\" alt=\"\"> y"},
    words_case{"||| *** x |||", "<img src=\"***\" alt=\"x \">"},
    words_case{"||| a\"b c&d |||", "<img src=\"a&quot;b\" alt=\"c&amp;d \">"},
    words_case{"a ||| b", "a  b"},
    words_case{"a b |||", "a b "},
    words_case{"||| a ||| b ||| c", "<img src=\"a\" alt=\"\"> b  c"}
));

INSTANTIATE_TEST_SUITE_P(Links, InlineCase, testing::Values(
    words_case{"see ___ the site. ___ page.html now", "see <a href=\"page.html\">the site</a>. now"},
    words_case{"___ a ___ b", "<a href=\"b\">a</a>"},
    words_case{"___ (note) ___ page.html", "<a href=\"page.html\">(note</a>)"},
    words_case{"___ say \"hi\" ___ page.html", "<a href=\"page.html\">say &quot;hi</a>&quot;"},
    words_case{"___ Tom & ___ page.html", "<a href=\"page.html\">Tom &amp;</a>"},
    words_case{"___ a< ___ p", "<a href=\"p\">a&lt;</a>"},
    // Link text that ends in an entity: it keeps the entity whole, and
    // loses only a punctuation character after it.
    words_case{"___ a > ___ b.html", "<a href=\"b.html\">a &gt;</a>"},
    words_case{"___ <&> ___ p", "<a href=\"p\">&lt;&amp;&gt;</a>"},
    words_case{"___ x>; ___ p", "<a href=\"p\">x&gt;</a>;"},
    words_case{"___ >. ___ p", "<a href=\"p\">&gt;</a>."},
    words_case{"___ a>\" ___ p", "<a href=\"p\">a&gt;</a>&quot;"},
    // The typed text "&quot;" ends in a semicolon, which moves.
    words_case{"___ x&quot; ___ p", "<a href=\"p\">x&amp;quot</a>;"},
    words_case{"___ the site . ___ page.html", "<a href=\"page.html\">the site </a>."},
    words_case{"___ . ___ p", "<a href=\"p\"></a>."},
    // The cut comes before the link text is written, tokens and all.
    words_case{"___ ***. ___ p", "<a href=\"p\"><strong></a>."},
    words_case{"___ a b", " a b"},
    words_case{"___ text ___", " text "},
    words_case{"a ___", "a "},
    words_case{"___ a ___ b ___ c", "<a href=\"b\">a</a>  c"},
    words_case{"___ *** bold *** ___ page.html", "<a href=\"page.html\"><strong> bold </strong></a>"},
    words_case{"___ ___ x ___ page.html", "<a href=\"page.html\"> x</a>"},
    words_case{"___ x ___ ***", "<a href=\"***\">x</a>"},
    words_case{"___ x ___ a\"b<c", "<a href=\"a&quot;b&lt;c\">x</a>"},
    words_case{"___ ||| i.png alt ||| ___ p", "<a href=\"p\"><img src=\"i.png\" alt=\"alt \"></a>"},
    words_case{"___ http://x/ ___ page.html", "<a href=\"page.html\"><a href=\"http://x/\">http://x/</a></a>"}
));

INSTANTIATE_TEST_SUITE_P(Addresses, InlineCase, testing::Values(
    words_case{"http://x/y", "<a href=\"http://x/y\">http://x/y</a>"},
    words_case{"ftp://files/pub", "<a href=\"ftp://files/pub\">ftp://files/pub</a>"},
    words_case{"https://x/y mailto:a@b", "https://x/y mailto:a@b"},
    words_case{"http://x/?a=1&b=2", "<a href=\"http://x/?a=1&amp;b=2\">http://x/?a=1&amp;b=2</a>"},
    words_case{"http://x/.", "<a href=\"http://x/.\">http://x/.</a>"},
    words_case{"http://", "<a href=\"http://\">http://</a>"},
    words_case{"http://\"><b>", "<a href=\"http://&quot;&gt;&lt;b&gt;\">http://&quot;&gt;&lt;b&gt;</a>"}
));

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
