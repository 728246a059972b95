#!/usr/bin/env python3
"""Bad files: the real game under Xvfb, each case with its own copy of the asset folder
(QUILLORY_ASSET_DIR) and its own data folder (QUILLORY_DATA_DIR) holding a player's settings, one
thing broken per case: a missing or damaged sheet, sheet description, font, picture or sound; a
settings file that is a folder or is damaged; a read-only data folder; a full disk (a small tmpfs
filled to the last byte).

Each case: the title screen, the back key's panel (the promoted game's picture) closed again, play,
a few taps (sounds, labels, blocks), then the window's close (SIGTERM). The game must either run
to the end with a clear warning for the problem and quit with status 0, or, when it cannot be
played at all (its asset folder missing or empty, a sheet or the score's font missing or damaged),
exit by itself with one message naming the problem and status 1. It must never crash, never hang,
never repeat a warning, and never change what the player had stored (the launch counter aside) or
replace it with defaults.

Usage: badfiles.py <path to quillory> [--parallel 5] [--only NAME] [--keep DIR]
Prints a table; exits 1 when a case fails.
"""
import argparse
import concurrent.futures
import os
import random
import re
import shutil
import signal
import sqlite3
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "kill"))
import xgame  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
ASSETS = os.path.join(ROOT, "assets")

# The player's stored state before each case: a saved game in progress, on a board of same-coloured
# pairs (a few taps leave plenty of moves, so the level goes on).
BOARD = "".join(f"{(c * 2 + r // 2) % 5 + 1}," for c in range(10) for r in range(10))
SEED = {
    "level": 7, "score": 1234, "change": 3, "lv_ms": 1800, "moveType": 1, "conti": 1, "win": 0,
    "save_str": BOARD, "highscore": 5000, "rank": 12, "inform": "Hello from the last session",
    "has_gift": 0, "gift": "", "sound": 1, "music": 1, "save_rate": 3,
}


def seed_settings(path):
    db = sqlite3.connect(path)
    db.execute("PRAGMA journal_mode=WAL")
    db.execute("CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value)")
    db.executemany("INSERT OR REPLACE INTO settings(key, value) VALUES(?, ?)", SEED.items())
    db.commit()
    db.close()
    os.chmod(path, 0o600)


def read_settings(path):
    """The stored values, read from a copy; None when it cannot be read."""
    if not os.path.isfile(path):
        return None
    scratch = tempfile.mkdtemp(prefix="quillory-bad-read-")
    try:
        shutil.copyfile(path, os.path.join(scratch, "s.db"))
        if os.path.exists(path + "-wal"):
            shutil.copyfile(path + "-wal", os.path.join(scratch, "s.db-wal"))
        db = sqlite3.connect(os.path.join(scratch, "s.db"))
        try:
            return dict(db.execute("select key, value from settings"))
        finally:
            db.close()
    except (sqlite3.Error, OSError):
        return None
    finally:
        shutil.rmtree(scratch, ignore_errors=True)


def garbage(path, size=4096, keep=0):
    """Replaces a file with its first `keep` bytes followed by random bytes."""
    head = open(path, "rb").read()[:keep] if keep else b""
    rng = random.Random(path)
    with open(path, "wb") as f:
        f.write(head + bytes(rng.randrange(256) for _ in range(size)))


def cut(path, fraction):
    data = open(path, "rb").read()
    with open(path, "wb") as f:
        f.write(data[: int(len(data) * fraction)])


class Case:
    def __init__(self, name, problem, mention, assets=None, data=None, setup=None, teardown=None,
                 unplayable=False, asset_dir=None):
        # The game cannot be played: it must exit by itself, status 1, with one line, an error.
        self.unplayable = unplayable
        self.asset_dir = asset_dir      # an asset folder other than the case's copy
        self.name = name
        self.problem = problem
        self.mention = mention      # a word the warning must name (None: no warning expected)
        self.assets = assets        # fn(asset folder) that breaks it
        self.data = data            # fn(data folder, settings path) that breaks it
        self.setup = setup          # fn(case folder) -> data folder, for mounts
        self.teardown = teardown


def rm(rel):
    return lambda a: os.remove(os.path.join(a, rel))


def mount_tmpfs(size):
    def setup(folder):
        mnt = os.path.join(folder, "data")
        os.makedirs(mnt, exist_ok=True)
        subprocess.run(["mount", "-t", "tmpfs", "-o", f"size={size},mode=0700", "tmpfs", mnt], check=True)
        return mnt
    return setup


def umount(folder):
    subprocess.run(["umount", "-l", os.path.join(folder, "data")], capture_output=True)


def fill_disk(data, settings):
    """Fills the small filesystem to the last byte, around the settings the player has."""
    fd = os.open(os.path.join(data, "filler"), os.O_WRONLY | os.O_CREAT, 0o600)
    try:
        for size in (65536, 4096, 1):
            while True:
                try:
                    if os.write(fd, b"\0" * size) < size:
                        break
                except OSError:
                    break
    finally:
        os.close(fd)


def read_only_data(folder):
    mnt = os.path.join(folder, "data")
    os.makedirs(mnt, exist_ok=True)
    return mnt


def make_read_only(data, settings):
    subprocess.run(["mount", "--bind", data, data], check=True)
    subprocess.run(["mount", "-o", "remount,ro,bind", data], check=True)


def settings_folder(data, settings):
    os.remove(settings)
    os.makedirs(settings)
    with open(os.path.join(settings, "keep"), "w") as f:
        f.write("the player's own file")


def damaged_settings(data, settings):
    garbage(settings, 8192)


def hash_frame(path):
    text = open(path).read()
    text = re.sub(r"<string>\{\{\d+,\d+\},\{\d+,\d+\}\}</string>", "<string>{{#,#},{#,#}}</string>", text, count=1)
    open(path, "w").write(text)


def empty_assets(a):
    for entry in os.listdir(a):
        p = os.path.join(a, entry)
        shutil.rmtree(p) if os.path.isdir(p) else os.remove(p)


CASES = [
    Case("baseline", "nothing broken", None),
    # The three sheets (blocks, buttons, panels) and the score's font: without any of them there is
    # no game to play. Missing, the launcher finds it before its window; damaged, the loading
    # screen does.
    Case("sheet-picture-missing", "drawable/objs/objs0.png missing", "objs0", assets=rm("drawable/objs/objs0.png"),
         unplayable=True),
    Case("sheet-picture-cut", "drawable/objs/objs1.png cut to a fifth", "objs1",
         assets=lambda a: cut(os.path.join(a, "drawable/objs/objs1.png"), 0.2), unplayable=True),
    Case("sheet-picture-garbage", "drawable/objs/objs2.png random bytes", "objs2",
         assets=lambda a: garbage(os.path.join(a, "drawable/objs/objs2.png")), unplayable=True),
    Case("sheet-description-missing", "drawable/objs/objs2.plist missing", "objs2",
         assets=rm("drawable/objs/objs2.plist"), unplayable=True),
    Case("sheet-description-cut", "drawable/objs/objs0.plist cut in half", "objs0",
         assets=lambda a: cut(os.path.join(a, "drawable/objs/objs0.plist"), 0.5), unplayable=True),
    # A damaged byte that turns a digit into '#' (the reader's own placeholder for a number): the
    # sheet loses one frame and still serves.
    Case("sheet-description-hash", "drawable/objs/objs2.plist: a frame rectangle of '#' signs", "objs2",
         assets=lambda a: hash_frame(os.path.join(a, "drawable/objs/objs2.plist"))),
    Case("font-missing", "fonts/font.fnt missing", "font.fnt", assets=rm("fonts/font.fnt"), unplayable=True),
    Case("font-damaged", "fonts/font.fnt random bytes", "font.fnt",
         assets=lambda a: garbage(os.path.join(a, "fonts/font.fnt")), unplayable=True),
    Case("font-page-missing", "fonts/font.png missing", "font.png", assets=rm("fonts/font.png"), unplayable=True),
    # The points that float up from a cleared group have a font of their own: the game goes on
    # without it.
    Case("font-garbage", "fonts/font-3.fnt random bytes", "font-3", assets=lambda a: garbage(os.path.join(a, "fonts/font-3.fnt"))),
    Case("points-font-missing", "fonts/font-3.fnt missing", "font-3", assets=rm("fonts/font-3.fnt")),
    Case("background-missing", "drawable/textures/background.jpg missing", "background",
         assets=rm("drawable/textures/background.jpg")),
    Case("logo-garbage", "drawable/textures/logo.jpg random bytes", "logo",
         assets=lambda a: garbage(os.path.join(a, "drawable/textures/logo.jpg"))),
    Case("promo-picture-missing", "drawable/games/ promoted-game pictures missing", "game-",
         assets=lambda a: [os.remove(os.path.join(a, f"drawable/games/game-{i}.png")) for i in range(1, 5)]),
    Case("sound-missing", "raw/so-eat.mp3 missing", "so-eat", assets=rm("raw/so-eat.mp3")),
    Case("sound-cut", "raw/so-button.mp3 cut to 100 bytes", "so-button",
         assets=lambda a: cut(os.path.join(a, "raw/so-button.mp3"), 100 / os.path.getsize(os.path.join(a, "raw/so-button.mp3")))),
    Case("music-garbage", "raw/mu-common.mp3 random bytes", "mu-common",
         assets=lambda a: garbage(os.path.join(a, "raw/mu-common.mp3"))),
    Case("no-assets", "the asset folder empty", "missing from", assets=empty_assets, unplayable=True),
    Case("asset-folder-missing", "QUILLORY_ASSET_DIR names no folder", "/nonexistent/quillory-assets", unplayable=True,
         asset_dir="/nonexistent/quillory-assets"),
    Case("settings-is-folder", "settings.db is a folder", "settings", data=settings_folder),
    Case("settings-damaged", "settings.db random bytes", "settings", data=damaged_settings),
    Case("data-read-only", "the data folder on a read-only mount", "settings",
         setup=read_only_data, data=make_read_only, teardown=umount),
    Case("disk-full", "the data folder on a 1 MiB tmpfs filled to the last byte", "full",
         setup=mount_tmpfs("1m"), data=fill_disk, teardown=umount),
]


def run_case(case, app, work):
    folder = os.path.join(work, case.name)
    os.makedirs(folder)
    assets = os.path.join(folder, "assets")
    shutil.copytree(ASSETS, assets)
    if case.assets:
        case.assets(assets)
    data = case.setup(folder) if case.setup else os.path.join(folder, "data")
    try:
        os.makedirs(data, exist_ok=True)
        settings = os.path.join(data, "settings.db")
        seed_settings(settings)
        if case.data:
            case.data(data, settings)
        damaged_bytes = open(settings, "rb").read() if os.path.isfile(settings) else None
        return play_case(case, app, folder, assets, data, settings, damaged_bytes)
    finally:
        if case.teardown:
            case.teardown(folder)


def play_case(case, app, folder, assets, data, settings, damaged_bytes):
    result = {"case": case.name, "problem": case.problem, "fault": []}
    display = xgame.Display()
    game = xgame.Game(app, display, data, os.path.join(folder, "app.log"), asset_dir=case.asset_dir or assets)
    reached = []
    rc = None
    try:
        if game.wait_scene("SceneMenu", 1, 15):
            reached.append("title")
            game.find_window(5)
            time.sleep(1.5)
            game.save_png(os.path.join(folder, "title.png"))
            # The back key: the exit panel with a promoted game's picture; a touch outside closes it.
            subprocess.run(["xdotool", "key", "--window", game.win or "0", "Escape"],
                           env=dict(os.environ, DISPLAY=display.name), capture_output=True)
            time.sleep(1.0)
            game.click((384, 1240))
            time.sleep(1.0)
            game.click(xgame.PLAY)
            if game.wait_scene("SceneGame", 1, 5):
                reached.append("game")
                time.sleep(4.5)
                game.save_png(os.path.join(folder, "game.png"))
                for c, r in ((0, 0), (5, 5), (9, 9)):
                    game.click(xgame.cell_tap(c, r))
                    time.sleep(1.2)
        else:
            time.sleep(3)
        if game.alive():
            rc = game.terminate(15)
            result["ended"] = "quit on close" if rc is not None else "hung on close (killed)"
            if rc is None:
                result["fault"].append("did not quit on close")
        else:
            rc = game.proc.returncode
            result["ended"] = "exited by itself"
    finally:
        if game.alive():
            game.kill()
        display.stop()
    result["status"] = rc
    result["reached"] = "+".join(reached) or "nothing"
    out = game.output()
    lines = [l for l in out.splitlines() if l.strip()]
    result["lines"] = lines
    if rc is not None and rc < 0:
        result["fault"].append(f"killed by signal {signal.Signals(-rc).name}")
    elif rc not in (0, 1, None):
        result["fault"].append(f"exit status {rc}")
    if rc == 1 and result["ended"] == "exited by itself" and not lines:
        result["fault"].append("exited with status 1 without a message")
    if rc == 0 and "title" not in reached:
        result["fault"].append("quit with status 0 without showing the title screen")
    if case.unplayable:
        if result["ended"] != "exited by itself" or rc != 1:
            result["fault"].append("cannot be played, yet it runs on instead of exiting with status 1")
        if len(lines) != 1 or not lines[0].startswith("error: "):
            result["fault"].append(f"{len(lines)} lines instead of one error message")
    elif rc == 1:
        result["fault"].append("exited with status 1, though the game can be played without it")
    repeated = {l for l in lines if lines.count(l) > 1}
    if repeated:
        result["fault"].append(f"{len(repeated)} warning(s) repeated")
    if case.mention is None:
        if lines:
            result["fault"].append("warnings without a problem")
    elif not any(case.mention.lower() in l.lower() for l in lines):
        result["fault"].append(f"no warning names the problem ({case.mention!r})")
    result["warnings"] = len(lines)

    # What the player had stored.
    now_bytes = open(settings, "rb").read() if os.path.isfile(settings) else None
    if case.name == "settings-is-folder":
        kept = os.path.isdir(settings) and open(os.path.join(settings, "keep")).read() == "the player's own file"
        result["store"] = "folder left alone" if kept else "folder changed"
        if not kept:
            result["fault"].append("the folder in the settings file's place was changed")
    elif case.name == "settings-damaged":
        aside = [f for f in os.listdir(data) if f.startswith("settings.db.corrupt-") and not f.endswith(("-wal", "-shm"))]
        same = aside and open(os.path.join(data, aside[0]), "rb").read() == damaged_bytes
        result["store"] = f"moved aside ({aside[0]}), bytes kept" if same else "damaged file lost"
        if not same:
            result["fault"].append("the damaged settings file was not kept aside")
    else:
        stored = read_settings(settings)
        if stored is None:
            result["store"] = "unreadable"
            result["fault"].append("the settings file can no longer be read")
        else:
            changed = {k: (SEED.get(k), stored.get(k)) for k in set(SEED) | set(stored)
                       if k != "save_rate" and SEED.get(k) != stored.get(k)}
            rate = stored.get("save_rate")
            if changed:
                result["store"] = "changed: " + ", ".join(f"{k} {a!r}->{b!r}" for k, (a, b) in sorted(changed.items()))
                result["fault"].append("stored settings changed")
            else:
                result["store"] = f"unchanged (launch counter {SEED['save_rate']}->{rate})"
            if rate not in (SEED["save_rate"], SEED["save_rate"] + 1):
                result["fault"].append(f"launch counter {rate!r}")
            if any("settings" in l and "cannot open" in l for l in lines):
                # The file reads (above); a game that cannot write it should still show what it holds.
                result["fault"].append("the stored settings, still readable, were not read: the player's run is not shown")
    return result


def main():
    p = argparse.ArgumentParser()
    p.add_argument("app")
    p.add_argument("--parallel", type=int, default=5)
    p.add_argument("--only")
    p.add_argument("--keep")
    args = p.parse_args()
    app = os.path.abspath(args.app)
    if os.geteuid() != 0:
        print("bad files: the read-only and full-disk cases mount filesystems and need root; they are skipped")
        cases = [c for c in CASES if c.setup is None]
    else:
        cases = CASES
    if args.only:
        cases = [c for c in cases if c.name == args.only]
    work = args.keep or tempfile.mkdtemp(prefix="quillory-badfiles-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    started = time.time()
    with concurrent.futures.ThreadPoolExecutor(args.parallel) as pool:
        results = list(pool.map(lambda c: run_case(c, app, work), cases))
    print(f"{'case':26} {'reached':11} {'ended':22} {'status':>6} {'lines':>5}  verdict")
    failed = 0
    for r in results:
        verdict = "ok" if not r["fault"] else "FAULT: " + "; ".join(r["fault"])
        failed += bool(r["fault"])
        print(f"{r['case']:26} {r['reached']:11} {r['ended']:22} {str(r['status']):>6} {r['warnings']:>5}  {verdict}")
    print()
    for r in results:
        print(f"{r['case']} ({r['problem']}): stored settings {r['store']}")
        for line in r["lines"][:6]:
            print(f"    {line[:200]}")
        if len(r["lines"]) > 6:
            print(f"    ... {len(r['lines']) - 6} more lines")
    print(f"\nbad files: {len(results)} cases, {failed} with faults; duration {time.time() - started:.0f} s")
    if not args.keep:
        # Mounts are gone (each case unmounts its own); the rest is plain files.
        shutil.rmtree(work, ignore_errors=True)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
