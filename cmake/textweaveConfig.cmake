# SPDX-License-Identifier: MIT
# find_package(textweave) gives textweave::textweave, the shared library, and
# textweave::textweave_static, the static one, which brings the C++ runtime
# (libstdc++) that it needs to a program that the C compiler links. Both
# carry the include directory of textweave.h.
include("${CMAKE_CURRENT_LIST_DIR}/textweaveTargets.cmake")
