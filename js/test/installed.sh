#!/bin/sh
# SPDX-License-Identifier: MIT
# The npm package as a user gets it: `npm pack` makes the tarball from the
# package as built, a scratch project installs it with no network, and a
# script there converts a document through the package's name, as a module
# and through its stream, which must give the native program's bytes; then
# the package's tests, if given, run against the installed copy.
#
#   installed.sh PACKAGE_DIR DOCUMENT [TEST.mjs...]
#
# The native program is $TEXTWEAVE_PROGRAM.
set -eu

absolute() { echo "$(cd "$(dirname "$1")" && pwd)/$(basename "$1")"; }
package=$1
document=$(absolute "$2")
shift 2
program=$(absolute "${TEXTWEAVE_PROGRAM:?the native program to compare with}")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT INT TERM

# npm's cache and settings of the scratch folder's own, so that nothing of the
# user's is read or changed.
export npm_config_cache="$scratch/npm-cache" npm_config_userconfig="$scratch/npmrc"
export npm_config_audit=false npm_config_fund=false npm_config_update_notifier=false

tarball=$(cd "$package" && npm pack --silent --pack-destination "$scratch")
echo "installed.sh: packed $tarball"
tar -tzf "$scratch/$tarball" | sort >"$scratch/contents"
for file in package.json index.js index.d.ts core.js core.wasm README.md LICENSE; do
    grep -qx "package/$file" "$scratch/contents" || { echo "installed.sh: $file is not in $tarball" >&2; exit 1; }
done

mkdir "$scratch/project"
cd "$scratch/project"
printf '{ "name": "scratch", "version": "1.0.0", "private": true, "type": "module" }\n' >package.json
npm install --offline --no-package-lock "../$tarball" >"$scratch/install.log" 2>&1 || {
    cat "$scratch/install.log" >&2
    exit 1
}

cat >convert.js <<'SCRIPT'
import { readFileSync, writeFileSync } from "node:fs";
import { toHtml, toHtmlStream, version } from "textweave";

const [document, whole, streamed] = process.argv.slice(2);
writeFileSync(whole, toHtml(readFileSync(document)));
const chunks = new Blob([readFileSync(document)]).stream().pipeThrough(toHtmlStream());
writeFileSync(streamed, new Uint8Array(await new Response(chunks).arrayBuffer()));
console.log(`textweave ${version}`);
SCRIPT
node convert.js "$document" whole.html streamed.html
"$program" <"$document" >native.html
cmp native.html whole.html
cmp native.html streamed.html
[ -f node_modules/textweave/index.d.ts ]
echo "installed.sh: the installed package converts $document as $program does"
if [ $# -gt 0 ]; then
    TEXTWEAVE_PACKAGE="$scratch/project/node_modules/textweave" node --test "$@"
fi
