#!/usr/bin/env bash
# Formats the C++ sources with clang-format (the repository's .clang-format).
#   scripts/format.sh           formats in place
#   scripts/format.sh --check   only reports files that are not formatted, with status 1
set -euo pipefail
cd "$(dirname "$0")/.."
mapfile -t files < <(git ls-files '*.cpp' '*.h' '*.inc')
if [ "${1:-}" = --check ]; then
  clang-format --dry-run --Werror "${files[@]}"
else
  clang-format -i "${files[@]}"
fi
