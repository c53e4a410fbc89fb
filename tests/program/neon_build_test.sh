#!/usr/bin/env bash
# The NEON reader, which only a 64-bit ARM processor runs, built for one by the cross
# compiler with the project's warnings as errors: the reader files, the dispatcher that
# lists it and the plain reader it falls back on, so that the x86 builds cannot leave it
# behind.
# Usage: neon_build_test.sh SOURCE_DIR
set -u
source=$(realpath "$1")
compiler=aarch64-linux-gnu-g++
command -v "$compiler" >/dev/null ||
  { echo "FAILED: $compiler not installed (scripts/deps.sh test installs it)"; exit 1; }
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
for file in convert/read/reader_neon.cpp convert/read/reader_dispatch.cpp \
  convert/read/number_reader.cpp; do
  if ! "$compiler" -std=c++20 -O2 -Wall -Wextra -Werror -I "$source" -c "$source/$file" \
    -o "$scratch/$(basename "$file").o"; then
    echo "FAILED: $file does not build for 64-bit ARM"
    failures=$((failures + 1))
  fi
done
# The NEON functions are there, and the dispatcher refers to them.
nm "$scratch/reader_neon.cpp.o" | grep -q ' T .*ReadBlockNeon' ||
  { echo "FAILED: the NEON reader is not in the object"; failures=$((failures + 1)); }
nm "$scratch/reader_dispatch.cpp.o" | grep -q ' U .*ReadBlockNeon' ||
  { echo "FAILED: the dispatcher does not offer the NEON reader"; failures=$((failures + 1)); }
[ $failures = 0 ] && echo "the NEON reader builds for 64-bit ARM"
exit $((failures > 0))
