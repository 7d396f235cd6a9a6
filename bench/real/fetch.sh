#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Assembles the benchmark's set of real documents from the Debian packages
# pinned in bench/real/packages.txt, and checks it against
# bench/real/manifest.sha256, so that every machine measures the same bytes.
# Run by hand, or from bench/run.sh (BENCH_REAL_FETCH=1):
#
#   bench/real/fetch.sh [--write-manifest] [DIR]
#
# DIR (default: BENCH_REAL, or build/real in the source tree) gets
#   debs/       the packages, as `apt-get download NAME=VERSION` fetches them
#   documents/  the set, the folder that the manifest's paths start from:
#               PACKAGE/doc/PATH   a text file of usr/share/doc (README, NEWS,
#                                  changelogs, copyright, TODO, FAQ, ...,
#                                  reStructuredText, Markdown and AsciiDoc
#                                  sources), decompressed
#               PACKAGE/info/FILE  an Info file of usr/share/info, decompressed
#               PACKAGE/man/manN/PAGE.txt  a manual page of usr/share/man,
#                                  rendered to text by the pinned mandoc
#               PACKAGE/vim/FILE   a help file of Vim's runtime (usr/share/vim)
#   all.txt     every document, in the manifest's order, one after another
# The packages are only unpacked (dpkg-deb -x), never installed. When the
# set already checks, nothing is fetched or unpacked. Fails with a list of
# the packages that could not be fetched, or of the documents that differ
# from the manifest, are missing, or are not in it.
#
# --write-manifest assembles the set anew and writes the manifest from it:
# for whoever changes packages.txt.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
root=$(cd "$here/../.." && pwd)
list=$here/packages.txt
manifest=$here/manifest.sha256
write_manifest=0
if [[ ${1:-} == --write-manifest ]]; then
    write_manifest=1
    shift
fi
if (($# > 1)) || [[ ${1:-} == -* ]]; then
    printf 'usage: bench/real/fetch.sh [--write-manifest] [DIR]\n' >&2
    exit 2
fi
dir=${1:-${BENCH_REAL:-$root/build/real}}
dir=$(mkdir -p "$dir" && cd "$dir" && pwd)
debs=$dir/debs
docs=$dir/documents

# The manual pages' rendering: a fixed width and locale, the operating
# system's name in the footer fixed (mandoc would ask uname), and the
# overstrikes of bold and underlined text (a character, a backspace, the
# character) taken out, as col -b would.
export LC_ALL=C.UTF-8
man_width=80
man_os=Debian

say() { printf 'bench/real: %s\n' "$*" >&2; }

# The lines "NAME VERSION" of packages.txt.
packages() {
    sed 's/#.*//' "$list" | awk 'NF == 2 { print $1, $2 } NF != 2 && NF { exit 1 }' || {
        say "$list: a line is not \"NAME VERSION\""
        exit 1
    }
}

# The .deb of the package at that version in debs, if it is there.
deb_of() {
    local name=$1 version=$2 f
    for f in "$debs/${name}_"*.deb; do
        [[ -f $f ]] || continue
        if [[ $(dpkg-deb -f "$f" Package) == "$name" && $(dpkg-deb -f "$f" Version) == "$version" ]]; then
            printf '%s\n' "$f"
            return
        fi
    done
}

# Fetches every package that debs does not hold yet; fails naming those
# that could not be fetched and what the archive has of each.
fetch_packages() {
    local name version missing=() log=$dir/apt.log
    mkdir -p "$debs"
    while read -r name version; do
        [[ -n $(deb_of "$name" "$version") ]] && continue
        say "fetching $name=$version"
        if ! (cd "$debs" && apt-get -q download "$name=$version") >"$log" 2>&1 || [[ -z $(deb_of "$name" "$version") ]]; then
            sed 's/^/  /' "$log" >&2
            missing+=("$name=$version (the archive has: $(apt-cache policy "$name" 2>/dev/null |
                awk '/Candidate:/ { print $2 }' || true))")
        fi
    done < <(packages)
    rm -f "$log"
    if ((${#missing[@]})); then
        say "could not fetch ${#missing[@]} of the packages (after apt-get update, apt-cache policy NAME tells which versions the archive has):"
        printf '  %s\n' "${missing[@]}" >&2
        exit 1
    fi
}

# True when the file is text: UTF-8 throughout, and without NUL bytes
# unless nul is "nul-allowed" (Info files mark their index nodes with them).
is_text() {
    local file=$1 nul=${2:-}
    [[ -s $file ]] || return 1
    iconv -f UTF-8 -t UTF-8 "$file" >/dev/null 2>&1 || return 1
    [[ $nul == nul-allowed ]] || ! LC_ALL=C grep -qaP '\x00' "$file"
}

# Copies a file of a package into the set, decompressed when its name ends
# in .gz, as long as it is text; gives the path written, or nothing.
take() {
    local from=$1 to=$2 nul=${3:-}
    mkdir -p "$(dirname "$to")"
    if [[ $from == *.gz ]]; then
        gzip -dc "$from" >"$to"
    else
        cat "$from" >"$to"
    fi
    if is_text "$to" "$nul" && [[ $(head -c 2 "$to") != '#!' ]]; then
        printf '%s\n' "$to"
    else
        rm -f "$to"
    fi
}

# True when a file of usr/share/doc, its path given from there without .gz,
# is a document: not under examples, named as documents are (README, NEWS,
# ... or without an extension) or a text, reStructuredText, Markdown or
# AsciiDoc source; HTML, PDF, images, programs and the like are not.
is_document_name() {
    local path=${1,,} name ext
    name=${path##*/}
    [[ /$path/ != */examples/* && /$path/ != */example/* ]] || return 1
    [[ $name == *.* ]] || return 0
    ext=${name##*.}
    case $ext in
        txt | text | rst | md | markdown | adoc | asciidoc | debian | source) return 0 ;;
        html | htm | xhtml | pdf | ps | eps | dvi | epub | png | jpg | jpeg | gif | svg | ico | css | js | json | \
            xml | po | pot | mo) return 1 ;;
    esac
    case $name in
        readme* | news* | change* | copying* | copyright* | todo* | faq* | thanks* | authors* | bugs* | history* | \
            install* | notes* | credits* | contributors* | release*) return 0 ;;
    esac
    return 1
}

# True when a manual page only includes another (".so PAGE"), which the
# set then holds already.
is_inclusion() {
    local file=$1 first
    if [[ $file == *.gz ]]; then
        first=$(gzip -dc "$file" | grep -av -m 1 -e '^\.\\"' -e "^'\\\\\"" -e '^\s*$' || true)
    else
        first=$(grep -av -m 1 -e '^\.\\"' -e "^'\\\\\"" -e '^\s*$' "$file" || true)
    fi
    [[ $first == .so* ]]
}

# Renders a manual page to text, into the set; gives the path written, or
# nothing when mandoc makes nothing of it.
render() {
    local from=$1 to=$2 mandoc=$dir/mandoc/usr/bin/mandoc status=0
    mkdir -p "$(dirname "$to")"
    {
        if [[ $from == *.gz ]]; then gzip -dc "$from"; else cat "$from"; fi
    } | "$mandoc" -T utf8 -O width=$man_width -I os=$man_os 2>/dev/null | sed 's/.\x08//g' >"$to" || status=$?
    if ((status == 0)) && is_text "$to"; then
        printf '%s\n' "$to"
    else
        rm -f "$to"
    fi
}

# Whether a document is left out of the set by its name: those whose names
# hold the letters s, p, e, c in a row, in either case, as the repository
# names no such file.
left_out() {
    [[ ${1,,} == *[s][p][e][c]* ]]
}

# The documents of one unpacked package into the set's folder.
take_documents() {
    local name=$1 tree=$2 out=$3 f rel page section
    if [[ -d $tree/usr/share/doc ]]; then
        while IFS= read -r -d '' f; do
            rel=${f#"$tree/usr/share/doc/"}
            rel=${rel%.gz}
            is_document_name "$rel" && ! left_out "$rel" && take "$f" "$out/$name/doc/$rel" >/dev/null
        done < <(find "$tree/usr/share/doc" -type f -print0 | sort -z)
    fi
    if [[ -d $tree/usr/share/info ]]; then
        while IFS= read -r -d '' f; do
            rel=${f##*/}
            rel=${rel%.gz}
            [[ $rel == *.info || $rel == *.info-[0-9]* ]] && ! left_out "$rel" && take "$f" "$out/$name/info/$rel" nul-allowed >/dev/null
        done < <(find "$tree/usr/share/info" -type f -print0 | sort -z)
    fi
    if [[ -d $tree/usr/share/man ]]; then
        while IFS= read -r -d '' f; do
            page=${f##*/}
            page=${page%.gz}
            section=${f%/*}
            section=${section##*/}
            left_out "$page" || is_inclusion "$f" || render "$f" "$out/$name/man/$section/$page.txt" >/dev/null
        done < <(find "$tree/usr/share/man" -path "$tree/usr/share/man/man*/*" -type f -print0 | sort -z)
    fi
    while IFS= read -r -d '' f; do
        left_out "${f##*/}" || take "$f" "$out/$name/vim/${f##*/}" >/dev/null
    done < <(find "$tree/usr/share" -path "$tree/usr/share/vim/vim*/doc/*.txt" -type f -print0 2>/dev/null | sort -z)
}

# Unpacks every package and takes its documents into a new folder, which
# then replaces the set's; the packages are taken a few at a time.
assemble() {
    local name version new=$dir/documents.new jobs failed=0
    jobs=$(nproc)
    ((jobs <= 6)) || jobs=6
    rm -rf "$new" "$dir/unpacked" "$dir/mandoc"
    mkdir -p "$new" "$dir/mandoc" "$dir/unpacked"
    dpkg-deb -x "$(deb_of mandoc "$(packages | awk '$1 == "mandoc" { print $2 }')")" "$dir/mandoc"
    say "taking the documents of $(packages | wc -l) packages"
    while read -r name version; do
        if (($(jobs -rp | wc -l) >= jobs)); then wait -n || failed=1; fi
        (
            tree=$dir/unpacked/$name
            mkdir -p "$tree"
            dpkg-deb -x "$(deb_of "$name" "$version")" "$tree"
            take_documents "$name" "$tree" "$new"
            rm -rf "$tree"
        ) &
    done < <(packages)
    while (($(jobs -rp | wc -l) > 0)); do wait -n || failed=1; done
    if ((failed)); then
        say "taking the documents failed (see above)"
        exit 1
    fi
    rmdir "$dir/unpacked"
    rm -rf "$docs"
    mv "$new" "$docs"
}

# The lines "SHA256  PATH" of every file in the set, by path.
hashes() {
    (cd "$docs" && find . -type f -printf '%P\n' | LC_ALL=C sort | xargs -r -d '\n' sha256sum)
}

# True when the set is the manifest's, file for file; otherwise says which
# documents differ, are missing or are not in the manifest, if loud.
set_checks() {
    local loud=${1:-} actual
    [[ -d $docs ]] || { [[ $loud != loud ]] || say "$docs is not there yet"; return 1; }
    actual=$(hashes)
    if [[ $actual == "$(cat "$manifest")" ]]; then
        return 0
    fi
    if [[ $loud == loud ]]; then
        awk -v docs="$docs" '
        FNR == NR { want[substr($0, 67)] = $1; next }
        { path = substr($0, 67); have[path] = $1
          if (!(path in want)) extra[++nextra] = path
          else if (want[path] != $1) differ[++ndiffer] = path }
        END {
            for (p in want) if (!(p in have)) missing[++nmissing] = p
            printf "bench/real: %s is not the manifest'"'"'s set: differing %d, missing %d, not in the manifest %d\n",
                docs, ndiffer, nmissing, nextra > "/dev/stderr"
            for (i = 1; i <= ndiffer && i <= 20; i++) print "  differs: " differ[i] > "/dev/stderr"
            for (i = 1; i <= nmissing && i <= 20; i++) print "  missing: " missing[i] > "/dev/stderr"
            for (i = 1; i <= nextra && i <= 20; i++) print "  not in the manifest: " extra[i] > "/dev/stderr"
        }' "$manifest" - <<<"$actual"
    fi
    return 1
}

# every document, in the manifest's order, one after another, into all.txt.
concatenate() {
    (cd "$docs" && cut -c 67- "$manifest" | xargs -d '\n' cat) >"$dir/all.txt.new"
    mv "$dir/all.txt.new" "$dir/all.txt"
}

describe() {
    local n bytes
    n=$(wc -l <"$manifest")
    bytes=$(wc -c <"$dir/all.txt")
    say "$docs: $n documents, $(awk -v b="$bytes" 'BEGIN { printf "%.1f", b / 1e6 }') MB, as the manifest has them"
}

main() {
    if ((write_manifest)); then
        fetch_packages
        assemble
        hashes >"$manifest"
        concatenate
        say "wrote $manifest"
        describe
        return
    fi
    if [[ ! -s $manifest ]]; then
        say "$manifest is missing"
        exit 1
    fi
    if set_checks loud; then
        [[ -s $dir/all.txt && $dir/all.txt -nt $manifest ]] || concatenate
        describe
        return
    fi
    [[ -d $docs ]] && say "assembling $docs anew"
    fetch_packages
    assemble
    if ! set_checks loud; then
        say "the packages of $list do not give the documents of $manifest: a renderer or a package differs"
        exit 1
    fi
    concatenate
    describe
}

main
