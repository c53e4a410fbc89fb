#!/usr/bin/env bash
# `quovel --stats`: the format, length and per-channel levels of WAV files, checked against
# numpy's figures for the same samples (8-bit to 32-bit, one to six channels, clipped and
# offset signals, a file large enough to be read on several threads); both languages; the
# refusals (a missing file, a file that is no WAV, no file named).
# Usage: stats_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$(realpath "$1")
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
python=/usr/bin/python3  # Debian's, with its numpy
"$python" -c 'import numpy' 2>/dev/null ||
  { echo "FAILED: numpy not importable by $python (python3-numpy)"; exit 1; }

stats() {  # stats LANG ARGUMENTS...: the program's status; out.txt, err.txt
  local lang=$1
  shift
  env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES \
    LANG="$lang" timeout 120 "$program" --stats "$@" >out.txt 2>err.txt
}

# The files, with their samples kept beside them for numpy (name bits rate channels kind).
"$python" - <<'PY'
import numpy as np, wave
rng = np.random.default_rng(22)
def write(name, bits, rate, channels, samples):
    samples = np.asarray(samples, dtype=np.int64).reshape(-1, channels)
    np.save(name + ".npy", samples)
    if bits == 8:
        raw = (samples + 128).astype(np.uint8).tobytes()
    elif bits == 24:
        s = samples.astype("<i4").view(np.uint8).reshape(-1, 4)[:, :3]
        raw = s.tobytes()
    else:
        raw = samples.astype("<i%d" % (bits // 8)).tobytes()
    with wave.open(name, "wb") as w:
        w.setnchannels(channels)
        w.setsampwidth(bits // 8)
        w.setframerate(rate)
        w.writeframes(raw)
def noise(bits, n, scale, offset=0.0):
    full = 1 << (bits - 1)
    x = rng.normal(offset * full, scale * full, n)
    return np.clip(np.round(x), -full, full - 1)  # some samples clip at either end
write("u8.wav", 8, 8000, 1, noise(8, 8001, 0.4, 0.1))
write("s16.wav", 16, 44100, 2, noise(16, 2 * 44100, 0.3, -0.02))
write("s24.wav", 24, 48000, 3, noise(24, 3 * 9001, 0.5))
write("s32.wav", 32, 96000, 1, noise(32, 12345, 0.45, 0.05))
write("six.wav", 16, 22050, 6, noise(16, 6 * 5000, 0.2))
# About 12 MB: several threads take their shares of it.
write("large.wav", 16, 44100, 2, noise(16, 6_000_000, 0.35, 0.01))
write("silent.wav", 16, 8000, 1, np.zeros(100))
PY

# Each file's English lines against numpy.
compare() {  # compare FILE
  "$python" - "$1" out.txt <<'PY'
import numpy as np, re, sys, wave
name, out = sys.argv[1], open(sys.argv[2], encoding="utf-8").read()
x = np.load(name + ".npy").astype(np.float64)
with wave.open(name) as w:
    rate, channels, bits = w.getframerate(), w.getnchannels(), 8 * w.getsampwidth()
frames = x.shape[0]
head = re.search(r"^%s: (\d+) Hz, (\d+) channels?, (\d+) bits?; ([\d ]+) samples?( per channel)?, ([\d.]+) s$"
                 % re.escape(name), out, re.M)
problems = []
if not head:
    problems.append("no format line")
else:
    got = (int(head.group(1)), int(head.group(2)), int(head.group(3)), int(head.group(4).replace(" ", "")))
    if got != (rate, channels, bits, frames):
        problems.append("format %s, numpy %s" % (got, (rate, channels, bits, frames)))
    if abs(float(head.group(6)) - frames / rate) > 0.0051:
        problems.append("duration %s s, numpy %.4f s" % (head.group(6), frames / rate))
out = out[head.start():] if head else ""
nxt = re.search(r"\n\S", out)  # the next file's line
out = out[:nxt.start() + 1] if nxt else out
full = float(1 << (bits - 1))
db = lambda v: "-inf" if v == 0 else 20 * np.log10(v)
for c in range(channels):
    m = re.search(r"^  channel %d: min (-?\d+), max (-?\d+), peak (\S+) dBFS, RMS (\S+) dBFS, "
                  r"DC offset ([-+]\d\.\d{6}), clipped samples (\d+)$" % (c + 1), out, re.M)
    if not m:
        problems.append("no line for channel %d" % (c + 1))
        continue
    s = x[:, c]
    want = {
        "min": s.min(), "max": s.max(),
        "peak": db(np.abs(s).max() / full), "rms": db(np.sqrt(np.mean(s * s)) / full),
        "dc": s.mean() / full, "clipped": np.count_nonzero((s == -full) | (s == full - 1)),
    }
    got = dict(zip(["min", "max", "peak", "rms", "dc", "clipped"], m.groups()))
    for key, tolerance in [("min", 0), ("max", 0), ("peak", 0.0051), ("rms", 0.0051),
                           ("dc", 0.51e-6), ("clipped", 0)]:
        if want[key] == "-inf" or got[key] == "-inf":
            ok = want[key] == got[key]
        else:
            ok = abs(float(got[key]) - float(want[key])) <= tolerance
        if not ok:
            problems.append("channel %d %s: %s, numpy %s" % (c + 1, key, got[key], want[key]))
for p in problems:
    print(name + ": " + p)
sys.exit(1 if problems else 0)
PY
}

files="u8.wav s16.wav s24.wav s32.wav six.wav large.wav silent.wav"
stats en_US.UTF-8 $files
status=$?
check "English: every file read, status 0 (got $status; $(head -c 300 err.txt))" test "$status" -eq 0
for f in $files; do
  check "$f: the figures are numpy's" compare "$f"
done
check "the clipped samples are counted (u8.wav clips)" \
  grep -Eq '^  channel 1: .*clipped samples [1-9]' out.txt

# Russian: the same figures in its words, with its decimal comma.
stats ru_RU.UTF-8 s16.wav
check "Russian: status 0" test $? -eq 0
check "Russian: the format line" grep -q '^s16.wav: 44100 Гц, 2 канала, 16 бит; 44 100 отсчётов на канал, 1 с$' out.txt
check "Russian: a channel line with a decimal comma" \
  grep -Eq '^  канал 2: минимум -?[0-9]+, максимум -?[0-9]+, пик -?[0-9]+,[0-9]{2} дБFS, RMS -[0-9]+,[0-9]{2} дБFS, постоянная составляющая [-+]0,[0-9]{6}, ограниченных отсчётов [0-9]+$' out.txt

# Float samples, as the program writes them with /float: their values, not integers; a
# sample at 1.0 or beyond is at full scale, counted as clipped.
printf -- '-1 -0.5 0 0.25 0.75 1 3\n' >floats.txt
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 60 "$program" /8k /mono /float \
  floats.txt floats.wav >/dev/null 2>&1
stats ru_RU.UTF-8 floats.wav
check "floats: status 0 ($(head -c 300 err.txt))" test $? -eq 0
check "floats: the format line" \
  grep -q '^floats.wav: 8000 Гц, 1 канал, 32 бит с плавающей точкой; 7 отсчётов' out.txt
check "floats: the values, and both full-scale ones clipped" \
  grep -q '^  канал 1: минимум -1,000000, максимум 1,000000, пик 0,00 дБFS, .* ограниченных отсчётов 3$' out.txt

# Refusals: exit 1 with the file and the reason; the files that can be read are still told.
printf 'not a sound\n' >text.wav
stats en_US.UTF-8 s16.wav missing.wav text.wav
status=$?
check "a file that cannot be read: status 1 (got $status)" test "$status" -eq 1
check "the readable file is still told" grep -q '^s16.wav: 44100 Hz' out.txt
check "the missing file named with its reason" grep -q '^Quovel: missing.wav: .*No such file' err.txt
check "the file that is no WAV named with its reason" grep -q '^Quovel: text.wav: .*not a WAV' err.txt
stats ru_RU.UTF-8 text.wav
check "Russian reason" grep -q '^Quovel: text.wav: это не файл WAV' err.txt
stats en_US.UTF-8
status=$?
check "no file named: status 2 (got $status)" test "$status" -eq 2
check "no file named: the reason" grep -q -- '--stats' err.txt
finish
