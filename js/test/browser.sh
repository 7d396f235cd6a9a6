#!/bin/sh
# SPDX-License-Identifier: MIT
# The playground in a real browser: Debian's chromium, headless, driven by
# Playwright (playwright-core, installed from npm into a scratch folder)
# against docs/playground served on 127.0.0.1 by Python's http.server. It
# types a document into the editor through the browser's own input events
# and checks the page (browser.mjs); the screenshot goes to SCREENSHOT.
#
#   js/test/browser.sh [SCREENSHOT]
#
# SCREENSHOT defaults to build/wasm/playground.png; docs/playground.png is
# the picture of docs/javascript.md. Settings, from the environment:
#   CHROMIUM            the browser (default: chromium on PATH)
#   TEXTWEAVE_PROGRAM   the native program to compare with
#                       (default: build/release/textweave)
#   BROWSER_SCRATCH     where playwright-core is installed
#                       (default: build/wasm/browser-test)
set -eu

root=$(cd "$(dirname "$0")/../.." && pwd)
screenshot=${1:-$root/build/wasm/playground.png}
program=${TEXTWEAVE_PROGRAM:-$root/build/release/textweave}
scratch=${BROWSER_SCRATCH:-$root/build/wasm/browser-test}
chromium=${CHROMIUM:-$(command -v chromium || true)}

if [ -z "$chromium" ]; then
    echo "browser.sh: skipped: no chromium on PATH (apt-get install chromium), nor CHROMIUM set" >&2
    exit 77
fi
[ -x "$program" ] || { echo "browser.sh: $program is missing: build the release preset first" >&2; exit 1; }

mkdir -p "$scratch"
if [ ! -f "$scratch/node_modules/playwright-core/package.json" ]; then
    echo "browser.sh: installing playwright-core into $scratch"
    (cd "$scratch" && npm install --no-save --no-package-lock --no-audit --no-fund playwright-core@1 >install.log 2>&1) || {
        cat "$scratch/install.log" >&2
        exit 1
    }
fi

# The server on a port that the system picks, which it prints first.
log=$(mktemp)
/usr/bin/python3 -u -m http.server --bind 127.0.0.1 --directory "$root/docs/playground" 0 >"$log" 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null; rm -f "$log"' EXIT INT TERM
port=
for _ in $(seq 100); do
    port=$(sed -n 's/^Serving HTTP on 127\.0\.0\.1 port \([0-9]*\).*/\1/p' "$log")
    [ -n "$port" ] && break
    sleep 0.1
done
[ -n "$port" ] || { echo "browser.sh: the server did not start:" >&2; cat "$log" >&2; exit 1; }

mkdir -p "$(dirname "$screenshot")"
node "$root/js/test/browser.mjs" "http://127.0.0.1:$port/" "$chromium" "$scratch" "$program" "$screenshot"
