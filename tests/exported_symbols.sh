#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the libraries define their C interface as global symbols and
# nothing else: the shared library each function in the version node of the
# release that brought it, the static library the same functions, so that a
# program's own names never meet the library's internals.
#
#   exported_symbols.sh SHARED_LIBRARY STATIC_LIBRARY
set -eu

shared=$1
static=$2
interface="TEXTWEAVE_1.0 TEXTWEAVE_1.1 TEXTWEAVE_1.2
textweave_convert@@TEXTWEAVE_1.0 textweave_convert_fd@@TEXTWEAVE_1.0 textweave_free@@TEXTWEAVE_1.0
textweave_to_html@@TEXTWEAVE_1.0 textweave_version@@TEXTWEAVE_1.0
textweave_convert_with@@TEXTWEAVE_1.1 textweave_convert_fd_with@@TEXTWEAVE_1.1
textweave_to_html_with@@TEXTWEAVE_1.1 textweave_error_message@@TEXTWEAVE_1.1
textweave_check@@TEXTWEAVE_1.2 textweave_convert_reporting@@TEXTWEAVE_1.2 textweave_convert_fd_reporting@@TEXTWEAVE_1.2
textweave_convert_keeping@@TEXTWEAVE_1.2 textweave_convert_fd_keeping@@TEXTWEAVE_1.2"

status=0
compare() {
  library=$1
  exported=$2
  expected=$(printf '%s\n' $3 | sort)
  if [ "$exported" != "$expected" ]; then
    echo "$library defines these global symbols:"
    printf '%s\n' "$exported"
    echo "where only these are expected:"
    printf '%s\n' "$expected"
    status=1
  else
    echo "$library defines the C interface alone"
  fi
}

compare "$shared" "$(nm -D --defined-only "$shared" | awk 'NF >= 3 { print $3 }' | sort)" "$interface"
# Every defined symbol that is not local, weak and unique ones included.
compare "$static" "$(nm -g --defined-only "$static" | awk 'NF >= 3 { print $3 }' | sort)" \
  "$(printf '%s\n' $interface | sed -n 's/@@.*//p')"
exit $status
