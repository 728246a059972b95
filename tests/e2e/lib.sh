# shellcheck shell=bash disable=SC2154
# Helpers of the window tests: the X display, the app's window, screenshots read in design units
# (768 x 1280, origin bottom left), clicks, the stored settings and bounded waits.
# Sourced by the window tests, which set: out (screenshot folder), data (the app's data folder),
# assets (the game's asset folder), log (the app's output), app_pid (the running app) and
# deadline_ms (when the whole walk must have ended); sound (the disk audio driver's file) for the
# sound helpers, and run, when set, names the start of the game in failure messages.

# Milliseconds of the clock.
now_ms() { date +%s%3N; }

# Stops the walk with a message and the end of the app's log.
fail() {
  echo "FAIL: $*"
  [ -f "$log" ] && { echo "--- app log (last lines)"; tail -n 40 "$log"; }
  exit 1
}

# Polls a command every ~0.15 s until it succeeds, for at most the given seconds and never past the
# walk's deadline. Returns the command's last status.
wait_until() {
  local limit=$(($(now_ms) + $1 * 1000))
  shift
  [ "$limit" -gt "$deadline_ms" ] && limit=$deadline_ms
  while :; do
    "$@" && return 0
    [ "$(now_ms)" -ge "$limit" ] && return 1
    sleep 0.15
  done
}

# --- the display ---

# A fresh Xvfb on the first display without a lock file; another test may take the same number at
# the same moment, so a server that does not come up is replaced by one on the next number.
start_display() {
  display=90
  for _ in 1 2 3 4 5; do
    while [ -e "/tmp/.X${display}-lock" ]; do display=$((display + 1)); done
    Xvfb ":$display" -screen 0 720x1200x24 -nolisten tcp >/dev/null 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do
      [ -e "/tmp/.X11-unix/X$display" ] && kill -0 "$xvfb" 2>/dev/null && break
      kill -0 "$xvfb" 2>/dev/null || break
      sleep 0.1
    done
    if kill -0 "$xvfb" 2>/dev/null && [ -e "/tmp/.X11-unix/X$display" ]; then
      export DISPLAY=":$display"
      return 0
    fi
    wait "$xvfb" 2>/dev/null || true
    xvfb=""
    display=$((display + 1))
  done
  return 1
}

# The app's window, once it answers: SDL may replace its first window when it sets up the renderer,
# so a window id is taken only when its geometry can be read, and looked up again before each use.
# Sets win, X, Y, WIDTH and HEIGHT.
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

# --- the app's end ---

app_gone() { ! kill -0 "$app_pid" 2>/dev/null; }

# The app ends by itself within a few seconds, with status 0.
expect_end() {
  wait_until 10 app_gone || fail "${run:+$run: }the game did not end"
  local rc=0
  wait "$app_pid" || rc=$?
  app_pid=""
  echo "${run:+$run: }the game ended with status $rc"
  [ "$rc" -eq 0 ] || fail "${run:+$run: }exit status $rc"
}

# SDL turns SIGTERM into a quit request: the game must end by itself, cleanly.
quit_app() {
  kill -TERM "$app_pid"
  expect_end
}

# --- sound ---

# The game's sound output as the disk audio driver writes it (16-bit stereo at 44.1 kHz), from a
# byte offset: heard when a sample of it is not zero. The driver writes on at its pace, silence
# included, whatever the game does.
sound_mark() { stat -c %s "$sound"; }
heard_since() { # mark
  local n=$(($(sound_mark) - $1))
  [ "$n" -gt 44100 ] || fail "${run:+$run: }the sound output did not grow"
  ! cmp -s <(tail -c +$(($1 + 1)) "$sound" | head -c "$n") <(head -c "$n" /dev/zero)
}

# --- screenshots ---

# The whole screen, as $out/<name>.png.
shot() { import -window root "$out/$1.png"; }

# Window pixels of a design point.
px() { echo $((X + $1 * WIDTH / 768)); }
py() { echo $((Y + (1280 - $1) * HEIGHT / 1280)); }

# The window alone, cut out of a screenshot.
window_only() { convert "$out/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -strip "$2"; }

# Distinct colours in a screenshot: a black or blank frame has one or two.
colours() { convert "$out/$1.png" -format '%k' info:; }

# Mean brightness of the window in a screenshot, 0 to 1.
brightness() { convert "$out/$1.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage -format '%[fx:mean]' info:; }
bright() { awk -v b="$(brightness "$1")" -v min="$2" 'BEGIN { exit !(b >= min) }'; }

# The brightest channel (0 to 255) at a design point.
channel_max() {
  local at
  at="p{$(px "$2"),$(py "$3")}"
  convert "$out/$1.png" -format "%[fx:int(255*max($at.r,max($at.g,$at.b)))]" info:
}

# Mean brightness (0 to 1) of the design rectangle x0..x1, y0..y1.
mean_in() {
  local x0 y0 x1 y1
  x0=$(px "$2") y0=$(py "$5") x1=$(px "$4") y1=$(py "$3")
  convert "$out/$1.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -format '%[fx:mean]' info:
}

# Brightest grey (0 to 1) in the design rectangle x0..x1, y0..y1.
max_in() {
  local x0 y0 x1 y1
  x0=$(px "$2") y0=$(py "$5") x1=$(px "$4") y1=$(py "$3")
  convert "$out/$1.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -colorspace gray -format '%[fx:maxima]' info:
}

# The design rectangle of the given size centred on a design point, saved as a picture of its own.
crop_to() { # shot x y w h file
  local w=$(($4 * WIDTH / 768)) h=$(($5 * HEIGHT / 1280))
  convert "$out/$1.png" -crop "${w}x${h}+$(($(px "$2") - w / 2))+$(($(py "$3") - h / 2))" +repage "$6"
}

# Whether two pictures of the same size look the same (normalised RMSE below 0.05).
alike() {
  local d
  d=$(compare -metric RMSE "$1" "$2" null: 2>&1 | sed -n 's/.*(\(.*\)).*/\1/p')
  awk -v d="${d:-1}" 'BEGIN { exit !(d < 0.05) }'
}

# How far (normalised RMSE, 0 to 1) the middle half of a picture drawn at its own size around a
# design point is from the picture: the rectangle rx, ry, rw, rh of an image file. A picture of
# fine lines may be compared coarser, both sides shrunk to the given percentage, so that a drawing
# half a pixel off still matches.
drawn_distance() { # shot x y image rx ry rw rh [percentage]
  local cw=$(($7 / 2)) ch=$(($8 / 2))
  local sw=$((cw * WIDTH / 768)) sh=$((ch * HEIGHT / 1280))
  local coarse=()
  [ -n "${9:-}" ] && coarse=(-resize "$9%")
  convert "$out/$1.png" -crop "${sw}x${sh}+$(($(px "$2") - sw / 2))+$(($(py "$3") - sh / 2))" +repage "${coarse[@]}" \
    \( "$4" -crop "${cw}x${ch}+$(($5 + $7 / 4))+$(($6 + $8 / 4))" +repage -background black -flatten -resize "${sw}x${sh}!" "${coarse[@]}" \) \
    -alpha off -metric RMSE -compare -format '%[distortion]' info: 2>/dev/null
}

# A sprite-sheet frame's sheet and rectangle ("objs1 1 793 130 130"), for frames kept whole.
frame_rect() {
  local sheet rect
  for sheet in objs0 objs1 objs2; do
    rect=$(sed -n "/<key>$1.png<\/key>/,/<\/dict>/p" "$assets/drawable/objs/$sheet.plist" |
      grep -A1 '<key>frame</key>' | sed -n 2p | tr -c '0-9\n' ' ' || true)
    # shellcheck disable=SC2086 # the four numbers, one word each
    [ -n "$rect" ] && { echo "$sheet" $rect; return 0; }
  done
  return 1
}

# Whether a frame of the sheets is drawn (at scale 1) around a design point: matching buttons come
# out below 0.06, other buttons above 0.18. A percentage compares coarser (see drawn_distance).
shows_frame() { # shot x y frame [percentage]
  local sheet fx fy fw fh d
  read -r sheet fx fy fw fh < <(frame_rect "$4") || return 1
  d=$(drawn_distance "$1" "$2" "$3" "$assets/drawable/objs/$sheet.png" "$fx" "$fy" "$fw" "$fh" "${5:-}")
  awk -v d="${d:-1}" 'BEGIN { exit !(d < 0.1) }'
}

# --- the board ---
# Cells are 70 units; cell (c, r) is centred at (62 + 70 c, 275 + 70 r) on screen, the well spans
# x 27..727, y 240..940.
cell_x() { echo $((62 + 70 * $1)); }
cell_y() { echo $((275 + 70 * $1)); }

# The mean colour ("r g b", 0 to 255) of each cell, one line per cell in the saved board's order:
# column by column, bottom to top.
board_colours() {
  local x0 y0 x1 y1
  x0=$(px 27) y0=$(py 940) x1=$(px 727) y1=$(py 240)
  convert "$out/$1.png" -crop "$((x1 - x0))x$((y1 - y0))+$x0+$y0" +repage -filter box -resize '10x10!' -depth 8 txt:- |
    awk -F'[ ,:()]+' 'NR > 1 { v[$1 * 10 + 9 - $2] = $3 " " $4 " " $5 } END { for (i = 0; i < 100; i++) print v[i] }'
}

# Whether the board drawn in a shot shows the colours of a saved board text: the cells of each saved
# colour look alike (within 20 of their mean), and no two saved colours look alike (means 40 apart).
# Prints what does not fit.
board_matches() { # shot saved-text
  board_colours "$1" | awk -v saved="$2" '
    { split($0, p, " "); r[NR - 1] = p[1]; g[NR - 1] = p[2]; b[NR - 1] = p[3] }
    END {
      if (split(saved, v, ",") != 101) { print "the saved board does not hold 100 values"; exit 1 }
      for (i = 0; i < 100; i++) { t = v[i + 1]; sr[t] += r[i]; sg[t] += g[i]; sb[t] += b[i]; n[t]++ }
      for (t in n) { mr[t] = sr[t] / n[t]; mg[t] = sg[t] / n[t]; mb[t] = sb[t] / n[t] }
      bad = 0
      for (i = 0; i < 100; i++) {
        t = v[i + 1]
        if (sqrt((r[i] - mr[t])^2 + (g[i] - mg[t])^2 + (b[i] - mb[t])^2) > 20 && ++bad <= 4)
          printf "  cell (%d, %d), saved %d, looks %d %d %d\n", int(i / 10), i % 10, t, r[i], g[i], b[i]
      }
      for (s in n) for (t in n) if (s < t && sqrt((mr[s] - mr[t])^2 + (mg[s] - mg[t])^2 + (mb[s] - mb[t])^2) < 40) {
        bad++; printf "  saved colours %d and %d look alike\n", s, t
      }
      exit bad > 0
    }'
}

# Whether two shots show the same board: every cell within 20 of its colour in the other.
boards_alike() {
  paste -d' ' <(board_colours "$1") <(board_colours "$2") |
    awk '{ if (sqrt(($1 - $4)^2 + ($2 - $5)^2 + ($3 - $6)^2) > 20) bad++ } END { exit bad > 0 }'
}

# Whether every cell holds a block: an empty cell is the dark well (channel sum below 160), the
# darkest block well above 350.
board_full() { board_colours "$1" | awk '{ if ($1 + $2 + $3 < 250) bad++ } END { exit bad > 0 }'; }

# The level banner, a translucent black strip across the screen (y 565 to 715), darkens the
# panel's right edge within it to about half of the same edge below and above it.
banner_shown() {
  awk -v a="$(mean_in "$1" 732 600 756 680)" -v b="$(mean_in "$1" 732 420 756 500)" -v c="$(mean_in "$1" 732 780 756 860)" \
    'BEGIN { exit !(a < 0.7 * b && a < 0.7 * c) }'
}
banner_gone() { awk -v a="$(mean_in "$1" 732 600 756 680)" -v b="$(mean_in "$1" 732 420 756 500)" 'BEGIN { exit !(a > 0.9 * b) }'; }

# --- input and settings ---

# Clicks a design point.
click() { xdotool mousemove --window "$win" $(($1 * WIDTH / 768)) $(((1280 - $2) * HEIGHT / 1280)) click 1; }

# A stored value, empty when absent; the app holds the file open, so a read may wait for a write.
stored() { sqlite3 -cmd '.timeout 3000' "$data/settings.db" "select value from settings where key = '$1'" 2>/dev/null || true; }

# Whether a stored value is the one given.
stored_is() { [ "$(stored "$1")" = "$2" ]; }

# Writes stored values: pairs of key and SQL literal (1, 'text'). A fresh data folder gets the
# app's table first, as the app would make it.
store() {
  local sql="" sep=""
  while [ $# -ge 2 ]; do
    sql="$sql$sep('$1', $2)"
    sep=", "
    shift 2
  done
  sqlite3 -cmd '.timeout 3000' "$data/settings.db" "create table if not exists settings(key text primary key, value);
    insert or replace into settings(key, value) values $sql" >/dev/null
}

# A saved board text: 100 values, the given ones first, the rest empty cells.
board_text() {
  local text="" i
  for i in "$@"; do text="$text$i,"; done
  for ((i = $#; i < 100; i++)); do text="${text}0,"; done
  echo "$text"
}

# --- under a window manager (the desktop test) ---
# A reparenting window manager puts the window in a frame of its own, where xdotool's geometry is
# off by the frame; these read the window's place on the screen from the X server instead, and
# keep the letterbox in mind: the design area is the largest 768 x 1280 rectangle centred in the
# window, and X, Y, WIDTH and HEIGHT become that rectangle's, so that the helpers above (px, py,
# the shots' crops) read design units in it. WIN_X, WIN_Y, WIN_W and WIN_H keep the window's own.

# Starts the window manager given (a command) on the display, waiting until it has taken the
# screen. Sets wm to its pid.
start_window_manager() {
  "$@" >/dev/null 2>&1 &
  wm=$!
  wait_until 10 wm_running || return 1
}
wm_running() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }

# Looks the window up (find_window) and reads its place; sets the variables above.
locate_window() {
  find_window || return 1
  local info
  info=$(xwininfo -id "$win" 2>/dev/null) || return 1
  WIN_X=$(sed -n 's/.*Absolute upper-left X: *//p' <<<"$info")
  WIN_Y=$(sed -n 's/.*Absolute upper-left Y: *//p' <<<"$info")
  WIN_W=$(sed -n 's/^ *Width: *//p' <<<"$info")
  WIN_H=$(sed -n 's/^ *Height: *//p' <<<"$info")
  if [ $((WIN_W * 1280)) -le $((WIN_H * 768)) ]; then
    WIDTH=$WIN_W HEIGHT=$((WIN_W * 1280 / 768))
  else
    WIDTH=$((WIN_H * 768 / 1280)) HEIGHT=$WIN_H
  fi
  X=$((WIN_X + (WIN_W - WIDTH) / 2)) Y=$((WIN_Y + (WIN_H - HEIGHT) / 2))
}

# Clicks a design point through the screen's own coordinates (right in a letterboxed window too).
tap() { xdotool mousemove "$(px "$1")" "$(py "$2")" click 1; }

# Presses keys in the window, which is brought to the front and given the keyboard first.
keys() {
  xdotool windowactivate --sync "$win" >/dev/null 2>&1 || true
  xdotool key --delay 60 "$@"
}
