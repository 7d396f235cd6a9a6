// SPDX-License-Identifier: MIT
// Inline markup: tokens, images, links and bare addresses, as the words of
// one paragraph.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"
#include "textweave.h"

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
    // What is still open at the end is closed there, the last opened first.
    words_case{"*** open", "<strong> open</strong>"},
    words_case{"***", "<strong></strong>"},
    words_case{"a /// b *** c ### d", "a <em> b <strong> c <cite> d</cite></strong></em>"},
    // Elements that overlap nest: the one opened inside is closed before
    // the other and opened again after it.
    words_case{"*** /// *** ///", "<strong> <em> </em></strong><em> </em>"},
    words_case{"*** a /// b ### c *** d /// e ###",
               "<strong> a <em> b <cite> c </cite></em></strong><em><cite> d </cite></em><cite> e </cite>"},
    words_case{"/// a *** b /// c *** d /// e",
               "<em> a <strong> b </strong></em><strong> c </strong> d <em> e</em>"},
    words_case{"***bold*** **** ___x", "***bold*** **** ___x"},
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
    // The typed text "&quot;" ends in a semicolon, which moves.
    words_case{"___ x&quot; ___ p", "<a href=\"p\">x&amp;quot</a>;"},
    words_case{"___ the site . ___ page.html", "<a href=\"page.html\">the site </a>."},
    words_case{"___ . ___ p", "<a href=\"p\"></a>."},
    // The cut comes before the link text is written, tokens and all.
    words_case{"___ ***. ___ p", "<a href=\"p\"><strong></strong></a>."},
    words_case{"___ *** a ___ x.html", "<a href=\"x.html\"><strong> a</strong></a>"},
    words_case{"*** ___ /// a *** ___ x.html b ***",
               "<strong> <a href=\"x.html\"><em> a <strong></strong></em></a> b </strong>"},
    words_case{"___ a b", " a b"},
    words_case{"___ text ___", " text "},
    words_case{"a ___", "a "},
    words_case{"___ a ___ b ___ c", "<a href=\"b\">a</a>  c"},
    words_case{"___ *** bold *** ___ page.html", "<a href=\"page.html\"><strong> bold </strong></a>"},
    words_case{"___ ___ x ___ page.html", "<a href=\"page.html\"> x</a>"},
    words_case{"___ x ___ ***", "<a href=\"***\">x</a>"},
    words_case{"___ x ___ a\"b<c", "<a href=\"a&quot;b&lt;c\">x</a>"},
    words_case{"___ ||| i.png alt ||| ___ p", "<a href=\"p\"><img src=\"i.png\" alt=\"alt \"></a>"},
    // A link holds no link: an address in its text is text.
    words_case{"___ http://x/ ___ page.html", "<a href=\"page.html\">http://x/</a>"},
    words_case{"___ see http://a.example/ here ___ b.html", "<a href=\"b.html\">see http://a.example/ here</a>"},
    words_case{"___ ftp://x/&y ___ p http://z/", "<a href=\"p\">ftp://x/&amp;y</a> <a href=\"http://z/\">http://z/</a>"}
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

// With safe links, a link or image whose address has a scheme other than
// the allowed ones is written as typed, as text.
class SafeLinkCase : public testing::TestWithParam<words_case> {};

TEST_P(SafeLinkCase, Writes)
{
    EXPECT_EQ(html(std::string(GetParam().input) + "\n", TEXTWEAVE_SAFE_LINKS),
              "<p>" + std::string(GetParam().expected) + "</p>\n");
}

INSTANTIATE_TEST_SUITE_P(AllowedSchemes, SafeLinkCase, testing::Values(
    words_case{"___ a ___ page.html", "<a href=\"page.html\">a</a>"},
    words_case{"___ a ___ http://x/", "<a href=\"http://x/\">a</a>"},
    words_case{"___ a ___ HTTPS://x/", "<a href=\"HTTPS://x/\">a</a>"},
    words_case{"___ a ___ Ftp:x", "<a href=\"Ftp:x\">a</a>"},
    words_case{"___ a ___ mAiLtO:a@b", "<a href=\"mAiLtO:a@b\">a</a>"},
    // A "/", "?" or "#" before the first colon: a relative address.
    words_case{"___ a ___ /x:y", "<a href=\"/x:y\">a</a>"},
    words_case{"___ a ___ x/y:z", "<a href=\"x/y:z\">a</a>"},
    words_case{"___ a ___ ?q=javascript:x", "<a href=\"?q=javascript:x\">a</a>"},
    words_case{"___ a ___ #javascript:x", "<a href=\"#javascript:x\">a</a>"},
    // An entity typed in an address is text: no colon, a relative address.
    words_case{"___ a ___ javascript&#58;x", "<a href=\"javascript&amp;#58;x\">a</a>"},
    words_case{"___ a ___ javascript&colon;x", "<a href=\"javascript&amp;colon;x\">a</a>"},
    words_case{"||| ||| y", "<img src=\"|||\" alt=\"\"> y"},
    words_case{"||| data:image/png;base64,AA a dot |||", "<img src=\"data:image/png;base64,AA\" alt=\"a dot \">"},
    words_case{"||| DATA:Image/GIF,x g |||", "<img src=\"DATA:Image/GIF,x\" alt=\"g \">"},
    words_case{"||| data:image/jpeg;a |||", "<img src=\"data:image/jpeg;a\" alt=\"\">"},
    words_case{"||| data:image/webp, |||", "<img src=\"data:image/webp,\" alt=\"\">"},
    words_case{"||| mailto:a@b m |||", "<img src=\"mailto:a@b\" alt=\"m \">"},
    // Bare addresses have allowed schemes.
    words_case{"http://x/ ftp://y/", "<a href=\"http://x/\">http://x/</a> <a href=\"ftp://y/\">ftp://y/</a>"}
));

INSTANTIATE_TEST_SUITE_P(OtherSchemes, SafeLinkCase, testing::Values(
    words_case{"___ here ___ javascript:alert(document.cookie)", "___ here ___ javascript:alert(document.cookie)"},
    words_case{"___ a ___ JavaScript:x", "___ a ___ JavaScript:x"},
    words_case{"___ a ___ vbscript:x", "___ a ___ vbscript:x"},
    words_case{"___ a ___ file:///etc/passwd", "___ a ___ file:///etc/passwd"},
    words_case{"___ a ___ data:image/png;base64,AA", "___ a ___ data:image/png;base64,AA"},
    words_case{"___ a ___ x-y.z+1:q", "___ a ___ x-y.z+1:q"},
    // Bytes that are no scheme's before the colon: a browser drops control
    // bytes at the start and carriage returns anywhere, and reads the rest.
    words_case{"___ a ___ \x01javascript:x", "___ a ___ \x01javascript:x"},
    words_case{"___ a ___ \fjavascript:x", "___ a ___ \fjavascript:x"},
    words_case{"___ a ___ java\x0bscript:x", "___ a ___ java\x0bscript:x"},
    words_case{"___ a ___ java\rscript:x", "___ a ___ java\rscript:x"},
    words_case{"___ a ___ 1javascript:x", "___ a ___ 1javascript:x"},
    words_case{"___ a ___ j&amp;s:x", "___ a ___ j&amp;amp;s:x"},
    // Words never hold spaces: the address after spaces or a tab is the
    // same word.
    words_case{"___ a ___    javascript:x", "___ a ___ javascript:x"},
    words_case{"___ a ___\tjavascript:x", "___ a ___ javascript:x"},
    // Nothing of the link is markup: its text's tokens and punctuation stay.
    words_case{"___ *** b. *** ___ javascript:x", "___ *** b. *** ___ javascript:x"},
    words_case{"*** ___ a ___ javascript:x ***", "<strong> ___ a ___ javascript:x </strong>"},
    words_case{"___ see http://a/ ___ javascript:x now", "___ see http://a/ ___ javascript:x now"},
    words_case{"___ a ___ javascript:\"<b>", "___ a ___ javascript:&quot;&lt;b&gt;"},
    words_case{"||| javascript:x alt |||", "||| javascript:x alt |||"},
    words_case{"||| data:image/svg+xml,x s |||", "||| data:image/svg+xml,x s |||"},
    words_case{"||| data:text/html,x t ||| y", "||| data:text/html,x t ||| y"},
    words_case{"||| data:image/pngx,x |||", "||| data:image/pngx,x |||"},
    words_case{"||| data:image/png |||", "||| data:image/png |||"},
    words_case{"___ ||| javascript:x i ||| ___ p", "<a href=\"p\">||| javascript:x i |||</a>"}
));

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

}  // namespace
