// SPDX-License-Identifier: MIT
// The program as users run it: status, messages, and read and write errors.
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

namespace {

struct run_result {
    int status;
    std::string out;
    std::string err;
};

std::string slurp(const char* path)
{
    std::string s;
    if (std::FILE* f = std::fopen(path, "rb")) {
        char buf[4096];
        std::size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0)
            s.append(buf, n);
        std::fclose(f);
    }
    return s;
}

const std::string executable = TEXTWEAVE_EXECUTABLE;
// Files of this process's own, as tests may run side by side.
std::string temp_file(const char* what)
{
    return testing::TempDir() + "textweave_" + std::to_string(getpid()) + "_" + what;
}

const std::string out_file = temp_file("out");
const std::string err_file = temp_file("err");

// Runs a shell script whose standard output and error are kept, and gives
// its exit status.
run_result shell(const std::string& script)
{
    std::string command = "(" + script + ") >" + out_file + " 2>" + err_file;
    int status = std::system(command.c_str());
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, slurp(out_file.c_str()), slurp(err_file.c_str())};
}

TEST(Program, EmptyInput)
{
    run_result r = shell(executable + " </dev/null");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
}

TEST(Program, ArgumentsChangeNothing)
{
    std::string input = "printf 'Title\\n=====\\n\\n- a\\n' | ";
    run_result plain = shell(input + executable);
    run_result with_arguments = shell(input + executable + " --help -x nosuchfile");
    EXPECT_EQ(plain.status, 0);
    EXPECT_EQ(plain.out, "<h1>Title</h1>\n<ul>\n<li>\na</li>\n</ul>\n");
    EXPECT_EQ(with_arguments.status, 0);
    EXPECT_EQ(with_arguments.out, plain.out);
    EXPECT_EQ(with_arguments.err, "");
}

TEST(Program, ReadErrorOnDirectory)
{
    run_result r = shell(executable + " </");
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "textweave: standard input: Is a directory\n");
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
    shell("trap '' PIPE; yes 'some words' 2>/dev/null | head -c 3000000 | { " + executable + "; echo $? >" + status_file + "; } | true");
    EXPECT_EQ(slurp(status_file.c_str()), "1\n");
    EXPECT_EQ(slurp(err_file.c_str()), "textweave: standard output: Broken pipe\n");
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
    std::FILE* f = std::fopen(input.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);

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
    // output goes to the very file that is read, appended or overwritten.
    std::string file = temp_file("same");
    std::string text;
    for (int i = 0; i < 100000; ++i)
        text += std::to_string(i) + "\n\n";
    std::string expected = convert_memory(text).out;
    for (const char* redirection : {" >>", " 1<>"}) {
        std::FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
        run_result r = shell(executable + " <" + file + redirection + file);
        EXPECT_EQ(r.status, 0) << redirection;
        std::string after = slurp(file.c_str());
        if (std::string(redirection) == " >>")
            EXPECT_TRUE(after == text + expected) << redirection;
        else
            EXPECT_TRUE(after == expected) << redirection;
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
        std::FILE* f = std::fopen(file(i, ".in").c_str(), "wb");
        std::fwrite(cases[i].input.data(), 1, cases[i].input.size(), f);
        std::fclose(f);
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
    // The output fills the pipe, so the program waits while the file is
    // cut; reading on, it finds the file shorter than it was.
    std::string file = temp_file("shrinking");
    std::string status_file = temp_file("shrinking_status");
    shell("awk 'BEGIN { for (i = 0; i < 2000000; i++) print \"paragraph \" i \"\\n\" }' >" + file);
    run_result r = shell("( " + executable + " <" + file + "; echo $? >" + status_file + " ) | { sleep 1; truncate -s 1000000 " +
          file + "; cat >/dev/null; }");
    EXPECT_EQ(slurp(status_file.c_str()), "1\n");
    EXPECT_EQ(r.err, "textweave: standard input: File changed while it was read\n");
    std::remove(file.c_str());
    std::remove(status_file.c_str());
}

}  // namespace
