#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The npm package (the wasm preset's build) against markdown-it and marked,
# installed from npm into a scratch folder, and against the native program
# and library, on the 16 MB mixed corpus and on the 1,000 documents of the
# many-documents workload, and on the set of real documents (bench/real)
# when it is there; a Markdown table for each on standard output, progress
# on standard error. Run by hand from anywhere:
#
#   bench/js/run.sh
#
# Settings, from the environment:
#   BENCH_BUILD     native build directory, configured from the release
#                   preset (default: build/bench in the source tree)
#   BENCH_WASM_BUILD  the wasm preset's build directory (default: build/wasm)
#   BENCH_SCRATCH   folder for the corpora and the npm packages
#                   (default: ${TMPDIR:-/tmp}/textweave-bench)
#   BENCH_RUNS      timed runs of each, after one warm-up (default: 10)
#   BENCH_REAL      folder of the set of real documents (default: build/real
#                   in the source tree), as bench/real/fetch.sh assembles it;
#                   without the set its table is left out
#   BENCH_REAL_FETCH  1 to fetch and assemble the set when it is not there
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
wasm_build=${BENCH_WASM_BUILD:-$root/build/wasm}
scratch=${BENCH_SCRATCH:-${TMPDIR:-/tmp}/textweave-bench}
runs=${BENCH_RUNS:-10}
modules=$scratch/js-converters
real=${BENCH_REAL:-$root/build/real}

say() { printf '%s\n' "$*" >&2; }

say "bench/js: building the release preset in $build and the wasm preset in $wasm_build"
(cd "$root" && cmake --preset release -B "$build" -DTEXTWEAVE_TESTS=OFF) >&2
cmake --build "$build" --target textweave gen_corpus many_documents in_process >&2
(cd "$root" && cmake --preset wasm -B "$wasm_build") >&2
cmake --build "$wasm_build" --target textweave_package >&2

mkdir -p "$modules"
if [[ ! -d $modules/node_modules/markdown-it || ! -d $modules/node_modules/marked ]]; then
    say "bench/js: installing markdown-it and marked into $modules"
    (cd "$modules" && npm install --no-save --no-package-lock --no-audit --no-fund markdown-it marked) >&2
fi

corpus=$scratch/mixed-16.txt
if [[ ! -s $corpus || $build/bench/gen_corpus -nt $corpus ]]; then
    say "bench/js: generating $corpus"
    "$build/bench/gen_corpus" mixed 16 1 >"$corpus" 2>/dev/null
fi
documents=$scratch/documents-1000
if [[ ! -d $documents || $build/bench/gen_corpus -nt $documents ]]; then
    say "bench/js: generating $documents"
    rm -rf "$documents" && mkdir -p "$documents"
    "$build/bench/gen_corpus" documents 1000 "$documents" 2>/dev/null
fi

real_args=()
if [[ -d $real/documents || ${BENCH_REAL_FETCH:-0} == 1 ]]; then
    "$root/bench/real/fetch.sh" "$real"
    real_args=("$real")
else
    say "bench/js: the real documents are not in $real: bench/real/fetch.sh $real assembles them" \
        "(or BENCH_REAL_FETCH=1 bench/js/run.sh); leaving them out"
fi

# --expose-gc for the collection before each converter's turn, which
# --no-concurrent-sweeping finishes before the turn begins.
node --expose-gc --no-concurrent-sweeping "$root/bench/js/bench.mjs" "$wasm_build/js/package" "$modules" "$corpus" "$documents" "$build" "$runs" \
    "${real_args[@]}"
