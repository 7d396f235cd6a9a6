#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the transcripts of a Markdown file's code blocks as a reader would
# type them: in a block, "$ cat NAME" and the lines after it make the file
# NAME, and "$ textweave ARGS" must write the lines after it (standard
# output, then standard error), up to the next "$ " line or the block's end.
#
#   transcripts.sh TEXTWEAVE FILE.md
set -eu

textweave=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
doc=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# Each transcript's steps as files: NNN.cat (a file to make, its name on
# the first line) or NNN.run (the arguments on the first line, then what
# they write).
awk -v dir="$work" '
  /^```/ { inside = !inside; step = ""; next }
  !inside { next }
  /^\$ cat / { step = sprintf("%s/%03d.cat", dir, ++n); print substr($0, 7) >step; next }
  /^\$ textweave/ { step = sprintf("%s/%03d.run", dir, ++n); print substr($0, 12) >step; next }
  /^\$ / { step = ""; next }
  step != "" { print >step }
' "$doc"

total=0
failed=0
mkdir "$work/files"
for step in "$work"/*.cat "$work"/*.run; do
  [ -f "$step" ] || continue
  case $step in
  *.cat)
    name=$(head -n 1 "$step")
    tail -n +2 "$step" >"$work/files/$name"
    ;;
  esac
done
for step in "$work"/*.run; do
  [ -f "$step" ] || continue
  total=$((total + 1))
  arguments=$(head -n 1 "$step")
  tail -n +2 "$step" >"$work/expected"
  # The arguments are the transcript's words, split as the shell splits them.
  # shellcheck disable=SC2086
  (cd "$work/files" && "$textweave" $arguments >"$work/got" 2>&1) || true
  if ! cmp -s "$work/expected" "$work/got"; then
    echo "$doc: textweave$arguments writes something else:"
    diff -u "$work/expected" "$work/got" || true
    failed=$((failed + 1))
  fi
done
echo "$doc: $((total - failed)) of $total transcripts as shown"
[ "$total" -gt 0 ] && [ "$failed" -eq 0 ]
