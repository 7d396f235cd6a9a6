#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the libraries built without assertions call no function that
# aborts the program on their own: textweave(3) promises that the library
# never aborts its caller. Skips (77) in a build that keeps the assertions.
#
#   no_abort.sh ASSERTIONS SHARED_LIBRARY STATIC_LIBRARY
#
# ASSERTIONS is 1 when the build keeps them (TEXTWEAVE_ASSERTIONS), else 0.
set -eu

if [ "$1" = 1 ]; then
  echo "this build keeps the library's assertions (TEXTWEAVE_ASSERTIONS=ON)"
  exit 77
fi
status=0
for library in "$2" "$3"; do
  if [ "$library" = "$2" ]; then
    undefined=$(nm -D --undefined-only "$library")
  else
    undefined=$(nm --undefined-only "$library")
  fi
  # __assert_fail from assert, abort, and the C++ runtime's calls of
  # std::terminate.
  found=$(printf '%s\n' "$undefined" | awk '{ print $NF }' | sed 's/@.*//' |
    grep -E '^(__assert_fail|__assert_perror_fail|abort|_ZSt9terminatev)$' || true)
  if [ -n "$found" ]; then
    echo "$library calls:"
    printf '%s\n' "$found"
    status=1
  fi
done
[ "$status" -eq 1 ] || echo "the libraries call neither assert's failure nor abort"
exit $status
