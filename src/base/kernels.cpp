// SPDX-License-Identifier: MIT
#include "base/kernels.h"

namespace {

// The vector versions, as templates on the vector type.

template <class V>
[[gnu::always_inline]] inline const char* find_markup_word_in(const char* p, const char* e)
{
    const lane_constants<V>& k = lanes<V>();
    // The lanes of a block whose two bytes after them lie before e; the
    // bytes after e that the loads read are the text's slack.
    while (e - p >= 3) {
        V c, next, after, markup;
        load_vector(c, p);
        load_vector(next, p + 1);
        load_vector(after, p + 2);
#if defined(TEXTWEAVE_X86_LANES)
        if constexpr (sizeof(V) == sizeof(wide_vector))
            mark_markup_classes_wide(markup, c, k);
        else
#endif
            mark_markup_lanes(markup, c, k);
        V found = (markup & (c == next) & (c == after)) | ((c == k.colon) & (next == k.slash) & (after == k.slash));
        std::size_t lanes = std::size_t(e - p) - 2;
        if (std::uint32_t bits = lane_bits(found) & first_lanes(lanes))
            return p + std::countr_zero(bits);
        if (lanes <= sizeof(V))
            break;
        p += sizeof(V);
    }
    return e;
}

template <class V>
[[gnu::always_inline]] inline std::size_t escaped_length_in(const char* s, std::size_t n)
{
    static_assert(entities[lt].length == entities[gt].length);
    const lane_constants<V>& k = lanes<V>();
    std::size_t length = n;
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c;
        load_vector(c, s + i);
        V quote = c == k.quote, ampersand = c == k.ampersand, angle = (c == k.less) | (c == k.greater);
        std::uint32_t inside = first_lanes(n - i);
        if (!(lane_bits(V(quote | ampersand | angle)) & inside))
            continue;  // most blocks
        // What each entity adds to its byte.
        length += std::size_t(std::popcount(lane_bits(quote) & inside)) * (entities[quot].length - 1) +
                  std::size_t(std::popcount(lane_bits(ampersand) & inside)) * (entities[amp].length - 1) +
                  std::size_t(std::popcount(lane_bits(angle) & inside)) * (entities[lt].length - 1);
    }
    return length;
}

template <class V>
[[gnu::always_inline]] inline bool is_separator_candidate_in(const char* s, std::size_t n)
{
    if (n == 0 || (s[0] != ' ' && s[0] != '-'))
        return false;  // most lines
    const lane_constants<V>& k = lanes<V>();
    std::uint32_t spaces = 0;
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c;
        load_vector(c, s + i);
        V space = c == k.space;
        std::uint32_t inside = first_lanes(n - i);
        if (lane_bits(V(~(space | (c == k.dash)))) & inside)
            return false;
        spaces |= lane_bits(space) & inside;
    }
    return spaces != 0;
}

template <class V>
[[gnu::always_inline]] inline bool fits_blank_in(const char* s, std::size_t n, const unsigned char* blank)
{
    const lane_constants<V>& k = lanes<V>();
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c, blanks;
        load_vector(c, s + i);
        load_vector(blanks, blank + i);
        if (lane_bits(V((c != k.space) & (blanks != 0))) & first_lanes(n - i))
            return false;
    }
    return true;
}

template <class V>
[[gnu::always_inline]] inline void clear_blank_under_text_in(unsigned char* blank, const char* s, std::size_t n)
{
    const lane_constants<V>& k = lanes<V>();
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c, blanks, keep;
        load_vector(c, s + i);
        load_vector(blanks, blank + i);
        // Lanes past the end keep their blank, whatever the byte.
        first_lanes(keep, n - i < sizeof(V) ? n - i : sizeof(V));
        blanks &= V((c == k.space) | ~keep);
        std::memcpy(blank + i, &blanks, sizeof blanks);
    }
}

template <class V>
[[gnu::always_inline]] inline bool spaces_are_blank_in(const char* s, std::size_t n, const unsigned char* blank)
{
    const lane_constants<V>& k = lanes<V>();
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c, blanks;
        load_vector(c, s + i);
        load_vector(blanks, blank + i);
        if (lane_bits(V((c == k.space) & (blanks == 0))) & first_lanes(n - i))
            return false;
    }
    return true;
}

template <class V>
[[gnu::always_inline]] inline fit fits_blank_ascii_in(const char* s, std::size_t n, const unsigned char* blank)
{
    const lane_constants<V>& k = lanes<V>();
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c, blanks;
        load_vector(c, s + i);
        load_vector(blanks, blank + i);
        V high = (c & k.high) != 0;
        V misfit = (c != k.space) & (blanks != 0);
        if (std::uint32_t either = lane_bits(V(high | misfit)) & first_lanes(n - i)) {
            // The first lane of either tells which comes first.
            std::uint32_t first = either & -either;
            return lane_bits(high) & first ? fit::high : fit::no;
        }
    }
    return fit::yes;
}

template <class V>
[[gnu::always_inline]] inline bool has_high_byte_in(const char* s, std::size_t n)
{
    const lane_constants<V>& k = lanes<V>();
    for (std::size_t i = 0; i < n; i += sizeof(V)) {
        V c;
        load_vector(c, s + i);
        if (lane_bits(V((c & k.high) != 0)) & first_lanes(n - i))
            return true;
    }
    return false;
}

template <class V>
[[gnu::always_inline]] inline std::size_t find_control_in(const char* s, std::size_t n)
{
    const lane_constants<V>& k = lanes<V>();
    // Vectors by reference: their calling conventions differ with the
    // processor's extensions.
    auto marks = [&](V& m, const char* at) {
        V c;
        load_vector(c, at);
        // Below 0x20 is no bit of 0xe0; tab and line end are let go.
        V low = (c & k.control) == 0;
        V allowed = (c == k.tab) | (c == k.newline);
        m = (low & ~allowed) | (c == k.del) | (c == k.c1lead) | (c == k.bracket);
    };
    auto found = [&](const char* at) {
        V m;
        marks(m, at);
        return lane_bits(m);
    };
    std::size_t i = 0;
    // Two vectors at a time, their lanes gathered once where neither holds one.
    for (; n - i >= 2 * sizeof(V); i += 2 * sizeof(V)) {
        V first, second;
        marks(first, s + i);
        marks(second, s + i + sizeof(V));
        if (lane_bits(V(first | second))) {
            if (std::uint32_t bits = found(s + i))
                return i + std::size_t(std::countr_zero(bits));
            return i + sizeof(V) + std::size_t(std::countr_zero(found(s + i + sizeof(V))));
        }
    }
    for (; n - i >= sizeof(V); i += sizeof(V))
        if (std::uint32_t bits = found(s + i))
            return i + std::size_t(std::countr_zero(bits));
    if (std::uint32_t bits = found(s + i) & first_lanes(n - i))
        return i + std::size_t(std::countr_zero(bits));
    return n;
}

#if defined(__x86_64__)
// Flattened, so that the lane bits of AVX2, which no version without it may
// inline, are inlined into the versions that have it.
#define WIDE_TARGET __attribute__((target("avx2"), flatten))
#else
#define WIDE_TARGET
#endif

// Whether the processor runs the _wide versions: on x86 they need AVX2;
// elsewhere they are plain code that any processor runs. It asks the
// processor and nothing else, so that a resolver may call it while the
// program is being loaded.
[[gnu::always_inline]] inline bool has_wide_vectors()
{
#if defined(__x86_64__)
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
#else
    return true;
#endif
}

}  // namespace

template <class V>
lane_constants<V>::lane_constants()
{
    for (std::size_t i = 0; i < sizeof(V); ++i) {
        quote[i] = '"';
        ampersand[i] = '&';
        less[i] = '<';
        greater[i] = '>';
        space[i] = ' ';
        newline[i] = '\n';
        tab[i] = '\t';
        dash[i] = '-';
        colon[i] = ':';
        slash[i] = '/';
        high[i] = 0x80;
        control[i] = 0xe0;
        del[i] = 0x7f;
        c1lead[i] = 0xc2;
        bracket[i] = ']';
        for (std::size_t k = 0; k < nmarkup; ++k)
            markup[k][i] = static_cast<unsigned char>(markup_characters[k]);
        nibble[i] = 0x0f;
        lowclass[i] = low_half_classes[i % 16];
        highclass[i] = high_half_classes[i % 16];
        entitybits[i] = reserved_classes;
        markupbits[i] = markup_classes;
    }
}

// Priorities up to 100 belong to the implementation; 101 comes before every
// constructor of a program's own.
__attribute__((init_priority(101))) const lane_constants<narrow_vector> narrow_lanes;
__attribute__((init_priority(101))) const lane_constants<wide_vector> wide_lanes;

// Each kernel in its versions, and the one that its name is. On x86 the name
// is an indirect function: the loader binds it to the version that the
// resolver chooses, before any code of the program runs: the wide one where
// the processor has AVX2, the 16-byte one otherwise. A build with
// TEXTWEAVE_PORTABLE_VECTORS, and every other processor, calls the 16-byte
// versions directly.
#if defined(__x86_64__) && !defined(TEXTWEAVE_PORTABLE_VECTORS)
// A resolver runs while the program is being loaded, before the sanitizers'
// runtimes are ready: it asks the processor and nothing else, and is built
// without their checks.
#define KERNEL_NAME(type, name, params, args)                                    \
    extern "C" __attribute__((visibility("hidden"), no_sanitize("address", "undefined", "thread"))) \
    type (*textweave_resolve_##name())params                                    \
    {                                                                           \
        return has_wide_vectors() ? name##_wide : name##_narrow;                \
    }                                                                           \
    type name params __attribute__((ifunc("textweave_resolve_" #name)));
#else
#define KERNEL_NAME(type, name, params, args) \
    type name params                          \
    {                                         \
        return name##_narrow args;            \
    }
#endif

#define KERNEL_VERSIONS(type, name, params, args) \
    type name##_narrow params                     \
    {                                             \
        return name##_in<narrow_vector> args;     \
    }                                             \
    WIDE_TARGET type name##_wide params           \
    {                                             \
        return name##_in<wide_vector> args;       \
    }                                             \
    KERNEL_NAME(type, name, params, args)

bool processor_runs_wide_vectors()
{
    return has_wide_vectors();
}

KERNEL_VERSIONS(char*, escape_text, (const unsigned char* s, std::size_t n, char* o, bool& markup), (s, n, o, markup))
KERNEL_VERSIONS(const char*, find_markup_word, (const char* p, const char* e), (p, e))
KERNEL_VERSIONS(std::size_t, escaped_length, (const char* s, std::size_t n), (s, n))
KERNEL_VERSIONS(bool, is_separator_candidate, (const char* s, std::size_t n), (s, n))
KERNEL_VERSIONS(bool, fits_blank, (const char* s, std::size_t n, const unsigned char* blank), (s, n, blank))
KERNEL_VERSIONS(void, clear_blank_under_text, (unsigned char* blank, const char* s, std::size_t n), (blank, s, n))
KERNEL_VERSIONS(bool, spaces_are_blank, (const char* s, std::size_t n, const unsigned char* blank), (s, n, blank))
KERNEL_VERSIONS(bool, has_high_byte, (const char* s, std::size_t n), (s, n))
KERNEL_VERSIONS(std::size_t, find_control, (const char* s, std::size_t n), (s, n))
KERNEL_VERSIONS(fit, fits_blank_ascii, (const char* s, std::size_t n, const unsigned char* blank), (s, n, blank))

// The scalar versions: what the kernels compute, a byte at a time.

std::size_t leading_spaces_scalar(const char* s, std::size_t n)
{
    std::size_t k = 0;
    while (k < n && s[k] == ' ')
        ++k;
    return k;
}

std::size_t trailing_spaces_scalar(const char* s, std::size_t n)
{
    std::size_t k = 0;
    while (k < n && s[n - 1 - k] == ' ')
        ++k;
    return k;
}

namespace {

struct markup_bytes {
    bool of[256] = {};
    constexpr markup_bytes()
    {
        for (char c : markup_characters)
            of[static_cast<unsigned char>(c)] = true;
    }
};
constexpr markup_bytes markup_byte;

bool is_markup_character(unsigned char c)
{
    return markup_byte.of[c];
}

}  // namespace

char* escape_text_scalar(const unsigned char* s, std::size_t n, char* o, bool& markup)
{
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char c = s[i];
        markup |= is_markup_character(c);
        if (is_blank(c)) {
            if (!is_blank(s[i - 1]))  // the text opens with no blank
                *o++ = ' ';
            continue;
        }
        unsigned char e = byte_class.of[c];
        if (e >= quot) {
            std::memcpy(o, entities[e].text, entities[e].length);
            o += entities[e].length;
        } else {
            *o++ = char(c);
        }
    }
    return o;
}

const char* find_markup_word_scalar(const char* p, const char* e)
{
    for (; e - p >= 3; ++p) {
        char c = p[0];
        if ((is_markup_character(static_cast<unsigned char>(c)) && p[1] == c && p[2] == c) ||
            (c == ':' && p[1] == '/' && p[2] == '/'))
            return p;
    }
    return e;
}

bool is_separator_candidate_scalar(const char* s, std::size_t n)
{
    bool space = false;
    for (std::size_t i = 0; i < n; ++i) {
        if (s[i] != ' ' && s[i] != '-')
            return false;
        space |= s[i] == ' ';
    }
    return space;
}

bool fits_blank_scalar(const char* s, std::size_t n, const unsigned char* blank)
{
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] != ' ' && blank[i])
            return false;
    return true;
}

void clear_blank_under_text_scalar(unsigned char* blank, const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] != ' ')
            blank[i] = 0;
}

bool spaces_are_blank_scalar(const char* s, std::size_t n, const unsigned char* blank)
{
    for (std::size_t i = 0; i < n; ++i)
        if (s[i] == ' ' && !blank[i])
            return false;
    return true;
}

fit fits_blank_ascii_scalar(const char* s, std::size_t n, const unsigned char* blank)
{
    for (std::size_t i = 0; i < n; ++i) {
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return fit::high;
        if (s[i] != ' ' && blank[i])
            return fit::no;
    }
    return fit::yes;
}

std::size_t find_control_scalar(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(s[i]);
        if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f || c == 0xc2 || c == ']')
            return i;
    }
    return n;
}

std::uint32_t line_end_bits_scalar(const char* s, std::size_t n)
{
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < n && i < widest_vector; ++i)
        bits |= std::uint32_t(s[i] == '\n') << i;
    return bits;
}

bool has_high_byte_scalar(const char* s, std::size_t n)
{
    for (std::size_t i = 0; i < n; ++i)
        if (static_cast<unsigned char>(s[i]) >= 0x80)
            return true;
    return false;
}

std::size_t escaped_length_scalar(const char* s, std::size_t n)
{
    std::size_t length = 0;
    for (std::size_t i = 0; i < n; ++i) {
        unsigned char e = byte_class.of[static_cast<unsigned char>(s[i])];
        length += e >= quot ? entities[e].length : 1;
    }
    return length;
}
