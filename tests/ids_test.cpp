// SPDX-License-Identifier: MIT
// Heading ids and source lines: the case tables, and over random documents
// whose headings share their titles, ids that are unique in every output
// and lines that stay within the input.
#include <algorithm>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "random_numbers.h"
#include "textweave.h"

namespace {

INSTANTIATE_TEST_SUITE_P(HeadingIds, ConvertCase, testing::ValuesIn(load_cases("ids_and_lines.json", "HeadingIds")),
                         case_name);
INSTANTIATE_TEST_SUITE_P(SourceLines, ConvertCase, testing::ValuesIn(load_cases("ids_and_lines.json", "SourceLines")),
                         case_name);

// Documents of headings whose titles make the same ids, or ids that the
// numbering of another makes ("A", "a", "A 2", "a-2", "A-2-2"), among
// paragraphs, items, quotes and tables whose cells hold headings too.
struct heading_documents {
    random_numbers r;

    std::string title()
    {
        static constexpr std::string_view titles[] = {
            "A", "a", "A 2", "a-2", "A-2-2", "2", "Ä", "ä 2", "***", "...", "Title", "title 3", "漢字", "x\xff", "-",
        };
        std::string t(titles[r.below(std::size(titles))]);
        if (r.below(4) == 0)
            t += " " + std::string(titles[r.below(std::size(titles))]);
        return t;
    }

    void heading(std::string& doc, std::string_view indent)
    {
        std::string t = title();
        doc.append(indent).append(t).append("\n");
        doc.append(indent).append(std::string(t.size() + indent.size(), "=-~"[r.below(3)])).append("\n\n");
    }

    std::string make()
    {
        std::string doc;
        for (std::size_t blocks = 1 + r.below(30); blocks > 0; --blocks) {
            switch (r.below(6)) {
            case 0:
            case 1:
            case 2:
                heading(doc, r.below(5) == 0 ? "    " : "");
                break;
            case 3:
                doc += "Some words.\n\n";
                break;
            case 4:
                doc += "- item\n\n";
                break;
            default: {
                // A table whose second cell of the row is a heading.
                std::string t = title();
                std::string gap(t.size() + 2, ' ');
                doc += "Name" + std::string(gap.size() - 4 + 2, ' ') + "Notes\n";
                doc += "----" + std::string(gap.size() - 4 + 2, ' ') + "-----\n";
                doc += "a" + std::string(gap.size() - 1 + 2, ' ') + t + "\n";
                doc += std::string(gap.size() + 2, ' ') + std::string(t.size(), '-') + "\n\n";
            }
            }
        }
        return doc;
    }
};

std::vector<std::string> ids_of(const std::string& html)
{
    static const std::regex id("<h[123] id=\"([^\"]*)\"");
    std::vector<std::string> ids;
    for (std::sregex_iterator m(html.begin(), html.end(), id), end; m != end; ++m)
        ids.push_back((*m)[1]);
    return ids;
}

TEST(HeadingIdsProperty, UniqueInEveryOutput)
{
    heading_documents g{{20261219}};
    // An id of ASCII alone is runs of lower-case letters and digits joined
    // by single dashes.
    const std::regex ascii_id("[a-z0-9]+(-[a-z0-9]+)*");
    std::size_t headings = 0, numbered = 0;
    for (int i = 0; i < 400; ++i) {
        std::string doc = g.make();
        for (unsigned options : {TEXTWEAVE_HEADING_IDS, TEXTWEAVE_HEADING_IDS | TEXTWEAVE_SOURCE_LINES,
                                 TEXTWEAVE_HEADING_IDS | TEXTWEAVE_CHARACTER_COLUMNS}) {
            std::string out = html(doc, options);
            std::vector<std::string> ids = ids_of(out);
            std::set<std::string> distinct(ids.begin(), ids.end());
            ASSERT_EQ(distinct.size(), ids.size()) << doc << "\n" << out;
            for (const std::string& id : ids) {
                bool ascii = std::all_of(id.begin(), id.end(), [](char c) { return (unsigned char)c < 0x80; });
                if (ascii) {
                    EXPECT_TRUE(std::regex_match(id, ascii_id)) << id;
                }
                numbered += id.find("-2") != std::string::npos;
            }
            headings += ids.size();
            static const std::regex heading("<h[123][ >]");
            EXPECT_EQ(ids.size(), std::size_t(std::distance(std::sregex_iterator(out.begin(), out.end(), heading),
                                                            std::sregex_iterator())));
        }
    }
    // The documents do hold many headings, and ids that collide.
    EXPECT_GT(headings, 4000u);
    EXPECT_GT(numbered, 500u);
}

// Every data-line names a line that the input has, and the blocks outside
// tables come in the order of their lines.
TEST(SourceLinesProperty, LinesOfTheInputInOrder)
{
    heading_documents g{{7}};
    const std::regex tag("<(/?)(\\w+)([^>]*)>");
    const std::regex line(" data-line=\"([0-9]+)\"");
    for (int i = 0; i < 300; ++i) {
        std::string doc = g.make();
        std::size_t lines = std::size_t(std::count(doc.begin(), doc.end(), '\n'));
        std::string out = html(doc, TEXTWEAVE_SOURCE_LINES);
        std::size_t last = 0, tables = 0;
        for (std::sregex_iterator m(out.begin(), out.end(), tag), end; m != end; ++m) {
            bool closing = (*m)[1].length() > 0;
            std::string name = (*m)[2], attributes = (*m)[3];
            std::smatch n;
            if (!closing && std::regex_search(attributes, n, line)) {
                std::size_t number = std::stoul(n[1]);
                EXPECT_LE(number, lines) << doc;
                if (tables == 0) {
                    EXPECT_GE(number, last) << out;
                    last = number;
                }
            }
            if (name == "table")
                tables += closing ? std::size_t(-1) : 1;
        }
    }
}

}  // namespace
