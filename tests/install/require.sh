# SPDX-License-Identifier: MIT
# Sourced by the tests that need tools beyond the build's:
#
#   require TOOL:DEBIAN_PACKAGE...
#
# skips the test (exit 77) when one of the tools is not on PATH, naming the
# Debian package that has it.
require() {
  for tool in "$@"; do
    if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
      echo "${tool%%:*} is not installed (Debian package ${tool#*:})"
      exit 77
    fi
  done
}
