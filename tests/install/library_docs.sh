#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that the documents of the C interface agree with the sources:
# textweave(3) names every function that textweave.h exports and no other;
# both textweave(3) and docs/library.md show examples/convert.c as it is
# (the manual page without its comments); and docs/library.md's other C
# blocks declare, word for word, every function, type and macro that
# textweave.h and the build's textweave_version.h declare, and nothing else,
# as do the prototypes in its text.
#
#   library_docs.sh SOURCE_DIR VERSION_HEADER
set -eu

source=$1
version_header=$2
page=$source/man/textweave.3
guide=$source/docs/library.md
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

# The guide's C blocks: the one that opens as convert.c does (its licence
# line) is the example, the others are declarations.
awk -v dir="$work" '
  /^```c$/ { inblock = 1; n = 0; next }
  /^```$/ && inblock { inblock = 0; next }
  inblock {
    if (n++ == 0) isexample = /^\/\/ SPDX-License-Identifier/
    print > (dir "/" (isexample ? "guide.c" : "guide-declarations.h"))
  }' "$guide"
if ! cmp -s "$example" "$work/guide.c"; then
  echo "docs/library.md's C example is not examples/convert.c (- convert.c, + docs/library.md):"
  diff -u "$example" "$work/guide.c" | sed '1,2d' || true
  failed=1
fi

# The declarations of C text, one a line, spaces collapsed: "D NAME VALUE"
# for each #define with a value (but TEXTWEAVE_EXPORT), and each statement
# up to its ";" that names a textweave_ function or type, TEXTWEAVE_EXPORT
# left out. Comments, other preprocessor lines and braces are not part of
# any statement.
declarations() {
  awk '
    { text = text $0 "\n" }
    END {
      while (match(text, /\/\*/)) {
        rest = substr(text, RSTART + 2)
        end = index(rest, "*/")
        text = substr(text, 1, RSTART - 1) " " (end ? substr(rest, end + 2) : "")
      }
      n = split(text, lines, "\n")
      code = ""
      for (i = 1; i <= n; i++) {
        line = lines[i]
        sub(/\/\/.*/, "", line)
        if (line ~ /^[ \t]*#/) {
          if (line ~ /^[ \t]*#[ \t]*define[ \t]+[A-Za-z_0-9]+[ \t]+[^ \t]/) {
            sub(/^[ \t]*#[ \t]*define[ \t]+/, "", line)
            gsub(/[ \t]+/, " ", line); sub(/ $/, "", line)
            if (line !~ /^TEXTWEAVE_EXPORT /) print "D " line
          }
          continue
        }
        code = code " " line
      }
      n = split(code, statements, ";")
      for (i = 1; i < n; i++) {
        s = statements[i]
        sub(/.*[{}]/, "", s)
        gsub(/TEXTWEAVE_EXPORT/, "", s)
        gsub(/[ \t]+/, " ", s); sub(/^ /, "", s); sub(/ $/, "", s)
        if (s ~ /textweave_[a-z_]*/) print s ";"
      }
    }' "$@" | LC_ALL=C sort
}
declarations "$source/include/textweave.h" "$version_header" >"$work/declared"
[ -s "$work/guide-declarations.h" ] || : >"$work/guide-declarations.h"
declarations "$work/guide-declarations.h" >"$work/documented"
if ! grep -q '^int textweave_convert_with(' "$work/declared"; then
  echo "no declarations read from textweave.h; the check itself is broken"
  failed=1
elif ! cmp -s "$work/declared" "$work/documented"; then
  echo "docs/library.md does not declare what textweave.h declares (- textweave.h, + docs/library.md):"
  diff -u "$work/declared" "$work/documented" | sed '1,2d' || true
  failed=1
fi

# The prototypes that the guide's text shows in code spans, each one that
# textweave.h declares.
grep -o '`[a-z][a-z ]*[ *]textweave_[a-z_]*([^`]*)`' "$guide" | tr -d '`' | sed 's/$/;/' | LC_ALL=C sort -u >"$work/shown"
if [ ! -s "$work/shown" ]; then
  echo "docs/library.md shows no prototype in its text; the check itself is broken"
  failed=1
elif LC_ALL=C comm -23 "$work/shown" "$work/declared" | grep . >"$work/unknown"; then
  echo "docs/library.md shows prototypes that textweave.h does not declare:"
  cat "$work/unknown"
  failed=1
fi
exit "$failed"
