#!/usr/bin/env bash
# `cmake --install` into a scratch prefix: the program, its help file, the desktop entry, the
# icons and the AppStream entry land in their usual places, and the installed program finds
# its help file.
# Usage: install_test.sh BUILD_DIR
set -u
. "$(dirname "$0")/check.sh"
build=$1
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/usr


check "cmake --install succeeds" cmake --install "$build" --prefix "$prefix"
check "the program" test -x "$prefix/bin/quovel"
check "the window module and the shared library beside it" \
  bash -c "ls '$prefix'/lib*/quovel/quovel-window.so '$prefix'/lib*/quovel/libquovel-core.so"
check "the help file" test -f "$prefix/share/quovel/QUOVEL.HLP"
check "the English help file" test -f "$prefix/share/quovel/QUOVEL.en.HLP"
check "the English catalogue" test -s "$prefix/share/locale/en/LC_MESSAGES/quovel.mo"
desktop=$prefix/share/applications/quovel.desktop
check "the desktop entry" test -f "$desktop"
check "desktop entry opens one file" grep -qx "Exec=quovel %f" "$desktop"
check "desktop entry takes plain text" grep -qx "MimeType=text/plain;" "$desktop"
check "desktop entry names the icon" grep -qx "Icon=quovel" "$desktop"
if command -v desktop-file-validate >/dev/null; then
  check "desktop entry is valid" desktop-file-validate "$desktop"
fi
check "the icon" test -s "$prefix/share/icons/hicolor/scalable/apps/quovel.svg"
check "the icon as a PNG" test -s "$prefix/share/icons/hicolor/128x128/apps/quovel.png"
metainfo=$(ls "$prefix"/share/metainfo/*.metainfo.xml 2>/dev/null)
check "the AppStream entry" test -f "$metainfo"
check "the AppStream entry launches the desktop entry" \
  grep -q '<launchable type="desktop-id">quovel.desktop</launchable>' "$metainfo"
check "the manual page" test -s "$prefix/share/man/man1/quovel.1"
check "the Russian manual page" test -s "$prefix/share/man/ru/man1/quovel.1"
check "the manual page in share/man/man1 is the English one" \
  grep -q '^\.SH NAME' "$prefix/share/man/man1/quovel.1"
check "the manual page names the version" \
  grep -q "\"quovel $("$prefix/bin/quovel" --version | cut -d' ' -f2)\"" "$prefix/share/man/man1/quovel.1"

# The installed program, without a display, prints help topic 2 from the installed file.
cd "$scratch"
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quovel" /cd in.txt >out.log 2>err.log
check "installed program: status 2 without file names" test $? -eq 2
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$prefix/bin/quovel" --help >out.log 2>err.log
check "installed program: finds its help file" \
  test "$(tail -n 1 out.log)" = "Вся справка: $prefix/bin/../share/quovel/QUOVEL.HLP"
# In English: the installed catalogue and help file.
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES LANGUAGE= \
  LANG=en_US.UTF-8 "$prefix/bin/quovel" /cd in.txt >out.log 2>err.log
check "installed program in English: the report" \
  grep -qx "No parameters on the command line. Read the help" err.log
env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LC_ALL -u LC_MESSAGES LANGUAGE= \
  LANG=en_US.UTF-8 "$prefix/bin/quovel" --help >out.log 2>err.log
check "installed program in English: the English help file" \
  grep -qx "The whole help: $prefix/.*/QUOVEL.en.HLP" out.log

finish
