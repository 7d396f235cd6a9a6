#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the shared library exports its C interface and nothing else,
# each function in the version node of the release that brought it.
#
#   exported_symbols.sh LIBRARY
set -eu

library=$1
interface="TEXTWEAVE_1.0 TEXTWEAVE_1.1
textweave_convert@@TEXTWEAVE_1.0 textweave_convert_fd@@TEXTWEAVE_1.0 textweave_free@@TEXTWEAVE_1.0
textweave_to_html@@TEXTWEAVE_1.0 textweave_version@@TEXTWEAVE_1.0
textweave_convert_with@@TEXTWEAVE_1.1 textweave_convert_fd_with@@TEXTWEAVE_1.1
textweave_to_html_with@@TEXTWEAVE_1.1 textweave_error_message@@TEXTWEAVE_1.1"

exported=$(nm -D --defined-only "$library" | awk 'NF >= 3 { print $3 }' | sort)
expected=$(printf '%s\n' $interface | sort)
if [ "$exported" != "$expected" ]; then
  echo "$library exports:"
  printf '%s\n' "$exported"
  echo "where only this is expected:"
  printf '%s\n' "$expected"
  exit 1
fi
echo "$library exports the C interface alone"
