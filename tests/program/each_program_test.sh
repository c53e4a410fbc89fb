#!/usr/bin/env bash
# /each through the real program: several files with a bad one among them (a line for each in
# the order given, status 1, every good output the bytes of a single run, the bad one's old
# output unchanged, a text file in an output's place kept), /dir:FOLDER, the refusals before
# anything runs (status 2, no file touched), and a display that does not open the window.
# Usage: each_program_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"

quovel() {  # quovel ARGUMENTS...: on the console, in Russian; the status in $status
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LC_ALL=C.UTF-8 LANGUAGE= \
    timeout 120 "$program" "$@"
  status=$?
}
# Every file of the inputs' and the outputs' folders with its time and its bytes' checksum:
# what a refusal must leave as it was.
snapshot() { find in out -printf '%p %T@ ' -exec md5sum {} \; 2>&1 | sort; }

mkdir in ref out
seq -2000000 7 2000000 | sed 's/^/ /' >in/big.txt  # ~570 000 numbers: it finishes last
seq 0 3 6000 >in/ramp.txt
printf '1 2 x 3\n' >in/bad.txt
seq 100 -1 0 >in/noext
printf '5\n6\n7\n' >in/song.dat
printf 'my notes\n' >in/song.wav  # a text file where song.dat's output would go
seq 0 9 >in/three.part.csv
# bad.txt's output exists: a WAV file of another run, which its failure leaves alone.
quovel /tf in/ramp.txt in/bad.wav >/dev/null 2>&1
cp in/bad.wav ref/bad-before.wav
cp in/song.wav ref/song-before.wav

# The references: one run for each file, with the same options.
for name in big ramp noext three.part; do
  source=in/$name.txt
  [ -e "$source" ] || source=in/$name
  [ -e "$source" ] || source=in/$name.csv
  quovel /cd /int16 "$source" "ref/$name.wav" >/dev/null 2>&1
  check "single run of $source" test "$status" -eq 0
done

files=(in/big.txt in/ramp.txt in/bad.txt in/noext in/song.dat in/three.part.csv)
quovel /cd /int16 /each "${files[@]}" >out.txt 2>err.txt
check "a failing file gives status 1" test "$status" -eq 1
quovel /cd /int16 /each "${files[@]}" >all.txt 2>&1
# The lines' names in order, from both streams together.
order=$(sed -n 's/^\(in\/[^ ]*\) → .*/\1/p' all.txt | tr '\n' ' ')
check "one line a file, in the order given" test "$order" = "${files[*]} "
check "the good files on standard output" \
  test "$(grep -c ' → .*: .*отсчёт' out.txt)" -eq 4
check "the reason of the bad one" \
  grep -q '^in/bad.txt → in/bad.wav: не удалось. Недопустимый символ 0x78' err.txt
check "a text file in an output's place is named" \
  grep -q '^in/song.dat → in/song.wav: не удалось. «in/song.wav» — не файл WAV' err.txt
check "the count of failures last" \
  test "$(tail -n 1 err.txt)" = "Не преобразовано файлов: 2 из 6."
for name in big ramp noext three.part; do
  check "in/$name.wav: the bytes of a single run" cmp -s "in/$name.wav" "ref/$name.wav"
done
check "the bad file's old output unchanged" cmp -s in/bad.wav ref/bad-before.wav
check "the text file kept" cmp -s in/song.wav ref/song-before.wav
check "no temporary file left" test -z "$(find in -name '.quovel*')"

# Into a folder: the last names only, none beside the inputs.
rm in/ramp.wav in/noext.wav
quovel /cd /int16 /each /dir:out in/ramp.txt in/noext >out.txt 2>err.txt
check "/dir: status 0" test "$status" -eq 0
check "/dir: the outputs in the folder" cmp -s out/ramp.wav ref/ramp.wav
check "/dir: an input without an extension" cmp -s out/noext.wav ref/noext.wav
check "/dir: nothing beside the inputs" test ! -e in/ramp.wav -a ! -e in/noext.wav
check "/dir: the line names the output in the folder" \
  grep -q '^in/ramp.txt → out/ramp.wav: ' out.txt

# Refused before anything runs: status 2, the reason, no file touched.
# Each case: description|arguments|the reason's words
while IFS='|' read -r what arguments reason; do
  [ -n "$what" ] || continue
  before=$(snapshot)
  # shellcheck disable=SC2086 # the arguments are words
  quovel $arguments >out.txt 2>err.txt
  check "$what: status 2" test "$status" -eq 2
  check "$what: the reason" grep -qF -- "$reason" err.txt
  check "$what: nothing on standard output" test ! -s out.txt
  check "$what: no file touched" test "$before" = "$(snapshot)"
done <<'CASES'
an input that is its own output|/tf /each in/ramp.txt in/bad.wav|Выходной файл «in/bad.wav» — это сам входной файл «in/bad.wav».
two inputs with one output|/tf /each in/ramp.txt in/song.dat in/ramp.csv|Из «in/ramp.txt» и «in/ramp.csv» получился бы один выходной файл «in/ramp.wav».
the same name twice|/tf /each in/ramp.txt in/noext in/ramp.txt|Входной файл «in/ramp.txt» назван дважды.
one file under two names|/tf /each in/ramp.txt in/../in/ramp.txt|«in/ramp.txt» и «in/../in/ramp.txt» — один и тот же входной файл.
two folders' inputs into one folder|/tf /each /dir:out in/noext out/noext.txt|один выходной файл «out/noext.wav»
a folder that does not exist|/tf /each /dir:missing in/ramp.txt|Папки «missing» для выходных файлов нет.
a folder that is a file|/tf /each /dir:in/ramp.txt in/noext|«in/ramp.txt» — не папка
/each without names|/tf /each|После /each нужны имена входных файлов
/each with standard input|/tf /each in/ramp.txt -|С ключом /each имя «-» не годится
/each without a quality|/each in/ramp.txt in/noext|С ключом /each качество указывают в командной строке
/dir: without /each|/tf /dir:out in/ramp.txt in/x.wav|Ключ /dir:out задаёт папку для выходных файлов ключа /each, а ключа /each нет.
more than two names without /each|/tf in/ramp.txt in/noext in/x.wav|чтобы преобразовать каждый файл, добавьте /each.
CASES

# With a display the window does not open: the run ends by itself (a window would wait).
rm -f in/ramp.wav
env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen LC_ALL=C.UTF-8 LANGUAGE= \
  timeout 60 "$program" /cd /int16 /each in/ramp.txt >out.txt 2>err.txt
status=$?
check "with a display: status 0 without a window" test "$status" -eq 0
check "with a display: the output" cmp -s in/ramp.wav ref/ramp.wav

finish
