#!/usr/bin/env python3
"""make play and its wrapper (tools/highscore/with_service.py), run for real on 127.0.0.1 with a
stand-in for the game: the port it builds the game for, the service stopped on every way out, a
port held by another program, and the data folder's permissions on a first run."""

import http.server
import os
import signal
import socket
import stat
import subprocess
import sys
import tempfile
import threading
import time
import unittest

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
WRAPPER = os.path.join(ROOT, "tools", "highscore", "with_service.py")
SERVICE = os.path.join(ROOT, "highscore", "highscore.py")
HOST = "127.0.0.1"

sys.path.insert(0, os.path.dirname(WRAPPER))
from with_service import listening  # noqa: E402  (whether anything accepts on 127.0.0.1:port)

# The stand-in game: writes its pid, then the name of the first signal it gets, and ends (as the
# game ends on SIGTERM and SIGINT); ends by itself after 30 s.
GAME = r"""
import os, signal, sys, time
out = sys.argv[1]
def stop(signum, _):
    with open(out + ".signal", "w") as f:
        f.write(signal.Signals(signum).name)
    sys.exit(0)
for s in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
    signal.signal(s, stop)
with open(out + ".pid", "w") as f:
    f.write(str(os.getpid()))
time.sleep(30)
"""


def free_port():
    with socket.socket() as s:
        s.bind((HOST, 0))
        return s.getsockname()[1]


def wait_for(check, seconds=15):
    limit = time.monotonic() + seconds
    while time.monotonic() < limit:
        if check():
            return True
        time.sleep(0.05)
    return check()


def mode(path):
    return stat.S_IMODE(os.stat(path).st_mode)


class WrapperTest(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.TemporaryDirectory(prefix="quillory-play-")
        self.data = os.path.join(self.dir.name, "share", "quillory")
        self.env = dict(os.environ, QUILLORY_DATA_DIR=self.data)
        self.started = []

    def tearDown(self):
        # Stand-in games still running (a failed case) end with the test.
        for name in os.listdir(self.dir.name):
            if name.endswith(".pid"):
                try:
                    os.kill(int(self.read(name)), signal.SIGKILL)
                except (OSError, ValueError):
                    pass
        for process in self.started:
            if process.poll() is None:
                process.kill()
                process.wait()
        self.dir.cleanup()

    def wrapper(self, port, command, umask=0o022):
        process = subprocess.Popen([sys.executable, WRAPPER, "--port", str(port), "--", *command],
                                   env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                   preexec_fn=lambda: os.umask(umask))
        self.started.append(process)
        return process

    def game(self, name="game"):
        return [sys.executable, "-c", GAME, os.path.join(self.dir.name, name)]

    def read(self, name):
        path = os.path.join(self.dir.name, name)
        if not os.path.exists(path):
            return None
        with open(path) as f:
            return f.read()

    def test_the_service_is_stopped_however_the_wrapper_is_told_to_stop(self):
        # A closed terminal is a SIGHUP; the kernel's SIGTERM reaches the service even when the
        # wrapper is killed outright.
        cases = [(signal.SIGHUP, "SIGTERM"), (signal.SIGINT, "SIGINT"), (signal.SIGTERM, "SIGTERM"),
                 (signal.SIGKILL, None)]
        for signum, game_gets in cases:
            with self.subTest(signal=signum.name):
                port = free_port()
                name = "game-" + signum.name
                wrapper = self.wrapper(port, self.game(name))
                self.assertIn("listening on", wrapper.stdout.readline())
                self.assertTrue(wait_for(lambda: self.read(name + ".pid")), "the game did not start")
                self.assertTrue(listening(port))
                wrapper.send_signal(signum)
                wrapper.wait(timeout=15)
                self.assertTrue(wait_for(lambda: not listening(port)), "the service still listens")
                if game_gets:
                    self.assertEqual(wrapper.returncode, 0, wrapper.stderr.read())
                    self.assertEqual(self.read(name + ".signal"), game_gets)
                else:
                    os.kill(int(self.read(name + ".pid")), signal.SIGKILL)
                wrapper.stdout.close()
                wrapper.stderr.close()

    def test_the_service_is_stopped_when_the_game_ends(self):
        port = free_port()
        wrapper = self.wrapper(port, [sys.executable, "-c", "import sys; sys.exit(3)"])
        out, _ = wrapper.communicate(timeout=30)
        self.assertIn("listening on", out)
        self.assertEqual(wrapper.returncode, 3)
        self.assertFalse(listening(port))

    def test_a_first_run_leaves_the_data_folder_and_its_files_to_the_player_alone(self):
        # The stand-in game lists what the service made, while it runs.
        listing = os.path.join(self.dir.name, "modes")
        look = ('import os, stat, sys\nd = os.environ["QUILLORY_DATA_DIR"]\n'
                'with open(sys.argv[1], "w") as f:\n'
                '    for p in [d] + [os.path.join(d, n) for n in sorted(os.listdir(d))]:\n'
                '        f.write("%o %s\\n" % (stat.S_IMODE(os.stat(p).st_mode), os.path.basename(p)))\n')
        for before in (None, 0o755):
            with self.subTest(folder="made fresh" if before is None else "found %o" % before):
                if before is not None:
                    os.chmod(self.data, before)
                wrapper = self.wrapper(free_port(), [sys.executable, "-c", look, listing])
                out, err = wrapper.communicate(timeout=30)
                self.assertIn("listening on", out, err)
                with open(listing) as f:
                    rows = [line.split(" ", 1) for line in f.read().splitlines()]
                self.assertEqual(rows[0], ["700", "quillory"])
                self.assertIn("highscore.db", [name for _, name in rows])
                for shown, name in rows[1:]:
                    self.assertEqual(shown, "600", name)
        self.assertEqual(mode(self.data), 0o700)

    def test_a_service_already_listening_is_used_and_left_running(self):
        db = os.path.join(self.dir.name, "other", "highscore.db")
        service = subprocess.Popen([sys.executable, SERVICE, "--port", "0", "--db", db], stdout=subprocess.PIPE,
                                   text=True)
        self.started.append(service)
        line = service.stdout.readline()
        port = int(line.split("http://127.0.0.1:")[1].split("/")[0])
        marker = os.path.join(self.dir.name, "ran")
        wrapper = self.wrapper(port, [sys.executable, "-c", "open(%r, 'w')" % marker])
        out, err = wrapper.communicate(timeout=30)
        self.assertEqual(wrapper.returncode, 0, err)
        self.assertTrue(os.path.exists(marker))
        self.assertNotIn("listening on", out)
        self.assertTrue(listening(port))
        service.terminate()
        service.wait(timeout=10)
        service.stdout.close()

    def test_another_program_on_the_port_is_named_in_one_line_and_the_game_not_started(self):
        class Quiet(http.server.BaseHTTPRequestHandler):
            def do_POST(self):
                self.send_error(404)

            def log_message(self, *args):
                pass

        other = http.server.HTTPServer((HOST, 0), Quiet)
        threading.Thread(target=other.serve_forever, daemon=True).start()
        try:
            port = other.server_address[1]
            marker = os.path.join(self.dir.name, "ran")
            wrapper = self.wrapper(port, [sys.executable, "-c", "open(%r, 'w')" % marker])
            out, err = wrapper.communicate(timeout=30)
        finally:
            other.shutdown()
            other.server_close()
        self.assertEqual(wrapper.returncode, 1)
        self.assertEqual(out, "")
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertIn(str(port), err)
        self.assertNotIn("error", err.lower())
        self.assertFalse(os.path.exists(marker))


class MakePlayTest(unittest.TestCase):
    def test_the_game_is_built_to_post_to_the_port_its_service_listens_on(self):
        for port in ("8642", "9123"):
            with self.subTest(port=port):
                plan = subprocess.run(["make", "-n", "-C", ROOT, "play", "HIGHSCORE_PORT=" + port, "BUILD=build-x"],
                                      capture_output=True, text=True, check=True).stdout.splitlines()
                configure = [line for line in plan if line.startswith("cmake -S . -B build-x")]
                wrapper = [line for line in plan if "with_service.py" in line]
                self.assertEqual(len(configure), 1, plan)
                self.assertIn("-DQUILLORY_HIGHSCORE_URL=http://127.0.0.1:%s/hscore4" % port, configure[0])
                self.assertEqual(len(wrapper), 1, plan)
                self.assertIn("--port %s -- ./build-x/quillory" % port, wrapper[0])


if __name__ == "__main__":
    unittest.main()
