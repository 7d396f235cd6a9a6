#!/bin/sh
# SPDX-License-Identifier: MIT
# Builds the Debian packages with cpack into a scratch folder and checks
# them: their names and fields, the files each holds, the dependencies that
# dpkg-shlibdeps found, the ldconfig trigger, the changelog's version, and
# that the packaged program converts. Then checks that cpack stops when
# dpkg-shlibdeps is missing, and last runs lintian on every package.
# Skips (77) when dpkg-dev or file is not installed, and after all the other
# checks when lintian is not.
#
#   package.sh CPACK BUILD_DIR OUT_DIR VERSION LIBDIR
#
# LIBDIR is the packages' directory of the libraries under usr, Debian's
# multiarch one, such as lib/x86_64-linux-gnu.
set -eu

cpack=$(command -v "$1")
build=$2
out=$3
version=$4
libdir=$5
major=${version%%.*}
lib=usr/$libdir

# cpack runs file to find the binaries that dpkg-shlibdeps is to read.
for tool in dpkg-deb:dpkg-dev dpkg-shlibdeps:dpkg-dev file:file; do
  if ! command -v "${tool%%:*}" >/dev/null 2>&1; then
    echo "${tool%%:*} is not installed (Debian package ${tool#*:})"
    exit 77
  fi
done

rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi

arch=$(dpkg --print-architecture)
status=0
fail() {
  echo "$*"
  status=1
}

# The files (not directories) that each package holds, "path" or
# "path -> target" for links.
cat >"$out/textweave.expected" <<EOF
usr/bin/textweave
usr/share/doc/textweave/changelog.gz
usr/share/doc/textweave/copyright
usr/share/man/man1/textweave.1.gz
EOF
cat >"$out/libtextweave$major.expected" <<EOF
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
$lib/cmake/textweave/textweaveTargets-CONFIG.cmake
$lib/cmake/textweave/textweaveTargets.cmake
$lib/libtextweave.a
$lib/libtextweave.so -> libtextweave.so.$major
$lib/pkgconfig/textweave.pc
usr/share/doc/libtextweave-dev/changelog.gz
usr/share/doc/libtextweave-dev/copyright
usr/share/man/man3/textweave.3.gz
EOF
  for f in textweave_convert textweave_convert_fd textweave_convert_fd_with textweave_convert_with textweave_error_message textweave_free textweave_to_html textweave_to_html_with textweave_version; do
    echo "usr/share/man/man3/$f.3.gz -> textweave.3.gz"
  done
} | LC_ALL=C sort >"$out/libtextweave-dev.expected"

for package in textweave "libtextweave$major" libtextweave-dev; do
  deb=$out/${package}_${version}_$arch.deb
  if [ ! -f "$deb" ]; then
    fail "cpack made no $(basename "$deb")"
    continue
  fi
  [ "$(dpkg-deb -f "$deb" Package)" = "$package" ] || fail "$(basename "$deb") is not the package $package"
  [ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || fail "$package's version is not $version"
  [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$package has no Maintainer"

  # The targets file of the build type, such as textweaveTargets-release.cmake,
  # is listed as textweaveTargets-CONFIG.cmake.
  dpkg-deb -c "$deb" | sed -n -E '/^d/!{s/^([^ ]+ +){5}\.\///; s/(textweaveTargets-)[a-z]+(\.cmake)$/\1CONFIG\2/; p}' |
    LC_ALL=C sort >"$out/$package.contents"
  if ! cmp -s "$out/$package.expected" "$out/$package.contents"; then
    fail "$package holds other files than it should (- expected, + held):"
    diff -u "$out/$package.expected" "$out/$package.contents" | sed '1,2d' || true
  fi

  mkdir -p "$out/root" "$out/control"
  dpkg-deb -x "$deb" "$out/root"
  dpkg-deb -e "$deb" "$out/control/$package"
  first=$(gzip -dc "$out/root/usr/share/doc/$package/changelog.gz" | head -n 1)
  [ "$first" = "textweave ($version) unstable; urgency=medium" ] ||
    fail "$package's changelog starts with '$first', not with the entry of $version"
done
[ "$status" -eq 0 ] || exit 1

depends() {
  dpkg-deb -f "$out/${1}_${version}_$arch.deb" Depends
}
case $(depends textweave) in
*libc6*) ;;
*) fail "textweave does not depend on libc6: '$(depends textweave)'" ;;
esac
case $(depends "libtextweave$major") in
*libc6*libstdc++6*) ;;
*) fail "libtextweave$major does not depend on libc6 and libstdc++6: '$(depends "libtextweave$major")'" ;;
esac
[ "$(depends libtextweave-dev)" = "libtextweave$major (= $version)" ] ||
  fail "libtextweave-dev does not depend on libtextweave$major (= $version) alone: '$(depends libtextweave-dev)'"

control=$out/control/libtextweave$major
[ "$(cat "$control/shlibs")" = "libtextweave $major libtextweave$major (>= $version)" ] ||
  fail "libtextweave$major's shlibs file is not right: '$(cat "$control/shlibs")'"
[ "$(cat "$control/triggers")" = "activate-noawait ldconfig" ] ||
  fail "libtextweave$major does not activate the ldconfig trigger"
for script in postinst postrm; do
  [ ! -e "$control/$script" ] || fail "libtextweave$major has a $script"
done

pc=$out/root/$lib/pkgconfig/textweave.pc
grep -qx 'prefix=/usr' "$pc" || fail "the packaged textweave.pc does not have prefix=/usr"
grep -qx "libdir=\${prefix}/$libdir" "$pc" || fail "the packaged textweave.pc does not have libdir=\${prefix}/$libdir"

got=$(printf 'a *** b ***\n' | "$out/root/usr/bin/textweave")
[ "$got" = '<p>a <strong> b </strong></p>' ] || fail "the packaged program wrote: $got"
[ "$status" -eq 0 ] || exit 1

# Without dpkg-shlibdeps, cpack must stop and say why: cpack searches PATH
# alone here, and an empty one.
mkdir -p "$out/empty"
if env PATH="$out/empty" "$cpack" -G DEB -D CMAKE_FIND_USE_CMAKE_SYSTEM_PATH=FALSE \
  --config "$build/CPackConfig.cmake" -B "$out/without" >"$out/without.log" 2>&1; then
  echo "cpack made packages without dpkg-shlibdeps"
  exit 1
fi
if ! grep -q 'dpkg-shlibdeps is not installed' "$out/without.log"; then
  echo "cpack failed without dpkg-shlibdeps, but did not say so:"
  cat "$out/without.log"
  exit 1
fi

if ! command -v lintian >/dev/null 2>&1; then
  echo "lintian is not installed (Debian package lintian): the packages were not linted"
  rm -rf "$out"
  exit 77
fi
# lintian complains when it runs as root, and says so on standard error.
if ! lintian --fail-on error,warning "$out"/*.deb >"$out/lintian.log" 2>&1; then
  echo "lintian:"
  cat "$out/lintian.log"
  exit 1
fi
rm -rf "$out"
