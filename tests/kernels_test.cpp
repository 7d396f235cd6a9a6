// SPDX-License-Identifier: MIT
// The byte kernels held to their scalar versions: every short string over
// the bytes that they tell apart, and random strings of every length up to
// 100 at every offset from a 32-byte boundary. The slack around each string
// holds bytes that would change the result if a kernel took them in, so
// that a lane too many or too few at the end of a vector shows.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include <sanitizer/asan_interface.h>

#include <gtest/gtest.h>

#include "base/kernels.h"
#include "random_numbers.h"

namespace {

using testing::AssertionFailure;
using testing::AssertionResult;
using testing::AssertionSuccess;

// n bytes of text at offset bytes past a 32-byte boundary, with the slack
// that the kernels may read: the byte before the text and widest_vector
// bytes after it. The memory ends where the slack does, and the memory
// before the slack is poisoned for AddressSanitizer (as far as its 8-byte
// granules allow), so that a read past either is reported. Beside it, a
// table of n + widest_vector blanks for fits_blank, which ends the same way.
struct placed_text {
    std::size_t n;
    std::size_t offset;
    std::size_t size;
    unsigned char* memory;
    unsigned char* s;
    std::vector<unsigned char> blank;
    unsigned char mark = 1;  // what blank holds where it is not 0

    placed_text(std::size_t length, std::size_t at)
        : n(length),
          offset(at),
          size(widest_vector + at + length + widest_vector),
          memory(static_cast<unsigned char*>(::operator new(size, std::align_val_t(widest_vector)))),
          s(memory + widest_vector + at),
          blank(length + widest_vector)
    {
        ASAN_POISON_MEMORY_REGION(memory, widest_vector + at - 1);
    }
    ~placed_text()
    {
        ASAN_UNPOISON_MEMORY_REGION(memory, widest_vector + offset - 1);
        ::operator delete(memory, std::align_val_t(widest_vector));
    }
    placed_text(const placed_text&) = delete;
    placed_text& operator=(const placed_text&) = delete;

    const char* chars() const { return reinterpret_cast<const char*>(s); }
};

// Bytes that some kernel counts: dashes and spaces make separators, the
// reserved bytes and line ends are escaped, and the markup characters set
// the markup flag.
constexpr std::string_view counted_bytes = "- &*\"\n<>a\\/#|_";

// Bytes for the slack: the byte before a text and the widest_vector bytes
// after it. Those after are each one kind of byte that some kernel counts,
// or a mix of them; the one before is any of them.
struct slack_filling {
    unsigned char before;
    unsigned char after[widest_vector];
};

const std::vector<slack_filling>& slack_fillings()
{
    static const std::vector<slack_filling> fillings = [] {
        static constexpr std::string_view kinds[] = {"-", " ", "&", "*", "\"", "\n", "text", "_|#", ""};
        random_numbers r{0};
        std::vector<slack_filling> f(64);
        for (std::size_t k = 0; k < f.size(); ++k) {
            std::string_view kind = kinds[k % std::size(kinds)];
            f[k].before = r.pick(counted_bytes);
            for (std::size_t i = 0; i < widest_vector; ++i)
                f[k].after[i] = kind.empty() ? r.pick(counted_bytes) : static_cast<unsigned char>(kind[i % kind.size()]);
        }
        return f;
    }();
    return fillings;
}

// Fills the slack of t with bytes that would change some kernel's result, of
// another kind from case to case, and picks the value that stands for a
// blank, in its slack too.
void fill_slack(placed_text& t, random_numbers& r)
{
    static constexpr unsigned char marks[] = {1, 0x80, 0xff};
    const std::vector<slack_filling>& fillings = slack_fillings();
    std::uint64_t choice = r.next();
    const slack_filling& f = fillings[choice % fillings.size()];
    t.s[-1] = f.before;
    std::memcpy(t.s + t.n, f.after, widest_vector);
    t.mark = marks[(choice >> 32) % std::size(marks)];
    std::memset(t.blank.data() + t.n, t.mark, widest_vector);
}

bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\n';
}

// Whether escape_text takes the text: it neither begins nor ends with a
// space or a line end.
bool escapable(const placed_text& t)
{
    return t.n == 0 || (!is_blank(t.s[0]) && !is_blank(t.s[t.n - 1]));
}

// Bytes as they would be written in a C string.
std::string shown(const unsigned char* s, std::size_t n)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += {'\\', char(c)};
        else if (c >= 0x20 && c < 0x7f)
            out += char(c);
        else
            out += {'\\', 'x', hex[c >> 4], hex[c & 15]};
    }
    return out;
}

std::string shown(const char* s, std::size_t n)
{
    return shown(reinterpret_cast<const unsigned char*>(s), n);
}

std::string described(const placed_text& t)
{
    return "text \"" + shown(t.s, t.n) + "\" (" + std::to_string(t.n) + " bytes at offset " +
           std::to_string(t.offset) + "), byte before \"" + shown(t.s - 1, 1) + "\", slack after \"" +
           shown(t.s + t.n, widest_vector) + "\"";
}

// Which texts a check takes: all; those that escaping takes; or, for the
// search of markup words, texts over the bytes that make them up.
enum class texts { all, escapable, markup };

// Every string of 0 to 6 bytes over the bytes that the kernels tell apart,
// with slack that varies from string to string (the other markup
// characters and '>' come in the random strings); for markup, every string
// of 0 to 7 bytes over those of tokens and address prefixes.
template <class Check>
void on_every_short_string(texts which, Check check)
{
    std::string_view alphabet = which == texts::markup ? "*/: a" : "a \n&\"<*-";
    std::size_t longest = which == texts::markup ? 7 : 6;
    random_numbers r{1};
    for (std::size_t n = 0; n <= longest; ++n) {
        placed_text t(n, 0);
        std::size_t count = 1;
        for (std::size_t i = 0; i < n; ++i)
            count *= alphabet.size();
        for (std::size_t number = 0; number < count; ++number) {
            for (std::size_t i = 0, digits = number; i < n; ++i, digits /= alphabet.size())
                t.s[i] = static_cast<unsigned char>(alphabet[digits % alphabet.size()]);
            if (which == texts::escapable && !escapable(t))
                continue;
            fill_slack(t, r);
            ASSERT_TRUE(check(t)) << described(t);
        }
    }
}

// A position in a text of n bytes (n > 0) where a byte makes a difference:
// the first, the last, one at the edge of a vector, or any.
std::size_t telling_position(std::size_t n, random_numbers& r)
{
    static constexpr std::size_t edges[] = {15, 16, 31, 32, 47, 48, 63, 64, 95, 96};
    switch (r.below(4)) {
    case 0:
        return 0;
    case 1:
        return n - 1;
    case 2: {
        std::size_t edge = edges[r.below(std::size(edges))];
        return edge < n ? edge : n - 1;
    }
    default:
        return r.below(n);
    }
}

// The kinds of random text: text with entities, runs of spaces and line
// ends but no markup character; the same with one markup character; dashes
// and spaces; dashes with one other byte; pieces of markup words.
enum class shape { prose, prose_with_markup, separator, dashes_with_one, markup_words };
constexpr shape shapes[] = {shape::prose, shape::prose_with_markup, shape::separator, shape::dashes_with_one,
                            shape::markup_words};

void make_text(placed_text& t, shape kind, random_numbers& r)
{
    static constexpr std::string_view prose = "aab  \n\n&\"<>-.\xc3\xa9";
    for (std::size_t i = 0; i < t.n; ++i) {
        switch (kind) {
        case shape::prose:
        case shape::prose_with_markup:
            t.s[i] = r.pick(prose);
            break;
        case shape::separator:
            t.s[i] = r.pick("- ");
            break;
        case shape::dashes_with_one:
            t.s[i] = '-';
            break;
        case shape::markup_words:
            break;
        }
    }
    if (kind == shape::markup_words) {
        // Words and pieces of them, most of which are no markup word.
        static constexpr std::string_view pieces[] = {"***", "///", "|||", "___", "###", "\\\\\\", "//", "**",
                                                      "://", ":/", "http://", "a/b", "x", " ", "\n", ":"};
        for (std::size_t i = 0; i < t.n;) {
            std::string_view piece = pieces[r.below(std::size(pieces))];
            for (std::size_t k = 0; k < piece.size() && i < t.n; ++k)
                t.s[i++] = static_cast<unsigned char>(piece[k]);
        }
        return;
    }
    if (t.n == 0)
        return;
    if (kind == shape::prose_with_markup)
        t.s[telling_position(t.n, r)] = r.pick(markup_characters);
    else if (kind == shape::dashes_with_one)
        t.s[telling_position(t.n, r)] = r.pick("    a*&\n\xe9");
}

// escape_text takes no text that begins or ends with a blank: such ends
// become letters.
void make_escapable(placed_text& t)
{
    if (t.n == 0)
        return;
    if (is_blank(t.s[0]))
        t.s[0] = 'x';
    if (is_blank(t.s[t.n - 1]))
        t.s[t.n - 1] = 'y';
}

// Random texts of every shape, of every length from 0 to 100, at every
// offset from a 32-byte boundary.
template <class Check>
void on_random_strings(texts which, Check check)
{
    random_numbers r{2};
    for (std::size_t n = 0; n <= 100; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; ++offset) {
            placed_text t(n, offset);
            for (shape kind : shapes) {
                make_text(t, kind, r);
                if (which == texts::escapable)
                    make_escapable(t);
                fill_slack(t, r);
                ASSERT_TRUE(check(t)) << described(t);
            }
        }
    }
}

using escape_function = char* (*)(const unsigned char* s, std::size_t n, char* o, bool& markup);

// The escaping that the writer does inline for texts of at most 16 bytes.
char* escape_text_in_narrow(const unsigned char* s, std::size_t n, char* o, bool& markup)
{
    return escape_text_in<narrow_vector>(s, n, o, markup);
}

struct escape_version {
    const char* name;
    escape_function escape;
    std::size_t longest;  // the longest text it is given
};

// The versions of the kernels for one width of vector.
struct version {
    const char* name;
    bool wide;
    std::vector<escape_version> escapes;
    const char* (*find_markup_word)(const char* p, const char* e);
    std::size_t (*escaped_length)(const char* s, std::size_t n);
    bool (*is_separator_candidate)(const char* s, std::size_t n);
    bool (*fits_blank)(const char* s, std::size_t n, const unsigned char* blank);
    void (*clear_blank_under_text)(unsigned char* blank, const char* s, std::size_t n);
    bool (*spaces_are_blank)(const char* s, std::size_t n, const unsigned char* blank);
    bool (*has_high_byte)(const char* s, std::size_t n);
    fit (*fits_blank_ascii)(const char* s, std::size_t n, const unsigned char* blank);
    std::size_t (*find_control)(const char* s, std::size_t n);
};

void PrintTo(const version& v, std::ostream* os)
{
    *os << v.name;
}

class KernelVersions : public testing::TestWithParam<version> {
protected:
    // Bytes before the output and past the room after it, which escaping
    // leaves as they are.
    static constexpr std::size_t guard = 32;
    static constexpr char guard_byte = char(0xa5);
    const std::vector<char> guards = std::vector<char>(guard, guard_byte);
    std::vector<char> expected = std::vector<char>(longest_entity * 100 + escape_overrun);
    std::vector<char> out = std::vector<char>(guard + longest_entity * 100 + escape_overrun + guard, guard_byte);
    random_numbers r{4};

    void SetUp() override
    {
        if (GetParam().wide && !processor_runs_wide_vectors())
            GTEST_SKIP() << "this processor cannot run the _wide versions: they are not tested";
    }

    // The escaped text, the markup flag, and the bytes outside the output
    // and the room past it that escaping may use, for each version, the flag
    // false or true before, from call to call.
    AssertionResult escapes_alike(const placed_text& t)
    {
        bool markup = false;
        std::size_t length = std::size_t(escape_text_scalar(t.s, t.n, expected.data(), markup) - expected.data());
        std::string_view want(expected.data(), length);
        char* o = out.data() + guard;
        char* after = o + length + escape_overrun;
        for (const escape_version& v : GetParam().escapes) {
            if (t.n > v.longest)
                continue;
            bool before = r.next() & 1;
            std::memset(after, guard_byte, guard);
            bool found = before;
            char* end = v.escape(t.s, t.n, o, found);
            std::string_view got(o, std::size_t(end - o));
            if (got != want)
                return AssertionFailure() << v.name << " wrote \"" << shown(got.data(), got.size())
                                          << "\", escape_text_scalar \"" << shown(want.data(), want.size()) << "\"";
            if (found != (markup || before))
                return AssertionFailure() << v.name << " set the markup flag to " << found << " from " << before
                                          << ", escape_text_scalar to " << (markup || before);
            if (!untouched(out.data()) || !untouched(after))
                return AssertionFailure() << v.name << " wrote before its output or past the "
                                          << escape_overrun << " bytes of room after it";
        }
        return AssertionSuccess();
    }

    // Whether the guard bytes at p hold what they were given.
    bool untouched(const char* p) const
    {
        return std::memcmp(p, guards.data(), guard) == 0;
    }

    AssertionResult finds_markup_alike(const placed_text& t)
    {
        const char* p = t.chars();
        std::ptrdiff_t got = GetParam().find_markup_word(p, p + t.n) - p;
        std::ptrdiff_t want = find_markup_word_scalar(p, p + t.n) - p;
        if (got != want)
            return AssertionFailure() << "find_markup_word found " << got << ", find_markup_word_scalar " << want;
        return AssertionSuccess();
    }

    AssertionResult measures_escaping_alike(const placed_text& t)
    {
        std::size_t got = GetParam().escaped_length(t.chars(), t.n);
        std::size_t want = escaped_length_scalar(t.chars(), t.n);
        if (got != want)
            return AssertionFailure() << "escaped_length gave " << got << ", escaped_length_scalar " << want;
        return AssertionSuccess();
    }

    AssertionResult sees_separators_alike(const placed_text& t)
    {
        bool got = GetParam().is_separator_candidate(t.chars(), t.n);
        bool want = is_separator_candidate_scalar(t.chars(), t.n);
        if (got != want)
            return AssertionFailure() << "is_separator_candidate gave " << got << ", is_separator_candidate_scalar "
                                      << want;
        return AssertionSuccess();
    }

    // Blanks where the text has its spaces, so that it fits; then the same
    // with one byte that is no space on a blank, so that it does not: the
    // last byte, one anywhere, and in texts longer than a narrow vector the
    // first and last lane of each 16.
    AssertionResult fits_blanks_alike(placed_text& t)
    {
        for (std::size_t i = 0; i < t.n; ++i)
            t.blank[i] = t.s[i] == ' ' ? t.mark : 0;
        if (AssertionResult same = fits_blank_alike(t); !same)
            return same;
        std::size_t anywhere = t.n ? r.below(t.n) : 0;
        for (std::size_t i = 0; i < t.n; ++i) {
            bool edge = t.n > sizeof(narrow_vector) && (i % 16 == 0 || i % 16 == 15);
            if (t.s[i] == ' ' || !(edge || i == anywhere || i == t.n - 1))
                continue;
            t.blank[i] = t.mark;
            if (AssertionResult same = fits_blank_alike(t); !same)
                return same;
            t.blank[i] = 0;
        }
        return AssertionSuccess();
    }

    AssertionResult fits_blank_alike(const placed_text& t)
    {
        bool got = GetParam().fits_blank(t.chars(), t.n, t.blank.data());
        bool want = fits_blank_scalar(t.chars(), t.n, t.blank.data());
        fit got_ascii = GetParam().fits_blank_ascii(t.chars(), t.n, t.blank.data());
        fit want_ascii = fits_blank_ascii_scalar(t.chars(), t.n, t.blank.data());
        if (got != want || got_ascii != want_ascii) {
            std::string blanks;
            for (std::size_t i = 0; i < t.n; ++i)
                blanks += t.blank[i] ? '1' : '0';
            return AssertionFailure() << "fits_blank gave " << got << ", fits_blank_scalar " << want
                                      << "; fits_blank_ascii " << int(got_ascii) << ", fits_blank_ascii_scalar "
                                      << int(want_ascii) << "; on blanks " << blanks << " (then " << int(t.mark)
                                      << ")";
        }
        return AssertionSuccess();
    }

    // Blanks of random marks over the text and over the slack after it:
    // every version leaves the same, the slack as it was.
    AssertionResult clears_blanks_alike(placed_text& t)
    {
        for (unsigned char& b : t.blank)
            b = r.below(4) ? t.mark : 0;
        std::vector<unsigned char> want = t.blank, got = t.blank;
        clear_blank_under_text_scalar(want.data(), t.chars(), t.n);
        GetParam().clear_blank_under_text(got.data(), t.chars(), t.n);
        for (std::size_t i = 0; i < got.size(); ++i)
            if (got[i] != want[i])
                return AssertionFailure() << "clear_blank_under_text left " << int(got[i]) << " at " << i
                                          << ", clear_blank_under_text_scalar " << int(want[i]);
        return AssertionSuccess();
    }

    // Blanks under every space, so that the spaces are blank; then the same
    // with one space off a blank: the last byte, one anywhere, and in texts
    // longer than a narrow vector the first and last lane of each 16.
    AssertionResult sees_blank_spaces_alike(placed_text& t)
    {
        for (std::size_t i = 0; i < t.n; ++i)
            t.blank[i] = t.s[i] == ' ' ? t.mark : 0;
        // Past the text, no blank at times: a space read from the slack
        // would then count.
        if (r.next() & 1)
            std::fill(t.blank.begin() + std::ptrdiff_t(t.n), t.blank.end(), 0);
        if (AssertionResult same = spaces_blank_alike(t); !same)
            return same;
        std::size_t anywhere = t.n ? r.below(t.n) : 0;
        for (std::size_t i = 0; i < t.n; ++i) {
            bool edge = t.n > sizeof(narrow_vector) && (i % 16 == 0 || i % 16 == 15);
            if (t.s[i] != ' ' || !(edge || i == anywhere || i == t.n - 1))
                continue;
            t.blank[i] = 0;
            if (AssertionResult same = spaces_blank_alike(t); !same)
                return same;
            t.blank[i] = t.mark;
        }
        return AssertionSuccess();
    }

    AssertionResult spaces_blank_alike(const placed_text& t)
    {
        bool got = GetParam().spaces_are_blank(t.chars(), t.n, t.blank.data());
        bool want = spaces_are_blank_scalar(t.chars(), t.n, t.blank.data());
        if (got != want)
            return AssertionFailure() << "spaces_are_blank gave " << got << ", spaces_are_blank_scalar " << want;
        return AssertionSuccess();
    }
};

TEST_P(KernelVersions, EscapeTextOnEveryShortString)
{
    on_every_short_string(texts::escapable, [this](placed_text& t) { return escapes_alike(t); });
}

// Every byte value at positions of texts of every length and offset, in
// text with nothing to escape: the vector versions escape it and set the
// markup flag as the scalar one does, the bytes that share a half with a
// byte they look for too.
TEST_P(KernelVersions, EscapeTextSeesEveryByteAtEveryPositionLengthAndOffset)
{
    for (std::size_t n = 1; n <= 70; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; offset += 5) {
            placed_text t(n, offset);
            for (std::size_t i = 0; i < n; ++i)
                t.s[i] = static_cast<unsigned char>("ab c"[i % 4]);
            t.s[n - 1] = 'z';
            fill_slack(t, r);
            for (std::size_t i = 0; i < n; i += 1 + n / 7) {
                unsigned char was = t.s[i];
                for (unsigned b = 0; b < 256; ++b) {
                    if ((i == 0 || i == n - 1) && is_blank(static_cast<unsigned char>(b)))
                        continue;  // escape_text takes no text that begins or ends with a blank
                    t.s[i] = static_cast<unsigned char>(b);
                    ASSERT_TRUE(escapes_alike(t)) << described(t) << " byte " << b;
                }
                t.s[i] = was;
            }
        }
    }
}

TEST_P(KernelVersions, EscapeTextAtEveryLengthAndOffset)
{
    on_random_strings(texts::escapable, [this](placed_text& t) { return escapes_alike(t); });
}

TEST_P(KernelVersions, FindMarkupOnEveryShortString)
{
    on_every_short_string(texts::all, [this](placed_text& t) { return finds_markup_alike(t); });
    on_every_short_string(texts::markup, [this](placed_text& t) { return finds_markup_alike(t); });
}

TEST_P(KernelVersions, FindMarkupAtEveryLengthAndOffset)
{
    on_random_strings(texts::all, [this](placed_text& t) { return finds_markup_alike(t); });
}

// Every byte value three times at places of texts of every length and
// offset: the vector versions take it for a token's start as the scalar
// one does, the bytes that share a half with a markup character too.
TEST_P(KernelVersions, FindMarkupSeesEveryByteAtEveryPositionLengthAndOffset)
{
    for (std::size_t n = 3; n <= 70; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; offset += 5) {
            placed_text t(n, offset);
            for (std::size_t i = 0; i < n; ++i)
                t.s[i] = static_cast<unsigned char>("ab c"[i % 4]);
            fill_slack(t, r);
            for (std::size_t i = 0; i + 3 <= n; i += 1 + n / 7) {
                unsigned char was[3] = {t.s[i], t.s[i + 1], t.s[i + 2]};
                for (unsigned b = 0; b < 256; ++b) {
                    std::memset(t.s + i, int(b), 3);
                    ASSERT_TRUE(finds_markup_alike(t)) << described(t) << " byte " << b;
                }
                std::memcpy(t.s + i, was, 3);
            }
        }
    }
}

TEST_P(KernelVersions, IsSeparatorCandidateOnEveryShortString)
{
    on_every_short_string(texts::all, [this](placed_text& t) { return sees_separators_alike(t); });
}

TEST_P(KernelVersions, EscapedLengthOnEveryShortString)
{
    on_every_short_string(texts::all, [this](placed_text& t) { return measures_escaping_alike(t); });
}

TEST_P(KernelVersions, EscapedLengthAtEveryLengthAndOffset)
{
    on_random_strings(texts::all, [this](placed_text& t) { return measures_escaping_alike(t); });
}

TEST_P(KernelVersions, IsSeparatorCandidateAtEveryLengthAndOffset)
{
    on_random_strings(texts::all, [this](placed_text& t) { return sees_separators_alike(t); });
}

// A byte from 0x80 up at each position of texts of every length and
// offset, and none, with such bytes all through the slack: the vector
// versions and the scalar one alike.
TEST_P(KernelVersions, HasHighByteAtEveryPositionLengthAndOffset)
{
    for (std::size_t n = 0; n <= 100; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; ++offset) {
            placed_text t(n, offset);
            std::memset(t.s - 1, 0xc3, 1 + n + widest_vector);
            for (std::size_t i = 0; i < n; ++i)
                t.s[i] = static_cast<unsigned char>("ab -\n"[i % 5]);
            ASSERT_FALSE(GetParam().has_high_byte(t.chars(), t.n)) << described(t);
            ASSERT_FALSE(has_high_byte_scalar(t.chars(), t.n)) << described(t);
            for (std::size_t i = 0; i < n; ++i) {
                unsigned char was = t.s[i];
                for (unsigned char high : {0x80, 0xc3, 0xff}) {
                    t.s[i] = high;
                    ASSERT_TRUE(GetParam().has_high_byte(t.chars(), t.n)) << described(t);
                    ASSERT_TRUE(has_high_byte_scalar(t.chars(), t.n)) << described(t);
                }
                t.s[i] = 0x7f;  // the highest byte that is none
                ASSERT_FALSE(GetParam().has_high_byte(t.chars(), t.n)) << described(t);
                ASSERT_FALSE(has_high_byte_scalar(t.chars(), t.n)) << described(t);
                t.s[i] = was;
            }
        }
    }
}

// Every byte value at each position of texts of every length and offset,
// after text that holds none of the bytes looked for and before slack that
// holds nothing else: the vector versions find the first as the scalar one.
TEST_P(KernelVersions, FindControlFindsEveryByteAtEveryPositionLengthAndOffset)
{
    for (std::size_t n = 0; n <= 70; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; offset += 3) {
            placed_text t(n, offset);
            std::memset(t.s - 1, 0x01, 1 + n + widest_vector);
            for (std::size_t i = 0; i < n; ++i)
                t.s[i] = static_cast<unsigned char>("a\t\n \xc3\x7e\x20z"[i % 8]);
            ASSERT_EQ(GetParam().find_control(t.chars(), t.n), n) << described(t);
            ASSERT_EQ(find_control_scalar(t.chars(), t.n), n) << described(t);
            for (std::size_t i = 0; i < n; i += 1 + n / 9) {
                unsigned char was = t.s[i];
                for (unsigned b = 0; b < 256; ++b) {
                    t.s[i] = static_cast<unsigned char>(b);
                    std::size_t want = find_control_scalar(t.chars(), t.n);
                    ASSERT_TRUE(want == i || want == n) << described(t);
                    ASSERT_EQ(GetParam().find_control(t.chars(), t.n), want) << described(t) << " byte " << b;
                }
                t.s[i] = was;
            }
        }
    }
}

TEST_P(KernelVersions, FitsBlankOnEveryShortString)
{
    on_every_short_string(texts::all, [this](placed_text& t) { return fits_blanks_alike(t); });
}

TEST_P(KernelVersions, FitsBlankAtEveryLengthAndOffset)
{
    on_random_strings(texts::all, [this](placed_text& t) { return fits_blanks_alike(t); });
}

TEST_P(KernelVersions, ClearBlankUnderTextOnEveryShortString)
{
    on_every_short_string(texts::all, [this](placed_text& t) { return clears_blanks_alike(t); });
}

TEST_P(KernelVersions, ClearBlankUnderTextAtEveryLengthAndOffset)
{
    on_random_strings(texts::all, [this](placed_text& t) { return clears_blanks_alike(t); });
}

TEST_P(KernelVersions, SpacesAreBlankOnEveryShortString)
{
    on_every_short_string(texts::all, [this](placed_text& t) { return sees_blank_spaces_alike(t); });
}

TEST_P(KernelVersions, SpacesAreBlankAtEveryLengthAndOffset)
{
    on_random_strings(texts::all, [this](placed_text& t) { return sees_blank_spaces_alike(t); });
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelVersions,
                         testing::Values(version{"narrow",
                                                 false,
                                                 {{"escape_text_narrow", escape_text_narrow, SIZE_MAX},
                                                  {"escape_text_in<narrow_vector>", escape_text_in_narrow,
                                                   sizeof(narrow_vector)}},
                                                 find_markup_word_narrow,
                                                 escaped_length_narrow,
                                                 is_separator_candidate_narrow,
                                                 fits_blank_narrow,
                                                 clear_blank_under_text_narrow,
                                                 spaces_are_blank_narrow,
                                                 has_high_byte_narrow,
                                                 fits_blank_ascii_narrow,
                                                 find_control_narrow},
                                         version{"wide",
                                                 true,
                                                 {{"escape_text_wide", escape_text_wide, SIZE_MAX}},
                                                 find_markup_word_wide,
                                                 escaped_length_wide,
                                                 is_separator_candidate_wide,
                                                 fits_blank_wide,
                                                 clear_blank_under_text_wide,
                                                 spaces_are_blank_wide,
                                                 has_high_byte_wide,
                                                 fits_blank_ascii_wide,
                                                 find_control_wide}),
                         [](const testing::TestParamInfo<version>& info) { return std::string(info.param.name); });

AssertionResult counts_spaces_alike(const placed_text& t)
{
    std::size_t lead = leading_spaces(t.chars(), t.n);
    std::size_t trail = trailing_spaces(t.chars(), t.n);
    if (lead != leading_spaces_scalar(t.chars(), t.n))
        return AssertionFailure() << "leading_spaces gave " << lead << ", leading_spaces_scalar "
                                  << leading_spaces_scalar(t.chars(), t.n);
    if (trail != trailing_spaces_scalar(t.chars(), t.n))
        return AssertionFailure() << "trailing_spaces gave " << trail << ", trailing_spaces_scalar "
                                  << trailing_spaces_scalar(t.chars(), t.n);
    return AssertionSuccess();
}

TEST(KernelSpaceCounts, EveryShortString)
{
    on_every_short_string(texts::all, counts_spaces_alike);
}

// Every run of spaces at either end of texts of every length and offset:
// the counts go eight bytes at a time, and the run may end anywhere in a word.
TEST(KernelSpaceCounts, EveryRunAtEveryLengthAndOffset)
{
    static constexpr std::string_view prose = "ab  \n-&*";
    random_numbers r{3};
    unsigned char text[100];
    for (std::size_t n = 0; n <= 100; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; ++offset) {
            placed_text t(n, offset);
            for (std::size_t i = 0; i < n; ++i)
                text[i] = r.pick(prose);
            for (std::size_t run = 0; run <= n; ++run) {
                for (bool leading : {true, false}) {
                    std::memcpy(t.s, text, n);
                    std::memset(t.s + (leading ? 0 : n - run), ' ', run);
                    if (run < n)
                        t.s[leading ? run : n - run - 1] = r.pick("a\n-");
                    fill_slack(t, r);
                    ASSERT_TRUE(counts_spaces_alike(t)) << described(t);
                }
            }
        }
    }
}

// The reader's search for line ends: the bits of the first widest_vector
// bytes at most, none from the slack, which fill_slack strews with line
// ends too.
AssertionResult finds_line_ends_alike(const placed_text& t)
{
    if (t.n == 0)
        return AssertionSuccess();  // it is given at least one byte
    std::uint32_t bits = line_end_bits(t.chars(), t.n);
    std::uint32_t want = line_end_bits_scalar(t.chars(), t.n);
    if (bits != want)
        return AssertionFailure() << "line_end_bits gave " << std::hex << bits << ", line_end_bits_scalar " << want;
    return AssertionSuccess();
}

TEST(KernelLineEnds, EveryShortString)
{
    on_every_short_string(texts::all, finds_line_ends_alike);
}

// Texts of every length and offset with a line end at each position in
// turn, and in runs, past the slack's.
TEST(KernelLineEnds, EveryPositionAtEveryLengthAndOffset)
{
    random_numbers r{5};
    for (std::size_t n = 1; n <= 2 * widest_vector + 3; ++n) {
        for (std::size_t offset = 0; offset < widest_vector; ++offset) {
            placed_text t(n, offset);
            for (std::size_t i = 0; i < n; ++i)
                t.s[i] = r.pick("ab -&*");
            fill_slack(t, r);
            ASSERT_TRUE(finds_line_ends_alike(t)) << described(t);
            for (std::size_t i = 0; i < n; ++i) {
                t.s[i] = '\n';
                ASSERT_TRUE(finds_line_ends_alike(t)) << described(t);
                if (i % 3)
                    t.s[i] = 'a';
            }
        }
    }
}

#if defined(__x86_64__) && !defined(TEXTWEAVE_PORTABLE_VECTORS)
// The function that a call of name reaches. The address of a name that the
// loader binds is that of a stub in the program's table of calls, which
// jumps through the slot the loader filled in (an "ff 25" jump, after an
// end-branch mark where the build has them): the slot holds the version.
template <class F>
const void* bound_function(F* name)
{
    const auto* code = reinterpret_cast<const unsigned char*>(name);
    for (std::size_t i = 0; i < 8; ++i) {
        if (code[i] == 0xff && code[i + 1] == 0x25) {
            std::int32_t offset;
            std::memcpy(&offset, code + i + 2, sizeof offset);
            const void* const* slot = reinterpret_cast<const void* const*>(code + i + 6 + offset);
            return *slot;
        }
    }
    return reinterpret_cast<const void*>(name);
}
#endif

// Each kernel's name is bound to the widest version that the processor
// runs: on x86 by the loader. Elsewhere, and in the portable build, the name
// is a function of its own that calls the 16-byte version.
TEST(KernelNames, BoundToTheWidestVersionTheProcessorRuns)
{
#if defined(__x86_64__) && !defined(TEXTWEAVE_PORTABLE_VECTORS)
    bool wide = processor_runs_wide_vectors();
    auto bound = [wide](auto name, auto narrow, auto widest) {
        return bound_function(name) == reinterpret_cast<const void*>(wide ? widest : narrow);
    };
    EXPECT_TRUE(bound(&escape_text, &escape_text_narrow, &escape_text_wide)) << "escape_text, wide " << wide;
    EXPECT_TRUE(bound(&find_markup_word, &find_markup_word_narrow, &find_markup_word_wide))
        << "find_markup_word, wide " << wide;
    EXPECT_TRUE(bound(&is_separator_candidate, &is_separator_candidate_narrow, &is_separator_candidate_wide))
        << "is_separator_candidate, wide " << wide;
    EXPECT_TRUE(bound(&fits_blank, &fits_blank_narrow, &fits_blank_wide)) << "fits_blank, wide " << wide;
    EXPECT_TRUE(bound(&clear_blank_under_text, &clear_blank_under_text_narrow, &clear_blank_under_text_wide))
        << "clear_blank_under_text, wide " << wide;
    EXPECT_TRUE(bound(&spaces_are_blank, &spaces_are_blank_narrow, &spaces_are_blank_wide))
        << "spaces_are_blank, wide " << wide;
    EXPECT_TRUE(bound(&has_high_byte, &has_high_byte_narrow, &has_high_byte_wide)) << "has_high_byte, wide " << wide;
    EXPECT_TRUE(bound(&escaped_length, &escaped_length_narrow, &escaped_length_wide)) << "escaped_length, wide " << wide;
    EXPECT_TRUE(bound(&fits_blank_ascii, &fits_blank_ascii_narrow, &fits_blank_ascii_wide))
        << "fits_blank_ascii, wide " << wide;
#else
    GTEST_SKIP() << "the kernels' names are functions that call the 16-byte versions";
#endif
}

}  // namespace
