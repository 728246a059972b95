#!/usr/bin/env bash
# The game as a desktop installs and runs it, in the real window under Xvfb with a light window
# manager (full screen is the window manager's to grant):
#  1. the install: the build installed into a fresh prefix puts the program, its assets, the
#     launcher entry, the icons in their sizes and the metainfo in place, the entry and the
#     metainfo pass their checkers; a copy of the installed tree moved elsewhere, with a background
#     picture of its own, starts to the title screen drawn from its own assets, its host classes
#     found beside it;
#  2. keyboard play: on a stored level with two groups left, the first arrow key shows the cursor
#     where it was, the arrows walk it to a group and Space taps it; the turn runs to its end and
#     the board takes the next tap; a mouse click hides the cursor;
#  3. the window: made wide, the game stays letterboxed between black bands and the mouse still
#     finds the pause button; P pauses too; F11 fills the screen and F11 brings the window back;
#  4. minimised during the level and brought back, the game shows the pause panel;
#  5. the last group tapped with the keys ends the level, won;
#  6. a whole run with the keys alone, the mouse never used: on the title screen the first key
#     frames the first button, Enter opens the settings panel and Backspace closes it, the arrows
#     take the frame to play, Enter starts the level; the
#     cursor walks into each edge of the board and one step beyond, staying on the board; Space
#     taps a group; Escape pauses, and over the panel no cursor is drawn while the arrows frame its
#     buttons, Enter resumes; Tab frames the play screen's change and pause buttons and Enter
#     pauses; Enter taps the last group, and on the won panel the arrows and Tab
#     frame next, which Enter presses: the next level starts.
# The installed program runs throughout; it quits cleanly on each close.
# Usage: desktop_e2e.sh <build folder> <screenshot folder>  (CMAKE may name the cmake to install with)

# Design points are kept as "x y" and split into a command's two arguments on purpose; lib.sh
# reads assets and deadline_ms and sets win.
# shellcheck disable=SC2086,SC2034,SC2154
set -euo pipefail
build=$1
out=$2
mkdir -p "$out"
here=$(cd "$(dirname "$0")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

deadline_ms=$(($(now_ms) + 140 * 1000))
work=$(mktemp -d)
prefix="$work/prefix"
data="$work/data"
trace="$work/trace"
log="$out/app.log"
: >"$log"
xvfb=""
wm=""
app_pid=""
cleanup() {
  if [ -n "$app_pid" ]; then kill "$app_pid" 2>/dev/null || true; wait "$app_pid" 2>/dev/null || true; fi
  if [ -n "$wm" ]; then kill "$wm" 2>/dev/null || true; wait "$wm" 2>/dev/null || true; fi
  if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null || true; wait "$xvfb" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Starts a program on the data folder, its milestones traced and its sound written to a file by
# the disk audio driver; the build's own asset folder is not named, so the program has to find its
# own.
sound="$work/sound.raw"
launch() { # program
  rm -f "$trace" "$sound"
  env -u QUILLORY_ASSET_DIR -u QUILLORY_HOST_CLASSES SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$sound" \
    QUILLORY_DATA_DIR="$data" QUILLORY_STARTUP_TRACE="$trace" "$1" >>"$log" 2>&1 &
  app_pid=$!
  wait_until 20 grep -qs '^scene:SceneMenu ' "$trace" || fail "no title screen (trace: $(tr '\n' ' ' <"$trace" 2>/dev/null))"
  locate_window || fail "no window appeared"
}

# ---------------------------------------------------------------------------------------------
# 1. The install.
echo "== install"
"${CMAKE:-cmake}" --install "$build" --prefix "$prefix" >"$out/install.log" || fail "cmake --install failed"
# The frames the screenshots are compared with: the installed ones.
assets="$prefix/share/quillory/assets"
id=org.quillory.Quillory
for f in bin/quillory share/applications/$id.desktop share/metainfo/$id.metainfo.xml \
  share/quillory/assets/drawable/objs/objs0.plist share/quillory/assets/fonts/font.fnt share/quillory/assets/raw/mu-common.mp3; do
  [ -s "$prefix/$f" ] || fail "the install has no $f"
done
ls "$prefix"/share/quillory/host/*/ >/dev/null 2>&1 || ls "$prefix"/share/quillory/host/*.class >/dev/null 2>&1 ||
  fail "the install has no host classes"
[ -x "$prefix/bin/quillory" ] || fail "the installed program cannot be run"
for size in 16 24 32 48 64 128 256; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || fail "no ${size}x${size} icon"
done
grep -qx "Icon=$id" "$prefix/share/applications/$id.desktop" || fail "the launcher entry names another icon"
grep -qx "Exec=quillory" "$prefix/share/applications/$id.desktop" || fail "the launcher entry runs another program"
desktop-file-validate "$prefix/share/applications/$id.desktop" || fail "the launcher entry does not validate"
appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >"$out/metainfo.log" 2>&1 ||
  { cat "$out/metainfo.log"; fail "the metainfo does not validate"; }
echo "installed: program, assets, host classes, launcher entry, icons 16..256, metainfo (both valid)"

start_display || fail "no X server could be started"
start_window_manager env HOME="$work" openbox --sm-disable || fail "the window manager did not start"

# The installed tree moved elsewhere, with a plain green sky: the title screen shows it, so the
# program read the assets beside it, and its host (the Java classes beside it too) started.
moved="$work/moved"
cp -a "$prefix" "$moved"
convert -size 768x1280 xc:'rgb(40,170,70)' "$moved/share/quillory/assets/drawable/textures/background.jpg"
mkdir -p "$data"
launch "$moved/bin/quillory"
green_sky() {
  shot moved
  convert "$out/moved.png" -crop "$((WIDTH / 10))x$((HEIGHT / 10))+$(px 20)+$(py 300)" +repage -format '%[fx:int(255*mean.r)] %[fx:int(255*mean.g)] %[fx:int(255*mean.b)]' info: |
    awk '{ exit !($2 > $1 + 80 && $2 > $3 + 60) }'
}
wait_until 10 green_sky || fail "the moved program did not draw its own background"
wait_until 15 grep -q '^host ' "$trace" || fail "the moved program's host did not start"
grep -q 'host class was not found' "$log" && fail "the moved program did not find its host classes"
quit_app
echo "moved install: title screen from its own assets, host started"
rm -rf "$data"

# ---------------------------------------------------------------------------------------------
# A level 4 at 600 points of 610, closing to the left, with two groups of two: column 0 at the
# bottom (colour 1) and column 3 at the bottom (colour 4). Once the first has gone the block
# above it falls to the bottom, and only the second group is left.
board_start=$(board_text 1 1 2 0 0 0 0 0 0 0  3 4 3 0 0 0 0 0 0 0  5 2 5 0 0 0 0 0 0 0  4 4)
board_turned=$(board_text 2 0 0 0 0 0 0 0 0 0  3 4 3 0 0 0 0 0 0 0  5 2 5 0 0 0 0 0 0 0  4 4)
mkdir -p "$data"
store conti 1 win 0 level 4 score 600 lv_ms 610 change 1 moveType 0 save_rate -1 save_str "'$board_start'"

PLAY="384 500"
PAUSE="708 1215"
RESUME="544 410"
BESIDE="384 120" # below the board, where a click does nothing

# A white frame drawn along design rectangles ("x0 y0 x1 y1" each): the least, over the
# rectangles, of the mean of each one's darkest channel; about 0.9 where the frame is drawn along
# all of them, below 0.5 where it is not.
white_along() { # shot rectangle...
  local shot=$1 x0 y0 x1 y1 least=1 part bar
  shift
  for bar in "$@"; do
    read -r x0 y0 x1 y1 <<<"$bar"
    part=$(convert "$out/$shot.png" -crop "$(($(px "$x1") - $(px "$x0")))x$(($(py "$y0") - $(py "$y1")))+$(px "$x0")+$(py "$y1")" +repage \
      -fx 'min(r,min(g,b))' -format '%[fx:mean]' info:)
    least=$(awk -v l="$least" -v p="$part" 'BEGIN { print (p < l ? p : l) }')
  done
  echo "$least"
}

# The cursor: a white frame on the cell's edge, read along each side of the cell (the blocks'
# edges are coloured or dark, the frame white).
ring_level() { # shot column row
  local cx cy
  cx=$(cell_x "$2") cy=$(cell_y "$3")
  white_along "$1" "$((cx - 28)) $((cy - 34)) $((cx + 28)) $((cy - 31))" "$((cx - 28)) $((cy + 31)) $((cx + 28)) $((cy + 34))" \
    "$((cx - 34)) $((cy - 28)) $((cx - 31)) $((cy + 28))" "$((cx + 31)) $((cy - 28)) $((cx + 34)) $((cy + 28))"
}
ring_at() { awk -v l="$(ring_level "$@")" 'BEGIN { exit !(l > 0.75) }'; }
no_ring_at() { awk -v l="$(ring_level "$@")" 'BEGIN { exit !(l < 0.5) }'; }
cursor_at() { shot cursor; ring_at cursor "$1" "$2"; }

# The button focus: a white frame 4 units outside the button's picture (w x h design units
# centred on the point), kept 2 units inside the screen's edge; read along its four sides as the
# cursor's is.
focus_level() { # shot x y w h
  local x0=$(($2 - $4 / 2 - 4)) x1=$(($2 + $4 / 2 + 4)) y0=$(($3 - $5 / 2 - 4)) y1=$(($3 + $5 / 2 + 4))
  x0=$((x0 < 2 ? 2 : x0)) y0=$((y0 < 2 ? 2 : y0)) x1=$((x1 > 766 ? 766 : x1)) y1=$((y1 > 1278 ? 1278 : y1))
  white_along "$1" "$((x0 + 10)) $((y0 + 1)) $((x1 - 10)) $((y0 + 4))" "$((x0 + 10)) $((y1 - 4)) $((x1 - 10)) $((y1 - 1))" \
    "$((x0 + 1)) $((y0 + 10)) $((x0 + 4)) $((y1 - 10))" "$((x1 - 4)) $((y0 + 10)) $((x1 - 1)) $((y1 - 10))"
}
focus_at() { shot focus; awk -v l="$(focus_level focus "$@")" 'BEGIN { exit !(l > 0.75) }'; }

echo "== the installed program"
launch "$prefix/bin/quillory"
wait_until 15 grep -q '^host ' "$trace" || fail "the host did not start"
# The title screen has moved in once its play button is in place.
play_shown() { shot title; shows_frame title $PLAY bt-play; }
wait_until 15 play_shown || fail "no play button"
# Off the game screen the keys of the board do nothing: no cursor on the title screen.
keys Left
sleep 0.3
shot title
ring_at title 4 4 && fail "the cursor shows on the title screen"
tap $PLAY
game_ready() { shot intro; shows_frame intro $PAUSE bt-pause 25; }
wait_until 15 game_ready || fail "no game screen"
board_drawn() { shot start; board_matches start "$board_start" >/dev/null; }
wait_until 10 board_drawn || { board_matches start "$board_start"; fail "the stored board is not drawn"; }


# --- 2. keyboard play ---
echo "== keyboard play"
# The click on play hid the cursor: the game screen shows none.
no_ring_at start 4 4 || fail "the cursor shows after a mouse click"
# The first arrow only shows it, where it stood (the middle of the board).
keys Left
wait_until 3 cursor_at 4 4 || fail "the first key did not show the cursor at (4, 4) (level $(ring_level cursor 4 4))"
no_ring_at cursor 3 4 || fail "the first key moved the cursor"
keys Left Left Left Left Down Down Down Down
wait_until 3 cursor_at 0 0 || fail "the arrows did not bring the cursor to (0, 0) (level $(ring_level cursor 0 0))"
echo "cursor: shown by the first key at (4, 4), walked to (0, 0) (frame level $(ring_level cursor 0 0))"
# Space taps the group under it; the board refuses taps until its banner has gone, so it is
# pressed until the group's upper cell is empty (the cursor stands on the lower one).
cell_empty() { board_colours "$1" | sed -n "$(($2 * 10 + $3 + 1))p" | awk '{ exit !($1 + $2 + $3 < 250) }'; }
turned() { shot turn; cell_empty turn 0 1; }
tap_group() { keys space; wait_until 2 turned; }
wait_until 15 tap_group || fail "Space did not tap the group under the cursor"
# The turn runs to its end: the fallen board, still, and the score counted.
tap $BESIDE
settled() { shot settled-1; sleep 0.4; shot settled-2; boards_alike settled-1 settled-2 && board_matches settled-2 "$board_turned" >/dev/null; }
wait_until 10 settled || { board_matches settled-2 "$board_turned"; fail "the turn did not end with the fallen board"; }
no_ring_at settled-2 0 0 || fail "the mouse click did not hide the cursor (level $(ring_level settled-2 0 0))"
echo "turn by keys: the group went, the board settled as expected; a click hid the cursor (frame level $(ring_level settled-2 0 0))"

# --- 3. the window: letterbox, mouse, P, full screen ---
echo "== the window"
xdotool windowsize "$win" 700 560
wide() { locate_window && [ "$WIN_W" -eq 700 ] && [ "$WIN_H" -eq 560 ]; }
wait_until 5 wide || fail "the window was not resized (${WIN_W}x${WIN_H})"
# The design area stands in the middle between black bands, the board in it.
letterboxed() {
  shot wide
  local band=$(((WIN_W - WIDTH) / 2 - 4)) left right
  left=$(convert "$out/wide.png" -crop "${band}x$WIN_H+$WIN_X+$WIN_Y" +repage -colorspace gray -format '%[fx:maxima]' info:)
  right=$(convert "$out/wide.png" -crop "${band}x$WIN_H+$((X + WIDTH + 4))+$WIN_Y" +repage -colorspace gray -format '%[fx:maxima]' info:)
  awk -v l="$left" -v r="$right" 'BEGIN { exit !(l < 0.05 && r < 0.05) }' && board_matches wide "$board_turned" >/dev/null
}
wait_until 5 letterboxed || { board_matches wide "$board_turned"; fail "the wide window is not letterboxed around the board"; }
# The cursor comes back where it was, drawn in the letterboxed board.
keys Right
wait_until 3 cursor_at 0 0 || fail "the cursor is not drawn at (0, 0) in the wide window (level $(ring_level cursor 0 0))"
echo "wide window: black bands beside the design area, board and cursor in place"

pause_panel() { shot pause; shows_frame pause $RESUME bt-resume 25 && shows_frame pause 224 410 bt-back 25; }
pause_gone() { shot resumed; ! shows_frame resumed $RESUME bt-resume 25 && shows_frame resumed $PAUSE bt-pause 25; }
resume() {
  tap $RESUME
  wait_until 5 pause_gone || fail "resume did not close the pause panel"
}
# The mouse finds the pause button in the letterboxed window.
tap $PAUSE
wait_until 5 pause_panel || fail "a click on the pause button in the wide window did not pause"
resume
echo "wide window: the mouse paused and resumed"
# P presses the pause button.
keys p
wait_until 5 pause_panel || fail "P did not pause"
resume
echo "P: paused"

keys F11
full() { locate_window && [ "$WIN_X" -eq 0 ] && [ "$WIN_Y" -eq 0 ] && [ "$WIN_W" -eq 720 ] && [ "$WIN_H" -eq 1200 ]; }
wait_until 5 full || fail "F11 did not fill the screen (${WIN_W}x${WIN_H} at $WIN_X,$WIN_Y)"
full_drawn() { shot full; board_matches full "$board_turned" >/dev/null && shows_frame full $PAUSE bt-pause 25; }
wait_until 5 full_drawn || { board_matches full "$board_turned"; fail "the full screen does not show the game"; }
keys F11
windowed() { locate_window && [ "$WIN_W" -eq 700 ] && [ "$WIN_H" -eq 560 ] && [ "$WIN_Y" -gt 0 ]; }
wait_until 5 windowed || fail "F11 did not bring the window back (${WIN_W}x${WIN_H} at $WIN_X,$WIN_Y)"
echo "F11: full screen (720x1200) and back to the 700x560 window"

# --- 4. minimised during the level ---
echo "== minimise"
shot before-minimise
pause_panel && fail "the pause panel shows before the window was minimised"
m=$(sound_mark)
sleep 0.6
heard_since "$m" || fail "no music before the window was minimised"
xdotool windowminimize --sync "$win"
iconic() { xprop -id "$win" WM_STATE 2>/dev/null | grep -q 'Iconic'; }
wait_until 5 iconic || fail "the window was not minimised"
# Away, the game is silent: what was playing dies away, then nothing is heard.
sleep 0.4
m=$(sound_mark)
sleep 1
heard_since "$m" && fail "sound went on while the window was minimised"
xdotool windowactivate --sync "$win" 2>/dev/null
# The window manager may still be moving the window back into place: it is looked up afresh.
back_paused() { locate_window && pause_panel; }
wait_until 5 back_paused || fail "coming back from minimised did not pause the game"
echo "minimised: silent; back: the pause panel"
resume

# --- 5. the last group, by keys ---
echo "== the level's end"
# The clicks hid the cursor: the first key shows it at (0, 0), three more walk it to (3, 0).
keys Right Right Right Right
wait_until 3 cursor_at 3 0 || fail "the arrows did not bring the cursor to (3, 0) (level $(ring_level cursor 3 0))"
won_panel() { shot won; shows_frame won $RESUME bt-next 25 && shows_frame won 224 410 bt-back 25; }
tap_last() { keys Return; wait_until 3 won_panel; }
wait_until 10 tap_last || fail "Enter on the last group did not end the level won"
[ "$(stored highscore)" = "627" ] || fail "the stored best score is '$(stored highscore)', not 627"
[ "$(stored level)" = "5" ] || fail "the stored level is '$(stored level)', not 5"
echo "Enter: the last group went, the level was won (627 points, level 5 next)"
quit_app

# --- 6. a whole run with the keys alone ---
echo "== keys alone"
store conti 1 win 0 level 4 score 600 lv_ms 610 change 1 moveType 0 save_rate -1 save_str "'$board_start'"
launch "$prefix/bin/quillory"
SETTING="694 1210"
setting_shown() { shot keys-title; shows_frame keys-title $SETTING bt-setting && shows_frame keys-title $PLAY bt-play; }
wait_until 15 setting_shown || fail "the title screen's buttons did not come"
no_focus() { awk -v l="$(focus_level "$@")" 'BEGIN { exit !(l < 0.5) }'; }
no_focus keys-title $SETTING 110 110 || fail "a button is framed before any key"
# The first key frames the first button, the top one, without pressing it; the next one goes down
# to play.
keys Down
wait_until 3 focus_at $SETTING 110 110 || fail "the first key did not frame the settings button (level $(focus_level focus $SETTING 110 110))"
# Enter on it opens the settings panel. Its only way out is a tap beside it, and the back key
# (Escape) leaves a panel alone: Backspace makes that tap, and no other panel follows.
keys Return
settings_open() { shot keys-settings; shows_frame keys-settings 224 625 bt-sound-o 25 && shows_frame keys-settings 544 625 bt-music-o 25; }
wait_until 5 settings_open || fail "Enter on the framed settings button did not open the settings panel"
keys BackSpace
wait_until 5 setting_shown || fail "Backspace did not close the settings panel"
sleep 0.6
setting_shown || fail "a panel opened after Backspace closed the settings panel"
# The frame is still the settings button's: Down takes it on to play.
keys Down
moved_on() { shot focus; no_focus focus $SETTING 110 110; }
wait_until 3 moved_on || fail "Down did not take the frame off the settings button"
grep -q '^scene:SceneGame ' "$trace" && fail "a key that only moved the frame started the game"
echo "title screen: the first key framed the settings button, Enter opened its panel, Backspace closed it, Down moved the frame on"
keys Return
wait_until 15 game_ready || fail "Enter on play did not start the game"

# The cursor stands where it starts, then walks into each edge of the board and one step beyond:
# it stays on the edge cell (up off the top row it would stand on the score box).
wait_until 3 cursor_at 4 4 || fail "no cursor at (4, 4) on the play screen (level $(ring_level cursor 4 4))"
walk() { # key steps column row
  local steps=() i
  for ((i = 0; i < $2; i++)); do steps+=("$1"); done
  keys "${steps[@]}"
  wait_until 3 cursor_at "$3" "$4" || fail "$2 x $1 did not leave the cursor at ($3, $4) (level $(ring_level cursor "$3" "$4"))"
}
walk Right 6 9 4
walk Up 6 9 9
walk Left 10 0 9
walk Down 10 0 0
echo "cursor: into the right, top, left and bottom edges and one step beyond, still on the board"
wait_until 15 tap_group || fail "Space did not tap the group under the cursor"
still() { shot still-1; sleep 0.4; shot still-2; boards_alike still-1 still-2; }
wait_until 10 still || fail "the turn did not settle"

# Escape is the pause button here; over the panel the cursor is not drawn, and the arrows frame
# the panel's buttons (sound and music, then back and resume) instead of moving it.
# Closes the pause panel by keys: the first arrow frames the sound switch, Down and Right take the
# frame to resume, and Enter presses it. The cursor is not drawn meanwhile.
resume_by_keys() {
  keys Right
  wait_until 3 focus_at 224 625 136 136 || fail "the first arrow over the panel did not frame the sound switch (level $(focus_level focus 224 625 136 136))"
  keys Down Right
  wait_until 3 focus_at $RESUME 130 130 || fail "Down and Right did not frame resume (level $(focus_level focus $RESUME 130 130))"
  no_ring_at focus 0 0 || fail "the cursor is drawn over the pause panel"
  keys Return
  wait_until 5 pause_gone || fail "Enter on resume did not close the pause panel"
}
esc_pause() { keys Escape; wait_until 2 pause_panel; }
wait_until 10 esc_pause || fail "Escape did not pause"
no_ring_at pause 0 0 || fail "the cursor is drawn over the pause panel (level $(ring_level pause 0 0))"
resume_by_keys
wait_until 3 cursor_at 0 0 || fail "the arrows over the panel moved the cursor off (0, 0) (level $(ring_level cursor 0 0))"
echo "Escape: paused, no cursor over the panel, the arrows framed resume and Enter resumed; the cursor stayed"

# Tab frames the play screen's own buttons, change then pause, hiding the cursor; Enter pauses.
keys Tab
wait_until 3 focus_at 558 1220 120 120 || fail "Tab did not frame the change button (level $(focus_level focus 558 1220 120 120))"
no_ring_at focus 0 0 || fail "the cursor is still drawn beside the framed button"
keys Tab
wait_until 3 focus_at $PAUSE 120 120 || fail "a second Tab did not frame the pause button (level $(focus_level focus $PAUSE 120 120))"
keys Return
wait_until 5 pause_panel || fail "Enter on the framed pause button did not pause"
resume_by_keys
echo "Tab: framed change, then pause, and Enter paused; resumed by keys"

# The first arrow shows the cursor where it was; three more take it to the last group.
keys Right
wait_until 3 cursor_at 0 0 || fail "the first arrow after Tab did not show the cursor at (0, 0) (level $(ring_level cursor 0 0))"
keys Right Right Right
wait_until 3 cursor_at 3 0 || fail "the arrows did not bring the cursor to (3, 0) (level $(ring_level cursor 3 0))"
wait_until 10 tap_last || fail "Enter on the last group did not end the level won"
no_ring_at won 3 0 || fail "the cursor is drawn over the won panel"
# On the won panel (back, highscore, next): the first key frames back, Tab goes on, Shift+Tab back.
keys Right
wait_until 3 focus_at 224 410 130 130 || fail "the first key on the won panel did not frame back"
keys Tab Tab shift+Tab Tab
wait_until 3 focus_at $RESUME 130 130 || fail "Tab did not frame next (level $(focus_level focus $RESUME 130 130))"
keys Return
next_level() { [ "$(grep -c '^scene:SceneGame ' "$trace")" -ge 2 ] && shot next && board_full next; }
wait_until 10 next_level || fail "Enter on next did not start the next level"
echo "won panel: the keys framed next and Enter started level 5"
quit_app
echo "1 passed, 0 failed"
