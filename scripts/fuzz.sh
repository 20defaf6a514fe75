#!/usr/bin/env bash
# A short, fixed-length run of every fuzz target of the fuzz build, each from its
# seed corpus in tests/fuzz/corpus/<target>. New inputs go to a scratch folder.
#   QUORVEL_FUZZ_RUNS=N      runs per target (default 50000: seconds each in CI)
#   QUORVEL_FUZZ_SECONDS=S   a long run instead: S seconds per target, in libFuzzer's
#                            fork mode, whose worker processes are replaced as they
#                            go, so that memory the sanitizer's allocator keeps from
#                            millions of runs never reaches the memory limit
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QUORVEL_FUZZ_RUNS:-50000}
seconds=${QUORVEL_FUZZ_SECONDS:-}
status=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  scratch=$(mktemp -d)
  if [[ -n $seconds ]]; then
    echo "[fuzz] $name: $seconds seconds"
    length=(-fork=1 -max_total_time="$seconds")
  else
    echo "[fuzz] $name: $runs runs"
    length=(-runs="$runs")
  fi
  # Crash reproducers land in the scratch folder, and the targets' own log lines are silenced.
  "$target" "${length[@]}" -max_len=4096 -close_fd_mask=1 -artifact_prefix="$scratch/" \
    "$scratch" "tests/fuzz/corpus/$name" || status=1
  rm -rf "$scratch"
done
exit $status
