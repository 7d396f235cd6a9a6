// SPDX-License-Identifier: MIT
// The byte kernels: the loops that look at every byte of a text, written to
// read many bytes at a time. Each comes in versions that compute the same:
// name_scalar states the rule a byte at a time; name_narrow and name_wide
// read vectors of 16 and 32 bytes; name itself is the version that the
// processor runs best, bound to it as the program is loaded. A test holds
// the vector versions to the scalar one.
//
// The vector versions read whole vectors, up to widest_vector bytes past the
// end of what they are given and one byte before it: the slack that every
// line has (node.h).
#ifndef TEXTWEAVE_KERNELS_H
#define TEXTWEAVE_KERNELS_H

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

#if defined(__SSE2__) && !defined(TEXTWEAVE_PORTABLE_VECTORS)
#include <immintrin.h>
#define TEXTWEAVE_X86_LANES 1
#elif defined(__wasm_simd128__) && !defined(TEXTWEAVE_PORTABLE_VECTORS)
#include <wasm_simd128.h>
#define TEXTWEAVE_WASM_LANES 1
#endif

// Vectors in the compilers' vector type. Every 64-bit processor has vectors
// of 16 bytes (SSE2, NEON); x86 processors with AVX2 have 32. Code over
// vectors is written once, as inline templates on the vector type.
using narrow_vector = unsigned char __attribute__((vector_size(16)));
using wide_vector = unsigned char __attribute__((vector_size(32)));

// The lanes of v that are set (0xff), as bits, lane 0 the lowest. On x86,
// and in WebAssembly built with its 128-bit vectors (-msimd128), each 16
// bytes' top bits are gathered by one instruction; elsewhere, and in a build
// with TEXTWEAVE_PORTABLE_VECTORS, by a multiply per 8 bytes.
inline std::uint32_t lane_bits(const narrow_vector& v)
{
#if defined(TEXTWEAVE_X86_LANES)
    return std::uint32_t(_mm_movemask_epi8(__m128i(v)));
#elif defined(TEXTWEAVE_WASM_LANES)
    return std::uint32_t(wasm_i8x16_bitmask(v128_t(v)));
#else
    std::uint32_t bits = 0;
    if constexpr (std::endian::native == std::endian::little) {
        // Each set lane's top bit, gathered into the top byte by one multiply.
        std::uint64_t words[sizeof v / 8];
        std::memcpy(words, &v, sizeof words);
        for (std::size_t k = 0; k < sizeof v / 8; ++k)
            bits |= std::uint32_t(((words[k] & 0x8080808080808080) * 0x0002040810204081) >> 56) << (8 * k);
    } else {
        for (std::size_t i = 0; i < sizeof v; ++i)
            bits |= std::uint32_t(v[i] & 1) << i;
    }
    return bits;
#endif
}

#if defined(TEXTWEAVE_X86_LANES)
// The lane bits of a wide vector in one instruction of AVX2: only the _wide
// versions, which need AVX2, read wide vectors.
__attribute__((target("avx2"))) inline std::uint32_t lane_bits(const wide_vector& v)
{
    return std::uint32_t(_mm256_movemask_epi8(__m256i(v)));
}
#else
inline std::uint32_t lane_bits(const wide_vector& v)
{
    narrow_vector low = __builtin_shufflevector(v, v, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
    narrow_vector high = __builtin_shufflevector(v, v, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31);
    return lane_bits(low) | lane_bits(high) << 16;
}
#endif

template <class V>
inline void load_vector(V& v, const void* s)
{
    std::memcpy(&v, s, sizeof v);
}

// The widest vector that the kernels read or write at once, in bytes.
inline constexpr std::size_t widest_vector = sizeof(wide_vector);

// The lane bits of the first n lanes, for any vector (of every lane when n
// is at least its width).
inline std::uint32_t first_lanes(std::size_t n)
{
    static_assert(widest_vector <= 32);
    return n >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << n) - 1;
}

// Sets the first n lanes of mask (n at most its width) and clears the rest.
template <class V>
inline void first_lanes(V& mask, std::size_t n)
{
    static constexpr std::array<unsigned char, 2 * widest_vector> ramp = [] {
        std::array<unsigned char, 2 * widest_vector> r{};
        for (std::size_t i = 0; i < widest_vector; ++i)
            r[i] = 0xff;
        return r;
    }();
    load_vector(mask, ramp.data() + widest_vector - n);
}

// Space counts, eight bytes at a time: indentation and the padding of table
// columns run long. The bytes of a word that are no space are the nonzero
// ones of word ^ eight_spaces, the first in memory the least significant on
// a little-endian machine.

inline constexpr std::uint64_t eight_spaces = 0x2020202020202020;

inline std::uint64_t non_spaces(const char* s)
{
    std::uint64_t word;
    std::memcpy(&word, s, 8);
    return word ^ eight_spaces;
}

// The first n bytes (n < 8) of a word read from memory; its other bytes
// are cleared.
inline std::uint64_t first_bytes(std::uint64_t word, std::size_t n)
{
    if constexpr (std::endian::native == std::endian::little)
        return word & ((std::uint64_t(1) << (8 * n)) - 1);
    else
        return n ? word & ~(~std::uint64_t(0) >> (8 * n)) : 0;
}

// The index of the first and of the last byte in memory of a word's
// nonzero bytes; the word is not zero.
inline std::size_t first_nonzero_byte(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t(std::countr_zero(word) / 8);
    else
        return std::size_t(std::countl_zero(word) / 8);
}

inline std::size_t last_nonzero_byte(std::uint64_t word)
{
    if constexpr (std::endian::native == std::endian::little)
        return std::size_t(7 - std::countl_zero(word) / 8);
    else
        return std::size_t(7 - std::countr_zero(word) / 8);
}

// The spaces that open the n bytes at s.
[[gnu::always_inline]] inline std::size_t leading_spaces(const char* s, std::size_t n)
{
    if (n == 0 || s[0] != ' ')
        return 0;  // most lines
    std::size_t k = 0;
    for (; n - k >= 8; k += 8)
        if (std::uint64_t text = non_spaces(s + k))
            return k + first_nonzero_byte(text);
    while (k < n && s[k] == ' ')
        ++k;
    return k;
}

// The spaces that end the n bytes at s, a word at a time from the end. The
// bytes before the last whole word are read as one word too, which reaches
// up to 7 bytes past the n.
[[gnu::always_inline]] inline std::size_t trailing_spaces(const char* s, std::size_t n)
{
    if (n == 0 || s[n - 1] != ' ')
        return 0;  // most lines
    std::size_t k = 0;
    for (; n - k >= 8; k += 8)
        if (std::uint64_t text = non_spaces(s + n - k - 8))
            return k + 7 - last_nonzero_byte(text);
    std::size_t rest = n - k;
    if (rest == 0)
        return n;
    if (std::uint64_t text = first_bytes(non_spaces(s), rest))
        return k + rest - 1 - last_nonzero_byte(text);
    return n;
}

std::size_t leading_spaces_scalar(const char* s, std::size_t n);
std::size_t trailing_spaces_scalar(const char* s, std::size_t n);

// The line ends among the first n bytes at s (n at least 1), as bits, byte
// i bit i, up to widest_vector bytes: a reader's search for the next line
// end, which most lines end within a vector or two of their start. It
// reads widest_vector bytes, of the text and its slack; the narrow vectors
// of the vector types, which every processor runs, inline.
inline std::uint32_t line_end_bits(const char* s, std::size_t n);
std::uint32_t line_end_bits_scalar(const char* s, std::size_t n);

// Escaping. A text is written with the four bytes that HTML reserves as
// entities and each run of blanks as one space.

// A blank: a space or a line end, what separates the words of a text.
inline bool is_blank(unsigned char c)
{
    return c == ' ' || c == '\n';
}

// What escaping does to a byte: 0 copies it, 1 is a space (it ends a word),
// and 2 to 5 name its entity.
enum : unsigned char { copied, word_end, quot, amp, lt, gt };

struct byte_classes {
    unsigned char of[256] = {};
    constexpr byte_classes()
    {
        of[static_cast<unsigned char>(' ')] = word_end;
        of[static_cast<unsigned char>('"')] = quot;
        of[static_cast<unsigned char>('&')] = amp;
        of[static_cast<unsigned char>('<')] = lt;
        of[static_cast<unsigned char>('>')] = gt;
    }
};
inline constexpr byte_classes byte_class;

// The entity of each class from quot on, in eight bytes so that it is stored
// with one fixed copy, and its length.
struct entity {
    char text[8];
    std::size_t length;
};
inline constexpr entity entities[] = {{"", 0}, {"", 0}, {"&quot;", 6}, {"&amp;", 5}, {"&lt;", 4}, {"&gt;", 4}};
// The most bytes that one byte of text becomes: "&quot;".
inline constexpr std::size_t longest_entity = entities[quot].length;

// The bytes that escaping writes for the n bytes at s, when they neither
// begin nor end with a space or a line end and hold no run of them: an
// upper bound for any such text.
std::size_t escaped_length_scalar(const char* s, std::size_t n);
std::size_t escaped_length_narrow(const char* s, std::size_t n);
std::size_t escaped_length_wide(const char* s, std::size_t n);
std::size_t escaped_length(const char* s, std::size_t n);

// The characters that markup words are made of: every token is one of them
// three times, and an address prefix holds "/".
inline constexpr std::string_view markup_characters = "\\*/#|_";

// Each byte the kernels look for, in every lane of a vector of type V, kept
// in memory: the comparisons read them from there, which costs less than
// making them afresh in every block (as a compiler does with constants it
// can see).
template <class V>
struct lane_constants {
    V quote, ampersand, less, greater, space, newline, tab, dash, colon, slash;
    V high;  // 0x80, the bit of every byte that is no ASCII
    V control, del, c1lead;  // 0xe0, the bits that no control byte has; 0x7f; 0xc2
    V bracket;               // ']'

    static constexpr std::size_t nmarkup = 6;
    static_assert(nmarkup == markup_characters.size());
    V markup[nmarkup];  // markup_characters
    // Classes of bytes by their halves (mark_classes_wide): a byte's class
    // is the class of its low four bits and of its high four, and-ed.
    V nibble;                    // 0x0f
    V lowclass, highclass;       // in each 16 bytes, the class of each half's value
    V entitybits, markupbits;    // the classes of the reserved bytes and of markup characters

    lane_constants();
};

// Made before any constructor of a program's own runs, so that any code may
// convert, a static object's constructor too.
extern const lane_constants<narrow_vector> narrow_lanes;
extern const lane_constants<wide_vector> wide_lanes;

template <class V>
inline const lane_constants<V>& lanes()
{
    if constexpr (sizeof(V) == sizeof(narrow_vector))
        return narrow_lanes;
    else
        return wide_lanes;
}

[[gnu::always_inline]] inline std::uint32_t line_end_bits(const char* s, std::size_t n)
{
    static_assert(widest_vector % sizeof(narrow_vector) == 0 && widest_vector <= 32);
    const narrow_vector& newline = narrow_lanes.newline;
    std::uint32_t bits = 0;
    for (std::size_t i = 0; i < widest_vector; i += sizeof(narrow_vector)) {
        narrow_vector c;
        load_vector(c, s + i);
        bits |= lane_bits(narrow_vector(c == newline)) << i;
    }
    return bits & first_lanes(n);
}

// Sets in found the lanes of c that hold a character that markup words are
// made of. (Vectors are passed by reference, as the vector types' calling
// conventions differ with the processor's extensions.)
template <class V>
[[gnu::always_inline]] inline void mark_markup_lanes(V& found, const V& c, const lane_constants<V>& k)
{
    const V* m = k.markup;
    found = (c == m[0]) | (c == m[1]) | (c == m[2]) | (c == m[3]) | (c == m[4]) | (c == m[5]);
}

// The classes of bytes by their halves: the reserved bytes are those
// whose high half is 2 and low half 2 or 6 ('"', '&'), or 3 and C or E
// ('<', '>'); the markup characters 2 and 3, A or F ('#', '*', '/'), 5
// and C or F ('\\', '_'), or 7 and C ('|'). A byte from 0x80 up, whose
// high half is 8 or more, is in none.
enum : unsigned char {
    reserved_2 = 0x01,  // high half 2: low half 2 or 6
    reserved_3 = 0x02,  // high half 3: low half C or E
    markup_2 = 0x04,    // high half 2: low half 3, A or F
    markup_5 = 0x08,    // high half 5: low half C or F
    markup_7 = 0x10,    // high half 7: low half C
};
inline constexpr unsigned char reserved_classes = reserved_2 | reserved_3;
inline constexpr unsigned char markup_classes = markup_2 | markup_5 | markup_7;
inline constexpr std::array<unsigned char, 16> low_half_classes = [] {
    std::array<unsigned char, 16> c{};
    c[0x2] = c[0x6] = reserved_2;
    c[0x3] = c[0xa] = markup_2;
    c[0xc] = reserved_3 | markup_5 | markup_7;
    c[0xe] = reserved_3;
    c[0xf] = markup_2 | markup_5;
    return c;
}();
inline constexpr std::array<unsigned char, 16> high_half_classes = [] {
    std::array<unsigned char, 16> c{};
    c[0x2] = reserved_2 | markup_2;
    c[0x3] = reserved_3;
    c[0x5] = markup_5;
    c[0x7] = markup_7;
    return c;
}();

#if defined(TEXTWEAVE_X86_LANES)
// What mark_markup_lanes and mark_escaping_lanes mark, for a wide vector,
// with AVX2's lookup of 16 bytes by the halves of each byte, which costs
// fewer instructions than a comparison for each byte looked for: the
// lanes that escaping changes in found, the blanks after a blank in
// dropped; classes gets each lane's class, of which those of markup_classes
// tell the markup characters. Sets c's line ends to spaces.
__attribute__((target("avx2"))) inline __m256i byte_classes_wide(const wide_vector& c,
                                                                  const lane_constants<wide_vector>& k)
{
    __m256i v = __m256i(c);
    __m256i low = _mm256_and_si256(v, __m256i(k.nibble));
    __m256i high = _mm256_and_si256(_mm256_srli_epi16(v, 4), __m256i(k.nibble));
    return _mm256_and_si256(_mm256_shuffle_epi8(__m256i(k.lowclass), low),
                            _mm256_shuffle_epi8(__m256i(k.highclass), high));
}

// The lanes of c that hold a markup character, by their classes.
__attribute__((target("avx2"))) inline void mark_markup_classes_wide(wide_vector& found, const wide_vector& c,
                                                                     const lane_constants<wide_vector>& k)
{
    __m256i markup = _mm256_and_si256(byte_classes_wide(c, k), __m256i(k.markupbits));
    found = wide_vector(_mm256_cmpgt_epi8(markup, _mm256_setzero_si256()));
}

__attribute__((target("avx2"))) inline void mark_classes_wide(
    wide_vector& found, wide_vector& dropped, wide_vector& classes, wide_vector& c, const unsigned char* s,
    const lane_constants<wide_vector>& k)
{
    __m256i cls = byte_classes_wide(c, k);
    classes = wide_vector(cls);
    // The classes are below 0x80: greater than 0 as signed bytes.
    wide_vector reserved =
        wide_vector(_mm256_cmpgt_epi8(_mm256_and_si256(cls, __m256i(k.entitybits)), _mm256_setzero_si256()));
    wide_vector previous;
    load_vector(previous, s - 1);
    wide_vector newline = c == k.newline;
    dropped = (newline | (c == k.space)) & ((previous == k.space) | (previous == k.newline));
    found = reserved | dropped;
    c ^= newline & (k.newline ^ k.space);
}
#endif

// Sets in found the lanes of the block at s, whose bytes are c, that
// escaping changes: those that become entities, and in dropped the spaces
// and line ends that follow a space or a line end, which go. Sets c's line
// ends to spaces.
template <class V>
[[gnu::always_inline]] inline void mark_escaping_lanes(V& found, V& dropped, V& c, const unsigned char* s,
                                                       const lane_constants<V>& k)
{
    V previous;
    load_vector(previous, s - 1);
    V newline = c == k.newline;
    dropped = (newline | (c == k.space)) & ((previous == k.space) | (previous == k.newline));
    found = (c == k.ampersand) | (c == k.less) | (c == k.greater) | (c == k.quote) | dropped;
    c ^= newline & (k.newline ^ k.space);
}

// Escapes the n bytes of the block at s (n at most a block of width bytes,
// and s the first half of two blocks' room), whose lanes that need work are
// set in special: entities, and the blanks after a blank, which go, also
// set in dropped. A run of those goes at once. The runs between them are
// copied with whole blocks, which write past the end into room that
// escaping keeps. Returns the end of what it wrote.
template <std::size_t width>
[[gnu::always_inline]] inline char* escape_block(const unsigned char* s, std::size_t n, std::uint32_t special,
                                                 std::uint32_t dropped, char* o)
{
    std::size_t from = 0;
    while (special) {
        std::size_t k = std::size_t(std::countr_zero(special));
        std::memcpy(o, s + from, width);
        o += k - from;
        if (dropped >> k & 1) {
            // The lanes from k up to the first that is not dropped.
            std::size_t end = k + std::size_t(std::countr_zero(~(std::uint64_t(dropped) >> k)));
            special &= end < 32 ? ~std::uint32_t(0) << end : 0;
            from = end;
            continue;
        }
        special &= special - 1;
        unsigned char e = byte_class.of[s[k]];
        std::memcpy(o, entities[e].text, sizeof entities[e].text);
        o += entities[e].length;
        from = k + 1;
    }
    std::memcpy(o, s + from, width);
    return o + (n - from);
}

// The most bytes that escape_text writes past the end of its result.
inline constexpr std::size_t escape_overrun = sizeof(wide_vector);

// Escapes the n bytes at s, which neither begin nor end with a space or a
// line end, to o: the four reserved bytes become entities, and each run of
// spaces and line ends one space. Sets markup when the bytes hold a
// character that markup words are made of (and leaves it as it was
// otherwise). Writes up to escape_overrun bytes past the end of what it
// returns, the end of the escaped text.
//
// A block with nothing to escape is copied whole, the short last block too:
// its lanes past the text are left out of the checks, and what they put
// after the text is written over or not counted.
template <class V>
[[gnu::always_inline]] inline char* escape_text_in(const unsigned char* s, std::size_t n, char* o, bool& markup)
{
    constexpr std::size_t width = sizeof(V);
    const lane_constants<V>& k = lanes<V>();
#if defined(TEXTWEAVE_X86_LANES)
    constexpr bool classified = width == sizeof(wide_vector);
#else
    constexpr bool classified = false;
#endif
    V markup_found{};
    // A block with work in it, its line ends made spaces, is escaped from
    // here; the copies of escape_block read past it into the second half.
    unsigned char block[2 * width];
    for (std::size_t i = 0; i < n; i += width) {
        V c, escaping, dropped, block_markup;
        load_vector(c, s + i);
#if defined(TEXTWEAVE_X86_LANES)
        if constexpr (classified) {
            mark_classes_wide(escaping, dropped, block_markup, c, s + i, k);
        } else
#endif
        {
            mark_markup_lanes(block_markup, c, k);
            mark_escaping_lanes(escaping, dropped, c, s + i, k);
        }
        std::size_t length = n - i < width ? n - i : width;
        if (length < width) {
            V inside;
            first_lanes(inside, length);
            escaping &= inside;
            block_markup &= inside;
        }
        markup_found |= block_markup;
        if (std::uint32_t special = lane_bits(escaping)) {
            std::memcpy(block, &c, width);
            o = escape_block<width>(block, length, special, lane_bits(dropped) & special, o);
        } else {
            std::memcpy(o, &c, width);
            o += length;
        }
    }
    if constexpr (classified)
        markup_found = (markup_found & k.markupbits) != 0;
    markup |= lane_bits(markup_found) != 0;
    return o;
}

char* escape_text_scalar(const unsigned char* s, std::size_t n, char* o, bool& markup);
char* escape_text_narrow(const unsigned char* s, std::size_t n, char* o, bool& markup);
char* escape_text_wide(const unsigned char* s, std::size_t n, char* o, bool& markup);
char* escape_text(const unsigned char* s, std::size_t n, char* o, bool& markup);

// The first byte in [p, e) at which a markup word may stand: a character
// of markup words that the two bytes after it repeat, as in the tokens
// ("***"), or a ":" that "//" follows, as in an address's prefix
// ("http://"); or e. Every markup word holds one, and most words with a
// markup character (paths, "and/or") none.
const char* find_markup_word_scalar(const char* p, const char* e);
const char* find_markup_word_narrow(const char* p, const char* e);
const char* find_markup_word_wide(const char* p, const char* e);
const char* find_markup_word(const char* p, const char* e);

// True when the n bytes at s are all dashes and spaces, with a space among
// them: the form of a table's separator line.
bool is_separator_candidate_scalar(const char* s, std::size_t n);
bool is_separator_candidate_narrow(const char* s, std::size_t n);
bool is_separator_candidate_wide(const char* s, std::size_t n);
bool is_separator_candidate(const char* s, std::size_t n);

// True when each of the n bytes at s is a space wherever blank, an array of
// at least n bytes followed by widest_vector more, is nonzero: a line that
// leaves a table's gaps empty.
bool fits_blank_scalar(const char* s, std::size_t n, const unsigned char* blank);
bool fits_blank_narrow(const char* s, std::size_t n, const unsigned char* blank);
bool fits_blank_wide(const char* s, std::size_t n, const unsigned char* blank);
bool fits_blank(const char* s, std::size_t n, const unsigned char* blank);

// fits_blank for a line that may hold bytes from 0x80 up, whose positions
// are then no longer its bytes (columns.h): whichever comes first in the
// line, a byte that is no space on a blank position (no), or a byte from
// 0x80 up (high); yes when neither comes.
enum class fit : unsigned char { no, yes, high };
fit fits_blank_ascii_scalar(const char* s, std::size_t n, const unsigned char* blank);
fit fits_blank_ascii_narrow(const char* s, std::size_t n, const unsigned char* blank);
fit fits_blank_ascii_wide(const char* s, std::size_t n, const unsigned char* blank);
fit fits_blank_ascii(const char* s, std::size_t n, const unsigned char* blank);

// Clears blank at each of the n positions where s holds a byte that is no
// space, and leaves it as it is elsewhere: a line's part in the blank
// positions of a table. blank holds at least n bytes followed by
// widest_vector more, which stay as they are.
void clear_blank_under_text_scalar(unsigned char* blank, const char* s, std::size_t n);
void clear_blank_under_text_narrow(unsigned char* blank, const char* s, std::size_t n);
void clear_blank_under_text_wide(unsigned char* blank, const char* s, std::size_t n);
void clear_blank_under_text(unsigned char* blank, const char* s, std::size_t n);

// True when every space among the n bytes at s stands where blank is
// nonzero: a separator whose gaps are gaps of the table. blank as above.
bool spaces_are_blank_scalar(const char* s, std::size_t n, const unsigned char* blank);
bool spaces_are_blank_narrow(const char* s, std::size_t n, const unsigned char* blank);
bool spaces_are_blank_wide(const char* s, std::size_t n, const unsigned char* blank);
bool spaces_are_blank(const char* s, std::size_t n, const unsigned char* blank);

// True when one of the n bytes at s is 0x80 or above: a byte of a
// character beyond ASCII, or of no character.
bool has_high_byte_scalar(const char* s, std::size_t n);
bool has_high_byte_narrow(const char* s, std::size_t n);
bool has_high_byte_wide(const char* s, std::size_t n);
bool has_high_byte(const char* s, std::size_t n);

// The index of the first of the n bytes at s that may be a character that
// HTML does not allow in text, or n: a byte below 0x20 but tab and line end
// (form feed and carriage return among them, which HTML allows), 0x7f, or
// 0xc2, which opens the UTF-8 of the controls U+0080 to U+009F (and of
// other characters); or a ']', so that the same pass tells the diagnostics
// which paragraphs may hold a Markdown link.
std::size_t find_control_scalar(const char* s, std::size_t n);
std::size_t find_control_narrow(const char* s, std::size_t n);
std::size_t find_control_wide(const char* s, std::size_t n);
std::size_t find_control(const char* s, std::size_t n);

// True when the processor can run the _wide versions: on x86 they need
// AVX2; elsewhere they are plain code that any processor runs.
bool processor_runs_wide_vectors();

#endif
