#!/usr/bin/env bash
# The real desktop app in a window under Xvfb, played through a whole run:
#  1. the loading screen (which counts the launch), the title screen, play: a fresh level 1 that
#     takes a tap and the change item; the pause button opens the pause panel, whose sound and music
#     toggles switch and are stored; its back button saves the run and returns to the title screen;
#     play again continues the saved board, drawn as it was left;
#  2. a restart with a nearly finished board stored: one tap ends the level above its target, the
#     won panel follows the sweep and records the best score, and next starts the next level;
#  3. a restart with a nearly finished board below its target: the failed panel records the best
#     score and resets the run, and replay starts a fresh level 1;
#  4. a level closed by the window manager (or hung up, as by a closed terminal) mid-level is
#     continued by play; stopped by SIGTERM in its last turn, its outcome is recorded instead of
#     an emptied board.
# The app quits cleanly on each close. Screenshots go to the folder given (default: a temporary one).
# With QUILLORY_DOC_SHOTS naming a folder, the window's loading screen, title screen, pause, won and
# failed panels are also saved there as screenshot-<name>.png.
# Usage: window_e2e.sh <path to quillory> [screenshot folder]

# Design points are kept as "x y" and split into a command's two arguments on purpose.
# shellcheck disable=SC2086
set -euo pipefail
app=$1
out=${2:-$(mktemp -d)}
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
assets=${QUILLORY_ASSET_DIR:-$here/../../assets}
docs=${QUILLORY_DOC_SHOTS:-}
[ -n "$docs" ] && mkdir -p "$docs"
data=$(mktemp -d)
log="$out/app.log"
trace="$data/trace"
: >"$log"
# The whole walk ends within this time, whatever waits are left.
deadline_ms=$(($(date +%s%3N) + 180 * 1000))

# shellcheck source=lib.sh
. "$here/lib.sh"

xvfb=""
app_pid=""
frozen=""
cleanup() {
  if [ -n "$app_pid" ]; then
    [ -n "$frozen" ] && kill -CONT "$app_pid" 2>/dev/null
    kill "$app_pid" 2>/dev/null || true
    wait "$app_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$data"
}
trap cleanup EXIT

start_display || fail "no X server could be started"

# Design points of the layout.
PLAY="384 500"
PAUSE="708 1215"
CHANGE="558 1220"
# The game dialog (620 x 490) is centred on the screen: its toggles sit halfway up, its buttons on
# its bottom edge at the left, the middle and the right.
SOUND="224 625"
MUSIC="544 625"
LEFT="224 410"
RIGHT="544 410"
# The panel's number slots.
TARGET_LABEL="157 1020"
SCORE_LABEL="378 1020"
LEVEL_LABEL="597 1020"

# Starts the app on the data folder, with its milestones (window, scenes, first frame) traced.
launch() {
  rm -f "$trace"
  SDL_AUDIODRIVER=dummy QUILLORY_DATA_DIR="$data" QUILLORY_STARTUP_TRACE="$trace" "$app" >>"$log" 2>&1 &
  app_pid=$!
}

alive() { kill -0 "$app_pid" 2>/dev/null || fail "the app died"; }

# Keeps the window of a screenshot for the docs.
doc() { [ -z "$docs" ] || { window_only "$1" "$docs/screenshot-$2.png"; echo "doc screenshot: $docs/screenshot-$2.png"; }; }

# The loading screen: the logo on white. Its outlines are fine, so it is compared at a quarter of
# its size: the logo drawn comes out below 0.05, a white screen or the title screen above 0.3.
loading_shown() {
  bright "$1" 0.8 &&
    awk -v d="$(drawn_distance "$1" 384 640 "$assets/drawable/textures/logo.jpg" 0 0 520 300 25)" 'BEGIN { exit !(d < 0.12) }'
}

# The loading screen lasts only as long as the pictures take to load, often less than a screenshot
# takes. The app is held (SIGSTOP) right after its first frame, the screen taken and the app let
# go again; if that frame had not reached the screen yet, it runs a few milliseconds more and is
# held again, until the loading screen is on the screen or the title screen has been reached.
catch_loading() {
  local caught=1
  for _ in $(seq 4000); do
    [ -s "$trace" ] && [[ $(<"$trace") == *$'\n'frame\ * ]] && break
    kill -0 "$app_pid" 2>/dev/null || return 1
    sleep 0.005
  done
  for _ in $(seq 20); do
    frozen=1
    kill -STOP "$app_pid"
    [ -n "$win" ] || find_window || { kill -CONT "$app_pid"; frozen=""; return 1; }
    shot loading
    kill -CONT "$app_pid"
    frozen=""
    if loading_shown loading; then caught=0; break; fi
    grep -q '^scene:SceneMenu' "$trace" && break
    sleep 0.005
  done
  return $caught
}

# The title screen, once everything has moved in: the sky with the dark message strip across it
# (y 660 to 760), well darker than the sky just below, and the play button in its place.
title_shown() {
  shot menu
  bright menu 0.8 && return 1
  local strip sky
  strip=$(channel_max menu 10 740)
  sky=$(channel_max menu 10 620)
  [ "$strip" -le 90 ] && [ "$sky" -ge $((strip + 50)) ] && shows_frame menu $PLAY bt-play
}

# A level's start: the game's buttons slide in (the pause button, undimmed, in its corner), its
# banner comes and goes, then the board takes taps.
game_shown() { shot intro; shows_frame intro $PAUSE bt-pause 25; }
banner_seen() { shot intro; banner_shown intro; }
banner_left() { shot intro; banner_gone intro; }
level_starts() {
  wait_until 15 game_shown || fail "no game screen"
  wait_until 10 banner_seen || fail "no level banner"
  wait_until 8 banner_left || fail "the level banner did not go"
  echo "level banner: came and went"
}

# Two shots half a second apart show the same board.
board_settled() { shot settle-1; sleep 0.5; shot settle-2; boards_alike settle-1 settle-2; }

# The pause panel: sound and music toggles (both on), back and resume.
pause_panel() {
  shot pause
  shows_frame pause $SOUND bt-sound-o && shows_frame pause $MUSIC bt-music-o &&
    shows_frame pause $LEFT bt-back && shows_frame pause $RIGHT bt-resume
}
# The pause button works only while the board takes taps: pressed again until the panel shows.
press_pause() { click $PAUSE; wait_until 2 pause_panel; }

toggle_off() { shot pause; shows_frame pause "$1" "$2" "$3"; }

# A level's end panel: back, highscore and, on the right, next (won) or replay (failed).
won_panel() { shot won; shows_frame won $RIGHT bt-next && shows_frame won $LEFT bt-back; }
failed_panel() { shot failed; shows_frame failed $RIGHT bt-replay && shows_frame failed $LEFT bt-back; }

# A tap on the crafted board's two-block group at the bottom of column 0, repeated while the board
# does not take it yet: the board then no longer shows the stored layout.
board_left() { shot tapped; ! board_matches tapped "$1" >/dev/null; }
tap_pair() { click "$(cell_x 0)" "$(cell_y 0)"; wait_until 2 board_left "$1"; }

# Checks stored values: pairs of key and value.
expect_stored() {
  local v
  while [ $# -ge 2 ]; do
    v=$(stored "$1")
    [ "$v" = "$2" ] || fail "stored $1 is '${v}', not '$2'"
    shift 2
  done
}

# ---------------------------------------------------------------------------------------------
# 1. A fresh run, left through the pause panel and continued.
echo "== first launch"
win=""
launch
if catch_loading; then
  echo "loading screen: seen (logo on white)"
  doc loading loading
else
  [ -n "$docs" ] && fail "the loading screen could not be caught for the docs"
  echo "loading screen: over before it could be caught"
fi
alive
find_window || fail "no window appeared"
# Whether or not it was caught, the loading screen counted this first launch.
wait_until 5 stored_is save_rate 1 || fail "the launch was not counted (save_rate '$(stored save_rate)')"
echo "stored save_rate: 1"

wait_until 15 title_shown || fail "the title screen never came"
echo "title screen: message strip and play button"
# For the docs, the scrolling message is taken whole: clear of both ends of the strip.
message_whole() {
  shot menu
  awk -v l="$(max_in menu 5 690 40 730)" -v r="$(max_in menu 728 690 763 730)" -v m="$(max_in menu 250 690 520 730)" \
    'BEGIN { exit !(l < 0.3 && r < 0.3 && m > 0.8) }'
}
if [ -n "$docs" ]; then
  wait_until 16 message_whole || fail "the title screen's message could not be taken whole for the docs"
  doc menu title
fi

# Play fades into a fresh level 1.
click $PLAY
level_starts
shot ready
# What a fresh level 1 shows in the panel's slots, to compare with later.
crop_to ready $LEVEL_LABEL 120 50 "$out/label-level-1.png"
crop_to ready $TARGET_LABEL 120 50 "$out/label-target-450.png"
crop_to ready $SCORE_LABEL 120 50 "$out/label-score-0.png"
board_full ready || fail "the fresh board has empty cells"

# Tap a block near the middle of the board, then look again while the turn runs.
click 384 486
sleep 0.4; shot turn
sleep 2; shot after
for s in menu ready turn after; do
  n=$(colours "$s")
  echo "$s: $n colours"
  [ "$n" -gt 50 ] || fail "screenshot $s looks empty"
done
alive

# The change button uses one of the two items, and the settings file holds the new count at once.
# A press while the board is busy is refused, so press again until the count moves.
find_window || fail "the window went away"
change_used() { click $CHANGE; sleep 0.5; stored_is change 1; }
wait_until 20 change_used || fail "the change item was not stored (change '$(stored change)')"
echo "stored change: 1"

# Once the board has settled, it is what the pause panel's back button saves.
wait_until 10 board_settled || fail "the board did not settle"
cp "$out/settle-2.png" "$out/before.png"
wait_until 15 press_pause || fail "the pause button did not open the pause panel"
echo "pause panel: sound and music on, back and resume"
doc pause pause

click $SOUND
wait_until 5 stored_is sound 0 || fail "the sound toggle was not stored (sound '$(stored sound)')"
wait_until 3 toggle_off $SOUND bt-sound-f || fail "the sound toggle does not show off"
click $MUSIC
wait_until 5 stored_is music 0 || fail "the music toggle was not stored (music '$(stored music)')"
wait_until 3 toggle_off $MUSIC bt-music-f || fail "the music toggle does not show off"
echo "stored sound: 0, music: 0; both toggles show off"

# Back saves the run and the board, and returns to the title screen.
click $LEFT
wait_until 5 stored_is conti 1 || fail "back did not save the run (conti '$(stored conti)')"
saved=$(stored save_str)
[[ $saved =~ ^([0-9]+,){100}$ ]] || fail "the saved board is not 100 values: '$saved'"
expect_stored win 0 level 1 lv_ms 450
board_matches before "$saved" || fail "the saved board is not the board that was left"
echo "stored conti: 1, save_str: 100 values, the board that was left"
wait_until 15 title_shown || fail "back did not return to the title screen"
echo "title screen again"

# Play again continues the saved board: drawn as it was left, once it has come in.
continued() { shot continued; board_matches continued "$saved" >/dev/null && boards_alike before continued; }
click $PLAY
wait_until 15 continued || { board_matches continued "$saved"; fail "play did not continue the saved board"; }
echo "continued board: as saved"
alive
quit_app

# ---------------------------------------------------------------------------------------------
# 2. A level that ends above its target. The stored run is written while the app is closed: a
# level 4 at 600 points of 610, with one two-block group left (column 0, bottom) and no other
# same-coloured neighbours once it is gone. The tap scores 10, the sweep 7 more: 617 wins.
echo "== second launch: a level won"
board_won=$(board_text 1 1 2 0 0 0 0 0 0 0  3 4 3 0 0 0 0 0 0 0  5 2 5)
store conti 1 win 0 level 4 score 600 lv_ms 610 change 1 moveType 0 save_str "'$board_won'"
win=""
launch
find_window || fail "no window appeared"
wait_until 5 stored_is save_rate 2 || fail "the second launch was not counted"
wait_until 15 title_shown || fail "the title screen never came"
click $PLAY
level_starts
shot crafted
board_matches crafted "$board_won" || fail "the stored board is not the one drawn"
crop_to crafted $LEVEL_LABEL 120 50 "$out/label-level-4.png"
crop_to crafted $TARGET_LABEL 120 50 "$out/label-target-610.png"
wait_until 10 tap_pair "$board_won" || fail "the board did not take the tap"
# The sweep, then at 2.0 s the panel.
wait_until 10 won_panel || fail "no won panel after the level's end"
echo "won panel: next on the right"
expect_stored highscore 617 win 1 conti 0 level 5 score 617 lv_ms 819 change 2
echo "stored highscore: 617; the run goes on at level 5 with target 819 and a bonus change item"
if [ -n "$docs" ]; then sleep 2.5; shot won; doc won won; fi

# Next starts level 5: its banner, a full fresh board, the new level and target in the panel.
click $RIGHT
level_starts
shot next
board_full next || fail "the next level's board is not full"
crop_to next $LEVEL_LABEL 120 50 "$out/label-level-5.png"
crop_to next $TARGET_LABEL 120 50 "$out/label-target-819.png"
alike "$out/label-level-4.png" "$out/label-level-5.png" && fail "the level label did not change"
alike "$out/label-target-610.png" "$out/label-target-819.png" && fail "the target label did not change"
expect_stored level 5
echo "next: level 5 started"
alive
quit_app

# ---------------------------------------------------------------------------------------------
# 3. A level that ends below its target: level 3 at 1000 points of 2000, the same kind of board.
# 1017 is short of the target but beats the best score.
echo "== third launch: a level failed"
board_failed=$(board_text 4 4 3 0 0 0 0 0 0 0  1 2 1 0 0 0 0 0 0 0  3 5 3)
store conti 1 win 0 level 3 score 1000 lv_ms 2000 change 2 moveType 0 save_str "'$board_failed'"
win=""
launch
find_window || fail "no window appeared"
wait_until 5 stored_is save_rate 3 || fail "the third launch was not counted"
wait_until 15 title_shown || fail "the title screen never came"
click $PLAY
level_starts
shot crafted
board_matches crafted "$board_failed" || fail "the stored board is not the one drawn"
wait_until 10 tap_pair "$board_failed" || fail "the board did not take the tap"
wait_until 10 failed_panel || fail "no failed panel after the level's end"
echo "failed panel: replay on the right"
expect_stored highscore 1017 conti 0 win 0 level 1 score 0 lv_ms 0 change 2 moveType 0 save_str ""
echo "stored highscore: 1017; the run is reset to level 1"
if [ -n "$docs" ]; then sleep 1; shot failed; doc failed failed; fi

# Replay starts a fresh level 1: the same slots as the first fresh level, a full board.
click $RIGHT
level_starts
shot replay
board_full replay || fail "the replayed level's board is not full"
crop_to replay $LEVEL_LABEL 120 50 "$out/label-level-replay.png"
crop_to replay $TARGET_LABEL 120 50 "$out/label-target-replay.png"
crop_to replay $SCORE_LABEL 120 50 "$out/label-score-replay.png"
alike "$out/label-level-1.png" "$out/label-level-replay.png" || fail "replay does not show level 1"
alike "$out/label-target-450.png" "$out/label-target-replay.png" || fail "replay does not show the target 450"
alike "$out/label-score-0.png" "$out/label-score-replay.png" || fail "replay does not show the score 0"
echo "replay: a fresh level 1"
alive
quit_app

# ---------------------------------------------------------------------------------------------
# 4. Closing the window mid-level keeps the level, as the pause panel's home button does. A level
# 2 at 50 points of 70, with two two-block groups (column 0 and column 3, bottom) among lone
# blocks: a tap on the first scores 10, the window manager's close keeps the board and the 60
# points, and play continues them. A tap on the last group, then SIGTERM while its turn or sweep
# runs: the level is over (10 more, and 7 for the blocks left), so its outcome is kept, not the
# emptied board.
echo "== fourth launch: closed mid-level, continued, stopped in its last turn"
board_open=$(board_text 1 1 2 0 0 0 0 0 0 0  3 4 3 0 0 0 0 0 0 0  5 2 5 0 0 0 0 0 0 0  4 4)
board_closed=$(board_text 2 0 0 0 0 0 0 0 0 0  3 4 3 0 0 0 0 0 0 0  5 2 5 0 0 0 0 0 0 0  4 4)
store conti 1 win 0 level 2 score 50 lv_ms 70 change 2 moveType 0 highscore 0 save_str "'$board_open'"

# A start on the stored run, through the title screen's play to the level's start.
play_stored() {
  win=""
  launch
  find_window || fail "no window appeared"
  wait_until 15 title_shown || fail "the title screen never came"
  click $PLAY
  level_starts
}

# The window manager's close: WM_DELETE_WINDOW sent to the window (no window manager runs here).
close_window() {
  python3 - "$win" <<'PY'
import ctypes, sys
x11 = ctypes.cdll.LoadLibrary("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x11.XFlush.argtypes = x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]
class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("no display")
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = int(sys.argv[1])
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x11.XSendEvent(display, int(sys.argv[1]), 0, 0, ctypes.byref(event))
x11.XFlush(display)
x11.XCloseDisplay(display)
PY
}

play_stored
shot crafted
board_matches crafted "$board_open" || fail "the stored board is not the one drawn"
wait_until 10 tap_pair "$board_open" || fail "the board did not take the tap"
wait_until 10 board_settled || fail "the board did not settle"
board_matches settle-2 "$board_closed" || fail "the tap did not leave the board expected"
find_window || fail "the window went away"
close_window || fail "the close could not be sent"
expect_end
expect_stored conti 1 win 0 level 2 score 60 lv_ms 70 change 2 save_str "$board_closed"
echo "closed by the window manager: the board and the 60 points kept"

# A closed terminal (SIGHUP) keeps the level the same way.
store conti 1 win 0 level 2 score 50 lv_ms 70 change 2 moveType 0 highscore 0 save_str "'$board_open'"
play_stored
wait_until 10 tap_pair "$board_open" || fail "the board did not take the tap"
wait_until 10 board_settled || fail "the board did not settle"
kill -HUP "$app_pid"
expect_end
expect_stored conti 1 win 0 level 2 score 60 lv_ms 70 change 2 save_str "$board_closed"
echo "hung up (a closed terminal): the board and the 60 points kept"

play_stored
shot continued-closed
board_matches continued-closed "$board_closed" || fail "play did not continue the board left at the close"
echo "continued board: as it was at the close"
last_pair() { click "$(cell_x 3)" "$(cell_y 0)"; wait_until 2 board_left "$board_closed"; }
wait_until 10 last_pair || fail "the board did not take the tap on the last group"
quit_app
expect_stored conti 0 win 1 level 3 score 77 lv_ms 177 highscore 77
echo "stopped in the level's last turn: the level recorded as won (77 points), no emptied board kept"
echo "1 passed, 0 failed"
