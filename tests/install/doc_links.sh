#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks the links between the project's Markdown documents: each link and
# picture of README.md, docs/*.md and the READMEs of bench/, js/ and tests/
# names a file or folder that is there, and each "#anchor" one of the
# identifiers that the headings of its page get (as GitHub makes them: the
# heading in lower case, but for letters, digits, spaces, "-" and "_", its
# spaces made "-", a repeated one followed by -1, -2, ...; ASCII headings
# alone). Links in code are not links. Each docs/*.md that the manual pages
# name is there too.
#
#   doc_links.sh SOURCE_DIR
set -eu

source=$1
cd "$source"

set -- README.md docs/*.md bench/README.md js/README.md tests/cases/README.md tests/documents/README.md
for file in "$@"; do
  [ -f "$file" ] || {
    echo "doc_links.sh: $file is missing"
    exit 1
  }
done

awk '
function dirname(path) { return path ~ /\// ? substr(path, 1, match(path, /\/[^\/]*$/) - 1) : "." }
# A path made of parts, with "." and "x/.." taken out.
function normal(path,    n, parts, out, i, k, stack) {
  n = split(path, parts, "/")
  k = 0
  for (i = 1; i <= n; i++) {
    if (parts[i] == "" || parts[i] == ".") continue
    if (parts[i] == ".." && k > 0 && stack[k] != "..") { k--; continue }
    stack[++k] = parts[i]
  }
  out = ""
  for (i = 1; i <= k; i++) out = out (i > 1 ? "/" : "") stack[i]
  return out == "" ? "." : out
}
function slug(heading,    s) {
  s = tolower(heading)
  gsub(/[^a-z0-9 _-]/, "", s)
  gsub(/ /, "-", s)
  return s
}
FNR == 1 { infence = 0 }
/^[ \t]*```/ { infence = !infence; next }
infence { next }
/^#+ / {
  h = $0
  sub(/^#+ +/, "", h); sub(/ +#* *$/, "", h)
  s = slug(h)
  if ((FILENAME, s) in seen) s = s "-" seen[FILENAME, s]++
  else seen[FILENAME, s] = 1
  anchors[FILENAME, s] = 1
}
{
  line = $0
  gsub(/``[^`]+``/, "", line)
  gsub(/`` [^ ]+ ``/, "", line)
  gsub(/`[^`]*`/, "", line)
  while (match(line, /\]\([^)]*\)/)) {
    target = substr(line, RSTART + 2, RLENGTH - 3)
    line = substr(line, RSTART + RLENGTH)
    if (target ~ /^[a-z]+:/) continue
    nlinks++
    where[nlinks] = FILENAME ":" FNR
    from[nlinks] = FILENAME
    to[nlinks] = target
  }
}
END {
  bad = 0
  for (i = 1; i <= nlinks; i++) {
    target = to[i]
    anchor = ""
    if (index(target, "#")) {
      anchor = substr(target, index(target, "#") + 1)
      target = substr(target, 1, index(target, "#") - 1)
    }
    path = target == "" ? from[i] : normal(dirname(from[i]) "/" target)
    if (target != "" && system("test -e \"" path "\"") != 0) {
      print where[i] ": no file " path " for the link " to[i]
      bad = 1
    } else if (anchor != "" && !((path, anchor) in anchors)) {
      print where[i] ": " path " has no heading #" anchor " for the link " to[i]
      bad = 1
    }
  }
  if (nlinks == 0) { print "no links found; the check itself is broken"; bad = 1 }
  exit bad
}' "$@"

status=0
for name in $(grep -ho 'docs/[a-z-]*\.md' man/textweave.1 man/textweave.3 | sort -u); do
  [ -f "$name" ] || {
    echo "the manual pages name $name, which is not there"
    status=1
  }
done
exit "$status"
