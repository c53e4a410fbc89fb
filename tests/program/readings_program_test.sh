#!/usr/bin/env bash
# Readings through the built program: a 10-bit ADC log, a logger's CSV file (also from
# standard input), a simulation's decimals as float samples, read back by sox (stat), scipy,
# ffprobe and libsndfile; refusals with status 2; reading errors with their line.
# Usage: readings_program_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
python=/usr/bin/python3  # Debian's, with its numpy and scipy

for tool in sox ffprobe sndfile-info "$python"; do
  command -v "$tool" >/dev/null ||
    { echo "FAILED: $tool not installed (scripts/deps.sh test installs it)"; failures=$((failures + 1)); }
done
"$python" -c 'import numpy, scipy.io.wavfile' 2>/dev/null ||
  { echo "FAILED: numpy or scipy not importable by $python (python3-scipy)"; failures=$((failures + 1)); }

"$python" - <<'PY'
import numpy as np
t = np.arange(8000) / 8000
adc = np.round(511.5 + 400 * np.sin(2 * np.pi * 440 * t)).astype(int)
adc[100], adc[200], adc[300] = 1100, 1500, -2  # outside 0..1023
np.savetxt("adc.txt", adc, fmt="%d")
with open("logger.csv", "w", newline="") as f:
    f.write("time;left;right\r\n")
    for i in range(1000):
        f.write("%s;%d;%s\r\n" % (("%.4f" % (i / 1000)).replace(".", ","), i % 4096,
                                  ("%.2f" % (4095 - i)).replace(".", ",")))
np.savetxt("sim.txt", 0.5 * np.sin(np.arange(4800) * 0.05))
PY

# ADC: 16-bit samples (v - 512) * 64, three clipped readings told with the first one's line.
"$program" /8k /mono /16 /in:u10 adc.txt adc.wav >out.log 2>err.log
check "ADC: status 0" test $? -eq 0
check "ADC: the report says what was done" grep -qF \
  "10-битные отсчёты центрированы и масштабированы до 16 бит; 3 отсчёта вне диапазона обрезаны (первый — в строке 101)." err.log
check "ADC: sox stat finds full scale reached by the clipped readings and the midline at 0" \
  bash -c 'sox adc.wav -n stat 2>&1 | grep -qE "^Minimum amplitude: +-1\.000000$" &&
           sox adc.wav -n stat 2>&1 | grep -qE "^Maximum amplitude: +0\.998047$"'
check "ADC: every sample is the formula's" "$python" - <<'PY'
import numpy as np, scipy.io.wavfile as w
v = np.loadtxt("adc.txt", dtype=np.int64)
rate, data = w.read("adc.wav")
assert rate == 8000 and data.dtype == np.int16
assert (data == (np.clip(v, 0, 1023) - 512) * 64).all()
PY

# CSV with ';', decimal commas and CR LF, from standard input; 12-bit readings in column 2
# and values 0..4095 in column 3, in that order as the two channels.
"$program" /cd /col:2,3 /in:u12 - logger.wav <logger.csv >out.log 2>err.log
check "CSV from standard input: status 0" test $? -eq 0
check "CSV: the header and the separator told" grep -qF \
  "столбцов 2, разделитель — точка с запятой (десятичная запятая допустима); строка заголовка 1 пропущена" err.log
check "CSV: both channels are the formula's" "$python" - <<'PY'
import numpy as np, scipy.io.wavfile as w
rate, data = w.read("logger.wav")
i = np.arange(1000)
assert rate == 44100 and data.shape == (1000, 2), data.shape
assert (data[:, 0] == (i % 4096 - 2048) * 16).all()
right = 4095.0 - i  # whole numbers written as "4095,00": exact
assert (data[:, 1] == (right - 2048) * 16).all()
PY

# Decimals as float samples: format 3 with a fact chunk, read by every reader.
"$program" /rate:48000 /mono /float sim.txt sim.wav >out.log 2>err.log
check "float: status 0" test $? -eq 0
check "float: the report names float samples" grep -qF \
  "Числа записаны 32-битными отсчётами с плавающей точкой." err.log
check "float: scipy reads float32 samples equal to the decimals" "$python" - <<'PY'
import warnings
import numpy as np, scipy.io.wavfile as w
with warnings.catch_warnings():
    warnings.simplefilter("error")
    rate, data = w.read("sim.wav")
assert rate == 48000 and data.dtype == np.float32
assert (data == np.loadtxt("sim.txt").astype(np.float32)).all()
PY
got=$(sndfile-info sim.wav 2>&1)
check "float: sndfile-info reads IEEE float without complaint" \
  bash -c 'grep -q "WAVE_FORMAT_IEEE_FLOAT" <<<"$1" && grep -qE "^Frames +: 4800$" <<<"$1" &&
           ! grep -qiE "error|unknown|should" <<<"$1"' _ "$got"
check "float: ffprobe reads pcm_f32le" test "$(ffprobe -v error -show_entries stream=codec_name \
  -of default=noprint_wrappers=1:nokey=1 sim.wav)" = pcm_f32le
check "float: soxi reads it with no warning" bash -c \
  'soxi sim.wav >/dev/null 2>soxi.err && ! grep -q WARN soxi.err'

# More columns than two with /rate:N: the extensible format, read by each.
printf 'a b c\n1 2 3\n4 5 6\n' >three.txt
"$program" /rate:1000 /col:3,2,1 /in:0..8 /16 three.txt three.wav >out.log 2>err.log
check "three columns: status 0" test $? -eq 0
check "three columns: sndfile, ffprobe and scipy read 3 channels" bash -c \
  'sndfile-info three.wav | grep -qE "^Channels +: 3$" &&
   ! sndfile-info three.wav | grep -qiE "error|should|unknown" &&
   test "$(ffprobe -v error -show_entries stream=channels -of default=nw=1:nk=1 three.wav)" = 3 &&
   '"$python"' -c "import scipy.io.wavfile as w; r, d = w.read(\"three.wav\"); assert d.shape == (2, 3)"'

# Refusals: status 2, the reason, nothing written.
printf "RIFF....WAVE kept" >kept.wav
for options in "/cd /in:u0" "/tf /in:1..1" "/cd /col:0" "/cd /col:2,2" "/tf /int16 /in:u10" "/cd /col:2" \
               "/cd /float /int16" "/rate:1000 /stereo /col:1,2,3"; do
  # shellcheck disable=SC2086
  "$program" $options adc.txt kept.wav >out.log 2>err.log
  check "$options: refused with status 2" test $? -eq 2
  check "$options: says why, ending in \"Файлы не тронуты.\"" grep -q "Файлы не тронуты.$" err.log
  check "$options: the existing file kept" test "$(cat kept.wav)" = "RIFF....WAVE kept"
done

# Reading errors name their line (and column); status 1, the old file kept.
printf '0.5\n0.25 inf\n' >inf.txt
"$program" /tf /float inf.txt kept.wav >out.log 2>err.log
check "inf: status 1" test $? -eq 1
check "inf: line 2, column 6" grep -qF "строка 2, позиция 6" err.log
printf 'x,y\n1,2\n3\n' >short.csv
"$program" /tf /col:2 short.csv kept.wav >out.log 2>err.log
check "missing column: status 1, naming line 3" bash -c \
  'test $1 -eq 1 && grep -qF "В строке 3 входного файла" err.log' _ $?
check "errors: the existing file kept" test "$(cat kept.wav)" = "RIFF....WAVE kept"
printf '0.5\n' >dot.txt
"$program" /tf dot.txt dot.wav >out.log 2>err.log
check "a point without /in: or /float is still a bad byte" bash -c \
  'test $1 -eq 1 && grep -qF "Недопустимый символ 0x2E" err.log' _ $?

# A bad byte's reason says what the text may hold under the options given: whole numbers,
# decimals too, or the fields of a table.
printf '5\n7 x\n' >letter.txt
printf 'a,b\n1,2\n3,x\n' >letter.csv
while IFS='|' read -r options input says; do
  "$program" $options "$input" kept.wav >out.log 2>err.log
  check "bad byte under '$options': status 1 and what the text may hold" bash -c \
    'test $1 -eq 1 && grep -qF "$2" err.log' _ $? "$says"
done <<'CASES'
/tf|letter.txt|Файл должен содержать только целые числа, разделённые пробелами или переводами строк.
/8k /mono /16 /in:u10|letter.txt|строка 2, позиция 3, байт 4 от начала файла. Числа (целые или десятичные с точкой) должны быть разделены пробелами или переводами строк.
/tf /float|letter.txt|Числа (целые или десятичные с точкой)
/tf /col:2 /in:s8|letter.csv|Каждая строка должна быть записью таблицы: числа в полях, разделённых запятой, точкой с запятой, табуляцией или пробелами.
CASES

# In English.
LANGUAGE=en LC_ALL=en_US.UTF-8 "$program" /8k /mono /16 /in:u10 adc.txt adc.wav >out.log 2>err.log
check "English: the report's words" grep -qF \
  "10-bit readings centred and scaled to 16 bits; 3 readings clipped (the first on line 101)." err.log

finish
