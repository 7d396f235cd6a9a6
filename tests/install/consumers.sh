#!/bin/sh
# SPDX-License-Identifier: MIT
# Every way of building a program with textweave, in one table: a C program
# (examples/convert.c, with consumer/names.c beside it) and a C++ one
# (consumer/convert.cpp), each with the shared and the static library, each
# through pkg-config and find_package(textweave) after an install into a
# scratch prefix, and in a CMake project that holds the source tree
# (add_subdirectory); the CMake projects are of C alone or C++ alone, and
# each is built with Ninja and with Unix Makefiles, CMake's default
# generator. Last in the table, the project of docs/library.md that holds
# the source tree, as the guide writes it, with both generators. Both programs
# define names that the library uses inside, which must not clash with the
# static library's. Each program runs on examples/sample.txt and must write
# what the installed program writes. Then: a project that holds the source
# tree installs none of textweave's files; the programs built against the
# shared library load the one they were built with, and the static ones
# need none; examples/convert.py converts with the installed shared
# library; convert.c reports a full disk. Skips (77) when pkg-config,
# python3, ninja or make is missing.
#
#   consumers.sh CMAKE BUILD_DIR SOURCE_DIR WORK_DIR LIBDIR CC CXX
set -eu

cmake=$1
build=$2
source=$3
work=$4
libdir=$5
cc=$6
cxx=$7

. "$(dirname "$0")/require.sh"
require pkg-config:pkgconf python3:python3 ninja:ninja-build make:make

rm -rf "$work"
mkdir -p "$work"
prefix=$work/prefix
DESTDIR='' "$cmake" --install "$build" --prefix "$prefix" >/dev/null
lib=$prefix/$libdir
sample=$source/examples/sample.txt
"$prefix/bin/textweave" <"$sample" >"$work/expected.html"
c_sources="$source/examples/convert.c;$source/tests/install/consumer/names.c"
cxx_sources=$source/tests/install/consumer/convert.cpp

# Each build runs in the background, its output in NAME.log and its exit
# status in NAME.status.
background() {
  name=$1
  shift
  ("$@" >"$work/$name.log" 2>&1 && echo 0 >"$work/$name.status" || echo 1 >"$work/$name.status") &
}

pkg_config_builds() {
  # shellcheck disable=SC2046,SC2086 # the flags and the sources are words
  {
    c=$(echo "$c_sources" | tr ';' ' ')
    "$cc" -o "$work/c-pkg-config-shared" $c $(pkg-config --cflags --libs textweave) &&
      "$cc" -static -o "$work/c-pkg-config-static" $c $(pkg-config --static --cflags --libs textweave) &&
      "$cxx" -o "$work/cxx-pkg-config-shared" "$cxx_sources" $(pkg-config --cflags --libs textweave) &&
      "$cxx" -static -o "$work/cxx-pkg-config-static" "$cxx_sources" $(pkg-config --static --cflags --libs textweave)
  }
}

# CMake's generators, by the short names that end the build folders' names.
generator() {
  case $1 in
  ninja) echo Ninja ;;
  make) echo "Unix Makefiles" ;;
  esac
}

# A CMake project of one language, LANGUAGE, that gets textweave one WAY,
# built with the generator GEN.
cmake_project() {
  dir=$1 gen=$2 language=$3 way=$4 sources=$5 jobs=$6
  "$cmake" -S "$source/tests/install/consumer" -B "$dir" -G "$(generator "$gen")" \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" -DLANGUAGE="$language" -DWAY="$way" \
    -DSOURCES="$sources" -DCMAKE_PREFIX_PATH="$prefix" -DTEXTWEAVE_SOURCE="$source" &&
    "$cmake" --build "$dir" --parallel "$jobs"
}

# The guide's project that holds the source tree: the cmake block of
# docs/library.md that holds add_subdirectory(textweave), line for line,
# after the two lines that begin a project of C, with convert.c beside it
# and the source tree as its folder textweave. It builds "convert", with the
# static library.
guide=$work/guide-project
mkdir -p "$guide"
printf 'cmake_minimum_required(VERSION 3.25)\nproject(convert LANGUAGES C)\n' >"$guide/CMakeLists.txt"
if ! awk '
  /^```cmake$/ { inside = 1; block = ""; next }
  inside && /^```$/ {
    inside = 0
    if (!found && block ~ /\nadd_subdirectory\(textweave\)(\n|$)/) { printf "%s\n", substr(block, 2); found = 1 }
    next
  }
  inside { block = block "\n" $0 }
  END { exit !found }
' "$source/docs/library.md" >>"$guide/CMakeLists.txt"; then
  echo "docs/library.md has no cmake block that holds add_subdirectory(textweave)"
  exit 1
fi
cp "$source/examples/convert.c" "$guide/convert.c"
ln -s "$source" "$guide/textweave"
guide_project() {
  dir=$1 gen=$2
  "$cmake" -S "$guide" -B "$dir" -G "$(generator "$gen")" -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" &&
    "$cmake" --build "$dir" --parallel 2
}

# The builds of one generator at a time, of a processor or two each.
export PKG_CONFIG_PATH="$lib/pkgconfig"
background pkg-config pkg_config_builds
builds=pkg-config
for gen in ninja make; do
  background "c-find_package-$gen" cmake_project "$work/c-find_package-$gen" "$gen" C find_package "$c_sources" 1
  background "cxx-find_package-$gen" cmake_project "$work/cxx-find_package-$gen" "$gen" CXX find_package "$cxx_sources" 1
  background "c-subdirectory-$gen" cmake_project "$work/c-subdirectory-$gen" "$gen" C subdirectory "$c_sources" 2
  background "cxx-subdirectory-$gen" cmake_project "$work/cxx-subdirectory-$gen" "$gen" CXX subdirectory "$cxx_sources" 2
  background "guide-$gen" guide_project "$work/guide-$gen" "$gen"
  wait
  builds="$builds c-find_package-$gen cxx-find_package-$gen c-subdirectory-$gen cxx-subdirectory-$gen guide-$gen"
done

failed=0
for name in $builds; do
  if [ "$(cat "$work/$name.status")" != 0 ]; then
    echo "the $name build failed:"
    cat "$work/$name.log"
    failed=1
  fi
done
[ "$failed" -eq 0 ] || exit 1

# The program of a row, and where its shared library must come from (none
# for the static ones).
program() {
  language=$1 kind=$2 way=$3 gen=$4
  case $way in
  pkg-config) echo "$work/$language-pkg-config-$kind" ;;
  guide) echo "$work/guide-$gen/convert" ;;
  *) echo "$work/$language-$way-$gen/$kind" ;;
  esac
}
library_dir() {
  language=$1 way=$2 gen=$3
  case $way in
  pkg-config | find_package) echo "$lib" ;;
  subdirectory) echo "$work/$language-subdirectory-$gen/textweave" ;;
  esac
}

# The rows: language, library, way and generator ("-" for pkg-config).
rows() {
  for language in c cxx; do
    for kind in shared static; do
      echo "$language $kind pkg-config -"
      for way in find_package subdirectory; do
        for gen in ninja make; do
          echo "$language $kind $way $gen"
        done
      done
    done
  done
  for gen in ninja make; do
    echo "c static guide $gen"
  done
}

# Programs built by pkg-config find the prefix's library through
# LD_LIBRARY_PATH, those built by CMake through their RPATH.
printf '| language | library | way | generator | result |\n|---|---|---|---|---|\n'
rows >"$work/rows"
while read -r language kind way gen; do
  prog=$(program "$language" "$kind" "$way" "$gen")
  if [ "$way" = pkg-config ]; then
    run="env LD_LIBRARY_PATH=$lib"
  else
    run=env
  fi
  result=ok
  loaded=$($run ldd "$prog" 2>&1 | sed -n 's/.*libtextweave\.so\.1 => \([^ ]*\) .*/\1/p')
  if [ "$kind" = shared ] && [ "$loaded" != "$(library_dir "$language" "$way" "$gen")/libtextweave.so.1" ]; then
    result="loads '$loaded', not the library it was built with"
  elif [ "$kind" = static ] && readelf -d "$prog" | grep -q 'NEEDED.*libtextweave'; then
    result="needs the shared library"
  elif ! $run "$prog" <"$sample" >"$prog.html" 2>"$prog.err"; then
    result="failed: $(cat "$prog.err")"
  elif ! cmp -s "$work/expected.html" "$prog.html"; then
    result="wrote other bytes than the program"
  fi
  [ "$result" = ok ] || failed=1
  [ "$gen" = - ] || gen=$(generator "$gen")
  printf '| %s | %s | %s | %s | %s |\n' "$language" "$kind" "$way" "$gen" "$result"
done <"$work/rows"

# A project that holds textweave installs none of its files unless it asks
# (TEXTWEAVE_INSTALL).
DESTDIR='' "$cmake" --install "$work/c-subdirectory-ninja" --prefix "$work/subdirectory-prefix" >/dev/null
if [ -n "$(find "$work/subdirectory-prefix" ! -type d 2>/dev/null)" ]; then
  echo "a project that holds textweave installed its files:"
  find "$work/subdirectory-prefix" ! -type d
  failed=1
fi

if ! python3 "$source/examples/convert.py" "$lib/libtextweave.so.1" <"$sample" >"$work/convert.py.html"; then
  echo "examples/convert.py failed"
  failed=1
elif ! cmp -s "$work/expected.html" "$work/convert.py.html"; then
  echo "examples/convert.py wrote other bytes than the program"
  failed=1
fi

# A full disk is the example's one error that a test can cause.
if [ -w /dev/full ]; then
  if "$work/c-pkg-config-static" <"$sample" >/dev/full 2>"$work/full.log"; then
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
