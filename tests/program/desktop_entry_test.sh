#!/usr/bin/env bash
# The desktop entry end to end, as a file manager's "Open with" runs it: its Exec line with a
# real text file put in for %f, the real program on a virtual X screen (xvfb-run), driven with
# real key presses and clicks (xdotool): choose 44100 Hz, stereo, 16 bit, press Start, accept
# the offered name in the save dialog, and find the WAV file beside the text file.
# Usage: desktop_entry_test.sh PROGRAM SOURCE_DIR
# Runs itself again inside xvfb-run when there is no X display of its own.
set -u
. "$(dirname "$0")/check.sh"
if [ "${QUOVEL_IN_XVFB:-}" != 1 ]; then
  for tool in xvfb-run xdotool desktop-file-validate; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool not installed (scripts/deps.sh test)"; exit 1; }
  done
  QUOVEL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 800x600x24 $xvfb_options" "$0" "$@"
fi
# Every xdotool call has a time limit: "--sync" waits for an event that a busy or
# window-manager-less server may never send.
xdotool() { timeout 30 xdotool "$@"; }
program=$(readlink -f "$1")
entry=$2/data/quovel.desktop
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
scratch=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$scratch"' EXIT
# A home of the test's own: the window keeps its last folder there, the dialog its state.
export HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$scratch/bin" "$scratch/мои данные"
# The launcher finds the program by its name on the PATH.
ln -s "$program" "$scratch/bin/quovel"
export PATH=$scratch/bin:$PATH
text="$scratch/мои данные/отсчёты 1.txt"
wav="$scratch/мои данные/отсчёты 1.wav"
printf '1 2 3 4 5 6 7 8 9 10 11 12\n' >"$text"

check "the desktop entry is valid" desktop-file-validate "$entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
check "the entry runs quovel with one file (%f)" test "$exec_line" = "quovel %f"

# The Exec line split into words as a launcher splits it (it has no quoting), %f replaced by
# the file as one argument.
read -r -a words <<<"$exec_line"
command=()
for word in "${words[@]}"; do
  [ "$word" = %f ] && command+=("$text") || command+=("$word")
done
cd "$scratch"
"${command[@]}" >program.log 2>&1 &
pid=$!

# Waits up to ten seconds for a visible window whose title matches NAME; prints its id.
window_named() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

main=$(window_named '^Quovel 0\.3$')
check "the window appears" test -n "$main"
if [ -n "$main" ]; then
  # No window manager: the test gives the window the keyboard itself.
  xdotool windowfocus --sync "$main"
  sleep 0.3
  # The focus starts on the end button; Tab leads to the help button, then the three lists.
  xdotool key --delay 60 Tab Tab Down Down Down Tab Down Tab Down
  # Start, clicked with the mouse.
  eval "$(xdotool getwindowgeometry --shell "$main")"
  xdotool mousemove $((X + 86 + 43)) $((Y + 184 + 16)) click 1
  dialog=$(window_named 'Сохранить звуковой файл WAV')
  check "Start asks only where to save" test -n "$dialog"
  check "no dialog asks for the text file" \
    test -z "$(xdotool search --onlyvisible --name 'Выберите текстовый файл' 2>/dev/null)"
  if [ -n "$dialog" ]; then
    xdotool windowfocus --sync "$dialog"
    sleep 0.5
    xdotool key Return  # the offered name
  fi
  for _ in $(seq 300); do
    [ -s "$wav" ] && break
    sleep 0.2
  done
  check "the WAV file is beside the text file, named after it" test -f "$wav"
  if [ -f "$wav" ]; then
    header=$(od -An -tu2 -j22 -N2 "$wav" | tr -d ' ')/$(od -An -tu4 -j24 -N4 "$wav" | tr -d ' ')
    header=$header/$(od -An -tu2 -j34 -N2 "$wav" | tr -d ' ')
    check "stereo, 44100 Hz, 16 bit: $header" test "$header" = 2/44100/16
    check "12 numbers: 46 + 12 bytes" test "$(stat -c %s "$wav")" -eq 58
  fi
  check "the folder used is kept for the next run" \
    grep -qF "$scratch/мои данные" "$XDG_CONFIG_HOME/Quovel/quovel.conf"
  # The end button, clicked: the program ends with 0.
  xdotool windowfocus --sync "$main" 2>/dev/null
  xdotool mousemove $((X + 212 + 44)) $((Y + 184 + 16)) click 1
  for _ in $(seq 300); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
fi
if kill -0 "$pid" 2>/dev/null; then
  check "the end button ends the program" false
else
  wait "$pid"
  check "the end button ends the program, exit status 0" test $? -eq 0
fi
pid=
[ "$failures" -eq 0 ] || { echo "--- program output"; cat "$scratch/program.log"; }
finish
