#!/usr/bin/env bash
# The README's pictures of the window's Values choice, in Russian and in English: the real
# program under Xvfb (real fonts, no window manager), driven by real input events (xdotool).
#   window-values[-en].png   interactive mode with the command line's values preselected: the
#                            Values button, the values under the credit line
#   values-dialog[-en].png   the Values dialog, opened by a click on that button
#   preview-csv[-en].png     the preview of a CSV file of 10-bit readings converted in stereo
# Usage: scripts/screenshots.sh PROGRAM [FOLDER]   (FOLDER: docs, beside this script's parent)
# Needs scripts/deps.sh test (xvfb, xdotool, imagemagick, the fonts and the locales).
set -euo pipefail
if [ "${QUOVEL_IN_XVFB:-}" != 1 ]; then
  for tool in xvfb-run xdotool import convert; do
    command -v "$tool" >/dev/null || { echo "screenshots: $tool is missing (scripts/deps.sh test)" >&2; exit 1; }
  done
  # No reset when the server's last client leaves: a program connecting during one is refused.
  QUOVEL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -noreset -nolisten tcp" "$0" "$@"
fi
[ $# -ge 1 ] || { echo "usage: $0 PROGRAM [FOLDER]" >&2; exit 2; }
program=$(readlink -f "$1")
folder=$(readlink -f "${2:-$(dirname "$0")/../docs}")
mkdir -p "$folder"
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
scratch=$(mktemp -d)
pid=""
trap '[ -z "$pid" ] || kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
cd "$scratch"
# A settings folder of this run's: nothing kept from the user's own runs.
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_RUNTIME_DIR=$scratch/runtime
export PULSE_SERVER=unix:$scratch/no-sound-server
mkdir -m 700 runtime

# A logger's CSV: a header, then time and two 10-bit readings, a fading 440 Hz tone on the
# left and a rising 660 Hz one on the right; a second at 8000 Hz.
awk 'BEGIN { pi = atan2(0, -1); print "time,left,right"
  for (i = 0; i < 8000; i++) {
    fade = exp(-i / 3000)
    printf "%d,%d,%d\n", i, 512 + 500 * fade * sin(2 * pi * 440 * i / 8000),
                         512 + 300 * (1 - fade) * sin(2 * pi * 660 * i / 8000)
  }
}' >logger.csv

xdotool() { timeout 10 xdotool "$@"; }
# The id of the first visible window whose name matches PATTERN, waiting up to 10 s.
find_window() {
  local id
  for _ in $(seq 50); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
  echo "screenshots: no window named $1" >&2
  exit 1
}
# Saves window ID's picture as NAME in the folder, small.
save() {
  sleep 1  # the first paint, and the peaks of a preview
  import -window "$1" shot.png
  convert shot.png -strip -define png:compression-level=9 "$folder/$2"
  echo "saved $folder/$2"
}
stop() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

for language in ru en; do
  suffix="" locale=(LANGUAGE=)
  [ "$language" = ru ] || { suffix=-en; locale=(LC_ALL=en_US.UTF-8 LANGUAGE=); }
  [ "$language" = ru ] && locale=(LC_ALL=ru_RU.UTF-8 LANGUAGE=)
  values_title=Значения listening='^Прослушивание: '
  [ "$language" = ru ] || { values_title=Values listening='^Listening: '; }

  # Interactive mode, the command line's values preselected; then the Values dialog.
  env "${locale[@]}" "$program" /in:u10 /col:2,3 logger.csv out.wav >program.log 2>&1 &
  pid=$!
  main=$(find_window '^Quovel 0\.3$')
  save "$main" "window-values$suffix.png"
  # The Values button: 8, 184, 72 x 32 in the window at 220, 132.
  xdotool mousemove --sync 10 10
  xdotool mousemove --sync $((220 + 44)) $((132 + 200)) click 1
  dialog=$(find_window "^$values_title\$")
  save "$dialog" "values-dialog$suffix.png"
  stop

  # Command-line mode, converted at once; the context menu's second item shows the waveform.
  env "${locale[@]}" "$program" /8k /stereo /16 /in:u10 /col:2,3 logger.csv out.wav \
    >program.log 2>&1 &
  pid=$!
  main=$(find_window '^Quovel 0\.3$')
  xdotool mousemove --sync 10 10
  xdotool mousemove --sync 300 250 click 3
  sleep 0.5
  xdotool key Down Down Return
  preview=$(find_window "$listening")
  save "$preview" "preview-csv$suffix.png"
  stop
done
