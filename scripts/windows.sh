#!/usr/bin/env bash
# Cross-builds the console program for 64-bit Windows with mingw-w64 into build-windows/, and
# packs quovel-VERSION-windows-x64.zip there: the program, both help files as text, a README.
#   scripts/windows.sh        build and pack
#   scripts/windows.sh test   also run the tests under wine: the unit tests without Qt, and
#                             the program's console runs against the Linux build's files
set -euo pipefail
cd "$(dirname "$0")/.."
mode=${1:-build}
case "$mode" in
  build | test) ;;
  *) echo "usage: $0 [test]" >&2; exit 2 ;;
esac
bash scripts/deps.sh windows
jobs=$(nproc)
dir=build-windows

cmake_flags=(-DCMAKE_BUILD_TYPE=Release -DQUOVEL_WERROR=ON -DQUOVEL_WINDOW=OFF)
if [ "$mode" = test ]; then
  # The Linux program without the window, whose files the Windows program's must equal.
  echo "== Linux program (reference for the Windows tests)"
  cmake -S . -B "$dir/linux" "${cmake_flags[@]}" -DQUOVEL_TESTS=OFF >/dev/null
  cmake --build "$dir/linux" -j"$jobs" --target quovel
  cmake_flags+=(-DQUOVEL_TESTS=ON -DQUOVEL_REFERENCE_PROGRAM="$PWD/$dir/linux/quovel")
else
  cmake_flags+=(-DQUOVEL_TESTS=OFF)
fi

echo "== Windows build"
cmake -S . -B "$dir" --toolchain cmake/mingw-w64-x86_64.cmake "${cmake_flags[@]}" >/dev/null
cmake --build "$dir" -j"$jobs"

# Nothing but Windows' own libraries: the C++ and GCC runtimes are linked in.
exe="$dir/quovel.exe"
dlls=$(x86_64-w64-mingw32-objdump -p "$exe" | sed -n 's/^\s*DLL Name: //p' | tr 'A-Z' 'a-z' | sort -u)
for dll in $dlls; do
  case "$dll" in
    kernel32.dll | msvcrt.dll | user32.dll | advapi32.dll | shell32.dll | ws2_32.dll) ;;
    *) echo "windows: $exe needs $dll, which Windows does not have" >&2; exit 1 ;;
  esac
done

version=$(sed -n 's/^project(quovel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
name=quovel-$version-windows-x64
stage="$dir/$name"
rm -rf "$stage" "$dir/$name.zip"
mkdir -p "$stage"
# The program without its symbol tables: a third of the size.
x86_64-w64-mingw32-strip -o "$stage/quovel.exe" "$exe"
# The help files as they are (UTF-8 text, which the program reads beside itself).
cp frontend/help/QUOVEL.HLP frontend/help/QUOVEL.en.HLP "$stage/"
sed 's/$/\r/' data/windows-README.txt | sed "s/@VERSION@/$version/" >"$stage/README.txt"
(cd "$dir" && zip -q -r "$name.zip" "$name")
echo "windows: $dir/$name.zip"

if [ "$mode" = test ]; then
  echo "== Windows tests (wine)"
  status=0
  ctest --test-dir "$dir" --output-on-failure --timeout 300 -j"$jobs" || status=$?
  # The prefix's server would otherwise linger a few seconds after the last program.
  WINEPREFIX="$PWD/$dir/wine-prefix" wineserver -k 2>/dev/null || true
  exit $status
fi
