#!/usr/bin/env bash
# The converter's benchmark, in one command:
#   bash bench/run.sh            full run (20 million values; needs about 1.5 GB in $TMPDIR)
#   bash bench/run.sh --smoke    a small corpus, one run of each, no memory comparison
# Options: --build DIR (a Release build with -DQUOVEL_BENCH=ON; made in build-bench if not
# given), --keep (keep the corpora and outputs; their folder is printed).
#
# It makes seeded corpora (8-bit values one per line with LF and with CR LF, values up to 999
# of which most do not fit a byte, 16-bit values sixteen to a line, 24- and 32-bit values
# eight to a line, long numbers), checks that the program and every reader this processor
# runs give the same file as the scalar reader (the 24- and 32-bit files: the same samples as
# numpy's), then times side by side: the program, the conversion written with fscanf and
# fputc, numpy.loadtxt with the wave module, and `cat` as the speed of reading the file at
# all. Then the readers alone on a memory buffer, and the
# preview window's peak reading on 500 MB WAV files.
set -euo pipefail
cd "$(dirname "$0")/.."

smoke=0
keep=0
build=""
while [ $# -gt 0 ]; do
  case "$1" in
    --smoke) smoke=1 ;;
    --keep) keep=1 ;;
    --build) build="$2"; shift ;;
    *) echo "usage: $0 [--smoke] [--keep] [--build DIR]" >&2; exit 2 ;;
  esac
  shift
done

# The program's console path is what is timed: without a display it converts and ends.
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

python=/usr/bin/python3  # the system Python, which has Debian's numpy
for tool in hyperfine /usr/bin/time "$python"; do
  command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/deps.sh bench" >&2; exit 1; }
done
"$python" -c "import numpy" || { echo "missing numpy: run scripts/deps.sh bench" >&2; exit 1; }

if [ -z "$build" ]; then
  build=build-bench  # the preset bench of CMakePresets.json
  cmake --preset bench >/dev/null
  cmake --build --preset bench -j"$(nproc)" >/dev/null
fi
program=$build/quovel
tools=$build/bench

work=$(mktemp -d "${TMPDIR:-/tmp}/quovel-bench-XXXXXX")
if [ $keep = 0 ]; then
  trap 'rm -rf "$work"' EXIT
else
  echo "corpora and outputs in $work"
fi

if [ $smoke = 1 ]; then
  count=200000 runs=1 slowRuns=1 warmup=0
else
  count=20000000 runs=20 slowRuns=3 warmup=2
fi

# name kind count seed: 16-bit values take two bytes each with /int16, 24- and 32-bit ones
# three and four with /int24 and /int32.
corpora=(
  "u8 u8 $count 1"
  "u8crlf u8crlf $count 2"
  "u8wide u8wide $count 5"  # three in four values out of range: counted and warned about
  "s16 s16 $((count * 58 / 100)) 3"  # about as many bytes as u8
  "s24 s24 $((count * 42 / 100)) 5"
  "s32 s32 $((count * 31 / 100)) 6"
  "long long $((count / 20)) 4"
)

# The program's options for a corpus, and the width word of convert_with and numpy_wave.py.
options_of() {
  case "$1" in
    s16) echo "/tf /int16" ;;
    s24) echo "/rate:48000 /24 /int24" ;;
    s32) echo "/rate:48000 /32 /int32" ;;
    *) echo "/tf" ;;
  esac
}
width_of() {
  case "$1" in
    s16) echo int16 ;;
    s24) echo int24 ;;
    s32) echo int32 ;;
  esac
}
wide() { [ "$1" = s24 ] || [ "$1" = s32 ]; }

mb() { awk -v b="$(stat -c %s "$1")" 'BEGIN { printf "%.1f", b / 1e6 }'; }

echo "== corpora"
for c in "${corpora[@]}"; do
  read -r name kind n seed <<<"$c"
  "$tools/make_corpus" "$kind" "$n" "$seed" "$work/$name.txt"
  printf '%-8s %10d numbers %8.1f MB\n' "$name" "$n" "$(mb "$work/$name.txt")"
done

echo "== checks against the scalar reader"
readers=$("$tools/convert_with" --list)
for c in "${corpora[@]}"; do
  read -r name kind n seed <<<"$c"
  int16=$(width_of "$kind")
  if wide "$kind"; then
    # The program's samples against numpy's too (whose header is 44 bytes).
    "$program" $(options_of "$kind") "$work/$name.txt" "$work/$name.program.wav" >/dev/null
    "$python" bench/numpy_wave.py 48000 1 "$work/$name.txt" "$work/$name.numpy.wav" "$int16"
    cmp <(tail -c +47 "$work/$name.program.wav") <(tail -c +45 "$work/$name.numpy.wav")
    echo "$name: the program gives numpy's samples"
  fi
  "$tools/convert_with" scalar 0 "$work/$name.txt" "$work/$name.scalar.wav" $int16
  "$program" $(options_of "$kind") "$work/$name.txt" "$work/$name.program.wav" >/dev/null
  cmp "$work/$name.scalar.wav" "$work/$name.program.wav"
  for r in $readers; do
    for threads in 1 4; do
      "$tools/convert_with" "$r" 0 "$work/$name.txt" "$work/$name.$r.wav" $int16 threads=$threads
      cmp "$work/$name.scalar.wav" "$work/$name.$r.wav"
    done
  done
  echo "$name: the program and the readers ($(echo $readers | tr ' ' ,)) give the scalar reader's file"
done

# Mean seconds of a command, by hyperfine; each run writes a new output file.
mean() {
  local runs=$1
  shift
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --prepare "rm -f $work/out.wav" \
    --export-json "$work/time.json" "$*" >/dev/null 2>&1
  "$python" -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['mean'])" \
    "$work/time.json"
}

# Peak resident memory in kB.
peak() {
  rm -f "$work/out.wav"
  /usr/bin/time -f %M -o "$work/rss.txt" "$@" >/dev/null 2>&1
  cat "$work/rss.txt"
}

echo "== end to end: $(nproc) processors, best reader $(echo $readers | cut -d' ' -f1)"
declare -A perByte=()  # the program's seconds per input byte, by corpus
printf '%-8s %-9s %9s %9s %9s %9s %10s\n' corpus way seconds "MB/s" "ns/number" "peak MB" \
  "program is"
for c in "${corpora[@]}"; do
  read -r name kind n seed <<<"$c"
  in=$work/$name.txt
  out=$work/out.wav
  bytes=$(stat -c %s "$in")
  width=$(width_of "$kind")
  options=$(options_of "$kind")
  channels=1
  declare -A secs=() rss=()
  secs[program]=$(mean "$runs" "$program" $options "$in" "$out")
  perByte[$name]=$("$python" -c "print(${secs[program]} / $bytes)")
  rss[program]=$(peak "$program" $options "$in" "$out")
  ways="program"
  if ! wide "$kind"; then  # the yardstick writes one or two bytes a number
    secs[fscanf]=$(mean "$slowRuns" "$tools/fscanf_baseline" 0 "$in" "$out" $width)
    rss[fscanf]=$(peak "$tools/fscanf_baseline" 0 "$in" "$out" $width)
    ways="$ways fscanf"
  fi
  if [ "$kind" != long ]; then  # numpy's integers overflow on the long numbers
    secs[numpy]=$(mean "$slowRuns" "$python" bench/numpy_wave.py 8000 $channels "$in" "$out" $width)
    rss[numpy]=$(peak "$python" bench/numpy_wave.py 8000 $channels "$in" "$out" $width)
    ways="$ways numpy"
  fi
  secs[cat]=$(mean "$runs" cat "$in")
  rss[cat]=$(peak cat "$in")
  ways="$ways cat"
  for way in $ways; do
    "$python" - "$name" "$way" "${secs[$way]}" "$bytes" "$n" "${rss[$way]}" "${secs[program]}" <<'EOF'
import sys
name, way, secs, size, numbers, rss, program = sys.argv[1:]
secs, size, numbers, rss, program = float(secs), int(size), int(numbers), int(rss), float(program)
ratio = "" if way == "program" else "%.1fx faster" % (secs / program)
if way == "cat":
    ratio = "%.1fx slower" % (program / secs)
print("%-8s %-9s %9.4f %9.0f %9.2f %9.1f %10s" % (
    name, way, secs, size / secs / 1e6, secs / numbers * 1e9, rss / 1024, ratio))
EOF
  done
  unset secs rss
done

# Three- and four-byte values against two-byte ones, per byte of input (goal: at most 1.5).
for name in s24 s32; do
  printf '%s per input byte against s16: %.2f\n' "$name" \
    "$("$python" -c "print(${perByte[$name]} / ${perByte[s16]})")"
done

# What the counts of numbers out of range and of joining CRs cost on values that all fit:
# the converter with and without them (convert_counted and convert_uncounted, the same
# sources built alike but for the counts), the best reader; the two take turns run by run,
# and the medians of wall and processor seconds are compared.
echo "== the readers' counts on values in range: with / without them (goal: at most 1.03)"
best=$(echo $readers | cut -d' ' -f1)
for name in u8 s16 s24 s32; do
  in=$work/$name.txt
  width=$(width_of "$name")
  "$python" bench/alternate.py "$name" "$((runs * 2))" "$warmup" \
    -- "$tools/convert_counted" $best 12 "$in" "$work/out.wav" $width \
    -- "$tools/convert_uncounted" $best 12 "$in" "$work/out.wav" $width
done

# Start-up and a tiny conversion in each language: English looks its texts up in the gettext
# catalogue, Russian (the texts' own language, also the C locale's) reads none.
# Readings: decimals (4 million, as numpy.savetxt writes them) mapped to 16-bit samples
# against numpy.loadtxt and the wave module doing the same; 10-bit readings mapped with
# /in:u10, and signed 16-bit values with /in:s16, against the plain path (/int16) on the same
# file.
echo "== readings"
decimals=$((count / 5))  # 4 million in the full run
"$tools/make_corpus" dec "$decimals" 7 "$work/dec.txt"
"$tools/make_corpus" adc10 "$count" 8 "$work/adc10.txt"
"$program" /8k /16 /in:-1..1 "$work/dec.txt" "$work/dec.program.wav" >/dev/null 2>&1
"$python" bench/numpy_wave.py 8000 1 "$work/dec.txt" "$work/dec.numpy.wav" dec16
cmp <(tail -c +47 "$work/dec.program.wav") <(tail -c +45 "$work/dec.numpy.wav")
echo "dec: the program gives numpy's samples"
printf '%-8s %-22s %9s %9s %9s %9s %12s\n' corpus way seconds "MB/s" "ns/number" "peak MB" \
  "program is"
row() {  # row CORPUS WAY NUMBERS SECONDS RSS_KB REFERENCE_SECONDS
  "$python" - "$@" "$(stat -c %s "$work/$1.txt")" <<'EOF2'
import sys
name, way, numbers, secs, rss, ref, size = sys.argv[1:]
numbers, secs, rss, ref, size = int(numbers), float(secs), int(rss), float(ref), int(size)
ratio = "" if ref == 0 else "%.2fx" % (secs / ref)
print("%-8s %-22s %9.4f %9.0f %9.2f %9.1f %12s" % (
    name, way, secs, size / secs / 1e6, secs / numbers * 1e9, rss / 1024, ratio))
EOF2
}
d_program=$(mean "$runs" "$program" /8k /16 /in:-1..1 "$work/dec.txt" "$work/out.wav")
d_numpy=$(mean "$slowRuns" "$python" bench/numpy_wave.py 8000 1 "$work/dec.txt" "$work/out.wav" dec16)
row dec "/in:-1..1 /16" "$decimals" "$d_program" \
  "$(peak "$program" /8k /16 /in:-1..1 "$work/dec.txt" "$work/out.wav")" 0
row dec "numpy.loadtxt + wave" "$decimals" "$d_numpy" \
  "$(peak "$python" bench/numpy_wave.py 8000 1 "$work/dec.txt" "$work/out.wav" dec16)" 0
"$python" -c "import sys; print('decimals: the program is %.1fx faster than numpy' % (float(sys.argv[2]) / float(sys.argv[1])))" \
  "$d_program" "$d_numpy"
# Each integer mapping against the plain path on its corpus: name, option, how many numbers.
for mapping in "adc10 /in:u10 $count" "s16 /in:s16 $((count * 58 / 100))"; do
  read -r name option numbers <<<"$mapping"
  plain=$(mean "$runs" "$program" /8k /16 /int16 "$work/$name.txt" "$work/out.wav")
  mapped=$(mean "$runs" "$program" /8k /16 "$option" "$work/$name.txt" "$work/out.wav")
  row "$name" "/int16 (plain)" "$numbers" "$plain" \
    "$(peak "$program" /8k /16 /int16 "$work/$name.txt" "$work/out.wav")" 0
  row "$name" "$option" "$numbers" "$mapped" \
    "$(peak "$program" /8k /16 "$option" "$work/$name.txt" "$work/out.wav")" "$plain"
done
rm -f "$work/dec.txt" "$work/adc10.txt"

echo "== start-up on the console path, by locale (a file of four numbers)"
printf '1 2 3 4\n' >"$work/tiny.txt"
for locale in C.UTF-8 ru_RU.UTF-8 en_US.UTF-8; do
  secs=$(LC_ALL=$locale LANGUAGE="" mean $((runs * 10)) "$program" /tf "$work/tiny.txt" "$work/out.wav")
  said=$(LC_ALL=$locale LANGUAGE='' "$program" /tf "$work/tiny.txt" "$work/out.wav" | tail -1)
  printf '%-12s %6.2f ms   %s\n' "$locale" "$("$python" -c "print($secs * 1000)")" "$said"
done

# Many small files: one run with /each against a shell loop of single runs, each writing new
# outputs (goal: /each at least 5 times as fast). Medians, and the load average beside them.
echo "== 300 files of 2000 numbers: /each against a loop of single runs (goal: at least 5x)"
mkdir "$work/many" "$work/many-loop"
for i in $(seq 1 300); do
  "$tools/make_corpus" u8 2000 "$i" "$work/many/f$(printf %03d "$i").txt"
done
cat >"$work/loop.sh" <<EOF
for f in $work/many/f*.txt; do "$program" /tf "\$f" "\${f%.txt}.wav" >/dev/null || exit 1; done
EOF
cat >"$work/each.sh" <<EOF
exec "$program" /tf /each $work/many/f*.txt >/dev/null
EOF
# The same bytes both ways.
sh "$work/loop.sh"
mv "$work"/many/*.wav "$work/many-loop/"
sh "$work/each.sh"
for f in "$work"/many-loop/*.wav; do cmp "$f" "$work/many/$(basename "$f")"; done
echo "every output of /each is the single run's"
if [ $smoke = 1 ]; then manyRuns=1; else manyRuns=9; fi
hyperfine --style none --warmup "$warmup" --runs "$manyRuns" --prepare "rm -f $work/many/f*.wav" \
  --export-json "$work/time.json" "sh $work/loop.sh" "sh $work/each.sh" >/dev/null 2>&1
"$python" - "$work/time.json" "$(cut -d' ' -f1-3 /proc/loadavg)" "$(nproc)" <<'EOF'
import json, sys
loop, each = json.load(open(sys.argv[1]))["results"]
print("loop of single runs %.4f s   /each %.4f s   /each is %.1fx faster   (medians of %d; "
      "%s processors, load average %s)" % (loop["median"], each["median"],
      loop["median"] / each["median"], len(each["times"]), sys.argv[3], sys.argv[2]))
EOF
rm -rf "$work/many" "$work/many-loop"

# Placing the output: a new file is not synced; a replaced one is, with its folder, and its
# writeback starts while it is written. Beside them the disk's own time to write and sync the
# same bytes. Each run starts with nothing left to write back from the one before.
echo "== placing the output ($(stat -c %s "$work/u8.program.wav") bytes of WAV from u8)"
placed() {  # placed PREPARE COMMAND...: mean seconds
  local prepare=$1
  shift
  hyperfine -N --style none --warmup "$warmup" --runs "$runs" --prepare "$prepare" \
    --export-json "$work/time.json" "$*" >/dev/null 2>&1
  "$python" -c "import json,sys; print(json.load(open(sys.argv[1]))['results'][0]['mean'])" \
    "$work/time.json"
}
new=$(placed "sh -c 'rm -f $work/out.wav; sync'" "$program" /tf "$work/u8.txt" "$work/out.wav")
replace=$(placed "sh -c 'printf RIFF....WAVE-old >$work/out.wav; sync'" \
  "$program" /tf "$work/u8.txt" "$work/out.wav")
dd=$(placed "sh -c 'rm -f $work/dd.wav; sync'" \
  dd if="$work/u8.program.wav" of="$work/dd.wav" bs=1M conv=fsync status=none)
"$python" - "$new" "$replace" "$dd" <<'EOF'
import sys
new, replace, dd = map(float, sys.argv[1:])
print("%-34s %9.4f s" % ("new output (not synced)", new))
print("%-34s %9.4f s" % ("replace (file and folder synced)", replace))
print("%-34s %9.4f s" % ("dd conv=fsync of the same bytes", dd))
print("replace / max(new, dd) = %.2f" % (replace / max(new, dd)))
EOF
rm -f "$work/dd.wav"

if [ $smoke = 0 ]; then
  echo "== peak memory of the program: 10 MB and 1 GB of 8-bit values"
  "$tools/make_corpus" u8 2800000 5 "$work/small.txt"
  "$tools/make_corpus" u8 300000000 6 "$work/large.txt"
  cat "$work/large.txt" >/dev/null  # into the page cache
  small=$(peak "$program" /tf "$work/small.txt" "$work/out.wav")
  large=$(peak "$program" /tf "$work/large.txt" "$work/out.wav")
  printf '%.0f MB: %d kB   %.0f MB: %d kB   difference %d kB\n' \
    "$(mb "$work/small.txt")" "$small" "$(mb "$work/large.txt")" "$large" $((large - small))
  rm -f "$work/small.txt" "$work/large.txt"
fi

echo "== the readers alone, on a memory buffer"
if [ $smoke = 1 ]; then
  "$tools/reader_bench" --benchmark_min_time=0.001
else
  "$tools/reader_bench" --benchmark_repetitions=3 --benchmark_report_aggregates_only=true
fi

# quovel --stats on a large WAV file in the page cache, against reading the file at all, and
# its peak memory on a small and a large file.
if [ $smoke = 1 ]; then statsMb=20; else statsMb=500; fi
echo "== quovel --stats on ${statsMb} MB of 16-bit stereo WAV in the page cache (goal: at most 1.5 x cat)"
"$python" - "$work/stats.wav" "$statsMb" "$work/small.wav" <<'EOF'
import numpy as np, sys, wave
rng = np.random.default_rng(7)
for name, mb in ((sys.argv[1], int(sys.argv[2])), (sys.argv[3], 2)):
    with wave.open(name, "wb") as w:
        w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
        for _ in range(mb):
            w.writeframes(rng.integers(-30000, 30000, 1 << 19, dtype="<i2").tobytes())
EOF
cat "$work/stats.wav" >/dev/null
hyperfine -N --style none --warmup "$warmup" --runs "$runs" --export-json "$work/time.json" \
  "$program --stats $work/stats.wav" "cat $work/stats.wav" >/dev/null 2>&1
small=$(peak "$program" --stats "$work/small.wav")
large=$(peak "$program" --stats "$work/stats.wav")
"$python" - "$work/time.json" "$small" "$large" <<'EOF'
import json, sys
stats, cat = json.load(open(sys.argv[1]))["results"]
print("--stats %.4f s   cat %.4f s   ratio %.2f   peak memory: 2 MB file %s kB, large file %s kB" % (
    stats["mean"], cat["mean"], stats["mean"] / cat["mean"], sys.argv[2], sys.argv[3]))
EOF
rm -f "$work/stats.wav" "$work/small.wav"

echo "== the preview window's peaks: 8192 columns of a WAV file in the page cache"
if [ $smoke = 1 ]; then
  "$tools/peaks_bench" 20 1 "$work"
else
  "$tools/peaks_bench" 500 10 "$work"
fi

echo "== the preview window zooming on a sparse WAV file: the first view, each zoom step"
if [ -x "$tools/zoom_bench" ]; then
  if [ $smoke = 1 ]; then
    "$tools/zoom_bench" 20 "$work"
  else
    "$tools/zoom_bench" 1024 "$work"
  fi
fi
