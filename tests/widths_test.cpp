// SPDX-License-Identifier: MIT
// The width of every code point, held to an independent reference:
// utf8proc's utf8proc_charwidth (Debian's libutf8proc-dev; built only where
// it is found). The two agree but where the rule of tools/gen_widths.py
// says otherwise on purpose, and only there:
//
//   - spacing marks (Mc) take a column here, none in utf8proc;
//   - controls (Cc) and the line and paragraph separators (Zl, Zp) take a
//     column here, as every byte of ASCII does; none in utf8proc;
//   - default-ignorable code points take none here; utf8proc gives one or
//     two to a few (U+00AD, the Hangul fillers U+115F, U+1160, U+3164,
//     U+FFA0) and one to the unassigned ones (which it does not flag as
//     ignorable: their ranges are below, as Unicode reserves them);
//   - unassigned code points that East Asian Width lists as wide (in the
//     CJK ideograph blocks and planes 2 and 3) take two here, one in utf8proc.
#include <cstdint>
#include <map>
#include <string>

#include <gtest/gtest.h>
#include <utf8proc.h>

#include "base/columns.h"

namespace {

// The ranges whose unassigned code points East Asian Width gives W, as its
// data file's header lists them.
bool unassigned_wide(std::uint32_t c)
{
    return (c >= 0x3400 && c <= 0x4dbf) || (c >= 0x4e00 && c <= 0x9fff) || (c >= 0xf900 && c <= 0xfaff) ||
           (c >= 0x20000 && c <= 0x2fffd) || (c >= 0x30000 && c <= 0x3fffd);
}

// The unassigned code points that Unicode reserves as default-ignorable
// (Other_Default_Ignorable_Code_Point).
bool unassigned_ignorable(std::uint32_t c)
{
    return c == 0x2065 || (c >= 0xfff0 && c <= 0xfff8) || c == 0xe0000 || (c >= 0xe0002 && c <= 0xe001f) ||
           (c >= 0xe0080 && c <= 0xe00ff) || (c >= 0xe01f0 && c <= 0xe0fff);
}

// Why the width here may differ from utf8proc's, or none.
const char* stated_difference(std::uint32_t c, unsigned ours, int reference)
{
    utf8proc_category_t category = utf8proc_category(utf8proc_int32_t(c));
    bool ignorable = utf8proc_get_property(utf8proc_int32_t(c))->ignorable;
    if (ignorable && ours == 0)
        return "default-ignorable: none";
    if (category == UTF8PROC_CATEGORY_CN && unassigned_ignorable(c) && ours == 0 && reference == 1)
        return "unassigned and default-ignorable: none";
    if (category == UTF8PROC_CATEGORY_MC && ours == 1 && reference == 0)
        return "spacing mark: one";
    if ((category == UTF8PROC_CATEGORY_CC || category == UTF8PROC_CATEGORY_ZL || category == UTF8PROC_CATEGORY_ZP) &&
        ours == 1 && reference == 0)
        return "control or separator: one";
    if (category == UTF8PROC_CATEGORY_CN && unassigned_wide(c) && ours == 2 && reference == 1)
        return "unassigned and wide: two";
    return nullptr;
}

TEST(Widths, EveryCodePointAgainstUtf8proc)
{
    if (std::string(utf8proc_unicode_version()) != character_width_unicode_version)
        GTEST_SKIP() << "utf8proc has Unicode " << utf8proc_unicode_version() << ", the widths "
                     << character_width_unicode_version << ": new characters would differ";
    std::map<std::string, long> differences;
    long failures = 0;
    for (std::uint32_t c = 0; c <= 0x10ffff; ++c) {
        if (c >= 0xd800 && c <= 0xdfff)
            continue;  // no characters in UTF-8
        unsigned ours = code_point_width(c);
        int reference = utf8proc_charwidth(utf8proc_int32_t(c));
        if (int(ours) == reference)
            continue;
        if (const char* why = stated_difference(c, ours, reference)) {
            ++differences[why];
            continue;
        }
        if (++failures <= 20)
            ADD_FAILURE() << "U+" << std::hex << std::uppercase << c << std::dec << ": " << ours << " columns here, "
                          << reference << " in utf8proc, for no stated reason";
    }
    EXPECT_EQ(failures, 0);
    for (const auto& [why, count] : differences)
        std::printf("  %s: %ld code points\n", why.c_str(), count);
}

}  // namespace
