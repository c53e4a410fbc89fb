#!/usr/bin/env bash
# Builds and runs every test twice: a plain optimised build, and one under
# AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)

echo "== formatting"
bash scripts/format.sh --check
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

for variant in release asan; do
  dir=build-test-$variant
  if [ $variant = asan ]; then
    flags=(-DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUOVEL_SANITIZE=ON -DQUOVEL_WERROR=ON)
  else
    flags=(-DCMAKE_BUILD_TYPE=Release -DQUOVEL_BENCH=ON -DQUOVEL_WERROR=ON)
  fi
  echo "== $variant build"
  cmake -S . -B "$dir" "${flags[@]}" >/dev/null
  cmake --build "$dir" -j"$jobs"
  echo "== $variant tests"
  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
    ctest --test-dir "$dir" --output-on-failure --timeout 900 -j"$jobs"
done

# The Windows program and its tests, cross-built and run under wine.
echo "== windows"
bash scripts/windows.sh test

# Fuzzing for a bounded time (about a minute), when clang and libFuzzer are installed; the
# stored corpus was replayed by both builds above.
echo "== fuzzing"
bash fuzz/run.sh 30
