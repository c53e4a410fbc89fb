#!/usr/bin/env bash
# The built program under faults, as a user would meet them: the file size limit, a full disk,
# a FIFO and a device as output, a pipe as input, unusable names, two runs at once, signals
# on a FUSE mirror that cannot make unnamed files. Each case checks the exit status, the
# reason on stderr and that an earlier output is byte-identical. Cases that need root (a
# private mount, mknod) say "skipped" elsewhere.
# Usage: faults_program_test.sh PROGRAM
set -u
. "$(dirname "$0")/check.sh"
program=$1
scratch=$(mktemp -d)
trap 'fusermount3 -u "$scratch/fuse" 2>/dev/null; rm -rf "$scratch"' EXIT
cd "$scratch"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

run() {  # run ARGS...: sets status; stdout in out.log, stderr in err.log
  "$program" "$@" >out.log 2>err.log
  status=$?
}
says() { grep -qF -- "$1" err.log; }
no_temporary() { ! ls -A "${1:-.}" | grep -q '\.tmp$'; }
# read_fifo FIFO FILE: copies what comes through the FIFO into FILE in the background ($reader
# is its pid), and returns once the FIFO is open for reading: the program finds its reader.
read_fifo() {
  rm -f "$2.ready"
  python3 -c '
import os, select, sys
fd = os.open(sys.argv[1], os.O_RDONLY | os.O_NONBLOCK)  # no writer needed yet
open(sys.argv[2] + ".ready", "w").close()
poll = select.poll()
poll.register(fd, select.POLLIN)
with open(sys.argv[2], "wb") as out:
    while poll.poll(30000):  # data, or the writer gone; 30 s without either ends it
        try:
            data = os.read(fd, 65536)
        except BlockingIOError:
            continue
        if not data:
            break
        out.write(data)
' "$1" "$2" &
  reader=$!
  for _ in $(seq 1000); do
    [ -e "$2.ready" ] && break
    sleep 0.01
  done
}

# 200000 numbers: 200 KB of samples.
python3 -c 'print("\n".join(str(i % 256) for i in range(200000)))' >big.txt
printf 'RIFF....WAVE an earlier WAV file\n' >old.wav

# The file size limit (50 KiB): SIGXFSZ is ignored, so the write fails with EFBIG.
cp old.wav out.wav
(ulimit -f 50; exec "$program" /8k /mono /8 big.txt out.wav >out.log 2>err.log)
status=$?
check "file size limit: status 1" test "$status" -eq 1
check "file size limit: the reason" says "превышен допустимый размер файла"
check "file size limit: old output kept" cmp -s out.wav old.wav
check "file size limit: no partial file" no_temporary

# A full disk: a 64 KiB tmpfs in a private mount namespace.
mkdir disk
if unshare -m true 2>/dev/null; then
  unshare -m sh -c 'mount -t tmpfs -o size=64k quovel-test disk && cp old.wav disk/out.wav &&
    "$1" /8k /mono /8 big.txt disk/out.wav >out.log 2>err.log; echo $? >status.txt
    cmp -s disk/out.wav old.wav && echo same >kept.txt; ls -A disk >listing.txt' sh "$program"
  check "full disk: status 1" test "$(cat status.txt)" -eq 1
  check "full disk: the reason" says "на диске нет места"
  check "full disk: old output kept" test -s kept.txt
  check "full disk: no partial file" test "$(cat listing.txt)" = out.wav
else
  echo "skipped: full disk (no private mount namespace; run as root)"
fi

# A FIFO as output, with a reader: the reader gets the whole file, the FIFO stays. Without
# one: refused at once, not waited for.
"$program" /8k /mono /8 big.txt ref.wav >/dev/null 2>&1
mkfifo out.fifo
read_fifo out.fifo got.wav
run /8k /mono /8 big.txt out.fifo
wait "$reader"
check "FIFO: status 0" test "$status" -eq 0
check "FIFO: the reader got the whole file" cmp -s got.wav ref.wav
check "FIFO: still a FIFO" test -p out.fifo
timeout 60 "$program" /8k /mono /8 big.txt out.fifo >out.log 2>err.log
status=$?
check "FIFO nobody reads: status 1, not a wait" test "$status" -eq 1
check "FIFO nobody reads: the reason" says "Канал «out.fifo» никто не читает"
check "FIFO nobody reads: still a FIFO" test -p out.fifo

# A private copy of /dev/full as output (the real one is not used).
if mknod full.dev c "$(stat -c '%t' /dev/full | xargs printf '%d')" \
         "$(stat -c '%T' /dev/full | xargs printf '%d')" 2>/dev/null &&
   { : >>full.dev; } 2>/dev/null; then  # a container may forbid opening devices
  run /8k /mono /8 big.txt full.dev
  check "device that is full: status 1" test "$status" -eq 1
  check "device that is full: the reason" says "на диске нет места"
  check "device that is full: still a character device" test -c full.dev
  # A device needs the data size before the data, so two passes: a pipe's text is kept for
  # the second, which then meets the full device.
  printf '1 2 3' | "$program" /8k /mono /8 /dev/stdin full.dev >out.log 2>err.log
  status=$?
  check "pipe into a device: status 1" test "$status" -eq 1
  check "pipe into a device: the reason" says "на диске нет места"
else
  echo "skipped: device output (mknod or opening devices not permitted; run as root)"
fi

# A pipe as input: it converts in one pass; a bad byte in it is named with its line, from the
# text kept of the pipe.
printf '1 2\n3\n' | "$program" /8k /mono /8 /dev/stdin pipe.wav >out.log 2>err.log
status=$?
check "pipe input: status 0" test "$status" -eq 0
check "pipe input: three samples" test "$(tail -c 3 pipe.wav | od -An -tu1 | tr -s ' ')" = " 1 2 3"
cp old.wav out.wav
printf '1 2\n3 x' | "$program" /8k /mono /8 /dev/stdin out.wav >out.log 2>err.log
status=$?
check "bad byte in a pipe: status 1" test "$status" -eq 1
check "bad byte in a pipe: the byte and its place" says "Недопустимый символ 0x78 ('x') на стандартном вводе: строка 2, позиция 3, байт 6"
check "bad byte in a pipe: old output kept" cmp -s out.wav old.wav

# Names that cannot work.
cp old.wav out.wav
run /8k /mono /8 . out.wav
check "folder as input: status 1" test "$status" -eq 1
check "folder as input: the reason" says "— это папка, а не текстовый файл"
check "folder as input: old output kept" cmp -s out.wav old.wav
run /8k /mono /8 big.txt no/such/folder/out.wav
check "missing output folder: status 1" test "$status" -eq 1
check "missing output folder: the reason" says "файл или папка не найдены"
ln big.txt hard.wav
ln -s big.txt soft.wav
cp big.txt big.copy
for name in hard.wav soft.wav; do
  run /8k /mono /8 big.txt $name
  check "same file through $name: status 1" test "$status" -eq 1
  check "same file through $name: the reason" says "один и тот же файл"
  check "same file through $name: input kept" cmp -s big.txt big.copy
done
run /cd /16 big.txt out.wav
check "quality 16: refused, status 2" test "$status" -eq 2
check "quality 16: the reason" says "Неверный номер качества 16"
check "quality 16: old output kept" cmp -s out.wav old.wav

# Two runs at once to one output, many rounds: always one whole file, never a mix.
python3 -c 'print(" ".join(str(i % 200) for i in range(150000)))' >other.txt
"$program" /8k /mono /8 other.txt ref2.wav >/dev/null 2>&1
mixed=0
for round in $(seq 20); do
  "$program" /8k /mono /8 big.txt race.wav >/dev/null 2>&1 &
  "$program" /8k /mono /8 other.txt race.wav >/dev/null 2>&1 &
  wait
  cmp -s race.wav ref.wav || cmp -s race.wav ref2.wav || mixed=$((mixed + 1))
done
check "two runs at once: one whole file every round" test "$mixed" -eq 0
check "two runs at once: no stray file" no_temporary

# A FUSE mirror of a folder (bindfs) cannot make unnamed files: the result is written under a
# hidden temporary name, which every signal that ends the program removes. The program waits
# on its input (a FIFO) while the temporary name exists; then it gets the signal. XFSZ and
# PIPE it ignores (a write then fails with a reason instead), so it goes on and finishes.
if [ ! -c /dev/fuse ]; then
  echo "skipped: FUSE mirror (this machine has no /dev/fuse)"
else
  mkdir fuse-src fuse
  if ! bindfs fuse-src fuse 2>bindfs.log; then
    check "FUSE mirror: bindfs mounts one ($(cat bindfs.log))" false
  else
    mkfifo in.fifo
    for sig in INT TERM HUP QUIT USR1 USR2 ALRM VTALRM PROF XCPU XFSZ PIPE; do
      cp old.wav fuse/out.wav
      # The default action for every signal, as a program started from a terminal has it.
      env --default-signal "$program" /8k /mono /8 in.fifo fuse/out.wav >out.log 2>err.log &
      pid=$!
      exec 7>in.fifo  # meets the program's open of its input
      printf '1 2 3\n' >&7
      for _ in $(seq 1000); do
        no_temporary fuse-src || break
        sleep 0.01
      done
      check "FUSE, SIG$sig: written under a temporary name" bash -c 'ls -A fuse-src | grep -q "\.tmp$"'
      {  # no "Quit" line from the shell
        kill -s "$sig" "$pid"
        sleep 0.2
        exec 7>&-  # the end of the input: a program that goes on finishes
        wait "$pid"
        status=$?
      } 2>/dev/null
      if [ "$sig" = XFSZ ] || [ "$sig" = PIPE ]; then
        check "FUSE, SIG$sig: ignored, the conversion finishes" test "$status" -eq 0
        check "FUSE, SIG$sig: the new file" test "$(tail -c 3 fuse/out.wav | od -An -tu1 | tr -s ' ')" = " 1 2 3"
      else
        check "FUSE, SIG$sig: ended by it" test "$status" -eq $((128 + $(kill -l "$sig")))
        check "FUSE, SIG$sig: old output kept" cmp -s fuse/out.wav old.wav
      fi
      check "FUSE, SIG$sig: no temporary name left" no_temporary fuse-src
    done
    # The input's folder seen through the mirror: the same text file under another device and
    # inode, which the same-file check cannot know. Only a WAV file is replaced, so it stays.
    printf '1 2 3\n' >fuse-src/mirrored.txt
    cp fuse-src/mirrored.txt mirrored-before.txt
    "$program" /8k /mono /8 fuse-src/mirrored.txt fuse/mirrored.txt >out.log 2>err.log
    check "FUSE mirror of the input as the output: refused" test $? -eq 1
    check "FUSE mirror of the input as the output: the text file kept" \
      cmp -s fuse-src/mirrored.txt mirrored-before.txt
    check "FUSE mirror of the input as the output: the reason" \
      grep -q "не файл WAV; он оставлен без изменений" out.log err.log
    fusermount3 -u fuse
  fi
fi

finish
