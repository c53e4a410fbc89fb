#!/usr/bin/env bash
# Builds the program and converts the shipped example, a one-second 440 Hz tone, to sine.wav.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh build
cmake -S . -B build -DCMAKE_BUILD_TYPE=Release -DQUOVEL_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" >/dev/null
build/quovel /8k /mono /16 /int16 /close examples/sine.txt sine.wav
