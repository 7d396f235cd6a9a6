#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that each manual page's .TH line names the project's version, as
# "textweave VERSION" in its fourth field.
#
#   manual_version.sh VERSION PAGE...
set -eu

version=$1
shift
failed=0
for page in "$@"; do
  th=$(grep -m 1 '^\.TH ' "$page" || true)
  source=$(printf '%s\n' "$th" | sed -n 's/^\.TH [^ ]* [^ ]* [^ ]* "\([^"]*\)".*/\1/p')
  if [ "$source" != "textweave $version" ]; then
    echo "$page: the .TH line names \"$source\", not \"textweave $version\": $th"
    failed=1
  fi
done
exit "$failed"
