#!/usr/bin/env bash
# Builds the benchmarks (release build) and prints their figures.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen
for bench in build/linux/bench/*; do
  [[ -x "$bench" ]] || continue
  echo "=== $(basename "$bench")"
  "$bench" --benchmark_min_time=0.2 "$@"
done
