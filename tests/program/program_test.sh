#!/usr/bin/env bash
# The built program, run as a user would: exit statuses, what it prints, and the WAV file
# read back by independent readers (sox's soxi and Python's wave module).
# Usage: program_test.sh PROGRAM SOURCE_DIR
set -u
. "$(dirname "$0")/check.sh"
program=$1
source_dir=$2
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
# The console path, whatever display the test machine has.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

run() {  # run ARGS...: sets status, out, err
  "$program" "$@" >out.log 2>err.log
  status=$?
  out=$(cat out.log)
  err=$(cat err.log)
}

# A conversion of the shipped example.
run /8k /mono /16 /int16 "$source_dir/examples/sine.txt" sine.wav
check "example converts with status 0" test "$status" -eq 0
check "activity then status on stdout" test "$out" = "Создание sine.wav из $source_dir/examples/sine.txt
Звуковой файл WAV готов! Качество 8000 Гц; моно; 16 бит;
8 000 отсчётов, 1 с"
check "46-byte header plus two bytes a number" test "$(stat -c %s sine.wav)" -eq $((46 + 2 * 8000))
if command -v soxi >/dev/null; then
  check "soxi reads 8000 Hz, 1 channel, 16 bit, 8000 samples" \
    test "$(soxi -r sine.wav) $(soxi -c sine.wav) $(soxi -b sine.wav) $(soxi -s sine.wav)" = "8000 1 16 8000"
else
  echo "FAILED: soxi not installed (scripts/deps.sh test installs sox)"; failures=$((failures + 1))
fi
check "Python's wave module reads the same samples as the text" /usr/bin/python3 - "$source_dir/examples/sine.txt" sine.wav <<'PY'
import struct, sys, wave
values = [int(v) for v in open(sys.argv[1]).read().split()]
with wave.open(sys.argv[2]) as w:
    assert (w.getframerate(), w.getnchannels(), w.getsampwidth(), w.getnframes()) == (8000, 1, 2, 8000)
    frames = w.readframes(w.getnframes())
assert list(struct.unpack("<%dh" % len(values), frames)) == values
PY

# A failure: status 1, the reason with line and column, the earlier file kept.
cp sine.wav kept.wav
printf '1 2\n3 4,5\n' >bad.txt
run /cd bad.txt sine.wav
check "bad input gives status 1" test "$status" -eq 1
check "failure text and reason on stderr" grep -q "^Ошибка! Не удалось создать sine.wav$" err.log
check "reason names line and column" grep -q "строка 2, позиция 4" err.log
check "earlier output kept byte for byte" cmp -s sine.wav kept.wav

# Nothing to convert: status 2.
run in.txt out.wav
check "no quality option: status 2" test "$status" -eq 2
check "no quality option: an example on stderr" grep -q "например: quovel /cd" err.log
run /cd in.txt
check "one file name: status 2" test "$status" -eq 2
check "one file name: the no-parameters text" grep -q "^Нет параметров в командной строке. Прочтите помощь$" err.log
check "one file name: no file written" test ! -e in.txt

# Without its window module the program still converts in command-line mode, and says why
# no window opened.
mkdir alone
# The program's own library goes with it: the module alone is missing.
cp "$program" alone/quovel
cp "$(dirname "$program")/libquovel-core.so" alone/
DISPLAY=:0 alone/quovel /tf "$source_dir/examples/sine.txt" alone.wav >out.log 2>err.log
check "no window module: command-line mode still converts" test $? -eq 0 -a -s alone.wav
check "no window module: says so" grep -q "quovel-window.so" err.log

finish
