#!/usr/bin/env bash
# Quorvel side by side with gromit-mpx, a live-drawing tool Linux users already
# use, on the two-display virtual rig:
#   - CPU time of the application and of the X server for the same drag of
#     2,000 XTest moves 4 ms apart (no XSync between them), drawn with each
#     program's pen, and the application's time by thread; Quorvel draws it with
#     its solid pen and, started afresh, with its dashed pen. Each program draws
#     the drag several times (DRAG_ROUNDS, 3 when unset) and its median drag is
#     compared, with every drag's figure printed beside it: on this kind of
#     machine one program's CPU for the same drag varies by more than half
#     between drags;
#   - the same with pages of handwriting on screen (STROKE_COUNTS short strokes
#     of seven moves each, "0 500 2000" when unset, 0 added when left out),
#     written by both programs first: the drag's CPU against the clean screen's,
#     the time from a move to its ink on the screen (median and worst, from one
#     more drag that reads the screen), and the CPU time the application still
#     takes 0.1 s after the last move;
#   - with the most strokes: the pixels that differ from the screen before the
#     drawing after Clear All, and, where the rig runs a compositing manager, the
#     time from its stop until the desktop shows beside the ink again;
#   - wake-ups of Quorvel's main thread over 10 idle seconds.
# Budgets: the application at most 1.5 times the peer's CPU, the X server at
# most 2 times, fewer than 5 idle wake-ups a second; the dashed pen as the solid
# pen; with strokes on screen at most 1.5 times the clean screen's CPU, ink
# within a frame (17 ms), idle 0.1 s after the last move. DRAG_MOVES sets the
# number of moves (2,000 when unset). The machine's load shows in the figures:
# pin the script to quiet cores (taskset) and run it several times. Prints the
# figures and whether each budget holds; exits 0 either way (a measurement, not
# a test). RIG_OPTIONS is passed to scripts/x-rig start: --no-compositor
# measures both programs without a compositing manager, where Quorvel shapes its
# windows. Run by hand or by scripts/bench.sh after a build. Installs gromit-mpx
# and xdotool when they are missing.
set -euo pipefail
cd "$(dirname "$0")/../.."

app=build/linux/bundle/Quorvel
ink=build/linux/bench-tools/ink_driver
for built in "$app" "$ink"; do
  if [[ ! -x $built ]]; then
    echo "side_by_side: $built is not built (scripts/bench.sh builds it)" >&2
    exit 1
  fi
done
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
    awk -v tid="${task##*/}" -v name="$(tr ' ' '_' 2>/dev/null <"$task/comm")" \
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
stroke_counts=${STROKE_COUNTS:-0 500 2000}
# The clean screen's figures are what the others are held against: always measured.
[[ " $stroke_counts " == *" 0 "* ]] || stroke_counts="0 $stroke_counts"
most_strokes=${stroke_counts##* }
# The rectangle the strokes keep clear of: the toolbar, once Quorvel shows it.
keep_clear="0 0 0 0"

# Waits until a process has taken no CPU time for half a second (at most 3 minutes).
wait_idle() {
  local pid=$1 last now
  last=$(cpu_ticks "$pid")
  for _ in $(seq 1 360); do
    sleep 0.5
    now=$(cpu_ticks "$pid")
    [[ $now == "$last" ]] && return 0
    last=$now
  done
}

# Writes $1 short strokes with the program $2's pen and waits until it is idle.
write_strokes() {
  local count=$1 pid=$2
  [[ $count -gt 0 ]] || return 0
  # shellcheck disable=SC2086
  "$ink" strokes "$count" $keep_clear
  wait_idle "$pid"
}

# Runs one drag, $2 pixels lower than the first, reading the screen when $4 is
# "probe"; prints "<app ticks> <server ticks> <seconds> <ink median> <ink worst>
# <probes> <busy>" spent meanwhile (and in the second after it, while the last
# frames are drawn), and writes the application's time by thread to
# $work/<name>.threads.
measure_drag() {
  local pid=$1 shift=$2 name=$3 mode=$4 app_before server_before start end app_ticks ink_times
  app_before=$(cpu_ticks "$pid")
  server_before=$(cpu_ticks "$server_pid")
  thread_ticks "$pid" >"$work/$name.before"
  start=$(date +%s.%N)
  ink_times=$("$ink" drag "$moves" "$shift" "$pid" "$mode")
  sleep 0.4
  end=$(date +%s.%N)
  app_ticks=$(($(cpu_ticks "$pid") - app_before))
  thread_ticks "$pid" >"$work/$name.after"
  thread_summary "$pid" "$work/$name.before" "$work/$name.after" "$app_ticks" \
    >"$work/$name.threads"
  echo "$app_ticks $(($(cpu_ticks "$server_pid") - server_before))" \
    "$(awk -v a="$start" -v b="$end" 'BEGIN { printf "%.1f", b - a }')" "$ink_times"
}

# Runs the drag once reading the screen, then $rounds times; prints the
# median drag's "<app ticks> <server ticks> <seconds>", every drag's app ticks
# comma-separated, and the reading drag's "<ink median> <ink worst> <probes>
# <busy>"; leaves the median drag's time by thread in $work/<name>.threads.
measure_drags() {
  local pid=$1 name=$2 round median probed
  local drags=$work/$name.drags
  : >"$drags"
  # On a loop of its own first: only points without ink tell when ink comes.
  probed=$(measure_drag "$pid" 0 "$name.probe" probe | cut -d' ' -f4-)
  for round in $(seq 1 "$rounds"); do
    echo "$(measure_drag "$pid" $((round * 8)) "$name.$round" plain) $round" >>"$drags"
  done
  median=$(sort -n -k1,1 "$drags" | sed -n "$(((rounds + 1) / 2))p")
  cp "$work/$name.$(echo "$median" | awk '{ print $NF }').threads" "$work/$name.threads"
  echo "$(echo "$median" | cut -d' ' -f1-3) $(cut -d' ' -f1 "$drags" | paste -sd,) $probed"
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

# Clicks Quorvel's Clear All (from the left of the toolbar's content: the tool
# buttons, Erase and the separators before it), moves the pointer back to where
# it rests and waits until Quorvel is idle.
clear_all() {
  local pid=$1
  xdotool mousemove $((X + 8 + 483)) $((Y + HEIGHT / 2)) click 1 sleep 0.2 mousemove 1900 1070
  wait_idle "$pid"
}

# With a compositing manager: the time from its stop until the desktop shows
# beside the ink again (the first overlay shaped, a window below seen through it);
# the manager is started again.
desktop_after_compositor_stop() {
  local overlay shown from
  overlay=$(xdotool search --name '^Secondary Window \(Display 1\)$' | head -n 1)
  coproc watch { "$ink" compositor-stop "$overlay" 1900 1070; }
  # Its output stays readable after it has ended, which bash forgets.
  exec {from}<&"${watch[0]}"
  read -r shown <&"$from"
  if [[ $shown != ready ]]; then
    echo "$shown"
    return
  fi
  scripts/x-rig compositor off >/dev/null
  read -r shown <&"$from"
  exec {from}<&-
  echo "$shown"
  scripts/x-rig compositor on >/dev/null
  wait_for_line "$work/quorvel.out" "[WindowManager] Compositing manager started" || true
  sleep 1
}

# Starts Quorvel, measures its idle wake-ups (when $4 is "idle"), picks the draw
# tool (with the dashed pattern when asked), writes $3 strokes and measures the
# drag; sets quorvel_<name>_app, _server, _seconds, _drags, _drew, _ink (median,
# worst, probes, busy) and idle_<name>; with the most strokes also cleared_pixels
# and compositor_stop_ms.
measure_quorvel() {
  local name=$1 pattern=$2 strokes=$3 idle=$4 quorvel app_ticks server_ticks seconds drags
  local drew=no idle_before ink_times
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
  if [[ $idle == idle ]]; then
    idle_before=$(switches "$quorvel")
    sleep 10
    printf -v "idle_${name}" %s "$(($(switches "$quorvel") - idle_before))"
  fi

  # Picks the draw tool: the second toolbar button (8 pixels of margin, the
  # cursor button 32 wide, 4 of space).
  toolbar=$(xdotool search --name '^Quorvel Toolbar$' | head -n 1)
  if [[ -z $toolbar ]]; then
    echo "side_by_side: Quorvel's toolbar did not show" >&2
    exit 1
  fi
  eval "$(xdotool getwindowgeometry --shell "$toolbar")"
  keep_clear="$X $Y $WIDTH $HEIGHT"
  xdotool mousemove $((X + 8 + 32 + 4 + 14)) $((Y + HEIGHT / 2)) click 1 sleep 0.2 \
    mousemove 1900 1070
  sleep 1
  if [[ $pattern == dashed ]] && ! pick_dashed_pattern; then
    echo "side_by_side: the draw tool's options card did not show" >&2
    exit 1
  fi
  [[ $strokes == "$most_strokes" ]] && "$ink" grab "$work/before.screen"
  write_strokes "$strokes" "$quorvel"
  read -r app_ticks server_ticks seconds drags ink_times < <(measure_drags "$quorvel" "$name")
  grep -qF "[DrawingWindow] Starting draw" "$work/quorvel.out" && drew_red && drew=yes
  if [[ $strokes == "$most_strokes" && $pattern == solid ]]; then
    compositor_stop_ms=none
    [[ -z ${RIG_OPTIONS:-} ]] && compositor_stop_ms=$(desktop_after_compositor_stop)
    clear_all "$quorvel"
    "$ink" grab "$work/after.screen"
    cleared_pixels=$("$ink" differ "$work/before.screen" "$work/after.screen")
  fi
  kill "$quorvel"
  wait "$quorvel" 2>/dev/null || true
  sleep 1
  printf -v "quorvel_${name}_app" %s "$app_ticks"
  printf -v "quorvel_${name}_server" %s "$server_ticks"
  printf -v "quorvel_${name}_seconds" %s "$seconds"
  printf -v "quorvel_${name}_drags" %s "$drags"
  printf -v "quorvel_${name}_drew" %s "$drew"
  printf -v "quorvel_${name}_ink" %s "$ink_times"
}

# Starts gromit-mpx with its pen switched on, writes $2 strokes and measures the
# drag; sets gromit_<name>_app, _server, _seconds, _drags, _drew and _ink.
measure_gromit() {
  local name=$1 strokes=$2 gromit app_ticks server_ticks seconds drags drew=no ink_times
  gromit-mpx >"$work/gromit.out" 2>&1 &
  gromit=$!
  started+=("$gromit")
  sleep 2
  gromit-mpx --toggle >/dev/null 2>&1 || true
  sleep 1
  keep_clear="0 0 0 0"
  write_strokes "$strokes" "$gromit"
  read -r app_ticks server_ticks seconds drags ink_times < <(measure_drags "$gromit" "$name")
  drew_red && drew=yes
  gromit-mpx --quit >/dev/null 2>&1 || kill "$gromit"
  wait "$gromit" 2>/dev/null || true
  sleep 1
  printf -v "gromit_${name}_app" %s "$app_ticks"
  printf -v "gromit_${name}_server" %s "$server_ticks"
  printf -v "gromit_${name}_seconds" %s "$seconds"
  printf -v "gromit_${name}_drags" %s "$drags"
  printf -v "gromit_${name}_drew" %s "$drew"
  printf -v "gromit_${name}_ink" %s "$ink_times"
}

# --- Quorvel's solid pen, its dashed pen and gromit-mpx on a clean screen, then
# with strokes on screen ---
for strokes in $stroke_counts; do
  if [[ $strokes == 0 ]]; then
    measure_quorvel solid solid 0 idle
    measure_quorvel dashed dashed 0 -
  else
    measure_quorvel "solid$strokes" solid "$strokes" -
  fi
  measure_gromit "gromit$strokes" "$strokes"
done
# The clean screen's figures under the names the budgets below use.
for field in app server seconds drags drew ink; do
  printf -v "quorvel_solid0_$field" %s "$(eval echo "\"\${quorvel_solid_$field}\"")"
  printf -v "gromit_$field" %s "$(eval echo "\"\${gromit_gromit0_$field}\"")"
done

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
echo "  gromit-mpx by thread (ms):$(cat "$work/gromit0.threads")"
echo "  app: ${app_ratio}x the peer's ($(verdict "$app_ratio" 1.5) the 1.5x budget)"
echo "  X server: ${server_ratio}x the peer's ($(verdict "$server_ratio" 2) the 2x budget)"
echo "  dashed pen: app ${dashed_ratio}x the peer's ($(verdict "$dashed_ratio" 1.5) the 1.5x" \
  "budget), ${dashed_to_solid}x the solid pen's; X server ${dashed_server_ratio}x the peer's"
idle_ok=$(awk -v r="$idle_rate" 'BEGIN { print (r < 5) ? "within" : "OVER" }')
echo "Quorvel main thread, idle: $idle_wakeups wake-ups in 10 s, $idle_rate a second ($idle_ok the budget of 5)"

echo "With strokes on screen (CPU ms of the median drag; motion to ink ms, median / worst, from"
echo "one drag reading the screen; CPU ms taken from 0.1 to 0.6 s after the last move):"
printf "  %7s | %-30s | %-30s | %s\n" strokes "Quorvel app / X server (x clean)" \
  "gromit-mpx app / X server" "ink Quorvel | gromit-mpx; Quorvel busy after"
for strokes in $stroke_counts; do
  eval "qa=\$quorvel_solid${strokes}_app qs=\$quorvel_solid${strokes}_server"
  eval "qi=\$quorvel_solid${strokes}_ink ga=\$gromit_gromit${strokes}_app"
  eval "gs=\$gromit_gromit${strokes}_server gi=\$gromit_gromit${strokes}_ink"
  read -r q_median q_worst _ q_busy <<<"$qi"
  read -r g_median g_worst _ _ <<<"$gi"
  printf "  %7s | %5s / %5s (%4sx / %4sx)    | %5s / %5s (app %sx, X %sx) | %s / %s | %s / %s; %s ms\n" \
    "$strokes" "$(ms "$qa")" "$(ms "$qs")" "$(ratio "$qa" "$quorvel_solid_app")" \
    "$(ratio "$qs" "$quorvel_solid_server")" "$(ms "$ga")" "$(ms "$gs")" \
    "$(ratio "$qa" "$ga")" "$(ratio "$qs" "$gs")" "$q_median" "$q_worst" "$g_median" "$g_worst" \
    "$q_busy"
done
most_ratio=$(eval ratio "\$quorvel_solid${most_strokes}_app" "$quorvel_solid_app")
echo "  $most_strokes strokes: app ${most_ratio}x the clean screen's ($(verdict "$most_ratio" 1.5) the 1.5x budget)"
echo "  after Clear All with $most_strokes strokes: ${cleared_pixels:-?} pixels differ from the screen before"
if [[ -z ${RIG_OPTIONS:-} ]]; then
  echo "  the compositing manager stopped with $most_strokes strokes: desktop shown after ${compositor_stop_ms:-?} ms"
fi
