#!/usr/bin/env bash
# The real desktop app in a window under Xvfb: it starts, draws the game, takes a click, stores the
# use of the change item in its settings file, and quits cleanly when asked to. Screenshots go to
# the folder given (default: a temporary one).
# Usage: window_e2e.sh <path to quillory> [screenshot folder]
set -euo pipefail
app=$1
out=${2:-$(mktemp -d)}
mkdir -p "$out"
data=$(mktemp -d)
log="$out/app.log"

# A free display number: the first without a lock file.
display=90
while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done

Xvfb ":$display" -screen 0 720x1200x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
app_pid=""
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$data"
}
trap cleanup EXIT
for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$display" ] && break; sleep 0.1; done
export DISPLAY=":$display"

SDL_AUDIODRIVER=dummy QUILLORY_DATA_DIR="$data" "$app" >"$log" 2>&1 &
app_pid=$!

# The app's window, once it answers: SDL may replace its first window when it sets up the renderer,
# so a window id is taken only when its geometry can be read, and looked up again before each use.
find_window() {
  local w geometry
  for _ in $(seq 100); do
    for w in $(xdotool search --pid "$app_pid" 2>/dev/null | tac); do
      if geometry=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null); then
        eval "$geometry"
        win=$w
        return 0
      fi
    done
    sleep 0.1
  done
  return 1
}
win=""
find_window || { echo "no window appeared"; cat "$log"; exit 1; }

shot() { import -window root "$out/$1.png"; }

# Distinct colours in a screenshot: a black or blank frame has one or two.
colours() { convert "$out/$1.png" -format '%k' info:; }

sleep 2; shot start
sleep 3; shot ready
find_window || { echo "the window went away"; cat "$log"; exit 1; }
# Tap a block near the middle of the board, then look again while the turn runs.
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT * 62 / 100)) click 1
sleep 0.4; shot turn
sleep 2; shot after

for s in start ready turn after; do
  n=$(colours "$s")
  echo "$s: $n colours"
  [ "$n" -gt 50 ] || { echo "screenshot $s looks empty"; cat "$log"; exit 1; }
done
kill -0 "$app_pid" || { echo "the app died"; cat "$log"; exit 1; }

# The change button (its centre is at (558, 1220) on the 768 x 1280 design area) uses one of the two
# items, and the real settings file holds the new count at once. A press while the board is busy is
# refused, so press again until the count moves.
stored_change() { sqlite3 "$data/settings.db" "select value from settings where key = 'change'" 2>/dev/null || true; }
find_window || { echo "the window went away"; cat "$log"; exit 1; }
change=""
for _ in $(seq 20); do
  xdotool mousemove --window "$win" $((558 * WIDTH / 768)) $(((1280 - 1220) * HEIGHT / 1280)) click 1
  sleep 0.5
  change=$(stored_change)
  [ -n "$change" ] && break
  sleep 1
done
echo "stored change: ${change:-none}"
[ "$change" = "1" ] || { echo "the change item was not stored"; cat "$log"; exit 1; }

# SDL turns SIGTERM into a quit request: the app must end by itself, cleanly.
kill -TERM "$app_pid"
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$app_pid" 2>/dev/null; then echo "the app did not quit on close"; exit 1; fi
wait "$app_pid" && rc=0 || rc=$?
app_pid=""
echo "app exit code $rc"
[ "$rc" -eq 0 ] || { cat "$log"; exit 1; }
echo "1 passed, 0 failed"
