# SPDX-License-Identifier: MIT
# find_package(textweave) gives textweave::textweave, the shared library, and
# textweave::textweave_static, the static one, which a program links with the
# C++ runtime too (libstdc++). Both carry the include directory of
# textweave.h.
include("${CMAKE_CURRENT_LIST_DIR}/textweaveTargets.cmake")
