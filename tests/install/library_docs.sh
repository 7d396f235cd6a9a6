#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the documents of the C interface agree with the sources:
# textweave(3) names every function that textweave.h exports and no other,
# and both textweave(3) and docs/library.md show examples/convert.c as it
# is (the manual page without its comments).
#
#   library_docs.sh SOURCE_DIR
set -eu

source=$1
page=$source/man/textweave.3
example=$source/examples/convert.c

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM
failed=0

sed -n 's/^TEXTWEAVE_EXPORT .*[ *]\(textweave_[a-z_]*\)(.*/\1/p' "$source/include/textweave.h" | sort >"$work/exported"
# The NAME section: the lines between .SH NAME and the next .SH, up to " \-".
awk '/^\.SH / { inname = ($2 == "NAME"); next } inname' "$page" | tr '\n' ' ' |
  sed 's/ \\-.*//; s/,/ /g' | tr -s ' ' '\n' | sed '/^$/d' | sort >"$work/named"
if ! cmp -s "$work/exported" "$work/named"; then
  echo "textweave.3's NAME does not list the functions that textweave.h exports (- exported, + named):"
  diff -u "$work/exported" "$work/named" | sed '1,2d' || true
  failed=1
fi

# The example program of textweave(3): the .EX block that begins with
# #include, its roff escapes undone.
awk '/^\.EX/ { inblock = 1; n = 0; next }
     /^\.EE/ { inblock = 0; if (isprogram) exit; next }
     inblock { if (n++ == 0) isprogram = /^#include/; if (isprogram) print }' "$page" |
  sed 's/\\e/\\/g; s/\\-/-/g' >"$work/page.c"
sed -n '/^#include/,$p' "$example" | grep -v '^ *//' >"$work/example.c"
if ! cmp -s "$work/example.c" "$work/page.c"; then
  echo "textweave.3's example program is not examples/convert.c (- convert.c, + page):"
  diff -u "$work/example.c" "$work/page.c" | sed '1,2d' || true
  failed=1
fi

# The guide's C example: its C block that opens as convert.c does.
awk '/^```c$/ { inblock = 1; n = 0; next }
     /^```$/ && inblock { inblock = 0; if (isexample) exit; next }
     inblock { if (n++ == 0) isexample = /^\/\/ SPDX-License-Identifier/; if (isexample) print }' \
  "$source/docs/library.md" >"$work/guide.c"
if ! cmp -s "$example" "$work/guide.c"; then
  echo "docs/library.md's C example is not examples/convert.c (- convert.c, + docs/library.md):"
  diff -u "$example" "$work/guide.c" | sed '1,2d' || true
  failed=1
fi
exit "$failed"
