// SPDX-License-Identifier: MIT
// The program's diagnostics, --warnings and --check, as users run them:
// the line that editors read, <stdin>, several files each with its own
// lines, --check's status, the lines of JSON, the batch mode's files in
// their order however many convert at once, every case of the tables, and
// the output byte for byte as without them.
#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "harness.h"
#include "program_run.h"

namespace {

using json = nlohmann::json;

std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    return lines;
}

std::string usage_error(const std::string& message)
{
    return "textweave: " + message + "\nTry 'textweave --help'.\n";
}

// What follows FILE:LINE:COLUMN: in the lines of the files below.
const std::string title_warning =
    " warning: the underline is 4 long and the line above it 5: make them the same length for a heading "
    "[underline-length]\n";
const std::string item_warning =
    " warning: '-item' is no list item: a list marker needs a space after it, as in '- item' "
    "[marker-without-space]\n";
const std::string bold_warning =
    " warning: '**bold**' is Markdown's strong text: here it is written '*** bold ***' [markup-not-a-word]\n";

void spill_files(const scratch_folder& folder)
{
    spill(folder / "title.txt", "Title\n====\n\n");
    spill(folder / "ok.txt", "Fine\n====\n\n");
    spill(folder / "list.txt", "Some text.\n\n-item\n");
    spill(folder / "bold.txt", "**bold**\n\n");
    spill(folder / "runs-on.txt", "no newline at the end: ");  // its line goes on in the next file
    spill(folder / "control.txt", "1.a\001b\n");
}

struct command_case {
    const char* name;
    const char* command;  // for sh, in a folder of the files above; $TW is the program
    int status;
    std::string out;
    std::string err;
    bool any_out = false;  // out is not checked
};

TEST(Warnings, LinesAndStatuses)
{
    scratch_folder folder;
    spill_files(folder);
    const std::string title = "title.txt:2:1:" + title_warning;
    const std::vector<command_case> cases = {
        {"--warnings: the HTML as without", "$TW --warnings title.txt", 0, "<p>Title ====</p>\n", title},
        {"--check: no HTML", "$TW --check title.txt", 3, "", title},
        {"--check, nothing to tell", "$TW --check ok.txt", 0, "", ""},
        {"--warnings, nothing to tell", "$TW --warnings ok.txt", 0, "<h1>Fine</h1>\n", ""},
        {"the last flag's format", "$TW --warnings=json --check --warnings title.txt", 3, "", title},
        {"standard input", "$TW --check <title.txt", 3, "", "<stdin>:2:1:" + title_warning},
        {"- is standard input", "$TW --check - <title.txt", 3, "", "<stdin>:2:1:" + title_warning},
        {"files in order, each place at its own line", "$TW --check title.txt ok.txt list.txt", 3, "",
         title + "list.txt:3:1:" + item_warning},
        {"- among files", "$TW --warnings title.txt - list.txt <bold.txt", 0,
         "<p>Title ====</p>\n<p>**bold**</p>\n<p>Some text.</p>\n<p>-item</p>\n",
         title + "<stdin>:1:1:" + bold_warning + "list.txt:3:1:" + item_warning},
        // Joined, "no newline at the end: **bold**" is one line, whose
        // column 24 is the first byte of bold.txt.
        {"a file's last line runs on into the next", "$TW --check runs-on.txt bold.txt", 3, "",
         "bold.txt:1:1:" + bold_warning},
        {"the same in memory, where no temporary file is made", "TMPDIR=/nonexistent $TW --check runs-on.txt bold.txt",
         3, "", "bold.txt:1:1:" + bold_warning},
        {"a control character in a message", "$TW --check control.txt", 3, "",
         "control.txt:1:1: warning: '1.a\\x01b' is no list item: a list marker needs a space after it, as in "
         "'1. a\\x01b' [marker-without-space]\n"
         "control.txt:1:4: warning: U+0001 is a control character, which HTML does not allow in text: remove it "
         "[control-character]\n"},
        {"options count", "$TW --check --columns=characters control.txt", 3, "",
         "control.txt:1:1: warning: '1.a\\x01b' is no list item: a list marker needs a space after it, as in "
         "'1. a\\x01b' [marker-without-space]\n"
         "control.txt:1:4: warning: U+0001 is a control character, which HTML does not allow in text: remove it "
         "[control-character]\n"},
        {"a file that cannot be read", "$TW --check title.txt nosuch.txt", 1, "",
         "textweave: nosuch.txt: No such file or directory\n"},
        {"standard input a folder", "$TW --check </", 1, "", "textweave: standard input: Is a directory\n"},
        {"standard error that cannot be written: --check", "$TW --check title.txt 2>/dev/full", 1, "", ""},
        {"standard error that cannot be written: --warnings", "$TW --warnings title.txt 2>/dev/full", 1, "", "",
         true},
        {"standard output that cannot be written", "$TW --warnings title.txt >/dev/full", 1, "",
         title + "textweave: standard output: No space left on device\n"},
        {"no such format", "$TW --warnings=xml title.txt", 2, "",
         usage_error("invalid argument 'xml' for '--warnings'\nValid arguments are:\n  - 'json'")},
        {"the format in the same word alone", "$TW --check --warnings json", 1, "",
         "textweave: json: No such file or directory\n"},
        {"pages under -d, each file told", "$TW -d site --page --toc --warnings title.txt list.txt && ls site", 0,
         "list.html\ntitle.html\n", title + "list.txt:3:1:" + item_warning},
        {"a page of standard input through a temporary file", "$TW --page --warnings <title.txt | grep -c '<title>'",
         0, "1\n", "<stdin>:2:1:" + title_warning},
        {"--check writes no page", "$TW --check --page title.txt", 3, "", title},
        {"--check takes no argument", "$TW --check=yes title.txt", 2, "",
         usage_error("option '--check' takes no argument")},
    };
    for (const command_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.command);
        run_result r = shell(c.command, folder.path());
        EXPECT_EQ(r.status, c.status);
        if (!c.any_out) {
            EXPECT_EQ(r.out, c.out);
        }
        EXPECT_EQ(r.err, c.err);
    }
}

std::string base64_decoded(const std::string& text)
{
    static const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    unsigned value = 0;
    int bits = 0;
    for (char c : text) {
        if (c == '=')
            break;
        value = value << 6 | unsigned(digits.find(c));
        if ((bits += 6) >= 8) {
            bits -= 8;
            out += char((value >> bits) & 0xff);
        }
    }
    return out;
}

// The fields of a line FILE:LINE:COLUMN: warning: MESSAGE [CODE].
json fields_of(const std::string& line)
{
    std::size_t warning = line.find(": warning: ");
    std::size_t code = line.rfind(" [");
    std::size_t column = line.rfind(':', warning - 1);
    std::size_t row = line.rfind(':', column - 1);
    return {{"file", line.substr(0, row)},
            {"line", std::stoull(line.substr(row + 1, column - row - 1))},
            {"column", std::stoull(line.substr(column + 1, warning - column - 1))},
            {"code", line.substr(code + 2, line.size() - code - 3)},
            {"message", line.substr(warning + 11, code - warning - 11)}};
}

TEST(Warnings, LinesOfJson)
{
    scratch_folder folder;
    spill_files(folder);
    // Each line an object of its own, with the fields of the text's line.
    run_result text = shell("$TW --check title.txt - list.txt <bold.txt", folder.path());
    run_result lines = shell("$TW --check --warnings=json title.txt - list.txt <bold.txt", folder.path());
    EXPECT_EQ(lines.status, 3);
    EXPECT_EQ(lines.out, "");
    std::vector<std::string> texts = lines_of(text.err), objects = lines_of(lines.err);
    ASSERT_EQ(objects.size(), 3u) << lines.err;
    ASSERT_EQ(texts.size(), 3u) << text.err;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        SCOPED_TRACE(objects[i]);
        json object = json::parse(objects[i]);
        EXPECT_EQ(object, fields_of(texts[i]));
    }
    EXPECT_EQ(objects[0], "{\"file\":\"title.txt\",\"line\":2,\"column\":1,\"code\":\"underline-length\","
                          "\"message\":\"the underline is 4 long and the line above it 5: make them the same length "
                          "for a heading\"}");

    // A control character of the message escaped, and a name with
    // controls and a byte that is not UTF-8: U+FFFD for that byte, and the
    // name's bytes in base64 beside it.
    spill(folder / hostile_name, "1.a\001b\n");
    const std::string n = "N=" + shell_word(hostile_name) + "; ";
    run_result hostile = shell(n + "$TW --check --warnings=json \"$N\"", folder.path());
    EXPECT_EQ(hostile.status, 3);
    objects = lines_of(hostile.err);
    ASSERT_EQ(objects.size(), 2u) << hostile.err;
    for (const std::string& line : objects) {
        SCOPED_TRACE(line);
        for (char c : line)
            EXPECT_GE(static_cast<unsigned char>(c), 0x20) << "a control character in a line of JSON";
        json object = json::parse(line);
        EXPECT_EQ(object.at("file"), "x\033]0;t\a\n\t\177\xef\xbf\xbd");
        EXPECT_EQ(base64_decoded(object.at("file_bytes")), hostile_name);
    }
    EXPECT_EQ(json::parse(objects[0]).at("message"),
              "'1.a\001b' is no list item: a list marker needs a space after it, as in '1. a\001b'");
    EXPECT_FALSE(json::parse(lines_of(lines.err)[0]).contains("file_bytes")) << "a name of UTF-8 has none";

    // In text, the name quoted as in the program's other messages.
    run_result quoted = shell(n + "$TW --check \"$N\"", folder.path());
    ASSERT_EQ(lines_of(quoted.err).size(), 2u) << quoted.err;
    EXPECT_EQ(lines_of(quoted.err)[1],
              hostile_shown + ":1:4: warning: U+0001 is a control character, which HTML does not allow in text: "
                              "remove it [control-character]");
}

TEST(Warnings, BatchTellsTheFilesInTheirOrder)
{
    // Two workers: one waits in the FIFO slow, the first file, until the
    // other opens the last one, the FIFO trigger, which it reaches once it
    // has converted all the files between them. So every file but the
    // first is done before it, and each is told after it all the same.
    scratch_folder folder;
    std::string files, expected;
    for (int i = 0; i < 40; ++i) {
        std::string name = "f" + std::to_string(i) + ".txt";
        bool near_miss = i % 3 != 2;
        spill(folder / name, near_miss ? "Title\n====\n\n-item\n" : "Title\n=====\n");
        files += " " + name;
        if (near_miss)
            expected += name + ":2:1:" + title_warning + name + ":4:1:" + item_warning;
    }
    spill(folder / "slow.in", "Some text.\n\n-item\n");
    spill(folder / "trigger.in", "**bold**\n");
    std::string command = "mkfifo slow trigger && { timeout 60 sh -c 'cat trigger.in >trigger; cat slow.in >slow' & } "
                          "&& $TW -d out -j 2 --warnings slow" + files + " trigger; s=$?; wait; exit $s";
    run_result r = shell(command, folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "slow:3:1:" + item_warning + expected + "trigger:1:1:" + bold_warning);
    EXPECT_EQ(slurp(folder / "out/f0.html"), "<p>Title ====</p>\n<p>-item</p>\n");
    EXPECT_EQ(slurp(folder / "out/slow.html"), "<p>Some text.</p>\n<p>-item</p>\n");

    // --check: the same lines, status 3, and no page nor folder made.
    r = shell("$TW -d checked -j 4 --check" + files, folder.path());
    EXPECT_EQ(r.status, 3);
    EXPECT_EQ(r.err, expected);
    EXPECT_EQ(files_below(folder.path()).size(), 40u + 2 + 2 + files_below(folder / "out").size());
    EXPECT_EQ(shell("test -e checked", folder.path()).status, 1);

    // A file that fails is told, the others are checked and told in order,
    // and the status is the failure's.
    r = shell("$TW -d checked -j 4 --check f0.txt nosuch.txt f1.txt", folder.path());
    EXPECT_EQ(r.status, 1);
    std::vector<std::string> lines = lines_of(r.err);
    EXPECT_EQ(lines.size(), 5u) << r.err;
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "textweave: nosuch.txt: No such file or directory"), 1);
    lines.erase(std::remove(lines.begin(), lines.end(), "textweave: nosuch.txt: No such file or directory"),
                lines.end());
    std::string told;
    for (const std::string& l : lines)
        told += l + "\n";
    EXPECT_EQ(told, "f0.txt:2:1:" + title_warning + "f0.txt:4:1:" + item_warning + "f1.txt:2:1:" + title_warning +
                        "f1.txt:4:1:" + item_warning);

    // --check and nothing to tell.
    r = shell("$TW -d checked --check f2.txt f5.txt", folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, "");
}

// "LINE:COLUMN CODE" of each diagnostic of a file, from the lines of JSON.
std::map<std::string, std::vector<std::string>> places_by_file(const std::string& lines,
                                                               std::vector<std::string>& files_in_order)
{
    std::map<std::string, std::vector<std::string>> places;
    for (const std::string& line : lines_of(lines)) {
        json o = json::parse(line);
        std::string file = o.at("file");
        if (files_in_order.empty() || files_in_order.back() != file)
            files_in_order.push_back(file);
        places[file].push_back(std::to_string(o.at("line").get<unsigned long long>()) + ":" +
                               std::to_string(o.at("column").get<unsigned long long>()) + " " +
                               o.at("code").get<std::string>());
    }
    return places;
}

// Every case of the tables as a file of a batch, a batch for each options
// word: each page is the case's HTML, and each file tells the case's
// diagnostics, the files in their order.
TEST(Warnings, EveryCaseThroughTheBatch)
{
    std::map<unsigned, std::vector<io_case>> by_options;
    for (io_case& c : every_case())
        by_options[c.options].push_back(std::move(c));
    for (const auto& [options, cases] : by_options) {
        scratch_folder folder;
        std::string flags;
        for (const std::string& flag : program_options(options))
            flags += " " + flag;
        std::string files;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            spill(folder / ("c" + std::to_string(i)), cases[i].input);
            files += " c" + std::to_string(i);
        }
        run_result r = shell("$TW -d out -j 4 --warnings=json" + flags + files, folder.path());
        EXPECT_EQ(r.status, 0) << r.err;
        std::vector<std::string> order;
        std::map<std::string, std::vector<std::string>> told = places_by_file(r.err, order);
        std::vector<std::string> expected_order;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            std::string name = "c" + std::to_string(i);
            EXPECT_TRUE(slurp(folder / ("out/" + name + ".html")) == cases[i].expected) << cases[i].name;
            EXPECT_EQ(told[name], cases[i].diagnostics) << cases[i].name;
            if (!cases[i].diagnostics.empty())
                expected_order.push_back(name);
        }
        EXPECT_EQ(order, expected_order) << "the files told, each once, in their order";

        // --check tells the same in text, with its status; a message's
        // bytes that are not UTF-8 are \xNN there, U+FFFD in JSON.
        run_result checked = shell("$TW -d out -j 4 --check" + flags + files, folder.path());
        EXPECT_EQ(checked.status, expected_order.empty() ? 0 : 3);
        std::vector<std::string> texts = lines_of(checked.err), objects = lines_of(r.err);
        ASSERT_EQ(texts.size(), objects.size());
        for (std::size_t i = 0; i < texts.size(); ++i) {
            json text = fields_of(texts[i]), object = json::parse(objects[i]);
            if (text.at("message").get<std::string>().find("\\x") != std::string::npos)
                text.erase("message"), object.erase("message");
            EXPECT_EQ(text, object);
        }
    }
}

TEST(Warnings, OutputIsTheSameBytes)
{
    // The inputs of every case, as one document that crosses the blocks in
    // which a regular file is read: from a file, a pipe, and as two files
    // joined; and as pages, which may convert their input more than once.
    scratch_folder folder;
    std::string text;
    for (const io_case& c : every_case())
        text += c.input + "\n\n";
    std::string document;
    while (document.size() < (std::size_t(600) << 10))
        document += text;
    spill(folder / "all.txt", document);
    spill(folder / "half.txt", document.substr(0, document.size() / 2));
    const std::vector<std::pair<std::string, std::string>> inputs = {
        {"", " all.txt"}, {"", " <all.txt"}, {"cat all.txt | ", " -"}, {"", " half.txt all.txt"}};
    for (const auto& [pipe, input] : inputs) {
        for (std::string options : {"", " --columns=characters", " --toc", " --page", " --page --toc --source-lines"}) {
            SCOPED_TRACE(pipe + input + options);
            std::string command = pipe + "$TW" + options;
            run_result plain = shell(command + input + " | cksum", folder.path());
            run_result told = shell(command + " --warnings" + input + " 2>warnings | cksum", folder.path());
            run_result json = shell(command + " --warnings=json" + input + " 2>/dev/null | cksum", folder.path());
            EXPECT_EQ(plain.out, told.out);
            EXPECT_EQ(plain.out, json.out);
            EXPECT_EQ(plain.err + told.err + json.err, "");
            run_result checked = shell(command + " --check" + input + " 2>&1 | cmp - warnings", folder.path());
            EXPECT_EQ(checked.status, 0) << "--check tells other lines than --warnings: " << checked.out;
            EXPECT_GT(slurp(folder / "warnings").size(), 1000u);
        }
    }
}

}  // namespace
