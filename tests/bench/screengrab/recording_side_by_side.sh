#!/usr/bin/env bash
# Recording a 1920x1080 region at 30 frames a second, the capture library beside
# ffmpeg's own x11grab with the same encoder settings, in one run on the virtual
# displays, while ffplay shows a test pattern moving at 60 frames a second:
#   - frames kept: the frames in the MP4 against those its duration calls for;
#   - frames that differ from the one before (the pattern moves in every one);
#   - CPU time of the recorder with its ffmpeg, against ffmpeg alone;
#   - the start: how late the first frame is after the recording was asked for;
#   - the application's start as its user meets it: a 1280x720 region dragged out
#     with XTest on its overlays, from the mouse button's release to the first
#     frame of its MP4, in the same run.
# Budgets: at least 99 % kept, at least 95 % differing, CPU at most 1.5 times
# ffmpeg's, the start within 0.1 s. Prints the figures; exits 0 either way (a
# measurement, not a test). Run by scripts/bench.sh after a build.
#   recording_side_by_side.sh [SECONDS]    (60 by default)
set -euo pipefail
cd "$(dirname "$0")/../../.."

seconds=${1:-60}
recorder=build/linux/bench-tools/record_region
if [[ ! -x $recorder ]]; then
  echo "recording_side_by_side: $recorder is not built (scripts/bench.sh builds it)" >&2
  exit 1
fi

work=$(mktemp -d -t quorvel-recording-bench.XXXXXX)
rig_env=$work/rig.env
player=""
app=""
# Ends a process of this script; one that does not end within 5 s (ffplay at
# times hangs in its exit) is killed.
end_process() {
  kill "$1" 2>/dev/null || return 0
  local i
  for i in $(seq 1 50); do
    kill -0 "$1" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}
cleanup() {
  [[ -n $player ]] && end_process "$player"
  [[ -n $app ]] && end_process "$app"
  [[ -f $rig_env ]] && scripts/x-rig stop "$rig_env" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

scripts/x-rig start >"$rig_env"
# shellcheck disable=SC1090
source "$rig_env"

SDL_VIDEODRIVER=x11 ffplay -loglevel error -hide_banner -noborder -left 0 -top 0 \
  -x 1920 -y 1080 -f lavfi -i "testsrc2=size=1920x1080:rate=60" >"$work/ffplay.out" 2>&1 &
player=$!
sleep 3

# Records with one recorder; prints "<cpu seconds of it and its ffmpeg>".
record() {
  python3 - "$recorder" "$1" "$seconds" "$work/$1.mp4" <<'PY'
import resource, subprocess, sys
recorder, kind, seconds, output = sys.argv[1:]
subprocess.run([recorder, kind, "0", "0", "1920", "1080", seconds, output], check=True)
usage = resource.getrusage(resource.RUSAGE_CHILDREN)
print(f"{usage.ru_utime + usage.ru_stime:.2f}")
PY
}

# "<frames> <seconds> <differing> <start ms>" of a recording.
analyse() {
  python3 - "$1" <<'PY'
import subprocess, sys
path = sys.argv[1]
probe = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames",
                        "-show_entries", "stream=nb_read_frames:format=duration", "-of",
                        "default=nw=1:nk=1", path], capture_output=True, text=True).stdout.split()
frames, duration = int(probe[0]), float(probe[1])
# Small grey frames: the pattern's motion shows, and a repeated frame decodes identical.
size = 192 * 108
decoded = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-vf", "scale=192:108",
                          "-pix_fmt", "gray", "-f", "rawvideo", "-"], capture_output=True).stdout
shots = [decoded[i:i + size] for i in range(0, len(decoded) - size + 1, size)]
differing = sum(1 for a, b in zip(shots, shots[1:]) if a != b)
# The start clock: the grey of the region's corner in the first frame, 8 a step of 10 ms.
first = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-frames:v", "1", "-vf",
                        "crop=32:32:16:16", "-pix_fmt", "gray", "-f", "rawvideo", "-"],
                       capture_output=True).stdout
grey = sum(first) / max(len(first), 1)
start_ms = ">320" if grey > 252 else str(round(grey / 8) * 10)
print(frames, f"{duration:.2f}", len(shots) - 1, differing, start_ms)
PY
}

# Waits until the application's log holds TEXT at least COUNT times.
await_log() {
  local i
  for i in $(seq 1 300); do
    (($(grep -cF -- "$1" "$work/app.log") >= $2)) && return 0
    kill -0 "$app" 2>/dev/null || break
    sleep 0.1
  done
  echo "recording_side_by_side: the application never wrote \"$1\"" >&2
  return 1
}

# The application records a region chosen on its overlays; the video is moved to
# $work/app.mp4.
record_with_application() {
  mkdir -p "$work/home"
  HOME=$work/home TMPDIR=$work QT_QPA_PLATFORM=xcb build/linux/bundle/Quorvel >"$work/app.log" 2>&1 &
  app=$!
  await_log "[DrawingWindow] Successfully showed window" 2
  sleep 3 # as a user would: the application has settled
  xdotool key ctrl+alt+shift+3
  await_log " windows after filtering" 2
  "$recorder" app 100 100 1280 720 "$seconds"
  await_log "[ToolbarWindow] Video recording saved: " 1
  mv "$(sed -n 's/.*\[ToolbarWindow\] Video recording saved: //p' "$work/app.log")" "$work/app.mp4"
  end_process "$app"
  app=""
}

echo "Recording 1920x1080 at 30 fps for ${seconds} s while ffplay plays a pattern at 60 fps:"
x11grab_cpu=$(record x11grab)
quorvel_cpu=$(record quorvel)
record_with_application
for kind in quorvel x11grab; do
  read -r frames duration pairs differing start <<<"$(analyse "$work/$kind.mp4")"
  cpu_var=${kind}_cpu
  awk -v name="$kind" -v f="$frames" -v d="$duration" -v p="$pairs" -v diff="$differing" \
    -v cpu="${!cpu_var}" -v start="$start" 'BEGIN {
      expected = d * 30
      printf "  %-8s frames %5d of %5.0f (%5.1f %% kept), %5.1f %% differ from the one before, CPU %6.2f s, first frame %s ms after the start\n",
        name, f, expected, 100 * f / expected, 100 * diff / (p > 0 ? p : 1), cpu, start
    }'
done
read -r _ _ _ _ app_start <<<"$(analyse "$work/app.mp4")"
echo "  app      first frame ${app_start} ms after the mouse button that ends the choice of the region went up"
awk -v q="$quorvel_cpu" -v f="$x11grab_cpu" 'BEGIN {
  r = (f > 0) ? q / f : 0
  printf "  CPU: the library with its ffmpeg %.2fx ffmpeg alone (%s the 1.5x budget)\n", r, (r <= 1.5) ? "within" : "OVER"
}'
