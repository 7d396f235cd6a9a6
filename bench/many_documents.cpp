// SPDX-License-Identifier: MIT
// many_documents: what converting many small documents costs in one process,
// through the library.
//
//   many_documents [-r RUNS] EXPECTED FILE...
//
// Reads all the files into memory, then checks once that their fragments,
// one after another, are the bytes of EXPECTED: what the textweave program
// wrote for the same files in the same order. Then, after one warm-up,
// converts every document RUNS times (default 10) into a write function that
// only counts the bytes, and prints on standard output the medians over the
// runs of the time per document in seconds:
//
//   wall=SECONDS cpu=SECONDS documents=N runs=RUNS
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <time.h>

#include "textweave.h"
#include "timing.h"

namespace {

// Seconds per document of one run.
struct sample {
    double wall;
    double cpu;
};

[[noreturn]] void fail(const char* name, const char* why)
{
    std::fprintf(stderr, "many_documents: %s: %s\n", name, why);
    std::exit(1);
}

std::string read_file(const char* name)
{
    std::FILE* f = std::fopen(name, "rb");
    if (!f)
        fail(name, std::strerror(errno));
    std::string text;
    char block[1 << 16];
    std::size_t n;
    while ((n = std::fread(block, 1, sizeof block, f)) > 0)
        text.append(block, n);
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed)
        fail(name, std::strerror(errno ? errno : EIO));
    return text;
}

int append_bytes(void* context, const char* bytes, size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

int count_bytes(void* context, const char*, size_t length)
{
    *static_cast<std::size_t*>(context) += length;
    return 0;
}

// Converts one document into the given write function; exits on an error.
void convert(const char* name, const std::string& text, textweave_write_fn* write, void* context)
{
    if (textweave_convert(text.data(), text.size(), write, context) != 0)
        fail(name, "the conversion failed");
}

// Exits unless each document's fragment is the next part of expected and
// nothing of expected is left over.
void check_fragments(const std::vector<const char*>& names, const std::vector<std::string>& texts,
                     const std::string& expected, const char* expected_name)
{
    std::size_t at = 0;
    std::string fragment;
    for (std::size_t i = 0; i < texts.size(); ++i) {
        fragment.clear();
        convert(names[i], texts[i], append_bytes, &fragment);
        if (std::string_view(expected).substr(at, fragment.size()) != fragment)
            fail(names[i], "its fragment differs from what the program wrote");
        at += fragment.size();
    }
    if (at != expected.size())
        fail(expected_name, "the program wrote more than the fragments");
}

double clock_seconds(clockid_t clock)
{
    timespec t;
    clock_gettime(clock, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// One conversion of every document; also gives the bytes written.
sample time_run(const std::vector<const char*>& names, const std::vector<std::string>& texts,
                std::size_t& written)
{
    double wall = clock_seconds(CLOCK_MONOTONIC), cpu = clock_seconds(CLOCK_PROCESS_CPUTIME_ID);
    written = 0;
    for (std::size_t i = 0; i < texts.size(); ++i)
        convert(names[i], texts[i], count_bytes, &written);
    double n = double(texts.size());
    return {(clock_seconds(CLOCK_MONOTONIC) - wall) / n, (clock_seconds(CLOCK_PROCESS_CPUTIME_ID) - cpu) / n};
}

int usage()
{
    std::fprintf(stderr, "usage: many_documents [-r RUNS] EXPECTED FILE...\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    int i = 1;
    int runs = runs_option(argc, argv, i);
    if (runs < 1 || argc - i < 2)
        return usage();
    const char* expected_name = argv[i++];
    std::vector<const char*> names(argv + i, argv + argc);

    std::string expected = read_file(expected_name);
    std::vector<std::string> texts;
    for (const char* name : names)
        texts.push_back(read_file(name));
    check_fragments(names, texts, expected, expected_name);

    std::size_t written;
    time_run(names, texts, written);
    std::vector<double> wall, cpu;
    for (int run = 0; run < runs; ++run) {
        sample s = time_run(names, texts, written);
        if (written != expected.size())
            fail(expected_name, "a run wrote another number of bytes");
        wall.push_back(s.wall);
        cpu.push_back(s.cpu);
    }
    std::printf("wall=%.9g cpu=%.9g documents=%zu runs=%d\n", median(wall), median(cpu), texts.size(), runs);
    return 0;
}
