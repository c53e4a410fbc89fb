#!/usr/bin/env bash
# The built program where the output is placed: through links the kernel makes (/dev/stdout,
# /proc/self/fd/N) and the descriptors behind them, beside another user's links, FIFOs and
# files in a shared sticky folder, as an ordinary user before a read-only file, over a file
# with an ACL, attributes or other names, in a folder with a default ACL, under a tight memory
# limit, on a terminal, and killed at random moments of a conversion of 100 MB. Two users need
# root (setpriv); CI runs as root.
# Usage: placement_program_test.sh PROGRAM [sanitized]
set -u
. "$(dirname "$0")/check.sh"
program=$(readlink -f "$1")
sanitized=${2:-}
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
chmod 755 "$scratch"  # the second user reads the input and walks into the shared folder
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM

run() {  # run ARGS...: sets status; stdout in out.log, stderr in err.log
  "$program" "$@" >out.log 2>err.log
  status=$?
}
says() { grep -qF -- "$1" err.log; }
only() {  # only NAME...: the folder holds exactly these names
  test "$(ls -A | sort | tr '\n' ' ')" = "$(printf '%s\n' "$@" | sort | tr '\n' ' ')"
}

printf '1 2 3 4 5 6 7 8 9 10\n' >in.txt
chmod 644 in.txt
"$program" /tf in.txt ref.wav >/dev/null 2>&1
printf 'RIFF....WAVE an earlier WAV file\n' >old.wav

# ---- Links the kernel makes: the file or pipe a descriptor holds --------------------------
"$program" /tf in.txt /dev/stdout 2>err.log | cmp -s - ref.wav
check "/dev/stdout into a pipe: the WAV file alone" test "${PIPESTATUS[0]}${PIPESTATUS[1]}" = 00
check "/dev/stdout into a pipe: the report on stderr" says "готов"
cp old.wav redirected.wav
"$program" /tf in.txt /dev/stdout >redirected.wav 2>err.log
check "/dev/stdout redirected to a file: written in place" cmp -s redirected.wav ref.wav
# A longer file shortened to the WAV file: the same description, opened by the kernel.
head -c 5000 /dev/zero >"fd.wav"
"$program" /tf in.txt /dev/fd/5 5<>fd.wav >/dev/null 2>err.log
check "/dev/fd/5 open on a longer file: exactly the WAV file" cmp -s fd.wav ref.wav
# A descriptor on a file whose path is longer than the 64 bytes procfs gives as a link's size:
# the file under the path's first 64 bytes is not the one written.
long=$scratch/$(printf 'd%.0s' $(seq 120))
mkdir "$long"
short=${long:0:64}
printf 'unrelated\n' >"$short"
"$program" /tf in.txt /proc/self/fd/3 3>"$long/out.wav" >out.log 2>err.log
status=$?
check "/proc/self/fd/3 on a long path: status 0" test "$status" -eq 0
check "/proc/self/fd/3 on a long path: that file written" cmp -s "$long/out.wav" ref.wav
check "/proc/self/fd/3 on a long path: the short-named file untouched" \
  test "$(cat "$short")" = unrelated
rm -rf "$long" "$short"
# Standard input as the input: a regular file or a pipe; a pipe into a pipe is counted from
# the text kept of it.
"$program" /tf /dev/stdin /dev/stdout <in.txt 2>/dev/null | cmp -s - ref.wav
check "file on stdin into a pipe on stdout" test "${PIPESTATUS[0]}${PIPESTATUS[1]}" = 00
cat in.txt | "$program" /tf /dev/stdin /dev/stdout 2>/dev/null >piped.wav
check "pipe on stdin into a file on stdout" cmp -s piped.wav ref.wav
cat in.txt | "$program" /tf /dev/stdin /dev/stdout 2>err.log | cat >piped.wav
check "pipe on stdin into a pipe on stdout: status 0" test "${PIPESTATUS[1]}" -eq 0
check "pipe on stdin into a pipe on stdout: the same file" cmp -s piped.wav ref.wav
run /tf in.txt ""
check "empty output name: refused" says "Не указано имя выходного файла"
rm -f redirected.wav fd.wav piped.wav

# ---- Only a WAV file (or an empty one) is replaced --------------------------------------
# The two names swapped: the text file in the output's place is kept, and so is the WAV file.
cp in.txt notes.txt
cp ref.wav swapped.wav
run /tf swapped.wav notes.txt
check "names swapped: status 1" test "$status" -eq 1
check "names swapped: the whole reason" \
  grep -qxF "«notes.txt» — не файл WAV; он оставлен без изменений." err.log
check "names swapped: the text file unchanged" cmp -s notes.txt in.txt
check "names swapped: the WAV file unchanged" cmp -s swapped.wav ref.wav
env -u LC_ALL -u LC_MESSAGES LANGUAGE= LANG=en_US.UTF-8 "$program" /tf swapped.wav notes.txt \
  2>err.log
check "names swapped, in English: the whole reason" \
  grep -qxF "“notes.txt” is not a WAV file; it is left unchanged." err.log
: >empty.wav
run /tf in.txt empty.wav
check "an empty file is replaced" cmp -s empty.wav ref.wav
cp old.wav earlier.wav
run /tf in.txt earlier.wav
check "a WAV file is replaced" cmp -s earlier.wav ref.wav
rm -f notes.txt swapped.wav empty.wav earlier.wav

# ---- Standard output on a file: written through the descriptor, at its own offset ----------
printf 'LOG\n' >log.bin
"$program" /tf in.txt - >>log.bin 2>err.log
check "- >>log: the WAV file after the log" cmp -s log.bin <(printf 'LOG\n'; cat ref.wav)
cat in.txt | "$program" /tf - - >>log.bin 2>err.log
check "a pipe into - >>log: appended once more" \
  cmp -s log.bin <(printf 'LOG\n'; cat ref.wav ref.wav)
(echo header; "$program" /tf in.txt - 2>err.log) >after-header.bin
check "a header, then -: both" cmp -s after-header.bin <(echo header; cat ref.wav)
printf 'read only\n' >ro.bin
cp ro.bin ro.expected
"$program" /tf in.txt - 1<ro.bin 2>err.log
status=$?
check "- 1<ro.bin: status 1" test "$status" -eq 1
check "- 1<ro.bin: the reason" says "Стандартный вывод открыт только для чтения"
check "- 1<ro.bin: the file untouched" cmp -s ro.bin ro.expected
# 100 KB of numbers with a bad byte at their end, into a file opened for reading and writing.
python3 -c 'print("1 " * 50000 + "x")' >bad.txt
head -c 150000 /dev/urandom >keep.bin
cp keep.bin keep.expected
"$program" /tf bad.txt - 1<>keep.bin 2>err.log
status=$?
check "- 1<>keep.bin with a bad byte: status 1" test "$status" -eq 1
check "- 1<>keep.bin with a bad byte: the reason" says "Недопустимый символ 0x78"
check "- 1<>keep.bin with a bad byte: not a byte written" cmp -s keep.bin keep.expected
"$program" /tf in.txt - 1<>keep.bin 2>err.log
check "- 1<>keep.bin: exactly the WAV file" cmp -s keep.bin ref.wav
rm -f log.bin after-header.bin ro.bin ro.expected bad.txt keep.bin keep.expected

# ---- Another user's links in a shared sticky folder ---------------------------------------
as_other() { setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; }
check "two users: root runs this test and setpriv works" as_other true
mkdir shared
chmod 1777 shared
printf 'RIFF....WAVE private\n' >secret.wav
cp secret.wav secret.expected
chmod 600 secret.wav
as_other ln -s "$scratch/secret.wav" shared/planted.wav
run /tf in.txt shared/planted.wav
check "other user's link to root's file: status 1" test "$status" -eq 1
check "other user's link: the reason names the link" says "Символическая ссылка «shared/planted.wav»"
check "other user's link: root's file untouched" cmp -s secret.wav secret.expected
check "other user's link: still a link" test -L shared/planted.wav
as_other ln -s "$scratch/created.wav" shared/dangling.wav
run /tf in.txt shared/dangling.wav
check "other user's dangling link: status 1" test "$status" -eq 1
check "other user's dangling link: nothing created" test ! -e created.wav
ln -s ../secret.wav shared/mine.wav
run /tf in.txt shared/mine.wav
check "own link in the shared folder: followed" cmp -s secret.wav ref.wav
check "own link in the shared folder: the link stays" test -L shared/mine.wav
check "own link in the shared folder: the file stays private" test "$(stat -c %a secret.wav)" = 600
as_other sh -c 'printf RIFF....WAVE >shared/theirs.wav && ln -s theirs.wav shared/their-link.wav'
as_other "$program" /tf in.txt shared/their-link.wav >out.log 2>err.log
check "the other user follows their own link" cmp -s shared/theirs.wav ref.wav
# A read-only file of an ordinary user is refused, as opening it for writing is.
as_other sh -c 'printf old >shared/ro.wav && chmod 444 shared/ro.wav'
as_other "$program" /tf in.txt shared/ro.wav >out.log 2>err.log
status=$?
check "read-only file, ordinary user: status 1" test "$status" -eq 1
check "read-only file, ordinary user: the reason" says "нет прав доступа"
check "read-only file, ordinary user: kept" grep -qx old shared/ro.wav
# Another user's FIFO and file there are not written, whatever the kernel's settings
# (fs.protected_fifos, fs.protected_regular) would allow; a reader waits on the FIFO.
as_other mkfifo shared/their.fifo
timeout 20 cat shared/their.fifo >fifo.got &
reader=$!
sleep 0.2  # the reader is waiting in its open
run /tf in.txt shared/their.fifo
check "other user's FIFO: status 1" test "$status" -eq 1
check "other user's FIFO: the reason" says "принадлежит другому пользователю"
timeout 5 sh -c ': >shared/their.fifo'  # lets a reader still waiting go
wait "$reader"
check "other user's FIFO: the reader got nothing" test ! -s fifo.got
as_other sh -c 'printf RIFF....WAVE-theirs >shared/private.wav && chmod 600 shared/private.wav'
run /tf in.txt shared/private.wav
check "other user's private file: status 1" test "$status" -eq 1
check "other user's private file: the reason" says "«shared/private.wav» лежит в общей папке"
check "other user's private file: kept" test "$(cat shared/private.wav)" = RIFF....WAVE-theirs
check "other user's private file: still theirs" test "$(stat -c %U shared/private.wav)" = nobody
as_other "$program" /tf in.txt shared/private.wav >out.log 2>err.log
check "the other user replaces their own file" cmp -s shared/private.wav ref.wav
check "shared folder: no temporary file" test -z "$(ls -A shared | grep -v '\.wav$\|\.fifo$')"
# In a shared folder of the other user, their file is the folder owner's: written.
mkdir theirs
chmod 1777 theirs
chown nobody:nogroup theirs
as_other sh -c 'printf RIFF....WAVE-theirs >theirs/owner.wav && chmod 600 theirs/owner.wav'
run /tf in.txt theirs/owner.wav
check "the folder owner's file: replaced" cmp -s theirs/owner.wav ref.wav
check "the folder owner's file: still theirs" test "$(stat -c %U theirs/owner.wav)" = nobody
rm -rf shared theirs secret.wav secret.expected fifo.got

# ---- A replaced file's ACL and attributes; a file with other names --------------------------
printf RIFF....WAVE-old >acl.wav
chmod 644 acl.wav
setfacl -m u:nobody:--- acl.wav  # everyone may read it but nobody
setfattr -n user.origin -v "recorded here" acl.wav
acl_before=$(getfacl -c acl.wav)
check "ACL: the other user cannot read the old file" bash -c '! setpriv --reuid=nobody --regid=nogroup --clear-groups cat acl.wav >/dev/null 2>&1'
run /tf in.txt acl.wav
check "ACL: replaced" cmp -s acl.wav ref.wav
check "ACL: the same entries" test "$(getfacl -c acl.wav)" = "$acl_before"
check "ACL: the other user still cannot read it" bash -c '! setpriv --reuid=nobody --regid=nogroup --clear-groups cat acl.wav >/dev/null 2>&1'
check "attributes: kept" test "$(getfattr --only-values -n user.origin acl.wav)" = "recorded here"
printf RIFF....WAVE-old >linked.wav
ln linked.wav second-name.wav
run /tf in.txt linked.wav
check "a file with two names: status 1" test "$status" -eq 1
check "a file with two names: the reason" says "жёсткие ссылки"
check "a file with two names: both kept, still one file" \
  test "$(cat second-name.wav)$(stat -c %h linked.wav)" = RIFF....WAVE-old2
rm -f acl.wav linked.wav second-name.wav

# ---- A folder with a default ACL and a tight umask: what any new file there gets ------------
mkdir team
setfacl -d -m u:nobody:rw,o::- team
(umask 077; "$program" /tf in.txt team/made.wav >out.log 2>err.log; touch team/touched)
check "default ACL, umask 077: the ACL a new file gets" \
  test "$(getfacl -c team/made.wav)" = "$(getfacl -c team/touched)"
check "default ACL, umask 077: the named user reads it" \
  setpriv --reuid=nobody --regid=nogroup --clear-groups cmp -s team/made.wav ref.wav
rm -rf team

# ---- A name holding control characters, shown on a terminal ------------------------------
name=$'a\e[31mb.wav'
# script runs its command with $SHELL, which may be any sh: the names reach it through the
# environment, never through quoting.
QUOVEL_PROGRAM=$program QUOVEL_NAME=$name \
  script -qec '"$QUOVEL_PROGRAM" /tf in.txt "$QUOVEL_NAME"' /dev/null >tty.log 2>&1
check "terminal: the conversion ran" cmp -s "$name" ref.wav
check "terminal: the escape sequence shown escaped" grep -qF 'a\x1B[31mb.wav' tty.log
check "terminal: no raw escape byte" bash -c '! grep -qF -- "$1" tty.log' _ $'\e'
"$program" /tf in.txt "$name" >out.log 2>&1
check "not a terminal: the name as given" grep -qF "$name" out.log
rm -f "$name" tty.log
# Any terminal is refused, whatever name reaches it.
for name in /dev/fd/1 /proc/self/fd/2 /dev/tty '$(tty)'; do
  QUOVEL_PROGRAM=$program script -qec "\"\$QUOVEL_PROGRAM\" /tf in.txt $name" /dev/null \
    >tty.log 2>&1
  status=$?
  check "terminal as $name: status 1" test "$status" -eq 1
  check "terminal as $name: the reason" grep -q "это терминал" tty.log
  check "terminal as $name: no RIFF bytes" test "$(grep -c RIFF tty.log)" = 0
done
rm -f tty.log

# ---- A tight address-space limit -----------------------------------------------------------
yes '100 200 50 7' | head -c 100000000 >big.txt
echo >>big.txt
"$program" /tf big.txt bigref.wav >/dev/null 2>&1
if [ "$sanitized" = sanitized ]; then
  echo "not run: ulimit -v (AddressSanitizer reserves terabytes of address space at start)"
else
  cp old.wav out.wav
  (ulimit -v 13000; exec "$program" /tf big.txt out.wav >out.log 2>err.log)
  status=$?
  check "ulimit -v 13000: converted, or refused with status 1" test "$status" -le 1
  if [ "$status" -eq 1 ]; then
    check "ulimit -v 13000: the reason" says "Не хватает памяти"
    check "ulimit -v 13000: old output kept" cmp -s out.wav old.wav
  else
    check "ulimit -v 13000: the whole file" cmp -s out.wav bigref.wav
  fi
fi

# ---- Killed at random moments of a conversion of 100 MB ----------------------------------
# SIGKILL, SIGINT and SIGTERM in turn, some rounds with an old output, some with none. After
# each the output is the old file or the complete new one, and nothing else is in the folder.
took=0  # the shortest of three conversions, in microseconds: a kill within it finds one running
for try in 1 2 3; do
  start=$(date +%s%N)
  "$program" /tf big.txt timed.wav >/dev/null 2>&1
  t=$((($(date +%s%N) - start) / 1000))
  [ "$took" -eq 0 ] || [ "$t" -lt "$took" ] && took=$t
done
rm -f timed.wav
# Rounds go on until 50 runs were killed while converting (at most 150 rounds). A busy machine
# changes how long a run takes: a round whose run finished before the signal shortens the wait
# of the next ones, so that the kills keep landing inside conversions.
wanted=50 limit=150
rounds=0 killed=0 finished=0 leftovers=0 intact=0 left=""
signals=(KILL INT TERM)
while [ "$killed" -lt "$wanted" ] && [ "$rounds" -lt "$limit" ]; do
  rounds=$((rounds + 1))
  if [ $((rounds % 4)) -eq 0 ]; then rm -f out.wav; else cp old.wav out.wav; fi
  # A shell starts a background job with SIGINT ignored; the run gets the default action back,
  # as a program started from a terminal has it.
  env --default-signal=INT "$program" /tf big.txt out.wav >/dev/null 2>&1 &
  pid=$!
  sleep "$(awk -v t="$took" -v r="$RANDOM" 'BEGIN { printf "%.6f", t * r / 32768 / 1e6 }')"
  kill -s "${signals[$((rounds % 3))]}" "$pid" 2>/dev/null
  { wait "$pid"; } 2>/dev/null  # no "Killed" line from the shell
  if [ $? -gt 128 ]; then
    killed=$((killed + 1))
  else
    finished=$((finished + 1))
    took=$((took * 9 / 10))
  fi
  if [ ! -e out.wav ] || cmp -s out.wav old.wav || cmp -s out.wav bigref.wav; then
    intact=$((intact + 1))
  fi
  only big.txt bigref.wav in.txt old.wav ref.wav out.wav err.log out.log ||
    only big.txt bigref.wav in.txt old.wav ref.wav err.log out.log || {
    leftovers=$((leftovers + 1))
    left="$left round $rounds (SIG${signals[$((rounds % 3))]}):"
    for f in .[!.]* ..?* *; do  # every name, whatever bytes it holds
      [ -e "$f" ] || [ -L "$f" ] || continue
      case $f in big.txt | bigref.wav | in.txt | old.wav | ref.wav | out.wav | *.log) continue ;; esac
      left="$left $(printf '%q' "$f")"
      rm -f -- "$f"
    done
    left="$left;"
  }
done
echo "kill loop: $rounds rounds, $killed killed during the conversion, $finished finished first," \
  "$leftovers left a file behind, $intact outputs intact${left:+; left:$left}"
check "kill loop: $wanted runs killed during the conversion" test "$killed" -ge "$wanted"
check "kill loop: no file left behind" test "$leftovers" -eq 0
check "kill loop: every output the old or the complete new file" test "$intact" -eq "$rounds"

finish
