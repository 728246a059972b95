#!/usr/bin/env python3
"""The web build in a real browser: Debian's Chromium, headless, driven through chromium-driver by
Debian's python3-selenium, on the site served beside the local highscore service (one origin).

    browser_test.py SITE_DIR [--shots DIR] [--docs DIR]

One player's visit, with reloads of the page in between:
  1. the page loads and shows the title screen (the play button in its place), the launch counted
     once the rest of the program's code has come;
  2. play: a fresh level 1 whose board is the one the seed rule draws (the game seeds rand() with
     the time in seconds as it makes the scene; the browser's C library draws as musl's does);
  3. a touch on a group removes it and the columns fall (the board then is the rule's);
  4. pause, back: the run is saved to the browser's storage; a reload of the page (counted as a
     launch), play: the saved board continues; a touch on a group and a reload without pausing: play continues the
     board left;
  5. another tab in front hides the page: its music pauses, and plays again when it shows;
  6. the settings panel's sound toggle, switched off, is stored and still off after a reload;
  7. the highscore button, with the service running: the rank comes back and is stored, and the
     service's page of best scores opens in a new tab.
With --docs, screenshots of the page for the README are written there as screenshot-web-*.png.
Ends by itself within its deadline; prints "N passed, N failed" last.
"""

import atexit
import os
import shutil
import sys
import tempfile
import time
import urllib.request

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))

import webpage  # noqa: E402
from webpage import Browser, board_matches, after_tap, to_pixel  # noqa: E402

PLAY = (384, 500)
PAUSE = (708, 1215)
BACK = (224, 410)           # the game dialog's left button
SETTING = (694, 1212)       # the title screen's settings button, once it has moved in
SOUND = (224, 625)          # the settings and pause panels' sound toggle
HIGHSCORE = (474, 335)
DEADLINE = 240

passed, failed = [], []


def step(name):
    def wrap(fn):
        def run(*a, **k):
            started = time.time()
            try:
                result = fn(*a, **k)
            except Exception as e:  # noqa: BLE001 - each step reports and the walk stops
                failed.append(name)
                print("FAIL %s: %s" % (name, e), flush=True)
                raise
            passed.append(name)
            print("ok   %s (%.1f s)" % (name, time.time() - started), flush=True)
            return result
        return run
    return wrap


def region(design_x, design_y, half):
    x0, y0 = to_pixel(design_x - half, design_y + half)
    x1, y1 = to_pixel(design_x + half, design_y - half)
    return int(x0), int(y0), int(x1), int(y1)


def title_shown(b):
    """The title screen, once its buttons have moved in: the green play button in its place."""
    if b.host("scene") != "SceneMenu":
        return False
    r, g, bl = b.screenshot().design_mean(PLAY[0], PLAY[1], 40)
    return g > r + 20 and g > bl + 15


def open_title(b, url):
    b.open(url)
    b.wait_mark("frame", 30)
    b.wait_for("the title screen", 30, lambda: title_shown(b), step=0.25)
    time.sleep(1.5)  # the small buttons and the settings button move in last


def settled(b, seconds=0.5):
    first = b.screenshot()
    time.sleep(seconds)
    second = b.screenshot()
    x0, y0 = to_pixel(27, 940)
    x1, y1 = to_pixel(727, 240)
    return second if first.distance(second, x0, y0, x1, y1) < 2.0 else None


def main():
    args, shots = webpage.walk_arguments("screenshot-web-*.png", "quillory-web-shots-")
    if args.docs:
        os.makedirs(args.docs, exist_ok=True)
    data = tempfile.mkdtemp(prefix="quillory-web-service-")
    # The service's database goes with the walk (the service has stopped by then).
    atexit.register(shutil.rmtree, data, True)
    started = time.time()

    def shot(b, name, doc=None):
        path = os.path.join(shots, name + ".png")
        picture = b.screenshot(path)
        if doc and args.docs:
            b.screenshot(os.path.join(args.docs, "screenshot-web-%s.png" % doc))
        return picture

    with webpage.site_server(args.site, db=os.path.join(data, "highscore.db")) as origin, Browser() as b:
        url = origin + "/"

        @step("the page loads and shows the title screen")
        def title():
            open_title(b, url)
            shot(b, "title", "title")
            marks = b.marks()
            # The program's code in two parts: no call into the rest before it had come, and the
            # assets (handled by the rest) fetched after it.
            assert "code:early" not in marks, "the game called into its code before it had come: %s" % marks
            assert marks["code"] < marks["files"], "the assets came before the rest of the code: %s" % marks
            # The stored settings are opened once the rest of the code (SQLite with it) has come,
            # and the launch is counted then, before the title screen.
            assert marks["frame"] < marks["code"] <= marks["settings"] < marks["scene:SceneMenu"], \
                "the settings were not opened between the rest of the code and the title screen: %s" % marks
            b.wait_for("the first launch counted", 10, lambda: b.stored_settings().get("save_rate") == 1)
            # The start-up's line in the system log, which on a page is the browser's console.
            assert any(e["message"].endswith('"main: appInit"') for e in b.logs()), \
                [e["message"] for e in b.logs()][:10]
            print("     first frame %.0f ms, rest of the code %.0f ms, title screen %.0f ms"
                  % (marks["frame"], marks["code"], marks["scene:SceneMenu"]))

        @step("play: the first board follows the seed rule")
        def first_board():
            seed, move_type, board = webpage.fresh_level_from_play(b, b.click, PLAY)
            b.wait_for("the board to settle", 10, lambda: settled(b))
            ok, why = board_matches(shot(b, "first-board", "board"), board)
            assert ok, why
            print("     seed %d, direction %d" % (seed, move_type))
            return board

        def touch_group(board):
            """Touches the largest group near the middle whose removal empties no column, once the
            board takes it; returns the board left once it has settled."""
            chosen = webpage.best_group(board)
            assert chosen, "the board holds no group"
            c, r, group = chosen
            expected = after_tap(board, group)
            x, y = webpage.cell_centre(c, r)

            def removed():
                picture = b.screenshot()
                return board_matches(picture, expected)[0]

            # A touch while the level's banner still shows is not taken: touch again until it is.
            deadline = time.time() + 20
            while True:
                b.tap(x, y)
                try:
                    b.wait_for("the group to go", 3, removed, step=0.3)
                    break
                except AssertionError:
                    if time.time() > deadline:
                        raise
            picture = b.wait_for("the board to settle", 10, lambda: settled(b))
            ok, why = board_matches(picture, expected)
            assert ok, why
            print("     group of %d at (%d, %d)" % (len(group), c, r))
            return expected, picture

        @step("a touch on a group removes it and the columns fall")
        def tap_group(board):
            expected, _ = touch_group(board)
            shot(b, "after-tap", "turn")
            return expected

        @step("pause, back: the run is saved in the browser's storage")
        def pause_back(board):
            before = b.screenshot()
            x0, y0, x1, y1 = region(*BACK, 50)

            def panel_open():
                b.click(*PAUSE)
                time.sleep(0.8)
                return b.screenshot().distance(before, x0, y0, x1, y1) > 25

            b.wait_for("the pause panel", 15, panel_open, step=0.2)
            shot(b, "pause", "pause")
            b.click(*BACK)
            stored = b.wait_for("the saved run", 10, lambda: (lambda s: s if s.get("conti") == 1 else None)(b.stored_settings()))
            saved = [int(v) for v in stored["save_str"].split(",") if v != ""]
            assert saved == board, "the saved board is not the board left: %s" % stored["save_str"]
            b.wait_for("the title screen", 15, lambda: title_shown(b), step=0.25)

        @step("reload, play: the saved board continues")
        def continued(board):
            open_title(b, url)
            # The reload is the second launch.
            b.wait_for("the second launch counted", 10, lambda: b.stored_settings().get("save_rate") == 2)
            b.click(*PLAY)
            b.wait_for("the game scene", 15, lambda: b.host("scene") == "SceneGame")
            b.wait_for("the saved board", 20, lambda: board_matches(b.screenshot(), board)[0], step=0.3)
            picture = b.wait_for("the board to settle", 10, lambda: settled(b))
            ok, why = board_matches(picture, board)
            assert ok, why

        @step("a touch, a reload: the board left continues")
        def reload_continues(board):
            expected, _ = touch_group(board)
            # No pause and no home button: the page is reloaded as it stands.
            b.driver.refresh()
            b.wait_mark("frame", 30)
            b.wait_for("the title screen", 30, lambda: title_shown(b), step=0.25)
            stored = b.stored_settings()
            saved = [int(v) for v in stored.get("save_str", "").split(",") if v != ""]
            assert stored.get("conti") == 1 and saved == expected, \
                "the reload lost the board left: conti %r, save_str %r" % (stored.get("conti"), stored.get("save_str"))
            time.sleep(1.5)
            b.click(*PLAY)
            b.wait_for("the game scene", 15, lambda: b.host("scene") == "SceneGame")
            b.wait_for("the board left", 20, lambda: board_matches(b.screenshot(), expected)[0], step=0.3)
            return expected

        # What the page's audio sent to the speakers, read where SDL hands its mix to the browser:
        # per visibility of the page, the blocks of samples and the loudest sample since the last
        # reset.
        heard_script = """
            const sdl = Module.SDL2 && Module.SDL2.audio;
            if (!sdl || !sdl.scriptProcessorNode) return null;
            const node = sdl.scriptProcessorNode;
            if (!node.quilloryHeard) {
                const feed = node.onaudioprocess;
                node.onaudioprocess = function (e) {
                    feed(e);
                    const samples = e.outputBuffer.getChannelData(0);
                    const at = node.quilloryHeard[document.visibilityState] ||
                        (node.quilloryHeard[document.visibilityState] = {blocks: 0, loudest: 0});
                    at.blocks++;
                    for (let i = 0; i < samples.length; i++) at.loudest = Math.max(at.loudest, Math.abs(samples[i]));
                };
            }
            const out = node.quilloryHeard || {};
            node.quilloryHeard = {};
            return {visible: out.visible || {blocks: 0, loudest: 0}, hidden: out.hidden || {blocks: 0, loudest: 0}};
        """

        def heard():
            return b.js(heard_script)

        @step("a hidden page pauses the music, which plays again when it shows")
        def hidden_music():
            main = b.driver.current_window_handle
            b.wait_for("the page's audio output", 10, heard)
            time.sleep(1.0)
            before = heard()
            assert before["visible"]["loudest"] > 0.01, "no music to begin with: %r" % before
            # Another tab in front hides the page, as a phone's home button does.
            b.driver.switch_to.new_window("tab")
            other = b.driver.current_window_handle
            time.sleep(1.5)
            b.driver.switch_to.window(main)
            away = heard()
            assert away["hidden"]["blocks"] > 0, "the page's audio was not followed while hidden: %r" % away
            assert away["hidden"]["loudest"] < 0.001, "the music plays on in the hidden page: %r" % away
            time.sleep(1.0)
            back = heard()
            assert back["visible"]["loudest"] > 0.01, "the music did not come back: %r" % back
            b.driver.switch_to.window(other)
            b.driver.close()
            b.driver.switch_to.window(main)
            print("     loudest sample: %.2f before, %.4f hidden, %.2f shown again"
                  % (before["visible"]["loudest"], away["hidden"]["loudest"], back["visible"]["loudest"]))

        @step("sound off in the settings panel stays off after a reload")
        def sound_off():
            open_title(b, url)
            x0, y0, x1, y1 = region(*SOUND, 45)
            before = b.screenshot()

            def panel_open():
                b.click(*SETTING)
                time.sleep(0.8)
                return b.screenshot().distance(before, x0, y0, x1, y1) > 25

            b.wait_for("the settings panel", 15, panel_open, step=0.2)
            time.sleep(0.5)
            on = shot(b, "setting-on", "settings")
            b.click(*SOUND)
            b.wait_for("sound off stored", 10, lambda: b.stored_settings().get("sound") == 0)
            time.sleep(0.5)
            off = shot(b, "setting-off")
            assert off.distance(on, x0, y0, x1, y1) > 10, "the sound toggle does not show off"

            open_title(b, url)
            before = b.screenshot()
            b.wait_for("the settings panel again", 15, panel_open, step=0.2)
            time.sleep(0.5)
            again = shot(b, "setting-reloaded")
            assert again.distance(off, x0, y0, x1, y1) < 6, "after the reload the toggle does not show off"
            assert b.stored_settings().get("sound") == 0

        @step("the highscore button brings the rank from the local service")
        def highscore():
            open_title(b, url)
            b.click(*HIGHSCORE)
            link = b.wait_for("the page of best scores", 15,
                              lambda: next((l for l in (b.host("opened") or []) if l.startswith(origin + "/scores")), None))
            rank = b.wait_for("the rank stored", 10, lambda: b.stored_settings().get("rank"))
            assert rank >= 1, "rank %r" % rank
            device = b.js("return QuilloryHost.getDeviceId()")
            with urllib.request.urlopen(origin + "/scores?me=" + device, timeout=10) as reply:
                page = reply.read().decode("utf-8", "replace")
            assert reply.status == 200 and "</table>" in page.lower() or "<tr" in page.lower(), "no scores page"
            time.sleep(1.0)
            shot(b, "rank", "rank")
            print("     rank %d, page %s" % (rank, link))

        try:
            title()
            board = first_board()
            board = tap_group(board)
            pause_back(board)
            continued(board)
            reload_continues(board)
            hidden_music()
            sound_off()
            highscore()
        except Exception:
            pass
        finally:
            severe = [e["message"] for e in b.logs() if e.get("level") == "SEVERE"]
            if severe:
                print("console errors:\n  " + "\n  ".join(severe[:10]))
            if time.time() - started > DEADLINE:
                print("the walk took longer than %d s" % DEADLINE)

    print("%d passed, %d failed" % (len(passed), len(failed)))
    return 0 if not failed and len(passed) == 9 else 1


if __name__ == "__main__":
    sys.exit(main())
