// SPDX-License-Identifier: MIT
// Inputs that once broke the conversion, each named after the fault it pins
// down. The sanitizer build runs them too, which is where most of them failed.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(Regressions, ConvertCase, testing::Values(
    // A heading's emptied underline has no bytes at all, not even an address:
    // the writer copied "nothing" from a null pointer.
    io_case{"emptied_underline_copied_from_null", "a\n=\n", "<h1>a</h1>\n"}
), case_name);

}  // namespace
