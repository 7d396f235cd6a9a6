// SPDX-License-Identifier: MIT
// The C interface as a program that embeds it uses it: results, errors,
// threads, and memory that runs out.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "harness.h"
#include "textweave.h"

namespace {

int gather(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

std::string converted_text(std::string_view input)
{
    std::string out;
    EXPECT_EQ(textweave_convert(input.data(), input.size(), gather, &out), 0);
    return out;
}

TEST(Library, ToHtmlGivesTheFragmentAndItsLength)
{
    std::string input = doc({"Title", "=====", "", "a & b", "", "- item"});
    std::size_t length = 0;
    char* html = textweave_to_html(input.data(), input.size(), &length);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(std::string(html, length), "<h1>Title</h1>\n<p>a &amp; b</p>\n<ul>\n<li>\nitem</li>\n</ul>\n");
    EXPECT_EQ(html[length], '\0');
    EXPECT_EQ(std::string(html, length), converted_text(input));
    textweave_free(html);

    html = textweave_to_html("", 0, &length);  // no fragment: an empty string
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(length, 0u);
    EXPECT_EQ(html[0], '\0');
    textweave_free(html);
    textweave_free(nullptr);
}

TEST(Library, NulBytesEndTheirLine)
{
    std::string input("ab\0cd\nef\n\0ignored\n\ngh", 22);
    EXPECT_EQ(converted_text(input), "<p>ab ef</p>\n<p>gh</p>\n");
    std::size_t length = 0;
    char* html = textweave_to_html(input.data(), input.size(), &length);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(std::string(html, length), "<p>ab ef</p>\n<p>gh</p>\n");
    textweave_free(html);
}

// Stops after the first block it is given.
struct stopping {
    int calls = 0;
};

int stop_at_once(void* context, const char*, std::size_t)
{
    ++static_cast<stopping*>(context)->calls;
    return 7;
}

TEST(Library, WriteFunctionStopsTheConversion)
{
    std::string input;
    for (int i = 0; i < 200000; ++i)
        input += "paragraph " + std::to_string(i) + "\n\n";
    stopping s;
    EXPECT_EQ(textweave_convert(input.data(), input.size(), stop_at_once, &s), 7);
    EXPECT_EQ(s.calls, 1);

    int fd = file_holding(input);
    s.calls = 0;
    EXPECT_EQ(textweave_convert_fd(fd, 0, stop_at_once, &s), 7);
    EXPECT_EQ(s.calls, 1);
    close(fd);
}

// Kept blocks: the fragment's, each the caller's to free (the sanitizers
// check that each is freed once and with free), across many blocks, a
// paragraph longer than the library's buffer, a file, and a keep function
// that stops.
TEST(Library, KeptBlocksAreTheFragment)
{
    std::string input;
    for (int i = 0; i < 100000; ++i)
        input += "paragraph " + std::to_string(i) + " & more\n\n";
    for (int i = 0; i < 60000; ++i)
        input += "one long paragraph ";
    input += "\n\nTitle\n=====\n\n-item\n";
    std::string want = converted_text(input);
    std::string kept;
    std::vector<std::string> reports;
    auto report = [](void* context, const textweave_diagnostic* d) {
        static_cast<std::vector<std::string>*>(context)->push_back(d->code);
        return 0;
    };
    EXPECT_EQ(textweave_convert_keeping(input.data(), input.size(), 0, keep_block, &kept, report, &reports), 0);
    EXPECT_EQ(kept, want);
    EXPECT_EQ(reports, std::vector<std::string>{"marker-without-space"});

    int fd = file_holding(input);
    kept.clear();
    EXPECT_EQ(textweave_convert_fd_keeping(fd, 0, TEXTWEAVE_SOURCE_LINES, keep_block, &kept, nullptr, nullptr), 0);
    close(fd);
    std::string lined;
    EXPECT_EQ(textweave_convert_with(input.data(), input.size(), TEXTWEAVE_SOURCE_LINES, gather, &lined), 0);
    EXPECT_EQ(kept, lined);

    auto keep_and_stop = [](void* context, char* block, std::size_t) {
        ++*static_cast<int*>(context);
        std::free(block);
        return 7;
    };
    int calls = 0;
    EXPECT_EQ(textweave_convert_keeping(input.data(), input.size(), 0, keep_and_stop, &calls, nullptr, nullptr), 7);
    EXPECT_EQ(calls, 1);

    EXPECT_EQ(textweave_convert_keeping("a", 1, 0, nullptr, nullptr, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_convert_keeping(nullptr, 1, 0, keep_block, &kept, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_convert_keeping("a", 1, 1u << 31, keep_block, &kept, nullptr, nullptr),
              TEXTWEAVE_ERROR_OPTION);
    EXPECT_EQ(textweave_convert_fd_keeping(0, 0, 0, nullptr, nullptr, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT);
    EXPECT_EQ(textweave_convert_fd_keeping(-1, 0, 0, keep_block, &kept, nullptr, nullptr), TEXTWEAVE_ERROR_READ);
}

// Converted while static objects are made, before main: the library needs
// nothing that is made later.
const std::string converted_before_main = [] {
    const char text[] = "a \"quoted\" line of text & more than a vector's bytes\n";
    char* html = textweave_to_html(text, sizeof text - 1, nullptr);
    std::string s = html ? html : "(none)";
    textweave_free(html);
    return s;
}();

TEST(Library, ConvertsBeforeMain)
{
    EXPECT_EQ(converted_before_main, "<p>a &quot;quoted&quot; line of text &amp; more than a vector's bytes</p>\n");
}

TEST(Library, BadDescriptorIsAReadError)
{
    for (int fd : {-1, 12345}) {
        std::string out;
        errno = 0;
        EXPECT_EQ(textweave_convert_fd(fd, 0, gather, &out), TEXTWEAVE_ERROR_READ) << fd;
        EXPECT_EQ(errno, EBADF) << fd;
        EXPECT_EQ(out, "") << fd;
    }
}

// Wrong arguments are errors, whichever entry point they reach, and nothing
// is written for them.
TEST(Library, WrongArgumentsAreErrors)
{
    std::string out;
    int fd = file_holding("a\n");
    struct {
        const char* what;
        int status;
        int expected;
    } cases[] = {
        {"no write function", textweave_convert("a\n", 2, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT},
        {"no write function, with options", textweave_convert_with("a\n", 2, 0, nullptr, nullptr),
         TEXTWEAVE_ERROR_ARGUMENT},
        {"no write function, from a file", textweave_convert_fd(fd, 0, nullptr, nullptr), TEXTWEAVE_ERROR_ARGUMENT},
        {"no text with a length", textweave_convert(nullptr, 1, gather, &out), TEXTWEAVE_ERROR_ARGUMENT},
        {"unknown option", textweave_convert_with("a\n", 2, 1u << 31, gather, &out), TEXTWEAVE_ERROR_OPTION},
        {"unknown option, from a file", textweave_convert_fd_with(fd, 0, 1u << 30, gather, &out),
         TEXTWEAVE_ERROR_OPTION},
        {"unknown flag", textweave_convert_fd(fd, 0xff, gather, &out), TEXTWEAVE_ERROR_OPTION},
        {"no text and no length is an empty text", textweave_convert(nullptr, 0, gather, &out), 0},
        {"every known option",
         textweave_convert_with(nullptr, 0,
                                TEXTWEAVE_CHARACTER_COLUMNS | TEXTWEAVE_SAFE_LINKS | TEXTWEAVE_HEADING_IDS |
                                    TEXTWEAVE_SOURCE_LINES,
                                gather, &out),
         0},
    };
    close(fd);
    for (const auto& c : cases)
        EXPECT_EQ(c.status, c.expected) << c.what;
    EXPECT_EQ(out, "");

    int error = 1;
    EXPECT_EQ(textweave_to_html(nullptr, 1, nullptr), nullptr);
    EXPECT_EQ(textweave_to_html_with("a\n", 2, 1u << 7, nullptr, &error), nullptr);
    EXPECT_EQ(error, TEXTWEAVE_ERROR_OPTION);
    std::size_t length = 1;
    char* html = textweave_to_html_with(nullptr, 0, 0, &length, &error);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(length, 0u);
    textweave_free(html);
}

// Options 0 convert exactly as the functions without options.
TEST(Library, NoOptionsConvertAsVersionOneDid)
{
    std::string input = doc({"Title", "=====", "", "a *** b", "", "- item", "", "x    y", "-    -", "1    2"});
    std::string with;
    ASSERT_EQ(textweave_convert_with(input.data(), input.size(), 0, gather, &with), 0);
    EXPECT_EQ(with, converted_text(input));
    int error = 1;
    std::size_t length = 0;
    char* html = textweave_to_html_with(input.data(), input.size(), 0, &length, &error);
    ASSERT_NE(html, nullptr);
    EXPECT_EQ(std::string(html, length), with);
    textweave_free(html);
}

TEST(Library, EveryErrorHasAMessage)
{
    for (int code : {TEXTWEAVE_ERROR_MEMORY, TEXTWEAVE_ERROR_READ, TEXTWEAVE_ERROR_CHANGED, TEXTWEAVE_ERROR_OPTION,
                     TEXTWEAVE_ERROR_ARGUMENT}) {
        std::string message = textweave_error_message(code);
        EXPECT_NE(message, textweave_error_message(-1000)) << code;
        EXPECT_NE(message, textweave_error_message(7)) << code;
        EXPECT_FALSE(message.empty() || message.back() == '.') << code;
    }
    EXPECT_STREQ(textweave_error_message(TEXTWEAVE_ERROR_CHANGED), "File changed while it was read");
    EXPECT_STREQ(textweave_error_message(TEXTWEAVE_ERROR_SHRANK), textweave_error_message(TEXTWEAVE_ERROR_CHANGED));
    EXPECT_STREQ(textweave_error_message(0), "Success");
}

TEST(Library, VersionComesFromTheBuild)
{
    EXPECT_STREQ(textweave_version(), TEXTWEAVE_VERSION_STRING);
    std::string parts = std::to_string(TEXTWEAVE_VERSION_MAJOR) + "." + std::to_string(TEXTWEAVE_VERSION_MINOR) + "." +
                        std::to_string(TEXTWEAVE_VERSION_PATCH);
    EXPECT_EQ(parts, TEXTWEAVE_VERSION_STRING);
}

// A document of its own for each number: paragraphs, lists, quotes and
// tables whose rows are cut while other threads cut theirs.
std::string document(int n)
{
    std::string s;
    for (int i = 0; i < 40 + n % 17; ++i) {
        switch ((n + i) % 6) {
        case 0: s += "Paragraph " + std::to_string(n) + " of *** strong *** words and ___ a link ___ x.html.\n\n"; break;
        case 1: s += "- item " + std::to_string(i) + "\n\n  1. nested\n\n"; break;
        case 2: s += "    quoted " + std::to_string(n * i) + "\n\n"; break;
        case 3: s += "Name   Value\n----   -----\n" + std::to_string(i) + "      " + std::to_string(n) + "\n\n"; break;
        case 4: s += "Outer header      Other\n----------------  -----\na  b              x\n-  -\n1  2              y\n\n"; break;
        default: s += "Title " + std::to_string(i) + "\n--------\n\n"; break;
        }
    }
    return s;
}

TEST(Library, ThreadsConvertAtOnceAsOneAfterTheOther)
{
    constexpr int documents = 400;
    std::vector<std::string> inputs, alone(documents), together(documents);
    for (int n = 0; n < documents; ++n)
        inputs.push_back(document(n));
    for (int n = 0; n < documents; ++n)
        alone[n] = converted_text(inputs[n]);

    constexpr int threads = 8;
    std::vector<std::thread> workers;
    std::vector<int> failures(threads, 0);
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&, t] {
            for (int n = t; n < documents; n += threads) {
                // Half from memory, half from a file read in blocks.
                if (n % 2) {
                    failures[t] += textweave_convert(inputs[n].data(), inputs[n].size(), gather, &together[n]) != 0;
                } else {
                    int fd = file_holding(inputs[n]);
                    failures[t] += textweave_convert_fd(fd, 0, gather, &together[n]) != 0;
                    close(fd);
                }
            }
        });
    }
    for (std::thread& w : workers)
        w.join();
    for (int t = 0; t < threads; ++t)
        EXPECT_EQ(failures[t], 0);
    for (int n = 0; n < documents; ++n)
        ASSERT_TRUE(together[n] == alone[n]) << "document " << n;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool caps_memory = false;  // the sanitizers reserve address space of their own
#else
constexpr bool caps_memory = true;
#endif

// The bytes of address space the process has mapped.
std::size_t address_space()
{
    std::FILE* f = std::fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return std::size_t(pages) * std::size_t(sysconf(_SC_PAGESIZE));
}

// In a child process whose address space is capped a little above what it
// has mapped, a document that needs far more fails with the memory error,
// and the same process then converts a small one: the host goes on.
TEST(Library, OutOfMemoryIsAnError)
{
    if (!caps_memory)
        GTEST_SKIP() << "no cap on address space under the sanitizers";
    // Every paragraph indented: the document is held whole, with a node and
    // a line array for each paragraph.
    std::string input;
    while (input.size() < 64000000)
        input += "  a paragraph of one line\n\n";
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::size_t cap = address_space() + (std::size_t(24) << 20);
        rlimit limit{cap, cap};
        if (setrlimit(RLIMIT_AS, &limit) != 0)
            _exit(10);
        std::string out;
        int e = textweave_convert(input.data(), input.size(), gather, &out);
        if (e != TEXTWEAVE_ERROR_MEMORY)
            _exit(11);
        if (textweave_to_html(input.data(), input.size(), nullptr) != nullptr)
            _exit(12);
        char* small = textweave_to_html("x\n", 2, nullptr);
        if (!small || std::strcmp(small, "<p>x</p>\n") != 0)
            _exit(13);
        textweave_free(small);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child was ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0) << "10: no cap; 11: no memory error from textweave_convert; "
                                          "12: textweave_to_html gave a result; 13: the small document failed";
}

}  // namespace
