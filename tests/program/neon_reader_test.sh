#!/usr/bin/env bash
# The NEON reader, which only a 64-bit ARM processor runs: built for one by the cross compiler
# with the project's warnings as errors, then run under qemu's user-mode emulation. The
# reader fuzz target, built for ARM with its replay main, reads its stored corpus and texts
# with values at and past the limits of every sample width at every offset of a chunk: every
# reader the program offers there (NEON and the scalar one) must give the reference reader's
# samples, stop and counts, over every split of the text into blocks.
# Usage: neon_reader_test.sh SOURCE_DIR
set -u
source=$(realpath "$1")
compiler=aarch64-linux-gnu-g++
emulator=qemu-aarch64-static
for tool in "$compiler" "$emulator"; do
  command -v "$tool" >/dev/null ||
    { echo "FAILED: $tool not installed (scripts/deps.sh test installs it)"; exit 1; }
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
failures=0
flags=(-std=c++20 -O1 -Wall -Wextra -Werror -I "$source"
       -DQUOVEL_LOCALE_INSTALL_DIR='"/usr/share/locale"')

# The converter without its Windows files, the words of its report, and the fuzz target.
cd "$source" || exit 1
files=()
while IFS= read -r file; do files+=("$file"); done < <(
  find convert wav text -name '*.cpp' ! -name '*_windows.cpp' | sort)
files+=(frontend/messages/describe.cpp fuzz/reader_fuzz.cpp fuzz/replay_main.cpp)
pids=()
for file in "${files[@]}"; do
  "$compiler" "${flags[@]}" -c "$file" -o "$scratch/$(echo "$file" | tr / _).o" \
    2>"$scratch/$(echo "$file" | tr / _).log" &
  pids+=($!)
done
for i in "${!pids[@]}"; do
  if ! wait "${pids[$i]}"; then
    echo "FAILED: ${files[$i]} does not build for 64-bit ARM"
    cat "$scratch/$(echo "${files[$i]}" | tr / _).log"
    failures=$((failures + 1))
  fi
done
[ $failures = 0 ] || exit 1
# The NEON functions are there, and the dispatcher refers to them.
nm "$scratch/convert_read_reader_neon.cpp.o" | grep -q ' T .*ReadBlockNeon' ||
  { echo "FAILED: the NEON reader is not in the object"; failures=$((failures + 1)); }
nm "$scratch/convert_read_reader_dispatch.cpp.o" | grep -q ' U .*ReadBlockNeon' ||
  { echo "FAILED: the dispatcher does not offer the NEON reader"; failures=$((failures + 1)); }
"$compiler" -static -pthread "$scratch"/*.o -o "$scratch/reader_replay" ||
  { echo "FAILED: the ARM reader check does not link"; exit 1; }

# Values at and past the limits of 8, 16, 24 and 32 bits, each set after every prefix of a
# text of small numbers, so that it starts at every offset of a chunk.
mkdir "$scratch/limits"
base="7 42 -3 199\n0 25 -128 9 100 12\n3 -77 8 64 31 5 250\t1 66 -9 140 2 11 90 4 6 -1 13"
for value in 255 256 -128 -129 999 0255 65535 65536 -32768 -32769 -32760 6553 65530 65539 \
  -032769 100000 8388607 8388608 -8388609 16777216 2147483647 -2147483649 4294967296 \
  12345678901234567; do
  text=""
  for cut in $(seq 0 70); do
    text+="$(printf "%b" "$base" | head -c "$cut") $value"$'\n'
  done
  printf '%s' "$text" >"$scratch/limits/value_$value"
done

for corpus in "$source/fuzz/corpus/reader" "$scratch/limits"; do
  if ! "$emulator" "$scratch/reader_replay" "$corpus" >"$scratch/replay.log" 2>&1; then
    echo "FAILED: the readers on 64-bit ARM differ from the reference on $corpus:"
    grep -A8 -m1 FINDING "$scratch/replay.log" || tail -20 "$scratch/replay.log"
    failures=$((failures + 1))
  else
    tail -1 "$scratch/replay.log"
  fi
done
[ $failures = 0 ] && echo "the NEON reader builds for 64-bit ARM and reads as the reference does"
exit $((failures > 0))
