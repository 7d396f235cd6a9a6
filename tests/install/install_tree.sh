#!/bin/sh
# Installs the build into an empty prefix and checks that the program and its
# manual page land where they belong, and that the installed program converts.
#
#   install_tree.sh CMAKE BUILD_DIR PREFIX
set -eu

cmake=$1
build=$2
prefix=$3

rm -rf "$prefix"
mkdir -p "$prefix"
DESTDIR= "$cmake" --install "$build" --prefix "$prefix" >/dev/null

status=0
for f in bin/textweave share/man/man1/textweave.1; do
  if [ ! -f "$prefix/$f" ]; then
    echo "not installed: $f"
    status=1
  fi
done
[ "$status" -eq 0 ] || exit 1

if [ ! -x "$prefix/bin/textweave" ]; then
  echo "bin/textweave is not executable"
  exit 1
fi

got=$(printf 'Title\n=====\n\n- a & b\n' | "$prefix/bin/textweave")
expected=$(printf '<h1>Title</h1>\n<ul>\n<li>\na &amp; b</li>\n</ul>')
if [ "$got" != "$expected" ]; then
  printf 'the installed program wrote:\n%s\n' "$got"
  exit 1
fi
rm -rf "$prefix"
