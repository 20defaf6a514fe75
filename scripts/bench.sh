#!/usr/bin/env bash
# Builds the benchmarks (release build) and prints their figures, then measures
# the application side by side with a peer on the virtual displays.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh >/dev/null
# The screenshot benchmark compares with the X11 tools a user would pick instead
# (scrot, maim), with 0, 500 and 2,000 strokes on screen, and the start-up with
# gromit-mpx's; ffplay shows its desktop.
for tool in scrot:scrot maim:maim gromit-mpx:gromit-mpx ffplay:ffmpeg; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${tool#*:}" >/dev/null
  fi
done
cmake --preset linux >/dev/null
cmake --build --preset linux -j "$(nproc)" >/dev/null
export QT_QPA_PLATFORM=offscreen
for bench in build/linux/bench/*; do
  [[ -x "$bench" ]] || continue
  echo "=== $(basename "$bench")"
  case $(basename "$bench") in
    # Its own program: whole runs of other processes on its own rig, medians of five.
    screenshot_bench | startup_bench) "$bench" ;;
    *) "$bench" --benchmark_min_time=0.2 "$@" ;;
  esac
done
echo "=== side by side with gromit-mpx, with 0, 500 and 2,000 strokes on screen (virtual displays)"
bash tests/bench/side_by_side.sh
echo "=== the same without a compositing manager (virtual displays)"
RIG_OPTIONS=--no-compositor bash tests/bench/side_by_side.sh
echo "=== recording side by side with ffmpeg's x11grab (virtual displays)"
bash tests/bench/screengrab/recording_side_by_side.sh
