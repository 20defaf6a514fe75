#!/usr/bin/env bash
# A short, fixed-length run of every fuzz target of the fuzz build, each from its
# seed corpus in tests/fuzz/corpus/<target>. New inputs go to a scratch folder.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${QUORVEL_FUZZ_RUNS:-200000}
status=0
for target in build/fuzz/tests/fuzz/fuzz_*; do
  [[ -x "$target" ]] || continue
  name=$(basename "$target")
  scratch=$(mktemp -d)
  echo "[fuzz] $name: $runs runs"
  # Crash reproducers land in the scratch folder, and the targets' own log lines are silenced.
  "$target" -runs="$runs" -max_len=4096 -close_fd_mask=1 -artifact_prefix="$scratch/" \
    "$scratch" "tests/fuzz/corpus/$name" || status=1
  rm -rf "$scratch"
done
exit $status
