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
trap 'scripts/x-rig stop "$rig_env" >/dev/null 2>&1; rm -f "$rig_env"; wineserver -k >/dev/null 2>&1; rm -rf "$(dirname "$QUORVEL_WINEPREFIX")"' EXIT

build() { cmake --preset "$1" >/dev/null && cmake --build --preset "$1" -j "$jobs" "${@:2}"; }
run_ctest() { ctest --preset "$1" -j "$jobs" "${@:2}"; }

stage "linux build" build linux && stage "linux tests" run_ctest linux
stage "sanitizer build" build linux-asan --target quorvel_sanitizer_suite && stage "sanitizer tests" run_ctest linux-asan
stage "windows build" build windows-cross &&
  stage "wine prefix" scripts/wine-run cmd /c exit &&
  stage "windows tests" run_ctest windows-cross -j 2
stage "fuzz build" build fuzz && stage "fuzz run" scripts/fuzz.sh

if ((${#failed[@]})); then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all suites passed"
