#!/usr/bin/env bash
# Builds Quorvel and runs it. Without a display it starts the virtual displays first.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" >/dev/null
app=build/linux/bundle/Quorvel
if [[ ! -x "$app" ]]; then
  echo "The application is not built yet."
  exit 1
fi
if [[ -z "${DISPLAY:-}" ]]; then
  rig_env=$(mktemp)
  scripts/x-rig start >"$rig_env"
  # shellcheck disable=SC1090
  source "$rig_env"
  trap 'scripts/x-rig stop "$rig_env"; rm -f "$rig_env"' EXIT
  echo "Running on the virtual display $DISPLAY"
fi
"$app" "$@"
