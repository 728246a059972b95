#!/usr/bin/python3
"""The web page as a phone plays it, in Debian's headless Chromium with phone emulation (touch
events, a 412 x 915 viewport at pixel ratio 2.625) through the DevTools protocol:
  1. the first visit over a slowed network draws the loading screen before the rest of the
     assets have come; with the second part of the program's code held back it draws all the
     same, calling nothing of it;
  2. the page is installable (a manifest and a service worker, no installability errors);
  3. sound waits for the first touch, which is no mouse click;
  4. play by touch: the first board follows the seed rule, a tap removes its group, a second
     finger while one is down does nothing;
  5. swipes, double taps, pinches and long presses neither scroll, zoom, select nor open a menu;
  6. turned on its side and back, and with a notch, the canvas fills the safe area with the
     letterbox kept, its drawing buffer at the phone's pixels but never past one per design unit;
  7. pause, back: the run is saved;
  8. with the network cut (the server stopped and the browser offline) a reload starts the game
     from its own copy and play continues the saved board;
  9. offline, the highscore button says "Network Error !"; no console error about the sound.
With --docs, screenshots of the phone page for the README are written there as
screenshot-phone-*.png. Ends by itself within its deadline; prints "N passed, N failed" last.
"""

import contextlib
import os
import shutil
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import browser_test  # noqa: E402
import webpage  # noqa: E402
from browser_test import BACK, HIGHSCORE, PAUSE, PLAY, failed, passed, settled, step, title_shown  # noqa: E402
from webpage import Browser, after_tap, board_matches, group_of, to_pixel  # noqa: E402

DEADLINE = 280
STEPS = 11
# A spot in the band above the design area: a touch there reaches nothing of the game.
BAND = (webpage.PHONE_W / 2, 40)

# What the page saw: mouse events (a touch must cause none) and long-press menus (each must be
# refused), counted from the page's own listeners after the game's.
WATCH = """
  if (!window.watched) {
    window.watched = {mouse: 0, menus: 0, menusAllowed: 0};
    ["mousedown", "mouseup", "click"].forEach(k => document.addEventListener(k, () => watched.mouse++));
    window.addEventListener("contextmenu", e => { watched.menus++; if (!e.defaultPrevented) watched.menusAllowed++; });
  }
  return watched;
"""


# What the game sends to the speaker, listened to beside it: the loudest sample since.
LISTEN = """
  var audio = Module.SDL2.audio, ctx = Module.SDL2.audioContext;
  var ear = ctx.createAnalyser(), samples = new Float32Array(ear.fftSize);
  audio.scriptProcessorNode.connect(ear);
  window.loudest = 0;
  setInterval(function () {
    ear.getFloatTimeDomainData(samples);
    for (var i = 0; i < samples.length; i++) loudest = Math.max(loudest, Math.abs(samples[i]));
  }, 50);
"""


def board_shown(b, board, failure="the board is not the one expected", seconds=15):
    """Waits for the drawn board to hold still as `board` (a banner or an animation may pass
    over it first); fails, saying why, when it does not."""
    why = [""]

    def shown():
        picture = settled(b)
        if not picture:
            return None
        ok, why[0] = board_matches(picture, board)
        return picture if ok else None

    try:
        return b.wait_for("the board", seconds, shown)
    except AssertionError as e:
        raise AssertionError("%s: %s (%s)" % (failure, why[0], e))


def audio_state(b):
    return b.js("var c = window.Module && Module.SDL2 && Module.SDL2.audioContext; return c ? c.state : ''")


def tap_at(b, x, y, hold=0.12):
    b.touches("touchStart", [(1, x, y)])
    time.sleep(hold)
    b.touches("touchEnd", [])


def main():
    args, shots = webpage.walk_arguments("screenshot-phone-*.png", "quillory-phone-shots-")
    data = tempfile.mkdtemp(prefix="quillory-phone-service-")
    started = time.time()

    def shot(b, name, doc=None):
        picture = b.screenshot(os.path.join(shots, name + ".png"))
        if doc and args.docs:
            os.makedirs(args.docs, exist_ok=True)
            b.screenshot(os.path.join(args.docs, "screenshot-phone-%s.png" % doc))
        return picture

    stack = contextlib.ExitStack()
    try:
        origin = stack.enter_context(webpage.site_server(args.site, db=os.path.join(data, "highscore.db")))
        b = Browser(phone=True)
        url = origin + "/"

        def open_title():
            b.open(url)
            b.wait_mark("frame", 60)
            b.wait_for("the title screen", 60, lambda: title_shown(b), step=0.25)
            time.sleep(1.5)  # the small buttons move in last

        def open_pause():
            before = b.screenshot()
            x0, y0, x1, y1 = browser_test.region(*BACK, 50)

            def panel_open():
                b.tap(*PAUSE)
                time.sleep(0.8)
                return b.screenshot().distance(before, x0, y0, x1, y1) > 25

            b.wait_for("the pause panel", 15, panel_open, step=0.2)

        @step("first visit over a slowed network: the loading screen draws before the rest has come")
        def first_visit():
            # A fast phone network (8 Mbit/s, 40 ms): slow enough that the assets take a while.
            b.throttle(down_kbit=8000, latency_ms=40)
            b.open(url)
            marks = b.wait_for("all the assets", 60, lambda: (lambda m: m if "files" in m else None)(b.marks()))
            assert marks["frame"] < marks["files"], "the first frame waited for the assets: %s" % marks
            # The rest of the program's code: nothing called it before it had come.
            assert "code:early" not in marks, "the game called into its code before it had come: %s" % marks
            packed = b.js("""return performance.getEntriesByType("resource")
                               .filter(r => r.name.endsWith("/quillory.data")).map(r => r.encodedBodySize)""")
            fetched = b.js("""return performance.getEntriesByType("resource")
                                .filter(r => r.name.indexOf("/assets/") >= 0).length""")
            assert packed and packed[0] < 200000, "the packed data is %s bytes" % packed
            assert fetched >= 20, "only %d assets were fetched" % fetched
            b.throttle()
            print("     first frame %.0f ms, all assets %.0f ms, packed data %d bytes, %d fetched"
                  % (marks["frame"], marks["files"], packed[0], fetched))

        @step("the loading screen needs only the first part of the program: with the rest held back it draws")
        def first_part_alone():
            # In a browser of its own, with the rest of the code refused: a call into it would
            # mark "code:early" and find nothing to load.
            with Browser(phone=True) as alone:
                alone.cdp("Network.enable")
                alone.cdp("Network.setBlockedURLs", {"urls": ["*quillory.deferred.wasm*"]})
                alone.open(url)
                alone.wait_mark("frame", 60)
                time.sleep(2.0)
                # The logo the browser decoded, in its own colours: the Q blue, the u beside it red
                # (pixels taken in the wrong byte order would swap the two).
                shot = alone.screenshot()
                q, u = shot.design_mean(220, 640, 6), shot.design_mean(310, 640, 6)
                assert q[2] > q[0] + 60 and u[0] > u[2] + 60, "the logo's colours: Q %s, u %s" % (q, u)
                alone.tap(384, 640)
                time.sleep(1.0)
                marks = alone.marks()
                assert "code:early" not in marks, "the game called into its code before it had come: %s" % marks
                assert alone.host("scene") == "SceneLoading" and "code" not in marks, marks
                # The stored settings wait for that part: nothing opened them, nothing was counted.
                assert "settings" not in marks, "the settings were opened without the rest of the code: %s" % marks
                assert "save_rate" not in alone.stored_settings(), alone.stored_settings()
                # A network that comes back: the page asks again and the game goes on.
                alone.cdp("Network.setBlockedURLs", {"urls": []})
                alone.wait_for("the title screen once the rest of the code came", 60,
                               lambda: title_shown(alone), step=0.25)
                assert "code:early" not in alone.marks(), alone.marks()

        @step("the page is installable")
        def installable():
            b.wait_for("the service worker", 30, lambda: b.js(
                "return navigator.serviceWorker.getRegistration().then(r => !!(r && r.active))") or None)
            manifest = b.js("return fetch('manifest.webmanifest').then(r => r.json())")
            assert manifest["display"] == "standalone" and manifest["orientation"] == "portrait", manifest
            sizes = {i["sizes"] for i in manifest["icons"]}
            assert {"192x192", "512x512"} <= sizes, sizes
            errors = b.cdp("Page.getInstallabilityErrors")["installabilityErrors"]
            assert errors == [], errors

        @step("sound starts at the first touch, which is no mouse click")
        def first_touch():
            b.wait_for("the title screen", 60, lambda: title_shown(b), step=0.25)
            time.sleep(1.5)
            b.js(WATCH)
            # No sound before a touch: none is made yet (or it is held).
            assert audio_state(b) in ("", "suspended"), "before any touch the sound is %r" % audio_state(b)
            tap_at(b, *BAND)
            b.wait_for("the sound to run", 5, lambda: audio_state(b) == "running")
            # The music was on: it is heard from the touch on.
            b.js(LISTEN)
            b.wait_for("the music to be heard", 10, lambda: b.js("return window.loudest") > 0.01, step=0.25)
            assert b.js(WATCH)["mouse"] == 0, "the touch also came as a mouse: %s" % b.js(WATCH)
            shot(b, "title", "title")

        @step("play by touch: the first board follows the seed rule")
        def first_board():
            _, _, board = webpage.fresh_level_from_play(b, b.tap, PLAY)
            board_shown(b, board)
            return board

        @step("a tap removes its group; a second finger while one is down does nothing")
        def touches(board):
            chosen = webpage.best_group(board)
            assert chosen, "the board holds no group"
            c, r, group = chosen
            expected = after_tap(board, group)
            deadline = time.time() + 20
            while True:  # a touch while the level's banner shows is not taken
                b.tap(*webpage.cell_centre(c, r))
                try:
                    b.wait_for("the group to go", 3, lambda: board_matches(b.screenshot(), expected)[0], step=0.3)
                    break
                except AssertionError:
                    if time.time() > deadline:
                        raise
            board_shown(b, expected)
            assert b.js(WATCH)["mouse"] == 0, "a tap also came as a mouse: %s" % b.js(WATCH)
            shot(b, "after-tap", "turn")

            # One finger down outside the board, a second on a group of the new board, both lift.
            second = next(((cc, rr) for cc in range(10) for rr in range(10) if group_of(expected, cc, rr)), None)
            assert second, "no group left"
            sx, sy = to_pixel(*webpage.cell_centre(*second))
            time.sleep(1.2)  # the board takes taps again
            b.touches("touchStart", [(1, BAND[0], BAND[1])])
            time.sleep(0.1)
            b.touches("touchStart", [(1, BAND[0], BAND[1]), (2, sx, sy)])
            time.sleep(0.15)
            b.touches("touchEnd", [(1, BAND[0], BAND[1])])
            b.touches("touchEnd", [])
            time.sleep(1.0)
            board_shown(b, expected, "the second finger changed the board")
            return expected

        @step("swipes, double taps, pinches and long presses neither scroll, zoom, select nor open a menu")
        def gestures(board):
            x, y = BAND
            b.cdp("Input.synthesizeScrollGesture", {"x": x, "y": y + 20, "yDistance": 300, "xDistance": 0,
                                                    "gestureSourceType": "touch", "speed": 1200})
            b.cdp("Input.synthesizeScrollGesture", {"x": x, "y": y, "yDistance": -300, "xDistance": 150,
                                                    "gestureSourceType": "touch", "speed": 1200})
            b.cdp("Input.synthesizeTapGesture", {"x": x, "y": y, "tapCount": 2, "gestureSourceType": "touch"})
            b.cdp("Input.synthesizePinchGesture", {"x": x, "y": y + 10, "scaleFactor": 2.5,
                                                   "gestureSourceType": "touch", "relativeSpeed": 600})
            tap_at(b, x, y, hold=1.5)  # a long press
            time.sleep(0.5)
            page = b.js("""return {scrollX: scrollX, scrollY: scrollY, scale: visualViewport.scale,
                                  top: document.scrollingElement.scrollTop,
                                  selected: String(getSelection())}""")
            assert page["scrollX"] == 0 and page["scrollY"] == 0 and page["top"] == 0, "the page scrolled: %s" % page
            assert page["scale"] == 1, "the page zoomed: %s" % page
            assert page["selected"] == "", "text was selected: %s" % page
            watched = b.js(WATCH)
            assert watched["menusAllowed"] == 0, "a long press opened a menu: %s" % watched
            board_shown(b, board, "a gesture off the board changed it")

        def canvas_fills(left, top, width, height):
            rect = b.js("""var c = document.getElementById('canvas'), r = c.getBoundingClientRect();
                           return [r.left, r.top, r.width, r.height, c.width, c.height]""")
            want = [left, top, width, height]
            if any(abs(a - w) > 1 for a, w in zip(rect[:4], want)):
                return None
            # The drawing buffer has the phone's pixels, but never more than one per design unit.
            ratio = min(b.ratio, max(768 / width, 1280 / height))
            if abs(rect[4] - width * ratio) > 2 or abs(rect[5] - height * ratio) > 2:
                return None
            return rect

        def dark(picture, x0, y0, x1, y1):
            return max(picture.mean(x0, y0, x1, y1)) < 12

        @step("turned and back, and with a notch: the canvas fills the safe area, letterboxed")
        def screen_shapes():
            w, h = webpage.PHONE_W, webpage.PHONE_H
            b.orient(portrait=False)
            b.wait_for("the canvas across the screen", 10, lambda: canvas_fills(0, 0, h, w))
            time.sleep(0.8)
            picture = shot(b, "landscape", "landscape")
            left, _ = to_pixel(0, 0)
            assert left > 100, "no bands beside the game: it starts at %.0f" % left
            assert dark(picture, 4, 4, left - 4, w - 4), "the band left of the game is not dark"
            assert not dark(picture, left + 20, 20, h - left - 20, w - 20), "the game is not drawn"
            b.orient(portrait=True)
            b.wait_for("the canvas upright again", 10, lambda: canvas_fills(0, 0, w, h))
            # A notch above and a gesture bar below.
            b.cdp("Emulation.setSafeAreaInsetsOverride", {"insets": {"top": 32, "bottom": 24}})
            try:
                b.wait_for("the canvas inside the safe area", 10, lambda: canvas_fills(0, 32, w, h - 56))
                time.sleep(0.8)
                picture = b.screenshot()
                assert dark(picture, 4, 0, w - 4, 30), "something is drawn under the notch"
            finally:
                b.cdp("Emulation.setSafeAreaInsetsOverride", {"insets": {}})
            b.wait_for("the canvas back to the full screen", 10, lambda: canvas_fills(0, 0, w, h))
            time.sleep(0.8)
            board_shown(b, board_now[0], "after the turns the board is not drawn as before")

        @step("pause, back: the run is saved")
        def pause_back(board):
            open_pause()
            b.tap(*BACK)
            stored = b.wait_for("the saved run", 10,
                                lambda: (lambda s: s if s.get("conti") == 1 else None)(b.stored_settings()))
            saved = [int(v) for v in stored["save_str"].split(",") if v != ""]
            assert saved == board, "the saved board is not the board left: %s" % stored["save_str"]
            b.wait_for("the title screen", 15, lambda: title_shown(b), step=0.25)

        @step("offline: a reload starts from the page's own copy and play continues the saved board")
        def offline(board):
            b.wait_for("the service worker", 30, lambda: b.js(
                "return navigator.serviceWorker.ready.then(r => !!r.active)") or None)
            stack.close()  # the server stops
            b.throttle(offline=True)
            open_title()
            assert b.js("return !!navigator.serviceWorker.controller"), "the page did not come from its own copy"
            # Both parts of the program came from that copy, the rest before anything called it.
            assert "code:early" not in b.marks(), "the game called into its code before it had come: %s" % b.marks()
            b.tap(*PLAY)
            b.wait_for("the game scene", 15, lambda: b.host("scene") == "SceneGame")
            b.wait_for("the saved board", 20, lambda: board_matches(b.screenshot(), board)[0], step=0.3)
            board_shown(b, board)
            shot(b, "offline-board")

        @step("offline, the highscore button says there is no network")
        def highscore():
            open_pause()
            b.tap(*BACK)
            b.wait_for("the title screen", 15, lambda: title_shown(b), step=0.25)
            time.sleep(1.5)
            b.tap(*HIGHSCORE)
            b.wait_for("the network error", 15, lambda: "Network Error !" in (b.host("toasts") or []))

        board_now = [None]
        try:
            first_visit()
            first_part_alone()
            installable()
            first_touch()
            board_now[0] = first_board()
            board_now[0] = touches(board_now[0])
            gestures(board_now[0])
            screen_shapes()
            pause_back(board_now[0])
            offline(board_now[0])
            highscore()
        except Exception:
            pass
        finally:
            logs = b.logs()
            # Not even a warning that the browser refused to start the sound.
            blocked = [e["message"] for e in logs if "AudioContext" in e["message"] and (
                e.get("level") == "SEVERE" or "not allowed" in e["message"])]
            if blocked:
                failed.append("no console error about the sound")
                print("FAIL console errors about the sound:\n  " + "\n  ".join(blocked[:5]))
            severe = [e["message"] for e in logs if e.get("level") == "SEVERE"]
            if severe:
                print("console errors:\n  " + "\n  ".join(severe[:10]))
            b.close()
            if time.time() - started > DEADLINE:
                print("the walk took longer than %d s" % DEADLINE)
    finally:
        stack.close()
        shutil.rmtree(data, ignore_errors=True)

    print("%d passed, %d failed" % (len(passed), len(failed)))
    return 0 if not failed and len(passed) == STEPS else 1


if __name__ == "__main__":
    sys.exit(main())
