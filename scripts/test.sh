#!/usr/bin/env bash
# Every test of the project: installs what is missing, then builds and runs the
# Linux suites, the sanitizer build, the Windows build under Wine and a short
# fuzzing run. Exits non-zero when any of them fails.
set -uo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh || exit 1

jobs=$(nproc)
failed=()
stage() {
  local name=$1
  shift
  echo "=== $name"
  if ! "$@"; then failed+=("$name"); fi
}

# One virtual X server with two displays serves the native, end-to-end and Wine tests.
rig_env=$(mktemp)
if ! scripts/x-rig start >"$rig_env"; then
  echo "could not start the virtual displays"
  exit 1
fi
# shellcheck disable=SC1090
source "$rig_env"
trap 'scripts/x-rig stop "$rig_env" >/dev/null 2>&1; rm -f "$rig_env"' EXIT

# A fresh private Wine prefix for every run, made before the tests so that they
# don't race to create it.
export QUORVEL_WINEPREFIX
QUORVEL_WINEPREFIX=$(mktemp -d)/wineprefix
trap 'scripts/x-rig stop "$rig_env" >/dev/null 2>&1; rm -f "$rig_env"; rm -rf "$suite_logs"; wineserver -k >/dev/null 2>&1; rm -rf "$(dirname "$QUORVEL_WINEPREFIX")"' EXIT

# Each suite's output is kept so that the end of the run repeats what failed:
# CI shows only the tail of a long run.
suite_logs=$(mktemp -d)
build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" "${@:2}"; }
run_ctest() { ctest --preset "$1" -j "$jobs" "${@:2}" 2>&1 | tee "$suite_logs/$1.log"; }
# The status line, each failed check with the lines after it, and the last
# lines of output of every test that did not pass, then ctest's own list of them.
failed_tests() {
  awk -v keep=40 -v checks=80 '
    function flush() {
      for (i = 0; i < nc; i++) print check[i]
      nc = 0
      if (n > keep) print "  ... (" n - keep " lines left out)"
      for (i = (n > keep ? n - keep : 0); i < n; i++) print tail[i % keep]
      n = 0
    }
    / Test +#[0-9]+: / { flush(); show = !/ Passed / && !/ Not Run/; if (show) print; next }
    / tests passed, / { flush(); show = 0 }
    /^ +Start +[0-9]+: / { next }
    /The following tests FAILED:/ { listing = 1 }
    show && /: Failure$/ { after = 8 }
    show && after > 0 { if (nc < checks) check[nc++] = $0; after-- }
    show { tail[n++ % keep] = $0 }
    listing { print }
  ' "$1"
}

stage "linux build" build linux && stage "linux tests" run_ctest linux
stage "sanitizer build" build linux-asan --target quorvel_sanitizer_suite && stage "sanitizer tests" run_ctest linux-asan
stage "windows build" build windows-cross &&
  stage "wine prefix" scripts/wine-run cmd /c exit &&
  stage "windows tests" run_ctest windows-cross -j 2
stage "fuzz build" build fuzz && stage "fuzz run" scripts/fuzz.sh

if ((${#failed[@]})); then
  for log in "$suite_logs"/*.log; do
    echo "=== what failed in $(basename "$log" .log)"
    failed_tests "$log"
  done
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all suites passed"
