#!/bin/sh
# SPDX-License-Identifier: MIT
# Remakes docs/sample.png: the output for examples/sample.txt as headless
# Chromium shows it, set in a minimal page with a little CSS of its own (the
# program writes a fragment, without a page around it).
#
#   docs/screenshot.sh [textweave]
#
# The program defaults to build/release/textweave. Needs Chromium, the
# Debian package chromium (sudo apt-get install chromium).
set -eu

docs=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$docs")
textweave=${1:-$root/build/release/textweave}
width=820

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

# The sample's image source is relative to examples/.
{
  cat <<PAGE
<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<base href="file://$root/examples/">
<title>examples/sample.txt</title>
<style>
  body { margin: 24px 32px; font: 15px/1.45 "DejaVu Sans", sans-serif; color: #222; background: #fff; }
  h1, h2, h3 { font-family: "DejaVu Serif", serif; margin: 1.1em 0 0.4em; }
  h1 { font-size: 26px; margin-top: 0; }
  h2 { font-size: 21px; }
  h3 { font-size: 17px; }
  p, ul, ol, table { margin: 0.5em 0; }
  blockquote { margin: 0.5em 0 0.5em 0.5em; padding: 0.1em 0 0.1em 1em; border-left: 3px solid #b8c4d0; color: #444; }
  table { border-collapse: collapse; }
  th, td { border: 1px solid #c8ced4; padding: 4px 10px; text-align: left; vertical-align: top; }
  th { background: #eef1f4; }
  td ul { margin: 0; padding-left: 1.2em; }
  img { vertical-align: middle; }
  a { color: #1f5aa6; }
</style>
</head>
<body>
PAGE
  "$textweave" <"$root/examples/sample.txt"
  printf '</body>\n</html>\n'
} >"$work/page.html"

sandbox=
if [ "$(id -u)" -eq 0 ]; then
  sandbox=--no-sandbox
fi

# A fresh profile each run, and nothing fetched from outside.
browse() {
  rm -rf "$work/profile"
  chromium --headless --disable-gpu --disable-quic --no-first-run \
    --disable-background-networking --disable-component-update --disable-sync \
    --user-data-dir="$work/profile" $sandbox --hide-scrollbars \
    --force-device-scale-factor=1 "$@" 2>"$work/chromium.log"
}

# Headless Chromium takes a picture of the window only: measure the page at
# the picture's width first, then make the window as tall as the page.
cat >"$work/measure.html" <<'PAGE'
<!DOCTYPE html>
<iframe id="page" src="page.html" style="border: 0; width: 100%"></iframe>
<script>
  document.getElementById("page").onload = function () {
    document.title = "height " + this.contentDocument.documentElement.scrollHeight;
  };
</script>
PAGE
height=$(browse --window-size=$width,600 --allow-file-access-from-files --dump-dom "file://$work/measure.html" |
  sed -n 's/.*<title>height \([0-9]*\)<\/title>.*/\1/p')
if [ -z "$height" ]; then
  echo "screenshot.sh: could not measure the page; chromium said:" >&2
  cat "$work/chromium.log" >&2
  exit 1
fi

browse --window-size=$width,$height --screenshot="$docs/sample.png" "file://$work/page.html"
echo "docs/sample.png: ${width}x$height"
