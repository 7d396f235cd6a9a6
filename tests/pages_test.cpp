// SPDX-License-Identifier: MIT
// Tables of contents and whole pages (pages/pages.h): the case tables of
// tests/pages, converted with what they name held whole, held in part and
// converted again for each part, and through the program; every page
// valid HTML, doctype and all, every table of contents a nav of the
// headings' ids in order; template errors; errors of the input and of the
// write function passed on; and over random documents the same contents
// whatever is held.
#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "html5_check.h"
#include "html_check.h"
#include "next_line.h"
#include "pages.h"
#include "program_run.h"
#include "random_numbers.h"
#include "textweave.h"

namespace {

using json = nlohmann::ordered_json;

// The holds that every case is written with: everything, nothing (each part
// converted again), and a few bytes, which the first block passes.
constexpr std::size_t holds[] = {PAGES_HOLD_ALL, 0, 1, 100};

std::string text_of(const json& value)
{
    if (!value.is_array())
        return value.get<std::string>();
    std::string s;
    for (const json& line : value)
        s += line.get<std::string>() + "\n";
    return s;
}

// One case of tests/pages/cases.json.
struct page_case {
    std::string name;
    std::string input, html;
    unsigned options = 0;
    bool contents = false;
    bool page = false;
    std::string title, lang, source, template_text;
    bool titled = false, has_lang = false, has_source = false, has_template = false;
    std::vector<std::string> css;
};

void PrintTo(const page_case& c, std::ostream* os)
{
    *os << c.name;
}

json case_file()
{
    std::ifstream in(std::string(TEXTWEAVE_SOURCE_DIR) + "/tests/pages/cases.json");
    return json::parse(in);
}

std::vector<page_case> load(const std::string& group)
{
    const std::map<std::string, unsigned> bits = {{"character_columns", TEXTWEAVE_CHARACTER_COLUMNS},
                                                  {"safe_links", TEXTWEAVE_SAFE_LINKS},
                                                  {"heading_ids", TEXTWEAVE_HEADING_IDS},
                                                  {"source_lines", TEXTWEAVE_SOURCE_LINES}};
    std::vector<page_case> cases;
    const json all = case_file();
    for (const json& c : all.at(group)) {
        page_case p;
        p.name = c.at("name");
        p.input = text_of(c.at("input"));
        p.html = text_of(c.at("html"));
        for (const json& o : c.value("options", json::array())) {
            if (o == "toc")
                p.contents = true;
            else
                p.options |= bits.at(o.get<std::string>());
        }
        if (c.contains("page")) {
            const json& page = c.at("page");
            p.page = true;
            if ((p.titled = page.contains("title")))
                p.title = page.at("title");
            if ((p.has_lang = page.contains("lang")))
                p.lang = page.at("lang");
            if ((p.has_source = page.contains("source")))
                p.source = page.at("source");
            if ((p.has_template = page.contains("template")))
                p.template_text = text_of(page.at("template"));
            for (const json& address : page.value("css", json::array()))
                p.css.push_back(address);
        }
        cases.push_back(p);
    }
    return cases;
}

struct frame_holder {
    pages_frame frame{};
    ~frame_holder() { pages_frame_free(&frame); }
};

// The frame of a case, or nullptr for a fragment.
const pages_frame* make_frame(const page_case& c, frame_holder& f)
{
    if (!c.page)
        return nullptr;
    if (c.has_template) {
        pages_template_error error;
        EXPECT_EQ(pages_frame_template(&f.frame, c.template_text.data(), c.template_text.size(), &error), 0);
    } else {
        std::vector<pages_text> css;
        for (const std::string& address : c.css)
            css.push_back({address.data(), address.size()});
        pages_text lang = {c.has_lang ? c.lang.data() : nullptr, c.lang.size()};
        EXPECT_EQ(pages_frame_standard(&f.frame, lang, css.data(), css.size()), 0);
    }
    return &f.frame;
}

pages_request request_of(const page_case& c, const pages_frame* frame)
{
    pages_request r{};
    r.options = c.options;
    r.contents = c.contents;
    r.frame = frame;
    r.title = {c.titled ? c.title.data() : nullptr, c.title.size()};
    r.source = {c.has_source ? c.source.data() : nullptr, c.source.size()};
    return r;
}

// What pages_write gave, and what it wrote.
struct page_out {
    int status;
    std::string out;
};

// What pages_write gives for input, held up to hold, into a checked sink.
page_out written(const pages_request& r, std::string_view input, std::size_t hold)
{
    pages_text text{input.data(), input.size()};
    checked_sink sink;
    int status = pages_write(&r, pages_convert_text, &text, hold, checked_write, &sink);
    return {status, std::move(sink.out)};
}

struct nav_entry {
    std::size_t depth;
    std::string id, text;
};

// Reads a table of contents at the start of html as the unit writes it;
// gives its entries and sets rest to what follows it, or fails the test.
std::vector<nav_entry> read_contents(std::string_view html, std::string_view& rest)
{
    std::vector<nav_entry> entries;
    rest = html;
    if (!rest.starts_with("<nav>\n"))
        return entries;
    rest.remove_prefix(6);
    const std::regex entry("<li><a href=\"#([^\"<>&\\s]+)\">([^<>\"]*)</a>(</li>\n|\n<ul>\n)");
    std::size_t depth = 0;
    std::vector<bool> open_items;  // at each depth, an item holds the list below
    auto take = [&](std::string_view s) {
        if (!rest.starts_with(s))
            return false;
        rest.remove_prefix(s.size());
        return true;
    };
    EXPECT_TRUE(take("<ul>\n")) << html;
    depth = 1;
    while (depth > 0 && !rest.empty()) {
        std::match_results<std::string_view::const_iterator> m;
        if (std::regex_search(rest.begin(), rest.end(), m, entry, std::regex_constants::match_continuous)) {
            entries.push_back({depth, m[1], m[2]});
            bool nested = m[3] != "</li>\n";
            rest.remove_prefix(std::size_t(m.length()));
            if (nested)
                ++depth;
            continue;
        }
        if (take("</ul>\n</li>\n")) {
            --depth;
            continue;
        }
        if (!take("</ul>\n"))
            break;
        --depth;
    }
    EXPECT_EQ(depth, 0u) << html;
    EXPECT_TRUE(take("</nav>\n")) << html;
    EXPECT_FALSE(entries.empty()) << "a nav of no entry";
    return entries;
}

// The ids of the fragment's headings that have text, in order.
std::vector<std::string> ids_with_text(std::string_view html)
{
    static const std::regex heading("<h[123] id=\"([^\"]*)\"[^>]*>(.*)</h[123]>");
    static const std::regex tag("<[^>]*>");
    std::vector<std::string> ids;
    std::string s(html);
    for (std::sregex_iterator m(s.begin(), s.end(), heading), end; m != end; ++m) {
        std::string inner = (*m)[2];
        std::string alts;
        static const std::regex alt("alt=\"([^\"]*)\"");
        for (std::sregex_iterator a(inner.begin(), inner.end(), alt); a != end; ++a)
            alts += (*a)[1];
        std::string text = std::regex_replace(inner, tag, "") + alts;
        if (text.find_first_not_of(' ') != std::string::npos)
            ids.push_back((*m)[1]);
    }
    return ids;
}

// Checks out, the output for c: valid HTML as a page or a fragment, and
// its contents the headings with text, in order.
void expect_valid(const page_case& c, std::string_view out)
{
    if (c.page) {
        if (!c.has_template) {
            html_fault f = check_html5_page(out, c.input);
            EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
        }
        return;
    }
    std::string_view rest;
    std::vector<nav_entry> entries = read_contents(out, rest);
    html_expected expected;
    expected.heading_ids = c.contents || (c.options & TEXTWEAVE_HEADING_IDS);
    expected.source_lines = c.options & TEXTWEAVE_SOURCE_LINES;
    html_fault f = check_html(rest, expected);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << rest;
    f = check_html5(out, c.input);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
    std::vector<std::string> listed;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        listed.push_back(entries[i].id);
        EXPECT_LE(entries[i].depth, (i ? entries[i - 1].depth : 0) + 1) << "a list that skips a depth";
    }
    if (c.contents) {
        EXPECT_EQ(listed, ids_with_text(rest));
    }
}

// The program's command for a case, its input to be given after it, and
// the files it needs, in folder; "" when the program cannot make it (a
// title given).
std::string program_command(const page_case& c, const scratch_folder& folder)
{
    if (c.titled)
        return "";
    std::string command = "$TW";
    for (const std::string& flag : program_options(c.options))
        command += " " + flag;
    if (c.contents)
        command += " --toc";
    if (c.page && !c.has_template)
        command += " --page";
    if (c.has_lang)
        command += " " + shell_word("--lang=" + c.lang);
    for (const std::string& address : c.css)
        command += " " + shell_word("--css=" + address);
    if (c.has_template) {
        spill(folder / "frame.html", c.template_text);
        command += " --template=frame.html";
    }
    return command;
}

class PageCase : public testing::TestWithParam<page_case> {};

TEST_P(PageCase, Writes)
{
    const page_case& c = GetParam();
    frame_holder f;
    pages_request r = request_of(c, make_frame(c, f));
    for (std::size_t hold : holds) {
        SCOPED_TRACE("holding " + std::to_string(hold));
        page_out out = written(r, c.input, hold);
        EXPECT_EQ(out.status, 0);
        EXPECT_EQ(out.out, c.html);
    }
    expect_valid(c, c.html);
    // The program, from a file, through a pipe, or the file named as the
    // source is.
    scratch_folder folder;
    spill(folder / "input", c.input);
    std::string command = program_command(c, folder);
    if (command.empty())
        return;
    std::vector<std::string> runs = {command + " <input", "cat input | " + command};
    if (c.has_source) {
        spill(folder / c.source, c.input);
        runs = {command + " -- " + shell_word(c.source)};
    }
    for (const std::string& script : runs) {
        run_result run = shell(script, folder.path());
        EXPECT_EQ(run.status, 0) << script << ": " << run.err;
        EXPECT_EQ(run.out, c.html) << script;
    }
}

std::string page_case_name(const testing::TestParamInfo<page_case>& info)
{
    return info.param.name;
}

INSTANTIATE_TEST_SUITE_P(Contents, PageCase, testing::ValuesIn(load("Contents")), page_case_name);
INSTANTIATE_TEST_SUITE_P(Pages, PageCase, testing::ValuesIn(load("Pages")), page_case_name);
INSTANTIATE_TEST_SUITE_P(Templates, PageCase, testing::ValuesIn(load("Templates")), page_case_name);

// A template that is no frame: what, where, and the program's message.
TEST(Templates, ErrorsAreTold)
{
    const json all = case_file();
    for (const json& c : all.at("TemplateErrors")) {
        std::string name = c.at("name");
        SCOPED_TRACE(name);
        std::string text = text_of(c.at("template"));
        const json& expected = c.at("error");
        pages_frame frame{};
        pages_template_error error;
        ASSERT_EQ(pages_frame_template(&frame, text.data(), text.size(), &error), PAGES_ERROR_TEMPLATE);
        EXPECT_EQ(frame.text, nullptr);
        EXPECT_EQ(error.what, expected.at("what").get<std::string>());
        std::string message = "textweave: frame.html: " + std::string(error.what) + " placeholder\n";
        if (expected.contains("line")) {
            EXPECT_EQ(error.line, expected.at("line").get<std::size_t>());
            std::string placeholder = expected.at("placeholder");
            EXPECT_EQ(text.substr(error.at, error.length), placeholder);
            message = "textweave: frame.html:" + std::to_string(error.line) + ": ";
            if (error.what == std::string("unknown placeholder"))
                message += "unknown placeholder '" + placeholder +
                           "'\nThe placeholders are {{title}}, {{body}}, {{toc}} and {{source}}.\n";
            else
                message += error.what + std::string(" placeholder\n");
        }
        scratch_folder folder;
        spill(folder / "frame.html", text);
        spill(folder / "notes.txt", "Notes\n=====\n");
        for (std::string more : {"", "-d out"}) {
            run_result run = shell("$TW --template=frame.html " + more + " notes.txt", folder.path());
            EXPECT_EQ(run.status, 2);
            EXPECT_EQ(run.out, "");
            EXPECT_EQ(run.err, message + "Try 'textweave --help'.\n");
            EXPECT_EQ(files_below(folder.path()), (std::vector<std::string>{"frame.html", "notes.txt"}));
        }
    }
}

// The command line's other refusals, before anything is read or written.
TEST(Templates, CommandLineRefusals)
{
    scratch_folder folder;
    spill(folder / "notes.txt", "Notes\n=====\n");
    struct refusal {
        std::string arguments, message;
    } refusals[] = {
        {"--template=missing.html", "template missing.html: No such file or directory"},
        {"--template=.", "template .: Is a directory"},
        {"--page --lang='en\"x'",
         "invalid argument 'en\"x' for '--lang'\nA language tag is subtags of up to 8 letters and digits joined by "
         "'-', such as 'en' or 'pt-BR'."},
        {"--page --lang=abcdefghi", "invalid argument 'abcdefghi' for '--lang'\nA language tag is subtags of up to 8 "
                                    "letters and digits joined by '-', such as 'en' or 'pt-BR'."},
        {"--page --css=", "invalid argument '' for '--css'\nAn address is text of UTF-8 without control characters."},
        {"--page \"--css=$(printf 'a\\tb')\"",
         "invalid argument 'a'$'\\t''b' for '--css'\nAn address is text of UTF-8 without control characters."},
        {"--lang=en", "option '--lang' needs '--page'"},
        {"--css=a.css", "option '--css' needs '--page'"},
        {"--template=notes.txt --lang=en", "option '--lang' does nothing with '--template'"},
        {"--template=notes.txt --css=a.css", "option '--css' does nothing with '--template'"},
    };
    for (const refusal& r : refusals) {
        SCOPED_TRACE(r.arguments);
        run_result run = shell("$TW " + r.arguments + " notes.txt", folder.path());
        EXPECT_EQ(run.status, 2);
        EXPECT_EQ(run.out, "");
        EXPECT_EQ(run.err, "textweave: " + r.message + "\nTry 'textweave --help'.\n");
    }
}

// An input converted again after it changed, or that fails when read
// again; a write function that stops: what each gives is given back.
TEST(PagesWrite, ErrorsArePassedOn)
{
    struct failing {
        int calls = 0;
        int fail_at;  // the call that fails
        int error;
    };
    auto convert = [](void* self, unsigned options, textweave_write_fn* write, textweave_keep_fn*, void* context,
                      textweave_report_fn*, void*) {
        auto* f = static_cast<failing*>(self);
        if (++f->calls == f->fail_at)
            return f->error;
        return textweave_convert_with("A\n=\n\nb\n", 7, options, write, context);
    };
    pages_request r{};
    r.contents = 1;
    for (int fail_at : {1, 2, 3}) {
        for (std::size_t hold : {PAGES_HOLD_ALL, std::size_t(0)}) {
            SCOPED_TRACE(std::to_string(fail_at) + ", holding " + std::to_string(hold));
            failing f{0, fail_at, TEXTWEAVE_ERROR_CHANGED};
            checked_sink sink;
            int status = pages_write(&r, convert, &f, hold, checked_write, &sink);
            bool reached = hold == 0 ? fail_at <= 3 : fail_at == 1;
            EXPECT_EQ(status, reached ? TEXTWEAVE_ERROR_CHANGED : 0);
            if (fail_at == 1) {
                EXPECT_EQ(sink.out, "") << "nothing written when the first conversion fails";
            }
        }
    }
    // A page whose title is known flows from its heading on: a conversion
    // that fails after it leaves the page's beginning written.
    frame_holder f;
    ASSERT_EQ(pages_frame_standard(&f.frame, {nullptr, 0}, nullptr, 0), 0);
    pages_request page{};
    page.frame = &f.frame;
    auto fails_after_heading = [](void*, unsigned, textweave_write_fn* write, textweave_keep_fn*, void* context,
                                  textweave_report_fn*, void*) {
        int e = write(context, "<h1>A</h1>\n", 11);
        return e ? e : TEXTWEAVE_ERROR_CHANGED;
    };
    checked_sink flowed;
    EXPECT_EQ(pages_write(&page, fails_after_heading, nullptr, PAGES_HOLD_ALL, checked_write, &flowed),
              TEXTWEAVE_ERROR_CHANGED);
    EXPECT_TRUE(flowed.out.ends_with("<title>A</title>\n</head>\n<body>\n<h1>A</h1>\n")) << flowed.out;
    // A write function that stops at its first call stops it all.
    for (std::size_t hold : {PAGES_HOLD_ALL, std::size_t(0)}) {
        checked_sink sink;
        sink.stop_after = 1;
        pages_text text{"A\n=\n\nb\n", 7};
        EXPECT_EQ(pages_write(&r, pages_convert_text, &text, hold, checked_write, &sink), sink.stop_status);
        EXPECT_EQ(sink.calls, 1);
    }
}

// Documents of headings of every level, in and out of tables, with and
// without text, whose titles collide.
std::string random_document(random_numbers& r)
{
    static constexpr std::string_view titles[] = {"A", "a", "B 2", "***", "||| x.png Pic |||", "&", "Über", "x y"};
    std::string doc;
    for (std::size_t blocks = 1 + r.below(25); blocks > 0; --blocks) {
        std::string t(titles[r.below(std::size(titles))]);
        switch (r.below(5)) {
        case 0:
            doc += "Text " + t + ".\n\n";
            break;
        case 1:
            doc += "Name   Notes\n----   -----\na      " + t + "\n       " + std::string(t.size(), '-') + "\n\n";
            break;
        default:
            doc += t + "\n" + std::string(t.size(), "=-~"[r.below(3)]) + "\n\n";
        }
    }
    return doc;
}

// The search for the next line that may open a heading gives the same in
// its two versions, from every start to every end of fragments of short
// and long lines, headings of every level and tags like them, and line
// ends at every place of a vector.
TEST(PagesProperty, NextLineIsTheSameInBothVersions)
{
    static constexpr std::string_view lines[] = {"<h1>A</h1>", "<h2 id=\"b\">B</h2>", "<h3>", "<h4>no</h4>",
                                                 "<hr>", "<p>x</p>", "<td>a</td>", "", "<h",
                                                 "<p>a line of prose that runs on for more than two vectors of bytes</p>"};
    random_numbers r{11};
    std::size_t found = 0;
    for (int i = 0; i < 200; ++i) {
        std::string fragment;
        for (std::size_t n = r.below(12); n > 0; --n)
            fragment += std::string(lines[r.below(std::size(lines))]) + "\n";
        const char* b = fragment.data();
        for (std::size_t from = 0; from <= fragment.size(); ++from)
            for (std::size_t to = from; to <= fragment.size(); to += 1 + r.below(5)) {
                const char* vector = headings_next_line(b + from, b + to);
                ASSERT_EQ(vector, headings_next_line_plain(b + from, b + to))
                    << "from " << from << " to " << to << " of\n" << fragment;
                found += vector != nullptr;
            }
    }
    EXPECT_GT(found, 10000u);
}

TEST(PagesProperty, ContentsListEveryHeadingWithTextWhateverIsHeld)
{
    random_numbers r{2026};
    std::size_t entries = 0;
    for (int i = 0; i < 300; ++i) {
        page_case c;
        c.input = random_document(r);
        c.contents = true;
        c.options = r.below(2) ? TEXTWEAVE_SOURCE_LINES : 0;
        pages_request q = request_of(c, nullptr);
        page_out whole = written(q, c.input, PAGES_HOLD_ALL);
        ASSERT_EQ(whole.status, 0);
        for (std::size_t hold : {std::size_t(0), std::size_t(1) + r.below(400)})
            EXPECT_EQ(written(q, c.input, hold).out, whole.out) << c.input;
        expect_valid(c, whole.out);
        std::string_view rest;
        entries += read_contents(whole.out, rest).size();
        // The fragment after the contents is the library's, with ids.
        char* fragment = textweave_to_html_with(c.input.data(), c.input.size(), c.options | TEXTWEAVE_HEADING_IDS,
                                                nullptr, nullptr);
        EXPECT_EQ(rest, fragment);
        textweave_free(fragment);
    }
    EXPECT_GT(entries, 2000u);
}

// Each diagnostic as "LINE:COLUMN CODE", into a vector of them.
int keep_diagnostic(void* context, const textweave_diagnostic* d)
{
    static_cast<std::vector<std::string>*>(context)->push_back(std::to_string(d->line) + ":" +
                                                               std::to_string(d->column) + " " + d->code);
    return 0;
}

// However often the input is converted again for the parts of a page, its
// diagnostics are told once each, in order: those of textweave_check.
TEST(PagesProperty, DiagnosticsAreToldOnceWhateverIsHeld)
{
    static constexpr std::string_view near_misses[] = {"Title\n====\n\n", "**open words\n\n", "-item\n\n",
                                                       "a\x01b\n\n", "Near\n  ---\n\n"};
    random_numbers r{7};
    frame_holder f;
    ASSERT_EQ(pages_frame_standard(&f.frame, {nullptr, 0}, nullptr, 0), 0);
    std::size_t told = 0;
    for (int i = 0; i < 100; ++i) {
        std::string input;
        for (int k = 0; k < 4; ++k)
            input += random_document(r) + std::string(near_misses[r.below(std::size(near_misses))]);
        std::vector<std::string> expected;
        ASSERT_EQ(textweave_check(input.data(), input.size(), 0, keep_diagnostic, &expected), 0);
        for (int contents : {0, 1})
            for (const pages_frame* frame : {static_cast<const pages_frame*>(nullptr), static_cast<const pages_frame*>(&f.frame)})
                for (std::size_t hold : {PAGES_HOLD_ALL, std::size_t(0), std::size_t(1) + r.below(400)}) {
                    pages_request q{};
                    q.contents = contents;
                    q.frame = frame;
                    std::vector<std::string> got;
                    q.report = keep_diagnostic;
                    q.report_context = &got;
                    pages_text text{input.data(), input.size()};
                    checked_sink sink;
                    ASSERT_EQ(pages_write(&q, pages_convert_text, &text, hold, checked_write, &sink), 0);
                    EXPECT_EQ(got, expected) << contents << " " << bool(frame) << " " << hold << "\n" << input;
                }
        told += expected.size();
    }
    EXPECT_GT(told, 400u);
}

TEST(PagesProperty, PagesAreValidWhateverTheirTitle)
{
    random_numbers r{99};
    static constexpr std::string_view names[] = {"a.txt", "docs/b.txt", "x\x01y", "\xff.txt", "q\"&<>.txt", "dir/"};
    for (int i = 0; i < 200; ++i) {
        page_case c;
        c.input = random_document(r);
        c.page = true;
        c.contents = r.below(2);
        c.has_source = r.below(2);
        c.source = names[r.below(std::size(names))];
        frame_holder f;
        pages_request q = request_of(c, make_frame(c, f));
        page_out out = written(q, c.input, r.below(2) ? PAGES_HOLD_ALL : 0);
        ASSERT_EQ(out.status, 0);
        expect_valid(c, out.out);
        static const std::regex title("<title>([^<]+)</title>");
        EXPECT_TRUE(std::regex_search(out.out, title)) << out.out;
    }
}

}  // namespace
