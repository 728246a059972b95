"""The real game in a window under Xvfb, driven from outside: displays, the game's process, clicks
at design points, screenshots read as a board, the scene trace and the settings file.

Shared by the campaigns (kill, bad files); needs Xvfb, xdotool and ImageMagick's import.
"""
import os
import re
import select
import shutil
import signal
import sqlite3
import subprocess
import tempfile
import time

DESIGN_W, DESIGN_H = 768, 1280

# Buttons and cells in design units (origin bottom left), from the game's layout.
PLAY = (384, 500)            # title screen: play
PAUSE = (708, 1215)          # game: pause (the menu's right button, 120 x 120 from (648, 1155))
CHANGE = (558, 1220)         # game: change item (120 x 120 from (498, 1160))
DIALOG_LEFT = (224, 410)     # dialog panel 620 x 490 centred at (384, 640): back (pause, win, failed)
DIALOG_MIDDLE = (384, 410)   # win / failed: highscore
DIALOG_RIGHT = (544, 410)    # pause: resume; win: next; failed: replay
PAUSE_SOUND = (224, 625)
PAUSE_MUSIC = (544, 625)

# Block colours as drawn (the glossy upper part of a block), by colour type.
COLOURS = {
    1: (166, 226, 165),  # green
    2: (255, 225, 143),  # yellow
    3: (246, 158, 168),  # red
    4: (155, 181, 244),  # blue
    5: (138, 226, 238),  # cyan
}


def cell_centre(c, r):
    """Where a cell's block is drawn (design units)."""
    return 62 + 70 * c, 275 + 70 * r


def cell_tap(c, r):
    """Where a finger touches a cell: the game shifts a touch by (-5, -212) into the panel."""
    return 62 + 70 * c, 267 + 70 * r


def index(c, r):
    return c * 10 + r


class Display:
    """An Xvfb server of our own; the server picks a free display number itself."""

    def __init__(self, width=720, height=1200):
        read_fd, write_fd = os.pipe()
        self.proc = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        number = b""
        end = time.time() + 10
        while time.time() < end and not number.endswith(b"\n"):
            ready, _, _ = select.select([read_fd], [], [], 0.2)
            if ready:
                chunk = os.read(read_fd, 16)
                if not chunk:
                    break
                number += chunk
        os.close(read_fd)
        if not number.strip():
            self.stop()
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number.decode().strip()

    def stop(self):
        if self.proc and self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(5)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        self.proc = None


class Game:
    """One run of the game's executable in a display, with its own data folder and trace file."""

    def __init__(self, app, display, data_dir, log_path, asset_dir=None, extra_env=None, wrapper=None):
        self.display = display
        self.trace = log_path + ".trace"
        self.log_path = log_path
        with open(self.trace, "w"):
            pass
        env = dict(os.environ)
        env.update({
            "DISPLAY": display.name,
            "SDL_AUDIODRIVER": "dummy",
            "LP_NUM_THREADS": "0",  # the software GL driver on one thread: one core per game
            "QUILLORY_DATA_DIR": data_dir,
            "QUILLORY_STARTUP_TRACE": self.trace,
        })
        if asset_dir:
            env["QUILLORY_ASSET_DIR"] = asset_dir
        if extra_env:
            env.update(extra_env)
        self.log = open(log_path, "wb")
        # In the log's folder: a crash report the JVM writes lands there, not in the caller's.
        self.proc = subprocess.Popen((wrapper or []) + [app], env=env, stdout=self.log, stderr=subprocess.STDOUT,
                                     cwd=os.path.dirname(os.path.abspath(log_path)))
        self.pid = self.proc.pid
        self.win = None
        self.geometry = None
        self.started = time.time()

    def alive(self):
        return self.proc.poll() is None

    def kill(self):
        """SIGKILL, then reaps the process."""
        if self.alive():
            try:
                os.kill(self.pid, signal.SIGKILL)
            except ProcessLookupError:
                pass
        self.proc.wait()
        self.log.close()

    def terminate(self, timeout=10):
        """SIGTERM (SDL's quit request); returns the exit status, or None when it had to be killed."""
        if self.alive():
            os.kill(self.pid, signal.SIGTERM)
        try:
            rc = self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.kill()
            return None
        self.log.close()
        return rc

    def output(self):
        if not self.log.closed:
            self.log.flush()
        with open(self.log_path, "rb") as f:
            return f.read().decode("utf-8", "replace")

    # --- the scene trace ---

    def scenes(self):
        """The scenes shown so far, in order ("SceneLoading", "SceneMenu", "SceneGame", ...)."""
        try:
            with open(self.trace) as f:
                return [line.split()[0][6:] for line in f if line.startswith("scene:")]
        except OSError:
            return []

    def wait_scene(self, name, count, timeout):
        """Waits until `name` has been shown `count` times; false on time-out or when the game ended."""
        end = time.time() + timeout
        while time.time() < end:
            if self.scenes().count(name) >= count:
                return True
            if not self.alive():
                return False
            time.sleep(0.03)
        return False

    # --- the window ---

    def find_window(self, timeout=10):
        """SDL may replace its first window while it sets up the renderer: the last window of the
        process whose geometry can be read."""
        env = dict(os.environ, DISPLAY=self.display.name)
        end = time.time() + timeout
        while time.time() < end and self.alive():
            found = subprocess.run(["xdotool", "search", "--pid", str(self.pid)], env=env,
                                   capture_output=True, text=True).stdout.split()
            for w in reversed(found):
                g = subprocess.run(["xdotool", "getwindowgeometry", "--shell", w], env=env,
                                   capture_output=True, text=True)
                if g.returncode == 0:
                    geo = dict(line.split("=", 1) for line in g.stdout.split() if "=" in line)
                    self.win = w
                    self.geometry = {k: int(geo[k]) for k in ("X", "Y", "WIDTH", "HEIGHT")}
                    return True
            time.sleep(0.1)
        return False

    def _xdotool(self, *args):
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.run(["xdotool", *args], env=env, capture_output=True).returncode == 0

    def click(self, point):
        """Clicks a design point in the window."""
        if not self.win and not self.find_window(2):
            return False
        g = self.geometry
        x = round(point[0] * g["WIDTH"] / DESIGN_W)
        y = round((DESIGN_H - point[1]) * g["HEIGHT"] / DESIGN_H)
        if self._xdotool("mousemove", "--window", self.win, str(x), str(y), "click", "1"):
            return True
        return self.find_window(2) and self._xdotool("mousemove", "--window", self.win, str(x), str(y), "click", "1")

    def click_async(self, point):
        """Starts a click and returns at once (the click reaches the game 10 to 20 ms later); the
        caller waits for the returned process."""
        if not self.win and not self.find_window(2):
            return None
        g = self.geometry
        x = round(point[0] * g["WIDTH"] / DESIGN_W)
        y = round((DESIGN_H - point[1]) * g["HEIGHT"] / DESIGN_H)
        env = dict(os.environ, DISPLAY=self.display.name)
        return subprocess.Popen(["xdotool", "mousemove", "--window", self.win, str(x), str(y), "click", "1"],
                                env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def unmap(self):
        return self.win and self._xdotool("windowunmap", self.win)

    def map(self):
        return self.win and self._xdotool("windowmap", self.win)

    def screenshot(self):
        """The window's pixels as (width, height, rgb bytes), or None."""
        if not self.win and not self.find_window(2):
            return None
        g = self.geometry
        env = dict(os.environ, DISPLAY=self.display.name)
        shot = subprocess.run(["import", "-window", "root", "-crop", f"{g['WIDTH']}x{g['HEIGHT']}+{g['X']}+{g['Y']}",
                               "-depth", "8", "rgb:-"], env=env, capture_output=True)
        if shot.returncode != 0 or len(shot.stdout) != g["WIDTH"] * g["HEIGHT"] * 3:
            return None
        return g["WIDTH"], g["HEIGHT"], shot.stdout

    def save_png(self, path):
        """A screenshot of the whole screen, for a look after a fault."""
        env = dict(os.environ, DISPLAY=self.display.name)
        subprocess.run(["import", "-window", "root", path], env=env, capture_output=True)

    def dialog_shown(self):
        """Whether a dialog panel is on screen: its cream face beside the buttons."""
        shot = self.screenshot()
        return bool(shot) and dialog_in_pixels(*shot)

    def read_board(self):
        """The board as drawn: 100 colour types in storage order (column by column, bottom up),
        0 for an empty cell and -1 for a cell that cannot be told (covered, in motion)."""
        shot = self.screenshot()
        if not shot:
            return None
        return board_from_pixels(*shot)


def board_from_pixels(w, h, rgb):
    def px(dx, dy):
        x = round(dx * w / DESIGN_W)
        y = round((DESIGN_H - dy) * h / DESIGN_H)
        i = (y * w + x) * 3
        return rgb[i], rgb[i + 1], rgb[i + 2]

    def classify(p):
        best, dist = None, 1e9
        for t, ref in COLOURS.items():
            d = sum((a - b) ** 2 for a, b in zip(p, ref)) ** 0.5
            if d < dist:
                best, dist = t, d
        if dist < 30:
            return best
        # An empty cell shows the panel: dark and bluish.
        if max(p) < 110:
            return 0
        return -1

    board = []
    for c in range(10):
        for r in range(10):
            cx, cy = cell_centre(c, r)
            a = classify(px(cx - 24, cy + 18))
            b = classify(px(cx + 24, cy + 18))
            board.append(a if a == b else -1)
    return board


def dialog_in_pixels(w, h, rgb):
    cream = 0
    for dx, dy in ((105, 500), (105, 560), (663, 500), (663, 560)):
        x = round(dx * w / DESIGN_W)
        y = round((DESIGN_H - dy) * h / DESIGN_H)
        i = (y * w + x) * 3
        r, g, b = rgb[i], rgb[i + 1], rgb[i + 2]
        cream += r > 200 and g > 190 and b > 180 and r > b + 10
    return cream >= 3


# --- the board's rules, as far as a player needs them ---

def normal(t):
    return t if 0 <= t <= 5 else 1


def has_move(board):
    for c in range(10):
        for r in range(10):
            t = board[index(c, r)]
            if t <= 0:
                continue
            if r < 9 and board[index(c, r + 1)] == t:
                return True
            if c < 9 and board[index(c + 1, r)] == t:
                return True
    return False


def block_count(board):
    return sum(1 for t in board if t != 0)


def movable_cells(board):
    """Cells with a same-coloured neighbour."""
    out = []
    for c in range(10):
        for r in range(10):
            t = board[index(c, r)]
            if t <= 0:
                continue
            for dc, dr in ((0, 1), (0, -1), (1, 0), (-1, 0)):
                nc, nr = c + dc, r + dr
                if 0 <= nc < 10 and 0 <= nr < 10 and board[index(nc, nr)] == t:
                    out.append((c, r))
                    break
    return out


def group_of(board, c, r):
    """The cells of the same-coloured group around (c, r)."""
    t = board[index(c, r)]
    seen, todo = {(c, r)}, [(c, r)]
    while todo:
        x, y = todo.pop()
        for dx, dy in ((0, 1), (0, -1), (1, 0), (-1, 0)):
            nx, ny = x + dx, y + dy
            if 0 <= nx < 10 and 0 <= ny < 10 and (nx, ny) not in seen and board[index(nx, ny)] == t:
                seen.add((nx, ny))
                todo.append((nx, ny))
    return seen


def board_text(board):
    return "".join(f"{t}," for t in board)


def parse_saved(text):
    """The saved-board text's values, as the game reads them (atoi of each comma-ended piece)."""
    values = []
    for piece in text.split(",")[:-1] if text else []:
        m = re.match(r"\s*([+-]?\d+)", piece)
        values.append(int(m.group(1)) if m else 0)
    return values


# --- the settings file ---

def stored_kinds(header):
    """Every stored key with its kind ("integer", "flag", "text"), read from the game's key table."""
    with open(header) as f:
        text = f.read()
    names = dict(re.findall(r'inline constexpr const char\* (k\w+) = "([^"]+)";', text))
    table = re.search(r"kAll\[\] = \{(.*?)\};", text, re.S).group(1)
    kinds = {}
    for const, kind in re.findall(r"\{(k\w+), Kind::(\w+)\}", table):
        kinds[names[const]] = kind.lower()
    return kinds


class StoreSnapshot:
    """What a settings file holds, read from a copy (the file and its write-ahead log), so that the
    game's own files are not touched. `error` tells why it could not be read."""

    def __init__(self, data_dir, name="settings.db"):
        self.rows = {}
        self.error = None
        self.integrity = None
        path = os.path.join(data_dir, name)
        if not os.path.exists(path):
            self.error = None if not os.path.lexists(path) else "dangling"
            self.missing = True
            return
        self.missing = False
        scratch = tempfile.mkdtemp(prefix="quillory-store-")
        try:
            try:
                shutil.copyfile(path, os.path.join(scratch, name))
                if os.path.exists(path + "-wal"):
                    shutil.copyfile(path + "-wal", os.path.join(scratch, name + "-wal"))
            except OSError as e:
                self.error = f"copy: {e}"
                return
            try:
                db = sqlite3.connect(os.path.join(scratch, name))
                try:
                    self.integrity = db.execute("PRAGMA integrity_check").fetchone()[0]
                    for key, kind, value in db.execute("select key, typeof(value), value from settings"):
                        self.rows[key] = (kind, value)
                finally:
                    db.close()
            except sqlite3.Error as e:
                self.error = f"sqlite: {e}"
            if self.integrity not in (None, "ok"):
                self.error = f"integrity_check: {self.integrity}"
        finally:
            shutil.rmtree(scratch, ignore_errors=True)

    def value(self, key, default=None):
        return self.rows[key][1] if key in self.rows else default

    def kind_faults(self, kinds):
        """Keys whose stored kind is not theirs, and keys the game does not know."""
        faults = []
        for key, (kind, value) in self.rows.items():
            want = kinds.get(key)
            if want is None:
                faults.append(f"{key}: not a key of the game")
            elif want in ("integer", "flag") and kind != "integer":
                faults.append(f"{key}: {kind}, should be integer")
            elif want == "flag" and value not in (0, 1):
                faults.append(f"{key}: flag holds {value}")
            elif want == "text" and kind != "text":
                faults.append(f"{key}: {kind}, should be text")
        return faults


def _query_live(data_dir, name, sql, params=()):
    """Rows of a query on the settings file while the game runs (read-only, it never blocks the
    game's writes); None when the file cannot be read."""
    path = os.path.join(data_dir, name)
    try:
        db = sqlite3.connect(f"file:{path}?mode=ro", uri=True, timeout=2)
        try:
            return db.execute(sql, params).fetchall()
        finally:
            db.close()
    except sqlite3.Error:
        return None


def read_live(data_dir, key, default=None, name="settings.db"):
    """One stored value read while the game runs."""
    rows = _query_live(data_dir, name, "select value from settings where key = ?", (key,))
    return rows[0][0] if rows else default


def read_live_all(data_dir, keys, default=None, name="settings.db"):
    """The given keys' stored values in one read while the game runs, `default` for each key that
    is absent or when the file cannot be read."""
    rows = _query_live(data_dir, name, "select key, value from settings") or []
    stored = dict(rows)
    return {key: stored.get(key, default) for key in keys}
