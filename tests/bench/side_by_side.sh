#!/usr/bin/env bash
# Quorvel side by side with gromit-mpx, a live-drawing tool Linux users already
# use, on the two-display virtual rig:
#   - CPU time of the application and of the X server for the same drag of
#     2,000 XTest moves (no XSync between them), drawn with each program's pen,
#     and the application's time by thread; Quorvel draws it with its solid pen
#     and, started afresh, with its dashed pen. Each program draws the drag
#     several times (DRAG_ROUNDS, 3 when unset) and its median drag is compared,
#     with every drag's figure printed beside it: on this kind of machine one
#     program's CPU for the same drag varies by more than half between drags;
#   - wake-ups of Quorvel's main thread over 10 idle seconds.
# Budgets: the application at most 1.5 times the peer's CPU, the X server at
# most 2 times, fewer than 5 idle wake-ups a second; the dashed pen as the solid
# pen. DRAG_MOVES sets the number of moves (2,000 when unset). The machine's
# load shows in the figures: pin the script to quiet cores (taskset) and run it
# several times. Prints the figures and
# whether each budget holds; exits 0 either way (a measurement, not a test).
# RIG_OPTIONS is passed to scripts/x-rig start: --no-compositor measures both
# programs without a compositing manager, where Quorvel shapes its windows.
# Run by hand or by scripts/bench.sh after a build. Installs gromit-mpx and
# xdotool when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

app=build/linux/bundle/Quorvel
if [[ ! -x $app ]]; then
  echo "side_by_side: $app is not built (scripts/bench.sh builds it)" >&2
  exit 1
fi
sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
for package in gromit-mpx xdotool; do
  if ! command -v "$package" >/dev/null; then
    "${sudo_cmd[@]}" flock /tmp/apt.lock apt-get install -y -q --no-install-recommends "$package" \
      >/dev/null
  fi
done

work=$(mktemp -d -t quorvel-side-by-side.XXXXXX)
rig_env=$work/rig.env
started=()
cleanup() {
  local pid
  for pid in "${started[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${started[@]}"; do
    for _ in $(seq 1 30); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  [[ -f $rig_env ]] && scripts/x-rig stop "$rig_env" >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

# shellcheck disable=SC2086
scripts/x-rig start ${RIG_OPTIONS:-} >"$rig_env"
# shellcheck disable=SC1090
source "$rig_env"
server_pid=${QUORVEL_RIG_PIDS%% *}
ticks_per_second=$(getconf CLK_TCK)

# User plus system CPU time of a process, in clock ticks.
cpu_ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat"; }

# "<thread id> <ticks> <name>" for each thread of a process.
thread_ticks() {
  local task
  for task in /proc/"$1"/task/*; do
    awk -v tid="${task##*/}" -v name="$(tr ' ' '_' <"$task/comm")" \
      '{ print tid, $14 + $15, name }' "$task/stat" 2>/dev/null || true
  done
}

# The CPU time (ms) of a process's threads between two thread_ticks lists, by
# thread: the main thread, the others by name, and what threads that ended
# meanwhile took (the process's total less its live threads').
thread_summary() {
  local pid=$1 before=$2 after=$3 total_ticks=$4
  awk -v pid="$pid" -v total="$total_ticks" -v hz="$ticks_per_second" '
    FNR == NR { start[$1] = $2; next }
    {
      spent = $2 - ($1 in start ? start[$1] : 0)
      name = ($1 == pid) ? "main" : $3
      by_name[name] += spent
      live += spent
    }
    END {
      line = ""
      for (name in by_name) if (by_name[name] > 0) line = line sprintf(" %s %d,", name, by_name[name] * 1000 / hz)
      if (total - live > 0) line = line sprintf(" ended threads %d,", (total - live) * 1000 / hz)
      sub(/,$/, "", line)
      print line
    }' "$before" "$after"
}

# Voluntary and involuntary context switches of a process's main thread.
switches() {
  awk '/^(non)?voluntary_ctxt_switches/ { sum += $2 } END { print sum }' "/proc/$1/task/$1/status"
}

moves=${DRAG_MOVES:-2000}
rounds=${DRAG_ROUNDS:-3}

# The drag: a press, $moves moves along a loop over the upper half of the first
# display (the toolbar starts centred), 4 ms apart (a 250 Hz mouse), and a
# release, all from one XTest client.
drag_arguments() {
  awk -v moves="$moves" 'BEGIN {
    pi = atan2(0, -1)
    printf "mousemove 960 260 mousedown 1"
    for (i = 1; i <= moves; i++) {
      t = 2 * pi * i / moves
      printf " mousemove %d %d sleep 0.004", 960 + 600 * sin(2 * t), 260 + 180 * sin(3 * t)
    }
    printf " mouseup 1\n"
  }'
}

# Runs the drag; prints "<app ticks> <server ticks> <seconds>" spent meanwhile
# (and in the second after it, while the last frames are drawn), and writes the
# application's time by thread to $work/<name>.threads.
measure_drag() {
  local pid=$1 name=$2 app_before server_before start end app_ticks
  app_before=$(cpu_ticks "$pid")
  server_before=$(cpu_ticks "$server_pid")
  thread_ticks "$pid" >"$work/$name.before"
  start=$(date +%s.%N)
  # shellcheck disable=SC2046
  xdotool $(drag_arguments)
  sleep 1
  end=$(date +%s.%N)
  app_ticks=$(($(cpu_ticks "$pid") - app_before))
  thread_ticks "$pid" >"$work/$name.after"
  thread_summary "$pid" "$work/$name.before" "$work/$name.after" "$app_ticks" \
    >"$work/$name.threads"
  echo "$app_ticks $(($(cpu_ticks "$server_pid") - server_before))" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')"
}

# Runs the drag $rounds times; prints the median drag's "<app ticks> <server
# ticks> <seconds>" followed by every drag's app ticks, comma-separated, and
# leaves the median drag's time by thread in $work/<name>.threads.
measure_drags() {
  local pid=$1 name=$2 round median
  local drags=$work/$name.drags
  : >"$drags"
  for round in $(seq 1 "$rounds"); do
    echo "$(measure_drag "$pid" "$name.$round") $round" >>"$drags"
  done
  median=$(sort -n -k1,1 "$drags" | sed -n "$(((rounds + 1) / 2))p")
  cp "$work/$name.${median##* }.threads" "$work/$name.threads"
  echo "${median% *} $(cut -d' ' -f1 "$drags" | paste -sd,)"
}

# Whether the screen shows the pen's red somewhere (the root window as raw RGB).
drew_red() {
  local shot=$work/shot.rgb
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 \
    "$shot" >/dev/null 2>&1 || return 1
  python3 - "$shot" <<'PY'
import sys
pixels = open(sys.argv[1], "rb").read()
red = sum(1 for i in range(0, len(pixels) - 2, 3 * 7)
          if pixels[i] > 180 and pixels[i + 1] < 90 and pixels[i + 2] < 90)
sys.exit(0 if red > 50 else 1)
PY
}

wait_for_line() {
  local file=$1 text=$2
  for _ in $(seq 1 200); do
    grep -qF "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# The widest run of the toolbar's accent colour (a selected chip) in a row of
# the screen below the toolbar: "<left> <right> <y>", or nothing.
accent_chip_below() {
  local shot=$work/card.rgb top=$1
  ffmpeg -loglevel error -y -f x11grab -i "$DISPLAY" -frames:v 1 -f rawvideo -pix_fmt rgb24 \
    "$shot" >/dev/null 2>&1 || return 0
  python3 - "$shot" "$(xdpyinfo | awk '/dimensions:/ { print $2 }')" "$top" <<'PY'
import sys
pixels = open(sys.argv[1], "rb").read()
width = int(sys.argv[2].split("x")[0])
top = int(sys.argv[3])
best = None
for y in range(top, min(top + 400, len(pixels) // 3 // width)):
    row = pixels[3 * y * width:3 * (y + 1) * width]
    run = 0
    for x in range(width):
        r, g, b = row[3 * x:3 * x + 3]
        run = run + 1 if abs(r - 82) < 12 and abs(g - 80) < 12 and abs(b - 177) < 12 else 0
        if run and (best is None or run > best[1] - best[0]):
            best = (x - run + 1, x + 1, y)
if best and best[1] - best[0] > 40:
    print(*best)
PY
}

# Picks the draw tool's dashed pattern on its options card (opened by the draw
# button's dropdown part, after its icon part and divider): the chip right of
# the selected "Solid" one. Escape over the overlay closes the card.
pick_dashed_pattern() {
  local chip left right y
  xdotool mousemove $((X + 8 + 32 + 4 + 28 + 10)) $((Y + HEIGHT / 2)) click 1
  for _ in $(seq 1 50); do
    chip=$(accent_chip_below $((Y + HEIGHT + 10)))
    [[ -n $chip ]] && break
    sleep 0.1
  done
  [[ -n $chip ]] || return 1
  read -r left right y <<<"$chip"
  xdotool mousemove $((right + (right - left) / 2 + 9)) "$y" click 1
  sleep 0.5
  xdotool mousemove 600 900 key Escape
  sleep 0.5
}

# Starts Quorvel, measures its idle wake-ups, picks the draw tool (with the
# dashed pattern when asked) and measures the drag; sets quorvel_<name>_app,
# _server, _seconds, _drags, _drew and idle_<name>.
measure_quorvel() {
  local name=$1 pattern=$2 quorvel app_ticks server_ticks seconds drags drew=no idle_before
  # On the rig's display, also when the caller set another Qt platform.
  QT_QPA_PLATFORM=xcb "$app" >"$work/quorvel.out" 2>&1 &
  quorvel=$!
  started+=("$quorvel")
  if ! wait_for_line "$work/quorvel.out" "[Main] Screenrostering initialized"; then
    echo "side_by_side: Quorvel did not start:" >&2
    tail -n 20 "$work/quorvel.out" >&2
    exit 1
  fi
  sleep 2
  idle_before=$(switches "$quorvel")
  sleep 10
  printf -v "idle_${name}" %s "$(($(switches "$quorvel") - idle_before))"

  # Picks the draw tool: the second toolbar button (8 pixels of margin, the
  # cursor button 32 wide, 4 of space).
  toolbar=$(xdotool search --name '^Quorvel Toolbar$' | head -n 1)
  if [[ -z $toolbar ]]; then
    echo "side_by_side: Quorvel's toolbar did not show" >&2
    exit 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$toolbar")"
  xdotool mousemove $((X + 8 + 32 + 4 + 14)) $((Y + HEIGHT / 2)) click 1
  sleep 1
  if [[ $pattern == dashed ]] && ! pick_dashed_pattern; then
    echo "side_by_side: the draw tool's options card did not show" >&2
    exit 1
  fi
  read -r app_ticks server_ticks seconds drags < <(measure_drags "$quorvel" "$name")
  grep -qF "[DrawingWindow] Starting draw" "$work/quorvel.out" && drew_red && drew=yes
  kill "$quorvel"
  wait "$quorvel" 2>/dev/null || true
  sleep 1
  printf -v "quorvel_${name}_app" %s "$app_ticks"
  printf -v "quorvel_${name}_server" %s "$server_ticks"
  printf -v "quorvel_${name}_seconds" %s "$seconds"
  printf -v "quorvel_${name}_drags" %s "$drags"
  printf -v "quorvel_${name}_drew" %s "$drew"
}

# --- Quorvel, its solid pen, then its dashed pen ---
measure_quorvel solid solid
measure_quorvel dashed dashed

# --- gromit-mpx, its pen switched on ---
gromit-mpx >"$work/gromit.out" 2>&1 &
gromit=$!
started+=("$gromit")
sleep 2
gromit-mpx --toggle >/dev/null 2>&1 || true
sleep 1
read -r gromit_app gromit_server gromit_seconds gromit_drags < <(measure_drags "$gromit" gromit)
gromit_drew=no
drew_red && gromit_drew=yes

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b == 0) print "inf"; else printf "%.2f", a / b }'; }
ms() { awk -v t="$1" -v hz="$ticks_per_second" 'BEGIN { printf "%d", t * 1000 / hz }'; }
verdict() { awk -v r="$1" -v limit="$2" 'BEGIN { print (r != "inf" && r <= limit) ? "within" : "OVER" }'; }

app_ratio=$(ratio "$quorvel_solid_app" "$gromit_app")
server_ratio=$(ratio "$quorvel_solid_server" "$gromit_server")
dashed_ratio=$(ratio "$quorvel_dashed_app" "$gromit_app")
dashed_server_ratio=$(ratio "$quorvel_dashed_server" "$gromit_server")
dashed_to_solid=$(ratio "$quorvel_dashed_app" "$quorvel_solid_app")
idle_wakeups=$idle_solid
idle_rate=$(awk -v n="$idle_wakeups" 'BEGIN { printf "%.1f", n / 10 }')
echo "Drag of $moves XTest moves on the first display, median of $rounds drags (CPU time, ms):"
row() {
  local ticks each=""
  for ticks in ${6//,/ }; do each+="${each:+, }$(ms "$ticks")"; done
  printf "  %-16s app %6s   X server %6s   over %ss   drew: %s   app by drag: %s\n" "$1" \
    "$(ms "$2")" "$(ms "$3")" "$4" "$5" "$each"
}
row "Quorvel" "$quorvel_solid_app" "$quorvel_solid_server" "$quorvel_solid_seconds" \
  "$quorvel_solid_drew" "$quorvel_solid_drags"
row "Quorvel dashed" "$quorvel_dashed_app" "$quorvel_dashed_server" "$quorvel_dashed_seconds" \
  "$quorvel_dashed_drew" "$quorvel_dashed_drags"
row "gromit-mpx" "$gromit_app" "$gromit_server" "$gromit_seconds" "$gromit_drew" "$gromit_drags"
echo "  Quorvel by thread (ms):$(cat "$work/solid.threads")"
echo "  Quorvel dashed by thread (ms):$(cat "$work/dashed.threads")"
echo "  gromit-mpx by thread (ms):$(cat "$work/gromit.threads")"
echo "  app: ${app_ratio}x the peer's ($(verdict "$app_ratio" 1.5) the 1.5x budget)"
echo "  X server: ${server_ratio}x the peer's ($(verdict "$server_ratio" 2) the 2x budget)"
echo "  dashed pen: app ${dashed_ratio}x the peer's ($(verdict "$dashed_ratio" 1.5) the 1.5x" \
  "budget), ${dashed_to_solid}x the solid pen's; X server ${dashed_server_ratio}x the peer's"
idle_ok=$(awk -v r="$idle_rate" 'BEGIN { print (r < 5) ? "within" : "OVER" }')
echo "Quorvel main thread, idle: $idle_wakeups wake-ups in 10 s, $idle_rate a second ($idle_ok the budget of 5)"
