// SPDX-License-Identifier: MIT
// Inputs that once broke the conversion, each named after the fault it pins
// down. The sanitizer build runs them too, which is where most of them failed.
#include <string>

#include <gtest/gtest.h>

#include "harness.h"

namespace {

// The end-to-end cases of tests/cases/regressions.json, a suite for each group.
INSTANTIATE_TEST_SUITE_P(Regressions, ConvertCase, testing::ValuesIn(load_cases("regressions.json", "Regressions")),
                         case_name);

}  // namespace
