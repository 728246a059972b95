#!/usr/bin/env python3
"""Kill campaign: the real game under Xvfb plays a scripted run (title screen, board taps, the
change item, pause, back, the won and failed panels), is killed with SIGKILL at a random moment
and started again, over and over, each lane of displays with its own data folder.

After every kill the settings file is read from a copy: it must open (integrity_check ok), every
key must hold its kind, the saved board must be the one before the last save or the one after it.
After every restart the game must reach the title screen without changing what was stored (the
launch counter aside), and the run must go on: a continued game restores the saved board, which
has a move or ends the level at the first tap.

Kill moments: a third uniform over the run, a third just after a save is asked for (the pause
panel's back button), the rest while a level's end is recorded (the won or failed panel opening)
or, when the run sees none, uniform again.

Usage: kill_campaign.py <path to quillory> [--runs 200] [--lanes 8] [--seed N] [--keep DIR]
Prints the figures; exits 1 when a restart failed, a store was unreadable or a run got stuck.
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import threading
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import xgame  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
KINDS = xgame.stored_kinds(os.path.join(ROOT, "src", "core", "StoredKeys.h"))
ANY_BOARD = object()  # a save whose board the script could not read: any complete board text


class Killed(Exception):
    pass


class Figures:
    def __init__(self):
        self.lock = threading.Lock()
        self.runs = 0
        self.restarts = 0
        self.restarts_failed = 0
        self.stores_unreadable = 0
        self.kind_faults = 0
        self.torn_boards = 0
        self.changed_by_start = 0
        self.runs_stuck = 0
        self.boards_lost = 0
        self.restore_mismatch = 0
        self.save_mismatch = 0
        self.kill_kinds = {}
        self.kill_landing = {}  # (event, before / partway / after): kills
        self.partway = []       # what a kill inside a write left
        self.levels_ended = 0
        self.won = 0
        self.failed = 0
        self.saves = 0
        self.taps = 0
        self.continued = 0
        self.faults = []  # (lane, run, text)
        self.warnings = {}

    def fault(self, lane, run, text):
        with self.lock:
            self.faults.append((lane, run, text))

    def add(self, name, n=1):
        with self.lock:
            setattr(self, name, getattr(self, name) + n)


def valid_board_text(text):
    if not isinstance(text, str) or len(text) == 0 or not text.endswith(","):
        return False
    values = xgame.parse_saved(text)
    return len(values) == 100 and text == xgame.board_text(values) and all(0 <= v <= 5 for v in values)


class Lane(threading.Thread):
    def __init__(self, number, args, figures, next_run, work):
        super().__init__(daemon=True)
        self.number = number
        self.args = args
        self.figures = figures
        self.next_run = next_run
        self.rng = random.Random(args.seed * 1000 + number)
        self.data = os.path.join(work, f"lane{number}", "data")
        self.logs = os.path.join(work, f"lane{number}", "logs")
        os.makedirs(self.data)
        os.makedirs(self.logs)
        self.display = None
        self.game = None
        # What the saved board may be: the value the last finished write left, and the value of a
        # write asked for and not yet seen done.
        self.saved = None       # None: never written
        self.pending = []       # values a write in flight may leave
        self.kill_at = None
        self.kill_kind = None
        self.run_id = 0
        self.dead_store = None  # the store as the kill left it
        self.flagged = None     # the store whose lost board was counted
        self.event = None       # the write asked for last: (name, the stored keys before it, what it writes)

    # --- the kill ---

    def check(self):
        """Raises Killed once the game is gone (the timer's kill or a crash)."""
        if self.kill_at is not None and time.time() >= self.kill_at:
            self.kill_kind = self.kill_kind or "uniform"
            self.game.kill()
        if not self.game.alive():
            raise Killed()

    def sleep(self, seconds):
        end = time.time() + seconds
        while True:
            self.check()
            left = end - time.time()
            if left <= 0:
                return
            time.sleep(min(left, 0.02))

    def kill_now(self, kind):
        self.kill_kind = kind
        self.game.kill()
        raise Killed()

    # --- one run ---

    def run(self):
        try:
            self.display = xgame.Display()
            while True:
                with self.next_run["lock"]:
                    if self.next_run["n"] >= self.args.runs:
                        break
                    self.next_run["n"] += 1
                    self.run_id = self.next_run["n"]
                self.one_run()
        except Exception:
            self.figures.fault(self.number, self.run_id, "lane stopped: " + traceback.format_exc())
        finally:
            if self.game and self.game.alive():
                self.game.kill()
            if self.display:
                self.display.stop()

    def one_run(self):
        f = self.figures
        before = self.dead_store
        log = os.path.join(self.logs, f"run{self.run_id:04d}.log")
        self.game = xgame.Game(self.args.app, self.display, self.data, log, extra_env=self.args.game_env)
        self.kill_at = None
        self.kill_kind = None
        choice = self.rng.random()
        plan = "uniform" if choice < 1 / 3 else "save" if choice < 2 / 3 else "end"
        if plan == "uniform":
            self.kill_at = self.game.started + self.rng.uniform(0.2, self.args.budget)
            self.kill_kind = "uniform"
        else:
            # Should the moment looked for not come, a uniform kill a little later (a level played
            # out takes about a minute).
            self.kill_at = self.game.started + self.rng.uniform(self.args.budget, 2.5 * self.args.budget)
        f.add("runs")
        try:
            reached = self.game.wait_scene("SceneMenu", 1, 20) and self.game.find_window(5)
            if before is not None:
                f.add("restarts")
            if not reached:
                if not self.game.alive():
                    raise Killed()
                if before is not None:
                    f.add("restarts_failed")
                    f.fault(self.number, self.run_id, "restart: no title screen within 20 s; output: " +
                            self.game.output()[-400:])
                self.game.kill()
                self.after_kill()
                return
            if before is not None:
                self.check_restart(before)
            self.play(plan)
            # The budget ran out without a kill: kill now.
            self.kill_now(self.kill_kind or "uniform")
        except Killed:
            pass
        self.after_kill()

    def after_kill(self):
        f = self.figures
        if self.game.alive():
            self.game.kill()
        kind = self.kill_kind or "crash"
        with f.lock:
            f.kill_kinds[kind] = f.kill_kinds.get(kind, 0) + 1
        out = self.game.output()
        for line in out.splitlines():
            if "warning" in line.lower() or "error" in line.lower():
                with f.lock:
                    f.warnings[line[:160]] = f.warnings.get(line[:160], 0) + 1
        if kind == "crash":
            f.fault(self.number, self.run_id, "the game ended by itself; output: " + out[-400:])
        store = xgame.StoreSnapshot(self.data)
        self.dead_store = store
        if store.error:
            f.add("stores_unreadable")
            f.fault(self.number, self.run_id, f"store unreadable after the kill: {store.error}")
            return
        if store.missing:
            return
        faults = store.kind_faults(KINDS)
        if faults:
            f.add("kind_faults")
            f.fault(self.number, self.run_id, "kinds after the kill: " + "; ".join(faults))
        text = store.value("save_str")
        allowed = [self.saved] + self.pending
        ok = text in allowed or (ANY_BOARD in self.pending and valid_board_text(text))
        if self.event and self.kill_kind in ("save", "end"):
            self.classify(store)
        self.event = None
        if not ok:
            f.add("torn_boards")
            f.fault(self.number, self.run_id, f"save_str after the kill is neither the one before the last save nor "
                    f"the one after it: {text!r} (before {self.saved!r}, after {self.pending!r})")
        # The kill decided which one is kept.
        self.saved = text
        self.pending = []
        if kind == "stuck":
            # A stuck run is counted once; the lane starts afresh, as a player would have to.
            shutil.rmtree(self.data, ignore_errors=True)
            os.makedirs(self.data)
            self.saved = None
            self.dead_store = None

    def snapshot_live(self):
        return xgame.read_live_all(self.data, KINDS)

    def classify(self, store):
        """Where a kill aimed at a write landed: before it, after it, or partway through."""
        f = self.figures
        name, pre, done = self.event
        dead = {key: store.value(key) for key in KINDS}
        changed = [k for k in KINDS if k != "save_rate" and dead[k] != pre[k]]
        if not changed:
            where = "before"
        elif done(dead):
            where = "after"
        else:
            where = "partway"
            with f.lock:
                f.partway.append((self.number, self.run_id, name, {k: (pre[k], dead[k]) for k in changed}))
        with f.lock:
            f.kill_landing[(name, where)] = f.kill_landing.get((name, where), 0) + 1

    def check_restart(self, before):
        """The game is at the title screen again: what it stored is what the kill left."""
        f = self.figures
        time.sleep(0.3)  # the title screen is built: the launch has been counted
        self.check()
        now = self.snapshot_live()
        changed = []
        for key in KINDS:
            was = before.value(key)
            if key == "save_rate":
                want = was if was == -1 else (was or 0) + 1
                if now[key] != want:
                    changed.append(f"save_rate {was!r} -> {now[key]!r}")
                continue
            if now[key] != was:
                changed.append(f"{key} {was!r} -> {now[key]!r}")
        if changed:
            f.add("changed_by_start")
            f.fault(self.number, self.run_id, "the start changed what was stored: " + "; ".join(changed))
        # Can the run go on?
        if now["conti"] == 1:
            values = xgame.parse_saved(now["save_str"] or "")
            state = tuple(before.value(k) for k in KINDS if k != "save_rate")
            if len(values) < 100 and state != self.flagged:
                # Counted once: the state stays until the next save.
                self.flagged = state
                f.add("boards_lost")
                f.fault(self.number, self.run_id, f"a saved game with {len(values)} values in save_str: "
                        f"{now['save_str']!r}")

    # --- the script ---

    def play(self, plan):
        """Plays from the title screen until killed."""
        g = self.game
        menus = 1
        games = 0
        while True:
            self.sleep(1.3)  # the title screen's buttons move in
            conti = xgame.read_live(self.data, "conti") == 1
            restored = xgame.parse_saved(xgame.read_live(self.data, "save_str") or "") if conti else None
            g.click(xgame.PLAY)
            games += 1
            if not g.wait_scene("SceneGame", games, 5):
                self.check()
                self.figures.fault(self.number, self.run_id, "play did not open the game")
                self.kill_now("uniform")
            self.sleep(3.7)  # the board's entrance and the level banner
            board = self.read_board_settled()
            if conti:
                self.figures.add("continued")
                self.check_restored(restored, board)
            result = self.play_level(board, plan)
            if result == "menu":
                menus += 1
                if not g.wait_scene("SceneMenu", menus, 5):
                    self.check()
                    self.figures.fault(self.number, self.run_id, "back did not bring the title screen")
                    self.kill_now("uniform")
                continue
            # "game": a new game scene already runs (next or replay)
            games += 1
            if not g.wait_scene("SceneGame", games, 5):
                self.check()
                self.figures.fault(self.number, self.run_id, "next / replay did not open a game")
                self.kill_now("uniform")
            self.sleep(3.7)
            board = self.read_board_settled()
            result = self.play_level(board, plan)
            if result == "menu":
                menus += 1
                if not g.wait_scene("SceneMenu", menus, 5):
                    self.check()
                    self.kill_now("uniform")
            else:
                games += 1
                g.wait_scene("SceneGame", games, 5)
                # One more level in this run would be too long: back to the title screen by
                # killing here.
                self.kill_now(self.kill_kind or "uniform")

    def read_board_settled(self):
        """The board read twice the same (nothing moving), or the last read."""
        last = None
        for _ in range(6):
            self.check()
            board = self.game.read_board()
            if board and board == last and -1 not in board:
                return board
            last = board
            self.sleep(0.15)
        return last

    def check_restored(self, restored, board):
        f = self.figures
        if restored is None or len(restored) < 100:
            return
        want = [xgame.normal(t) for t in restored[:100]]
        if board and -1 not in board and board != want:
            f.add("restore_mismatch")
            f.fault(self.number, self.run_id, "the continued board is not the saved one: saved " +
                    xgame.board_text(want) + " shown " + xgame.board_text(board))
        if xgame.block_count(want) == 0:
            f.add("runs_stuck")
            f.fault(self.number, self.run_id, "a saved game with an empty board: no tap can end the level")
            # A player would be stuck here for good; start this lane's run afresh.
            self.kill_now("stuck")

    def play_level(self, board, plan):
        """Taps, the change item and the pause panel until the level is left; returns "menu" when
        the title screen is next, "game" when a new game scene is."""
        rng = self.rng
        g = self.game
        # Runs aimed at a level's end play it out; the others pause after a few taps.
        taps_before_pause = 10 ** 6 if plan == "end" else rng.randint(1, 8)
        stuck_taps = 0
        while True:
            self.check()
            if board is None or -1 in board:
                board = self.read_board_settled()
            if board is None:
                self.sleep(0.3)
                continue
            moves = xgame.movable_cells(board)
            if taps_before_pause <= 0:
                return self.pause_panel(board, plan)
            if rng.random() < 0.04 and xgame.read_live(self.data, "change", 2) > 0:
                g.click(xgame.CHANGE)
                self.sleep(1.2)
                board = self.read_board_settled()
                continue
            if moves:
                # Mostly the largest group (levels end sooner), sometimes any.
                if rng.random() < 0.7:
                    c, r = max(moves, key=lambda m: (len(xgame.group_of(board, *m)), rng.random()))
                else:
                    c, r = rng.choice(moves)
            else:
                blocks = [(c, r) for c in range(10) for r in range(10) if board[xgame.index(c, r)] > 0]
                if not blocks:
                    # An empty board: taps anywhere must still end the level.
                    c, r = rng.randrange(10), rng.randrange(10)
                else:
                    c, r = rng.choice(blocks)
                stuck_taps += 1
            tapped = time.time() + 0.015  # when the click reaches the game
            g.click(xgame.cell_tap(c, r))
            self.figures.add("taps")
            taps_before_pause -= 1
            if rng.random() < 0.05:
                # To the background and back while the turn runs: the pause panel opens over it.
                self.sleep(0.2)
                g.unmap()
                self.sleep(0.3)
                g.map()
                self.sleep(0.6)
                return self.pause_panel(None, plan)
            self.sleep(1.15)
            board = self.game.read_board()
            if board is not None and not any(t > 0 for t in board):
                # No block left standing: the level's end sweeps them all at 1.0 s.
                ended = self.level_end(tapped, plan)
                if ended:
                    return ended
                board = None
                continue
            if board is None or -1 in board:
                board = self.read_board_settled()
            if board is not None and -1 not in board and not xgame.has_move(board):
                ended = self.level_end(tapped, plan)
                if ended:
                    return ended
                board = None
                continue
            if stuck_taps >= 6:
                self.figures.add("runs_stuck")
                self.figures.fault(self.number, self.run_id, "six taps and the level neither goes on nor ends: " +
                                   xgame.board_text(board or []))
                self.game.save_png(os.path.join(self.logs, f"run{self.run_id:04d}-stuck.png"))
                self.kill_now("stuck")

    def pause_panel(self, board, plan):
        rng = self.rng
        g = self.game
        if board is not None:
            g.click(xgame.PAUSE)
        self.sleep(0.8)
        if rng.random() < 0.15:
            g.click(rng.choice([xgame.PAUSE_SOUND, xgame.PAUSE_MUSIC]))
            self.sleep(0.3)
        if rng.random() < 0.25:
            g.click(xgame.DIALOG_RIGHT)  # resume
            self.sleep(0.7)
            return self.play_level(self.read_board_settled(), plan)
        # Back: the board is saved (as read, or as the running turn will leave it); a level that
        # ended under the panel is recorded instead (a failed one empties the saved board).
        new = xgame.board_text(board) if board and -1 not in board else ANY_BOARD
        self.pending = [new] if new is not ANY_BOARD else [ANY_BOARD, ""]
        self.event = ("save", self.snapshot_live(),
                      lambda d: (d["conti"] == 1 and d["win"] == 0 and
                                 (d["save_str"] == new if new is not ANY_BOARD else valid_board_text(d["save_str"]))) or
                      (new is ANY_BOARD and d["conti"] == 0))
        self.figures.add("saves")
        if plan == "save" and self.kill_kind is None:
            # A save is eight durable writes, each slowed by the sync delay; they start 10 to 20 ms
            # after the click does. Kill before, inside or after them.
            click = g.click_async(xgame.DIALOG_LEFT)
            time.sleep(self.rng.uniform(0.0, 0.03 + 9 * self.args.sync_delay_ms / 1000))
            self.kill_kind = "save"
            self.game.kill()
            if click:
                click.wait()
            raise Killed()
        g.click(xgame.DIALOG_LEFT)
        self.sleep(0.3)
        stored = xgame.read_live(self.data, "save_str")
        if new is not ANY_BOARD and stored != new:
            self.figures.add("save_mismatch")
            self.figures.fault(self.number, self.run_id, f"the pause panel's back saved {stored!r}, "
                               f"the board shown was {new!r}")
        self.saved = stored
        self.pending = []
        self.event = None
        return "menu"

    def level_end(self, tapped, plan):
        """No move left: the sweep, then the won or failed panel at 2.0 s, which stores the outcome.
        Returns None when no panel came (the board was only hard to read)."""
        f = self.figures
        rng = self.rng
        g = self.game
        self.pending = [""]  # a failed level empties the saved board
        self.event = ("level end", self.snapshot_live(),
                      lambda d: (d["win"] == 1 and d["conti"] == 0) or
                      (d["conti"] == 0 and d["win"] == 0 and d["level"] == 1 and d["score"] == 0 and d["save_str"] == ""))
        if plan == "end" and self.kill_kind is None:
            # The panel opens 2.0 s after the tap and records the outcome: six to nine writes.
            at = tapped + rng.uniform(1.97, 2.04 + 10 * self.args.sync_delay_ms / 1000)
            while time.time() < at:
                self.check()
                time.sleep(0.002)
            self.kill_now("end")
        wait = tapped + 2.8 - time.time()
        if wait > 0:
            self.sleep(wait)
        if not g.dialog_shown():
            self.pending = []
            self.event = None
            return None
        f.add("levels_ended")
        if xgame.read_live(self.data, "win") == 1:
            f.add("won")
        else:
            f.add("failed")
        self.saved = xgame.read_live(self.data, "save_str")
        self.pending = []
        self.event = None
        self.sleep(0.4)
        if rng.random() < 0.6:
            g.click(xgame.DIALOG_RIGHT)  # next or replay
            return "game"
        g.click(xgame.DIALOG_LEFT)
        return "menu"


def main():
    p = argparse.ArgumentParser()
    p.add_argument("app")
    p.add_argument("--runs", type=int, default=200)
    p.add_argument("--lanes", type=int, default=8)
    p.add_argument("--seed", type=int, default=int(time.time()))
    p.add_argument("--budget", type=float, default=30.0, help="seconds of a run before its uniform kill, at most")
    p.add_argument("--sync-delay-ms", type=float, default=10.0,
                   help="added to every fsync of the game, so that kills land inside a save (0: none)")
    p.add_argument("--keep", help="keep the lanes' data and logs in this folder")
    args = p.parse_args()
    args.app = os.path.abspath(args.app)

    work = args.keep or tempfile.mkdtemp(prefix="quillory-kill-")
    if args.keep:
        shutil.rmtree(work, ignore_errors=True)
        os.makedirs(work)
    args.game_env = {}
    if args.sync_delay_ms > 0:
        shim = os.path.join(work, "slow_sync.so")
        subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-o", shim,
                        os.path.join(os.path.dirname(os.path.abspath(__file__)), "slow_sync.c"), "-ldl"], check=True)
        args.game_env = {"LD_PRELOAD": shim, "QUILLORY_SYNC_DELAY_US": str(int(args.sync_delay_ms * 1000))}
    figures = Figures()
    next_run = {"n": 0, "lock": threading.Lock()}
    started = time.time()
    print(f"kill campaign: {args.runs} runs on {args.lanes} lanes, seed {args.seed}, durable writes slowed by "
          f"{args.sync_delay_ms:g} ms", flush=True)
    lanes = [Lane(i, args, figures, next_run, work) for i in range(args.lanes)]
    for lane in lanes:
        lane.start()
    last = 0
    while any(lane.is_alive() for lane in lanes):
        time.sleep(1)
        if figures.runs - last >= 25:
            last = figures.runs - figures.runs % 25
            print(f"  {figures.runs} runs, {time.time() - started:.0f} s", flush=True)
    duration = time.time() - started

    f = figures
    print(f"runs: {f.runs}")
    print(f"restarts: {f.restarts}")
    print(f"restarts that failed: {f.restarts_failed}")
    print(f"stores unreadable: {f.stores_unreadable}")
    print(f"stores with a key of the wrong kind: {f.kind_faults}")
    print(f"saved boards neither before nor after the last save: {f.torn_boards}")
    print(f"starts that changed what was stored: {f.changed_by_start}")
    print(f"runs stuck: {f.runs_stuck}")
    print(f"restarts that found a saved game without its board (fewer than 100 values): {f.boards_lost}")
    print(f"continued boards unlike the saved one: {f.restore_mismatch}")
    print(f"saves unlike the board shown: {f.save_mismatch}")
    print("kills: " + ", ".join(f"{k} {v}" for k, v in sorted(f.kill_kinds.items())))
    if f.kill_landing:
        print("aimed kills, where they landed: " + ", ".join(
            f"{name} {where} {n}" for (name, where), n in sorted(f.kill_landing.items())))
        partway = sum(n for (name, where), n in f.kill_landing.items() if where == "partway")
        print(f"kills that left a save or a level's end half-written: {partway}")
    for lane, run, name, keys in f.partway[:20]:
        print(f"  partway through a {name} (lane {lane} run {run}): " +
              ", ".join(f"{k} {a!r}->{b!r}" for k, (a, b) in keys.items() if k != "save_str") +
              ("; save_str changed" if "save_str" in keys else "; save_str unchanged"))
    print(f"play: {f.taps} taps, {f.saves} saves, {f.continued} continued games, {f.levels_ended} level ends "
          f"({f.won} won, {f.failed} failed seen)")
    if f.warnings:
        print("lines the game wrote to stderr (count, line):")
        for line, n in sorted(f.warnings.items(), key=lambda kv: -kv[1])[:15]:
            print(f"  {n:4d}  {line}")
    for lane, run, text in f.faults[:40]:
        print(f"fault: lane {lane} run {run}: {text}")
    if len(f.faults) > 40:
        print(f"... {len(f.faults) - 40} more faults")
    print(f"duration: {duration:.0f} s")
    if not args.keep:
        shutil.rmtree(work, ignore_errors=True)
    bad = (f.restarts_failed + f.stores_unreadable + f.runs_stuck + f.torn_boards + f.kind_faults + f.changed_by_start +
           f.boards_lost)
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
