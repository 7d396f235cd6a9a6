#!/bin/sh
# SPDX-License-Identifier: MIT
# Lints the manual pages with every linter that is there, mandoc and groff;
# any warning fails. Skips (77) when neither is installed.
#
#   lint_manual.sh PAGE...
set -eu

linted=0
failed=0

for page in "$@"; do
  if command -v mandoc >/dev/null 2>&1; then
    linted=1
    mandoc -Tlint -W warning "$page" || failed=1
  fi

  if command -v groff >/dev/null 2>&1; then
    linted=1
    # groff reports warnings on standard error and still ends with status 0.
    warnings=$(groff -man -z -w all "$page" 2>&1) || failed=1
    if [ -n "$warnings" ]; then
      printf '%s: %s\n' "$page" "$warnings"
      failed=1
    fi
  fi
done

if [ "$linted" -eq 0 ]; then
  echo "neither mandoc nor groff is installed (Debian packages mandoc, groff-base)"
  exit 77
fi
exit "$failed"
