#!/usr/bin/env bash
# One copy of the program's state: the program and its window module both take the Qt-free
# parts from the one shared library, so neither defines a variable of its own that the library
# defines too (the temporary names the signal handlers remove, the reader chosen for this
# processor, the language, the umask lock). Two copies would choose the language twice, and a
# temporary name registered by the window's conversion would be unknown to a handler installed
# by the program's copy.
# Usage: one_copy_test.sh PROGRAM MODULE LIBRARY
set -u
. "$(dirname "$0")/check.sh"
program=$1
module=$2
library=$3
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

needs() {
  readelf -d "$1" | grep -q "(NEEDED).*\[$(basename "$library")\]"
}
check "the program links the shared library" needs "$program"
check "the window module links the shared library" needs "$module"

# The program's variables each file defines, local ones included, by name. Inline variables
# and vtables (weak or unique symbols) are left out: the dynamic linker makes them one.
variables() {
  nm -C --defined-only "$1" | awk '$2 ~ /^[bBdD]$/ { $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
    grep quovel | sort -u
}
variables "$library" >"$scratch/library"
check "the library defines the signal handlers' temporary names" \
  grep -q "quovel::.*g_pending" "$scratch/library"
check "the library defines the language" grep -q "quovel::.*current" "$scratch/library"
for file in "$program" "$module"; do
  variables "$file" >"$scratch/file"
  comm -12 "$scratch/library" "$scratch/file" >"$scratch/both"
  check "$(basename "$file") defines none of the library's variables" test ! -s "$scratch/both"
  [ -s "$scratch/both" ] && head -20 "$scratch/both"
done

# The program and the module find the library through paths relative to themselves, so that
# the build folder and any installation work alike.
origin_relative() {
  readelf -d "$1" | grep -E '\((RUNPATH|RPATH)\)' | grep -q '\$ORIGIN'
}
check "the program looks for the library relative to itself" origin_relative "$program"
check "the window module looks for the library relative to itself" origin_relative "$module"

finish
