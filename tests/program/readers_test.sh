#!/usr/bin/env bash
# Files of every new width and of rates beyond the sixteen qualities, written by the built
# program and read back by the common readers: sox (soxi), ffprobe, Python's wave module,
# scipy.io.wavfile and libsndfile (sndfile-info). Each must accept the file and find its rate,
# channels, width and length; the Python readers also compare every sample with the text.
# Usage: readers_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
python=/usr/bin/python3  # Debian's, with its scipy

for tool in soxi ffprobe sndfile-info "$python"; do
  command -v "$tool" >/dev/null ||
    { echo "FAILED: $tool not installed (scripts/deps.sh test installs it)"; failures=$((failures + 1)); }
done
"$python" -c 'import scipy.io.wavfile' 2>/dev/null ||
  { echo "FAILED: scipy not importable by $python (python3-scipy)"; failures=$((failures + 1)); }

# Text of 2 * 600 signed values spanning the width given: a sweep with the extremes in it.
"$python" - <<'PY'
for bits in (8, 16, 24, 32):
    lo, hi = -(1 << (bits - 1)), (1 << (bits - 1)) - 1
    values = [lo, hi, 0, -1, 1] + [lo + (hi - lo) * i // 1194 for i in range(1195)]
    if bits == 8:  # 8-bit samples are unsigned
        values = [v + 128 for v in values]
    with open("v%d.txt" % bits, "w") as f:
        f.write("\n".join(map(str, values)) + "\n")
PY

# name  options  rate channels bits
cases="
r48k-stereo-24|/rate:48000 /stereo /24 /int24|48000 2 24
r96k-mono-32|/rate:96000 /mono /32 /int32|96000 1 32
r16k-mono-16|/rate:16000 /16 /int16|16000 1 16
r1k-stereo-8|/rate:1000 /stereo|1000 2 8
cd-24|/cd /24 /int24|44100 2 24
tf-32|/tf /32 /int32|8000 1 32
r192k-stereo-32|/rate:192000 /s /32 /int32|192000 2 32
"
while IFS='|' read -r name options format; do
  [ -n "$name" ] || continue
  read -r rate channels bits <<<"$format"
  frames=$((1200 / channels))
  # shellcheck disable=SC2086  # the options are separate arguments
  "$program" $options "v$bits.txt" "$name.wav" >out.log 2>err.log
  check "$name: converts with status 0 and no warning" test $? -eq 0 -a ! -s err.log
  check "$name: the 46-byte header and $((bits / 8)) bytes a value" \
    test "$(stat -c %s "$name.wav")" -eq $((46 + 1200 * bits / 8))

  got=$(soxi -r "$name.wav" 2>&1; soxi -c "$name.wav" 2>&1; soxi -b "$name.wav" 2>&1; soxi -s "$name.wav" 2>&1)
  check "$name: soxi reads $rate Hz, $channels channels, $bits bit, $frames frames" \
    test "$(echo $got)" = "$rate $channels $bits $frames"

  codec=$([ "$bits" = 8 ] && echo pcm_u8 || echo "pcm_s${bits}le")
  got=$(ffprobe -v error -select_streams a:0 -count_packets \
    -show_entries stream=codec_name,sample_rate,channels,bits_per_sample,duration_ts \
    -of default=noprint_wrappers=1:nokey=1 "$name.wav" 2>&1)
  check "$name: ffprobe reads $codec, $rate Hz, $channels channels, $bits bit, $frames frames" \
    test "$(echo $got)" = "$codec $rate $channels $bits $frames"

  got=$(sndfile-info "$name.wav" 2>&1)
  check "$name: sndfile-info reads it without complaint" \
    bash -c '! grep -qiE "error|unknown|should be" <<<"$1"' _ "$got"
  check "$name: sndfile-info finds $rate Hz, $channels channels, $bits bit, $frames frames" \
    bash -c 'grep -qE "^Sample Rate : $2\$" <<<"$1" && grep -qE "^Channels    : $3\$" <<<"$1" &&
      grep -qE "Bit Width +: $4\$" <<<"$1" && grep -qE "^Frames      : $5\$" <<<"$1"' \
    _ "$got" "$rate" "$channels" "$bits" "$frames"

  check "$name: Python's wave module reads every sample" \
    "$python" - "v$bits.txt" "$name.wav" "$rate" "$channels" "$bits" <<'PY'
import sys, wave
text, path, rate, channels, bits = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
values = [int(v) for v in open(text).read().split()]
with wave.open(path) as w:
    assert (w.getframerate(), w.getnchannels(), w.getsampwidth()) == (rate, channels, bits // 8)
    assert w.getnframes() == len(values) // channels
    data = w.readframes(w.getnframes())
width = bits // 8
samples = [int.from_bytes(data[i:i + width], "little", signed=bits > 8)
           for i in range(0, len(data), width)]
assert samples == values, (samples[:8], values[:8])
PY

  check "$name: scipy.io.wavfile reads every sample" \
    "$python" - "v$bits.txt" "$name.wav" "$rate" "$channels" "$bits" <<'PY'
import sys, warnings
import numpy as np
import scipy.io.wavfile as wavfile
text, path, rate, channels, bits = sys.argv[1], sys.argv[2], *map(int, sys.argv[3:])
values = np.array([int(v) for v in open(text).read().split()], dtype=np.int64)
with warnings.catch_warnings():
    warnings.simplefilter("error")  # a warning about the file counts as a refusal
    got_rate, data = wavfile.read(path)
assert got_rate == rate, got_rate
expected = values.reshape(-1, channels) if channels > 1 else values
if bits == 24:  # scipy gives 24-bit samples in the high bits of 32
    data = data.astype(np.int64) >> 8
assert data.shape == expected.shape, (data.shape, expected.shape)
assert (data.astype(np.int64) == expected).all()
PY
done <<<"$cases"

# A design rate through /rate:N is the design's quality, byte for byte.
for pair in "/rate:8000|/tf" "/rate:22050 /s /16|/22k /s /16" "/rate:44100 /stereo /16|/cd"; do
  IFS='|' read -r wide design <<<"$pair"
  # shellcheck disable=SC2086
  "$program" $wide v8.txt a.wav >/dev/null 2>&1 && "$program" $design v8.txt b.wav >/dev/null 2>&1
  check "$wide gives the file of $design" cmp -s a.wav b.wav
done

# Refusals: status 2, the reason on standard error, no file written or replaced.
echo "kept" >kept.wav
for options in "/rate:0" "/rate:48k" "/rate:4294967296" "/rate:2147483648 /stereo"; do
  # shellcheck disable=SC2086
  "$program" $options v8.txt kept.wav >out.log 2>err.log
  check "$options: refused with status 2" test $? -eq 2
  check "$options: says why, ending in \"Файлы не тронуты.\"" grep -q "Файлы не тронуты.$" err.log
  check "$options: nothing on standard output" test ! -s out.log
  check "$options: the existing file kept" test "$(cat kept.wav)" = kept
  check "$options: no other file left" test "$(ls | grep -c '^\.quovel-')" -eq 0
done

# Lines ending in a lone CR: the bytes as read, with the warning.
printf '1\r2\r3\r' >cr.txt
"$program" /rate:1000 /int16 /16 cr.txt cr.wav >out.log 2>err.log
check "lone CRs: converts with status 0" test $? -eq 0
check "lone CRs: one number, 123" test "$(tail -c +47 cr.wav | od -An -tu2 | tr -d ' ')" = 123
check "lone CRs: the warning" grep -q "^Предупреждение: числа, разделённые только CR, слились в одно" err.log

finish
