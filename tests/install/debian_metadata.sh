#!/bin/sh
# SPDX-License-Identifier: MIT
# Holds what debian/ repeats to its one source: the top entry of
# debian/changelog to the project's version, Homepage in debian/control to
# the project's homepage, debian/copyright to LICENSE, and the symbols file
# of the library to the version nodes of src/textweave.map (each function
# at the first version of its node, x.y.0). Skips (77) when
# dpkg-parsechangelog is not installed.
#
#   debian_metadata.sh SOURCE_DIR VERSION HOMEPAGE
set -eu

source=$1
version=$2
homepage=$3
major=${version%%.*}

. "$(dirname "$0")/require.sh"
require dpkg-parsechangelog:dpkg-dev

status=0
fail() {
  echo "$*"
  status=1
}

debian=$source/debian
changelog=$(dpkg-parsechangelog -l "$debian/changelog" -S Version)
[ "$changelog" = "$version" ] ||
  fail "debian/changelog's top entry is $changelog, the project's version (CMakeLists.txt) $version"

control=$(sed -n 's/^Homepage: //p' "$debian/control")
[ "$control" = "$homepage" ] ||
  fail "debian/control's Homepage is '$control', the project's (CMakeLists.txt) $homepage"

# LICENSE: a title line, a blank line, "Copyright (c) HOLDERS", a blank
# line, the notice. debian/copyright: "Copyright: HOLDERS", and the notice
# as the Expat licence's text, each line after a space, an empty one " .".
holders=$(sed -n '3s/^Copyright (c) //p' "$source/LICENSE")
grep -qxF "Copyright: $holders" "$debian/copyright" ||
  fail "debian/copyright does not name the holders of LICENSE: Copyright: $holders"
notice=$(sed -n '5,$p' "$source/LICENSE" | sed 's/^$/./; s/^/ /')
# The text of the last "License: Expat" paragraph, the stand-alone one.
text=$(awk '/^License: Expat$/ { text = ""; inside = 1; next } inside && /^$/ { inside = 0 }
  inside { text = text $0 "\n" } END { printf "%s", text }' "$debian/copyright")
[ "$text" = "$notice" ] || fail "debian/copyright's Expat text is not the notice of LICENSE"

expected=$(awk '
  /^TEXTWEAVE_[0-9]+\.[0-9]+ *\{/ { node = $1; sub(/ *\{.*/, "", node); v = node; sub(/^TEXTWEAVE_/, "", v)
                                    printf " %s@%s %s.0\n", node, node, v; next }
  /^ *(global|local):/ { next }
  /^ *\}/ { node = ""; next }
  node != "" && /^ *[a-z_]+;/ { name = $1; sub(/;/, "", name); printf " %s@%s %s.0\n", name, node, v }
' "$source/src/textweave.map" | LC_ALL=C sort)
symbols=$(sed -n 's/^\( [^ ]*@[^ ]* [^ ]*\)$/\1/p' "$debian/libtextweave$major.symbols" | LC_ALL=C sort)
if [ "$symbols" != "$expected" ]; then
  fail "debian/libtextweave$major.symbols does not list the version nodes of src/textweave.map; expected:"
  printf '%s\n' "$expected"
fi
exit $status
