#!/usr/bin/env python3
"""Start-up of the desktop game under Xvfb, beside a bare SDL program measured in the same run.

Each run starts the real game (build/quillory) with a fresh data folder, and the floor (a bare SDL
program that opens a window of the same size, makes a renderer and presents one frame), and
reports for both:
  window  exec -> the window is up with its renderer       ("window" in the start-up trace)
  frame   exec -> the first frame has been presented         ("frame")
  title   exec -> the first frame of the title screen        ("scene:SceneMenu"; "-" while absent)
  board   exec -> the first frame of the board               ("scene:SceneGame")
  rss, anon, file, shm   resident memory 6 s after exec, from /proc/<pid>/status (MiB)
  threads                the process's threads at that moment
Times come from the programs themselves: with QUILLORY_STARTUP_TRACE=<file> the launcher (and the
floor) append "<milestone> <CLOCK_MONOTONIC ns>" lines, and the bench takes its own clock reading
just before it starts the program. Medians over the runs; a warm-up pair before them is not counted.
The last line: "startup: window <ratio> x floor, anon floor + <MiB> MiB".
"""

import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
# The screen of the e2e window test: the launcher's window is then 540 x 900 (85 % of the height,
# at most 900, 9:15), which the floor opens too.
SCREEN = (720, 1200)
WINDOW = (540, 900)
TIMES = ("window", "frame", "title", "board")
SIZES = ("rss", "anon", "file", "shm")
MILESTONE = {"window": "window", "frame": "frame", "title": "scene:SceneMenu", "board": "scene:SceneGame"}
# The title screen's play button, in design units (768 x 1280, origin bottom left); its row rises
# into place over the title's first second.
PLAY = (384, 500)
BUTTONS_SETTLE = 1.0


def start_xvfb():
    """A fresh Xvfb on a display number it picks itself; returns (process, display)."""
    if not shutil.which("Xvfb"):
        sys.exit("startup: Xvfb is missing (tools/install-deps.sh --test installs it)")
    read_end, write_end = os.pipe()
    xvfb = subprocess.Popen(
        ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "%dx%dx24" % SCREEN, "-nolisten", "tcp",
         "-noreset"],
        pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write_end)
    number = b""
    with os.fdopen(read_end, "rb") as pipe:
        number = pipe.readline().strip()  # written once the server takes connections
    if not number:
        xvfb.kill()
        xvfb.wait()
        sys.exit("startup: Xvfb did not start")
    return xvfb, ":" + number.decode()


def status_of(pid):
    """Memory (MiB) and threads of a live process, from /proc/<pid>/status."""
    fields = {}
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            key, _, value = line.partition(":")
            fields[key] = value.split()
    kib = lambda key: int(fields.get(key, ["0"])[0]) / 1024.0
    return {"rss": kib("VmRSS"), "anon": kib("RssAnon"), "file": kib("RssFile"), "shm": kib("RssShmem"),
            "threads": int(fields.get("Threads", ["0"])[0])}


def smaps_of(pid):
    """Resident and anonymous KiB per mapped object (path, or the kind of anonymous mapping)."""
    totals = {}
    name = None
    with open("/proc/%d/smaps" % pid) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            if not parts[0].endswith(":") or "-" in parts[0]:
                # a mapping's header: address perms offset dev inode [path]
                name = parts[5] if len(parts) > 5 else "[anonymous]"
                entry = totals.setdefault(name, [0, 0, 0])
                entry[2] += 1
            elif parts[0] == "Rss:":
                totals[name][0] += int(parts[1])
            elif parts[0] == "Anonymous:":
                totals[name][1] += int(parts[1])
    return totals


def read_trace(path, start):
    """The milestones written so far, in ms after `start` (the first of each name)."""
    seen = {}
    try:
        with open(path) as f:
            for line in f:
                name, _, ns = line.strip().rpartition(" ")
                if name and ns.isdigit() and name not in seen:
                    seen[name] = (int(ns) - start) / 1e6
    except FileNotFoundError:
        pass
    return seen


def click_play(pid, display):
    """Presses the title screen's play button in the program's window with xdotool."""
    env = dict(os.environ, DISPLAY=display)
    run = lambda *a: subprocess.run(["xdotool"] + list(a), env=env, capture_output=True, text=True)
    for window in reversed(run("search", "--pid", str(pid)).stdout.split()):
        shell = run("getwindowgeometry", "--shell", window)
        geometry = dict(line.split("=", 1) for line in shell.stdout.split() if "=" in line)
        if shell.returncode != 0 or "WIDTH" not in geometry:
            continue
        w, h = int(geometry["WIDTH"]), int(geometry["HEIGHT"])
        # Show-all: the design area scaled by the smaller ratio and centred.
        scale = min(w / 768.0, h / 1280.0)
        x = (w - 768 * scale) / 2 + PLAY[0] * scale
        y = (h - 1280 * scale) / 2 + (1280 - PLAY[1]) * scale
        run("mousemove", "--window", window, str(int(x)), str(int(y)), "click", "1")
        return


def run_once(program, args, display, settle, extra_env, want_smaps=False, to_board=False):
    """Starts the program, reads its memory `settle` seconds after exec, ends it; returns the figures.
    With to_board, the play button is pressed once the title screen has settled."""
    work = tempfile.mkdtemp(prefix="quillory-startup-")
    trace = os.path.join(work, "trace")
    env = dict(os.environ)
    env.update({"DISPLAY": display, "SDL_AUDIODRIVER": "dummy", "QUILLORY_DATA_DIR": os.path.join(work, "data"),
                "QUILLORY_STARTUP_TRACE": trace})
    env.update(extra_env)
    os.makedirs(env["QUILLORY_DATA_DIR"])
    log = open(os.path.join(work, "log"), "wb")
    figures = {}
    proc = None
    try:
        start = time.monotonic_ns()
        proc = subprocess.Popen([program] + args, env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)
        elapsed = lambda: (time.monotonic_ns() - start) / 1e9
        clicked = None
        while to_board and elapsed() < settle - 0.5:
            time.sleep(0.05)
            seen = read_trace(trace, start)
            title, board = seen.get(MILESTONE["title"]), seen.get(MILESTONE["board"])
            if board is not None or title is None or proc.poll() is not None:
                if board is not None:
                    break
                continue
            # Pressed again while the board does not come: the first press may land mid-rise.
            if elapsed() >= title / 1000 + BUTTONS_SETTLE and (clicked is None or elapsed() - clicked > 0.7):
                click_play(proc.pid, display)
                clicked = elapsed()
        time.sleep(max(0.0, settle - elapsed()))
        if proc.poll() is not None:
            log.close()
            with open(os.path.join(work, "log"), "rb") as f:
                tail = f.read().decode(errors="replace")[-2000:]
            sys.exit("startup: %s ended early (status %s)\n%s" % (program, proc.returncode, tail))
        figures.update(status_of(proc.pid))
        if want_smaps:
            figures["smaps"] = smaps_of(proc.pid)
        # SDL turns SIGTERM into a quit request; a program that does not end is killed.
        proc.send_signal(signal.SIGTERM)
        try:
            proc.wait(timeout=10)
        except subprocess.TimeoutExpired:
            proc.kill()
            proc.wait()
        seen = read_trace(trace, start)
        figures["milestones"] = seen
        for column, name in MILESTONE.items():
            figures[column] = seen.get(name)
    finally:
        if proc is not None and proc.poll() is None:  # the bench itself was interrupted
            proc.kill()
            proc.wait()
        log.close()
        shutil.rmtree(work, ignore_errors=True)
    return figures


def median(values):
    values = [v for v in values if v is not None]
    return statistics.median(values) if values else None


def cell(value, digits=0):
    return "-" if value is None else "%.*f" % (digits, value)


def row(label, figures):
    times = " ".join("%7s" % cell(figures.get(c)) for c in TIMES)
    sizes = " ".join("%6s" % cell(figures.get(c), 1) for c in SIZES)
    return "%-9s %s  %s %7s" % (label, times, sizes, cell(figures.get("threads")))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--settle", type=float, default=6.0, help="seconds after exec to read memory")
    parser.add_argument("--game", default=os.path.join(HERE, "..", "quillory"))
    parser.add_argument("--floor", default=os.path.join(HERE, "tools", "startup_floor"))
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="extra environment for the game only")
    parser.add_argument("--each", action="store_true", help="print every run and every milestone")
    parser.add_argument("--smaps", action="store_true", help="print where the memory goes, game beside floor")
    opts = parser.parse_args()
    game_env = dict(item.split("=", 1) for item in opts.env)
    for path in (opts.game, opts.floor):
        if not os.access(path, os.X_OK):
            sys.exit("startup: %s is not built" % path)
    if not shutil.which("xdotool"):
        sys.exit("startup: xdotool is missing (tools/install-deps.sh --test installs it)")

    xvfb, display = start_xvfb()
    results = {"floor": [], "quillory": []}
    try:
        programs = {"floor": (opts.floor, [str(WINDOW[0]), str(WINDOW[1])], {}),
                    "quillory": (opts.game, [], game_env)}
        # Warm-up: libraries and assets into the page cache for both, not counted.
        for name, (program, args, env) in programs.items():
            run_once(program, args, display, 3.0, env, to_board=name == "quillory")
        for i in range(opts.runs):
            # Alternate who goes first, so neither always follows the other.
            order = ["floor", "quillory"] if i % 2 == 0 else ["quillory", "floor"]
            for name in order:
                program, args, env = programs[name]
                last = opts.smaps and i == opts.runs - 1
                results[name].append(run_once(program, args, display, opts.settle, env, last, name == "quillory"))
    finally:
        xvfb.terminate()
        try:
            xvfb.wait(timeout=5)
        except subprocess.TimeoutExpired:
            xvfb.kill()
            xvfb.wait()

    print("start-up under Xvfb (%dx%d window), %d runs; ms after exec, MiB %g s after exec"
          % (WINDOW[0], WINDOW[1], opts.runs, opts.settle))
    header = "%-9s %s  %s %7s" % ("", " ".join("%7s" % c for c in TIMES), " ".join("%6s" % c for c in SIZES),
                                  "threads")
    if opts.each:
        print(header)
        for name, runs in results.items():
            for i, figures in enumerate(runs):
                print(row("%s#%d" % (name[:6], i + 1), figures))
                marks = sorted(figures["milestones"].items(), key=lambda kv: kv[1])
                print("          " + "  ".join("%s %.0f" % kv for kv in marks))
    med = {name: {c: median([r.get(c) for r in runs]) for c in TIMES + SIZES + ("threads",)}
           for name, runs in results.items()}
    print(header)
    print(row("floor", med["floor"]))
    print(row("quillory", med["quillory"]))
    f, q = med["floor"], med["quillory"]
    ratio = lambda c: "-" if q[c] is None or not f[c] else "%.2fx" % (q[c] / f[c])
    print("%-9s %s" % ("ratio", " ".join("%7s" % ratio(c) for c in ("window", "frame"))))
    print("%-9s %s  %s" % ("over", " " * 31, " ".join("%6s" % cell(q[c] - f[c], 1) for c in SIZES)))
    if q["board"] is None or q["board"] > opts.settle * 1000:
        print("note: the game was not at the board when its memory was read")

    if opts.smaps:
        game, bare = results["quillory"][-1]["smaps"], results["floor"][-1]["smaps"]
        print("where resident memory goes, last run (KiB; mapped objects by the game's resident size):")
        print("  %8s %8s %8s %8s  %s" % ("game rss", "anon", "floor rss", "anon", "mapping"))
        for path, (rss, anon, _) in sorted(game.items(), key=lambda kv: -kv[1][0])[:30]:
            f_rss, f_anon, _ = bare.get(path, (0, 0, 0))
            print("  %8d %8d %8d %8d  %s" % (rss, anon, f_rss, f_anon, path))
        rest = lambda maps: [sum(v[k] for p, v in maps.items() if p not in top) for k in (0, 1)]
        top = set(p for p, _ in sorted(game.items(), key=lambda kv: -kv[1][0])[:30])
        print("  %8d %8d %8d %8d  (the rest)" % tuple(rest(game) + rest(bare)))

    window = ratio("window").rstrip("x")
    anon = "-" if q["anon"] is None else "%.1f" % (q["anon"] - f["anon"])
    print("startup: window %s x floor, anon floor + %s MiB" % (window, anon))


if __name__ == "__main__":
    main()
