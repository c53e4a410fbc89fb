#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer (in build-fuzz) and fuzzes each one for a
# bounded time, starting from its stored corpus.
# Usage: fuzz/run.sh [SECONDS_PER_TARGET [TARGET...]]   (default: 30 seconds, every target)
# Extra libFuzzer flags can be given in FUZZ_FLAGS, e.g. FUZZ_FLAGS="-fork=8", and another build
# folder in FUZZ_BUILD (default build-fuzz).
# The stored corpus is only read; new inputs go to build-fuzz/runs/TARGET/corpus, and an input
# that fails is saved in build-fuzz/runs/TARGET/findings (add it to fuzz/corpus/TARGET, named
# after the fault, to keep it as a regression case). Exits non-zero on a finding.
# After a long run, the corpus it grew can be minimized into fuzz/corpus/TARGET/kept:
#   build-fuzz/fuzz/fuzz_TARGET -merge=1 NEW_FOLDER build-fuzz/runs/TARGET/corpus fuzz/corpus/TARGET
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(reader cmdline wav help readings)

# clang and its fuzzer runtime (Debian: clang, libclang-rt-14-dev) are needed; without them
# the corpus is still replayed by the plain test builds.
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe/probe.cpp"
if ! command -v clang++ >/dev/null ||
   ! clang++ -fsanitize=fuzzer "$probe/probe.cpp" -o "$probe/probe" 2>/dev/null; then
  echo "fuzz: clang++ with libFuzzer not available, fuzzing skipped"
  exit 0
fi

dir=${FUZZ_BUILD:-build-fuzz}
# The preset fuzz of CMakePresets.json, in its folder or in FUZZ_BUILD.
cmake --preset fuzz -B "$dir" >/dev/null
cmake --build "$dir" -j"$(nproc)" --target "${targets[@]/#/fuzz_}" >/dev/null

root=$PWD
status=0
for target in "${targets[@]}"; do
  work=$dir/runs/$target
  mkdir -p "$work/corpus" "$work/findings"
  echo "== fuzz $target for ${seconds}s"
  # shellcheck disable=SC2086  # FUZZ_FLAGS is a list of flags
  if ! (cd "$work" && "$root/$dir/fuzz/fuzz_$target" -max_total_time="$seconds" \
          -dict="$root/fuzz/$target.dict" -artifact_prefix=findings/ -print_final_stats=1 \
          ${FUZZ_FLAGS:-} corpus "$root/fuzz/corpus/$target" >log.txt 2>&1); then
    echo "fuzz $target: FINDING, see $work/log.txt and $work/findings"
    grep -A3 'FINDING\|ERROR' "$work/log.txt" | head -20 || true
    status=1
  fi
  grep -E '^stat::number_of_executed_units|^#[0-9]+.*DONE' "$work/log.txt" | tail -2 || true
done
exit $status
