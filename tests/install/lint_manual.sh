#!/bin/sh
# Lints the manual page with every linter that is there, mandoc and groff;
# any warning fails. Skips (77) when neither is installed.
#
#   lint_manual.sh PAGE
set -eu

page=$1
linted=0
failed=0

if command -v mandoc >/dev/null 2>&1; then
  linted=1
  mandoc -Tlint -W warning "$page" || failed=1
fi

if command -v groff >/dev/null 2>&1; then
  linted=1
  # groff reports warnings on standard error and still ends with status 0.
  warnings=$(groff -man -z -w all "$page" 2>&1) || failed=1
  if [ -n "$warnings" ]; then
    printf '%s\n' "$warnings"
    failed=1
  fi
fi

if [ "$linted" -eq 0 ]; then
  echo "neither mandoc nor groff is installed (Debian packages mandoc, groff-base)"
  exit 77
fi
exit "$failed"
