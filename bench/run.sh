#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Measures textweave side by side with the floor (escaping alone), cat and
# cmark on generated corpora, then on many small documents, one process each
# and all in one process through the library, then its batch mode against
# one process per document under xargs -P, then on a fixed set of real
# documents from Debian's packages (bench/real) beside md4c and cmark, and
# prints a Markdown table for each on standard output; progress goes to
# standard error. Run by hand from anywhere:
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
#   BENCH_PARTS    what to measure: "corpora", "documents", "memory",
#                  "batch", "columns", "pages", "real", or several of them
#                  (default: all seven)
#   BENCH_COLUMNS_SIZE  size in MB of the corpora whose instructions per byte
#                  callgrind counts with columns of bytes and of characters,
#                  and with each option of pages alone (default: 4)
#   BENCH_DOCUMENTS  number of small documents (default: 1000); the loop over
#                  them is timed BENCH_RUNS times
#   BENCH_STARTUP_RUNS  processes timed on one 3 KB document for the start-up
#                  figure (default: 300)
#   BENCH_BATCH_DOCUMENTS  documents converted by the batch mode (default:
#                  10000)
#   BENCH_PAGES    folders the batch mode writes its pages into, each timed
#                  (default: pages in BENCH_SCRATCH, and one in /dev/shm when
#                  it is there, memory alone without a disk)
#   BENCH_REAL     folder of the set of real documents (default: build/real
#                  in the source tree), as bench/real/fetch.sh assembles it;
#                  without the set the part "real" is left out
#   BENCH_REAL_FETCH  1 to fetch and assemble the set when it is not there
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${BENCH_BUILD:-$root/build/bench}
scratch=${BENCH_SCRATCH:-${TMPDIR:-/tmp}/textweave-bench}
runs=${BENCH_RUNS:-10}
read -r -a sizes <<<"${BENCH_SIZES:-16 128}"
read -r -a parts <<<"${BENCH_PARTS:-corpora documents memory batch columns pages real}"
columns_size=${BENCH_COLUMNS_SIZE:-4}
ndocuments=${BENCH_DOCUMENTS:-1000}
nbatch=${BENCH_BATCH_DOCUMENTS:-10000}
startup_runs=${BENCH_STARTUP_RUNS:-300}
real=${BENCH_REAL:-$root/build/real}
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
    if wanted columns || wanted pages || wanted real; then command -v valgrind >/dev/null || missing+=(valgrind); fi
    if ((${#missing[@]})); then
        say "bench: missing tools; install them with: apt-get install ${missing[*]}"
        exit 1
    fi
}

build_tools() {
    say "bench: building the release preset in $build"
    (cd "$root" && cmake --preset release -B "$build" -DTEXTWEAVE_TESTS=OFF) >&2
    cmake --build "$build" --target textweave gen_corpus floor per_process many_documents in_process >&2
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

# True when textweave's output, on standard input, has every element that
# the generator meant the text to have: its tables are tables, its lists
# lists, its quotes quotes.
same_census() {
    local text=$1 census=$2 expected found
    expected=$(cat "$census")
    found=$(count_elements)
    if [[ $expected != "$found" ]]; then
        say "bench: $text does not convert as generated"
        say "  generated: $expected"
        say "  converted: $found"
        return 1
    fi
}

check_corpus() {
    "$build/textweave" "${@:2}" <"$1" | same_census "$1" "$1.census"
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

# True when BENCH_PARTS names the part.
wanted() {
    [[ " ${parts[*]} " == *" $1 "* ]]
}

# The small documents, count of them (default: BENCH_DOCUMENTS), made when
# they are missing or older than the generator, in a folder of their own;
# their census goes beside it.
make_documents() {
    local dir=$1 count=${2:-$ndocuments}
    if [[ ! -s $dir.census || $build/bench/gen_corpus -nt $dir.census ]]; then
        say "bench: generating $count documents in $dir"
        mkdir -p "$dir"
        rm -f "$dir"/*.txt
        "$build/bench/gen_corpus" documents "$count" "$dir" "$seed" 2>"$dir.census.new"
        mv "$dir.census.new" "$dir.census"
    fi
}

# textweave's output for every document, one after another, into a file,
# checked against the documents' census; the library's output must match it.
convert_documents() {
    local dir=$1 out=$2 f
    shift 2
    for f; do "$build/textweave" <"$f" || return 1; done >"$out"
    same_census "$dir" "$dir.census" <"$out"
}

# The value of key in a line "key=value ...".
value_of() {
    awk -v key="$1=" '{
        for (i = 1; i <= NF; i++)
            if (index($i, key) == 1) print substr($i, length(key) + 1)
    }' <<<"$2"
}

# Times the documents given: each program once per document, then the
# library on all of them in one process. Gives the lines "wall_s cpu_s label"
# of the table, the seconds per document.
time_documents() {
    local html=$1 out lines p i=0
    shift
    say "bench: timing $# documents, one process each, $runs runs"
    out=$("$build/bench/per_process" -r "$runs" \
        "${command[textweave]}" "${command[floor]}" "${command[cmark]}" -- "$@")
    mapfile -t lines <<<"$out"
    for p in textweave floor cmark; do
        printf '%s %s %s (process)\n' "$(value_of wall "${lines[i]}")" "$(value_of cpu "${lines[i]}")" "$p"
        i=$((i + 1))
    done
    say "bench: timing $# documents through the library in one process, $runs runs"
    out=$("$build/bench/many_documents" -r "$runs" "$html" "$@")
    printf '%s %s textweave (library, one process)\n' "$(value_of wall "$out")" "$(value_of cpu "$out")"
}

# The CPU time of one process on one document, for textweave and the floor,
# as the line "bytes textweave_s floor_s".
time_startup() {
    local file=$1 out lines
    say "bench: timing the start-up on $file, $startup_runs runs"
    out=$("$build/bench/per_process" -r "$startup_runs" "${command[textweave]}" "${command[floor]}" -- "$file")
    mapfile -t lines <<<"$out"
    printf '%s %s %s\n' "$(wc -c <"$file")" "$(value_of cpu "${lines[0]}")" "$(value_of cpu "${lines[1]}")"
}

# The second table, from the lines "wall_s cpu_s label" on standard input,
# the floor's among them.
print_documents_table() {
    awk '
    {
        label = $0; sub(/^[^ ]+ [^ ]+ /, "", label)
        wall[++n] = $1; cpu[n] = $2; name[n] = label
        if (label == "floor (process)") { floorwall = $1; floorcpu = $2 }
    }
    END {
        print "| program | wall per document | CPU per document | wall × floor | CPU × floor |"
        print "|---|--:|--:|--:|--:|"
        for (i = 1; i <= n; i++)
            printf "| %s | %.1f µs | %.1f µs | %.2f | %.2f |\n",
                name[i], wall[i] * 1e6, cpu[i] * 1e6, wall[i] / floorwall, cpu[i] / floorcpu
    }'
}

# What the documents are: their number, kinds and bytes.
describe_documents() {
    local megabytes mix
    megabytes=$(cat "$@" | wc -c | awk '{ print $1 / 1e6 }')
    mix=$(printf '%s\n' "$@" | sed 's/.*-//; s/\.txt$//' | sort | uniq -c |
        awk '{ printf "%s%s %s", (NR > 1 ? ", " : ""), $1, $2 }')
    printf '%s documents of 1 to 16 KB, %.1f MB in all (%s)' "$#" "$megabytes" "$mix"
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

# The corpora, made, checked and timed: the lines of the first table into
# the file rows. A corpus that does not convert as generated sets the
# caller's failed.
measure_corpora() {
    local rows=$1 kind size p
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
}

# The documents and the start-up document, made, checked and timed: the
# lines of the second table into the file rows, what the documents are into
# rows.about, the start-up figures into rows.startup. Documents that do not
# convert as generated set the caller's failed.
measure_documents() {
    local rows=$1 dir=$scratch/documents-$ndocuments html=$scratch/documents.html
    local startup=$scratch/mixed-3k.txt documents
    make_documents "$dir"
    documents=("$dir"/*.txt)
    convert_documents "$dir" "$html" "${documents[@]}" || failed=1
    make_corpus mixed 3k
    check_corpus "$startup" || failed=1
    describe_documents "${documents[@]}" >"$rows.about"
    time_documents "$html" "${documents[@]}" >"$rows"
    time_startup "$startup" >"$rows.startup"
}

# Peak resident memory of textweave, in kilobytes, with standard input a pipe.
peak_memory_piped() {
    local file=$1 out=$scratch/rss
    cat "$file" | /usr/bin/time -f "%M" -o "$out" "$build/textweave" >/dev/null
    tail -n 1 "$out"
}

# textweave's peak memory on the largest mixed corpus as a file, as a pipe,
# and with every line indented, so that the document never ends a piece and
# is held whole: the lines "how bytes peak_kb target_multiple" into rows.
measure_memory() {
    local rows=$1 size=${sizes[${#sizes[@]} - 1]} file held
    make_corpus mixed "$size"
    file=$scratch/mixed-$size.txt
    held=$scratch/mixed-$size-indented.txt
    if [[ ! -s $held || $file -nt $held ]]; then
        say "bench: writing $held"
        sed 's/^./  &/' "$file" >"$held"
    fi
    say "bench: measuring memory"
    {
        printf 'file %s %s -\n' "$(wc -c <"$file")" "$(peak_memory "$build/textweave" "$file")"
        printf 'pipe %s %s 1.1\n' "$(wc -c <"$file")" "$(peak_memory_piped "$file")"
        printf 'held %s %s 1.3\n' "$(wc -c <"$held")" "$(peak_memory "$build/textweave" "$held")"
    } >"$rows"
}

print_memory_table() {
    awk '
    BEGIN {
        print "| input | size | peak RSS | RSS / input | bound |"
        print "|---|--:|--:|--:|--:|"
        what["file"] = "mixed corpus, a regular file"
        what["pipe"] = "mixed corpus, a pipe"
        what["held"] = "mixed corpus indented, held whole"
    }
    {
        bound = $4 == "-" ? "" : sprintf("%.1f MB (%s × + 16 MB)", ($2 * $4 + 16e6) / 1e6, $4)
        printf "| %s | %.1f MB | %.1f MB | %.2f | %s |\n", what[$1], $2 / 1e6, $3 * 1024 / 1e6, $3 * 1024 / $2, bound
    }'
}

# The start-up figures, from the line "bytes textweave_s floor_s".
print_startup() {
    awk -v runs="$startup_runs" '{
        printf "Start-up: CPU time of one process on a 3 KB document (mixed, %d bytes), median of %d runs: " \
            "textweave %.0f µs, floor %.0f µs; textweave takes %.2f × the floor'"'"'s (target: at most 1.15 ×).\n",
            $1, runs, $2 * 1e6, $3 * 1e6, $2 / $3
    }'
}

# The instructions that the program runs on a file with the given options,
# as callgrind counts them.
instructions() {
    local file=$1
    shift
    valgrind --tool=callgrind --callgrind-out-file=/dev/null "$build/textweave" "$@" <"$file" 2>&1 >/dev/null |
        sed -n 's/.*Collected : //p'
}

# Columns of characters: each kind's corpus and its multilingual variant
# (gen_corpus KIND-multilingual: a third of the words in other scripts, laid
# out in their columns), the latter checked with --columns=characters; the
# instructions of the ASCII corpus with columns of bytes and of characters,
# and of the multilingual one with characters, into the file rows.
measure_columns() {
    local rows=$1 kind
    : >"$rows"
    for kind in "${kinds[@]}"; do
        local ascii=$scratch/$kind-$columns_size.txt other=$scratch/$kind-multilingual-$columns_size.txt
        make_corpus "$kind" "$columns_size"
        make_corpus "$kind-multilingual" "$columns_size"
        check_corpus "$other" --columns=characters || failed=1
        say "bench: counting instructions on $kind"
        printf '%s %s %s %s %s %s
' "$kind" "$(wc -c <"$ascii")" "$(instructions "$ascii")" \
            "$(instructions "$ascii" --columns=characters)" "$(wc -c <"$other")" \
            "$(instructions "$other" --columns=characters)" >>"$rows"
    done
}

# The lines "kind ascii_bytes bytes_instructions characters_instructions
# multilingual_bytes multilingual_instructions" as a table.
print_columns_table() {
    awk '
    BEGIN {
        print "| corpus | bytes: instr./byte | characters: instr./byte | characters / bytes | multilingual, characters: instr./byte | multilingual / ASCII |"
        print "|---|--:|--:|--:|--:|--:|"
    }
    {
        off = $3 / $2; on = $4 / $2; other = $6 / $5
        printf "| %s | %.2f | %.2f | %+.1f %% | %.2f | %.2f × |\n", $1, off, on, (on / off - 1) * 100, other, other / on
    }'
}

# The folders that the batch mode's pages go into.
page_folders() {
    if [[ -n ${BENCH_PAGES:-} ]]; then
        printf '%s\n' $BENCH_PAGES
        return
    fi
    printf '%s\n' "$scratch/pages"
    if [[ -d /dev/shm && -w /dev/shm ]]; then printf '%s\n' /dev/shm/textweave-bench-pages; fi
}

# The pages of the documents named in list, in its order, are the
# program's output for each from standard input, in html.
same_pages() {
    local pages=$1 list=$2 html=$3
    sed "s|^|$pages/|; s|\.txt\$|.html|" "$list" | xargs cat | cmp -s - "$html" || {
        say "bench: the pages in $pages are not the program's output for the documents"
        return 1
    }
}

# The batch mode and one process per document under xargs -P, as many as
# processors, each writing the pages of nbatch documents into an empty
# folder, and the batch mode with 1, 2, 4 and 8 workers: hyperfine, the
# folder removed before each run (not timed). Every command gets its file
# names from xargs, which starts the batch mode once. The lines "folder
# command median_s" of the table into the file rows, what the documents are
# into rows.about.
measure_batch() {
    local rows=$1 dir=$scratch/documents-$nbatch list=$scratch/documents-$nbatch.list
    local html=$scratch/documents-$nbatch.html tw=$build/textweave pages name p m j i=0 documents
    local -a args
    make_documents "$dir" "$nbatch"
    documents=("$dir"/*.txt)
    (cd "$scratch" && printf '%s\n' "documents-$nbatch"/*.txt) >"$list"
    if [[ ! -s $html || $dir.census -nt $html ]]; then
        convert_documents "$dir" "$html" "${documents[@]}" || failed=1
    fi
    describe_documents "${documents[@]}" >"$rows.about"
    : >"$rows"
    while read -r pages; do
        args=(-n "xargs -P $(nproc)" "cd '$scratch' && xargs -a '$list' -P $(nproc) -n 1 '$tw' -d '$pages'")
        args+=(-n "batch" "cd '$scratch' && xargs -s 1000000 -a '$list' '$tw' -d '$pages'")
        for j in 1 2 4 8; do
            args+=(-n "batch -j $j" "cd '$scratch' && xargs -s 1000000 -a '$list' '$tw' -d '$pages' -j $j")
        done
        name=$scratch/batch-$((i += 1)).json
        say "bench: timing the batch mode into $pages"
        hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf '$pages'" --export-json "$name" \
            "${args[@]}" >&2
        same_pages "$pages" "$list" "$html" || failed=1
        while read -r p m; do printf '%s %s %s\n' "$pages" "$p" "$m"; done < <(medians "$name" | sed 's/^xargs -P [0-9]*/xargs/; s/^batch -j /batch-j/') >>"$rows"
        rm -rf "$pages"
    done < <(page_folders)
}

# The batch table, from the lines "folder command median_s".
print_batch_table() {
    awk -v n="$nbatch" -v procs="$(nproc)" '
    {
        folder[++rows] = $1; name[rows] = $2; t[rows] = $3
        if ($2 == "xargs") xargs[$1] = $3
        if ($2 == "batch-j1") one[$1] = $3
        if ($2 == "batch") whole[$1] = $3
    }
    END {
        print "| pages in | command | median | per document | xargs ÷ this | speed-up over 1 worker | speed-up ÷ workers |"
        print "|---|---|--:|--:|--:|--:|--:|"
        for (i = 1; i <= rows; i++) {
            f = folder[i]; label = name[i]; workers = ""
            if (label == "xargs") label = "`xargs -P " procs " -n 1 textweave -d`"
            else if (label == "batch") label = "`textweave -d` (" procs " workers)"
            else { workers = substr(label, 8); label = "`textweave -d -j " workers "`" }
            speedup = ""; per = ""
            if (workers != "") { speedup = sprintf("%.2f", one[f] / t[i]); per = sprintf("%.2f", one[f] / t[i] / workers) }
            else if (name[i] == "batch") speedup = sprintf("%.2f", one[f] / t[i])
            printf "| %s | %s | %.0f ms | %.1f µs | %.1f | %s | %s |\n", f, label, t[i] * 1000, t[i] / n * 1e6,
                xargs[f] / t[i], speedup, per
        }
    }'
}

# Ids, lines, contents and pages: the instructions per input byte that
# callgrind counts for the program on each kind's corpus of columns_size MB
# with each option alone and without, as "kind option bytes instructions"
# into rows; then a site of nbatch documents written into an empty folder as
# fragments and as pages with contents, and, over a tree of such pages of
# which one file in a hundred is newer than its page, with -u against
# without: hyperfine, the pages of each folder that page_folders gives, as
# "folder command median_s" into rows.site.
measure_pages() {
    local rows=$1 kind file option dir=$scratch/documents-$nbatch list=$scratch/documents-$nbatch.list
    local tw=$build/textweave pages tree name i=0
    : >"$rows"
    for kind in "${kinds[@]}"; do
        file=$scratch/$kind-$columns_size.txt
        make_corpus "$kind" "$columns_size"
        for option in default --heading-ids --source-lines --toc --page; do
            say "bench: counting instructions on $kind with $option"
            # shellcheck disable=SC2046
            printf '%s %s %s %s\n' "$kind" "$option" "$(wc -c <"$file")" \
                "$(instructions "$file" $([[ $option == default ]] || echo "$option"))" >>"$rows"
        done
    done
    make_documents "$dir" "$nbatch"
    (cd "$scratch" && printf '%s\n' "documents-$nbatch"/*.txt) >"$list"
    : >"$rows.site"
    while read -r pages; do
        name=$scratch/site-$((i += 1)).json
        say "bench: timing a site of pages into $pages"
        hyperfine --style basic --warmup 1 --runs "$runs" --prepare "rm -rf '$pages'" --export-json "$name" \
            -n fragments "cd '$scratch' && xargs -s 1000000 -a '$list' '$tw' -d '$pages'" \
            -n pages "cd '$scratch' && xargs -s 1000000 -a '$list' '$tw' -d '$pages' --page --toc" >&2
        tree=$pages-tree
        rm -rf "$tree"
        (cd "$scratch" && xargs -s 1000000 -a "$list" "$tw" -d "$tree" --page --toc)
        (cd "$scratch" && awk 'NR % 100 == 0' "$list" | xargs touch -d '+1 hour')
        hyperfine --style basic --warmup 1 --runs "$runs" --export-json "$name.update" \
            -n update "cd '$scratch' && xargs -s 1000000 -a '$list' '$tw' -d '$tree' -u --page --toc" \
            -n rebuild "cd '$scratch' && xargs -s 1000000 -a '$list' '$tw' -d '$tree' --page --toc" >&2
        (cd "$scratch" && awk 'NR % 100 == 0' "$list" | xargs touch)
        while read -r p m; do printf '%s %s %s\n' "$pages" "$p" "$m"; done < <(medians "$name"; medians "$name.update") \
            >>"$rows.site"
        rm -rf "$pages" "$tree"
    done < <(page_folders)
}

# The tables of ids, lines, contents and pages, from measure_pages's rows.
print_pages_tables() {
    local rows=$1
    awk '
    { per[$1 " " $2] = $4 / $3 }
    END {
        print "| corpus | option | instructions per byte | × default |"
        print "|---|---|--:|--:|"
        split("mixed prose tables", kinds)
        split("default --heading-ids --source-lines --toc --page", options)
        for (i = 1; i <= 3; i++)
            for (j = 1; j <= 5; j++) {
                key = kinds[i] " " options[j]
                if (key in per)
                    printf "| %s | `%s` | %.2f | %.3f |\n", kinds[i], options[j], per[key],
                        per[key] / per[kinds[i] " default"]
            }
    }' "$rows"
    printf '\n'
    awk -v n="$nbatch" '
    { t[$1 " " $2] = $3; if (!($1 in seen)) { seen[$1] = 1; folders[++f] = $1 } }
    END {
        print "| pages in | `-d` | `-d --page --toc` | × `-d` | `-u` of 1 % | rebuild over the pages | rebuild ÷ `-u` |"
        print "|---|--:|--:|--:|--:|--:|--:|"
        for (i = 1; i <= f; i++) {
            d = folders[i]
            printf "| %s | %.0f ms | %.0f ms | %.2f | %.0f ms | %.0f ms | %.1f |\n", d, t[d " fragments"] * 1000,
                t[d " pages"] * 1000, t[d " pages"] / t[d " fragments"], t[d " update"] * 1000,
                t[d " rebuild"] * 1000, t[d " rebuild"] / t[d " update"]
        }
    }' "$rows.site"
}

# The set of real documents, checked against its manifest (and assembled
# first when BENCH_REAL_FETCH is 1); false, with a word, when it is not
# there.
real_set() {
    if [[ ! -d $real/documents && ${BENCH_REAL_FETCH:-0} != 1 ]]; then
        say "bench: the real documents are not in $real: bench/real/fetch.sh $real assembles them" \
            "(or BENCH_REAL_FETCH=1 bench/run.sh); leaving them out"
        return 1
    fi
    "$root/bench/real/fetch.sh" "$real" || { real_failed=1; return 1; }
}

# The documents of the set, in the manifest's order.
real_documents() {
    cut -c 67- "$root/bench/real/manifest.sha256" | sed "s|^|$real/documents/|"
}

# The line "bytes lines newlines tabs escapes long" of a text: its bytes,
# its lines (a last one without a newline counted), its newlines, tabs and
# & < > ", and its lines of more than 80 bytes.
text_measures() {
    local file=$1 bytes newlines lines
    bytes=$(wc -c <"$file")
    newlines=$(wc -l <"$file")
    lines=$newlines
    [[ $bytes -eq 0 || -z $(tail -c 1 "$file" | tr -d '\n') ]] || lines=$((lines + 1))
    printf '%s %s %s %s %s %s\n' "$bytes" "$lines" "$newlines" "$(tr -cd '\t' <"$file" | wc -c)" \
        "$(tr -cd '&<>"' <"$file" | wc -c)" "$(LC_ALL=C awk 'length > 80' "$file" | wc -l)"
}

# What the set is: the line "kind documents bytes" for each kind of
# document (doc, info, man, vim), from the manifest.
describe_real() {
    real_documents | xargs -d '\n' stat -c '%s %n' |
        awk -v from="$real/documents/" '{
            kind = substr($0, index($0, " ") + 1 + length(from)); sub(/^[^\/]*\//, "", kind); sub(/\/.*/, "", kind)
            n[kind]++; b[kind] += $1
        } END { for (k in n) print k, n[k], b[k] }' | sort
}

# The real documents: converted by textweave, md4c and cmark in one
# process, one call a document (in_process), into rows.inprocess; their
# concatenation as one stream through the floor, textweave and cmark, one
# process each in turns (per_process), into rows.stream; textweave's
# instructions on the stream and on the mixed corpus into rows.instructions;
# what the texts are like into rows.measures; the set's kinds into
# rows.about; the peers that the build lacks into rows.missing.
measure_real() {
    local rows=$1 all=$real/all.txt c mixed=$scratch/mixed-${sizes[0]}.txt reference=$scratch/mixed-$columns_size.txt
    local built
    local -a documents
    mapfile -t documents < <(real_documents)
    built=$("$build/bench/in_process" -l)
    : >"$rows.missing"
    for c in md4c:"libmd4c-dev libmd4c-html0-dev" cmark:libcmark-dev; do
        if ! grep -qx "${c%%:*}" <<<"$built"; then
            say "bench: ${c%%:*} is not in the build: apt-get install ${c#*:}, then run again; going on without it"
            printf '%s %s\n' "${c%%:*}" "${c#*:}" >>"$rows.missing"
        fi
    done
    describe_real >"$rows.about"
    say "bench: timing ${#documents[@]} real documents in one process, $runs rounds"
    "$build/bench/in_process" -r "$runs" "${documents[@]}" >"$rows.inprocess"
    say "bench: timing the real documents as one stream, $runs runs"
    "$build/bench/per_process" -r "$runs" "${command[floor]}" "${command[textweave]}" "${command[cmark]}" -- "$all" |
        awk 'BEGIN { split("floor textweave cmark", name, " ") } { print "program=" name[NR], $0 }' >"$rows.stream"
    make_corpus mixed "${sizes[0]}"
    make_corpus mixed "$columns_size"
    say "bench: counting instructions on the real documents"
    printf 'real %s %s\nmixed %s %s\n' "$(wc -c <"$all")" "$(instructions "$all")" \
        "$(wc -c <"$reference")" "$(instructions "$reference")" >"$rows.instructions"
    {
        printf 'real %s\n' "$(text_measures "$all")"
        printf 'mixed %s\n' "$(text_measures "$mixed")"
    } >"$rows.measures"
}

# The per-document table, from in_process's lines.
print_real_table() {
    awk '
    {
        for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
        c = f["converter"]; k = f["class"]
        if (!(c in seen)) { seen[c] = 1; order[++n] = c }
        t[c, k] = f["per_document"]; rate[c, k] = f["rate"]; docs[k] = f["documents"]; bytes[k] = f["bytes"]
    }
    END {
        split("all under-4k 4k-16k 16k-64k 64k-up", cls, " ")
        label["all"] = "all"; label["under-4k"] = "under 4 KB"; label["4k-16k"] = "4-16 KB"
        label["16k-64k"] = "16-64 KB"; label["64k-up"] = "64 KB and up"
        head = "| converter |"; rule = "|---|"
        for (j = 1; j <= 5; j++) if (cls[j] in docs) {
            head = head sprintf(" %s (%d, %.1f MB) |", label[cls[j]], docs[cls[j]], bytes[cls[j]] / 1e6); rule = rule "--:|"
        }
        print head " MB/s, all | × textweave, all |"
        print rule "--:|--:|"
        for (i = 1; i <= n; i++) {
            c = order[i]; line = "| " c " |"
            for (j = 1; j <= 5; j++) if (cls[j] in docs) line = line sprintf(" %.1f µs |", t[c, cls[j]] * 1e6)
            printf "%s %.0f | %.2f |\n", line, rate[c, "all"], t[c, "all"] / t["textweave", "all"]
        }
    }'
}

# The stream's table, from per_process's lines (the floor first).
print_stream_table() {
    awk -v bytes="$1" '
    {
        for (i = 1; i <= NF; i++) { split($i, kv, "="); f[kv[1]] = kv[2] }
        printf "| %s | %.1f ms | %.1f ms | %.0f | %.2f |\n", f["program"], f["cpu"] * 1000, f["wall"] * 1000,
            bytes / 1e6 / f["cpu"], f["cpu_per_first"]
    }
    BEGIN {
        print "| program | CPU time | wall time | MB/s (CPU) | CPU × floor, paired |"
        print "|---|--:|--:|--:|--:|"
    }'
}

# What the texts are like, from the lines "text bytes lines newlines tabs
# escapes long".
print_measures_table() {
    awk -v mixed="mixed ${sizes[0]} MB (generated)" '
    BEGIN {
        print "| text | size | tabs per KB | mean line length | lines over 80 bytes | & < > \" per KB |"
        print "|---|--:|--:|--:|--:|--:|"
    }
    {
        name = $1 == "real" ? "real documents, one after another" : mixed
        printf "| %s | %.1f MB | %.2f | %.1f bytes | %.2f %% | %.2f |\n", name, $2 / 1e6, $5 / ($2 / 1000),
            ($2 - $4) / $3, $7 / $3 * 100, $6 / ($2 / 1000)
    }'
}

print_real() {
    local rows=$1 all=$real/all.txt about
    about=$(awk '
        BEGIN { what["doc"] = "text files of usr/share/doc"; what["info"] = "Info files"
                what["man"] = "manual pages rendered to text"; what["vim"] = "Vim help files" }
        { n += $2; b += $3; parts = parts sprintf("%s%d %s (%.1f MB)", NR > 1 ? ", " : "", $2, what[$1], $3 / 1e6) }
        END { printf "%d documents, %.1f MB: %s", n, b / 1e6, parts }' "$rows.about")
    printf '\nReal documents from %s Debian packages (bench/real/packages.txt), %s.\n' \
        "$(grep -cv -e '^#' -e '^$' "$root/bench/real/packages.txt")" "$about"
    printf 'Each converter in one process through its library, one call a document, the converters taking turns;'
    printf ' time per document, median of %s rounds:\n\n' "$runs"
    print_real_table <"$rows.inprocess"
    while read -r name packages; do
        printf '\n%s is not in the build (apt-get install %s, then run again).\n' "$name" "$packages"
    done <"$rows.missing"
    printf '\nAll of them one after another (%.1f MB) as one stream, one process of each program in turns, standard' \
        "$(awk '{ print $1 / 1e6 }' <<<"$(wc -c <"$all")")"
    printf ' output to /dev/null; medians of %s runs, and of the ratio to the floor'"'"'s CPU time in the same run:\n\n' "$runs"
    print_stream_table "$(wc -c <"$all")" <"$rows.stream"
    awk '
        $1 == "real" { real = $3 / $2 } $1 == "mixed" { mixed = $3 / $2; mb = $2 / 1e6 }
        END { printf "\ncallgrind: textweave runs %.2f instructions per input byte on the stream of real documents," \
                     " %.2f on the generated mixed corpus (%.0f MB), %.2f × as many.\n", real, mixed, mb, real / mixed }' \
        "$rows.instructions"
    printf '\nWhat the texts are like:\n\n'
    print_measures_table <"$rows.measures"
}

main() {
    local start_load
    start_load=$(cut -d ' ' -f 1 /proc/loadavg 2>/dev/null || echo unknown)
    check_tools
    build_tools
    mkdir -p "$scratch"
    local failed=0 rows=$scratch/rows docrows=$scratch/documents.rows memrows=$scratch/memory.rows
    local batchrows=$scratch/batch.rows
    if wanted corpora; then measure_corpora "$rows"; fi
    if wanted documents; then measure_documents "$docrows"; fi
    if wanted memory; then measure_memory "$memrows"; fi
    if wanted batch; then measure_batch "$batchrows"; fi
    if wanted columns; then measure_columns "$scratch/columns.rows"; fi
    if wanted pages; then measure_pages "$scratch/pages.rows"; fi
    local measured_real=0 real_failed=0
    if wanted real && real_set; then
        measure_real "$scratch/real.rows"
        measured_real=1
    fi

    printf '%s, %s, load average %s at the start; textweave %s; median of %s runs after a warm-up.\n' \
        "$(date -u '+%Y-%m-%d %H:%M UTC')" "$(machine)" "$start_load" "$(revision)" "$runs"
    if wanted corpora; then
        printf '\n'
        print_table <"$rows"
    fi
    if wanted documents; then
        printf '\n%s; one process per document (standard input from the file, standard output to /dev/null),' \
            "$(cat "$docrows.about")"
        printf ' or all of them in one process through the library; time per document.\n\n'
        print_documents_table <"$docrows"
        printf '\n'
        print_startup <"$docrows.startup"
    fi
    if wanted memory; then
        printf '\nPeak memory of textweave on the %s MB mixed corpus:\n\n' "${sizes[${#sizes[@]} - 1]}"
        print_memory_table <"$memrows"
    fi
    if wanted batch; then
        printf '\n%s; the batch mode, textweave -d DIR FILE..., against one process per document under\n' \
            "$(cat "$batchrows.about")"
        printf 'xargs -P, each writing the pages into an empty folder; per document is the median divided by the number of documents.\n\n'
        print_batch_table <"$batchrows"
    fi
    if wanted columns; then
        printf '\nColumns of characters (--columns=characters): instructions per input byte that callgrind counts for the'
        printf ' program on the %s MB corpora, with columns of bytes and of characters, and on their multilingual variants' \
            "$columns_size"
        printf ' with characters (targets: characters within 3 %% of bytes; multilingual at most 1.5 × the ASCII corpus).\n\n'
        print_columns_table <"$scratch/columns.rows"
    fi
    if wanted pages; then
        printf '\nIds, lines, contents and pages: instructions per input byte that callgrind counts for the program on'
        printf ' the %s MB corpora with each option alone (the aim: within 1.1 × the default); then %s documents' \
            "$columns_size" "$nbatch"
        printf ' written as fragments and as pages with contents into an empty folder, and over such a tree, one file'
        printf ' in a hundred newer than its page, with -u and without.\n\n'
        print_pages_tables "$scratch/pages.rows"
    fi
    if ((measured_real)); then
        print_real "$scratch/real.rows"
    elif wanted real; then
        printf '\nReal documents: not measured (the set is not in %s; bench/real/fetch.sh assembles it).\n' "$real"
    fi
    if ((real_failed)); then
        say "bench: the set of real documents could not be assembled or does not check (see above)"
    fi
    if ((failed)); then
        say "bench: some corpora or documents did not convert as generated (see above)"
    fi
    if ((failed || real_failed)); then exit 1; fi
}

main "$@"
