"""What the web tests and the web benchmark share: the site's server, headless Chromium driven by
Debian's python3-selenium through chromium-driver, the page's host, screenshots read as pixels,
and the game's seed rule as the browser's C library draws it.
"""

import argparse
import atexit
import contextlib
import os
import re
import shutil
import sqlite3
import struct
import subprocess
import sys
import tempfile
import time
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SERVE = os.path.join(ROOT, "tools", "web", "serve.py")
CHROMIUM = os.environ.get("QUILLORY_CHROMIUM", "/usr/bin/chromium")
CHROMEDRIVER = os.environ.get("QUILLORY_CHROMEDRIVER", "/usr/bin/chromedriver")

# The page as the tests see it: a phone-like viewport on which the 768 x 1280 design area fills
# the canvas exactly (scale 0.703125, no bands).
VIEW_W, VIEW_H = 540, 900
SCALE = VIEW_W / 768.0

# The phone that the phone tests and the benchmark emulate: a mid-range one's viewport in CSS
# pixels and its pixel ratio. The design area is letterboxed in it (bands above and below).
PHONE_W, PHONE_H, PHONE_RATIO = 412, 915, 2.625

# Where the design area lies in the viewport now: its scale and its top left corner.
_view = {"scale": SCALE, "x": 0.0, "y": 0.0}


def use_viewport(width, height):
    """Sets the viewport that to_pixel and the pictures' design measures map into."""
    scale = min(width / 768.0, height / 1280.0)
    _view.update(scale=scale, x=(width - 768 * scale) / 2, y=(height - 1280 * scale) / 2)


def to_pixel(x, y):
    """A design point (origin bottom left) as a viewport pixel (origin top left)."""
    return _view["x"] + x * _view["scale"], _view["y"] + (1280 - y) * _view["scale"]


# ---------------------------------------------------------------------------------------------
# The server


@contextlib.contextmanager
def site_server(site, db=None, service=True, quiet=False):
    """serve.py on a free port of 127.0.0.1; yields its origin ("http://127.0.0.1:N"). quiet:
    its complaints (a browser closed while a reply was on its way) go nowhere."""
    args = [sys.executable, SERVE, "--site", site, "--port", "0"]
    if db:
        args += ["--db", db]
    if not service:
        args.append("--no-service")
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL if quiet else None,
                            text=True, start_new_session=True)
    try:
        line = proc.stdout.readline()
        m = re.search(r"(http://127\.0\.0\.1:\d+)/", line)
        if not m:
            raise RuntimeError("the site server did not start: %r" % line)
        yield m.group(1)
    finally:
        proc.terminate()
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()


# ---------------------------------------------------------------------------------------------
# The browser


def chromium_flags(profile, phone=False):
    flags = [
        "--headless=new", "--disable-gpu", "--disable-quic", "--no-first-run",
        "--disable-background-networking", "--disable-component-update", "--disable-sync",
        "--user-data-dir=" + profile,
        "--window-size=%d,%d" % ((PHONE_W, PHONE_H) if phone else (VIEW_W, VIEW_H)),
        # WebGL on the CPU: SwiftShader through ANGLE.
        "--use-gl=angle", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
        # On the desktop page sound plays without a click first, as after a player's first tap;
        # a phone's page starts it only once the player has touched it.
        "--autoplay-policy=" + ("document-user-activation-required" if phone else "no-user-gesture-required"),
        "--disable-features=Translate,MediaRouter,OptimizationHints",
        "--disable-renderer-backgrounding", "--disable-background-timer-throttling",
    ]
    # Chromium's sandbox cannot run as root; any other user keeps it.
    if os.geteuid() == 0:
        flags.append("--no-sandbox")
    return flags


class Browser:
    """One headless Chromium with a fresh profile, its page set to the test viewport; with
    phone=True, to the emulated phone's (touch, a mobile viewport at its pixel ratio), and with
    cpu_slowdown, the CPU slowed that many times."""

    def __init__(self, profile=None, phone=False, cpu_slowdown=None):
        from selenium import webdriver
        from selenium.webdriver.chrome.options import Options
        from selenium.webdriver.chrome.service import Service

        self.own_profile = profile is None
        self.profile = profile or tempfile.mkdtemp(prefix="quillory-chromium-")
        options = Options()
        options.binary_location = CHROMIUM
        for flag in chromium_flags(self.profile, phone):
            options.add_argument(flag)
        options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
        self.driver = webdriver.Chrome(service=Service(CHROMEDRIVER), options=options)
        self.driver.set_page_load_timeout(60)
        self.driver.set_script_timeout(30)
        self.phone = phone
        self.ratio = PHONE_RATIO if phone else 1
        if phone:
            self.orient(portrait=True)
            self.cdp("Emulation.setTouchEmulationEnabled", {"enabled": True, "maxTouchPoints": 5})
            self.cdp("Emulation.setEmitTouchEventsForMouse", {"enabled": False})
        else:
            self.cdp("Emulation.setDeviceMetricsOverride",
                     {"width": VIEW_W, "height": VIEW_H, "deviceScaleFactor": 1, "mobile": False})
            use_viewport(VIEW_W, VIEW_H)
        if cpu_slowdown:
            self.cdp("Emulation.setCPUThrottlingRate", {"rate": cpu_slowdown})
        self.console = []

    def orient(self, portrait):
        """The phone held upright or turned on its side; the design area follows."""
        w, h = (PHONE_W, PHONE_H) if portrait else (PHONE_H, PHONE_W)
        self.cdp("Emulation.setDeviceMetricsOverride", {
            "width": w, "height": h, "deviceScaleFactor": PHONE_RATIO, "mobile": True,
            "screenWidth": w, "screenHeight": h,
            "screenOrientation": {"type": "portraitPrimary" if portrait else "landscapePrimary",
                                  "angle": 0 if portrait else 90}})
        use_viewport(w, h)

    def throttle(self, offline=False, down_kbit=0, latency_ms=0):
        """The network as a phone's: cut, or slowed to so many kbit/s down with a latency."""
        self.cdp("Network.enable")
        self.cdp("Network.emulateNetworkConditions", {
            "offline": offline, "latency": latency_ms,
            "downloadThroughput": down_kbit * 1000 / 8 if down_kbit else -1,
            "uploadThroughput": down_kbit * 1000 / 8 if down_kbit else -1})

    def cdp(self, command, params=None):
        return self.driver.execute_cdp_cmd(command, params or {})

    def close(self):
        try:
            self.driver.quit()
        finally:
            if self.own_profile:
                shutil.rmtree(self.profile, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.close()

    def open(self, url):
        self.driver.get(url)

    def js(self, script, *args):
        return self.driver.execute_script(script, *args)

    def logs(self):
        try:
            self.console.extend(self.driver.get_log("browser"))
        except Exception:
            pass
        return self.console

    def marks(self):
        return self.js("return (window.QuilloryHost && QuilloryHost.marks) || {}") or {}

    def host(self, field):
        return self.js("return window.QuilloryHost ? QuilloryHost[arguments[0]] : null", field)

    def wait_for(self, what, seconds, check, step=0.1):
        deadline = time.time() + seconds
        while True:
            value = check()
            if value:
                return value
            if time.time() > deadline:
                raise AssertionError("timed out after %.0f s waiting for %s" % (seconds, what))
            time.sleep(step)

    def wait_mark(self, name, seconds=30):
        return self.wait_for(name, seconds, lambda: self.marks().get(name))

    # Input: the mouse (clicks) and touches, both through the browser's own input events.
    # A press is held for a few frames, as a person's is.
    def click(self, x, y):
        px, py = to_pixel(x, y)
        self.cdp("Input.dispatchMouseEvent", {"type": "mouseMoved", "x": px, "y": py})
        time.sleep(0.05)
        for kind, buttons in (("mousePressed", 1), ("mouseReleased", 0)):
            self.cdp("Input.dispatchMouseEvent",
                     {"type": kind, "x": px, "y": py, "button": "left", "buttons": buttons, "clickCount": 1})
            time.sleep(0.15)

    def tap(self, x, y):
        px, py = to_pixel(x, y)
        self.cdp("Input.dispatchTouchEvent", {"type": "touchStart", "touchPoints": [{"x": px, "y": py, "id": 1}]})
        time.sleep(0.15)
        self.cdp("Input.dispatchTouchEvent", {"type": "touchEnd", "touchPoints": []})

    def touches(self, kind, points):
        """One touch event with every finger now down: points are (id, viewport x, y)."""
        self.cdp("Input.dispatchTouchEvent", {
            "type": kind, "touchPoints": [{"x": x, "y": y, "id": i} for i, x, y in points]})

    def screenshot(self, path=None):
        if self.ratio != 1:
            # In CSS pixels, as the design measures count them.
            import base64
            shot = self.cdp("Page.captureScreenshot", {"format": "png", "clip": {
                "x": 0, "y": 0, "scale": 1 / self.ratio,
                "width": self.js("return innerWidth"), "height": self.js("return innerHeight")}})
            data = base64.b64decode(shot["data"])
        else:
            data = self.driver.get_screenshot_as_png()
        if path:
            with open(path, "wb") as f:
                f.write(data)
        return Picture(data)

    # The page's stored files, as IndexedDB keeps them for the page's file system.
    def stored_files(self, folder="/quillory"):
        script = """
            const folder = arguments[0], done = arguments[arguments.length - 1];
            const open = indexedDB.open(folder);
            open.onerror = () => done(null);
            open.onsuccess = () => {
              const db = open.result;
              if (!db.objectStoreNames.contains("FILE_DATA")) { db.close(); done({}); return; }
              const out = {};
              const req = db.transaction("FILE_DATA").objectStore("FILE_DATA").openCursor();
              req.onerror = () => done(null);
              req.onsuccess = () => {
                const c = req.result;
                if (!c) { db.close(); done(out); return; }
                const v = c.value;
                if (v && v.contents) {
                  let s = "";
                  const b = new Uint8Array(v.contents);
                  for (let i = 0; i < b.length; i += 8192) s += String.fromCharCode.apply(null, b.subarray(i, i + 8192));
                  out[c.key] = btoa(s);
                }
                c.continue();
              };
            };
        """
        import base64
        files = self.driver.execute_async_script(script, folder)
        return {k: base64.b64decode(v) for k, v in (files or {}).items()}

    def stored_settings(self):
        """The settings table as the browser's storage holds it now ({} when there is none)."""
        files = self.stored_files()
        main = files.get("/quillory/settings.db")
        if not main:
            return {}
        tmp = tempfile.mkdtemp(prefix="quillory-stored-")
        try:
            for name, data in files.items():
                if name.startswith("/quillory/settings.db"):
                    with open(os.path.join(tmp, os.path.basename(name)), "wb") as f:
                        f.write(data)
            db = sqlite3.connect(os.path.join(tmp, "settings.db"))
            try:
                return dict(db.execute("SELECT key, value FROM settings"))
            finally:
                db.close()
        finally:
            shutil.rmtree(tmp, ignore_errors=True)


# ---------------------------------------------------------------------------------------------
# Screenshots as pixels (PNG, 8-bit RGB or RGBA, as Chromium writes them)


class Picture:
    def __init__(self, png):
        self.width, self.height, self.channels, self.rows = decode_png(png)

    def mean(self, x0, y0, x1, y1):
        """Mean colour of a viewport rectangle [x0, x1) x [y0, y1), every other pixel."""
        r = g = b = n = 0
        for y in range(int(y0), int(y1), 2):
            row = self.rows[y]
            for x in range(int(x0), int(x1), 2):
                i = x * self.channels
                r += row[i]
                g += row[i + 1]
                b += row[i + 2]
                n += 1
        return (r / n, g / n, b / n) if n else (0, 0, 0)

    def design_mean(self, cx, cy, half):
        """Mean colour of a design-unit square of side 2 * half around (cx, cy)."""
        x0, y0 = to_pixel(cx - half, cy + half)
        x1, y1 = to_pixel(cx + half, cy - half)
        return self.mean(x0, y0, x1, y1)

    def distance(self, other, x0, y0, x1, y1):
        """Mean per-channel difference of a viewport rectangle between two pictures, 0 to 255."""
        total = n = 0
        for y in range(int(y0), int(y1), 2):
            a, b = self.rows[y], other.rows[y]
            for x in range(int(x0), int(x1), 2):
                i, j = x * self.channels, x * other.channels
                total += abs(a[i] - b[j]) + abs(a[i + 1] - b[j + 1]) + abs(a[i + 2] - b[j + 2])
                n += 3
        return total / n if n else 0


def decode_png(data):
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    pos, idat, width = 8, [], 0
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        chunk = data[pos + 8:pos + 8 + length]
        pos += 12 + length
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", chunk)
            if depth != 8 or colour not in (2, 6) or interlace:
                raise ValueError("unsupported PNG layout")
            channels = 3 if colour == 2 else 4
        elif kind == b"IDAT":
            idat.append(chunk)
        elif kind == b"IEND":
            break
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        if f == 1:
            for i in range(channels, stride):
                line[i] = (line[i] + line[i - channels]) & 255
        elif f == 2:
            for i in range(stride):
                line[i] = (line[i] + prev[i]) & 255
        elif f == 3:
            for i in range(stride):
                left = line[i - channels] if i >= channels else 0
                line[i] = (line[i] + ((left + prev[i]) >> 1)) & 255
        elif f == 4:
            for i in range(stride):
                a = line[i - channels] if i >= channels else 0
                b = prev[i]
                c = prev[i - channels] if i >= channels else 0
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[i] = (line[i] + pred) & 255
        rows.append(line)
        prev = line
    return width, height, channels, rows


# ---------------------------------------------------------------------------------------------
# The board


def cell_centre(column, row):
    """A cell's centre in design units (the panel's left edge is at x 5, its bottom at y 220)."""
    return 62 + 70 * column, 275 + 70 * row


def board_colours(picture):
    """The mean colour of each cell, in the board's order: column by column, bottom to top."""
    return [picture.design_mean(*cell_centre(i // 10, i % 10), 22) for i in range(100)]


def board_matches(picture, board, tolerance=20, apart=40):
    """Whether the drawn board shows the colours of `board` (100 values, 0 empty): the cells of
    each value look alike (within `tolerance` of their mean) and no two values look alike (means
    at least `apart` from each other). Returns (ok, why)."""
    colours = board_colours(picture)
    groups = {}
    for value, colour in zip(board, colours):
        groups.setdefault(value, []).append(colour)
    means = {v: tuple(sum(c[k] for c in cs) / len(cs) for k in range(3)) for v, cs in groups.items()}

    def dist(a, b):
        return sum((a[k] - b[k]) ** 2 for k in range(3)) ** 0.5

    bad = [(i, board[i], colours[i]) for i in range(100) if dist(colours[i], means[board[i]]) > tolerance]
    if bad:
        return False, "%d cells unlike their colour, first: %s" % (len(bad), bad[:3])
    values = sorted(means)
    for a in range(len(values)):
        for b in range(a + 1, len(values)):
            if dist(means[values[a]], means[values[b]]) < apart:
                return False, "colours %d and %d look alike" % (values[a], values[b])
    return True, ""


class MuslRandom:
    """rand() of the browser build's C library (musl): a 64-bit linear congruence."""

    def __init__(self, seed):
        self.state = (seed - 1) & 0xFFFFFFFFFFFFFFFF

    def __call__(self):
        self.state = (6364136223846793005 * self.state + 1) & 0xFFFFFFFFFFFFFFFF
        return self.state >> 33


# Draws of one firefly flight: scale, path, start x and y, duration, and per control point an x
# and (except the fixed last one) a y: paths A (17 points) and B, C (18 points).
def _flight(draw):
    draw()                      # scale
    v = draw() % 100            # path
    draw()
    draw()                      # start x, y
    points = 17 if 1 <= v <= 32 else 18
    for _ in range(points - 1):
        draw()
        draw()
    draw()                      # the top point: x only
    draw()                      # duration


def fresh_level(seed):
    """A fresh level's direction and board from the seed, in the game's order of draws: the
    direction, twenty fireflies, then 100 colours column by column."""
    draw = MuslRandom(seed)
    move_type = draw() % 3
    for _ in range(20):
        _flight(draw)
    return move_type, [draw() % 5 + 1 for _ in range(100)]


def group_of(board, column, row):
    colour = board[column * 10 + row]
    seen, todo = set(), [(column, row)]
    while todo:
        c, r = todo.pop()
        if (c, r) in seen or not (0 <= c < 10 and 0 <= r < 10) or board[c * 10 + r] != colour:
            continue
        seen.add((c, r))
        todo += [(c + 1, r), (c - 1, r), (c, r + 1), (c, r - 1)]
    return seen if len(seen) >= 2 else set()


def after_tap(board, group):
    """The board once the group is gone and each column has fallen (no column emptied)."""
    out = []
    for c in range(10):
        column = [board[c * 10 + r] for r in range(10) if (c, r) not in group and board[c * 10 + r]]
        out += column + [0] * (10 - len(column))
    return out


def best_group(board):
    """The group to tap: the largest one, nearest the middle, whose removal empties no column;
    (column, row, cells), or None when the board holds none."""
    groups = []
    for c in range(10):
        for r in range(10):
            g = group_of(board, c, r) if board[c * 10 + r] else set()  # not the empty cells
            if g and all(sum(1 for (gc, _) in g if gc == col) < 10 for col in range(10)):
                groups.append((len(g), -abs(c - 4.5) - abs(r - 4.5), c, r, frozenset(g)))
    if not groups:
        return None
    _, _, c, r, group = max(groups)
    return c, r, group


def walk_arguments(docs_name, shots_prefix):
    """A walk's command line (the site folder, --shots, --docs) and its screenshot folder: the one
    given, or a temporary one that goes with the walk. docs_name names the README's screenshots."""
    parser = argparse.ArgumentParser()
    parser.add_argument("site")
    parser.add_argument("--shots", help="folder for the walk's screenshots")
    parser.add_argument("--docs", help="folder for the README's screenshots (%s)" % docs_name)
    args = parser.parse_args()
    shots = args.shots or tempfile.mkdtemp(prefix=shots_prefix)
    os.makedirs(shots, exist_ok=True)
    if not args.shots:
        atexit.register(shutil.rmtree, shots, True)
    return args, shots


def fresh_level_from_play(b, press, play):
    """Presses play (press: the browser's click or tap, play: the button's point) and waits for the
    game scene's fresh level, drawn from a seed of the seconds around the press: (seed, direction,
    board)."""
    before = int(time.time()) - 1
    press(*play)
    b.wait_for("the game scene", 15, lambda: b.host("scene") == "SceneGame")
    after = int(time.time()) + 1
    return b.wait_for("a board drawn from the seed rule", 20,
                      lambda: seeded_board(b.screenshot(), range(before, after + 1)), step=0.3)


def seeded_board(picture, seeds):
    """The fresh level that the picture shows, drawn from one of the seeds: (seed, direction,
    board), or None."""
    for seed in seeds:
        move_type, board = fresh_level(seed)
        if board_matches(picture, board)[0]:
            return seed, move_type, board
    return None
