#!/usr/bin/env bash
# The real program started with standard input, output or error closed, on a real X server
# (Xvfb) and on the console: it must finish as it would with them open, its report going
# nowhere rather than into the X connection or a file it opened, and a WAV file for the closed
# standard output must be refused rather than written into nothing.
# Usage: closed_streams_test.sh PROGRAM
# Runs itself again inside xvfb-run when there is no X display of its own.
set -u
. "$(dirname "$0")/check.sh"
if [ "${QUOVEL_IN_XVFB:-}" != 1 ]; then
  command -v xvfb-run >/dev/null || { echo "FAILED: xvfb-run not installed (scripts/deps.sh test)"; exit 1; }
  QUOVEL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 $xvfb_options" "$0" "$@"
fi
program=$(readlink -f "$1")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cd "$scratch"
export HOME=$scratch PULSE_SERVER=unix:$scratch/no-sound-server
printf '1 2 3 4\n' >in.txt
check "an X display to start on" test -n "${DISPLAY:-}"

# CLOSING NAME: the conversion with the descriptors CLOSING closes; a hang ends at the limit
# (status 124).
convert_closed() {
  local closing=$1 name=$2
  rm -f "$name"
  case $closing in
    out) timeout 30 "$program" /tf /close in.txt "$name" >&- 2>err.log ;;
    err) timeout 30 "$program" /tf /close in.txt "$name" 2>&- >out.log ;;
    both) timeout 30 "$program" /tf /close in.txt "$name" >&- 2>&- ;;
    all) timeout 30 "$program" /tf /close in.txt "$name" <&- >&- 2>&- ;;
  esac
  status=$?
}
for closing in out err both all; do
  convert_closed "$closing" "$closing.wav"
  check "window, closed ($closing): finishes with status 0 (status $status)" test "$status" -eq 0
  check "window, closed ($closing): the WAV file is whole" \
    test "$(stat -c %s "$closing.wav" 2>/dev/null)" = 50
  check "window, closed ($closing): its bytes are the samples, no report among them" \
    cmp -s <(tail -c 4 "$closing.wav") <(printf '\001\002\003\004')
done

# The WAV file for a closed standard output, the text for a closed standard input: refused
# with the reason, nothing claimed.
for output in - /dev/stdout /dev/fd/1; do
  timeout 30 "$program" /tf /close in.txt "$output" >&- 2>err.log
  status=$?
  check "window, $output with standard output closed: status 1 (status $status)" test "$status" -eq 1
  check "window, $output with standard output closed: the reason" \
    grep -q "Стандартный вывод закрыт: выходному файлу «$output» некуда писать." err.log
  timeout 30 env -u DISPLAY "$program" /tf in.txt "$output" >&- 2>err.log
  status=$?
  check "console, $output with standard output closed: status 1 (status $status)" test "$status" -eq 1
  check "console, $output with standard output closed: the reason" \
    grep -q "Стандартный вывод закрыт: выходному файлу «$output» некуда писать." err.log
done
timeout 30 "$program" /tf /close /dev/stdin stdin.wav <&- 2>err.log
status=$?
check "window, /dev/stdin with standard input closed: status 1 (status $status)" test "$status" -eq 1
check "window, /dev/stdin with standard input closed: the reason" \
  grep -q "Стандартный ввод закрыт: входному файлу «/dev/stdin» неоткуда взяться." err.log
check "window, /dev/stdin with standard input closed: nothing written" test ! -e stdin.wav

# The console path the same way.
rm -f console.wav
timeout 30 env -u DISPLAY "$program" /tf in.txt console.wav >&- 2>&-
status=$?
check "console, closed output and error: status 0 (status $status)" test "$status" -eq 0
check "console, closed output and error: the WAV file is whole" \
  test "$(stat -c %s console.wav 2>/dev/null)" = 50

finish
