#!/usr/bin/env bash
# The real desktop app in a window under Xvfb: it starts at the loading screen, which counts the
# launch, goes on to the title screen, whose play button opens the game; the game draws, takes a
# click, stores the use of the change item in its settings file, and the app quits cleanly when
# asked to. Screenshots go to the folder given (default: a temporary one).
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

# Mean brightness of the window in a screenshot, 0 to 1: the loading screen is the logo on white,
# the title screen a dusk sky.
brightness() { convert "$out/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format '%[fx:mean]' info:; }
bright() { awk -v b="$(brightness "$1")" -v min="$2" 'BEGIN { exit !(b >= min) }'; }
# The brightest channel (0 to 255) at a point of the design area (768 x 1280, origin bottom left)
# in a screenshot of the whole screen.
channel_max() {
  local at="p{$((X + $2 * WIDTH / 768)),$((Y + (1280 - $3) * HEIGHT / 1280))}"
  convert "$out/$1.png" -format "%[fx:int(255*max($at.r,max($at.g,$at.b)))]" info:
}
# Clicks a point of the design area.
click() { xdotool mousemove --window "$win" $(($1 * WIDTH / 768)) $(((1280 - $2) * HEIGHT / 1280)) click 1; }
stored() { sqlite3 "$data/settings.db" "select value from settings where key = '$1'" 2>/dev/null || true; }

# The loading screen shows for as long as the pictures take to load: the first frames are white,
# unless the loading was over before the first screenshot could be taken.
shot loading
if bright loading 0.8; then echo "loading screen: seen"; else echo "loading screen: over before the first screenshot"; fi
# Whether or not it was caught, the loading screen counted this first launch.
rate=""
for _ in $(seq 50); do rate=$(stored save_rate); [ -n "$rate" ] && break; sleep 0.1; done
echo "stored save_rate: ${rate:-none}"
[ "$rate" = "1" ] || { echo "the launch was not counted"; cat "$log"; exit 1; }

# Then the title screen, once everything has moved in: the sky, with the dark message strip
# across it (y 660 to 760), well darker than the sky just below.
sleep 2; shot menu
if bright menu 0.8; then echo "the title screen never came"; cat "$log"; exit 1; fi
strip=$(channel_max menu 10 740)
sky=$(channel_max menu 10 620)
echo "message strip: brightest channel $strip, sky below it $sky"
[ "$strip" -le 90 ] && [ "$sky" -ge $((strip + 50)) ] || { echo "no message strip on the title screen"; cat "$log"; exit 1; }

# Play (at (384, 500) on the title screen) fades into the game.
find_window || { echo "the window went away"; cat "$log"; exit 1; }
click 384 500
sleep 1; shot start
sleep 3; shot ready
find_window || { echo "the window went away"; cat "$log"; exit 1; }
# Tap a block near the middle of the board, then look again while the turn runs.
xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT * 62 / 100)) click 1
sleep 0.4; shot turn
sleep 2; shot after

for s in menu start ready turn after; do
  n=$(colours "$s")
  echo "$s: $n colours"
  [ "$n" -gt 50 ] || { echo "screenshot $s looks empty"; cat "$log"; exit 1; }
done
kill -0 "$app_pid" || { echo "the app died"; cat "$log"; exit 1; }

# The change button (its centre is at (558, 1220) on the 768 x 1280 design area) uses one of the two
# items, and the real settings file holds the new count at once. A press while the board is busy is
# refused, so press again until the count moves.
find_window || { echo "the window went away"; cat "$log"; exit 1; }
change=""
for _ in $(seq 20); do
  click 558 1220
  sleep 0.5
  change=$(stored change)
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
