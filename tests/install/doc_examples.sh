#!/bin/sh
# SPDX-License-Identifier: MIT
# Checks that every pair of input and output shown in a document is what the
# program writes, byte for byte.
#
#   doc_examples.sh TEXTWEAVE FILE
#
# In Markdown a pair is a ```text block followed by an ```html block. In a
# manual page it is an .EX block followed by one whose first line begins
# with "<"; the roff escapes \e, \-, \& and \(aq, \(dq, \(rs, \(ti, \(ga,
# \(ha are undone first. The program converts the input with the options
# that its block names, after "```text" (```text --heading-ids) or in a
# comment line of the .EX block (.\" options: --heading-ids); none else.
set -eu

textweave=$1
file=$2

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT INT TERM

case $file in
*.md) format=markdown ;;
*) format=roff ;;
esac

# Writes the pairs as N.in and N.out, and "N LINE" for each to "pairs",
# LINE being where the input block starts.
awk -v dir="$work" -v format="$format" '
function unescape(s,    out, c, name) {
    out = ""
    while (s != "") {
        c = substr(s, 1, 1)
        if (c != "\\") { out = out c; s = substr(s, 2); continue }
        c = substr(s, 2, 1)
        if (c == "e") { out = out "\\"; s = substr(s, 3) }
        else if (c == "-") { out = out "-"; s = substr(s, 3) }
        else if (c == "&") { s = substr(s, 3) }
        else if (c == "(") {
            name = substr(s, 3, 2)
            if (name == "aq") out = out "\047"
            else if (name == "dq") out = out "\""
            else if (name == "rs") out = out "\\"
            else if (name == "ti") out = out "~"
            else if (name == "ga") out = out "`"
            else if (name == "ha") out = out "^"
            else out = out "\\(" name
            s = substr(s, 5)
        }
        else { out = out "\\"; s = substr(s, 2) }
    }
    return out
}
function open_block(kind) {
    inblock = 1; blocktext = ""; blockline = NR; blocklines = 0; blockoptions = ""
    blockkind = kind
    if (match(kind, / /)) { blockkind = substr(kind, 1, RSTART - 1); blockoptions = substr(kind, RSTART + 1) }
}
function close_block(    first) {
    inblock = 0
    if (format == "roff") {
        first = substr(blocktext, 1, 1)
        blockkind = (first == "<") ? "html" : "text"
    }
    if (blockkind == "html" && prevkind == "text") {
        ++n
        printf "%s", prevtext > (dir "/" n ".in"); close(dir "/" n ".in")
        printf "%s", blocktext > (dir "/" n ".out"); close(dir "/" n ".out")
        print n, prevline, prevoptions > (dir "/pairs")
        blockkind = ""
    }
    prevkind = blockkind; prevtext = blocktext; prevline = blockline; prevoptions = blockoptions
}
function add_line(s) { blocktext = blocktext s "\n" }
format == "markdown" && inblock && /^```$/ { close_block(); next }
format == "markdown" && !inblock && /^```/ { open_block(substr($0, 4)); next }
format == "roff" && inblock && /^\.EE/ { close_block(); next }
format == "roff" && !inblock && /^\.EX/ { open_block(""); next }
format == "roff" && inblock && /^\.\\" options: / { blockoptions = substr($0, 14); next }
format == "roff" && inblock && /^\.\\"/ { next }
inblock { add_line(format == "roff" ? unescape($0) : $0) }
END { close(dir "/pairs") }
' "$file"

if [ ! -s "$work/pairs" ]; then
  echo "$file: no examples of input and output found" >&2
  exit 1
fi

failed=0
total=0
while read -r n line options; do
  total=$((total + 1))
  # The options are words without quotes, split here on purpose.
  # shellcheck disable=SC2086
  "$textweave" $options <"$work/$n.in" >"$work/$n.got"
  if ! cmp -s "$work/$n.out" "$work/$n.got"; then
    failed=$((failed + 1))
    echo "$file:$line: the program writes something else for this input${options:+ with $options}:"
    cat "$work/$n.in"
    echo "--- shown"
    cat "$work/$n.out"
    echo "--- written"
    cat "$work/$n.got"
    echo
  fi
done <"$work/pairs"

echo "$file: $((total - failed)) of $total examples as shown"
[ "$failed" -eq 0 ]
