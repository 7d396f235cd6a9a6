#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages with dpkg-buildpackage, as Debian builds them,
# from two copies of the source tree in two folders. Both builds are told
# nocheck: this test runs inside the project's suite, and the package
# build's own run of that suite beside it would only load the machine (CI
# builds the packages once with their tests, in .ci/run). The two must give
# the same packages, byte for byte. Then checks them: the five packages,
# their versions, the files each holds, their dependencies, the symbols
# file, the packaged program and libraries converting, and last lintian on
# the packages and on the source package. Skips (77) when dpkg-dev or
# debhelper is not installed, and after all the other checks when lintian
# is not.
#
#   debian.sh SOURCE_DIR WORK_DIR VERSION JOBS CC
set -eu

source=$1
work=$2
version=$3
jobs=$4
cc=$5
major=${version%%.*}

. "$(dirname "$0")/require.sh"
require dpkg-buildpackage:dpkg-dev dpkg-source:dpkg-dev dh:debhelper

rm -rf "$work"
mkdir -p "$work"
arch=$(dpkg --print-architecture)
multiarch=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
lib=usr/lib/$multiarch

# A copy of the source tree as a source package holds it: without builds
# and the version control's files.
copy_source() {
  mkdir -p "$1/textweave"
  (cd "$source" && tar -c --exclude=./build --exclude=./.git --exclude='./obj-*' .) | tar -x -C "$1/textweave"
}
copy_source "$work/first"
copy_source "$work/second-place"
# The source package, for lintian's checks of debian/ itself.
(cd "$work/first" && dpkg-source -b textweave >source.log 2>&1) || {
  cat "$work/first/source.log"
  exit 1
}

build() {
  (cd "$1/textweave" && env DEB_BUILD_OPTIONS="$2" dpkg-buildpackage -us -uc -b -j"$jobs" >../build.log 2>&1 &&
    echo 0 >../status || echo 1 >../status)
}
build "$work/first" nocheck &
build "$work/second-place" nocheck &
wait
for dir in first second-place; do
  if [ "$(cat "$work/$dir/status")" != 0 ]; then
    echo "dpkg-buildpackage failed in $dir:"
    tail -n 60 "$work/$dir/build.log"
    exit 1
  fi
done

status=0
fail() {
  echo "$*"
  status=1
}

packages="textweave libtextweave$major libtextweave-dev textweave-dbgsym libtextweave$major-dbgsym"
out=$work/first
for package in $packages; do
  deb=${package}_${version}_$arch.deb
  if [ ! -f "$out/$deb" ]; then
    fail "dpkg-buildpackage made no $deb"
  elif ! cmp -s "$out/$deb" "$work/second-place/$deb"; then
    fail "$deb differs between the two builds"
  fi
done
extra=$(cd "$out" && ls ./*.deb | sed 's|^\./||' | grep -v -x -F "$(for p in $packages; do echo "${p}_${version}_$arch.deb"; done)" || true)
[ -z "$extra" ] || fail "dpkg-buildpackage made other packages too: $extra"
[ "$status" -eq 0 ] || exit 1

# The files (not directories) that each package holds, "path" or
# "path -> target" for links; the debug symbols' files by their kind.
cat >"$work/textweave.expected" <<EOF
usr/bin/textweave
usr/share/doc/textweave/NEWS.gz
usr/share/doc/textweave/changelog.gz
usr/share/doc/textweave/command-line.md.gz
usr/share/doc/textweave/conventions.md.gz
usr/share/doc/textweave/copyright
usr/share/man/man1/textweave.1.gz
EOF
cat >"$work/libtextweave$major.expected" <<EOF
$lib/libtextweave.so.$major -> libtextweave.so.$version
$lib/libtextweave.so.$version
usr/share/doc/libtextweave$major/changelog.gz
usr/share/doc/libtextweave$major/copyright
EOF
{
  cat <<EOF
usr/include/textweave.h
usr/include/textweave_version.h
$lib/cmake/textweave/textweaveConfig.cmake
$lib/cmake/textweave/textweaveConfigVersion.cmake
$lib/cmake/textweave/textweaveTargets-release.cmake
$lib/cmake/textweave/textweaveTargets.cmake
$lib/libtextweave.a
$lib/libtextweave.so -> libtextweave.so.$major
$lib/pkgconfig/textweave.pc
usr/share/doc/libtextweave-dev/changelog.gz
usr/share/doc/libtextweave-dev/copyright
usr/share/doc/libtextweave-dev/examples/convert.c
usr/share/doc/libtextweave-dev/examples/convert.py
usr/share/doc/libtextweave-dev/examples/sample.html
usr/share/doc/libtextweave-dev/examples/sample.txt
usr/share/doc/libtextweave-dev/examples/weave.svg
usr/share/doc/libtextweave-dev/library.md.gz
usr/share/man/man3/textweave.3.gz
EOF
  sed -n 's/^TEXTWEAVE_EXPORT .*[ *]\(textweave_[a-z_]*\)(.*/\1/p' "$source/include/textweave.h" |
    while read -r f; do echo "usr/share/man/man3/$f.3.gz -> textweave.3.gz"; done
} | LC_ALL=C sort >"$work/libtextweave-dev.expected"
for package in textweave "libtextweave$major"; do
  printf '%s\n' "usr/lib/debug/.build-id/XX/BUILD-ID.debug" "usr/share/doc/$package-dbgsym -> $package" \
    >"$work/$package-dbgsym.expected"
done

for package in $packages; do
  deb=$out/${package}_${version}_$arch.deb
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$(basename "$deb") is not the package $package"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package's version is not $version"
  dpkg-deb -c "$deb" |
    sed -n -E '/^d/!{s/^([^ ]+ +){5}\.\///; s|^(usr/lib/debug/\.build-id/)[0-9a-f]{2}/[0-9a-f]+\.debug$|\1XX/BUILD-ID.debug|; p}' |
    LC_ALL=C sort >"$work/$package.contents"
  if ! cmp -s "$work/$package.expected" "$work/$package.contents"; then
    fail "$package holds other files than it should (- expected, + held):"
    diff -u "$work/$package.expected" "$work/$package.contents" | sed '1,2d' || true
  fi
  mkdir -p "$work/root" "$work/control/$package"
  dpkg-deb -x "$deb" "$work/root"
  dpkg-deb -e "$deb" "$work/control/$package"
done
[ "$status" -eq 0 ] || exit 1

depends() {
  dpkg-deb -f "$out/${1}_${version}_$arch.deb" Depends
}
# The program keeps its own copy of the library (docs/packaging.md, Packaging notes).
case $(depends textweave) in
*libtextweave*) fail "textweave depends on the library: '$(depends textweave)'" ;;
*libc6*) ;;
*) fail "textweave does not depend on libc6: '$(depends textweave)'" ;;
esac
case $(depends "libtextweave$major") in
*libc6*libstdc++6*) ;;
*) fail "libtextweave$major does not depend on libc6 and libstdc++6: '$(depends "libtextweave$major")'" ;;
esac
[ "$(depends libtextweave-dev)" = "libtextweave$major (= $version)" ] ||
  fail "libtextweave-dev does not depend on libtextweave$major (= $version) alone: '$(depends libtextweave-dev)'"

control=$work/control/libtextweave$major
cmp -s "$control/symbols" "$source/debian/libtextweave$major.symbols" ||
  fail "libtextweave$major's symbols file is not debian/libtextweave$major.symbols"
[ "$(cat "$control/shlibs")" = "libtextweave $major libtextweave$major (>= $version)" ] ||
  fail "libtextweave$major's shlibs file is not right: '$(cat "$control/shlibs")'"
grep -qx 'activate-noawait ldconfig' "$control/triggers" ||
  fail "libtextweave$major does not activate the ldconfig trigger"

root=$work/root
pc=$root/$lib/pkgconfig/textweave.pc
grep -qx 'prefix=/usr' "$pc" || fail "the packaged textweave.pc does not have prefix=/usr"
grep -qx "libdir=\${prefix}/lib/$multiarch" "$pc" ||
  fail "the packaged textweave.pc does not have libdir=\${prefix}/lib/$multiarch"

# The packaged program, and examples/convert.c built against each packaged
# library, on the sample.
sample=$source/examples/sample.txt
"$root/usr/bin/textweave" <"$sample" >"$work/program.html"
cmp -s "$work/program.html" "$source/examples/sample.html" || fail "the packaged program wrote other bytes than examples/sample.html"
"$cc" -I"$root/usr/include" -o "$work/convert-shared" "$source/examples/convert.c" -L"$root/$lib" -ltextweave
"$cc" -I"$root/usr/include" -o "$work/convert-static" "$source/examples/convert.c" "$root/$lib/libtextweave.a" -lstdc++ -lm
LD_LIBRARY_PATH=$root/$lib "$work/convert-shared" <"$sample" >"$work/shared.html"
"$work/convert-static" <"$sample" >"$work/static.html"
cmp -s "$work/program.html" "$work/shared.html" || fail "convert.c with the packaged shared library wrote other bytes"
cmp -s "$work/program.html" "$work/static.html" || fail "convert.c with the packaged static library wrote other bytes"
[ "$status" -eq 0 ] || exit 1

if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (Debian package lintian): the packages were not linted"
  rm -rf "$work"
  exit 77
fi
# lintian complains when it runs as root, and says so on standard error.
if ! lintian --fail-on error,warning "$out"/*.changes "$out"/*.dsc >"$work/lintian.log" 2>&1; then
  echo "lintian:"
  cat "$work/lintian.log"
  exit 1
fi
rm -rf "$work"
