#!/bin/sh
# SPDX-License-Identifier: MIT
# The README's first command, which builds the program with the program
# preset and converts the sample: it must need a C++20 compiler, CMake and
# Ninja alone, none of the tests' libraries and nothing of the benchmark.
# The preset's configure runs in a scratch folder, traced, and what it ran
# must be the project's files but tests/, bench/, fuzz/ and
# cmake/gumbo.cmake, the folder's own and CMake's modules but its find
# modules other than Threads' (no package's configuration file, no
# FindGTest.cmake); and of the project's own commands, no find_* or pkg_*
# but find_package(Threads). Then the folder is built and its program must
# convert examples/sample.txt to examples/sample.html. Skips (77) when
# ninja is missing.
#
#   program_alone.sh CMAKE SOURCE_DIR WORK_DIR
set -eu

cmake=$1
source=$2
work=$3

. "$(dirname "$0")/require.sh"
require ninja:ninja-build

rm -rf "$work"
mkdir -p "$work"
build=$work/build
trace=$work/trace.json
if ! (cd "$source" && "$cmake" --preset program -B "$build" --trace-format=json-v1 --trace-expand \
  --trace-redirect="$trace") >"$work/configure.log" 2>&1; then
  echo "cmake --preset program failed:"
  cat "$work/configure.log"
  exit 1
fi
modules=$(sed -n 's/^CMAKE_ROOT:INTERNAL=//p' "$build/CMakeCache.txt")/Modules

# Each traced command as "FILE LINE COMMAND ARGUMENTS", its arguments as the
# trace writes them (a JSON array).
sed -n 's/^{"args":\(.*\),"cmd":"\([^"]*\)","file":"\([^"]*\)",.*"line":\([0-9]*\),.*/\3 \4 \2 \1/p' "$trace" \
  >"$work/commands"
[ -s "$work/commands" ] || {
  echo "the trace of the configure holds no command: $trace"
  exit 1
}

status=0
cut -d' ' -f1 "$work/commands" | LC_ALL=C sort -u >"$work/files"
while read -r file; do
  case $file in
  "$source"/tests/* | "$source"/bench/* | "$source"/fuzz/* | "$source"/cmake/gumbo.cmake)
    echo "the program preset's configure ran $file" ;;
  "$modules"/FindThreads.cmake | "$modules"/FindPackageHandleStandardArgs.cmake | "$modules"/FindPackageMessage.cmake) ;;
  "$modules"/Find*.cmake) echo "the program preset's configure looked for a package with $file" ;;
  "$modules"/* | "$build"/* | "$source"/*) ;;
  *) echo "the program preset's configure ran a file of another package: $file" ;;
  esac
done <"$work/files" >"$work/files.bad"
if [ -s "$work/files.bad" ]; then
  cat "$work/files.bad"
  status=1
fi

# The project's own commands that look for something.
grep -E '^[^ ]+ [0-9]+ (find_[a-z]+|pkg_check_modules|pkg_search_module) ' "$work/commands" |
  while read -r file line command arguments; do
    case $file in
    "$source"/*) ;;
    *) continue ;;
    esac
    [ "$command $arguments" = 'find_package ["Threads","REQUIRED"]' ] ||
      echo "the program preset's configure looks for something: ${file#"$source"/}:$line: $command $arguments"
  done >"$work/finds.bad"
if [ -s "$work/finds.bad" ]; then
  cat "$work/finds.bad"
  status=1
fi
[ "$status" -eq 0 ] || exit 1

if ! "$cmake" --build "$build" --parallel 2 >"$work/build.log" 2>&1; then
  echo "the program preset's build failed:"
  cat "$work/build.log"
  exit 1
fi
"$build/textweave" "$source/examples/sample.txt" >"$work/sample.html"
if ! cmp -s "$work/sample.html" "$source/examples/sample.html"; then
  echo "the program preset's program wrote other bytes than examples/sample.html:"
  diff "$source/examples/sample.html" "$work/sample.html" | head -n 20 || true
  exit 1
fi
rm -rf "$work"
