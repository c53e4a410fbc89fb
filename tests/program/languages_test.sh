#!/usr/bin/env bash
# The console program's texts in both languages: one table of runs (report, reasons,
# warnings, quality texts, the no-display text and help topic 2), each run under a Russian
# and an English locale and its line checked in that language; then which variables choose
# the language. Needs the generated locales en_US.UTF-8 and ru_RU.UTF-8 (scripts/deps.sh).
# Usage: languages_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(readlink -f "$1")
for wanted in en_US.utf8 ru_RU.utf8; do
  if ! locale -a | grep -qx "$wanted"; then
    echo "FAILED: the locale $wanted is not generated (run scripts/deps.sh test as root)"
    exit 1
  fi
done
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
printf '1 2 3 4\n' >in.txt
printf '1 2 3\n' >odd.txt
printf '1 2\n3 x\n' >bad.txt
printf '1 +\n' >sign.txt
printf '1 300 2\n-200\n' >range.txt
: >empty.txt
mkdir folder

# Each run with only the chosen locale variables: no display, no other locale settings.
run() {  # run "VAR=value ..." ARGS...: output in out.log and err.log
  local vars=$1
  shift
  # shellcheck disable=SC2086
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES \
    -u LANG $vars timeout 60 "$program" "$@" >out.log 2>err.log
  status=$?
}
has_line() {  # has_line FILE TEXT: FILE holds TEXT as a whole line
  grep -qxF -- "$2" "$1" || { echo "  expected in $1: $2"; sed 's/^/  | /' "$1"; false; }
}

# name | arguments | stream | Russian line | English line
table=$(cat <<'END'
success|/cd in.txt out.wav|out|Звуковой файл WAV готов! Качество компакт-диск (44100 Гц; 16 бит; стерео)|WAV sound file ready! Quality compact disc (44100 Hz; 16 bit; stereo)
activity|/cd in.txt out.wav|out|Создание out.wav из in.txt|Creating out.wav from in.txt
telephone|/tf in.txt out.wav|out|Звуковой файл WAV готов! Качество телефон (8000 Гц; 8 бит; моно)|WAV sound file ready! Quality telephone (8000 Hz; 8 bit; mono)
radio|/radio /int16 in.txt out.wav|out|Звуковой файл WAV готов! Качество АМ радио (11025 Гц; 16 бит; моно)|WAV sound file ready! Quality AM radio (11025 Hz; 16 bit; mono)
pieces|/44k /s /16 in.txt out.wav|out|Звуковой файл WAV готов! Качество 44100 Гц; стерео; 16 бит;|WAV sound file ready! Quality 44100 Hz; stereo; 16 bit;
pieces-low|/8k /11k /m /8 in.txt out.wav|out|Звуковой файл WAV готов! Качество 8000 Гц; 11025 Гц; моно; 8 бит;|WAV sound file ready! Quality 8000 Hz; 11025 Hz; mono; 8 bit;
pieces-22k|/22k in.txt out.wav|out|Звуковой файл WAV готов! Качество 22050 Гц;|WAV sound file ready! Quality 22050 Hz;
failure|/cd missing.txt out.wav|err|Ошибка! Не удалось создать out.wav|Error! Could not create out.wav
missing-input|/cd missing.txt out.wav|err|Не удалось открыть входной файл «missing.txt»: файл или папка не найдены.|Could not open the input file “missing.txt”: no such file or folder.
folder-input|/cd folder out.wav|err|Входной файл «folder» — это папка, а не текстовый файл.|The input file “folder” is a folder, not a text file.
bad-byte|/tf bad.txt out.wav|err|Недопустимый символ 0x78 ('x') во входном файле «bad.txt»: строка 2, позиция 3, байт 6 от начала файла. Файл должен содержать только целые числа, разделённые пробелами или переводами строк.|Invalid character 0x78 ('x') in the input file “bad.txt”: line 2, column 3, byte 6 from the start of the file. The file must hold only whole numbers separated by spaces or line breaks.
lone-sign|/tf sign.txt out.wav|err|Знак без цифры сразу за ним во входном файле «sign.txt»: строка 1, позиция 3, байт 2 от начала файла.|A sign without a digit right after it in the input file “sign.txt”: line 1, column 3, byte 2 from the start of the file.
same-file|/tf in.txt in.txt|err|Входной и выходной файл — один и тот же файл «in.txt»: запись уничтожила бы исходные данные.|The input and the output are the same file “in.txt”: writing would destroy the source data.
bad-quality|/44k /44k in.txt out.wav|err|Неверный номер качества 24 (допустимы 0–15): ключи /44k /44k сложились за пределы таблицы качеств (частота, /stereo или /16 указаны больше одного раза). Файлы не тронуты.|Invalid quality number 24 (0–15 allowed): the options /44k /44k add up beyond the table of qualities (a rate, /stereo or /16 given more than once). No file was touched.
output-folder|/tf in.txt folder|err|Не удалось создать выходной файл «folder»: это папка, а не файл.|Could not create the output file “folder”: it is a folder, not a file.
full-device|/tf in.txt /dev/full|err|Ошибка записи выходного файла «/dev/full»: на диске нет места.|Error writing the output file “/dev/full”: no space left on the disk.
partial-frame|/cd /int16 odd.txt out.wav|err|Предупреждение: размер звуковых данных (6 байт) не кратен размеру кадра выбранного качества (4 байта); многие проигрыватели отбросят последний неполный кадр.|Warning: the size of the sound data (6 bytes) is not a multiple of the frame size of the chosen quality (4 bytes); many players will drop the last, incomplete frame.
no-files|/cd in.txt|err|Нет параметров в командной строке. Прочтите помощь|No parameters on the command line. Read the help
no-files-reason|/cd in.txt|err|Указано одно имя файла, «in.txt»: нужно ещё имя файла WAV, который будет создан.|One file name given, “in.txt”: the name of the WAV file to create is needed too.
no-files-help|/cd in.txt|err|Попробуйте «quovel --help»|Try 'quovel --help'
no-display|in.txt out.wav|err|Quovel: для выбора качества в окне нужен графический дисплей (переменная DISPLAY, WAYLAND_DISPLAY или QT_QPA_PLATFORM), а его нет.|Quovel: choosing the quality in the window needs a graphical display (the variable DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM), and there is none.
no-display-hint|in.txt out.wav|err|Без окна укажите качество в командной строке, например: quovel /cd ВХОД.txt ВЫХОД.wav|Without a window, give the quality on the command line, for example: quovel /cd INPUT.txt OUTPUT.wav
summary|/tf in.txt out.wav|out|4 отсчёта, меньше 0,01 с|4 samples, less than 0.01 s
summary-stereo|/cd in.txt out.wav|out|1 отсчёт на канал, меньше 0,01 с|1 sample per channel, less than 0.01 s
unknown-option|/clsoe in.txt out.wav|err|нет ключа /clsoe; может быть, /close?|no option /clsoe; did you mean /close?
unknown-option-hint|/CD in.txt out.wav|err|Файл в корневой папке с таким именем пишите с двумя косыми чертами: //CD.|Write a file of that name in the root folder with two slashes: //CD.
other-tool-option|-r 8000 in.txt out.wav|err|нет ключа -r; может быть, /rate:8000?|no option -r; did you mean /rate:8000?
other-tool-option-file|-r 8000 in.txt out.wav|err|Файл с таким именем пишите так: ./-r.|Write a file of that name as ./-r.
extra-name|/tf in.txt x.wav out.wav|err|Имён файлов больше двух: «in.txt», «x.wav», «out.wav». Программа преобразует один входной файл в один выходной; чтобы преобразовать каждый файл, добавьте /each. Файлы не тронуты.|More than two file names: “in.txt”, “x.wav”, “out.wav”. The program converts one input file into one output file; to convert each file, add /each. No file was touched.
each-line|/tf /each in.txt|out|in.txt → in.wav: 4 отсчёта, меньше 0,01 с|in.txt → in.wav: 4 samples, less than 0.01 s
each-failed|/tf /each missing.txt|err|missing.txt → missing.wav: не удалось. Не удалось открыть входной файл «missing.txt»: файл или папка не найдены.|missing.txt → missing.wav: failed. Could not open the input file “missing.txt”: no such file or folder.
each-shared|/tf /each in.txt in.csv|err|Из «in.txt» и «in.csv» получился бы один выходной файл «in.wav». Файлы не тронуты.|“in.txt” and “in.csv” would both become the one output file “in.wav”. No file was touched.
preset-stands|/cd /mono in.txt out.wav|err|Предупреждение: /mono после набора /cd не меняет число каналов: остаётся стерео.|Warning: /mono after the preset /cd does not change the channel count: it stays stereo.
help-usage|--help|out|Использование: quovel [КЛЮЧ]... ВХОД ВЫХОД|Usage: quovel [OPTION]... INPUT OUTPUT
added-up|/cd /mono in.txt out.wav|err|Предупреждение: ключи качества сложились (/cd /mono; повторяется: каналы); записано качество 44100 Гц; стерео; 16 бит.|Warning: the quality options added up (/cd /mono; repeated: channels); the quality written is 44100 Hz; stereo; 16 bit.
out-of-range|/cd range.txt out.wav|err|Предупреждение: 2 числа за пределами 8-битного отсчёта (от −128 до 255); первое — в строке 1. Записаны их младшие 8 бит. Для 16-битного качества укажите /int16, чтобы каждое число давало один отсчёт.|Warning: 2 numbers outside the 8-bit sample range (−128 to 255); the first on line 1. Their low 8 bits are written. For a 16-bit quality give /int16, so that every number gives one sample.
empty-input|/tf empty.txt out.wav|err|Предупреждение: во входном файле нет ни одного числа; файл WAV записан без звука (только заголовок).|Warning: the input file holds no number; the WAV file is written without sound (the header only).
no-window|in.txt out.wav /nowindow|err|Quovel: с ключом /nowindow окно не открывается, а качество в командной строке не указано.|Quovel: with /nowindow no window opens, and no quality was given on the command line.
help|--help|out|Ключи командной строки|Command-line options
any-rate|/rate:48000 /s /24 in.txt out.wav|out|Звуковой файл WAV готов! Качество 48000 Гц; стерео; 24 бит;|WAV sound file ready! Quality 48000 Hz; stereo; 24 bit;
bad-rate|/rate:0 in.txt out.wav|err|Неверный ключ /rate:0: после /rate: нужна частота целым числом от 1 до 4294967295 (отсчётов в секунду), например /rate:48000. Файлы не тронуты.|Invalid option /rate:0: after /rate: a rate is needed, a whole number from 1 to 4294967295 (samples per second), for example /rate:48000. No file was touched.
END
)

while IFS='|' read -r name args stream russian english; do
  # shellcheck disable=SC2086
  run "LANG=ru_RU.UTF-8" $args
  check "$name in Russian" has_line "$stream.log" "$russian"
  # shellcheck disable=SC2086
  run "LANG=en_US.UTF-8" $args
  check "$name in English" has_line "$stream.log" "$english"
  rm -f out.wav
done <<<"$table"

# A write that fails under the file size limit leaves the old file, and says so.
seq 1 3000 >big.txt
for pair in "ru_RU.UTF-8|Ошибка записи выходного файла «old.wav»: превышен допустимый размер файла. Прежний файл оставлен без изменений." \
  "en_US.UTF-8|Error writing the output file “old.wav”: file size limit exceeded. The previous file is left unchanged."; do
  echo RIFF....WAVE old >old.wav
  (ulimit -f 1; run "LANG=${pair%%|*}" /tf big.txt old.wav)
  check "file size limit in ${pair%%|*}" has_line err.log "${pair#*|}"
done

# The same report by every way of choosing the language.
ru="Звуковой файл WAV готов! Качество телефон (8000 Гц; 8 бит; моно)"
en="WAV sound file ready! Quality telephone (8000 Hz; 8 bit; mono)"
while IFS='|' read -r vars expected; do
  [ "$expected" = ru ] && line=$ru || line=$en
  run "$vars" /tf in.txt out.wav
  check "[$vars] speaks $expected" has_line out.log "$line"
done <<'END'
|ru
LANG=C|ru
LANG=POSIX|ru
LANG=C.UTF-8|ru
LANGUAGE=en LANG=C|ru
LANG=de_DE.UTF-8|en
LANG=fr_FR|en
LANGUAGE=ru LANG=en_US.UTF-8|ru
LANGUAGE=en LANG=ru_RU.UTF-8|en
LANGUAGE=de:en:ru LANG=ru_RU.UTF-8|en
LANGUAGE=de:fr LANG=ru_RU.UTF-8|ru
LC_ALL=en_US.UTF-8 LANG=ru_RU.UTF-8|en
LC_MESSAGES=ru_RU.UTF-8 LANG=en_US.UTF-8|ru
LC_ALL=C LANG=en_US.UTF-8|ru
END

# English where the user's locale is not installed, and where the English help file is
# missing (the console's texts are the program's own).
run "LANG=xx_YY.UTF-8" /cd in.txt
check "a locale that is not installed still gives English" has_line err.log "Try 'quovel --help'"
mkdir -p alone
cp "$program" "$(dirname "$program")/libquovel-core.so" alone/
cp -r "$(dirname "$program")/locale" alone/
cp "$(dirname "$program")/QUOVEL.HLP" alone/
program=$PWD/alone/quovel
run "LANG=en_US.UTF-8" /cd in.txt
check "no English help file: the report still in English" \
  has_line err.log "No parameters on the command line. Read the help"
finish
