#!/usr/bin/python3
"""Finds which functions of the web page's program run before the rest of its code has come, and
writes the others, the ones the page loads after its first frame, to web/deferred-functions.txt.

The page's program comes in two parts (web/CMakeLists.txt): what runs to the loading screen's
first frames and while it waits for the rest of the code, and the rest. This tool builds the
program instrumented (each function notes its first call), opens it in headless Chromium with the
rest of the code held back, as on a slow network: on the desktop viewport and on the phone's, on
a first visit and on a return to a saved game, through the first frame, a few seconds of the
loading screen, a touch or click, the page hidden and shown, the phone turned, and the page's
leaving (which keeps the run). It then writes the list of functions that never ran. Run it again when what happens before the first frame changes;
a function missing from the first part still works (the page loads the rest at once, blocking,
and marks "code:early", which the web tests check for).

    tools/web/profile-start.py [--build build-web-profile]
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import time

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
sys.path.insert(0, os.path.join(ROOT, "tests", "web"))

import webpage  # noqa: E402

OUT = os.path.join(ROOT, "web", "deferred-functions.txt")
# Design points of the title screen's play button and the game's pause button.
PLAY = (384, 500)
PAUSE = (708, 1215)

# The profile, written into the program's memory by the instrumented module's own export.
WRITE_PROFILE = """
  const write = Module.asm.__write_profile;
  const size = write(0, 0);
  const at = Module._malloc(size);
  write(at, size);
  const out = Array.from(HEAPU8.subarray(at, at + size));
  Module._free(at);
  return out;
"""


def hold_back_the_rest(b):
    """The rest of the code never comes: its request stays paused (and no service worker serves
    it instead)."""
    b.cdp("Network.enable")
    b.cdp("Network.setBypassServiceWorker", {"bypass": True})
    b.cdp("Fetch.enable", {"patterns": [{"urlPattern": "*quillory.deferred.wasm*"}]})


def play_a_turn(b, phone):
    """A first visit played to a saved game, sound off: the next start reads a stored file."""
    press = b.tap if phone else b.click
    b.open(b.origin + "/")
    b.wait_mark("scene:SceneMenu", 60)
    time.sleep(2.0)
    press(*PLAY)
    b.wait_for("the game scene", 30, lambda: b.host("scene") == "SceneGame")
    time.sleep(3.0)
    for column, row in ((4, 3), (5, 5), (2, 6)):
        press(*webpage.cell_centre(column, row))
        time.sleep(1.0)
    press(*PAUSE)
    time.sleep(1.0)
    b.js("Module._quillory_page_leaving()")
    time.sleep(1.0)


def profile(b, phone, path):
    """The page opened with the rest of its code held back: its first frames, the loading screen
    touched, hidden and shown, turned, left."""
    hold_back_the_rest(b)
    b.open(b.origin + "/")
    b.wait_mark("frame", 60)
    time.sleep(2.0)
    if phone:
        b.tap(384, 640)
        b.touches("touchStart", [(1, 150, 300), (2, 250, 400)])
        b.touches("touchEnd", [])
        b.orient(portrait=False)
        time.sleep(0.5)
        b.orient(portrait=True)
    else:
        b.click(384, 640)
        for kind in ("keydown", "keyup"):
            b.js("window.dispatchEvent(new KeyboardEvent(arguments[0], {key: 'Escape', code: 'Escape', keyCode: 27}))",
                 kind)
    main = b.driver.current_window_handle
    b.driver.switch_to.new_window("tab")
    time.sleep(1.0)
    b.driver.close()
    b.driver.switch_to.window(main)
    time.sleep(1.0)
    b.js("Module._quillory_page_leaving()")
    time.sleep(0.5)
    assert "files" not in b.marks(), "the assets came before the rest of the code: %s" % b.marks()
    data = b.js(WRITE_PROFILE)
    with open(path, "wb") as f:
        f.write(bytes(data))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", default=os.path.join(ROOT, "build-web-profile"))
    args = parser.parse_args()
    # The program instrumented: the same build as the page's with QUILLORY_WEB_PROFILE on, with
    # the web build's libraries where they are built already.
    env = dict(os.environ, QUILLORY_WEB_CMAKE_ARGS="-DQUILLORY_WEB_PROFILE=ON")
    if os.path.isdir(os.path.join(ROOT, "build-web", "deps", "prefix")):
        env["QUILLORY_WEB_DEPS"] = os.path.join(ROOT, "build-web", "deps")
    subprocess.run([os.path.join(ROOT, "tools", "web", "build.sh"), args.build], check=True, env=env)
    subprocess.run(["cmake", "-DQUILLORY_WEB_PROFILE=ON", args.build], check=True, stdout=subprocess.DEVNULL)
    subprocess.run(["cmake", "--build", args.build, "-j", "8"], check=True, stdout=subprocess.DEVNULL)
    site = os.path.join(args.build, "site")
    whole = os.path.join(args.build, "web", "quillory.whole.wasm")
    with tempfile.TemporaryDirectory(prefix="quillory-profile-") as tmp:
        profiles = []
        with webpage.site_server(site, service=False, quiet=True) as origin:
            # A first visit and a return to a saved game, on the desktop and on the phone.
            for phone in (False, True):
                for returning in (False, True):
                    path = os.path.join(tmp, "%s-%s.prof" % ("phone" if phone else "desktop",
                                                             "return" if returning else "first"))
                    with webpage.Browser(phone=phone) as b:
                        b.origin = origin
                        if returning:
                            play_a_turn(b, phone)
                        profile(b, phone, path)
                    profiles.append(path)
        merged = os.path.join(tmp, "merged.prof")
        subprocess.run(["wasm-split", "--merge-profiles", *profiles, "-o", merged], check=True)
        split = subprocess.run(["wasm-split", "--split", "--enable-mutable-globals", "--export-prefix=%",
                                "--profile=" + merged, "-v", whole, "-o1", os.path.join(tmp, "1.wasm"),
                                "-o2", os.path.join(tmp, "2.wasm")],
                               check=True, capture_output=True, text=True)
    # Its verbose output names them in two lines, comma-separated (a comma within a name is
    # written escaped, as \2c).
    kept, deferred = [], []
    for line in (split.stdout + split.stderr).splitlines():
        m = re.match(r"^(Keeping|Splitting out) functions: (.*)$", line)
        if m:
            (kept if m.group(1) == "Keeping" else deferred).extend(m.group(2).split(", "))
    if not deferred:
        print("profile-start: wasm-split named no functions:\n" + split.stdout + split.stderr, file=sys.stderr)
        return 1
    with open(OUT, "w") as f:
        f.write("".join(name + "\n" for name in sorted(deferred)))
    print("profile-start: %d functions run before the rest of the code, %d deferred: %s"
          % (len(kept), len(deferred), OUT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
