#!/usr/bin/env bash
# The title screen's panels in the real window under Xvfb, over three starts of the game:
#  1. the back key (Escape) opens the exit panel; its promoted game opens that game's page; a click
#     beside the panel closes it; OK ends the game with exit status 0 and the settings file closed;
#  2. with a rating due, Escape opens the rate panel, which resets the launch counter; rate opens
#     the store page and stops the prompts ("save_rate" -1), so the next Escape brings the exit panel;
#  3. the settings button opens the settings panel; its switches turn the music and the click off
#     and on at once (heard through the disk audio driver) and are stored; the rate panel's exit
#     ends the game.
# Links open through a stand-in xdg-open, first on the app's PATH, that writes each one down.
# Usage: menu_e2e.sh <quillory> <screenshot folder> <asset folder> <store link> <promoted links 1..4>
# With QUILLORY_DOC_SHOTS=<folder> the three panels are also saved there, cut to the window, as
# screenshot-exit.png, screenshot-rate.png and screenshot-settings.png.
set -euo pipefail
app=$1
out=$2
assets=$3
store_link=$4
promo=("" "$5" "$6" "$7" "$8")
docs=${QUILLORY_DOC_SHOTS:-}
mkdir -p "$out"
if [ -n "$docs" ]; then mkdir -p "$docs"; fi
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

deadline_ms=$(($(now_ms) + 110000))
work=$(mktemp -d)
log="$out/app.log"
xvfb=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

start_display || fail "no X display could be started"

mkdir "$work/bin"
opened="$work/opened"
: >"$opened"
cat >"$work/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$1" >>"$opened"
EOF
chmod +x "$work/bin/xdg-open"

# --- one start of the game ---

# Starts the game on a fresh data folder holding the given stored values (pairs of key and SQL
# literal), and waits until the title screen has moved in, its settings button too.
launch() { # run-name [key value ...]
  run=$1
  shift
  data="$work/data-$run"
  mkdir -p "$data"
  log="$out/$run.log"
  if [ $# -gt 0 ]; then store "$@"; fi
  sound="$work/$run.raw"
  trace="$work/$run.trace"
  PATH="$work/bin:$PATH" SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" QUILLORY_STARTUP_TRACE="$trace" \
    QUILLORY_DATA_DIR="$data" "$app" >"$log" 2>&1 &
  app_pid=$!
  find_window || fail "$run: no window appeared"
  wait_until 20 grep -q 'scene:SceneMenu' "$trace" || fail "$run: the title screen never came"
  find_window || fail "$run: the window went away"
  # The settings button comes last, dropping into the top-right corner.
  wait_until 10 settings_button_in || fail "$run: the title screen did not move in"
}
settings_button_in() {
  shot "$run-title"
  shows_button "$run-title" 694 1210 bt-setting
}

# The app ends by itself (expect_end), its settings file closed: the store folds the write-ahead
# log back into the file when the last connection closes.
expect_clean_end() {
  expect_end
  [ ! -s "$data/settings.db-wal" ] || fail "$run: the settings file was not closed"
}

back_key() {
  xdotool mousemove --window "$win" $((WIDTH / 2)) $((HEIGHT / 2))
  xdotool key Escape
}

# --- what a screenshot shows (panels stand centred at (384, 640), 620 x 490) ---

panel_y_title=842   # the title, 43 below the top edge
panel_y_buttons=410 # buttons along the bottom edge, 15 above it

# Waits for the panel with this title to have slid in, and takes the shot.
# A frame's offset ("ox oy"): sheet frames are trimmed, and the offset moves the kept picture from
# the centre of the untrimmed box, y upwards.
frame_offset() {
  sed -n "/<key>$1.png<\/key>/,/<\/dict>/p" "$assets"/drawable/objs/objs?.plist |
    grep -A1 '<key>offset</key>' | sed -n 2p | tr -c -- '-0-9\n' ' '
}
# How far (normalised RMSE, 0 to 1) the title drawn in a shot is from the title frame laid over the
# panel's own picture; both softened a little, as the window draws it scaled down (about 0.05 for
# the right title, over 0.3 for another).
title_distance() { # shot title-frame
  local ps fx fy fw fh ts tx ty tw th ox oy
  read -r ps fx fy fw fh < <(frame_rect dialog)
  read -r ts tx ty tw th < <(frame_rect "$2")
  read -r ox oy < <(frame_offset "$2")
  local left=$((fw / 2 + ox - tw / 2)) top=$((43 - oy - th / 2))
  local sw=$((tw * WIDTH / 768)) sh=$((th * HEIGHT / 1280))
  convert "$out/$1.png" -crop "${sw}x${sh}+$(($(px $((384 + ox))) - sw / 2))+$(($(py $((panel_y_title + oy))) - sh / 2))" +repage -blur 0x0.7 \
    \( "$assets/drawable/objs/$ps.png" -crop "${fw}x${fh}+${fx}+${fy}" +repage \
    \( "$assets/drawable/objs/$ts.png" -crop "${tw}x${th}+${tx}+${ty}" +repage \) -geometry "+${left}+${top}" -composite \
    -crop "${tw}x${th}+${left}+${top}" +repage -background black -flatten -resize "${sw}x${sh}!" -blur 0x0.7 \) \
    -alpha off -metric RMSE -compare -format '%[distortion]' info: 2>/dev/null
}
# The same for a button drawn around a design point, on the middle half of its picture.
button_distance() { # shot x y frame
  local ts tx ty tw th ox oy
  read -r ts tx ty tw th < <(frame_rect "$4")
  read -r ox oy < <(frame_offset "$4")
  local cw=$((tw / 2)) ch=$((th / 2))
  local sw=$((cw * WIDTH / 768)) sh=$((ch * HEIGHT / 1280))
  convert "$out/$1.png" -crop "${sw}x${sh}+$(($(px $(($2 + ox))) - sw / 2))+$(($(py $(($3 + oy))) - sh / 2))" +repage -blur 0x0.7 \
    \( "$assets/drawable/objs/$ts.png" -crop "${cw}x${ch}+$((tx + tw / 4))+$((ty + th / 4))" +repage \
    -background black -flatten -resize "${sw}x${sh}!" -blur 0x0.7 \) \
    -alpha off -metric RMSE -compare -format '%[distortion]' info: 2>/dev/null
}
shows_button() { # shot x y frame
  awk -v d="$(button_distance "$@")" 'BEGIN { exit !(d < 0.1) }'
}
shows_title() { # shot title-frame
  awk -v d="$(title_distance "$1" "$2")" 'BEGIN { exit !(d < 0.1) }'
}
shows_panel() { # shot title-frame
  shot "$1"
  shows_title "$1" "$2"
}
panel_in() { # shot title-frame
  wait_until 5 shows_panel "$1" "$2" || fail "$run: no $2 panel"
}
# Waits for the panel to have slid away and the dim to have lifted: beside the panel the screen is
# as bright as before it opened.
left_panel() { # shot title-frame brightness-before
  shot "$1"
  ! shows_title "$1" "$2" &&
    awk -v a="$(mean_in "$1" 40 60 728 140)" -v b="$3" 'BEGIN { exit !(a > 0.9 * b) }'
}
panel_gone() { # shot title-frame reference-shot
  wait_until 5 left_panel "$1" "$2" "$(mean_in "$3" 40 60 728 140)" || fail "$run: the $2 panel did not close"
}
# Beside the panel the screen is dimmed to well under half of what it was.
dimmed() { # shot reference-shot
  awk -v a="$(mean_in "$1" 40 60 728 140)" -v b="$(mean_in "$2" 40 60 728 140)" 'BEGIN { exit !(a < 0.5 * b) }'
}
doc_shot() { # shot name
  [ -n "$docs" ] || return 0
  window_only "$1" "$docs/screenshot-$2.png"
  echo "saved $docs/screenshot-$2.png"
}

# The promoted game drawn on the exit panel, 1 to 4: the middle of its picture (drawn at 0.92)
# compared with the middle of each game's picture.
promoted_shown() { # shot
  local w=$((125 * WIDTH / 768)) h=$((125 * HEIGHT / 1280)) n d best=0 least=1
  for n in 1 2 3 4; do
    d=$(convert "$out/$1.png" -crop "${w}x${h}+$(($(px 384) - w / 2))+$(($(py 643) - h / 2))" +repage \
      \( "$assets/drawable/games/game-$n.png" -crop 136x136+68+68 +repage -background black -flatten -resize "${w}x${h}!" \) \
      -alpha off -metric RMSE -compare -format '%[distortion]' info: 2>/dev/null)
    if awk -v d="$d" -v l="$least" 'BEGIN { exit !(d < l) }'; then least=$d best=$n; fi
  done
  awk -v l="$least" 'BEGIN { exit !(l < 0.1) }' && echo "$best"
}

# Whether the links opened so far are exactly these, in order.
links_are() { [ "$(cat "$opened")" = "$(printf '%s\n' "$@")" ]; }

# Listens for the seconds given, after letting what was playing die away.
silent_for() { # seconds
  local m
  sleep 0.4
  m=$(sound_mark)
  sleep "$1"
  ! heard_since "$m"
}

# --- 1. the exit panel ---

launch exit
[ "$(stored save_rate)" = "1" ] || fail "exit: the launch was not counted"
back_key
panel_in exit-panel text-exit
dimmed exit-panel exit-title || fail "exit: the title screen is not dimmed under the panel"
shows_button exit-panel 384 "$panel_y_buttons" bt-ok || fail "exit: no OK button"
doc_shot exit-panel exit
slot=$(promoted_shown exit-panel) || fail "exit: the promoted game's picture is not drawn"
echo "exit: promoted game $slot"
[ "$(stored save_rate)" = "1" ] || fail "exit: the exit panel changed the launch counter"

click 384 643
wait_until 5 links_are "${promo[$slot]}" || fail "exit: the promoted game opened '$(cat "$opened")', not ${promo[$slot]}"
echo "exit: opened $(cat "$opened")"
# The panel stays, and Escape over it changes nothing.
back_key
sleep 0.8
shot exit-still
shows_title exit-still text-exit || fail "exit: the panel left after the promoted game"
[ "$(promoted_shown exit-still)" = "$slot" ] || fail "exit: Escape over the panel replaced it"

click 384 100
panel_gone exit-closed text-exit exit-title
echo "exit: a click beside the panel closed it"

back_key
panel_in exit-again text-exit
click 384 "$panel_y_buttons"
expect_clean_end

# --- 2. the rate panel ---

: >"$opened"
# Five starts so far: this one is the sixth, and the first to be asked.
launch rate save_rate 5
[ "$(stored save_rate)" = "6" ] || fail "rate: the launch was not counted"
back_key
panel_in rate-panel text-love
dimmed rate-panel rate-title || fail "rate: the title screen is not dimmed under the panel"
while read -r x frame; do
  shows_button rate-panel "$x" "$panel_y_buttons" "$frame" || fail "rate: no $frame button at x $x"
done <<<$'184 bt-share\n384 bt-exit\n584 bt-rate'
doc_shot rate-panel rate
wait_until 3 stored_is save_rate 0 || fail "rate: the prompt did not reset the launch counter"

click 584 "$panel_y_buttons"
wait_until 5 links_are "$store_link" || fail "rate: opened '$(cat "$opened")', not the store page"
wait_until 3 stored_is save_rate -1 || fail "rate: the prompts were not stopped ($(stored save_rate))"
echo "rate: opened $(cat "$opened"), save_rate $(stored save_rate)"
sleep 0.5
shot rate-still
shows_title rate-still text-love || fail "rate: the panel left after rating"

click 384 100
panel_gone rate-closed text-love rate-title
back_key
panel_in rate-then-exit text-exit
echo "rate: after rating, Escape brings the exit panel"
click 384 "$panel_y_buttons"
expect_clean_end
[ "$(stored save_rate)" = "-1" ] || fail "rate: save_rate is $(stored save_rate) after the game ended"

# --- 3. the settings panel ---

: >"$opened"
launch settings save_rate 5
click 694 1210
panel_in settings-panel text-setting
shows_button settings-panel 224 625 bt-sound-o || fail "settings: the sound switch is not on"
shows_button settings-panel 544 625 bt-music-o || fail "settings: the music switch is not on"
doc_shot settings-panel settings
m=$(sound_mark)
sleep 0.6
heard_since "$m" || fail "settings: no music before the switches"

# Each tap: the stored value, the switch's picture and what is heard.
click 544 625
wait_until 3 stored_is music 0 || fail "settings: music was not stored off"
silent_for 1 || fail "settings: the music plays on after switching it off"
shot settings-music-off
shows_button settings-music-off 544 625 bt-music-f || fail "settings: the music switch does not show off"

m=$(sound_mark)
click 224 625
wait_until 3 stored_is sound 0 || fail "settings: sound was not stored off"
sleep 0.6
heard_since "$m" || fail "settings: switching the sound off was not heard"
silent_for 0.6 || fail "settings: sound after switching it off"
shot settings-sound-off
shows_button settings-sound-off 224 625 bt-sound-f || fail "settings: the sound switch does not show off"

m=$(sound_mark)
click 224 625
wait_until 3 stored_is sound 1 || fail "settings: sound was not stored on"
sleep 1
! heard_since "$m" || fail "settings: switching the sound on was heard"

click 544 625
wait_until 3 stored_is music 1 || fail "settings: music was not stored on"
sleep 0.3
m=$(sound_mark)
sleep 0.6
heard_since "$m" || fail "settings: no music after switching it on"
shot settings-on
shows_button settings-on 224 625 bt-sound-o || fail "settings: the sound switch does not show on"
shows_button settings-on 544 625 bt-music-o || fail "settings: the music switch does not show on"
echo "settings: music and sound off and on, heard and stored: sound $(stored sound), music $(stored music)"

click 384 100
panel_gone settings-closed text-setting settings-title
# The rating is due on this sixth start too: its exit ends the game.
back_key
panel_in settings-rate text-love
click 384 "$panel_y_buttons"
expect_clean_end
[ ! -s "$opened" ] || fail "settings: a link was opened ($(cat "$opened"))"

echo "1 passed, 0 failed"
