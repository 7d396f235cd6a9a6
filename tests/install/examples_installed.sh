#!/bin/sh
# SPDX-License-Identifier: MIT
# Installs the build into a scratch prefix and builds examples/convert.c
# against it as a user would: with pkg-config, with pkg-config --static
# (the static library and the C++ runtime it needs), and in a CMake project
# through find_package(textweave). Runs the three programs and
# examples/convert.py, with the installed shared library, on
# examples/sample.txt, and checks that each writes what the installed
# program writes. Skips (77) when pkg-config or python3 is missing.
#
#   examples_installed.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR CC GENERATOR
set -eu

cmake=$1
build=$2
source=$3
work=$4
libdir=$5
cc=$6
generator=$7

for tool in pkg-config:pkgconf python3:python3; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "${tool%%:*} is not installed (Debian package ${tool#*:})"
    exit 77
  fi
done

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
DESTDIR='' "$cmake" --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/$libdir
example=$source/examples/convert.c
sample=$source/examples/sample.txt
"$prefix/bin/textweave" <"$sample" >"$work/expected.html"

run_quietly() {
  log=$1
  shift
  if ! "$@" >"$log" 2>&1; then
    echo "failed: $*"
    cat "$log"
    exit 1
  fi
}

export PKG_CONFIG_PATH="$lib/pkgconfig"
# shellcheck disable=SC2046 # the flags are words
run_quietly "$work/cc.log" "$cc" -o "$work/convert-pkg-config" "$example" $(pkg-config --cflags --libs textweave)
# shellcheck disable=SC2046
run_quietly "$work/cc-static.log" "$cc" -static -o "$work/convert-static" "$example" $(pkg-config --static --cflags --libs textweave)
run_quietly "$work/configure.log" "$cmake" -S "$source/tests/install/find_package" -B "$work/find_package" \
  -G "$generator" -DCMAKE_C_COMPILER="$cc" -DCMAKE_PREFIX_PATH="$prefix" -DEXAMPLE="$example"
run_quietly "$work/build.log" "$cmake" --build "$work/find_package"

# The programs built against the shared library must run with the installed
# one, not with one installed elsewhere on the machine.
export LD_LIBRARY_PATH="$lib"
for program in "$work/convert-pkg-config" "$work/find_package/convert"; do
  if ! ldd "$program" | grep -q "=> $lib/libtextweave.so.1 "; then
    echo "$program does not load $lib/libtextweave.so.1:"
    ldd "$program"
    exit 1
  fi
done
if ldd "$work/convert-static" >/dev/null 2>&1; then
  echo "$work/convert-static is linked dynamically"
  exit 1
fi

failed=0
check() {
  name=$1
  shift
  if ! "$@" <"$sample" >"$work/$name.html"; then
    echo "$name failed"
    failed=1
  elif ! cmp -s "$work/expected.html" "$work/$name.html"; then
    echo "$name wrote other bytes than the program:"
    diff -u "$work/expected.html" "$work/$name.html" || true
    failed=1
  fi
}
check convert-pkg-config "$work/convert-pkg-config"
check convert-static "$work/convert-static"
check find_package "$work/find_package/convert"
check convert.py python3 "$source/examples/convert.py" "$lib/libtextweave.so.1"

# A full disk is the example's one error that a test can cause.
if [ -w /dev/full ]; then
  if "$work/convert-pkg-config" <"$sample" >/dev/full 2>"$work/full.log"; then
    echo "convert.c succeeded writing to /dev/full"
    failed=1
  elif ! grep -qx 'convert: standard output: No space left on device' "$work/full.log"; then
    echo "convert.c writing to /dev/full said:"
    cat "$work/full.log"
    failed=1
  fi
fi

[ "$failed" -eq 0 ] || exit 1
rm -rf "$work"
