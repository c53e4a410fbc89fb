#!/usr/bin/env bash
# The Debian package, built, checked, installed into this machine, run and purged: the package
# builds from the source tree, lintian finds no error or warning, the AppStream and desktop
# entry validators pass, the installed program converts on the console and shows its window
# under Xvfb, and the purge leaves nothing of the package behind.
# Usage: package_test.sh SOURCE_DIR
#
# Installs into the system, so it needs root. It refuses to start when a quovel package or any
# file of the new package is already on the machine, holds a lock for the whole run (one run
# at a time on a machine), and purges the package again on every way out.
set -u
. "$(dirname "$0")/check.sh"
self=$(readlink -f "$0")
source_dir=$(cd "$1" && pwd)

# The window part, run again inside xvfb-run (below): the installed program in command-line
# mode through the window (it closes by itself), then in interactive mode, where it must show
# its window and wait.
if [ "${2:-}" = --window ]; then
  cd "$3"
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
  timeout 60 /usr/bin/quovel /cd /int16 /close in16.txt window.wav >window-cd.log 2>&1
  check "window, command-line mode: /cd /int16 /close gives status 0" test $? -eq 0
  check "window, command-line mode: the WAV file's bytes" cmp window.wav expected-cd.wav
  /usr/bin/quovel in16.txt interactive.wav >window.log 2>&1 &
  pid=$!
  id=
  for _ in $(seq 100); do
    id=$(xwininfo -root -tree 2>/dev/null | awk '/"Quovel[^"]*": \(/ && / 415x223\+/ { print $1; exit }')
    [ -n "$id" ] && break
    sleep 0.2
  done
  check "window, interactive mode: a 415x223 window named Quovel appears" test -n "$id"
  if [ -n "$id" ]; then
    check "window, interactive mode: the window is viewable" \
      bash -c "xwininfo -id $id | grep -q 'Map State: IsViewable'"
  fi
  check "window, interactive mode: the program waits" kill -0 "$pid"
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  check "window, interactive mode: nothing written before Start" test ! -e interactive.wav
  finish
  exit
fi

fail_early() {
  echo "FAILED: $1"
  failures=$((failures + 1))
  finish
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail_early "the package test installs into the system and needs root"
for tool in dpkg-buildpackage dh lintian appstreamcli desktop-file-validate xvfb-run xwininfo \
  apt-get flock timeout; do
  command -v "$tool" >/dev/null || fail_early "$tool is not installed (scripts/deps.sh test)"
done

# One run at a time on this machine, whichever build folder or checkout it comes from.
mkdir -p /run/lock
exec 9>/run/lock/quovel-package-test.lock
flock -w 300 9 || fail_early "another package test held the lock for 5 minutes"

state=$(dpkg-query -W -f='${db:Status-Abbrev}' quovel 2>/dev/null)
case "$state" in
  "" | un*) ;;
  *) fail_early "a quovel package is already on this machine (dpkg state '$state'); the test neither replaces nor removes it: remove it first (apt-get purge quovel)" ;;
esac

scratch=$(mktemp -d)
chmod 755 "$scratch"  # apt reads the package as its own user
installed=0
pulled=()  # packages that came in with quovel, purged with it
# Purges quovel and what came in with it; gives apt-get's status.
purge() {
  timeout 300 apt-get -o DPkg::Lock::Timeout=240 purge -y -qq quovel "${pulled[@]}" \
    >"$scratch/purge.log" 2>&1 || { cat "$scratch/purge.log"; return 1; }
}
cleanup() {
  if [ "$installed" -eq 1 ]; then
    purge || echo "FAILED: apt-get purge quovel ${pulled[*]}"
  fi
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' INT TERM HUP
cd "$scratch"

# The build, from the source tree in a scratch folder of its own.
version=$(sed -n 's/^project(quovel VERSION \([0-9][0-9.]*\)[ )].*/\1/p' "$source_dir/CMakeLists.txt")
arch=$(dpkg-architecture -qDEB_HOST_ARCH)
timeout 600 bash "$source_dir/scripts/package.sh" "$scratch/out" >package.log 2>&1
status=$?
[ "$status" -eq 0 ] || cat package.log
check "scripts/package.sh builds the package" test "$status" -eq 0
deb=$scratch/out/quovel_${version}_${arch}.deb
[ -f "$deb" ] || { cat package.log; fail_early "no $(basename "$deb") built"; }
check "only the one package is left in the output folder" test "$(ls out)" = "$(basename "$deb")"
check "the package's version is CMakeLists.txt's ($version)" \
  test "$(dpkg-deb -f "$deb" Version)" = "$version"
check "dependencies are computed from the binaries (Qt's widget library among them)" \
  bash -c "dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6 (>= '"

# The file list: the program, its window module, help, menu entry, icons, software centre
# entry, copyright and changelog; nothing else than /usr.
dpkg-deb -c "$deb" | awk '{ print $6 }' | sed 's|^\./|/|; s|/$||; /^$/d' | sort >files.txt
for file in /usr/bin/quovel /usr/lib/quovel/quovel-window.so /usr/share/quovel/QUOVEL.HLP \
  /usr/share/quovel/QUOVEL.en.HLP /usr/share/locale/en/LC_MESSAGES/quovel.mo \
  /usr/share/applications/quovel.desktop /usr/share/icons/hicolor/scalable/apps/quovel.svg \
  /usr/share/icons/hicolor/128x128/apps/quovel.png /usr/share/doc/quovel/copyright \
  /usr/share/doc/quovel/changelog.gz; do
  check "the package holds $file" grep -qx "$file" files.txt
done
check "the package holds one AppStream metainfo file" \
  test "$(grep -c '^/usr/share/metainfo/[^/]*\.metainfo\.xml$' files.txt)" -eq 1
check "everything is under /usr" bash -c "! grep -v -e '^/usr/' -e '^/usr$' files.txt"

mkdir root
dpkg-deb -x "$deb" root
check "the changelog's entry is version $version" \
  bash -c "zcat root/usr/share/doc/quovel/changelog.gz | head -n 1 | grep -q '^quovel ($version) '"
check "the PNG icon is 128x128" \
  test "$(od -An -tx1 -j12 -N12 root/usr/share/icons/hicolor/128x128/apps/quovel.png | tr -d ' \n')" \
  = 494844520000008000000080

# lintian: no error, no warning. Until the package has a manual page, lintian's warning that
# the program lacks one is the only one let through.
timeout 300 lintian "$deb" >lintian.log 2>&1
echo "lintian says:"
sed 's/^/  /' lintian.log
allowed='^$'
if ! grep -q '^/usr/share/man/' files.txt; then
  allowed='^W: quovel: no-manual-page \[usr/bin/quovel\]$'
  echo "note: the package has no manual page yet, so lintian's no-manual-page is let through"
fi
check "lintian: no errors or warnings" \
  bash -c "! grep -E '^[EW]: ' lintian.log | grep -v -E '$allowed' | grep -q ."
check "lintian: no overrides unused" bash -c "! grep -q 'unused-override\|mismatched-override' lintian.log"

metainfo=$(ls root/usr/share/metainfo/*.metainfo.xml)
appstreamcli validate --no-net --explain "$metainfo" >appstream.log 2>&1
check "appstreamcli validate passes" test $? -eq 0
appstreamcli validate-tree --no-net root >appstream-tree.log 2>&1
check "appstreamcli validate-tree (metainfo with its desktop entry) passes" test $? -eq 0
cat appstream.log appstream-tree.log | sed 's/^/  appstream: /'
check "metainfo: Russian and English names" \
  bash -c "grep -q '<name>Quovel</name>' '$metainfo' && grep -q '<name xml:lang=\"ru\">' '$metainfo'"
check "metainfo: the window's screenshot" grep -q '<image>[^<]*/docs/window\.png</image>' "$metainfo"
check "metainfo: the release is version $version" grep -q "<release version=\"$version\" " "$metainfo"
check "appstreamcli: nothing to say, even pedantic" bash -c \
  "! appstreamcli validate --no-net --pedantic '$metainfo' 2>&1 | grep -q -E '^[EWIP]: '"
check "metainfo: launched through the desktop entry" \
  grep -q '<launchable type="desktop-id">quovel.desktop</launchable>' "$metainfo"
check "desktop-file-validate passes" desktop-file-validate root/usr/share/applications/quovel.desktop

# The machine before: its packages, and none of the package's files (a quovel installed by
# hand would be overwritten, then removed by the purge).
installed_packages() { dpkg-query -W -f='${db:Status-Abbrev} ${Package}:${Architecture} ${Version}\n' | sort; }
installed_packages >packages-before
: >dirs-before.txt
while IFS= read -r path; do
  if [ -d "root$path" ]; then
    [ -d "$path" ] && echo "$path" >>dirs-before.txt
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail_early "$path is already on this machine; the test will not overwrite or remove it"
  fi
done <files.txt

# Installed as a user would; apt brings in what the dependencies name.
installed=1
timeout 300 apt-get -o DPkg::Lock::Timeout=240 install -y -qq --no-install-recommends "$deb" \
  >install.log 2>&1
status=$?
[ "$status" -eq 0 ] || cat install.log
check "apt-get install ./$(basename "$deb")" test "$status" -eq 0
mapfile -t pulled < <(installed_packages | comm -13 packages-before - |
  awk '$2 !~ /^quovel:/ { sub(/:.*/, "", $2); print $2 }')
[ ${#pulled[@]} -eq 0 ] || echo "came in with quovel: ${pulled[*]}"
check "dpkg has quovel $version installed" \
  test "$(dpkg-query -W -f='${db:Status-Abbrev}${Version}' quovel)" = "ii $version"

# The console: a conversion checked byte for byte, and the installed help file found.
printf '0 1 127 128 255 256 -1\n' >in8.txt
{
  printf 'RIFF\x2d\x00\x00\x00WAVEfmt \x12\x00\x00\x00\x01\x00\x01\x00\x40\x1f\x00\x00'
  printf '\x40\x1f\x00\x00\x01\x00\x08\x00\x00\x00data\x07\x00\x00\x00'
  printf '\x00\x01\x7f\x80\xff\x00\xff'
} >expected-tf.wav
printf '1 -2 300 -32768\n' >in16.txt
{
  printf 'RIFF\x2e\x00\x00\x00WAVEfmt \x12\x00\x00\x00\x01\x00\x02\x00\x44\xac\x00\x00'
  printf '\x10\xb1\x02\x00\x04\x00\x10\x00\x00\x00data\x08\x00\x00\x00'
  printf '\x01\x00\xfe\xff\x2c\x01\x00\x80'
} >expected-cd.wav
console() { env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM timeout 30 /usr/bin/quovel "$@"; }
console /tf in8.txt console.wav >console.log 2>&1
check "console: quovel /tf in8.txt console.wav gives status 0" test $? -eq 0
check "console: the WAV file's bytes" cmp console.wav expected-tf.wav
check "console: the report names the file" grep -q "^Создание console.wav из in8.txt$" console.log
console /cd in8.txt >help.log 2>&1
check "console: one file name gives status 2" test $? -eq 2
# --help ends with the help file it found (the console no longer prints a topic of it).
console --help >usage.log 2>&1
check "console: --help names the installed help file" \
  test "$(readlink -f "$(sed -n 's/^Вся справка: //p' usage.log)")" = /usr/share/quovel/QUOVEL.HLP
LC_ALL=en_US.UTF-8 console /cd in8.txt >help-en.log 2>&1
check "console in English: the installed catalogue" \
  grep -qx "No parameters on the command line. Read the help" help-en.log
LC_ALL=en_US.UTF-8 console --help >usage-en.log 2>&1
check "console in English: --help names the installed English help file" \
  test "$(readlink -f "$(sed -n 's/^The whole help: //p' usage-en.log)")" = \
  /usr/share/quovel/QUOVEL.en.HLP
if console --version >version.log 2>&1; then
  check "console: --version names $version" grep -q "$version" version.log
fi

# The window, on a virtual screen of its own.
timeout 120 xvfb-run -a -s "-screen 0 800x600x24 $xvfb_options" \
  bash "$self" "$source_dir" --window "$scratch" >window-test.log 2>&1
window_status=$?
sed 's/^/  /' window-test.log
check "the installed window runs under Xvfb" test "$window_status" -eq 0

# The purge: dpkg forgets the package, and no file or folder of it is left.
purge
check "apt-get purge quovel" test $? -eq 0
installed=0
check "dpkg no longer knows quovel" \
  bash -c "case \"\$(dpkg-query -W -f='\${db:Status-Abbrev}' quovel 2>/dev/null)\" in ''|un*) ;; *) exit 1 ;; esac"
left=()
while IFS= read -r path; do
  if [ -e "$path" ] || [ -L "$path" ]; then
    grep -qx "$path" dirs-before.txt || left+=("$path")
  fi
done <files.txt
check "nothing of the package's file list is left (${left[*]:-none})" test ${#left[@]} -eq 0
installed_packages >packages-after
check "the machine's packages are as before" cmp -s packages-before packages-after
diff packages-before packages-after

finish
