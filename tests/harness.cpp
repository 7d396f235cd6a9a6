// SPDX-License-Identifier: MIT
#include "harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "html5_check.h"
#include "html_check.h"
#include "options_list.h"
#include "textweave.h"

int file_holding(std::string_view text)
{
    std::FILE* f = std::tmpfile();
    if (!f)
        std::abort();
    int fd = dup(fileno(f));
    std::fclose(f);
    if (fd < 0 || write(fd, text.data(), text.size()) != ssize_t(text.size()) || lseek(fd, 0, SEEK_SET) != 0)
        std::abort();
    return fd;
}

namespace {

converted convert_fd(std::string_view input, bool whole, const convert_options& options)
{
    source in;
    in.fd = file_holding(input);
    in.whole = whole;
    converted c = convert_source(in, options);
    close(in.fd);
    return c;
}

}  // namespace

int checked_write(void* context, const char* bytes, std::size_t length)
{
    auto* sink = static_cast<checked_sink*>(context);
    EXPECT_GE(length, 1u) << "the write function was called with no bytes";
    EXPECT_TRUE(sink->stop_after < 0 || sink->calls < sink->stop_after)
        << "the write function was called again after it returned " << sink->stop_status;
    sink->out.append(bytes, length);
    return ++sink->calls == sink->stop_after ? sink->stop_status : 0;
}

int keep_block(void* context, char* block, std::size_t length)
{
    EXPECT_GE(length, 1u) << "the keep function was called with no bytes";
    static_cast<std::string*>(context)->append(block, length);
    std::free(block);
    return 0;
}

converted convert_source(const source& in, const convert_options& options)
{
    checked_sink sink;
    int status = convert(in, checked_write, &sink, options);
    return {status, std::move(sink.out)};
}

converted convert_file(std::string_view input, const convert_options& options)
{
    return convert_fd(input, false, options);
}

converted convert_whole(std::string_view input, const convert_options& options)
{
    return convert_fd(input, true, options);
}

converted convert_memory(std::string_view input)
{
    checked_sink sink;
    int status = textweave_convert(input.data(), input.size(), checked_write, &sink);
    return {status, std::move(sink.out)};
}

std::string html(std::string_view input, unsigned options)
{
    convert_options plain;
    plain.options = options;
    converted file = convert_file(input, plain);
    EXPECT_EQ(file.status, 0);
    convert_options onepiece = plain;
    onepiece.onepiece = true;
    convert_options tiny = plain;
    tiny.inputblock = 64;
    checked_sink memory;
    EXPECT_EQ(textweave_convert_with(input.data(), input.size(), options, checked_write, &memory), 0);
    EXPECT_EQ(file.out, convert_file(input, onepiece).out) << "cutting the document into pieces changed the output";
    EXPECT_EQ(file.out, convert_whole(input, plain).out) << "reading the file whole changed the output";
    EXPECT_EQ(file.out, memory.out) << "converting in memory changed the output";
    EXPECT_EQ(file.out, convert_file(input, tiny).out) << "tiny input blocks changed the output";
    EXPECT_EQ(file.out, convert_whole(input, tiny).out) << "tiny input blocks read whole changed the output";
    std::string kept;
    EXPECT_EQ(textweave_convert_keeping(input.data(), input.size(), options, keep_block, &kept, nullptr, nullptr), 0);
    EXPECT_EQ(file.out, kept) << "keeping the blocks changed the output";
    if (!file.out.empty()) {
        checked_sink stops;
        stops.stop_after = 1;
        EXPECT_EQ(textweave_convert_with(input.data(), input.size(), options, checked_write, &stops), stops.stop_status);
        EXPECT_EQ(stops.calls, 1);
    }
    expect_valid_html(file.out, input, options);
    return file.out;
}

namespace {

struct reports {
    std::vector<std::string> placed;      // "LINE:COLUMN CODE"
    std::vector<std::string> messages;    // the same with ": MESSAGE"
};

int gather_report(void* context, const textweave_diagnostic* d)
{
    auto* r = static_cast<reports*>(context);
    std::string place = std::to_string(d->line) + ":" + std::to_string(d->column) + " " + d->code;
    r->messages.push_back(place + ": " + d->message);
    r->placed.push_back(std::move(place));
    return 0;
}

// Whether the place of each diagnostic lies in the input: its line one of
// the input's, its column at most one past the line's end.
void expect_places_within(const reports& r, std::string_view input)
{
    std::vector<std::size_t> lengths;  // of each line, its line end left out
    for (std::size_t start = 0; start < input.size();) {
        std::size_t end = input.find('\n', start);
        if (end == std::string_view::npos)
            end = input.size();
        lengths.push_back(end - start);
        start = end + 1;
    }
    for (const std::string& p : r.placed) {
        unsigned long long line = 0, column = 0;
        ASSERT_EQ(std::sscanf(p.c_str(), "%llu:%llu", &line, &column), 2) << p;
        ASSERT_TRUE(line >= 1 && line <= lengths.size()) << p << ": the input has " << lengths.size() << " lines";
        EXPECT_TRUE(column >= 1 && column <= lengths[line - 1] + 1)
            << p << ": line " << line << " has " << lengths[line - 1] << " bytes";
    }
}

reports reported(std::string_view input, unsigned options)
{
    convert_options plain;
    plain.options = options;
    converted without = convert_file(input, plain);
    reports first;
    bool firstway = true;
    auto way = [&](const char* name, convert_options o, bool fd, bool whole) {
        reports r;
        o.report = gather_report;
        o.reportcontext = &r;
        converted c;
        if (fd) {
            c = convert_fd(input, whole, o);
        } else {
            source in;
            in.text = input.data();
            in.length = input.size();
            c = convert_source(in, o);
        }
        EXPECT_EQ(c.status, 0) << name;
        EXPECT_EQ(c.out, without.out) << "diagnostics changed the output, " << name;
        if (firstway)
            first = r;
        else
            EXPECT_EQ(r.placed, first.placed) << name << " reported other diagnostics";
        firstway = false;
    };
    convert_options onepiece = plain;
    onepiece.onepiece = true;
    convert_options tiny = plain;
    tiny.inputblock = 64;
    way("in memory", plain, false, false);
    way("from a file", plain, true, false);
    way("from a file read whole", plain, true, true);
    way("as one piece", onepiece, true, false);
    way("in tiny blocks", tiny, true, false);
    reports check;
    EXPECT_EQ(textweave_check(input.data(), input.size(), options, gather_report, &check), 0);
    EXPECT_EQ(check.placed, first.placed) << "textweave_check reported other diagnostics";
    expect_places_within(first, input);
    return first;
}

}  // namespace

std::vector<std::string> diagnosed(std::string_view input, unsigned options)
{
    return reported(input, options).placed;
}

std::vector<std::string> diagnosed_with_messages(std::string_view input, unsigned options)
{
    return reported(input, options).messages;
}

void expect_valid_html(std::string_view out, std::string_view input, unsigned options)
{
    html_expected expected;
    expected.safelinks = options & TEXTWEAVE_SAFE_LINKS;
    expected.heading_ids = options & TEXTWEAVE_HEADING_IDS;
    expected.source_lines = options & TEXTWEAVE_SOURCE_LINES;
    html_fault f = check_html(out, expected);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
    f = check_html5(out, input);
    EXPECT_EQ(f.what, nullptr) << f.what << " at byte " << f.at << " of:\n" << out;
}

std::vector<std::string> program_options(unsigned options)
{
    std::vector<std::string> args;
    for (const option_entry& o : options_list())
        if (o.bit >= 0 && options & (1u << o.bit))
            args.push_back(long_flag(o.program));
    return args;
}

std::string doc(std::initializer_list<std::string_view> lines)
{
    std::string s;
    for (std::string_view l : lines) {
        s += l;
        s += '\n';
    }
    return s;
}

std::unique_ptr<read_back> first_paragraph(std::string_view text)
{
    auto b = std::make_unique<read_back>();
    source in;
    in.text = text.data();
    in.length = text.size();
    if (open_input(b->r, in, b->blocks, 1 << 16) != 0)
        std::abort();
    b->first = read_paragraph(b->r, b->nodes);
    return b;
}

namespace {

using json = nlohmann::ordered_json;

// A text of a case: a string, or lines that each end with a newline. In a
// case marked latin1 every character stands for the byte of its code.
std::string case_text(const json& value, bool latin1)
{
    std::string s;
    if (value.is_array()) {
        for (const json& l : value) {
            s += l.get<std::string>();
            s += '\n';
        }
    } else {
        s = value.get<std::string>();
    }
    if (!latin1)
        return s;
    std::string bytes;
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char b = static_cast<unsigned char>(s[i]);
        if (b < 0x80)
            bytes += char(b);
        else if ((b == 0xc2 || b == 0xc3) && i + 1 < s.size())
            bytes += char((b & 3) << 6 | (static_cast<unsigned char>(s[++i]) & 0x3f));
        else
            throw std::runtime_error("a latin1 case holds a character above U+00FF");
    }
    return bytes;
}

// The options word of a case's list of option names, from
// common/options.tsv.
unsigned case_options(const json& names)
{
    unsigned options = 0;
    for (const json& name : names) {
        const option_entry* known = name.is_string() ? find_option(name.get<std::string>()) : nullptr;
        if (!known)
            throw std::runtime_error("the unknown option " + name.dump());
        if (known->bit < 0)
            throw std::runtime_error("the option " + name.dump() + " has no bit: cases convert with the options word alone");
        options |= 1u << known->bit;
    }
    return options;
}

json case_file(const std::string& file)
{
    std::ifstream in(std::string(TEXTWEAVE_CASES_DIR) + "/" + file);
    if (!in)
        throw std::runtime_error("cannot be read");
    return json::parse(in);
}

std::vector<io_case> group_cases(const std::string& group, const json& cases)
{
    if (!cases.is_array())
        throw std::runtime_error("\"" + group + "\" is not an array of cases");
    std::vector<io_case> out;
    for (const json& c : cases) {
        try {
            for (const auto& [key, value] : c.items())
                if (key != "name" && key != "note" && key != "latin1" && key != "input" && key != "html" &&
                    key != "options" && key != "diagnostics")
                    throw std::runtime_error("the unknown key \"" + key + "\"");
            bool latin1 = c.value("latin1", false);
            out.push_back({c.at("name").get<std::string>(), case_text(c.at("input"), latin1),
                           case_text(c.at("html"), latin1), case_options(c.value("options", json::array())),
                           c.value("diagnostics", std::vector<std::string>())});
        } catch (const std::exception& e) {
            throw std::runtime_error("case " + std::to_string(out.size() + 1) + " of \"" + group + "\": " + e.what());
        }
    }
    return out;
}

[[noreturn]] void bad_file(const std::string& file, const std::exception& e)
{
    std::fprintf(stderr, "textweave_tests: %s/%s: %s\n", TEXTWEAVE_CASES_DIR, file.c_str(), e.what());
    std::exit(1);
}

}  // namespace

std::vector<io_case> load_cases(const std::string& file, const std::string& group)
{
    try {
        json all = case_file(file);
        if (!all.contains(group))
            throw std::runtime_error("no group \"" + group + "\"");
        return group_cases(group, all.at(group));
    } catch (const std::exception& e) {
        bad_file(file, e);
    }
}

std::vector<io_case> every_case()
{
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(TEXTWEAVE_CASES_DIR))
        if (entry.path().extension() == ".json")
            files.push_back(entry.path().filename());
    std::sort(files.begin(), files.end());
    std::vector<io_case> every;
    for (const std::string& file : files) {
        try {
            json all = case_file(file);
            for (const auto& [group, cases] : all.items())
                for (io_case& c : group_cases(group, cases)) {
                    c.name = file + " " + group + " " + c.name;
                    every.push_back(std::move(c));
                }
        } catch (const std::exception& e) {
            bad_file(file, e);
        }
    }
    return every;
}

TEST_P(ConvertCase, Converts)
{
    EXPECT_EQ(html(GetParam().input, GetParam().options), GetParam().expected);
    EXPECT_EQ(diagnosed(GetParam().input, GetParam().options), GetParam().diagnostics);
}
