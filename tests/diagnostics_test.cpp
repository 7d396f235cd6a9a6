// SPDX-License-Identifier: MIT
// Diagnostics: the near misses of tests/cases/diagnostics.json, each with its
// fix, which reports nothing and makes the element; the messages that name
// the fix; the interface's arguments and a report function that stops; and,
// over random documents, the same output with diagnostics as without.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "random_numbers.h"
#include "textweave.h"

namespace {

INSTANTIATE_TEST_SUITE_P(Diagnostics, ConvertCase, testing::ValuesIn(load_cases("diagnostics.json", "Diagnostics")),
                         case_name);

// Every near miss of the table has its fix, which reports nothing; every
// code is among them.
TEST(Diagnostics, EveryNearMissHasItsFixAndEveryCodeACase)
{
    std::vector<io_case> cases = load_cases("diagnostics.json", "Diagnostics");
    std::vector<std::string> codes;
    for (const io_case& c : cases) {
        for (const std::string& d : c.diagnostics)
            codes.push_back(d.substr(d.find(' ') + 1));
        if (c.name.ends_with("_fixed")) {
            EXPECT_TRUE(c.diagnostics.empty()) << c.name << " reports what it fixes";
        }
    }
    for (const io_case& c : cases) {
        if (c.diagnostics.empty() || c.name.ends_with("_fixed"))
            continue;
        bool fixed = false;
        for (const io_case& f : cases)
            fixed |= f.name == c.name + "_fixed";
        // A case of the same code, fixed, stands for a few.
        bool alike = c.name == "c1_control_character" || c.name == "tabs_after_spaces_on_several_lines" ||
                     c.name == "invalid_utf8_with_character_columns";
        EXPECT_TRUE(fixed || alike) << c.name << " has no case of its fix";
    }
    for (const char* code : {"underline-length", "underline-mixed", "underline-indented", "heading-not-alone",
                             "separator-rejected", "row-outside-columns", "markup-unclosed", "markup-not-a-word",
                             "marker-without-space", "tab-after-spaces", "control-character", "invalid-utf-8"})
        EXPECT_NE(std::find(codes.begin(), codes.end(), code), codes.end()) << code << " has no case";
}

struct message_case {
    const char* name;
    std::string input;
    unsigned options;
    std::vector<std::string> messages;
};

void PrintTo(const message_case& c, std::ostream* os)
{
    *os << c.name;
}

class Messages : public testing::TestWithParam<message_case> {};

// What the author reads: the place, the code, and the fix in the author's
// terms, the columns as the rule counts them.
TEST_P(Messages, NameTheFix)
{
    EXPECT_EQ(diagnosed_with_messages(GetParam().input, GetParam().options), GetParam().messages);
}

INSTANTIATE_TEST_SUITE_P(
    Diagnostics, Messages,
    testing::Values(
        message_case{"underline_one_short",
                     "Title\n====\n",
                     0,
                     {"2:1 underline-length: the underline is 4 long and the line above it 5: make them the same "
                      "length for a heading"}},
        message_case{"underline_agrees_in_characters",
                     "Caf\xc3\xa9 cr\xc3\xa8me\n==========\n",
                     0,
                     {"2:1 underline-length: the underline is 10 long and the line above it 12 bytes, 10 "
                      "characters: --columns=characters counts characters, which makes it a heading; or make the "
                      "underline 12 long"}},
        message_case{"separator_under_text",
                     "Name   Value\nlong header text\n----   -----\n",
                     0,
                     {"2:6 separator-rejected: no table: 'h' at column 6 stands under the gap at columns 5 to 7 of "
                      "the separator on line 3, where every line of a table holds a space: move it out of the gap, "
                      "or move the gap"}},
        message_case{"separator_under_text_after_a_tab",
                     "\tName   Value\n\tlong header text\n\t----   -----\n",
                     0,
                     {"2:7 separator-rejected: no table: 'h' at column 14 stands under the gap at columns 13 to 15 "
                      "of the separator on line 3, where every line of a table holds a space: move it out of the "
                      "gap, or move the gap"}},
        message_case{"row_in_a_gap",
                     "Name    Value\n----    -----\nfoo     1\n\nlong name   2\n",
                     0,
                     {"5:6 row-outside-columns: this paragraph does not join the table above as a row: 'n' at column "
                      "6 stands in the gap at columns 5 to 8 between the table's columns, which a row leaves blank: "
                      "move it, or widen its column in the table's first paragraph"}},
        message_case{"markdown",
                     "**bold**, *em* and [a link](page.html)\n",
                     0,
                     {"1:1 markup-not-a-word: '**bold**' is Markdown's strong text: here it is written '*** bold "
                      "***'",
                      "1:11 markup-not-a-word: '*em*' is Markdown's emphasis: here it is written '/// em ///'",
                      "1:20 markup-not-a-word: '[a link](page.html)' is Markdown's link: here it is written '___ a "
                      "link ___ page.html'"}},
        message_case{"tokens_touching",
                     "***bold***x and x///this///\n",
                     0,
                     {"1:1 markup-not-a-word: markup words stand alone, a space on either side: write '*** bold *** "
                      "x'",
                      "1:17 markup-not-a-word: markup words stand alone, a space on either side: write 'x /// this "
                      "///'"}},
        message_case{"unclosed",
                     "*** strong to the end\n",
                     0,
                     {"1:1 markup-unclosed: '***' opens strong text that nothing closes before the end of its "
                      "paragraph, where it ends: close it with '***'"}},
        message_case{"marker",
                     "-item\n",
                     0,
                     {"1:1 marker-without-space: '-item' is no list item: a list marker needs a space after it, as "
                      "in '- item'"}},
        message_case{"controls_on_several_lines",
                     "a\x01\nb\x02\x03\nc\n",
                     0,
                     {"1:2 control-character: U+0001 is a control character, which HTML does not allow in text: "
                      "remove it (1 more line of this paragraph hold one)"}}),
    [](const testing::TestParamInfo<message_case>& info) { return std::string(info.param.name); });

int stop_at_second(void* context, const textweave_diagnostic*)
{
    int& calls = *static_cast<int*>(context);
    return ++calls == 2 ? 42 : 0;
}

int count_writes(void* context, const char*, size_t)
{
    ++*static_cast<int*>(context);
    return 0;
}

// A report function's nonzero return stops the conversion, which gives it;
// nothing is reported after it.
TEST(Diagnostics, ReportFunctionStopsTheConversion)
{
    std::string text;
    for (int i = 0; i < 2000; ++i)
        text += "-item\n\n";
    int calls = 0;
    EXPECT_EQ(textweave_check(text.data(), text.size(), 0, stop_at_second, &calls), 42);
    EXPECT_EQ(calls, 2);
    calls = 0;
    int writes = 0;
    EXPECT_EQ(textweave_convert_reporting(text.data(), text.size(), 0, count_writes, &writes, stop_at_second, &calls),
              42);
    EXPECT_EQ(calls, 2);
}

int never(void*, const textweave_diagnostic*)
{
    ADD_FAILURE() << "a diagnostic was reported";
    return 0;
}

TEST(Diagnostics, WrongArgumentsAreErrors)
{
    EXPECT_EQ(textweave_check("a", 1, 0, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_check(nullptr, 1, 0, never, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_check(nullptr, 0, 0, never, nullptr), 0);
    EXPECT_EQ(textweave_check("-item", 5, 1u << 31, never, nullptr), TEXTWEAVE_ERROR_OPTION);
    EXPECT_EQ(textweave_convert_reporting("a", 1, 0, nullptr, nullptr, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_convert_fd_reporting(0, 0, 0, nullptr, nullptr, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_convert_fd_reporting(-1, 0, 0, nullptr, nullptr, never, nullptr), TEXTWEAVE_ERROR_READ);
    EXPECT_EQ(textweave_convert_fd_reporting(0, 1u << 31, 0, nullptr, nullptr, never, nullptr), TEXTWEAVE_ERROR_OPTION);
}

struct gathered {
    std::string html;
    std::vector<std::string> reports;
};

int gather_html(void* context, const char* bytes, size_t length)
{
    static_cast<gathered*>(context)->html.append(bytes, length);
    return 0;
}

int gather_report(void* context, const textweave_diagnostic* d)
{
    static_cast<gathered*>(context)->reports.push_back(std::to_string(d->line) + ":" + std::to_string(d->column) +
                                                       " " + d->code);
    return 0;
}

// A file converted with diagnostics, its HTML and its diagnostics through
// the two functions, as from memory.
TEST(Diagnostics, FromAFileAsFromMemory)
{
    std::string text = "Title\n====\n\n-item\n\n*** a\n";
    int fd = file_holding(text);
    gathered g;
    ASSERT_EQ(textweave_convert_fd_reporting(fd, 0, 0, gather_html, &g, gather_report, &g), 0);
    close(fd);
    EXPECT_EQ(g.html, html(text));
    EXPECT_EQ(g.reports, diagnosed(text));
    EXPECT_EQ(g.reports, (std::vector<std::string>{"2:1 underline-length", "4:1 marker-without-space",
                                                   "6:1 markup-unclosed"}));
}

// Random documents of near misses and of what they miss, tabs, wide
// characters, markup and tables among them: the output with diagnostics is
// the output without (diagnosed checks it in every way of converting, and
// that each place lies in the input).
TEST(Diagnostics, RandomDocumentsConvertAsWithout)
{
    static constexpr const char* pieces[] = {
        "Title", "=====", "====", "==-==", "  =====", "-item", "- item", "1.item", "Name   Value", "----   -----",
        "long header text", "foo    1", "*** a", "///b///", "**c**", "*d*", "[e](f)", "___ g ___", "||| h",
        " \tindent", "\tx", "caf\xc3\xa9", "\xe6\x97\xa5\xe6\x9c\xac", "\xe9", "a\x07", "", "", "    ", "x  y  z"};
    random_numbers r{7};
    for (int n = 0; n < 300; ++n) {
        std::string text;
        for (std::size_t lines = r.below(30); lines > 0; --lines) {
            text += pieces[r.below(std::size(pieces))];
            if (r.below(3) == 0)
                text += std::string(" ") + pieces[r.below(std::size(pieces))];
            text += '\n';
        }
        for (unsigned options : {0u, unsigned(TEXTWEAVE_CHARACTER_COLUMNS)})
            diagnosed(text, options);
        if (HasFailure())
            FAIL() << testing::PrintToString(text);
    }
}

}  // namespace
