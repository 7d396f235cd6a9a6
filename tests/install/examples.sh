#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the program's output for each NAME.txt of a directory is
# NAME.html beside it, byte for byte.
#
#   examples.sh TEXTWEAVE DIR
set -eu

textweave=$1
dir=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

total=0
failed=0
for txt in "$dir"/*.txt; do
  [ -f "$txt" ] || continue
  total=$((total + 1))
  html=${txt%.txt}.html
  if [ ! -f "$html" ]; then
    echo "$txt has no $(basename "$html") beside it"
    failed=$((failed + 1))
    continue
  fi
  "$textweave" <"$txt" >"$work/got"
  if ! cmp -s "$html" "$work/got"; then
    echo "the program's output for $txt is not $html:"
    diff -u "$html" "$work/got" || true
    failed=$((failed + 1))
  fi
done

if [ "$total" -eq 0 ]; then
  echo "no examples in $dir"
  exit 1
fi
echo "$((total - failed)) of $total examples as written"
[ "$failed" -eq 0 ]
