#!/usr/bin/env bash
# The program between two pipes: the text read from standard input is kept (in memory, then
# in the temporary folder) so that the header written first carries the true sizes; sox reads
# the result back. Reading errors in a pipe name standard input with their line and column;
# a temporary folder that cannot keep the text is named, and nothing is written.
# Usage: pipes_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
mkdir tmp
export TMPDIR=$scratch/tmp
if ! command -v sox >/dev/null; then
  echo "FAILED: sox is not installed (bash scripts/deps.sh test)"
  exit 1
fi

# u32 FILE OFFSET: the little-endian 32-bit number at OFFSET.
u32() { od -An -tu4 -j "$2" -N4 "$1" | tr -d ' '; }
# sizes_exact FILE DATA: the RIFF size is the file less 8 bytes, the data size DATA.
sizes_exact() {
  local size
  size=$(stat -c %s "$1")
  [ "$(u32 "$1" 4)" = $((size - 8)) ] && [ "$(u32 "$1" 42)" = "$2" ] &&
    [ "$size" = $((46 + $2)) ]
}

# ---- A pipe into a pipe ----------------------------------------------------------------------
seq 0 255 | "$program" /tf - - 2>err.log | sox -t wav - -n stat 2>stat.log
check "seq | quovel /tf - - | sox: every status 0" test "${PIPESTATUS[*]}" = "0 0 0"
check "seq | quovel /tf - - | sox: 256 samples" grep -Eq '^Samples read: +256$' stat.log
check "seq | quovel /tf - - | sox: the longest sample" \
  grep -Eq '^Maximum amplitude: +0\.992188$' stat.log
seq 0 255 | "$program" /tf - - 2>/dev/null | cat >small.wav
check "pipe into a pipe: the header's sizes are exact" sizes_exact small.wav 256
seq 0 255 >small.txt
"$program" /tf small.txt named.wav >/dev/null 2>&1
check "pipe into a pipe: the file a named input gives" cmp -s small.wav named.wav

# Beyond the 64 MiB kept in memory: the rest goes into an unnamed file of TMPDIR.
yes '1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 22 23 24 25' | head -c 70000000 |
  sed '$d' >big.txt
big_count=$(wc -w <big.txt)
cat big.txt | "$program" /tf - - 2>err.log | cat >big.wav
check "70 MB through two pipes: status 0" test "${PIPESTATUS[1]}" -eq 0
check "70 MB through two pipes: the header's sizes are exact" sizes_exact big.wav "$big_count"
check "70 MB through two pipes: sox reads every sample" \
  test "$(soxi -s big.wav 2>/dev/null)" = "$big_count"
check "70 MB through two pipes: nothing left in TMPDIR" test -z "$(ls -A tmp)"

# ---- Reading errors name standard input with their place -------------------------------------
printf '1 2\n3 x\n' | "$program" /tf - - 2>err.log | cat >out.wav
check "a bad byte from a pipe: status 1" test "${PIPESTATUS[1]}" -eq 1
check "a bad byte from a pipe: standard input, line and column" grep -qF \
  "Недопустимый символ 0x78 ('x') на стандартном вводе: строка 2, позиция 3, байт 6 от начала ввода." err.log
check "a bad byte from a pipe: nothing written" test ! -s out.wav
# The same in English, and into a file, which takes a single pass.
rm -f out.wav
{ seq 1 30000; printf '5 -\n'; } | LC_ALL=en_US.UTF-8 LANGUAGE= "$program" /tf - out.wav >/dev/null 2>err.log
check "a lone sign far into a pipe: status 1" test $? -eq 1
check "a lone sign far into a pipe: standard input, line and column" grep -qF \
  "A sign without a digit right after it in standard input: line 30001, column 3, byte 168896 from the start of the input." err.log
check "a lone sign far into a pipe: no output file" test ! -e out.wav

# ---- A temporary folder that cannot keep the text --------------------------------------------
cat big.txt | TMPDIR=$scratch/missing "$program" /tf - - 2>err.log | cat >out.wav
check "TMPDIR missing, input over 64 MiB: status 1" test "${PIPESTATUS[1]}" -eq 1
check "TMPDIR missing, input over 64 MiB: the folder and the reason named" grep -qF \
  "Не удалось сохранить текст стандартного ввода, чтобы прочитать его дважды, во временной папке «$scratch/missing» (её задаёт TMPDIR): файл или папка не найдены" \
  err.log
check "TMPDIR missing, input over 64 MiB: nothing written" test ! -s out.wav
# A small text needs no folder.
seq 0 255 | TMPDIR=$scratch/missing "$program" /tf - - 2>/dev/null | cat >out.wav
check "TMPDIR missing, a small input: kept in memory" cmp -s out.wav named.wav

finish
