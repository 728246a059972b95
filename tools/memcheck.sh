#!/usr/bin/env bash
# The real game in a window under Xvfb, run by Valgrind's memcheck along a short scripted path:
# start, the title screen, play, a few taps on the board, pause, back to the title screen, quit
# (SIGTERM, which the game takes as the window's close). Prints what memcheck found, split into
# the game's and the engine's own code (src/, engine/, desktop/) and the rest; what the rest is
# made of is in tools/memcheck.supp, with the reason for each entry.
# Usage: tools/memcheck.sh [path to quillory] [folder for the log]
# Fails when there is an invalid read or write, or a definite leak, in our code.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
app=$(realpath "${1:-$root/build/quillory}")
out=${2:-$(mktemp -d)}
mkdir -p "$out"
data=$(mktemp -d)
log="$out/memcheck.log"
command -v valgrind >/dev/null || { echo "memcheck: valgrind is missing (tools/install-deps.sh --soak)"; exit 1; }

started=$SECONDS
# Valgrind's own process is the game's: the window belongs to that pid.
python3 - "$app" "$data" "$log" "$root/tools/memcheck.supp" "$out" <<'EOF'
import os, sys, time
sys.path.insert(0, os.path.join(sys.argv[4].rsplit("/tools/", 1)[0], "tests", "kill"))
import xgame

app, data, log, supp, out = sys.argv[1:6]
valgrind = ["valgrind", "--tool=memcheck", "--leak-check=full", "--show-leak-kinds=definite",
            "--errors-for-leak-kinds=definite", "--smc-check=all-non-file", "--num-callers=40",
            "--suppressions=" + supp, "-v", "--log-file=" + log]
display = xgame.Display()
game = xgame.Game(app, display, data, os.path.join(out, "app.log"), wrapper=valgrind)
step = lambda text: print(f"  {time.time() - game.started:6.1f} s  {text}", flush=True)
rc = None
try:
    if not game.wait_scene("SceneMenu", 1, 300) or not game.find_window(30):
        step("no title screen")
        sys.exit(2)
    step("title screen")
    time.sleep(6)  # the buttons move in, slowly under memcheck
    game.click(xgame.PLAY)
    if not game.wait_scene("SceneGame", 1, 120):
        step("play opened no game")
        sys.exit(2)
    step("game")
    # The board takes taps once the level banner has gone: wait until it reads whole.
    end = time.time() + 180
    board = None
    while time.time() < end:
        board = game.read_board()
        if board and -1 not in board and xgame.has_move(board):
            break
        time.sleep(2)
    step("board ready" if board and -1 not in board else "board not readable; tapping anyway")
    for k in range(3):
        moves = xgame.movable_cells(board) if board and -1 not in board else [(4, 4)]
        game.click(xgame.cell_tap(*moves[0]))
        time.sleep(8)  # a turn is 1 s of the game's time, several under memcheck
        board = game.read_board()
        step(f"tap {k + 1}")
    game.click(xgame.PAUSE)
    time.sleep(8)
    step("pause")
    game.click(xgame.DIALOG_LEFT)
    if not game.wait_scene("SceneMenu", 2, 120):
        step("back did not bring the title screen")
    else:
        step("title screen again")
    time.sleep(5)
    rc = game.terminate(600)
    step(f"quit: exit status {rc}")
finally:
    if game.alive():
        game.kill()
    display.stop()
sys.exit(0 if rc == 0 else 3)
EOF
drive=$?
rm -rf "$data"

# Every error record of the log: its first line and its frames. Ours when one of the first frames
# that is not an allocator's is in a file of src/, engine/ or desktop/.
ours_files=$(cd "$root" && find src engine desktop -name '*.cpp' -o -name '*.h' | xargs -n1 basename | sort -u | tr '\n' ' ')
python3 - "$log" "$ours_files" <<'EOF'
import re, sys
log, ours = sys.argv[1], set(sys.argv[2].split())
text = open(log, errors="replace").read().splitlines()
records, current = [], None
for line in text:
    m = re.match(r"==\d+== (.*)$", line)
    if not m:
        continue
    body = m.group(1)
    if not body.strip():
        if current:
            records.append(current)
        current = None
        continue
    if current is None:
        current = [body]
    else:
        current.append(body)
if current:
    records.append(current)
alloc = re.compile(r"(malloc|calloc|realloc|operator new|memalign|posix_memalign|strdup|aligned_alloc)")
def is_ours(frames):
    seen = 0
    for f in frames:
        if alloc.search(f):
            continue
        seen += 1
        m = re.search(r"\(([^():]+\.(?:cpp|h)):\d+\)", f)
        if m and m.group(1) in ours:
            return True
        if seen >= 6:
            break
    return False
kinds = {"Invalid read": 0, "Invalid write": 0, "Invalid free": 0, "Mismatched free": 0,
         "Conditional jump": 0, "Use of uninitialised": 0, "Syscall param": 0}
ours_errors, other_errors, ours_lost, other_lost = [], [], [], []
for r in records:
    head, frames = r[0], [f for f in r[1:] if f.strip().startswith(("at ", "by "))]
    leak = re.match(r"([\d,]+) (?:\(([\d,]+) direct, [\d,]+ indirect\) )?bytes in ([\d,]+) blocks are definitely lost", head)
    if leak:
        direct = leak.group(2) or leak.group(1)
        (ours_lost if is_ours(frames) else other_lost).append((int(direct.replace(",", "")), head, frames))
        continue
    for k in kinds:
        if head.startswith(k):
            kinds[k] += 1
            (ours_errors if is_ours(frames) else other_errors).append((head, frames))
summary = [l for l in text if "ERROR SUMMARY" in l]
lost = [l for l in text if "definitely lost:" in l]
supp = {}
for l in text:
    m = re.search(r"used_suppression:\s+(\d+)\s+(\S+)", l)
    if m:
        supp[m.group(2)] = supp.get(m.group(2), 0) + int(m.group(1))
print("memcheck:")
print("  " + (summary[-1].split("== ", 1)[-1] if summary else "no error summary (did the game end?)"))
print("  leak summary: " + (lost[-1].split("== ", 1)[-1].strip() if lost else "none"))
left = ", ".join(f"{k} {v}" for k, v in kinds.items() if v)
print("  errors left after suppressions: " + (left or "none"))
print(f"  in our code: {len(ours_errors)} errors, {sum(b for b, _, _ in ours_lost)} bytes definitely lost "
      f"in {len(ours_lost)} records")
print(f"  elsewhere: {len(other_errors)} errors, {sum(b for b, _, _ in other_lost)} bytes definitely lost "
      f"in {len(other_lost)} records")
if supp:
    print("  suppressed (tools/memcheck.supp): " + ", ".join(f"{k} {v}" for k, v in sorted(supp.items())))
for head, frames in ours_errors[:10]:
    print("  ours: " + head)
    for f in frames[:8]:
        print("      " + f.strip())
for b, head, frames in ours_lost[:10]:
    print("  ours: " + head)
    for f in frames[:10]:
        print("      " + f.strip())
for head, frames in other_errors[:5]:
    print("  elsewhere: " + head + " | " + " | ".join(f.strip() for f in frames[:3]))
for b, head, frames in other_lost[:5]:
    print("  elsewhere: " + head + " | " + " | ".join(f.strip() for f in frames[:4]))
bad = len(ours_lost) + sum(1 for h, _ in ours_errors if h.startswith(("Invalid", "Mismatched")))
sys.exit(1 if bad else 0)
EOF
analysed=$?
echo "memcheck duration: $((SECONDS - started)) s (log: $log)"
[ "$drive" -eq 0 ] || { echo "memcheck: the scripted path did not complete (status $drive)"; exit 1; }
exit "$analysed"
