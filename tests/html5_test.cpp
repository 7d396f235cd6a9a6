// SPDX-License-Identifier: MIT
// Real documents, the examples and every case's expected output, read by an
// HTML5 parser: every output must parse without error, but for the control
// characters that the input holds. (Every test that converts through html()
// is checked the same way.)
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "harness.h"
#include "html5_check.h"
#include "textweave.h"

namespace {

// The files of a folder of the source tree whose names end in suffix,
// sorted.
std::vector<std::string> files_in(const std::string& folder, std::string_view suffix)
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::string(TEXTWEAVE_SOURCE_DIR) + "/" + folder))
        if (std::string path = entry.path(); path.ends_with(suffix))
            files.push_back(path);
    std::sort(files.begin(), files.end());
    return files;
}

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string file_name(const testing::TestParamInfo<std::string>& info)
{
    std::string name = std::filesystem::path(info.param).filename();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

class Document : public testing::TestWithParam<std::string> {};

// With safe links too, which writes some of them otherwise.
TEST_P(Document, ConvertsToValidHtml)
{
    std::string input = contents(GetParam());
    ASSERT_FALSE(input.empty()) << GetParam();
    html(input);
    html(input, TEXTWEAVE_SAFE_LINKS);
}

INSTANTIATE_TEST_SUITE_P(Documents, Document, testing::ValuesIn(files_in("tests/documents", ".txt")), file_name);
INSTANTIATE_TEST_SUITE_P(Examples, Document, testing::ValuesIn(files_in("examples", ".txt")), file_name);

// Every case's expected output: what the suite holds the program to is
// valid HTML.
TEST(Html5, EveryCaseExpectsValidHtml)
{
    for (const io_case& c : every_case()) {
        SCOPED_TRACE(c.name);
        expect_valid_html(c.expected, c.input, c.options);
    }
}

TEST(Html5Check, ControlCharactersOnlyFromTheInput)
{
    EXPECT_EQ(check_html5("<p>a\x01 b\x7f</p>\n", "a\x01 b\x7f\n").what, nullptr);
    EXPECT_NE(check_html5("<p>a\x01</p>\n", "a\n").what, nullptr);
    // A C1 control and a byte that is not UTF-8, from the input.
    EXPECT_EQ(check_html5("<p>\xc2\x85 \xe9</p>\n", "\xc2\x85 \xe9\n").what, nullptr);
}

TEST(Html5Check, ParseErrorsAreFound)
{
    html_fault f = check_html5("<p><strong>a</p>\n<p>b</p>\n", "");
    ASSERT_NE(f.what, nullptr);
    EXPECT_EQ(f.at, std::string_view("<p><strong>a").size());
    EXPECT_NE(check_html5("<p><a href=\"x\">a <a href=\"y\">b</a></a></p>\n", "").what, nullptr);
    EXPECT_EQ(check_html5("<p><strong>a</strong></p>\n<p>b</p>\n", "").what, nullptr);
}

}  // namespace
