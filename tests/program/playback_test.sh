#!/usr/bin/env bash
# The preview window's playback through a real sound server: a PulseAudio daemon of the
# test's own (private runtime folder, a null sink, no other modules) plays what the preview
# window sends it, and the sink's monitor is recorded. The recording must match the file by
# cross-correlation (after the server's conversion to its own rate and format): a 440 Hz tone
# made by the program, 16-bit mono at 44100 Hz and 8-bit stereo at 8000 Hz; and a sweep played
# from the middle, as a click on the waveform does, which matches only the file's second half,
# and from a quarter, where the cursor Play starts from was put.
# The playback cursor must have followed the sound to near the end.
# Usage: playback_test.sh PROGRAM PREVIEW_PLAY
set -u
. "$(dirname "$0")/check.sh"
program=$(readlink -f "$1")
play=$(readlink -f "$2")
compare=$(readlink -f "$(dirname "$0")/compare_recording.py")
python=/usr/bin/python3  # Debian's, with numpy
for tool in pulseaudio pactl parec "$python"; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool not installed (scripts/deps.sh test)"; exit 1; }
done

scratch=$(mktemp -d)
server=""
silence=""
cleanup() {
  [ -n "$silence" ] && kill "$silence" 2>/dev/null && wait "$silence" 2>/dev/null
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
cd "$scratch"
# Everything the server and its clients keep goes here; the clients find the server by name
# only, so none of them starts one of its own.
export HOME=$scratch XDG_RUNTIME_DIR=$scratch/run PULSE_RUNTIME_PATH=$scratch/run/pulse
export PULSE_SERVER=unix:$PULSE_RUNTIME_PATH/native
mkdir -p -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY
export QT_QPA_PLATFORM=offscreen

# As root (as in CI) the daemon only warns; -n loads no configured modules.
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr \
  -L 'module-null-sink sink_name=quovel_null rate=44100 channels=2' \
  -L module-native-protocol-unix >pulseaudio.log 2>&1 &
server=$!
up=0
for _ in $(seq 600); do
  pactl info >/dev/null 2>&1 && up=1 && break
  kill -0 "$server" 2>/dev/null || break
  sleep 0.1
done
if [ "$up" != 1 ]; then
  echo "FAILED: the sound server did not come up:"
  cat pulseaudio.log
  exit 1
fi
echo "ok: the sound server is up ($(pactl info | grep -i 'default sink'))"
# Silence played all along keeps the null sink running, so that its monitor gives every
# sample from the first one (an idle sink starts late).
pacat --raw --format=s16le --rate=44100 --channels=2 --latency-msec=20 /dev/zero 2>pacat.log &
silence=$!

# NAME FROM HOW: records the null sink while the preview plays NAME.wav into it; the player's
# status in $status, the recording in NAME.raw.
record_and_play() {
  local name=$1 from=$2 how=$3
  # A short latency and an interrupt to end it, so that the recorder keeps every sample.
  parec --latency-msec=20 -d quovel_null.monitor --format=s16le --rate=44100 --channels=2 \
    --raw >"$name.raw" 2>parec.log &
  local recorder=$!
  for _ in $(seq 300); do
    [ -s "$name.raw" ] && break
    sleep 0.1
  done
  sleep 0.3
  timeout 30 "$play" "$name.wav" "$from" $how >"$name.status" 2>"$name.log"
  status=$?
  [ "$status" -eq 0 ] || sed 's/^/  | /' "$name.log" | tail -40  # what the player said
  # The recorder runs on until it has taken a further half second, so that the end of the
  # sound is in the recording however late it is scheduled.
  local size tail
  size=$(stat -c %s "$name.raw")
  for _ in $(seq 300); do
    tail=$(($(stat -c %s "$name.raw") - size))
    [ "$tail" -ge $((44100 * 4 / 2)) ] && break
    sleep 0.1
  done
  kill -INT "$recorder"
  wait "$recorder" 2>/dev/null
}

# NAME QUALITY-OPTIONS VALUE-EXPRESSION RATE CHANNELS [FROM_SECONDS [cursor]]: one second of
# sound written by the program, played from FROM_SECONDS (with "cursor": by Play, from the
# cursor put there).
play_case() {
  local name=$1 options=$2 expr=$3 from=${6:-0} how=${7:-}
  "$python" -c "
import math
rate, channels = $4, $5
values = []
for i in range(rate):
    v = $expr
    values += [v] * channels
print(' '.join(map(str, values)))" >"$name.txt"
  env -u QT_QPA_PLATFORM "$program" $options "$name.txt" "$name.wav" >/dev/null
  check "$name: the program wrote the file" test -s "$name.wav"
  # A loaded machine can starve the sound server for a moment, and a dropout is not the
  # program's fault: a case that does not match is played again, up to three times. A fault of
  # the program's shows in every attempt.
  local attempt status cursor compared
  for attempt in 1 2 3; do
    record_and_play "$name" "$from" "$how"
    cursor=$(sed -n 's/.*cursor up to \([0-9.-]*\) s.*/\1/p' "$name.status")
    "$python" "$compare" "$name.wav" "$name.raw" 44100 2 "$from" >"$name.compare" 2>&1
    compared=$?
    if [ "$status" -eq 0 ] && [ "$compared" -eq 0 ] &&
       awk -v c="${cursor:--1}" 'BEGIN { exit !(c >= 0.8 && c <= 1.0) }'; then
      break
    fi
    echo "note: $name, attempt $attempt: status $status, cursor ${cursor:-none} s, $(cat "$name.compare")"
  done
  check "$name: the preview window played to the end ($(cat "$name.status"))" test "$status" -eq 0
  check "$name: the cursor followed the playback to near the end (${cursor:-none} s)" \
    awk -v c="${cursor:--1}" 'BEGIN { exit !(c >= 0.8 && c <= 1.0) }'
  check "$name: the recording matches the file: $(cat "$name.compare")" test "$compared" -eq 0
}

play_case tone16 "/44k /mono /16 /int16" "int(16000 * math.sin(2 * math.pi * 440 * i / rate))" 44100 1
play_case tone8 "/8k /stereo /8" "128 + int(100 * math.sin(2 * math.pi * 440 * i / rate))" 8000 2
# 24-bit samples at a rate of their own, which the sound output takes widened to 32 bits.
play_case tone24 "/rate:48000 /mono /24 /int24" \
  "int(4000000 * math.sin(2 * math.pi * 440 * i / rate))" 48000 1
# 200 Hz rising to 2200 Hz: each stretch of it has a frequency of its own.
play_case sweep16 "/22k /mono /16 /int16" \
  "int(12000 * math.sin(2 * math.pi * (200 * i / rate + 1000 * (i / rate) ** 2)))" 22050 1 0.5
play_case sweep8_cursor "/44k /mono /8" \
  "128 + int(100 * math.sin(2 * math.pi * (300 * i / rate + 800 * (i / rate) ** 2)))" 44100 1 \
  0.25 cursor
# A file whose name is not UTF-8 plays as any other: the window plays the file it opened, not a
# name decoded and encoded again.
play_case $'tone\xff\xfename' "/8k /mono /8" "128 + int(90 * math.sin(2 * math.pi * 440 * i / rate))" \
  8000 1

# A file that shrinks during its playback: the playback ends where the data now end, instead of
# waiting for bytes that will never come.
"$python" -c "print(' '.join(str(128 + (i // 20) % 2 * 60) for i in range(3 * 8000)))" >shrinks.txt
env -u QT_QPA_PLATFORM "$program" /8k /mono /8 shrinks.txt shrinks.wav >/dev/null
check "shrinks: the program wrote the file" test -s shrinks.wav
timeout 40 "$play" shrinks.wav >shrinks.status 2>shrinks.log &
player=$!
sleep 1
truncate -s $((46 + 8000 * 3 / 2)) shrinks.wav
wait "$player"
status=$?
[ "$status" -eq 0 ] || sed 's/^/  | /' shrinks.log | tail -20
check "shrinks: the playback ended at the data's new end ($(cat shrinks.status))" test "$status" -eq 0

finish
