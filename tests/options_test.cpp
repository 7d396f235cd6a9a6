// SPDX-License-Identifier: MIT
// The C interface and the program held to common/options.tsv: the list
// itself; the option bits of textweave.h and the bits that the library
// knows, and the library's manual page; the program's --help, its flags
// and its manual page; and for each bit a case whose output it changes,
// which the harness converts with it.
#include <cctype>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "harness.h"
#include "options_list.h"
#include "program_run.h"
#include "textweave.h"

namespace {

std::string source_file(const std::string& relative)
{
    std::ifstream in(std::string(TEXTWEAVE_SOURCE_DIR) + "/" + relative);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string capitals(std::string s)
{
    for (char& c : s)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// An entry's line, for the messages of a failed check.
std::string where(const option_entry& e)
{
    return "common/options.tsv:" + std::to_string(e.line) + " (" + e.name + ")";
}

// Every flag of the list, in order: each entry's forms, then its off flag.
std::vector<std::string> every_flag()
{
    std::vector<std::string> flags;
    for (const option_entry& e : options_list())
        for (const std::string* field : {&e.program, &e.off})
            for (const std::string& form : flag_forms(*field))
                flags.push_back(form);
    return flags;
}

TEST(Options, ListIsWellFormed)
{
    const std::set<std::string> kinds = {"bit", "switch", "value", "list", "action"};
    const std::regex name("[a-z][a-z0-9_]*");
    const std::regex identifier("[A-Za-z_][A-Za-z0-9_]*");
    // -x, or --name with =VALUE, [=VALUE] or =literal after it.
    const std::regex flag("-[A-Za-z]|--[a-z][a-z0-9-]*(=[A-Za-z0-9_-]+|\\[=[A-Za-z0-9_-]+\\])?");
    const std::regex takes_value(".*(=|\\[=)[A-Z][A-Z0-9_]*\\]?|.*\\[=.*");
    std::set<std::string> names, flags, pythons, javascripts;
    std::set<int> bits;
    ASSERT_FALSE(options_list().empty());
    for (const option_entry& e : options_list()) {
        SCOPED_TRACE(where(e));
        EXPECT_TRUE(std::regex_match(e.name, name));
        EXPECT_TRUE(names.insert(e.name).second) << "a second line of the same name";
        EXPECT_EQ(kinds.count(e.kind), 1u) << "the kind " << e.kind;
        EXPECT_EQ(e.bit >= 0, e.kind == "bit") << "a bit, and only a bit, is of kind bit";
        if (e.bit >= 0) {
            EXPECT_TRUE(bits.insert(e.bit).second) << "the bit " << e.bit << " of another option too";
            EXPECT_NE(e.program, "") << "a bit with no flag of the program";
            EXPECT_NE(e.python, "") << "a bit that the Python package lacks";
            EXPECT_NE(e.javascript, "") << "a bit that the JavaScript package lacks";
        }
        if (e.kind == "action") {
            EXPECT_NE(e.program, "");
            EXPECT_EQ(e.python + e.javascript, "") << "an action is the program's";
        }
        if (e.off != "") {
            EXPECT_TRUE(e.kind == "bit" || e.kind == "switch") << "only what is on or off is turned off";
        }
        std::vector<std::string> forms = flag_forms(e.program);
        for (const std::string* field : {&e.program, &e.off})
            for (const std::string& form : flag_forms(*field)) {
                EXPECT_TRUE(std::regex_match(form, flag)) << "the flag " << form;
                EXPECT_TRUE(flags.insert(form).second) << "the flag " << form << " of another option too";
            }
        if (!forms.empty()) {
            EXPECT_LE(forms.size(), 2u);
            EXPECT_EQ(forms.back().substr(0, 2), "--") << "the long form last";
            bool value = std::regex_match(forms.back(), takes_value);
            EXPECT_EQ(value, e.kind == "value" || e.kind == "list") << forms.back() << ": a value, for its kind";
        }
        if (e.python != "") {
            EXPECT_TRUE(std::regex_match(e.python, identifier));
            EXPECT_TRUE(pythons.insert(e.python).second);
        }
        if (e.javascript != "") {
            EXPECT_TRUE(std::regex_match(e.javascript, identifier));
            EXPECT_TRUE(javascripts.insert(e.javascript).second);
        }
        EXPECT_NE(e.help, "-");
        EXPECT_EQ(e.help.find("  "), std::string::npos) << "the help, in words with a space between them";
    }
}

// textweave.h's option macros: every #define between the comment that
// opens them and the write function's type.
TEST(Options, HeaderDefinesTheBitsOfTheList)
{
    std::string header = source_file("include/textweave.h");
    std::size_t from = header.find("Options of the conversions");
    std::size_t to = header.find("typedef int textweave_write_fn", from);
    ASSERT_NE(from, std::string::npos) << "textweave.h: no comment \"Options of the conversions\" before the options";
    ASSERT_NE(to, std::string::npos);
    std::string section = header.substr(from, to - from);
    std::map<std::string, std::string> defined;
    const std::regex define("#define (\\w+) (.*)");
    for (std::sregex_iterator m(section.begin(), section.end(), define), end; m != end; ++m)
        defined[(*m)[1]] = (*m)[2];
    std::map<std::string, std::string> listed;
    for (const option_entry& e : options_list())
        if (e.bit >= 0)
            listed["TEXTWEAVE_" + capitals(e.name)] = "(1u << " + std::to_string(e.bit) + ")";
    EXPECT_EQ(defined, listed) << "textweave.h's option macros, and the bits of common/options.tsv";
}

// The library's manual page names each bit's macro, as textweave.h does.
TEST(Options, LibraryManualNamesEveryBit)
{
    std::string page = source_file("man/textweave.3");
    ASSERT_NE(page, "");
    for (const option_entry& e : options_list()) {
        if (e.bit < 0)
            continue;
        std::string macro = "TEXTWEAVE_" + capitals(e.name);
        EXPECT_TRUE(std::regex_search(page, std::regex("\\b" + macro + "\\b"))) << "man/textweave.3 lacks " << macro;
    }
}

int take(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

// Each of the 32 bits alone, through each conversion that takes options.
TEST(Options, LibraryKnowsTheBitsOfTheListAndNoOther)
{
    std::set<int> listed;
    for (const option_entry& e : options_list())
        if (e.bit >= 0)
            listed.insert(e.bit);
    for (int bit = 0; bit < 32; ++bit) {
        SCOPED_TRACE("bit " + std::to_string(bit));
        int expected = listed.count(bit) ? 0 : TEXTWEAVE_ERROR_OPTION;
        unsigned options = 1u << bit;
        std::string out;
        EXPECT_EQ(textweave_convert_with("a\n", 2, options, take, &out), expected);
        int fd = file_holding("a\n");
        EXPECT_EQ(textweave_convert_fd_with(fd, 0, options, take, &out), expected);
        close(fd);
        int error = -100;
        char* html = textweave_to_html_with("a\n", 2, options, nullptr, &error);
        EXPECT_EQ(error, expected);
        EXPECT_EQ(html != nullptr, expected == 0);
        textweave_free(html);
    }
}

struct help_line {
    std::string flags;  // as the line shows them: "-d, --output-dir=DIR"
    std::string text;   // its lines joined by spaces
};

// The option lines of --help: a flag indented by at most 6 spaces, its
// text after two spaces or more, and the text's next lines indented
// further.
std::vector<help_line> help_lines(const std::string& help)
{
    std::vector<help_line> lines;
    bool open = false;
    std::istringstream in(help);
    for (std::string line; std::getline(in, line);) {
        std::size_t indent = line.find_first_not_of(' ');
        if (indent == std::string::npos || indent == 0) {
            open = false;
        } else if (indent <= 6 && line[indent] == '-') {
            std::size_t gap = line.find("  ", indent);
            std::size_t text = gap == std::string::npos ? std::string::npos : line.find_first_not_of(' ', gap);
            lines.push_back({line.substr(indent, gap - indent), text == std::string::npos ? "" : line.substr(text)});
            open = true;
        } else if (open) {
            lines.back().text += " " + line.substr(indent);
        }
    }
    return lines;
}

TEST(Options, HelpShowsEveryFlagWithItsText)
{
    run_result r = shell("$TW --help");
    ASSERT_EQ(r.status, 0);
    std::vector<help_line> shown = help_lines(r.out);
    std::vector<std::string> shown_flags, listed_flags;
    std::map<std::string, std::string> texts;
    for (const help_line& l : shown) {
        shown_flags.push_back(l.flags);
        texts[l.flags] = l.text;
    }
    for (const option_entry& e : options_list()) {
        for (const std::string* field : {&e.program, &e.off})
            if (*field != "")
                listed_flags.push_back(*field);
        if (e.program != "") {
            EXPECT_EQ(texts[e.program], e.help) << where(e) << ": --help's text for " << e.program;
        }
        if (e.off != "") {
            EXPECT_NE(texts[e.off], "") << where(e) << ": --help's text for " << e.off;
        }
    }
    EXPECT_EQ(shown_flags, listed_flags) << "--help's flags, in order, and those of common/options.tsv:\n" << r.out;
}

// The ways a command line writes a flag of the list: as it is, or, for a
// value that may be left out ("--warnings[=json]"), without it and with it.
std::vector<std::string> written_forms(const std::string& form)
{
    std::smatch m;
    if (!std::regex_match(form, m, std::regex("(.*)\\[(=.*)\\]")))
        return {form};
    return {m[1].str(), m[1].str() + m[2].str()};
}

// Each flag as one argument, its value as the list writes it (DIR, N):
// the program may find the value wrong or missing, but knows the flag, and
// one that is on or off converts; a bit's flag as the library does with the
// bit (on), its off flag as without it.
TEST(Options, ProgramTakesEveryFlag)
{
    for (const option_entry& e : options_list())
        for (const std::string* field : {&e.program, &e.off})
            for (const std::string& listed : flag_forms(*field))
                for (const std::string& form : written_forms(listed)) {
                    SCOPED_TRACE(where(e) + ": " + form);
                    run_result r = shell("printf 'a\\n' | $TW " + shell_word(form));
                    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << r.err;
                    if (e.kind == "bit" || e.kind == "switch" || e.kind == "action") {
                        EXPECT_EQ(r.status, 0) << r.err;
                        EXPECT_EQ(r.err, "");
                    }
                    if (e.kind == "bit") {
                        unsigned options = field == &e.program ? 1u << e.bit : 0;
                        char* expected = textweave_to_html_with("a\n", 2, options, nullptr, nullptr);
                        ASSERT_NE(expected, nullptr);
                        EXPECT_EQ(r.out, expected);
                        textweave_free(expected);
                    }
                }
}

// A case that names the bit's option and whose output it changes, or
// nullptr.
const io_case* case_changed_by(const std::vector<io_case>& cases, int bit)
{
    for (const io_case& c : cases) {
        if (!(c.options & (1u << bit)))
            continue;
        int error;
        std::size_t length;
        char* without = textweave_to_html_with(c.input.data(), c.input.size(), c.options & ~(1u << bit), &length,
                                               &error);
        bool changed = without && std::string(without, length) != c.expected;
        textweave_free(without);
        if (changed)
            return &c;
    }
    return nullptr;
}

TEST(Options, EveryBitChangesTheOutputOfACase)
{
    std::vector<io_case> cases = every_case();
    for (const option_entry& e : options_list()) {
        if (e.bit >= 0) {
            EXPECT_NE(case_changed_by(cases, e.bit), nullptr)
                << where(e) << ": no case of tests/cases names the option and is converted otherwise without it";
        }
    }
}

// The off flag after the option's turns it off, and the option's after the
// off flag on again, on a case that the option changes.
TEST(Options, OffFlagUndoesTheFlagBeforeIt)
{
    std::vector<io_case> cases = every_case();
    scratch_folder folder;
    for (const option_entry& e : options_list()) {
        if (e.off == "" || e.bit < 0)
            continue;
        SCOPED_TRACE(where(e));
        const io_case* c = case_changed_by(cases, e.bit);
        ASSERT_NE(c, nullptr);
        spill(folder / "input", c->input);
        std::string on;
        for (const std::string& flag : program_options(c->options))
            on += " " + shell_word(flag);
        std::string off = " " + shell_word(long_flag(e.off));
        char* without = textweave_to_html_with(c->input.data(), c->input.size(), c->options & ~(1u << e.bit), nullptr,
                                               nullptr);
        ASSERT_NE(without, nullptr);
        run_result turned_off = shell("$TW" + on + off + " <input", folder.path());
        EXPECT_EQ(turned_off.status, 0);
        EXPECT_EQ(turned_off.out, without) << c->name;
        textweave_free(without);
        run_result turned_on = shell("$TW" + off + on + " <input", folder.path());
        EXPECT_EQ(turned_on.status, 0);
        EXPECT_EQ(turned_on.out, c->expected) << c->name;
    }
}

bool name_character(char c)
{
    return std::isalnum(static_cast<unsigned char>(c));
}

// Whether the text of roff, its font escapes taken out, names the flag
// roff as a word of its own: \-d in \fB\-d\fP, not in \-\-output\-dir.
bool names_flag(const std::string& text, const std::string& roff)
{
    std::string plain = std::regex_replace(text, std::regex("\\\\f[A-Z]"), "");
    for (std::size_t at = plain.find(roff); at != std::string::npos; at = plain.find(roff, at + 1)) {
        std::size_t end = at + roff.size();
        bool before = at == 0 || (!name_character(plain[at - 1]) && (at < 2 || plain.compare(at - 2, 2, "\\-") != 0));
        bool after = end == plain.size() || (!name_character(plain[end]) && plain.compare(end, 2, "\\-") != 0);
        if (before && after)
            return true;
    }
    return false;
}

// The manual page's OPTIONS name each flag: its name, with a value that
// the user gives left out (as the page sets it in italics), each '-' as
// roff's \-.
TEST(Options, ManualNamesEveryFlag)
{
    std::string page = source_file("man/textweave.1");
    std::size_t from = page.find("\n.SH OPTIONS\n");
    ASSERT_NE(from, std::string::npos) << "man/textweave.1 has no OPTIONS";
    std::string section = page.substr(from, page.find("\n.SH ", from + 1) - from);
    for (std::string flag : every_flag()) {
        flag = std::regex_replace(flag, std::regex("\\[?=[A-Z][A-Z0-9_]*\\]?$|\\[=.*\\]$"), "");
        std::string roff;
        for (char c : flag)
            roff += c == '-' ? std::string("\\-") : std::string(1, c);
        EXPECT_TRUE(names_flag(section, roff)) << "man/textweave.1's OPTIONS do not name " << roff;
    }
}

}  // namespace
