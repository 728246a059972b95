#!/usr/bin/python3
"""The web page's download, start-up and frames, beside bare SDL pages (the floor) in the same run.

Builds the site when needed (tools/web/build.sh, into build-web), serves the game's site and the
floor's the same way (tools/web/serve.py: gzip, as a web server serves them) and loads each page
in a fresh headless Chromium (a new profile: nothing cached) several times, in turns.
  - On the desktop viewport: the bytes transferred (the page and everything it fetched by then,
    headers included), the time to the first frame drawn and, for the game, to the title screen.
    The floor opens a canvas, makes a renderer and draws one frame.
  - Under phone emulation (412 x 915 CSS pixels at pixel ratio 2.625, touch, the CPU slowed 4 x)
    on a phone's network (1.6 Mbit/s down, 150 ms latency): the time to the first frame, the game
    beside the same floor.
  - Under the same phone emulation: the time between animation frames while the game plays a
    level, a cell touched every 1.2 s so that turns run, beside a floor page that draws the game's
    background at the same canvas size on every frame (site-floor/frames.html), touched the same.
Medians. Goals: the game at most 3 MB; its first frame within 1.5 x the floor's on the desktop
and on the phone; its median frame time during turns within 1.25 x the floor's. Last line:
"web: <MB> MB, first frame <ratio> x floor, phone first frame <ratio> x floor, phone frames <ratio> x floor"
(MB = 10^6 bytes).

    build/bench/web [--runs 5] [--phone-runs 3] [--build build-web]
"""

import argparse
import os
import statistics
import subprocess
import sys
import time

SOURCE_DIR = "@CMAKE_SOURCE_DIR@"  # filled in by CMake
if SOURCE_DIR.startswith("@"):
    SOURCE_DIR = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
sys.path.insert(0, os.path.join(SOURCE_DIR, "tests", "web"))

import webpage  # noqa: E402

GOAL_MB = 3.0
GOAL_RATIO = 1.5
GOAL_PHONE_RATIO = 1.5
GOAL_FRAMES = 1.25
# The phone: its CPU this many times slower than this machine's, its network.
PHONE_CPU = 4
PHONE_NET = {"down_kbit": 1600, "latency_ms": 150}
# How long frames are counted while cells are touched, and how often one is touched.
FRAME_SECONDS = 9.6
TOUCH_EVERY = 1.2


def phone_first_frame(site_origin):
    """One cold load on the phone over its network: the first frame, ms."""
    with webpage.Browser(phone=True, cpu_slowdown=PHONE_CPU) as b:
        b.throttle(**PHONE_NET)
        b.open(site_origin + "/")
        return b.wait_mark("frame", 120)


# Counts animation frames from now on, in the page.
COUNT_FRAMES = """
  window.benchFrames = [];
  (function next(t) { benchFrames.push(t); requestAnimationFrame(next); })(performance.now());
"""


def phone_frames(site_origin, game):
    """Frame times (ms between animation frames) on the phone while cells are touched: in the
    game, during a level; in the floor, over its background."""
    with webpage.Browser(phone=True, cpu_slowdown=PHONE_CPU) as b:
        if game:
            b.open(site_origin + "/")
            b.wait_mark("scene:SceneMenu", 180)
            time.sleep(2.0)
            b.tap(384, 500)  # play
            b.wait_for("the game scene", 60, lambda: b.host("scene") == "SceneGame")
            time.sleep(3.0)  # the board comes in and the level's banner goes
        else:
            b.open(site_origin + "/frames.html")
            b.wait_mark("frame", 120)
            time.sleep(1.0)
        b.js(COUNT_FRAMES)
        for k in range(int(FRAME_SECONDS / TOUCH_EVERY)):
            b.tap(*webpage.cell_centre((3 * k + 2) % 10, (7 * k + 1) % 8))
            time.sleep(TOUCH_EVERY - 0.15)
        stamps = b.js("return benchFrames")
    return [b_ - a for a, b_ in zip(stamps, stamps[1:])]


def percentile(values, share):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(share * len(ordered)))]


def load(site_origin, title):
    """One cold load: (bytes transferred, first frame ms, title screen ms or None)."""
    with webpage.Browser() as b:
        b.open(site_origin + "/")
        b.wait_mark("frame", 60)
        shown = None
        if title:
            shown = b.wait_mark("scene:SceneMenu", 60)
        # The assets past the logo come while the loading screen shows: the figure counts them
        # all, once they have come.
        if title:
            b.wait_mark("files", 60)
        time.sleep(0.3)
        sizes = b.js("""
            const nav = performance.getEntriesByType("navigation")[0];
            let total = nav ? nav.transferSize : 0;
            for (const r of performance.getEntriesByType("resource")) total += r.transferSize;
            return total;""")
        return sizes, b.marks()["frame"], shown


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--phone-runs", type=int, default=3)
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-web"))
    args = parser.parse_args()

    built = subprocess.run([os.path.join(SOURCE_DIR, "tools", "web", "build.sh"), args.build],
                           stdout=subprocess.DEVNULL)
    if built.returncode != 0:
        print("web: the site could not be built")
        return 1
    game, floor = {"bytes": [], "frame": [], "title": []}, {"bytes": [], "frame": []}
    # Quiet: a phone's load is cut at its first frame, while the rest is still on its way.
    with webpage.site_server(os.path.join(args.build, "site"), quiet=True) as game_origin, \
            webpage.site_server(os.path.join(args.build, "site-floor"), service=False, quiet=True) as floor_origin:
        load(floor_origin, False)  # the first start of Chromium on this machine pays for its own files
        for _ in range(args.runs):
            n, f, _ = load(floor_origin, False)
            floor["bytes"].append(n)
            floor["frame"].append(f)
            n, f, t = load(game_origin, True)
            game["bytes"].append(n)
            game["frame"].append(f)
            game["title"].append(t)
        phone = {"floor": [], "game": []}
        for _ in range(args.phone_runs):
            phone["floor"].append(phone_first_frame(floor_origin))
            phone["game"].append(phone_first_frame(game_origin))
        frames_floor = phone_frames(floor_origin, False)
        frames_game = phone_frames(game_origin, True)

    med = statistics.median
    mb = med(game["bytes"]) / 1e6
    ratio = med(game["frame"]) / med(floor["frame"])
    print("web: floor page: %.3f MB transferred, first frame %.0f ms (median of %d; runs %s)" % (
        med(floor["bytes"]) / 1e6, med(floor["frame"]), args.runs, ", ".join("%.0f" % v for v in floor["frame"])))
    print("web: game page: %.3f MB transferred (gzip, as served), first frame %.0f ms, title screen %.0f ms "
          "(median of %d; first frames %s)" % (mb, med(game["frame"]), med(game["title"]), args.runs,
                                               ", ".join("%.0f" % v for v in game["frame"])))
    phone_ratio = med(phone["game"]) / med(phone["floor"])
    frames_ratio = med(frames_game) / med(frames_floor)
    print("web: phone (%d x %d at %.3g, CPU %d x slower, %.1f Mbit/s, %d ms): first frame floor %.0f ms, game %.0f ms "
          "(median of %d; game %s)" % (webpage.PHONE_W, webpage.PHONE_H, webpage.PHONE_RATIO, PHONE_CPU,
                                      PHONE_NET["down_kbit"] / 1000, PHONE_NET["latency_ms"], med(phone["floor"]),
                                      med(phone["game"]), args.phone_runs,
                                      ", ".join("%.0f" % v for v in phone["game"])))
    print("web: phone frames during turns: floor median %.1f ms (90th %.1f, %d frames), game median %.1f ms "
          "(90th %.1f, %d frames)" % (med(frames_floor), percentile(frames_floor, 0.9), len(frames_floor),
                                      med(frames_game), percentile(frames_game, 0.9), len(frames_game)))

    def verdict(ok):
        return "met" if ok else "missed"

    print("web: goals: at most %.1f MB (%s), first frame within %.1f x floor (%s), phone first frame within "
          "%.1f x floor (%s), phone frames within %.2f x floor (%s)" % (
              GOAL_MB, verdict(mb <= GOAL_MB), GOAL_RATIO, verdict(ratio <= GOAL_RATIO), GOAL_PHONE_RATIO,
              verdict(phone_ratio <= GOAL_PHONE_RATIO), GOAL_FRAMES, verdict(frames_ratio <= GOAL_FRAMES)))
    print("web: %.2f MB, first frame %.2f x floor, phone first frame %.2f x floor, phone frames %.2f x floor" % (
        mb, ratio, phone_ratio, frames_ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
