#!/usr/bin/python3
"""The web page's download and start-up, beside a bare SDL page (the floor) in the same run.

Builds the site when needed (tools/web/build.sh, into build-web), serves the game's site and the
floor's the same way (tools/web/serve.py: gzip, as a web server serves them) and loads each page
in a fresh headless Chromium (a new profile: nothing cached) several times, in turns. Prints the
bytes transferred (the page and everything it fetched, headers included), the time to the first
frame drawn and, for the game, to the title screen; medians. The floor opens a canvas, makes a
renderer and draws one frame. Goals: the game at most 3 MB, its first frame within 1.5 x the
floor's. Last line: "web: <MB> MB, first frame <ratio> x floor" (MB = 10^6 bytes).

    build/bench/web [--runs 5] [--build build-web]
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


def load(site_origin, title):
    """One cold load: (bytes transferred, first frame ms, title screen ms or None)."""
    with webpage.Browser() as b:
        b.open(site_origin + "/")
        b.wait_mark("frame", 60)
        shown = None
        if title:
            shown = b.wait_mark("scene:SceneMenu", 60)
        # Everything the page asked for has come by the first frame (the packed assets load
        # before the program starts); a moment more lets the resource list settle.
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
    parser.add_argument("--build", default=os.path.join(SOURCE_DIR, "build-web"))
    args = parser.parse_args()

    built = subprocess.run([os.path.join(SOURCE_DIR, "tools", "web", "build.sh"), args.build],
                           stdout=subprocess.DEVNULL)
    if built.returncode != 0:
        print("web: the site could not be built")
        return 1
    game, floor = {"bytes": [], "frame": [], "title": []}, {"bytes": [], "frame": []}
    with webpage.site_server(os.path.join(args.build, "site")) as game_origin, \
            webpage.site_server(os.path.join(args.build, "site-floor"), service=False) as floor_origin:
        load(floor_origin, False)  # the first start of Chromium on this machine pays for its own files
        for _ in range(args.runs):
            n, f, _ = load(floor_origin, False)
            floor["bytes"].append(n)
            floor["frame"].append(f)
            n, f, t = load(game_origin, True)
            game["bytes"].append(n)
            game["frame"].append(f)
            game["title"].append(t)

    med = statistics.median
    mb = med(game["bytes"]) / 1e6
    ratio = med(game["frame"]) / med(floor["frame"])
    print("web: floor page: %.3f MB transferred, first frame %.0f ms (median of %d; runs %s)" % (
        med(floor["bytes"]) / 1e6, med(floor["frame"]), args.runs, ", ".join("%.0f" % v for v in floor["frame"])))
    print("web: game page: %.3f MB transferred (gzip, as served), first frame %.0f ms, title screen %.0f ms "
          "(median of %d; first frames %s)" % (mb, med(game["frame"]), med(game["title"]), args.runs,
                                               ", ".join("%.0f" % v for v in game["frame"])))
    print("web: goals: at most %.1f MB (%s), first frame within %.1f x floor (%s)" % (
        GOAL_MB, "met" if mb <= GOAL_MB else "missed", GOAL_RATIO, "met" if ratio <= GOAL_RATIO else "missed"))
    print("web: %.2f MB, first frame %.2f x floor" % (mb, ratio))
    return 0


if __name__ == "__main__":
    sys.exit(main())
