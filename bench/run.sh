#!/usr/bin/env bash
# Measures textweave side by side with the floor (escaping alone), cat and
# cmark on generated corpora, and prints one Markdown table on standard
# output; progress goes to standard error. Run by hand from anywhere:
#
#   bench/run.sh
#
# Settings, from the environment:
#   BENCH_BUILD    build directory (default: build/bench in the source tree),
#                  configured from the release preset
#   BENCH_SCRATCH  folder for the corpora and results
#                  (default: ${TMPDIR:-/tmp}/textweave-bench); corpora are
#                  reused until gen_corpus is rebuilt
#   BENCH_RUNS     timed runs per program and corpus, after one warm-up
#                  (default: 10)
#   BENCH_SIZES    corpus sizes in MB, smallest first (default: "16 128"); the
#                  growth column compares the first size with the last
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
scratch=${BENCH_SCRATCH:-${TMPDIR:-/tmp}/textweave-bench}
runs=${BENCH_RUNS:-10}
read -r -a sizes <<<"${BENCH_SIZES:-16 128}"
kinds=(mixed prose tables)
programs=(textweave floor cat cmark)
declare -A command=([textweave]="$build/textweave" [floor]="$build/bench/floor" [cat]=cat [cmark]=cmark)
seed=1

say() { printf '%s\n' "$*" >&2; }

# Tools that do not come with the build, and the Debian packages that have them.
check_tools() {
    local missing=()
    command -v hyperfine >/dev/null || missing+=(hyperfine)
    command -v cmark >/dev/null || missing+=(cmark)
    [[ -x /usr/bin/time ]] || missing+=(time)
    command -v cmake >/dev/null || missing+=(cmake)
    command -v ninja >/dev/null || missing+=(ninja-build)
    command -v awk >/dev/null || missing+=(gawk)
    if ((${#missing[@]})); then
        say "bench: missing tools; install them with: apt-get install ${missing[*]}"
        exit 1
    fi
}

build_tools() {
    say "bench: building the release preset in $build"
    (cd "$root" && cmake --preset release -B "$build" -DTEXTWEAVE_TESTS=OFF) >&2
    cmake --build "$build" --target textweave gen_corpus floor >&2
}

# The corpus of a kind and size, made when it is missing or older than the
# generator; its census goes beside it.
make_corpus() {
    local kind=$1 size=$2 file=$scratch/$1-$2.txt
    if [[ ! -s $file || ! -s $file.census || $build/bench/gen_corpus -nt $file ]]; then
        say "bench: generating $file"
        "$build/bench/gen_corpus" "$kind" "$size" "$seed" >"$file" 2>"$file.census"
    fi
}

# Counts the elements of textweave's output, in the census's format.
count_elements() {
    awk '
    BEGIN { split("h1 h2 h3 table tr th td ul ol li blockquote strong em cite br img a", names, " ") }
    {
        for (i = 1; i in names; i++) {
            t = names[i]
            if (t == "img") pattern = "<img "
            else if (t == "a") pattern = "<a href="
            else pattern = "<" t ">"
            n[t] += gsub(pattern, "")
        }
    }
    END {
        printf "census:"
        for (i = 1; i in names; i++) printf " %s=%d", names[i], n[names[i]]
        printf "\n"
    }'
}

# True when textweave gives every element that the generator meant the corpus
# to have: its tables are tables, its lists lists, its quotes quotes.
check_corpus() {
    local file=$1 expected found
    expected=$(cat "$file.census")
    found=$("$build/textweave" <"$file" | count_elements)
    if [[ $expected != "$found" ]]; then
        say "bench: $file does not convert as generated"
        say "  generated: $expected"
        say "  converted: $found"
        return 1
    fi
}

# Times the programs on one corpus with hyperfine, side by side, into
# name.json.
time_corpus() {
    local name=$1 file=$scratch/$1.txt p args=()
    for p in "${programs[@]}"; do
        args+=(-n "$p" "'${command[$p]}' < '$file' > /dev/null")
    done
    say "bench: timing $name"
    hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$scratch/$name.json" "${args[@]}" >&2
}

# Lines "program median" from a hyperfine export.
medians() {
    awk -F'"' '
    /"command":/ { name = $4 }
    /"median":/ { v = $3; gsub(/[:, ]/, "", v); print name, v }' "$1"
}

# Peak resident memory of one program on one corpus, in kilobytes.
peak_memory() {
    local program=$1 file=$2 out=$scratch/rss
    /usr/bin/time -f "%M" -o "$out" "$program" <"$file" >/dev/null
    tail -n 1 "$out"
}

machine() {
    local cpu cores
    cpu=$(awk -F': *' '/^model name/ { print $2; exit }' /proc/cpuinfo 2>/dev/null || true)
    cores=$(lscpu -p=core 2>/dev/null | grep -v '^#' | sort -u | wc -l || true)
    [[ -n $cpu ]] || cpu=$(uname -m)
    [[ $cores -gt 0 ]] || cores=$(nproc)
    printf '%s, %s cores (%s threads)' "$cpu" "$cores" "$(nproc)"
}

revision() {
    local r
    r=$(git -C "$root" rev-parse --short HEAD 2>/dev/null) || { printf 'unknown'; return; }
    git -C "$root" diff --quiet HEAD 2>/dev/null || r="$r with local changes"
    printf '%s' "$r"
}

# The table, from the lines "corpus size bytes program median_s peak_kb" on
# standard input.
print_table() {
    awk -v first="${sizes[0]}" -v last="${sizes[${#sizes[@]} - 1]}" '
    {
        key = $1 SUBSEP $2 SUBSEP $4
        bytes[$1, $2] = $3; median[key] = $5; rss[key] = $6
        if (!(($1, $2) in seen)) { seen[$1, $2] = 1; order[++n] = $1 SUBSEP $2 }
        if (!($4 in isprogram)) { isprogram[$4] = 1; program[++np] = $4 }
    }
    END {
        print "| corpus | program | median | MB/s | × floor | × cmark | peak RSS | RSS / input | time per byte, " first " → " last " MB |"
        print "|---|---|--:|--:|--:|--:|--:|--:|--:|"
        for (i = 1; i <= n; i++) {
            split(order[i], c, SUBSEP)
            for (j = 1; j <= np; j++) {
                p = program[j]; k = c[1] SUBSEP c[2] SUBSEP p
                t = median[k]; b = bytes[c[1], c[2]]
                growth = ""
                if (c[2] == last && first != last) {
                    t0 = median[c[1], first, p]; b0 = bytes[c[1], first]
                    if (t0 > 0) growth = sprintf("%+.1f %%", ((t / b) / (t0 / b0) - 1) * 100)
                }
                printf "| %s %s MB | %s | %.1f ms | %.0f | %.2f | %.2f | %.1f MB | %.2f | %s |\n",
                    c[1], c[2], p, t * 1000, b / 1e6 / t,
                    t / median[c[1], c[2], "floor"], t / median[c[1], c[2], "cmark"],
                    rss[k] * 1024 / 1e6, rss[k] * 1024 / b, growth
            }
        }
    }'
}

main() {
    check_tools
    build_tools
    mkdir -p "$scratch"
    local failed=0 rows=$scratch/rows kind size p
    : >"$rows"
    for kind in "${kinds[@]}"; do
        for size in "${sizes[@]}"; do
            make_corpus "$kind" "$size"
            check_corpus "$scratch/$kind-$size.txt" || failed=1
        done
    done
    for kind in "${kinds[@]}"; do
        for size in "${sizes[@]}"; do
            local name=$kind-$size file=$scratch/$kind-$size.txt bytes
            local -A median=()
            bytes=$(wc -c <"$file")
            time_corpus "$name"
            while read -r p m; do median[$p]=$m; done < <(medians "$scratch/$name.json")
            for p in "${programs[@]}"; do
                printf '%s %s %s %s %s %s\n' "$kind" "$size" "$bytes" "$p" "${median[$p]}" \
                    "$(peak_memory "${command[$p]}" "$file")" >>"$rows"
            done
        done
    done

    printf '%s, %s; textweave %s; median of %s runs after a warm-up.\n\n' \
        "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(machine)" "$(revision)" "$runs"
    print_table <"$rows"
    if ((failed)); then
        say "bench: some corpora did not convert as generated (see above)"
        exit 1
    fi
}

main "$@"
