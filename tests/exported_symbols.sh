#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the shared library exports its C interface and nothing else.
#
#   exported_symbols.sh LIBRARY
set -eu

library=$1
interface="textweave_convert textweave_convert_fd textweave_free textweave_to_html textweave_version"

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
