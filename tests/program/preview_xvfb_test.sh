#!/usr/bin/env bash
# The real program under Xvfb, driven by real input events (xdotool): before any conversion
# Ctrl+P and the context menu open nothing; after a command-line conversion (without /close)
# Ctrl+P opens the preview window and Esc closes it, the context menu's "Показать форму
# волны" opens it again, with the waveform drawn, and its "Открыть папку" hands the output's
# folder to the desktop (xdg-open, which finds the folder handler this test registers). With
# /close the program ends by itself.
# Zoomed in by the real keys (End, then + seven times), the picture changes. Optionally keeps
# the preview window's pictures, whole and zoomed in.
# Usage: preview_xvfb_test.sh PROGRAM [SAVE_PNG [SAVE_ZOOMED_PNG]]
# Runs itself again inside xvfb-run when there is no X display of its own.
set -u
. "$(dirname "$0")/check.sh"
if [ "${QUOVEL_IN_XVFB:-}" != 1 ]; then
  for tool in xvfb-run xdotool import xdg-open; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool not installed (scripts/deps.sh test)"; exit 1; }
  done
  QUOVEL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 -wr $xvfb_options" "$0" "$@"
fi
# Every xdotool call has a time limit: "--sync" waits for an event that a busy or
# window-manager-less server may never send.
xdotool() { timeout 30 xdotool "$@"; }
program=$(readlink -f "$1")
save=${2:+$(readlink -f "$2")}
save_zoomed=${3:+$(readlink -f "$3")}
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
scratch=$(mktemp -d)
cd "$scratch"
# No sound server: the preview says so, and nothing starts one.
export PULSE_SERVER=unix:$scratch/no-sound-server HOME=$scratch
pid=""
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; wait 2>/dev/null; rm -rf "$scratch"' EXIT

# The desktop's handler for folders, as a file manager registers itself: a desktop entry for
# inode/directory, made the default in mimeapps.list; it writes down each folder it is given.
unset XDG_CURRENT_DESKTOP XDG_DATA_HOME XDG_CONFIG_HOME DESKTOP_SESSION
mkdir -p .local/share/applications .config
cat >record-folder <<HANDLER
#!/bin/sh
printf '%s\\n' "\$1" >>"$scratch/opened.txt"
HANDLER
chmod +x record-folder
cat >.local/share/applications/record-folder.desktop <<ENTRY
[Desktop Entry]
Type=Application
Name=Record folder
Exec=$scratch/record-folder %f
MimeType=inode/directory;
NoDisplay=true
ENTRY
printf '[Default Applications]\ninode/directory=record-folder.desktop\n' >.config/mimeapps.list

# Two seconds of stereo 16-bit sound: a fading 440 Hz tone on the left, 660 Hz on the right.
awk 'BEGIN {
  pi = atan2(0, -1)
  for (i = 0; i < 88200; i++) {
    fade = exp(-i / 30000)
    printf "%d %d\n", 26000 * fade * sin(2 * pi * 440 * i / 44100),
                      12000 * (1 - fade) * sin(2 * pi * 660 * i / 44100)
  }
}' >in.txt

# The id of the first window whose name matches PATTERN, waiting up to 10 s ("" if none).
find_window() {
  local id
  for _ in $(seq 300); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -1)
    [ -n "$id" ] && { echo "$id"; return; }
    sleep 0.2
  done
}
gone() {
  for _ in $(seq 150); do
    [ -z "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ] && return 0
    sleep 0.2
  done
  return 1
}
# Where a window does not appear: whether the program still runs, what it said, and the
# windows there are.
said_why() {
  if kill -0 "$pid" 2>/dev/null; then
    echo "  the program is running"
  else
    wait "$pid"
    echo "  the program ended with status $?"
  fi
  sed 's/^/  program: /' program.log
  xdotool search --name . getwindowname %@ 2>/dev/null | sed 's/^/  window: /'
}
# A right click on the main window's status label (the window is at 220, 132). The pointer
# first leaves the spot: "mousemove --sync" to where it already is waits for a motion that
# never comes.
context_menu() {
  xdotool mousemove --sync 10 10
  xdotool mousemove --sync 300 250 click 3
  sleep 0.5
}

# Interactive mode, nothing converted yet: the shortcut and the menu's items do nothing.
"$program" in.txt out.wav >program.log 2>&1 &
pid=$!
main=$(find_window '^Quovel 0\.3$')
check "the main window appears" test -n "$main"
[ -n "$main" ] || said_why
xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key ctrl+p
context_menu
xdotool key Down Return
sleep 1
check "before a conversion, Ctrl+P and the menu open no preview" \
  test -z "$(xdotool search --onlyvisible --name 'out\.wav' 2>/dev/null)"
kill "$pid"
wait "$pid" 2>/dev/null
pid=""

# Command-line mode without /close: the file just written, in a folder whose name has a space
# and Cyrillic letters.
mkdir "звук и папка"
"$program" /cd /int16 in.txt "звук и папка/out.wav" >program.log 2>&1 &
pid=$!
main=$(find_window '^Quovel 0\.3$')
check "the main window appears after the conversion" test -n "$main"
[ -n "$main" ] || said_why
check "the file was written" test -s "звук и папка/out.wav"
xdotool windowfocus --sync "$main" 2>/dev/null
xdotool key ctrl+p
preview=$(find_window 'out\.wav$')
check "Ctrl+P opens the preview window" test -n "$preview"
check "its title names the file" \
  test "$(xdotool getwindowname "$preview" 2>/dev/null)" = "Прослушивание: out.wav"
if [ -n "$preview" ]; then
  xdotool windowfocus --sync "$preview" 2>/dev/null
  xdotool key Escape
  check "Esc closes it" gone 'out\.wav$'
fi
check "the program is still running" kill -0 "$pid"

context_menu
xdotool key Down Down Return  # the second item
preview=$(find_window 'out\.wav$')
check "the context menu's \"Показать форму волны\" opens the preview window" test -n "$preview"
if [ -n "$preview" ]; then
  sleep 1  # the peaks, then the paint
  import -window "$preview" preview.png
  navy=$(convert preview.png -fill white +opaque "#000080" -fill black -opaque "#000080" \
    -format '%[fx:100*(1-mean)]' info:)
  check "the waveform is drawn ($navy% of the window in the wave's colour)" \
    awk -v n="$navy" 'BEGIN { exit !(n >= 5) }'
  if [ -n "$save" ]; then
    convert preview.png -strip "$save" && echo "saved the preview window's picture to $save"
  fi
  # The cursor to the end, and seven times twice as near around it: the last 1/128 of the
  # file, about two pixel columns a sample; the pointer over the left lane for the readout.
  xdotool windowfocus --sync "$preview" 2>/dev/null
  xdotool key End plus plus plus plus plus plus plus
  xdotool mousemove --window "$preview" 400 100
  whole=$(convert preview.png rgb:- | md5sum)
  zoomed=""
  for _ in $(seq 300); do  # until the picture changes
    import -window "$preview" zoomed.png
    [ "$(convert zoomed.png rgb:- | md5sum)" != "$whole" ] && { zoomed=yes; break; }
    sleep 0.1
  done
  check "End and + zoom in on the end of the file (the picture changed)" test -n "$zoomed"
  if [ -n "$save_zoomed" ]; then
    sleep 0.5  # the samples in view, then the paint
    import -window "$preview" zoomed.png
    convert zoomed.png -strip "$save_zoomed" &&
      echo "saved the zoomed preview window's picture to $save_zoomed"
  fi
fi
check "the program is still running" kill -0 "$pid"

if [ -n "$preview" ]; then
  xdotool windowfocus --sync "$preview" 2>/dev/null
  xdotool key Escape
  check "Esc closes it again" gone 'out\.wav$'
fi
xdotool windowfocus --sync "$main" 2>/dev/null
context_menu
xdotool key Down Down Down Return  # the third item
for _ in $(seq 300); do
  [ -s opened.txt ] && break
  sleep 0.2
done
check "the context menu's \"Открыть папку\" hands the output's folder to the desktop" \
  test "$(cat opened.txt 2>/dev/null)" = "$scratch/звук и папка"
[ "$(cat opened.txt 2>/dev/null)" = "$scratch/звук и папка" ] || {
  echo "the handler was given: $(cat opened.txt 2>/dev/null || echo nothing)"
  sed 's/^/  program: /' program.log
}
check "the program is still running" kill -0 "$pid"
kill "$pid"
wait "$pid" 2>/dev/null
pid=""

# With /close the program converts and ends by itself: nothing to open.
timeout 60 "$program" /cd /int16 /close in.txt out2.wav >program.log 2>&1
check "with /close the program ends by itself with status 0" test $? -eq 0

finish
