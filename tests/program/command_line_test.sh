#!/usr/bin/env bash
# Command lines as users get them wrong, and the conventions beside the options, through the
# real program: one table of cases, each run in a fresh folder, checking the exit status, the
# bytes written and the words of the warning or refusal.
# Usage: command_line_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(readlink -f "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The inputs every case finds in its folder.
make_inputs() {
  printf '10 20 30 40\n' >in.txt
  printf '1 2\n300 -200\n5 6\n' >wide8.txt     # two values too large for a byte, from line 2
  printf '1\n70000 -40000 3\n' >wide16.txt     # two outside 16 bits, from line 2
  printf '1\n16777216 -8388609 3\n' >wide24.txt           # two outside 24 bits, from line 2
  printf '1\n4294967296 -2147483649 3\n' >wide32.txt      # two outside 32 bits, from line 2
  printf '1\r2\r3\r' >cr.txt                             # lines ended by a lone CR: one number
  : >empty.txt
  seq 2000 | sed 's/.*/128/' >two-thousand.txt  # 0.25 s at 8000 Hz
}

# Each row: name | environment | standard input | command line | status | file=bytes ... |
# words on standard error ("" for none) | words on standard output.
# "file=-" means the file must not exist; "stdout=N" counts the bytes on standard output.
cases=(
  "repeated stereo adds up|||/stereo /stereo in.txt out.wav|0|out.wav=50|ключи качества сложились (/stereo /stereo; повторяется: каналы); записано качество 11025 Гц; моно; 8 бит.|"
  "repeated 16 adds up|||/16 /16 in.txt out.wav|0|out.wav=50|(/16 /16; повторяется: разрядность); записано качество 8000 Гц; стерео; 8 бит.|"
  "a preset then mono stays stereo|||/cd /mono in.txt out.wav|0|out.wav=50|(/cd /mono; повторяется: каналы); записано качество 44100 Гц; стерео; 16 бит.|"
  "8 and 16 bits add up|||/8 /16 in.txt out.wav|0|out.wav=50|(/8 /16; повторяется: разрядность); записано качество 8000 Гц; моно; 16 бит.|"
  "two rates add up|||/11k /22k in.txt out.wav|0|out.wav=50|(/11k /22k; повторяется: частота); записано качество 44100 Гц; моно; 8 бит.|"
  "options that leave the table are refused|||/22k /22k in.txt out.wav|2|out.wav=-|Неверный номер качества 16 (допустимы 0–15): ключи /22k /22k сложились|"
  "a preset then a part beyond the table is refused|||/cd /16 in.txt out.wav|2|out.wav=-|Неверный номер качества 16|"
  "a preset's channel count stands|||/cd /mono in.txt out.wav|0|out.wav=50|/mono после набора /cd не меняет число каналов: остаётся стерео.|"
  "values too large for a byte|||/tf wide8.txt out.wav|0|out.wav=52|2 числа за пределами 8-битного отсчёта (от −128 до 255); первое — в строке 2. Записаны их младшие 8 бит.|"
  "8-bit data for a 16-bit quality suggests /int16|||/radio wide8.txt out.wav|0|out.wav=52|укажите /int16|"
  "values outside 16 bits|||/radio /int16 wide16.txt out.wav|0|out.wav=54|2 числа за пределами 16-битного отсчёта (от −32768 до 65535); первое — в строке 2.|"
  "values outside 24 bits|||/rate:48000 /24 /int24 wide24.txt out.wav|0|out.wav=58|2 числа за пределами 24-битного отсчёта (от −8388608 до 16777215); первое — в строке 2. Записаны их младшие 24 бит.|"
  "values outside 32 bits|||/32 /int32 wide32.txt out.wav|0|out.wav=62|2 числа за пределами 32-битного отсчёта (от −2147483648 до 4294967295); первое — в строке 2. Записаны их младшие 32 бит.|"
  "16-bit data for a 24-bit quality suggests /int24|||/24 /int16 wide16.txt out.wav|0|out.wav=54|укажите /int24|"
  "8-bit data for a 32-bit quality suggests /int32|||/32 wide8.txt out.wav|0|out.wav=52|Для 32-битного качества укажите /int32|"
  "a partial last frame of 32-bit stereo|||/32 /stereo /int24 in.txt out.wav|0|out.wav=58|не кратен размеру кадра выбранного качества|"
  "CRs that join digits|||/tf cr.txt out.wav|0|out.wav=47|числа, разделённые только CR, слились в одно|"
  "three file names are refused, as a glob gives them|||/tf in.txt b.wav c.wav|2|c.wav=- b.wav=-|Имён файлов больше двух: «in.txt», «b.wav», «c.wav». Программа преобразует один входной файл в один выходной; чтобы преобразовать каждый файл, добавьте /each. Файлы не тронуты.|"
  "three file names without a quality are refused too|QT_QPA_PLATFORM=offscreen||/nowindow in.txt b.wav c.wav|2|c.wav=- b.wav=-||"
  "another tool's rate option|||-r 8000 in.txt out.wav|2|out.wav=- 8000=-|нет ключа -r; может быть, /rate:8000?|"
  "another tool's channels option|||-c 2 in.txt out.wav|2|out.wav=-|нет ключа -c; может быть, /stereo?|"
  "another tool's bits option|||-b 16 in.txt out.wav|2|out.wav=-|нет ключа -b; может быть, /16?|"
  "another tool's encoding option|||-e signed in.txt out.wav|2|out.wav=-|нет ключа -e|"
  "./-r names a file|||/tf ./-r out.wav|1|out.wav=-|«./-r»|"
  "a forgotten output name: the design's text, the reason, the help's place|||/cd in.txt|2||Нет параметров в командной строке. Прочтите помощь
Указано одно имя файла, «in.txt»: нужно ещё имя файла WAV, который будет создан.|"
  "no quality and no display|||in.txt out.wav|2|out.wav=-|(переменная DISPLAY, WAYLAND_DISPLAY или QT_QPA_PLATFORM), а его нет.|"
  "an empty input|||/tf empty.txt out.wav|0|out.wav=46|во входном файле нет ни одного числа|0 отсчётов, 0 с"
  "every success says what was written|||/tf two-thousand.txt out.wav|0|out.wav=2046||2 000 отсчётов, 0,25 с"
  "stereo counts frames|||/cd /int16 two-thousand.txt out.wav|0|out.wav=4046||1 000 отсчётов на канал, 0,02 с"
  "a mistyped option is refused before any file|||/tf /clsoe in.txt out.wav|2|out.wav=-|нет ключа /clsoe; может быть, /close?|"
  "a mistyped option last names no root file|||/tf in.txt /clsoe|2|/clsoe=-|нет ключа /clsoe; может быть, /close?|"
  "upper case is no option|||/CD in.txt out.wav|2|out.wav=- /CD=-|нет ключа /CD; может быть, /cd?|"
  "upper-case K|||/44K in.txt out.wav|2|out.wav=-|нет ключа /44K; может быть, /44k?|"
  "a long option of another spelling|||--no-window /tf in.txt out.wav|2|out.wav=-|нет ключа --no-window; может быть, /nowindow?|"
  "the rate option without its number|||/rate /tf in.txt out.wav|2|out.wav=-|нет ключа /rate; может быть, /rate:N?|"
  "the rate option without its colon|||/rate48000 in.txt out.wav|2|out.wav=-|нет ключа /rate48000; может быть, /rate:48000?|"
  "the rate option in upper case, last, names no root file|||/tf in.txt /RATE:48000|2|/RATE:48000=-|нет ключа /RATE:48000; может быть, /rate:48000?|"
  "a rate in kilohertz|||/48k in.txt out.wav|2|out.wav=-|нет ключа /48k; может быть, /rate:48000?|"
  "a width with its unit|||/24bit in.txt out.wav|2|out.wav=-|нет ключа /24bit; может быть, /24?|"
  "the rate option with '='|||/rate=48000 in.txt out.wav|2|out.wav=-|нет ключа /rate=48000; может быть, /rate:48000?|"
  "a width option in upper case|||/24 /INT24 in.txt out.wav|2|out.wav=-|нет ключа /INT24; может быть, /int24?|"
  "far from every option: no guess|||/xyzzy in.txt out.wav|2|out.wav=-|нет ключа /xyzzy|"
  "two slashes name a root file|||/tf //proc out.wav|1|out.wav=-|«//proc» — это папка|"
  "--help|||--help|0|||/nowindow"
  "-h, even among other arguments|||/tf in.txt -h out.wav|0|out.wav=-||--version"
  "--version|||--version|0|||quovel 0."
  "/nowindow converts on the terminal where a display exists|QT_QPA_PLATFORM=offscreen||/nowindow /tf in.txt out.wav|0|out.wav=50||Создание out.wav из in.txt"
  "/nowindow without a quality|QT_QPA_PLATFORM=offscreen||/nowindow in.txt out.wav|2|out.wav=-|с ключом /nowindow окно не открывается|"
  "- reads a pipe||pipe:in.txt|/tf - out.wav|0|out.wav=50||Создание out.wav из -"
  "- writes a pipe|||/tf in.txt -|0|stdout=50|Создание - из in.txt|"
  "- writes a regular file in place||file:in.txt|/tf - -|0|stdout=50|Звуковой файл WAV готов!|"
  "- from a pipe to a pipe: the text is kept to count first||pipe:in.txt|/tf - -|0|stdout=50|Звуковой файл WAV готов!|"
  "- with standard input closed||closed-in|/tf - out.wav|1|out.wav=-|Стандартный ввод закрыт: входному файлу «-» неоткуда взяться.|"
  "- with standard output closed||closed-out|/tf in.txt -|1|out.wav=-|Стандартный вывод закрыт: выходному файлу «-» некуда писать.|"
  "a file name with standard input closed||closed-in|/tf in.txt out.wav|0|out.wav=50||"
)

n=0
for row in "${cases[@]}"; do
  IFS='|' read -r name environment input line status files errWords outWords <<<"$row"
  n=$((n + 1))
  dir=$scratch/case$n
  mkdir "$dir"
  cd "$dir"
  make_inputs
  before=$(ls)
  read -ra arguments <<<"$line"
  env=(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $environment)
  # Standard output goes to a pipe unless the row writes a regular file through it.
  case "$input" in
    pipe:*) cat "${input#pipe:}" | timeout 60 "${env[@]}" "$program" "${arguments[@]}" 2>err.log | cat >out.log
      got=${PIPESTATUS[1]} ;;
    file:*) timeout 60 "${env[@]}" "$program" "${arguments[@]}" <"${input#file:}" >out.log 2>err.log
      got=$? ;;
    closed-in) timeout 60 "${env[@]}" "$program" "${arguments[@]}" <&- >out.log 2>err.log
      got=$? ;;
    closed-out) timeout 60 "${env[@]}" "$program" "${arguments[@]}" </dev/null >&- 2>err.log
      got=$? ;;
    *) timeout 60 "${env[@]}" "$program" "${arguments[@]}" </dev/null 2>err.log | cat >out.log
      got=${PIPESTATUS[0]} ;;
  esac
  check "$name: status $status" test "$got" = "$status"
  for f in $files; do
    file=${f%=*}
    size=${f##*=}
    [ "$file" = stdout ] && file=out.log
    if [ "$size" = - ]; then
      check "$name: no $file" test ! -e "$file"
    else
      check "$name: $file has $size bytes" test "$(stat -c %s "$file" 2>/dev/null)" = "$size"
    fi
  done
  if [ -n "$errWords" ]; then
    check "$name: says \"$errWords\"" grep -qF -- "$errWords" err.log
  fi
  if [ -n "$outWords" ]; then
    check "$name: prints \"$outWords\"" grep -qF -- "$outWords" out.log
  fi
  if [ "$status" = 2 ]; then
    check "$name: at most five lines on standard error" test "$(wc -l <err.log)" -le 5
    check "$name: the last line says where the help is" test "$(tail -n 1 err.log)" = "Попробуйте «quovel --help»"
    check "$name: the folder is untouched" test "$(ls | grep -v '^\(out\|err\)\.log$')" = "$before"
    check "$name: nothing on standard output" test ! -s out.log
  fi
  [ "$got" = "$status" ] || { echo "stdout:"; cat out.log; echo "stderr:"; cat err.log; }
  cd "$scratch"
done

# A WAV file written to a pipe is the same file as written by name, with no words in it.
cd "$scratch/case1"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" /cd two-thousand.txt named.wav >/dev/null
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" /cd two-thousand.txt - 2>/dev/null | cat >piped.wav
check "- through a pipe gives the same bytes as a file name" cmp -s named.wav piped.wav
seq 2000 | sed 's/.*/128/' | env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$program" /cd - fromPipe.wav >/dev/null
check "- from a pipe gives the same bytes as a file name" cmp -s named.wav fromPipe.wav

# Standard output on a terminal takes no WAV file (script(1), of util-linux, gives the program
# a terminal).
script -qec "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM '$program' /tf in.txt -" \
  /dev/null >tty.log 2>&1
check "- to a terminal: status 1" test $? -eq 1
check "- to a terminal: says why" grep -q "Стандартный вывод — это терминал" tty.log
check "- to a terminal: no RIFF bytes on it" test "$(grep -c RIFF tty.log)" = 0

finish
