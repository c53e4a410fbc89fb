#!/usr/bin/env bash
# The Windows program's console under wine, one table of runs: the files it writes byte for
# byte against the Linux build's, exit statuses 0, 1 and 2, names with Cyrillic letters and
# spaces, standard streams, the language, and failures (and Ctrl+C) that keep the old file.
# Usage: windows_program_test.sh WINE QUOVEL.EXE LINUX_QUOVEL
# WINEPREFIX names a prefix that is set up already (the wine_prefix test does it).
set -u
. "$(dirname "$0")/check.sh"
wine=$1
exe=$2
linux=$3
fail_to_start() {
  echo "FAILED: $1"
  echo "0 passed, 1 failed"
  exit 1
}
[ -x "$linux" ] || fail_to_start "no Linux program to compare with (\"$linux\"): configure with -DQUOVEL_REFERENCE_PROGRAM (scripts/windows.sh test does)"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
export WINEDEBUG=-all LANGUAGE=
"$wine" "$exe" --version >version.log 2>&1 ||
  fail_to_start "wine does not start the program: $(cat version.log)"

win() {  # win ARGS...: the Windows program; sets status, out, err
  "$wine" "$exe" "$@" >out.log 2>err.log
  status=$?
  out=$(cat out.log)
  err=$(cat err.log)
}
leftovers() {  # the temporary files a run left in the folders given
  find "$@" -maxdepth 1 -name '.quovel-*' | wc -l
}

# Inputs: plain, with a byte-order mark and CR LF lines (as Windows editors write), negative
# and out-of-range values, and a sine of some thousand numbers.
printf '1 2 3 -1 127 -128 300\n' >plain.txt
printf '\357\273\277 10\r\n-20\r\n30\r\n' >bom-crlf.txt
awk 'BEGIN { for (i = 0; i < 5000; i++) printf "%d\n", 20000 * sin(i / 10) }' >sine.txt
mkdir "папка с пробелом"
cp sine.txt "папка с пробелом/вход №1.txt"

# Conversions whose files must equal the Linux build's: ARGS (the input and output last).
same_as_linux() {
  local name=$1
  shift
  local args=("$@")
  local count=${#args[@]}
  local input=${args[count - 2]} output=${args[count - 1]}
  local options=("${args[@]:0:count-2}")
  rm -f "$output" linux.wav
  win "${options[@]}" "$input" "$output"
  check "$name: status 0" test "$status" -eq 0
  LC_ALL=C.UTF-8 "$linux" "${options[@]}" "$input" linux.wav >/dev/null 2>&1
  check "$name: the same bytes as on Linux" cmp -s "$output" linux.wav
}
same_as_linux "/cd" /cd sine.txt cd.wav
same_as_linux "/tf /int16" /tf /int16 sine.txt tf.wav
same_as_linux "/radio" /radio plain.txt radio.wav
same_as_linux "/8k /mono /8" /8k /mono /8 plain.txt low.wav
same_as_linux "/rate:48000 /s /24 /int24" /rate:48000 /s /24 /int24 sine.txt wide.wav
same_as_linux "byte-order mark and CR LF" /44k /m /16 /int16 bom-crlf.txt bom.wav
same_as_linux "Cyrillic and spaced names" /cd "папка с пробелом/вход №1.txt" "папка с пробелом/выход №1.wav"
check "Cyrillic and spaced names: the report names both files" \
  test "$(head -n 1 out.log)" = "Создание папка с пробелом/выход №1.wav из папка с пробелом/вход №1.txt"
cp "папка с пробелом/выход №1.wav" forward.wav
win /cd "папка с пробелом\\вход №1.txt" 'папка с пробелом\back.wav'
check "backslashes in a Windows path: status 0" test "$status" -eq 0
check "backslashes in a Windows path: the same file in that folder" \
  cmp -s "папка с пробелом/back.wav" forward.wav

# Replacing an existing file, as Windows programs are often asked to.
printf 'RIFF....WAVE old' >existing.wav
same_as_linux "an existing output is replaced" /cd sine.txt existing.wav
check "no temporary file left" test "$(leftovers . "папка с пробелом")" -eq 0
# Only a WAV file is replaced: a text file in the output's place (the names swapped) is kept.
printf '1 2 3\n' >notes.txt
win /cd sine.txt notes.txt
check "a text file as the output: status 1" test "$status" -eq 1
check "a text file as the output: the reason" grep -qF "«notes.txt» — не файл WAV" <<<"$err"
check "a text file as the output: kept" test "$(cat notes.txt)" = "1 2 3"

# /each: every name an input, each output beside it (or in /dir:'s folder) with the Linux
# build's bytes; a bad file fails alone; names that differ in letter case only are one file.
cp sine.txt each-sine.txt
cp plain.txt each-plain
printf '1 x\n' >each-bad.txt
"$linux" /cd sine.txt each-sine.ref >/dev/null 2>&1
"$linux" /cd plain.txt each-plain.ref >/dev/null 2>&1
win /cd /each each-sine.txt each-bad.txt each-plain
check "/each: status 1 with a bad file" test "$status" -eq 1
"$wine" "$exe" /cd /each each-sine.txt each-bad.txt each-plain >all.log 2>&1
check "/each: the files' lines in order" \
  test "$(sed -n 's/ → .*//p' all.log | tr '\n' ' ')" = "each-sine.txt each-bad.txt each-plain "
check "/each: the same bytes as on Linux" cmp -s each-sine.wav each-sine.ref
check "/each: a name without an extension" cmp -s each-plain.wav each-plain.ref
check "/each: nothing for the bad file" test ! -e each-bad.wav
win /cd /each '/dir:папка с пробелом' each-sine.txt
check "/each /dir: status 0" test "$status" -eq 0
check "/each /dir: the output in the folder" cmp -s "папка с пробелом/each-sine.wav" each-sine.ref
win /cd /each each-sine.txt EACH-SINE.csv
check "/each: names differing in case only refused" test "$status" -eq 2
check "/each: why" grep -qF "получился бы один выходной файл" <<<"$err"
win /cd /each ёлка.txt ЁЛКА.csv
check "/each: Cyrillic names differing in case only refused" test "$status" -eq 2

# The standard streams: "-" for the output, through a pipe (header first) and into a file
# (header last), and for the input, from a file and from a pipe.
LC_ALL=C.UTF-8 "$linux" /cd sine.txt linux.wav >/dev/null 2>&1
"$wine" "$exe" /cd sine.txt - 2>err.log | cat >piped.wav
check "output \"-\" into a pipe: the same bytes" cmp -s piped.wav linux.wav
check "output \"-\": the report on standard error" grep -q 'Создание - из sine.txt' err.log
"$wine" "$exe" /cd sine.txt - >redirected.wav 2>err.log
check "output \"-\" into a file: the same bytes" cmp -s redirected.wav linux.wav
"$wine" "$exe" /cd - from-file.wav <sine.txt >/dev/null 2>&1
check "input \"-\" from a file: the same bytes" cmp -s from-file.wav linux.wav
cat sine.txt | "$wine" "$exe" /cd - from-pipe.wav >/dev/null 2>&1
check "input \"-\" from a pipe: the same bytes" cmp -s from-pipe.wav linux.wav
# A pipe into a pipe, or into a file on standard output: the header comes first, so the text
# of the pipe is kept in a temporary file for the count.
cat sine.txt | "$wine" "$exe" /cd - - 2>err.log | cat >pipe-to-pipe.wav
check "a pipe into a pipe: the same bytes" cmp -s pipe-to-pipe.wav linux.wav
cat sine.txt | "$wine" "$exe" /cd - - >pipe-to-file.wav 2>err.log
check "a pipe into a file on standard output: the same bytes" cmp -s pipe-to-file.wav linux.wav
printf '1 2\n3 x\n' | "$wine" "$exe" /cd - - 2>err.log | cat >bad-pipe.wav
check "a bad byte from a pipe: standard input, line and column" \
  grep -qF "Недопустимый символ 0x78 ('x') на стандартном вводе: строка 2, позиция 3" err.log
check "a bad byte from a pipe: nothing written" test ! -s bad-pipe.wav

# --stats: the same levels as the Linux build prints, for files written here; a missing file
# is named with status 1.
win --stats cd.wav "папка с пробелом/выход №1.wav"
check "--stats: status 0" test "$status" -eq 0
LC_ALL=C.UTF-8 "$linux" --stats cd.wav "папка с пробелом/выход №1.wav" >linux-stats.log 2>&1
check "--stats: the same text as on Linux" cmp -s out.log linux-stats.log
win --stats missing.wav
check "--stats of a missing file: status 1" test "$status" -eq 1
check "--stats of a missing file: named" grep -qF "missing.wav" err.log

# A device by its Windows name: written straight through, header first.
win /cd sine.txt NUL
check "the device NUL as the output: status 0" test "$status" -eq 0
check "the device NUL as the output: no file of that name" test ! -e NUL

# Messages: UTF-8 into pipes and files, in the user's language.
win /8k /m /8 plain.txt lang.wav
check "Russian for a Russian user, as UTF-8" test "$(head -n 1 out.log)" = "Создание lang.wav из plain.txt"
LANG=en_US.UTF-8 LC_ALL=en_US.UTF-8 win /8k /m /8 plain.txt lang.wav
check "English for anyone else" test "$(head -n 1 out.log)" = "Creating lang.wav from plain.txt"
win --version
check "--version: status 0 and the version" test "$status $out" = "0 quovel $("$linux" --version | cut -d' ' -f2)"
win --help
check "--help: status 0 and the usage first" test "$status" -eq 0 -a "$(head -n 1 out.log)" = "Использование: quovel [КЛЮЧ]... ВХОД ВЫХОД"

# A console: wine gives the program one on a terminal, here a pseudo-terminal from script(1),
# with the Russian console code page (866). The words arrive through WriteConsoleW, whatever
# that code page; UTF-8 bytes written to it as they are would arrive as other letters.
on_console() {  # on_console ARGS...: sets status and shown (the terminal's text, no escapes)
  local command="'$wine' '$exe'"
  for argument in "$@"; do command+=" '$argument'"; done
  timeout 60 script -qec "$command" /dev/null >console.log 2>&1 </dev/null
  status=$?
  shown=$(sed 's/\x1b\[[0-9;?]*[A-Za-z]//g' console.log | tr -d '\r')
}
on_console /cd plain.txt "на консоли.wav"
check "on a console: status 0" test "$status" -eq 0
check "on a console: the Russian words shown as they are" \
  grep -qx "Создание на консоли.wav из plain.txt" <<<"$shown"
on_console /cd plain.txt -
check "a WAV file for the console: refused with status 1" test "$status" -eq 1
check "a WAV file for the console: the reason shown" grep -q 'терминал\|консол' <<<"$shown"

# Statuses 2 (nothing to do, a wrong option) and 1 (a failed conversion); every failure
# leaves the old output exactly as it was and no temporary file.
printf 'RIFF....WAVE an earlier WAV file' >kept.wav
printf '1 2 x 3\n' >bad.txt
attrib_readonly() {  # a read-only file, as Windows marks one
  cp kept.wav readonly.wav
  "$wine" cmd /c attrib +r readonly.wav >/dev/null 2>&1
}
attrib_readonly
while IFS='|' read -r name expected args; do
  [ -n "$name" ] || continue
  eval "set -- $args"
  cp kept.wav before.wav
  win "$@"
  check "$name: status $expected" test "$status" -eq "$expected"
  check "$name: a reason on standard error" test -n "$err"
  check "$name: the old file kept" cmp -s kept.wav before.wav
  check "$name: no temporary file left" test "$(leftovers . "папка с пробелом")" -eq 0
done <<'TABLE'
no arguments|2|
quality without file names|2|/cd
an unknown option|2|/cd /fast sine.txt kept.wav
no window on Windows yet|2|sine.txt kept.wav
the input missing|1|/cd "нет такого.txt" kept.wav
a bad byte in the input|1|/cd bad.txt kept.wav
the output is the input|1|/cd kept.wav kept.wav
the output's folder missing|1|/cd sine.txt "нет папки/выход.wav"
the output is a folder|1|/cd sine.txt "папка с пробелом"
a read-only output|1|/cd sine.txt readonly.wav
TABLE
win /cd bad.txt kept.wav
check "a bad byte: its line and column told" grep -q 'строка 1, позиция 5' err.log
check "a read-only output is left as it was" cmp -s readonly.wav kept.wav

# Ctrl+C while the program waits for its input: the temporary file goes, the old output stays.
cp kept.wav interrupted.wav
mkfifo slow-input
"$wine" "$exe" /cd - interrupted.wav <slow-input >/dev/null 2>err.log &
pid=$!
exec 3>slow-input
printf '1 2 3 ' >&3
for _ in $(seq 100); do
  [ "$(leftovers .)" -gt 0 ] && break
  sleep 0.1
done
check "Ctrl+C: a temporary file while the run waits" test "$(leftovers .)" -gt 0
kill -INT "$pid"
for _ in $(seq 100); do
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
exec 3>&-
wait "$pid"
check "Ctrl+C: the run ends without success" test $? -ne 0
check "Ctrl+C: the temporary file removed" test "$(leftovers .)" -eq 0
check "Ctrl+C: the old output kept" cmp -s interrupted.wav kept.wav

finish
