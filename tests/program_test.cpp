// SPDX-License-Identifier: MIT
// The program as users run it: its command line, its operands read as one
// input, status, messages, and read and write errors.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "convert.h"
#include "harness.h"
#include "program_run.h"
#include "textweave.h"

namespace {

// Files of this process's own, as tests may run side by side.
std::string temp_file(const char* what)
{
    return testing::TempDir() + "textweave_" + std::to_string(getpid()) + "_" + what;
}

const std::string usage_first_line = "Usage: textweave [OPTION]... [FILE]...\n";

std::string usage_error(const std::string& message)
{
    return "textweave: " + message + "\nTry 'textweave --help'.\n";
}

// The lines that follow an invalid argument of --columns.
const std::string column_values = "\nValid arguments are:\n  - 'characters'\n  - 'bytes'";

struct command_case {
    const char* name;
    const char* command;  // for sh, in a folder of the files below; $TW is the program
    int status;
    std::string out;
    std::string err;
    bool out_begins = false;      // out is only how standard output begins
    bool as_other_user = false;  // run without privileges, where $AS_OTHER_USER says how
};

TEST(Program, CommandLine)
{
    scratch_folder folder;
    spill(folder / "a.txt", "Title\n=====\n");
    spill(folder / "b.txt", "- one\n\n- two\n");
    spill(folder / "-x", "dash\n");
    spill(folder / "sub/c.txt", "c\n");
    spill(folder / "locked.txt", "locked\n");
    chmod((folder / "locked.txt").c_str(), 0);
    spill(folder / "large.txt", std::string(200000, 'x') + "\n");
    const std::string a = "<h1>Title</h1>\n";
    const std::string a_b = "<p>Title ===== - one</p>\n<ul>\n<li>\ntwo</li>\n</ul>\n";
    const std::string version = "textweave " TEXTWEAVE_VERSION_STRING "\n";
    const std::vector<command_case> cases = {
        {"no operand: standard input", "printf 'x\\n' | $TW", 0, "<p>x</p>\n", ""},
        {"empty standard input", "$TW </dev/null", 0, "", ""},
        {"one file, standard input not read", "$TW a.txt </dev/null", 0, a, ""},
        {"files in order as one input", "$TW a.txt b.txt", 0, a_b, ""},
        {"- alone is standard input", "$TW - <a.txt", 0, a, ""},
        {"- among files", "printf 'x\\n' | $TW a.txt - b.txt", 0,
         "<p>Title ===== x - one</p>\n<ul>\n<li>\ntwo</li>\n</ul>\n", ""},
        {"-- ends the options", "$TW -- -x", 0, "<p>dash</p>\n", ""},
        {"options after operands", "$TW a.txt --columns=bytes", 0, a, ""},
        {"options, their arguments as next words", "$TW --columns characters --safe-links a.txt", 0, a, ""},
        {"unknown short option", "$TW -x", 2, "", usage_error("unknown option '-x'")},
        {"unknown long option", "$TW a.txt --x", 2, "", usage_error("unknown option '--x'")},
        {"unknown long option with an argument", "$TW --x=1", 2, "", usage_error("unknown option '--x'")},
        {"usage error: standard input not read", "{ $TW --x; s=$?; cat; exit $s; } <a.txt", 2, "Title\n=====\n",
         usage_error("unknown option '--x'")},
        {"missing argument", "$TW a.txt --columns", 2, "", usage_error("option '--columns' needs an argument")},
        {"missing argument of a short option", "$TW a.txt -d", 2, "", usage_error("option '-d' needs an argument")},
        {"invalid argument", "$TW --columns=chars a.txt", 2, "",
         usage_error("invalid argument 'chars' for '--columns'" + column_values)},
        {"empty argument", "$TW a.txt --columns ''", 2, "", usage_error("invalid argument '' for '--columns'" + column_values)},
        {"argument of another option", "$TW --columns=--safe-links a.txt", 2, "",
         usage_error("invalid argument '--safe-links' for '--columns'" + column_values)},
        {"empty output folder", "$TW -d '' a.txt", 2, "", usage_error("invalid argument '' for '-d'")},
        {"an argument where none is taken", "$TW --safe-links=yes a.txt", 2, "",
         usage_error("option '--safe-links' takes no argument")},
        {"-j without --output-dir", "$TW -j 2 a.txt", 2, "", usage_error("option '-j' needs '--output-dir'")},
        {"-j of no workers", "$TW -d out -j 0 a.txt", 2, "", usage_error("invalid argument '0' for '-j'")},
        {"-j past its bound", "$TW -d out -j 4097 a.txt", 2, "", usage_error("invalid argument '4097' for '-j'")},
        {"--jobs far past its bound", "$TW -d out --jobs=18446744073709551617 a.txt", 2, "",
         usage_error("invalid argument '18446744073709551617' for '--jobs'")},
        {"-j not a number", "$TW -d out -j2x a.txt", 2, "", usage_error("invalid argument '2x' for '-j'")},
        {"--output-dir without files", "$TW --output-dir=out", 2, "", usage_error("no FILE to convert into 'out'")},
        {"--output-dir and standard input", "$TW -dout a.txt -", 2, "",
         usage_error("standard input ('-') has no name for a page under --output-dir")},
        {"missing file", "$TW nosuch.txt", 1, "", "textweave: nosuch.txt: No such file or directory\n"},
        {"missing file among others: nothing written", "$TW a.txt nosuch.txt b.txt", 1, "",
         "textweave: nosuch.txt: No such file or directory\n"},
        {"directory", "$TW sub", 1, "", "textweave: sub: Is a directory\n"},
        {"directory among others", "$TW a.txt sub", 1, "", "textweave: sub: Is a directory\n"},
        {"standard input a directory", "$TW </", 1, "", "textweave: standard input: Is a directory\n"},
        {"- a directory among files", "$TW a.txt - </", 1, "", "textweave: standard input: Is a directory\n"},
        // Reading /proc/self/mem from its start reads the process's page
        // 0, which is never mapped: a read error, even for root.
        {"file that cannot be read", "$TW /proc/self/mem", 1, "",
         "textweave: /proc/self/mem: Input/output error\n"},
        {"file that cannot be read among others", "$TW a.txt /proc/self/mem", 1, "",
         "textweave: /proc/self/mem: Input/output error\n"},
        // A limit on the size of files written stands for a full disk.
        {"temporary file that cannot be written", "trap '' XFSZ; ulimit -f 100; TMPDIR=. $TW large.txt large.txt", 1,
         "", "textweave: temporary file in .: File too large\n"},
        {"file without read permission", "$AS_OTHER_USER $TW locked.txt", 1, "",
         "textweave: locked.txt: Permission denied\n", false, true},
        {"help", "$TW --help </dev/null", 0, usage_first_line, "", true},
        {"help among operands and options", "$TW a.txt --help --x", 0, usage_first_line, "", true},
        {"-h is help", "$TW -h </dev/null", 0, usage_first_line, "", true},
        {"-h among operands and options", "$TW a.txt -h --x", 0, usage_first_line, "", true},
        {"-h takes no argument", "$TW -hx", 2, "", usage_error("option '-h' takes no argument")},
        {"version, standard input not read", "{ $TW --version; cat; } <a.txt", 0, version + "Title\n=====\n", ""},
        {"help to a full device", "$TW --help >/dev/full", 1, "",
         "textweave: standard output: No space left on device\n"},
    };
    std::optional<std::string> other_user = unprivileged(folder.path());
    for (const command_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.command);
        if (c.as_other_user && !other_user) {
            std::printf("skipped \"%s\": running as root, and setpriv cannot run the program as nobody here\n",
                        c.name);
            continue;
        }
        run_result r = shell("AS_OTHER_USER='" + other_user.value_or("") + "'; " + c.command, folder.path());
        EXPECT_EQ(r.status, c.status);
        if (c.out_begins)
            EXPECT_EQ(r.out.substr(0, c.out.size()), c.out);
        else
            EXPECT_EQ(r.out, c.out);
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Program, NamesInMessagesAreQuoted)
{
    // A name with a control character or a byte that is not UTF-8 is
    // quoted as GNU coreutils quotes it in a UTF-8 locale, so that a
    // terminal shows what the name holds instead of acting on it; any other
    // name is shown as it is, valid UTF-8 included. (Where a name holds a
    // quote and ends in an escape, coreutils 9.1 writes an empty '' first,
    // which this quoting does not.)
    scratch_folder folder;
    const std::vector<std::pair<std::string, std::string>> names = {
        {"x\033]0;owned\ay", "'x'$'\\033'']0;owned'$'\\a''y'"},
        {"two\nlines", "'two'$'\\n''lines'"},
        {"\ttab", "''$'\\t''tab'"},
        {"del\177", "'del'$'\\177'"},
        {"it's\n", "'it'\\''s'$'\\n'"},
        {"\b\f\v\r'", "''$'\\b\\f\\v\\r'\\'''"},
        {"bad\xff\xfe.txt", "'bad'$'\\377\\376''.txt'"},
        {"cut\xe2\x80", "'cut'$'\\342\\200'"},      // a character cut short
        {"\xed\xa0\x80", "''$'\\355\\240\\200'"},   // a surrogate
        {"\xc0\xafover", "''$'\\300\\257''over'"},  // an overlong '/'
        {"c1\xc2\x9b", "'c1'$'\\302\\233'"},        // U+009B, a control
        {"caf\xc3\xa9 \xe2\x9c\x93 it's.txt", "caf\xc3\xa9 \xe2\x9c\x93 it's.txt"},
        {"back\\slash $x", "back\\slash $x"},
    };
    // bash, where it is there, reads a quoted name back as the name.
    bool bash = shell("bash -c true").status == 0;
    for (const auto& [name, shown] : names) {
        SCOPED_TRACE(shown);
        run_result r = shell("$TW " + shell_word(name), folder.path());
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, "textweave: " + shown + ": No such file or directory\n");
        if (bash && shown != name) {
            EXPECT_TRUE(shell("bash -c " + shell_word("printf %s " + shown)).out == name);
        }
    }

    // Every message that names a file, a folder or an option.
    const std::string q = hostile_shown;
    const std::string n = "\"$N\"";
    spill(folder / "a.txt", "a\n");
    spill(folder / "large.txt", std::string(200000, 'x') + "\n");
    ASSERT_EQ(mkdir((folder / hostile_name).c_str(), 0755), 0);
    struct message_case {
        const char* name;
        std::string command;  // $N is the name
        int status;
        std::string err;
    };
    const std::vector<message_case> cases = {
        {"folder", "$TW " + n, 1, "textweave: " + q + ": Is a directory\n"},
        {"folder among files", "$TW a.txt " + n, 1, "textweave: " + q + ": Is a directory\n"},
        {"missing file", "$TW " + n + "/nosuch", 1, "textweave: " + q + "'/nosuch': No such file or directory\n"},
        {"missing file among files", "$TW a.txt - " + n + "/nosuch </dev/null", 1,
         "textweave: " + q + "'/nosuch': No such file or directory\n"},
        {"temporary file", "trap '' XFSZ; ulimit -f 100; TMPDIR=" + n + " $TW large.txt large.txt", 1,
         "textweave: temporary file in " + q + ": File too large\n"},
        {"invalid argument", "$TW --columns " + n, 2,
         usage_error("invalid argument " + q + " for '--columns'" + column_values)},
        {"unknown option", "$TW --" + n, 2, usage_error("unknown option '--" + q.substr(1))},
        {"unknown option with an argument", "$TW a.txt --" + n + "=1", 2,
         usage_error("unknown option '--" + q.substr(1))},
        {"output folder without files", "$TW -d " + n, 2, usage_error("no FILE to convert into " + q)},
    };
    for (const message_case& c : cases) {
        SCOPED_TRACE(std::string(c.name) + ": " + c.command);
        run_result r = shell("N=" + shell_word(hostile_name) + "; " + c.command, folder.path());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, c.err);
    }
}

TEST(Program, HelpNamesEveryOption)
{
    run_result r = shell("$TW --help");
    for (const char* option : {"-d, --output-dir=DIR", "-j, --jobs=N", "--columns=characters", "--columns=bytes",
                               "--safe-links", "-h, --help", "--version"})
        EXPECT_NE(r.out.find(option), std::string::npos) << option;
}

TEST(Program, HelpFitsEightyColumns)
{
    run_result r = shell("$TW --help");
    std::size_t start = 0;
    for (std::size_t end; (end = r.out.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LT(end - start, 80u) << r.out.substr(start, end - start);
}

TEST(Program, OperandsAreReadAsCatReadsThem)
{
    // Files that cross input blocks, one ending without a newline so that
    // its last line runs on into the next file, and one with NUL bytes;
    // the temporary file that joins them, or memory where TMPDIR names no
    // folder.
    scratch_folder folder;
    std::string first, second, third;
    for (int i = 0; i < 20000; ++i) {
        first += "Paragraph " + std::to_string(i) + ", with *** words ***\n\n";
        second += "- item " + std::to_string(i) + "\n\n";
        third += i % 7 ? "Name   Value\n----   -----\n" : std::string("text\0gone\n", 10);
    }
    first += "no newline at the end: ";
    spill(folder / "first", first);
    spill(folder / "second", second);
    spill(folder / "third", third);
    run_result cat = shell("cat first second third | $TW", folder.path());
    ASSERT_EQ(cat.status, 0);
    for (const char* command : {"$TW first second third", "$TW first - third <second",
                                "TMPDIR=/nonexistent $TW first - third <second", "$TW first second third third"}) {
        run_result r = shell(command, folder.path());
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.err, "") << command;
        if (std::string(command).find("third third") == std::string::npos)
            EXPECT_TRUE(r.out == cat.out) << command;
        else
            EXPECT_TRUE(r.out == shell("cat first second third third | $TW", folder.path()).out) << command;
    }
}

TEST(Program, WriteThatTakesNothingIsAnError)
{
    // Without the check the program would try again for ever; timeout ends it.
    run_result r = shell("printf 'a\\n' | SHIM_ZERO_WRITE=1 " + preload_shim + " timeout 60 $TW");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: standard output: Input/output error\n");
}

TEST(Program, WriteErrorOnFullDevice)
{
    // A small output fails when it is flushed at the end, a large one while
    // it is being written.
    for (const char* input : {"printf 'a\\n'", "yes 'some words' | head -c 3000000"}) {
        run_result r = shell(std::string(input) + " | " + executable + " 2>&1 >/dev/full");
        EXPECT_EQ(r.status, 1) << input;
        EXPECT_EQ(r.out, "textweave: standard output: No space left on device\n") << input;
    }
}

TEST(Program, WriteErrorOnClosedPipe)
{
    // With SIGPIPE ignored, as some supervisors leave it, writing to a pipe
    // that nobody reads fails with EPIPE.
    std::string status_file = temp_file("status");
    run_result r = shell("trap '' PIPE; yes 'some words' 2>/dev/null | head -c 3000000 | { " + executable + "; echo $? >" +
                         status_file + "; } | true");
    EXPECT_EQ(slurp(status_file.c_str()), "1\n");
    EXPECT_EQ(r.err, "textweave: standard output: Broken pipe\n");
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool caps_memory = false;  // the sanitizer reserves address space of its own
#else
constexpr bool caps_memory = true;
#endif

TEST(Program, TallRowWithAlternatingCellsConverts)
{
    // A body row of 200,000 lines whose first column alternates text and
    // empty slices: 100,000 cell paragraphs, each with a line array of the
    // size it needs.
    std::string input = temp_file("tallrow_in");
    std::string output = temp_file("tallrow_out");
    std::string text = "A   B\n-   -\n";
    for (int i = 0; i < 100000; ++i)
        text += "x   y\n    y\n";
    spill(input, text);

    // 48 MB of address space, for an input of 1.2 MB: the line arrays of a
    // row sized from each paragraph to the row's end would want tens of
    // gigabytes.
    std::string cap = caps_memory ? "ulimit -v 49152; " : "";
    run_result r = shell(cap + executable + " <" + input + " >" + output);
    EXPECT_EQ(r.status, 0) << r.err;
    std::string html = slurp(output.c_str());
    std::string cell_x = "<p>x</p>\n";
    std::size_t count = 0;
    for (std::size_t at = html.find(cell_x); at != std::string::npos; at = html.find(cell_x, at + 1))
        ++count;
    EXPECT_EQ(count, 100000u);
    EXPECT_NE(html.find("<td>\ny y y"), std::string::npos);
}

TEST(Program, OutputToTheInputFileItself)
{
    // All of the input is read before anything is written, even when the
    // output goes to the very file that is read, appended or overwritten,
    // on standard input or as an operand, alone or joined to others.
    scratch_folder folder;
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + "\n\n";
    std::string expected = convert_memory(text).out;
    spill(folder / "empty", "");
    for (std::string command : {"$TW <same >>same", "$TW <same 1<>same", "$TW same >>same", "$TW same 1<>same",
                                "$TW same empty >>same", "$TW empty same 1<>same"}) {
        spill(folder / "same", text);
        run_result r = shell(command, folder.path());
        EXPECT_EQ(r.status, 0) << command;
        std::string after = slurp(folder / "same");
        if (command.find(">>") != std::string::npos)
            EXPECT_TRUE(after == text + expected) << command;
        else
            EXPECT_TRUE(after == expected) << command;
    }
}

}  // namespace

namespace {

// Every end-to-end case of tests/cases through the program, its standard
// input a file holding the case's input; a few runs at a time.
TEST(Program, ConvertsEveryCase)
{
    std::vector<io_case> cases = every_case();
    std::string base = temp_file("case_");
    auto file = [&base](std::size_t i, const char* what) { return base + std::to_string(i) + what; };
    constexpr std::size_t at_once = 4;
    std::vector<pid_t> runs(cases.size());
    auto status_of = [](pid_t pid) {
        int status;
        return waitpid(pid, &status, 0) == pid && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    };
    std::vector<int> statuses(cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) {
        if (i >= at_once)
            statuses[i - at_once] = status_of(runs[i - at_once]);
        spill(file(i, ".in"), cases[i].input);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, file(i, ".in").c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, file(i, ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, file(i, ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        std::vector<std::string> args = program_options(cases[i].options);
        std::vector<char*> argv{const_cast<char*>(executable.c_str())};
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        ASSERT_EQ(posix_spawn(&runs[i], executable.c_str(), &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
    }
    for (std::size_t i = cases.size() >= at_once ? cases.size() - at_once : 0; i < cases.size(); ++i)
        statuses[i] = status_of(runs[i]);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(statuses[i], 0) << cases[i].name;
        EXPECT_EQ(slurp(file(i, ".out").c_str()), cases[i].expected) << cases[i].name;
        EXPECT_EQ(slurp(file(i, ".err").c_str()), "") << cases[i].name;
        for (const char* what : {".in", ".out", ".err"})
            std::remove(file(i, what).c_str());
    }
}

TEST(Program, OutOfMemoryIsReported)
{
    if (!caps_memory)
        GTEST_SKIP() << "no cap on address space under the sanitizers";
    // 100 MB from a pipe, which is read whole, under a cap of 60 MB.
    run_result r = shell("ulimit -v 60000; yes 'some words' | head -c 100000000 | " + executable);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "textweave: out of memory\n");
}

TEST(Program, FileCutShortWhileConvertedIsAReadError)
{
    // The program reads a regular file through once, then again in blocks
    // as it converts it; the shim cuts the file to half its size at the
    // third read of that second reading, whatever the size of a block.
    // What was written by then is the beginning of the output of the file
    // as it first was.
    std::string file = temp_file("shrinking");
    std::string text;
    for (int i = 0; i < 60000; ++i)
        text += "paragraph " + std::to_string(i) + "\n\n";
    spill(file, text);
    std::string whole = converted(file);
    run_result r = shell("SHIM_CUT_INPUT=3:" + std::to_string(text.size() / 2) + ":" + file + " " + preload_shim +
                         " $TW <" + file);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "textweave: standard input: File changed while it was read\n");
    EXPECT_LT(r.out.size(), whole.size());
    EXPECT_TRUE(whole.compare(0, r.out.size(), r.out) == 0) << "not the beginning of the whole file's output";
    std::remove(file.c_str());
}

}  // namespace
