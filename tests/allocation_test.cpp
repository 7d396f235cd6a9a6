// SPDX-License-Identifier: MIT
// Out of memory at every allocation of a conversion: this program's malloc
// fails the Nth allocation alone, or every one from the Nth on, for each N
// that a whole conversion reaches. Each conversion must then give 0 with the
// whole output, or TEXTWEAVE_ERROR_MEMORY with a beginning of it, and the
// process must go on. It replaces the allocator, so it is a program of its
// own, and it does not run where a sanitizer replaces the allocator too.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "textweave.h"

extern "C" void* __libc_malloc(std::size_t n);
extern "C" void* __libc_realloc(void* p, std::size_t n);
extern "C" void* __libc_calloc(std::size_t count, std::size_t n);
extern "C" void* __libc_memalign(std::size_t alignment, std::size_t n);
extern "C" void __libc_free(void* p);

namespace {

// Which allocations fail: none while counting is off.
struct failures {
    bool counting = false;
    bool alone = false;  // only the Nth, or every one from it on
    long failing = 0;    // N, from 1
    long made = 0;       // allocations asked for while counting
    long live = 0;       // blocks allocated and not freed, counting or not
};
failures plan;

bool fails()
{
    if (!plan.counting)
        return false;
    ++plan.made;
    return plan.alone ? plan.made == plan.failing : plan.made >= plan.failing;
}

}  // namespace

extern "C" void* malloc(std::size_t n)
{
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* q = __libc_malloc(n);
    plan.live += q != nullptr;
    return q;
}

extern "C" void* realloc(void* p, std::size_t n)
{
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* q = __libc_realloc(p, n);
    plan.live += !p && q;
    return q;
}

extern "C" void* calloc(std::size_t count, std::size_t n)
{
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* q = __libc_calloc(count, n);
    plan.live += q != nullptr;
    return q;
}

extern "C" void* aligned_alloc(std::size_t alignment, std::size_t n)
{
    if (fails()) {
        errno = ENOMEM;
        return nullptr;
    }
    void* q = __libc_memalign(alignment, n);
    plan.live += q != nullptr;
    return q;
}

extern "C" int posix_memalign(void** p, std::size_t alignment, std::size_t n)
{
    if (fails())
        return ENOMEM;
    *p = __libc_memalign(alignment, n);
    plan.live += *p != nullptr;
    return *p ? 0 : ENOMEM;
}

extern "C" void free(void* p)
{
    plan.live -= p != nullptr;
    __libc_free(p);
}

namespace {

int gather(void* context, const char* bytes, std::size_t length)
{
    static_cast<std::string*>(context)->append(bytes, length);
    return 0;
}

std::string repeated(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

// Documents that take every kind of allocation: pieces that are given
// back, a document held whole, table rows made and given back, tables in
// cells, expanded tabs, a line longer than an input block, markup words.
const std::string documents[] = {
    repeated("A paragraph at the margin, *** with markup *** and a & b.\n\n", 300),
    "- item\n\n" + repeated("  a paragraph of the item\n\n", 300),
    "Name    Value\n----    -----\n\n" + repeated("foo     1\n\n", 200) +
        "Outer header      Other\n----------------  -----\na  b              x\n-  -\n1  2              y\n",
    repeated("\tTabbed\tline\n", 50) + "\n" + std::string(200000, 'x') + "\n",
    // Near misses, told as diagnostics.
    repeated("Title\n====\n\n-item *x* **b** \x01 z\n\nName   Value\nlong header\n----   -----\n\n", 100),
};

int failed = 0;

void fail(const char* what, std::size_t document, long n, bool alone)
{
    std::printf("document %zu, %s allocation %ld: %s\n", document, alone ? "only" : "from", n, what);
    ++failed;
}

// Converts document d with the plan's failures; checks the result against
// the whole output.
void convert_failing(std::size_t d, const std::string& whole)
{
    std::string out;
    plan.made = 0;
    plan.counting = true;
    int e = textweave_convert(documents[d].data(), documents[d].size(), gather, &out);
    plan.counting = false;
    if (e == 0 && out != whole)
        fail("succeeded with other output", d, plan.failing, plan.alone);
    else if (e == TEXTWEAVE_ERROR_MEMORY && whole.compare(0, out.size(), out) != 0)
        fail("wrote what is no beginning of the output", d, plan.failing, plan.alone);
    else if (e != 0 && e != TEXTWEAVE_ERROR_MEMORY)
        fail("gave another error", d, plan.failing, plan.alone);

    plan.made = 0;
    plan.counting = true;
    std::size_t length = 0;
    char* html = textweave_to_html(documents[d].data(), documents[d].size(), &length);
    plan.counting = false;
    if (html && std::string(html, length) != whole)
        fail("textweave_to_html gave other output", d, plan.failing, plan.alone);
    textweave_free(html);
}

// What a conversion with diagnostics gave: its fragment, the blocks it
// kept (freed here), and its diagnostics' places and codes.
struct told {
    std::string out;
    std::string reports;
};

// The callbacks' own allocations, which are not the library's, never fail.
struct not_counting {
    bool was = plan.counting;
    not_counting() { plan.counting = false; }
    ~not_counting() { plan.counting = was; }
};

int keep(void* context, char* block, std::size_t length)
{
    not_counting callback;
    static_cast<told*>(context)->out.append(block, length);
    free(block);
    return 0;
}

int write_told(void* context, const char* bytes, std::size_t length)
{
    not_counting callback;
    static_cast<told*>(context)->out.append(bytes, length);
    return 0;
}

int report(void* context, const textweave_diagnostic* d)
{
    not_counting callback;
    auto& t = *static_cast<told*>(context);
    t.reports += std::to_string(d->line) + ":" + std::to_string(d->column) + " " + d->code + "\n";
    return 0;
}

// The ways of converting with diagnostics: reporting while writing, only
// checking, and keeping the blocks.
int convert_telling(int way, const std::string& text, told& t)
{
    if (way == 0)
        return textweave_convert_reporting(text.data(), text.size(), 0, write_told, &t, report, &t);
    if (way == 1)
        return textweave_check(text.data(), text.size(), 0, report, &t);
    return textweave_convert_keeping(text.data(), text.size(), 0, keep, &t, report, &t);
}

// Converts document d the given way with the plan's failures: what was
// written and told is the whole or, out of memory, a beginning of it, and
// every block is given back.
void convert_telling_failing(std::size_t d, int way, const told& whole)
{
    static constexpr const char* ways[] = {"reporting", "checking", "keeping"};
    long live = plan.live;
    const char* wrong = nullptr;
    {
        told t;
        plan.made = 0;
        plan.counting = true;
        int e = convert_telling(way, documents[d], t);
        plan.counting = false;
        if (e == 0 && (t.out != whole.out || t.reports != whole.reports))
            wrong = "succeeded with other output or diagnostics";
        else if (e == TEXTWEAVE_ERROR_MEMORY && (whole.out.compare(0, t.out.size(), t.out) != 0 ||
                                                 whole.reports.compare(0, t.reports.size(), t.reports) != 0))
            wrong = "wrote or told what is no beginning";
        else if (e != 0 && e != TEXTWEAVE_ERROR_MEMORY)
            wrong = "gave another error";
    }
    if (!wrong && plan.live != live)
        wrong = "did not give back all it took";
    if (wrong)
        fail((std::string(ways[way]) + ": " + wrong).c_str(), d, plan.failing, plan.alone);
}

}  // namespace

int main()
{
    long tried = 0;
    for (std::size_t d = 0; d < std::size(documents); ++d) {
        std::string whole;
        plan = {};
        plan.counting = true;
        plan.failing = -1;
        plan.alone = true;
        int e = textweave_convert(documents[d].data(), documents[d].size(), gather, &whole);
        plan.counting = false;
        long allocations = plan.made;
        if (e != 0)
            fail("failed with no failure", d, 0, true);
        for (bool alone : {true, false}) {
            for (long n = 1; n <= allocations + 1; ++n) {
                plan.alone = alone;
                plan.failing = n;
                convert_failing(d, whole);
                ++tried;
            }
        }
    }
    for (std::size_t d = 0; d < std::size(documents); ++d) {
        for (int way = 0; way < 3; ++way) {
            told whole;
            plan.made = 0;
            plan.counting = true;
            plan.alone = true;
            plan.failing = -1;
            int e = convert_telling(way, documents[d], whole);
            plan.counting = false;
            long allocations = plan.made;
            if (e != 0)
                fail("failed with no failure", d, 0, true);
            for (bool alone : {true, false}) {
                for (long n = 1; n <= allocations + 1; ++n) {
                    plan.alone = alone;
                    plan.failing = n;
                    convert_telling_failing(d, way, whole);
                    ++tried;
                }
            }
        }
    }
    std::printf("%ld conversions with an allocation failing, %d wrong\n", tried, failed);
    return failed ? 1 : 0;
}
