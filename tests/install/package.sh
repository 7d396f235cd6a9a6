#!/bin/sh
# Builds the Debian package with cpack and checks that it holds the program
# and its manual page, and that the packaged program converts. Skips (77)
# when dpkg-deb is not installed.
#
#   package.sh CPACK BUILD_DIR OUT_DIR
set -eu

cpack=$1
build=$2
out=$3

if ! command -v dpkg-deb >/dev/null 2>&1; then
  echo "dpkg-deb is not installed (Debian package dpkg)"
  exit 77
fi

rm -rf "$out"
mkdir -p "$out"
if ! "$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$out" >"$out/cpack.log" 2>&1; then
  cat "$out/cpack.log"
  exit 1
fi

set -- "$out"/*.deb
if [ "$#" -ne 1 ] || [ ! -f "$1" ]; then
  echo "cpack made no single .deb in $out:"
  ls "$out"
  exit 1
fi
deb=$1

dpkg-deb -c "$deb" >"$out/contents"
status=0
for f in ./usr/bin/textweave ./usr/share/man/man1/textweave.1; do
  if ! awk -v f="$f" '$NF == f { found = 1 } END { exit !found }' "$out/contents"; then
    echo "not in $(basename "$deb"): $f"
    status=1
  fi
done
if [ "$status" -ne 0 ]; then
  cat "$out/contents"
  exit 1
fi

if [ "$(dpkg-deb -f "$deb" Package)" != textweave ]; then
  echo "the package is not named textweave"
  exit 1
fi

dpkg-deb -x "$deb" "$out/root"
got=$(printf 'a *** b ***\n' | "$out/root/usr/bin/textweave")
if [ "$got" != '<p>a <strong> b </strong></p>' ]; then
  printf 'the packaged program wrote:\n%s\n' "$got"
  exit 1
fi
rm -rf "$out"
