// SPDX-License-Identifier: MIT
// in_process: the time per document of converters in one process, one call
// a document, over all the documents and by their size.
//
//   in_process [-r RUNS] [-c CONVERTER]... FILE...
//   in_process -l
//
// Reads all the files into memory. After one warm-up round, RUNS rounds
// (default 10) follow, in each of which every converter in turn converts
// every document once, each call timed on its own, so that a change in the
// machine's load falls on all of them alike. The converters are textweave
// (textweave_convert, into a write function that counts the bytes) and,
// where the build found them, md4c (md_html, CommonMark, into a function
// that counts the bytes) and cmark (cmark_markdown_to_html, the string it
// makes freed in the call); -c picks some of them, in its order, and -l
// lists those built in. For each converter and class of size, one line
// goes to standard output, with the medians over the rounds of the time per
// document in seconds and of the rate in MB/s (10^6 bytes):
//
//   converter=NAME class=CLASS documents=N bytes=B per_document=SECONDS rate=MBPS runs=RUNS
//
// The classes are "all", then "under-4k", "4k-16k", "16k-64k" and
// "64k-up" (1 KB = 1,000 bytes; a class holds its lower bound); a class
// without documents is left out.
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

#if TEXTWEAVE_BENCH_MD4C
#include <md4c-html.h>
#endif
#if TEXTWEAVE_BENCH_CMARK
#include <cmark.h>
#endif

namespace {

[[noreturn]] void fail(const char* name, const char* why)
{
    std::fprintf(stderr, "in_process: %s: %s\n", name, why);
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

int count_bytes(void* context, const char*, size_t length)
{
    *static_cast<std::size_t*>(context) += length;
    return 0;
}

// One conversion of text; gives the bytes of HTML made, or exits.
std::size_t with_textweave(const char* name, const std::string& text)
{
    std::size_t written = 0;
    if (textweave_convert(text.data(), text.size(), count_bytes, &written) != 0)
        fail(name, "textweave's conversion failed");
    return written;
}

#if TEXTWEAVE_BENCH_MD4C
void count_md4c(const MD_CHAR*, MD_SIZE length, void* context)
{
    *static_cast<std::size_t*>(context) += length;
}

std::size_t with_md4c(const char* name, const std::string& text)
{
    std::size_t written = 0;
    if (md_html(text.data(), MD_SIZE(text.size()), count_md4c, &written, 0, 0) != 0)
        fail(name, "md4c's conversion failed");
    return written;
}
#endif

#if TEXTWEAVE_BENCH_CMARK
std::size_t with_cmark(const char* name, const std::string& text)
{
    char* html = cmark_markdown_to_html(text.data(), text.size(), CMARK_OPT_DEFAULT);
    if (!html)
        fail(name, "cmark's conversion failed");
    std::size_t written = std::strlen(html);
    std::free(html);
    return written;
}
#endif

struct converter {
    const char* name;
    std::size_t (*convert)(const char* name, const std::string& text);
};

const converter built_in[] = {
    {"textweave", with_textweave},
#if TEXTWEAVE_BENCH_MD4C
    {"md4c", with_md4c},
#endif
#if TEXTWEAVE_BENCH_CMARK
    {"cmark", with_cmark},
#endif
};

const converter* find_converter(std::string_view name)
{
    for (const converter& c : built_in)
        if (name == c.name)
            return &c;
    return nullptr;
}

// The classes of size, by their lower bounds in bytes; a document belongs
// to the last class whose bound it reaches.
struct size_class {
    const char* name;
    std::size_t from;
};
constexpr size_class classes[] = {{"under-4k", 0}, {"4k-16k", 4000}, {"16k-64k", 16000}, {"64k-up", 64000}};
constexpr std::size_t nclasses = sizeof classes / sizeof classes[0];

std::size_t class_of(std::size_t bytes)
{
    std::size_t k = 0;
    while (k + 1 < nclasses && bytes >= classes[k + 1].from)
        ++k;
    return k;
}

double wall_seconds()
{
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

// The seconds that one round of a converter spent on the documents of each
// class; the last entry is all of them.
std::vector<double> time_round(const converter& c, const std::vector<const char*>& names,
                               const std::vector<std::string>& texts, const std::vector<std::size_t>& kind)
{
    std::vector<double> seconds(nclasses + 1, 0.0);
    for (std::size_t i = 0; i < texts.size(); ++i) {
        double start = wall_seconds();
        c.convert(names[i], texts[i]);
        double elapsed = wall_seconds() - start;
        seconds[kind[i]] += elapsed;
        seconds[nclasses] += elapsed;
    }
    return seconds;
}

void print_class(const char* converter_name, const char* class_name, std::size_t documents, std::size_t bytes,
                 const std::vector<double>& seconds, int runs)
{
    std::vector<double> per_document, rate;
    for (double s : seconds) {
        per_document.push_back(s / double(documents));
        rate.push_back(double(bytes) / 1e6 / s);
    }
    std::printf("converter=%s class=%s documents=%zu bytes=%zu per_document=%.9g rate=%.6g runs=%d\n", converter_name,
                class_name, documents, bytes, median(per_document), median(rate), runs);
}

int usage()
{
    std::fprintf(stderr, "usage: in_process [-r RUNS] [-c CONVERTER]... FILE...\n       in_process -l\n");
    return 2;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && std::string_view(argv[1]) == "-l") {
        for (const converter& c : built_in)
            std::printf("%s\n", c.name);
        return 0;
    }
    int i = 1;
    int runs = runs_option(argc, argv, i);
    std::vector<const converter*> chosen;
    while (i + 1 < argc && std::string_view(argv[i]) == "-c") {
        const converter* c = find_converter(argv[i + 1]);
        if (!c) {
            std::fprintf(stderr, "in_process: %s: not a converter of this build (in_process -l lists them)\n",
                         argv[i + 1]);
            return 2;
        }
        chosen.push_back(c);
        i += 2;
    }
    if (runs < 1 || i >= argc)
        return usage();
    if (chosen.empty())
        for (const converter& c : built_in)
            chosen.push_back(&c);

    std::vector<const char*> names(argv + i, argv + argc);
    std::vector<std::string> texts;
    std::vector<std::size_t> kind, count(nclasses + 1, 0), bytes(nclasses + 1, 0);
    for (const char* name : names) {
        texts.push_back(read_file(name));
        std::size_t k = class_of(texts.back().size());
        kind.push_back(k);
        for (std::size_t slot : {k, nclasses}) {
            ++count[slot];
            bytes[slot] += texts.back().size();
        }
    }

    for (const converter* c : chosen)
        time_round(*c, names, texts, kind);
    // seconds[c][k]: converter c's time on class k, one entry a round.
    std::vector<std::vector<std::vector<double>>> seconds(chosen.size(),
                                                          std::vector<std::vector<double>>(nclasses + 1));
    for (int run = 0; run < runs; ++run)
        for (std::size_t c = 0; c < chosen.size(); ++c) {
            std::vector<double> round = time_round(*chosen[c], names, texts, kind);
            for (std::size_t k = 0; k <= nclasses; ++k)
                seconds[c][k].push_back(round[k]);
        }

    for (std::size_t c = 0; c < chosen.size(); ++c) {
        print_class(chosen[c]->name, "all", count[nclasses], bytes[nclasses], seconds[c][nclasses], runs);
        for (std::size_t k = 0; k < nclasses; ++k)
            if (count[k])
                print_class(chosen[c]->name, classes[k].name, count[k], bytes[k], seconds[c][k], runs);
    }
    return 0;
}
