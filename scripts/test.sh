#!/usr/bin/env bash
# Builds and runs every test twice: a plain optimised build, and one under
# AddressSanitizer and UndefinedBehaviorSanitizer (the presets release and asan-ubsan).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh test
jobs=$(nproc)

echo "== formatting"
bash scripts/format.sh --check

# The builds are the presets of CMakePresets.json (build-test-release, build-test-asan).
for preset in release asan-ubsan; do
  echo "== $preset build"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" -j"$jobs"
  echo "== $preset tests"
  ctest --preset "$preset" -j"$jobs"
done

# The Windows program and its tests, cross-built and run under wine.
echo "== windows"
bash scripts/windows.sh test

# Fuzzing for a bounded time (about a minute), when clang and libFuzzer are installed; the
# stored corpus was replayed by both builds above.
echo "== fuzzing"
bash fuzz/run.sh 30
