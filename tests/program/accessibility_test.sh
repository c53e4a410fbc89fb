#!/usr/bin/env bash
# The real program under Xvfb as a screen reader meets it: the test starts its own session
# bus, the accessibility bus and its registry, and reads the program's tree through AT-SPI
# (accessible_tree.py): every control's role, name, description and whether it takes the
# focus; the Values dialog opened by its button's accessible action, a dialog whose controls
# each have a name; the status bar announcing the report of a conversion started by the Start button's
# accessible action; Shift+F10 opening the context menu; the preview window with its Play
# button taking the focus and its waveform named and described.
# Usage: accessibility_test.sh PROGRAM
# Runs itself again inside xvfb-run when there is no X display of its own.
set -u
. "$(dirname "$0")/check.sh"
here=$(cd "$(dirname "$0")" && pwd)
launcher=/usr/libexec/at-spi-bus-launcher
registry=/usr/libexec/at-spi2-registryd
if [ "${QUOVEL_IN_XVFB:-}" != 1 ]; then
  for tool in xvfb-run xdotool dbus-daemon "$launcher" "$registry"; do
    command -v "$tool" >/dev/null || { echo "FAILED: $tool not installed (scripts/deps.sh test)"; exit 1; }
  done
  /usr/bin/python3 -c 'import pyatspi' 2>/dev/null ||
    { echo "FAILED: python3-pyatspi not installed (scripts/deps.sh test)"; exit 1; }
  QUOVEL_IN_XVFB=1 exec xvfb-run -a -s "-screen 0 1024x768x24 $xvfb_options" "$0" "$@"
fi
xdotool() { timeout 30 xdotool "$@"; }
tree() { timeout 150 /usr/bin/python3 "$here/accessible_tree.py" "$@"; }
program=$(readlink -f "$1")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY
export LC_ALL=C.UTF-8 LANGUAGE=
scratch=$(mktemp -d)
cd "$scratch"
export HOME=$scratch XDG_RUNTIME_DIR=$scratch/runtime PULSE_SERVER=unix:$scratch/no-sound-server
mkdir -m 700 runtime
pids=()
trap 'for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$scratch"' EXIT

# The buses: a session bus of this test's own, on which the launcher starts the
# accessibility bus; the registry on that.
dbus-daemon --session --fork --print-address=3 --print-pid=4 3>bus.address 4>bus.pid 2>/dev/null
export DBUS_SESSION_BUS_ADDRESS=$(head -1 bus.address)
[ -n "$DBUS_SESSION_BUS_ADDRESS" ] || { echo "FAILED: the session bus did not start"; exit 1; }
pids+=("$(cat bus.pid)")
"$launcher" --launch-immediately >launcher.log 2>&1 &
pids+=($!)
for _ in $(seq 300); do
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1 && break
  sleep 0.2
done
dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
  >/dev/null 2>&1 || { echo "FAILED: the accessibility bus did not start"; cat launcher.log; exit 1; }
"$registry" --use-gnome-session=false >registry.log 2>&1 &
pids+=($!)
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

# A tenth of a second at the window's first quality (8000 Hz, mono, 8 bits, one byte a
# number): a tone at half of full scale around the 8-bit silence, 128.
awk 'BEGIN { pi = atan2(0, -1)
  for (i = 0; i < 800; i++) printf "%d\n", 128 + 64 * sin(2 * pi * i / 100) }' >in.txt

# Interactive mode: the design's controls, each with a name of its own.
"$program" in.txt out.wav >program.log 2>&1 &
pids+=($!)
cat >expected <<'TABLE'
frame | Quovel 0.3 |  | -
  push button | Конец |  | focusable
  push button | Помощь |  | focusable
  combo box | Частота | 8000 Hz | focusable
  combo box | Каналы | моно | focusable
  combo box | Разрядность | 8-бит | focusable
  push button | Старт | Нажмите чтобы запустить | focusable
  status bar | Укажите требуемое качество и нажмите кнопку "Старт" | Состояние | -
  label | Quovel 0.3 © 2001, автор Quovel. Программа бесплатная. Обновления ищите на странице проекта Quovel | Ход работы | -
  push button | Значения | по байту на число | focusable
TABLE
tree dump >actual 2>&1
check "the main window's tree: roles, names, descriptions, focus" diff expected actual

# The Values dialog, opened through its button's accessible action: a dialog whose every
# control has a name of its own.
tree press "Значения" >/dev/null 2>&1
cat >values.expected <<'TABLE'
dialog | Значения |  | -
  combo box | Значения | по байту на число | focusable
  spin button | Бит в отсчёте |  | focusable
  text | От |  | focusable
  text | До |  | focusable
  check box | Столбцы CSV |  | focusable
  text | Номера столбцов | 2,3 | focusable
  panel |  |  | -
    push button | ОК |  | focusable
    push button | Отмена |  | focusable
  label | до |  | -
  label | Числа: |  | -
  label | Бит в отсчёте: |  | -
  label | От: |  | -
TABLE
for _ in $(seq 300); do
  tree dump >values.dump 2>&1
  grep -q '^dialog | Значения' values.dump && break
  sleep 0.2
done
sed -n '/^dialog | Значения/,/^[^ ]/p' values.dump | sed '1!{/^[^ ]/d}' >values.actual
check "the Values dialog's tree: roles, names, focus" diff values.expected values.actual
tree press "Отмена" >/dev/null 2>&1
for _ in $(seq 300); do
  tree dump >values.dump 2>&1
  grep -q '^dialog | Значения' values.dump || break
  sleep 0.2
done
check "Cancel closes the dialog" test -z "$(grep '^dialog | Значения' values.dump)"

# Start through its accessible action: the report is announced.
tree press "Старт" "Звуковой файл WAV готов!" >heard 2>&1
check "the status bar announces the report" \
  grep -qx 'Звуковой файл WAV готов! Качество 8000 Гц; моно; 8 бит;' heard
check "the file was written" test -s out.wav

# Shift+F10: the context menu, its items enabled by the conversion; its waveform item opens
# the preview.
main=$(xdotool search --onlyvisible --name '^Quovel 0\.3$' | head -1)
xdotool windowfocus --sync "$main" 2>/dev/null
tree menu shift+F10 "Показать форму волны" >menu 2>&1
check "Shift+F10 opens the context menu" grep -q '^popup menu | ' menu
for item in "Прослушать" "Показать форму волны" "Открыть папку"; do
  check "the menu offers $item" grep -q "^  menu item | $item | " menu
done
sleep 1
tree dump >preview 2>&1
sed -n '/^frame | Прослушивание: out.wav/,$p' preview | grep -v '^frame | Quovel' >preview.frame
check "the preview window is a frame" grep -q '^frame | Прослушивание: out.wav |' preview.frame
check "Play takes the focus" grep -q '^  push button | Слушать | .* | focusable$' preview.frame
check "the waveform is named and described" grep -qx \
  '  chart | Форма волны | Длительность 0,100 с; пиковый уровень: 50 % | -' preview.frame

kill "${pids[-1]}"

# A conversion with a warning: in sight as a status bar of its own, with its fix as a button
# whose action converts again, each number now a 16-bit sample.
printf '1000\n200\n700\n' >wide.txt
"$program" /16 wide.txt wide.wav >program.log 2>&1 &
pids+=($!)
tree dump >warned 2>&1
check "the warning is in sight" grep -qx '  status bar | Предупреждение: 2 числа за пределами 8-битного отсчёта (от −128 до 255); первое — в строке 1\. .* | Предупреждение | -' warned
check "its fix is offered" \
  grep -qx '  push button | Преобразовать как 16-битные отсчёты | Преобразовать как 16-битные отсчёты | focusable' warned
tree press "Преобразовать как 16-битные отсчёты" "Звуковой файл WAV готов!" >fixed 2>&1
check "the fix converts again" grep -q 'Звуковой файл WAV готов!' fixed
check "each number is now one sample" test "$(stat -c %s wide.wav)" -eq $((46 + 6))
tree dump >after 2>&1
check "the warning and the fix are gone" test -z "$(grep 'Предупреждение\|Преобразовать как' after)"

for f in actual values.actual heard menu preview warned fixed after; do
  [ "$failures" -eq 0 ] || { echo "--- $f"; cat "$f"; }
done
finish
