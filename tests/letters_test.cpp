// SPDX-License-Identifier: MIT
// The letters and digits of heading ids and their lower case, held for
// every code point to an independent reference: utf8proc's general
// categories and its simple lowercase mapping (Debian's libutf8proc-dev;
// built only where it is found). They must agree everywhere.
//
// The letter table records no Unicode version of its own: tools/gen_letters.py
// and tools/gen_widths.py make it and the width table from the same data
// files, to which Letters.TableIsGenerated and Columns.WidthTableIsGenerated
// hold them, so the width table's version is the letter table's.
#include <cstdint>
#include <string>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "base/columns.h"
#include "base/letters.h"

namespace {

bool letter_or_digit(utf8proc_category_t c)
{
    switch (c) {
    case UTF8PROC_CATEGORY_LU:
    case UTF8PROC_CATEGORY_LL:
    case UTF8PROC_CATEGORY_LT:
    case UTF8PROC_CATEGORY_LM:
    case UTF8PROC_CATEGORY_LO:
    case UTF8PROC_CATEGORY_ND:
    case UTF8PROC_CATEGORY_NL:
    case UTF8PROC_CATEGORY_NO:
        return true;
    default:
        return false;
    }
}

TEST(Letters, EveryCodePointAgainstUtf8proc)
{
    if (std::string(utf8proc_unicode_version()) != character_width_unicode_version)
        GTEST_SKIP() << "utf8proc has Unicode " << utf8proc_unicode_version() << ", the tables "
                     << character_width_unicode_version << ": new characters would differ";
    long letters = 0, lowered = 0, failures = 0;
    for (std::uint32_t c = 0; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;  // no characters in UTF-8
        auto reference = utf8proc_int32_t(c);
        bool kept = letter_or_digit(utf8proc_category(reference));
        auto lower = std::uint32_t(utf8proc_tolower(reference));
        letters += kept;
        lowered += lower != c;
        if (is_letter_or_digit(c) != kept && ++failures <= 20)
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << c << ": " << (kept ? "" : "no ")
                          << "letter or digit in utf8proc";
        if (simple_lowercase(c) != lower && ++failures <= 20)
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << c << ": lowered to U+" << simple_lowercase(c)
                          << " here, U+" << lower << " in utf8proc";
    }
    EXPECT_EQ(failures, 0);
    // Unicode 15.0 has some 135,000 letters and digits and 1,400 upper-case
    // letters with a lower case: a reference that knows none would agree
    // with nothing here.
    EXPECT_GT(letters, 130000);
    EXPECT_GT(lowered, 1400);
}

}  // namespace
