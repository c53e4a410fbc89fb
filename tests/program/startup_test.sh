#!/usr/bin/env bash
# The program's start-up: the console path where there is no display (a short refusal where
# the window would show help topic 2), and the window program's exit statuses on
# Qt's offscreen platform.
# Usage: startup_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(readlink -f "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf '1 2 3 4\n' >in.txt
printf '1 2\n3 x\n' >bad.txt

run() {  # run PROGRAM ARGS...: sets status; output in out.log and err.log
  timeout 60 "$@" >out.log 2>err.log
  status=$?
}
console=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM)
window=(env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen)

# No display: command-line mode converts on the console.
run "${console[@]}" "$program" /tf in.txt out.wav
check "no display, command-line mode: converts with status 0" test "$status" -eq 0
check "no display: the WAV file is written" test "$(stat -c %s out.wav 2>/dev/null)" = 50
rm -f out.wav
run "${console[@]}" "$program" /cd in.txt
check "no display, one file name: status 2" test "$status" -eq 2
check "no display, one file name: the design's text first" \
  test "$(head -n 1 err.log)" = "Нет параметров в командной строке. Прочтите помощь"
check "no display, one file name: where the help is, last" \
  test "$(tail -n 1 err.log)" = "Попробуйте «quovel --help»"
check "no display, one file name: at most five lines" test "$(wc -l <err.log)" -le 5
run "${console[@]}" "$program" in.txt out.wav
check "no display, interactive mode: status 2" test "$status" -eq 2
check "no display, interactive mode: says a display is needed" grep -q "нужен графический дисплей" err.log
check "no display, interactive mode: then how to run it" grep -q "^Без окна укажите качество" err.log
check "no display, interactive mode: no file written" test ! -e out.wav

# A display that is named but does not answer: the console path all the same.
unreachable=(env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM DISPLAY=:4242)
run "${unreachable[@]}" "$program" /tf in.txt out.wav
check "unreachable display, command-line mode: converts with status 0" test "$status" -eq 0
check "unreachable display: the WAV file is written" test "$(stat -c %s out.wav 2>/dev/null)" = 50
rm -f out.wav
run "${unreachable[@]}" "$program" in.txt out.wav
check "unreachable display, interactive mode: status 2" test "$status" -eq 2
check "unreachable display, interactive mode: says the display does not answer" \
  grep -q "дисплей не отвечает" err.log

# Without its help file the console path says the same: its texts are the program's own.
mkdir alone
cp "$program" alone/quovel
cp "$(dirname "$program")/libquovel-core.so" alone/  # the program's own library
run "${console[@]}" alone/quovel /cd in.txt
check "no help file: the same short refusal" test "$(tail -n 1 err.log)" = "Попробуйте «quovel --help»"
run "${console[@]}" alone/quovel --help
check "no help file: --help begins with the usage" \
  test "$(head -n 1 out.log)" = "Использование: quovel [КЛЮЧ]... ВХОД ВЫХОД"

# The window program on the offscreen platform: exit statuses as on the console.
run "${window[@]}" "$program" /cd /close in.txt out.wav
check "window, /cd /close: status 0" test "$status" -eq 0
check "window, /cd /close: 46-byte header and the four numbers" test "$(stat -c %s out.wav 2>/dev/null)" = 50
check "window, /cd /close: the terminal hears the report" test "$(cat out.log)" = "Создание out.wav из in.txt
Звуковой файл WAV готов! Качество компакт-диск (44100 Гц; 16 бит; стерео)
1 отсчёт на канал, меньше 0,01 с"
run "${window[@]}" "$program" /cd /close bad.txt out2.wav
check "window, bad input: status 1" test "$status" -eq 1
check "window, bad input: nothing written" test ! -e out2.wav
check "window, bad input: the failure on standard error" \
  grep -qx "Ошибка! Не удалось создать out2.wav" err.log
check "window, bad input: the reason with line and column" grep -q "строка 2, позиция 3" err.log
run "${window[@]}" "$program" /stereo /stereo /close in.txt out3.wav
check "window, repeated option: the warning on standard error" \
  grep -q "записано качество 11025 Гц; моно; 8 бит" err.log
run "${window[@]}" "$program" /cd /close in.txt
check "window, one file name: status 2" test "$status" -eq 2
rm -f out.wav
run "${window[@]}" "$program" /silent in.txt out.wav
check "window, interactive /silent: closes by itself with status 0" test "$status" -eq 0
check "window, interactive /silent: nothing converted" test ! -e out.wav
# Every argument is the program's own: one that looks like a toolkit option is refused as an
# option of another tool's, and a file of that name is written with its folder.
cp in.txt ./-platform
run "${window[@]}" "$program" /tf /close -platform out.wav
check "-platform is refused, status 2" test "$status" -eq 2 -a ! -e out.wav
check "-platform: the way to name such a file" grep -qF "./-platform" err.log
run "${window[@]}" "$program" /tf /close ./-platform out.wav
check "an input file named ./-platform is converted" test "$status" -eq 0 -a -e out.wav

# The help file is read only when help is shown, and only as a regular file of bounded size:
# a FIFO in its place (nobody writes it) or a link to /dev/zero neither holds up a conversion
# nor --help, which then names no help file. The program is copied, with its
# library, to a folder whose help file is that FIFO or link.
mkdir bin
cp "$program" "$(dirname "$program")"/libquovel-core.so* bin/
# A memory limit shows a help file read without end; the sanitizers' shadow memory does not fit
# one, and there the time limit shows it.
limit="ulimit -v 1000000"
ldd "$program" | grep -q libasan && limit=:
for kind in fifo zero; do
  rm -f bin/QUOVEL.HLP
  if [ "$kind" = fifo ]; then mkfifo bin/QUOVEL.HLP; else ln -s /dev/zero bin/QUOVEL.HLP; fi
  rm -f out.wav
  run "${console[@]}" bash -c "$limit"'; exec "$@"' - bin/quovel /tf in.txt out.wav
  check "help file a $kind: a conversion does not read it (status $status)" test "$status" -eq 0
  check "help file a $kind: the WAV file is written" test "$(stat -c %s out.wav 2>/dev/null)" = 50
  run "${console[@]}" bash -c "$limit"'; exec "$@"' - bin/quovel --help
  check "help file a $kind: --help still shown (status $status)" \
    grep -q "Использование: quovel" out.log
  check "help file a $kind: --help names no help file" test "$(grep -c "Вся справка" out.log)" = 0
  check "help file a $kind: status 0" test "$status" -eq 0
done

finish
