#!/usr/bin/env bash
# The real program under Xvfb in interactive mode: a screenshot of the whole screen checked
# against the window's design (its size and place, Label2's navy, Label1's black while it asks
# for a choice). Optionally keeps the window's picture; LOCALE (en_US.UTF-8) shows the window in
# that locale's language. Then a conversion with a warning: the warning line in sight on its
# pale yellow; optionally keeps that picture too.
# Usage: screenshot_test.sh PROGRAM [SAVE_PNG|-] [LOCALE|-] [SAVE_WARNING_PNG]
# Runs itself again inside xvfb-run when there is no X display of its own.
set -u
. "$(dirname "$0")/check.sh"
if [ "${QUOVEL_IN_XVFB:-}" != 1 ]; then
  command -v xvfb-run >/dev/null || { echo "FAILED: xvfb-run not installed (scripts/deps.sh test)"; exit 1; }
  # A white root window, so that the window is the only thing on the screen that is not white.
  QUOVEL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 800x600x24 -wr $xvfb_options" "$0" "$@"
fi
program=$(readlink -f "$1")
save=
[ "${2:--}" = - ] || save=$(readlink -f "$2")
locale_vars=()
[ "${3:--}" = - ] || locale_vars=(LC_ALL="$3" LANGUAGE=)
save_warning=${4:+$(readlink -f "$4")}
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
scratch=$(mktemp -d)
cd "$scratch"
printf '128 160 188 207 214 207 188 160\n' >in.txt

# The share of pixels of colour HEX in a rectangle W H X Y of shot.png, in percent.
share() {
  convert shot.png -crop "$2x$3+$4+$5" +repage -format %c histogram:info:- |
    awk -v hex="$1" -v total=$(($2 * $3)) '
      { n = $1; sub(":", "", n); if (index(toupper($0), toupper(hex))) found += n }
      END { printf "%d\n", 100 * found / total }'
}

env "${locale_vars[@]}" "$program" in.txt out.wav >program.log 2>&1 &
pid=$!
trap 'kill "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT

# Window at 220, 132 (no window manager, so no frame); client area 415 x 223.
left=220 top=132 width=415 height=223
shown=0
for _ in $(seq 100); do
  if import -window root shot.png 2>/dev/null &&
     [ "$(share "#000080" 10 10 $((left + 8)) $((top + 53)))" -ge 50 ]; then
    shown=1
    break
  fi
  sleep 0.2
done
check "the window appears" test "$shown" -eq 1
if [ "$shown" -eq 1 ]; then
  sleep 0.5  # let the first paint settle
  import -window root shot.png
  check "the window is the only thing on the screen: 415x223 at 220,132" \
    test "$(convert shot.png -trim -format '%wx%h%O' info:)" = "${width}x${height}+${left}+${top}"
  navy=$(share "#000080" 401 33 $((left + 8)) $((top + 53)))
  check "Label2 is navy ($navy% of its pixels)" test "$navy" -ge 60
  black=$(share "#000000" 297 89 $((left + 48)) $((top + 88)))
  check "Label1 asks on black ($black% of its pixels)" test "$black" -ge 60
  check "Label1's bottom-left corner is black" \
    test "$(convert shot.png -format '%[hex:p{'$((left + 50))','$((top + 175))'}]' info:)" = 000000
  if [ -n "$save" ]; then
    convert shot.png -crop "${width}x${height}+${left}+${top}" +repage -strip "$save" &&
      echo "saved the window's picture to $save"
  fi
fi
check "the program is still running (interactive mode waits)" kill -0 "$pid"
kill "$pid"
wait "$pid" 2>/dev/null

# Numbers wider than the 8-bit values of a 16-bit quality: the warning line, pale yellow
# across the window's width under the status, and the fix beside End.
printf '1000\n200\n700\n' >wide.txt
env "${locale_vars[@]}" "$program" /16 wide.txt wide.wav >program.log 2>&1 &
pid=$!
warned=0
for _ in $(seq 100); do
  if import -window root shot.png 2>/dev/null &&
     [ "$(share "#FFF4C8" 401 30 $((left + 8)) $((top + 150)))" -ge 50 ]; then
    warned=1
    break
  fi
  sleep 0.2
done
check "the warning line is in sight" test "$warned" -eq 1
if [ "$warned" -eq 1 ] && [ -n "$save_warning" ]; then
  sleep 0.5
  import -window root shot.png
  convert shot.png -crop "${width}x${height}+${left}+${top}" +repage -strip "$save_warning" &&
    echo "saved the warned window's picture to $save_warning"
fi

finish
