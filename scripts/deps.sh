#!/usr/bin/env bash
# Installs the Debian packages a task needs, when they are missing.
# Usage: scripts/deps.sh build|package|test|bench|windows
# As root it runs apt-get; otherwise it prints the command to run.
set -euo pipefail

# Qt Multimedia's sound output (QAudioSink) talks to the PulseAudio server through libpulse
# (a dependency of qt6-multimedia-dev's libraries); it loads none of the ffmpeg or GStreamer
# media plugins, so those need no packages. The tests start their own PulseAudio server.
build=(g++ cmake make qt6-base-dev qt6-multimedia-dev libgl-dev gettext qt6-tools-dev
       qt6-l10n-tools)
# scripts/package.sh: the Debian package's build.
package=("${build[@]}" build-essential dpkg-dev debhelper)
# scripts/windows.sh: the cross compiler (its POSIX-threads variant, for std::thread), wine to
# run the program and its tests, GoogleTest's sources to build for that target, gettext's msgfmt
# for the catalogue, zip for the archive, and script(1) (bsdutils) for a console on a
# pseudo-terminal.
windows=(cmake make gettext g++-mingw-w64-x86-64-posix wine wine64 googletest zip bsdutils)
# The package's test also needs lintian, appstream (appstreamcli) and x11-utils (xwininfo);
# the readers' test ffmpeg (ffprobe), python3-scipy and sndfile-programs (sndfile-info); the
# window's test the toolkit's own Russian texts (qt6-translations-l10n, which the package
# recommends); the preview's test xdg-open (xdg-utils), through which the window opens a folder,
# and the file command, by which xdg-open tells a folder from a file where no desktop runs;
# the accessibility test the AT-SPI bus and registry (at-spi2-core, dbus) and its client
# (python3-pyatspi).
# The cross compiler for 64-bit ARM builds the NEON reader, which this processor cannot run,
# and qemu's user-mode emulator (qemu-user-static) runs the build.
# libsndfile1-dev is the WAV reader the tests compare the program's own against.
# The output placement's tests: setfacl and setfattr (acl, attr) for a replaced file's ACL and
# attributes, and a FUSE mirror of a folder (bindfs, fuse3), which cannot make unnamed files.
# The documents' examples play a file with aplay (alsa-utils) into the test's own sound server,
# through ALSA's PulseAudio plugin (libasound2-plugins).
test=("${package[@]}" clang-format git libgtest-dev sox python3 xvfb xauth imagemagick
      fonts-dejavu-core fonts-liberation desktop-file-utils clang libclang-rt-14-dev
      libbenchmark-dev python3-numpy hyperfine time lintian appstream x11-utils
      pulseaudio pulseaudio-utils xdotool util-linux bsdutils ffmpeg python3-scipy
      sndfile-programs groff man-db locales qt6-translations-l10n
      xdg-utils file g++-aarch64-linux-gnu qemu-user-static libsndfile1-dev at-spi2-core dbus
      python3-pyatspi acl attr bindfs fuse3 alsa-utils libasound2-plugins "${windows[@]}")
# Where the time goes: perf (linux-perf) and valgrind's callgrind, by hand (bench/README.md).
bench=("${build[@]}" libbenchmark-dev python3-numpy hyperfine time linux-perf valgrind)

case "${1:-}" in
  build) wanted=("${build[@]}") ;;
  package) wanted=("${package[@]}") ;;
  test) wanted=("${test[@]}") ;;
  bench) wanted=("${bench[@]}") ;;
  windows) wanted=("${windows[@]}") ;;
  *) echo "usage: $0 build|package|test|bench|windows" >&2; exit 2 ;;
esac

# The locales the language tests run under.
locales=(en_US.UTF-8 ru_RU.UTF-8)

locales_missing() {
  [ "$1" = test ] || return 1
  local have
  have=$(locale -a 2>/dev/null | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
  for l in "${locales[@]}"; do
    l=$(echo "$l" | tr 'A-Z' 'a-z' | sed 's/utf-8/utf8/')
    grep -qx "$l" <<<"$have" || return 0
  done
  return 1
}

generate_locales() {
  for l in "${locales[@]}"; do
    localedef -i "${l%%.*}" -f "${l#*.}" "$l"
  done
}

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done
if [ ${#missing[@]} -eq 0 ]; then
  locales_missing "$1" || exit 0
  if [ "$(id -u)" -ne 0 ]; then
    echo "Missing locales ${locales[*]}. Run as root: bash scripts/deps.sh test" >&2
    exit 1
  fi
  generate_locales
  exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing packages. Run as root:" >&2
  echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "Installing: ${missing[*]}" >&2
export DEBIAN_FRONTEND=noninteractive
apt-get -o DPkg::Lock::Timeout=900 update -qq
apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
if locales_missing "$1"; then generate_locales; fi
