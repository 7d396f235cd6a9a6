#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into an empty prefix and checks that every file lands
# where it belongs (the program, the manual pages, the headers, the shared
# library with its soname links, the static library, the pkg-config file,
# the CMake package, the licence, NEWS and the guides), that the shared
# library exports
# the C interface alone, and that the installed program converts.
#
#   install_tree.sh CMAKE BUILD_DIR PREFIX VERSION LIBDIR HOMEPAGE
#
# LIBDIR is the library directory relative to the prefix (lib, or lib64
# where GNUInstallDirs chose it).
set -eu

cmake=$1
build=$2
prefix=$3
version=$4
libdir=$5
homepage=$6
major=${version%%.*}

rm -rf "$prefix"
mkdir -p "$prefix"
DESTDIR='' "$cmake" --install "$build" --prefix "$prefix" >/dev/null

status=0
fail() {
  echo "$*"
  status=1
}

for f in bin/textweave share/man/man1/textweave.1 share/man/man3/textweave.3 \
  include/textweave.h include/textweave_version.h \
  "$libdir/libtextweave.so.$version" "$libdir/libtextweave.a" "$libdir/pkgconfig/textweave.pc" \
  "$libdir/cmake/textweave/textweaveConfig.cmake" "$libdir/cmake/textweave/textweaveConfigVersion.cmake" \
  "$libdir/cmake/textweave/textweaveTargets.cmake" \
  share/doc/textweave/LICENSE share/doc/textweave/NEWS share/doc/textweave/conventions.md \
  share/doc/textweave/command-line.md share/doc/textweave/library.md; do
  if [ ! -f "$prefix/$f" ] || [ -L "$prefix/$f" ]; then
    fail "not installed as a file: $f"
  fi
done

# The links: the soname's to the library, the development link to the
# soname, a manual page under each function's name.
check_link() {
  if [ ! -L "$prefix/$1" ]; then
    fail "not installed as a link: $1"
  elif [ "$(readlink "$prefix/$1")" != "$2" ]; then
    fail "$1 links to $(readlink "$prefix/$1"), not $2"
  fi
}
check_link "$libdir/libtextweave.so.$major" "libtextweave.so.$version"
check_link "$libdir/libtextweave.so" "libtextweave.so.$major"
for f in textweave_convert textweave_convert_with textweave_convert_fd textweave_convert_fd_with textweave_to_html \
  textweave_to_html_with textweave_free textweave_version textweave_error_message; do
  check_link "share/man/man3/$f.3" textweave.3
done
[ "$status" -eq 0 ] || exit 1

[ -x "$prefix/bin/textweave" ] || fail "bin/textweave is not executable"

library=$prefix/$libdir/libtextweave.so.$version
soname=$(readelf -d "$library" | sed -n 's/.*Library soname: \[\(.*\)\].*/\1/p')
[ "$soname" = "libtextweave.so.$major" ] || fail "the shared library's soname is '$soname', not libtextweave.so.$major"
others=$(nm -D --defined-only "$library" | awk '$2 ~ /^[TDBRVW]$/ && $3 !~ /^textweave_/ { print $3 }')
[ -z "$others" ] || fail "the shared library exports more than the C interface:
$others"

grep -qx "#define TEXTWEAVE_VERSION_STRING \"$version\"" "$prefix/include/textweave_version.h" ||
  fail "include/textweave_version.h does not define TEXTWEAVE_VERSION_STRING as \"$version\""

pc=$prefix/$libdir/pkgconfig/textweave.pc
# shellcheck disable=SC2016 # ${libdir} is pkg-config's
for line in "prefix=$prefix" "Version: $version" "URL: $homepage" 'Libs: -L${libdir} -ltextweave'; do
  grep -qxF "$line" "$pc" || fail "$libdir/pkgconfig/textweave.pc lacks the line: $line"
done
grep -qE '^Libs\.private: -lstdc\+\+( |$)' "$pc" || fail "$libdir/pkgconfig/textweave.pc does not name the C++ runtime in Libs.private"
[ "$status" -eq 0 ] || exit 1

got=$(printf 'Title\n=====\n\n- a & b\n' | "$prefix/bin/textweave")
expected=$(printf '<h1>Title</h1>\n<ul>\n<li>\na &amp; b</li>\n</ul>')
if [ "$got" != "$expected" ]; then
  printf 'the installed program wrote:\n%s\n' "$got"
  exit 1
fi
rm -rf "$prefix"
